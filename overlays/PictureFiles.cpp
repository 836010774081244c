#include "overlays/PictureFiles.h"

#include "overlays/LetterheadFile.h"
#include "platform/ExclusiveFile.h"
#include "platform/WinPath.h"
#include "platform/WriteFileAtomically.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QString>

#include <system_error>

namespace spoolar {

namespace {
QString qtPath(const std::filesystem::path& file)
{
    return QString::fromStdString(file.string());
}

bool isRegularFile(const std::filesystem::path& file)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}
} // namespace

QImage flattenedOnWhite(const QImage& picture)
{
    if (picture.isNull())
        return picture;
    if (!picture.hasAlphaChannel())
        return picture.convertToFormat(QImage::Format_RGB32);
    QImage flat(picture.size(), QImage::Format_RGB32);
    if (flat.isNull())
        return flat;
    flat.setDotsPerMeterX(picture.dotsPerMeterX());
    flat.setDotsPerMeterY(picture.dotsPerMeterY());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, picture);
    painter.end();
    return flat;
}

bool saveJpeg(const QImage& picture, const std::filesystem::path& file, int quality)
{
    if (picture.isNull())
        return false;
    // Encoded in memory, then written under a fresh name and renamed into place: a name
    // planted beside the file is never written through.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(false);
    writer.setOptimizedWrite(false);
    if (!writer.write(flattenedOnWhite(picture)))
        return false;
    return writeFileAtomically(file, std::string_view(encoded.constData(),
                                                      static_cast<std::size_t>(encoded.size()))) ==
           0;
}

namespace {

// A JPEG that a PDF can carry unchanged: a baseline, extended or progressive frame of one or
// three components, and the end marker present (a cut-off file decodes to a grey remainder,
// which is better embedded from the decoded pixels).
bool embeddableJpeg(const QByteArray& bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<std::size_t>(bytes.size());
    if (size < 4 || b[0] != 0xFF || b[1] != 0xD8 || b[size - 2] != 0xFF || b[size - 1] != 0xD9)
        return false;
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (b[at] != 0xFF)
            return false;
        const unsigned marker = b[at + 1];
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        const std::size_t length = (std::size_t{b[at + 2]} << 8) | b[at + 3];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            if (marker > 0xC2 || at + 9 >= size)
                return false; // lossless, hierarchical or arithmetic coding
            const unsigned components = b[at + 9];
            return components == 1 || components == 3;
        }
        if (marker == 0xDA || length < 2)
            return false; // scan data before any frame header
        at += 2 + length;
    }
    return false;
}

} // namespace

QSize pictureFileSize(const std::filesystem::path& file)
{
    QImageReader reader(qtPath(file));
    reader.setDecideFormatFromContent(true);
    return reader.size();
}

std::optional<DecodedPicture> decodePictureFile(const std::filesystem::path& file,
                                                const PictureDecoding& decoding)
{
    QFile input(qtPath(file));
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    DecodedPicture picture;
    picture.bytes = input.readAll();
    input.close();
    QBuffer buffer(&picture.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // The format is known before reading only: the reader forgets it afterwards.
    const bool jpeg = reader.format() == "jpeg";
    const bool embeddable = jpeg && embeddableJpeg(picture.bytes);
    picture.fullSize = reader.size();
    QSize bound = decoding.drawnAt;
    if (embeddable && decoding.jpegCheckOnly)
        bound = QSize(64, 64);
    if (bound.isValid() && !bound.isEmpty() && picture.fullSize.isValid() &&
        (picture.fullSize.width() > bound.width() || picture.fullSize.height() > bound.height()))
        reader.setScaledSize(picture.fullSize.scaled(bound, Qt::KeepAspectRatioByExpanding)
                                 .boundedTo(picture.fullSize));
    if (!reader.read(&picture.image) || picture.image.isNull())
        return std::nullopt;
    if (!picture.fullSize.isValid())
        picture.fullSize = picture.image.size();
    picture.jpeg = embeddable;
    return picture;
}

QImage decodeLetterheadPicture(const std::filesystem::path& picture, QSize drawnAt)
{
    if (auto decoded = decodePictureFile(picture, {drawnAt, false}))
        return decoded->image;
    return {};
}

bool liesInside(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    if (folder.empty())
        return false;
    std::error_code fileError;
    std::error_code folderError;
    const std::filesystem::path real = std::filesystem::weakly_canonical(file, fileError);
    const std::filesystem::path root = std::filesystem::weakly_canonical(folder, folderError);
    if (fileError || folderError)
        return false;
    const std::filesystem::path inside = real.lexically_relative(root);
    return !inside.empty() && *inside.begin() != "..";
}

std::optional<std::filesystem::path> jpegTwinOf(const std::filesystem::path& picture)
{
    std::filesystem::path twin = picture;
    twin.replace_extension(".jpg");
    twin = resolveCaseInsensitive(twin);
    if (isRegularFile(twin)) {
        // A twin that is a link out of the picture's folder is not read.
        if (!liesInside(twin, picture.parent_path()))
            return std::nullopt;
        return twin;
    }
    // The source is read by its content: a Windows bitmap as a rule, any other format the
    // picture loader knows as well (a JPEG named .jpeg, a PNG).
    QImage source;
    if (!source.load(qtPath(picture)))
        return std::nullopt;
    if (!saveJpeg(source, twin, 100))
        return std::nullopt;
    return twin;
}

} // namespace spoolar
