// Labels, pictures and bands of the job's in-band commands.
#include "overlays/CommandFields.h"
#include "overlays/LabelCommand.h"
#include "overlays/LanczosResampler.h"
#include "overlays/OverlayFixture.h"
#include "overlays/PictureCommand.h"
#include "overlays/PictureFiles.h"
#include "platform/MulDiv.h"

#include <QColor>
#include <QImageReader>

namespace spoolar::test {
namespace {

// Writes a flat-coloured JPEG of the given pixel size into the working folder and returns its
// path; a failed save is recorded but the path is still returned.
class Commands : public OverlayFixture
{
protected:
    std::filesystem::path writePicture(const std::string& name, int w, int h)
    {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(QColor(0, 128, 255));
        const auto file = cwd() / name;
        EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "JPEG", 95));
        return file;
    }
};

TEST(CommandFields, DelimitedListsAndNumbers)
{
    using Items = std::vector<std::string>;
    EXPECT_EQ(delimitedItems("Totale;Arial;12;1;10;10;0"),
              (Items{"Totale", "Arial", "12", "1", "10", "10", "0"}));
    // A blank separates items unless the item is quoted; "" inside quotes is one quote.
    EXPECT_EQ(delimitedItems("Totale generale;Arial").size(), 3u);
    // Inside quotes the ';' and the blank are kept and "" becomes one quote, while the blank after
    // the closing quote is dropped, giving two items.
    EXPECT_EQ(delimitedItems("\"Tot; \"\"A\"\"\" ;Arial"), (Items{"Tot; \"A\"", "Arial"}));
    // Empty items survive, including the one after a trailing ';', so later items keep their
    // positions: four items, not two.
    EXPECT_EQ(delimitedItems("a;;b;"), (Items{"a", "", "b", ""}));
    // Blanks alone give no items at all, not one empty item.
    EXPECT_TRUE(delimitedItems("  ").empty());

    EXPECT_EQ(integerField("-12", 5), -12);
    // integerField returns the fallback, here 5, for any text that is not a whole integer,
    // including trailing letters and empty text.
    EXPECT_EQ(integerField("12a", 5), 5);
    EXPECT_EQ(integerField("", 5), 5);
    // leadingNumber reads the number at the start and ignores what follows; text that does not
    // start with a digit, and "inf", give 0.
    EXPECT_DOUBLE_EQ(leadingNumber("1.5mm"), 1.5);
    EXPECT_DOUBLE_EQ(leadingNumber("2"), 2.0);
    EXPECT_DOUBLE_EQ(leadingNumber("x2"), 0.0);
    EXPECT_DOUBLE_EQ(leadingNumber("inf"), 0.0);
    // 600 / 25.4 is about 23.6 and 300 / 25.4 about 11.8, so units per millimetre are truncated,
    // not rounded.
    EXPECT_EQ(unitsPerMillimetre(600), 23);
    EXPECT_EQ(unitsPerMillimetre(300), 11);
}

TEST(Label, TurnedTextStaysInsideItsBox)
{
    LabelRequest label;
    label.text = "Totale";
    label.face = "Courier New";
    label.size = 12;
    LogFont font;
    font.family = "Courier New";
    font.height = -MulDiv(12 * 6, 96, 72); // 600 dpi on a 96 dpi screen: 6 times the size
    // Width and height of "Totale" in this font are the sides the box must have at 0 degrees,
    // swapped at 90 and 270.
    const int textWidth = measureTextWidth(font, "Totale");
    const int cellHeight = measureTextHeight(font);

    for (const int angle : {0, 90, 270, 45}) {
        SCOPED_TRACE(angle);
        label.angle = angle;
        const LabelBitmap out = renderLabel(label, 600, 96);
        // At 45 degrees the box size is not compared; only the bitmap's size and where its ink
        // falls are checked.
        if (angle == 0) {
            EXPECT_EQ(out.width, textWidth);
            EXPECT_EQ(out.height, cellHeight);
        } else if (angle != 45) {
            EXPECT_EQ(out.width, cellHeight);
            EXPECT_EQ(out.height, textWidth);
        }
        ASSERT_EQ(out.bitmap.height(), out.height);
        // The bitmap is one "W" wider than the box; the count below proves that margin stays
        // blank.
        ASSERT_EQ(out.bitmap.width(), out.width + measureTextWidth(font, "W"));
        int inside = 0;
        int outside = 0;
        for (int y = 0; y < out.bitmap.height(); ++y) {
            for (int x = 0; x < out.bitmap.width(); ++x) {
                // A pixel darker than mid-grey counts as ink, inside the box when x is below
                // out.width and outside otherwise.
                if (qGray(out.bitmap.pixel(x, y)) < 128)
                    ++(x < out.width ? inside : outside);
            }
        }
        // More than 100 ink pixels shows the text was really drawn, so no ink outside is not true
        // merely because nothing was drawn.
        EXPECT_GT(inside, 100);
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(Commands, LabelsOnPrinterAndPdfPages)
{
    // Every item with a blank needs quotes; unquoted, "Totale generale" makes 8 items.
    const std::string job = cmd("L\"Totale generale\";\"Courier New\";12;1;10;20;90") +
                            cmd("LTotale generale;Arial;12;1;10;20;0") + "X";
    const TPageList pages = printJob(job);
    const auto images = opsOf<mfop::Image>(*pages.at(0));
    // Only the quoted command yields an image; the unquoted one is dropped as a whole.
    ASSERT_EQ(images.size(), 1u);
    // 230 and 460 are 10 and 20 mm times unitsPerMillimetre(600), which is 23.
    EXPECT_EQ(images[0].dest.left, 230);
    EXPECT_EQ(images[0].dest.top, 460);
    EXPECT_GT(images[0].dest.height(), images[0].dest.width()); // turned upright
    // The bitmap already has the destination size, so it is drawn without scaling.
    EXPECT_EQ(images[0].image->size(), QSize(images[0].dest.width(), images[0].dest.height()));
    // The current position does not move.
    EXPECT_EQ(opsOf<mfop::Text>(*pages[0]).at(0).x, 41);

    const auto pdf = pdfJob(job);
    ASSERT_FALSE(pdf.empty());
    // The PDF route writes the label as Label.jpg in the working folder and embeds it, which
    // pdfimages -list reports as jpeg.
    EXPECT_TRUE(std::filesystem::exists(cwd() / "Label.jpg"));
    const std::string list = capture("pdfimages -list " + quoted(pdf));
    EXPECT_NE(list.find("jpeg"), std::string::npos) << list;
}

TEST(Picture, PlacementFollowsTheSheetAndItsOrientation)
{
    PictureRequest r;
    r.xMm = 10;
    r.yMm = 20;
    r.widthMm = 50;
    // Portrait: 210 mm across, 297 down; the height keeps the picture's proportions.
    PicturePlacement p = placePicture(r, 4878, 6934, 400, 200);
    // 10 mm of 210 across 4878 units: 48780 / 210, about 232.
    EXPECT_EQ(p.x, MulDiv(10, 4878, 210));
    EXPECT_EQ(p.y, MulDiv(20, 6934, 297));
    EXPECT_EQ(p.width, MulDiv(50, 4878, 210));
    // The height scales the picture's 200 rows by drawn width over its 400 columns: about 1161
    // wide gives about 580 high.
    EXPECT_EQ(p.height, MulDiv(200, p.width, 400));
    // Landscape: 297 across, 210 down.
    p = placePicture(r, 6934, 4878, 400, 200);
    EXPECT_EQ(p.x, MulDiv(10, 6934, 297));
    EXPECT_EQ(p.y, MulDiv(20, 4878, 210));
    EXPECT_EQ(p.width, MulDiv(50, 6934, 297));
}

TEST_F(Commands, PicturesOnPrinterAndPdfPages)
{
    writePicture("foto.jpg", 400, 200);
    // Only the first command gives an image: manca.jpg is never written and the third has no
    // width.
    const TPageList pages = printJob(cmd("Ifoto.jpg;10;20;50") + cmd("Imanca.jpg;10;20;50") +
                                     cmd("Ifoto.jpg;10;20") + "X");
    const auto images = opsOf<mfop::Image>(*pages.at(0));
    ASSERT_EQ(images.size(), 1u);
    const int w = MulDiv(50, 4878, 210);
    // Only left and top of this rectangle are compared; its zero sides are never used.
    const IntRect expected{MulDiv(10, 4878, 210), MulDiv(20, 6934, 297), 0, 0};
    EXPECT_EQ(images[0].dest.left, expected.left);
    EXPECT_EQ(images[0].dest.top, expected.top);
    EXPECT_EQ(images[0].dest.width(), w);
    EXPECT_EQ(images[0].dest.height(), MulDiv(200, w, 400));
    // The stored image is resampled to the drawn size, so the page holds no more pixels than it
    // draws.
    EXPECT_EQ(images[0].image->size(), QSize(w, MulDiv(200, w, 400)));
    EXPECT_EQ(QColor(images[0].image->pixel(w / 2, 10)).blue(), 255);

    const auto pdf = pdfJob(cmd("Ifoto.jpg;10;20;50") + "X", true);
    ASSERT_FALSE(pdf.empty());
    // The PDF lists the picture at its 400 by 200 pixels, so it embeds the file's pixels, not the
    // resampled copy.
    EXPECT_NE(capture("pdfimages -list " + quoted(pdf)).find("400   200"), std::string::npos);
}

TEST_F(Commands, APictureOnEveryPageIsResampledOnceAndSharedByThePages)
{
    // Each page used to carry its own resampled copy: a full-page picture on 50 pages of 600 dpi
    // took 50 times 139 MB.
    writePicture("logo.jpg", 400, 200);
    // Each page is a picture command, a line of text and a form feed, so three copies give three
    // pages and no empty one after the last feed.
    const std::string page = cmd("Ilogo.jpg;10;20;50") + "testo\r\n\x0c";
    // The third page adds a 60 mm picture of the same file before its usual 50 mm one.
    const TPageList pages = printJob(page + page + cmd("Ilogo.jpg;10;120;60") + page);
    ASSERT_EQ(pages.size(), 3u);
    const auto first = opsOf<mfop::Image>(*pages[0]);
    const auto third = opsOf<mfop::Image>(*pages[2]);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(third.size(), 2u);
    // Equal pointers, not just equal pixels: the second page and the third page's 50 mm picture
    // share the first page's resampled image.
    EXPECT_EQ(opsOf<mfop::Image>(*pages[1]).at(0).image, first[0].image);
    EXPECT_EQ(third[1].image, first[0].image);
    const int w = MulDiv(60, 4878, 210);
    EXPECT_EQ(third[0].image->size(), QSize(w, MulDiv(200, w, 400))); // another size, its own

    // A file that changes is read again; one that cannot be decoded stays left out.
    DrawnPictureCache cache;
    const auto before = cache.get(cwd() / "logo.jpg", 80, 40);
    ASSERT_TRUE(before);
    // The same file at the same size returns the very same image without resampling again.
    EXPECT_EQ(cache.get(cwd() / "logo.jpg", 80, 40), before);
    QImage red(400, 200, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Rewritten as PNG under the same .jpg name, so reading it again also depends on the content,
    // not the extension.
    ASSERT_TRUE(red.save(QString::fromStdString((cwd() / "logo.jpg").string()), "PNG"));
    const auto after = cache.get(cwd() / "logo.jpg", 80, 40);
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_GT(QColor(after->pixel(40, 20)).red(), 200);
    writeText(cwd() / "rotto.jpg", "non sono un'immagine");
    // A file that does not decode and one that does not exist both give an empty result.
    EXPECT_FALSE(cache.get(cwd() / "rotto.jpg", 80, 40));
    EXPECT_FALSE(cache.get(cwd() / "manca.jpg", 80, 40));
    // Two resamplings: the first read and the read after the change; the broken and the missing
    // files add none.
    EXPECT_EQ(cache.resampledCount(), 2);
}

TEST_F(Commands, PicturesOfEveryFormatOnBothTargetsAndUnreadableOnesLeftOut)
{
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(QColor(0, 128, 255));
    auto save = [&](const std::string& name, const char* format) {
        EXPECT_TRUE(picture.save(QString::fromStdString((cwd() / name).string()), format));
    };
    save("vero.jpg", "JPEG");
    save("foto.png", "PNG");
    save("foto.bmp", "BMP");
    save("png.jpg", "PNG"); // a PNG under a JPEG name
    // A GIF, written by hand (Qt reads GIF but does not write it): one pixel of the same colour.
    writeText(cwd() / "foto.gif",
              std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x80\xFF\x00\x00\x00"
                          "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B",
                          35));
    // Qt must decode the hand-written GIF, so a failure below lies with the engine and not with
    // this picture.
    ASSERT_FALSE(QImage(QString::fromStdString((cwd() / "foto.gif").string())).isNull());
    writeText(cwd() / "rotto.jpg", "\xFF\xD8\xFF\xE0 non sono un'immagine");

    struct Case
    {
        std::string name;
        bool readable;
        const char* pdfEncoding; // as pdfimages -list names it
    };
    // Only the real JPEG is embedded as jpeg; a PNG under a .jpg name is stored as plain image
    // data like the other formats.
    const Case cases[] = {{"vero.jpg", true, "jpeg"},  {"foto.png", true, "image"},
                          {"foto.bmp", true, "image"}, {"png.jpg", true, "image"},
                          {"foto.gif", true, "image"}, {"rotto.jpg", false, nullptr}};
    for (const Case& c : cases) {
        // Prompts so far, so each case counts only its own messages.
        const std::size_t before = m_prompts.shown().size();
        // The same picture twice on one page, then text, to show both are drawn and the job goes
        // on after them.
        const std::string job =
            cmd("I" + c.name + ";10;20;50") + cmd("I" + c.name + ";10;90;50") + "dopo";

        const TPageList pages = printJob(job);
        ASSERT_EQ(pages.size(), 1u) << c.name;
        const auto images = opsOf<mfop::Image>(*pages[0]);
        EXPECT_EQ(images.size(), c.readable ? 2u : 0u) << c.name;
        if (c.readable && !images.empty()) {
            // The centre pixel must keep the fill's strong blue and low red whatever the format.
            const QColor centre(images[0].image->pixel(images[0].image->width() / 2,
                                                       images[0].image->height() / 2));
            EXPECT_GT(centre.blue(), 200) << c.name;
            EXPECT_LT(centre.red(), 60) << c.name;
        }
        EXPECT_NE(textOf(*pages[0]).find("dopo"), std::string::npos) << c.name;

        const auto pdf = pdfJob(job);
        ASSERT_TRUE(std::filesystem::exists(pdf)) << c.name;
        const std::string list = capture("pdfimages -list " + quoted(pdf));
        // tail -n +3 drops the two header lines of pdfimages -list, so wc -l counts image rows:
        // two for a readable picture, none otherwise.
        EXPECT_EQ(capture("pdfimages -list " + quoted(pdf) + " | tail -n +3 | wc -l"),
                  c.readable ? "2\n" : "0\n")
            << c.name << list;
        if (c.readable) {
            // The blanks around the name match the whole encoding column, not part of another
            // word.
            EXPECT_NE(list.find(std::string(" ") + c.pdfEncoding + " "), std::string::npos)
                << c.name << list;
        }
        EXPECT_NE(capture("pdftotext " + quoted(pdf) + " -").find("dopo"), std::string::npos);

        // One message per target for the unreadable file, none for the others.
        ASSERT_EQ(m_prompts.shown().size(), before + (c.readable ? 0u : 2u)) << c.name;
        if (!c.readable) {
            // The message names the file by its full path in the working folder.
            EXPECT_EQ(m_prompts.shown().back().text,
                      "Immagine non leggibile, non stampata: " + (cwd() / c.name).string());
        }
    }
}

TEST_F(Commands, PictureLargerThanTheDecoderAllowsIsDecodedAtItsDrawnSize)
{
    // Qt refuses to decode a picture whose pixels need more than its allocation limit (128 MB
    // by default, a 48-megapixel photo); lowered here so that a small fixture shows it.
    writePicture("grande.jpg", 3000, 2000); // 24 MB of pixels
    // The old limit is saved and put back before any assertion, so a failed ASSERT cannot leave
    // the lowered limit to later tests.
    const int savedLimit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(8);
    const std::size_t before = m_prompts.shown().size();
    const TPageList pages = printJob(cmd("Igrande.jpg;10;20;50") + "X");
    const auto pdf = pdfJob(cmd("Igrande.jpg;10;20;50") + "X");
    // Checked while the limit is still lowered.
    const bool wholeDecodes = decodePictureFile(cwd() / "grande.jpg").has_value();
    QImageReader::setAllocationLimit(savedLimit);

    EXPECT_FALSE(wholeDecodes); // whole, it does not decode under the limit
    const auto images = opsOf<mfop::Image>(*pages.at(0));
    ASSERT_EQ(images.size(), 1u);
    const int w = MulDiv(50, 4878, 210);
    // Decoded at the drawn width, with a height of 2000/3000 of it, instead of being refused.
    EXPECT_EQ(images[0].image->size(), QSize(w, MulDiv(2000, w, 3000)));
    EXPECT_EQ(QColor(images[0].image->pixel(w / 2, 10)).blue(), 255);
    // The PDF carries the JPEG as it is, at its full size.
    const std::string list = capture("pdfimages -list " + quoted(pdf));
    EXPECT_NE(list.find("3000  2000"), std::string::npos) << list;
    EXPECT_NE(list.find(" jpeg "), std::string::npos) << list;
    // No message: the picture counts as readable.
    EXPECT_EQ(m_prompts.shown().size(), before);
}

TEST_F(Commands, PicturesOutsideDriveCAndTheProgramFoldersAreRefused)
{
    // A picture outside every folder a job may read from, and ways of reaching it.
    const auto outside = m_root / "fuori" / "segreto.jpg";
    std::filesystem::create_directories(outside.parent_path());
    writePicture("foto.jpg", 40, 20);
    // writePicture only writes into the working folder, so the file is moved out afterwards.
    std::filesystem::rename(cwd() / "foto.jpg", outside);
    std::filesystem::create_directories(m_root / "drive_c" / "LOGHI");
    writePicture("logo.jpg", 40, 20);
    std::filesystem::rename(cwd() / "logo.jpg", m_root / "drive_c" / "LOGHI" / "logo.jpg");
    std::filesystem::create_symlink(outside, cwd() / "collegato.jpg");
    std::filesystem::create_directories(m_root / "drive_d");
    // The link's target exists, so the refusal rests on the drive letter alone.
    std::filesystem::create_symlink(outside, m_root / "drive_d" / "d.jpg");

    struct Case
    {
        std::string name;
        bool allowed;
    };
    const Case cases[] = {
        {"..\\fuori\\segreto.jpg", false}, // out of the working folder
        {"../fuori/segreto.jpg", false},
        {"C:\\..\\..\\fuori\\segreto.jpg", false}, // ".." is refused in any name
        {"collegato.jpg", false},                  // a link that leads out
        {"D:\\d.jpg", false},                      // another drive is not drive C
        {"C:\\LOGHI\\logo.jpg", true},
        {"\\LOGHI\\logo.jpg", true},
    };
    for (const Case& c : cases) {
        std::string refusal;
        // After the name come x, y and width; for a refused name no request is returned and
        // refusal is filled.
        const auto request = parsePictureCommand(c.name + ";1;1;10", m_paths, cwd(), &refusal);
        EXPECT_EQ(request.has_value(), c.allowed) << c.name;
        // The refusal text is set exactly when the request is refused.
        EXPECT_EQ(refusal.empty(), c.allowed) << c.name;
        if (!c.allowed) {
            EXPECT_NE(refusal.find("Immagine non consentita: " + c.name), std::string::npos)
                << refusal;
        }
    }

    // The job goes on without the picture, and says why.
    const TPageList pages = printJob(cmd("I..\\fuori\\segreto.jpg;10;20;50") + "X");
    EXPECT_TRUE(opsOf<mfop::Image>(*pages.at(0)).empty());
    ASSERT_FALSE(m_prompts.shown().empty());
    EXPECT_NE(m_prompts.shown().back().text.find("Immagine non consentita"), std::string::npos);
}

TEST_F(Commands, BandFillsTheCentredLineInTheBackgroundColour)
{
    // The band is as wide as the widest line the centring scan found.
    const TPageList pages =
        printJob(esc::CENTRE + "ABCD\r\n" + cmd("TRED") + "EF\r\n" + cmd("TWHITE") + "GH");
    const auto fills = opsOf<mfop::FillRect>(*pages.at(0));
    const auto texts = opsOf<mfop::Text>(*pages[0]);
    const int charWidth = measureTextWidth(texts.at(0).font, "W");
    const int lineHeight = measureTextHeight(texts.at(0).font);
    const auto band = std::find_if(fills.begin(), fills.end(), [](const mfop::FillRect& f) {
        return f.colour == 0x0000FF && f.rect.width() > 0;
    });
    ASSERT_NE(band, fills.end());
    // Four characters wide, as for ABCD, although EF has two: the widest line of the centring
    // scan.
    EXPECT_EQ(band->rect.width(), 4 * charWidth);
    EXPECT_EQ(band->rect.height(), lineHeight);
    // The band lies on the second line: the first line's top of 41 plus one line height.
    EXPECT_EQ(band->rect.top, 41 + lineHeight);
    // One red fill only: the white line after it gets no red band.
    EXPECT_EQ(std::count_if(fills.begin(), fills.end(),
                            [](const mfop::FillRect& f) { return f.colour == 0x0000FF; }),
              1);

    const auto pdf = pdfJob(esc::CENTRE + "ABCD\r\n" + cmd("TRED") + "EF");
    ASSERT_FALSE(pdf.empty());
    EXPECT_NE(pdfPageText(pdf, 1).find("EF"), std::string::npos);
}

TEST(Lanczos, KeepsFlatColoursAndEdges)
{
    QImage picture(100, 40, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    // Both kernel lookups must keep a flat colour exactly, shrinking to 13 by 7 and enlarging to
    // 250 by 90.
    for (const KernelLookup lookup : {KernelLookup::Nearest, KernelLookup::Linear}) {
        const LanczosResampler resampler(lookup);
        for (const QSize size : {QSize(13, 7), QSize(250, 90)}) {
            const QImage out = resampler.resample(picture, size.width(), size.height());
            ASSERT_EQ(out.size(), size);
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    ASSERT_EQ(QColor(out.pixel(x, y)), QColor(10, 200, 30)) << x << "," << y;
        }
    }
    QImage halves(100, 10, QImage::Format_RGB32);
    halves.fill(Qt::white);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 50; ++x)
            halves.setPixel(x, y, qRgb(0, 0, 0));
    // At 20 columns the edge falls at column 10; column 8 must stay near black and column 11 near
    // white, so the edge is not smeared wide.
    const QImage small = LanczosResampler(KernelLookup::Nearest).resample(halves, 20, 2);
    EXPECT_LT(qGray(small.pixel(8, 1)), 20);
    EXPECT_GT(qGray(small.pixel(11, 1)), 235);
}

} // namespace
} // namespace spoolar::test
