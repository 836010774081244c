#pragma once
#include "app/SpoolFolder.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace spoolar {

class PathMapper;

// The journal of jobs whose output is made but whose files may not be removed yet: one small
// marker file per job in C:\SPOOL\TMP\finished, written and synced after the output and before
// the files go. A program stopped between the two steps finds the marker at its next start and
// only removes the files instead of making the output a second time. A marker names the job by
// its settings path and the size and time stamp of its settings and data file, so a new job
// under the same name is never mistaken for it.
class FinishedJobs
{
public:
    // Which journal: jobs whose output is made, or jobs whose PDF is being written (the marker
    // is written before the engine starts, so its time stamp is older than the PDF's).
    enum class Journal
    {
        Finished,
        Started,
    };

    explicit FinishedJobs(const PathMapper& paths, Journal journal = Journal::Finished);

    // False when the marker cannot be written (the journal is then no help for this job).
    bool record(const JobIdentity& job) const;
    bool contains(const JobIdentity& job) const;
    void forget(const std::string& settingsPath) const;
    // Every marker that can be read.
    std::vector<JobIdentity> entries() const;
    // When the job's marker was written; nothing when there is none.
    std::optional<std::filesystem::file_time_type> recordedAt(const JobIdentity& job) const;

private:
    std::filesystem::path markerOf(const std::string& settingsPath) const;

    std::filesystem::path m_folder;
};

} // namespace spoolar
