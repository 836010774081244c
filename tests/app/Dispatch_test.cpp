// The job dispatch end to end on a temporary drive C: real engine, real PDFs, a private CUPS
// for printer jobs and a local FTPS server for the remote spool. Ticks are driven by hand.
#include "app/JobDispatcher.h"
#include "app/RemoteSpool.h"
#include "platform/CupsSpooler.h"
#include "platform/DocumentOpener.h"
#include "support/CupsServer.h"
#include "support/EngineFixture.h"
#include "support/FakeSpooler.h"
#include "support/FtpsServer.h"

#include "support/FixtureRequired.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace spoolar::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Records what the dispatch shows; lets the test deliver window messages "while the job runs".
class RecordingView : public IDispatchView
{
public:
    void showTrayImage(TrayImage image) override { trayImages.push_back(image); }
    void setButtonPanelEnabled(bool enabled) override { panelEnabled.push_back(enabled); }
    void showPrinterLabel(std::string_view printer) override { printerLabel = printer; }
    void showJobLabels(const JobLabels& l) override { labels = l; }
    void showJobCaption(std::string_view caption) override { captions.emplace_back(caption); }
    void showPdfStatus(PdfStatus status) override { pdfStatuses.push_back(status); }
    void setUnlockEnabled(bool enabled) override { unlockEnabled = enabled; }
    void optionsChanged(const ProgramSettings&) override { ++optionChanges; }
    // Each message is copied and popped before it is called. A message that itself calls
    // processPendingMessages therefore cannot run twice. Messages queued while draining are also
    // run, because the loop checks again until the queue is empty.
    void processPendingMessages() override
    {
        while (!pending.empty()) {
            auto message = pending.front();
            pending.pop_front();
            message();
        }
    }
    // Records the page count and printer, then empties the page list as a real preview would take
    // the pages. Next it runs the duringPreview hook, so a message can arrive while the preview is
    // open, and finally returns the scripted answer.
    PreviewAnswer showPreview(TPageList& pages, const PreviewPage& page) override
    {
        previews.push_back({pages.size(), page.printerName});
        pages.clear();
        if (duringPreview)
            duringPreview();
        return previewAnswer;
    }
    void raiseCallerWindow(std::uint64_t handle) override { raised.push_back(handle); }
    void endProgram(ProgramEnd how) override { end = how; }
    void log(std::string_view line) override { logLines.emplace_back(line); }
    // Snapshots the caption and tray image only for Running, with "" and Idle0 when nothing was
    // shown yet. The duringJob hook is called for every phase.
    void showPageProgress(const PageProgress& p) override
    {
        progress.push_back(p);
        // What the window showed at that moment, with the messages that arrive meanwhile.
        if (p.phase == PageProgress::Phase::Running) {
            busyCaptions.push_back(captions.empty() ? "" : captions.back());
            busyTrayImages.push_back(trayImages.empty() ? TrayImage::Idle0 : trayImages.back());
        }
        if (duringJob)
            duringJob(p);
    }

    std::vector<PageProgress> progress;
    std::vector<std::string> busyCaptions;
    std::vector<TrayImage> busyTrayImages;
    // Tests use this hook to queue work into pending; that work runs only when the dispatcher next
    // serves messages.
    std::function<void(const PageProgress&)> duringJob;
    std::vector<TrayImage> trayImages;
    std::vector<bool> panelEnabled;
    std::string printerLabel;
    JobLabels labels;
    std::vector<std::string> captions;
    std::vector<PdfStatus> pdfStatuses;
    bool unlockEnabled = false;
    int optionChanges = 0;
    // FIFO of callbacks that stand in for window messages; drained only by processPendingMessages.
    std::deque<std::function<void()>> pending;
    std::vector<std::pair<std::size_t, std::string>> previews;
    // Printed by default, so a preview lets the job go on unless a test says otherwise.
    PreviewAnswer previewAnswer = PreviewAnswer::Printed;
    std::function<void()> duringPreview;
    std::vector<std::uint64_t> raised;
    std::optional<ProgramEnd> end;
    std::vector<std::string> logLines;
};

class RecordingLauncher : public IProcessLauncher
{
public:
    // Records the program followed by its arguments as one call. Setting refuse makes every start
    // report failure.
    bool start(const std::string& program, const std::vector<std::string>& args) override
    {
        std::vector<std::string> call{program};
        call.insert(call.end(), args.begin(), args.end());
        calls.push_back(call);
        return !refuse;
    }
    std::vector<std::vector<std::string>> calls;
    bool refuse = false; // as when nothing that opens PDFs is installed
};

// A settings line with every column in place; each field is padded or cut to its width.
std::string settingsLine(std::string title, std::string printer, char copies, char orientation,
                         char kind, std::string fax2 = "", std::string fax3 = "")
{
    // Column layout, 0-based: title 0-7, printer 8-66, a space at 67, then copies, orientation and
    // kind letters at 68, 69 and 70. Longer values are cut, so an overlong printer name cannot
    // shift the letters.
    title.resize(8, ' ');
    printer.resize(59, ' ');
    std::string line = title + printer + ' ' + copies + orientation + kind;
    // Without fax fields the line is 71 characters and ends at the kind letter.
    if (fax2.empty() && fax3.empty())
        return line;
    // With fax fields, an 'S' at 71 follows, then 31 and 46 padded columns, making 149 characters.
    fax2.resize(31, ' ');
    fax3.resize(46, ' ');
    return line + 'S' + fax2 + fax3;
}

const std::string kInvoice = "FATTURA N. 12\r\nArticolo 1   10,00\r\nTotale      10,00\r\n";

class DispatchTest : public EngineFixture
{
protected:
    // m_printers is built over the real CUPS spooler, and the spool folder reads through the
    // fixture's clock. The TMP folder is made up front for deferred open requests.
    DispatchTest() : m_spooler(), m_printers(m_spooler), m_folder(m_paths, m_clock)
    {
        fs::create_directories(spool("TMP"));
        m_settingsFile = m_root / "home" / "spoolar.ini";
        fs::create_directories(m_settingsFile.parent_path());
    }

    // Built lazily on first use, so a test can set m_reader, m_settings, m_jobPrinters or the
    // launcher first. Resetting m_dispatcher and calling this again acts as a new program run over
    // the same spool folder. start() runs once per instance.
    JobDispatcher& dispatcher()
    {
        if (!m_dispatcher) {
            m_opener = std::make_unique<DocumentOpener>(m_launcher, m_reader);
            m_dispatcher = std::make_unique<JobDispatcher>(
                DispatchServices{EngineHost{m_paths, m_prompts, m_fonts, m_oem, m_clock, nullptr,
                                            false, m_codes, m_jobPrinters},
                                 *m_opener, m_view, m_settingsFile},
                m_settings, m_folder);
            m_dispatcher->start();
        }
        return *m_dispatcher;
    }

    // Writes a job of the SPO scheme; the settings file last, as producers do.
    void addJob(const std::string& id, const std::string& line, const std::string& data = kInvoice,
                std::chrono::seconds age = std::chrono::seconds(60))
    {
        // Data first and settings last, both back-dated by the same age. The default of 60 s makes
        // a job old enough to be taken; the tests order jobs by age.
        writeAged(spool("SPL" + id + ".TMP"), data, age);
        writeAged(spool("SPO" + id + ".TMP"), line + "\r\n", age);
    }
    void writeAged(const fs::path& file, const std::string& bytes, std::chrono::seconds age)
    {
        std::ofstream(file, std::ios::binary) << bytes;
        // Times are relative to the fixture clock, not the wall clock. A negative age puts the
        // file in the future.
        fs::last_write_time(file, std::chrono::file_clock::from_sys(m_clock.now() - age));
    }

    std::vector<std::string> spoolFiles() const
    {
        std::vector<std::string> names;
        // The name check drops a regular file named PDF, which the engine-error tests put where
        // the PDF folder was. Only regular files count, so the PDF, TMP and ERR folders are left
        // out.
        for (const auto& e : fs::directory_iterator(spool()))
            if (e.is_regular_file() && e.path().filename() != "PDF")
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<fs::path> pdfs() const
    {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(spool("PDF")))
            files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    std::vector<std::string> promptTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& shown : m_prompts.shown())
            texts.push_back(shown.text);
        return texts;
    }
    // Contents of the ready file the dispatcher writes for callers.
    std::string pdfReady() const { return CupsServer::readFile(spool("Pdf.ok").string()); }

    CupsSpooler m_spooler;
    PrinterObject m_printers;
    // The printers the dispatcher is given.
    PrinterObject* m_jobPrinters = &m_printers;
    SpoolFolder m_folder;
    ProgramSettings m_settings;
    fs::path m_settingsFile;
    RecordingView m_view;
    RecordingLauncher m_launcher;
    // No reader path by default; the preview test sets one per case.
    std::optional<fs::path> m_reader;
    std::unique_ptr<DocumentOpener> m_opener;
    std::unique_ptr<JobDispatcher> m_dispatcher;
};

TEST_F(DispatchTest, TakesJobsInProtocolOrderAndTurnsEachIntoOnePdf)
{
    using namespace std::chrono_literals;
    // Job 1 is an hour old, job 2 a minute. The SPOOL/SPLOK pair is only ten seconds old, yet the
    // expected captions show it taken first, then the older SPO job before the newer one.
    addJob("1", settingsLine("VECCHIO", "PDF Embedded", '1', 'P', 'G'), kInvoice, 3600s);
    addJob("2", settingsLine("NUOVO", "PDF Embedded", '3', 'L', 'G'), kInvoice, 60s);
    writeAged(spool("SPOOL01.001"), kInvoice, 10s);
    writeAged(spool("SPLOK01.001"), settingsLine("SPLOK", "PDF Embedded", '1', 'P', 'G'), 10s);
    // Stamped two days ahead: never taken.
    writeAged(spool("SPL9.TMP"), kInvoice, -48h);
    writeAged(spool("SPO9.TMP"), settingsLine("FUTURO", "PDF Embedded", '1', 'P', 'G'), -48h);

    // More ticks than jobs, so every eligible job gets its chance and the last tick finds only the
    // future-stamped pair.
    for (int i = 0; i < 4; ++i)
        dispatcher().tick();

    EXPECT_THAT(m_view.captions,
                ElementsAre(" Stampa SPLOK - In corso... ", " Stampa SPLOK - Terminata ",
                            " Stampa VECCHIO - In corso... ", " Stampa VECCHIO - Terminata ",
                            " Stampa NUOVO - In corso... ", " Stampa NUOVO - Terminata "));
    // Copies 3 to "PDF Embedded" give one PDF and show one copy.
    EXPECT_EQ(m_view.labels.copies, "1");
    EXPECT_EQ(m_view.labels.orientation, "Landscape");
    EXPECT_EQ(m_view.labels.outputKind, "Grafico");
    EXPECT_EQ(m_view.printerLabel, "PDF Embedded");
    ASSERT_EQ(pdfs().size(), 3u);
    // The future pair is all that remains. The ready file names the last job served.
    EXPECT_THAT(spoolFiles(), ElementsAre("Pdf.ok", "SPL9.TMP", "SPO9.TMP"));
    EXPECT_THAT(pdfReady(), HasSubstr("C:\\SPOOL\\PDF\\NUOVO_"));
    // Sorted by name, NUOVO_ comes first among the three PDFs; any of them holds the invoice text.
    EXPECT_THAT(capture("pdftotext " + quoted(pdfs()[0]) + " -"), HasSubstr("FATTURA N. 12"));
    EXPECT_TRUE(dispatcher().pollingEnabled());
    EXPECT_THAT(m_prompts.shown(), IsEmpty());
    // Idle ticks blink between images 1 and 0; a job shows image 2.
    EXPECT_EQ(m_view.trayImages.front(), TrayImage::Idle1);
    EXPECT_EQ(m_view.trayImages[1], TrayImage::Processing);
    EXPECT_EQ(m_view.trayImages[2], TrayImage::Idle0);
}

TEST_F(DispatchTest, PdfPreviewOpensTheNewPdfWithTheReaderOrTheDesktop)
{
    const fs::path reader =
        m_root / "drive_c" / "Program Files" / "Foxit Software" / "FoxitPDFReader.exe";
    struct Case
    {
        const char* what;
        std::optional<fs::path> reader;
        std::string program;
        std::string lastArg;
    };
    // With a reader the launcher is called through wine and its last argument ends in "/A";
    // without one the desktop opener gets the PDF path.
    for (const Case& c : {Case{"reader", reader, "wine", "/A"},
                          Case{"no reader", std::nullopt, "xdg-open", ".pdf"}}) {
        SCOPED_TRACE(c.what);
        // Each case needs a new dispatcher, since the document opener reads m_reader when built.
        // Job "1" is added again because the previous case consumed it.
        m_dispatcher.reset();
        m_launcher.calls.clear();
        m_reader = c.reader;
        m_settings.previewPdf = true;
        addJob("1", settingsLine("ANTEPR", "PDF Embedded", '1', 'P', 'G'));
        dispatcher().tick();
        ASSERT_EQ(m_launcher.calls.size(), 1u);
        EXPECT_EQ(m_launcher.calls[0].front(), c.program);
        EXPECT_TRUE(m_launcher.calls[0].back().ends_with(c.lastArg)) << m_launcher.calls[0].back();
        // The ready file was used by the preview.
        EXPECT_FALSE(fs::exists(spool("Pdf.ok")));
    }

    // Nothing installed that opens PDFs: the user is told, not only the log.
    m_dispatcher.reset();
    m_reader = std::nullopt;
    // The launcher now fails every start, so opening the PDF fails and the user gets a prompt.
    m_launcher.refuse = true;
    addJob("2", settingsLine("SENZA", "PDF Embedded", '1', 'P', 'G'));
    dispatcher().tick();
    ASSERT_FALSE(m_prompts.shown().empty());
    EXPECT_THAT(m_prompts.shown().back().text,
                HasSubstr("Impossibile aprire il documento C:\\SPOOL\\PDF\\SENZA_"));
    EXPECT_THAT(m_prompts.shown().back().text, HasSubstr("nessun programma"));
    EXPECT_FALSE(fs::exists(spool("Pdf.ok")));
}

TEST_F(DispatchTest, PdfHoldStopsPollingUntilReleased)
{
    m_settings.previewPdf = true;
    addJob("1", settingsLine("PRIMO", "PDF Embedded", '1', 'P', 'G'));
    addJob("2", settingsLine("SECONDO", "PDF Embedded", '1', 'P', 'G'), kInvoice,
           std::chrono::seconds(30));
    // The caller window set before the hold must still be known after the hold ends.
    dispatcher().handleMessage({kSetCallerWindow, 77});
    dispatcher().handleMessage({kPdfHoldOn, std::nullopt});

    // Both jobs are eligible, yet the hold after the first PDF stops the second.
    dispatcher().tick();
    EXPECT_EQ(pdfs().size(), 1u);
    EXPECT_THAT(m_view.pdfStatuses, ElementsAre(PdfStatus::Creating, PdfStatus::Waiting));
    EXPECT_TRUE(m_view.unlockEnabled);
    EXPECT_FALSE(dispatcher().pollingEnabled());
    // No preview while held, and the option is back as it was.
    EXPECT_THAT(m_launcher.calls, IsEmpty());
    EXPECT_TRUE(m_settings.previewPdf);
    EXPECT_TRUE(fs::exists(spool("Pdf.ok")));

    // "S&blocca" asks first: Cancel keeps the hold.
    m_prompts.setNextAnswer(PromptAnswer::Cancel);
    // unlockPdfHold returns false when the question is cancelled, and polling stays off.
    EXPECT_FALSE(dispatcher().unlockPdfHold());
    EXPECT_FALSE(dispatcher().pollingEnabled());

    // The hold-off message alone releases polling and clears the unlock button and PDF status.
    dispatcher().handleMessage({kPdfHoldOff, std::nullopt});
    EXPECT_TRUE(dispatcher().pollingEnabled());
    EXPECT_FALSE(m_view.unlockEnabled);
    EXPECT_EQ(m_view.pdfStatuses.back(), PdfStatus::None);
    dispatcher().tick();
    EXPECT_EQ(pdfs().size(), 2u);
    EXPECT_EQ(dispatcher().callerWindow(), 77u);
}

TEST_F(DispatchTest, HoldReleasedWhileTheJobRunsLetsPollingGoOn)
{
    addJob("1", settingsLine("PRIMO", "PDF Embedded", '1', 'P', 'G'));
    dispatcher().handleMessage({kPdfHoldOn, std::nullopt});
    // Queued so the hold-off is delivered while the job runs. Polling must still end up enabled
    // afterwards, even though the hold was set before the job.
    m_view.pending.push_back([&] { dispatcher().handleMessage({kPdfHoldOff, std::nullopt}); });
    dispatcher().tick();
    EXPECT_EQ(pdfs().size(), 1u);
    EXPECT_TRUE(dispatcher().pollingEnabled());
}

TEST_F(DispatchTest, CloseMessageEndsTheProgramWithoutQuestion)
{
    addJob("1", settingsLine("PRIMO", "PDF Embedded", '1', 'P', 'G'));
    // Sent before any tick: the program end is requested at once, and polling stops before the
    // pending job is taken.
    dispatcher().handleMessage({kCloseNow, std::nullopt});
    EXPECT_EQ(m_view.end, ProgramEnd::CloseNow);
    EXPECT_FALSE(dispatcher().pollingEnabled());
    dispatcher().tick();
    EXPECT_THAT(pdfs(), IsEmpty());
    EXPECT_THAT(m_prompts.shown(), IsEmpty());
}

// A job of `pages` pages, a form feed between two.
std::string pagedJob(int pages)
{
    // Twenty lines per page and a form feed only between pages, so the job has exactly `pages`
    // pages. For example, pagedJob(2) is 20 lines, \x0C, then 20 lines.
    std::string job;
    for (int p = 1; p <= pages; ++p) {
        for (int l = 0; l < 20; ++l)
            job += "Pagina " + std::to_string(p) + " riga " + std::to_string(l) + "\r\n";
        if (p < pages)
            job += "\x0C";
    }
    return job;
}

TEST_F(DispatchTest, ViewSeesTheBusyStateAndEachPageWhileTheJobRuns)
{
    // Job 2 is younger (30 s), so this tick takes job 1 and job 2 is left for the last tick.
    addJob("1", settingsLine("LUNGO", "PDF Embedded", '1', 'P', 'G'), pagedJob(6));
    addJob("2", settingsLine("SECONDO", "PDF Embedded", '1', 'P', 'G'), kInvoice,
           std::chrono::seconds(30));
    // Whatever arrives while the job runs: a tick of the polling timer (a message loop served
    // inside the job delivers it), window messages, and the tick again after them.
    int ticksDuringJob = 0;
    // Only Running reports queue work, once each, so the message loop the job serves meets ticks
    // and messages mid-job.
    m_view.duringJob = [&](const PageProgress& p) {
        if (p.phase != PageProgress::Phase::Running)
            return;
        m_view.pending.push_back([&] {
            dispatcher().tick();
            dispatcher().handleMessage({kPdfHoldOff, std::nullopt});
            dispatcher().handleMessage({kSetCallerWindow, 5});
            dispatcher().tick();
            ++ticksDuringJob;
        });
    };
    dispatcher().tick();

    // Busy before the engine started, and every page told before the job ended.
    using Phase = PageProgress::Phase;
    ASSERT_GE(m_view.progress.size(), 3u);
    // Page 0 Running is reported before the engine draws anything; pageProgressText shows it as
    // page 1.
    EXPECT_EQ(m_view.progress.front(), (PageProgress{0, Phase::Running}));
    for (int page = 1; page <= 6; ++page)
        EXPECT_NE(std::find(m_view.progress.begin(), m_view.progress.end(),
                            PageProgress{page, Phase::Running}),
                  m_view.progress.end())
            << page;
    EXPECT_EQ(m_view.progress.back(), (PageProgress{6, Phase::Done}));
    for (const std::string& caption : m_view.busyCaptions)
        EXPECT_EQ(caption, " Stampa LUNGO - In corso... ");
    for (TrayImage image : m_view.busyTrayImages)
        EXPECT_EQ(image, TrayImage::Processing);
    EXPECT_EQ(pageProgressText({0, Phase::Running}), "Pagina 1");
    EXPECT_EQ(pageProgressText({6, Phase::Done}), "Pagina 6");

    // The messages served inside the job took effect, the ticks did nothing: one job, one PDF.
    EXPECT_GE(ticksDuringJob, 6);
    EXPECT_EQ(dispatcher().callerWindow(), 5u);
    EXPECT_EQ(pdfs().size(), 1u);
    EXPECT_THAT(m_view.captions,
                ElementsAre(" Stampa LUNGO - In corso... ", " Stampa LUNGO - Terminata "));
    EXPECT_FALSE(fs::exists(spool("SPO1.TMP")));
    EXPECT_TRUE(fs::exists(spool("SPO2.TMP")) && fs::exists(spool("SPL2.TMP")));
    EXPECT_TRUE(dispatcher().pollingEnabled());
    EXPECT_FALSE(dispatcher().busy());

    m_view.duringJob = nullptr;
    dispatcher().tick();
    EXPECT_EQ(pdfs().size(), 2u);
}

TEST_F(DispatchTest, CloseMessageDuringAJobEndsAfterThePageAndKeepsTheJob)
{
    addJob("1", settingsLine("LUNGO", "PDF Embedded", '1', 'P', 'G'), pagedJob(8));
    // Only the report for page 3 Running queues the close message, so the job stops after page 3.
    m_view.duringJob = [&](const PageProgress& p) {
        if (p == PageProgress{3, PageProgress::Phase::Running})
            m_view.pending.push_back([&] {
                dispatcher().handleMessage({kCloseNow, std::nullopt});
            });
    };
    dispatcher().tick();

    EXPECT_EQ(m_view.end, ProgramEnd::CloseNow);
    // Page 3 was the last one made; nothing of the job came out and nothing of it went.
    EXPECT_EQ(m_view.progress.back(), (PageProgress{3, PageProgress::Phase::Failed}));
    EXPECT_THAT(pdfs(), IsEmpty());
    // Both files of the job remain for the next run, and no error box is shown.
    EXPECT_THAT(spoolFiles(), ElementsAre("SPL1.TMP", "SPO1.TMP"));
    EXPECT_THAT(m_prompts.shown(), IsEmpty());
    EXPECT_THAT(m_view.logLines.back(), HasSubstr("resta in C:\\SPOOL"));
    EXPECT_FALSE(dispatcher().pollingEnabled());
    EXPECT_FALSE(dispatcher().busy());
}

TEST_F(DispatchTest, QuestionAnsweredCancelDuringAJobLeavesPollingToTheJob)
{
    // "Termina programma" asked while the job runs, then Cancel: the PDF hold the job ends in
    // still holds polling back; asked while idle, Cancel lets polling go on.
    dispatcher().handleMessage({kPdfHoldOn, std::nullopt});
    // Two pages, so the hook fires several times, each a suspend/resume pair like a cancelled
    // "Termina programma" question.
    addJob("1", settingsLine("PRIMO", "PDF Embedded", '1', 'P', 'G'), pagedJob(2));
    m_view.duringJob = [&](const PageProgress&) {
        dispatcher().suspendPolling();
        dispatcher().resumePolling();
    };
    dispatcher().tick();
    EXPECT_EQ(pdfs().size(), 1u);
    // The resume calls made while the job ran must not undo the hold the job ended in.
    EXPECT_FALSE(dispatcher().pollingEnabled()) << "the PDF hold keeps the next job waiting";

    m_view.duringJob = nullptr;
    dispatcher().handleMessage({kPdfHoldOff, std::nullopt});
    dispatcher().suspendPolling();
    EXPECT_FALSE(dispatcher().pollingEnabled());
    dispatcher().resumePolling();
    EXPECT_TRUE(dispatcher().pollingEnabled());
}

TEST_F(DispatchTest, SettingsThatCannotBeDecodedAreReportedAndRemoved)
{
    struct Case
    {
        const char* what;
        std::string settings;
        std::vector<std::string> messages;
    };
    // An empty settings file gives the empty-file warning plus the cannot-print box. A line too
    // short to hold the columns gives only the cannot-print box.
    const Case cases[] = {
        {"empty", "", {"Il file di impostazione spooler è vuoto!", "Impossibile stampare  su "}},
        {"short", "FATTURA PDF Embedded\r\n", {"Impossibile stampare  su "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_dispatcher.reset();
        // Fresh prompts per case, so the expected list matches only this case's boxes.
        m_prompts = ScriptedPrompts();
        writeAged(spool("SPL5.TMP"), kInvoice, std::chrono::seconds(60));
        // The SPC file shares the job number; it is removed by hand at the end of each case so the
        // next starts clean.
        writeAged(spool("SPC5.TMP"), "[Fax]\r\n", std::chrono::seconds(60));
        writeAged(spool("SPO5.TMP"), c.settings, std::chrono::seconds(60));
        dispatcher().tick();
        std::vector<std::string> texts;
        for (const auto& shown : m_prompts.shown())
            texts.push_back(shown.text);
        EXPECT_EQ(texts, c.messages);
        // Settings and data go; the cover stays; never taken again.
        EXPECT_THAT(spoolFiles(), ElementsAre("SPC5.TMP"));
        EXPECT_TRUE(dispatcher().pollingEnabled());
        fs::remove(spool("SPC5.TMP"));
    }
}

TEST_F(DispatchTest, EngineErrorKeepsTheJobAndTheAnswerDecides)
{
    // A file where the PDF folder should be: the PDF cannot be saved.
    fs::remove_all(spool("PDF"));
    // A regular file named PDF stands where the folder was, so saving the PDF fails.
    std::ofstream(spool("PDF")) << "not a folder";
    addJob("1", settingsLine("ERRATO", "PDF Embedded", '1', 'P', 'G'));

    m_prompts.setNextAnswer(PromptAnswer::Ignore);
    // Ignore leaves both job files, shows idle again and keeps polling on.
    dispatcher().tick();
    ASSERT_EQ(m_prompts.shown().size(), 1u);
    EXPECT_EQ(m_prompts.shown()[0].caption, "Errore stampa PDF");
    EXPECT_EQ(m_prompts.shown()[0].buttons, PromptButtons::AbortRetryIgnore);
    EXPECT_THAT(spoolFiles(), ElementsAre("SPL1.TMP", "SPO1.TMP"));
    EXPECT_EQ(m_view.trayImages.back(), TrayImage::Idle0);
    EXPECT_TRUE(dispatcher().pollingEnabled());

    // Ignore takes the same job again at the next tick.
    m_prompts.setNextAnswer(PromptAnswer::Retry);
    dispatcher().tick();
    EXPECT_EQ(m_prompts.shown().size(), 2u);
    // Retry asks for a restart and stops polling; the job files are untouched.
    EXPECT_EQ(m_view.end, ProgramEnd::Restart);
    EXPECT_FALSE(dispatcher().pollingEnabled());
    EXPECT_THAT(spoolFiles(), ElementsAre("SPL1.TMP", "SPO1.TMP"));

    // A new dispatcher takes the same job again and fails again; Abort ends the program and still
    // keeps the job.
    m_dispatcher.reset();
    m_prompts.setNextAnswer(PromptAnswer::Abort);
    dispatcher().tick();
    EXPECT_EQ(m_view.end, ProgramEnd::Abort);
    EXPECT_THAT(spoolFiles(), ElementsAre("SPL1.TMP", "SPO1.TMP"));
}

TEST_F(DispatchTest, JobFailingThreeTimesWithoutAnswerGoesToTheErrorFolder)
{
    fs::remove_all(spool("PDF"));
    std::ofstream(spool("PDF")) << "not a folder";
    addJob("1", settingsLine("ERRATO", "PDF Embedded", '1', 'P', 'G'));
    // With give-up set to 3, the pair is checked in place before each of the three ticks. Only
    // after the third failure does it move to ERR.
    dispatcher().setGiveUpAfter(3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_THAT(spoolFiles(), ElementsAre("SPL1.TMP", "SPO1.TMP")) << "tick " << i;
        dispatcher().tick();
    }
    EXPECT_EQ(m_prompts.shown().size(), 3u);
    EXPECT_THAT(spoolFiles(), IsEmpty());
    EXPECT_TRUE(fs::exists(spool("ERR/SPO1.TMP")));
    EXPECT_TRUE(fs::exists(spool("ERR/SPL1.TMP")));
    ASSERT_FALSE(m_view.logLines.empty());
    EXPECT_THAT(m_view.logLines.back(), HasSubstr("C:\\SPOOL\\ERR"));
}

TEST_F(DispatchTest, ChartJobToPdfBecomesALandscapePdf)
{
    // Kind 'C' with a [Serie0] section. pdfinfo reports 841.89 x 595.276 points, A4 turned
    // landscape.
    addJob("1", settingsLine("GRAFICO", "PDF Embedded", '1', 'L', 'C'),
           "[Serie0]\r\nValue0=Gen;10;dieci\r\nValue1=Feb;12.5;\r\n");
    dispatcher().tick();
    EXPECT_THAT(promptTexts(), IsEmpty());
    ASSERT_EQ(pdfs().size(), 1u);
    EXPECT_THAT(capture("pdfinfo " + quoted(pdfs()[0])), HasSubstr("841.89 x 595.276"));
    EXPECT_THAT(capture("pdftotext " + quoted(pdfs()[0]) + " -"), HasSubstr("dieci"));
    EXPECT_THAT(spoolFiles(), ElementsAre("Pdf.ok"));
    // A job whose kind letter is not one of the five keeps the kind of the job before it.
    addJob("2", settingsLine("ANCORA", "PDF Embedded", '1', 'L', '?'),
           "[Serie0]\r\nValue0=Mar;3;tre\r\n");
    dispatcher().tick();
    ASSERT_EQ(pdfs().size(), 2u);
    EXPECT_THAT(capture("pdftotext " + quoted(pdfs()[0]) + " -"), HasSubstr("tre"));
}

TEST_F(DispatchTest, ServesEveryDeferredOpenRequestInOneTick)
{
    // Each .coda file in TMP holds the path of a document to open; all three must be served by one
    // tick, leaving TMP empty.
    for (const char* name : {"a.coda", "b.coda", "c.coda"}) {
        const fs::path document = m_root / (std::string(name) + ".pdf");
        std::ofstream(document) << "%PDF";
        std::ofstream(spool("TMP") / name) << document.string();
    }
    dispatcher().tick();
    EXPECT_EQ(m_launcher.calls.size(), 3u);
    EXPECT_TRUE(fs::is_empty(spool("TMP")));
}

TEST_F(DispatchTest, FaxJobToPdfStartsNoFaxWait)
{
    // The folder exists so a hand-off file could be written; the PDF printer must not write it.
    fs::create_directories(m_root / "drive_c" / "KERVANIS" / "TMPFILES");
    addJob("1", settingsLine("FAX", "PDF Embedded", '1', 'P', 'F', "Rossi", "0612345"));
    dispatcher().tick();
    EXPECT_EQ(pdfs().size(), 1u);
    EXPECT_FALSE(fs::exists(m_root / "drive_c" / "KERVANIS" / "TMPFILES" / "SEND2FAX.DEL"));
    EXPECT_FALSE(dispatcher().faxWaitRunning());
    EXPECT_TRUE(dispatcher().pollingEnabled());
}

TEST_F(DispatchTest, RemoteJobIsFetchedAndPrintedInTheSameTick)
{
    auto server = FtpsServer::start();
    // Skips the test, not fails it, when no local FTPS server can run.
    SPOOLAR_REQUIRE_FIXTURE(server->running(), server->skipReason());
    ASSERT_TRUE(server->put("SPL0042.TMP", kInvoice));
    ASSERT_TRUE(server->put("SPO0042.TMP", settingsLine("REMOTO", "PDF Embedded", '1', 'P', 'G')));
    RemoteSpoolConfig config;
    config.host = "127.0.0.1";
    config.port = server->port();
    config.user = "anonymous";
    config.password = "spoolar@localhost";
    config.folder = FtpsServer::ftpFolder;
    config.caFile = server->certificate();
    RemoteSpool remote(config, m_paths, m_clock);
    dispatcher().setRemoteSpool(&remote);

    dispatcher().tick();
    // The fetched jobs are removed from the server, and the PDF comes out in the same tick.
    EXPECT_THAT(server->names(), IsEmpty());
    ASSERT_EQ(pdfs().size(), 1u);
    EXPECT_THAT(pdfs()[0].filename().string(), HasSubstr("REMOTO_"));
    EXPECT_NE(std::find(m_view.trayImages.begin(), m_view.trayImages.end(), TrayImage::RemoteFetch),
              m_view.trayImages.end());

    // A server that is gone: the remote step fails, local jobs go on, and it is tried again.
    server.reset();
    addJob("7", settingsLine("LOCALE", "PDF Embedded", '1', 'P', 'G'));
    dispatcher().tick();
    EXPECT_EQ(pdfs().size(), 2u);
    // Logged when the failure starts (and once more if its reason changes, as a lost
    // connection becomes a refused one), not again at every tick.
    const auto failureLines = [this] {
        return std::count_if(
            m_view.logLines.begin(), m_view.logLines.end(),
            [](const std::string& line) { return line.starts_with("Spool remoto: in errore"); });
    };
    dispatcher().tick();
    const auto logged = failureLines();
    EXPECT_GE(logged, 1);
    EXPECT_LE(logged, 2);
    for (int i = 0; i < 4; ++i)
        dispatcher().tick();
    // Four more failing ticks add no log lines.
    EXPECT_EQ(failureLines(), logged);
}

// The printer paths of the dispatch over a spooler of the test's own: no root, no cupsd.
class FakePrinterDispatchTest : public DispatchTest
{
protected:
    // The dispatcher is built lazily, so redirecting m_jobPrinters here takes effect. "Bolle" has
    // a text-only driver, and "Laser" is the default.
    FakePrinterDispatchTest() : m_fakePrinters(m_fake)
    {
        m_fake.add("Laser");
        m_fake.add("Bolle").driver = "Generic / Text Only";
        m_fake.defaultName = "Laser";
        m_jobPrinters = &m_fakePrinters;
    }

    // A job waits while both its settings and data files are in the spool folder.
    bool jobWaits(const std::string& id) const
    {
        return fs::exists(spool("SPO" + id + ".TMP")) && fs::exists(spool("SPL" + id + ".TMP"));
    }
    bool logged(const std::string& text) const
    {
        return std::any_of(m_view.logLines.begin(), m_view.logLines.end(),
                           [&](const std::string& line) { return line.find(text) != line.npos; });
    }
    // Moves the fixture clock forward; the retry intervals and file ages are measured against it.
    void later(std::chrono::seconds by) { m_clock.set(m_clock.now() + by); }

    FakeSpooler m_fake;
    PrinterObject m_fakePrinters;
};

TEST_F(FakePrinterDispatchTest, EachQueueStateEndsTheJobItsOwnWay)
{
    using State = FakeSpooler::State;
    struct Case
    {
        const char* what;
        std::string printer;
        std::optional<State> laser; // state of the queue "Laser"; nothing: the scheduler is down
        std::optional<std::string> defaultName;
        bool printed;         // accepted by "Laser"
        bool held;            // ... and held by the stopped queue
        std::string errorBox; // text of the processing error box, when one is shown
        std::string logLine;  // a line the dispatch logs
    };
    // No "laser" state means the fake scheduler is down. The lower-case "laser" in the first case
    // must still reach the queue "Laser", and unknown names fall back to the default when there is
    // one.
    const Case cases[] = {
        {"ready", "laser", State::Ready, "Laser", true, false, "", ""},
        {"stopped queue holds the job", "Laser", State::Stopped, "Laser", true, true, "",
         "è ferma"},
        {"unknown name prints on the default", "Non esiste", State::Ready, "Laser", true, false, "",
         ""},
        {"rejecting queue", "Laser", State::Rejecting, "Laser", false, false,
         "La stampante Laser non accetta lavori (Rejecting Jobs)", ""},
        {"unknown name without default", "Non esiste", State::Ready, std::nullopt, false, false,
         "non risulta installata e non c'è una stampante predefinita", ""},
        {"scheduler down", "Laser", std::nullopt, "Laser", false, false, "",
         "Server di stampa non raggiungibile (Connection refused)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Everything a case looks at is reset, so each case starts as a fresh run.
        m_dispatcher.reset();
        m_prompts = ScriptedPrompts();
        m_view.logLines.clear();
        m_fake.accepted.clear();
        m_fake.down = !c.laser;
        // When the scheduler is down the queue state is irrelevant, so Ready fills in.
        m_fake.setState("Laser", c.laser.value_or(State::Ready));
        m_fake.defaultName = c.defaultName;
        addJob("1", settingsLine("FATTURA", c.printer, '1', 'P', 'G'));

        dispatcher().tick();
        ASSERT_EQ(m_fake.accepted.size(), c.printed ? 1u : 0u);
        EXPECT_EQ(jobWaits("1"), !c.printed) << "files are removed exactly when CUPS took the job";
        if (c.printed) {
            EXPECT_EQ(m_fake.accepted[0].printer, "Laser");
            EXPECT_EQ(m_fake.accepted[0].pages, 1u);
            EXPECT_EQ(m_fake.accepted[0].held, c.held);
        }
        if (c.errorBox.empty()) {
            EXPECT_THAT(m_prompts.shown(), IsEmpty());
        } else {
            ASSERT_EQ(m_prompts.shown().size(), 1u);
            EXPECT_EQ(m_prompts.shown()[0].buttons, PromptButtons::AbortRetryIgnore);
            EXPECT_THAT(m_prompts.shown()[0].text, HasSubstr(c.errorBox));
        }
        if (!c.logLine.empty()) {
            EXPECT_TRUE(logged(c.logLine)) << ::testing::PrintToString(m_view.logLines);
        }
        EXPECT_TRUE(dispatcher().pollingEnabled());
        // Files left by a failed case are removed so the next case's job "1" is new.
        fs::remove(spool("SPO1.TMP"));
        fs::remove(spool("SPL1.TMP"));
    }
}

TEST_F(FakePrinterDispatchTest, RejectedJobStaysAndEndsInTheErrorFolderAfterThreeTries)
{
    m_fake.setState("Laser", FakeSpooler::State::Rejecting);
    addJob("1", settingsLine("FATTURA", "Laser", '1', 'P', 'G'));
    dispatcher().setGiveUpAfter(3);
    // The first two tries leave the job in place; the third reaches the give-up count.
    for (int i = 0; i < 2; ++i) {
        dispatcher().tick();
        EXPECT_TRUE(jobWaits("1")) << "tick " << i;
    }
    dispatcher().tick();
    EXPECT_FALSE(jobWaits("1"));
    EXPECT_TRUE(fs::exists(spool("ERR/SPO1.TMP")));
    EXPECT_TRUE(fs::exists(spool("ERR/SPL1.TMP")));
    EXPECT_THAT(m_fake.accepted, IsEmpty());
}

TEST_F(FakePrinterDispatchTest, DownSchedulerHoldsPrinterJobsWhilePdfJobsGoOn)
{
    dispatcher().setGiveUpAfter(3);
    m_fake.down = true;
    // The printer job is 90 s old, older than the PDF job, so it is tried first. The scheduler
    // being down is logged with a 2 s retry.
    addJob("1", settingsLine("STAMPA", "Laser", '1', 'P', 'G'), kInvoice, std::chrono::seconds(90));
    addJob("2", settingsLine("PDF", "PDF Embedded", '1', 'P', 'G'));
    dispatcher().tick();
    EXPECT_TRUE(jobWaits("1"));
    ASSERT_EQ(m_view.logLines.size(), 1u);
    EXPECT_THAT(m_view.logLines[0], HasSubstr("nuovo tentativo tra 2 s"));

    // Within the retry interval the printer job is passed over and the PDF job is served.
    dispatcher().tick();
    EXPECT_EQ(pdfs().size(), 1u);
    EXPECT_FALSE(jobWaits("2"));

    // Tried again at growing intervals, never counted as a failure, logged only once.
    for (int i = 0; i < 6; ++i) {
        later(std::chrono::seconds(61));
        dispatcher().tick();
        EXPECT_TRUE(jobWaits("1")) << "try " << i;
    }
    EXPECT_EQ(m_view.logLines.size(), 2u) << "one reminder after five minutes";
    EXPECT_THAT(m_view.logLines.back(), HasSubstr("ancora non raggiungibile da 5 min"));
    EXPECT_THAT(m_prompts.shown(), IsEmpty());

    m_fake.down = false;
    // One more step past the interval finds the scheduler back, prints the job once and logs the
    // recovery.
    later(std::chrono::seconds(61));
    dispatcher().tick();
    EXPECT_THAT(m_view.logLines.back(), HasSubstr("di nuovo raggiungibile"));
    ASSERT_EQ(m_fake.accepted.size(), 1u);
    EXPECT_FALSE(jobWaits("1"));
    EXPECT_FALSE(fs::exists(spool("ERR")));
}

TEST_F(FakePrinterDispatchTest, SchedulerLostWhileTheJobRunsKeepsItWithoutCountingAFailure)
{
    // Even one counted failure would move it to ERR.
    dispatcher().setGiveUpAfter(1);
    // The scheduler goes down as soon as the document begins, in the middle of the job.
    m_fake.onBeginDoc = [&] { m_fake.down = true; };
    addJob("1", settingsLine("LUNGO", "Laser", '1', 'P', 'G'));
    dispatcher().tick();
    EXPECT_TRUE(jobWaits("1"));
    EXPECT_THAT(m_fake.accepted, IsEmpty());
    EXPECT_EQ(m_prompts.shown().size(), 1u) << "the error box of the job";
    EXPECT_TRUE(logged("Server di stampa non raggiungibile"));

    // The next tick within the interval does not take it; once back, it is printed once.
    dispatcher().tick();
    EXPECT_TRUE(jobWaits("1"));
    m_fake.onBeginDoc = nullptr;
    m_fake.down = false;
    // Two seconds reach the retry interval logged for a down scheduler in the test above.
    later(std::chrono::seconds(2));
    dispatcher().tick();
    EXPECT_EQ(m_fake.accepted.size(), 1u);
    EXPECT_FALSE(jobWaits("1"));
    EXPECT_FALSE(fs::exists(spool("ERR")));
}

TEST_F(FakePrinterDispatchTest, TextJobGoesRawAndPortrait)
{
    // Lower-case "bolle" reaches "Bolle". Two copies repeat the raw data, and the settings ask for
    // landscape.
    addJob("1", settingsLine("BOLLA", "bolle", '2', 'L', 'T'), "BOLLA 7\r\nRiga\r\n");
    dispatcher().tick();
    ASSERT_EQ(m_fake.accepted.size(), 1u);
    EXPECT_EQ(m_fake.accepted[0].printer, "Bolle");
    // \r\n arrives as \n, and the two copies are the data twice in a row.
    EXPECT_EQ(m_fake.accepted[0].raw, "BOLLA 7\nRiga\nBOLLA 7\nRiga\n");
    EXPECT_EQ(m_view.labels.orientation, "Portrait");
    EXPECT_EQ(m_view.labels.outputKind, "Testo");
    EXPECT_EQ(m_view.labels.copies, "2");
    EXPECT_THAT(spoolFiles(), IsEmpty());
}

TEST_F(FakePrinterDispatchTest, PreviewEndedByTheProgramEndKeepsTheJobForTheNextRun)
{
    m_settings.previewGraphic = true;
    addJob("1", settingsLine("FATTURA", "Laser", '1', 'P', 'G'));
    // The close message arrives while the job waits in the preview.
    m_view.previewAnswer = PreviewAnswer::Interrupted;
    m_view.duringPreview = [this] { dispatcher().handleMessage({kCloseNow, std::nullopt}); };
    dispatcher().tick();
    ASSERT_EQ(m_view.previews.size(), 1u);
    EXPECT_EQ(m_view.end, ProgramEnd::CloseNow);
    EXPECT_TRUE(m_fake.accepted.empty());
    EXPECT_TRUE(jobWaits("1"));
    EXPECT_FALSE(fs::exists(spool("ERR")));
    EXPECT_TRUE(logged("resta in C:\\SPOOL"));
    EXPECT_THAT(m_prompts.shown(), IsEmpty());

    // The next run shows it again; closed by the user without printing, it is disposed of.
    m_dispatcher.reset();
    m_view.duringPreview = nullptr;
    // In the next run the user closes the preview without printing; the job is then deleted, not
    // moved to ERR.
    m_view.previewAnswer = PreviewAnswer::NotPrinted;
    dispatcher().tick();
    ASSERT_EQ(m_view.previews.size(), 2u);
    EXPECT_TRUE(m_fake.accepted.empty());
    EXPECT_THAT(spoolFiles(), IsEmpty());
    EXPECT_FALSE(fs::exists(spool("ERR")));
}

TEST_F(FakePrinterDispatchTest, FaxJobOnAPrinterWaitsForTheFaxProgram)
{
    const fs::path faxDir = m_root / "drive_c" / "KERVANIS" / "TMPFILES";
    fs::create_directories(faxDir);
    addJob("1", settingsLine("FAX", "Laser", '1', 'L', 'F', "Rossi", "06"));
    dispatcher().tick();
    ASSERT_EQ(m_fake.accepted.size(), 1u);
    // The landscape letter is kept for a fax, unlike the portrait-forced text job.
    EXPECT_EQ(m_fake.accepted[0].orientation, Orientation::Landscape);
    EXPECT_TRUE(fs::exists(faxDir / "SEND2FAX.DEL"));
    EXPECT_TRUE(dispatcher().faxWaitRunning());
    EXPECT_FALSE(dispatcher().pollingEnabled());
    fs::remove(faxDir / "SEND2FAX.DEL");
    // Once the fax program has taken the hand-off file, one fax tick ends the wait and polling
    // resumes.
    dispatcher().faxTick();
    EXPECT_TRUE(dispatcher().pollingEnabled());
}

TEST_F(FakePrinterDispatchTest, EachJobCarriesItsOwnCollation)
{
    m_fake.find("Laser")->canCollate = true;
    // The setting is read per job. Job "1" is added again each round because each tick consumes
    // it.
    for (bool collate : {true, false, true}) {
        m_settings.fascicola = collate;
        addJob("1", settingsLine("COPIE", "Laser", '3', 'P', 'G'));
        dispatcher().tick();
    }
    ASSERT_EQ(m_fake.accepted.size(), 3u);
    EXPECT_TRUE(m_fake.accepted[0].collated);
    EXPECT_FALSE(m_fake.accepted[1].collated);
    EXPECT_TRUE(m_fake.accepted[2].collated);
    EXPECT_EQ(m_fake.accepted[1].copies, 3);
}

// Printer jobs on a private CUPS with a raw queue and a PDF-producing queue.
class PrinterDispatchTest : public DispatchTest
{
protected:
    static void SetUpTestSuite()
    {
        // One private CUPS for the whole suite. The && chain stops at the first step that fails,
        // leaving s_ready false.
        s_server = CupsServer::start();
        if (s_server->running()) {
            s_ready = s_server->addQueue("Testo", CupsServer::Queue::Text, "Magazzino") &&
                      s_server->addQueue("Laser", CupsServer::Queue::Pdf, "Ufficio") &&
                      s_server->addCollatingPdfQueue("Fascicola") && s_server->setDefault("Laser");
        }
    }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override
    {
        // Without a running server the test is skipped; with one whose queues failed, it fails and
        // shows the last output.
        SPOOLAR_REQUIRE_FIXTURE(s_server->running(), s_server->skipReason());
        ASSERT_TRUE(s_ready) << s_server->lastOutput();
    }

    static inline std::unique_ptr<CupsServer> s_server;
    static inline bool s_ready = false;
};

TEST_F(PrinterDispatchTest, TextJobReachesTheTextQueueUnchangedAndPortrait)
{
    // Literals are split after "\x1b" so E and F are not read as hex digits of the escape.
    const std::string bytes = "\x1b@BOLLA 7\r\n\x1b"
                              "EArticolo\x1b"
                              "F\r\n\x0c";
    // Lower-case "testo" reaches the queue "Testo", and the landscape letter is overridden by
    // portrait for text jobs.
    addJob("1", settingsLine("BOLLA", "testo", '1', 'L', 'T'), bytes);
    dispatcher().tick();
    ASSERT_TRUE(s_server->waitForJobs());
    // Byte for byte, with the line ends of a file read in text mode.
    EXPECT_EQ(s_server->output("Testo"), "\x1b@BOLLA 7\n\x1b"
                                         "EArticolo\x1b"
                                         "F\n\x0c");
    EXPECT_EQ(m_view.labels.orientation, "Portrait");
    EXPECT_EQ(m_view.labels.outputKind, "Testo");
    EXPECT_THAT(spoolFiles(), IsEmpty());
    EXPECT_THAT(m_prompts.shown(), IsEmpty());
}

TEST_F(PrinterDispatchTest, FaxJobHandsOffAndWaitsForTheFaxProgram)
{
    const fs::path faxDir = m_root / "drive_c" / "KERVANIS" / "TMPFILES";
    fs::create_directories(faxDir);
    const fs::path handOff = faxDir / "SEND2FAX.DEL";
    struct Case
    {
        const char* what;
        bool faxProgramTakesIt;
        int ticks;
    };
    for (const Case& c : {Case{"taken after 3 ticks", true, 3}, Case{"never taken", false, 30}}) {
        SCOPED_TRACE(c.what);
        addJob("1", settingsLine("FAX", "Laser", '1', 'P', 'F', "Rossi Srl", "0612345678"));
        dispatcher().tick();
        ASSERT_TRUE(s_server->waitForJobs());
        // The hand-off file holds the 'S' flag and the two fax fields in quotes, separated by
        // commas, ending in \r\n.
        EXPECT_EQ(CupsServer::readFile(handOff.string()), "\"S\",\"Rossi Srl\",\"0612345678\"\r\n");
        EXPECT_TRUE(dispatcher().faxWaitRunning());
        EXPECT_FALSE(dispatcher().pollingEnabled());
        // The tick plus ticks-1 fax ticks leave the wait running. One more fax tick ends it, so
        // faxWaitCount equals ticks. In the "never taken" case, the 30th fax tick ends the wait
        // with the file still present.
        for (int i = 1; i < c.ticks; ++i) {
            dispatcher().faxTick();
            EXPECT_TRUE(dispatcher().faxWaitRunning()) << "fax tick " << i;
        }
        if (c.faxProgramTakesIt)
            fs::remove(handOff);
        dispatcher().faxTick();
        EXPECT_FALSE(dispatcher().faxWaitRunning());
        EXPECT_TRUE(dispatcher().pollingEnabled());
        EXPECT_EQ(dispatcher().faxWaitCount(), c.ticks);
        // Removes the file left in the "never taken" case, so the next iteration starts clean.
        fs::remove(handOff);
    }
}

TEST_F(PrinterDispatchTest, ClosingThePreviewWithoutPrintingStartsNoFaxWait)
{
    fs::create_directories(m_root / "drive_c" / "KERVANIS" / "TMPFILES");
    m_settings.previewGraphic = true;
    m_settings.previewPdf = true;
    m_view.previewAnswer = PreviewAnswer::NotPrinted;
    addJob("1", settingsLine("FAX", "Laser", '1', 'P', 'F', "Rossi", "06"));
    dispatcher().tick();
    ASSERT_EQ(m_view.previews.size(), 1u);
    // The preview got the job's pages, then was closed without printing.
    EXPECT_GE(m_view.previews[0].first, 1u);
    EXPECT_FALSE(dispatcher().faxWaitRunning());
    EXPECT_TRUE(dispatcher().pollingEnabled());
    // A fax switches the print preview off for good; the PDF preview is as it was, also in
    // the settings file.
    EXPECT_FALSE(m_settings.previewGraphic);
    EXPECT_TRUE(m_settings.previewPdf);
    // Reading the settings file back shows the change was saved, not only held in memory.
    ProgramSettings saved;
    saved.load(m_settingsFile);
    EXPECT_FALSE(saved.previewGraphic);
    EXPECT_TRUE(saved.previewPdf);
}

TEST_F(PrinterDispatchTest, UnknownPrinterPrintsOnTheDefaultWithoutMessage)
{
    addJob("1", settingsLine("FATTURA", "Non esiste", '1', 'P', 'G'));
    dispatcher().tick();
    ASSERT_TRUE(s_server->waitForJobs());
    EXPECT_THAT(m_prompts.shown(), IsEmpty());
    EXPECT_THAT(spoolFiles(), IsEmpty());
    // The job came out of the default queue "Laser".
    EXPECT_THAT(capture("pdftotext " + s_server->outputPath("Laser") + " -"),
                HasSubstr("FATTURA N. 12"));
}

TEST_F(PrinterDispatchTest, TwoJobsInARowEachGetTheirOwnCollation)
{
    // Two pages, three copies: the PDF queue makes the copies, so the order of the pages in its
    // output shows how the job was collated.
    const std::string twoPages = "PAGINA 1\r\n\x0cPAGINA 2\r\n";
    struct Case
    {
        bool fascicola;
        std::string order;
    };
    // Collation is switched on and then off again, so a setting that carried over from the job
    // before would show as a wrong order.
    for (const Case& c : {Case{false, "111222"}, Case{true, "121212"}, Case{false, "111222"}}) {
        SCOPED_TRACE(c.fascicola ? "collated" : "uncollated");
        m_settings.fascicola = c.fascicola;
        addJob("1", settingsLine("COPIE", "Fascicola", '3', 'P', 'G'), twoPages);
        dispatcher().tick();
        ASSERT_TRUE(s_server->waitForJobs());
        EXPECT_THAT(spoolFiles(), IsEmpty());
        const std::string text = capture("pdftotext " + s_server->outputPath("Fascicola") + " -");
        std::string order;
        // The character 7 places after each "PAGINA " is its page digit. Uncollated copies read
        // 111222 and collated ones 121212.
        for (auto at = text.find("PAGINA "); at != std::string::npos;
             at = text.find("PAGINA ", at + 1))
            order += text[at + 7];
        EXPECT_EQ(order, c.order);
    }
}

} // namespace
} // namespace spoolar::test
