#include "charts/ChartPdfDocument.h"

#include "charts/PdfChartCanvas.h"

namespace spoolar {

namespace {
// User space in 1/600 inch: 72 points are 600 units.
constexpr double kUnitsPerPoint = 600.0 / 72.0;
constexpr double kMargin = 41.666664;
} // namespace

ChartPdfDocument::ChartPdfDocument(const EngineHost& host, int pdfType, std::string title)
    : m_title(std::move(title)), m_document(host)
{
    m_failed = !m_document.beginDoc(pdfTypeOfItem(pdfType));
    if (!m_failed)
        m_document.setJobInfo(m_title);
}

ChartPdfDocument::~ChartPdfDocument() = default;

void ChartPdfDocument::addPage()
{
    if (m_failed)
        return;
    m_canvas.reset();
    const HPDF_Page page = m_document.newPage();
    HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_LANDSCAPE);
    m_width = HPDF_Page_GetWidth(page) * kUnitsPerPoint;
    m_height = HPDF_Page_GetHeight(page) * kUnitsPerPoint;
    m_canvas =
        std::make_unique<PdfChartCanvas>(m_document.doc(), page, m_document.fonts(), m_height);
}

IChartCanvas& ChartPdfDocument::canvas()
{
    return *m_canvas;
}

TRectF ChartPdfDocument::printableRect() const
{
    return {kMargin, kMargin, m_width - kMargin, m_height - kMargin};
}

std::string ChartPdfDocument::save()
{
    if (m_failed)
        return {};
    m_canvas.reset();
    return m_document.endDoc(m_title);
}

} // namespace spoolar
