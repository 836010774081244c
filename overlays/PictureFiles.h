#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>

#include <filesystem>
#include <optional>

namespace spoolar {

// The picture with every transparent or translucent pixel laid onto white, without an alpha
// channel: PDF/A allows no transparency, and JPEG has none.
QImage flattenedOnWhite(const QImage& picture);

// Writes the picture as a baseline JPEG of the given quality, under a temporary name in the same
// folder that is renamed into place when complete. False when it cannot be written.
bool saveJpeg(const QImage& picture, const std::filesystem::path& file, int quality = 100);

// A picture file decoded by its content, whatever its name says (JPEG, PNG, BMP, GIF, any
// format Qt reads), with the bytes it was decoded from. `jpeg` tells that the bytes are a whole
// JPEG file (up to its end marker) of one or three colour components, which a PDF can carry as
// it is.
struct DecodedPicture
{
    QImage image;
    QByteArray bytes;
    bool jpeg = false;
    QSize fullSize; // the picture's own size in pixels (the image may be smaller)
};

// How large the decoded pixels need to be. A picture larger than `drawnAt` is decoded at that
// size (JPEG through the DCT scaling of its decoder), so a scan or a camera photo of any size
// needs memory for the pixels drawn only. `checkOnly` is for a JPEG that a PDF embeds as it is:
// its pixels only prove that it decodes, at a small size.
struct PictureDecoding
{
    QSize drawnAt;
    bool jpegCheckOnly = false;
};

// Nothing when the file cannot be read or decoded.
std::optional<DecodedPicture> decodePictureFile(const std::filesystem::path& file,
                                                const PictureDecoding& decoding = {});

// The size a picture file's header gives, or an invalid size.
QSize pictureFileSize(const std::filesystem::path& file);

// Decodes a letterhead picture: as JPEG when its path counts as JPEG, by its content otherwise
// (and also when a file that counts as JPEG is none). A null image when it cannot be decoded.
QImage decodeLetterheadPicture(const std::filesystem::path& picture, QSize drawnAt = {});

// True when `file`, with every symbolic link resolved, lies inside `folder` (its links resolved
// as well). A file that does not exist is judged by what exists of its path.
bool liesInside(const std::filesystem::path& file, const std::filesystem::path& folder);

// The JPEG twin of a picture: its path with the extension ".jpg". A twin that exists is used as
// it is, however old; otherwise the picture is decoded, laid onto white and written there with
// quality 100. Nothing when the picture cannot be decoded or the twin cannot be written.
std::optional<std::filesystem::path> jpegTwinOf(const std::filesystem::path& picture);

} // namespace spoolar
