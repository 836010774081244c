#pragma once
#include "platform/Clock.h"

#include <chrono>
#include <optional>
#include <string>

namespace spoolar {

// Decides which states of a remote server that keeps failing are worth a log line, so that a
// server that stays down for a day writes a few hundred lines instead of one per tick:
// - the first failure after a success (or at start);
// - a failure whose reason differs from the last one logged;
// - the same failure again once every `repeatEvery` while it lasts;
// - the first success after failures, with how long they lasted.
// Times come from the clock, so tests drive it with a fixed clock.
class RemoteFailureLog
{
public:
    static constexpr std::chrono::minutes kDefaultRepeat{5};

    explicit RemoteFailureLog(const IClock& clock,
                              std::chrono::system_clock::duration repeatEvery = kDefaultRepeat);

    // A failed attempt with its reason (Italian); the line to log, if any.
    std::optional<std::string> failed(const std::string& reason);
    // A successful attempt; the line to log when it ends a run of failures.
    std::optional<std::string> succeeded();

    bool failing() const { return m_failingSince.has_value(); }

private:
    const IClock& m_clock;
    std::chrono::system_clock::duration m_repeatEvery;
    std::optional<std::chrono::system_clock::time_point> m_failingSince;
    std::chrono::system_clock::time_point m_lastLogged;
    std::string m_lastReason;
    long m_failuresSinceLogged = 0;
};

} // namespace spoolar
