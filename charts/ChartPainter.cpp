/*
 * Turns chart pen, brush and text requests into the few primitives of ChartPage: plain lines,
 * filled polygons and text placed at an anchor. Dashed pens are cut into solid segments, and
 * hatched brushes become a white fill plus parallel lines clipped to the polygon. Turned text is
 * placed through the box its rotated cell covers. Lengths given in chart pixels or points become
 * page units through the dpi, which is read from the page once at construction. The painter keeps
 * no other drawing state, so its methods can be called in any order.
 */
#include "charts/ChartPainter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace spoolar {

namespace {
// Dash patterns of the Windows pen styles, on and off lengths in chart pixels.
std::vector<double> dashPattern(TPenStyle style)
{
    // ChartPainter::line draws the even entries and skips the odd ones; any style not listed here
    // gets an empty pattern, which line draws as one solid stroke.
    switch (style) {
    case TPenStyle::psDash:
        return {18, 6};
    case TPenStyle::psDot:
        return {3, 3};
    case TPenStyle::psDashDot:
        return {9, 6, 3, 6};
    case TPenStyle::psDashDotDot:
        return {9, 3, 3, 3, 3, 3};
    default:
        return {};
    }
}

double cross(TPointF a, TPointF b)
{
    // The z part of the 2D cross product: its sign tells which side of a the vector b lies on, and
    // it is zero when they are parallel.
    return a.x * b.y - a.y * b.x;
}
} // namespace

std::vector<TPointF> rectPolygon(const TRectF& r)
{
    // Corners go top-left, top-right, bottom-right, bottom-left, so the result is a convex polygon
    // that fill and outline accept.
    return {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
}

TColor darker(TColor colour, double share)
{
    // Each channel is scaled, clamped to 0..255 and truncated: red 200 with share 0.7 becomes 140.
    // A share above 1 brightens the colour up to 255.
    auto part = [&](int c) { return static_cast<TColor>(std::clamp(c * share, 0.0, 255.0)); };
    // Repacks the channels with red in the low byte, green next and blue above.
    return part(redOf(colour)) | (part(greenOf(colour)) << 8) | (part(blueOf(colour)) << 16);
}

// The dpi is copied once, so px and pt assume the page keeps the same dpi.
ChartPainter::ChartPainter(ChartPage& page) : m_page(page), m_dpi(page.dpi()) {}

void ChartPainter::line(TPointF from, TPointF to, TColor colour, double widthPixels,
                        TPenStyle style)
{
    if (style == TPenStyle::psClear)
        return;
    const double width = px(widthPixels);
    const std::vector<double> pattern = dashPattern(style);
    if (pattern.empty()) {
        m_page.line(from, to, colour, width);
        return;
    }
    // The length tells where the dashes stop; a zero-length line has no direction to step along,
    // so it draws nothing.
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    if (length <= 0)
        return;
    const double ux = (to.x - from.x) / length;
    const double uy = (to.y - from.y) / length;
    // Dashes grow with a wide pen, as Windows' geometric pens do.
    const double unit = px(std::max(1.0, widthPixels));
    double at = 0;
    // Walks the pattern entry by entry and cycles back to its start. At 600 dpi a 2-pixel psDash
    // pen gets unit 12.5, so dashes are 18*12.5=225 units long and gaps 75.
    for (std::size_t i = 0; at < length; i = (i + 1) % pattern.size()) {
        // The last dash or gap is cut at the line's end, which also ends the loop.
        const double end = std::min(length, at + pattern[i] * unit);
        if (i % 2 == 0)
            m_page.line({from.x + ux * at, from.y + uy * at},
                        {from.x + ux * end, from.y + uy * end}, colour, width);
        at = end;
    }
}

void ChartPainter::outline(const std::vector<TPointF>& polygon, TColor colour, double widthPixels)
{
    // Each corner is joined to the next and the last back to the first, so the outline is closed;
    // an empty polygon draws nothing.
    for (std::size_t i = 0; i < polygon.size(); ++i)
        m_page.line(polygon[i], polygon[(i + 1) % polygon.size()], colour, px(widthPixels));
}

void ChartPainter::fill(const TRectF& rect, TColor colour, TBrushStyle style)
{
    fill(rectPolygon(rect), colour, style);
}

void ChartPainter::fill(const std::vector<TPointF>& polygon, TColor colour, TBrushStyle style)
{
    // Fewer than three points enclose no area.
    if (polygon.size() < 3 || style == TBrushStyle::bsClear)
        return;
    if (style == TBrushStyle::bsSolid) {
        m_page.fillPolygon(polygon, colour);
        return;
    }
    // Hatched brushes are opaque: the white fill hides what lies beneath, and a style that sets
    // none of the flags below leaves only that white.
    m_page.fillPolygon(polygon, clWhite);
    const bool horizontal = style == TBrushStyle::bsHorizontal || style == TBrushStyle::bsCross;
    const bool vertical = style == TBrushStyle::bsVertical || style == TBrushStyle::bsCross;
    const bool forward = style == TBrushStyle::bsFDiagonal || style == TBrushStyle::bsDiagCross;
    const bool backward = style == TBrushStyle::bsBDiagonal || style == TBrushStyle::bsDiagCross;
    // bsCross and bsDiagCross each set two flags and so get two passes.
    if (horizontal)
        hatch(polygon, colour, 1, 0);
    if (vertical)
        hatch(polygon, colour, 0, 1);
    if (forward) // \\\ from top left to bottom right
        hatch(polygon, colour, 1, 1);
    if (backward) // /// from bottom left to top right
        hatch(polygon, colour, 1, -1);
}

// Parallel lines of one direction, spaced 8 chart pixels on the page grid, each clipped to the
// convex polygon.
void ChartPainter::hatch(const std::vector<TPointF>& polygon, TColor colour, double dirX,
                         double dirY)
{
    // The direction is normalised, so (1,1) and (1,-1) become unit diagonals; the normal is that
    // direction turned a quarter.
    const double norm = std::hypot(dirX, dirY);
    const TPointF dir{dirX / norm, dirY / norm};
    const TPointF normal{-dir.y, dir.x};
    // Diagonal lines are set 8*sqrt(2)/2 pixels apart across their width, which makes them cross
    // any horizontal or vertical every 8 pixels, as the straight hatches do.
    const double spacing = px(8) * (dirX != 0 && dirY != 0 ? std::numbers::sqrt2 / 2 : 1.0);
    double lo = INFINITY;
    double hi = -INFINITY;
    for (const TPointF& p : polygon) {
        const double d = p.x * normal.x + p.y * normal.y;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    // Orientation of the polygon, so that "inside" is on the same side of every edge.
    double area = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i)
        area += cross(polygon[i], polygon[(i + 1) % polygon.size()]);
    // A zero area, as in a degenerate polygon, counts as positive.
    const double sign = area >= 0 ? 1.0 : -1.0;

    // Lines sit at multiples of the spacing along the normal, measured from the page origin, so
    // the hatches of neighbouring fills line up; lo and hi bound the polygon along the normal.
    for (double d = std::ceil(lo / spacing) * spacing; d <= hi; d += spacing) {
        const TPointF origin{normal.x * d, normal.y * d};
        // Each edge narrows the line's parameter range to the side that faces inside; for a convex
        // polygon what is left is the chord.
        double tMin = -INFINITY;
        double tMax = INFINITY;
        bool empty = false;
        for (std::size_t i = 0; i < polygon.size() && !empty; ++i) {
            const TPointF a = polygon[i];
            const TPointF b = polygon[(i + 1) % polygon.size()];
            const TPointF edge{b.x - a.x, b.y - a.y};
            // Inside when sign * cross(edge, point - a) >= 0.
            const double base = sign * cross(edge, {origin.x - a.x, origin.y - a.y});
            const double slope = sign * cross(edge, dir);
            // An edge parallel to the line keeps all of it, or none of it when the line lies
            // outside that edge.
            if (std::abs(slope) < 1e-12) {
                if (base < 0)
                    empty = true;
                continue;
            }
            // base + t*slope is zero at this t. With a positive slope the points beyond t are
            // inside, so t is a lower bound; otherwise it is an upper bound.
            const double t = -base / slope;
            if (slope > 0)
                tMin = std::max(tMin, t);
            else
                tMax = std::min(tMax, t);
        }
        // The line misses the polygon or only touches it at a point.
        if (empty || tMin >= tMax || !std::isfinite(tMin) || !std::isfinite(tMax))
            continue;
        m_page.line({origin.x + dir.x * tMin, origin.y + dir.y * tMin},
                    {origin.x + dir.x * tMax, origin.y + dir.y * tMax}, colour, px(1));
    }
}

TChartTextStyle ChartPainter::style(const TChartFont& font, int angle, double scale) const
{
    TChartTextStyle s;
    // Fonts without a name use Arial. A size below 1 point is raised to 1 point before scaling, so
    // size 10 at 600 dpi gives 10*600/72, about 83.3 units.
    s.family = font.name.empty() ? std::string("Arial") : font.name;
    s.height = pt(std::max(1, font.size)) * scale;
    s.bold = font.bold;
    s.angle = angle;
    s.colour = font.color;
    return s;
}

double ChartPainter::textWidth(std::string_view ansi, const TChartTextStyle& style)
{
    return m_page.textWidth(ansi, style);
}

double ChartPainter::textHeight(const TChartTextStyle& style)
{
    return m_page.textHeight(style);
}

TRectF ChartPainter::textBounds(std::string_view ansi, const TChartTextStyle& style)
{
    const double w = textWidth(ansi, style);
    const double h = textHeight(style);
    // Degrees to radians.
    const double a = style.angle * std::numbers::pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    // Turning counter-clockwise on a page whose y grows downwards.
    const std::array<TPointF, 4> corners{TPointF{0, 0}, TPointF{w, 0}, TPointF{w, h},
                                         TPointF{0, h}};
    // Starts from infinities so the first corner sets every side.
    TRectF box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const TPointF& p : corners) {
        // The rotation with y negated for the downward y axis: at 90 degrees (w,0) goes to (0,-w),
        // straight up.
        const double x = p.x * c + p.y * s;
        const double y = -p.x * s + p.y * c;
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
    }
    // The anchor corner (0,0) is one of the turned corners, so left and top are zero or negative.
    return box;
}

void ChartPainter::textInBox(TPointF boxTopLeft, std::string_view ansi,
                             const TChartTextStyle& style)
{
    if (ansi.empty())
        return;
    const TRectF bounds = textBounds(ansi, style);
    // Subtracting the box's offset puts its corner at boxTopLeft: at 90 degrees the box top is -w,
    // so the anchor goes w below boxTopLeft.
    m_page.text({boxTopLeft.x - bounds.left, boxTopLeft.y - bounds.top}, ansi, style);
}

} // namespace spoolar
