#pragma once
#include "app/SpoolFolder.h"

#include <vector>

namespace spoolar {

// Jobs whose output was made but whose files could not be removed (a read-only spool folder,
// files that are not ours to delete): remembered by settings path, size and time stamp for the
// life of the program, so that each is output once and not again at every tick. A job written
// anew under the same name is a different job.
class UnremovableJobs
{
public:
    // True the first time the job is remembered (the caller logs it once).
    bool remember(const JobIdentity& job);
    bool contains(const JobIdentity& job) const;

private:
    std::vector<JobIdentity> m_jobs;
};

} // namespace spoolar
