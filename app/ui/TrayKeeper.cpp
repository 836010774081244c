/*
 * Watches for the notification area with a repeating timer and `check`. When the area is there,
 * `check` resets the missing count and shows the icon once. When it is absent, `check` hides the
 * icon once and counts the failed checks.
 */
#include "app/ui/TrayKeeper.h"

#include <QSystemTrayIcon>

namespace spoolar {

TrayKeeper::TrayKeeper(QSystemTrayIcon& icon, Availability available, QObject* parent)
    : QObject(parent), m_icon(icon), m_available(std::move(available))
{
    if (!m_available)
        m_available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    m_timer.setInterval(kCheckIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TrayKeeper::check);
}

void TrayKeeper::start()
{
    // The first check runs at once, so the icon can appear without waiting 100 ms.
    check();
    m_timer.start();
}

void TrayKeeper::stop()
{
    m_timer.stop();
}

void TrayKeeper::check()
{
    const bool available = m_available();
    if (available) {
        m_missingChecks = 0;
        if (!m_shown) {
            m_icon.show();
            m_shown = true;
            emit iconShownChanged(true);
        }
        return;
    }
    if (m_shown) {
        // The notification area went away: show the icon again when one comes back.
        m_icon.hide();
        m_shown = false;
        emit iconShownChanged(false);
    }
    // Using == fires the signal once per absence: the count keeps rising past 50 until the area
    // returns and resets it.
    if (++m_missingChecks == kGraceChecks)
        emit missingTooLong();
}

} // namespace spoolar
