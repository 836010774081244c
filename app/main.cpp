// spoolar: turns the print jobs of DOS business programs into PDFs and printed pages.
//
// Built twice. "spoolar" runs every command-line path and the headless spooler without Qt
// Widgets, so that a command starts with no more libraries than it uses; for the tray program
// it hands over to "spoolar-tray" beside it. "spoolar-tray" (SPOOLAR_DESKTOP) is the same
// program with the windows linked in, and runs the tray program itself.
#include "app/ConvertCommand.h"
#include "app/HeadlessProgram.h"
#include "app/RemotePasswordCommand.h"
#include "app/SubmitCommand.h"
#include "platform/WinPath.h"
#include "platform/WindowMessages.h"
#include "platform/WindowlessPlatform.h"

#ifdef SPOOLAR_DESKTOP
#include "app/ui/DesktopProgram.h"

#include <QApplication>
#endif
#include <QGuiApplication>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {
const char* kUsage =
    "Uso:\n"
    "  spoolar [--control-codes FILE]  (il programma con l'icona nell'area di notifica;\n"
    "                           senza display come --headless)\n"
    "  spoolar --convert FILE [--title T] [--font NOME] [--pdf-type 0|1|2] [--landscape]\n"
    "          [--left-offset N] [--png DIR [--dpi N]] [-o OUT] [--codepage 850|437]\n"
    "          [--control-codes FILE] [--debug-map] [--cover FILE]\n"
    "          [--printer NOME [--copies N] [--collate] [--passthrough]] [--chart 0|1|2]\n"
    "  spoolar --convert FILE|- --emulation escp [--paper letter|12|a4]\n"
    "          [--codepage 850|858|437] [--png DIR [--dpi N]] [-o OUT|-] [--printer NOME]\n"
    "  spoolar --printer-list [--font NOME]\n"
    "  spoolar --headless [--control-codes FILE]\n"
    "  spoolar --send 6025 HANDLE | 6026 | 6027 | 32769\n"
    "  spoolar --submit FILE [--printer NOME] [--copies N] [--kind G|T|C|X|F] [--title T]\n"
    "          [--cover FILE]      (un lavoro nella cartella di spool, come da un programma)\n"
    "  spoolar --set-remote-password   (password dello spool remoto dallo standard input,\n"
    "                           senza eco sul terminale; mai sulla riga di comando)\n";

// The tray program with its windows: in this process for spoolar-tray, else spoolar-tray from
// the folder of this executable, with the same arguments. Returns only when it cannot run.
int runTrayProgram(int argc, char** argv, const std::vector<std::string>& args)
{
#ifdef SPOOLAR_DESKTOP
    QApplication app(argc, argv);
    return spoolar::runDesktop(args);
#else
    (void)argc;
    (void)args;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string tray = (self.parent_path() / "spoolar-tray").string();
    argv[0] = const_cast<char*>(tray.c_str());
    ::execv(tray.c_str(), argv);
    std::fprintf(stderr, "spoolar: impossibile avviare %s: %s\n", tray.c_str(),
                 std::strerror(errno));
    return 1;
#endif
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // The spooler's own options (--control-codes) go to the tray program as to --headless.
    if (args.empty() || args[0] == "--control-codes") {
        // The tray program where there is a desktop, the spooler alone where there is none.
        if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
            return runTrayProgram(argc, argv, args);
        args.insert(args.begin(), "--headless");
    }
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args[0] == "--convert") {
        const auto parsed = spoolar::parseConvertOptions(args);
        if (!parsed.options) {
            std::fprintf(stderr, "spoolar: %s\n%s", parsed.error.c_str(), kUsage);
            return 2;
        }
        // The engine measures fonts and renders pages through Qt Gui; no display is needed.
        spoolar::useWindowlessPlatform();
        QGuiApplication app(argc, argv);
        return spoolar::runConvert(*parsed.options);
    }
    if (args[0] == "--headless") {
        // The spooler without windows; the engine still measures fonts through Qt Gui.
        spoolar::useWindowlessPlatform();
        QGuiApplication app(argc, argv);
        return spoolar::runHeadless(args);
    }
    if (args[0] == "--printer-list") {
        spoolar::useWindowlessPlatform();
        QGuiApplication app(argc, argv);
        return spoolar::runPrinterList(args);
    }
    if (args[0] == "--submit")
        return spoolar::runSubmit(args);
    if (args[0] == "--set-remote-password")
        return spoolar::runSetRemotePassword(
            std::vector<std::string>(args.begin() + 1, args.end()));
    if (args[0] == "--send") {
        // A window message to the running instance.
        const auto message =
            spoolar::parseSendArguments(std::vector<std::string>(args.begin() + 1, args.end()));
        if (!message) {
            std::fprintf(stderr, "spoolar: messaggio non valido\n%s", kUsage);
            return 2;
        }
        // The spooler of this drive C (SPOOLAR_DRIVE_C), in the user's own folder.
        std::string error;
        const auto socket = spoolar::windowMessageSocketPath(
            spoolar::PathMapper::fromEnvironment().driveC(), &error);
        if (!socket) {
            std::fprintf(stderr, "spoolar: %s\n", error.c_str());
            return 1;
        }
        if (!spoolar::sendWindowMessage(*message, *socket)) {
            std::fputs("spoolar: Spoolar non è in esecuzione\n", stderr);
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "spoolar: opzione sconosciuta: %s\n%s", args[0].c_str(), kUsage);
    return 2;
}
