// The printer's state machine, observed through a canvas that records what it is given.
#include "engine/escp/EscpInterpreter.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace spoolar::escp {
namespace {

constexpr int kInch = kUnitsPerInch;

// The canvas calls received between one beginPage and the next, in arrival order. Line strokes are
// only counted, because the tests check how many there are and never where they fall.
struct Page
{
    int width = 0;
    int height = 0;
    std::vector<TextRun> runs;
    std::vector<BoxCell> boxes;
    std::vector<BitImage> images;
    int lines = 0;
};

// Every text, line, image and box call appends to pages.back(), so the canvas relies on the
// interpreter calling beginPage before anything is drawn. The separate ended counter lets run()
// check that each begun page was also ended.
class RecordingCanvas : public Canvas
{
public:
    void beginPage(int width, int height) override
    {
        Page page;
        page.width = width;
        page.height = height;
        pages.push_back(std::move(page));
    }
    void endPage() override { ++ended; }
    void text(const TextRun& run) override { pages.back().runs.push_back(run); }
    // Every UTF-16 code unit counts 1/20 inch in any style, so a string of n units measures n *
    // kInch / 20. "AB", for example, measures kInch / 10.
    int measure(std::u16string_view text, const TextStyle&) override
    {
        return static_cast<int>(text.size()) * kInch / 20;
    }
    // Position, width and colour are discarded. Only the count is kept, which StylesReachTheCanvas
    // uses to see the single underline stroke.
    void line(int, int, int, int, int, std::uint32_t) override { ++pages.back().lines; }
    void image(const BitImage& image) override { pages.back().images.push_back(image); }
    void boxCharacter(const BoxCell& cell) override { pages.back().boxes.push_back(cell); }

    std::vector<Page> pages;
    int ended = 0;
};

// Encodes each UTF-16 code unit separately: one byte below 0x80, two below 0x800, three otherwise.
// For example, € (0x20AC) gives 0xE0|2, 0x80|2 and 0x80|0x2C, which are the bytes E2 82 AC. This
// lets the runs be compared with the UTF-8 literals in the cases.
std::string utf8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Each call uses a fresh Interpreter and canvas, so no state leaks from one case to the next. The
// EXPECT makes every test also check that each begun page was ended.
RecordingCanvas run(const std::string& job, Options options = {})
{
    RecordingCanvas canvas;
    Interpreter interpreter(canvas, options);
    interpreter.run(job);
    EXPECT_EQ(canvas.ended, static_cast<int>(canvas.pages.size()));
    return canvas;
}

// Where the run holding `text` starts on its page: {page, x, top}; page -1 when absent.
struct Place
{
    // page -1 is the "not found" value that find returns. The defaulted == and the operator<< let
    // EXPECT_EQ compare whole places and print them when a check fails.
    int page = -1, x = 0, top = 0;
    bool operator==(const Place&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Place& p)
{
    return out << "page " << p.page << " x " << p.x << " top " << p.top;
}
// Returns the first run, in page order, whose entire text equals `text`. Text split across two
// runs, or merged with its neighbours, is not found. For an empty job there are no runs, so even
// "" gives page -1.
Place find(const RecordingCanvas& canvas, const std::string& text)
{
    for (std::size_t p = 0; p < canvas.pages.size(); ++p)
        for (const TextRun& r : canvas.pages[p].runs)
            if (utf8(r.text) == text)
                return {static_cast<int>(p), r.x, r.top};
    return {};
}

// E prefixes the ESC byte. b turns an int into one byte, so parameters of 0 or above 0x7F can go
// into a job. Joining std::strings keeps embedded NULs, which a C literal would cut off.
std::string E(const std::string& rest)
{
    return "\x1B" + rest;
}
std::string b(int v)
{
    return std::string(1, static_cast<char>(v));
}

// model defaults to the 24-pin EscP2. Cases set NinePin only where a command's unit differs
// between the two models, such as ESC 3 or ESC A.
struct LayoutCase
{
    const char* name;
    std::string job;
    const char* text;
    Place expected;
    PrinterModel model = PrinterModel::EscP2;
};

TEST(EscpInterpreter, LayoutPutsTextWhereThePrinterWould)
{
    const int line = kInch / 6;
    const LayoutCase cases[] = {
        {"default line spacing 1/6 inch, LF also returns the carriage", "A\nB", "B", {0, 0, line}},
        {"LF CR is one line", "A\n\rB", "B", {0, 0, line}},
        {"CR alone overprints", "AAA\rB", "B", {0, 0, 0}},
        {"ESC 0 is 1/8 inch", E("0") + "A\nB", "B", {0, 0, kInch / 8}},
        {"ESC 1 is 7/72 inch", E("1") + "A\nB", "B", {0, 0, 7 * kInch / 72}},
        {"ESC 3 n is n/180 inch on 24 pins",
         E("3") + b(20) + "A\nB",
         "B",
         {0, 0, 20 * kInch / 180}},
        {"ESC 3 n is n/216 inch on 9 pins",
         E("3") + b(20) + "A\nB",
         "B",
         {0, 0, 20 * kInch / 216},
         PrinterModel::NinePin},
        {"ESC A n is n/60 inch on 24 pins", E("A") + b(12) + "A\nB", "B", {0, 0, 12 * kInch / 60}},
        {"ESC A n is n/72 inch on 9 pins",
         E("A") + b(12) + "A\nB",
         "B",
         {0, 0, 12 * kInch / 72},
         PrinterModel::NinePin},
        {"ESC + n is n/360 inch", E("+") + b(90) + "A\nB", "B", {0, 0, kInch / 4}},
        {"ESC J n feeds n/180 inch without a carriage return",
         "AB" + E("J") + b(90) + "C",
         "C",
         {0, 2 * kInch / 10, kInch / 2}},
        {"ESC $ is 1/60 inch from the left margin",
         E("l") + b(10) + E("$") + b(60) + b(0) + "X",
         "X",
         {0, 2 * kInch, 0}},
        {"ESC \\ moves relative, backwards too",
         "ABCD" + E("\\") + b(0xD0) + b(0xFF) + "X",
         "X",
         {0, 4 * kInch / 10 - 48 * kInch / 120, 0}},
        {"ESC ( V with the defined unit",
         E("(U") + b(1) + b(0) + b(10) + E("(V") + b(2) + b(0) + b(72) + b(0) + "X",
         "X",
         {0, 0, kInch / 5}},
        {"ESC ( v relative in 1/360 inch",
         "A" + E("(v") + b(2) + b(0) + b(180) + b(0) + "X",
         "X",
         {0, kInch / 10, kInch / 2}},
        {"ESC l sets the left margin in columns",
         E("l") + b(5) + "A\nB",
         "B",
         {0, 5 * kInch / 10, line}},
        {"ESC Q wraps at the right margin", E("Q") + b(10) + "ABCDEFGHIJKL", "KL", {0, 0, line}},
        {"default tabs every 8 columns", "A\tB", "B", {0, 8 * kInch / 10, 0}},
        {"ESC D tabs, a NUL ends the list",
         E("D") + b(5) + b(20) + b(0) + "\tA\tB",
         "B",
         {0, 2 * kInch, 0}},
        {"tabs follow the pitch they were set in",
         E("M") + E("D") + b(6) + b(0) + E("P") + "\tX",
         "X",
         {0, 6 * kInch / 12, 0}},
        {"ESC B vertical tabs",
         E("B") + b(3) + b(0) +
             "A\x0B"
             "B",
         "B",
         {0, 0, 3 * line}},
        {"backspace steps one character", "AB\bC", "C", {0, kInch / 10, 0}},
        {"CAN drops the text of the line",
         "ABC\x18"
         "D",
         "D",
         {0, 0, 0}},
        {"NUL prints nothing and keeps the run", std::string("AB\0CD", 5), "ABCD", {0, 0, 0}},
        {"ESC M is 12 cpi", E("M") + "AB" + E("P") + "C", "C", {0, 2 * kInch / 12, 0}},
        {"SI condenses 10 cpi to 17.1 cpi",
         "\x0F"
         "AB\x12"
         "C",
         "C",
         {0, 2 * 7 * kInch / 120, 0}},
        {"ESC g is 15 cpi", E("g") + "AB" + E("P") + "C", "C", {0, 2 * kInch / 15, 0}},
        {"condensed 12 cpi is 20 cpi",
         E("M") +
             "\x0F"
             "AB" +
             E("P") +
             "\x12"
             "C",
         "C",
         {0, 2 * kInch / 20, 0}},
        {"ESC W doubles the width", E("W1") + "AB" + E("W0") + "C", "C", {0, 4 * kInch / 10, 0}},
        {"SO doubles the width up to the line end",
         "\x0E"
         "AB\nCD\x0E"
         "E",
         "E",
         {0, 2 * kInch / 10, line}},
        {"ESC SP adds space between characters",
         E(" ") + b(12) + "AB" + E(" ") + b(0) + "C",
         "C",
         {0, 2 * (kInch / 10 + 12 * kInch / 120), 0}},
        {"ESC c sets the advance in 1/360 inch",
         E("c") + b(72) + b(0) + "AB" + E("P") + "C",
         "C",
         {0, 2 * kInch / 5, 0}},
        {"ESC a 1 centres the line between the margins",
         E("a") + b(1) + "AB\r\n",
         "AB",
         {0, (8 * kInch - 2 * kInch / 10) / 2, 0}},
        {"ESC a 2 sets the line against the right margin",
         E("a") + b(2) + "AB\r\n",
         "AB",
         {0, 8 * kInch - 2 * kInch / 10, 0}},
        {"VT past the last vertical tab goes to the next page",
         E("B") + b(2) + b(0) +
             "\x0B\x0B"
             "A",
         "A",
         {1, 0, 0}},
    };
    // Only the model varies, so paper and code table keep their defaults. The right-margin
    // arithmetic of the ESC a cases assumes the default 8-inch line.
    for (const LayoutCase& c : cases) {
        Options options;
        options.model = c.model;
        EXPECT_EQ(find(run(c.job, options), c.text), c.expected) << c.name;
    }
}

// pages is the expected page count. lastText and lastPlace locate the text printed last, which
// shows where the final break put it.
struct PageCase
{
    const char* name;
    std::string job;
    int pages;
    const char* lastText;
    Place lastPlace;
    Paper paper = Paper::Letter;
};

TEST(EscpInterpreter, FormLengthBreaksPages)
{
    const int line = kInch / 6;
    // At 1/6 inch per line, 66 lines fill an 11-inch Letter form, so L67 opens page 2. On a
    // 12-inch fanfold, 72 lines fit, so L73 does the same.
    std::string sixtySeven;
    for (int i = 1; i <= 67; ++i)
        sixtySeven += "L" + std::to_string(i) + "\r\n";
    std::string seventyThree;
    for (int i = 1; i <= 73; ++i)
        seventyThree += "L" + std::to_string(i) + "\r\n";
    // ESC C 0 1 makes a one-inch form of six lines, so line "7" starts page 2. ESC N 1 on a 4-line
    // form leaves 3 printable lines, which pushes "4" over the perforation. Adding ESC O lets all
    // four lines fit on page 0.
    const PageCase cases[] = {
        {"66 lines fill an 11 inch form, the 67th starts the next",
         sixtySeven,
         2,
         "L67",
         {1, 0, 0}},
        {"a 12 inch form holds 72 lines", seventyThree, 2, "L73", {1, 0, 0}, Paper::Fanfold12},
        {"ESC C n: the form is n lines", E("C") + b(3) + "1\n2\n3\n4", 2, "4", {1, 0, 0}},
        {"ESC C 0 n: the form is n inches",
         E("C") + b(0) + b(1) + "1\n2\n3\n4\n5\n6\n7",
         2,
         "7",
         {1, 0, 0}},
        {"ESC N skips lines over the perforation",
         E("C") + b(4) + E("N") + b(1) + "1\n2\n3\n4",
         2,
         "4",
         {1, 0, 0}},
        {"ESC O cancels the skip",
         E("C") + b(4) + E("N") + b(1) + E("O") + "1\n2\n3\n4",
         1,
         "4",
         {0, 0, 3 * line}},
        {"a form feed at the end adds no page", "A\x0C", 1, "A", {0, 0, 0}},
        {"a form feed before anything moves no sheet",
         "\x0C"
         "A",
         1,
         "A",
         {0, 0, 0}},
        {"two form feeds leave a blank sheet",
         "A\x0C\x0C"
         "B",
         3,
         "B",
         {2, 0, 0}},
        {"form feed returns the carriage",
         "AB\x0C"
         "C",
         2,
         "C",
         {1, 0, 0}},
        {"ESC ( c margins: top and bottom of the page",
         E("(c") + b(4) + b(0) + b(0xB4) + b(0) + b(0x2C) + b(0x01) + "1\n2\n3",
         2,
         "3",
         {1, 0, kInch / 2}},
        {"an empty job is one page", "", 1, "", {-1, 0, 0}},
    };
    // Only the paper varies here. The form-length commands inside each job must override it.
    for (const PageCase& c : cases) {
        Options options;
        options.paper = c.paper;
        const RecordingCanvas canvas = run(c.job, options);
        EXPECT_EQ(canvas.pages.size(), static_cast<std::size_t>(c.pages)) << c.name;
        EXPECT_EQ(find(canvas, c.lastText), c.lastPlace) << c.name;
    }
}

TEST(EscpInterpreter, ExtremeParametersKeepThePrintOnTheForm)
{
    // Four-byte margins and lengths, the largest defined unit and the widest moves: nothing
    // overflows, and the text stays on a page of at most 22 inches.
    const std::string huge = b(0xFF) + b(0xFF) + b(0xFF) + b(0x7F);
    // Each command receives the largest values its parameter bytes can hold: unit, margins, page
    // length, relative moves, advance and left margin. The checks only require that pages are
    // produced, that none exceeds 22 inches, and that B still lands on some page.
    const std::string job = E("(U") + b(5) + b(0) + b(255) + b(0) + b(0) + b(1) + b(0) + E("(c") +
                            b(8) + b(0) + huge + huge + E("(C") + b(4) + b(0) + huge + E("(v") +
                            b(2) + b(0) + b(0xFF) + b(0x7F) + E("\\") + b(0xFF) + b(0x7F) + E("c") +
                            b(0xFF) + b(0xFF) + E("l") + b(255) + "A\nB";
    const RecordingCanvas canvas = run(job);
    ASSERT_FALSE(canvas.pages.empty());
    // The last page is checked because an oversized length would show up in the height given to
    // beginPage.
    EXPECT_LE(canvas.pages.back().height, 22 * kInch);
    EXPECT_NE(find(canvas, "B").page, -1);
}

TEST(EscpInterpreter, PaperSizesAndPageLengthCommandsSizeThePages)
{
    // With default options the page is Letter, 8.5 by 11 inches, given in whole units.
    EXPECT_EQ(run("A").pages.at(0).height, 11 * kInch);
    EXPECT_EQ(run("A").pages.at(0).width, 17 * kInch / 2);
    Options a4;
    a4.paper = Paper::A4;
    // A4 is 297 mm, converted at 25.4 mm per inch. One unit of slack allows for rounding.
    EXPECT_NEAR(run("A", a4).pages.at(0).height, 297.0 / 25.4 * kInch, 1);
    // ESC C 0 6 sets the page height itself to six inches, not only where pages break.
    EXPECT_EQ(run(E("C") + b(0) + b(6) + "A").pages.at(0).height, 6 * kInch);
}

struct CharacterCase
{
    const char* name;
    std::string job;
    const char* expected; // UTF-8
    CodeTable table = CodeTable::Pc437;
};

TEST(EscpInterpreter, CharacterTablesAndNationalSetsMapToUnicode)
{
    const CharacterCase cases[] = {
        {"PC437 upper half", "\x82\x9C\xE1", "é£ß"},
        {"PC850 upper half", "\x82\x9C\xD5", "é£ı", CodeTable::Pc850},
        {"PC858 has the euro", "\xD5", "€", CodeTable::Pc858},
        {"ESC R Italy", E("R") + b(6) + "@[\\]{|}~", "@°\\éàòèì"},
        {"ESC R Germany", E("R") + b(2) + "@[\\]{|}~", "§ÄÖÜäöüß"},
        {"ESC R France", E("R") + b(1) + "@[\\]{|}~", "à°ç§éùè¨"},
        {"ESC R UK", E("R") + b(3) + "#", "£"},
        {"ESC R Spain", E("R") + b(7) + "#[\\]", "₧¡Ñ¿"},
        {"ESC ( t puts PC850 in a slot, ESC t selects it",
         E("(t") + b(3) + b(0) + b(1) + b(3) + b(0) + E("t") + b(1) + "\xD5", "ı"},
        {"ESC ( t with table 44 is PC858, the slot as a digit",
         E("(t") + b(3) + b(0) + b('3') + b(44) + b(0) + E("t3") + "\xD5", "€"},
        {"ESC ( ^ prints control positions", E("(^") + b(2) + b(0) + b(3) + "A", "♥A"},
        {"ESC = clears the high bit", E("=") + "\xC1", "A"},
    };
    for (const CharacterCase& c : cases) {
        Options options;
        options.table = c.table;
        const RecordingCanvas canvas = run(c.job, options);
        std::string all;
        // Concatenating every run makes the check independent of how the interpreter splits the
        // text into runs.
        for (const TextRun& r : canvas.pages.at(0).runs)
            all += utf8(r.text);
        EXPECT_EQ(all, c.expected) << c.name;
    }
}

TEST(EscpInterpreter, ItalicTableSetsItalicAndKeepsUpperControls)
{
    // ESC t 0 selects the italic table. 0xC1 prints as an italic A, 0x41 with its high bit
    // dropped, while 0x8A acts as a line feed instead of printing.
    const RecordingCanvas canvas = run(E("t") + b(0) +
                                       "\xC1"
                                       "\x8A"
                                       "B");
    const auto& runs = canvas.pages.at(0).runs;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(utf8(runs[0].text), "A");
    EXPECT_TRUE(runs[0].style.italic);
    // 0x8A is LF in the italic table.
    EXPECT_EQ(utf8(runs[1].text), "B");
    // The line feed from 0x8A moves B down one default line of 1/6 inch.
    EXPECT_EQ(runs[1].top, kInch / 6);
}

TEST(EscpInterpreter, StylesReachTheCanvas)
{
    // Each letter follows a style change, so the nine letters become nine runs: bold, italic,
    // underline, superscript, double height, colour, proportional, roman face and double width
    // through ESC !.
    const RecordingCanvas canvas =
        run(E("E") + "B" + E("F") + E("4") + "I" + E("5") + E("-1") + "U" + E("-0") + E("S0") +
            "S" + E("T") + E("w1") + "H" + E("w0") + E("r") + b(5) + "R" + E("r") + b(0) + E("p1") +
            "P" + E("p0") + E("x1") + E("k") + b(1) + "N" + E("!") + b(0x20) + "W");
    const auto& runs = canvas.pages.at(0).runs;
    ASSERT_EQ(runs.size(), 9u);
    EXPECT_TRUE(runs[0].style.bold);
    EXPECT_TRUE(runs[1].style.italic);
    EXPECT_TRUE(runs[2].style.underline);
    EXPECT_EQ(canvas.pages.at(0).lines, 1); // the underline stroke
    EXPECT_EQ(runs[3].style.script, Script::Super);
    EXPECT_EQ(runs[4].style.heightScale, 2);
    EXPECT_EQ(runs[5].style.rgb, 0xFF0000u);
    EXPECT_EQ(runs[6].style.advance, 0);           // proportional
    EXPECT_EQ(runs[6].style.face, Typeface::Mono); // draft until ESC x 1
    EXPECT_EQ(runs[7].style.face, Typeface::Sans);
    EXPECT_EQ(runs[8].style.widthScale, 2);
    EXPECT_FALSE(runs[8].style.bold); // ESC ! sets every style at once
}

TEST(EscpInterpreter, ResetRestoresDefaultsButKeepsThePosition)
{
    // ESC 3 90 sets 90/180 = 1/2 inch spacing for the first feed. ESC @ then restores 1/6 inch
    // without moving the position, so B sits at 1/2 inch and C at 1/2 + 1/6 inch.
    const RecordingCanvas canvas = run(E("E") + E("3") + b(90) + "A\n" + E("@") + "B\nC");
    EXPECT_FALSE(canvas.pages.at(0).runs.at(1).style.bold);
    EXPECT_EQ(find(canvas, "B"), (Place{0, 0, kInch / 2}));
    EXPECT_EQ(find(canvas, "C"), (Place{0, 0, kInch / 2 + kInch / 6}));
}

TEST(EscpInterpreter, BoxCharactersGoToTheGridByLineAndColumn)
{
    Options options;
    options.table = CodeTable::Pc850;
    // With the PC850 table these six bytes go to boxCharacter, not text, so no runs are recorded.
    const RecordingCanvas canvas = run("\xDA\xC4\xBF\r\n\xC0\xC4\xD9", options);
    const auto& boxes = canvas.pages.at(0).boxes;
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_EQ(boxes[2].code, 0xBF);
    EXPECT_EQ(boxes[2].row, 0);
    EXPECT_EQ(boxes[2].column, 2);
    EXPECT_EQ(boxes[5].row, 1);
    EXPECT_EQ(boxes[5].column, 2);
    // top and lineHeight let the canvas join the box strokes of one line to the next at the
    // default 1/6 inch spacing.
    EXPECT_EQ(boxes[5].top, kInch / 6);
    EXPECT_EQ(boxes[5].lineHeight, kInch / 6);
    EXPECT_TRUE(canvas.pages.at(0).runs.empty());
}

TEST(EscpInterpreter, BitImagesKeepTheirDotsAndAdvanceThePosition)
{
    // Two columns at 60 dpi: the top dot of the first, the bottom dot of the second.
    const RecordingCanvas canvas = run(E("K") + b(2) + b(0) + b(0x80) + b(0x01) + "A");
    // ESC K 2 0 is two 8-dot columns at 60 dpi. The data byte 0x80 sets the top dot of column 0,
    // and 0x01 sets the bottom dot of column 1.
    const auto& images = canvas.pages.at(0).images;
    ASSERT_EQ(images.size(), 1u);
    const BitImage& image = images[0];
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 8);
    EXPECT_EQ(image.dotWidth, kInch / 60);
    EXPECT_EQ(image.dotHeight, kInch / 60);
    // rows holds one bit per dot, most significant bit leftmost. Row 0 is therefore 0x80 (column
    // 0), and row 7 is 0x40 (column 1).
    EXPECT_EQ(image.rows.at(0), 0x80);
    EXPECT_EQ(image.rows.at(7), 0x40);
    for (int row = 1; row < 7; ++row)
        EXPECT_EQ(image.rows.at(static_cast<std::size_t>(row)), 0);
    EXPECT_EQ(find(canvas, "A"), (Place{0, 2 * kInch / 60, 0}));

    // 24-dot columns: three bytes from the top down.
    const RecordingCanvas tall = run(E("*") + b(39) + b(1) + b(0) + b(0x00) + b(0x80) + b(0x01));
    // ESC * 39 reads three bytes per column, from the top down. The 0x80 in the second byte is row
    // 8, and the 0x01 in the third byte is row 23.
    const BitImage& t = tall.pages.at(0).images.at(0);
    EXPECT_EQ(t.height, 24);
    EXPECT_EQ(t.dotHeight, kInch / 180);
    EXPECT_EQ(t.rows.at(8), 0x80);
    EXPECT_EQ(t.rows.at(23), 0x80);
}

TEST(EscpInterpreter, RunLengthRasterDecodesToItsRows)
{
    // 16 dots by 2 rows at 1/360 inch: a run of two 0xFF, then 0x0F 0xF0 as they are.
    const RecordingCanvas canvas = run(E(".") + b(1) + b(10) + b(10) + b(2) + b(16) + b(0) +
                                       b(0xFF) + b(0xFF) + b(1) + b(0x0F) + b(0xF0));
    // The count byte 0xFF repeats the next byte 257 - 255 = 2 times. The count byte 1 copies the
    // next 2 bytes literally, giving two rows of two bytes.
    const BitImage& image = canvas.pages.at(0).images.at(0);
    EXPECT_EQ(image.rows, (std::vector<std::uint8_t>{0xFF, 0xFF, 0x0F, 0xF0}));
    EXPECT_EQ(image.dotWidth, kInch / 360);
}

// ESC . c v h m nL nH: m rows of nL + 256 nH dots at v/3600 and h/3600 inch, uncompressed or
// run-length; the image stands where the print position is and moves it past its right edge.
TEST(EscpInterpreter, RasterGraphicsDecodeToTheirRowsAtTheirOwnResolution)
{
    // In the run-length cases, 0xFD repeats 0xAA 257 - 253 = 4 times, which fills two rows of 16
    // dots.
    struct Case
    {
        const char* name;
        int compression, v, h, rows, dots;
        std::string data;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"uncompressed, 12 dots in 2 bytes a row, control bytes as dots",
         0,
         20,
         20,
         2,
         12,
         b(0x0C) + b(0xF0) + b(0x0D) + b(0xA0),
         {0x0C, 0xF0, 0x0D, 0xA0}},
        {"run-length: a repeat spans two rows",
         1,
         10,
         10,
         2,
         16,
         b(0xFD) + b(0xAA),
         {0xAA, 0xAA, 0xAA, 0xAA}},
        {"run-length: literal bytes then a repeat",
         1,
         10,
         5,
         3,
         8,
         b(1) + b(0x81) + b(0x42) + b(0xFF) + b(0x18),
         {0x81, 0x42, 0x18}},
        {"one row of 180 dpi across, 360 dpi down",
         0,
         10,
         20,
         1,
         24,
         b(0xFF) + b(0x00) + b(0x0F),
         {0xFF, 0x00, 0x0F}},
    };
    // "A" before the raster puts the image at x = 1/10 inch. The dot count goes in as two
    // little-endian bytes, and "B" shows where the image left the position.
    for (const Case& c : cases) {
        const std::string job = "A" + E(".") + b(c.compression) + b(c.v) + b(c.h) + b(c.rows) +
                                b(c.dots & 0xFF) + b(c.dots >> 8) + c.data + "B";
        const RecordingCanvas canvas = run(job);
        ASSERT_EQ(canvas.pages.size(), 1u) << c.name;
        ASSERT_EQ(canvas.pages[0].images.size(), 1u) << c.name;
        const BitImage& image = canvas.pages[0].images[0];
        EXPECT_EQ(image.rows, c.expected) << c.name;
        EXPECT_EQ(image.width, c.dots) << c.name;
        EXPECT_EQ(image.height, c.rows) << c.name;
        EXPECT_EQ(image.dotWidth, c.h * kInch / 3600) << c.name;
        EXPECT_EQ(image.dotHeight, c.v * kInch / 3600) << c.name;
        // After the character A at 10 cpi, and B after the image's last dot.
        EXPECT_EQ(image.x, kInch / 10) << c.name;
        // With 24 dots at h = 20, for example, the image spans 24 * 20 / 3600 = 2/15 inch, so B
        // stands at 1/10 + 2/15 inch.
        EXPECT_EQ(find(canvas, "B"), (Place{0, kInch / 10 + c.dots * c.h * kInch / 3600, 0}))
            << c.name;
    }
}

// Each int becomes one char, so the streams can be written as byte lists with comments beside
// them.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// The header's last three bytes are always 1, 0, 0. The lines, moves and colours all come from the
// stream that follows.
std::string tiff(const std::string& stream, int v = 10, int h = 10)
{
    return E(".") + b(2) + b(v) + b(h) + b(1) + b(0) + b(0) + stream;
}

// ESC . 2: transfers of run-length lines, moves across in dots and in bytes, moves down, a
// colour and carriage returns, written into one image per colour.
TEST(EscpInterpreter, TiffRasterDrawsEachColourAtItsDotsAndMovesThePaperDown)
{
    const std::string stream = bytes({
        0x25, 0x01, 0xF0, 0x0F, 0xFE, 0xAA, // line 0: F0 0F, then AA three times
        0x61,                               // down one line, back to the left edge
        0xE4, 0x41, 0x22, 0x00, 0xFF,       // one byte across, FF at dot 8
        0xE5, 0x44, 0x22, 0x00, 0xF0,       // 4 dots across: F0 at dot 20
        0x4C, 0x22, 0x00, 0x80,             // 4 dots back: 80 at dot 24
        0x81, 0xE2, 0x22, 0x00, 0x01,       // magenta from the left edge
        0x72, 0x02, 0x00,                   // down two lines
        0x31, 0x02, 0xFF, 0x3C,             // a count byte: 3C twice
        0xE3,
    });
    // The leading CR leaves the position at the left edge, so both planes start at x 0.
    const RecordingCanvas canvas = run("\r" + tiff(stream) + "B");
    ASSERT_EQ(canvas.pages.size(), 1u);
    const auto& images = canvas.pages[0].images;
    // Black and magenta are written into separate planes, giving one image per colour.
    ASSERT_EQ(images.size(), 2u);
    const int dot = kInch / 360;
    const BitImage& black = images[0];
    EXPECT_EQ(black.rgb, 0x000000u);
    EXPECT_EQ((std::array{black.x, black.top, black.width, black.height}),
              (std::array{0, 0, 40, 2}));
    EXPECT_EQ(black.dotWidth, dot);
    EXPECT_EQ(black.dotHeight, dot);
    // In row 1, FF at dot 8 fills byte 1. F0 written at dot 20 sets dots 20 to 23, the low half of
    // byte 2 (0x0F). The 80 at dot 24 is the top bit of byte 3.
    EXPECT_EQ(black.rows, (std::vector<std::uint8_t>{0xF0, 0x0F, 0xAA, 0xAA, 0xAA, //
                                                     0x00, 0xFF, 0x0F, 0x80, 0x00}));
    // The magenta plane starts at its first line with ink.
    const BitImage& magenta = images[1];
    EXPECT_EQ(magenta.rgb, 0xFF00FFu);
    EXPECT_EQ((std::array{magenta.x, magenta.top, magenta.width, magenta.height}),
              (std::array{0, dot, 16, 3}));
    EXPECT_EQ(magenta.rows, (std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x00, 0x3C, 0x3C}));
    // Three lines down, after the last transfer's 16 dots.
    EXPECT_EQ(find(canvas, "B"), (Place{0, 16 * dot, 3 * dot}));
}

// Hostile or broken streams: nothing is drawn off the page, no plane is larger than the page,
// and the job goes on after the stream.
TEST(EscpInterpreter, TiffRasterStaysOnThePageWithHostileCounts)
{
    const int dot = kInch / 360;
    // 8.5 inches at 1/360 inch is 3060 dots. Images may round up to a whole byte, which explains
    // the + 7 below.
    const int pageDots = (17 * kInch / 2) / dot; // 8.5 inches at 360 dpi
    std::string wide = bytes({0x31, 16});
    for (int i = 0; i < 8; ++i)
        wide += bytes({0x81, 0xFF}); // 8 runs of 128 bytes: 8192 dots
    // images is how many planes must be drawn. after and afterPage show that the job went on past
    // the stream and on which page it ended up.
    struct Case
    {
        const char* name;
        std::string job;
        std::size_t images;
        const char* after; // the text after the raster, on the page `afterPage`
        int afterPage;
    };
    // The wide stream sends eight repeats of 257 - 129 = 128 bytes, 8192 dots in all, which is far
    // beyond the 3060-dot page. The move past the bottom draws nothing and pushes B onto page 1.
    const Case cases[] = {
        {"runs wider than the page stop at its edge", tiff(wide + b(0xE3)) + "B", 1, "B", 0},
        {"a move past the left edge is ignored", tiff(bytes({0x4F, 0x22, 0x00, 0xFF, 0xE3})) + "B",
         1, "B", 0},
        {"a move past the right edge is ignored",
         tiff(bytes({0x52, 0xFF, 0x7F, 0x22, 0x00, 0xFF, 0xE3})) + "B", 1, "B", 0},
        {"a move down past the page leaves its lines off it and breaks the page",
         "A" + tiff(bytes({0x72, 0xFF, 0x7F, 0x22, 0x00, 0xFF, 0xE3})) + "B", 0, "B", 1},
        {"3600 dpi lines 9 inches down would take more memory than any page needs: dropped",
         tiff(bytes({0x72, 0xFF, 0x7F, 0x22, 0x00, 0xFF, 0xE3}), 1, 1) + "B", 0, "B", 0},
        {"no resolution: nothing drawn, the stream still skipped",
         tiff(bytes({0x22, 0x00, 0xFF, 0xE3}), 0, 0) + "B", 0, "B", 0},
        {"a byte that is no command ends the stream after what came before",
         tiff(bytes({0x22, 0x00, 0xFF, 0x00})) + "B", 1, "B", 0},
        {"a transfer cut off by the end of the job is not drawn",
         "A" + tiff(bytes({0x32, 0xFF, 0xFF, 0x01})), 0, "A", 0},
    };
    // For every image drawn: at most a page width plus one byte across, a right edge within the
    // page plus 8 dots, a bottom within the page height, and rows sized to whole bytes per row
    // times the height.
    for (const Case& c : cases) {
        const RecordingCanvas canvas = run(c.job);
        std::size_t images = 0;
        for (const Page& page : canvas.pages) {
            for (const BitImage& image : page.images) {
                ++images;
                EXPECT_LE(image.width, pageDots + 7) << c.name;
                EXPECT_LE(image.x + image.width * image.dotWidth, page.width + 8 * dot) << c.name;
                EXPECT_LE(image.top + image.height * image.dotHeight, page.height) << c.name;
                EXPECT_EQ(image.rows.size(),
                          static_cast<std::size_t>((image.width + 7) / 8 * image.height))
                    << c.name;
            }
        }
        EXPECT_EQ(images, c.images) << c.name;
        // The text after the stream must still be found on the expected page. This shows the
        // stream was skipped correctly even where nothing was drawn.
        EXPECT_EQ(find(canvas, c.after).page, c.afterPage) << c.name;
    }
}

// ESC & defines characters, ESC % 1 prints the defined ones as their dots (the others as the
// printer's characters), ESC % 0 and ESC @ go back to the printer's, ESC : overwrites them.
TEST(EscpInterpreter, UserDefinedCharactersPrintAsTheirDots)
{
    // 24 pins, draft: 1 column of space, 2 columns, 1 of space; columns 1/120 inch apart.
    const std::string define24 =
        E("&") + bytes({0, 'A', 'A', 1, 2, 1, 0x80, 0x00, 0x01, 0x00, 0xFF, 0x00});
    {
        // The first A comes before ESC % 1 and prints as text. The A of "AB" is drawn from its
        // dots, and B, which is not defined, prints as text. After ESC % 0 and after ESC @, A
        // prints as text again. The final ESC % 1 draws A once more, showing that ESC @ kept the
        // definition.
        const RecordingCanvas canvas = run(define24 + "A" + E("%") + b(1) + "AB" + E("%") + b(0) +
                                           "A" + E("@") + "A" + E("%") + b(1) + "A");
        const auto& images = canvas.pages.at(0).images;
        ASSERT_EQ(images.size(), 2u);
        const BitImage& g = images[0];
        // x skips the one-column left space after the first A. The image is two columns wide and
        // 24 rows high, at 1/120 inch across and 1/180 inch down.
        EXPECT_EQ((std::array{g.x, g.top, g.width, g.height, g.dotWidth, g.dotHeight}),
                  (std::array{kInch / 10 + kInch / 120, 0, 2, 24, kInch / 120, kInch / 180}));
        // Column 0's bytes 80 00 01 set rows 0 and 23. Column 1's bytes 00 FF 00 set rows 8 to 15,
        // each as bit 0x40 of its row.
        std::vector<std::uint8_t> rows(24, 0);
        rows[0] = 0x80;  // column 0, top dot
        rows[23] = 0x80; // column 0, bottom dot
        for (int r = 8; r < 16; ++r)
            rows[static_cast<std::size_t>(r)] = 0x40; // column 1, the middle byte
        EXPECT_EQ(g.rows, rows);
        // B is not defined: the printer's character, in the next cell of the pitch. After
        // ESC % 0 and after ESC @ the printer's A; ESC @ kept the definition.
        EXPECT_EQ(find(canvas, "BA"), (Place{0, 2 * kInch / 10, 0}));
        // The last run is the A printed after ESC @, in the fifth 1/10-inch cell.
        EXPECT_EQ(canvas.pages[0].runs.back().x, 4 * kInch / 10);
        // The second defined A is drawn in the sixth cell, again after its one-column left space.
        EXPECT_EQ(images[1].x, 5 * kInch / 10 + kInch / 120);
    }
    {
        // Proportional: the character is as wide as its spaces and columns, at 1/360 inch.
        const RecordingCanvas canvas =
            run(E("p") + b(1) + define24 + E("%") + b(1) + "AA" + E("W") + b(1) + "A");
        // In proportional mode each defined A is 1 + 2 + 1 columns, 4 dots of 1/360 inch. Each
        // image starts one dot in, after its left space.
        const auto& images = canvas.pages.at(0).images;
        ASSERT_EQ(images.size(), 3u);
        const int dot = kInch / 360;
        EXPECT_EQ(images[0].x, dot);
        EXPECT_EQ(images[1].x, 4 * dot + dot);
        // Double width: every column and space twice as wide.
        EXPECT_EQ(images[2].x, 8 * dot + 2 * dot);
        EXPECT_EQ(images[2].dotWidth, 2 * dot);
    }
    {
        // ESC : copies the printer's characters over the defined ones.
        const RecordingCanvas canvas =
            run(define24 + E("%") + b(1) + E(":") + bytes({0, 0, 0}) + "A");
        // After ESC : the defined A is gone, so it prints as text and draws no image.
        EXPECT_TRUE(canvas.pages.at(0).images.empty());
        EXPECT_EQ(find(canvas, "A").page, 0);
    }
    {
        // 9 pins: an attribute byte (bit 7 clear: the bottom 8 pins; first column 2, last
        // 10), then 11 columns of 8 dots at 1/120 inch and 1/72 inch down.
        std::string columns(11, '\0');
        // Bit 0x80 of column 2 and bit 0x01 of column 10 mark the first and last printed columns.
        columns[2] = '\x80';
        columns[10] = '\x01';
        // The trailing "zz" after ESC p 1 shows the proportional width taken from the attribute's
        // first and last columns.
        const std::string job = E("&") + bytes({0, 'z', 'z', 0x2A}) + columns + E("%") + b(1) +
                                "z" + E("p") + b(1) + "zz";
        Options nine;
        nine.model = PrinterModel::NinePin;
        // The 9-pin model sets the dot sizes: 1/120 inch across and 1/72 inch down.
        const RecordingCanvas canvas = run(job, nine);
        const auto& images = canvas.pages.at(0).images;
        ASSERT_EQ(images.size(), 3u);
        const BitImage& g = images[0];
        // The image starts at x 0 and is 11 columns wide. It is 9 rows high because the 8 dots
        // fill the bottom pins, which leaves row 0 empty.
        EXPECT_EQ((std::array{g.x, g.width, g.height, g.dotWidth, g.dotHeight}),
                  (std::array{0, 11, 9, kInch / 120, kInch / 72}));
        // Each row takes 2 bytes. Column 2's top dot lands in row 1 as bit 0x20 of byte 0, and
        // column 10's bottom dot lands in row 8 as bit 0x20 of byte 1.
        std::vector<std::uint8_t> rows(18, 0);
        rows[2] = 0x20;         // row 1, column 2
        rows[8 * 2 + 1] = 0x20; // row 8, column 10
        EXPECT_EQ(g.rows, rows);
        // Proportional: columns 2 to 10 are the character, 9/120 inch wide.
        EXPECT_EQ(images[1].x, kInch / 10);
        EXPECT_EQ(images[2].x, kInch / 10 + 9 * kInch / 120);
        // The proportional image drops columns 0 and 1, so column 2 moves to the top bit of each
        // row's first byte.
        std::vector<std::uint8_t> narrow(18, 0);
        narrow[2] = 0x80;         // row 1, column 2 is its first
        narrow[8 * 2 + 1] = 0x80; // row 8, column 10 its ninth
        EXPECT_EQ(images[1].width, 9);
        EXPECT_EQ(images[1].rows, narrow);
    }
}

} // namespace
} // namespace spoolar::escp
