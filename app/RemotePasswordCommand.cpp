/*
 * Reads the remote spool password from standard input and stores it in the settings file. From a
 * pipe, readPassword takes the first line as it is. On a terminal, it turns echo off through
 * EchoOff, prompts twice and requires both lines to match. runSetRemotePassword rejects any
 * argument and then hands the password to storeRemotePassword, which loads the settings, replaces
 * only the password and saves them. Errors come back as Italian text through an out parameter and
 * become exit code 2 for arguments or 1 for a read or write failure.
 */
#include "app/RemotePasswordCommand.h"

#include "app/Settings.h"
#include "platform/Log.h"
#include "platform/WinPath.h"

#include <cerrno>
#include <cstdio>

#include <termios.h>
#include <unistd.h>

namespace spoolar {

namespace {

constexpr std::size_t kMaxPasswordLength = 1024;

// The terminal's echo is off for the life of the object (the line end is still echoed, so the
// next text starts on a new line).
class EchoOff
{
public:
    explicit EchoOff(int fd) : m_fd(fd)
    {
        // If the attributes cannot be read, m_active stays false, so the destructor restores
        // nothing and readPassword refuses to continue.
        if (::tcgetattr(fd, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH discards input not yet read, so keys pressed before the prompt never become
        // part of the password.
        m_active = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (m_active)
            ::tcsetattr(m_fd, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    bool active() const { return m_active; }

private:
    int m_fd;
    termios m_saved{};
    bool m_active = false;
};

// One line from fd, a byte at a time so that nothing after it is consumed; no value at the end
// of input before any byte, or on a read error.
std::optional<std::string> readLine(int fd, std::string& error)
{
    std::string line;
    bool any = false;
    while (true) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "lettura della password non riuscita";
            return std::nullopt;
        }
        if (n == 0)
            break;
        any = true;
        if (c == '\n')
            break;
        // The check runs before the byte is appended, so a line of exactly 1024 characters is
        // accepted and the 1025th byte fails.
        if (line.size() >= kMaxPasswordLength) {
            error = "password troppo lunga";
            return std::nullopt;
        }
        line.push_back(c);
    }
    if (!any) {
        error = "nessuna password sullo standard input";
        return std::nullopt;
    }
    // Drops one trailing carriage return, so a CRLF line from a pipe yields the same password as
    // an LF line.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

void writeText(int fd, const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write error or a zero-byte write ends the output silently, because the prompts are
        // best effort.
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace

std::optional<std::string> readPassword(int fd, const std::string& prompt,
                                        const std::string& repeatPrompt, std::string& error)
{
    if (!::isatty(fd))
        return readLine(fd, error);
    // Echo is restored when quiet leaves scope, on every return path, including the failures
    // below.
    const EchoOff quiet(fd);
    if (!quiet.active()) {
        error = "impossibile nascondere la password sul terminale";
        return std::nullopt;
    }
    // The prompts go to the terminal itself, so they never mix with what a caller captures.
    writeText(fd, prompt);
    std::optional<std::string> first = readLine(fd, error);
    if (!first)
        return std::nullopt;
    writeText(fd, repeatPrompt);
    const std::optional<std::string> second = readLine(fd, error);
    if (!second)
        return std::nullopt;
    if (*first != *second) {
        error = "le due password non coincidono";
        return std::nullopt;
    }
    // An empty line on both prompts is a valid result, and runSetRemotePassword reports it as
    // removing the stored password.
    return first;
}

bool storeRemotePassword(const std::filesystem::path& settingsFile, const std::string& password)
{
    ProgramSettings settings;
    settings.load(settingsFile);
    settings.password = password;
    return settings.save(settingsFile);
}

int runSetRemotePassword(const std::vector<std::string>& args)
{
    if (!args.empty()) {
        writeLogLine("--set-remote-password non accetta argomenti: la password si scrive sullo "
                     "standard input (mai sulla riga di comando, dove altri utenti la "
                     "leggerebbero)");
        return 2;
    }
    std::string error;
    const std::optional<std::string> password = readPassword(
        STDIN_FILENO, "Password dello spool remoto: ", "Ripetere la password: ", error);
    if (!password) {
        writeLogLine(error + "; nessuna modifica");
        return 1;
    }
    const std::filesystem::path file = settingsFilePath(PathMapper::fromEnvironment());
    if (!storeRemotePassword(file, *password)) {
        writeLogLine("impossibile scrivere " + file.string());
        return 1;
    }
    writeLogLine(password->empty() ? "password dello spool remoto rimossa da " + file.string()
                                   : "password dello spool remoto salvata in " + file.string() +
                                         " (leggibile solo dal proprietario); uno Spoolar già "
                                         "in esecuzione la usa dal prossimo avvio");
    return 0;
}

} // namespace spoolar
