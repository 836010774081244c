/*
 * Carries the spooler from argument parsing to exit. ProgramStart::claim parses the options and
 * takes the spool-folder lock, waiting for a predecessor when a restart patience is set.
 * ProgramCore then runs the start steps in its constructor. run() builds the dispatcher over the
 * front-end's view, wires timers, window messages and termination signals to it, and blocks in the
 * Qt event loop. Afterwards it stops the dispatcher, saves the settings and the printer cache,
 * restarts the program when asked, and destroys the timers before the dispatcher.
 */
#include "app/ProgramCore.h"
#include "platform/Log.h"

#include "app/DispatchTimers.h"
#include "app/PrinterTableBuilder.h"
#include "platform/PdfReader.h"
#include "platform/ProgramRestart.h"
#include "platform/Prompts.h"
#include "platform/SpoolPaths.h"
#include "platform/TerminationSignals.h"
#include "platform/WindowMessages.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace fs = std::filesystem;

namespace spoolar {

namespace {

constexpr std::string_view kHeadless = "--headless";
constexpr std::string_view kControlCodes = "--control-codes";
constexpr std::string_view kControlCodesName = "PRNCONTR.COD";

} // namespace

std::optional<ProgramOptions> parseProgramOptions(const std::vector<std::string>& args,
                                                  std::string& error)
{
    ProgramOptions options;
    std::size_t i = 0;
    // "--headless" is recognised only as the first argument, and anywhere later it is an unknown
    // option.
    if (i < args.size() && args[i] == kHeadless) {
        options.headless = true;
        ++i;
    }
    for (; i < args.size(); ++i) {
        // A trailing "--control-codes" with no value falls into the error branch. When it is
        // repeated, the last value wins.
        if (args[i] == kControlCodes && i + 1 < args.size()) {
            options.controlCodes = fs::path(args[++i]);
        } else {
            error = "opzione sconosciuta: " + args[i];
            return std::nullopt;
        }
    }
    return options;
}

std::vector<std::string> restartArguments(const ProgramOptions& options,
                                          const std::optional<fs::path>& controlCodes)
{
    std::vector<std::string> args;
    if (options.headless)
        args.emplace_back(kHeadless);
    if (controlCodes) {
        args.emplace_back(kControlCodes);
        std::error_code ec;
        const fs::path absolute = fs::absolute(*controlCodes, ec);
        // If the path cannot be made absolute, it is passed as given.
        args.push_back((ec ? *controlCodes : absolute).string());
    }
    return args;
}

std::optional<fs::path> findControlCodes(const std::optional<fs::path>& given)
{
    // A given path is kept even when the file is missing, and only without one is the search path
    // tried.
    std::optional<fs::path> found = given ? given : findOnSearchPath(kControlCodesName);
    if (!found)
        return std::nullopt;
    std::error_code ec;
    const fs::path absolute = fs::absolute(*found, ec);
    return ec ? found : absolute;
}

RemoteSpoolConfig remoteConfigOf(const ProgramSettings& settings)
{
    RemoteSpoolConfig config;
    config.host = settings.host;
    config.port = settings.port;
    config.user = settings.user;
    config.password = settings.password;
    config.folder = settings.ftpPath;
    config.mode = settings.passive ? FtpMode::Passive : FtpMode::Active;
    config.verify = settings.verifyCertificate ? TlsVerify::Peer : TlsVerify::None;
    config.caFile = settings.caFile;
    return config;
}

std::variant<ProgramStart, int> ProgramStart::claim(const std::vector<std::string>& args)
{
    std::string error;
    std::optional<ProgramOptions> options = parseProgramOptions(args, error);
    if (!options) {
        writeLogLine(error);
        // Exit status 2 is returned for bad options, after the reason has been logged.
        return 2;
    }

    // One spooler per spool folder, for the whole run; a restarted program waits for the one
    // it replaces to let go.
    PathMapper paths = PathMapper::fromEnvironment();
    const std::chrono::milliseconds patience = restartPatience();
    SpoolFolderLock::Attempt instance = SpoolFolderLock::acquire(paths);
    // The waiting second attempt is made only when the lock is held and patience is above zero.
    // With zero patience, a held lock ends the program at once.
    if (instance.outcome == SpoolFolderLock::Outcome::HeldByAnother && patience.count() > 0) {
        writeLogLine("attendo che l'istanza precedente di Spoolar termini");
        instance = SpoolFolderLock::acquire(paths, patience);
    }
    if (instance.outcome == SpoolFolderLock::Outcome::HeldByAnother) {
        writeLogLine("un'altra istanza di Spoolar è già in esecuzione sulla cartella " +
                     paths.toHost("C:\\SPOOL").string());
        // Another instance holding the folder is not an error, so the status is 0.
        return 0;
    }
    // When no lock can be checked at all, the program still starts after logging why.
    if (instance.outcome == SpoolFolderLock::Outcome::Unavailable)
        writeLogLine("controllo dell'istanza unica non possibile, avvio comunque: " +
                     instance.error);
    return ProgramStart{args, *options, std::move(paths), std::move(instance.lock)};
}

// The initializers rely on the declaration order in the class. m_paths, m_services and
// m_controlCodes are declared before m_folder and m_host, which take them. Reordering these
// members would hand uninitialized objects to those constructors.
ProgramCore::ProgramCore(ProgramStart start, IPrompts& prompts)
    : m_args(std::move(start.args)), m_options(std::move(start.options)),
      m_paths(std::move(start.paths)), m_instance(std::move(start.instance)), m_prompts(prompts),
      m_settingsFile(settingsFilePath(m_paths)), m_folder(m_paths, m_services.clock),
      m_reader(findPdfReader(m_paths)), m_opener(m_launcher, m_reader),
      m_controlCodes(findControlCodes(m_options.controlCodes)),
      m_host{m_paths, m_prompts, m_services.fonts, m_services.oem,      m_services.clock,
             nullptr, false,     m_controlCodes,   &m_services.printers}
{
    startSteps();
}

ProgramCore::~ProgramCore() = default;

void ProgramCore::startSteps()
{
    // The settings are loaded first because the font name and the remote connection below come
    // from them.
    m_settings.load(m_settingsFile);

    if (!m_folder.createWorkFolders())
        writeLogLine("impossibile creare C:\\SPOOL\\TMP o C:\\SPOOL\\PDF in " +
                     m_paths.toHost("C:\\").string());

    writeLogLine(m_reader ? "lettore PDF: " + m_reader->string()
                          : std::string("nessun lettore PDF trovato"));

    // Without the control codes every job prints its printer commands as text: said once, at
    // the start, instead of silently at every job. The engine goes on looking for the file.
    std::error_code ec;
    // A path that is missing, is not a regular file, or whose status cannot be read gets the
    // warning. The error code keeps the check from throwing.
    if (m_controlCodes && fs::is_regular_file(*m_controlCodes, ec)) {
        writeLogLine("codici di controllo: " + m_controlCodes->string());
    } else {
        // When an option path was given, findControlCodes returned it, so m_controlCodes is set
        // and can be dereferenced.
        const std::string missing =
            m_options.controlCodes
                ? "Il file dei codici di controllo " + m_controlCodes->string() + " non esiste."
                : std::string("Il file dei codici di controllo PRNCONTR.COD non è stato trovato "
                              "nella cartella corrente né nelle cartelle di PATH.");
        m_prompts.show(PromptKind::Warning, PromptButtons::Ok,
                       missing + " I codici di controllo delle stampe saranno stampati come "
                                 "testo.");
    }

    m_printerTable = printerTableAtStart(m_host, m_settings.fontName());
    writeLogLine(
        "stampanti: " + std::to_string(m_printerTable.size() > 0 ? m_printerTable.size() - 1 : 0) +
        " oltre a PDF Embedded");

    m_remote = std::make_unique<RemoteSpool>(remoteConfigOf(m_settings), m_paths, m_services.clock);
    // What a fetch cut short by a crash left in C:\SPOOL; the rest is settled at the first tick.
    m_remote->removeLocalLeftovers();
    if (m_remote->enabled()) {
        const FtpsStatus status = m_remote->connect();
        // A failed connection only logs a line, and the program goes on without the remote spool
        // for now.
        if (!status.ok())
            writeLogLine("spool remoto non raggiungibile, nuovo tentativo al prossimo ciclo: " +
                         status.message());
    }

    m_folder.removePdfReadyFile();
    for (const fs::path& leftover : m_folder.removeInterruptedWrites())
        writeLogLine("file incompleto di un'esecuzione interrotta eliminato: " + leftover.string());
}

std::string ProgramCore::jobInProgress() const
{
    // The result is empty before run() creates the dispatcher and after run() resets it.
    return m_dispatcher ? m_dispatcher->jobInProgress() : std::string();
}

void ProgramCore::reconfigureRemoteSpool()
{
    m_remote->reconfigure(remoteConfigOf(m_settings)); // used from the next tick
}

int ProgramCore::run(IProgramFrontEnd& frontEnd)
{
    // The dispatcher lives in m_dispatcher so that jobInProgress() can see it while the loop runs.
    JobDispatcher& dispatcher = m_dispatcher.emplace(
        DispatchServices{m_host, m_opener, frontEnd.dispatchView(), m_settingsFile}, m_settings,
        m_folder);
    dispatcher.setRemoteSpool(m_remote.get());
    dispatcher.setGiveUpAfter(frontEnd.giveUpAfter());
    frontEnd.attach(dispatcher);
    auto timers = std::make_unique<DispatchTimers>(dispatcher);
    // A job written into C:\SPOOL starts a tick at once; the poll stays as the fallback.
    timers->watchSpoolFolder(m_paths, [](std::string_view line) { writeLogLine(line); });

    std::string listenError;
    auto server = WindowMessageServer::listenForDrive(
        [&dispatcher, &timers](const WindowMessage& message) {
            dispatcher.handleMessage(message);
            // The timers are synced after every message, as after start() below.
            timers->sync();
        },
        m_paths.driveC(), &listenError);
    if (!server)
        writeLogLine("messaggi non disponibili: " + listenError);

    TerminationSignals termination([&dispatcher](int signal) {
        writeLogLine(signal == SIGINT ? "interruzione richiesta (SIGINT)"
                                      : "terminazione richiesta (SIGTERM)");
        // Signals end the program through the same close-now message a window could send.
        dispatcher.handleMessage(WindowMessage{kCloseNow, std::nullopt});
    });

    writeLogLine("in attesa di lavori in " + m_paths.toHost("C:\\SPOOL").string());
    frontEnd.started();
    dispatcher.start();
    timers->sync();
    // This call blocks until the event loop quits, for example through the view's end callback.
    QCoreApplication::exec();

    // The end steps, however the program ended.
    dispatcher.stop();
    if (!m_settings.save(m_settingsFile))
        writeLogLine("impossibile salvare le impostazioni in " + m_settingsFile.string());
    if (!PrinterTable::saveCache(printerCachePath(m_paths), frontEnd.printerRows()))
        writeLogLine("impossibile salvare l'elenco delle stampanti in " +
                     printerCachePath(m_paths).string());
    const std::optional<ProgramEnd> end = dispatcher.endedBy();
    if (end == ProgramEnd::Restart || frontEnd.restartWanted()) {
        // The message server is closed so that it no longer listens when the new instance starts.
        server.reset();
        if (!startNewInstance(restartArguments(m_options, m_controlCodes)))
            writeLogLine("impossibile riavviare Spoolar");
    }
    writeLogLine("Spoolar terminato");
    timers.reset(); // they name the dispatcher
    // The dispatcher is destroyed only after the timers that refer to it.
    m_dispatcher.reset();
    // Only an Abort end gives 1. An end that was never set, as when the loop quits another way,
    // gives 0.
    return end == ProgramEnd::Abort ? 1 : 0;
}

} // namespace spoolar
