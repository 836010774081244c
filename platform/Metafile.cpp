/*
 * Records a page as a list of drawing operations and replays them. TMetafileCanvas turns GDI-style
 * calls into mfop operations appended to a TMetafile, using its current pen position, pen, brush
 * and font colours. play visits each operation with Player to draw it on a QPainter. render sizes
 * a white image for a dpi and plays the page into it, scaled from the page's own dots. dump writes
 * one text line per operation through Dumper. Coordinates are whole dots of the page.
 */
#include "platform/Metafile.h"

#include <QGlyphRun>
#include <QRawFont>

#include "platform/CodePage.h"
#include "platform/FontCache.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QRectF>

#include <cmath>
#include <cstdio>
#include <utility>

namespace spoolar {
namespace {

// Only red, green and blue reach the QColor, so every drawn colour is opaque.
QColor toQColor(TColor c)
{
    return QColor(redOf(c), greenOf(c), blueOf(c));
}

// Restores the painter's state at the end of a scope.
class PainterStateGuard
{
public:
    explicit PainterStateGuard(QPainter& painter) : m_painter(painter) { m_painter.save(); }
    ~PainterStateGuard() { m_painter.restore(); }
    // Copying is deleted so that each save() is matched by exactly one restore().
    PainterStateGuard(const PainterStateGuard&) = delete;
    PainterStateGuard& operator=(const PainterStateGuard&) = delete;

private:
    QPainter& m_painter;
};

// The area a GDI rectangle covers: left..right-1 and top..bottom-1, i.e. the half-open box.
QRectF area(const IntRect& r)
{
    return QRectF(r.left, r.top, r.width(), r.height());
}

// Swaps corners so left <= right and top <= bottom. For example, {10,5,2,8} becomes {2,5,10,8}, so
// a box drawn from either corner covers the same area.
IntRect normalised(const IntRect& r)
{
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

// The centre of a dot: a one-dot pen through it covers exactly that dot's row or column.
QPointF dotCentre(int x, int y)
{
    return QPointF(x + 0.5, y + 0.5);
}

// Selects the cap and join style in pagePen: Line for single lines, Outline for rectangle frames.
enum class PenUse
{
    Line,
    Outline
};

// Thin pens (and pens that would shrink below one device pixel) are cosmetic, one device pixel
// wide, so frame lines stay visible in a small preview; wider pens scale with the page. Wide
// lines get round ends, as GDI's, so lines meeting at a corner close it.
QPen pagePen(const QPainter& painter, TColor colour, int width, PenUse use)
{
    QPen pen(toQColor(colour));
    // The square root of the determinant is the mean linear scale from page dots to device pixels.
    // Rendering a 300 dpi page at 100 dpi gives a determinant of 1/9 and a scale of 1/3, so a
    // 2-dot pen (0.67 pixels) becomes cosmetic.
    const double deviceScale = std::sqrt(std::abs(painter.combinedTransform().determinant()));
    if (width <= 1 || width * deviceScale < 1.0) {
        pen.setWidth(0);
        pen.setCosmetic(true);
        pen.setCapStyle(Qt::FlatCap);
    } else {
        pen.setWidthF(width);
        // Outlines get square caps and mitred joins, so a rectangle's corners stay square rather
        // than rounded.
        pen.setCapStyle(use == PenUse::Line ? Qt::RoundCap : Qt::SquareCap);
        pen.setJoinStyle(use == PenUse::Line ? Qt::RoundJoin : Qt::MiterJoin);
    }
    return pen;
}

class Player
{
public:
    Player(QPainter& painter, int dpiY) : m_p(painter), m_dpiY(dpiY) {}

    // An empty or inverted rectangle draws nothing; unlike Rectangle, it is not normalised first.
    void operator()(const mfop::FillRect& op) const
    {
        if (op.rect.width() > 0 && op.rect.height() > 0)
            m_p.fillRect(area(op.rect), toQColor(op.colour));
    }

    void operator()(const mfop::Line& op) const
    {
        // A line from a point to itself is skipped, so it leaves no dot even with a wide
        // round-capped pen.
        if (op.x0 == op.x1 && op.y0 == op.y1)
            return;
        m_p.setPen(pagePen(m_p, op.colour, op.width, PenUse::Line));
        // Drawn through dot centres, a line from (2,5) to (9,5) runs along y = 5.5 and so covers
        // row 5 only.
        m_p.drawLine(dotCentre(op.x0, op.y0), dotCentre(op.x1, op.y1));
    }

    void operator()(const mfop::Rectangle& op) const
    {
        const IntRect r = normalised(op.rect);
        if (r.width() <= 0 || r.height() <= 0)
            return;
        // The brush fills the whole area first; NoBrush then keeps drawRect from filling it again.
        // For {0,0,10,4} the outline is QRectF(0.5,0.5,9,3), through dots 0 and 9 across and 0 and
        // 3 down.
        m_p.fillRect(area(r), toQColor(op.brush));
        m_p.setPen(pagePen(m_p, op.pen, op.penWidth, PenUse::Outline));
        m_p.setBrush(Qt::NoBrush);
        // The outline runs through the centres of the outermost dots of the box.
        m_p.drawRect(QRectF(r.left + 0.5, r.top + 0.5, r.width() - 1, r.height() - 1));
    }

    void operator()(const mfop::Text& op) const
    {
        // The font is resolved for the page's vertical dpi; any further scaling to the device
        // comes from the painter's transform.
        const ResolvedFont& font = resolveFont(op.font, m_dpiY);
        const QString text = displayText(op.text);
        PainterStateGuard guard(m_p);
        if (op.clip) {
            // Intersecting with a clip already set keeps a text's rectangle from widening a clip
            // the caller of play set.
            m_p.setClipRect(area(*op.clip),
                            m_p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
            // The background fills the whole clip rectangle before the translation and rotation,
            // so it stays upright in page coordinates.
            if (op.opaque)
                m_p.fillRect(area(*op.clip), toQColor(*op.opaque));
        }
        // Turn around the top-left corner of the first cell, then stretch along the baseline.
        m_p.translate(op.x, op.y);
        // Escapement is in tenths of a degree; Qt turns clockwise for positive angles in y-down
        // space, hence the minus sign. For example, 900 becomes rotate(-90) and the text runs
        // upward.
        if (op.font.escapement != 0)
            m_p.rotate(-op.font.escapement / 10.0);
        // This fill comes after the rotation, so the background turns with the text. It comes
        // before the horizontal scale, so its width textAdvance is in page dots.
        if (op.opaque && !op.clip) {
            // Without a rectangle the background is the text's own cells.
            m_p.fillRect(
                QRectF(0, 0, textAdvance(op.font, op.text, m_dpiY), font.ascent + font.descent),
                toQColor(*op.opaque));
        }
        // The scale stretches only horizontally. The glyph positions are divided by xScale, so the
        // scale brings each one back to its measured page offset.
        if (font.xScale != 1.0)
            m_p.scale(font.xScale, 1.0);
        m_p.setPen(toQColor(op.colour));
        // Each character at its whole-dot cell, as measured, so long runs do not drift.
        const std::vector<double> offsets = characterOffsets(op.font, op.text, m_dpiY);
        // An invalid raw font yields no glyphs, which sends the text down the fallback path.
        QList<quint32> glyphs =
            font.raw.isValid() ? font.raw.glyphIndexesForString(text) : QList<quint32>{};
        // Glyph index 0 is the font's missing-glyph, so one such index, or a count differing from
        // the UTF-16 length or from the offsets, switches to per-character drawing.
        const bool allGlyphs = glyphs.size() == text.size() &&
                               std::find(glyphs.begin(), glyphs.end(), 0u) == glyphs.end();
        if (allGlyphs && static_cast<std::size_t>(glyphs.size()) == offsets.size()) {
            QList<QPointF> positions;
            positions.reserve(glyphs.size());
            // Positions are baselines, so each glyph sits font.ascent below the cell's top.
            for (double x : offsets)
                positions.append(QPointF(x / font.xScale, font.ascent));
            QGlyphRun run;
            run.setRawFont(font.raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            // A glyph run is drawn as given, without Qt's shaping or font fallback.
            m_p.drawGlyphRun(QPointF(0, 0), run);
        } else {
            // A character the font lacks: let Qt find a fallback font, one cell at a time.
            m_p.setFont(font.font);
            // The loop stops at whichever runs out first, the text or the offsets.
            for (qsizetype i = 0; i < text.size() && static_cast<std::size_t>(i) < offsets.size();
                 ++i)
                m_p.drawText(
                    QPointF(offsets[static_cast<std::size_t>(i)] / font.xScale, font.ascent),
                    QString(text.at(i)));
        }
    }

    void operator()(const mfop::Image& op) const
    {
        // A null pointer, a null image or an empty destination draws nothing. Otherwise the image
        // is stretched to fill the destination area.
        if (!op.image || op.image->isNull() || op.dest.width() <= 0 || op.dest.height() <= 0)
            return;
        m_p.drawImage(area(op.dest), *op.image);
    }

    void operator()(const mfop::Polygon& op) const
    {
        // Fewer than three points enclose no area.
        if (op.points.size() < 3)
            return;
        PainterStateGuard guard(m_p);
        // Antialiasing is on only inside this guard, so edges of rules and boxes drawn later stay
        // crisp.
        m_p.setRenderHint(QPainter::Antialiasing, true);
        m_p.setPen(Qt::NoPen);
        m_p.setBrush(toQColor(op.colour));
        QPolygonF polygon;
        polygon.reserve(static_cast<qsizetype>(op.points.size()));
        for (const IntPoint& p : op.points)
            polygon.append(QPointF(p.x, p.y));
        // With odd-even filling, parts where the outline crosses itself toggle between filled and
        // empty.
        m_p.drawPolygon(polygon, Qt::OddEvenFill);
    }

private:
    QPainter& m_p;
    int m_dpiY;
};

// Gives upper-case "#RRGGBB", for example red 255, green 128, blue 0 as "#FF8000". Seven
// characters plus the terminator fit in the buffer.
std::string hexColour(TColor c)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", redOf(c), greenOf(c), blueOf(c));
    return buf;
}

// The four edges as left,top,right,bottom, not a width and height.
std::string rectText(const IntRect& r)
{
    return std::to_string(r.left) + ',' + std::to_string(r.top) + ',' + std::to_string(r.right) +
           ',' + std::to_string(r.bottom);
}

// Escapes quote and backslash with a backslash, and control bytes below 0x20 as \xHH (a tab
// becomes \x09). Bytes from 0x80 up pass through, so UTF-8 stays intact.
std::string quoted(std::string_view utf8)
{
    std::string out = "\"";
    for (const char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// Turns each operation into one line of text for comparing pages; text is converted from the ANSI
// code page to UTF-8 before quoting.
class Dumper
{
public:
    std::string operator()(const mfop::FillRect& op) const
    {
        return "fill " + rectText(op.rect) + ' ' + hexColour(op.colour);
    }

    std::string operator()(const mfop::Line& op) const
    {
        return "line " + std::to_string(op.x0) + ',' + std::to_string(op.y0) + " -> " +
               std::to_string(op.x1) + ',' + std::to_string(op.y1) + ' ' + hexColour(op.colour) +
               " w" + std::to_string(op.width);
    }

    std::string operator()(const mfop::Rectangle& op) const
    {
        return "rect " + rectText(op.rect) + " pen=" + hexColour(op.pen) +
               " brush=" + hexColour(op.brush) + " w" + std::to_string(op.penWidth);
    }

    // The b and i flags appear only when set, and clip and opaque only when present.
    std::string operator()(const mfop::Text& op) const
    {
        std::string s = "text " + std::to_string(op.x) + ',' + std::to_string(op.y) + ' ' +
                        quoted(ansiToUtf8(op.text)) + " font=" + quoted(op.font.family) +
                        " h=" + std::to_string(op.font.height) +
                        " w=" + std::to_string(op.font.width) +
                        " esc=" + std::to_string(op.font.escapement);
        if (op.font.bold)
            s += " b";
        if (op.font.italic)
            s += " i";
        s += ' ' + hexColour(op.colour);
        if (op.clip)
            s += " clip=" + rectText(*op.clip);
        if (op.opaque)
            s += " opaque=" + hexColour(*op.opaque);
        return s;
    }

    std::string operator()(const mfop::Image& op) const
    {
        // A missing image is listed as 0x0.
        const int w = op.image ? op.image->width() : 0;
        const int h = op.image ? op.image->height() : 0;
        return "image " + rectText(op.dest) + ' ' + std::to_string(w) + 'x' + std::to_string(h);
    }

    std::string operator()(const mfop::Polygon& op) const
    {
        std::string s = "polygon";
        for (const IntPoint& p : op.points)
            s += ' ' + std::to_string(p.x) + ',' + std::to_string(p.y);
        return s + ' ' + hexColour(op.colour);
    }
};

} // namespace

// The sizes are stored as given; render checks them before use.
TMetafile::TMetafile(int widthDots, int heightDots, int dpiX, int dpiY)
    : m_width(widthDots), m_height(heightDots), m_dpiX(dpiX), m_dpiY(dpiY)
{
}

void TMetafile::play(QPainter& painter) const
{
    // The guard undoes the render hints and background mode set here once playback ends, so the
    // caller's painter is left as it was.
    PainterStateGuard guard(painter);
    // Crisp edges for rules and boxes, smooth glyphs and pictures.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setBackgroundMode(Qt::TransparentMode);
    // Operations are drawn in list order, so later ones paint over earlier ones.
    const Player player(painter, m_dpiY);
    for (const MetafileOp& op : m_ops)
        std::visit(player, op);
}

QImage TMetafile::render(int dpi) const
{
    // Any size or dpi of zero or below gives a null image.
    if (m_width <= 0 || m_height <= 0 || m_dpiX <= 0 || m_dpiY <= 0 || dpi <= 0)
        return QImage();
    // For a 2480 by 3508 page at 300 dpi rendered at 100 dpi, both factors are 1/3 and the image
    // is 827 by 1169 pixels. max keeps at least one pixel each way.
    const double sx = static_cast<double>(dpi) / m_dpiX;
    const double sy = static_cast<double>(dpi) / m_dpiY;
    const int w = std::max(1, static_cast<int>(std::lround(m_width * sx)));
    const int h = std::max(1, static_cast<int>(std::lround(m_height * sy)));
    QImage image(w, h, QImage::Format_RGB32);
    // An image that could not be allocated is returned null, without painting.
    if (image.isNull())
        return image;
    // An inch is 0.0254 m, so 100 dpi gives 3937 dots per metre.
    const int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The scale maps page dots to image pixels, and every operation is drawn in page dots.
    painter.scale(sx, sy);
    play(painter);
    return image;
}

std::string TMetafile::dump() const
{
    std::string out;
    const Dumper dumper;
    for (const MetafileOp& op : m_ops) {
        out += std::visit(dumper, op);
        out += '\n';
    }
    return out;
}

// The canvas keeps a reference, so the page must outlive it.
TMetafileCanvas::TMetafileCanvas(TMetafile& page) : m_page(page) {}

// The whole page; the canvas keeps no clip of its own.
IntRect TMetafileCanvas::clipRect() const
{
    return {0, 0, m_page.width(), m_page.height()};
}

// Colours and the pen width are copied into the operation when it is recorded, so later changes to
// them leave it as it is.
void TMetafileCanvas::fillRect(const IntRect& rect)
{
    m_page.append(mfop::FillRect{rect, m_brushColour});
}

void TMetafileCanvas::rectangle(const IntRect& rect)
{
    m_page.append(mfop::Rectangle{rect, m_penColour, m_brushColour, m_penWidth});
}

// The same operation as rectangle, but handed to appendBeneath instead of append.
void TMetafileCanvas::rectangleBeneath(const IntRect& rect)
{
    m_page.appendBeneath(mfop::Rectangle{rect, m_penColour, m_brushColour, m_penWidth});
}

// Records no operation; only the next lineTo uses the position.
void TMetafileCanvas::moveTo(int x, int y)
{
    m_penX = x;
    m_penY = y;
}

// Moving the pen to the end point lets successive lineTo calls draw a connected path.
void TMetafileCanvas::lineTo(int x, int y)
{
    m_page.append(mfop::Line{m_penX, m_penY, x, y, m_penColour, m_penWidth});
    m_penX = x;
    m_penY = y;
}

// No clip and no background.
void TMetafileCanvas::textOut(int x, int y, std::string_view ansi)
{
    // The default size is made explicit, so the command draws alike on a page of another dpi.
    m_page.append(mfop::Text{x, y, std::string(ansi), withDefaultHeight(m_font, m_page.dpiY()),
                             m_fontColour, std::nullopt, std::nullopt});
}

// Clipped to rect, with the clip area filled in the brush colour.
void TMetafileCanvas::textRect(const IntRect& rect, int x, int y, std::string_view ansi)
{
    m_page.append(mfop::Text{x, y, std::string(ansi), withDefaultHeight(m_font, m_page.dpiY()),
                             m_fontColour, rect, m_brushColour});
}

// Clipped to rect, with a transparent background.
void TMetafileCanvas::textClipped(const IntRect& rect, int x, int y, std::string_view ansi)
{
    m_page.append(mfop::Text{x, y, std::string(ansi), withDefaultHeight(m_font, m_page.dpiY()),
                             m_fontColour, rect, std::nullopt});
}

// The operation shares ownership of the image, so it stays alive as long as the page holds it.
void TMetafileCanvas::draw(const IntRect& dest, std::shared_ptr<const QImage> image)
{
    m_page.append(mfop::Image{dest, std::move(image)});
}

// Filled in the brush colour, without an outline.
void TMetafileCanvas::fillPolygon(std::vector<IntPoint> points)
{
    m_page.append(mfop::Polygon{std::move(points), m_brushColour});
}

// Uses the same default-height font as recorded text, so a width measured here matches what is
// drawn.
int TMetafileCanvas::textWidth(std::string_view ansi) const
{
    return measureTextWidth(withDefaultHeight(m_font, m_page.dpiY()), ansi);
}

// The text is ignored; every line has the font's ascent plus descent.
int TMetafileCanvas::textHeight(std::string_view) const
{
    return measureTextHeight(withDefaultHeight(m_font, m_page.dpiY()));
}

// Rounded to the nearest whole dot, with halves rounded away from zero, so 12.5 gives 13.
int measureTextWidth(const LogFont& font, std::string_view ansi)
{
    return static_cast<int>(std::lround(textAdvance(font, ansi)));
}

int measureTextHeight(const LogFont& font)
{
    const ResolvedFont& resolved = resolveFont(font);
    return resolved.ascent + resolved.descent;
}

} // namespace spoolar
