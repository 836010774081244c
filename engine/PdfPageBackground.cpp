/*
 * Builds a separate artifact content stream from the given operators and rewrites the page's
 * Contents entry as an array that puts this stream ahead of whatever the page already held.
 */
#include "engine/PdfPageBackground.h"

#include "engine/PdfObjectLookup.h"

#include <hpdf_doc.h>
#include <hpdf_list.h>
#include <hpdf_objects.h>
#include <hpdf_pages.h>
#include <hpdf_streams.h>

#include <string>

namespace spoolar {

bool PdfPageBackground::prepend(HPDF_Doc doc, HPDF_Page page, std::string_view operators)
{
    // Nothing to paint is not a failure: true as long as a page exists, false only for a null
    // page.
    if (!doc || !page || operators.empty())
        return page != nullptr;
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    HPDF_Dict background = HPDF_DictStream_New(doc->mmgr, doc->xref);
    if (!background)
        return false;
    // The new stream takes the filter of the page's current content stream, so it is stored
    // compressed exactly when the page's own drawing is.
    background->filter = attr->contents->filter;
    // q/Q keeps any state the operators change from reaching the page's own content, which follows
    // them in the array.
    std::string bytes = "q /Artifact BMC\n";
    bytes += operators;
    bytes += "EMC Q\n";
    if (HPDF_Stream_Write(background->stream, reinterpret_cast<const HPDF_BYTE*>(bytes.data()),
                          static_cast<HPDF_UINT>(bytes.size())) != HPDF_OK)
        return false;

    // Contents becomes an array: the background first, then what the page held (one stream,
    // or an array of them when it had been split before).
    HPDF_Array contents = HPDF_Array_New(doc->mmgr);
    if (!contents || HPDF_Array_Add(contents, background) != HPDF_OK)
        return false;
    // A page without a Contents entry yields an array holding only the background.
    void* current = pdfDictEntry(page, "Contents");
    if (auto* header = static_cast<HPDF_Obj_Header*>(current);
        header && (header->obj_class & HPDF_OCLASS_ANY) == HPDF_OCLASS_ARRAY) {
        HPDF_List old = static_cast<HPDF_Array>(current)->list;
        for (HPDF_UINT i = 0; i < old->count; ++i)
            if (HPDF_Array_Add(contents, pdfObjectBehindProxy(HPDF_List_ItemAt(old, i))) != HPDF_OK)
                return false;
    } else if (current && HPDF_Array_Add(contents, current) != HPDF_OK) {
        return false;
    }
    // Contents is only replaced at this last step, so every earlier failure leaves the page as it
    // was, apart from an unused stream object.
    return HPDF_Dict_Add(page, "Contents", contents) == HPDF_OK;
}

} // namespace spoolar
