#pragma once
#include "platform/UniqueFd.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace spoolar {

class PathMapper;

// One spooler per spool folder: an exclusive lock (flock) on a file in C:\SPOOL\TMP, held for
// as long as the object lives. The kernel lets go of it when the process ends in any way, a
// SIGKILL included, so there is no stale state to clean and no process id to mistake. A
// Spoolar for another drive C locks another file and runs beside this one.
class SpoolFolderLock
{
public:
    enum class Outcome
    {
        Acquired,
        HeldByAnother, // another process holds the lock (and did not let go in time)
        Unavailable,   // no lock could be taken at all: the folder or file cannot be used
    };

    struct Attempt
    {
        Outcome outcome = Outcome::Unavailable;
        std::unique_ptr<SpoolFolderLock> lock; // with Acquired only
        std::string error;                     // Italian reason, with Unavailable only
    };

    // Name of the lock file; hidden, so listings of the folder pass over it.
    static constexpr std::string_view kFileName = ".spoolar.lock";

    // Locks C:\SPOOL\TMP of `paths`, creating the folder chain when it is missing. While
    // another process holds the lock, tries again until `patience` has passed.
    static Attempt acquire(const PathMapper& paths,
                           std::chrono::milliseconds patience = std::chrono::milliseconds(0));
    // The same on a host folder.
    static Attempt acquireIn(const std::filesystem::path& folder,
                             std::chrono::milliseconds patience = std::chrono::milliseconds(0));

    ~SpoolFolderLock();
    SpoolFolderLock(const SpoolFolderLock&) = delete;
    SpoolFolderLock& operator=(const SpoolFolderLock&) = delete;

    const std::filesystem::path& file() const { return m_file; }

private:
    SpoolFolderLock(UniqueFd fd, std::filesystem::path file);

    UniqueFd m_fd;
    std::filesystem::path m_file;
};

} // namespace spoolar
