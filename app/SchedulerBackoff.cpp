/*
 * Tracks an outage of the print scheduler. failed starts the outage or extends it, doubles the
 * retry interval up to a ceiling and decides whether a log line is due; answered ends the outage
 * and reports how long it lasted; mayTry gates each try. m_since is set for exactly as long as an
 * outage lasts.
 */
#include "app/SchedulerBackoff.h"

#include <algorithm>

namespace spoolar {

namespace {

std::string secondsText(SchedulerBackoff::Duration d)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
}

std::string minutesText(SchedulerBackoff::Duration d)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::minutes>(d).count()) + " min";
}

} // namespace

std::optional<std::string> SchedulerBackoff::failed(TimePoint now, std::string_view reason)
{
    // The reason is added in parentheses only when one is given.
    const std::string why = reason.empty() ? std::string() : " (" + std::string(reason) + ")";
    m_lastTry = now;
    // First failure of an outage: the retry interval starts at firstRetry (2 s by default) and the
    // line is logged at once.
    if (!m_since) {
        m_since = now;
        m_retry = m_intervals.firstRetry;
        m_lastLogged = now;
        return "Server di stampa non raggiungibile" + why +
               ": i lavori per le stampanti restano in C:\\SPOOL, nuovo tentativo tra " +
               secondsText(m_retry);
    }
    // With the defaults the waits go 2, 4, 8, 16, 32, 60, 60 s and so on.
    m_retry = std::min(m_retry * 2, m_intervals.longestRetry);
    // A clock set back counts as a reminder being due.
    if (now - m_lastLogged >= m_intervals.reminder || now < m_lastLogged) {
        m_lastLogged = now;
        return "Server di stampa ancora non raggiungibile da " + minutesText(now - *m_since) + why +
               ": nuovo tentativo tra " + secondsText(m_retry);
    }
    return std::nullopt;
}

std::optional<std::string> SchedulerBackoff::answered(TimePoint now)
{
    // Without an outage in progress there is nothing to report.
    if (!m_since)
        return std::nullopt;
    const Duration away = now - *m_since;
    m_since.reset();
    return "Server di stampa di nuovo raggiungibile dopo " + secondsText(away);
}

bool SchedulerBackoff::mayTry(TimePoint now) const
{
    // A clock set back must not stop the tries for good.
    return !m_since || now - m_lastTry >= m_retry || now < m_lastTry;
}

} // namespace spoolar
