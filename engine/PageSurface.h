#pragma once
#include "platform/Colour.h"

#include <vector>

namespace spoolar {

// A straight segment and a rectangle in the page space of a target. The engine measures each
// target in its own way — printer dots from the top of the page, or 1/600 inch from the bottom
// of a PDF page, in floats — and hands its numbers over as they are, so what a target draws is
// exactly what it measured.
struct PageLine
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct PageRect
{
    double x = 0, y = 0; // the corner nearest the page's origin
    double width = 0, height = 0;
};

// The drawing calls the engine makes on a page, the same for both targets: the printer page
// (a recorded metafile) and the PDF page each implement them. Text, which differs between the
// targets (the PDF text layer), is not here.
class IPageSurface
{
public:
    virtual ~IPageSurface() = default;

    // Thin solid lines of one colour, in the order given.
    virtual void strokeLines(const std::vector<PageLine>& lines, TColor colour) = 0;
    // A rectangle filled with a colour, no outline, over what the page has.
    virtual void fillRect(const PageRect& rect, TColor colour) = 0;
    // A frame filled with a colour and outlined in black beneath everything on the page, also
    // beneath what is drawn on it before; frames keep their order among themselves. They are
    // complete once finishBeneath() has been called.
    virtual void fillFrameBeneath(const PageRect& frame, TColor colour) = 0;
    virtual void finishBeneath() = 0;
};

} // namespace spoolar
