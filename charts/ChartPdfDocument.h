#pragma once
#include "charts/ChartPage.h"
#include "engine/EngineHost.h"
#include "engine/PdfJobDocument.h"
#include "engine/PdfPageState.h"
#include "engine/PdfPageSurface.h"

#include <memory>
#include <string>

namespace spoolar {

// The PDF of a chart job: a job PDF document with the job's information and A4 landscape
// pages in 1/600 inch, saved as every job PDF is (name, Pdf.ok). Released unsaved when it goes
// before save().
class ChartPdfDocument
{
public:
    ChartPdfDocument(const EngineHost& host, int pdfType, std::string title);
    ~ChartPdfDocument();
    ChartPdfDocument(const ChartPdfDocument&) = delete;
    ChartPdfDocument& operator=(const ChartPdfDocument&) = delete;

    // The document could not be created (the error box has been shown).
    bool failed() const { return m_failed; }

    void addPage();
    // The current page, in 1/600 inch from its top left.
    ChartPage& page();
    // The page inside its 5-point margin, in the page's units.
    TRectF printableRect() const;

    // Completes the last page and saves the document; returns the PDF's Windows path.
    std::string save();

private:
    std::string m_title;
    PdfJobDocument m_document;
    bool m_failed = false;
    double m_width = 0;
    double m_height = 0;
    PdfPageState m_state;
    PdfMaskCache m_masks;
    std::unique_ptr<PdfPageSurface> m_surface;
    std::unique_ptr<ChartPage> m_page;
};

} // namespace spoolar
