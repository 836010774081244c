/*
 * Clips overlay rectangles to the page and does the 64-bit arithmetic that places them.
 */
#include "overlays/OverlayBounds.h"

#include <cmath>

namespace spoolar {

std::optional<WideRect> PageExtent::visiblePart(const WideRect& r) const
{
    // Each side is clipped to the page: {-10, 5, 30, 20} on a 100x100 page becomes {0, 5, 20, 20}.
    const std::int64_t left = std::max<std::int64_t>(r.left, 0);
    const std::int64_t top = std::max<std::int64_t>(r.top, 0);
    const std::int64_t right = std::min(r.right(), width);
    const std::int64_t bottom = std::min(r.bottom(), height);
    if (right <= left || bottom <= top)
        return std::nullopt;
    return WideRect{left, top, right - left, bottom - top};
}

std::int64_t mulDiv64(std::int64_t a, std::int64_t b, std::int64_t c)
{
    if (c == 0)
        return 0;
    const std::int64_t p = a * b;
    const std::int64_t m = p < 0 ? -p : p;
    const std::int64_t d = c < 0 ? -c : c;
    // Rounds half away from zero on the magnitudes: 3*5/2 gives 8 and -3*5/2 gives -8.
    const std::int64_t q = m / d + ((m % d) * 2 >= d ? 1 : 0);
    return ((p < 0) != (c < 0)) ? -q : q;
}

std::int64_t boundedUnits(double value, std::int64_t limit)
{
    if (std::isnan(value))
        return 0;
    const auto l = static_cast<double>(limit);
    return static_cast<std::int64_t>(std::clamp(value, -l, l));
}

} // namespace spoolar
