#pragma once
#include "engine/PageSurface.h"

#include <hpdf.h>

#include <string>

namespace spoolar {

class PdfPageState;

// The PDF page: paths in the page's user space of 1/600 inch (floats, y upwards), written after
// closing the page's open text object. Frames beneath are gathered and put in front of the
// page's content by finishBeneath().
class PdfPageSurface : public IPageSurface
{
public:
    PdfPageSurface(HPDF_Doc doc, HPDF_Page page, PdfPageState& state)
        : m_doc(doc), m_page(page), m_state(state)
    {
    }

    void strokeLines(const std::vector<PageLine>& lines, TColor colour) override;
    void fillRect(const PageRect& rect, TColor colour) override;
    void fillFrameBeneath(const PageRect& frame, TColor colour) override;
    void finishBeneath() override;

private:
    HPDF_Doc m_doc;
    HPDF_Page m_page;
    PdfPageState& m_state;
    std::string m_beneath; // operators of the frames, in the page's default user space
};

} // namespace spoolar
