/*
 * Reads an INI file whole when constructed and keeps each line's own text, so writing back keeps
 * comments, blank lines, order and spelling, and rewrites only the lines that changed. Lines
 * before the first header form a header-less section at position 0, which no name lookup reaches.
 * Each section indexes its keys by name, pointing at the first line that has that name; the file
 * indexes sections by name, pointing at the first position with that header. Both indexes hold
 * views or pointers into stored lines, so copies and removals must rebuild them. The Read calls
 * fall back to their default; the Write calls edit memory and mark it modified, and UpdateFile()
 * writes the result atomically with CRLF line endings.
 */
#include "platform/IniFile.h"
#include "platform/AsciiCase.h"
#include "platform/UniqueFd.h"
#include "platform/WriteFileAtomically.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace spoolar {

namespace {

// Blanks the profile functions drop around names and values; 0x1A is the end-of-file mark
// that DOS editors and programs leave at the end of a text file.
bool isBlank(char c)
{
    // LF is not listed because lines are already split on it.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

// Needs the same quote character at both ends and at least two characters, so "'a\"" and a lone
// "\"" are not quoted.
bool isQuoted(std::string_view s)
{
    return s.size() >= 2 && isQuote(s.front()) && s.front() == s.back();
}

// Only one pair is stripped and there are no escapes: "\"\"x\"\"" becomes "\"x\"".
std::string_view unquote(std::string_view s)
{
    return isQuoted(s) ? s.substr(1, s.size() - 2) : s;
}

bool hasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

enum class ReadResult
{
    Read,
    Missing,
    Failed
};

// A missing file, or a missing folder on the way to it, counts as Missing. Any other open or read
// error is Failed, and the constructor then drops whatever was read.
ReadResult readWholeFile(const fs::path& file, std::string& content)
{
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return (errno == ENOENT || errno == ENOTDIR) ? ReadResult::Missing : ReadResult::Failed;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ReadResult::Failed;
        }
        if (n == 0)
            return ReadResult::Read;
        content.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

// Parses an integer the way Delphi's StrToIntDef does: optional sign, then decimal digits,
// or hexadecimal digits after "$" or "0x". Hexadecimal accepts the full 32-bit unsigned range
// and wraps it into int32 ($FFFFFFFF is -1).
std::optional<std::int32_t> parseInteger(std::string_view s)
{
    // Worked cases: "-$10" gives bits 0x10, then 0u-16 = 0xFFFFFFF0, which is -16. "-2147483648"
    // is accepted while "2147483648" is refused. "0x" alone stays decimal and is refused because
    // "x" is left over. Blanks are refused, but stored values are already trimmed.
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    // from_chars would take a sign of its own; only digits may follow here.
    if (s.empty() || s.front() == '-' || s.front() == '+')
        return std::nullopt;
    // A 64-bit magnitude lets an out-of-range 32-bit value be seen before narrowing. More than 64
    // bits makes from_chars report out of range, which is refused.
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    if (base == 16) {
        if (magnitude > 0xFFFFFFFFull)
            return std::nullopt;
        auto bits = static_cast<std::uint32_t>(magnitude);
        if (negative)
            bits = 0u - bits;
        return static_cast<std::int32_t>(bits);
    }
    if (magnitude > (negative ? 2147483648ull : 2147483647ull))
        return std::nullopt;
    const auto value = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

// from_chars accepts "-" but not "+", so one "+" is dropped here. "inf" and "nan" are refused by
// the isfinite check, and the decimal point is always ".", whatever the locale.
std::optional<double> parseFloat(std::string_view s)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || s.front() == '+')
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int32_t> parseProfileInteger(std::string_view text)
{
    return parseInteger(text);
}

// keys points into lines, so copying it member-wise would leave pointers into the other section.
// It is rebuilt from this object's own copy instead.
TIniFile::Section::Section(const Section& other)
    : header(other.header), name(other.name), hasHeader(other.hasHeader), lines(other.lines)
{
    reindex();
}

TIniFile::Section& TIniFile::Section::operator=(const Section& other)
{
    if (this != &other) {
        header = other.header;
        name = other.name;
        hasHeader = other.hasHeader;
        lines = other.lines;
        reindex();
    }
    return *this;
}

// try_emplace keeps the first line of a repeated key. Later repeats stay in the file but are never
// read.
void TIniFile::Section::indexKey(Line& line)
{
    if (line.kind == LineKind::Key)
        keys.try_emplace(std::string_view(line.name), &line);
}

void TIniFile::Section::reindex()
{
    keys.clear();
    for (Line& line : lines)
        indexKey(line);
}

// The first of any repeated header wins, and the header-less section is skipped.
void TIniFile::reindexSections()
{
    m_sectionIndex.clear();
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        if (m_sections[i].hasHeader)
            m_sectionIndex.try_emplace(m_sections[i].name, i);
    }
}

// A Missing file gives an empty object that UpdateFile() can create. Failed also gives an empty
// object, but m_readFailed stops it from being written over the unread file.
TIniFile::TIniFile(fs::path fileName) : m_fileName(std::move(fileName))
{
    std::string content;
    switch (readWholeFile(m_fileName, content)) {
    case ReadResult::Read:
        parse(content);
        break;
    case ReadResult::Missing:
        parse({});
        break;
    case ReadResult::Failed:
        m_readFailed = true;
        parse({});
        break;
    }
}

// "  [Main] ; note" is a header named "Main" whose whole text is kept for writing. "[" with no "]"
// stays an ordinary line. " Port = \"21\" " becomes key "Port" with value "21". Because the split
// is at the first "=", "a=b=c" has the value "b=c".
void TIniFile::parse(std::string_view content)
{
    m_sections.clear();
    m_sectionIndex.clear();
    // Position 0 always exists, so m_sections.back() below always has a section to take lines.
    m_sections.emplace_back(); // the lines before the first section header

    // A UTF-8 byte order mark (from an editor) is not part of the first line's text.
    std::string_view bom;
    if (content.substr(0, 3) == "\xEF\xBB\xBF") {
        bom = content.substr(0, 3);
        content.remove_prefix(3);
    }

    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        // A last line with no newline is still read, and a final "\n" adds no extra empty line.
        const std::size_t next = end == std::string_view::npos ? content.size() : end + 1;
        if (end == std::string_view::npos)
            end = content.size();
        std::string_view text = content.substr(start, end - start);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        start = next;

        const std::string_view body = trim(text);
        if (!body.empty() && body.front() == '[') {
            const std::size_t close = body.rfind(']');
            if (close != std::string_view::npos) {
                Section section;
                section.header = text;
                section.name = trim(body.substr(1, close - 1));
                section.hasHeader = true;
                // A repeated section name keeps its first position in the index. The later
                // section's lines are still written out but cannot be found by name.
                m_sectionIndex.try_emplace(section.name, m_sections.size());
                m_sections.push_back(std::move(section));
                continue;
            }
        }

        Section& current = m_sections.back();
        Line& line = current.lines.emplace_back();
        line.text = text;
        const std::size_t equals = body.find('=');
        if (!body.empty() && body.front() != ';' && body.front() != '[' &&
            equals != std::string_view::npos) {
            const std::string_view name = trim(body.substr(0, equals));
            if (!name.empty()) {
                line.kind = LineKind::Key;
                line.name = name;
                line.value = unquote(trim(body.substr(equals + 1)));
                current.indexKey(line);
            }
        }
    }

    // Keep the mark in front of whatever comes first, so writing the file keeps it too.
    if (!bom.empty()) {
        // Done after parsing, so the mark never becomes part of the first key's name. When the
        // file begins with a header, the mark becomes a line of its own in section 0.
        if (m_sections.front().lines.empty())
            m_sections.front().lines.push_back(Line{std::string(bom), LineKind::Other, {}, {}});
        else
            m_sections.front().lines.front().text.insert(0, bom);
    }
}

const TIniFile::Section* TIniFile::findSection(std::string_view name) const
{
    const auto found = m_sectionIndex.find(trim(name));
    return found == m_sectionIndex.end() ? nullptr : &m_sections[found->second];
}

TIniFile::Section* TIniFile::findSection(std::string_view name)
{
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

const TIniFile::Line* TIniFile::findKey(const Section& section, std::string_view key)
{
    const auto found = section.keys.find(trim(key));
    return found == section.keys.end() ? nullptr : found->second;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const
{
    const Section* s = findSection(section);
    const Line* line = s ? findKey(*s, key) : nullptr;
    const std::string_view value = line ? std::string_view(line->value) : defaultValue;
    // The limit cuts the default as well as a stored value.
    return std::string(value.substr(0, MaxValueLength));
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t defaultValue) const
{
    const Section* s = findSection(section);
    const Line* line = s ? findKey(*s, key) : nullptr;
    if (!line)
        return defaultValue;
    // A value such as "12abc" does not parse and gives the default.
    return parseInteger(line->value).value_or(defaultValue);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // Any non-zero integer is true, and a word such as "yes" gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key,
                           double defaultValue) const
{
    const Section* s = findSection(section);
    const Line* line = s ? findKey(*s, key) : nullptr;
    if (!line)
        return defaultValue;
    return parseFloat(line->value).value_or(defaultValue);
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    section = trim(section);
    key = trim(key);
    // These are refused because they would read back differently: "]" would end the header early,
    // "=" would split the key, ";" starts a comment and "[" starts a header.
    if (section.empty() || section.find(']') != std::string_view::npos || hasLineBreak(section))
        return false;
    if (key.empty() || key.find('=') != std::string_view::npos || key.front() == ';' ||
        key.front() == '[' || hasLineBreak(key) || hasLineBreak(value))
        return false;

    std::string stored(value);
    // Quoting protects what parse() would trim or unquote. The value " a" is stored as "\" a\"",
    // and "'x'" as "\"'x'\"", and both read back unchanged.
    if (!value.empty() && (isBlank(value.front()) || isBlank(value.back()) || isQuoted(value)))
        stored = '"' + stored + '"';

    Section* s = findSection(section);
    if (!s) {
        // A blank line between the last content and the new section, as the file reads best.
        const Section& last = m_sections.back();
        // An empty header-less section means the file is empty, so no blank line is added. A
        // header with no lines gets one after it.
        const bool lastLineBlank =
            last.lines.empty() ? !last.hasHeader : trim(last.lines.back().text).empty();
        if (!lastLineBlank)
            m_sections.back().lines.push_back(Line{});
        Section added;
        added.name = section;
        added.header = "[" + added.name + "]";
        added.hasHeader = true;
        m_sectionIndex.try_emplace(added.name, m_sections.size());
        m_sections.push_back(std::move(added));
        s = &m_sections.back();
    }

    if (auto* line = const_cast<Line*>(findKey(*s, key))) {
        // An unchanged value neither rewrites the line nor marks the file modified.
        if (line->value == value)
            return true;
        // The line keeps the key's spelling from the file.
        line->text = line->name + "=" + stored;
        line->value = value;
    } else {
        Line added{std::string(key) + "=" + stored, LineKind::Key, std::string(key),
                   std::string(value)};
        // After the section's last key, before the blank lines and comments that lead to
        // the next section.
        auto lastKey = std::find_if(s->lines.rbegin(), s->lines.rend(),
                                    [](const Line& l) { return l.kind == LineKind::Key; });
        // When the section has no key, rend().base() is begin(), so the key goes first, right
        // below the header and above any comments.
        s->indexKey(*s->lines.insert(lastKey.base(), std::move(added)));
    }
    m_modified = true;
    return true;
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value)
{
    return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::WriteFloat(std::string_view section, std::string_view key, double value)
{
    // to_chars does not look at the locale: "." always, never a thousands separator.
    std::array<char, 64> buffer{};
    // Gives the shortest text that reads back exactly, for example 0.1 as "0.1" and 1e21 as
    // "1e+21"; parseFloat accepts both.
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc())
        return false;
    return WriteString(section, key, std::string_view(buffer.data(), end - buffer.data()));
}

bool TIniFile::SectionExists(std::string_view section) const
{
    return findSection(section) != nullptr;
}

bool TIniFile::SectionHasKeys(std::string_view section) const
{
    const Section* s = findSection(section);
    return s && !s->keys.empty();
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    const Section* s = findSection(section);
    return s && findKey(*s, key);
}

std::vector<std::string> TIniFile::ReadSections() const
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        const Section& section = m_sections[i];
        // Lists a repeated header once, at its first position.
        if (section.hasHeader && m_sectionIndex.find(section.name)->second == i)
            names.push_back(section.name);
    }
    return names;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> names;
    const Section* s = findSection(section);
    if (!s)
        return names;
    names.reserve(s->keys.size());
    for (const Line& line : s->lines) {
        // A repeated key is listed once, in file order.
        if (line.kind == LineKind::Key && s->keys.find(line.name)->second == &line)
            names.push_back(line.name);
    }
    return names;
}

void TIniFile::EraseSection(std::string_view section)
{
    section = trim(section);
    // Removes every section with that name, ignoring ASCII case. The index is rebuilt because the
    // later positions shift.
    const auto removed = std::erase_if(
        m_sections, [&](const Section& s) { return s.hasHeader && equalsNoCase(s.name, section); });
    if (removed > 0) {
        reindexSections();
        m_modified = true;
    }
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    Section* s = findSection(section);
    if (!s)
        return;
    key = trim(key);
    // The index entry goes first: its name is a view into a line about to be removed.
    if (const auto indexed = s->keys.find(key); indexed != s->keys.end())
        s->keys.erase(indexed);
    // Removes every line of that key, repeats included.
    const auto removed = std::erase_if(s->lines, [&](const Line& line) {
        return line.kind == LineKind::Key && equalsNoCase(line.name, key);
    });
    if (removed > 0)
        m_modified = true;
}

// Every line ends in CRLF, including the last one, whatever the file used before.
std::string TIniFile::serialize() const
{
    std::string out;
    for (const Section& section : m_sections) {
        if (section.hasHeader)
            out.append(section.header).append("\r\n");
        for (const Line& line : section.lines)
            out.append(line.text).append("\r\n");
    }
    return out;
}

bool TIniFile::UpdateFile()
{
    if (!m_modified)
        return true;
    // Refuses to replace a file that could not be read with only what this object holds.
    if (m_readFailed)
        return false;

    // Through a symbolic link to the file it names, so the link stays a link.
    std::error_code ec;
    fs::path target = m_fileName;
    // If the link cannot be resolved, the path is written as given.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    // A file being replaced keeps its permissions; a new one gets 0666 less the umask. A file
    // for its owner only is 0600 whatever it was.
    if (writeFileAtomically(target, serialize(),
                            m_access == Access::OwnerOnly ? FileAccess::OwnerOnly
                                                          : FileAccess::AsReplaced) != 0)
        return false;
    m_modified = false;
    return true;
}

} // namespace spoolar
