#pragma once
// The spoolar executable as a child process, for tests of the running spooler: its standard
// error is read line by line, and the tests wait for the lines it logs, never for a fixed time.
// The settings line of a job as a producing program writes it comes with it.
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace spoolar::test {

inline constexpr auto kPatience = std::chrono::seconds(120);

// A child process of the spoolar executable with its standard error read line by line.
class SpoolarProcess
{
public:
    using Clock = std::chrono::steady_clock;

    // `workingFolder`, when given, is the child's current folder (where the engine leaves its
    // working files, Label.jpg, Barcode.jpg, HTest.txt).
    SpoolarProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::string& workingFolder = {})
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fds[1], STDERR_FILENO);
            if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0)
                ::_exit(126);
            for (const std::string& e : env)
                ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv{const_cast<char*>(SPOOLAR_BINARY)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(SPOOLAR_BINARY, argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        m_err = fds[0];
    }
    ~SpoolarProcess()
    {
        if (m_pid > 0 && !m_exit) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_err >= 0)
            ::close(m_err);
    }

    // Reads standard error until a line holds `text`; false at the end of output or time.
    bool waitFor(const std::string& text)
    {
        const auto deadline = Clock::now() + kPatience;
        std::size_t searched = 0;
        while (true) {
            if (m_log.find(text, searched) != std::string::npos)
                return true;
            searched = m_log.size() > text.size() ? m_log.size() - text.size() : 0;
            if (!readSome(deadline))
                return false;
        }
    }
    void signal(int sig) const { ::kill(m_pid, sig); }
    // Waits for the process to end (reading the rest of its output); its exit code.
    int wait()
    {
        const auto deadline = Clock::now() + kPatience;
        while (readSome(deadline)) {
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return *m_exit;
    }
    const std::string& log() const { return m_log; }

private:
    bool readSome(Clock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_err, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(m_err, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        m_log.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t m_pid = -1;
    int m_err = -1;
    std::string m_log;
    std::optional<int> m_exit;
};

// A job settings line: title (8), printer (59), a blank, copies, orientation, kind.
inline std::string settingsLine(std::string title, std::string printer = "PDF Embedded",
                                int copies = 1, char orientation = 'P', char kind = 'G')
{
    title.resize(8, ' ');
    printer.resize(59, ' ');
    return title + printer + " " + std::to_string(copies) + orientation + kind + "\r\n";
}

} // namespace spoolar::test
