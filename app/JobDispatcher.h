#pragma once
#include "app/DataFileWatch.h"
#include "app/DispatchView.h"
#include "app/FinishedJobs.h"
#include "app/JobRunner.h"
#include "app/JobSettings.h"
#include "app/SchedulerBackoff.h"
#include "app/Settings.h"
#include "app/SpoolFolder.h"
#include "app/UnremovableJobs.h"
#include "engine/EngineHost.h"
#include "engine/FontPercent.h"
#include "engine/PrnDos.h"
#include "overlays/BarcodeKinds.h"
#include "platform/WindowMessages.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace spoolar {

class DocumentOpener;
class FontRegistry;
class IClock;
class IPrompts;
class OemConverter;
class PathMapper;
class PrinterObject;
class RemoteSpool;

// The services the dispatch works with; all are kept by reference and must outlive it.
struct DispatchServices
{
    // The program around every engine: paths, prompts, fonts, code page, clock, the control
    // codes and the printer object, which the dispatch needs (`printers` must be set).
    EngineHost engine;
    const DocumentOpener& opener;
    IDispatchView& view;
    // Where the program settings are saved when the dispatch changes an option.
    std::filesystem::path settingsFile;

    PrinterObject& printers() const { return *engine.printers; }
};

// The preview options the dispatch changes (and the user, through the same call).
enum class PreviewOption
{
    Collate,       // CKB_Fascicola
    PreviewChart,  // CKB_PreviewGrafici
    PreviewPrints, // CKB_PreviewStampe
    PreviewPdf,    // CKB_PreviewPDF
};

// Why a tick runs: the polling timer, or earlier, because a job file was just written or the
// previous tick's job ended with more waiting.
enum class TickReason
{
    Poll,
    Early,
};

// The job dispatch: once a second (while polling is on) it fetches from the remote spool,
// serves the deferred open requests, takes the next job of the spool folder, prepares the
// printer or the PDF output, runs the engine, shows or prints what a preview needs, hands fax
// jobs to the fax program, and removes the job's files once the output is complete.
//
// It owns no timer: the caller runs tick() while pollingEnabled() and faxTick() while
// faxWaitRunning(), one second apart, and is told of every change of the two through
// setTimersChanged(). Everything runs on one thread; window messages come in through
// handleMessage(), also while a tick lets pending messages run.
class JobDispatcher : private IJobProgress
{
public:
    JobDispatcher(DispatchServices services, ProgramSettings& settings, SpoolFolder& folder);

    // The remote spool to poll; null or disabled switches the remote step off.
    void setRemoteSpool(RemoteSpool* remote) { m_remote = remote; }
    // CKB_Debug: the engine writes its box map.
    void setDebugMap(bool on) { m_services.engine.debugMap = on; }
    // Without anybody to answer the error box, a job that fails this many times in a row is
    // moved to C:\SPOOL\ERR. 0 keeps taking it again (the desktop: the user decides).
    void setGiveUpAfter(int failures) { m_giveUpAfter = failures; }
    void setTimersChanged(std::function<void()> changed) { m_timersChanged = std::move(changed); }

    // Starts polling (the last step of the start-up).
    void start();
    // One tick of the polling timer. Does nothing while a tick runs (a message loop entered
    // from inside the tick may deliver the timer again) or once the program is ending. An
    // early tick leaves the remote spool alone unless a second has passed since its last look.
    void tick(TickReason reason = TickReason::Poll);
    // A file of C:\SPOOL (its name as it is there) was closed after writing or moved in. A
    // data file is looked at now, so that the tick after its settings file needs no second
    // look a tick later. True when a tick is worth starting: a settings file, or the data
    // file of a job whose settings file is there.
    bool spoolFileWritten(std::string_view fileName);
    // The last tick's job is gone from C:\SPOOL (output, dropped or set aside) and more
    // jobs wait: the next tick need not wait for the timer.
    bool nextTickAtOnce() const { return m_nextTickAtOnce; }
    // One tick of the fax wait timer.
    void faxTick();
    // Window messages 6025, 6026, 6027 and 32769.
    void handleMessage(const WindowMessage& message);
    // "S&blocca": asks for confirmation, then releases the PDF hold. True when released.
    bool unlockPdfHold();
    // A change of a preview option: saved at once, the view follows.
    void setOption(PreviewOption option, bool on);
    // Writes the program settings (after a change the dispatcher did not make itself).
    void saveSettings();
    // TMR_Wait off while the user is asked whether to end, and after Cancel on again if it was
    // on: a question asked during a job, a fax wait or a PDF hold leaves polling to them.
    void suspendPolling();
    void resumePolling();
    // The program ends: no tick, fax wait or message does anything any more.
    void stop();

    bool pollingEnabled() const { return m_polling; }
    bool faxWaitRunning() const { return m_faxTimer; }
    bool busy() const { return m_inTick; }
    // A job's engine runs (it uses the selected printer: the printer table waits till its end).
    bool engineRunning() const { return m_engineRunning; }
    bool ended() const { return m_ended; }
    // How the dispatch ended the program, when it did.
    std::optional<ProgramEnd> endedBy() const { return m_endedBy; }
    bool pdfHold() const { return m_pdfHold; }
    int faxWaitCount() const { return m_faxWaitCount; }
    std::optional<std::uint64_t> callerWindow() const { return m_callerWindow; }
    // The settings path of the job in progress (the queue view never deletes it).
    const std::string& jobInProgress() const { return m_activeSettingsPath; }

    // The messages of the dispatch.
    static std::string cannotPrintMessage(std::string_view title, std::string_view printer);

private:
    // The job in progress, as the settings line and the preparation left it.
    struct CurrentJob
    {
        SpoolJob files;
        JobSettings settings;
        JobKind kind = JobKind::Graphic;
        bool landscape = false;
    };

    // What preparing a job came to.
    enum class Preparation
    {
        Ready,         // process it
        NotPrepared,   // reported; its settings and data files go
        Refused,       // its printer refuses it: a processing error, the job stays
        SchedulerDown, // the print scheduler does not answer: the job waits, no failure
    };
    // Whether a processing failure counts towards giving the job up.
    enum class FailureCount
    {
        Counts,
        NotCounted,
    };

    void setPolling(bool on);
    void setFaxTimer(bool on);
    void runRemoteSpool();
    void serveOpenRequests();
    // Whether a waiting job may be taken in this tick.
    bool mayTake(const SpoolJob& job);
    // A job that is not run although it was chosen: one already output before the program
    // was stopped (only its files go), or one with a linked file (moved to C:\SPOOL\ERR).
    bool setAside(const SpoolJob& job);
    void dropStaleFinishedJobs();
    // At start: a PDF job whose writing was cut off by the end of the program counts as
    // finished when its PDF came out complete, so it is not made a second time.
    void settleInterruptedPdfJobs();
    // The job's files go once its output is made; journalled first, remembered when they stay.
    void removeAfterOutput(const SpoolJob& job, JobOutcome outcome);
    void runJob(const SpoolJob& job);
    Preparation prepare(const SpoolJob& job);
    Preparation preparePrinter();
    // After a printer job failed: whether the scheduler went away (then it is waited for).
    FailureCount failureCountOfPrinterJob();
    void logSchedulerLine(const std::optional<std::string>& line);
    bool process();
    bool previewApplies() const;
    // The job in progress for the job runner.
    JobDescription describeJob(JobOutput output, TPageList* pages = nullptr) const;
    // Runs the prepared job; a failure is thrown as the text the error box shows. True when
    // the output is complete (a PDF, a printed job); recorded pages wait for the preview.
    bool runEngine(JobOutput output, TPageList* pages);
    void openFinishedPdf();
    void processingFailed(const std::string& text, FailureCount count = FailureCount::Counts);
    void giveUp();
    // Ends the program: no tick, fax wait or message does anything any more.
    void endProgram(ProgramEnd how);
    // IJobProgress: while the engine runs, pending messages are served at every page end and
    // at least every kServeInterval between; once the program ends, the job stops after the
    // page in progress.
    void pagesDone(int pages) override;
    void working() override;
    void saving() override;
    void servePendingMessages();
    bool option(PreviewOption option) const;

    DispatchServices m_services;
    ProgramSettings& m_settings;
    SpoolFolder& m_folder;
    RemoteSpool* m_remote = nullptr;
    std::function<void()> m_timersChanged;
    int m_giveUpAfter = 0;
    // The last barcode kind looked up, kept from job to job for the whole run.
    BarcodeKindCache m_barcodeKinds;
    JobRunner m_runner;

    bool m_polling = false;
    bool m_pollingBeforeSuspend = false;
    bool m_engineRunning = false;
    // The program ended while the engine ran: it stops at the next step after a page end.
    bool m_stopAfterPage = false;
    bool m_jobInterrupted = false;
    std::chrono::steady_clock::time_point m_lastServed{};
    bool m_faxTimer = false;
    bool m_inTick = false;
    bool m_nextTickAtOnce = false;
    std::chrono::steady_clock::time_point m_lastRemoteStep{};
    bool m_ended = false;
    std::optional<ProgramEnd> m_endedBy;
    bool m_blink = false;
    bool m_pdfHold = false;
    int m_faxWaitCount = 0;
    std::optional<std::uint64_t> m_callerWindow;

    // The texts shown for the job in progress; an unreadable settings file keeps the
    // previous job's, as the error message shows them.
    std::string m_title;        // ANSI
    std::string m_printerLabel; // ANSI
    JobKind m_kind = JobKind::Graphic;
    CurrentJob m_job;
    std::string m_activeSettingsPath;

    // Printer jobs wait while the print scheduler is down or does not answer.
    SchedulerBackoff m_schedulerWait;
    // Why the printer of the job in progress refused it.
    std::string m_refusal;
    // Jobs output or refused whose files stay: never taken again.
    FinishedJobs m_finished;
    FinishedJobs m_started;
    UnremovableJobs m_unremovable;
    DataFileWatch m_dataWatch;

    // Consecutive processing failures of one job (settings path → count).
    std::string m_failingJob;
    int m_failures = 0;
};

} // namespace spoolar
