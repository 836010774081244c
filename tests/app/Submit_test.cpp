// spoolar --submit: the job it writes is the one a producing program would write (numbered
// names that never meet another job's, the settings line in its columns, settings file last),
// the real spooler takes it and makes the PDF, and a spool folder that cannot be written is an
// Italian message and a non-zero exit, with nothing left behind.
#include "app/JobSettings.h"
#include "support/EngineFixture.h"
#include "support/FixtureRequired.h"
#include "support/ScopedMount.h"
#include "support/SpoolarDrive.h"
#include "support/SpoolarProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace spoolar::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class SubmitTest : public ::testing::Test
{
protected:
    SubmitTest() : m_drive("submit"), m_root(m_drive.root())
    {
        fs::create_directories(m_root / "work");
        std::ofstream(m_root / "Listino.txt", std::ios::binary)
            << "LISTINO PREZZI\r\nViti 4x12     7,50\r\n\x0C";
        std::ofstream(m_root / "cover.ini", std::ios::binary) << "[Fields]\r\nFIELD0=Rossi\r\n";
    }

    std::vector<std::string> environment() const { return m_drive.environment(); }
    // Runs spoolar --submit FILE with further arguments; its exit code and standard error.
    std::pair<int, std::string> submit(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"--submit", (m_root / "Listino.txt").string()});
        SpoolarProcess process(args, environment());
        const int code = process.wait();
        return {code, process.log()};
    }
    fs::path spool() const { return m_root / "drive_c" / "SPOOL"; }
    // Every entry of the spool folder, hidden ones included.
    std::vector<std::string> spoolEntries() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(spool(), ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    SpoolarDrive m_drive;
    fs::path m_root;
};

TEST_F(SubmitTest, WritesTheJobAsAProducingProgramDoes)
{
    fs::create_directories(spool());
    // Job numbers that another program uses, in any case, are never taken.
    std::ofstream(spool() / "spl1.tmp") << "x";
    std::ofstream(spool() / "SPO3.TMP") << "x";

    const struct
    {
        std::vector<std::string> args;
        std::string id;
        std::string title;
        std::string printer;
        int copies;
        JobKind kind;
        bool cover;
    } cases[] = {
        {{}, "2", "Listino", "PDF Embedded", 1, JobKind::Graphic, false},
        {{"--printer", "Ufficio Vendite", "--copies", "3", "--kind", "T", "--title", "BOLLA"},
         "4",
         "BOLLA",
         "Ufficio Vendite",
         3,
         JobKind::Text,
         false},
        {{"--kind", "F", "--title", "UN TITOLO LUNGO", "--cover", (m_root / "cover.ini").string()},
         "5",
         "UN TITOL",
         "PDF Embedded",
         1,
         JobKind::Fax,
         true},
    };
    for (const auto& c : cases) {
        const auto [code, log] = submit(c.args);
        ASSERT_EQ(code, 0) << log;
        const fs::path settings = spool() / ("SPO" + c.id + ".TMP");
        const SettingsResult read = readJobSettings(settings);
        const JobSettings* s = std::get_if<JobSettings>(&read);
        ASSERT_TRUE(s) << settings;
        EXPECT_EQ(s->title, c.title);
        EXPECT_EQ(s->printerName, c.printer);
        EXPECT_EQ(s->copies, c.copies);
        EXPECT_TRUE(s->portrait);
        EXPECT_EQ(s->kind, c.kind);
        EXPECT_EQ(contentOf(settings).size(), kMinSettingsLineLength + 2); // CR LF
        EXPECT_EQ(contentOf(spool() / ("SPL" + c.id + ".TMP")), contentOf(m_root / "Listino.txt"));
        EXPECT_EQ(fs::exists(spool() / ("SPC" + c.id + ".TMP")), c.cover);
    }
    // Nothing hidden stays behind.
    for (const std::string& name : spoolEntries())
        EXPECT_NE(name[0], '.') << name;
}

TEST_F(SubmitTest, WrongOptionsAndUnreadableFilesWriteNothing)
{
    const struct
    {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{"--copies", "0"}, 2, "--copies"},
        {{"--copies", "10"}, 2, "--copies"},
        {{"--kind", "Z"}, 2, "tipo di lavoro non valido"},
        {{"--printer", std::string(60, 'P')}, 2, "nome della stampante non valido"},
        {{"--title"}, 2, "manca il valore"},
        {{"--landscape"}, 2, "opzione sconosciuta"},
        {{"--cover", (m_root / "missing.ini").string()}, 1, "impossibile leggere"},
    };
    for (const auto& c : cases) {
        const auto [code, log] = submit(c.args);
        EXPECT_EQ(code, c.code) << c.args[0];
        EXPECT_THAT(log, HasSubstr(c.message)) << c.args[0];
    }
    EXPECT_TRUE(spoolEntries().empty());
}

TEST_F(SubmitTest, TheRunningSpoolerTakesTheJobAndMakesThePdf)
{
    SpoolarProcess spooler(
        {"--headless", "--control-codes", std::string(SPOOLAR_FIXTURES) + "/PRNCONTR.COD"},
        environment(), (m_root / "work").string());
    ASSERT_TRUE(spooler.waitFor("in attesa di lavori")) << spooler.log();

    const auto [code, log] = submit({"--title", "LISTINO"});
    ASSERT_EQ(code, 0) << log;
    ASSERT_TRUE(spooler.waitFor("Stampa LISTINO - Terminata")) << spooler.log();

    // The PDF is announced in Pdf.ok once it is complete; the job's files are gone.
    fs::path pdf;
    for (const auto& entry : fs::directory_iterator(spool() / "PDF"))
        pdf = entry.path();
    ASSERT_THAT(pdf.filename().string(), HasSubstr("LISTINO_"));
    const std::string text = capture("pdftotext -layout " + quoted(pdf) + " -");
    EXPECT_THAT(text, HasSubstr("LISTINO PREZZI"));
    EXPECT_FALSE(fs::exists(spool() / "SPO1.TMP"));
    EXPECT_FALSE(fs::exists(spool() / "SPL1.TMP"));

    spooler.signal(SIGTERM);
    EXPECT_EQ(spooler.wait(), 0);
}

TEST_F(SubmitTest, ASpoolFolderThatCannotBeWrittenIsAnItalianMessageAndAFailure)
{
    fs::create_directories(spool());
    std::ofstream(spool() / "SPO1.TMP") << "an older job";
    {
        ScopedMount readOnly = ScopedMount::readOnly(spool());
        SPOOLAR_REQUIRE_FIXTURE(readOnly.mounted(), "a read-only bind mount needs root");
        const auto [code, log] = submit({});
        EXPECT_EQ(code, 1);
        EXPECT_THAT(log, HasSubstr("impossibile scrivere il lavoro nella cartella di spool "
                                   "C:\\SPOOL"));
    }
    EXPECT_EQ(spoolEntries(), std::vector<std::string>{"SPO1.TMP"});

    // Drive C holding a file where the spool folder should be.
    fs::remove_all(spool());
    std::ofstream(spool()) << "not a folder";
    const auto [code, log] = submit({});
    EXPECT_EQ(code, 1);
    EXPECT_THAT(log, HasSubstr("impossibile scrivere il lavoro nella cartella di spool"));
}

} // namespace
} // namespace spoolar::test
