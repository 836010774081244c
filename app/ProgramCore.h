#pragma once
#include "app/JobDispatcher.h"
#include "app/PrinterTable.h"
#include "app/ProgramServices.h"
#include "app/RemoteSpool.h"
#include "app/Settings.h"
#include "app/SpoolFolder.h"
#include "engine/EngineHost.h"
#include "platform/DocumentOpener.h"
#include "platform/SpoolFolderLock.h"
#include "platform/WinPath.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace spoolar {

class IDispatchView;
class IPrompts;

// The options of the spooler, the same for the tray program and for --headless.
struct ProgramOptions
{
    bool headless = false;                               // --headless
    std::optional<std::filesystem::path> controlCodes{}; // --control-codes FILE
};

// Parses the arguments after the program name ("--headless" may lead). Without a value the
// Italian reason is in `error`.
std::optional<ProgramOptions> parseProgramOptions(const std::vector<std::string>& args,
                                                  std::string& error);

// The arguments a program restarted from this one gets: the same front-end, and the
// control-codes file this run used as an absolute path (the new process starts in the
// program's own folder, where a PRNCONTR.COD found in the old one's folder is not).
std::vector<std::string> restartArguments(const ProgramOptions& options,
                                          const std::optional<std::filesystem::path>& controlCodes);

// The control-codes file of the run, as an absolute path: the one given (whether it exists or
// not), else PRNCONTR.COD from the current folder or PATH; none when nothing is found.
std::optional<std::filesystem::path>
findControlCodes(const std::optional<std::filesystem::path>& given);

// The remote spool's connection as the settings give it.
RemoteSpoolConfig remoteConfigOf(const ProgramSettings& settings);

// What a front-end brings to the run: its view of the dispatch (its windows, or the log),
// what it shows of the printer table, and how it learns of the dispatcher.
class IProgramFrontEnd
{
public:
    virtual ~IProgramFrontEnd() = default;

    virtual IDispatchView& dispatchView() = 0;
    // Without anybody to answer the error box, a job that fails this often in a row is moved
    // to C:\SPOOL\ERR; 0: never (the user answers).
    virtual int giveUpAfter() const = 0;
    // The dispatcher exists: the windows may forward to it from now on.
    virtual void attach(JobDispatcher& dispatcher) = 0;
    // Polling starts now (the tray icon appears).
    virtual void started() {}
    // The printer table as the program ends, saved as the grid cache.
    virtual std::vector<PrinterRow> printerRows() const = 0;
    // The user asked for a restart ("&Riavvia").
    virtual bool restartWanted() const { return false; }
};

// The first start step: the options, and one spooler per spool folder.
struct ProgramStart
{
    std::vector<std::string> args;
    ProgramOptions options;
    PathMapper paths;
    std::unique_ptr<SpoolFolderLock> instance; // null when no lock could be taken at all

    // The program ends at once with the returned status: wrong options (2), or another spooler
    // holds the spool folder (0). A restarted program waits for the one it replaces.
    static std::variant<ProgramStart, int> claim(const std::vector<std::string>& args);
};

// The start and end steps of the spooler, shared by its front-ends: services, settings, work
// folders, PDF reader, control codes, printer table, remote spool and the leftovers of a run
// cut short; then the dispatch with its timers, window messages and termination signals; at
// the end the settings and the printer cache are saved and a restart is started. A front-end
// supplies only its view, its prompts and its windows.
class ProgramCore
{
public:
    // The start steps up to the dispatch. `prompts` is kept by reference.
    ProgramCore(ProgramStart start, IPrompts& prompts);
    ~ProgramCore();
    ProgramCore(const ProgramCore&) = delete;
    ProgramCore& operator=(const ProgramCore&) = delete;

    // Runs the dispatch until the event loop ends, then the end steps. Returns the exit status:
    // 1 after the error box's Abort (the program gave up on a job), else 0.
    int run(IProgramFrontEnd& frontEnd);

    const PathMapper& paths() const { return m_paths; }
    ProgramSettings& settings() { return m_settings; }
    const std::filesystem::path& settingsFile() const { return m_settingsFile; }
    ISpooler& spooler() { return m_services.spooler; }
    PrinterObject& printers() { return m_services.printers; }
    const EngineHost& engineHost() const { return m_host; }
    bool readerFound() const { return m_reader.has_value(); }
    const std::vector<PrinterRow>& startPrinterTable() const { return m_printerTable; }
    const std::vector<std::string>& arguments() const { return m_args; }
    // The settings path of the job in progress; empty when none (or before the run).
    std::string jobInProgress() const;
    // The remote spool takes the settings' connection from its next tick.
    void reconfigureRemoteSpool();

private:
    void startSteps();

    std::vector<std::string> m_args;
    ProgramOptions m_options;
    PathMapper m_paths;
    std::unique_ptr<SpoolFolderLock> m_instance;
    IPrompts& m_prompts;
    ProgramServices m_services;
    ProgramSettings m_settings;
    std::filesystem::path m_settingsFile;
    SpoolFolder m_folder;
    std::optional<std::filesystem::path> m_reader;
    DetachedProcessLauncher m_launcher;
    DocumentOpener m_opener;
    std::optional<std::filesystem::path> m_controlCodes;
    EngineHost m_host;
    std::vector<PrinterRow> m_printerTable;
    std::unique_ptr<RemoteSpool> m_remote;
    std::optional<JobDispatcher> m_dispatcher;
};

} // namespace spoolar
