/*
 * Keeps a list of job identities compared by equality and adds each one at most once, reporting
 * whether it was new.
 */
#include "app/UnremovableJobs.h"

#include <algorithm>

namespace spoolar {

bool UnremovableJobs::remember(const JobIdentity& job)
{
    if (contains(job))
        return false;
    m_jobs.push_back(job);
    return true;
}

bool UnremovableJobs::contains(const JobIdentity& job) const
{
    return std::find(m_jobs.begin(), m_jobs.end(), job) != m_jobs.end();
}

} // namespace spoolar
