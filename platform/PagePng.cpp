#include "platform/PagePng.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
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

// The colours of the page when there are at most 256 of them; pixels of one colour come in
// long runs, so the table is asked only where the colour changes.
bool collectPalette(const QImage& page, std::vector<QRgb>& palette,
                    std::unordered_map<QRgb, std::uint8_t>& index)
{
    const int width = page.width();
    for (int y = 0; y < page.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        QRgb last = ~row[0];
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = row[x] | 0xFF000000u;
            if (pixel == last)
                continue;
            last = pixel;
            if (index.find(pixel) != index.end())
                continue;
            if (palette.size() == 256)
                return false;
            index.emplace(pixel, static_cast<std::uint8_t>(palette.size()));
            palette.push_back(pixel);
        }
    }
    return true;
}

bool isGrey(const QImage& page)
{
    const int width = page.width();
    for (int y = 0; y < page.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = row[x];
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))
                return false;
        }
    }
    return true;
}

} // namespace

QByteArray encodePagePng(const QImage& source)
{
    if (source.isNull())
        return {};
    const QImage page = source.format() == QImage::Format_RGB32
                            ? source
                            : source.convertToFormat(QImage::Format_RGB32);
    const int width = page.width();
    const int height = page.height();

    std::vector<QRgb> palette;
    std::unordered_map<QRgb, std::uint8_t> paletteIndex;
    PixelFormat format = PixelFormat::Rgb;
    if (isGrey(page))
        format = PixelFormat::Grey;
    else if (collectPalette(page, palette, paletteIndex))
        format = PixelFormat::Palette;
    const std::size_t channels = format == PixelFormat::Rgb ? 3 : 1;

    // Each row: filter type 0 (none), then the samples.
    const std::size_t rowBytes = 1 + channels * static_cast<std::size_t>(width);
    std::vector<std::uint8_t> raw(rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        std::uint8_t* out = raw.data() + rowBytes * static_cast<std::size_t>(y);
        *out++ = 0;
        switch (format) {
        case PixelFormat::Grey:
            for (int x = 0; x < width; ++x)
                *out++ = static_cast<std::uint8_t>(qRed(in[x]));
            break;
        case PixelFormat::Palette: {
            QRgb last = ~in[0];
            std::uint8_t lastIndex = 0;
            for (int x = 0; x < width; ++x) {
                const QRgb pixel = in[x] | 0xFF000000u;
                if (pixel != last) {
                    last = pixel;
                    lastIndex = paletteIndex.find(pixel)->second;
                }
                *out++ = lastIndex;
            }
            break;
        }
        case PixelFormat::Rgb:
            for (int x = 0; x < width; ++x) {
                *out++ = static_cast<std::uint8_t>(qRed(in[x]));
                *out++ = static_cast<std::uint8_t>(qGreen(in[x]));
                *out++ = static_cast<std::uint8_t>(qBlue(in[x]));
            }
            break;
        }
    }

    std::vector<Bytef> packed(::compressBound(static_cast<uLong>(raw.size())));
    std::size_t packedSize = 0;
    {
        z_stream stream{};
        if (::deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return {};
        stream.next_in = raw.data();
        stream.avail_in = static_cast<uInt>(raw.size());
        stream.next_out = packed.data();
        stream.avail_out = static_cast<uInt>(packed.size());
        const int result = ::deflate(&stream, Z_FINISH);
        packedSize = stream.total_out;
        ::deflateEnd(&stream);
        if (result != Z_STREAM_END)
            return {};
    }

    QByteArray png;
    png.reserve(static_cast<qsizetype>(packedSize) + 1024);
    png.append("\x89PNG\r\n\x1a\n", 8);

    QByteArray header;
    appendUint32(header, static_cast<std::uint32_t>(width));
    appendUint32(header, static_cast<std::uint32_t>(height));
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
        entries.reserve(palette.size() * 3);
        for (const QRgb c : palette) {
            entries.push_back(static_cast<char>(qRed(c)));
            entries.push_back(static_cast<char>(qGreen(c)));
            entries.push_back(static_cast<char>(qBlue(c)));
        }
        appendChunk(png, "PLTE", entries.data(), entries.size());
    }
    appendChunk(png, "IDAT", reinterpret_cast<const char*>(packed.data()), packedSize);
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}

} // namespace spoolar
