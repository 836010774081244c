/*
 * Writes and reads back the font resolution caches as a tab-separated text file that stays valid
 * only while fontconfig's context and watched paths are unchanged. save() writes a header, a "C"
 * line holding the context, one "W" line per watched path with its pathSignature(), then "F"
 * (families) and "Q" (substitutes) records, each followed by "S" lines for its styles, and a
 * closing "end". load() rejects the whole file on a different header or context, on any watched
 * path whose signature changed, or on any malformed record, so the caller resolves afresh.
 */
#include "platform/FontResolutionStore.h"
#include "platform/ReadWhole.h"
#include "platform/SplitString.h"
#include "platform/WriteFileAtomically.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

namespace spoolar {

namespace {

constexpr std::string_view kHeader = "spoolar-font-resolutions 1";

// Fields are separated by tabs and records by newlines; a value holding either is not stored.
bool storable(std::string_view value)
{
    // Either character would shift fields or split a record, so such values are skipped rather
    // than escaped.
    return value.find_first_of("\t\n") == std::string_view::npos;
}

// An absent resolution is stored too, as a "0" record, so a failed lookup is remembered.
bool storable(const std::optional<Resolution>& resolution)
{
    if (!resolution)
        return true;
    if (!storable(resolution->family))
        return false;
    for (const StyleFile& style : resolution->styles)
        if (!storable(style.file.string()))
            return false;
    return true;
}

char slantLetter(Slant slant)
{
    switch (slant) {
    case Slant::Italic:
        return 'I';
    case Slant::Oblique:
        return 'O';
    case Slant::Upright:
        break;
    }
    return 'U';
}

std::optional<Slant> slantOf(std::string_view letter)
{
    if (letter == "U")
        return Slant::Upright;
    if (letter == "I")
        return Slant::Italic;
    if (letter == "O")
        return Slant::Oblique;
    return std::nullopt;
}

void appendMap(std::string& out, char kind, const ResolutionMap& map)
{
    for (const auto& [key, resolution] : map) {
        if (!storable(key) || !storable(resolution))
            continue;
        out += kind;
        out += '\t';
        out += key;
        // A missing resolution still yields four fields: "F\tkey\t0\t" splits into "F", "key", "0"
        // and an empty family.
        out += resolution ? "\t1\t" + resolution->family : std::string("\t0\t");
        out += '\n';
        if (!resolution)
            continue;
        for (const StyleFile& style : resolution->styles) {
            out += "S\t";
            out += style.bold ? '1' : '0';
            out += '\t';
            out += slantLetter(style.slant);
            out += '\t';
            out += style.file.string();
            out += '\n';
        }
    }
}

// The records after the watched paths. False on anything out of place.
bool parseEntries(const std::vector<std::string>& lines, std::size_t first, StoredResolutions& out)
{
    // The last F or Q entry read; S lines attach their styles to it.
    std::optional<Resolution>* current = nullptr;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const std::vector<std::string> fields = SplitString(lines[i], "\t");
        if (fields.empty())
            return false;
        if (fields.size() == 1 && fields[0] == "end")
            return i + 1 == lines.size() || (i + 2 == lines.size() && lines[i + 1].empty());
        if ((fields[0] == "F" || fields[0] == "Q") && fields.size() == 4) {
            ResolutionMap& map = fields[0] == "F" ? out.families : out.substitutes;
            std::optional<Resolution> resolution;
            if (fields[2] == "1")
                resolution = Resolution{fields[3], {}};
            else if (fields[2] != "0")
                return false;
            // A repeated key overwrites the earlier entry.
            current = &(map[fields[1]] = std::move(resolution));
            continue;
        }
        // An S line before any record, or after a "0" record, falls through to the failure below.
        if (fields[0] == "S" && fields.size() == 4 && current && *current) {
            const auto slant = slantOf(fields[2]);
            if (!slant || (fields[1] != "0" && fields[1] != "1"))
                return false;
            (*current)->styles.push_back({fields[1] == "1", *slant, fields[3]});
            continue;
        }
        return false;
    }
    return false; // no end mark: the file was cut short
}

} // namespace

std::string pathSignature(const std::filesystem::path& path)
{
    const auto describe = [](const struct stat& st) {
        // Modification time to the nanosecond, size, inode and mode: a file replaced by a rename
        // gets a new inode even when its time and size match.
        return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
               std::to_string(st.st_size) + ":" + std::to_string(st.st_ino) + ":" +
               std::to_string(st.st_mode);
    };
    struct stat st
    {
    };
    // A missing path has the signature "-", so its later appearance also invalidates the store.
    if (::lstat(path.c_str(), &st) != 0)
        return "-";
    std::string signature = describe(st);
    // A configuration file is often a link into a folder of available ones: the file it points
    // to counts too.
    if (S_ISLNK(st.st_mode)) {
        struct stat target
        {
        };
        // A link to a missing target reads ">-", distinct from the link itself missing.
        signature += ::stat(path.c_str(), &target) == 0 ? ">" + describe(target) : ">-";
    }
    return signature;
}

std::optional<std::filesystem::path> FontResolutionStore::defaultFile()
{
    // XDG_CACHE_HOME counts only when absolute, as the XDG rules require; otherwise HOME/.cache is
    // used, and with neither no store is kept.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache == '/')
        return std::filesystem::path(cache) / "spoolar" / "font-resolutions";
    const char* home = std::getenv("HOME");
    if (home && *home == '/')
        return std::filesystem::path(home) / ".cache" / "spoolar" / "font-resolutions";
    return std::nullopt;
}

std::optional<StoredResolutions> FontResolutionStore::load(const std::string& context) const
{
    const std::optional<std::string> text = readWholeFile(m_file);
    if (!text)
        return std::nullopt;
    const std::vector<std::string> lines = SplitString(*text, "\n");
    // At least the header, the context line and the end mark must be present.
    if (lines.size() < 3 || lines[0] != kHeader || lines[1] != "C\t" + context)
        return std::nullopt;
    std::size_t i = 2;
    for (; i < lines.size() && lines[i].compare(0, 2, "W\t") == 0; ++i) {
        const std::vector<std::string> fields = SplitString(lines[i], "\t");
        // Any watched path that changed since the save makes every stored answer suspect, so the
        // whole file is refused.
        if (fields.size() != 3 || pathSignature(fields[1]) != fields[2])
            return std::nullopt;
    }
    StoredResolutions stored;
    if (!parseEntries(lines, i, stored))
        return std::nullopt;
    return stored;
}

bool FontResolutionStore::save(const StoredResolutions& resolutions, const std::string& context,
                               const std::vector<std::filesystem::path>& watched) const
{
    // A context with a tab or newline could never match the C line on load.
    if (!storable(context))
        return false;
    std::string out(kHeader);
    out += "\nC\t" + context + "\n";
    for (const std::filesystem::path& path : watched) {
        if (!storable(path.string()))
            return false; // a path that cannot be watched would make the file trusted forever
        out += "W\t" + path.string() + "\t" + pathSignature(path) + "\n";
    }
    appendMap(out, 'F', resolutions.families);
    appendMap(out, 'Q', resolutions.substitutes);
    out += "end\n";
    std::error_code ec;
    // A failure to create the folder is left to writeFileAtomically, whose result is returned.
    std::filesystem::create_directories(m_file.parent_path(), ec);
    return writeFileAtomically(m_file, out) == 0;
}

} // namespace spoolar
