// Start-up benchmark: the whole spoolar process, as a user or a script waits for it, for
// "spoolar --help" and for "spoolar --convert" of a one-page job into a PDF. Runs each command
// N times, one after the other, and prints the median and the fastest run next to the goal.
//
//   bench_startup [--runs N] [--binary PATH]
#include <fcntl.h>
#include <spawn.h>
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

// Milliseconds of one run of the program with the arguments, its output thrown away; negative
// when it does not exit with 0.
double runOnce(const std::vector<std::string>& argv)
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
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

bool report(const char* what, const std::vector<std::string>& argv, int runs, const char* goal)
{
    runOnce(argv); // warm the page cache
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double t = runOnce(argv);
        if (t < 0) {
            std::fprintf(stderr, "bench_startup: %s failed\n", what);
            return false;
        }
        ms.push_back(t);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-40s median %.1f ms, fastest %.1f ms (%d runs)   %s\n", what, ms[ms.size() / 2],
                ms.front(), runs, goal);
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
