#pragma once
#include "engine/PageSurface.h"

namespace spoolar {

class TMetafileCanvas;

// The printer page: every call becomes commands of the page's metafile, in printer dots (whole
// numbers, y downwards). The canvas keeps the pen and brush colours the calls set; a line
// width other than the thin line lasts for its call only.
class MetafilePageSurface : public IPageSurface
{
public:
    explicit MetafilePageSurface(TMetafileCanvas& canvas) : m_canvas(canvas) {}

    void strokeLines(const std::vector<PageLine>& lines, TColor colour, double width) override;
    void fillRect(const PageRect& rect, TColor colour) override;
    void fillFrameBeneath(const PageRect& frame, TColor colour) override;
    void finishBeneath() override {}
    void drawImage(const PageRect& rect, const PageImage& image) override;
    void drawDots(const PageRect& rect, const PageDots& dots, TColor colour) override;

private:
    TMetafileCanvas& m_canvas;
};

} // namespace spoolar
