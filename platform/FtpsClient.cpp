/*
 * Implements the FTPS client over libcurl, which is reached through the libcurl() accessor. Every
 * public call first runs prepare(): it checks the names, clears the options left by the previous
 * call on the one shared easy handle and builds the URL. It then sets TLS, login, time-outs and
 * buffers. The call adds its own options, and perform() turns the result code into an
 * FtpsErrorKind with an Italian message. Because the handle lives as long as the client, the
 * connection can be reused across calls. Downloads stream into a PartFile that is committed only
 * when both the transfer and the local writes succeeded.
 */
#include "platform/FtpsClient.h"
#include "platform/CurlLibrary.h"
#include "platform/UniqueFd.h"
#include "platform/WriteFileAtomically.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace spoolar {

namespace {

// Used for three limits: the kernel send and receive buffers of each socket, libcurl's download
// buffer and its upload buffer.
constexpr long bufferSize = 65536;

// libcurl's process-wide set-up, done once before the first handle and undone at exit; not
// ready when libcurl cannot be loaded.
struct CurlGlobal
{
    // Ready only when the library loaded and its global set-up succeeded, so cleanup runs only
    // after a successful set-up.
    CurlGlobal() { ok = libcurlLoaded() && libcurl().global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }
    ~CurlGlobal()
    {
        if (ok)
            libcurl().global_cleanup();
    }
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
    bool ok = false;
};

bool curlReady()
{
    // A function-local static, so it is built on the first call (C++ makes that initialisation
    // thread-safe) and torn down at program exit.
    static CurlGlobal global;
    return global.ok;
}

// A name or folder goes into FTP commands: no line breaks or other control characters.
bool sendable(std::string_view text)
{
    // Only ASCII control bytes are refused, because a CR or LF would end the FTP command early;
    // bytes of 0x80 and above pass, so UTF-8 names are accepted.
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return false;
    }
    return true;
}

// Names go bare into DELE, RNFR and RNTO after the client has entered the folder, so a slash, "."
// or ".." would reach a different place than the given folder.
bool validFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && sendable(name);
}

std::string escaped(CURL* curl, std::string_view text)
{
    // Percent-encodes the text, so "a b.pdf" becomes "a%20b.pdf". The result is copied before
    // libcurl's buffer is freed, and an allocation failure gives an empty string.
    char* e = libcurl().easy_escape(curl, text.data(), static_cast<int>(text.size()));
    if (!e)
        return {};
    std::string result(e);
    libcurl().free(e);
    return result;
}

// libcurl calls this for each socket it opens, both control and data. A failing setsockopt is
// ignored and the connection goes on with the system's sizes.
int setSocketBuffers(void*, curl_socket_t fd, curlsocktype)
{
    const int size = static_cast<int>(bufferSize);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return CURL_SOCKOPT_OK;
}

// Returning the full byte count tells libcurl that everything was consumed; any other count would
// abort the transfer.
size_t appendToString(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The local side of a download: a new hidden file beside the target, removed again unless it
// was renamed onto the target.
class PartFile
{
public:
    // For target "/spool/a.pdf", process 4321 and counter 0, the name is
    // "/spool/.a.pdf.4321.0.part". The process-wide counter keeps threads apart, and O_EXCL never
    // reuses an existing file. Only EEXIST leads to another try, up to 100 in all; any other error
    // stops at once.
    explicit PartFile(const std::filesystem::path& target) : m_target(target)
    {
        static std::atomic<unsigned> counter{0};
        const std::filesystem::path dir = target.parent_path();
        for (int attempt = 0; attempt < 100 && !m_fd; ++attempt) {
            m_path = dir / ("." + target.filename().string() + "." + std::to_string(getpid()) +
                            "." + std::to_string(counter++) + ".part");
            m_fd.reset(::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            m_error = m_fd ? 0 : errno;
            if (!m_fd && m_error != EEXIST)
                break;
        }
        // Only a file this object created is ever unlinked by the destructor.
        m_created = m_fd.valid();
    }
    ~PartFile()
    {
        m_fd.reset();
        if (m_created && !m_committed)
            ::unlink(m_path.c_str());
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool isOpen() const { return m_fd.valid(); }
    // What went wrong with the file system, for the message.
    std::string error() const { return std::strerror(m_error); }

    // Loops over short writes and retries on EINTR. m_failed lets download() tell a local disk
    // failure from a network failure, since both make libcurl stop with an error.
    bool write(const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::write(m_fd.get(), data, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                m_error = errno;
                m_failed = true;
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    bool failed() const { return m_failed; }

    // Flushes the bytes to disk, renames the file onto the target and flushes the folder, so
    // that after a crash the target is either the old file or the whole new one.
    bool commit()
    {
        // fsync comes before rename so the target never names data that is not yet on disk. The
        // close result is checked because close can report a late write error. m_committed is set
        // right after the rename, so the destructor leaves the target alone. The folder sync
        // result does not change the outcome, because the rename has already taken place.
        if (!m_fd || ::fsync(m_fd.get()) != 0)
            return fail();
        if (!m_fd.close() || ::rename(m_path.c_str(), m_target.c_str()) != 0)
            return fail();
        m_committed = true;
        const std::filesystem::path dir =
            m_target.has_parent_path() ? m_target.parent_path() : std::filesystem::path(".");
        syncFolder(dir);
        return true;
    }

private:
    bool fail()
    {
        m_error = errno;
        return false;
    }

    std::filesystem::path m_target;
    std::filesystem::path m_path;
    UniqueFd m_fd;
    int m_error = 0;
    bool m_created = false;
    bool m_failed = false;
    bool m_committed = false;
};

FtpsStatus invalidName(std::string_view name)
{
    return {FtpsErrorKind::InvalidName,
            "Nome di file remoto non valido: \"" + std::string(name) + "\""};
}

// Returning 0 makes libcurl abort the transfer with a write error.
size_t writeToPartFile(char* data, size_t size, size_t count, void* user)
{
    auto* file = static_cast<PartFile*>(user);
    return file->write(data, size * count) ? size * count : 0;
}

} // namespace

// curl is null when libcurl is not ready, and prepare() reports that. error receives libcurl's own
// text for a failure and is emptied before each call.
struct FtpsClient::Handle
{
    Handle() : curl(curlReady() ? libcurl().easy_init() : nullptr) {}
    ~Handle()
    {
        if (curl)
            libcurl().easy_cleanup(curl);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    CURL* curl;
    char error[CURL_ERROR_SIZE] = {};
};

FtpsClient::FtpsClient(FtpsSettings settings)
    : m_settings(std::move(settings)), m_handle(std::make_unique<Handle>())
{
}

// Defined here, where Handle is a complete type, so the unique_ptr can destroy it.
FtpsClient::~FtpsClient() = default;

std::string FtpsClient::serverName() const
{
    return m_settings.host + ":" + std::to_string(m_settings.port);
}

std::string FtpsClient::url(std::string_view folder, std::string_view name) const
{
    CURL* curl = m_handle->curl;
    std::string host = m_settings.host;
    if (host.find(':') != std::string::npos && host.front() != '[')
        host = "[" + host + "]";
    std::string u = "ftp://" + host + ":" + std::to_string(m_settings.port) + "/";
    // A leading slash makes the folder absolute on the server (the first segment "%2F"),
    // otherwise it is taken from the login folder.
    if (!folder.empty() && folder.front() == '/')
        u += "%2F";
    size_t start = 0;
    while (start <= folder.size()) {
        size_t end = folder.find('/', start);
        if (end == std::string_view::npos)
            end = folder.size();
        if (end > start)
            u += escaped(curl, folder.substr(start, end - start)) + "/";
        start = end + 1;
    }
    if (!name.empty())
        u += escaped(curl, name);
    return u;
}

// The names are checked before the reset, so a refused call leaves the handle as it was. A missing
// handle reports libcurlError() when the library did not load; otherwise it names libcurl, because
// global set-up or easy_init failed.
FtpsStatus FtpsClient::prepare(std::string_view folder, std::string_view name)
{
    CURL* curl = m_handle->curl;
    if (!curl)
        return {FtpsErrorKind::Transfer,
                "Il client FTP non è disponibile (" +
                    (libcurlLoaded() ? std::string("libcurl") : libcurlError()) + ")"};
    if (!sendable(folder))
        return {FtpsErrorKind::InvalidName,
                "Nome di cartella remota non valido: \"" + std::string(folder) + "\""};
    if (!sendable(name))
        return invalidName(name);
    // Options of the previous call go; the open connection stays for reuse.
    libcurl().easy_reset(curl);
    m_handle->error[0] = '\0';
    const std::string address = url(folder, name);
    const long seconds = static_cast<long>(m_settings.timeout.count());
    const auto setopt = libcurl().easy_setopt;

    setopt(curl, CURLOPT_URL, address.c_str());
    setopt(curl, CURLOPT_ERRORBUFFER, m_handle->error);
    // Keeps libcurl from using signals for its time-outs, which a program with several threads
    // needs.
    setopt(curl, CURLOPT_NOSIGNAL, 1L);
    setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    // Explicit TLS: AUTH TLS on the plain port, required for the control connection (user name,
    // password, commands); the data channel stays clear, which libcurl asks for with PROT C.
    setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_CONTROL));
    setopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    // Peer verification checks both the certificate chain (1) and the host name (2); None turns
    // both checks off.
    setopt(curl, CURLOPT_SSL_VERIFYPEER, m_settings.verify == TlsVerify::Peer ? 1L : 0L);
    setopt(curl, CURLOPT_SSL_VERIFYHOST, m_settings.verify == TlsVerify::Peer ? 2L : 0L);
    if (!m_settings.caFile.empty())
        setopt(curl, CURLOPT_CAINFO, m_settings.caFile.c_str());
    setopt(curl, CURLOPT_USERNAME, m_settings.user.c_str());
    setopt(curl, CURLOPT_PASSWORD, m_settings.password.c_str());
    // libcurl sends one CWD to the whole folder path. remove() and rename() rely on this, because
    // their post-commands use bare names inside that folder.
    setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    if (m_settings.mode == FtpMode::Active)
        setopt(curl, CURLOPT_FTPPORT, "-");
    setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    // The time-out bounds every wait: connecting, each answer of the server, the server
    // connecting back in active mode, and a transfer that stops moving.
    setopt(curl, CURLOPT_CONNECTTIMEOUT, seconds);
    setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
    // This option takes milliseconds, so a 15-second time-out becomes 15000.
    setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, seconds * 1000);
    // Fewer than 1 byte per second, averaged over the time-out, counts as a stalled transfer and
    // aborts it.
    setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);
    setopt(curl, CURLOPT_BUFFERSIZE, bufferSize);
    setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, bufferSize);
    setopt(curl, CURLOPT_SOCKOPTFUNCTION, setSocketBuffers);
    return {};
}

// what is the file or folder name shown in the message. The detail prefers libcurl's error buffer
// over the generic text for the code. CURLE_QUOTE_ERROR comes from the post-commands, so command
// decides between a refused rename and a refused delete.
FtpsStatus FtpsClient::perform(std::string_view what, Command command)
{
    CURL* curl = m_handle->curl;
    const CURLcode code = libcurl().easy_perform(curl);
    if (code == CURLE_OK)
        return {};
    const std::string detail =
        " (" + std::string(m_handle->error[0] ? m_handle->error : libcurl().easy_strerror(code)) +
        ")";
    const std::string server = serverName();
    const std::string quoted = "\"" + std::string(what) + "\"";
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
        return {FtpsErrorKind::Unreachable,
                "Il server FTP " + server + " non è raggiungibile" + detail};
    case CURLE_OPERATION_TIMEDOUT:
        return {FtpsErrorKind::Unreachable, "Il server FTP " + server + " non risponde" + detail};
    case CURLE_USE_SSL_FAILED:
        return {FtpsErrorKind::Tls,
                "Il server FTP " + server + " non accetta connessioni protette (TLS)" + detail};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
        return {FtpsErrorKind::Tls,
                "Connessione protetta con il server FTP " + server + " non riuscita" + detail};
    case CURLE_LOGIN_DENIED:
        return {FtpsErrorKind::Login, "Accesso al server FTP " + server + " rifiutato" + detail};
    case CURLE_REMOTE_ACCESS_DENIED:
        return {FtpsErrorKind::Folder, "Cartella remota " + quoted + " non accessibile" + detail};
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
        return {FtpsErrorKind::NotFound, "File remoto " + quoted + " non trovato" + detail};
    case CURLE_QUOTE_ERROR:
        if (command == Command::Rename)
            return {FtpsErrorKind::RenameRefused,
                    "Impossibile rinominare il file remoto " + quoted + detail};
        return {FtpsErrorKind::DeleteRefused,
                "Impossibile cancellare il file remoto " + quoted + detail};
    default:
        return {FtpsErrorKind::Transfer,
                "Errore di comunicazione con il server FTP " + server + detail};
    }
}

// With NOBODY on a folder URL, libcurl connects, logs in and changes folder, but transfers
// nothing.
FtpsStatus FtpsClient::open(std::string_view folder)
{
    if (FtpsStatus status = prepare(folder, {}); !status.ok())
        return status;
    libcurl().easy_setopt(m_handle->curl, CURLOPT_NOBODY, 1L);
    return perform(folder);
}

FtpsListing FtpsClient::listNames(std::string_view folder)
{
    FtpsListing listing;
    listing.status = prepare(folder, {});
    if (!listing.status.ok())
        return listing;
    std::string text;
    // DIRLISTONLY makes libcurl send NLST, and the whole answer is gathered into text before it is
    // split.
    libcurl().easy_setopt(m_handle->curl, CURLOPT_DIRLISTONLY, 1L);
    libcurl().easy_setopt(m_handle->curl, CURLOPT_WRITEFUNCTION, appendToString);
    libcurl().easy_setopt(m_handle->curl, CURLOPT_WRITEDATA, &text);
    listing.status = perform(folder);
    if (!listing.status.ok())
        return listing;
    // Splits on LF and drops a trailing CR. A last line with no newline is still taken. The line
    // "spool/a.pdf\r" yields "a.pdf"; empty lines, "." and ".." are dropped.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Some servers answer NLST with paths; only the name counts.
        const size_t slash = line.find_last_of('/');
        if (slash != std::string::npos)
            line.erase(0, slash + 1);
        if (!line.empty() && line != "." && line != "..")
            listing.names.push_back(std::move(line));
    }
    return listing;
}

FtpsStatus FtpsClient::download(std::string_view folder, std::string_view name,
                                const std::filesystem::path& target)
{
    if (!validFileName(name))
        return invalidName(name);
    if (FtpsStatus status = prepare(folder, name); !status.ok())
        return status;
    const std::string localError = "Impossibile scrivere il file " + target.string();
    // Created only after prepare() succeeded, so an unusable client leaves no temporary file. Any
    // early return from here on lets the destructor remove it. part must outlive perform(),
    // because WRITEDATA points at it.
    PartFile part(target);
    if (!part.isOpen())
        return {FtpsErrorKind::LocalFile, localError + " (" + part.error() + ")"};
    libcurl().easy_setopt(m_handle->curl, CURLOPT_WRITEFUNCTION, writeToPartFile);
    libcurl().easy_setopt(m_handle->curl, CURLOPT_WRITEDATA, &part);
    FtpsStatus status = perform(name);
    // Checked before status: a local write failure also makes libcurl fail, and the local message
    // says more.
    if (part.failed())
        return {FtpsErrorKind::LocalFile, localError + " (" + part.error() + ")"};
    if (!status.ok())
        return status;
    if (!part.commit())
        return {FtpsErrorKind::LocalFile, localError + " (" + part.error() + ")"};
    return {};
}

FtpsStatus FtpsClient::remove(std::string_view folder, std::string_view name)
{
    if (!validFileName(name))
        return invalidName(name);
    if (FtpsStatus status = prepare(folder, {}); !status.ok())
        return status;
    // DELE after entering the folder, on a request that transfers nothing.
    const std::string command = "DELE " + std::string(name);
    curl_slist* commands = libcurl().slist_append(nullptr, command.c_str());
    // slist_append returns null when it cannot allocate.
    if (!commands)
        return {FtpsErrorKind::Transfer, "Memoria insufficiente"};
    libcurl().easy_setopt(m_handle->curl, CURLOPT_NOBODY, 1L);
    libcurl().easy_setopt(m_handle->curl, CURLOPT_POSTQUOTE, commands);
    FtpsStatus status = perform(name, Command::Delete);
    // The list must outlive the transfer only; the next prepare() resets the option.
    libcurl().easy_setopt(m_handle->curl, CURLOPT_POSTQUOTE, nullptr);
    libcurl().slist_free_all(commands);
    return status;
}

FtpsStatus FtpsClient::rename(std::string_view folder, std::string_view from, std::string_view to)
{
    if (!validFileName(from))
        return invalidName(from);
    if (!validFileName(to))
        return invalidName(to);
    if (FtpsStatus status = prepare(folder, {}); !status.ok())
        return status;
    const std::string rnfr = "RNFR " + std::string(from);
    const std::string rnto = "RNTO " + std::string(to);
    curl_slist* commands = libcurl().slist_append(nullptr, rnfr.c_str());
    // The second append runs only if the first succeeded, so a failure frees just the first node.
    // The list order makes RNFR go before RNTO.
    curl_slist* both = commands ? libcurl().slist_append(commands, rnto.c_str()) : nullptr;
    if (!both) {
        libcurl().slist_free_all(commands);
        return {FtpsErrorKind::Transfer, "Memoria insufficiente"};
    }
    libcurl().easy_setopt(m_handle->curl, CURLOPT_NOBODY, 1L);
    libcurl().easy_setopt(m_handle->curl, CURLOPT_POSTQUOTE, both);
    FtpsStatus status = perform(from, Command::Rename);
    libcurl().easy_setopt(m_handle->curl, CURLOPT_POSTQUOTE, nullptr);
    libcurl().slist_free_all(both);
    return status;
}

std::optional<std::string> FtpsClient::partialDownloadTarget(std::string_view fileName)
{
    // "." target "." digits "." digits ".part", as PartFile names it.
    constexpr std::string_view suffix = ".part";
    // The minimum length is 11: the leading dot, a one-character name, ".d.d" and ".part". Trace:
    // ".report.pdf.1234.7.part" gives rest "report.pdf.1234.7". Removing "7" and then "1234" from
    // the right leaves "report.pdf", so dots inside the target name survive.
    if (fileName.size() < 1 + 1 + 4 + suffix.size() || fileName.front() != '.' ||
        !fileName.ends_with(suffix))
        return std::nullopt;
    std::string_view rest = fileName.substr(1, fileName.size() - 1 - suffix.size());
    for (int field = 0; field < 2; ++field) {
        const size_t dot = rest.find_last_of('.');
        // An empty digit field, as in "a..7", or a name with too few dots, is refused.
        if (dot == std::string_view::npos || dot + 1 == rest.size())
            return std::nullopt;
        for (const char c : rest.substr(dot + 1))
            if (c < '0' || c > '9')
                return std::nullopt;
        rest = rest.substr(0, dot);
    }
    if (rest.empty())
        return std::nullopt;
    return std::string(rest);
}

} // namespace spoolar
