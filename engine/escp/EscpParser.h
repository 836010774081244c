#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace spoolar::escp {

// How the parameters of an ESC command are delimited.
enum class ParameterShape : std::uint8_t
{
    Fixed,          // a fixed number of bytes
    LengthPrefixed, // ESC ( x nL nH, then nL + 256 nH bytes
    ColumnImage,    // ESC K/L/Y/Z nL nH, then one byte per column
    SelectImage,    // ESC * m nL nH, then 1, 3 or 6 bytes per column by density m
    NineDotImage,   // ESC ^ m nL nH, then two bytes per column
    NulTerminated,  // values up to a NUL (or a value not above the previous one)
    PageLength,     // ESC C n, or ESC C NUL n
    UserCharacters, // ESC & NUL n m, then per character a0 a1 a2 and 3 * a1 bytes
    Raster,         // ESC . c v h m nL nH, then the rows of the raster
    Unknown,        // not an ESC/P command: the ESC and its letter are dropped
};

struct CommandLayout
{
    std::uint8_t letter = 0;
    ParameterShape shape = ParameterShape::Unknown;
    std::uint16_t count = 0; // fixed: bytes; NUL-terminated: most values before the NUL
};

// The parameter layout of ESC followed by `letter`.
CommandLayout commandLayout(std::uint8_t letter);

// One element of the byte stream.
struct Token
{
    enum class Kind : std::uint8_t
    {
        Character, // a byte to print (0x20-0xFF except DEL, and 0x80-0x9F)
        Control,   // a single control byte (below 0x20, or DEL)
        Command,   // ESC letter parameters [data]
    };
    Kind kind = Kind::Character;
    std::uint8_t byte = 0;      // character, control byte, or the command letter
    std::uint8_t subLetter = 0; // ESC ( x: the x
    std::string_view
        parameters;         // the parameter bytes after the letter (and after nL nH of ESC ( x)
    std::string_view data;  // image or raster data, user characters, ESC ( ^ text
    std::size_t offset = 0; // where the token starts in the stream
    std::size_t length = 0; // bytes the token takes
};

// How ESC & lays out each user-defined character after its code range.
enum class UserCharacterFormat : std::uint8_t
{
    TwentyFourPin, // a0 a1 a2, then 3 * a1 column bytes
    NinePin,       // one attribute byte, then 11 column bytes
};

// Cuts an ESC/P byte stream into characters, control bytes and commands with their exact
// parameter lengths. A command cut off by the end of the stream yields nothing.
class EscpParser
{
public:
    explicit EscpParser(std::string_view stream,
                        UserCharacterFormat characters = UserCharacterFormat::TwentyFourPin)
        : m_stream(stream), m_characters(characters)
    {
    }

    // The next token, or nothing at the end of the stream.
    std::optional<Token> next();
    std::size_t position() const { return m_pos; }

private:
    std::optional<Token> command();

    std::string_view m_stream;
    UserCharacterFormat m_characters;
    std::size_t m_pos = 0;
};

// Bytes per column of the bit image density m of ESC *.
int bytesPerColumn(std::uint8_t density);

// One command of the binary stream that follows ESC . 2 (TIFF-compressed raster graphics).
struct TiffCommand
{
    enum class Kind : std::uint8_t
    {
        Transfer,  // XFER: run-length compressed raster data for the current colour
        MoveX,     // MOVX: relative horizontal move, signed, in the MOVX unit
        MoveY,     // MOVY: relative vertical move down, in raster lines
        Colour,    // COLR: the ESC r colour number
        Return,    // CR: back to the left edge of the raster
        Exit,      // EXIT: back to character mode
        ByteUnits, // MOVXBYTE: MOVX counts 8 dots
        DotUnits,  // MOVXDOT: MOVX counts dots
        Unknown,   // not a command of the stream: the mode ends before it
    };
    Kind kind = Kind::Unknown;
    int value = 0;          // MOVX, MOVY amount; COLR colour
    std::string_view data;  // XFER: the compressed bytes
    std::size_t length = 0; // bytes the command takes (0 for Unknown)
};

// The command at the start of `stream`, or nothing when the stream ends inside it.
std::optional<TiffCommand> tiffCommand(std::string_view stream);

} // namespace spoolar::escp
