#include "platform/PagePng.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace spoolar {

namespace {

enum class PixelFormat : std::uint8_t
{
    Grey = 0,
    Rgb = 2,
    Palette = 3,
};

void appendUint32(QByteArray& out, std::uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, 4);
}

void appendChunk(QByteArray& out, std::string_view type, const char* data, std::size_t size)
{
    appendUint32(out, static_cast<std::uint32_t>(size));
    const qsizetype start = out.size();
    out.append(type.data(), 4);
    if (size > 0)
        out.append(data, static_cast<qsizetype>(size));
    const auto* crcStart = reinterpret_cast<const Bytef*>(out.constData() + start);
    appendUint32(out, static_cast<std::uint32_t>(
                          ::crc32(0, crcStart, static_cast<uInt>(out.size() - start))));
}

// The colours of a page, at most 256, each with its palette index: an open-addressing table
// four times the size of the palette, so a look-up is a multiply and one or two compares.
class ColourTable
{
public:
    // The index of an opaque colour, added when new; -1 when it would be the 257th.
    int indexOf(QRgb colour)
    {
        std::uint32_t slot = (colour * 0x9E3779B1u) >> (32 - kSlotBits);
        for (;;) {
            if (m_keys[slot] == colour)
                return m_indices[slot];
            if (m_keys[slot] == kEmpty) {
                if (m_colours.size() == 256)
                    return -1;
                m_keys[slot] = colour;
                m_indices[slot] = static_cast<std::uint8_t>(m_colours.size());
                m_colours.push_back(colour);
                return m_indices[slot];
            }
            slot = (slot + 1) & (kSlots - 1);
        }
    }

    const std::vector<QRgb>& colours() const { return m_colours; }

private:
    static constexpr int kSlotBits = 10;
    static constexpr std::uint32_t kSlots = 1u << kSlotBits;
    // Keys are opaque colours (alpha 0xFF), so 0 never is one.
    static constexpr QRgb kEmpty = 0;
    std::array<QRgb, kSlots> m_keys{};
    std::array<std::uint8_t, kSlots> m_indices{};
    std::vector<QRgb> m_colours;
};

// The raw image data of PNG: each row is its filter type (0, none) and its samples.
class RawRows
{
public:
    RawRows(int width, int height, std::size_t channels)
        : m_rowBytes(1 + channels * static_cast<std::size_t>(width)),
          m_size(m_rowBytes * static_cast<std::size_t>(height)), m_bytes(new std::uint8_t[m_size])
    {
    }

    // The samples of a row, after its filter byte.
    std::uint8_t* row(int y)
    {
        std::uint8_t* start = m_bytes.get() + m_rowBytes * static_cast<std::size_t>(y);
        *start = 0;
        return start + 1;
    }
    const std::uint8_t* data() const { return m_bytes.get(); }
    std::size_t size() const { return m_size; }

private:
    std::size_t m_rowBytes;
    std::size_t m_size;
    // Not cleared first: every byte is written.
    std::unique_ptr<std::uint8_t[]> m_bytes;
};

const QRgb* scanLine(const QImage& page, int y)
{
    return reinterpret_cast<const QRgb*>(page.constScanLine(y));
}

// The page as 8-bit grey, or nothing as soon as a pixel has colour.
std::optional<RawRows> greyRows(const QImage& page)
{
    const int width = page.width();
    RawRows raw(width, page.height(), 1);
    for (int y = 0; y < page.height(); ++y) {
        const QRgb* in = scanLine(page, y);
        std::uint8_t* out = raw.row(y);
        std::uint32_t colour = 0;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = in[x];
            const std::uint32_t r = (p >> 16) & 0xFF;
            const std::uint32_t g = (p >> 8) & 0xFF;
            const std::uint32_t b = p & 0xFF;
            colour |= (r ^ g) | (g ^ b);
            out[x] = static_cast<std::uint8_t>(r);
        }
        if (colour != 0)
            return std::nullopt;
    }
    return raw;
}

// The page as indices into its colours, or nothing when it has more than 256. Pixels of one
// colour come in long runs, so the table is asked only where the colour changes.
std::optional<RawRows> paletteRows(const QImage& page, ColourTable& table)
{
    const int width = page.width();
    RawRows raw(width, page.height(), 1);
    for (int y = 0; y < page.height(); ++y) {
        const QRgb* in = scanLine(page, y);
        std::uint8_t* out = raw.row(y);
        QRgb last = ~(in[0] | 0xFF000000u);
        std::uint8_t lastIndex = 0;
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = in[x] | 0xFF000000u;
            if (pixel != last) {
                const int index = table.indexOf(pixel);
                if (index < 0)
                    return std::nullopt;
                last = pixel;
                lastIndex = static_cast<std::uint8_t>(index);
            }
            out[x] = lastIndex;
        }
    }
    return raw;
}

RawRows rgbRows(const QImage& page)
{
    const int width = page.width();
    RawRows raw(width, page.height(), 3);
    for (int y = 0; y < page.height(); ++y) {
        const QRgb* in = scanLine(page, y);
        std::uint8_t* out = raw.row(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = in[x];
            out[0] = static_cast<std::uint8_t>(p >> 16);
            out[1] = static_cast<std::uint8_t>(p >> 8);
            out[2] = static_cast<std::uint8_t>(p);
            out += 3;
        }
    }
    return raw;
}

// The zlib stream of the raw rows at the fastest level. Row filters cost time and the run-length
// strategy, a little faster, makes pages of dense text six times larger.
std::optional<QByteArray> compress(const RawRows& raw)
{
    QByteArray packed;
    packed.resize(static_cast<qsizetype>(::compressBound(static_cast<uLong>(raw.size()))));
    z_stream stream{};
    if (::deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    stream.next_in = const_cast<Bytef*>(raw.data());
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    const int result = ::deflate(&stream, Z_FINISH);
    packed.resize(static_cast<qsizetype>(stream.total_out));
    ::deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return packed;
}

} // namespace

QByteArray encodePagePng(const QImage& source)
{
    if (source.isNull())
        return {};
    const QImage page = source.format() == QImage::Format_RGB32
                            ? source
                            : source.convertToFormat(QImage::Format_RGB32);

    ColourTable palette;
    PixelFormat format = PixelFormat::Grey;
    std::optional<RawRows> raw = greyRows(page);
    if (!raw) {
        format = PixelFormat::Palette;
        raw = paletteRows(page, palette);
    }
    if (!raw) {
        format = PixelFormat::Rgb;
        raw = rgbRows(page);
    }
    const auto packed = compress(*raw);
    if (!packed)
        return {};

    QByteArray png;
    png.reserve(static_cast<qsizetype>(packed->size()) + 1024);
    png.append("\x89PNG\r\n\x1a\n", 8);

    QByteArray header;
    appendUint32(header, static_cast<std::uint32_t>(page.width()));
    appendUint32(header, static_cast<std::uint32_t>(page.height()));
    header.append(char(8)); // bits per sample
    header.append(static_cast<char>(format));
    header.append(3, char(0)); // deflate, adaptive filtering, no interlace
    appendChunk(png, "IHDR", header.constData(), static_cast<std::size_t>(header.size()));

    if (page.dotsPerMeterX() > 0 && page.dotsPerMeterY() > 0) {
        QByteArray physical;
        appendUint32(physical, static_cast<std::uint32_t>(page.dotsPerMeterX()));
        appendUint32(physical, static_cast<std::uint32_t>(page.dotsPerMeterY()));
        physical.append(char(1)); // per metre
        appendChunk(png, "pHYs", physical.constData(), static_cast<std::size_t>(physical.size()));
    }
    if (format == PixelFormat::Palette) {
        std::vector<char> entries;
        entries.reserve(palette.colours().size() * 3);
        for (const QRgb c : palette.colours()) {
            entries.push_back(static_cast<char>(qRed(c)));
            entries.push_back(static_cast<char>(qGreen(c)));
            entries.push_back(static_cast<char>(qBlue(c)));
        }
        appendChunk(png, "PLTE", entries.data(), entries.size());
    }
    appendChunk(png, "IDAT", packed->constData(), static_cast<std::size_t>(packed->size()));
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}

} // namespace spoolar
