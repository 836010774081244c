#pragma once
#include "app/SpoolFolder.h"

#include <chrono>
#include <map>
#include <set>
#include <string>

namespace spoolar {

// Decides whether a waiting job's data file is complete: nobody holds it open for writing,
// and its size and time stamp are the same at two looks. The first look settles a file that
// was last written more than a second ago at once, so that only a job whose producer may
// still be writing waits one tick.
class DataFileWatch
{
public:
    using Clock = std::chrono::system_clock;

    bool complete(const SpoolJob& job, const DataFileLook& look, Clock::time_point now);
    // A look at the data file of the job with this settings path outside a tick, the moment its
    // writer closed it: the first of the two looks that find it complete.
    void lookedAt(const std::string& settingsPath, const DataFileLook& look, Clock::time_point now);
    // A job this program wrote itself (a remote fetch, renamed into place when whole): taken
    // at its next look unless somebody else has its files open.
    void writtenWhole(const std::string& settingsPath) { m_whole.insert(settingsPath); }

private:
    struct Seen
    {
        std::uintmax_t size = 0;
        Clock::time_point written{};
        Clock::time_point lookedAt{};
    };
    void forgetOld(Clock::time_point now);

    std::map<std::string, Seen> m_seen; // by settings path
    std::set<std::string> m_whole;
};

} // namespace spoolar
