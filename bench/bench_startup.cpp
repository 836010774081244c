// Start-up benchmark: the whole spoolar process, as a user or a script waits for it, for
// "spoolar --help" and for "spoolar --convert" of a one-page job into a PDF. Runs each command
// N times, one after the other, and prints the median and the fastest run next to the goal.
//
//   bench_startup [--runs N] [--binary PATH]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run
{
    double wallMs;
    double cpuMs; // user and system time of the process: what a busy machine inflates least
};

// One run of the program with the arguments, its output thrown away; negative times when it
// does not exit with 0.
Run runOnce(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {-1, -1};
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-1, -1};
    const auto msOf = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return {ms, msOf(usage.ru_utime) + msOf(usage.ru_stime)};
}

bool report(const char* what, const std::vector<std::string>& argv, int runs, const char* goal)
{
    runOnce(argv); // warm the page cache
    std::vector<double> ms;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        const Run run = runOnce(argv);
        if (run.wallMs < 0) {
            std::fprintf(stderr, "bench_startup: %s failed\n", what);
            return false;
        }
        ms.push_back(run.wallMs);
        cpu.push_back(run.cpuMs);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%-36s median %.1f ms, fastest %.1f ms, CPU median %.1f ms (%d runs)   %s\n", what,
                ms[ms.size() / 2], ms.front(), cpu[cpu.size() / 2], runs, goal);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 30;
    std::string binary = SPOOLAR_BINARY;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--binary") == 0)
            binary = argv[i + 1];
    }
    const fs::path root = fs::temp_directory_path() / ("bench-startup-" + std::to_string(getpid()));
    fs::create_directories(root / "drive_c");
    fs::create_directories(root / "home");
    setenv("SPOOLAR_DRIVE_C", (root / "drive_c").c_str(), 1);
    setenv("SPOOLAR_HOME", (root / "home").c_str(), 1);
    const fs::path job = root / "fattura.dat";
    std::ofstream(job, std::ios::binary) << "FATTURA N. 1 del 13/12/2026\r\n"
                                            "ARTICOLO 1   Q.TA 12   PREZZO 1.234,56\r\n\x0C";

    bool ok = report("spoolar --help", {binary, "--help"}, runs, "");
    ok = report("spoolar --convert (one page, PDF)",
                {binary, "--convert", job.string(), "--control-codes",
                 SPOOLAR_DEFAULT_CONTROL_CODES, "-o", (root / "out.pdf").string()},
                runs, "goal <= 40 ms") &&
         ok;
    std::error_code ec;
    fs::remove_all(root, ec);
    return ok ? 0 : 1;
}
