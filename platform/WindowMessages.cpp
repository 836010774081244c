#include "platform/WindowMessages.h"
#include "platform/Log.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace spoolar {

namespace {

// A client sends one line and closes; a connection still open after this time is dropped, so
// idle connections cannot pile up in the server.
constexpr int kConnectionLifetimeMs = 5000;

std::optional<std::uint64_t> parseNumber(std::string_view text)
{
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<WindowMessage> fromWords(std::string_view idWord,
                                       std::optional<std::string_view> handleWord)
{
    const auto id = parseNumber(idWord);
    if (!id || *id > 0xFFFFFFFFu || !isWindowMessageId(static_cast<int>(*id)))
        return std::nullopt;
    WindowMessage message{static_cast<int>(*id), std::nullopt};
    if (message.id == kSetCallerWindow) {
        if (!handleWord)
            return std::nullopt;
        message.handle = parseNumber(*handleWord);
        if (!message.handle)
            return std::nullopt;
    } else if (handleWord) {
        return std::nullopt;
    }
    return message;
}

bool makeAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// A connected socket to `path` with send and receive time limits, or -1. A blocking connect
// to a local socket waits only while the server's backlog is full, bounded by the send limit.
int connectTo(const std::string& path, std::chrono::milliseconds timeout)
{
    sockaddr_un address;
    if (!makeAddress(path, address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const auto ms = std::max<long long>(1, timeout.count());
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(ms / 1000);
    limit.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What keeps `folder` from being the user's own: a symbolic link or anything but a folder,
// another owner, or access for group or others. Nothing when it is private.
std::optional<std::string> privacyFault(const std::filesystem::path& folder, uid_t uid)
{
    struct stat info;
    if (::lstat(folder.c_str(), &info) != 0)
        return std::string(std::strerror(errno));
    if (S_ISLNK(info.st_mode))
        return std::string("è un collegamento simbolico");
    if (!S_ISDIR(info.st_mode))
        return std::string("non è una cartella");
    if (info.st_uid != uid)
        return "appartiene all'utente " + std::to_string(info.st_uid);
    if ((info.st_mode & 077) != 0)
        return std::string("accessibile ad altri utenti");
    return std::nullopt;
}

} // namespace

bool isWindowMessageId(int id)
{
    return id == kSetCallerWindow || id == kPdfHoldOn || id == kPdfHoldOff || id == kCloseNow;
}

std::string formatWindowMessage(const WindowMessage& message)
{
    std::string line = std::to_string(message.id);
    if (message.handle)
        line += ' ' + std::to_string(*message.handle);
    line += '\n';
    return line;
}

std::optional<WindowMessage> parseWindowMessage(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const auto space = line.find(' ');
    if (space == std::string_view::npos)
        return fromWords(line, std::nullopt);
    return fromWords(line.substr(0, space), line.substr(space + 1));
}

std::optional<WindowMessage> parseSendArguments(const std::vector<std::string>& words)
{
    if (words.empty() || words.size() > 2)
        return std::nullopt;
    if (words.size() == 1)
        return fromWords(words[0], std::nullopt);
    return fromWords(words[0], std::string_view(words[1]));
}

std::optional<std::filesystem::path> privateRuntimeFolder(std::string* error)
{
    const uid_t uid = ::geteuid();
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && runtime[0] == '/' && !privacyFault(runtime, uid))
        return std::filesystem::path(runtime);

    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    const std::filesystem::path folder = base / ("spoolar-" + std::to_string(uid));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = "impossibile creare la cartella dei messaggi " + folder.string() + ": " +
                     std::strerror(errno);
        return std::nullopt;
    }
    // It may have been there before us, made by someone else to read or answer our messages.
    if (const auto fault = privacyFault(folder, uid)) {
        if (error)
            *error = "la cartella dei messaggi " + folder.string() +
                     " non è riservata all'utente (" + *fault + "): messaggi disattivati";
        return std::nullopt;
    }
    return folder;
}

std::string windowMessageSocketName(const std::filesystem::path& driveC)
{
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(driveC, ec);
    if (ec)
        resolved = std::filesystem::absolute(driveC, ec).lexically_normal();
    std::string name = resolved.string();
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    // FNV-1a, 64 bits: short enough for the socket path limit, and stable across builds.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char c : name) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("spoolar-") + hex;
}

std::optional<std::string> windowMessageSocketPath(const std::filesystem::path& driveC,
                                                   std::string* error)
{
    const auto folder = privateRuntimeFolder(error);
    if (!folder)
        return std::nullopt;
    return (*folder / windowMessageSocketName(driveC)).string();
}

bool sendWindowMessage(const WindowMessage& message, const std::string& socketPath,
                       std::chrono::milliseconds timeout)
{
    if (!isWindowMessageId(message.id) ||
        message.handle.has_value() != (message.id == kSetCallerWindow))
        return false;
    const UniqueFd socket(connectTo(socketPath, timeout));
    if (socket.get() < 0)
        return false;
    const std::string line = formatWindowMessage(message);
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t n =
            ::send(socket.get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool windowMessageServerAnswers(const std::string& socketPath)
{
    const UniqueFd socket(connectTo(socketPath, std::chrono::milliseconds(500)));
    return socket.get() >= 0;
}

// One connection of a client: read as it comes, dropped after its lifetime. A child of the
// server's context, so the server's end ends it too.
class WindowMessageServer::Client : public QObject
{
public:
    Client(WindowMessageServer& server, int fd)
        : QObject(server.m_context.get()), m_server(server), m_fd(fd),
          m_notifier(fd, QSocketNotifier::Read, this)
    {
        m_lifetime.setSingleShot(true);
        QObject::connect(&m_lifetime, &QTimer::timeout, this,
                         [this] { close("connessione rimasta aperta troppo a lungo"); });
        m_lifetime.start(kConnectionLifetimeMs);
        QObject::connect(&m_notifier, &QSocketNotifier::activated, this, [this] { read(); });
    }

private:
    void read()
    {
        char chunk[256];
        for (;;) {
            const ssize_t n = ::recv(m_fd.get(), chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0) {
                // The client is done (or gone); an unfinished line is not a message.
                finish();
                return;
            }
            m_buffer.append(chunk, static_cast<std::size_t>(n));
            std::size_t newline;
            while ((newline = m_buffer.find('\n')) != std::string::npos) {
                const std::string line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                if (line.size() >= kMaxWindowMessageLine)
                    return close("messaggio troppo lungo");
                if (auto message = parseWindowMessage(line))
                    m_server.deliver(*message);
                else
                    writeLogLine(
                        "messaggio non valido ignorato: " +
                        QByteArray::fromStdString(line).toPercentEncoding(" ").toStdString());
            }
            // No newline within the longest line there is: not one of ours, and nothing to
            // keep buffering.
            if (m_buffer.size() >= kMaxWindowMessageLine)
                return close("messaggio troppo lungo");
        }
    }

    void close(const char* why)
    {
        writeLogLine(std::string(why) + ", connessione chiusa");
        finish();
    }

    // Stops reading at once; the object goes from the event loop, outside its own signal.
    void finish()
    {
        m_notifier.setEnabled(false);
        m_lifetime.stop();
        deleteLater();
    }

    WindowMessageServer& m_server;
    UniqueFd m_fd; // closed after the notifier on it is gone
    QSocketNotifier m_notifier;
    QTimer m_lifetime;
    std::string m_buffer;
};

WindowMessageServer::WindowMessageServer(Handler handler, std::string socketPath)
    : m_handler(std::move(handler)), m_socketPath(std::move(socketPath)),
      m_context(std::make_unique<QObject>())
{
}

WindowMessageServer::~WindowMessageServer()
{
    // The connections and queued deliveries go with the context; the socket file is ours.
    m_context.reset();
    m_acceptor.reset();
    if (m_listening.valid()) {
        m_listening.reset();
        ::unlink(m_socketPath.c_str());
    }
}

std::unique_ptr<WindowMessageServer>
WindowMessageServer::listenForDrive(Handler handler, const std::filesystem::path& driveC,
                                    std::string* error)
{
    const auto socketPath = windowMessageSocketPath(driveC, error);
    if (!socketPath)
        return nullptr;
    return listen(std::move(handler), *socketPath, error);
}

std::unique_ptr<WindowMessageServer>
WindowMessageServer::listen(Handler handler, const std::string& socketPath, std::string* error)
{
    auto fail = [&](std::string reason) -> std::unique_ptr<WindowMessageServer> {
        if (error)
            *error = std::move(reason);
        return nullptr;
    };
    sockaddr_un address;
    if (!makeAddress(socketPath, address))
        return fail("percorso del socket non valido: " + socketPath);

    // Something already at the path: a live server keeps it; a socket nobody answers on was
    // left by an instance that ended without closing it and is replaced. Anything that is not
    // a socket is not ours to delete.
    if (windowMessageServerAnswers(socketPath))
        return fail("un'altra istanza riceve già i messaggi su " + socketPath);
    struct stat info;
    if (::lstat(socketPath.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode))
            return fail("il percorso esiste e non è un socket: " + socketPath);
        writeLogLine("socket abbandonato sostituito: " + socketPath);
        if (::unlink(socketPath.c_str()) != 0 && errno != ENOENT)
            return fail("impossibile rimuovere il socket abbandonato " + socketPath + ": " +
                        std::strerror(errno));
    }

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        return fail(std::string("impossibile creare il socket dei messaggi: ") +
                    std::strerror(errno));
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail("impossibile creare il socket " + socketPath + ": " + std::strerror(errno));
    // Readable and writable by the user alone, before anyone can connect (a socket that does
    // not listen yet refuses connections).
    if (::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd.get(), 32) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(socketPath.c_str());
        return fail("impossibile ricevere i messaggi su " + socketPath + ": " + reason);
    }

    std::unique_ptr<WindowMessageServer> server(
        new WindowMessageServer(std::move(handler), socketPath));
    server->m_listening = std::move(fd);
    server->m_acceptor =
        std::make_unique<QSocketNotifier>(server->m_listening.get(), QSocketNotifier::Read);
    QObject::connect(server->m_acceptor.get(), &QSocketNotifier::activated, server->m_context.get(),
                     [raw = server.get()] { raw->acceptAll(); });
    return server;
}

void WindowMessageServer::acceptAll()
{
    for (;;) {
        const int fd = ::accept4(m_listening.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // EAGAIN: none waiting; anything else (out of descriptors) waits for the next call.
            return;
        }
        new Client(*this, fd);
    }
}

void WindowMessageServer::deliver(const WindowMessage& message)
{
    // Queued on the server object: the handler runs from the event loop, after the socket's
    // signal has returned, and is dropped if the server is gone by then.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, message] {
            // The handler may destroy this server (the close message ends the program), so it
            // runs from a copy and nothing of the server is touched afterwards.
            const Handler handler = m_handler;
            try {
                handler(message);
            } catch (const std::exception& e) {
                writeLogLine("errore nella gestione del messaggio " + std::to_string(message.id) +
                             ": " + e.what());
            }
        },
        Qt::QueuedConnection);
}

} // namespace spoolar
