// Responsiveness of the spooler while a long job runs: the dispatch takes one job of N pages
// (3000 by default) on a temporary drive C, with the headless view that serves the event loop;
// meanwhile a second thread, at random moments, sends window message 6025 through the real
// message socket and posts a queued event to the main thread (as the desktop delivers a tray
// click). For each the time until the main thread acts on it is measured; the median, p90 and
// the maximum are printed against the goal of 0.3 s. The moment of the maximum says which
// step of the job held the loop longest.
//
//   bench_responsiveness [--pages N] [--target pdf|printer|cups] [--gap-ms MAX] [--seed S]
//                        [--control-codes FILE]
//
// --target printer draws the pages for a printer (recorded, then handed to a device that takes
// them without rendering): the engine's side of a printer job without a print scheduler.
// --target cups prints on a queue of a private CUPS scheduler (root only), so the document's
// hand-over to the scheduler at the end of the job is measured too.
#include "InvoiceJob.h"
#include "platform/WindowlessPlatform.h"

#include "app/JobDispatcher.h"
#include "app/LogDispatchView.h"
#include "app/ProgramServices.h"
#include "app/Settings.h"
#include "app/SpoolFolder.h"
#include "platform/DocumentOpener.h"
#include "platform/Prompts.h"
#include "platform/SpoolPaths.h"
#include "platform/Spooler.h"
#include "platform/WinPath.h"
#include "platform/WindowMessages.h"
#include "support/CupsServer.h"
#include "support/FakeSpooler.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace spoolar::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr double kGoalSeconds = 0.3;

enum class Target
{
    Pdf,
    Printer, // a printer that takes the pages without rendering them
    Cups,    // a queue of a private print scheduler
};

struct Options
{
    int pages = 3000;
    Target target = Target::Pdf;
    int maxGapMs = 250;
    unsigned seed = 1;
    std::string controlCodes = SPOOLAR_DEFAULT_CONTROL_CODES;
};

class NoLauncher : public IProcessLauncher
{
public:
    bool start(const std::string&, const std::vector<std::string>&) override { return true; }
};

std::string settingsLine(const std::string& title, const std::string& printerName)
{
    std::string line = title;
    line.resize(8, ' ');
    std::string printer = printerName;
    printer.resize(59, ' ');
    return line + printer + " 1PG\r\n";
}

// One event sent by the second thread: when it was sent, and when the main thread acted on it.
struct Sample
{
    Clock::time_point sent;
    std::optional<Clock::time_point> acted;
};

class Samples
{
public:
    std::uint64_t add(Clock::time_point sent)
    {
        std::lock_guard lock(m_mutex);
        m_samples.push_back({sent, std::nullopt});
        return m_samples.size() - 1;
    }
    void acted(std::uint64_t id)
    {
        const auto now = Clock::now();
        std::lock_guard lock(m_mutex);
        if (id < m_samples.size() && !m_samples[id].acted)
            m_samples[id].acted = now;
    }
    std::vector<Sample> all() const
    {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Sample> m_samples;
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[i];
}

// Prints one kind of event; true when its maximum is within the goal.
bool report(const char* what, const std::vector<Sample>& samples, Clock::time_point jobStart,
            Clock::time_point jobEnd)
{
    std::vector<double> latencies;
    double worstAt = 0;
    double worst = -1;
    int lost = 0;
    for (const Sample& s : samples) {
        if (s.sent < jobStart || s.sent > jobEnd)
            continue; // only what arrived while the job ran
        if (!s.acted) {
            ++lost;
            continue;
        }
        const double latency = seconds(*s.acted - s.sent);
        latencies.push_back(latency);
        if (latency > worst) {
            worst = latency;
            worstAt = seconds(s.sent - jobStart);
        }
    }
    if (latencies.empty()) {
        std::printf("%s: no event arrived while the job ran\n", what);
        return false;
    }
    const bool ok = worst <= kGoalSeconds && lost == 0;
    std::printf("%s: %zu during the job, median %.1f ms, p90 %.1f ms, max %.1f ms (sent %.2f s "
                "into the job)%s; goal %.0f ms: %s\n",
                what, latencies.size(), percentile(latencies, 0.5) * 1e3,
                percentile(latencies, 0.9) * 1e3, worst * 1e3, worstAt,
                lost ? (", " + std::to_string(lost) + " never acted on").c_str() : "",
                kGoalSeconds * 1e3, ok ? "met" : "MISSED");
    return ok;
}

int run(const Options& options)
{
    std::random_device rd;
    const fs::path root =
        fs::temp_directory_path() / ("spoolar-bench-responsive-" + std::to_string(rd()));
    const PathMapper paths(root / "drive_c", root / "home");
    fs::create_directories(paths.toHost(spool::kPdfFolder));
    fs::create_directories(paths.toHost(spool::kTmpFolder));
    fs::create_directories(root / "home");
    fs::create_directories(root / "run");

    // Started before the program's services, so that they talk to it.
    std::unique_ptr<test::CupsServer> cups;
    if (options.target == Target::Cups) {
        cups = test::CupsServer::start();
        if (!cups->running()) {
            std::fprintf(stderr, "no private CUPS: %s\n", cups->skipReason().c_str());
            return 1;
        }
        if (!cups->addQueue("Laser", test::CupsServer::Queue::NoPpd)) {
            std::fprintf(stderr, "cannot add the queue: %s\n", cups->lastOutput().c_str());
            return 1;
        }
    }
    LogPrompts prompts;
    ProgramServices services;
    test::FakeSpooler fakeSpooler;
    fakeSpooler.add("Laser");
    fakeSpooler.defaultName = "Laser";
    PrinterObject fakePrinters(fakeSpooler);
    PrinterObject& printers = options.target == Target::Printer ? fakePrinters : services.printers;
    if (options.target == Target::Cups)
        printers.refresh();

    NoLauncher launcher;
    const DocumentOpener opener(launcher, std::nullopt);
    std::FILE* log = std::fopen("/dev/null", "w");
    LogDispatchView view(printers, {}, log ? log : stderr);
    ProgramSettings settings;
    SpoolFolder folder(paths, services.clock);
    const EngineHost host{paths,          prompts, services.fonts, services.oem,
                          services.clock, nullptr, false,          fs::path(options.controlCodes),
                          &printers};
    JobDispatcher dispatcher(DispatchServices{host, opener, view, root / "home" / "spoolar.ini"},
                             settings, folder);

    Samples messages;
    Samples events;
    const std::string socketPath = (root / "run" / "spoolar.sock").string();
    std::string error;
    auto server = WindowMessageServer::listen(
        [&](const WindowMessage& message) {
            dispatcher.handleMessage(message);
            if (message.handle)
                messages.acted(*message.handle);
        },
        socketPath, &error);
    if (!server) {
        std::fprintf(stderr, "message socket: %s\n", error.c_str());
        return 1;
    }

    const fs::path spool = paths.toHost(spool::kFolder);
    const fs::path data = spool / "SPL1.TMP";
    std::ofstream(data, std::ios::binary) << makeInvoiceJob(options.pages).bytes;
    std::ofstream(spool / "SPO1.TMP", std::ios::binary)
        << settingsLine("LUNGO", options.target == Target::Pdf ? "PDF Embedded" : "Laser");
    const auto old = fs::file_time_type::clock::now() - std::chrono::seconds(5);
    fs::last_write_time(data, old);
    fs::last_write_time(spool / "SPO1.TMP", old);
    dispatcher.start();

    std::atomic<bool> stop{false};
    std::thread sender([&] {
        std::mt19937 random(options.seed);
        std::uniform_int_distribution<int> gap(10, std::max(10, options.maxGapMs));
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
            const std::uint64_t id = messages.add(Clock::now());
            sendWindowMessage({kSetCallerWindow, id}, socketPath);
            const std::uint64_t event = events.add(Clock::now());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&events, event] { events.acted(event); },
                Qt::QueuedConnection);
        }
    });

    const auto jobStart = Clock::now();
    dispatcher.tick();
    const auto jobEnd = Clock::now();
    stop = true;
    sender.join();
    // What was sent near the end is acted on now.
    const auto drainUntil = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < drainUntil)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    bool made = !fs::exists(spool / "SPO1.TMP");
    if (options.target == Target::Printer) {
        std::size_t pages = 0;
        for (const auto& accepted : fakeSpooler.accepted)
            pages += accepted.pages;
        made = made && pages == static_cast<std::size_t>(options.pages);
    }
    if (options.target == Target::Cups)
        made = made && cups->waitForJobs();
    const char* targetName = options.target == Target::Pdf       ? "PDF"
                             : options.target == Target::Printer ? "printer target"
                                                                 : "CUPS queue";
    std::printf("job of %d pages (%s): %s in %.2f s\n", options.pages, targetName,
                made ? "made" : "NOT MADE", seconds(jobEnd - jobStart));
    const bool messagesOk = report("window message 6025", messages.all(), jobStart, jobEnd);
    const bool eventsOk = report("queued event", events.all(), jobStart, jobEnd);

    server.reset();
    if (log)
        std::fclose(log);
    std::error_code ec;
    fs::remove_all(root, ec);
    return made && messagesOk && eventsOk ? 0 : 1;
}

} // namespace
} // namespace spoolar::bench

int main(int argc, char** argv)
{
    spoolar::bench::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--pages" && i + 1 < argc)
            options.pages = std::max(1, std::atoi(argv[++i]));
        else if (a == "--target" && i + 1 < argc) {
            const std::string target = argv[++i];
            options.target = target == "cups"      ? spoolar::bench::Target::Cups
                             : target == "printer" ? spoolar::bench::Target::Printer
                                                   : spoolar::bench::Target::Pdf;
        } else if (a == "--gap-ms" && i + 1 < argc)
            options.maxGapMs = std::max(10, std::atoi(argv[++i]));
        else if (a == "--seed" && i + 1 < argc)
            options.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--control-codes" && i + 1 < argc)
            options.controlCodes = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: bench_responsiveness [--pages N] [--target pdf|printer|cups] "
                         "[--gap-ms MAX] [--seed S] [--control-codes FILE]\n");
            return 2;
        }
    }
    if (!std::getenv("DISPLAY"))
        spoolar::useWindowlessPlatform();
    QGuiApplication app(argc, argv);
    return spoolar::bench::run(options);
}
