#include "platform/ExclusiveFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/random.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace spoolar {

namespace {

constexpr std::string_view kSuffix = ".part";
constexpr std::size_t kRandomDigits = 16;
constexpr int kCreateAttempts = 16;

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

// The folder's entry made durable (a rename is only safe once its folder is synced).
void syncFolder(const fs::path& folder)
{
    const UniqueFd fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.get());
}

} // namespace

std::optional<ExclusiveFile> ExclusiveFile::create(const fs::path& target)
{
    const fs::path folder = target.parent_path();
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string name(1, '.');
        name += target.filename().string();
        name += '.';
        name += randomHex();
        name += kSuffix;
        fs::path temporary = folder / name;
        UniqueFd fd(::open(temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
        if (fd)
            return ExclusiveFile(std::move(fd), std::move(temporary), target);
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

ExclusiveFile::ExclusiveFile(UniqueFd fd, fs::path temporary, fs::path target)
    : m_fd(std::move(fd)), m_temporary(std::move(temporary)), m_target(std::move(target))
{
}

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

int ExclusiveFile::commit()
{
    if (!m_fd) {
        discard();
        return EBADF;
    }
    int error = m_writeError;
    if (error == 0 && ::fsync(m_fd.get()) != 0)
        error = errno;
    if (!m_fd.close() && error == 0)
        error = errno;
    if (error == 0 && ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        discard();
        return error;
    }
    m_temporary.clear();
    syncFolder(m_target.parent_path());
    return 0;
}

bool ExclusiveFile::isTemporaryName(std::string_view name)
{
    if (name.size() < 1 + 1 + kRandomDigits + kSuffix.size() || name.front() != '.' ||
        !name.ends_with(kSuffix))
        return false;
    const std::string_view random =
        name.substr(name.size() - kSuffix.size() - kRandomDigits, kRandomDigits);
    if (name[name.size() - kSuffix.size() - kRandomDigits - 1] != '.')
        return false;
    for (const char c : random)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

int writeFileExclusively(const fs::path& target, std::string_view content)
{
    std::optional<ExclusiveFile> file = ExclusiveFile::create(target);
    if (!file)
        return errno != 0 ? errno : EIO;
    file->write(content);
    return file->commit();
}

} // namespace spoolar
