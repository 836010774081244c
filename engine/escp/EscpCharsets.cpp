/*
 * Turns the bytes of an ESC/P job into UTF-16 characters for drawing. A byte below 0x80 keeps its
 * ASCII meaning unless the active national set replaces it at one of twelve positions. A byte from
 * 0x80 up is looked up in the selected code table, except in the italic table, which reuses the
 * lower half and marks the glyph italic. The two parsers turn command parameters into a set or
 * table, and give nullopt for values they do not know.
 */
#include "engine/escp/EscpCharsets.h"

#include <array>

namespace spoolar::escp {

namespace {
#include "engine/escp/CodeTables.inc"

// A byte's index here picks its replacement from every row of kNationalRows, so the two tables
// must keep the same order.
constexpr std::array<std::uint8_t, 12> kNationalCodes{0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D,
                                                      0x5E, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};

struct NationalRow
{
    NationalSet set;
    std::array<char16_t, 12> chars;
};

// The replaced characters of each set, in the order of kNationalCodes.
constexpr std::array<NationalRow, 15> kNationalRows{{
    {NationalSet::Usa, {u'#', u'$', u'@', u'[', u'\\', u']', u'^', u'`', u'{', u'|', u'}', u'~'}},
    {NationalSet::France, {u'#', u'$', u'à', u'°', u'ç', u'§', u'^', u'`', u'é', u'ù', u'è', u'¨'}},
    {NationalSet::Germany,
     {u'#', u'$', u'§', u'Ä', u'Ö', u'Ü', u'^', u'`', u'ä', u'ö', u'ü', u'ß'}},
    {NationalSet::UnitedKingdom,
     {u'£', u'$', u'@', u'[', u'\\', u']', u'^', u'`', u'{', u'|', u'}', u'~'}},
    {NationalSet::DenmarkI,
     {u'#', u'$', u'@', u'Æ', u'Ø', u'Å', u'^', u'`', u'æ', u'ø', u'å', u'~'}},
    {NationalSet::Sweden, {u'#', u'¤', u'É', u'Ä', u'Ö', u'Å', u'Ü', u'é', u'ä', u'ö', u'å', u'ü'}},
    {NationalSet::Italy, {u'#', u'$', u'@', u'°', u'\\', u'é', u'^', u'ù', u'à', u'ò', u'è', u'ì'}},
    {NationalSet::SpainI, {u'₧', u'$', u'@', u'¡', u'Ñ', u'¿', u'^', u'`', u'¨', u'ñ', u'}', u'~'}},
    {NationalSet::Japan, {u'#', u'$', u'@', u'[', u'¥', u']', u'^', u'`', u'{', u'|', u'}', u'~'}},
    {NationalSet::Norway, {u'¤', u'$', u'É', u'Æ', u'Ø', u'Å', u'Ü', u'é', u'æ', u'ø', u'å', u'ü'}},
    {NationalSet::DenmarkII,
     {u'#', u'$', u'É', u'Æ', u'Ø', u'Å', u'Ü', u'é', u'æ', u'ø', u'å', u'ü'}},
    {NationalSet::SpainII,
     {u'#', u'$', u'á', u'¡', u'Ñ', u'¿', u'é', u'`', u'í', u'ñ', u'ó', u'ú'}},
    {NationalSet::LatinAmerica,
     {u'#', u'$', u'á', u'¡', u'Ñ', u'¿', u'é', u'ü', u'í', u'ñ', u'ó', u'ú'}},
    {NationalSet::Korea, {u'#', u'$', u'@', u'[', u'₩', u']', u'^', u'`', u'{', u'|', u'}', u'~'}},
    {NationalSet::Legal, {u'#', u'$', u'§', u'°', u'\'', u'"', u'¶', u'`', u'©', u'®', u'†', u'™'}},
}};

// Usa returns at once. A byte outside kNationalCodes, or a set with no row, also comes back
// unchanged. For example, 0x40 under Germany is at index 2 and becomes '§'.
char16_t national(std::uint8_t byte, NationalSet set)
{
    if (set == NationalSet::Usa)
        return byte;
    for (std::size_t i = 0; i < kNationalCodes.size(); ++i) {
        if (kNationalCodes[i] != byte)
            continue;
        for (const NationalRow& row : kNationalRows) {
            if (row.set == set)
                return row.chars[i];
        }
    }
    return byte;
}
} // namespace

// The values 0 to 13 and 64 are cast straight to the enum, so its enumerators must carry exactly
// those numbers.
std::optional<NationalSet> nationalSetFromCommand(std::uint8_t n)
{
    if (n <= 13 || n == 64)
        return static_cast<NationalSet>(n);
    return std::nullopt;
}

// A table is chosen only when d3 is 0 and d2 is 0, 1, 3 or 44.
std::optional<CodeTable> codeTableFromId(std::uint8_t d2, std::uint8_t d3)
{
    if (d3 != 0)
        return std::nullopt;
    switch (d2) {
    case 0:
        return CodeTable::Italic;
    case 1:
        return CodeTable::Pc437;
    case 3:
        return CodeTable::Pc850;
    case 44:
        return CodeTable::Pc858;
    default:
        return std::nullopt;
    }
}

// The lower half is never italic. In the italic table the high bit is dropped, so 0xC1 under Usa
// gives an italic 'A'. The other tables are indexed at byte - 0x80.
Glyph glyphFor(std::uint8_t byte, CodeTable table, NationalSet set)
{
    if (byte < 0x80)
        return {national(byte, set), false};
    const std::size_t upper = byte - 0x80u;
    switch (table) {
    case CodeTable::Italic:
        return {national(static_cast<std::uint8_t>(byte & 0x7F), set), true};
    case CodeTable::Pc437:
        return {kPc437[upper], false};
    case CodeTable::Pc850:
        return {kPc850[upper], false};
    case CodeTable::Pc858:
        return {kPc858[upper], false};
    }
    // This line is reached only for a table value outside the cases above; the byte is then
    // returned as itself.
    return {byte, false};
}

char16_t controlGlyph(std::uint8_t byte)
{
    // A byte past the end of kControlGlyphs is returned as itself.
    return byte < kControlGlyphs.size() ? kControlGlyphs[byte] : byte;
}

} // namespace spoolar::escp
