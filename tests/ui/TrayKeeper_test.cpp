// The tray icon is kept for the whole run: tried every 100 ms without a limit, shown when the
// notification area appears, hidden and shown again when a panel restarts.
#include "app/ui/TrayKeeper.h"

#include <QSignalSpy>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace spoolar::test {
namespace {

TEST(TrayKeeper, KeepsTryingWithoutLimitAndWarnsOncePerAbsence)
{
    QSystemTrayIcon icon;
    bool available = false;
    TrayKeeper keeper(icon, [&] { return available; });
    QSignalSpy missing(&keeper, &TrayKeeper::missingTooLong);
    QSignalSpy changed(&keeper, &TrayKeeper::iconShownChanged);

    keeper.start();
    for (int i = 1; i < 100 * TrayKeeper::kGraceChecks; ++i)
        keeper.check();
    EXPECT_TRUE(keeper.checking());
    EXPECT_FALSE(keeper.iconShown());
    EXPECT_EQ(missing.count(), 1);
    EXPECT_EQ(changed.count(), 0);

    available = true;
    keeper.check();
    EXPECT_TRUE(keeper.iconShown());
    keeper.check();
    EXPECT_EQ(changed.count(), 1);

    available = false;
    for (int i = 0; i < TrayKeeper::kGraceChecks; ++i)
        keeper.check();
    EXPECT_FALSE(keeper.iconShown());
    EXPECT_EQ(missing.count(), 2);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(keeper.checking());

    keeper.stop();
    EXPECT_FALSE(keeper.checking());
}

} // namespace
} // namespace spoolar::test
