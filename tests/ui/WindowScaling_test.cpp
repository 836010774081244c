// Windows laid out for a 1920-pixel screen grow on wider ones: places, sizes and every font,
// also fonts of widgets under a parent styled by a style sheet; and only once, however many
// parts of the program ask.
#include "tools/ui/FormLayout.h"

#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace spoolar::test {
namespace {

double fontSize(const QWidget& widget)
{
    const QFont font = widget.font();
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

TEST(WindowScaling, EverythingGrowsOnce)
{
    QWidget window;
    window.setFixedSize(860, 493);
    auto* group = new QGroupBox(" Stampa in corso ", &window);
    group->setGeometry(8, 329, 714, 104);
    group->setStyleSheet("QGroupBox { color: cyan; font-size: 13px; }");
    auto* value = new QLabel("C:\\SPOOL\\SPL1.TMP", group);
    value->setGeometry(89, 48, 616, 20);
    value->setStyleSheet("color: white;");
    auto* caption = new QLabel("Stampante", group);
    caption->setFont(pixelFont("Verdana", 12));
    const double valueBefore = fontSize(*value);
    const double windowBefore = fontSize(window);

    for (int i = 0; i < 2; ++i)
        scaleWindow(window, 2560.0 / 1920.0);

    EXPECT_EQ(window.size(), QSize(1147, 657));
    EXPECT_EQ(group->geometry(), QRect(11, 439, 952, 139));
    EXPECT_EQ(value->geometry(), QRect(119, 64, 821, 27));
    EXPECT_EQ(group->styleSheet(), "QGroupBox { color: cyan; font-size: 17px; }");
    EXPECT_EQ(caption->font().pixelSize(), 16);
    EXPECT_NEAR(fontSize(*value), valueBefore * 4 / 3, 0.01);
    EXPECT_NEAR(fontSize(window), windowBefore * 4 / 3, 0.01);
}

} // namespace
} // namespace spoolar::test
