// spoolar --convert from the command line, as a user runs it.
#include "platform/WindowlessPlatform.h"
#include "support/EngineFixture.h"

#include <sys/wait.h>

namespace spoolar::test {
namespace {

// Fixture that runs the built program through a shell, the way a user would. Each test gets a
// fresh temporary root, which stands in for the working folder, drive C and the home folder, so
// runs never see one another's files.
class Convert : public ::testing::Test
{
protected:
    Convert() : m_root(makeTempDir("convert")) {}
    ~Convert() override
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    struct Result
    {
        int exitCode;
        std::string output; // standard output and error together
    };

    // Builds one shell line with these steps: change into the root, point SPOOLAR_DRIVE_C and
    // SPOOLAR_HOME at "c" and "home" under it, pick the windowless Qt platform, then run the
    // binary with the arguments. The arguments are pasted in unquoted, so callers quote what the
    // shell must keep whole. 2>&1 folds the error stream into the pipe.
    Result run(const std::string& arguments)
    {
        const std::string command =
            "cd " + quoted(m_root) + " && SPOOLAR_DRIVE_C=" + quoted(m_root / "c") +
            " SPOOLAR_HOME=" + quoted(m_root / "home") +
            " QT_QPA_PLATFORM=" + std::string(spoolar::kWindowlessPlatform) + " " + SPOOLAR_BINARY +
            " " + arguments + " 2>&1";
        std::string out;
        FILE* p = popen(command.c_str(), "r");
        char buf[4096];
        std::size_t n;
        // Reads until fread returns 0, in 4096-byte chunks, so output of any length is kept.
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        const int status = pclose(p);
        // pclose gives a wait status. A normal exit yields its code, and a run ended by a signal
        // is reported as -1, so it can never pass as success.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
    }

    void writeJob(const std::string& name, const std::string& bytes)
    {
        // Binary mode writes bytes such as \r\n and \x0C exactly as given.
        std::ofstream(m_root / name, std::ios::binary) << bytes;
    }

    std::string codes() const
    {
        // Every run gets the control-code file from the fixtures folder, quoted for the shell.
        return "--control-codes " +
               quoted(std::filesystem::path(SPOOLAR_FIXTURES) / "PRNCONTR.COD");
    }

    std::filesystem::path m_root;
};

TEST_F(Convert, WritesThePdfItsReadyFileAndTheCopy)
{
    // The literal is split after each "\x1B" because a hex escape would otherwise swallow the
    // following E or F, which are hex digits. The \x0C starts a second page, and the test expects
    // the \x85 byte to come out as "Città" in the PDF text.
    writeJob("fattura.dat", "\x1B"
                            "EFATTURA\x1B"
                            "F\r\nCitt\x85\x0C"
                            "Pagina 2\r\n");
    const Result r =
        run("--convert fattura.dat --title FATTURA --pdf-type 2 -o copia.pdf " + codes());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(std::filesystem::exists(m_root / "copia.pdf"));
    // The ready file is written under drive C's SPOOL folder, not beside the -o copy.
    std::ifstream ok(m_root / "c" / "SPOOL" / "Pdf.ok");
    std::string announced;
    std::getline(ok, announced);
    // rfind with position 0 is a starts-with check: the announced path must begin with the PDF
    // folder and the title.
    EXPECT_EQ(announced.rfind("C:\\SPOOL\\PDF\\FATTURA_", 0), 0u) << announced;
    const std::string text = capture("pdftotext -enc UTF-8 " + quoted(m_root / "copia.pdf") + " -");
    EXPECT_NE(text.find("Città"), std::string::npos) << text;
    EXPECT_NE(capture("pdfinfo " + quoted(m_root / "copia.pdf")).find("Pages:           2"),
              std::string::npos);
}

TEST_F(Convert, TitleFromTheCommandLineIsTakenAsUtf8)
{
    writeJob("j.dat", "x");
    // Single quotes make the shell pass the accented title as one argument, with its UTF-8 bytes
    // untouched.
    const Result r = run("--convert j.dat --title 'Città' " + codes());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The host file name is UTF-8; Pdf.ok speaks the Windows code page of the producing programs.
    EXPECT_NE(r.output.find("/Città_"), std::string::npos) << r.output;
    // Opened in binary so the single accented byte on the first line is compared as it is.
    std::ifstream ok(m_root / "c" / "SPOOL" / "Pdf.ok", std::ios::binary);
    std::string announced;
    std::getline(ok, announced);
    EXPECT_EQ(announced.rfind("C:\\SPOOL\\PDF\\Citt\xE0_", 0), 0u) << announced;
}

TEST_F(Convert, RendersPrinterPagesAsImages)
{
    // Two form feeds between three texts give exactly three pages, named from page-001 with three
    // digits.
    writeJob("bolla.dat", "uno\x0C"
                          "due\x0C"
                          "tre");
    const Result r = run("--convert bolla.dat --png pagine --dpi 50 " + codes());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* name : {"page-001.png", "page-002.png", "page-003.png"})
        EXPECT_TRUE(std::filesystem::exists(m_root / "pagine" / name)) << name;
    // No trailing form feed, so no fourth image may appear.
    EXPECT_FALSE(std::filesystem::exists(m_root / "pagine" / "page-004.png"));
}

// Pages that draw the same (a run of form feeds) are rendered once: each still gets its file, with
// the bytes the page rendered on its own would have.
TEST_F(Convert, RepeatedPagesGetTheImageTheyWouldHaveAlone)
{
    // Traced: "uguale" ends page 1 at the first \x0C and page 2 at the next. The two further \x0C
    // close pages 3 and 4 with nothing on them, and "diverso" is page 5.
    writeJob("ripetuto.dat", "uguale\r\n\x0C"
                             "uguale\r\n\x0C\x0C\x0C"
                             "diverso\r\n");
    // Reference runs: the same text as a job of its own, and a lone form feed whose single page is
    // blank.
    writeJob("solo.dat", "uguale\r\n");
    writeJob("vuoto.dat", "\x0C");
    ASSERT_EQ(run("--convert ripetuto.dat --png tutte --dpi 50 " + codes()).exitCode, 0);
    ASSERT_EQ(run("--convert solo.dat --png solo --dpi 50 " + codes()).exitCode, 0);
    ASSERT_EQ(run("--convert vuoto.dat --png vuoto --dpi 50 " + codes()).exitCode, 0);
    // Reads a whole file as bytes. A missing file yields an empty string.
    auto bytes = [&](const std::string& file) {
        std::ifstream in(m_root / file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string alone = bytes("solo/page-001.png");
    const std::string blank = bytes("vuoto/page-001.png");
    // Without this guard, two missing files would compare equal as empty strings and the checks
    // below could pass.
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(bytes("tutte/page-001.png"), alone);
    EXPECT_EQ(bytes("tutte/page-002.png"), alone);
    EXPECT_EQ(bytes("tutte/page-003.png"), blank);
    EXPECT_EQ(bytes("tutte/page-004.png"), blank);
    EXPECT_NE(bytes("tutte/page-005.png"), alone);
    EXPECT_FALSE(std::filesystem::exists(m_root / "tutte" / "page-006.png"));
}

// The job runs with the settings of the spooler: the [FONT] percentages of spoolar.ini move
// italic text as they do in the dispatch.
TEST_F(Convert, FontPercentagesOfTheSettingsFileChangeTheOutput)
{
    writeJob("corsivo.dat", "\x1B"
                            "4Testo in corsivo\x1B"
                            "5\r\n");
    // Removes the home folder on each call so settings from an earlier call cannot carry over.
    // With empty settings, no home folder exists at all. Returns the first page's bytes, or empty
    // if the run made none.
    auto pageWith = [&](const std::string& settings, const std::string& dir) {
        std::filesystem::remove_all(m_root / "home");
        if (!settings.empty()) {
            std::filesystem::create_directories(m_root / "home");
            std::ofstream(m_root / "home" / "spoolar.ini") << settings;
        }
        const Result r = run("--convert corsivo.dat --png " + dir + " --dpi 100 " + codes());
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::ifstream in(m_root / dir / "page-001.png", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string withoutSettings = pageWith("", "senza");
    ASSERT_FALSE(withoutSettings.empty());
    // A zero percentage must render exactly like having no settings file, while 60 must change the
    // pixels.
    EXPECT_EQ(pageWith("[FONT]\r\nPercItalicoCourier=0\r\n", "zero"), withoutSettings);
    EXPECT_NE(pageWith("[FONT]\r\nPercItalicoCourier=60\r\n", "sessanta"), withoutSettings);
}

TEST_F(Convert, BadInputGivesAClearMessageAndNoOutput)
{
    struct Case
    {
        std::string arguments;
        const char* message;
    };
    writeJob("ok.dat", "x");
    // Cases, in order: a missing job file, an out-of-range --pdf-type, an unknown option,
    // --convert with no value, and a font name the PDF library rejects.
    for (const Case& c : std::vector<Case>{
             {"--convert manca.dat", "impossibile leggere il file di lavoro"},
             {"--convert ok.dat --pdf-type 7", "valore non valido per --pdf-type"},
             {"--convert ok.dat --bogus", "opzione sconosciuta"},
             {"--convert", "manca il valore"},
             {"--convert ok.dat --font \"Nessun Font\"", "ERRORE HPDF"},
         }) {
        const Result r = run(c.arguments);
        EXPECT_NE(r.exitCode, 0) << c.arguments;
        // The combined output is searched, so the message may come on either stream.
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
    }
    // Checked once after all cases: no failing run may leave a ready file behind.
    EXPECT_FALSE(std::filesystem::exists(m_root / "c" / "SPOOL" / "Pdf.ok"));
}

} // namespace
} // namespace spoolar::test
