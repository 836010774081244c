#pragma once
#include "engine/PdfConformance.h"
#include "engine/PdfFonts.h"
#include "engine/PdfPageCompaction.h"
#include "platform/PageDocumentState.h"

#include <hpdf.h>

#include <memory>
#include <string>
#include <string_view>

namespace spoolar {

struct EngineHost;

// The libharu document of one job PDF, for the engine and the charts alike: begun with the
// conformance of its PDF type and the job's font cache, given pages in 1/600 inch, then saved
// under the job's name (and announced in Pdf.ok) — or abandoned. The order of these steps is
// checked by a PageDocumentState; the document is released when saved, abandoned or destroyed.
class PdfJobDocument
{
public:
    explicit PdfJobDocument(const EngineHost& host);
    ~PdfJobDocument();
    PdfJobDocument(const PdfJobDocument&) = delete;
    PdfJobDocument& operator=(const PdfJobDocument&) = delete;

    // Creates the document. False when libharu cannot create it: the error box has been shown
    // and no document is open.
    bool beginDoc(PdfType type);
    // The document information of the job (dates, author, creator, title).
    void setJobInfo(const std::string& title);

    // Completes the current page and adds the next one, in 1/600 inch with lines of 2 units,
    // its content begun for the conformance. The caller gives it its size.
    HPDF_Page newPage();

    // Completes the last page and saves the document as the job's PDF; returns its Windows
    // path. The document is released however saving ends (PdfError on a failure).
    std::string endDoc(std::string_view title);

    // Releases the document unsaved; nothing without one. Never throws.
    void abortDoc();

    HPDF_Doc doc() const { return m_doc; }
    HPDF_Page page() const { return m_page; }
    TPdfFonts& fonts() { return *m_fonts; }
    PdfConformance& conformance() { return *m_conformance; }

private:
    void endPage();
    void release();

    const EngineHost& m_host;
    PageDocumentState m_state{"PdfJobDocument"};
    HPDF_Doc m_doc = nullptr;
    HPDF_Page m_page = nullptr;
    std::unique_ptr<TPdfFonts> m_fonts;
    std::unique_ptr<PdfConformance> m_conformance;
    PdfPageCompaction m_compaction; // each finished page, deflated at once
};

} // namespace spoolar
