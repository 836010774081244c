/*
 * Turns the page-surface calls of the engine into commands of a metafile canvas, in whole printer
 * dots. Each coordinate is truncated to an int; rectangles become left, top, right, bottom. Text
 * calls and measurements set their font through CanvasFontScope, which puts the canvas font and
 * its colour back when the call ends. Pictures are passed on as shared QImage pixels, and kept
 * images hold the same pointer.
 */
#include "engine/MetafilePageSurface.h"

#include "platform/Metafile.h"

#include <QImage>

#include <algorithm>

namespace spoolar {

namespace {
int dots(double v)
{
    // Truncates toward zero: 2.9 gives 2, -0.5 gives 0.
    return static_cast<int>(v);
}

IntRect dotRect(const PageRect& r)
{
    const int left = dots(r.x);
    const int top = dots(r.y);
    // Right and bottom add the truncated size to the truncated corner: x 10.6 and width 5.6 give
    // left 10, right 15.
    return {left, top, left + dots(r.width), top + dots(r.height)};
}

LogFont logFont(const PageFont& font)
{
    LogFont f;
    f.family = font.family;
    // The size in whole units, fractions dropped, stored negated.
    f.height = -static_cast<int>(font.size);
    // Whole turns change nothing and would overflow the escapement of a huge angle.
    f.escapement = (font.angle % 360) * 10;
    f.bold = font.bold;
    f.italic = font.italic;
    return f;
}

// drawKept recognises these by dynamic_cast; a kept image of any other type is not drawn.
struct KeptPixels : KeptImage
{
    explicit KeptPixels(std::shared_ptr<const QImage> p) : pixels(std::move(p)) {}
    std::shared_ptr<const QImage> pixels;
};

// Sets a font on the canvas and puts the canvas font and its colour back as they were,
// however drawing ends.
class CanvasFontScope
{
public:
    CanvasFontScope(TMetafileCanvas& canvas, const PageFont& font)
        : m_canvas(canvas), m_font(canvas.font()), m_colour(canvas.fontColour())
    {
        canvas.setFont(logFont(font));
    }
    ~CanvasFontScope()
    {
        m_canvas.setFont(m_font);
        m_canvas.setFontColour(m_colour);
    }
    CanvasFontScope(const CanvasFontScope&) = delete;
    CanvasFontScope& operator=(const CanvasFontScope&) = delete;

private:
    TMetafileCanvas& m_canvas;
    LogFont m_font;
    TColor m_colour;
};
} // namespace

void MetafilePageSurface::strokeLines(const std::vector<PageLine>& lines, TColor colour,
                                      double width)
{
    m_canvas.setPenColour(colour);
    // A width of 0 or less keeps the canvas pen; a positive width becomes at least 1 dot (0.4
    // gives 1, 2.7 gives 2) and goes back to 1 afterwards.
    if (width > 0)
        m_canvas.setPenWidth(std::max(1, dots(width)));
    for (const PageLine& line : lines) {
        m_canvas.moveTo(dots(line.x0), dots(line.y0));
        m_canvas.lineTo(dots(line.x1), dots(line.y1));
    }
    if (width > 0)
        m_canvas.setPenWidth(1);
}

void MetafilePageSurface::fillRect(const PageRect& rect, TColor colour)
{
    m_canvas.setBrushColour(colour);
    m_canvas.fillRect(dotRect(rect));
}

void MetafilePageSurface::fillFrameBeneath(const PageRect& frame, TColor colour)
{
    m_canvas.setBrushColour(colour);
    // The pen is set black before the frame's rectangle is drawn.
    m_canvas.setPenColour(clBlack);
    m_canvas.rectangleBeneath(dotRect(frame));
}

void MetafilePageSurface::fillPolygon(const std::vector<PagePoint>& points, TColor colour)
{
    std::vector<IntPoint> polygon;
    polygon.reserve(points.size());
    for (const PagePoint& p : points)
        polygon.push_back({dots(p.x), dots(p.y)});
    m_canvas.setBrushColour(colour);
    m_canvas.fillPolygon(std::move(polygon));
}

void MetafilePageSurface::drawImage(const PageRect& rect, const PageImage& image)
{
    if (image.pixels)
        m_canvas.draw(dotRect(rect), image.pixels);
}

void MetafilePageSurface::drawDots(const PageRect& rect, const PageDots& dots, TColor colour)
{
    // Rows are packed to whole bytes: a width of 10 dots gives 2 bytes a row. Too few bytes for
    // all rows draws nothing.
    const auto stride = static_cast<std::size_t>((dots.width + 7) / 8);
    if (dots.width <= 0 || dots.height <= 0 ||
        dots.rows.size() < stride * static_cast<std::size_t>(dots.height))
        return;
    // A two-colour image whose clear dots are transparent.
    auto picture = std::make_shared<QImage>(dots.width, dots.height, QImage::Format_Mono);
    // Index 0 is transparent white and index 1 the colour, whose low byte is read as red, the next
    // as green, then blue.
    picture->setColorTable(
        {qRgba(255, 255, 255, 0),
         qRgb(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
              static_cast<int>((colour >> 16) & 0xFF))});
    for (int row = 0; row < dots.height; ++row)
        std::copy_n(dots.rows.begin() + static_cast<std::ptrdiff_t>(stride * row), stride,
                    picture->scanLine(row));
    m_canvas.draw(dotRect(rect), std::move(picture));
}

std::shared_ptr<const KeptImage> MetafilePageSurface::keepImage(const PageImage& image)
{
    if (!image.pixels)
        return nullptr;
    return std::make_shared<const KeptPixels>(image.pixels);
}

void MetafilePageSurface::drawKept(const PageRect& rect, const KeptImage& image)
{
    if (const auto* kept = dynamic_cast<const KeptPixels*>(&image))
        m_canvas.draw(dotRect(rect), kept->pixels);
}

void MetafilePageSurface::drawText(PagePoint at, std::string_view ansi, const PageFont& font,
                                   TColor colour)
{
    const CanvasFontScope scope(m_canvas, font);
    m_canvas.setFontColour(colour);
    const int x = dots(at.x);
    const int y = dots(at.y);
    // The box is measured with the font already set by the scope, from the text's own width and
    // height.
    m_canvas.textRect({x, y, x + m_canvas.textWidth(ansi), y + m_canvas.textHeight(ansi)}, x, y,
                      ansi);
}

void MetafilePageSurface::drawCellText(PagePoint cellTopLeft, std::string_view ansi,
                                       const PageFont& font, TColor colour)
{
    // The canvas turns a text around the top-left corner of its cell.
    const CanvasFontScope scope(m_canvas, font);
    m_canvas.setFontColour(colour);
    m_canvas.textOut(dots(cellTopLeft.x), dots(cellTopLeft.y), ansi);
}

double MetafilePageSurface::textWidth(std::string_view ansi, const PageFont& font)
{
    const CanvasFontScope scope(m_canvas, font);
    return m_canvas.textWidth(ansi);
}

double MetafilePageSurface::textHeight(const PageFont& font)
{
    const CanvasFontScope scope(m_canvas, font);
    // The height is measured on a sample with a tall capital and a descender.
    return m_canvas.textHeight("Wg");
}

} // namespace spoolar
