#include "app/DataFileWatch.h"

namespace spoolar {

namespace {
// A data file written more recently than this may still grow.
constexpr std::chrono::seconds kQuietTime{1};
// A job not looked at for this long has gone (removed, taken, withdrawn).
constexpr std::chrono::minutes kForgetAfter{10};
} // namespace

bool DataFileWatch::complete(const SpoolJob& job, const DataFileLook& look, Clock::time_point now)
{
    forgetOld(now);
    // The mark of a fetch holds for this look only: a later job under the same name is another
    // job, whose producer may still be writing.
    const bool fetchedWhole = m_whole.erase(job.settingsPath) > 0;
    // A missing data file or one that is no plain file is not waited for: the job goes on to
    // its preparation, which refuses it.
    if (look.kind != DataFileLook::Kind::Regular) {
        m_seen.erase(job.settingsPath);
        return true;
    }
    const auto previous = m_seen.find(job.settingsPath);
    const bool seenSame = previous != m_seen.end() && previous->second.size == look.size &&
                          previous->second.written == look.written;
    const bool quiet = fetchedWhole || now - look.written >= kQuietTime;
    if (!look.heldByWriter && (seenSame || (previous == m_seen.end() && quiet))) {
        m_seen.erase(job.settingsPath);
        return true;
    }
    m_seen[job.settingsPath] = Seen{look.size, look.written, now};
    return false;
}

void DataFileWatch::lookedAt(const std::string& settingsPath, const DataFileLook& look,
                             Clock::time_point now)
{
    if (look.kind == DataFileLook::Kind::Regular)
        m_seen[settingsPath] = Seen{look.size, look.written, now};
}

void DataFileWatch::forgetOld(Clock::time_point now)
{
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        if (now - it->second.lookedAt > kForgetAfter)
            it = m_seen.erase(it);
        else
            ++it;
    }
}

} // namespace spoolar
