#pragma once
#include <hpdf.h>

#include <memory>
#include <vector>

struct z_stream_s;

namespace spoolar {

// Shrinks a finished page while the document is still being built: each content stream of the
// page is deflated at once into a buffer of its exact size, so that a long job keeps its pages
// in memory compressed until the document is saved, not as plain operators in 4 KB blocks.
// The saved file is the same PDF (each stream FlateDecode, as libharu writes it itself).
// One compressor serves all pages of a document: its state and buffers are made once, so a
// long job does not allocate and release them at every page.
class PdfPageCompaction
{
public:
    PdfPageCompaction();
    ~PdfPageCompaction();
    PdfPageCompaction(const PdfPageCompaction&) = delete;
    PdfPageCompaction& operator=(const PdfPageCompaction&) = delete;

    // Compresses the page's content streams that are still plain and would be compressed on
    // saving. Nothing may be drawn on the page afterwards. A page left in a text or path object
    // or inside a saved graphics state is left as it is: libharu closes those when saving by
    // writing into the stream. False when the page could not be compressed (it stays valid).
    bool compress(HPDF_Page page);

private:
    struct DeflateEnd
    {
        void operator()(z_stream_s* stream) const;
    };

    bool compressStream(HPDF_Dict dict, HPDF_PageAttr attr);

    std::unique_ptr<z_stream_s, DeflateEnd> m_deflate;
    std::vector<unsigned char> m_plain;
    std::vector<unsigned char> m_packed;
};

} // namespace spoolar
