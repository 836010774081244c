/*
 * Parses a job's picture command, places the picture on the printable area and caches the decoded,
 * resampled pixels. parsePictureCommand turns "file;x;y;width" into a host path and millimetres,
 * and refuses names outside drive C, the program's folder or, for relative names, the working
 * folder. placePicture scales the millimetres to device units. DrawnPictureCache::get decodes each
 * file once per device size, hands out shared images, and keeps recently used ones alive through
 * keep.
 */
#include "overlays/PictureCommand.h"

#include "overlays/CommandFields.h"
#include "overlays/LanczosResampler.h"
#include "overlays/LetterheadResolver.h"
#include "overlays/OverlayBounds.h"
#include "overlays/PictureFiles.h"
#include "platform/CodePage.h"
#include "platform/MulDiv.h"
#include "platform/SplitString.h"
#include "platform/WinPath.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <system_error>

namespace spoolar {

namespace {

bool hasParentStep(std::string_view name)
{
    std::size_t start = 0;
    // Every part between slashes is compared, including an empty last part after a trailing slash:
    // "a\..\b" has a parent step, "..x" does not.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

bool isRelativeName(std::string_view name)
{
    // Any ':' as the second character counts as a drive letter here, whatever the first character
    // is.
    const bool driveLetter = name.size() >= 2 && name[1] == ':';
    return !driveLetter && !name.empty() && name[0] != '\\' && name[0] != '/';
}

// Drive C and the program's folder always; the working folder for the names taken from it.
bool allowedPicture(const std::filesystem::path& file, const PathMapper& paths,
                    const std::filesystem::path& workingFolder, bool relative)
{
    return liesInside(file, paths.driveC()) || liesInside(file, paths.programHome()) ||
           (relative && liesInside(file, workingFolder));
}

} // namespace

std::optional<PictureRequest> parsePictureCommand(std::string_view parameter,
                                                  const PathMapper& paths,
                                                  const std::filesystem::path& workingFolder,
                                                  std::string* refusal)
{
    const std::vector<std::string> fields = SplitString(parameter, ";", SplitTrim::Trim);
    // Fields are split at ";" and trimmed. A field count other than 4, or an empty file name,
    // gives nothing and leaves refusal untouched.
    if (fields.size() != 4 || fields[0].empty())
        return std::nullopt;
    PictureRequest r;
    r.file = hostPathOf(paths, fields[0], workingFolder);
    // Refused before anything is looked up, so that a job learns nothing about other folders.
    const bool relative = isRelativeName(fields[0]);
    if (hasParentStep(fields[0]) || !allowedPicture(r.file, paths, workingFolder, relative)) {
        if (refusal)
            *refusal = "Immagine non consentita: " + ansiToUtf8(fields[0]) +
                       " (solo file dell'unità C: e delle cartelle di Spoolar)";
        return std::nullopt;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(r.file, ec))
        return std::nullopt;
    r.xMm = integerField(fields[1], 0);
    r.yMm = integerField(fields[2], 0);
    r.widthMm = integerField(fields[3], 0);
    return r;
}

PicturePlacement placePicture(const PictureRequest& request, std::int32_t printableWidth,
                              std::int32_t printableHeight, std::int32_t pictureWidth,
                              std::int32_t pictureHeight)
{
    const bool portrait = printableWidth < printableHeight;
    const std::int32_t across = portrait ? 210 : 297;
    const std::int32_t down = portrait ? 297 : 210;
    // In 64 bits, then held within 32: a huge place or size stays huge instead of wrapping
    // around to a plausible one.
    auto scaled = [](std::int64_t a, std::int64_t b, std::int64_t c) {
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(mulDiv64(a, b, c), std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()));
    };
    PicturePlacement p;
    // Example: on a portrait page with printable width 4960, an x of 105 mm gives 105 * 4960 / 210
    // = 2480.
    p.x = scaled(request.xMm, printableWidth, across);
    p.y = scaled(request.yMm, printableHeight, down);
    p.width = scaled(request.widthMm, printableWidth, across);
    // The height keeps the picture's proportions: a 400x200 picture drawn 2480 wide is 1240 high.
    // A picture of zero width gets height 0.
    p.height = pictureWidth > 0 ? scaled(pictureHeight, p.width, pictureWidth) : 0;
    return p;
}

std::shared_ptr<const QImage> DrawnPictureCache::get(const std::filesystem::path& file,
                                                     std::int32_t width, std::int32_t height)
{
    struct stat status; // filled by stat()
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    const FileKey fileKey{
        file, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
        static_cast<std::int64_t>(status.st_size),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
    if (m_unreadable.contains(fileKey))
        return nullptr;
    const SizeKey key{fileKey, width, height};
    // The table holds weak pointers, so an entry whose image was dropped by every page and by the
    // kept list is decoded again.
    if (const auto found = m_images.find(key); found != m_images.end()) {
        if (std::shared_ptr<const QImage> image = found->second.lock()) {
            keep(image);
            return image;
        }
    }
    const std::optional<DecodedPicture> decoded =
        decodePictureFile(file, {QSize(width, height), false});
    if (!decoded) {
        m_unreadable.insert(fileKey);
        return nullptr;
    }
    const LanczosResampler resampler(KernelLookup::Linear);
    auto image = std::make_shared<const QImage>(resampler.resample(decoded->image, width, height));
    ++m_resampled;
    // Entries whose images no page holds any more go, now and then, so that the table stays
    // about as large as what the pages hold.
    if (m_images.size() >= m_pruneAt) {
        std::erase_if(m_images, [](const auto& entry) { return entry.second.expired(); });
        // After pruning, the next prune waits until the table has doubled: with 100 live entries
        // left, it comes at 200.
        m_pruneAt = std::max<std::size_t>(64, 2 * m_images.size());
    }
    m_images.insert_or_assign(key, image);
    keep(image);
    return image;
}

void DrawnPictureCache::keep(std::shared_ptr<const QImage> image)
{
    // A kept image that is used again moves to the back, which is the most recently used end.
    const auto found = std::find(m_kept.begin(), m_kept.end(), image);
    if (found != m_kept.end()) {
        std::rotate(found, found + 1, m_kept.end());
        return;
    }
    m_keptBytes += image->sizeInBytes();
    m_kept.push_back(std::move(image));
    // Evicts from the front while over the byte limit or the count, but never the image just
    // added, so a single image larger than the whole budget is still held.
    while (m_kept.size() > 1 && (m_keptBytes > m_keptLimit || m_kept.size() > kKeptImages)) {
        m_keptBytes -= m_kept.front()->sizeInBytes();
        m_kept.erase(m_kept.begin());
    }
}

std::string unreadablePictureMessage(const std::filesystem::path& file)
{
    return "Immagine non leggibile, non stampata: " + file.string();
}

} // namespace spoolar
