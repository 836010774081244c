// The job PDF document's order of steps, and the engine leaving no document open on an error.
#include "engine/PdfJobDocument.h"
#include "support/EngineFixture.h"

#include <functional>
#include <stdexcept>

namespace spoolar::test {
namespace {

class PdfJobDocumentTest : public EngineFixture
{
};

TEST_F(PdfJobDocumentTest, StepsOutOfOrderAreRefused)
{
    const EngineHost engineHost = host();
    using Step = std::function<void(PdfJobDocument&)>;
    const Step begin = [](PdfJobDocument& d) { ASSERT_TRUE(d.beginDoc(PdfType::Plain)); };
    const Step page = [](PdfJobDocument& d) { d.newPage(); };
    const Step end = [](PdfJobDocument& d) { d.endDoc("TITOLO"); };
    const Step abort = [](PdfJobDocument& d) { d.abortDoc(); };
    struct Case
    {
        const char* name;
        std::vector<Step> before;
        Step wrong;
    };
    // Each case gets a fresh document, replays the steps before and expects the wrong one to throw
    // std::logic_error. After endDoc or abortDoc, newPage counts as out of order.
    for (const Case& c : std::vector<Case>{{"newPage first", {}, page},
                                           {"endDoc first", {}, end},
                                           {"beginDoc twice", {begin}, begin},
                                           {"newPage after endDoc", {begin, page, end}, page},
                                           {"newPage after abortDoc", {begin, abort}, page},
                                           {"endDoc twice", {begin, page, end}, end}}) {
        PdfJobDocument document(engineHost);
        for (const Step& step : c.before)
            step(document);
        EXPECT_THROW(c.wrong(document), std::logic_error) << c.name;
    }
}

TEST_F(PdfJobDocumentTest, EndingReleasesTheDocumentAndWritesTheJobPdf)
{
    const EngineHost engineHost = host();
    PdfJobDocument document(engineHost);
    EXPECT_NO_THROW(document.abortDoc()); // nothing open: nothing to do
    ASSERT_TRUE(document.beginDoc(PdfType::PdfA1b));
    document.setJobInfo("PROVA");
    HPDF_Page_SetSize(document.newPage(), HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    // endDoc returns the file's Windows path, named after the title, and clears doc and page.
    // rfind from 0 tests that the path starts with the prefix.
    const std::string windowsPath = document.endDoc("PROVA");
    EXPECT_EQ(document.doc(), nullptr);
    EXPECT_EQ(document.page(), nullptr);
    EXPECT_EQ(windowsPath.rfind("C:\\SPOOL\\PDF\\PROVA_", 0), 0u) << windowsPath;
    // The same object serves the next document.
    ASSERT_TRUE(document.beginDoc(PdfType::Plain));
    EXPECT_NE(document.doc(), nullptr);
}

} // namespace
} // namespace spoolar::test
