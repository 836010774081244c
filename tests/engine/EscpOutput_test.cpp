// ESC/P jobs on the engine's targets: text in its place in the PDF, page breaks by form length,
// box characters as joined lines, bit images as 1-bit image masks.
#include "engine/escp/EscpInterpreter.h"
#include "support/EngineFixture.h"

#include <QImage>

#include <regex>
#include <sstream>

namespace spoolar::test {
namespace {

std::string E(const std::string& rest)
{
    return "\x1B" + rest;
}
std::string b(int v)
{
    return std::string(1, static_cast<char>(v));
}

class EscpOutput : public EngineFixture
{
protected:
    std::filesystem::path escpPdf(const std::string& job, escp::Options options = {})
    {
        m_host = std::make_unique<EngineHost>(host());
        TPrnDos engine(*m_host,
                       {.title = "ESCP", .target = EngineTarget::Pdf, .fontPercent = &m_percent});
        EXPECT_TRUE(engine.RunEscpJob(job, options));
        expectCleanPdf(engine.pdfHostPath());
        return engine.pdfHostPath();
    }
    TPageList escpPages(const std::string& job, escp::Options options = {})
    {
        TPageList pages;
        m_host = std::make_unique<EngineHost>(host());
        TPrnDos engine(*m_host, {.title = "ESCP", .fontPercent = &m_percent, .pages = &pages});
        EXPECT_TRUE(engine.RunEscpJob(job, options));
        return pages;
    }
    static std::string pageText(const std::filesystem::path& pdf, int page)
    {
        const std::string p = std::to_string(page);
        return capture("pdftotext -enc UTF-8 -layout -f " + p + " -l " + p + " " + quoted(pdf) +
                       " -");
    }
    static int pageCount(const std::filesystem::path& pdf)
    {
        const std::string info = capture("pdfinfo " + quoted(pdf));
        std::smatch m;
        if (std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")))
            return std::stoi(m[1]);
        return -1;
    }
    // Word -> (xMin, yMin) in points, from pdftotext -bbox of the first page.
    static std::pair<double, double> wordAt(const std::filesystem::path& pdf,
                                            const std::string& word)
    {
        const std::string html = capture("pdftotext -bbox -f 1 -l 1 " + quoted(pdf) + " -");
        const std::regex re("<word xMin=\"(-?[0-9.]+)\" yMin=\"(-?[0-9.]+)\"[^>]*>" + word +
                            "</word>");
        std::smatch m;
        if (std::regex_search(html, m, re))
            return {std::stod(m[1]), std::stod(m[2])};
        return {-1, -1};
    }
};

TEST_F(EscpOutput, InvoiceWithNulParametersAndTabsKeepsEveryCharacterAndBreaksPages)
{
    // The commands an invoice program sends: reset, draft, tabs ended by NUL, condensed
    // columns; 100 lines on an 11 inch form at 6 lines per inch make two pages.
    std::string job = E("@") + E("x") + b(0) + E("D") + b(10) + b(30) + b(0) + E("3") + b(30);
    for (int i = 1; i <= 100; ++i)
        job += "Riga " + std::to_string(i) + "\tArticolo\t" + E("E") + "EUR " +
               std::to_string(i * 3) + ",00" + E("F") + "\r\n";
    job += "\x0C";
    const auto pdf = escpPdf(job);
    EXPECT_EQ(pageCount(pdf), 2);
    const std::string first = pageText(pdf, 1);
    const std::string second = pageText(pdf, 2);
    EXPECT_NE(first.find("Riga 1 "), std::string::npos) << first;
    EXPECT_NE(first.find("Riga 66 "), std::string::npos) << first;
    EXPECT_EQ(first.find("Riga 67 "), std::string::npos) << first;
    EXPECT_NE(second.find("Riga 67 "), std::string::npos) << second;
    EXPECT_NE(second.find("Riga 100 "), std::string::npos) << second;
    // Every tail of every line is there, and no command byte leaks into the text.
    for (int i = 1; i <= 100; ++i) {
        const std::string tail = "EUR " + std::to_string(i * 3) + ",00";
        EXPECT_NE((i <= 66 ? first : second).find(tail), std::string::npos) << tail;
    }
    EXPECT_EQ(first.find('\x1B'), std::string::npos);
    EXPECT_EQ(first.find("@"), std::string::npos);
}

TEST_F(EscpOutput, PositionsMarginsAndTabsLandAtTheirPlaceOnThePage)
{
    // 72 points per inch; pdftotext gives the top of each word's box.
    const std::string job = E("l") + b(10) + "Margine\r\n" + "\t" + "Tab\r\n" + E("$") + b(180) +
                            b(0) + "Assoluto\r\n" + E("(U") + b(1) + b(0) + b(10) + E("(V") + b(2) +
                            b(0) + b(0x08) + b(0x07) + "Cinque";
    const auto pdf = escpPdf(job);
    const auto margin = wordAt(pdf, "Margine");
    EXPECT_NEAR(margin.first, 72.0, 0.5); // 10 columns at 10 cpi
    const auto tab = wordAt(pdf, "Tab");
    EXPECT_NEAR(tab.first, 72.0 + 8 * 7.2, 0.5);        // the first default tab after the margin
    EXPECT_NEAR(tab.second - margin.second, 12.0, 0.5); // one line of 1/6 inch
    const auto absolute = wordAt(pdf, "Assoluto");
    EXPECT_NEAR(absolute.first, 72.0 + 3 * 72.0, 0.5); // 180/60 inch from the margin
    const auto five = wordAt(pdf, "Cinque");
    // 1800/360 = 5 inches from the top, the same offset to the top of the word as line 1.
    EXPECT_NEAR(five.second - margin.second, 5 * 72.0, 0.5);
}

TEST_F(EscpOutput, LineSpacingIn180thsAnd360ths)
{
    const auto pdf = escpPdf(E("3") + b(36) + "Uno\nDue\n" + E("+") + b(36) + "Tre\nQuattro");
    const double one = wordAt(pdf, "Uno").second;
    EXPECT_NEAR(wordAt(pdf, "Due").second - one, 36.0 / 180 * 72, 0.3);
    EXPECT_NEAR(wordAt(pdf, "Tre").second - one, 2 * 36.0 / 180 * 72, 0.3);
    EXPECT_NEAR(wordAt(pdf, "Quattro").second - one, 2 * 36.0 / 180 * 72 + 36.0 / 360 * 72, 0.3);
}

TEST_F(EscpOutput, TextIsRealTextWithTheEuroOfPc858AndEmbeddedFonts)
{
    escp::Options options;
    options.table = escp::CodeTable::Pc858;
    const auto pdf = escpPdf("Totale \xD5 12,50 citt\x85\r\n" + E("x1") + E("k") + b(0) +
                                 "Romano " + E("k") + b(1) + "Bastone",
                             options);
    const std::string text = pageText(pdf, 1);
    EXPECT_NE(text.find("Totale € 12,50 città"), std::string::npos) << text;
    EXPECT_NE(text.find("Romano"), std::string::npos) << text;
    const std::string fonts = capture("pdffonts " + quoted(pdf));
    EXPECT_NE(fonts.find("LiberationMono"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("LiberationSerif"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
    std::istringstream lines(fonts);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("TrueType") != std::string::npos) {
            EXPECT_NE(line.find(" yes yes yes "), std::string::npos) << line; // emb sub uni
        }
    }
}

TEST_F(EscpOutput, BoxCharactersBecomeJoinedLinesOnThePrinterTarget)
{
    escp::Options options;
    options.table = escp::CodeTable::Pc850;
    const TPageList pages =
        escpPages("\xDA\xC4\xC4\xBF\r\n\xB3  \xB3\r\n\xC0\xC4\xC4\xD9", options);
    ASSERT_EQ(pages.size(), 1u);
    // One frame: two horizontal and two vertical strokes, and no text.
    EXPECT_EQ(opsOf<mfop::Line>(*pages[0]).size(), 4u);
    EXPECT_EQ(textOf(*pages[0]).find_first_not_of(" |"), std::string::npos) << textOf(*pages[0]);
}

TEST_F(EscpOutput, BitImageComesBackFromThePdfDotForDot)
{
    // A 24-dot image of 16 columns: a diagonal in the first 16 rows and a full last row.
    std::string data;
    for (int c = 0; c < 16; ++c) {
        std::uint32_t column = 1u << (23 - c); // row c
        column |= 1u;                          // row 23
        data += b(static_cast<int>((column >> 16) & 0xFF));
        data += b(static_cast<int>((column >> 8) & 0xFF));
        data += b(static_cast<int>(column & 0xFF));
    }
    const auto pdf = escpPdf("Logo" + E("*") + b(39) + b(16) + b(0) + data + "Fine");
    const std::string list = capture("pdfimages -list " + quoted(pdf));
    const auto dir = m_root / "images";
    std::filesystem::create_directories(dir);
    capture("pdfimages -png " + quoted(pdf) + " " + quoted(dir / "img"));
    QImage image(QString::fromStdString((dir / "img-000.png").string()));
    ASSERT_FALSE(image.isNull()) << list;
    ASSERT_EQ(image.height(), 24);
    ASSERT_GE(image.width(), 16);
    // The image is a stencil mask: its 0 samples are the dots that take the ink. pdfimages
    // writes the samples as they are, so the dots come out white.
    EXPECT_NE(list.find("stencil"), std::string::npos) << list;
    auto ink = [&](int x, int y) { return qGray(image.pixel(x, y)) > 128; };
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool expected = y == x || y == 23;
            EXPECT_EQ(ink(x, y), expected) << x << "," << y;
        }
    }
    EXPECT_NE(pageText(pdf, 1).find("Fine"), std::string::npos);

    // The printer target records the same dots, 16 x 24 at 1/180 inch (600 dpi page).
    const TPageList pages = escpPages("Logo" + E("*") + b(39) + b(16) + b(0) + data);
    const auto images = opsOf<mfop::Image>(*pages.at(0));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].dest.width(), 16 * 600 / 180);
    EXPECT_EQ(images[0].dest.height(), 24 * 600 / 180);
    const QImage& recorded = *images[0].image;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(recorded.pixelIndex(x, y) == 1, y == x || y == 23) << x << "," << y;
    }
}

TEST_F(EscpOutput, RunLengthRasterComesBackFromThePdfAndThePrinterPage)
{
    // 20 dots by 6 rows at 1/360 inch, run-length: rows of a known pattern, the repeats and
    // literals of the encoding inside and across rows.
    const std::vector<std::array<std::uint8_t, 3>> rows = {{0xFF, 0xFF, 0xF0}, {0x80, 0x00, 0x10},
                                                           {0xAA, 0x55, 0xA0}, {0x80, 0x00, 0x10},
                                                           {0x81, 0x81, 0x80}, {0xFF, 0xFF, 0xF0}};
    std::string data = b(0xFF) + b(0xFF) + b(0) + b(0xF0);           // repeat 2, literal 1
    data += b(8) + b(0x80) + b(0x00) + b(0x10) + b(0xAA) + b(0x55) + // literal 9 (3 rows)
            b(0xA0) + b(0x80) + b(0x00) + b(0x10);
    data += b(0xFF) + b(0x81) + b(0) + b(0x80) + b(0xFF) + b(0xFF) + b(0) + b(0xF0);
    const std::string raster = E(".") + b(1) + b(10) + b(10) + b(6) + b(20) + b(0) + data;
    const auto pdf = escpPdf("Marchio" + raster + "Fine");
    const auto dir = m_root / "raster";
    std::filesystem::create_directories(dir);
    capture("pdfimages -png " + quoted(pdf) + " " + quoted(dir / "img"));
    QImage image(QString::fromStdString((dir / "img-000.png").string()));
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.height(), 6);
    ASSERT_GE(image.width(), 20);
    auto dot = [&](int x, int y) {
        return (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x / 8)] &
                (0x80 >> (x % 8))) != 0;
    };
    // Stencil mask: the dots are the 0 samples, which pdfimages writes white.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(qGray(image.pixel(x, y)) > 128, dot(x, y)) << x << "," << y;
    const std::string text = pageText(pdf, 1);
    EXPECT_NE(text.find("Fine"), std::string::npos) << text;
    EXPECT_EQ(pageCount(pdf), 1);

    // The printer page (what --png renders): the same dots, 20 x 6 at 1/360 inch on 600 dpi.
    const TPageList pages = escpPages("Marchio" + raster);
    const auto images = opsOf<mfop::Image>(*pages.at(0));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].dest.width(), 20 * 600 / 360);
    EXPECT_EQ(images[0].dest.height(), 6 * 600 / 360);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(images[0].image->pixelIndex(x, y) == 1, dot(x, y)) << x << "," << y;
}

// The dots of the n-th image of a PDF, as pdfimages writes it: a stencil mask's dots are its 0
// samples, which come out white.
std::vector<std::vector<bool>> pdfImageDots(const std::filesystem::path& pdf,
                                            const std::filesystem::path& dir, int n)
{
    std::filesystem::create_directories(dir);
    capture("pdfimages -png " + quoted(pdf) + " " + quoted(dir / "img"));
    char name[32];
    std::snprintf(name, sizeof name, "img-%03d.png", n);
    const QImage image(QString::fromStdString((dir / name).string()));
    std::vector<std::vector<bool>> dots(static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dots[static_cast<std::size_t>(y)].push_back(qGray(image.pixel(x, y)) > 128);
    return dots;
}

std::vector<std::vector<bool>> recordedDots(const QImage& image)
{
    std::vector<std::vector<bool>> dots(static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dots[static_cast<std::size_t>(y)].push_back(image.pixelIndex(x, y) == 1);
    return dots;
}

// Rows of bytes as dots, `width` dots a row.
std::vector<std::vector<bool>> dotsOf(const std::vector<std::vector<std::uint8_t>>& rows, int width)
{
    std::vector<std::vector<bool>> dots;
    for (const auto& row : rows) {
        std::vector<bool> line;
        for (int x = 0; x < width; ++x)
            line.push_back((row[static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8))) != 0);
        dots.push_back(line);
    }
    return dots;
}

// The first `width` dots of each row.
std::vector<std::vector<bool>> cropped(std::vector<std::vector<bool>> dots, std::size_t width)
{
    for (auto& row : dots)
        row.resize(std::min(row.size(), width));
    return dots;
}

TEST_F(EscpOutput, TiffRasterComesBackFromThePdfAndThePrinterPageInItsColours)
{
    // Three lines of 24 dots at 1/360 inch in black, and a magenta byte on the third line.
    const std::string stream = b(0x22) + b(0xFE) + b(0xF0) + b(0x61) +           // F0 F0 F0
                               b(0x22) + b(0xFE) + b(0xF0) + b(0x61) +           // F0 F0 F0
                               b(0x24) + b(0x00) + b(0xF0) + b(0xFF) + b(0xAA) + // F0 AA AA
                               b(0x81) + b(0xE2) + b(0x22) + b(0x00) + b(0x3C) + b(0xE3);
    const std::string job =
        "Marchio\r" + E(".") + b(2) + b(10) + b(10) + b(1) + b(0) + b(0) + stream + "Fine";
    const auto black = dotsOf({{0xF0, 0xF0, 0xF0}, {0xF0, 0xF0, 0xF0}, {0xF0, 0xAA, 0xAA}}, 24);
    const auto magenta = dotsOf({{0x3C}}, 8);

    const auto pdf = escpPdf(job);
    EXPECT_EQ(cropped(pdfImageDots(pdf, m_root / "tiff", 0), 24), black);
    EXPECT_EQ(cropped(pdfImageDots(pdf, m_root / "tiff", 1), 8), magenta);
    const std::string text = pageText(pdf, 1);
    EXPECT_NE(text.find("Marchio"), std::string::npos) << text;
    EXPECT_NE(text.find("Fine"), std::string::npos) << text;
    EXPECT_EQ(pageCount(pdf), 1);

    const TPageList pages = escpPages(job);
    const auto images = opsOf<mfop::Image>(*pages.at(0));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(cropped(recordedDots(*images[0].image), 24), black);
    EXPECT_EQ(images[0].dest.height(), 3 * 600 / 360);
    EXPECT_EQ(recordedDots(*images[1].image), magenta);
    EXPECT_EQ(images[1].image->color(1), qRgb(255, 0, 255));
    // The magenta line is the third: two lines of 1/360 inch below the black image's top.
    EXPECT_EQ(images[1].dest.top - images[0].dest.top, 2 * 600 / 360);
}

TEST_F(EscpOutput, UserDefinedCharacterComesBackFromThePdfAndThePrinterPage)
{
    // Letter quality: 4 columns of 24 dots at 1/360 inch, the three bytes of each column
    // top-down; the character replaces A, and the text around it stays text.
    const std::string columns = b(0xFF) + b(0) + b(0) + b(0) + b(0xFF) + b(0) + b(0) + b(0) +
                                b(0xFF) + b(0x81) + b(0x81) + b(0x81);
    const std::string job = E("x") + b(1) + E("&") + b(0) + "AA" + b(0) + b(4) + b(0) + columns +
                            "Marchio " + E("%") + b(1) + "A" + E("%") + b(0) + " Fine";
    std::vector<std::vector<bool>> glyph(24, std::vector<bool>(4, false));
    for (int y = 0; y < 24; ++y) {
        glyph[static_cast<std::size_t>(y)][static_cast<std::size_t>(y / 8)] = true;
        glyph[static_cast<std::size_t>(y)][3] = y % 8 == 0 || y % 8 == 7;
    }

    const auto pdf = escpPdf(job);
    EXPECT_EQ(cropped(pdfImageDots(pdf, m_root / "glyph", 0), 4), glyph);
    const std::string text = pageText(pdf, 1);
    EXPECT_NE(text.find("Marchio"), std::string::npos) << text;
    EXPECT_NE(text.find("Fine"), std::string::npos) << text;
    EXPECT_EQ(text.find('A'), std::string::npos) << text;

    const TPageList pages = escpPages(job);
    const auto images = opsOf<mfop::Image>(*pages.at(0));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(recordedDots(*images[0].image), glyph);
    EXPECT_EQ(images[0].dest.height(), 24 * 600 / 180);
}

} // namespace
} // namespace spoolar::test
