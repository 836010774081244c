#include "engine/PdfPageSurface.h"

#include "engine/PdfPageBackground.h"
#include "engine/PdfPageState.h"
#include "engine/PdfRawContent.h"
#include "overlays/PdfImages.h"

#include <QImage>

#include <hpdf_objects.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace spoolar {

namespace {
// The engine measured in floats: its numbers come back exactly.
float units(double v)
{
    return static_cast<float>(v);
}

struct KeptObject : KeptImage
{
    explicit KeptObject(HPDF_Image o) : object(o) {}
    HPDF_Image object;
};
} // namespace

void PdfPageSurface::strokeLines(const std::vector<PageLine>& lines, TColor colour, double width)
{
    // All segments go to the content stream at once, as separate strokes.
    m_state.endText(m_page);
    if (lines.empty())
        return;
    std::string path;
    if (width > 0) {
        PdfRawContent::appendNumber(path, units(width));
        path += " w ";
    }
    for (const PageLine& line : lines) {
        PdfRawContent::appendNumber(path, units(line.x0));
        path += ' ';
        PdfRawContent::appendNumber(path, units(line.y0));
        path += " m ";
        PdfRawContent::appendNumber(path, units(line.x1));
        path += ' ';
        PdfRawContent::appendNumber(path, units(line.y1));
        path += " l S\n";
    }
    if (width > 0) {
        // Back to the page's thin line.
        path.pop_back();
        path += " 2 w\n";
    }
    m_state.stroke(m_page, colour);
    PdfRawContent::write(m_page, path);
}

void PdfPageSurface::fillRect(const PageRect& rect, TColor colour)
{
    m_state.endText(m_page);
    m_state.fill(m_page, colour);
    HPDF_Page_Rectangle(m_page, units(rect.x), units(rect.y), units(rect.width),
                        units(rect.height));
    HPDF_Page_Fill(m_page);
}

void PdfPageSurface::fillPolygon(const std::vector<PagePoint>& points, TColor colour)
{
    if (points.size() < 3)
        return;
    m_state.endText(m_page);
    m_state.fill(m_page, colour);
    HPDF_Page_MoveTo(m_page, units(points.front().x), units(points.front().y));
    for (std::size_t i = 1; i < points.size(); ++i)
        HPDF_Page_LineTo(m_page, units(points[i].x), units(points[i].y));
    HPDF_Page_ClosePath(m_page);
    HPDF_Page_Eofill(m_page);
}

void PdfPageSurface::fillFrameBeneath(const PageRect& frame, TColor colour)
{
    // In the page's default user space: the engine's 1/600 inch scale is applied first, and
    // the outline is 2 of those units wide.
    m_beneath += "q 0.12 0 0 0.12 0 0 cm 2 w ";
    for (const int shift : {0, 8, 16}) {
        PdfRawContent::appendNumber(m_beneath,
                                    static_cast<float>((colour >> shift) & 0xFF) / 255.0f);
        m_beneath += ' ';
    }
    m_beneath += "rg 0 0 0 RG ";
    for (const double v : {frame.x, frame.y, frame.width, frame.height}) {
        PdfRawContent::appendNumber(m_beneath, units(v));
        m_beneath += ' ';
    }
    m_beneath += "re B Q\n";
}

void PdfPageSurface::finishBeneath()
{
    if (!m_beneath.empty())
        PdfPageBackground::prepend(m_doc, m_page, m_beneath);
    m_beneath.clear();
}

HPDF_Image PdfPageSurface::load(const PageImage& image)
{
    try {
        return image.jpeg.isEmpty()
                   ? loadLosslessImage(m_doc, *image.pixels)
                   : HPDF_LoadJpegImageFromMem(
                         m_doc, reinterpret_cast<const HPDF_BYTE*>(image.jpeg.constData()),
                         static_cast<HPDF_UINT>(image.jpeg.size()));
    } catch (...) {
        // A picture libharu refuses leaves the document usable for whatever comes next.
        HPDF_ResetError(m_doc);
        throw;
    }
}

void PdfPageSurface::drawImage(const PageRect& rect, const PageImage& image)
{
    if (image.jpeg.isEmpty() && !image.pixels)
        return;
    const HPDF_Image object = load(image);
    try {
        m_state.endText(m_page);
        HPDF_Page_DrawImage(m_page, object, units(rect.x), units(rect.y), units(rect.width),
                            units(rect.height));
    } catch (...) {
        HPDF_ResetError(m_doc);
        throw;
    }
}

std::shared_ptr<const KeptImage> PdfPageSurface::keepImage(const PageImage& image)
{
    if (image.jpeg.isEmpty() && !image.pixels)
        return nullptr;
    const HPDF_Image object = load(image);
    if (!object)
        return nullptr;
    return std::make_shared<const KeptObject>(object);
}

void PdfPageSurface::drawKept(const PageRect& rect, const KeptImage& image)
{
    const auto* kept = dynamic_cast<const KeptObject*>(&image);
    if (!kept)
        return;
    m_state.endText(m_page);
    HPDF_Page_DrawImage(m_page, kept->object, units(rect.x), units(rect.y), units(rect.width),
                        units(rect.height));
}

HPDF_Font PdfPageSurface::font(const PageFont& font) const
{
    return m_fonts ? m_fonts(font.family, font.bold, font.italic) : nullptr;
}

void PdfPageSurface::drawText(PagePoint at, std::string_view ansi, const PageFont& style,
                              TColor colour)
{
    const HPDF_Font f = font(style);
    if (!f)
        return;
    m_state.endText(m_page);
    const std::string text(ansi);
    HPDF_Page_SetFontAndSize(m_page, f, units(style.size));
    HPDF_Page_SetRGBFill(m_page, static_cast<HPDF_REAL>(redOf(colour) / 255.0),
                         static_cast<HPDF_REAL>(greenOf(colour) / 255.0),
                         static_cast<HPDF_REAL>(blueOf(colour) / 255.0));
    HPDF_Page_BeginText(m_page);
    HPDF_Page_TextOut(m_page, units(at.x), units(at.y), text.c_str());
    HPDF_Page_EndText(m_page);
    // The font and fill colour were set behind the state's back.
    m_state.reset();
}

void PdfPageSurface::drawCellText(PagePoint cellTopLeft, std::string_view ansi,
                                  const PageFont& style, TColor colour)
{
    const HPDF_Font f = font(style);
    if (!f)
        return;
    m_state.endText(m_page);
    const double size = style.size;
    const double ascent = HPDF_Font_GetAscent(f) * size / 1000.0;
    const double angle = style.angle * std::numbers::pi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // The baseline starts one ascent below the cell's top, turned with the text (y grows
    // upwards on this page).
    const double baseX = cellTopLeft.x + s * ascent;
    const double baseY = cellTopLeft.y - c * ascent;
    // libharu refuses font sizes above HPDF_MAX_FONTSIZE: the rest of the size goes into the
    // text matrix, so the text keeps the size it has on paper.
    const double fontSize = std::min(size, static_cast<double>(HPDF_MAX_FONTSIZE));
    const double k = fontSize > 0 ? size / fontSize : 1.0;
    const std::string text(ansi);
    HPDF_Page_BeginText(m_page);
    HPDF_Page_SetFontAndSize(m_page, f, units(fontSize));
    HPDF_Page_SetRGBFill(m_page, static_cast<HPDF_REAL>(redOf(colour) / 255.0),
                         static_cast<HPDF_REAL>(greenOf(colour) / 255.0),
                         static_cast<HPDF_REAL>(blueOf(colour) / 255.0));
    HPDF_Page_SetTextMatrix(m_page, units(k * c), units(k * s), units(-k * s), units(k * c),
                            units(baseX), units(baseY));
    HPDF_Page_ShowText(m_page, text.c_str());
    HPDF_Page_EndText(m_page);
    // The font and fill colour were set behind the state's back.
    m_state.reset();
}

double PdfPageSurface::textWidth(std::string_view ansi, const PageFont& style)
{
    const HPDF_Font f = font(style);
    if (!f)
        return 0;
    const std::string text(ansi);
    const HPDF_TextWidth width = HPDF_Font_TextWidth(
        f, reinterpret_cast<const HPDF_BYTE*>(text.data()), static_cast<HPDF_UINT>(text.size()));
    return static_cast<double>(width.width) * style.size / 1000;
}

double PdfPageSurface::textHeight(const PageFont& style)
{
    const HPDF_Font f = font(style);
    if (!f)
        return 0;
    return static_cast<double>(HPDF_Font_GetAscent(f) - HPDF_Font_GetDescent(f)) * style.size /
           1000;
}

void PdfPageSurface::drawDots(const PageRect& rect, const PageDots& dots, TColor colour)
{
    const int stride = (dots.width + 7) / 8;
    const std::size_t bytes =
        static_cast<std::size_t>(stride) * static_cast<std::size_t>(dots.height);
    if (dots.width <= 0 || dots.height <= 0 || dots.rows.size() < bytes)
        return;
    std::vector<std::uint8_t> key;
    key.reserve(bytes + 8);
    for (int v : {dots.width, dots.height})
        for (int s = 0; s < 32; s += 8)
            key.push_back(static_cast<std::uint8_t>(v >> s));
    key.insert(key.end(), dots.rows.begin(),
               dots.rows.begin() + static_cast<std::ptrdiff_t>(bytes));
    HPDF_Image mask = nullptr;
    if (const auto it = m_masks.find(key); it != m_masks.end()) {
        mask = it->second;
    } else {
        // A stencil mask: the dots (0 in the mask) take the fill colour, the rest of the image
        // leaves the page as it is. libharu wants rows packed without padding, so the mask is
        // loaded with its width rounded up to whole bytes, the dots past the width left clear.
        std::vector<HPDF_BYTE> bits(bytes);
        for (std::size_t i = 0; i < bytes; ++i)
            bits[i] = static_cast<HPDF_BYTE>(~dots.rows[i]);
        if (const int spare = stride * 8 - dots.width; spare > 0)
            for (std::size_t last = static_cast<std::size_t>(stride) - 1; last < bytes;
                 last += static_cast<std::size_t>(stride))
                bits[last] |= static_cast<HPDF_BYTE>((1u << spare) - 1);
        mask =
            HPDF_LoadRawImageFromMem(m_doc, bits.data(), static_cast<HPDF_UINT>(stride * 8),
                                     static_cast<HPDF_UINT>(dots.height), HPDF_CS_DEVICE_GRAY, 1);
        if (!mask)
            return;
        HPDF_Dict_RemoveElement(mask, "ColorSpace");
        HPDF_Dict_AddBoolean(mask, "ImageMask", HPDF_TRUE);
        m_masks.emplace(std::move(key), mask);
    }
    m_state.endText(m_page);
    m_state.fill(m_page, colour);
    // The mask is as wide as its whole bytes: the rectangle grows by the padding dots.
    const double paddedWidth = rect.width * (stride * 8) / dots.width;
    HPDF_Page_DrawImage(m_page, mask, units(rect.x), units(rect.y), units(paddedWidth),
                        units(rect.height));
}

} // namespace spoolar
