/*
 * Checks the PDF that MetafilePdfDocument writes from recorded metafile pages by handing it to
 * external tools. qpdf expands it so its content streams can be counted operator by operator, and
 * pdftotext reads its text back. pdftoppm renders it for a pixel comparison with the page's own Qt
 * replay, and pdfinfo reports its pages. Each test records pages with TMetafileCanvas, works in a
 * Scratch folder its destructor removes, and drives the document in the order beginPage then play
 * for each page, then write, optionally after save.
 */
#include "platform/MetafilePdf.h"

#include "support/CupsServer.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace spoolar;
using spoolar::test::CupsServer;

namespace {

// Colours are packed with red in the low byte: the rectangle filled with red is read back from the
// printed page as qRgb(255, 0, 0).
constexpr TColor red = 0x0000FF;
constexpr TColor blue = 0xFF0000;

// Sets only family, sizes and escapement; every other LogFont field keeps its default, and callers
// change bold or italic afterwards.
LogFont font(const char* family, int height, int width = 0, int escapement = 0)
{
    LogFont f;
    f.family = family;
    f.height = height;
    f.width = width;
    f.escapement = escapement;
    return f;
}

// A scratch folder of the test, removed at the end.
class Scratch
{
public:
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable array
    // and not a string literal.
    Scratch()
    {
        char pattern[] = "/tmp/spoolar-mfpdf-XXXXXX";
        m_dir = mkdtemp(pattern);
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return m_dir / name; }

private:
    std::filesystem::path m_dir;
};

// The pages written as one document (A4 sheets, dots from the corner) into a file.
void writePdf(const std::vector<const TMetafile*>& pages, const std::filesystem::path& file)
{
    // Every page is an A4 sheet of 595 by 842 points with its origin at the corner; write streams
    // the document to the callback in pieces, appended here in order to the binary file.
    auto document = MetafilePdfDocument::create("Prova");
    ASSERT_TRUE(document);
    for (const TMetafile* page : pages) {
        document->beginPage(QSizeF(595, 842), QPointF(0, 0));
        document->play(*page);
    }
    std::ofstream out(file, std::ios::binary);
    ASSERT_TRUE(document->write([&](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        return true;
    }));
    // The tests take an empty error string as success, on top of write returning true.
    ASSERT_EQ(document->error(), "");
}

// The content streams of the document's pages, uncompressed.
std::string pageContents(const Scratch& scratch, const std::filesystem::path& pdf)
{
    // qpdf in QDF mode with object streams disabled rewrites the file with uncompressed streams
    // and a marker comment before each page's content stream, which the loop below searches for.
    const auto qdf = scratch / "qdf.pdf";
    const auto r =
        CupsServer::run({"qpdf", "--qdf", "--object-streams=disable", pdf.string(), qdf.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string all = CupsServer::readFile(qdf.string());
    std::string contents;
    // Each slice runs from a page marker to the next endstream, so the result holds only page
    // operators, page after page; if no endstream follows, find returns npos and substr takes the
    // rest of the file.
    for (auto at = all.find("%% Contents for page"); at != std::string::npos;
         at = all.find("%% Contents for page", at + 1))
        contents += all.substr(at, all.find("endstream", at) - at);
    return contents;
}

// Counts the lines of text that end with suffix, the last line needing no newline; with suffix "
// Tj" it counts every text show whose operator ends its line.
int countLines(const std::string& text, const std::string& suffix)
{
    int n = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + start, end - start);
        if (line.size() >= suffix.size() && line.substr(line.size() - suffix.size()) == suffix)
            ++n;
        start = end + 1;
    }
    return n;
}

int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Ink is a grey level below 160 of 255, so light antialiased edges are ignored on both renderings
// alike.
bool isInk(QRgb c)
{
    return qGray(c) < 160;
}

// Bounding box and number of the ink pixels inside an area.
struct Ink
{
    QRect box;
    int pixels = 0;
};

// The area is first cut to the image so no pixel outside it is read; the box grows by one-pixel
// rectangles and stays an empty QRect when the area holds no ink.
Ink inkIn(const QImage& image, const QRect& area)
{
    Ink ink;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (isInk(image.pixel(x, y))) {
                ink.box |= QRect(x, y, 1, 1);
                ++ink.pixels;
            }
        }
    }
    return ink;
}

} // namespace

// The printer's document is small because of this: a run of a fixed-pitch font is one text
// show (no position per glyph) and needs neither a clip nor a white background when its
// glyphs stay inside its rectangle.
TEST(MetafilePdfDocument, FixedPitchRunsAreOneTextShowEach)
{
    const Scratch scratch;
    // A4 at 600 dots per inch: 4960 by 7016 dots, which the area helper of the next test divides
    // by 6 to reach 100-dpi pixels.
    TMetafile page(4960, 7016, 600, 600);
    TMetafileCanvas canvas(page);
    canvas.fillRect(canvas.clipRect()); // the white ground of every recorded page
    const std::vector<std::string> runs = {"FATTURA N. 12 DEL 27/03/2026", "Citt\xE0: Bolzano",
                                           "TOTALE EURO 1.234,56 \x80"};
    for (const char* family : {"Courier New", "Bitstream Vera Sans Mono", "Consolas"}) {
        for (bool bold : {false, true}) {
            LogFont f = font(family, -100, 60);
            f.bold = bold;
            canvas.setFont(f);
            for (const std::string& run : runs) {
                // Each run gets its own row: the row follows the count of recorded commands, which
                // grows with every run, 150 dots per command.
                const int y = 600 + 150 * static_cast<int>(page.ops().size());
                // The rectangle is exactly the run's text extent, so its glyphs stay inside it,
                // the condition for needing no clip.
                const IntRect cells{600, y, 600 + canvas.textWidth(run),
                                    y + canvas.textHeight(run)};
                canvas.textClipped(cells, 600, y, run); // as a run on a white background
            }
        }
    }
    // 3 families by 2 weights by 3 runs gives 18, and the content must hold exactly 18 lines
    // ending in Tj.
    const int runCount = 3 * 2 * static_cast<int>(runs.size());
    const auto pdf = scratch / "runs.pdf";
    writePdf({&page}, pdf);
    const std::string content = pageContents(scratch, pdf);

    EXPECT_EQ(countLines(content, " Tj"), runCount);
    EXPECT_EQ(countLines(content, " Td"), 0);
    EXPECT_EQ(countLines(content, "W"), 0) << "no clip";
    EXPECT_EQ(countLines(content, " re"), 0) << "no white rectangles";
    // pdftotext prints UTF-8, so the single-byte characters of the runs are looked for in their
    // UTF-8 forms.
    const std::string text = CupsServer::run({"pdftotext", pdf.string(), "-"}).output;
    EXPECT_NE(text.find("FATTURA N. 12 DEL 27/03/2026"), std::string::npos) << text;
    EXPECT_NE(text.find("Citt\xC3\xA0: Bolzano"), std::string::npos) << text;
    EXPECT_NE(text.find("TOTALE EURO 1.234,56 \xE2\x82\xAC"), std::string::npos) << text;
}

// Each kind of command lands where the replay onto a painter puts it, at the same size: the
// document's page rendered by poppler against the page rendered by Qt, area by area.
TEST(MetafilePdfDocument, PageLooksAsTheReplayDrawsIt)
{
    const Scratch scratch;
    TMetafile page(4960, 7016, 600, 600);
    TMetafileCanvas canvas(page);
    canvas.fillRect(canvas.clipRect());
    std::vector<std::pair<std::string, QRect>> areas; // in 100-dpi pixels
    // Turns a band given in 600-dpi dots into a full-width 100-dpi rectangle; for 250 to 480 dots
    // that is QRect(0, 41, 827, 38).
    auto area = [&](const std::string& name, int top, int bottom) {
        areas.emplace_back(name, QRect(0, top / 6, 827, (bottom - top) / 6));
    };

    canvas.setFont(font("Courier New", -100));
    canvas.textClipped({600, 300, 3000, 420}, 600, 300, "Fixed pitch, inside its cells");
    area("plain run", 250, 480);

    LogFont boldItalic = font("Courier New", -100, 40);
    boldItalic.bold = boldItalic.italic = true;
    canvas.setFont(boldItalic);
    canvas.textClipped({600, 600, 3000, 720}, 620, 600, "Bold italic, narrow");
    area("bold italic narrow run", 550, 780);

    canvas.setFont(font("Courier New", -100));
    canvas.setBrushColour(red);
    // Forty H glyphs are wider than the 1200-dot rectangle, so the run is cut at its right edge,
    // with the red brush filling the rectangle behind it.
    canvas.textRect({600, 900, 1800, 1020}, 600, 900, std::string(40, 'H'));
    canvas.setBrushColour(clWhite);
    area("run cut by its rectangle", 850, 1080);

    canvas.setFont(font("Consolas", -100));
    LogFont consolasItalic = font("Consolas", -100);
    consolasItalic.italic = true; // no italic file: slanted
    canvas.setFont(consolasItalic);
    canvas.textOut(600, 1200, "Slanted Consolas");
    area("synthetic italic", 1150, 1380);

    canvas.setFont(font("Bitstream Vera Sans Mono", -100));
    canvas.textOut(600, 1500, "Euro \x80 100");
    area("glyph from a fallback font", 1450, 1680);

    // The band begins 850 dots above the starting point, because this run's text goes upwards from
    // it.
    canvas.setFont(font("Courier New", -100, 0, 900));
    canvas.textOut(3600, 2600, "Upwards");
    area("turned run", 1750, 2650);

    canvas.setPenColour(blue);
    canvas.setPenWidth(1);
    canvas.moveTo(600, 2800);
    canvas.lineTo(3000, 2800);
    canvas.setPenWidth(12);
    canvas.moveTo(600, 2900);
    canvas.lineTo(3000, 3100);
    canvas.setPenColour(clBlack);
    canvas.setBrushColour(0x00FFFF);
    canvas.setPenWidth(6);
    canvas.rectangle({3300, 2750, 4200, 3150});
    area("lines and a box", 2700, 3200);

    canvas.setBrushColour(0x808080);
    canvas.fillPolygon({{600, 3300}, {1800, 3300}, {1200, 3900}});
    area("polygon", 3250, 3950);

    // The 40 by 20 picture is black on its left half and transparent on its right; drawn into 1200
    // by 600 dots, each picture pixel covers 30 dots.
    auto picture = std::make_shared<QImage>(40, 20, QImage::Format_ARGB32);
    picture->fill(Qt::transparent);
    QPainter(picture.get()).fillRect(0, 0, 20, 20, Qt::black);
    canvas.draw({600, 4100, 1800, 4700}, picture);
    area("picture with transparency", 4050, 4750);

    const auto pdf = scratch / "page.pdf";
    writePdf({&page}, pdf);
    const auto r = CupsServer::run(
        {"pdftoppm", "-r", "100", "-png", "-singlefile", pdf.string(), (scratch / "p").string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const QImage printed(QString::fromStdString((scratch / "p.png").string()));
    ASSERT_FALSE(printed.isNull());
    const QImage replayed = page.render(100);

    for (const auto& [name, rect] : areas) {
        const Ink a = inkIn(replayed, rect);
        const Ink b = inkIn(printed, rect);
        // Each area must have ink in the replay, or the comparison below would pass on two empty
        // areas.
        ASSERT_GT(a.pixels, 0) << name;
        // Edges may differ by 2 pixels and the ink count by 20% plus 10: with 1000 ink pixels in
        // the replay, the printed count may be 790 to 1210.
        EXPECT_NEAR(b.box.left(), a.box.left(), 2) << name;
        EXPECT_NEAR(b.box.right(), a.box.right(), 2) << name;
        EXPECT_NEAR(b.box.top(), a.box.top(), 2) << name;
        EXPECT_NEAR(b.box.bottom(), a.box.bottom(), 2) << name;
        EXPECT_NEAR(b.pixels, a.pixels, a.pixels * 0.2 + 10) << name;
    }
    // The red background of the cut run, the cyan box, the transparent half of the picture.
    EXPECT_EQ(printed.pixel(101, 151), qRgb(255, 0, 0));
    // Pixel (304, 160) is dot (1824, 960), just right of the cut run's 1800-dot edge, where
    // neither glyphs nor background may show.
    EXPECT_EQ(printed.pixel(304, 160), qRgb(255, 255, 255)) << "nothing beyond the rectangle";
    // Dot (3900, 2940) lies inside the box filled with brush 0x00FFFF, red and green in the low
    // bytes, which prints as qRgb(255, 255, 0).
    EXPECT_EQ(printed.pixel(650, 490), qRgb(255, 255, 0));
    // Dot (1500, 4380) falls in picture column 30 of 40, the transparent half, so the white page
    // shows through.
    EXPECT_EQ(printed.pixel(250, 730), qRgb(255, 255, 255));
}

// A letterhead's logo is drawn on every page but stored once.
TEST(MetafilePdfDocument, PictureOfEveryPageIsStoredOnce)
{
    const Scratch scratch;
    auto logo = std::make_shared<QImage>(64, 32, QImage::Format_RGB32);
    logo->fill(qRgb(200, 30, 30));
    // Three copies of one empty page, each then drawn with the same shared QImage, which is what
    // lets the document store it once.
    std::vector<TMetafile> pages(3, TMetafile(4960, 7016, 600, 600));
    std::vector<const TMetafile*> list;
    for (TMetafile& page : pages) {
        TMetafileCanvas(page).draw({600, 600, 1240, 920}, logo);
        list.push_back(&page);
    }
    const auto pdf = scratch / "logo.pdf";
    writePdf(list, pdf);
    const std::string content = pageContents(scratch, pdf);
    const std::string qdf = CupsServer::readFile((scratch / "qdf.pdf").string());
    // One image object in the whole file, drawn by one Do operator on each of the three pages.
    EXPECT_EQ(countOf(qdf, "/Subtype /Image"), 1);
    EXPECT_EQ(countLines(content, " Do"), 3);
}

TEST(MetafilePdfDocument, EmptyDocumentIsOneBlankPage)
{
    const Scratch scratch;
    const auto pdf = scratch / "empty.pdf";
    writePdf({}, pdf);
    const std::string info = CupsServer::run({"pdfinfo", pdf.string()}).output;
    const auto pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    // atoi, starting after the six characters of "Pages:", skips the spaces before the number.
    EXPECT_EQ(std::atoi(info.c_str() + pages + 6), 1) << info;
    EXPECT_NE(info.find("595 x 842"), std::string::npos) << info;
}

// A long document reports each block it saves, so that the program can serve its events, and
// what it writes afterwards is the whole document.
TEST(MetafilePdfDocument, SavingReportsEachBlockAndWritesTheWholeDocument)
{
    const Scratch scratch;
    // A picture of noise does not compress: each page adds about 190 KB to the document.
    std::vector<TMetafile> pages(2, TMetafile(4960, 7016, 600, 600));
    auto document = MetafilePdfDocument::create("Prova");
    ASSERT_TRUE(document);
    // A linear congruential sequence fills the picture; the upper 24 bits of each step become the
    // pixel's colour.
    std::uint32_t seed = 1;
    for (TMetafile& page : pages) {
        auto noise = std::make_shared<QImage>(256, 256, QImage::Format_RGB32);
        for (int y = 0; y < noise->height(); ++y)
            for (int x = 0; x < noise->width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                noise->setPixel(x, y, seed >> 8);
            }
        TMetafileCanvas(page).draw({600, 600, 3160, 3160}, noise);
        document->beginPage(QSizeF(595, 842), QPointF(0, 0));
        document->play(page);
    }
    int blocks = 0;
    // save calls back once per block it stores; two such pages must give at least five.
    ASSERT_TRUE(document->save([&] { ++blocks; }));
    EXPECT_GE(blocks, 5);

    const auto pdf = scratch / "long.pdf";
    std::ofstream out(pdf, std::ios::binary);
    std::size_t pieces = 0;
    ASSERT_TRUE(document->write([&](std::string_view piece) {
        ++pieces;
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        return true;
    }));
    out.close();
    // write delivers one piece per saved block plus one more, tying the written file to the blocks
    // that save reported.
    EXPECT_EQ(pieces, static_cast<std::size_t>(blocks) + 1);
    const std::string info = CupsServer::run({"pdfinfo", pdf.string()}).output;
    const auto count = info.find("Pages:");
    ASSERT_NE(count, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + count + 6), 2) << info;
}
