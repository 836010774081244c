#pragma once
#include "engine/escp/EscpCanvas.h"
#include "engine/escp/EscpCharsets.h"
#include "engine/escp/EscpParser.h"

#include <array>
#include <string_view>
#include <vector>

namespace spoolar::escp {

enum class PrinterModel : std::uint8_t
{
    NinePin,       // ESC/P of the 9-pin printers: 1/216 inch line steps
    TwentyFourPin, // ESC/P of the 24-pin printers: 1/180 inch line steps
    EscP2,         // 24-pin plus the ESC ( commands with their defined unit
};

enum class Paper : std::uint8_t
{
    Letter,    // continuous form 8.5 x 11 inches
    Fanfold12, // continuous form 8.5 x 12 inches
    A4,
};

struct Options
{
    PrinterModel model = PrinterModel::EscP2;
    Paper paper = Paper::Letter;
    CodeTable table = CodeTable::Pc437;
    NationalSet nationalSet = NationalSet::Usa;
    // The whole job this many times, one copy after the other (the interpreter runs each copy
    // from the printer's power-on state).
    int copies = 1;
};

// The state machine of an Epson printer: reads a job's bytes and draws its pages on a canvas.
class Interpreter
{
public:
    Interpreter(Canvas& canvas, const Options& options);

    // Interprets a whole job and ends its last page. A job without anything on it still gives
    // one (empty) page.
    void run(std::string_view job);

    int pagesEnded() const { return m_pages; }

private:
    struct Pending
    {
        enum class Kind : std::uint8_t
        {
            Text,
            Box,
            Image,
            Line,
        } kind = Kind::Text;
        TextRun run;
        BoxCell box;
        BitImage image;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0, thickness = 0;
        std::uint32_t rgb = 0;
        int right = 0; // right edge, for alignment
    };

    void reset();
    void control(std::uint8_t byte);
    void command(const Token& token);
    void extendedCommand(const Token& token);
    void printCharacter(std::uint8_t byte);
    void printGlyph(char16_t code, bool italicTable, std::uint8_t boxCode);
    void bitImage(std::uint8_t density, std::string_view data);
    void nineDotImage(std::uint8_t density, std::string_view data);
    void raster(const Token& token);
    void tiffRaster(const Token& token);
    void defineCharacters(const Token& token);
    void printUserCharacter(std::uint8_t byte);
    void underline(int step, int y, std::uint32_t rgb);

    // Motion.
    void carriageReturn();
    void lineFeed(int distance);
    void moveDown(int distance);
    void formFeed();
    void newPage();
    void ensurePage();
    void flushLine();
    void horizontalTab();
    void verticalTab();
    void setAbsoluteX(int x);

    // Style.
    int pitchAdvance() const;     // fixed advance of a character in the current pitch
    int characterAdvance() const; // including double width
    int extraSpace() const;
    TextStyle currentStyle() const;
    void masterSelect(std::uint8_t n);
    int lineStep() const; // unit of ESC 3 and ESC J
    int definedUnitOr(int fallback) const;

    Canvas& m_canvas;
    Options m_options;

    // Page.
    int m_pageWidth = 0;
    int m_pageLength = 0;
    int m_topMargin = 0;
    int m_bottomLimit = 0; // a line at or below it goes to the next page
    int m_skipPerforation = 0;
    bool m_pageOpen = false;
    bool m_anyPage = false;
    bool m_lastEndedByBreak = false;
    int m_pages = 0;
    int m_row = 0; // printed line of the page, for the box grid

    // Position.
    int m_x = 0;
    int m_y = 0;
    int m_leftMargin = 0;
    int m_rightMargin = 0;
    int m_lineSpacing = 0;
    int m_definedUnit = 0; // ESC ( U; 0 while not set

    // Style.
    enum class Pitch : std::uint8_t
    {
        Pica,
        Elite,
        Fifteen,
    } m_pitch = Pitch::Pica;
    bool m_condensed = false;
    bool m_proportional = false;
    bool m_bold = false;
    bool m_doubleStrike = false;
    bool m_italic = false;
    bool m_underline = false;
    bool m_doubleWidth = false;
    bool m_doubleWidthLine = false; // SO: until the end of the line
    bool m_doubleHeight = false;
    bool m_letterQuality = false;
    Script m_script = Script::Normal;
    Typeface m_face = Typeface::Serif;
    std::uint32_t m_rgb = 0;
    int m_hmi = 0;        // ESC c: fixed advance, 0 when not set
    int m_extraSpace = 0; // ESC SP
    int m_pointSize = 0;  // ESC X, 0 for the default size
    int m_alignment = 0;  // ESC a
    CodeTable m_table = CodeTable::Pc437;
    std::array<CodeTable, 4> m_tableSlots{};
    NationalSet m_nationalSet = NationalSet::Usa;
    bool m_upperControls = false; // ESC 7: 0x80-0x9F are control codes
    int m_msb = -1;               // ESC = / ESC >: forced bit 7, -1 when free

    // Tabs: absolute x positions, and vertical tab channels of absolute y positions.
    std::vector<int> m_tabs;
    std::array<std::vector<int>, 8> m_verticalTabs;
    int m_channel = 0;

    // User-defined characters (ESC &), kept across ESC @ as the printer keeps its RAM; ESC :
    // overwrites them with the printer's own characters.
    struct UserCharacter
    {
        bool defined = false;
        BitImage glyph;        // x: where the dots start from the cell's left edge
        BitImage proportional; // the same in proportional text (9 pins: its columns only)
        int advance = 0;       // width in proportional text, space before and after included
    };
    std::vector<UserCharacter> m_userCharacters; // 256 once a character was defined
    bool m_userSet = false;                      // ESC % 1

    std::vector<Pending> m_line;
};

} // namespace spoolar::escp
