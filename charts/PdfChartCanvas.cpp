/*
 * Draws chart polygons, lines and text onto a libharu PDF page, passing every vertical coordinate
 * through y(), which works from the page height given at construction. Colours are split into 0–1
 * channel fractions for each fill or stroke. Fonts come from the shared font set, which is loaded
 * by family on every call, with Arial as the fallback. Text sizes, widths and heights scale the
 * font's thousandths-of-size metrics by the style's height.
 */
#include "charts/PdfChartCanvas.h"

#include "engine/PdfFonts.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace spoolar {

namespace {
HPDF_REAL real(double v)
{
    return static_cast<HPDF_REAL>(v);
}
// Maps a 0–255 component to libharu's 0–1 range: 255 gives 1.0 and 128 gives about 0.502.
HPDF_REAL part(int component)
{
    return static_cast<HPDF_REAL>(component / 255.0);
}
} // namespace

PdfChartCanvas::PdfChartCanvas(HPDF_Doc doc, HPDF_Page page, TPdfFonts& fonts, double pageHeight)
    : m_doc(doc), m_page(page), m_fonts(fonts), m_pageHeight(pageHeight)
{
    // Set once here, these caps and joins apply to every line and polygon edge drawn later on the
    // page.
    HPDF_Page_SetLineCap(m_page, HPDF_ROUND_END);
    HPDF_Page_SetLineJoin(m_page, HPDF_ROUND_JOIN);
}

void PdfChartCanvas::fillPolygon(const std::vector<TPointF>& points, TColor colour)
{
    // Fewer than three points enclose no area, so nothing is filled.
    if (points.size() < 3)
        return;
    HPDF_Page_SetRGBFill(m_page, part(redOf(colour)), part(greenOf(colour)), part(blueOf(colour)));
    HPDF_Page_MoveTo(m_page, real(points.front().x), y(points.front().y));
    for (std::size_t i = 1; i < points.size(); ++i)
        HPDF_Page_LineTo(m_page, real(points[i].x), y(points[i].y));
    HPDF_Page_ClosePath(m_page);
    // With the even-odd rule, regions of a self-crossing polygon that are enclosed an even number
    // of times stay unfilled.
    HPDF_Page_Eofill(m_page);
}

void PdfChartCanvas::line(TPointF from, TPointF to, TColor colour, double width)
{
    HPDF_Page_SetRGBStroke(m_page, part(redOf(colour)), part(greenOf(colour)),
                           part(blueOf(colour)));
    // Any width below 1, including 0 or a negative width, is drawn at 1.
    HPDF_Page_SetLineWidth(m_page, real(std::max(1.0, width)));
    HPDF_Page_MoveTo(m_page, real(from.x), y(from.y));
    HPDF_Page_LineTo(m_page, real(to.x), y(to.y));
    HPDF_Page_Stroke(m_page);
}

HPDF_Font PdfChartCanvas::font(const TChartTextStyle& style)
{
    // The family is loaded before each lookup, and GetFont returning null is what triggers the
    // fallback below.
    m_fonts.LoadFamily(m_doc, style.family);
    if (HPDF_Font f = m_fonts.GetFont(style.family, style.bold, false))
        return f;
    // A family that is not installed: the chart's standard family instead.
    m_fonts.LoadFamily(m_doc, "Arial");
    return m_fonts.GetFont("Arial", style.bold, false);
}

void PdfChartCanvas::text(TPointF at, std::string_view ansi, const TChartTextStyle& style)
{
    HPDF_Font f = font(style);
    const double size = style.height;
    // Metrics are in thousandths of the size, so an ascent of 900 at size 10 gives 9 units.
    const double ascent = HPDF_Font_GetAscent(f) * size / 1000.0;
    const double a = style.angle * std::numbers::pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    // The baseline starts one ascent below the cell's top-left corner, turned with the text.
    const double baseX = at.x + s * ascent;
    const double baseY = at.y + c * ascent;
    const std::string text(ansi);
    // libharu refuses font sizes above HPDF_MAX_FONTSIZE (1 inch in this page's units), which
    // large font factors reach: the rest of the size goes into the text matrix, so the text
    // keeps the size it has on paper.
    const double fontSize = std::min(size, static_cast<double>(HPDF_MAX_FONTSIZE));
    // If size is twice the limit, k is 2. A size of zero or below is not clamped and leaves k at
    // 1.
    const double k = fontSize > 0 ? size / fontSize : 1.0;
    HPDF_Page_BeginText(m_page);
    HPDF_Page_SetFontAndSize(m_page, f, real(fontSize));
    HPDF_Page_SetRGBFill(m_page, part(redOf(style.colour)), part(greenOf(style.colour)),
                         part(blueOf(style.colour)));
    // The matrix rotates by the style angle, scales by k and places the origin at the turned
    // baseline.
    HPDF_Page_SetTextMatrix(m_page, real(k * c), real(k * s), real(-k * s), real(k * c),
                            real(baseX), y(baseY));
    HPDF_Page_ShowText(m_page, text.c_str());
    HPDF_Page_EndText(m_page);
}

double PdfChartCanvas::textWidth(std::string_view ansi, const TChartTextStyle& style)
{
    HPDF_Font f = font(style);
    const std::string text(ansi);
    const HPDF_TextWidth width = HPDF_Font_TextWidth(
        f, reinterpret_cast<const HPDF_BYTE*>(text.data()), static_cast<HPDF_UINT>(text.size()));
    // Same thousandths scaling as the ascent: a width of 5000 at height 10 gives 50 units.
    return width.width * style.height / 1000.0;
}

double PdfChartCanvas::textHeight(const TChartTextStyle& style)
{
    HPDF_Font f = font(style);
    // Subtracting the descent makes the height span from the top of the ascent to the bottom of
    // the descent.
    return (HPDF_Font_GetAscent(f) - HPDF_Font_GetDescent(f)) * style.height / 1000.0;
}

} // namespace spoolar
