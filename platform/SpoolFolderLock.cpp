#include "platform/SpoolFolderLock.h"

#include "platform/SpoolPaths.h"
#include "platform/WinPath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace spoolar {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kRetryInterval = std::chrono::milliseconds(50);
// Times the lock file may be found replaced under its name before giving up.
constexpr int kReplacedFileRetries = 5;

std::string reason(int error)
{
    return std::strerror(error);
}

// Opens (creating it when missing) the lock file as a plain regular file: a symbolic link is
// not followed, and a FIFO or device planted under the name is neither waited on nor used.
// A file that another user made (an elevated copy of the program) may be readable only; a
// lock needs no write access, except over NFS, hence the read-write attempt first.
UniqueFd openLockFile(const fs::path& file, std::string& error)
{
    constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | flags, 0644));
    if (!fd && (errno == EACCES || errno == EROFS))
        fd.reset(::open(file.c_str(), O_RDONLY | flags));
    if (!fd) {
        error =
            errno == ELOOP
                ? "il file di blocco " + file.string() + " è un collegamento simbolico"
                : "impossibile aprire il file di blocco " + file.string() + ": " + reason(errno);
        return {};
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "il file di blocco " + file.string() + " non è un file regolare";
        return {};
    }
    return fd;
}

// Whether the name still leads to the file the descriptor holds: a lock on a file that was
// removed or replaced in the meantime would exclude nobody.
bool stillUnderItsName(int fd, const fs::path& file)
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::lstat(file.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

SpoolFolderLock::SpoolFolderLock(UniqueFd fd, fs::path file)
    : m_fd(std::move(fd)), m_file(std::move(file))
{
}

// Closing the last descriptor of the open file releases the lock. The file stays: removing
// it would let a process that opened it a moment ago lock a name nobody else sees.
SpoolFolderLock::~SpoolFolderLock() = default;

SpoolFolderLock::Attempt SpoolFolderLock::acquire(const PathMapper& paths,
                                                  std::chrono::milliseconds patience)
{
    return acquireIn(paths.toHost(spool::kTmpFolder), patience);
}

SpoolFolderLock::Attempt SpoolFolderLock::acquireIn(const fs::path& folder,
                                                    std::chrono::milliseconds patience)
{
    Attempt attempt;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        attempt.error = "impossibile creare la cartella " + folder.string() + ": " + ec.message();
        return attempt;
    }
    const fs::path file = folder / kFileName;
    const auto deadline = Clock::now() + patience;
    int replaced = 0;
    while (true) {
        UniqueFd fd = openLockFile(file, attempt.error);
        if (!fd)
            return attempt;
        int rc;
        do {
            rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        const int lockError = errno;
        if (rc == 0 && stillUnderItsName(fd.get(), file)) {
            attempt.outcome = Outcome::Acquired;
            attempt.lock.reset(new SpoolFolderLock(std::move(fd), file));
            return attempt;
        }
        fd.reset();
        if (rc == 0) {
            if (++replaced > kReplacedFileRetries) {
                attempt.error = "il file di blocco " + file.string() + " cambia di continuo";
                return attempt;
            }
            continue;
        }
        if (lockError != EWOULDBLOCK) {
            attempt.error = "impossibile bloccare " + file.string() + ": " + reason(lockError);
            return attempt;
        }
        if (Clock::now() >= deadline) {
            attempt.outcome = Outcome::HeldByAnother;
            return attempt;
        }
        std::this_thread::sleep_for(kRetryInterval);
    }
}

} // namespace spoolar
