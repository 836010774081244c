/*
 * Runs Spoolar without a window. It parses the command line, takes the single-instance lock of the
 * spool folder, and builds the engine services, printer table and remote spool from the saved
 * settings. It then clears what an interrupted run left and drives a JobDispatcher from the Qt
 * event loop. Window messages and SIGINT/SIGTERM both reach the dispatcher, and a view callback
 * ends the loop with a queued quit. Afterwards the settings are saved, and on a restart request a
 * new instance is started once the message server is closed.
 */
#include "app/HeadlessProgram.h"

#include "app/DispatchTimers.h"
#include "app/JobDispatcher.h"
#include "app/LogDispatchView.h"
#include "app/PrinterTableBuilder.h"
#include "app/RemoteSpool.h"
#include "app/Settings.h"
#include "app/SpoolFolder.h"
#include "engine/EngineHost.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CupsSpooler.h"
#include "platform/DocumentOpener.h"
#include "platform/FontRegistry.h"
#include "platform/LogLine.h"
#include "platform/PdfReader.h"
#include "platform/ProgramRestart.h"
#include "platform/Prompts.h"
#include "platform/SpoolFolderLock.h"
#include "platform/Spooler.h"
#include "platform/TerminationSignals.h"
#include "platform/WinPath.h"
#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <csignal>
#include <cstdio>
#include <optional>

namespace spoolar {

namespace {

// A job that fails this often in a row is moved to C:\SPOOL\ERR: nobody answers the error box.
constexpr int kHeadlessGiveUpAfter = 3;

struct HeadlessOptions
{
    // The path given by --control-codes, passed to both the engine host and the dispatch services.
    std::optional<std::filesystem::path> controlCodes;
};

std::optional<HeadlessOptions> parseHeadlessOptions(const std::vector<std::string>& args,
                                                    std::string& error)
{
    HeadlessOptions options;
    // Index 0 is the program name. --control-codes needs a following value; without one it is
    // reported as an unknown option.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--control-codes" && i + 1 < args.size()) {
            options.controlCodes = std::filesystem::path(args[++i]);
        } else {
            error = "opzione sconosciuta: " + args[i];
            return std::nullopt;
        }
    }
    return options;
}

void logLine(const std::string& line)
{
    // Each line goes to standard error with the shared log prefix and is flushed at once, so it
    // appears as soon as it is written.
    std::fprintf(stderr, "%s%s\n", logLinePrefix(), line.c_str());
    std::fflush(stderr);
}

RemoteSpoolConfig remoteConfigOf(const ProgramSettings& settings)
{
    RemoteSpoolConfig config;
    config.host = settings.host;
    config.port = settings.port;
    config.user = settings.user;
    config.password = settings.password;
    config.folder = settings.ftpPath;
    // Passive or active FTP, and peer or no certificate check, follow the two boolean settings.
    config.mode = settings.passive ? FtpMode::Passive : FtpMode::Active;
    config.verify = settings.verifyCertificate ? TlsVerify::Peer : TlsVerify::None;
    config.caFile = settings.caFile;
    return config;
}

} // namespace

int runHeadless(const std::vector<std::string>& args)
{
    std::string error;
    const auto options = parseHeadlessOptions(args, error);
    if (!options) {
        logLine(error);
        // Exit code 2 marks a bad command line.
        return 2;
    }

    // One spooler per spool folder, for the whole run; a restarted program waits for the one
    // it replaces to let go.
    const PathMapper paths = PathMapper::fromEnvironment();
    const std::chrono::milliseconds patience = restartPatience();
    SpoolFolderLock::Attempt instance = SpoolFolderLock::acquire(paths);
    // A first attempt that finds the lock taken is repeated with a wait of up to the restart
    // patience, so a program started by a restart can take over from the one still ending.
    if (instance.outcome == SpoolFolderLock::Outcome::HeldByAnother && patience.count() > 0) {
        logLine("attendo che l'istanza precedente di Spoolar termini");
        instance = SpoolFolderLock::acquire(paths, patience);
    }
    if (instance.outcome == SpoolFolderLock::Outcome::HeldByAnother) {
        logLine("un'altra istanza di Spoolar è già in esecuzione sulla cartella " +
                paths.toHost("C:\\SPOOL").string());
        // Another instance already serving the folder is not an error, so the exit code is 0.
        return 0;
    }
    // When the lock cannot be checked at all, the run goes on without it.
    if (instance.outcome == SpoolFolderLock::Outcome::Unavailable)
        logLine("controllo dell'istanza unica non possibile, avvio comunque: " + instance.error);

    LogPrompts prompts;
    FontRegistry fonts;
    const OemConverter oem;
    SystemClock clock;
    CupsSpooler spooler;
    PrinterObject printers(spooler);

    ProgramSettings settings;
    const std::filesystem::path settingsFile = settingsFilePath(paths);
    settings.load(settingsFile);

    SpoolFolder folder(paths, clock);
    // Work folders that cannot be made are only logged, and the run continues.
    if (!folder.createWorkFolders())
        logLine("impossibile creare C:\\SPOOL\\TMP o C:\\SPOOL\\PDF in " +
                paths.toHost("C:\\").string());

    const std::optional<std::filesystem::path> reader = findPdfReader(paths);
    logLine(reader ? "lettore PDF: " + reader->string() : std::string("nessun lettore PDF trovato"));
    DetachedProcessLauncher launcher;
    const DocumentOpener opener(launcher, reader);

    const EngineHost host{paths,        prompts, fonts, oem, clock, nullptr, false,
                          options->controlCodes, &printers};
    const std::vector<PrinterRow> table = printerTableAtStart(host, settings.fontName());
    // The count leaves out one row, the one logged as PDF Embedded; the size check keeps an empty
    // table from giving a wrapped unsigned number.
    logLine("stampanti: " + std::to_string(table.size() > 0 ? table.size() - 1 : 0) +
            " oltre a PDF Embedded");

    RemoteSpool remote(remoteConfigOf(settings), paths, clock);
    // What a fetch cut short by a crash left in C:\SPOOL; the rest is settled at the first tick.
    remote.removeLocalLeftovers();
    if (remote.enabled()) {
        // A failed connection is only logged, so the start goes on without the remote spool.
        const FtpsStatus status = remote.connect();
        if (!status.ok())
            logLine("spool remoto non raggiungibile, nuovo tentativo al prossimo ciclo: " +
                    status.message());
    }

    // A PDF-ready file from an earlier run is dropped before any job runs, and files left half
    // written are removed, each one logged.
    folder.removePdfReadyFile();
    for (const std::filesystem::path& leftover : folder.removeInterruptedWrites())
        logLine("file incompleto di un'esecuzione interrotta eliminato: " + leftover.string());

    int exitCode = 0;
    bool restart = false;
    LogDispatchView view(printers, [&](ProgramEnd how) {
        // Abort gives exit code 1. CloseNow leaves it at 0, and only Restart sets the restart
        // flag.
        if (how == ProgramEnd::Abort)
            exitCode = 1;
        restart = how == ProgramEnd::Restart;
        // Leaves the event loop once the tick in progress has returned.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    });
    JobDispatcher dispatcher(
        DispatchServices{paths, prompts, fonts, oem, clock, printers, opener, view, settingsFile,
                         options->controlCodes},
        settings, folder);
    dispatcher.setRemoteSpool(&remote);
    // With the limit set, the dispatcher stops retrying a job that keeps failing instead of trying
    // it forever.
    dispatcher.setGiveUpAfter(kHeadlessGiveUpAfter);
    DispatchTimers timers(dispatcher);

    std::string listenError;
    auto server = WindowMessageServer::listenForDrive(
        [&](const WindowMessage& message) {
            dispatcher.handleMessage(message);
            // handleMessage may switch polling or the fax timer, so the timers are brought in line
            // after each message.
            timers.sync();
        },
        paths.driveC(), &listenError);
    if (!server)
        logLine("messaggi non disponibili: " + listenError);

    TerminationSignals termination([&](int signal) {
        logLine(signal == SIGINT ? "interruzione richiesta (SIGINT)"
                                 : "terminazione richiesta (SIGTERM)");
        // A signal is handled as the close-now message, so it ends the program along the same path
        // as a window message.
        dispatcher.handleMessage(WindowMessage{kCloseNow, std::nullopt});
    });

    logLine("in attesa di lavori in " + paths.toHost("C:\\SPOOL").string());
    // start settles PDF jobs cut short by an earlier run before polling begins; sync then starts
    // the timers that polling asks for.
    dispatcher.start();
    timers.sync();
    QCoreApplication::exec();

    // Settings are saved once more at the end, whichever way the loop ended.
    if (!settings.save(settingsFile))
        logLine("impossibile salvare le impostazioni in " + settingsFile.string());
    if (restart) {
        // The message server is released before the new instance starts, so the new one can listen
        // on the same drive.
        server.reset();
        if (!startNewInstance(args))
            logLine("impossibile riavviare Spoolar");
    }
    logLine("Spoolar terminato");
    // This is 0 unless the program ended by Abort.
    return exitCode;
}

} // namespace spoolar
