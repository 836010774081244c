// Labels, barcodes and pictures whose sizes or places are far beyond the page: each is left out
// (or cut to the page) with one warning per job, and the job's page is still made.
#include "overlays/OverlayBounds.h"
#include "overlays/OverlayFixture.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace spoolar::test {
namespace {

class OverlayBounds : public OverlayFixture
{
protected:
    OverlayBounds()
    {
        QImage picture(400, 200, QImage::Format_RGB32);
        picture.fill(QColor(0, 128, 255));
        EXPECT_TRUE(picture.save(QString::fromStdString((cwd() / "foto.jpg").string()), "JPEG"));
    }

    std::size_t warnings() const
    {
        return static_cast<std::size_t>(
            std::count_if(m_prompts.shown().begin(), m_prompts.shown().end(),
                          [](const auto& shown) { return shown.text == kOverlayBoundedMessage; }));
    }
};

struct BoundCase
{
    const char* name;
    std::string command;
    bool refused; // left out with the warning; otherwise drawn, cut to the page
};

const std::vector<BoundCase> kCases{
    {"label of 400 million points", "L\"Enorme\";Arial;400000000;1;10;10;0", true},
    {"label at the extreme corner", "LX;Arial;12;0;-2147483648;2147483647;0", true},
    {"label turned by a huge angle, off the page", "LX;Arial;12;0;100000;10;2147483647", true},
    {"label running past the right edge", "L\"" + std::string(400, 'W') + "\";Arial;12;0;150;10;0",
     false},
    {"barcode of a huge scale", "Cqrcode;ABC;0;99999999;20;1", true},
    {"barcode of a huge height", "CCODE128(AUTOMATICSUBSETSWITCHING);123;0;1;2147483647;1", true},
    {"barcode of the most negative height",
     "CCODE128(AUTOMATICSUBSETSWITCHING);1;0;1;-2147483648;1", false},
    {"barcode at extreme places", "Cqrcode;ABC;0;2;20;1;2147483647;-2147483648", true},
    {"picture of a huge width", "Ifoto.jpg;10;10;2147483647", true},
    {"picture at extreme places", "Ifoto.jpg;-2147483648;2147483647;50", true},
    {"picture of the most negative width", "Ifoto.jpg;10;10;-2147483648", false},
};

TEST_F(OverlayBounds, HugeOrFarOverlaysAreBoundedOnBothTargets)
{
    for (const BoundCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = warnings();
        const TPageList pages = printJob(cmd(c.command) + "dopo");
        ASSERT_EQ(pages.size(), 1u);
        const TMetafile& page = *pages[0];
        const std::int64_t area = std::int64_t{page.width()} * page.height();
        // Whatever was drawn lies on the page and holds no more pixels than the page has.
        std::int64_t pixels = 0;
        for (const auto& image : opsOf<mfop::Image>(page)) {
            EXPECT_GE(image.dest.right, 0);
            EXPECT_GE(image.dest.bottom, 0);
            EXPECT_LE(image.dest.left, page.width());
            EXPECT_LE(image.dest.top, page.height());
            pixels += std::int64_t{image.image->width()} * image.image->height();
        }
        EXPECT_LE(pixels, area);
        EXPECT_EQ(opsOf<mfop::Text>(page).size(), 1u); // the text after the command
        EXPECT_EQ(warnings() - before, c.refused ? 1u : 0u);

        const std::size_t beforePdf = warnings();
        const auto pdf = pdfJob(cmd(c.command) + "dopo");
        ASSERT_FALSE(pdf.empty());
        const std::string info = capture("pdfinfo " + quoted(pdf));
        const std::size_t pagesAt = info.find("Pages:");
        ASSERT_NE(pagesAt, std::string::npos) << info;
        EXPECT_EQ(std::stoi(info.substr(pagesAt + 6)), 1);
        EXPECT_NE(pdfPageText(pdf, 1).find("dopo"), std::string::npos);
        EXPECT_LT(std::filesystem::file_size(pdf), 4'000'000u);
        EXPECT_EQ(warnings() - beforePdf, c.refused ? 1u : 0u);
    }
}

TEST_F(OverlayBounds, OneWarningPerJobHoweverManyOverlaysAreLeftOut)
{
    std::string job;
    for (const BoundCase& c : kCases)
        job += cmd(c.command);
    const TPageList pages = printJob(job + "\x0c" + job + "fine");
    EXPECT_EQ(pages.size(), 2u);
    EXPECT_EQ(warnings(), 1u);
}

TEST(PageExtent, VisiblePartAndAdmittedSizes)
{
    const PageExtent page{4960, 7016};
    EXPECT_TRUE(page.admits({-10, -10, 100, 100}));
    EXPECT_FALSE(page.admits({4960, 0, 100, 100})); // just past the right edge
    EXPECT_FALSE(page.admits({-100, 0, 100, 100})); // just before the left edge
    EXPECT_TRUE(page.admits({0, 0, 14032, 10}));    // twice the longer side
    EXPECT_FALSE(page.admits({0, 0, 14033, 10}));
    EXPECT_FALSE(page.admits({0, 0, 10000, 10000})); // more than twice the page's area
    const auto part = page.visiblePart({4900, -20, 100, 50});
    ASSERT_TRUE(part.has_value());
    EXPECT_EQ(part->left, 4900);
    EXPECT_EQ(part->top, 0);
    EXPECT_EQ(part->width, 60);
    EXPECT_EQ(part->height, 30);
    EXPECT_FALSE(page.visiblePart({0, 7016, 10, 10}).has_value());

    EXPECT_EQ(mulDiv64(2147483647, 4960, 210), 50'721'518'520);
    EXPECT_EQ(mulDiv64(-7, 1, 2), -4); // half away from zero, as MulDiv
    EXPECT_EQ(boundedUnits(1e300, 100), 100);
    EXPECT_EQ(boundedUnits(std::nan(""), 100), 0);
}

} // namespace
} // namespace spoolar::test
