#pragma once
// What the benchmarks that measure in a child process share: each measurement runs this same
// program again, so that its peak memory and start-up are its own, and reads back the key=value
// lines the child prints; the children work on a temporary drive C that the parent makes.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace spoolar::bench {

using ChildValues = std::map<std::string, std::string>;

// Runs this program again with `args` (args[0] is its name) and returns the key=value lines of
// its standard output; nothing when it cannot start or does not end with status 0, which is
// said on standard error with `what`.
inline std::optional<ChildValues> runSelf(const std::vector<std::string>& args,
                                          const std::string& what)
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", what.c_str(), status);
        return std::nullopt;
    }
    ChildValues values;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        if (const std::size_t eq = line.find('='); eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return values;
}

// A temporary drive C (with SPOOL\PDF) and program home, removed at the end.
class TempDrive
{
public:
    explicit TempDrive(const std::string& tag)
    {
        std::random_device rd;
        m_root = std::filesystem::temp_directory_path() /
                 ("spoolar-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(m_root / "drive_c" / "SPOOL" / "PDF");
        std::filesystem::create_directories(m_root / "home");
    }
    ~TempDrive()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    const std::filesystem::path& root() const { return m_root; }

private:
    std::filesystem::path m_root;
};

} // namespace spoolar::bench
