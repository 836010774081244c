#include "overlays/LetterheadPainter.h"

#include "overlays/OverlayBounds.h"
#include "overlays/PictureFiles.h"
#include "platform/FontRegistry.h"
#include "platform/Metafile.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>

namespace spoolar {

namespace {

// The Windows default colours of the system colour indices 0 to 30 (0x00BBGGRR).
constexpr std::array<TColor, 31> kSystemColours{
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};

constexpr float kSearchStart = 300.0f;
constexpr float kSearchStep = 0.025f;
constexpr float kSmallestSize = 0.025f;

bool isRegularFile(const std::filesystem::path& file)
{
    std::error_code ec;
    return !file.empty() && std::filesystem::is_regular_file(file, ec);
}

// Designer pixels to page units: MulDiv(v, W, HorizSize), on both axes, in 64 bits (a
// definition may hold any 32-bit value; -1 for a HorizSize of 0, as MulDiv gives).
struct Scale
{
    std::int64_t pageWidth;
    std::int64_t designWidth;
    std::int64_t operator()(std::int64_t v) const
    {
        return designWidth == 0 ? -1 : mulDiv64(v, pageWidth, designWidth);
    }
};

// Places and sizes of a definition held near the page: whatever lies further out is off the page
// anyway, and the page's coordinates stay far inside 32 bits.
struct PageBound
{
    std::int64_t limit;
    explicit PageBound(const LetterheadPage& page)
        : limit(PageExtent{page.width, page.height}.largestSide())
    {
    }
    std::int32_t operator()(std::int64_t v) const
    {
        return static_cast<std::int32_t>(boundedUnits(v, limit));
    }
    float operator()(double v) const
    {
        const auto l = static_cast<double>(limit);
        return std::isnan(v) ? 0.0f : static_cast<float>(std::clamp(v, -l, l));
    }
};

// A font of the given size in points at the screen's resolution, as a font object of the
// designer turns points into a character height.
std::int64_t screenPixels(std::int64_t points, int screenDpi)
{
    return mulDiv64(std::clamp<std::int64_t>(points, -kLargestFontPoints, kLargestFontPoints),
                    screenDpi, 72);
}

LogFont screenFont(const std::string& face, std::int64_t points, bool bold, bool italic,
                   int screenDpi)
{
    LogFont font;
    font.family = face;
    font.height = -static_cast<int>(screenPixels(points, screenDpi));
    font.bold = bold;
    font.italic = italic;
    return font;
}

} // namespace

std::string letterheadFamily(const FontRegistry& registry, const std::string& face)
{
    // An installed face (or one with an installed alias) keeps its name: both targets find its
    // files through it.
    if (!registry.valuesFor(face).empty())
        return face;
    std::string family = registry.substituteFamily(face);
    return family.empty() ? face : family;
}

TColor printerColourOf(TColor colour)
{
    if ((colour & 0xFF000000u) == 0)
        return colour;
    if ((colour & 0xFF000000u) == 0xFF000000u && (colour & 0x00FFFFFFu) < kSystemColours.size())
        return kSystemColours[colour & 0x00FFFFFFu];
    return colour & 0x00FFFFFFu;
}

float letterheadPdfFontSize(double widthAt1000, float targetWidth)
{
    // The width the page reports at a size: the font's width in thousandths of the size.
    const auto measured = static_cast<float>(widthAt1000);
    auto widthAt = [&](float size) { return measured * size / 1000; };
    float size = kSearchStart;
    while (widthAt(size) > targetWidth) {
        const float next = size - kSearchStep;
        if (next < kSmallestSize)
            return kSmallestSize;
        size = next;
    }
    return size;
}

float letterheadPdfFontSize(HPDF_Font font, const std::string& text, float targetWidth)
{
    const HPDF_TextWidth measured = HPDF_Font_TextWidth(
        font, reinterpret_cast<const HPDF_BYTE*>(text.data()), static_cast<HPDF_UINT>(text.size()));
    return letterheadPdfFontSize(static_cast<double>(measured.width), targetWidth);
}

void LetterheadPainter::draw(IPageSurface& surface, const LetterheadFile& definition,
                             const LetterheadPage& page)
{
    if (surface.medium() == PageMedium::Pdf) {
        drawPdf(surface, definition, page);
        return;
    }
    for (const LetterheadElement& element : definition.elements) {
        if (const auto* text = std::get_if<LetterheadText>(&element))
            drawPrinterText(surface, *text, definition, page);
        else
            drawPrinterPicture(surface, std::get<LetterheadPicture>(element), definition, page);
    }
}

void LetterheadPainter::drawPrinterText(IPageSurface& surface, const LetterheadText& text,
                                        const LetterheadFile& definition,
                                        const LetterheadPage& page)
{
    const Scale s{page.width, definition.horizSize};
    const PageBound bound(page);
    const std::int64_t W = page.width;
    const std::int64_t H = page.height;
    const auto m = static_cast<std::int64_t>(page.margin);
    const std::int64_t F = definition.footerSize;

    // The designer's points, scaled to the page, become a character height in dots at the
    // screen's resolution.
    const PageFont font{
        letterheadFamily(m_registry, text.fontName),
        static_cast<double>(static_cast<int>(screenPixels(s(text.fontSize), m_screenDpi))),
        text.fontBold, text.fontItalic, 0};
    const auto width = static_cast<std::int64_t>(surface.textWidth(text.text, font));
    std::int64_t top = s(text.top);
    std::int64_t left = s(text.left);
    if (text.footer) {
        top = H - s(F - text.top);
        const auto h = static_cast<std::int64_t>(surface.textHeight(font));
        if (m + (H - 2 * m) < top + h)
            top = (H - 2 * m) + m - h;
        left = (W - width) / 2;
    }
    surface.drawText({static_cast<double>(bound(left)), static_cast<double>(bound(top))}, text.text,
                     font, printerColourOf(text.fontColor));
}

void LetterheadPainter::drawPrinterPicture(IPageSurface& surface, const LetterheadPicture& pic,
                                           const LetterheadFile& definition,
                                           const LetterheadPage& page)
{
    if (!isRegularFile(pic.file))
        return;
    const Scale s{page.width, definition.horizSize};
    const PageBound bound(page);
    const std::int64_t top =
        pic.footer ? page.height - s(std::int64_t{definition.footerSize} - pic.top) : s(pic.top);
    const std::int64_t left = s(pic.left);
    const std::int32_t width = bound(s(pic.width));
    const std::int32_t height = bound(s(pic.height));
    if (width <= 0 || height <= 0)
        return;

    const auto key = std::make_tuple(pic.file, width, height);
    auto it = m_pictures.find(key);
    if (it == m_pictures.end()) {
        const QImage decoded = decodeLetterheadPicture(pic.file, QSize(width, height));
        std::shared_ptr<const KeptImage> kept;
        if (!decoded.isNull())
            kept = surface.keepImage(
                {std::make_shared<const QImage>(m_resampler.resample(decoded, width, height)), {}});
        else if (m_unreadable)
            m_unreadable(pic.file);
        // A picture that cannot be decoded is remembered as such and skipped on every page.
        it = m_pictures.emplace(key, std::move(kept)).first;
    }
    if (!it->second)
        return;
    const std::int32_t x = bound(left);
    const std::int32_t y = bound(top);
    surface.drawKept({static_cast<double>(x), static_cast<double>(y),
                      static_cast<double>(bound(left + width) - x),
                      static_cast<double>(bound(top + height) - y)},
                     *it->second);
}

void LetterheadPainter::drawPdf(IPageSurface& surface, const LetterheadFile& definition,
                                const LetterheadPage& page)
{
    std::vector<TablePicture> uncached;
    for (std::size_t i = 0; i < definition.elements.size(); ++i) {
        const LetterheadElement& element = definition.elements[i];
        if (const auto* text = std::get_if<LetterheadText>(&element)) {
            drawPdfText(surface, *text, definition, page);
            continue;
        }
        const auto& pic = std::get<LetterheadPicture>(element);
        if (!m_loaded) {
            auto kept = keepPdfPicture(surface, pic, definition, page);
            if (!kept)
                continue;
            if (m_table.size() < kTableSize) {
                m_table.push_back(std::move(*kept));
            } else {
                m_overflow.push_back(i);
                uncached.push_back(std::move(*kept));
            }
        } else if (std::find(m_overflow.begin(), m_overflow.end(), i) != m_overflow.end()) {
            if (auto kept = keepPdfPicture(surface, pic, definition, page))
                uncached.push_back(std::move(*kept));
        }
    }
    // The pictures come last, over the texts.
    for (const TablePicture& p : m_table)
        surface.drawKept(p.place, *p.image);
    for (const TablePicture& p : uncached)
        surface.drawKept(p.place, *p.image);
    m_loaded = true;
}

void LetterheadPainter::drawPdfText(IPageSurface& surface, const LetterheadText& text,
                                    const LetterheadFile& definition, const LetterheadPage& page)
{
    const Scale s{page.width, definition.horizSize};
    const PageBound bound(page);
    const std::int64_t W = page.width;
    const std::int64_t H = page.height;
    const std::int64_t F = definition.footerSize;

    // The width the text has in the designer, scaled to the page, in the family the printer
    // pages draw it in too.
    const std::string family = letterheadFamily(m_registry, text.fontName);
    const std::int32_t designWidth = measureTextWidth(
        screenFont(family, text.fontSize, text.fontBold, text.fontItalic, m_screenDpi), text.text);
    const std::int32_t target = bound(s(designWidth));

    // The PDF fonts scale linearly: measured once at size 1000, in thousandths of an em.
    PageFont font{family, 1000, text.fontBold, text.fontItalic, 0};
    const float size =
        letterheadPdfFontSize(surface.textWidth(text.text, font), static_cast<float>(target));
    const float h = static_cast<float>(surface.textHeight(font)) * size / 1000;
    font.size = size;

    float x = 0;
    float y = 0;
    if (text.footer) {
        y = bound(static_cast<double>(s(F - text.top)) - h);
        if (y < page.margin)
            y = page.margin;
        x = bound(static_cast<double>(W - target) / 2);
    } else {
        y = bound(static_cast<double>(H - s(text.top)) - h);
        x = bound(static_cast<double>(s(text.left)));
    }
    surface.drawText({x, y}, text.text, font, text.fontColor);
}

std::optional<LetterheadPainter::TablePicture>
LetterheadPainter::keepPdfPicture(IPageSurface& surface, const LetterheadPicture& picture,
                                  const LetterheadFile& definition, const LetterheadPage& page)
{
    if (!isRegularFile(picture.file))
        return std::nullopt;
    const Scale s{page.width, definition.horizSize};
    const PageBound bound(page);
    TablePicture p;
    p.place.x = bound(static_cast<double>(s(picture.left)));
    p.place.width = bound(static_cast<double>(s(picture.width)));
    p.place.height = bound(static_cast<double>(s(picture.height)));
    const std::int64_t upper = picture.footer ? s(std::int64_t{definition.footerSize} - picture.top)
                                              : page.height - s(picture.top);
    p.place.y = bound(static_cast<double>(upper) - static_cast<float>(p.place.height));
    // The twin is read by its content: a ".jpg" may hold a PNG, or be no picture at all, and
    // is then embedded losslessly or left out, never embedded as a broken JPEG.
    const auto twin = jpegTwinOf(picture.file);
    const std::optional<DecodedPicture> decoded =
        twin ? decodePictureFile(*twin, {QSize(), true}) : std::nullopt;
    if (!decoded) {
        if (m_unreadable)
            m_unreadable(picture.file);
        return std::nullopt;
    }
    PageImage image;
    if (decoded->jpeg)
        image.jpeg = decoded->bytes;
    else
        image.pixels = std::make_shared<const QImage>(decoded->image);
    p.image = surface.keepImage(image);
    if (!p.image)
        return std::nullopt;
    return p;
}

} // namespace spoolar
