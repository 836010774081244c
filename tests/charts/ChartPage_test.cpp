// A chart's page hands its top-down layout to the page surfaces: whole dots on the printer,
// turned over on the PDF, and places that are not numbers held on the page.
#include "charts/ChartPage.h"
#include "engine/MetafilePageSurface.h"
#include "engine/PdfPageState.h"
#include "engine/PdfPageSurface.h"
#include "platform/Metafile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace spoolar::test {
namespace {

// Stands for a coordinate that is not a number. Both surfaces are expected to place it at 0. On
// the printer a y of kNaN lands on dot 0; after the PDF flip it lands on 5000.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A TColor keeps red in its low byte and blue in its high byte.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;

TEST(ChartPage, PrinterPlacesAreWholeDotsHeldOnThePage)
{
    TMetafile page(3000, 2000, 300, 300);
    TMetafileCanvas canvas(page);
    MetafilePageSurface surface(canvas);
    // The 300 matches the metafile's 300 dpi. The PDF test shows that the last argument is the
    // height y values are flipped against.
    ChartPage chart(surface, 300, 2000);
    EXPECT_EQ(chart.dpi(), 300);

    // Trace of the expected ops: 1.6 rounds to 2, NaN becomes 0, 1e30 is clamped to 1<<24
    // (16777216) and 2.4 rounds to 2. The 0.4 width is raised to one whole dot.
    chart.line({1.6, kNaN}, {1e30, 2.4}, clBlack, 0.4);
    // A width of 2.5 is expected to come out as 3 dots.
    chart.line({0, 0}, {10, 0}, clBlack, 2.5);
    // Each point is rounded or clamped on its own: 0.5 becomes 1, 0.4 becomes 0, -1e300 becomes
    // -(1<<24), 7.5 becomes 8, 9.49 becomes 9 and NaN becomes 0.
    chart.fillPolygon({{0.5, 0.4}, {-1e300, 7.5}, {9.49, kNaN}}, kRed);
    // The size 40.6 gives height -41, the negative GDI form for character height. The 30 degrees
    // become escapement 300, in tenths of a degree.
    chart.text({10.5, 20.4}, "Titolo", {"Liberation Sans", 40.6, true, 30, kBlue});
    // A size of 1e12 is capped, and the expected height is -16384.
    chart.text({0, 0}, "Enorme", {"Liberation Sans", 1e12, false, 0, clBlack});

    ASSERT_EQ(page.ops().size(), 5u);
    const auto& thin = std::get<mfop::Line>(page.ops()[0]);
    EXPECT_EQ((std::vector<int>{thin.x0, thin.y0, thin.x1, thin.y1, thin.width}),
              (std::vector<int>{2, 0, 1 << 24, 2, 1}));
    EXPECT_EQ(std::get<mfop::Line>(page.ops()[1]).width, 3);
    EXPECT_EQ(std::get<mfop::Polygon>(page.ops()[2]).points,
              (std::vector<IntPoint>{{1, 0}, {-(1 << 24), 8}, {9, 0}}));
    const auto& title = std::get<mfop::Text>(page.ops()[3]);
    EXPECT_EQ(title.x, 11);
    EXPECT_EQ(title.y, 20);
    EXPECT_EQ(title.font.height, -41);
    EXPECT_EQ(title.font.escapement, 300);
    EXPECT_TRUE(title.font.bold);
    EXPECT_EQ(title.colour, kBlue);
    EXPECT_FALSE(title.opaque.has_value());
    EXPECT_EQ(std::get<mfop::Text>(page.ops()[4]).font.height, -16384);
}

TEST(ChartPage, PdfPlacesAreCountedFromTheBottomOfThePage)
{
    HPDF_Doc doc = HPDF_New(nullptr, nullptr);
    HPDF_Page pdfPage = HPDF_AddPage(doc);
    PdfPageState state;
    PdfMaskCache masks;
    // The callback hands back Helvetica for any face, bold or italic flag, so every metric below
    // is Helvetica's.
    PdfPageSurface surface(doc, pdfPage, state, masks, [&](const std::string&, bool, bool) {
        return HPDF_GetFont(doc, "Helvetica", nullptr);
    });
    ChartPage chart(surface, 600, 5000);
    EXPECT_EQ(chart.dpi(), 600);
    // Helvetica: ascent 718, descent -207 thousandths of the size.
    EXPECT_DOUBLE_EQ(chart.textHeight({"Helvetica", 100, false, 0, clBlack}), 92.5);

    // The PDF y is 5000 - y: 100 goes to 4900, and NaN, read as 0, goes to 5000. The 0.5 width is
    // written as 1, while x 20.25 keeps its fraction.
    chart.line({10, 100}, {20.25, kNaN}, kRed, 0.5);
    // The y values flip to 5000 and 4950. The path is closed with h and filled with f*.
    chart.fillPolygon({{0, 0}, {100, 0}, {100, 50}}, clBlack);
    // The expected baseline is 5000 - 1000 - 500 × 0.718 = 3641.
    chart.text({100, 1000}, "Asse", {"Helvetica", 500, false, 0, clBlack});

    // libharu leaves content streams uncompressed unless told otherwise, so the operators can be
    // searched as plain text in these bytes.
    HPDF_SaveToStream(doc);
    HPDF_UINT32 size = HPDF_GetStreamSize(doc);
    std::string bytes(size, '\0');
    HPDF_ReadFromStream(doc, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
    HPDF_Free(doc);
    EXPECT_NE(bytes.find("1 w 10 4900 m 20.25 5000 l S 2 w"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("0 5000 m\n100 5000 l\n100 4950 l\nh\nf*"), std::string::npos);
    // The baseline lies one ascent below the top of the cell.
    EXPECT_NE(bytes.find("/F1 500 Tf\n0 0 0 rg\n1 0 0 1 100 3641 Tm"), std::string::npos);
}

} // namespace
} // namespace spoolar::test
