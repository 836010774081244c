#pragma once
#include "platform/FontResolution.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace spoolar {

// Font resolutions by lower-cased requested name; an empty optional is a name that resolves to
// nothing.
using ResolutionMap = std::map<std::string, std::optional<Resolution>>;

struct StoredResolutions
{
    ResolutionMap families;    // a name, its aliases or nothing
    ResolutionMap substitutes; // a face, or fontconfig's best match for it
};

// What the font registry has learnt from fontconfig, kept in a small file between runs, so that
// a short command need not load fontconfig's configuration (several milliseconds of XML) just to
// learn again that "Courier New" is Liberation Mono. The file also lists every configuration
// file and font folder the answers came from, each with its modification time, size and inode;
// it is taken only while all of them are as they were and the context (the environment that
// steers fontconfig, its version) is the same, so an installed or removed font, or an edited
// configuration, makes it stale at once. A missing, damaged or stale file is simply not used.
class FontResolutionStore
{
public:
    explicit FontResolutionStore(std::filesystem::path file) : m_file(std::move(file)) {}

    // $XDG_CACHE_HOME/spoolar/font-resolutions, else ~/.cache/spoolar/font-resolutions; none
    // without a home folder.
    static std::optional<std::filesystem::path> defaultFile();

    std::optional<StoredResolutions> load(const std::string& context) const;
    // False when the file cannot be written; the old file, if any, stays whole.
    bool save(const StoredResolutions& resolutions, const std::string& context,
              const std::vector<std::filesystem::path>& watched) const;

    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
};

// How a path is now: its modification time, size, inode and type, or that it is absent.
std::string pathSignature(const std::filesystem::path& path);

} // namespace spoolar
