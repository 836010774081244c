// Chart benchmark: one chart job over a description of many points (one bar series, 50 points a
// page by default), on the PDF target, as the dispatch runs it. Prints the time of the whole job
// next to its goal.
//
//   bench_chart_points [--points N] [--repeat N]
#include "charts/ChartJob.h"
#include "engine/EngineHost.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FontRegistry.h"
#include "platform/PrinterDevice.h"
#include "platform/Prompts.h"
#include "platform/WinPath.h"
#include "platform/WindowlessPlatform.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace spoolar;
namespace fs = std::filesystem;

// Chart description text with CRLF lines: a [Chart] section, one series, then one "ValueN=PN;v;"
// line per point.
std::string description(int points)
{
    std::string out = "[Chart]\r\nView3D=0\r\n[Serie0]\r\nColor=clRed\r\nTitle=Vendite\r\n";
    for (int i = 0; i < points; ++i)
        out += "Value" + std::to_string(i) + "=P" + std::to_string(i) + ";" +
               std::to_string(100 + (i * 37) % 900) + ";\r\n";
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    int points = 10000;
    int repeat = 3;
    // Arguments are read in pairs, and unknown names or a trailing lone argument are skipped;
    // repeat is kept at least 1, so the median below always has an element.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--points") == 0)
            points = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::max(1, std::atoi(argv[i + 1]));
    }
    // Selected before QGuiApplication is built, since the platform is fixed at construction.
    spoolar::useWindowlessPlatform();
    QGuiApplication app(argc, argv);

    // A fresh tree per process id, removed at the end.
    const fs::path root = fs::temp_directory_path() / ("bench-chart-" + std::to_string(getpid()));
    fs::create_directories(root / "drive_c" / "SPOOL" / "PDF");
    fs::create_directories(root / "home");
    const fs::path file = root / "chart.dat";
    std::ofstream(file, std::ios::binary) << description(points);

    const PathMapper paths(root / "drive_c", root / "home");
    LogPrompts prompts;
    FontRegistry fonts;
    const OemConverter oem;
    FixedClock clock(std::chrono::system_clock::now());
    VirtualPrinter printer;
    const EngineHost host{paths, prompts, fonts, oem, clock, &printer, false, std::nullopt};

    std::vector<double> seconds;
    for (int r = 0; r < repeat; ++r) {
        const auto start = std::chrono::steady_clock::now();
        // A new job each round, so each time includes building the job as well as printing.
        TChartJob job(TChartJobContext{host, "GRAFICO", nullptr, 0, {}});
        job.PrintChart(file, {}, static_cast<int>(TChartVariant::Pdf));
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Middle element after sorting; for an even repeat it takes the upper middle, e.g. 4 runs give
    // index 2.
    std::sort(seconds.begin(), seconds.end());
    std::printf("chart job, %d points on the PDF target: %.3f s (median of %d)   goal <= 2 s\n",
                points, seconds[seconds.size() / 2], repeat);
    // Uses the error_code overload, so a failed cleanup neither throws nor changes the exit
    // status, which is 0 whether or not the goal is met.
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
