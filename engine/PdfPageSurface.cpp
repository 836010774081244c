#include "engine/PdfPageSurface.h"

#include "engine/PdfPageBackground.h"
#include "engine/PdfPageState.h"
#include "engine/PdfRawContent.h"

namespace spoolar {

namespace {
// The engine measured in floats: its numbers come back exactly.
float units(double v)
{
    return static_cast<float>(v);
}
} // namespace

void PdfPageSurface::strokeLines(const std::vector<PageLine>& lines, TColor colour)
{
    // All segments go to the content stream at once, as separate strokes.
    m_state.endText(m_page);
    if (lines.empty())
        return;
    std::string path;
    for (const PageLine& line : lines) {
        PdfRawContent::appendNumber(path, units(line.x0));
        path += ' ';
        PdfRawContent::appendNumber(path, units(line.y0));
        path += " m ";
        PdfRawContent::appendNumber(path, units(line.x1));
        path += ' ';
        PdfRawContent::appendNumber(path, units(line.y1));
        path += " l S\n";
    }
    m_state.stroke(m_page, colour);
    PdfRawContent::write(m_page, path);
}

void PdfPageSurface::fillRect(const PageRect& rect, TColor colour)
{
    m_state.endText(m_page);
    m_state.fill(m_page, colour);
    HPDF_Page_Rectangle(m_page, units(rect.x), units(rect.y), units(rect.width),
                        units(rect.height));
    HPDF_Page_Fill(m_page);
}

void PdfPageSurface::fillFrameBeneath(const PageRect& frame, TColor colour)
{
    // In the page's default user space: the engine's 1/600 inch scale is applied first, and
    // the outline is 2 of those units wide.
    m_beneath += "q 0.12 0 0 0.12 0 0 cm 2 w ";
    for (const int shift : {0, 8, 16}) {
        PdfRawContent::appendNumber(m_beneath,
                                    static_cast<float>((colour >> shift) & 0xFF) / 255.0f);
        m_beneath += ' ';
    }
    m_beneath += "rg 0 0 0 RG ";
    for (const double v : {frame.x, frame.y, frame.width, frame.height}) {
        PdfRawContent::appendNumber(m_beneath, units(v));
        m_beneath += ' ';
    }
    m_beneath += "re B Q\n";
}

void PdfPageSurface::finishBeneath()
{
    if (!m_beneath.empty())
        PdfPageBackground::prepend(m_doc, m_page, m_beneath);
    m_beneath.clear();
}

} // namespace spoolar
