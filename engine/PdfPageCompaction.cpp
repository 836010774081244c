/*
 * Replaces each plain content stream of a page with a memory stream holding its deflated bytes,
 * inside libharu's own stream dictionary. The dictionary is then marked unfiltered, so libharu
 * copies the bytes as they are, and given a write hook that adds the /Filter /FlateDecode entry
 * itself. compress() walks the page's Contents, either one stream or an array, and hands each
 * dictionary to compressStream(). That method reuses one zlib state and two growing buffers across
 * every call.
 */
#include "engine/PdfPageCompaction.h"

#include "engine/PdfObjectLookup.h"

#include <hpdf_consts.h>
#include <hpdf_gstate.h>
#include <hpdf_list.h>
#include <hpdf_objects.h>
#include <hpdf_pages.h>
#include <hpdf_streams.h>
#include <zlib.h>

namespace spoolar {

namespace {

// Writes the filter entry that libharu drops for a stream it does not compress itself.
HPDF_STATUS writeFlateFilter(HPDF_Dict, HPDF_Stream stream)
{
    return HPDF_Stream_WriteStr(stream, "/Filter /FlateDecode\012");
}

bool isDict(void* object)
{
    auto* header = static_cast<HPDF_Obj_Header*>(object);
    // The mask drops the subclass bits, so only the object's class is compared.
    return header && (header->obj_class & HPDF_OCLASS_ANY) == HPDF_OCLASS_DICT;
}

} // namespace

void PdfPageCompaction::DeflateEnd::operator()(z_stream_s* stream) const
{
    deflateEnd(stream);
    delete stream;
}

PdfPageCompaction::PdfPageCompaction()
{
    auto stream = std::make_unique<z_stream>();
    // When the init fails, m_deflate stays null and every non-empty stream then reports failure,
    // leaving the page uncompressed.
    if (deflateInit(stream.get(), Z_DEFAULT_COMPRESSION) == Z_OK)
        m_deflate.reset(stream.release());
}

PdfPageCompaction::~PdfPageCompaction() = default;

// Deflates one stream dictionary in place; the page's own stream pointer follows.
bool PdfPageCompaction::compressStream(HPDF_Dict dict, HPDF_PageAttr attr)
{
    if (!dict->stream || dict->filter != HPDF_STREAM_FILTER_FLATE_DECODE || dict->write_fn)
        return true; // plain on purpose, already done, or written by libharu in its own way
    HPDF_Stream plain = dict->stream;
    const HPDF_UINT32 size = plain->size;
    // An empty stream stays as it is and counts as done.
    if (size == 0)
        return true;
    if (!m_deflate || deflateReset(m_deflate.get()) != Z_OK)
        return false;
    // The buffers only ever grow, to the largest stream seen so far, and are reused for the next
    // page.
    m_plain.resize(size);
    HPDF_UINT read = size;
    if (HPDF_Stream_Seek(plain, 0, HPDF_SEEK_SET) != HPDF_OK ||
        HPDF_Stream_Read(plain, m_plain.data(), &read) != HPDF_OK || read != size)
        return false;
    // deflateBound sizes the output for the whole input, so one Z_FINISH call must end the stream;
    // any other result is a failure, not a full buffer.
    m_packed.resize(deflateBound(m_deflate.get(), size));
    m_deflate->next_in = m_plain.data();
    m_deflate->avail_in = size;
    m_deflate->next_out = m_packed.data();
    m_deflate->avail_out = static_cast<uInt>(m_packed.size());
    if (deflate(m_deflate.get(), Z_FINISH) != Z_STREAM_END)
        return false;
    // total_out is counted from the deflateReset above, so it is this stream's compressed size
    // alone.
    const auto packedSize = static_cast<HPDF_UINT>(m_deflate->total_out);
    // One block of exactly the compressed size.
    HPDF_Stream compact = HPDF_MemStream_New(dict->mmgr, packedSize);
    if (!compact)
        return false;
    if (HPDF_Stream_Write(compact, m_packed.data(), packedSize) != HPDF_OK) {
        HPDF_Stream_Free(compact);
        return false;
    }
    // The page writes new operators through attr->stream; without this it would point at the
    // stream freed below.
    if (attr->stream == plain)
        attr->stream = compact;
    dict->stream = compact;
    // With the filter cleared, libharu does not compress again on saving, and the hook being set
    // makes a second compress() skip this stream.
    dict->filter = HPDF_STREAM_FILTER_NONE;
    dict->write_fn = &writeFlateFilter;
    HPDF_Stream_Free(plain);
    return true;
}

bool PdfPageCompaction::compress(HPDF_Page page)
{
    if (!page)
        return false;
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    // Returns false for a page that is still in a text or path object, or that has an unrestored
    // saved graphics state.
    if (attr->gmode != HPDF_GMODE_PAGE_DESCRIPTION || (attr->gstate && attr->gstate->prev))
        return false;
    void* contents = pdfDictEntry(page, "Contents");
    if (isDict(contents))
        return compressStream(static_cast<HPDF_Dict>(contents), attr);
    auto* header = static_cast<HPDF_Obj_Header*>(contents);
    if (!header || (header->obj_class & HPDF_OCLASS_ANY) != HPDF_OCLASS_ARRAY)
        return false;
    HPDF_List list = static_cast<HPDF_Array>(contents)->list;
    bool all = true;
    for (HPDF_UINT i = 0; i < list->count; ++i) {
        void* item = pdfObjectBehindProxy(HPDF_List_ItemAt(list, i));
        if (isDict(item))
            all = compressStream(static_cast<HPDF_Dict>(item), attr) && all;
    }
    return all;
}

} // namespace spoolar
