/*
 * Implements the log decisions of RemoteFailureLog. failed() compares each reason with the last
 * one logged and the time since the last line; succeeded() closes the run of failures. Both read
 * the same clock and share the start of the failures, the last reason and the count of unlogged
 * attempts.
 */
#include "app/RemoteFailureLog.h"

namespace spoolar {

namespace {

// "3 minuti", "1 minuto", "meno di un minuto"; whole minutes, rounded down.
std::string minutesText(std::chrono::system_clock::duration d)
{
    // duration_cast truncates, so 119 seconds gives "1 minuto" and 59 seconds gives "meno di un
    // minuto".
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(d).count();
    if (minutes < 1)
        return "meno di un minuto";
    return std::to_string(minutes) + (minutes == 1 ? " minuto" : " minuti");
}

} // namespace

RemoteFailureLog::RemoteFailureLog(const IClock& clock,
                                   std::chrono::system_clock::duration repeatEvery)
    : m_clock(clock), m_repeatEvery(repeatEvery)
{
}

std::optional<std::string> RemoteFailureLog::failed(const std::string& reason)
{
    const auto now = m_clock.now();
    if (!m_failingSince) {
        m_failingSince = now;
        m_lastLogged = now;
        m_lastReason = reason;
        m_failuresSinceLogged = 0;
        return "in errore: " + reason;
    }
    if (reason != m_lastReason) {
        m_lastLogged = now;
        m_lastReason = reason;
        m_failuresSinceLogged = 0;
        return "in errore per un altro motivo: " + reason;
    }
    ++m_failuresSinceLogged;
    // A clock set back counts as time passed, so the reminder is not held back for good.
    if (now - m_lastLogged < m_repeatEvery && now >= m_lastLogged)
        return std::nullopt;
    // The count includes this attempt. With the 5-minute default and one attempt a minute, the
    // reminder at minute 5 reports 5 tentativi.
    const long repeated = m_failuresSinceLogged;
    m_lastLogged = now;
    m_failuresSinceLogged = 0;
    return "ancora in errore da " + minutesText(now - *m_failingSince) + " (" +
           std::to_string(repeated) + " tentativi falliti dall'ultimo avviso): " + reason;
}

std::optional<std::string> RemoteFailureLog::succeeded()
{
    if (!m_failingSince)
        return std::nullopt;
    const auto lasted = m_clock.now() - *m_failingSince;
    m_failingSince.reset();
    m_lastReason.clear();
    return "di nuovo funzionante dopo " + minutesText(lasted) + " di errori";
}

} // namespace spoolar
