// Box characters become joined lines; B runs fill the frame around them.
#include "support/EngineFixture.h"

#include <QImage>

#include <set>
#include <sstream>
#include <tuple>

namespace spoolar::test {
namespace {

// CP850 single-line box characters.
const std::string TL = "\xDA", TR = "\xBF", BL = "\xC0", BR = "\xD9", H = "\xC4", V = "\xB3",
                  LT = "\xC3", RT = "\xB4", TT = "\xC2", BT = "\xC1", X = "\xC5";

// A count of zero or less gives an empty string.
std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

class Boxes : public EngineFixture
{
protected:
    void SetUp() override
    {
        // A throwaway engine is built only to read the first pitch's metrics. The cell geometry
        // helpers below depend on them.
        m_host = std::make_unique<EngineHost>(host());
        TPrnDos engine(*m_host, {.fontPercent = &m_percent});
        m_metrics = engine.metrics()[0];
        m_half = m_metrics.charWidth / 2;
        m_halfLine = m_metrics.textHeight / 2;
    }
    // Centre of the cell at (row, column) in dots, for pica on a 600-dpi page.
    int cx(int column) const { return 41 + column * m_metrics.charWidth + m_half; }
    // 41 dots is the top margin. The centre is half a text line below the row's top.
    int cy(int row) const { return 41 + row * m_metrics.textHeight + m_halfLine; }
    int top(int row) const { return 41 + row * m_metrics.textHeight; }
    // This equals top(row + 1) only when textHeight is even, because m_halfLine is halved with
    // integer division.
    int bottom(int row) const { return top(row) + 2 * m_halfLine; }

    using Segment = std::tuple<int, int, int, int>;
    // Only the endpoints are kept, so colour, width, order and duplicates do not affect
    // comparisons.
    static std::set<Segment> segments(const TMetafile& page)
    {
        std::set<Segment> out;
        for (const auto& l : opsOf<mfop::Line>(page))
            out.insert({l.x0, l.y0, l.x1, l.y1});
        return out;
    }

    PITCHMETRICS m_metrics;
    int m_half = 0;
    int m_halfLine = 0;
};

TEST_F(Boxes, ThreeLineFrameIsOneClosedRectangleThroughTheCellCentres)
{
    // Three lines of box characters with a blank between the sides.
    const auto pages = printPages(TL + H + TR + "\r\n" + V + " " + V + "\r\n" + BL + H + BR);
    // Corners join at cell centres, so each side runs from centre to centre.
    const std::set<Segment> expected = {
        {cx(0), cy(0), cx(2), cy(0)}, // top
        {cx(0), cy(2), cx(2), cy(2)}, // bottom
        {cx(0), cy(0), cx(0), cy(2)}, // left
        {cx(2), cy(0), cx(2), cy(2)}, // right
    };
    EXPECT_EQ(segments(*pages[0]), expected);
    EXPECT_EQ(textOf(*pages[0]), " "); // only the blank between the sides is text
}

TEST_F(Boxes, InterruptionsSplitLines)
{
    // A row of ─ with a space in it, and a column of │ with a line without box character.
    const auto pages = printPages(H + H + " " + H + H + "\r\n" + V + "\r\nx\r\n" + V);
    const std::set<Segment> expected = {
        {41, cy(0), 41 + 2 * m_metrics.charWidth, cy(0)},
        {41 + 3 * m_metrics.charWidth, cy(0), 41 + 5 * m_metrics.charWidth, cy(0)},
        {cx(0), top(1), cx(0), bottom(1)},
        {cx(0), top(3), cx(0), bottom(3)},
    };
    EXPECT_EQ(segments(*pages[0]), expected);
}

TEST_F(Boxes, TeesAndCrossesContinueAndBranch)
{
    // Tees and the cross do not split the lines. Three horizontals and three verticals each run
    // the full frame.
    const auto pages = printPages(TL + H + TT + H + TR + "\r\n" + LT + H + X + H + RT + "\r\n" +
                                  BL + H + BT + H + BR);
    const std::set<Segment> expected = {
        {cx(0), cy(0), cx(4), cy(0)}, {cx(0), cy(1), cx(4), cy(1)}, {cx(0), cy(2), cx(4), cy(2)},
        {cx(0), cy(0), cx(0), cy(2)}, {cx(2), cy(0), cx(2), cy(2)}, {cx(4), cy(0), cx(4), cy(2)},
    };
    EXPECT_EQ(segments(*pages[0]), expected);
}

TEST_F(Boxes, BoxCharacterInDoubleWidthTakesOneColumn)
{
    // The ─ characters printed in double width still span one column each: three columns, not six.
    // The verticals below the second row's corners stop at the bottom of row 1, because no row
    // follows.
    const auto pages = printPages(esc::DW_ON + H + H + H + "\r\n" + esc::DW_OFF + TL + H + TR);
    const std::set<Segment> expected = {
        {41, cy(0), 41 + 3 * m_metrics.charWidth, cy(0)},
        {cx(0), cy(1), cx(2), cy(1)},
        {cx(0), cy(1), cx(0), bottom(1)},
        {cx(2), cy(1), cx(2), bottom(1)},
    };
    EXPECT_EQ(segments(*pages[0]), expected);
}

TEST_F(Boxes, FrameInterruptedByFormFeedIsDrawnOnItsPage)
{
    // The form feed ends page 1 after the frame's four sides. Page 2 holds only text.
    const auto pages = printPages(TL + H + TR + "\r\n" + BL + H + BR + "\x0C" + "next");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(segments(*pages[0]).size(), 4u);
    EXPECT_TRUE(segments(*pages[1]).empty());
}

TEST_F(Boxes, DebugMapShowsTheLastPage)
{
    // The map file records only the box characters of the last page. Other characters become
    // spaces, and every row is padded to the widest line and ended with CR LF.
    m_debugMap = true;
    printPages("first page\x0C\r\n" + TL + H + TR + "\r\nab\r\n" + BL + H + BR);
    std::ifstream in(spool("DebugMappa.txt"), std::ios::binary);
    const std::string map((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The line of the form feed ends on the new page, so the frame starts on its second line.
    EXPECT_EQ(map, "   \r\n" + TL + H + TR + "\r\n   \r\n" + BL + H + BR + "\r\n");

    // A page without box characters still writes its map, made of blank rows.
    printPages("abc\r\nde");
    std::ifstream in2(spool("DebugMappa.txt"), std::ios::binary);
    const std::string blank((std::istreambuf_iterator<char>(in2)),
                            std::istreambuf_iterator<char>());
    EXPECT_EQ(blank, "   \r\n   \r\n");
}

TEST_F(Boxes, FillRunsFillTheirFrameOnceAndAreDrawnOnTop)
{
    // Two yellow runs sit inside one frame 14 columns wide. The red run on the line after the
    // frame lies outside any frame.
    const std::string job = TL + repeat(H, 12) + TR + "\r\n" + V + cmd("BYELLOW") + "ab" + " " +
                            cmd("BYELLOW") + "cd" + "       " + V + "\r\n" + BL + repeat(H, 12) +
                            BR + "\r\n" + cmd("BRED") + "zz";
    const auto pages = printPages(job);
    const auto rects = opsOf<mfop::Rectangle>(*pages[0]);
    // Both runs share one fill rectangle, yellow 0x00FFFF with a black pen. It runs from the first
    // corner's centre to one dot past the opposite corner's centre.
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].brush, 0x00FFFFu);
    EXPECT_EQ(rects[0].pen, clBlack);
    EXPECT_EQ(rects[0].rect, (IntRect{cx(0), cy(0), cx(13) + 1, cy(2) + 1}));

    // Both runs are drawn after the fill; the run outside any frame is not drawn at all.
    const auto& ops = pages[0]->ops();
    // fillAt ends at the last rectangle's index. Only text ops after it are collected below.
    std::size_t fillAt = 0;
    std::vector<std::pair<std::size_t, std::string>> texts;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (std::holds_alternative<mfop::Rectangle>(ops[i]))
            fillAt = i;
        if (const auto* t = std::get_if<mfop::Text>(&ops[i]))
            texts.emplace_back(i, t->text);
    }
    std::vector<std::string> afterFill;
    for (const auto& [i, text] : texts) {
        if (i > fillAt)
            afterFill.push_back(text);
    }
    // Each run carries the spaces that follow it, up to the next run or the frame's side.
    EXPECT_EQ(afterFill, (std::vector<std::string>{"ab ", "cd       "}));
    // A B run outside every frame draws nothing at all.
    EXPECT_EQ(textOf(*pages[0]).find("zz"), std::string::npos);
}

// Dark (text) and yellow (fill) pixels inside a rectangle of an image.
struct Ink
{
    // Pixels that are neither dark nor yellow are counted in neither field.
    int dark = 0;
    int yellow = 0;
};
// The rectangle is clipped to the image, and its right and bottom edges are exclusive. Dark means
// all three channels below 100. Yellow means red and green above 200 and blue below 80.
Ink inkIn(const QImage& image, int left, int top, int right, int bottom)
{
    Ink ink;
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 100 && c.green() < 100 && c.blue() < 100)
                ++ink.dark;
            else if (c.red() > 200 && c.green() > 200 && c.blue() < 80)
                ++ink.yellow;
        }
    }
    return ink;
}

// A frame filled by a B run, with plain text printed in it before the run: the fill is the
// frame's background, so the plain text stays visible on it on both targets.
const std::string FilledFrameWithText = TL + repeat(H, 14) + TR + "\r\n" + V + "CIAO  " +
                                        cmd("BYELLOW") + "ab      " + V + "\r\n" + BL +
                                        repeat(H, 14) + BR + "\r\n";

TEST_F(Boxes, FillLiesBeneathPlainTextOfItsFramePrinter)
{
    const auto pages = printPages(FilledFrameWithText);
    ASSERT_EQ(pages.size(), 1u);
    // The render is at 150 dpi, so dot coordinates are scaled by k to pixels.
    const QImage page = pages[0]->render(150);
    const double k = 150.0 / 600.0; // the page is recorded at 600 dpi
    // This box spans columns 1 to 4 of row 1, where CIAO stands.
    const Ink word = inkIn(
        page, static_cast<int>(41 + 1 * m_metrics.charWidth * k), static_cast<int>(top(1) * k),
        static_cast<int>((41 + 5 * m_metrics.charWidth) * k), static_cast<int>(bottom(1) * k));
    EXPECT_GT(word.dark, 20) << "the plain text is covered";
    // The fill must show around the glyphs. If the text sat on its own white box, the yellow
    // pixels would not outnumber the dark ones.
    EXPECT_GT(word.yellow, word.dark) << "the text has a white box of its own over the fill";
}

TEST_F(Boxes, FillLiesBeneathPlainTextOfItsFramePdf)
{
    const auto pdf = writePdf(FilledFrameWithText);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // At 144 dpi a PDF point is 2 pixels, which is why coordinate doubles the bbox values.
    capture("pdftoppm -r 144 -png -singlefile " + quoted(pdf) + " " + quoted(m_root / "page"));
    const QImage page(QString::fromStdString((m_root / "page.png").string()));
    ASSERT_FALSE(page.isNull());
    const std::string bbox = capture("pdftotext -bbox " + quoted(pdf) + " -");
    const std::size_t at = bbox.find(">CIAO</word>");
    ASSERT_NE(at, std::string::npos) << bbox;
    // The substring runs from the opening <word of CIAO's entry up to the match. It holds that
    // word's attributes.
    const std::string word = bbox.substr(bbox.rfind("<word", at), at - bbox.rfind("<word", at));
    auto coordinate = [&](const std::string& name) {
        // Skips name plus the two characters =" and lets stod stop at the closing quote.
        return 2.0 * std::stod(word.substr(word.find(name + "=\"") + name.size() + 2));
    };
    const Ink ink =
        inkIn(page, static_cast<int>(coordinate("xMin")), static_cast<int>(coordinate("yMin")),
              static_cast<int>(coordinate("xMax")), static_cast<int>(coordinate("yMax")));
    EXPECT_GT(ink.dark, 20) << "the plain text is covered";
    EXPECT_GT(ink.yellow, 0) << "the frame is not filled";
    EXPECT_EQ(capture("qpdf --check " + quoted(pdf) + " 2>&1 | grep -ci warning"), "0\n");
}

TEST_F(Boxes, PdfFrameIsStrokedAsFourLines)
{
    const auto pdf = writePdf(TL + H + TR + "\r\n" + V + " " + V + "\r\n" + BL + H + BR);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const auto plain = m_root / "plain.pdf";
    // --qdf with object streams disabled writes the content streams uncompressed, so cat shows the
    // drawing operators.
    capture("qpdf --qdf --object-streams=disable " + quoted(pdf) + " " + quoted(plain));
    const std::string content = capture("cat " + quoted(plain));
    // Each segment is a move, a line and a stroke: "x y m x y l S".
    std::size_t strokes = 0;
    std::istringstream words(content);
    std::vector<std::string> last;
    for (std::string word; words >> word;) {
        last.push_back(word);
        if (last.size() > 7)
            last.erase(last.begin());
        if (last.size() == 7 && last[2] == "m" && last[5] == "l" && last[6] == "S")
            ++strokes;
    }
    // Four strokes mean each side of the frame is its own segment.
    EXPECT_EQ(strokes, 4u);
}

} // namespace
} // namespace spoolar::test
