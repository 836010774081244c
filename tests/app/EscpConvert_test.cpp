// spoolar --convert --emulation escp from the command line, as a DOS emulator's printer
// command runs it: the job on standard input, the PDF on standard output.
#include "platform/WindowlessPlatform.h"
#include "support/EngineFixture.h"

#include <sys/wait.h>

namespace spoolar::test {
namespace {

class EscpConvert : public ::testing::Test
{
protected:
    EscpConvert() : m_root(makeTempDir("escp-convert")) {}
    ~EscpConvert() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    // Exit status of the shell command run in the test folder with its own drive C.
    int run(const std::string& command)
    {
        const std::string line =
            "cd " + quoted(m_root) + " && export SPOOLAR_DRIVE_C=" + quoted(m_root / "c") +
            " QT_QPA_PLATFORM=" + std::string(spoolar::kWindowlessPlatform) + " && " + command;
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string spoolar() const { return std::string(SPOOLAR_BINARY); }

    std::filesystem::path m_root;
};

TEST_F(EscpConvert, StandardInputToStandardOutputGivesThePdfAndNothingElse)
{
    // Draft selected with a NUL parameter, a form feed, and a command cut off at the end.
    std::ofstream(m_root / "job.prn", std::ios::binary) << std::string("\x1B@\x1Bx") + '\0' +
                                                               "Prima pagina\x0C"
                                                               "Seconda pagina\x1B"
                                                               "3";
    ASSERT_EQ(run("cat job.prn | " + spoolar() +
                  " --convert - --emulation escp -o - > out.pdf 2> err.txt"),
              0);
    const std::string text = capture("pdftotext " + quoted(m_root / "out.pdf") + " -");
    EXPECT_NE(text.find("Prima pagina"), std::string::npos) << text;
    EXPECT_NE(text.find("Seconda pagina"), std::string::npos) << text;
    EXPECT_NE(capture("pdfinfo " + quoted(m_root / "out.pdf")).find("Pages:           2"),
              std::string::npos);
    expectCleanPdf(m_root / "out.pdf");
    // Only the PDF went to standard output, and no copy stays behind in the spool folder.
    for (const auto& entry : std::filesystem::directory_iterator(m_root / "c" / "SPOOL" / "PDF"))
        ADD_FAILURE() << entry.path();
}

// A file goes through the job runner, with the paper and code table of the command line.
TEST_F(EscpConvert, AFileTakesThePaperAndCodeTableOfTheCommandLine)
{
    // 0xD5 is the euro sign in code page 858.
    std::ofstream(m_root / "job.prn", std::ios::binary) << "\x1B@Totale \xD5 12,50\r\n";
    std::filesystem::create_directories(m_root / "home");
    ASSERT_EQ(run("SPOOLAR_HOME=home " + spoolar() +
                  " --convert job.prn --emulation escp --paper a4 --codepage 858 -o out.pdf"
                  " > made.txt 2> err.txt"),
              0);
    const std::string text = capture("pdftotext " + quoted(m_root / "out.pdf") + " -");
    EXPECT_NE(text.find("Totale € 12,50"), std::string::npos) << text;
    EXPECT_NE(capture("pdfinfo " + quoted(m_root / "out.pdf")).find("(A4)"), std::string::npos);
}

TEST_F(EscpConvert, WrongOptionsAreRefusedInItalian)
{
    EXPECT_EQ(run(spoolar() + " --convert x --emulation pcl > out.txt 2>&1"), 2);
    EXPECT_NE(capture("cat " + quoted(m_root / "out.txt")).find("emulazione non valida"),
              std::string::npos);
    EXPECT_NE(run(spoolar() + " --convert x --codepage 858 > out.txt 2>&1"), 0);
    EXPECT_NE(capture("cat " + quoted(m_root / "out.txt")).find("--codepage 858 richiede"),
              std::string::npos);
    EXPECT_EQ(run(spoolar() + " --convert missing.prn --emulation escp > out.txt 2>&1"), 2);
}

} // namespace
} // namespace spoolar::test
