#pragma once
#include "platform/UniqueFd.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace spoolar {

// Who may read a file written through ExclusiveFile.
enum class FileAccess
{
    AsReplaced, // as the file it replaces was; a new file: 0666 less the umask
    OwnerOnly,  // 0600 from the first byte written, for files holding secrets
};

// Whether a committed file waits until it is on the disk. Output whose input is then removed
// (a spooled job's PDF) must survive a power cut, so it is synced; a file that can simply be
// made again (a conversion from the command line, which keeps its input) need not wait for the
// disk. Either way the file appears whole or not at all.
enum class Durability
{
    Synced,    // fsync of the file before the rename and of the folder after it
    CacheOnly, // the rename alone: complete for every reader, on the disk when the system writes
};

// A file written under a fresh hidden name beside its target and renamed into place only when
// every byte is on disk. The temporary name is random and created with O_CREAT|O_EXCL|O_NOFOLLOW,
// so a name (or symbolic link) planted in the folder is never written through. Every write,
// the fsync and the close are checked; a file that is not committed is removed again.
class ExclusiveFile
{
public:
    // ".<target name>.<random>.part" beside `target`, with the permissions `access` asks for.
    // Nothing when it cannot be created (errno tells why).
    static std::optional<ExclusiveFile> create(const std::filesystem::path& target,
                                               FileAccess access = FileAccess::AsReplaced);

    ExclusiveFile(ExclusiveFile&& other) noexcept;
    ExclusiveFile& operator=(ExclusiveFile&&) = delete;
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;
    ~ExclusiveFile();

    // Appends all of `bytes`; false on a short or failed write (then commit() fails too).
    bool write(std::string_view bytes);
    // fsync, close, rename onto the target (replacing it; a link there is replaced, not
    // followed) and fsync of the folder; without the two fsyncs for CacheOnly. 0 on success,
    // else the errno of the failing step; the temporary file is gone either way.
    int commit(Durability durability = Durability::Synced);

    const std::filesystem::path& temporaryPath() const { return m_temporary; }
    // The errno of the first failed write, 0 while all went well.
    int writeError() const { return m_writeError; }

    // True for the names create() gives, so that what a killed process left can be found.
    static bool isTemporaryName(std::string_view fileName);

private:
    ExclusiveFile(UniqueFd fd, std::filesystem::path temporary, std::filesystem::path target);
    void discard();

    UniqueFd m_fd;
    std::filesystem::path m_temporary;
    std::filesystem::path m_target;
    int m_writeError = 0;
};

} // namespace spoolar
