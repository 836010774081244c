#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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
