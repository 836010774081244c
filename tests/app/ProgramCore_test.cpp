// The options both front-ends of the spooler take, and what a restart carries of them.
#include "app/ProgramCore.h"
#include "support/EngineFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace spoolar::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Runs the test in a folder of its own, with a PATH that holds no control codes.
class ProgramOptionsTest : public ::testing::Test
{
protected:
    ProgramOptionsTest() : m_root(makeTempDir("program-options")), m_previous(fs::current_path())
    {
        fs::create_directories(m_root / "work");
        fs::create_directories(m_root / "bin");
        fs::current_path(m_root / "work");
        if (const char* path = std::getenv("PATH"))
            m_path = path;
        ::setenv("PATH", (m_root / "bin").c_str(), 1);
    }
    ~ProgramOptionsTest() override
    {
        fs::current_path(m_previous);
        if (m_path)
            ::setenv("PATH", m_path->c_str(), 1);
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    void writeCodes(const fs::path& file) const { std::ofstream(file) << "\x0C\r\n"; }

    fs::path m_root;
    fs::path m_previous;
    std::optional<std::string> m_path;
};

TEST_F(ProgramOptionsTest, TrayAndHeadlessTakeTheSameOptions)
{
    std::string error;
    for (const bool headless : {false, true}) {
        std::vector<std::string> args{"--control-codes", "codici.cod"};
        if (headless)
            args.insert(args.begin(), "--headless");
        const auto options = parseProgramOptions(args, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->headless, headless);
        EXPECT_EQ(options->controlCodes, fs::path("codici.cod"));
    }
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"--control-codes"}, {"--headless", "--bogus"}}) {
        error.clear();
        EXPECT_FALSE(parseProgramOptions(wrong, error));
        EXPECT_THAT(error, ::testing::HasSubstr("opzione sconosciuta"));
    }
}

// A restarted program starts in the program's own folder: the control codes it used, given or
// found in the current folder, go with it as an absolute path.
TEST_F(ProgramOptionsTest, ARestartCarriesTheControlCodesItUsedAsAnAbsolutePath)
{
    const fs::path here = fs::current_path();
    writeCodes(here / "PRNCONTR.COD");
    fs::create_directories(here / "dati");
    writeCodes(here / "dati" / "mie.cod");

    const auto found = findControlCodes(std::nullopt);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, here / "PRNCONTR.COD");
    EXPECT_THAT(restartArguments({.headless = false}, found),
                ElementsAre("--control-codes", (here / "PRNCONTR.COD").string()));

    const auto given = findControlCodes(fs::path("dati/mie.cod"));
    ASSERT_TRUE(given);
    EXPECT_THAT(restartArguments({.headless = true}, given),
                ElementsAre("--headless", "--control-codes", (here / "dati" / "mie.cod").string()));

    // Found on PATH when the current folder has none.
    fs::remove(here / "PRNCONTR.COD");
    writeCodes(m_root / "bin" / "PRNCONTR.COD");
    EXPECT_EQ(findControlCodes(std::nullopt), m_root / "bin" / "PRNCONTR.COD");
}

TEST_F(ProgramOptionsTest, NoControlCodesFoundMeansNoneAreCarried)
{
    EXPECT_FALSE(findControlCodes(std::nullopt));
    // A file given that does not exist stays the one used: the start says it is missing.
    EXPECT_EQ(findControlCodes(fs::path("manca.cod")), fs::current_path() / "manca.cod");
    EXPECT_THAT(restartArguments({.headless = true}, std::nullopt), ElementsAre("--headless"));
    EXPECT_TRUE(restartArguments({.headless = false}, std::nullopt).empty());
}

} // namespace
} // namespace spoolar::test
