#pragma once
#include <hpdf.h>

namespace spoolar {

// Shrinks a finished page while the document is still being built: each content stream of the
// page is deflated at once into a buffer of its exact size, so that a long job keeps its pages
// in memory compressed until the document is saved, not as plain operators in 4 KB blocks.
// The saved file is the same PDF (each stream FlateDecode, as libharu writes it itself).
class PdfPageCompaction
{
public:
    // Compresses the page's content streams that are still plain and would be compressed on
    // saving. Nothing may be drawn on the page afterwards. A page left in a text or path object
    // or inside a saved graphics state is left as it is: libharu closes those when saving by
    // writing into the stream. False when the page could not be compressed (it stays valid).
    static bool compress(HPDF_Page page);
};

} // namespace spoolar
