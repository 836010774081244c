#pragma once
// The real spooler, `spoolar --headless`, as a child process of a benchmark: on a temporary
// drive C and home below `root`, its messages in root/spoolar.log (a file, so that reading them
// never slows the spooler down), talking to the print scheduler at `cupsServer`.
#include "platform/WindowlessPlatform.h"
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace spoolar::bench {

class HeadlessSpooler
{
public:
    HeadlessSpooler(const std::string& spoolar, const std::string& controlCodes,
                    const std::filesystem::path& root, const std::string& cupsServer)
        : m_log(root / "spoolar.log")
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const char* path = std::getenv("PATH");
        std::vector<std::string> env = {
            "SPOOLAR_DRIVE_C=" + (root / "drive_c").string(),
            "SPOOLAR_HOME=" + (root / "home").string(),
            "XDG_RUNTIME_DIR=" + (root / "run").string(),
            "CUPS_SERVER=" + cupsServer,
            std::string("QT_QPA_PLATFORM=") + spoolar::kWindowlessPlatform,
            "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
        };
        std::vector<std::string> args = {spoolar, "--headless", "--control-codes", controlCodes};
        if (posix_spawn(&m_pid, spoolar.c_str(), &actions, nullptr, pointers(args).data(),
                        pointers(env).data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~HeadlessSpooler()
    {
        if (running()) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    HeadlessSpooler(const HeadlessSpooler&) = delete;
    HeadlessSpooler& operator=(const HeadlessSpooler&) = delete;

    pid_t pid() const { return m_pid; }
    bool running()
    {
        if (m_pid <= 0 || m_exited)
            return false;
        if (::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_exited = true;
        return !m_exited;
    }
    std::string log() const
    {
        std::ifstream in(m_log, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Waits until the log holds `text`, the limit passes or the spooler ends.
    bool waitForLog(const std::string& text, std::chrono::milliseconds limit,
                    std::chrono::milliseconds step = std::chrono::milliseconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline && running()) {
            if (log().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(step);
        }
        return log().find(text) != std::string::npos;
    }
    // Asks it to end (after the job in progress) and waits; its exit status.
    int stop()
    {
        if (running()) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, &m_status, 0);
            m_exited = true;
        }
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
    }

private:
    static std::vector<char*> pointers(std::vector<std::string>& strings)
    {
        std::vector<char*> result;
        for (std::string& s : strings)
            result.push_back(s.data());
        result.push_back(nullptr);
        return result;
    }

    std::filesystem::path m_log;
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_exited = false;
};

} // namespace spoolar::bench
