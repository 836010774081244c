#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>

namespace spoolar {

// What one overlay of a job (label, barcode, picture) may take of the page it is drawn on.
// Places and sizes come from the job as numbers of any size: they are computed in 64 bits, and an
// overlay that lies wholly off the page or is far larger than the page is not drawn, so that no
// command can make the program allocate gigabytes or draw for minutes.

// The message of a job whose overlays were bounded; shown once per job.
inline constexpr const char* kOverlayBoundedMessage =
    "Un'etichetta, un barcode o un'immagine del lavoro e' troppo grande o fuori dalla pagina: "
    "non e' stata stampata";

// The largest font size, in points, that a letterhead or fax cover text may have: a glyph taller
// than a sheet of paper shows nothing useful.
inline constexpr std::int32_t kLargestFontPoints = 1000;

// A rectangle in device units, y downwards, in 64 bits.
struct WideRect
{
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    std::int64_t right() const { return left + width; }
    std::int64_t bottom() const { return top + height; }
};

// The whole page in device units (printer dots, or 1/600 inch on PDF).
struct PageExtent
{
    std::int64_t width = 0;
    std::int64_t height = 0;

    std::int64_t longerSide() const { return std::max<std::int64_t>(1, std::max(width, height)); }
    // No side of an overlay may be longer than twice the page's longer side, and its area may
    // not exceed twice the page's: a picture a little larger than the page is still drawn (and
    // clipped by the page), a symbol of gigapixels is not.
    std::int64_t largestSide() const { return 2 * longerSide(); }
    std::int64_t largestArea() const { return 2 * std::max<std::int64_t>(1, width * height); }

    bool admitsSize(std::int64_t w, std::int64_t h) const
    {
        return w <= largestSide() && h <= largestSide() &&
               (w <= 0 || h <= 0 || w * h <= largestArea());
    }
    // The rectangle has a size the page admits and at least one of its pixels on the page.
    bool admits(const WideRect& r) const
    {
        return admitsSize(r.width, r.height) && r.width > 0 && r.height > 0 && r.right() > 0 &&
               r.bottom() > 0 && r.left < width && r.top < height;
    }
    // The part of the rectangle on the page; nothing when none of it is.
    std::optional<WideRect> visiblePart(const WideRect& r) const;
};

// a * b / c rounded half away from zero, in 64 bits (the operands are 32-bit values); 0 when c is
// 0.
std::int64_t mulDiv64(std::int64_t a, std::int64_t b, std::int64_t c);

// A value clamped into [-limit, limit]; NaN is 0. For coordinates of floating-point origin that
// must become integers without overflow.
std::int64_t boundedUnits(double value, std::int64_t limit);

// A 64-bit value clamped into [-limit, limit].
inline std::int64_t boundedUnits(std::int64_t value, std::int64_t limit)
{
    return std::clamp(value, -limit, limit);
}

} // namespace spoolar
