// What the spoolar executable loads: the command-line paths run without a display and without
// Qt Widgets; the tray program is spoolar-tray, started from spoolar's folder.
#include "support/EngineFixture.h"
#include "support/SpoolarProcess.h"

namespace spoolar::test {
namespace {

const std::filesystem::path kSpoolar = SPOOLAR_BINARY;
const std::filesystem::path kTray = kSpoolar.parent_path() / "spoolar-tray";

std::string needed(const std::filesystem::path& binary)
{
    return capture("readelf -d " + quoted(binary) + " | grep NEEDED");
}

class Startup : public ::testing::Test
{
protected:
    Startup() : m_root(makeTempDir("startup")) {}
    ~Startup() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    std::string driveEnvironment() const
    {
        return "SPOOLAR_DRIVE_C=" + quoted(m_root / "c") +
               " SPOOLAR_HOME=" + quoted(m_root / "home");
    }
    std::filesystem::path m_root;
};

TEST_F(Startup, OnlyTheTrayProgramLinksWidgets)
{
    const std::string cli = needed(kSpoolar);
    ASSERT_NE(cli.find("libQt6Gui"), std::string::npos) << cli;
    EXPECT_EQ(cli.find("libQt6Widgets"), std::string::npos) << cli;
    EXPECT_NE(needed(kTray).find("libQt6Widgets"), std::string::npos);
}

// libcups and libcurl are opened when printing or the remote spool first needs them.
TEST_F(Startup, NeitherProgramLinksThePrintingOrRemoteLibraries)
{
    for (const std::filesystem::path& program : {kSpoolar, kTray}) {
        const std::string libraries = needed(program);
        ASSERT_NE(libraries.find("libQt6Gui"), std::string::npos) << program << libraries;
        EXPECT_EQ(libraries.find("libcups"), std::string::npos) << program << libraries;
        EXPECT_EQ(libraries.find("libcurl"), std::string::npos) << program << libraries;
    }
}

TEST_F(Startup, ConvertRunsWithoutADisplayAndLoadsNoWindowLibrary)
{
    std::ofstream(m_root / "uno.dat", std::ios::binary) << "FATTURA N. 1\r\n\x0C";
    // The dynamic loader names every library it opens on standard error.
    const std::string out = capture(
        "cd " + quoted(m_root) +
        " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LD_DEBUG=libs " +
        driveEnvironment() + " " + quoted(kSpoolar) + " --convert uno.dat -o uno.pdf " +
        "--control-codes " + quoted(std::filesystem::path(SPOOLAR_FIXTURES) / "PRNCONTR.COD") +
        " 2>&1 && echo CONVERTED");
    ASSERT_NE(out.find("CONVERTED"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(m_root / "uno.pdf"));
    EXPECT_NE(out.find("libQt6Gui"), std::string::npos);
    EXPECT_EQ(out.find("libQt6Widgets"), std::string::npos);
    EXPECT_EQ(out.find("libcups"), std::string::npos);
    EXPECT_EQ(out.find("libcurl"), std::string::npos);
}

TEST_F(Startup, WithADisplaySpoolarHandsTheTrayProgramToSpoolarTray)
{
    std::filesystem::create_directories(m_root / "c");
    std::filesystem::create_directories(m_root / "home");
    // The offscreen platform stands in for the display; the child is ended once spoolar-tray
    // runs. The dynamic loader names each program it starts and each library it opens.
    SpoolarProcess tray({}, {"DISPLAY=:97", "QT_QPA_PLATFORM=offscreen", "LD_DEBUG=libs",
                             "SPOOLAR_DRIVE_C=" + (m_root / "c").string(),
                             "SPOOLAR_HOME=" + (m_root / "home").string()});
    ASSERT_TRUE(tray.waitFor("transferring control: " + kTray.string())) << tray.log();
    const std::string& log = tray.log();
    // Libraries found before spoolar's main are its own; spoolar-tray's come after.
    const std::size_t spoolarMain = log.find("transferring control: " + kSpoolar.string() + "\n");
    ASSERT_NE(spoolarMain, std::string::npos) << log;
    EXPECT_EQ(log.rfind("find library=libQt6Widgets", spoolarMain), std::string::npos) << log;
    EXPECT_NE(log.find("find library=libQt6Widgets", spoolarMain), std::string::npos) << log;
}

} // namespace
} // namespace spoolar::test
