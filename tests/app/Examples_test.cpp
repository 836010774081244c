// The example jobs of examples/, as a new user tries them: each through "spoolar --convert" and
// each through the running spooler, dropped by examples/drop.sh, checked in the PDFs it makes
// (pages, text, the barcode read back). The in-band commands docs/protocol.md shows are taken
// from these files, byte for byte.
#include "support/EngineFixture.h"
#include "support/SpoolarDrive.h"
#include "support/SpoolarProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace spoolar::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Resolved from SPOOLAR_FIXTURES by going two folders up, without normalising, so every path built
// from it keeps the ".." parts.
const fs::path kExamples = fs::path(SPOOLAR_FIXTURES) / ".." / ".." / "examples";
const fs::path kDocs = fs::path(SPOOLAR_FIXTURES) / ".." / ".." / "docs";

// One example job: name is its folder under examples/, the argument given to drop.sh and the stem
// of the files written to out/.
struct Example
{
    std::string name;
    // Passed as --title when converting, and matched both as the "title_" prefix of spooled PDF
    // names and in the "Stampa <title> - Terminata" log line.
    std::string title;                    // of its settings line
    std::vector<std::string> convertArgs; // beyond the data file
    // Compared with pageCount() of each PDF made from this example.
    int pages;
    std::vector<std::string> texts; // found in the PDF by pdftotext
    // Empty means the page is not rendered or scanned for a barcode.
    std::string barcode;            // read back from the page, when it has one
};

// Built once on first call; the reference stays valid for the whole test run.
const std::vector<Example>& examples()
{
    static const std::vector<Example> all = {
        {"invoice",
         "FATTURA",
         {},
         1,
         {"FATTURA N. 42/2026", "Caffè Città di Forlì s.n.c.", "Trapano a percussione 800 W",
          "TOTALE EUR", "275,11", "IBAN IT60"},
         ""},
        {"delivery-note",
         "DDT",
         {},
         1,
         {"DOCUMENTO DI TRASPORTO N. 128/2026", "Rossi Ferramenta S.r.l.", "Via Garibaldi 12",
          "Vernice antiruggine"},
         "DDT-128-2026"},
        {"chart",
         "VENDITE",
         {"--chart", "2"},
         1,
         {"Vendite 2026 per trimestre", "Ferramenta", "Giardinaggio"},
         ""},
        {"fax", "LISTINO", {}, 1, {"listino prezzi primavera 2026", "Mario Rossi"}, ""},
    };
    return all;
}

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Reads the number after "Pages:" in pdfinfo's report, or gives -1 when there is no such line, so
// a missing or broken PDF fails the page-count check instead of throwing from stoi.
int pageCount(const fs::path& pdf)
{
    const std::string info = capture("pdfinfo " + quoted(pdf) + " 2>/dev/null");
    std::smatch m;
    return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

class ExamplesTest : public ::testing::Test
{
protected:
    // m_drive is declared before m_root, so it is built first and root() can be read here;
    // swapping the two declarations would read an unbuilt drive.
    ExamplesTest() : m_drive("examples"), m_root(m_drive.root())
    {
        for (const char* folder : {"work", "out"})
            fs::create_directories(m_root / folder);
        // copy_file does not create parent folders, so the home folder must already exist under
        // the drive root.
        fs::copy_file(kExamples / "fax" / "FaxCover.ini", m_root / "home" / "FaxCover.ini");
    }

    std::vector<std::string> environment() const { return m_drive.environment(); }
    // Each process's log is appended, so a failing assertion shows the output of every run of the
    // test so far.
    int run(const std::vector<std::string>& args)
    {
        SpoolarProcess process(args, environment(), (m_root / "work").string());
        const int code = process.wait();
        m_log += process.log();
        return code;
    }
    // The error_code overload turns a missing PDF folder into an empty result instead of an
    // exception.
    std::vector<fs::path> pdfsOf(const std::string& title) const
    {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_root / "drive_c/SPOOL/PDF", ec)) {
            if (entry.path().filename().string().starts_with(title + "_"))
                found.push_back(entry.path());
        }
        return found;
    }
    void expectPdfOf(const Example& example, const fs::path& pdf) const
    {
        SCOPED_TRACE(example.name + ": " + pdf.string());
        EXPECT_EQ(pageCount(pdf), example.pages);
        const std::string text = capture("pdftotext -layout " + quoted(pdf) + " -");
        for (const std::string& expected : example.texts)
            EXPECT_THAT(text, HasSubstr(expected));
        if (!example.barcode.empty()) {
            // With -singlefile, pdftoppm writes only the first page and names it this stem plus
            // ".png", without a page number; that is why ".png" is appended below.
            const fs::path page = m_root / "out" / (example.name + "-page");
            capture("pdftoppm -r 300 -gray -png -singlefile " + quoted(pdf) + " " + quoted(page) +
                    " 2>/dev/null");
            EXPECT_THAT(capture("zbarimg -q --raw " + quoted(fs::path(page.string() + ".png")) +
                                " 2>/dev/null"),
                        HasSubstr(example.barcode));
        }
    }

    SpoolarDrive m_drive;
    fs::path m_root;
    std::string m_log;
};

TEST_F(ExamplesTest, EachExampleConvertsToItsPdf)
{
    // Letterheads and pictures lie in C:\SPOOL, where the spooler looks for them.
    fs::copy(kExamples / "delivery-note" / "spool", m_root / "drive_c/SPOOL");
    for (const Example& example : examples()) {
        const fs::path out = m_root / "out" / (example.name + ".pdf");
        std::vector<std::string> args = {"--convert",
                                         (kExamples / example.name / "job.dat").string(),
                                         "--control-codes",
                                         (kExamples / "PRNCONTR.COD").string(),
                                         "--title",
                                         example.title,
                                         "-o",
                                         out.string()};
        // Extra options go after -o, e.g. the chart example adds "--chart 2".
        args.insert(args.end(), example.convertArgs.begin(), example.convertArgs.end());
        // ASSERT stops at the first failed conversion, so later examples are not checked against a
        // stale log.
        ASSERT_EQ(run(args), 0) << m_log;
        expectPdfOf(example, out);
    }

    // The fax job with its cover file, on printer pages: the cover comes first and counts itself.
    const fs::path pages = m_root / "out" / "fax-pages";
    fs::create_directories(pages);
    // The cover file adds one page before the one-page fax job, so exactly page-001 and page-002
    // must appear and page-003 must not.
    ASSERT_EQ(run({"--convert", (kExamples / "fax" / "job.dat").string(), "--control-codes",
                   (kExamples / "PRNCONTR.COD").string(), "--cover",
                   (kExamples / "fax" / "job.cov").string(), "--png", pages.string()}),
              0)
        << m_log;
    EXPECT_TRUE(fs::exists(pages / "page-001.png"));
    EXPECT_TRUE(fs::exists(pages / "page-002.png"));
    EXPECT_FALSE(fs::exists(pages / "page-003.png"));
}

TEST_F(ExamplesTest, TheSpoolerTakesEachExampleThatDropShPutsIntoTheSpoolFolder)
{
    SpoolarProcess spooler({"--headless", "--control-codes", (kExamples / "PRNCONTR.COD").string()},
                           environment(), (m_root / "work").string());
    // Jobs are dropped only after the spooler reports it is waiting, so none lands before the
    // folder is watched.
    ASSERT_TRUE(spooler.waitFor("in attesa di lavori")) << spooler.log();

    // Prefix of the drop command; the example name is appended per job, and drop.sh sees the same
    // drive C as the spooler.
    const std::string drop = "SPOOLAR_DRIVE_C=" + quoted(m_root / "drive_c") + " bash " +
                             quoted(kExamples / "drop.sh") + " ";
    for (const Example& example : examples()) {
        const std::string printed = capture(drop + example.name);
        // drop.sh prints the DOS path of the spool file it wrote, under C:\SPOOL.
        EXPECT_THAT(printed, HasSubstr("C:\\SPOOL\\SPO")) << example.name;
    }
    for (const Example& example : examples()) {
        // Finish messages are awaited in example order; each job must leave exactly one PDF
        // carrying its title prefix.
        ASSERT_TRUE(spooler.waitFor("Stampa " + example.title + " - Terminata")) << spooler.log();
        const std::vector<fs::path> made = pdfsOf(example.title);
        ASSERT_EQ(made.size(), 1u) << example.name;
        expectPdfOf(example, made.front());
    }
    // No job showed an error or a warning (without CUPS, the start has one about printers).
    const std::string jobsLog = spooler.log().substr(spooler.log().find("in attesa di lavori"));
    EXPECT_THAT(jobsLog, ::testing::Not(HasSubstr("[ERRORE]")));
    EXPECT_THAT(jobsLog, ::testing::Not(HasSubstr("[AVVISO]")));
    // SIGTERM must end the spooler with exit status 0.
    spooler.signal(SIGTERM);
    EXPECT_EQ(spooler.wait(), 0);
    // Every job was taken and removed; nothing went to C:\SPOOL\ERR.
    EXPECT_FALSE(fs::exists(m_root / "drive_c/SPOOL/ERR"));
    for (const auto& entry : fs::directory_iterator(m_root / "drive_c/SPOOL"))
        EXPECT_FALSE(entry.path().extension() == ".TMP") << entry.path();
}

TEST_F(ExamplesTest, TheCommandsOfTheProtocolPageAreThoseOfTheExamples)
{
    const std::string page = contentOf(kDocs / "protocol.md");
    std::string jobs;
    for (const char* job : {"invoice/job.dat", "delivery-note/job.dat", "fax/job.dat"})
        jobs += contentOf(kExamples / job);

    // Every "<A9>...<A9>" of the page, with the frame byte in place of its name.
    const std::regex command("`(<A9>[^`]*<A9>)`");
    int shown = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), command);
         it != std::sregex_iterator(); ++it, ++shown) {
        // The text "<A9>" becomes the single byte 0xA9, so the span can be searched in the raw job
        // bytes.
        const std::string bytes = std::regex_replace((*it)[1].str(), std::regex("<A9>"), "\xA9");
        EXPECT_THAT(jobs, HasSubstr(bytes)) << (*it)[1];
    }
    // Guards against a page with no matching spans passing without checking anything.
    EXPECT_GT(shown, 0);

    // Every example file the page links to is there.
    const std::regex link("\\]\\(\\.\\./(examples/[^)]*)\\)");
    // Matches Markdown links of the form "](../examples/...)"; each captured path is resolved from
    // the folder holding examples/, mirroring the "../" of the page.
    for (auto it = std::sregex_iterator(page.begin(), page.end(), link);
         it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(fs::exists(kExamples / ".." / (*it)[1].str())) << (*it)[1];
}

} // namespace
} // namespace spoolar::test
