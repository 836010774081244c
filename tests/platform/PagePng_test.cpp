// Pages written as PNG: the smallest exact pixel format, and the same pixels read back.
#include "platform/PagePng.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

namespace spoolar {
namespace {

constexpr int kDotsPerMeter = 3937; // 100 dpi

// A page rendered as the pages are: white, RGB32, with antialiased text in the given colour,
// a frame and, when asked, a gradient band of thousands of colours.
QImage page(QColor ink, bool gradient = false)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 3));
    painter.drawRect(10, 10, 380, 280);
    painter.drawEllipse(40, 40, 120, 80);
    painter.setFont(QFont("Liberation Mono", 14));
    painter.drawText(QPoint(30, 200), "FATTURA N. 123 del 01/02/2026");
    if (gradient) {
        QLinearGradient band(0, 0, 400, 0);
        band.setColorAt(0, Qt::red);
        band.setColorAt(0.5, Qt::green);
        band.setColorAt(1, Qt::blue);
        painter.fillRect(20, 240, 360, 40, band);
    }
    return image;
}

// A white page with `colours` distinct colours, one a pixel, in the last rows: the format is
// known only at the end of the scan.
QImage manyColours(int colours)
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int i = 0; i < colours - 1; ++i)
        image.setPixel(i % 300, 190 + i / 300, qRgb(i % 256, (i * 7) % 256, 200 - i / 256));
    return image;
}

int colourType(const QByteArray& png)
{
    // Signature (8), IHDR length and type (8), width and height (8), bit depth, colour type.
    return png.size() > 25 ? static_cast<unsigned char>(png[25]) : -1;
}

TEST(PagePng, PagesDecodeToTheSamePixelsInTheSmallestExactFormat)
{
    struct Case
    {
        const char* name;
        QImage image;
        int colourType; // 0 grey, 3 palette, 2 RGB
    } cases[] = {
        {"black text", page(Qt::black), 0},   {"grey text", page(QColor(128, 128, 128)), 0},
        {"red text", page(Qt::red), 3},       {"gradient", page(Qt::blue, true), 2},
        {"256 colours", manyColours(256), 3}, {"257 colours", manyColours(257), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray png = encodePagePng(c.image);
        EXPECT_EQ(colourType(png), c.colourType);
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(png, "PNG"));
        ASSERT_EQ(decoded.size(), c.image.size());
        EXPECT_EQ(decoded.dotsPerMeterX(), c.image.dotsPerMeterX());
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), c.image);
    }
}

TEST(PagePng, ANullImageGivesNothing)
{
    EXPECT_TRUE(encodePagePng(QImage()).isEmpty());
}

} // namespace
} // namespace spoolar
