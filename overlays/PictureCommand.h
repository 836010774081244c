#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class QImage;

namespace spoolar {

class PathMapper;

// A picture command of a job: "file;x mm;y mm;width mm", the millimetres those of an A4 sheet.
struct PictureRequest
{
    std::filesystem::path file; // host path; it exists
    std::int32_t xMm = 0;
    std::int32_t yMm = 0;
    std::int32_t widthMm = 0;
};

// The command's fields; nothing unless there are exactly 4 and the file exists (a relative
// name is taken from the working folder). A job reads pictures only from drive C, the
// program's own folder and, for a relative name, the working folder: a name with ".." or one
// that leads elsewhere (through a symbolic link too) is refused, and `refusal` (when given)
// receives the message that says so.
std::optional<PictureRequest> parsePictureCommand(std::string_view parameter,
                                                  const PathMapper& paths,
                                                  const std::filesystem::path& workingFolder,
                                                  std::string* refusal = nullptr);

// Place and size of a picture on the page: the A4 millimetres scaled to the printable width
// and height (297 across and 210 down on a landscape page), the height from the picture's
// proportions.
struct PicturePlacement
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

PicturePlacement placePicture(const PictureRequest& request, std::int32_t printableWidth,
                              std::int32_t printableHeight, std::int32_t pictureWidth,
                              std::int32_t pictureHeight);

// The pictures of a job's picture commands on the printer target, decoded and resampled to the
// device size they are drawn at once per file and size, and shared by every page that shows them:
// a job with its logo on each of 10,000 recorded pages holds the pixels once, and draws them
// without decoding again. A file that changes while the job runs (its size, time or inode) is
// read again. Images that no page holds any more are kept only within a budget of bytes, the most
// recently used first (and at most kKeptImages of them), so that a job printed page by page or with
// many sizes stays bounded.
class DrawnPictureCache
{
public:
    static constexpr std::int64_t kKeptBytes = std::int64_t{256} << 20;
    static constexpr std::size_t kKeptImages = 64;

    explicit DrawnPictureCache(std::int64_t keptBytes = kKeptBytes) : m_keptLimit(keptBytes) {}

    // The picture resampled to width x height pixels; null when the file cannot be read or
    // decoded (remembered until the file changes). The image itself is null when the size is
    // beyond what the resampler makes.
    std::shared_ptr<const QImage> get(const std::filesystem::path& file, std::int32_t width,
                                      std::int32_t height);

    // How often a picture was decoded and resampled (for tests and benchmarks).
    std::int64_t resampledCount() const { return m_resampled; }

private:
    struct FileKey
    {
        std::filesystem::path file;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t bytes = 0;
        std::int64_t modifiedNs = 0;
        auto operator<=>(const FileKey&) const = default;
    };
    struct SizeKey
    {
        FileKey file;
        std::int32_t width = 0;
        std::int32_t height = 0;
        auto operator<=>(const SizeKey&) const = default;
    };
    void keep(std::shared_ptr<const QImage> image);

    std::map<SizeKey, std::weak_ptr<const QImage>> m_images;
    std::set<FileKey> m_unreadable;
    std::vector<std::shared_ptr<const QImage>> m_kept; // least recently used first
    std::int64_t m_keptLimit;
    std::int64_t m_keptBytes = 0;
    std::size_t m_pruneAt = 64;
    std::int64_t m_resampled = 0;
};

// A picture that cannot be decoded. Kept for callers that guard against it; pictures that
// cannot be decoded are now left out with a message instead.
class PictureError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The message shown once per job for a picture that cannot be decoded and is left out.
std::string unreadablePictureMessage(const std::filesystem::path& file);

} // namespace spoolar
