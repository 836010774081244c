#pragma once
#include <cstdint>
#include <optional>

namespace spoolar::escp {

// The character tables a job can select for the codes 0x80-0xFF.
enum class CodeTable : std::uint8_t
{
    Italic, // 0x80-0xFF print 0x00-0x7F in italics
    Pc437,
    Pc850,
    Pc858,
};

// The international character sets of ESC R: they replace twelve codes of 0x23-0x7E.
enum class NationalSet : std::uint8_t
{
    Usa = 0,
    France = 1,
    Germany = 2,
    UnitedKingdom = 3,
    DenmarkI = 4,
    Sweden = 5,
    Italy = 6,
    SpainI = 7,
    Japan = 8,
    Norway = 9,
    DenmarkII = 10,
    SpainII = 11,
    LatinAmerica = 12,
    Korea = 13,
    Legal = 64,
};

std::optional<NationalSet> nationalSetFromCommand(std::uint8_t n);
// The table an ESC ( t assignment names (d2, d3), when it is one we know.
std::optional<CodeTable> codeTableFromId(std::uint8_t d2, std::uint8_t d3);

struct Glyph
{
    char16_t code = 0;
    bool italic = false; // from the italic table
};

// The Unicode character of a printable byte (0x20-0xFF) under a table and a national set.
Glyph glyphFor(std::uint8_t byte, CodeTable table, NationalSet set);
// The glyph of a control position 0x00-0x1F (printed only as data of ESC ( ^).
char16_t controlGlyph(std::uint8_t byte);

} // namespace spoolar::escp
