// The printer target, raw pass-through and the printer list against a private CUPS.
#include "app/PrinterTable.h"
#include "platform/CupsSpooler.h"
#include "platform/Spooler.h"
#include "platform/WindowlessPlatform.h"
#include "support/CupsServer.h"
#include "support/EngineFixture.h"
#include "support/FixtureRequired.h"

#include <sstream>

namespace spoolar::test {
namespace {

class PrinterOutput : public EngineFixture
{
protected:
    static void SetUpTestSuite()
    {
        // One CUPS server serves the whole suite. When it cannot start, SetUp skips each test with
        // its reason.
        s_server = CupsServer::start();
        if (!s_server->running())
            return;
        // Two queues carry a user name as their comment and one has none. Ufficio_PDF is the
        // default the command line falls back to. A failure is kept in s_setupError, so each test
        // reports the lpadmin output.
        const bool added = s_server->addQueue("Ufficio_PDF", CupsServer::Queue::Pdf, "UFFICIO") &&
                           s_server->addQueue("Bolle_Testo", CupsServer::Queue::Text, "BOLLE") &&
                           s_server->addQueue("Senza_Nome", CupsServer::Queue::PostScript) &&
                           s_server->setDefault("Ufficio_PDF");
        if (!added)
            s_setupError = "lpadmin failed: " + s_server->lastOutput();
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        SPOOLAR_REQUIRE_FIXTURE(s_server->running(), s_server->skipReason());
        ASSERT_EQ(s_setupError, "");
        // Each test gets a new printer list, refreshed so it sees the queues as they are now,
        // including ones a test adds.
        m_printers = std::make_unique<PrinterObject>(m_spooler);
        m_printers->refresh();
    }

    EngineHost printerHost()
    {
        // This is the fixture's host with its printer cleared and the test's printer list in its
        // place.
        EngineHost h = host();
        h.printer = nullptr;
        h.printers = m_printers.get();
        return h;
    }

    std::string pdfText(const std::string& queue)
    {
        const auto file = m_root / "out.pdf";
        // The server's captured output for the queue is written as a PDF. The result is pdfinfo's
        // Pages line followed by the page text, so tests search both in one string.
        std::ofstream(file, std::ios::binary) << s_server->output(queue);
        return capture("pdfinfo " + quoted(file) + " | grep Pages; pdftotext " + quoted(file) +
                       " -");
    }

    static inline std::unique_ptr<CupsServer> s_server;
    static inline std::string s_setupError;
    CupsSpooler m_spooler;
    std::unique_ptr<PrinterObject> m_printers;
};

TEST_F(PrinterOutput, DirectJobIsOneDocumentOfAllItsPages)
{
    // The lower-case name still selects Ufficio_PDF. The engine's scope ends before the wait, so
    // waitForJobs covers what it sent.
    m_printers->selectByName("ufficio_pdf");
    m_host = std::make_unique<EngineHost>(printerHost());
    {
        TPrnDos engine(*m_host, {.title = "FATTURA", .fontPercent = &m_percent});
        ASSERT_TRUE(engine.RunJob(writeJob("PAGINA UNO\x0C"
                                           "PAGINA DUE\x0C"
                                           "PAGINA TRE")));
    }
    ASSERT_TRUE(s_server->waitForJobs());
    const std::string text = pdfText("Ufficio_PDF");
    EXPECT_NE(text.find("Pages:           3"), std::string::npos) << text;
    // Page order: the first page's text comes before the third's.
    const auto one = text.find("PAGINA UNO");
    const auto three = text.find("PAGINA TRE");
    ASSERT_NE(one, std::string::npos) << text;
    ASSERT_NE(three, std::string::npos) << text;
    EXPECT_LT(one, three);
}

TEST_F(PrinterOutput, JobWithAPageListReachesNoPrinter)
{
    std::error_code ec;
    // A stale output from an earlier test is removed first, so the absence check below concerns
    // this job. The error code keeps a missing file from throwing.
    std::filesystem::remove(s_server->outputPath("Ufficio_PDF"), ec);
    m_printers->selectByName("Ufficio_PDF");
    m_host = std::make_unique<EngineHost>(printerHost());
    TPageList pages;
    {
        TPrnDos engine(*m_host, {.title = "T", .fontPercent = &m_percent, .pages = &pages});
        ASSERT_TRUE(engine.RunJob(writeJob("a\x0C"
                                           "b\x0C"
                                           "c")));
    }
    // The three pages go to the list, and nothing reaches the queue.
    EXPECT_EQ(pages.size(), 3u);
    ASSERT_TRUE(s_server->waitForJobs());
    EXPECT_FALSE(std::filesystem::exists(s_server->outputPath("Ufficio_PDF")));
}

TEST_F(PrinterOutput, PassThroughSendsEveryCopyInOneDocument)
{
    m_printers->selectByName("Bolle_Testo");
    m_printers->device().setCopies(2);
    m_host = std::make_unique<EngineHost>(printerHost());
    // The length is given because the text holds a NUL, which would end a string built from a
    // plain C string: 4 + 1 + 8 + 2 = 15 characters.
    const std::string job = "riga 1\r\nriga 2\r\n" + std::string("dopo\0nascosto\r\n", 15) +
                            std::string(1500, 'x') + "\r\nfine";
    {
        TPrnDos engine(*m_host, {.title = "BOLLA", .fontPercent = &m_percent});
        engine.PassThrough(writeJob(job));
    }
    ASSERT_TRUE(s_server->waitForJobs());
    // LF line ends, nothing after a NUL in its piece, long lines cut into pieces but all sent.
    const std::string once = "riga 1\nriga 2\ndopo" + std::string(1500, 'x') + "\nfine";
    // Both copies arrive as one output, the expected text twice, with the NUL's piece cut after
    // "dopo" along with its line end. The copy count set before stays at 2.
    EXPECT_EQ(s_server->output("Bolle_Testo"), once + once);
    EXPECT_EQ(m_printers->device().copies(), 2);
}

TEST_F(PrinterOutput, PrinterListNamesTheNamedPrintersAndThePdfTarget)
{
    // Index -1 selects no printer; the final check expects the list to put it back.
    m_printers->setPrinterIndex(-1);
    m_host = std::make_unique<EngineHost>(printerHost());
    {
        TPrnDos engine(*m_host, {.fontPercent = &m_percent});
        engine.WritePrinterList();
    }
    std::ifstream in(spool("PRINTERS.LST"), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::istringstream split(content);
    for (std::string line; std::getline(split, line);) {
        ASSERT_FALSE(line.empty());
        // Each record ends in CR LF and is 104 characters wide; the line end is stripped before
        // the width check.
        ASSERT_EQ(line.back(), '\r') << "lines end with CR LF";
        line.pop_back();
        EXPECT_EQ(line.size(), 104u) << line;
        lines.push_back(line);
    }
    // Only the two named queues and the PDF target are listed, not the unnamed queue. The user
    // name is padded to 20 from column 0, the queue name starts at column 20, the kind T or G sits
    // at 79, and 24 digits follow from 80.
    ASSERT_EQ(lines.size(), 3u) << content;
    EXPECT_EQ(lines[0].substr(0, 20), std::string("BOLLE") + std::string(15, ' '));
    EXPECT_EQ(lines[0].substr(20, 11), "Bolle_Testo");
    EXPECT_EQ(lines[0][79], 'T');
    EXPECT_EQ(lines[1].substr(0, 7), "UFFICIO");
    EXPECT_EQ(lines[1][79], 'G');
    EXPECT_EQ(lines[2].substr(0, 32), "PDF Embedded        PDF Embedded");
    EXPECT_EQ(lines[2][79], 'G');
    // A4 portrait at 600 dpi in pica: lines of 113 dots in the printable height.
    for (const std::string& line : lines) {
        for (std::size_t i = 80; i < 104; ++i)
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[i]))) << line;
        EXPECT_GT(std::stoi(line.substr(80, 3)), 50) << line;
    }
    // The printer selected before is selected again.
    EXPECT_EQ(m_printers->printerIndex(), -1);
}

TEST_F(PrinterOutput, PrinterTableShowsEveryPrinterAndWhetherAllAreNamed)
{
    // There are four rows: the PDF row first, then each queue. The unnamed queue keeps allNamed
    // false, and building the table shows no prompt.
    const PrinterTable::Build table = PrinterTable::build(*m_printers, m_prompts);
    ASSERT_EQ(table.rows.size(), 4u);
    EXPECT_EQ(table.rows[0], PrinterTable::pdfRow());
    EXPECT_EQ(table.rows[1].model, "Bolle_Testo");
    EXPECT_EQ(table.rows[1].userName, "BOLLE");
    EXPECT_EQ(table.rows[1].kind, "T");
    EXPECT_EQ(table.rows[2].userName, "");
    EXPECT_EQ(table.rows[2].kind, "G");
    EXPECT_NE(table.rows[2].port.find("file:"), std::string::npos);
    EXPECT_FALSE(table.allNamed);
    EXPECT_TRUE(m_prompts.shown().empty());
}

TEST_F(PrinterOutput, NamingAPrinterAndItsRefusal)
{
    int restarts = 0;
    const auto restart = [&] { ++restarts; };
    // A name is stored as the queue's comment; an empty name clears it.
    EXPECT_EQ(setPrinterUserName(m_spooler, m_prompts, "Senza_Nome", "NUOVA", restart),
              NamingResult::Named);
    EXPECT_EQ(m_spooler.printerInfo("Senza_Nome")->comment, "NUOVA");
    EXPECT_EQ(setPrinterUserName(m_spooler, m_prompts, "Senza_Nome", "", restart),
              NamingResult::Named);
    EXPECT_EQ(m_spooler.printerInfo("Senza_Nome")->comment, "");

    // A refusal (here: a queue that does not exist) offers the restart with the rights needed.
    m_prompts.setNextAnswer(PromptAnswer::Cancel);
    EXPECT_EQ(setPrinterUserName(m_spooler, m_prompts, "Non_Esiste", "X", restart),
              NamingResult::Refused);
    ASSERT_EQ(m_prompts.shown().size(), 1u);
    EXPECT_EQ(m_prompts.shown()[0].kind, PromptKind::Warning);
    EXPECT_EQ(m_prompts.shown()[0].buttons, PromptButtons::OkCancel);
    EXPECT_EQ(m_prompts.shown()[0].text.rfind("L'assegnazione del nome alla stampante", 0), 0u);
    m_prompts.setNextAnswer(PromptAnswer::Ok);
    // Answering Ok asks for a restart and calls restart once; Cancel before gave Refused without
    // calling it.
    EXPECT_EQ(setPrinterUserName(m_spooler, m_prompts, "Non_Esiste", "X", restart),
              NamingResult::RestartRequested);
    EXPECT_EQ(restarts, 1);
}

TEST_F(PrinterOutput, CommandLinePrintsOnTheNamedOrTheDefaultPrinter)
{
    writeJob("UNO\x0C"
             "DUE",
             "cli.dat");
    // Drive C and home point into the test root, and the windowless platform lets the binary run
    // without a display.
    const std::string env = "SPOOLAR_DRIVE_C=" + quoted(m_root / "drive_c") +
                            " SPOOLAR_HOME=" + quoted(m_root / "home") +
                            " QT_QPA_PLATFORM=" + std::string(spoolar::kWindowlessPlatform) + " ";
    const std::string codes =
        " --control-codes " + quoted(std::filesystem::path(SPOOLAR_FIXTURES) / "PRNCONTR.COD");
    std::error_code ec;
    std::filesystem::remove(s_server->outputPath("Ufficio_PDF"), ec);
    // An unknown printer name prints on the default printer.
    std::string out = capture(env + SPOOLAR_BINARY + " --convert " + quoted(m_root / "cli.dat") +
                              " --printer NESSUNA --copies 2 --collate" + codes + " 2>&1");
    EXPECT_NE(out.find("Ufficio_PDF"), std::string::npos) << out;
    ASSERT_TRUE(s_server->waitForJobs());
    const std::string text = pdfText("Ufficio_PDF");
    EXPECT_NE(text.find("Pages:           4"), std::string::npos) << text; // 2 pages x 2 copies

    // The printer list from the command line writes PRINTERS.LST and caches the table in the home
    // folder, PDF row first.
    out = capture(env + SPOOLAR_BINARY + " --printer-list 2>&1");
    EXPECT_NE(out.find("PDF Embedded"), std::string::npos) << out;
    EXPECT_NE(out.find("Bolle_Testo"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(spool("PRINTERS.LST")));
    const auto cache = PrinterTable::loadCache(m_root / "home" / "spoolar.grd");
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->front(), PrinterTable::pdfRow());
}

TEST_F(PrinterOutput, StoppedOrRefusingQueueIsNotGivenTheJob)
{
    ASSERT_TRUE(s_server->addQueue("Ferma", CupsServer::Queue::PostScript, "FERMA"));
    // A disabled queue and a queue refusing jobs both make selectForJob throw; once enabled again,
    // the queue is accepted.
    ASSERT_EQ(CupsServer::run({"cupsdisable", "Ferma"}).exitCode, 0);
    m_printers->refresh();
    EXPECT_THROW(m_printers->selectForJob("Ferma"), PrinterError);
    ASSERT_TRUE(s_server->enable("Ferma"));
    EXPECT_NO_THROW(m_printers->selectForJob("Ferma"));
    ASSERT_TRUE(s_server->reject("Ferma"));
    EXPECT_THROW(m_printers->selectForJob("Ferma"), PrinterError);

    writeJob("x", "ferma.dat");
    const std::string out =
        capture("SPOOLAR_DRIVE_C=" + quoted(m_root / "drive_c") + " QT_QPA_PLATFORM=" +
                std::string(spoolar::kWindowlessPlatform) + " " + SPOOLAR_BINARY + " --convert " +
                quoted(m_root / "ferma.dat") + " --printer Ferma 2>&1; echo exit=$?");
    // The command line reports the refused queue as not installed and exits with 1.
    EXPECT_NE(out.find("La stampante Ferma non risulta installata"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=1"), std::string::npos) << out;
    // Removing the queue keeps the printer table's four-row count true for tests run afterwards.
    ASSERT_TRUE(s_server->removeQueue("Ferma"));
}

TEST(PrinterOutputWithoutServer, CommandLineReportsThePrinterAndEnds)
{
    const auto dir = makeTempDir("nocups");
    std::ofstream(dir / "j.dat") << "x";
    const auto started = std::chrono::steady_clock::now();
    // CUPS_SERVER names a socket that does not exist, so no server answers. The run must still
    // report the printer and end within 30 seconds.
    const std::string out = capture(
        "CUPS_SERVER=" + (dir / "none.sock").string() + " SPOOLAR_DRIVE_C=" + quoted(dir / "c") +
        " QT_QPA_PLATFORM=" + std::string(spoolar::kWindowlessPlatform) + " " + SPOOLAR_BINARY +
        " --convert " + quoted(dir / "j.dat") + " --printer Qualsiasi 2>&1; echo exit=$?");
    EXPECT_NE(out.find("La stampante Qualsiasi non risulta installata"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=1"), std::string::npos) << out;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace spoolar::test
