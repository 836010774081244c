/*
 * Writes a file whole through ExclusiveFile (create, write, commit with the chosen durability),
 * and makes a folder's entries durable so that a rename inside it reaches the disk.
 */
#include "platform/WriteFileAtomically.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace spoolar {

int writeFileAtomically(const std::filesystem::path& target, std::string_view content,
                        FileAccess access, Durability durability)
{
    // Cleared first so a stale errno is not reported; EIO is returned when create fails without
    // setting one.
    errno = 0;
    std::optional<ExclusiveFile> file = ExclusiveFile::create(target, access);
    if (!file)
        return errno != 0 ? errno : EIO;
    file->write(content);
    return file->commit(durability);
}

void syncFolder(const std::filesystem::path& folder)
{
    const UniqueFd fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.get());
}

} // namespace spoolar
