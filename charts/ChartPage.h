#pragma once
#include "platform/Colour.h"
#include "platform/PageSurface.h"

#include <string>
#include <string_view>
#include <vector>

namespace spoolar {

struct TPointF
{
    double x = 0;
    double y = 0;
};

struct TRectF
{
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};

// A font as a chart sets it: em height in the chart's units, rotation in degrees
// counter-clockwise.
struct TChartTextStyle
{
    std::string family;
    double height = 0;
    bool bold = false;
    int angle = 0;
    TColor colour = 0;
};

// The page a chart is drawn on. A chart lays itself out in units of 1/dpi() inch, in doubles,
// with the origin at the top left of the page and y growing downwards; this hands each filled
// polygon, line and text to the page surface in the surface's own space: whole printer dots
// (rounded, so that a chart looks the same at every dpi), or the PDF page's units counted up
// from its bottom. Places that are NaN or far off any page are held on it, so a chart made
// from odd numbers still draws.
class ChartPage
{
public:
    // `pageHeight` is the page's height in the chart's units, for a surface whose y grows
    // upwards.
    ChartPage(IPageSurface& surface, double dpi, double pageHeight);

    double dpi() const { return m_dpi; }
    void fillPolygon(const std::vector<TPointF>& points, TColor colour);
    // A solid line with round ends; widths below one unit draw the thinnest line of the page.
    void line(TPointF from, TPointF to, TColor colour, double width);
    // Text whose unturned character cell has its top-left corner at `at`, turned around it.
    void text(TPointF at, std::string_view ansi, const TChartTextStyle& style);
    double textWidth(std::string_view ansi, const TChartTextStyle& style);
    // Height of the character cell (ascent plus descent).
    double textHeight(const TChartTextStyle& style);

private:
    PagePoint place(TPointF p) const;
    double length(double v) const;
    PageFont font(const TChartTextStyle& style) const;

    IPageSurface& m_surface;
    double m_dpi;
    double m_pageHeight;
    bool m_printer;
};

} // namespace spoolar
