// PNG benchmark: pages per second of the --png output at 100 dpi (render and encode each page),
// for text pages without colour and for the invoice with its coloured commands. Prints the time
// per page next to its goal.
//
//   bench_png [--pages N] [--repeat N] [--dpi N]
#include "InvoiceJob.h"
#include "platform/WindowlessPlatform.h"

#include "app/PngPages.h"
#include "engine/EngineHost.h"
#include "engine/FontPercent.h"
#include "engine/PrnDos.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FontRegistry.h"
#include "platform/PagePng.h"
#include "platform/PrinterDevice.h"
#include "platform/Prompts.h"
#include "platform/WinPath.h"

#include <QGuiApplication>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace spoolar;
namespace fs = std::filesystem;

// Plain text pages, every one different, without colour.
std::string textJob(int pages)
{
    std::string out;
    for (int p = 0; p < pages; ++p) {
        for (int line = 0; line < 60; ++line) {
            out += "Pagina " + std::to_string(p + 1) + " riga " + std::to_string(line + 1) +
                   "  ARTICOLO " + std::to_string((p * 61 + line * 7) % 9973) +
                   "   Q.TA 12   PREZZO 1.234,56   IMPORTO 14.814,72\r\n";
        }
        out += "\x0C";
    }
    return out;
}

// CPU time of the process so far (all its threads), in milliseconds.
double cpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct PerPage
{
    double wallMs;
    double cpuMs; // of every thread: on a busy machine the figure that waiting does not inflate
};

// Milliseconds per page of writing the pages as PNG files (the paths it prints are discarded).
PerPage msPerPage(const TPageList& pages, const fs::path& dir, int dpi)
{
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    const double cpuStart = cpuMs();
    const auto start = std::chrono::steady_clock::now();
    writePngPages(pages, dir, dpi);
    std::fflush(stdout);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuMs() - cpuStart;
    ::dup2(saved, 1);
    ::close(saved);
    ::close(null);
    const auto n = static_cast<double>(pages.size());
    return {seconds * 1000.0 / n, cpu / n};
}

// Milliseconds per page of rendering alone, the part of the time that is not encoding.
double renderMsPerPage(const TPageList& pages, int dpi)
{
    const auto start = std::chrono::steady_clock::now();
    for (const auto& page : pages)
        page->render(dpi);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds * 1000.0 / static_cast<double>(pages.size());
}

// Milliseconds per page of encoding alone, with the sizes of the files.
double encodeMsPerPage(const std::vector<QImage>& images, std::size_t* bytes)
{
    *bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const QImage& image : images)
        *bytes += static_cast<std::size_t>(encodePagePng(image).size());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds * 1000.0 / static_cast<double>(images.size());
}

} // namespace

int main(int argc, char** argv)
{
    int pages = 40;
    int repeat = 3;
    int dpi = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pages") == 0)
            pages = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--dpi") == 0)
            dpi = std::max(1, std::atoi(argv[i + 1]));
    }
    spoolar::useWindowlessPlatform();
    QGuiApplication app(argc, argv);

    const fs::path root = fs::temp_directory_path() / ("bench-png-" + std::to_string(getpid()));
    fs::create_directories(root / "drive_c" / "SPOOL" / "PDF");
    fs::create_directories(root / "home");
    const PathMapper paths(root / "drive_c", root / "home");
    LogPrompts prompts;
    FontRegistry fonts;
    const OemConverter oem;
    FixedClock clock(std::chrono::system_clock::now());
    VirtualPrinter printer;
    const EngineHost host{paths, prompts,  fonts, oem,
                          clock, &printer, false, fs::path(SPOOLAR_DEFAULT_CONTROL_CODES)};

    struct Case
    {
        const char* name;
        std::string job;
    };
    const Case cases[] = {{"text pages, no colour", textJob(pages)},
                          {"invoice pages, coloured commands", bench::makeInvoiceJob(pages).bytes}};
    for (const Case& c : cases) {
        const fs::path file = root / "job.dat";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.job;
        FONTPERCENT percent;
        TPageList list;
        TPrnDos engine(host, {.title = "BENCH", .fontPercent = &percent, .pages = &list});
        if (!engine.RunJob(file) || list.empty()) {
            std::fprintf(stderr, "bench_png: the job made no pages\n");
            return 1;
        }
        std::vector<QImage> images;
        for (const auto& page : list)
            images.push_back(page->render(dpi));
        std::vector<double> ms;
        std::vector<double> cpu;
        std::vector<double> renderMs;
        std::vector<double> encodeMs;
        std::size_t bytes = 0;
        for (int r = 0; r < repeat; ++r) {
            const PerPage perPage = msPerPage(list, root / "png", dpi);
            ms.push_back(perPage.wallMs);
            cpu.push_back(perPage.cpuMs);
            renderMs.push_back(renderMsPerPage(list, dpi));
            encodeMs.push_back(encodeMsPerPage(images, &bytes));
        }
        std::sort(ms.begin(), ms.end());
        std::sort(cpu.begin(), cpu.end());
        std::sort(renderMs.begin(), renderMs.end());
        std::sort(encodeMs.begin(), encodeMs.end());
        const double median = ms[ms.size() / 2];
        std::printf("--png at %d dpi, %s (%zu pages): %.1f ms/page, CPU %.1f ms/page "
                    "(rendering alone %.1f, encoding alone %.1f, %.0f KB/page), %.0f pages/s "
                    "(median of %d)   goal <= 10 ms/page\n",
                    dpi, c.name, list.size(), median, cpu[cpu.size() / 2],
                    renderMs[renderMs.size() / 2], encodeMs[encodeMs.size() / 2],
                    static_cast<double>(bytes) / 1024.0 / static_cast<double>(list.size()),
                    1000.0 / median, repeat);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
