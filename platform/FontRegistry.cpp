#include "platform/FontRegistry.h"
#include "platform/AsciiCase.h"
#include "platform/FontResolutionStore.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

namespace spoolar {

namespace {

struct PatternDeleter
{
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter
{
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetDeleter
{
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
using ObjectSetPtr = std::unique_ptr<FcObjectSet, ObjectSetDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;

// Family names compare as fontconfig compares them: without regard to case or blanks.
bool sameFamily(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        while (i < a.size() && a[i] == ' ')
            ++i;
        while (j < b.size() && b[j] == ' ')
            ++j;
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        if (lowerAscii(a[i]) != lowerAscii(b[j]))
            return false;
        ++i;
        ++j;
    }
}

const FcChar8* fcString(const std::string& s)
{
    return reinterpret_cast<const FcChar8*>(s.c_str());
}

// The family list fontconfig builds for a requested family: the name itself, the aliases its
// configuration adds, and the generic tail (sans-serif, monospace, ...).
std::vector<std::string> substitutedFamilies(const std::string& family)
{
    std::vector<std::string> families;
    PatternPtr pattern(FcPatternCreate());
    if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, fcString(family)))
        return families;
    if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern))
        return families;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern.get(), FC_FAMILY, i, &value) == FcResultMatch; ++i)
        families.emplace_back(reinterpret_cast<const char*>(value));
    return families;
}

std::optional<double> numberOf(const FcPattern* font, const char* object)
{
    FcValue value;
    if (FcPatternGet(font, object, 0, &value) != FcResultMatch)
        return std::nullopt;
    if (value.type == FcTypeInteger)
        return value.u.i;
    if (value.type == FcTypeDouble)
        return value.u.d;
    return std::nullopt; // a range: a variable axis, not one face
}

bool hasTtfExtension(const std::filesystem::path& file)
{
    return lowerAscii(file.extension().string()) == ".ttf";
}

struct Candidate
{
    StyleFile style;
    double widthDistance = 0;
    double weightDistance = 0;
};

// The usable faces of one installed family: single-face .ttf files, not variable fonts; for
// each of the four styles the face closest to normal width and to the style's weight, so that
// condensed or extra-light members of a family do not take the place of its regular face.
std::optional<Resolution> installedFamily(const std::string& family)
{
    PatternPtr pattern(FcPatternCreate());
    if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, fcString(family)))
        return std::nullopt;
    ObjectSetPtr objects(FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_WEIGHT, FC_SLANT, FC_WIDTH,
                                          FC_VARIABLE, FC_INDEX, nullptr));
    if (!objects)
        return std::nullopt;
    FontSetPtr fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    if (!fonts)
        return std::nullopt;

    std::array<std::optional<Candidate>, 4> best;
    std::string spelling;
    for (int i = 0; i < fonts->nfont; ++i) {
        const FcPattern* font = fonts->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        Candidate c;
        c.style.file = reinterpret_cast<const char*>(file);
        if (!hasTtfExtension(c.style.file))
            continue;
        FcBool variable = FcFalse;
        if (FcPatternGetBool(font, FC_VARIABLE, 0, &variable) == FcResultMatch && variable)
            continue;
        int index = 0;
        if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch && index != 0)
            continue; // a named instance of a variable font, or a later face of a collection
        const auto weight = numberOf(font, FC_WEIGHT);
        if (!weight)
            continue;
        const double width = numberOf(font, FC_WIDTH).value_or(FC_WIDTH_NORMAL);
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);

        c.style.bold = *weight >= FC_WEIGHT_BOLD;
        c.style.slant = slant == FC_SLANT_ITALIC    ? Slant::Italic
                        : slant == FC_SLANT_OBLIQUE ? Slant::Oblique
                                                    : Slant::Upright;
        c.widthDistance = std::abs(width - FC_WIDTH_NORMAL);
        c.weightDistance = std::abs(*weight - (c.style.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR));

        if (spelling.empty()) {
            FcChar8* name = nullptr;
            for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
                if (sameFamily(reinterpret_cast<const char*>(name), family)) {
                    spelling = reinterpret_cast<const char*>(name);
                    break;
                }
            }
        }

        const std::size_t slot =
            (c.style.bold ? 1u : 0u) + (c.style.slant != Slant::Upright ? 2u : 0u);
        auto& current = best[slot];
        const auto key = [](const Candidate& x) {
            return std::tie(x.widthDistance, x.weightDistance, x.style.file);
        };
        if (!current || key(c) < key(*current))
            current = std::move(c);
    }

    Resolution result;
    result.family = spelling.empty() ? family : spelling;
    for (auto& slot : best)
        if (slot)
            result.styles.push_back(std::move(slot->style));
    if (result.styles.empty())
        return std::nullopt;
    return result;
}

// Every configuration file and folder fontconfig read, every font folder it scanned and its
// cache folders, with the places a user's own configuration and fonts would appear: a change to
// any of them may change what a name resolves to.
std::vector<std::filesystem::path> fontconfigInputs()
{
    std::vector<std::filesystem::path> inputs;
    const auto take = [&inputs](FcStrList* list) {
        if (!list)
            return;
        while (const FcChar8* item = FcStrListNext(list))
            inputs.emplace_back(reinterpret_cast<const char*>(item));
        FcStrListDone(list);
    };
    take(FcConfigGetConfigFiles(nullptr));
    take(FcConfigGetConfigDirs(nullptr));
    take(FcConfigGetFontDirs(nullptr));
    take(FcConfigGetCacheDirs(nullptr));
    inputs.emplace_back("/etc/fonts/local.conf");
    const auto fromEnvironment = [](const char* name, const char* homeRelative) {
        const char* value = std::getenv(name);
        if (value && *value == '/')
            return std::filesystem::path(value);
        const char* home = std::getenv("HOME");
        return home && *home == '/' ? std::filesystem::path(home) / homeRelative
                                    : std::filesystem::path();
    };
    const std::filesystem::path config = fromEnvironment("XDG_CONFIG_HOME", ".config");
    const std::filesystem::path data = fromEnvironment("XDG_DATA_HOME", ".local/share");
    if (!config.empty()) {
        inputs.push_back(config / "fontconfig");
        inputs.push_back(config / "fontconfig" / "fonts.conf");
        inputs.push_back(config / "fontconfig" / "conf.d");
    }
    if (!data.empty())
        inputs.push_back(data / "fonts");
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        inputs.push_back(std::filesystem::path(home) / ".fonts");
        inputs.push_back(std::filesystem::path(home) / ".fonts.conf");
        inputs.push_back(std::filesystem::path(home) / ".fonts.conf.d");
    }
    std::sort(inputs.begin(), inputs.end());
    inputs.erase(std::unique(inputs.begin(), inputs.end()), inputs.end());
    return inputs;
}

// What else steers fontconfig's answers: its version and the environment it reads (its own
// variables, the home and XDG folders, the language its rules may depend on).
std::string fontconfigContext()
{
    std::string context = "fontconfig " + std::to_string(FcGetVersion());
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG",
                             "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "LANG",
                             "LANGUAGE", "LC_ALL", "LC_CTYPE"}) {
        const char* value = std::getenv(name);
        context += ';';
        context += name;
        context += value ? "=" + std::string(value) : std::string();
    }
    return context;
}

// Resolutions by lower-cased family. The installed fonts do not change while a job runs, and
// the engine asks for the same family once per job, so a process-wide cache is enough. The
// answers are also kept on disk (FontResolutionStore) while fontconfig's inputs stay the same,
// so that a process asking only for names it asked before never loads fontconfig at all.
class ResolutionCache
{
public:
    std::optional<Resolution> get(std::string_view family)
    {
        const std::lock_guard lock(m_mutex);
        readStoreOnce();
        const std::string key = lowerAscii(family);
        if (auto it = m_stored.families.find(key); it != m_stored.families.end())
            return it->second;
        auto resolved = resolve(std::string(family));
        m_stored.families.emplace(key, resolved);
        writeStore();
        return resolved;
    }

    // The family that draws a face: the face's own resolution, else fontconfig's best match.
    std::optional<Resolution> substitute(std::string_view face)
    {
        if (auto own = get(face))
            return own;
        const std::lock_guard lock(m_mutex);
        const std::string key = lowerAscii(face);
        if (auto it = m_stored.substitutes.find(key); it != m_stored.substitutes.end())
            return it->second;
        initialise();
        auto matched = m_usable ? bestMatch(std::string(face)) : std::nullopt;
        m_stored.substitutes.emplace(key, matched);
        writeStore();
        return matched;
    }

private:
    void readStoreOnce()
    {
        if (m_storeRead)
            return;
        m_storeRead = true;
        if (const auto file = FontResolutionStore::defaultFile()) {
            m_store.emplace(*file);
            if (auto stored = m_store->load(fontconfigContext()))
                m_stored = std::move(*stored);
        }
    }

    void writeStore()
    {
        if (m_store && m_usable)
            m_store->save(m_stored, fontconfigContext(), fontconfigInputs());
    }

    void initialise()
    {
        if (m_initialised)
            return;
        m_initialised = true;
        m_usable = FcInit() == FcTrue;
        if (m_usable) {
            auto tail = substitutedFamilies("Spoolar Unknown Family 7f3a9c");
            if (!tail.empty())
                tail.erase(tail.begin());
            m_defaultTail = std::move(tail);
        }
    }
    // fontconfig's sorted list of fonts for a face, best first, after its substitutions and
    // defaults; the first family of it with single-face TrueType files (a match may be a Type 1
    // or OpenType CFF font, which neither libharu nor the printer path can embed alike).
    static std::optional<Resolution> bestMatch(const std::string& face)
    {
        PatternPtr pattern(FcPatternCreate());
        if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, fcString(face)))
            return std::nullopt;
        if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern))
            return std::nullopt;
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        FontSetPtr sorted(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
        if (!sorted)
            return std::nullopt;
        std::vector<std::string> tried;
        for (int i = 0; i < sorted->nfont; ++i) {
            FcChar8* name = nullptr;
            if (FcPatternGetString(sorted->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch)
                continue;
            std::string family(reinterpret_cast<const char*>(name));
            if (std::find(tried.begin(), tried.end(), family) != tried.end())
                continue;
            if (auto installed = installedFamily(family))
                return installed;
            tried.push_back(std::move(family));
        }
        return std::nullopt;
    }

    // The requested name and the aliases fontconfig's configuration gives it come first in
    // the substituted list; what follows is the generic tail. A name fontconfig knows nothing
    // about gets the default tail only, exactly as a nonsense name does, so the part of the
    // list before that tail is what stands for the request. Without this, any name would end
    // at the default font (DejaVu Sans).
    std::optional<Resolution> resolve(const std::string& family)
    {
        initialise();
        if (!m_usable)
            return std::nullopt;

        const std::vector<std::string> families = substitutedFamilies(family);
        std::size_t end = families.size();
        if (!m_defaultTail.empty()) {
            for (std::size_t i = 1; i + m_defaultTail.size() <= families.size(); ++i) {
                if (std::equal(m_defaultTail.begin(), m_defaultTail.end(),
                               families.begin() + static_cast<std::ptrdiff_t>(i))) {
                    end = i;
                    break;
                }
            }
        }
        for (std::size_t i = 0; i < end; ++i) {
            if (auto installed = installedFamily(families[i]))
                return installed;
        }
        return std::nullopt;
    }

    std::mutex m_mutex;
    StoredResolutions m_stored;
    std::optional<FontResolutionStore> m_store;
    bool m_storeRead = false;
    std::vector<std::string> m_defaultTail;
    bool m_initialised = false;
    bool m_usable = false;
};

ResolutionCache& resolutionCache()
{
    static ResolutionCache cache;
    return cache;
}

} // namespace

std::vector<FontRegistryValue> FontRegistry::valuesFor(std::string_view family) const
{
    std::vector<FontRegistryValue> values;
    // An empty name would be contained in every value name; it asks for nothing.
    if (family.find_first_not_of(' ') == std::string_view::npos)
        return values;
    const auto resolved = resolutionCache().get(family);
    if (!resolved)
        return values;
    for (const StyleFile& style : resolved->styles) {
        std::string name(family);
        if (style.bold)
            name += " Bold";
        if (style.slant == Slant::Italic)
            name += " Italic";
        else if (style.slant == Slant::Oblique)
            name += " Oblique";
        name += " (TrueType)";
        values.push_back({std::move(name), style.file});
    }
    return values;
}

std::string FontRegistry::resolvedFamily(std::string_view family) const
{
    if (family.find_first_not_of(' ') != std::string_view::npos) {
        if (const auto resolved = resolutionCache().get(family))
            return resolved->family;
    }
    return std::string(family);
}

std::string FontRegistry::substituteFamily(std::string_view face) const
{
    if (const auto resolved = resolutionCache().substitute(face))
        return resolved->family;
    return {};
}

} // namespace spoolar
