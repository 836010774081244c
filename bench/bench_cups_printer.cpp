// Printer target benchmark: an invoice job printed on the printer target into a file-backed
// queue of a private CUPS scheduler, next to the same job on the PDF target. The queue's driver
// takes PDF as it is (no filter), so its output file is exactly the document CUPS received.
// Prints the size of that document against the PDF target's file and the time until CUPS has
// accepted the job, next to their goals. Each run is a child process of its own (this program
// run again with --mode); the time is the median of the runs.
//
//   bench_cups_printer [--pages N] [--repeat N] [--font NAME] [--keep DIR]
//
// --keep DIR leaves the PDF target's file and the document CUPS received in DIR (to render a
// page of each with pdftoppm). Needs root (cupsd runs its backends as lp).
#include "InvoiceJob.h"
#include "SelfRun.h"
#include "platform/WindowlessPlatform.h"
#include "support/CupsServer.h"

#include "engine/EngineHost.h"
#include "engine/FontPercent.h"
#include "engine/PrnDos.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CupsSpooler.h"
#include "platform/FontRegistry.h"
#include "platform/PrinterDevice.h"
#include "platform/Prompts.h"
#include "platform/Spooler.h"
#include "platform/WinPath.h"

#include <QGuiApplication>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace spoolar;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kQueue = "Bench_Doc";
constexpr double kSizeGoal = 1.5; // document CUPS receives / PDF target's file
constexpr double kTimeGoal = 2.0; // seconds until the queue has accepted 1000 pages
constexpr int kTimeGoalPages = 1000;

struct Options
{
    int pages = 1000;
    int repeat = 3;
    std::string font = "Courier New";
    std::string keep;
    std::string mode; // child side
    std::string job;
};

std::optional<int> toInt(const char* text)
{
    int value = 0;
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<Options> parseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; i += 2) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) {
            std::fprintf(stderr, "bench_cups_printer: missing value for %s\n", a.c_str());
            return std::nullopt;
        }
        if (a == "--pages" || a == "--repeat") {
            const auto n = toInt(value);
            if (!n || *n < 1) {
                std::fprintf(stderr, "bench_cups_printer: bad value for %s\n", a.c_str());
                return std::nullopt;
            }
            (a == "--pages" ? o.pages : o.repeat) = *n;
        } else if (a == "--font") {
            o.font = value;
        } else if (a == "--keep") {
            o.keep = value;
        } else if (a == "--mode") {
            o.mode = value;
        } else if (a == "--job") {
            o.job = value;
        } else {
            std::fprintf(stderr, "bench_cups_printer: unknown option %s\n", a.c_str());
            return std::nullopt;
        }
    }
    return o;
}

bool writeFile(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------------------------------------
// Child side: one job, printed as key=value lines.

struct HostObjects
{
    HostObjects()
        : paths(PathMapper::fromEnvironment()), clock(std::chrono::system_clock::now()),
          codes(fs::path(SPOOLAR_DEFAULT_CONTROL_CODES))
    {
    }
    // The PDF target measures its pitches on the selected printer.
    EngineHost host()
    {
        return EngineHost{paths, prompts, fonts, oem, clock, &printer, false, codes};
    }

    PathMapper paths;
    LogPrompts prompts;
    FontRegistry fonts;
    OemConverter oem;
    FixedClock clock;
    VirtualPrinter printer;
    FONTPERCENT percent;
    std::optional<fs::path> codes;
};

int runPdfMode(const Options& o)
{
    HostObjects objects;
    // The engine keeps the host by reference.
    const EngineHost host = objects.host();
    TPrnDos engine(host, {.title = "FATTURA",
                          .target = EngineTarget::Pdf,
                          .fontName = o.font,
                          .fontPercent = &objects.percent});
    const auto start = Clock::now();
    if (!engine.RunJob(o.job)) {
        std::fprintf(stderr, "bench_cups_printer: the job could not be read\n");
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("seconds=%.6f\nfile=%s\n", seconds, engine.pdfHostPath().c_str());
    return 0;
}

// The printer target on the queue, as the dispatch prints: the time until CUPS has accepted
// the job (RunJob returns once the document is submitted).
int runCupsMode(const Options& o)
{
    HostObjects objects;
    CupsSpooler spooler;
    PrinterObject printers(spooler);
    printers.refresh();
    printers.selectByName(kQueue);
    if (printers.currentName() != kQueue) {
        std::fprintf(stderr, "bench_cups_printer: queue %s not found\n", kQueue);
        return 1;
    }
    EngineHost host = objects.host();
    host.printer = nullptr;
    host.printers = &printers;
    TPrnDos engine(host, {.title = "FATTURA", .fontName = o.font, .fontPercent = &objects.percent});
    const auto start = Clock::now();
    if (!engine.RunJob(o.job)) {
        std::fprintf(stderr, "bench_cups_printer: the job could not be read\n");
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("seconds=%.6f\n", seconds);
    return 0;
}

int runChildMode(int argc, char** argv, const Options& o)
{
    spoolar::useWindowlessPlatform();
    QGuiApplication app(argc, argv);
    try {
        if (o.mode == "pdf")
            return runPdfMode(o);
        if (o.mode == "cups")
            return runCupsMode(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_cups_printer: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "bench_cups_printer: unknown mode %s\n", o.mode.c_str());
    return 2;
}

// ---------------------------------------------------------------------------------------------
// Parent side.

using Result = bench::ChildValues;

// Runs this program again with the given arguments and reads its key=value lines.
std::optional<Result> runChild(const std::vector<std::string>& args)
{
    return bench::runSelf(args, "bench_cups_printer: " + args[2] + " run");
}

// cups-filters' generic PDF driver (600 dpi, its A4 margins) with a pass-through filter: the
// queue hands the submitted PDF to its file unchanged.
std::optional<std::string> passThroughPdfPpd()
{
    std::string ppd = readFile("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd");
    const std::string filter = "*cupsFilter: \"application/vnd.cups-pdf 0 -\"";
    const std::size_t at = ppd.find(filter);
    if (at == std::string::npos)
        return std::nullopt;
    ppd.replace(at, filter.size(), "*cupsFilter: \"application/pdf 0 gziptoany\"");
    return ppd;
}

int pdfPages(const fs::path& file)
{
    const std::string info = test::CupsServer::run({"pdfinfo", file.string()}).output;
    const auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int runParent(const char* self, const Options& o)
{
    const bench::TempDrive drive("bench-cups");
    setenv("SPOOLAR_DRIVE_C", (drive.root() / "drive_c").c_str(), 1);
    setenv("SPOOLAR_HOME", (drive.root() / "home").c_str(), 1);
    spoolar::useWindowlessPlatform();
    if (!getenv("XDG_RUNTIME_DIR")) {
        const auto runtime = drive.root() / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    const fs::path jobFile = drive.root() / "FATTURA.DAT";
    const bench::InvoiceJob job = bench::makeInvoiceJob(o.pages);
    if (!writeFile(jobFile, job.bytes)) {
        std::fprintf(stderr, "bench_cups_printer: cannot write %s\n", jobFile.c_str());
        return 1;
    }

    const auto server = test::CupsServer::start();
    if (!server->running()) {
        std::fprintf(stderr, "bench_cups_printer: no private CUPS: %s\n",
                     server->skipReason().c_str());
        return 1;
    }
    const std::optional<std::string> ppd = passThroughPdfPpd();
    if (!ppd || !server->addQueueWithPpd(kQueue, *ppd)) {
        std::fprintf(stderr, "bench_cups_printer: cannot add the queue: %s\n",
                     server->lastOutput().c_str());
        return 1;
    }

    auto measure = [&](const std::string& mode) {
        return runChild({self, "--mode", mode, "--job", jobFile.string(), "--font", o.font,
                         "--pages", std::to_string(o.pages)});
    };

    std::printf("Invoice job: %d pages, %zu bytes, font %s, %d runs each\n\n", o.pages,
                job.bytes.size(), o.font.c_str(), o.repeat);

    std::vector<double> pdfTimes;
    std::vector<double> cupsTimes;
    std::uintmax_t pdfSize = 0;
    std::uintmax_t cupsSize = 0;
    int pdfPageCount = 0;
    int cupsPageCount = 0;
    const fs::path received = server->outputPath(kQueue);
    for (int run = 0; run < o.repeat; ++run) {
        const auto pdf = measure("pdf");
        if (!pdf) {
            std::fprintf(stderr, "bench_cups_printer: the PDF target run failed\n");
            return 1;
        }
        pdfTimes.push_back(std::strtod(pdf->at("seconds").c_str(), nullptr));
        const fs::path pdfFile = pdf->at("file");
        pdfSize = fs::file_size(pdfFile);
        pdfPageCount = pdfPages(pdfFile);
        if (!o.keep.empty() && run == 0) {
            fs::create_directories(o.keep);
            fs::copy_file(pdfFile, fs::path(o.keep) / "pdf-target.pdf",
                          fs::copy_options::overwrite_existing);
        }
        fs::remove(pdfFile);

        const auto cups = measure("cups");
        if (!cups || !server->waitForJobs()) {
            std::fprintf(stderr, "bench_cups_printer: the printer target run failed\n%s\n",
                         server->errorLog().c_str());
            return 1;
        }
        cupsTimes.push_back(std::strtod(cups->at("seconds").c_str(), nullptr));
        std::error_code ec;
        cupsSize = fs::file_size(received, ec);
        if (ec) {
            std::fprintf(stderr, "bench_cups_printer: the queue wrote no file\n%s\n",
                         server->errorLog().c_str());
            return 1;
        }
        cupsPageCount = pdfPages(received);
        if (!o.keep.empty() && run == 0)
            fs::copy_file(received, fs::path(o.keep) / "cups-document.pdf",
                          fs::copy_options::overwrite_existing);
    }

    const double pdfTime = median(pdfTimes);
    const double cupsTime = median(cupsTimes);
    std::printf("%-44s %12s %8s %10s\n", "run", "size [B]", "pages", "time [s]");
    std::printf("%-44s %12ju %8d %10.3f\n", "PDF target (file)", pdfSize, pdfPageCount, pdfTime);
    std::printf("%-44s %12ju %8d %10.3f\n", "printer target (document CUPS received)", cupsSize,
                cupsPageCount, cupsTime);

    const double ratio = pdfSize > 0 ? static_cast<double>(cupsSize) / pdfSize : 0;
    const double scaled = cupsTime * kTimeGoalPages / o.pages;
    std::printf("\ngoals\n");
    std::printf("  document size / PDF target's size     %6.2fx   (goal <= %.2fx)  %s\n", ratio,
                kSizeGoal, ratio > 0 && ratio <= kSizeGoal ? "met" : "MISSED");
    std::printf("  %4d pages accepted by the queue       %6.3f s  (goal <= %.1f s)   %s%s\n",
                kTimeGoalPages, scaled, kTimeGoal, scaled <= kTimeGoal ? "met" : "MISSED",
                o.pages == kTimeGoalPages ? "" : "  (scaled from the run's page count)");
    const bool pagesOk = pdfPageCount == o.pages && cupsPageCount == o.pages;
    if (!pagesOk)
        std::printf("\nWARNING: a run did not produce %d pages; its numbers are not comparable\n",
                    o.pages);
    return pagesOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const auto options = parseOptions(argc, argv);
    if (!options)
        return 2;
    if (!options->mode.empty())
        return runChildMode(argc, argv, *options);
    return runParent(argv[0], *options);
}
