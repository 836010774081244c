/*
 * Owns one job's libharu document from creation until it is saved or abandoned, together with its
 * font cache and conformance helper. beginDoc creates all three; setJobInfo and newPage first
 * check m_state. newPage closes the previous page for conformance and compaction before adding the
 * next. endDoc finishes the last page, completes conformance and saves, while abortDoc, also run
 * by the destructor, frees the document unsaved; both end in release.
 */
#include "engine/PdfJobDocument.h"

#include "engine/EngineHost.h"
#include "engine/PdfError.h"
#include "engine/PdfJobFile.h"
#include "platform/Prompts.h"

#include <hpdf_doc.h>
#include <hpdf_objects.h>

namespace spoolar {

PdfJobDocument::PdfJobDocument(const EngineHost& host) : m_host(host) {}

PdfJobDocument::~PdfJobDocument()
{
    abortDoc();
}

bool PdfJobDocument::beginDoc(PdfType type)
{
    return m_state.tryBegin([&] {
        m_fonts = std::make_unique<TPdfFonts>(m_host.fonts);
        m_doc = HPDF_New(&pdfErrorHandler, nullptr);
        // The font cache made just above is dropped again, so a failed begin leaves no document
        // and no cache behind.
        if (!m_doc) {
            m_fonts.reset();
            m_host.prompts.show(PromptKind::Error, PromptButtons::Ok,
                                "ERRORE: Impossibile creare l'oggetto PDF");
            return false;
        }
        try {
            m_conformance = std::make_unique<PdfConformance>(m_doc, type);
            HPDF_SetCompressionMode(m_doc, HPDF_COMP_ALL);
            // Every font the cache loads is passed to the conformance, which keeps the list for
            // its ToUnicode maps.
            m_fonts->setFontLoaded([this](HPDF_Font font) { m_conformance->registerFont(font); });
        } catch (...) {
            // A throw here would leave the new document open; release frees it before the
            // exception goes on.
            release();
            throw;
        }
        return true;
    });
}

void PdfJobDocument::setJobInfo(const std::string& title)
{
    m_state.require("setJobInfo");
    setPdfJobInfo(m_doc, m_host.clock, title);
}

void PdfJobDocument::endPage()
{
    if (!m_page)
        return;
    m_conformance->endPage(m_page);
    m_compaction.compress(m_page);
}

HPDF_Page PdfJobDocument::newPage()
{
    m_state.require("newPage");
    endPage();
    m_page = HPDF_AddPage(m_doc);
    // 0.12 is 72/600, so 600 units make 72 points, one inch. The transform comes before beginPage,
    // which the conformance expects after it.
    HPDF_Page_Concat(m_page, 0.12f, 0, 0, 0.12f, 0, 0);
    m_conformance->beginPage(m_page);
    HPDF_Page_SetLineWidth(m_page, 2);
    return m_page;
}

std::string PdfJobDocument::endDoc(std::string_view title)
{
    return m_state.end([&] {
        // Its destructor frees the document whether saving returns or throws.
        struct Release
        {
            PdfJobDocument& document;
            ~Release() { document.release(); }
        } const released{*this};
        endPage();
        // Runs after endPage has closed the last page's content and before the save writes the
        // file.
        m_conformance->finish();
        return savePdfJobFile(m_doc, m_host.paths, m_host.clock, title, m_host.progress,
                              m_host.outputDurability);
    });
}

namespace {

// libharu keeps a compressed 1-bit image's decode parameters beside the image and makes them
// its DecodeParms entry only when it writes the document; freeing a document that was never
// written (an abandoned job) would leak them. Frees them; only for a document never written.
void freeUnwrittenDecodeParameters(HPDF_Doc doc)
{
    // Visits every cross-reference section and each entry in it; only dictionaries carry filter
    // parameters.
    for (HPDF_Xref xref = doc->xref; xref; xref = xref->prev) {
        for (HPDF_UINT i = 0; i < xref->entries->count; ++i) {
            const HPDF_XrefEntry entry = HPDF_Xref_GetEntry(xref, i);
            if (!entry || !entry->obj)
                continue;
            const auto* header = static_cast<const HPDF_Obj_Header*>(entry->obj);
            if ((header->obj_class & HPDF_OCLASS_ANY) != HPDF_OCLASS_DICT)
                continue;
            const auto dict = static_cast<HPDF_Dict>(entry->obj);
            if (dict->filterParams) {
                HPDF_Dict_Free(dict->filterParams);
                dict->filterParams = nullptr;
            }
        }
    }
}

} // namespace

void PdfJobDocument::abortDoc()
{
    m_state.abort([this] {
        // m_doc is null after a save or a failed begin, so nothing is freed then.
        if (m_doc)
            freeUnwrittenDecodeParameters(m_doc);
        release();
    });
}

void PdfJobDocument::release()
{
    m_conformance.reset();
    m_fonts.reset();
    if (m_doc) {
        // Nothing may throw while the document is released.
        HPDF_SetErrorHandler(m_doc, nullptr);
        HPDF_Free(m_doc);
    }
    // Nulling both lets release run again harmlessly and makes doc() and page() report no
    // document.
    m_doc = nullptr;
    m_page = nullptr;
}

} // namespace spoolar
