#pragma once
#include <QObject>
#include <QTimer>

#include <functional>

class QSystemTrayIcon;

namespace spoolar {

// Keeps the program's icon in the notification area for the whole run. Right after logon the
// desktop may have no notification area yet, and a panel that restarts takes the icon with
// it: every 100 ms, for as long as the program runs, the keeper looks whether a notification
// area is there and shows the icon when it is.
class TrayKeeper : public QObject
{
    Q_OBJECT
public:
    // Whether the desktop offers a notification area now (QSystemTrayIcon's answer by
    // default; tests give their own).
    using Availability = std::function<bool()>;

    static constexpr int kCheckIntervalMs = 100;
    // Checks without an icon before missingTooLong: five seconds.
    static constexpr int kGraceChecks = 50;

    explicit TrayKeeper(QSystemTrayIcon& icon, Availability available = {},
                        QObject* parent = nullptr);

    // Shows the icon at once when it can, and goes on checking until stop().
    void start();
    void stop();
    // One check, as the timer makes it.
    void check();

    bool iconShown() const { return m_shown; }
    bool checking() const { return m_timer.isActive(); }

signals:
    // The icon appeared or went away.
    void iconShownChanged(bool shown);
    // The icon has been missing for the grace period (once per absence): the program must
    // not go on unseen.
    void missingTooLong();

private:
    QSystemTrayIcon& m_icon;
    Availability m_available;
    QTimer m_timer;
    bool m_shown = false;
    int m_missingChecks = 0;
};

} // namespace spoolar
