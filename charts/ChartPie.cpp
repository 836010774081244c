// Pie series: slices from twelve o'clock clockwise, flat or as a tilted disc with its rim.
#include "charts/ChartDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace spoolar::chartdraw {

namespace {
constexpr double kOutlinePixels = 1.0;
constexpr double kDegree = std::numbers::pi / 180.0;

// A slice between two angles, keeping the index of the point it came from for its colour and mark
// text.
struct Slice
{
    int index = 0;
    double from = 0; // degrees, counter-clockwise from three o'clock; from > to
    double to = 0;
    TColor colour = 0;
};

// The part of [lo, hi] (degrees) where the disc's rim faces the viewer: the lower half.
std::vector<std::pair<double, double>> frontParts(double lo, double hi)
{
    std::vector<std::pair<double, double>> parts;
    // Tries every whole turn that could overlap [lo, hi], starting one turn low; for [-180, 0]
    // only k = -1 gives a part, (-180, 0).
    for (double k = std::floor(lo / 360.0) - 1; k * 360.0 <= hi; k += 1) {
        // Angles from 180 to 360 have a negative sine and so lie below the centre on the page.
        const double a = std::max(lo, 180.0 + k * 360.0);
        const double b = std::min(hi, 360.0 + k * 360.0);
        if (b > a)
            parts.emplace_back(a, b);
    }
    return parts;
}
} // namespace

void ChartDrawing::drawPie(const TChartSeries& series, TRectF area)
{
    double total = 0;
    for (const TChartPoint& p : series.points) {
        if (p.value)
            total += std::abs(*p.value);
    }
    // The magnitudes of the values are summed; a zero, NaN or infinite total leaves the area
    // blank, and checking before the division keeps each sweep finite.
    if (!(total > 0) || !std::isfinite(total))
        return;

    // Room for marks around the disc.
    const TChartTextStyle markStyle = m_painter.style(series.marks.font);
    double markW = 0;
    double markH = 0;
    for (std::size_t i = 0; i < series.points.size(); ++i) {
        const std::string text = series.markText(static_cast<int>(i));
        if (text.empty())
            continue;
        markW = std::max(markW, m_painter.textWidth(text, markStyle) + m_painter.px(4));
        markH = std::max(markH, m_painter.textHeight(markStyle));
    }
    const double reach = std::max(0.0, m_painter.px(series.marks.arrowLength));
    // Marks need the arrow plus the widest text on each side; without marks a 4-pixel border
    // remains.
    const double roomX = markW > 0 ? reach + markW : m_painter.px(4);
    const double roomY = markH > 0 ? reach + markH : m_painter.px(4);

    const bool solid3D = m_chart.view3D;
    // In 3D the disc is squashed to 0.6 of its height so it looks tilted.
    const double tilt = solid3D ? 0.6 : 1.0;
    // Example: a 1000 by 800 area at 50 percent gives a rim 0.5*800*0.5=200 units thick.
    const double thickness = solid3D ? std::clamp(m_chart.chart3DPercent, 0, 100) / 100.0 *
                                           std::min(area.width(), area.height()) * 0.5
                                     : 0.0;
    // The radius fits both the width and the height, the height holding the squashed disc plus its
    // rim, and never falls below 10 pixels.
    const double rx =
        std::max(m_painter.px(10), std::min((area.width() - 2 * roomX) / 2,
                                            (area.height() - 2 * roomY - thickness) / (2 * tilt)));
    const double ry = rx * tilt;
    const double cx = area.left + area.width() / 2;
    // The centre is raised by half the rim so that disc and rim together are centred in the area.
    const double cy = area.top + (area.height() - thickness) / 2;
    // Page y grows downwards, so the sine is subtracted; drop moves the point down by up to the
    // rim.
    auto at = [&](double degrees, double drop = 0) {
        return TPointF{cx + rx * std::cos(degrees * kDegree),
                       cy - ry * std::sin(degrees * kDegree) + drop};
    };
    auto arc = [&](std::vector<TPointF>& out, double a, double b, double drop) {
        // A slice spans at most a full turn; a NaN angle (values too large to add up) draws none.
        const double span = std::abs(b - a);
        // About one step per 2 degrees and at least 2: a 90-degree span gives 45 steps and 46
        // points.
        const int steps =
            std::isfinite(span)
                ? std::max(2, static_cast<int>(std::ceil(std::min(span, 360.0) / 2.0)))
                : 2;
        for (int s = 0; s <= steps; ++s)
            out.push_back(at(a + (b - a) * s / steps, drop));
    };

    std::vector<Slice> slices;
    // Slices start at twelve o'clock and go clockwise by lowering the angle: values 1 and 3 give
    // slices from 90 to 0 and from 0 to -180.
    double angle = 90;
    for (std::size_t i = 0; i < series.points.size(); ++i) {
        const auto& v = series.points[i].value;
        // Missing and zero values get no slice but keep their index, so colours and marks still
        // follow their points.
        if (!v || *v == 0)
            continue;
        const double sweep = std::abs(*v) / total * 360.0;
        slices.push_back(
            {static_cast<int>(i), angle, angle - sweep, seriesColour(series, static_cast<int>(i))});
        angle -= sweep;
    }

    // Rims are drawn before the top faces, which then cover the rims' upper edges.
    if (solid3D && thickness > 0) {
        for (const Slice& slice : slices) {
            for (const auto& [a, b] : frontParts(slice.to, slice.from)) {
                std::vector<TPointF> rim;
                arc(rim, a, b, 0);
                // Going back along the same arc, lowered by the thickness, closes the rim band.
                arc(rim, b, a, thickness);
                m_painter.fill(rim, darker(slice.colour, 0.7), TBrushStyle::bsSolid);
                m_painter.outline(rim, clBlack, kOutlinePixels);
            }
        }
    }
    for (const Slice& slice : slices) {
        std::vector<TPointF> sector{{cx, cy}};
        arc(sector, slice.from, slice.to, 0);
        m_painter.fill(sector, slice.colour, TBrushStyle::bsSolid);
        m_painter.outline(sector, clBlack, kOutlinePixels);
    }

    for (const Slice& slice : slices) {
        std::string text = series.markText(slice.index);
        if (text.empty())
            continue;
        const double middle = (slice.from + slice.to) / 2;
        PendingMark mark;
        mark.series = &series;
        mark.text = std::move(text);
        // On the front half the rim hangs below the top face: the mark starts from its edge.
        const double front = std::max(0.0, -std::sin(middle * kDegree));
        // A mark at six o'clock drops by the full rim; one at three or nine o'clock drops by none.
        mark.anchor = at(middle, thickness * front);
        mark.direction = {std::cos(middle * kDegree), -std::sin(middle * kDegree)};
        // A negative arrow length centres the mark's box on the arrow's end.
        mark.centred = series.marks.arrowLength < 0;
        m_marks.push_back(std::move(mark));
    }
}

} // namespace spoolar::chartdraw
