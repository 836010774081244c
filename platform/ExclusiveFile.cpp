/*
 * Replaces a file through a hidden temporary file in the same folder. The temporary is created
 * exclusively under a random name and renamed over the target on commit. create picks the name and
 * sets the permissions; write keeps the first failure; commit syncs, closes and renames, or
 * removes the temporary on any error. The destructor removes anything that was not committed.
 * isTemporaryName recognises the names create builds.
 */
#include "platform/ExclusiveFile.h"
#include "platform/WriteFileAtomically.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace spoolar {

namespace {

constexpr std::string_view kSuffix = ".part";
constexpr std::size_t kRandomDigits = 16;
constexpr int kCreateAttempts = 16;

// Takes 64 random bits from getrandom, or from two draws of random_device when getrandom fails or
// returns fewer bytes. It prints them as 16 zero-padded lowercase hex digits, which is the form
// isTemporaryName checks.
std::string randomHex()
{
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
        std::random_device device;
        value = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }
    char text[kRandomDigits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The permissions a new file for `target` gets before its first byte.
bool applyAccess(int fd, const fs::path& target, FileAccess access)
{
    // fchmod sets the mode exactly, whatever the umask removed from the mode open used.
    if (access == FileAccess::OwnerOnly)
        return ::fchmod(fd, 0600) == 0;
    struct stat replaced
    {
    };
    // Otherwise the file copies the permission bits of the regular file it will replace. When
    // there is none, or fchmod fails, it keeps the mode from open (0666 less the umask) and still
    // succeeds.
    if (::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode))
        ::fchmod(fd, replaced.st_mode & 07777);
    return true;
}

} // namespace

std::optional<ExclusiveFile> ExclusiveFile::create(const fs::path& target, FileAccess access)
{
    const mode_t createMode = access == FileAccess::OwnerOnly ? 0600 : 0666;
    const fs::path folder = target.parent_path();
    // For example, the target "/x/a.txt" gives "/x/.a.txt.<16 hex digits>.part". O_EXCL turns a
    // name collision into EEXIST, which retries with new digits up to 16 times. Any other open
    // error ends the call at once, leaving open's errno.
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string name(1, '.');
        name += target.filename().string();
        name += '.';
        name += randomHex();
        name += kSuffix;
        fs::path temporary = folder / name;
        UniqueFd fd(::open(temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                           createMode));
        if (fd) {
            if (!applyAccess(fd.get(), target, access)) {
                // Saved so that unlink cannot overwrite the fchmod error the caller reads.
                const int error = errno;
                ::unlink(temporary.c_str());
                errno = error;
                return std::nullopt;
            }
            return ExclusiveFile(std::move(fd), std::move(temporary), target);
        }
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

ExclusiveFile::ExclusiveFile(UniqueFd fd, fs::path temporary, fs::path target)
    : m_fd(std::move(fd)), m_temporary(std::move(temporary)), m_target(std::move(target))
{
}

// The source's path is cleared so that its destructor does not unlink the file this object now
// owns.
ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : m_fd(std::move(other.m_fd)), m_temporary(std::move(other.m_temporary)),
      m_target(std::move(other.m_target)), m_writeError(other.m_writeError)
{
    other.m_temporary.clear();
}

ExclusiveFile::~ExclusiveFile()
{
    discard();
}

void ExclusiveFile::discard()
{
    m_fd.reset();
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

// Loops until every byte is taken and retries on EINTR. After the first failure it refuses all
// further bytes, and commit returns the stored error.
bool ExclusiveFile::write(std::string_view bytes)
{
    if (!m_fd || m_writeError != 0)
        return false;
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing without an error is a full device all the same.
            m_writeError = n < 0 ? errno : ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Returns 0 or an errno value, and EBADF when there is no open file. fsync runs before close and
// rename so the data is on disk before the new name shows it. A failing close also counts as an
// error. On any error the temporary is removed and the target is left untouched.
int ExclusiveFile::commit(Durability durability)
{
    if (!m_fd) {
        discard();
        return EBADF;
    }
    int error = m_writeError;
    if (error == 0 && durability == Durability::Synced && ::fsync(m_fd.get()) != 0)
        error = errno;
    if (!m_fd.close() && error == 0)
        error = errno;
    if (error == 0 && ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        discard();
        return error;
    }
    // Cleared so that the destructor leaves the renamed file alone. The folder sync below makes
    // the rename itself durable, and its result is not checked.
    m_temporary.clear();
    if (durability == Durability::Synced)
        syncFolder(m_target.parent_path());
    return 0;
}

bool ExclusiveFile::isTemporaryName(std::string_view name)
{
    // The length check keeps the indexing below in range. It needs a leading dot, a dot before the
    // digits, 16 digits and the suffix.
    if (name.size() < 1 + 1 + kRandomDigits + kSuffix.size() || name.front() != '.' ||
        !name.ends_with(kSuffix))
        return false;
    const std::string_view random =
        name.substr(name.size() - kSuffix.size() - kRandomDigits, kRandomDigits);
    if (name[name.size() - kSuffix.size() - kRandomDigits - 1] != '.')
        return false;
    // Only lowercase hex digits are accepted, as %016llx writes them.
    for (const char c : random)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace spoolar
