#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace spoolar {

// The wait for a print scheduler that is down or does not answer. Printer jobs are not tried
// while it lasts, except once the retry interval has passed; the interval starts short and
// doubles up to a ceiling, so a scheduler that is back is found soon and one that stays away
// costs one short try a minute. It also decides the log lines: one when the scheduler goes away,
// a reminder every few minutes while it stays away, one when it is back.
class SchedulerBackoff
{
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Duration = std::chrono::system_clock::duration;

    struct Intervals
    {
        Duration firstRetry = std::chrono::seconds(2);
        Duration longestRetry = std::chrono::seconds(60);
        Duration reminder = std::chrono::minutes(5);
    };

    SchedulerBackoff() = default;
    explicit SchedulerBackoff(Intervals intervals) : m_intervals(intervals) {}

    // The scheduler did not answer at `now`; the line to log, if any (UTF-8).
    std::optional<std::string> failed(TimePoint now, std::string_view reason);
    // The scheduler answered at `now`; the line to log when it had been away.
    std::optional<std::string> answered(TimePoint now);
    // Whether a job that needs the scheduler may be tried at `now`.
    bool mayTry(TimePoint now) const;
    bool waiting() const { return m_since.has_value(); }

private:
    Intervals m_intervals;
    std::optional<TimePoint> m_since; // when it went away
    TimePoint m_lastTry{};
    TimePoint m_lastLogged{};
    Duration m_retry{};
};

} // namespace spoolar
