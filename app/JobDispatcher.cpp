#include "app/JobDispatcher.h"

#include "app/JobPrinter.h"
#include "app/RemoteSpool.h"
#include "engine/EngineHost.h"
#include "engine/PagePrinting.h"
#include "engine/PdfFileName.h"
#include "engine/PrnDos.h"
#include "platform/AsciiCase.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DocumentOpener.h"
#include "platform/Prompts.h"
#include "platform/SpoolPaths.h"
#include "platform/Spooler.h"
#include "platform/WinPath.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace fs = std::filesystem;

namespace spoolar {

namespace {

constexpr std::string_view kEmptySettingsMessage = "Il file di impostazione spooler è vuoto!";
constexpr std::string_view kProcessingErrorCaption = "Errore stampa PDF";
constexpr std::string_view kUnlockQuestion =
    "Questa operazione è da effettuare nei soli casi di emergenza reale!\n\n"
    "Si conferma l'interruzione dell'attesa del completamento operazione in corso?";

// An error of the dispatch itself while a job is processed; shown like the engine's errors.
class ProcessingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

std::string orientationText(bool landscape)
{
    return landscape ? "Landscape" : "Portrait";
}

// Longest time the engine works without letting pending messages run: a click on the tray or a
// window message is acted on well within 0.3 s, whatever the job.
constexpr auto kServeInterval = std::chrono::milliseconds(50);

} // namespace

std::string pageProgressText(const PageProgress& progress)
{
    if (progress.phase == PageProgress::Phase::Running)
        return "Pagina " + std::to_string(std::max(1, progress.pages));
    return progress.pages > 0 ? "Pagina " + std::to_string(progress.pages) : std::string();
}

std::string_view pdfStatusText(PdfStatus status)
{
    switch (status) {
    case PdfStatus::None:
        return "";
    case PdfStatus::Creating:
        return "Creazione documento in corso";
    case PdfStatus::Waiting:
        return "Attesa elaborazione successiva";
    }
    return "";
}

JobDispatcher::JobDispatcher(DispatchServices services, ProgramSettings& settings,
                             SpoolFolder& folder)
    : m_services(std::move(services)), m_settings(settings), m_folder(folder),
      m_runner(m_services.engine), m_finished(m_services.engine.paths),
      m_started(m_services.engine.paths, FinishedJobs::Journal::Started)
{
    m_services.engine.barcodeKinds = &m_barcodeKinds;
}

std::string JobDispatcher::cannotPrintMessage(std::string_view title, std::string_view printer)
{
    return "Impossibile stampare " + ansiToUtf8(title) + " su " + ansiToUtf8(printer);
}

void JobDispatcher::setPolling(bool on)
{
    if (m_ended)
        on = false;
    if (m_polling == on)
        return;
    m_polling = on;
    if (m_timersChanged)
        m_timersChanged();
}

void JobDispatcher::setFaxTimer(bool on)
{
    if (m_ended)
        on = false;
    if (m_faxTimer == on)
        return;
    m_faxTimer = on;
    if (m_timersChanged)
        m_timersChanged();
}

void JobDispatcher::suspendPolling()
{
    m_pollingBeforeSuspend = m_polling;
    setPolling(false);
}

void JobDispatcher::resumePolling()
{
    if (m_pollingBeforeSuspend)
        setPolling(true);
    m_pollingBeforeSuspend = false;
}

void JobDispatcher::start()
{
    settleInterruptedPdfJobs();
    setPolling(true);
}

void JobDispatcher::settleInterruptedPdfJobs()
{
    // Only one job runs at a time and nothing has run since the program started, so a
    // complete PDF of the job's title newer than the marker can only be that job's.
    const fs::path pdfFolder = m_services.engine.paths.toHost(spool::kPdfFolder);
    for (const JobIdentity& entry : m_started.entries()) {
        const std::optional<fs::file_time_type> started = m_started.recordedAt(entry);
        const std::optional<SpoolJob> job = m_folder.jobAt(entry.settingsPath);
        const SettingsResult read =
            job ? readJobSettings(job->settingsFile) : SettingsResult(SettingsError::Unreadable);
        const JobSettings* settings = std::get_if<JobSettings>(&read);
        bool made = false;
        if (started && settings) {
            const std::string prefix = ansiToUtf8(sanitizeFileNamePart(settings->title)) + "_";
            std::error_code ec;
            fs::directory_iterator it(pdfFolder, ec);
            for (const fs::directory_iterator end; !ec && it != end && !made; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                std::error_code statError;
                made = name.starts_with(prefix) && name.ends_with(".pdf") &&
                       it->is_regular_file(statError) &&
                       fs::last_write_time(it->path(), statError) >= *started && !statError;
            }
        }
        if (made)
            m_finished.record(entry);
        m_started.forget(entry.settingsPath);
    }
}

void JobDispatcher::tick(TickReason reason)
{
    if (m_inTick || m_ended)
        return;
    m_inTick = true;
    m_nextTickAtOnce = false;
    setPolling(false);
    m_services.view.processPendingMessages();
    if (!m_ended) {
        m_services.view.showTrayImage(m_blink ? TrayImage::Idle0 : TrayImage::Idle1);
        m_blink = !m_blink;
        // The remote spool is looked at once a second, however often jobs wake the dispatch.
        const auto now = std::chrono::steady_clock::now();
        if (m_remote && m_remote->enabled() &&
            (reason == TickReason::Poll || now - m_lastRemoteStep >= std::chrono::seconds(1))) {
            m_lastRemoteStep = now;
            runRemoteSpool();
        }
        serveOpenRequests();
        dropStaleFinishedJobs();

        const std::optional<SpoolJob> job =
            m_folder.nextJob([this](const SpoolJob& waiting) { return mayTake(waiting); });
        if (job && m_folder.settingsStillExist(*job)) {
            if (!setAside(*job))
                runJob(*job);
            else
                setPolling(true);
            // A job that stays (it failed, it waits for its printer) is not hurried back.
            m_nextTickAtOnce = !m_folder.settingsStillExist(*job) && m_folder.anyJobWaiting();
        } else {
            setPolling(true);
        }
    }
    m_inTick = false;
}

bool JobDispatcher::spoolFileWritten(std::string_view fileName)
{
    // A settings file makes a job; a data file finished after it lets one go on (a producer
    // that writes its data file first, as it should, wakes the dispatch once per job).
    bool worthATick = jobFileNames(fileName).has_value();
    const std::vector<std::string> jobs = jobsWithDataFile(fileName);
    if (!jobs.empty()) {
        const DataFileLook look = m_folder.lookAtFile(fileName);
        for (const std::string& settingsPath : jobs) {
            m_dataWatch.lookedAt(settingsPath, look, m_services.engine.clock.now());
            worthATick = worthATick || m_folder.jobAt(settingsPath).has_value();
        }
    }
    return worthATick;
}

bool JobDispatcher::mayTake(const SpoolJob& job)
{
    const std::optional<JobIdentity> identity = m_folder.identityOf(job);
    if (identity && m_unremovable.contains(*identity))
        return false;
    if (!m_dataWatch.complete(job, m_folder.lookAtData(job), m_services.engine.clock.now()))
        return false;
    if (m_schedulerWait.mayTry(m_services.engine.clock.now()))
        return true;
    // While the print scheduler is waited for, jobs that need no printer go on.
    const SettingsResult read = readJobSettings(job.settingsFile);
    const JobSettings* settings = std::get_if<JobSettings>(&read);
    return !settings || settings->pdfOutput;
}

bool JobDispatcher::setAside(const SpoolJob& job)
{
    const std::optional<JobIdentity> identity = m_folder.identityOf(job);
    if (identity && m_finished.contains(*identity)) {
        m_services.view.log("Lavoro " + job.settingsPath +
                            " già elaborato prima dell'ultima chiusura: file eliminati");
        removeAfterOutput(job, JobOutcome::Processed);
        return true;
    }
    // A link in the spool folder may point at any file of the machine; nothing is read
    // through it, and nothing is deleted either: the job goes to C:\SPOOL\ERR as it is.
    if (const std::optional<std::string> linked = m_folder.linkedJobFile(job)) {
        const ErrorFolderMove move = m_folder.moveJobToErrorFolder(job);
        std::string text = "Il lavoro " + job.settingsPath + " non è stato elaborato: " + *linked +
                           " non è un file normale (collegamento simbolico). ";
        text += move.complete ? "Spostato in C:\\SPOOL\\ERR."
                              : "Spostamento in C:\\SPOOL\\ERR non riuscito.";
        if (move.complete || (identity && m_unremovable.remember(*identity)))
            m_services.engine.prompts.show(PromptKind::Error, PromptButtons::Ok, text);
        return true;
    }
    return false;
}

void JobDispatcher::dropStaleFinishedJobs()
{
    // A marker stays only while its job is still there as it was finished.
    for (const JobIdentity& entry : m_finished.entries()) {
        const std::optional<SpoolJob> job = m_folder.jobAt(entry.settingsPath);
        const std::optional<JobIdentity> now = job ? m_folder.identityOf(*job) : std::nullopt;
        if (!now || *now != entry)
            m_finished.forget(entry.settingsPath);
    }
}

void JobDispatcher::removeAfterOutput(const SpoolJob& job, JobOutcome outcome)
{
    const std::optional<JobIdentity> identity = m_folder.identityOf(job);
    // Written before the files go: a program stopped in between must not output it again.
    const bool journalled =
        outcome == JobOutcome::Processed && identity && m_finished.record(*identity);
    m_started.forget(job.settingsPath);
    if (m_folder.removeJobFiles(job, outcome)) {
        if (journalled)
            m_finished.forget(job.settingsPath);
        return;
    }
    // Taking it again would output it again at every tick: it stays, and is passed over.
    if (!identity || m_unremovable.remember(*identity))
        m_services.view.log("Impossibile eliminare i file del lavoro " + job.settingsPath +
                            ": non verrà elaborato di nuovo");
}

void JobDispatcher::runJob(const SpoolJob& job)
{
    IDispatchView& view = m_services.view;
    m_activeSettingsPath = job.settingsPath;
    view.setButtonPanelEnabled(false);
    bool done = false;
    bool faxWaitStarted = false;
    try {
        switch (prepare(job)) {
        case Preparation::NotPrepared:
            m_services.engine.prompts.show(PromptKind::Error, PromptButtons::Ok,
                                           cannotPrintMessage(m_title, m_printerLabel));
            removeAfterOutput(job, JobOutcome::NotPrepared);
            break;
        case Preparation::Refused:
            // Deleting would lose a job that was never printed: it stays and is taken again.
            processingFailed(m_refusal);
            break;
        case Preparation::SchedulerDown:
            // Not the job's fault: it waits in C:\SPOOL until the scheduler answers.
            break;
        case Preparation::Ready:
            view.showTrayImage(TrayImage::Processing);
            done = process();
            break;
        }
        if (done && !m_ended) {
            if (!m_job.settings.pdfOutput &&
                (m_kind == JobKind::Fax || m_kind == JobKind::ChartByFax)) {
                m_faxWaitCount = 0;
                setFaxTimer(true);
                faxWaitStarted = true;
            } else if (m_job.settings.pdfOutput && m_pdfHold) {
                view.showPdfStatus(PdfStatus::Waiting);
                view.setUnlockEnabled(true);
                view.processPendingMessages();
            }
        }
    } catch (const std::exception& e) {
        // Whatever escaped (the view, a file system error) leaves the job where it is.
        view.log(std::string("Errore durante l'elaborazione del lavoro: ") + e.what());
    }
    if (!(done && (m_pdfHold || faxWaitStarted)))
        setPolling(true);
    view.setButtonPanelEnabled(true);
    m_activeSettingsPath.clear();
}

JobDispatcher::Preparation JobDispatcher::prepare(const SpoolJob& job)
{
    IDispatchView& view = m_services.view;
    const SettingsResult read = readJobSettings(job.settingsFile);
    if (const SettingsError* error = std::get_if<SettingsError>(&read)) {
        if (*error == SettingsError::Empty)
            m_services.engine.prompts.show(PromptKind::Error, PromptButtons::Ok,
                                           kEmptySettingsMessage);
        return Preparation::NotPrepared;
    }
    const JobSettings& settings = std::get<JobSettings>(read);
    m_job = CurrentJob{job, settings, settings.effectiveKind(m_kind), false};
    m_title = settings.title;
    m_kind = m_job.kind;
    m_printerLabel = settings.printerName;
    view.showPrinterLabel(ansiToUtf8(m_printerLabel));

    // A producer writes the data file before the settings file; without it there is nothing
    // to print, and taking the job again would not change that.
    std::error_code ec;
    if (!fs::is_regular_file(job.dataFile, ec))
        return Preparation::NotPrepared;

    if (settings.pdfOutput) {
        m_job.landscape = !settings.portrait;
        view.showJobLabels({job.dataPath, "Grafico", orientationText(m_job.landscape), "1"});
        return Preparation::Ready;
    }
    return preparePrinter();
}

JobDispatcher::Preparation JobDispatcher::preparePrinter()
{
    const JobSettings& settings = m_job.settings;
    IDispatchView& view = m_services.view;
    const PrinterPreparation printer = m_runner.preparePrinter(describeJob(JobOutput::Printer));
    const auto now = m_services.engine.clock.now();
    switch (printer.readiness) {
    case PrinterReadiness::SchedulerDown:
        logSchedulerLine(m_schedulerWait.failed(now, printer.message));
        return Preparation::SchedulerDown;
    case PrinterReadiness::Refused:
        logSchedulerLine(m_schedulerWait.answered(now));
        m_refusal = printer.message;
        return Preparation::Refused;
    case PrinterReadiness::Held:
        logSchedulerLine(m_schedulerWait.answered(now));
        view.log("La stampante " + printer.printer +
                 " è ferma: CUPS tiene il lavoro finché non viene riavviata");
        break;
    case PrinterReadiness::Ready:
        logSchedulerLine(m_schedulerWait.answered(now));
        break;
    }
    try {
        m_job.landscape = settings.landscape(m_kind);
        IPrinterDevice& device = m_services.printers().device();
        device.setOrientation(m_job.landscape ? Orientation::Landscape : Orientation::Portrait);
        m_services.view.showJobLabels(
            {m_job.files.dataPath, m_kind == JobKind::Text ? "Testo" : "Grafico",
             orientationText(m_job.landscape), std::to_string(device.copies())});
        if (settings.needsFaxHandOff(m_kind))
            m_folder.writeFaxHandOff(settings); // a missing fax folder is no failure
    } catch (const std::exception&) {
        return Preparation::NotPrepared;
    }
    return Preparation::Ready;
}

JobDispatcher::FailureCount JobDispatcher::failureCountOfPrinterJob()
{
    if (m_job.settings.pdfOutput)
        return FailureCount::Counts;
    const QueueStatus queue =
        m_services.printers().spooler().queueStatus(m_job.settings.printerName);
    if (queue.state != QueueState::Unreachable)
        return FailureCount::Counts;
    logSchedulerLine(m_schedulerWait.failed(m_services.engine.clock.now(), queue.reason));
    return FailureCount::NotCounted;
}

void JobDispatcher::logSchedulerLine(const std::optional<std::string>& line)
{
    if (line)
        m_services.view.log(*line);
}

bool JobDispatcher::option(PreviewOption which) const
{
    switch (which) {
    case PreviewOption::Collate:
        return m_settings.fascicola;
    case PreviewOption::PreviewChart:
        return m_settings.previewChart;
    case PreviewOption::PreviewPrints:
        return m_settings.previewGraphic;
    case PreviewOption::PreviewPdf:
        return m_settings.previewPdf;
    }
    return false;
}

void JobDispatcher::setOption(PreviewOption which, bool on)
{
    if (option(which) == on)
        return;
    switch (which) {
    case PreviewOption::Collate:
        m_settings.fascicola = on;
        break;
    case PreviewOption::PreviewChart:
        m_settings.previewChart = on;
        break;
    case PreviewOption::PreviewPrints:
        m_settings.previewGraphic = on;
        break;
    case PreviewOption::PreviewPdf:
        m_settings.previewPdf = on;
        break;
    }
    saveSettings();
    m_services.view.optionsChanged(m_settings);
}

void JobDispatcher::saveSettings()
{
    if (!m_services.settingsFile.empty() && !m_settings.save(m_services.settingsFile))
        m_services.view.log("Impossibile salvare le impostazioni in " +
                            m_services.settingsFile.string());
}

void JobDispatcher::stop()
{
    setPolling(false);
    setFaxTimer(false);
    m_ended = true;
}

bool JobDispatcher::previewApplies() const
{
    const bool pdf = m_job.settings.pdfOutput;
    switch (m_kind) {
    case JobKind::Graphic:
    case JobKind::Fax:
        return pdf ? m_settings.previewPdf : m_settings.previewGraphic;
    case JobKind::Text:
        return false;
    case JobKind::Chart:
    case JobKind::ChartByFax:
        return pdf ? m_settings.previewPdf : m_settings.previewChart;
    }
    return false;
}

bool JobDispatcher::process()
{
    IDispatchView& view = m_services.view;
    const bool pdf = m_job.settings.pdfOutput;
    const bool rememberedPdfPreview = m_settings.previewPdf;
    bool done = false;
    try {
        if (pdf && m_pdfHold) {
            setOption(PreviewOption::PreviewPdf, false);
            view.showPdfStatus(PdfStatus::Creating);
            view.processPendingMessages();
        }
        const bool preview = previewApplies();
        if (preview && m_kind == JobKind::Fax) {
            // The fax is previewed this once; afterwards its previews are off.
            setOption(PreviewOption::PreviewPrints, false);
            setOption(PreviewOption::PreviewPdf, false);
        }
        // Without a preview a printer job goes straight to the printer (behind its fax cover,
        // if it has one); with one its pages are recorded for the preview.
        const JobOutput output = pdf       ? JobOutput::Pdf
                                 : preview ? JobOutput::Pages
                                           : JobOutput::Printer;
        TPageList pages;

        view.showJobCaption(" Stampa " + ansiToUtf8(m_title) + " - In corso... ");
        // A PDF is complete the moment it gets its name; a program ended right after that
        // must know at its next start that the job is done.
        const std::optional<JobIdentity> identity =
            pdf ? m_folder.identityOf(m_job.files) : std::nullopt;
        if (identity)
            m_started.record(*identity);
        done = runEngine(output, &pages);
        if (m_jobInterrupted) {
            // The program ends before the job is made: it stays in C:\SPOOL as it is, and the
            // next run takes it again.
            m_started.forget(m_job.files.settingsPath);
            view.log("Il lavoro " + m_job.files.settingsPath +
                     " resta in C:\\SPOOL: interrotto alla fine del programma");
            setOption(PreviewOption::PreviewPdf, rememberedPdfPreview);
            return false;
        }

        bool interrupted = false;
        if (preview) {
            if (pdf) {
                openFinishedPdf();
            } else {
                IPrinterDevice& device = m_services.printers().device();
                const PreviewPage page{device.pageWidth(), device.pageHeight(),
                                       m_services.printers().currentName()};
                const PreviewAnswer answer = view.showPreview(pages, page);
                done = answer == PreviewAnswer::Printed;
                interrupted = answer == PreviewAnswer::Interrupted;
                pages.clear();
                if (m_callerWindow)
                    view.raiseCallerWindow(*m_callerWindow);
            }
        }

        if (interrupted) {
            // The program ends or restarts with nothing printed: the job stays in C:\SPOOL as
            // it is, and the next run takes it again.
            view.log("Il lavoro " + m_job.files.settingsPath +
                     " resta in C:\\SPOOL: anteprima chiusa alla fine del programma");
        } else {
            removeAfterOutput(m_job.files, JobOutcome::Processed);
        }
        view.showJobCaption(" Stampa " + ansiToUtf8(m_title) + " - Terminata ");
        m_failingJob.clear();
        m_failures = 0;
        setOption(PreviewOption::PreviewPdf, rememberedPdfPreview);
    } catch (const std::exception& e) {
        // Also after a failure: an option switched off for this job only must not stay off.
        setOption(PreviewOption::PreviewPdf, rememberedPdfPreview);
        m_started.forget(m_job.files.settingsPath);
        // A scheduler that went away during the job is not the job's fault.
        processingFailed(e.what(), failureCountOfPrinterJob());
        done = false;
    }
    return done;
}

JobDescription JobDispatcher::describeJob(JobOutput output, TPageList* pages) const
{
    const JobSettings& settings = m_job.settings;
    JobDescription job;
    job.kind = m_kind;
    job.output = output;
    job.dataFile = m_job.files.dataFile;
    job.dataName = m_job.files.dataPath;
    job.coverFile = m_job.files.coverFile;
    job.title = m_title;
    if (!settings.pdfOutput)
        job.printer =
            JobPrinterRequest{settings.printerName, settings.copies, m_settings.fascicola};
    job.orientation = m_job.landscape ? Orientation::Landscape : Orientation::Portrait;
    job.leftOffset = settings.leftOffset;
    job.settings = JobEngineSettings::of(m_settings);
    job.pages = pages;
    return job;
}

bool JobDispatcher::runEngine(JobOutput output, TPageList* pages)
{
    m_jobInterrupted = false;
    if (m_ended) {
        m_jobInterrupted = true;
        return false;
    }
    JobDescription job = describeJob(output, pages);
    job.progress = this;
    m_stopAfterPage = false;
    m_engineRunning = true;
    // The first step of the engine lets the busy state show before any page is done.
    m_lastServed = {};
    m_services.view.showPageProgress({0, PageProgress::Phase::Running});
    const JobRunOutcome outcome = m_runner.process(job);
    m_engineRunning = false;
    m_services.view.showPageProgress(
        {outcome.pages, outcome.made() ? PageProgress::Phase::Done : PageProgress::Phase::Failed});
    if (outcome.interrupted()) {
        m_jobInterrupted = true;
        return false;
    }
    if (!outcome.made())
        throw ProcessingError(outcome.reason);
    return output == JobOutput::Pdf || (output == JobOutput::Printer && !outcome.nothingPrinted);
}

void JobDispatcher::pagesDone(int pages)
{
    m_services.view.showPageProgress({pages, PageProgress::Phase::Running});
    servePendingMessages();
    // The page is complete; once the program ends, nothing more of the job is made.
    if (m_ended)
        m_stopAfterPage = true;
}

void JobDispatcher::working()
{
    if (m_stopAfterPage)
        throw JobInterrupted{};
    if (std::chrono::steady_clock::now() - m_lastServed >= kServeInterval)
        servePendingMessages();
}

void JobDispatcher::saving()
{
    if (std::chrono::steady_clock::now() - m_lastServed >= kServeInterval)
        servePendingMessages();
}

void JobDispatcher::servePendingMessages()
{
    m_services.view.processPendingMessages();
    m_lastServed = std::chrono::steady_clock::now();
}

void JobDispatcher::openFinishedPdf()
{
    const std::optional<std::string> ready = m_folder.readPdfReadyFile();
    if (!ready)
        return;
    const fs::path document = m_services.engine.paths.toHost(ansiToUtf8(*ready));
    std::error_code ec;
    if (fs::is_regular_file(document, ec)) {
        if (m_services.opener.open(document, ReaderSwitch::SlashA) == OpenResult::NotStarted)
            m_services.engine.prompts.show(
                PromptKind::Error, PromptButtons::Ok,
                "Impossibile aprire il documento " + ansiToUtf8(*ready) +
                    ": nessun programma installato per aprire i file PDF.");
    }
    m_folder.removePdfReadyFile();
}

void JobDispatcher::processingFailed(const std::string& text, FailureCount count)
{
    IDispatchView& view = m_services.view;
    view.showTrayImage(TrayImage::Idle0);
    m_blink = false;
    if (m_job.settings.pdfOutput)
        m_folder.removePdfReadyFile();
    const PromptAnswer answer = m_services.engine.prompts.showCaptioned(
        PromptKind::Error, PromptButtons::AbortRetryIgnore, text, kProcessingErrorCaption);
    switch (answer) {
    case PromptAnswer::Abort:
        endProgram(ProgramEnd::Abort);
        return;
    case PromptAnswer::Retry:
        endProgram(ProgramEnd::Restart);
        return;
    default:
        break;
    }
    if (count == FailureCount::NotCounted)
        return;
    if (m_failingJob != m_job.files.settingsPath) {
        m_failingJob = m_job.files.settingsPath;
        m_failures = 0;
    }
    ++m_failures;
    if (m_giveUpAfter > 0 && m_failures >= m_giveUpAfter)
        giveUp();
}

void JobDispatcher::endProgram(ProgramEnd how)
{
    setPolling(false);
    setFaxTimer(false);
    m_ended = true;
    m_endedBy = how;
    m_services.view.endProgram(how);
}

void JobDispatcher::giveUp()
{
    const ErrorFolderMove move = m_folder.moveJobToErrorFolder(m_job.files);
    std::string line = "Il lavoro " + ansiToUtf8(m_title) + " (" + m_job.files.settingsPath +
                       ") non è stato elaborato dopo " + std::to_string(m_failures) +
                       " tentativi: ";
    line +=
        move.complete ? "spostato in C:\\SPOOL\\ERR" : "spostamento in C:\\SPOOL\\ERR incompleto";
    // A job that cannot be moved either stays where it is, and is passed over from now on.
    const std::optional<JobIdentity> identity = m_folder.identityOf(m_job.files);
    if (move.complete || !identity || m_unremovable.remember(*identity))
        m_services.view.log(line);
    m_failingJob.clear();
    m_failures = 0;
}

void JobDispatcher::faxTick()
{
    if (m_ended)
        return;
    setFaxTimer(false);
    ++m_faxWaitCount;
    if (m_faxWaitCount >= 30 || !m_folder.faxHandOffPending())
        setPolling(true);
    else
        setFaxTimer(true);
}

void JobDispatcher::handleMessage(const WindowMessage& message)
{
    switch (message.id) {
    case kSetCallerWindow:
        m_callerWindow = message.handle;
        break;
    case kPdfHoldOn:
        m_pdfHold = true;
        break;
    case kPdfHoldOff:
        m_services.view.showPdfStatus(PdfStatus::None);
        m_services.view.setUnlockEnabled(false);
        m_pdfHold = false;
        setPolling(true);
        break;
    case kCloseNow:
        endProgram(ProgramEnd::CloseNow);
        break;
    default:
        break;
    }
}

bool JobDispatcher::unlockPdfHold()
{
    if (m_services.engine.prompts.show(PromptKind::Warning, PromptButtons::OkCancel,
                                       kUnlockQuestion) != PromptAnswer::Ok)
        return false;
    handleMessage(WindowMessage{kPdfHoldOff, std::nullopt});
    return true;
}

void JobDispatcher::runRemoteSpool()
{
    const RemoteSpoolResult result =
        m_remote->tick([this] { m_services.view.showTrayImage(TrayImage::RemoteFetch); });
    if (result.outcome == RemoteSpoolOutcome::Fetched)
        m_dataWatch.writtenWhole(spool::inFolder(upperAscii(result.job)));
    // The remote spool thins out its own lines: a server that stays down is not one per tick.
    for (const std::string& line : result.log)
        m_services.view.log("Spool remoto: " + line);
}

void JobDispatcher::serveOpenRequests()
{
    for (const fs::path& request : m_folder.openRequests()) {
        const OpenRequest taken = m_folder.takeOpenRequest(request);
        if (taken.status != OpenRequestStatus::Open)
            continue;
        const OpenResult opened = m_services.opener.open(taken.target, ReaderSwitch::None);
        if (opened != OpenResult::Opened)
            m_services.view.log("Impossibile aprire " + taken.target.string());
    }
}

} // namespace spoolar
