#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace spoolar::escp {

// Positions and sizes are in units of 1/10800 inch: every step of the printers (1/60, 1/72,
// 1/120, 1/180, 1/216, 1/360 and 1/3600 inch) is a whole number of them. y grows downwards
// from the top of the sheet.
constexpr int kUnitsPerInch = 10800;

enum class Typeface : std::uint8_t
{
    Mono,  // draft and Courier: the job's monospaced font
    Serif, // Roman
    Sans,  // Sans Serif
};

enum class Script : std::uint8_t
{
    Normal,
    Super,
    Sub,
};

struct TextStyle
{
    Typeface face = Typeface::Mono;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Script script = Script::Normal;
    // Nominal character height in units (10.5 points by default), before double height.
    int pointSize = 10 * kUnitsPerInch / 72 + kUnitsPerInch / 144;
    // Character advance in units for fixed pitch (with double width, without extra spacing);
    // 0 for proportional text, which takes the font's own widths at pointSize.
    int advance = kUnitsPerInch / 10;
    int widthScale = 1;  // 2 for double width
    int heightScale = 1; // 2 for double height
    std::uint32_t rgb = 0x000000;

    bool operator==(const TextStyle&) const = default;
};

// One run of text on a line: the characters stand at x, x + advance, ... (fixed pitch) or
// follow each other with the font's widths (proportional).
struct TextRun
{
    int x = 0;
    int top = 0; // top of the character cell
    std::u16string text;
    TextStyle style;
};

// A 1-bit image: rows of (width + 7) / 8 bytes, most significant bit first, 1 = ink.
struct BitImage
{
    int x = 0;
    int top = 0;
    int width = 0;     // dots
    int height = 0;    // dots
    int dotWidth = 0;  // units per dot across
    int dotHeight = 0; // units per dot down
    std::uint32_t rgb = 0x000000;
    std::vector<std::uint8_t> rows;
};

// A single-line box-drawing character (code page 437/850 byte) in the grid of the page: its
// row counts the printed lines of the page, its column the character positions of the line.
struct BoxCell
{
    int row = 0;
    int column = 0;
    int x = 0;          // left edge of the cell
    int top = 0;        // top of the line
    int width = 0;      // cell width
    int lineHeight = 0; // distance to the next line
    std::uint8_t code = 0;
};

// Where the ESC/P interpreter draws: the engine's targets implement it.
class Canvas
{
public:
    virtual ~Canvas() = default;
    virtual void beginPage(int width, int height) = 0;
    // Box characters of the page are joined into lines when the page ends.
    virtual void endPage() = 0;
    virtual void text(const TextRun& run) = 0;
    // The width of proportional text in the style's font.
    virtual int measure(std::u16string_view text, const TextStyle& style) = 0;
    virtual void line(int x0, int y0, int x1, int y1, int thickness, std::uint32_t rgb) = 0;
    virtual void image(const BitImage& image) = 0;
    virtual void boxCharacter(const BoxCell& cell) = 0;
};

} // namespace spoolar::escp
