// Memory of long jobs: the whole `spoolar --convert` process turning an invoice job of 1000 and
// of 10,000 pages into a PDF, its peak resident memory and times (from wait4), each run in a
// temporary drive C, next to its goal. The median of --repeat runs is printed.
//
//   bench_memory [--repeat N] [--pages N ...]
#include "InvoiceJob.h"
#include "platform/WindowlessPlatform.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Measures of one conversion run, as read back from the finished child process.
struct Run
{
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakMb = 0;
};

// Runs the converter as a child process and measures it; returns nothing if fork fails or the
// child does not exit normally with status 0.
std::optional<Run> convert(const std::filesystem::path& job, const std::filesystem::path& out)
{
    // What is buffered would otherwise be written twice, by the child as well.
    std::fflush(stdout);
    // Taken before fork, so wall time includes process start-up and exec.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        // The child's printed output is discarded so it cannot mix with the results table.
        std::freopen("/dev/null", "w", stdout);
        execl(SPOOLAR_BINARY, SPOOLAR_BINARY, "--convert", job.c_str(), "--control-codes",
              SPOOLAR_DEFAULT_CONTROL_CODES, "-o", out.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl failed; exit status 127 makes the parent report a failed
        // conversion.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // The wait is retried when a signal interrupts it, so the usage figures come from the child's
    // real end.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    Run run;
    run.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // User and system time are summed: for example 1.5 s user and 0.25 s system give 1.75 s.
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // ru_maxrss is in kilobytes on Linux, so 49152 becomes 48 MB.
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024;
    return run;
}

// Takes a copy, so the caller's order is kept; with an even count it picks the upper middle value
// ({1,2,3,4} gives 3). The vector must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double goalFor(int pages)
{
    // Up to 1000 pages the goal is 48 MB, up to 10000 it is 160 MB; larger jobs get 0, meaning no
    // goal ("-" in the table).
    return pages <= 1000 ? 48 : pages <= 10000 ? 160 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    int repeat = 3;
    std::vector<int> pageCounts;
    // Arguments are read in flag/value pairs; a non-numeric value becomes 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--pages") == 0)
            pageCounts.push_back(std::max(1, std::atoi(argv[i + 1])));
    }
    if (pageCounts.empty())
        pageCounts = {1000, 10000};

    // The process id plus a random number keeps concurrent runs in separate folders.
    std::random_device rd;
    const auto root =
        std::filesystem::temp_directory_path() /
        ("spoolar-bench-memory-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(root / "drive_c" / "SPOOL" / "PDF");
    std::filesystem::create_directories(root / "home");
    std::filesystem::create_directories(root / "runtime");
    // XDG_RUNTIME_DIR must be accessible only to its owner.
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    // Set before any fork, so every child inherits these folders.
    setenv("SPOOLAR_DRIVE_C", (root / "drive_c").c_str(), 1);
    setenv("SPOOLAR_HOME", (root / "home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    spoolar::useWindowlessPlatform();

    std::printf("%-8s %12s %10s %10s %12s %14s\n", "pages", "job [MB]", "wall [s]", "cpu [s]",
                "peak [MB]", "goal [MB]");
    int failures = 0;
    for (const int pages : pageCounts) {
        const auto job = root / ("FATTURA" + std::to_string(pages) + ".DAT");
        const std::string bytes = spoolar::bench::makeInvoiceJob(pages).bytes;
        // The job is written once and reused for every repeat.
        std::ofstream(job, std::ios::binary) << bytes;
        std::vector<double> wall, cpu, peak;
        for (int r = 0; r < repeat; ++r) {
            const std::optional<Run> run = convert(job, root / "out.pdf");
            if (!run) {
                std::printf("%-8d conversion failed\n", pages);
                ++failures;
                // Stops at the first failure; with no successful run the row is skipped below and
                // the exit status becomes 1.
                break;
            }
            wall.push_back(run->wallSeconds);
            cpu.push_back(run->cpuSeconds);
            peak.push_back(run->peakMb);
            // Clears what the run left in the PDF folder, so each run starts from the same empty
            // folder.
            for (const auto& entry :
                 std::filesystem::directory_iterator(root / "drive_c" / "SPOOL" / "PDF"))
                std::filesystem::remove(entry.path());
        }
        if (peak.empty())
            continue;
        const double goal = goalFor(pages);
        const double peakMb = median(peak);
        // The temporary goal string lives until printf returns.
        std::printf("%-8d %12.1f %10.3f %10.3f %12.1f %9s %s\n", pages,
                    static_cast<double>(bytes.size()) / (1024 * 1024), median(wall), median(cpu),
                    peakMb,
                    goal > 0 ? ("<= " + std::to_string(static_cast<int>(goal))).c_str() : "-",
                    goal <= 0        ? ""
                    : peakMb <= goal ? "ok"
                                     : "MISSED");
    }
    std::error_code ec;
    // The error_code form keeps a failed cleanup from throwing.
    std::filesystem::remove_all(root, ec);
    return failures == 0 ? 0 : 1;
}
