#pragma once
#include "overlays/OverlayBounds.h"
#include "platform/Metafile.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace spoolar {

// A label command of a job: text, font face, size in points, bold, x and y in millimetres and
// the angle in degrees, as a delimited list of exactly 7 items.
struct LabelRequest
{
    std::string text; // Windows-1252
    std::string face;
    std::int32_t size = 10;
    bool bold = false;
    std::int32_t xMm = 0;
    std::int32_t yMm = 0;
    std::int32_t angle = 0;
};

std::optional<LabelRequest> parseLabelCommand(std::string_view parameter);

// The label drawn black on white into a bitmap, at the screen's resolution with the font size
// multiplied by the printer's dots per screen dot. The text is turned about the corner of its
// first character cell, placed so that the turned text box starts at (0, 0): (0, 0) at 0
// degrees, (0, h) at 90 and (w, 0) at 270, and the same rule for every other angle. The bitmap
// is w plus the width of "W" wide and h high.
struct LabelBitmap
{
    QImage bitmap;
    std::int32_t width = 0;  // w: width of the turned text box
    std::int32_t height = 0; // h: height of the turned text box
};

LabelBitmap renderLabel(const LabelRequest& label, std::int32_t dpiX, int screenDpi);

// A label measured before anything is drawn: its font, the turned text box w x h, the bitmap's
// width and where the text starts in it.
struct LabelLayout
{
    LogFont font;
    std::int32_t width = 0;       // w
    std::int32_t height = 0;      // h
    std::int32_t bitmapWidth = 0; // w plus the width of "W"
    int originX = 0;
    int originY = 0;
};

// The layout of a label; nothing when its character height is larger than largestFontHeight
// device units, or its text so long at that size that its width would not fit in 32 bits.
std::optional<LabelLayout> layoutLabel(const LabelRequest& label, std::int32_t dpiX, int screenDpi,
                                       std::int64_t largestFontHeight);

// The part of a label's bitmap inside a window of it (bitmap coordinates): what a page shows of
// a label that runs past its edges, without making the bitmap of the whole label.
QImage renderLabelPart(const LabelRequest& label, const LabelLayout& layout, const WideRect& window,
                       int screenDpi);

} // namespace spoolar
