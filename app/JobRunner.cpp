#include "app/JobRunner.h"

#include "app/Settings.h"
#include "charts/ChartFaxCover.h"
#include "charts/ChartJob.h"
#include "engine/EngineHost.h"
#include "engine/PagePrinting.h"
#include "platform/AsciiCase.h"
#include "platform/CodePage.h"
#include "platform/ReadWhole.h"
#include "platform/Spooler.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace spoolar {

namespace {

void fail(JobRunOutcome& outcome, ProcessingFault fault, std::string reason)
{
    outcome.status = JobRunStatus::ProcessingFailed;
    outcome.fault = fault;
    outcome.reason = std::move(reason);
}

// A PDF job is made only once its PDF is there under its final name.
void checkPdf(JobRunOutcome& outcome, const fs::path& written, const std::string& title)
{
    std::error_code ec;
    if (written.empty() || !fs::is_regular_file(written, ec))
        fail(outcome, ProcessingFault::NoPdf,
             "Il documento PDF di " + ansiToUtf8(title) + " non è stato creato.");
    else
        outcome.pdf = written;
}

// Counts the pages the engine finishes and passes the news on to the job's listener.
class PageCounter : public IEngineProgress
{
public:
    explicit PageCounter(IJobProgress* listener) : m_listener(listener) {}

    void pageEnded() override
    {
        ++m_pages;
        if (m_listener)
            m_listener->pagesDone(m_pages);
    }
    void working() override
    {
        if (m_listener)
            m_listener->working();
    }
    void saving() override
    {
        if (m_listener)
            m_listener->saving();
    }
    int pages() const { return m_pages; }

private:
    IJobProgress* m_listener;
    int m_pages = 0;
};

} // namespace

JobEngineSettings JobEngineSettings::of(const ProgramSettings& settings)
{
    JobEngineSettings engine{
        settings.fontName(), settings.fontPercent, settings.pdfType, settings.printEmulation(), {}};
    for (const auto& [printer, mode] : settings.printerEmulationModes)
        engine.printerEmulation.emplace_back(printer, printEmulationOf(mode));
    return engine;
}

PrintEmulation JobEngineSettings::emulationFor(std::string_view printerName) const
{
    for (const auto& [printer, mode] : printerEmulation)
        if (equalsNoCase(printer, printerName))
            return mode;
    return emulation;
}

std::string JobRunner::dataName(const JobDescription& job) const
{
    return job.dataName.empty() ? job.dataFile.string() : job.dataName;
}

PrinterPreparation JobRunner::preparePrinter(const JobDescription& job) const
{
    if (!job.printer)
        return {PrinterReadiness::Ready, {}, {}};
    if (!m_host.printers)
        return {PrinterReadiness::Refused, job.printer->name,
                printerNotReachableMessage(ansiToUtf8(job.printer->name))};
    const JobPrinterRequest& request = *job.printer;
    return prepareJobPrinter(*m_host.printers, request.name, request.copies, request.collate);
}

JobRunOutcome JobRunner::run(const JobDescription& job) const
{
    JobRunOutcome outcome;
    if (job.output != JobOutput::Pdf && job.printer) {
        outcome.printer = preparePrinter(job);
        if (outcome.printer.readiness != PrinterReadiness::Ready &&
            outcome.printer.readiness != PrinterReadiness::Held) {
            outcome.status = JobRunStatus::PrepareFailed;
            outcome.reason = outcome.printer.message;
            return outcome;
        }
    }
    const PrinterPreparation printer = outcome.printer;
    outcome = process(job);
    outcome.printer = printer;
    return outcome;
}

IPrinterDevice* JobRunner::printerDevice() const
{
    // The device the engine draws for: the host's printer, else the selected one.
    if (m_host.printer || !m_host.printers)
        return m_host.printer;
    try {
        return &m_host.printers->device();
    } catch (const PrinterError&) {
        return nullptr;
    }
}

JobRunOutcome JobRunner::process(const JobDescription& job) const
{
    JobRunOutcome outcome;
    // Printed behind a fax cover: the pages are recorded first, then printed as one document
    // with the cover in front.
    const bool coverInFront = job.output == JobOutput::Printer && !job.coverFile.empty();
    TPageList recorded;
    TPageList* pages = job.output == JobOutput::Pages ? job.pages
                       : coverInFront                 ? &recorded
                                                      : nullptr;
    // The engines of this job report their pages to the counter.
    PageCounter counter(job.progress);
    EngineHost host = m_host;
    host.progress = &counter;
    // Handing a long printer document over to the scheduler is reported like saving a PDF.
    IPrinterDevice* device = job.output == JobOutput::Printer ? printerDevice() : nullptr;
    std::optional<WritingListenerScope> handOver;
    if (device)
        handOver.emplace(*device, [&counter] { counter.saving(); });
    try {
        switch (job.kind) {
        case JobKind::Chart:
        case JobKind::ChartByFax:
            runChart(host, job, pages, outcome);
            break;
        case JobKind::Text:
        case JobKind::Graphic:
        case JobKind::Fax:
            runPrintStream(host, job, pages, outcome);
            break;
        }
        if (outcome.made() && coverInFront) {
            // A selected printer that cannot be opened is the job's error.
            IPrinterDevice* target =
                device ? device : (m_host.printers ? &m_host.printers->device() : nullptr);
            outcome.nothingPrinted = !target || !printPageList(*target, recorded);
        }
    } catch (const JobInterrupted&) {
        // The engine has abandoned its document: no PDF, no printer job, recorded pages dropped.
        if (job.output == JobOutput::Pages && job.pages)
            job.pages->clear();
        fail(outcome, ProcessingFault::Interrupted,
             "Elaborazione di " + ansiToUtf8(job.title) + " interrotta.");
    } catch (const std::exception& e) {
        fail(outcome, ProcessingFault::Error, e.what());
    }
    outcome.pages = counter.pages();
    return outcome;
}

// The interpreter of a print stream is chosen here: the job's kind says whether its bytes go to
// the printer as they are or through the emulation of the dot-matrix printer.
void JobRunner::runPrintStream(const EngineHost& host, const JobDescription& job, TPageList* pages,
                               JobRunOutcome& outcome) const
{
    const bool pdf = job.output == JobOutput::Pdf;
    TPrnDos engine(host, {.title = job.title,
                          .target = pdf ? EngineTarget::Pdf : EngineTarget::Printer,
                          .orientation = job.orientation,
                          .fontName = job.settings.fontName,
                          .fontPercent = &job.settings.fontPercent,
                          .pdfType = job.settings.pdfType,
                          .leftOffset = job.leftOffset,
                          .pages = pages});
    if (job.kind == JobKind::Text) {
        if (!engine.PassThrough(job.dataFile)) {
            const std::string printer = host.printers ? host.printers->currentName() : "";
            fail(outcome, ProcessingFault::NotAccepted,
                 "La stampante " + printer + " non ha accettato il lavoro " +
                     ansiToUtf8(job.title) + ".");
        }
        return;
    }
    // A PDF job's printer is the PDF printer of the settings line.
    const std::string printerName = job.printer ? job.printer->name
                                    : pdf       ? std::string(kPdfPrinterName)
                                                : std::string();
    if (job.settings.emulationFor(printerName) == PrintEmulation::Escp) {
        const std::optional<std::string> bytes = readWholeFile(job.dataFile);
        if (!bytes) {
            fail(outcome, ProcessingFault::Unreadable,
                 "Impossibile leggere il file " + dataName(job) + ".");
            return;
        }
        if (!engine.RunEscpJob(*bytes, job.escp))
            fail(outcome, ProcessingFault::NoPdf,
                 "Il documento PDF di " + ansiToUtf8(job.title) + " non è stato creato.");
        else if (pdf)
            checkPdf(outcome, engine.pdfHostPath(), job.title);
        return;
    }
    if (!engine.RunJob(job.dataFile, job.coverFile)) {
        fail(outcome, ProcessingFault::Unreadable,
             "Impossibile leggere il file " + dataName(job) + ".");
        return;
    }
    if (pdf)
        checkPdf(outcome, engine.pdfHostPath(), job.title);
}

void JobRunner::runChart(const EngineHost& host, const JobDescription& job, TPageList* pages,
                         JobRunOutcome& outcome) const
{
    const bool pdf = job.output == JobOutput::Pdf;
    // A chart sent by fax is laid out for the fax whatever its output.
    const TChartVariant variant = job.kind == JobKind::ChartByFax ? TChartVariant::Fax
                                  : pdf                           ? TChartVariant::Pdf
                                                                  : TChartVariant::Printer;
    TChartJob chart(TChartJobContext{host, job.title, pages, job.settings.pdfType,
                                     chartFaxCover(host, job.settings.fontName)});
    chart.PrintChart(job.dataFile, job.coverFile, static_cast<int>(variant));
    if (!chart.hasChart()) {
        outcome.chartMissing = true;
        return;
    }
    if (pdf)
        checkPdf(outcome, chart.pdfHostPath(), job.title);
}

} // namespace spoolar
