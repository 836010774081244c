#include "engine/MetafilePageSurface.h"

#include "platform/Metafile.h"

namespace spoolar {

namespace {
int dots(double v)
{
    return static_cast<int>(v);
}

IntRect dotRect(const PageRect& r)
{
    const int left = dots(r.x);
    const int top = dots(r.y);
    return {left, top, left + dots(r.width), top + dots(r.height)};
}
} // namespace

void MetafilePageSurface::strokeLines(const std::vector<PageLine>& lines, TColor colour)
{
    m_canvas.setPenColour(colour);
    for (const PageLine& line : lines) {
        m_canvas.moveTo(dots(line.x0), dots(line.y0));
        m_canvas.lineTo(dots(line.x1), dots(line.y1));
    }
}

void MetafilePageSurface::fillRect(const PageRect& rect, TColor colour)
{
    m_canvas.setBrushColour(colour);
    m_canvas.fillRect(dotRect(rect));
}

void MetafilePageSurface::fillFrameBeneath(const PageRect& frame, TColor colour)
{
    m_canvas.setBrushColour(colour);
    m_canvas.setPenColour(clBlack);
    m_canvas.rectangleBeneath(dotRect(frame));
}

} // namespace spoolar
