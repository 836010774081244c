#pragma once
#include "engine/PageSurface.h"

#include <hpdf.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace spoolar {

class PdfPageState;

// The stencil masks a PDF document holds, by their size and dots: a page that shows the same
// dots again refers to the one image. It belongs to one document and is emptied when the
// document ends.
using PdfMaskCache = std::map<std::vector<std::uint8_t>, HPDF_Image>;

// The PDF page: paths in the page's user space of 1/600 inch (floats, y upwards), written after
// closing the page's open text object. Frames beneath are gathered and put in front of the
// page's content by finishBeneath(). Pictures become image objects of the document: a JPEG as
// it is, any other picture losslessly; dots a stencil mask painted in their colour.
class PdfPageSurface : public IPageSurface
{
public:
    PdfPageSurface(HPDF_Doc doc, HPDF_Page page, PdfPageState& state, PdfMaskCache& masks)
        : m_doc(doc), m_page(page), m_state(state), m_masks(masks)
    {
    }

    void strokeLines(const std::vector<PageLine>& lines, TColor colour, double width) override;
    void fillRect(const PageRect& rect, TColor colour) override;
    void fillFrameBeneath(const PageRect& frame, TColor colour) override;
    void finishBeneath() override;
    void drawImage(const PageRect& rect, const PageImage& image) override;
    void drawDots(const PageRect& rect, const PageDots& dots, TColor colour) override;

private:
    HPDF_Doc m_doc;
    HPDF_Page m_page;
    PdfPageState& m_state;
    PdfMaskCache& m_masks;
    std::string m_beneath; // operators of the frames, in the page's default user space
};

} // namespace spoolar
