#pragma once
#include "platform/PageSurface.h"

namespace spoolar {

class TMetafileCanvas;

// The printer page: every call becomes commands of the page's metafile, in printer dots (whole
// numbers, y downwards). The canvas keeps the pen and brush colours the calls set; a line
// width other than the thin line lasts for its call only, and so does a font of a text. Text
// is opaque, on a box in the brush colour, as every plain text on the page; kept pictures are
// shared pixels.
class MetafilePageSurface : public IPageSurface
{
public:
    explicit MetafilePageSurface(TMetafileCanvas& canvas) : m_canvas(canvas) {}

    PageMedium medium() const override { return PageMedium::Printer; }

    void strokeLines(const std::vector<PageLine>& lines, TColor colour, double width) override;
    void fillRect(const PageRect& rect, TColor colour) override;
    void fillFrameBeneath(const PageRect& frame, TColor colour) override;
    void finishBeneath() override {}
    void fillPolygon(const std::vector<PagePoint>& points, TColor colour) override;
    void drawImage(const PageRect& rect, const PageImage& image) override;
    void drawDots(const PageRect& rect, const PageDots& dots, TColor colour) override;
    std::shared_ptr<const KeptImage> keepImage(const PageImage& image) override;
    void drawKept(const PageRect& rect, const KeptImage& image) override;
    void drawText(PagePoint at, std::string_view ansi, const PageFont& font,
                  TColor colour) override;
    void drawCellText(PagePoint cellTopLeft, std::string_view ansi, const PageFont& font,
                      TColor colour) override;
    double textWidth(std::string_view ansi, const PageFont& font) override;
    double textHeight(const PageFont& font) override;

private:
    TMetafileCanvas& m_canvas;
};

} // namespace spoolar
