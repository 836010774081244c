#pragma once
#include "platform/PageSurface.h"

#include <hpdf.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace spoolar {

class PdfPageState;

// The stencil masks a PDF document holds, by their size and dots: a page that shows the same
// dots again refers to the one image. It belongs to one document and is emptied when the
// document ends.
using PdfMaskCache = std::map<std::vector<std::uint8_t>, HPDF_Image>;

// The PDF font of the document for a family and style (embedded on first use).
using PdfFontLookup = std::function<HPDF_Font(const std::string& face, bool bold, bool italic)>;

// The PDF page: paths in the page's user space of 1/600 inch (floats, y upwards), written after
// closing the page's open text object. Frames beneath are gathered and put in front of the
// page's content by finishBeneath(). Pictures become image objects of the document: a JPEG as
// it is, any other picture losslessly; dots a stencil mask painted in their colour. Kept
// pictures are image objects drawn again by reference. Text takes its font from the lookup
// (without one there is no text); each text is a text object of its own, and the page's font
// and colours count as unknown afterwards.
class PdfPageSurface : public IPageSurface
{
public:
    PdfPageSurface(HPDF_Doc doc, HPDF_Page page, PdfPageState& state, PdfMaskCache& masks,
                   PdfFontLookup fonts = {})
        : m_doc(doc), m_page(page), m_state(state), m_masks(masks), m_fonts(std::move(fonts))
    {
    }

    PageMedium medium() const override { return PageMedium::Pdf; }

    void strokeLines(const std::vector<PageLine>& lines, TColor colour, double width) override;
    void fillRect(const PageRect& rect, TColor colour) override;
    void fillFrameBeneath(const PageRect& frame, TColor colour) override;
    void finishBeneath() override;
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
    HPDF_Image load(const PageImage& image);
    HPDF_Font font(const PageFont& font) const;

    HPDF_Doc m_doc;
    HPDF_Page m_page;
    PdfPageState& m_state;
    PdfMaskCache& m_masks;
    PdfFontLookup m_fonts;
    std::string m_beneath; // operators of the frames, in the page's default user space
};

} // namespace spoolar
