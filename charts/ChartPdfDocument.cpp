/*
 * Wraps a job PDF document so that a chart can be drawn page by page. Each addPage makes a fresh
 * A4 landscape page with round line caps and joins, a surface on it, and a ChartPage in 1/600 inch
 * over that surface. The page and surface are rebuilt for every page and released before saving.
 * When the document cannot begin, addPage and save do nothing.
 */
#include "charts/ChartPdfDocument.h"

#include "engine/PdfFonts.h"

namespace spoolar {

namespace {
// User space in 1/600 inch: 72 points are 600 units.
constexpr double kUnitsPerPoint = 600.0 / 72.0;
constexpr double kMargin = 41.666664;
} // namespace

ChartPdfDocument::ChartPdfDocument(const EngineHost& host, int pdfType, std::string title)
    : m_title(std::move(title)), m_document(host)
{
    // Job information is set only on a document that began.
    m_failed = !m_document.beginDoc(pdfTypeOfItem(pdfType));
    if (!m_failed)
        m_document.setJobInfo(m_title);
}

ChartPdfDocument::~ChartPdfDocument() = default;

void ChartPdfDocument::addPage()
{
    if (m_failed)
        return;
    // The ChartPage holds a reference to the surface, so it is released first.
    m_page.reset();
    m_surface.reset();
    const HPDF_Page page = m_document.newPage();
    HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_LANDSCAPE);
    // Chart lines end and join round, on every page.
    HPDF_Page_SetLineCap(page, HPDF_ROUND_END);
    HPDF_Page_SetLineJoin(page, HPDF_ROUND_JOIN);
    m_width = HPDF_Page_GetWidth(page) * kUnitsPerPoint;
    m_height = HPDF_Page_GetHeight(page) * kUnitsPerPoint;
    // The drawing state starts afresh on each page.
    m_state.reset();
    m_surface = std::make_unique<PdfPageSurface>(
        m_document.doc(), page, m_state, m_masks,
        [this](const std::string& face, bool bold, bool italic) -> HPDF_Font {
            // Fonts are resolved when text needs them: the requested family is loaded first, and
            // Arial is used when it yields no font.
            TPdfFonts& fonts = m_document.fonts();
            fonts.LoadFamily(m_document.doc(), face);
            if (const HPDF_Font font = fonts.GetFont(face, bold, italic))
                return font;
            // A family that is not installed: the chart's standard family instead.
            fonts.LoadFamily(m_document.doc(), "Arial");
            return fonts.GetFont("Arial", bold, italic);
        });
    m_page = std::make_unique<ChartPage>(*m_surface, 600, m_height);
}

ChartPage& ChartPdfDocument::page()
{
    return *m_page;
}

TRectF ChartPdfDocument::printableRect() const
{
    return {kMargin, kMargin, m_width - kMargin, m_height - kMargin};
}

std::string ChartPdfDocument::save()
{
    if (m_failed)
        return {};
    // The page objects go before endDoc completes the document they draw on.
    m_page.reset();
    m_surface.reset();
    return m_document.endDoc(m_title);
}

} // namespace spoolar
