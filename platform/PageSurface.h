#pragma once
#include "platform/Colour.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QImage;

namespace spoolar {

// A straight segment, a point and a rectangle in the page space of a target. The engine
// measures each target in its own way — printer dots from the top of the page, or 1/600 inch
// from the bottom of a PDF page, in floats — and hands its numbers over as they are, so what a
// target draws is exactly what it measured.
struct PageLine
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct PagePoint
{
    double x = 0, y = 0;
};

struct PageRect
{
    double x = 0, y = 0; // the corner nearest the page's origin
    double width = 0, height = 0;
};

// A picture for a page: its pixels and, when the picture is a whole JPEG file, that file's
// bytes. A page that keeps its pictures (the PDF) stores the JPEG as it is and every other
// picture losslessly, so the module edges of a barcode stay sharp; the printer page draws the
// pixels.
struct PageImage
{
    std::shared_ptr<const QImage> pixels;
    QByteArray jpeg;
};

// A picture the document holds once, to be drawn on any of its pages by drawKept() of the
// same kind of surface that kept it.
class KeptImage
{
public:
    virtual ~KeptImage() = default;
};

// Dots of one colour, as a dot-matrix printer puts them: `height` rows of `(width + 7) / 8`
// bytes, the leftmost dot in the high bit of a row's first byte. Dots that are set take the
// colour, the others leave the page as it is.
struct PageDots
{
    int width = 0;
    int height = 0;
    const std::vector<std::uint8_t>& rows;
};

// A font for text on a page. `size` is the em height in the page's units; on the printer a
// negative size is the height of the whole character cell instead, as device fonts take it.
// `angle` turns the text counter-clockwise, in degrees.
struct PageFont
{
    std::string family;
    double size = 0;
    bool bold = false;
    bool italic = false;
    int angle = 0;
};

// What kind of page a surface is. The targets set text by different rules: the printer page
// uses device fonts at whole pixel heights and puts each text on an opaque box, the PDF page
// scales its fonts to any size and keeps pictures as resources of the document.
enum class PageMedium
{
    Printer,
    Pdf,
};

// The drawing calls made on a page, the same for both targets: the printer page (a recorded
// metafile) and the PDF page each implement them. The running text of a job, which differs
// between the targets (the PDF text layer), is not here.
class IPageSurface
{
public:
    virtual ~IPageSurface() = default;

    virtual PageMedium medium() const = 0;

    // Solid lines of one colour, in the order given. A width of 0 is the page's thin line (one
    // printer dot, 2 units of a PDF page); on the printer no line is thinner than one dot.
    virtual void strokeLines(const std::vector<PageLine>& lines, TColor colour, double width) = 0;
    // A rectangle filled with a colour, no outline, over what the page has.
    virtual void fillRect(const PageRect& rect, TColor colour) = 0;
    // A frame filled with a colour and outlined in black beneath everything on the page, also
    // beneath what is drawn on it before; frames keep their order among themselves. They are
    // complete once finishBeneath() has been called.
    virtual void fillFrameBeneath(const PageRect& frame, TColor colour) = 0;
    virtual void finishBeneath() = 0;
    // A polygon filled with a colour, no outline, over what the page has; where the outline
    // crosses itself, the even-odd rule decides what is inside.
    virtual void fillPolygon(const std::vector<PagePoint>& points, TColor colour) = 0;
    // A picture stretched over a rectangle, over what the page has.
    virtual void drawImage(const PageRect& rect, const PageImage& image) = 0;
    // Dots stretched over a rectangle: `rect` holds the `dots.width` columns and `dots.height`
    // rows.
    virtual void drawDots(const PageRect& rect, const PageDots& dots, TColor colour) = 0;

    // A picture made a resource of the document (nothing when the target refuses it), and such
    // a picture stretched over a rectangle of this page.
    virtual std::shared_ptr<const KeptImage> keepImage(const PageImage& image) = 0;
    virtual void drawKept(const PageRect& rect, const KeptImage& image) = 0;

    // Text in 8-bit ANSI. On the printer `at` is the top-left corner of the first character
    // cell and the text lies on a box of the page's background colour; on the PDF `at` is the
    // start of the baseline. The page's font and colours are the same afterwards.
    virtual void drawText(PagePoint at, std::string_view ansi, const PageFont& font,
                          TColor colour) = 0;
    // Text whose unturned character cell has its top-left corner at `cellTopLeft`, turned
    // around that corner by the font's angle, with nothing beneath it: what the page has shows
    // between the letters. On the PDF the size may exceed what a font size may be; the rest goes
    // into the text's matrix.
    virtual void drawCellText(PagePoint cellTopLeft, std::string_view ansi, const PageFont& font,
                              TColor colour) = 0;
    // The advance width of a text and the height of the character cell (ascent plus descent),
    // in the page's units.
    virtual double textWidth(std::string_view ansi, const PageFont& font) = 0;
    virtual double textHeight(const PageFont& font) = 0;
};

} // namespace spoolar
