/*
 * Turns a label command into a request, measures it, and draws it as a black bitmap.
 * parseLabelCommand splits the command into its seven fields. layoutLabel derives the font, the
 * box that the turned text covers and where the text starts inside that box. renderLabelPart draws
 * a chosen window of that box, and renderLabel runs layoutLabel and then renderLabelPart over the
 * whole bitmap.
 */
#include "overlays/LabelCommand.h"

#include "overlays/CommandFields.h"
#include "platform/Metafile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace spoolar {

namespace {

// Cosine and sine of an angle in whole degrees, exact at the multiples of 90.
std::pair<double, double> turn(std::int32_t degrees)
{
    // Folds any angle into 0..359, negatives too: -90 % 360 is -90, plus 360 gives 270. Returning
    // exact values at the quarter turns keeps rounding noise from std::cos out of the box sizes.
    const int a = ((degrees % 360) + 360) % 360;
    switch (a) {
    case 0:
        return {1, 0};
    case 90:
        return {0, 1};
    case 180:
        return {-1, 0};
    case 270:
        return {0, -1};
    default: {
        const double r = a * std::numbers::pi / 180;
        return {std::cos(r), std::sin(r)};
    }
    }
}

} // namespace

std::optional<LabelRequest> parseLabelCommand(std::string_view parameter)
{
    const std::vector<std::string> items = delimitedItems(parameter, ';');
    // A command with fewer or more than seven items yields nothing at all; there are no partial
    // requests.
    if (items.size() != 7)
        return std::nullopt;
    LabelRequest r;
    r.text = items[0];
    r.face = items[1];
    // Each integer field falls back to the struct's own default: 10 for the size and 0 for the
    // rest.
    r.size = integerField(items[2], 10);
    // Any non-zero value counts as bold.
    r.bold = integerField(items[3], 0) != 0;
    r.xMm = integerField(items[4], 0);
    r.yMm = integerField(items[5], 0);
    r.angle = integerField(items[6], 0);
    return r;
}

std::optional<LabelLayout> layoutLabel(const LabelRequest& label, std::int32_t dpiX, int screenDpi,
                                       std::int64_t largestFontHeight)
{
    // Printer dots per screen dot, rounded: a dpiX of 600 over 96 gives 6.25, which becomes 6. A
    // non-positive screenDpi uses 96 for this ratio only.
    const auto k = static_cast<std::int64_t>(
        std::nearbyint(static_cast<double>(dpiX) / (screenDpi > 0 ? screenDpi : 96)));
    // Points to device units: size 10 with k 6 at 96 dpi gives 60 * 96 / 72 = 80.
    const std::int64_t height = mulDiv64(static_cast<std::int64_t>(label.size) * k, screenDpi, 72);
    if (height > largestFontHeight || height < -largestFontHeight)
        return std::nullopt;
    // A glyph advances by at most about twice its height: the text's width must stay far inside
    // 32 bits, where the font metrics count.
    constexpr std::int64_t kWidestText = std::int64_t{1} << 29;
    // A zero height still counts one unit per character. Allowing two units of height per
    // character keeps the width at or below 2^29.
    if (static_cast<std::int64_t>(label.text.size()) * 2 *
            std::max<std::int64_t>(1, std::abs(height)) >
        kWidestText)
        return std::nullopt;

    LabelLayout out;
    out.font.family = label.face;
    out.font.height = -static_cast<int>(height);
    out.font.bold = label.bold;
    // Whole turns change nothing and would overflow the escapement of a huge angle.
    out.font.escapement = static_cast<int>(label.angle % 360) * 10;

    // The text's cell, turned counter-clockwise about its top-left corner (y grows downwards).
    const double textWidth = measureTextWidth(out.font, label.text);
    const double cellHeight = measureTextHeight(out.font);
    const auto [c, s] = turn(label.angle);
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    // The fourth corner, (0, 0), is covered because the bounds start at 0.
    for (const auto& [x, y] : {std::pair{textWidth, 0.0}, std::pair{0.0, cellHeight},
                               std::pair{textWidth, cellHeight}}) {
        const double tx = x * c + y * s;
        // At 90 degrees (c 0, s 1), (w, 0) goes to (0, -w), so minY is -w and the text starts at y
        // = w.
        const double ty = -x * s + y * c;
        minX = std::min(minX, tx);
        maxX = std::max(maxX, tx);
        minY = std::min(minY, ty);
        maxY = std::max(maxY, ty);
    }
    // The small epsilon stops float noise such as 100.0000000001 from rounding up to 101.
    out.width = static_cast<std::int32_t>(std::ceil(maxX - minX - 1e-9));
    out.height = static_cast<std::int32_t>(std::ceil(maxY - minY - 1e-9));
    out.originX = static_cast<int>(std::lround(-minX));
    out.originY = static_cast<int>(std::lround(-minY));
    LogFont upright = out.font;
    upright.escapement = 0;
    // The extra width is that of an upright "W", whatever the angle.
    out.bitmapWidth = measureTextWidth(upright, "W") + out.width;
    return out;
}

QImage renderLabelPart(const LabelRequest& label, const LabelLayout& layout, const WideRect& window,
                       int screenDpi)
{
    // An empty window gives a null image instead of a zero-sized metafile.
    if (window.width <= 0 || window.height <= 0)
        return QImage();
    TMetafile page(static_cast<int>(window.width), static_cast<int>(window.height), screenDpi,
                   screenDpi);
    TMetafileCanvas canvas(page);
    canvas.setFont(layout.font);
    canvas.setFontColour(clBlack);
    // Moves the text's start from bitmap coordinates into the window's coordinates.
    canvas.textOut(static_cast<int>(layout.originX - window.left),
                   static_cast<int>(layout.originY - window.top), label.text);
    return page.render(screenDpi);
}

LabelBitmap renderLabel(const LabelRequest& label, std::int32_t dpiX, int screenDpi)
{
    LabelBitmap out;
    const auto layout =
        layoutLabel(label, dpiX, screenDpi, std::numeric_limits<std::int32_t>::max());
    if (!layout)
        return out;
    out.width = layout->width;
    out.height = layout->height;
    // The box sizes are reported even when no bitmap is drawn.
    if (layout->bitmapWidth <= 0 || layout->height <= 0)
        return out;
    out.bitmap = renderLabelPart(label, *layout,
                                 WideRect{0, 0, layout->bitmapWidth, layout->height}, screenDpi);
    return out;
}

} // namespace spoolar
