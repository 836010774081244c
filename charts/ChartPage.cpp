#include "charts/ChartPage.h"

#include <algorithm>
#include <cmath>

namespace spoolar {

namespace {
// Places further out than this are off any page. Chart places come from the job's numbers: held
// here they stay exact enough and round without overflow, and NaN (a division by a zero total)
// becomes 0.
constexpr double kOffPage = 1 << 24;
// No chart text is taller than a page at 1200 dpi.
constexpr double kLargestFontHeight = 16384;

double onPage(double v)
{
    return std::isnan(v) ? 0.0 : std::clamp(v, -kOffPage, kOffPage);
}
} // namespace

ChartPage::ChartPage(IPageSurface& surface, double dpi, double pageHeight)
    : m_surface(surface), m_dpi(dpi > 0 ? dpi : 600), m_pageHeight(pageHeight),
      m_printer(surface.medium() == PageMedium::Printer)
{
}

double ChartPage::length(double v) const
{
    return m_printer ? std::round(onPage(v)) : onPage(v);
}

PagePoint ChartPage::place(TPointF p) const
{
    if (m_printer)
        return {length(p.x), length(p.y)};
    return {onPage(p.x), m_pageHeight - onPage(p.y)};
}

PageFont ChartPage::font(const TChartTextStyle& style) const
{
    PageFont f;
    f.family = style.family;
    // The printer takes whole dots; the PDF scales its fonts to any size.
    f.size = std::clamp(length(style.height), m_printer ? 1.0 : 0.0, kLargestFontHeight);
    f.bold = style.bold;
    f.angle = style.angle;
    return f;
}

void ChartPage::fillPolygon(const std::vector<TPointF>& points, TColor colour)
{
    std::vector<PagePoint> polygon;
    polygon.reserve(points.size());
    for (const TPointF& p : points)
        polygon.push_back(place(p));
    m_surface.fillPolygon(polygon, colour);
}

void ChartPage::line(TPointF from, TPointF to, TColor colour, double width)
{
    const PagePoint a = place(from);
    const PagePoint b = place(to);
    m_surface.strokeLines({{a.x, a.y, b.x, b.y}}, colour, std::max(1.0, length(width)));
}

void ChartPage::text(TPointF at, std::string_view ansi, const TChartTextStyle& style)
{
    m_surface.drawCellText(place(at), ansi, font(style), style.colour);
}

double ChartPage::textWidth(std::string_view ansi, const TChartTextStyle& style)
{
    return m_surface.textWidth(ansi, font(style));
}

double ChartPage::textHeight(const TChartTextStyle& style)
{
    return m_surface.textHeight(font(style));
}

} // namespace spoolar
