// The page surfaces of the two targets: recorded printer pages and PDF pages draw the same dots,
// lines, pictures and texts.
#include "engine/MetafilePageSurface.h"
#include "engine/PdfPageState.h"
#include "engine/PdfPageSurface.h"
#include "platform/Metafile.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace spoolar::test {
namespace {

// The PDF writes this colour as "0 0 1 rg", so blue sits in the high byte.
constexpr TColor kBlue = 0xFF0000; // red in the low byte

// Counts every start position of what in text. Each search begins one past the last match, so
// overlapping matches are each counted: "aa" occurs twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// One A4 PDF page in points to draw on, and the document's bytes afterwards.
class PdfPage
{
public:
    // m_doc is declared before m_page, so it is initialised first and HPDF_AddPage gets a live
    // document; reordering the fields would break that.
    PdfPage() : m_doc(HPDF_New(nullptr, nullptr)), m_page(HPDF_AddPage(m_doc))
    {
        // Content streams as text; images compressed as the engine's documents have them.
        HPDF_SetCompressionMode(m_doc, HPDF_COMP_IMAGE);
    }
    ~PdfPage() { HPDF_Free(m_doc); }
    // The destructor frees the document, so copies are refused: two owners would free it twice.
    PdfPage(const PdfPage&) = delete;
    PdfPage& operator=(const PdfPage&) = delete;

    // Each call builds a surface over the same document, page, page state and mask cache, so
    // several surfaces draw onto one page. Without a lookup, fonts is empty, and the text checks
    // show that this finds no font.
    PdfPageSurface surface(PdfFontLookup fonts = {})
    {
        return PdfPageSurface(m_doc, m_page, m_state, m_masks, std::move(fonts));
    }
    std::string bytes()
    {
        // HPDF_SaveToStream writes the whole document into libharu's memory stream. Its size then
        // sizes the buffer, and HPDF_ReadFromStream sets size to the bytes actually read, which
        // the resize keeps.
        HPDF_SaveToStream(m_doc);
        HPDF_UINT32 size = HPDF_GetStreamSize(m_doc);
        std::string out(size, '\0');
        HPDF_ReadFromStream(m_doc, reinterpret_cast<HPDF_BYTE*>(out.data()), &size);
        out.resize(size);
        return out;
    }
    HPDF_Doc doc() const { return m_doc; }

private:
    HPDF_Doc m_doc;
    HPDF_Page m_page;
    PdfPageState m_state;
    PdfMaskCache m_masks;
};

// A PDF's first page rendered in grey at 72 dpi: one pixel per point.
QImage renderedPage(const std::string& pdf)
{
    // The directory and its files go away when dir leaves scope; the returned QImage is read from
    // page.pgm before that.
    QTemporaryDir dir;
    const QString file = dir.filePath("page.pdf");
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(pdf.data(), static_cast<qint64>(pdf.size()));
    out.close();
    // With -gray and -singlefile, pdftoppm writes only the first page, as page.pgm beside the PDF;
    // -r 72 maps one point to one pixel.
    const std::string command = "pdftoppm -r 72 -gray -singlefile '" + file.toStdString() + "' '" +
                                dir.filePath("page").toStdString() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return QImage(dir.filePath("page.pgm"));
}

// The dots of a row drawn at 10 points per dot from x = 10, read from the rendered page.
std::string renderedRow(const QImage& page, int yFromBottom, int dots)
{
    std::string row;
    for (int d = 0; d < dots; ++d)
        row += qGray(page.pixel(15 + 10 * d, page.height() - yFromBottom)) < 128 ? '#' : '.';
    return row;
}

TEST(PageSurface, DotsTakeTheirColourAndLeaveTheRestOfThePage)
{
    // Three dots across, the first and the third set; the padding bits of the row are set too
    // and must not show.
    const std::vector<std::uint8_t> rows = {0xBF, 0x5F};
    // Each row is one byte whose top three bits are the dots, leftmost first, as the pixel checks
    // below show; the low five bits are padding.
    const PageDots dots{3, 2, rows};

    TMetafile page(100, 100, 600, 600);
    TMetafileCanvas canvas(page);
    // The rectangle is x, y, width, height: 10, 20, 30, 40 ends at 40 across and 60 down, as the
    // dest checks show.
    MetafilePageSurface(canvas).drawDots({10, 20, 30, 40}, dots, kBlue);
    ASSERT_EQ(page.ops().size(), 1u);
    const auto* image = std::get_if<mfop::Image>(&page.ops()[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->dest.left, 10);
    EXPECT_EQ(image->dest.top, 20);
    EXPECT_EQ(image->dest.right, 40);
    EXPECT_EQ(image->dest.bottom, 60);
    ASSERT_EQ(image->image->size(), QSize(3, 2));
    const QImage argb = image->image->convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(argb.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(argb.pixel(1, 0)), 0);
    EXPECT_EQ(argb.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(argb.pixel(0, 1)), 0);
    EXPECT_EQ(argb.pixel(1, 1), qRgb(0, 0, 255));

    // The PDF draws the same dots, and none of the padding: the mask is whole bytes wide and
    // its rectangle grows with it, 8 dots for the 3 drawn.
    PdfPage pdf;
    pdf.surface().drawDots({10, 20, 30, 40}, dots, kBlue);
    const std::string bytes = pdf.bytes();
    EXPECT_NE(bytes.find("0 0 1 rg"), std::string::npos);
    // 30 points for 3 dots is 10 per dot, so the 8-dot mask is 80 wide; the height stays 40 and
    // the corner stays at 10, 20.
    EXPECT_NE(bytes.find("80 0 0 40 10 20 cm"), std::string::npos);
    const QImage rendered = renderedPage(bytes);
    ASSERT_FALSE(rendered.isNull());
    // The rectangle spans 20 to 60 from the bottom. The first row fills 40 to 60 (centre 50) and
    // the second fills 20 to 40 (centre 30).
    EXPECT_EQ(renderedRow(rendered, 50, 8), "#.#.....");
    EXPECT_EQ(renderedRow(rendered, 30, 8), ".#......");
}

TEST(PageSurface, TheSameDotsAreOneImageOfTheDocument)
{
    const std::vector<std::uint8_t> first = {0xF0, 0x0F};
    const std::vector<std::uint8_t> other = {0x0F, 0xF0};
    PdfPage pdf;
    PdfPageSurface surface = pdf.surface();
    // The first two calls share rows and width and differ only in colour, so they reuse one mask.
    // The third has other rows and the fourth its own width: three masks, four draws.
    surface.drawDots({0, 0, 8, 2}, {8, 2, first}, clBlack);
    surface.drawDots({50, 0, 8, 2}, {8, 2, first}, kBlue);
    surface.drawDots({100, 0, 8, 2}, {8, 2, other}, clBlack);
    // The same rows of another width are other dots.
    surface.drawDots({150, 0, 8, 2}, {4, 2, first}, clBlack);
    const std::string bytes = pdf.bytes();
    EXPECT_EQ(occurrences(bytes, "/ImageMask true"), 3u);
    EXPECT_EQ(occurrences(bytes, " Do"), 4u);
}

TEST(PageSurface, DotsWithMissingRowsDrawNothing)
{
    const std::vector<std::uint8_t> rows = {0xFF, 0xFF, 0xFF}; // 2 rows of 2 bytes need 4
    const PageDots dots{12, 2, rows};
    TMetafile page(100, 100, 600, 600);
    TMetafileCanvas canvas(page);
    // 12 dots need 2 bytes a row. With 3 bytes for 2 rows, neither target draws anything.
    MetafilePageSurface(canvas).drawDots({0, 0, 12, 2}, dots, clBlack);
    EXPECT_TRUE(page.ops().empty());

    PdfPage pdf;
    pdf.surface().drawDots({0, 0, 12, 2}, dots, clBlack);
    EXPECT_EQ(occurrences(pdf.bytes(), "/ImageMask"), 0u);
}

TEST(PageSurface, AWideLineLastsForItsCallOnly)
{
    TMetafile page(100, 100, 600, 600);
    TMetafileCanvas canvas(page);
    MetafilePageSurface printer(canvas);
    // Each call's width applies only to its own lines. On the printer, 0 and a fraction below one
    // dot both become a one-dot line.
    printer.strokeLines({{1, 2, 3, 4}}, kBlue, 3);
    printer.strokeLines({{5, 6, 7, 8}}, clBlack, 0.4); // less than a dot: one dot
    printer.strokeLines({{9, 9, 9, 20}}, clBlack, 0);
    std::vector<int> widths;
    for (const MetafileOp& op : page.ops())
        if (const auto* line = std::get_if<mfop::Line>(&op))
            widths.push_back(line->width);
    EXPECT_EQ(widths, (std::vector<int>{3, 1, 1}));

    PdfPage pdf;
    PdfPageSurface surface = pdf.surface();
    // The PDF sets 3.5 before the two strokes and puts the earlier width back with the "2 w" after
    // them. A zero width sets no width of its own, so no "w" comes before the last line.
    surface.strokeLines({{1, 2, 3, 4}, {5, 6, 7, 8}}, kBlue, 3.5);
    surface.strokeLines({{9, 9, 9, 20}}, clBlack, 0);
    const std::string bytes = pdf.bytes();
    EXPECT_NE(bytes.find("3.5 w 1 2 m 3 4 l S\n5 6 m 7 8 l S 2 w\n"), std::string::npos);
    EXPECT_NE(bytes.find("\n9 9 m 9 20 l S\n"), std::string::npos);
}

TEST(PageSurface, PicturesKeepTheirJpegOrTheirPixels)
{
    QImage pixels(4, 2, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(pixels.save(&buffer, "JPEG", 100));
    const auto shared = std::make_shared<const QImage>(pixels);

    TMetafile page(100, 100, 600, 600);
    TMetafileCanvas canvas(page);
    // The metafile keeps the same shared QImage (the pointers compare equal). Its dest is 5 + 40 =
    // 45 across and 6 + 20 = 26 down.
    MetafilePageSurface(canvas).drawImage({5, 6, 40, 20}, {shared, jpeg});
    ASSERT_EQ(page.ops().size(), 1u);
    const auto* image = std::get_if<mfop::Image>(&page.ops()[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->image, shared);
    EXPECT_EQ(image->dest.right, 45);
    EXPECT_EQ(image->dest.bottom, 26);

    PdfPage withJpeg;
    // With JPEG bytes, the PDF embeds them unchanged as one DCTDecode image. Without them, the
    // pixels go in as one image that is not DCT-encoded.
    withJpeg.surface().drawImage({5, 6, 40, 20}, {shared, jpeg});
    const std::string jpegPdf = withJpeg.bytes();
    EXPECT_EQ(occurrences(jpegPdf, "/DCTDecode"), 1u);
    EXPECT_NE(jpegPdf.find(jpeg.toStdString()), std::string::npos);
    EXPECT_NE(jpegPdf.find("40 0 0 20 5 6 cm"), std::string::npos);

    PdfPage lossless;
    lossless.surface().drawImage({5, 6, 40, 20}, {shared, {}});
    const std::string losslessPdf = lossless.bytes();
    EXPECT_EQ(occurrences(losslessPdf, "/DCTDecode"), 0u);
    EXPECT_EQ(occurrences(losslessPdf, "/Subtype /Image"), 1u);
}

TEST(PageSurface, PrinterTextLiesOnItsBoxAndLeavesTheCanvasFontAsItWas)
{
    TMetafile page(1000, 1000, 600, 600);
    TMetafileCanvas canvas(page);
    // The canvas holds a job font and colours beforehand, so the checks at the end show that
    // drawText puts them back.
    LogFont jobFont;
    jobFont.family = "Courier New";
    jobFont.height = -50;
    canvas.setFont(jobFont);
    canvas.setFontColour(clBlack);
    canvas.setBrushColour(0xCCFFFF);
    MetafilePageSurface surface(canvas);

    // A size of 40 becomes a LogFont height of -40 in the recorded text.
    const PageFont font{"Liberation Sans", 40, true, false, 0};
    const double width = surface.textWidth("Ditta", font);
    const double height = surface.textHeight(font);
    EXPECT_GT(width, 0);
    // The height exceeds the font size. The clip box below is built from the width and height
    // truncated to whole units.
    EXPECT_GT(height, 40);
    surface.drawText({100, 200}, "Ditta", font, kBlue);

    ASSERT_EQ(page.ops().size(), 1u);
    const auto* text = std::get_if<mfop::Text>(&page.ops()[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->x, 100);
    EXPECT_EQ(text->y, 200);
    EXPECT_EQ(text->font.family, "Liberation Sans");
    EXPECT_EQ(text->font.height, -40);
    EXPECT_TRUE(text->font.bold);
    EXPECT_EQ(text->colour, kBlue);
    // The text is drawn opaque over the canvas brush colour set above.
    EXPECT_EQ(text->opaque, std::optional<TColor>(0xCCFFFF));
    EXPECT_EQ(text->clip,
              (IntRect{100, 200, 100 + static_cast<int>(width), 200 + static_cast<int>(height)}));
    EXPECT_EQ(canvas.font(), jobFont);
    EXPECT_EQ(canvas.fontColour(), clBlack);
}

TEST(PageSurface, PdfTextLeavesThePageColoursToBeSetAgain)
{
    PdfPage pdf;
    PdfPageSurface surface = pdf.surface([&](const std::string&, bool, bool) {
        return HPDF_GetFont(pdf.doc(), "Helvetica", nullptr);
    });
    const PageFont font{"Helvetica", 1000, false, false, 0};
    // Built-in Helvetica: "Ab" is 667 + 556 thousandths wide, ascent 718, descent -207.
    EXPECT_DOUBLE_EQ(surface.textWidth("Ab", font), 1223);
    // At size 10 the height is ascent minus descent: (718 + 207) / 1000 × 10 = 9.25.
    EXPECT_DOUBLE_EQ(surface.textHeight({"Helvetica", 10, false, false, 0}), 9.25);

    surface.fillRect({0, 0, 10, 10}, clBlack);
    surface.drawText({20, 30}, "Rosso", {"Helvetica", 12, false, false, 0}, 0x0000FF);
    // The same black as before the text: it has to be set again, or the rectangle is red.
    surface.fillRect({0, 0, 10, 10}, clBlack);
    const std::string bytes = pdf.bytes();
    EXPECT_NE(bytes.find("1 0 0 rg\nBT\n20 30 Td\n(Rosso) Tj\nET"), std::string::npos) << bytes;
    // There is one black for each fillRect: the text's red in between makes the second fill set
    // black again.
    EXPECT_EQ(occurrences(bytes, "0 0 0 rg"), 2u);
}

TEST(PageSurface, CellTextIsTurnedAroundTheTopOfItsCellWithNothingBeneath)
{
    TMetafile page(1000, 1000, 600, 600);
    TMetafileCanvas canvas(page);
    canvas.setBrushColour(0xCCFFFF);
    MetafilePageSurface printer(canvas);
    // 450 less one whole turn of 360 is 90; in the tenths of a degree the escapement counts, that
    // is 900.
    printer.drawCellText({100, 200}, "Asse", {"Liberation Sans", 40, true, false, 450}, kBlue);
    ASSERT_EQ(page.ops().size(), 1u);
    const auto& text = std::get<mfop::Text>(page.ops()[0]);
    EXPECT_EQ(text.x, 100);
    EXPECT_EQ(text.y, 200);
    // Whole turns drop out of the escapement.
    EXPECT_EQ(text.font.escapement, 900);
    EXPECT_EQ(text.font.height, -40);
    EXPECT_EQ(text.colour, kBlue);
    // Cell text is neither opaque nor clipped, and the canvas font colour stays black.
    EXPECT_FALSE(text.opaque.has_value());
    EXPECT_FALSE(text.clip.has_value());
    EXPECT_EQ(canvas.fontColour(), clBlack);

    PdfPage pdf;
    PdfPageSurface surface = pdf.surface([&](const std::string&, bool, bool) {
        return HPDF_GetFont(pdf.doc(), "Helvetica", nullptr);
    });
    // 2.5 times the largest font size libharu takes, turned a quarter: the ascent of Helvetica
    // (718 thousandths of 1500 units) lies to the right of the cell's corner, the rest of the
    // size is in the matrix.
    surface.drawCellText({100, 5000}, "Asse", {"Helvetica", 1500, false, false, 90}, 0x0000FF);
    surface.fillRect({0, 0, 10, 10}, clBlack);
    const std::string bytes = pdf.bytes();
    EXPECT_NE(bytes.find("BT\n/F1 600 Tf\n1 0 0 rg\n0 2.5 -2.5 0 1177 5000 Tm\n(Asse) Tj\nET"),
              std::string::npos)
        << bytes;
    // The fill after the text sets black again.
    EXPECT_NE(bytes.find("0 0 0 rg"), std::string::npos);
}

TEST(PageSurface, PolygonsAreFilledOnBothTargets)
{
    const std::vector<PagePoint> triangle{{10.7, 20.2}, {50, 20}, {30, 60.9}};
    TMetafile page(100, 100, 600, 600);
    TMetafileCanvas canvas(page);
    MetafilePageSurface printer(canvas);
    // The metafile keeps whole coordinates and drops fractions: 10.7 becomes 10 and 60.9 becomes
    // 60. The PDF keeps the fractions, closes the path with h and fills it even-odd with f*.
    printer.fillPolygon(triangle, kBlue);
    ASSERT_EQ(page.ops().size(), 1u);
    const auto& polygon = std::get<mfop::Polygon>(page.ops()[0]);
    EXPECT_EQ(polygon.colour, kBlue);
    EXPECT_EQ(polygon.points, (std::vector<IntPoint>{{10, 20}, {50, 20}, {30, 60}}));

    PdfPage pdf;
    PdfPageSurface surface = pdf.surface();
    surface.fillPolygon(triangle, kBlue);
    // Fewer than three corners enclose nothing.
    surface.fillPolygon({{1, 1}, {2, 2}}, clBlack);
    const std::string bytes = pdf.bytes();
    EXPECT_NE(bytes.find("0 0 1 rg\n10.7 20.2 m\n50 20 l\n30 60.9 l\nh\nf*"), std::string::npos)
        << bytes;
    // Only the triangle starts a path; the two-point polygon adds none.
    EXPECT_EQ(occurrences(bytes, " m\n"), 1u);
}

TEST(PageSurface, TextWithoutAFontDrawsNothing)
{
    PdfPage pdf;
    // The default font lookup finds no font: the width is 0 and neither text call writes anything.
    PdfPageSurface surface = pdf.surface();
    const PageFont font{"Helvetica", 12, false, false, 0};
    EXPECT_EQ(surface.textWidth("x", font), 0);
    surface.drawText({20, 30}, "Assente", font, clBlack);
    surface.drawCellText({20, 30}, "Assente", font, clBlack);
    EXPECT_EQ(pdf.bytes().find("Assente"), std::string::npos);
}

TEST(PageSurface, AKeptPictureIsOneResourceDrawnAgainByReference)
{
    QImage pixels(4, 2, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    const auto shared = std::make_shared<const QImage>(pixels);

    TMetafile page(100, 100, 600, 600);
    TMetafileCanvas canvas(page);
    MetafilePageSurface printer(canvas);
    // An empty picture gives no kept handle. A kept one is drawn by reference, so both metafile
    // images share the pointer.
    const auto keptPixels = printer.keepImage({shared, {}});
    ASSERT_NE(keptPixels, nullptr);
    EXPECT_EQ(printer.keepImage({}), nullptr);
    printer.drawKept({5, 6, 40, 20}, *keptPixels);
    printer.drawKept({50, 6, 40, 20}, *keptPixels);
    ASSERT_EQ(page.ops().size(), 2u);
    for (const MetafileOp& op : page.ops())
        EXPECT_EQ(std::get<mfop::Image>(op).image, shared);

    PdfPage pdf;
    PdfPageSurface surface = pdf.surface();
    const auto kept = surface.keepImage({shared, {}});
    ASSERT_NE(kept, nullptr);
    surface.drawKept({5, 6, 40, 20}, *kept);
    surface.drawKept({50, 6, 40, 20}, *kept);
    // A picture kept by the other target is not this page's to draw.
    surface.drawKept({90, 6, 40, 20}, *keptPixels);
    printer.drawKept({90, 6, 40, 20}, *kept);
    const std::string bytes = pdf.bytes();
    // The PDF holds the picture once and draws it twice. The cross-target drawKept calls add no
    // draw on either side.
    EXPECT_EQ(occurrences(bytes, "/Subtype /Image"), 1u);
    EXPECT_EQ(occurrences(bytes, " Do"), 2u);
    EXPECT_EQ(page.ops().size(), 2u);
}

} // namespace
} // namespace spoolar::test
