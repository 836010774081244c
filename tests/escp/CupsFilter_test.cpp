// The CUPS side of the ESC/P emulation: the filter's arguments, the filter run as CUPS runs it,
// and a "Spoolar ESC/P" queue of a private cupsd that turns an ESC/P job sent with lp into a
// PDF at its file device; then "spoolar --convert - --emulation escp --printer" on a queue.
#include "app/EscpFilter.h"
#include "platform/WindowlessPlatform.h"
#include "support/CupsServer.h"
#include "support/EngineFixture.h"
#include "support/FixtureRequired.h"

#include <regex>

namespace spoolar::test {
namespace {

namespace fs = std::filesystem;

TEST(EscpFilterArguments, PaperAndCodeTableComeFromTheJobElseFromThePpd)
{
    const std::string ppd = "*PPD-Adobe: \"4.3\"\n*DefaultPageSize: A4\n"
                            "*DefaultSpoolarCodePage: CP858\n";
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        std::string ppd;
        std::string paper;
        int codePage;
        int copies;
        std::string file;
    };
    const Case cases[] = {
        {"no PPD, no options", {"1", "u", "t", "1", ""}, "", "letter", 850, 1, "-"},
        {"PPD defaults", {"1", "u", "t", "2", "", "/spool/d1"}, ppd, "a4", 858, 2, "/spool/d1"},
        {"job options over the PPD",
         {"1", "u", "t", "1", "PageSize=FanFoldGerman SpoolarCodePage=CP437"},
         ppd,
         "12",
         437,
         1,
         "-"},
        {"IPP media name",
         {"1", "u", "t", "1", "media=na_letter_8.5x11in"},
         ppd,
         "letter",
         858,
         1,
         "-"},
        {"unknown values keep the defaults",
         {"1", "u", "t", "1", "media=Tabloid SpoolarCodePage=CP1252"},
         ppd,
         "a4",
         858,
         1,
         "-"},
    };
    for (const Case& c : cases) {
        const ParsedEscpFilterJob parsed = parseEscpFilterArguments(c.args, c.ppd);
        ASSERT_TRUE(parsed.job) << c.name << ": " << parsed.error;
        EXPECT_EQ(parsed.job->paper, c.paper) << c.name;
        EXPECT_EQ(parsed.job->codePage, c.codePage) << c.name;
        EXPECT_EQ(parsed.job->copies, c.copies) << c.name;
        EXPECT_EQ(parsed.job->file, c.file) << c.name;
        EXPECT_EQ(parsed.job->title, "t") << c.name;
    }
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"1", "u", "t", "1"},
                                                  {"1", "u", "t", "x", ""},
                                                  {"1", "u", "t", "0", ""},
                                                  {"1", "u", "t", "1", "", "f", "extra"}})
        EXPECT_FALSE(parseEscpFilterArguments(wrong, ppd).job) << wrong.size();
}

int pageCount(const fs::path& pdf)
{
    const std::string info = capture("pdfinfo " + quoted(pdf) + " 2>/dev/null");
    std::smatch m;
    if (std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")))
        return std::stoi(m[1]);
    return -1;
}

class EscpFilterProgram : public ::testing::Test
{
protected:
    EscpFilterProgram() : m_root(makeTempDir("escp-filter"))
    {
        fs::create_directories(m_root / "tmp");
    }
    ~EscpFilterProgram() override
    {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    // Exit status of the filter run as CUPS runs it, standard output into out.pdf.
    int filter(const std::string& arguments)
    {
        const std::string line = "cd " + quoted(m_root) + " && TMPDIR=" + quoted(m_root / "tmp") +
                                 " PPD= " + SPOOLAR_ESCP_FILTER + " " + arguments +
                                 " > out.pdf 2> err.txt";
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path m_root;
};

TEST_F(EscpFilterProgram, WritesThePdfOnStandardOutputWithItsCopiesAndLeavesNothingBehind)
{
    std::ofstream(m_root / "job.prn", std::ios::binary) << "\x1B@\x1B"
                                                           "EFattura 12\x1B"
                                                           "F\r\nTotale \xD5 9,90\r\n\x0C";
    ASSERT_EQ(filter("7 mario FATTURA 2 'SpoolarCodePage=CP858 media=A4' job.prn"), 0)
        << CupsServer::readFile((m_root / "err.txt").string());
    const fs::path pdf = m_root / "out.pdf";
    expectCleanPdf(pdf);
    EXPECT_EQ(pageCount(pdf), 2); // one page, two copies
    const std::string text = capture("pdftotext -enc UTF-8 " + quoted(pdf) + " -");
    EXPECT_NE(text.find("Fattura 12"), std::string::npos) << text;
    EXPECT_NE(text.find("Totale € 9,90"), std::string::npos) << text;
    EXPECT_NE(capture("pdfinfo " + quoted(pdf)).find("(A4)"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(m_root / "tmp"));

    // Standard input, as CUPS gives a job that comes through a pipe.
    ASSERT_EQ(filter("8 mario STDIN 1 '' < job.prn"), 0);
    EXPECT_EQ(pageCount(pdf), 1);
}

TEST_F(EscpFilterProgram, AJobThatCannotBeReadIsAnErrorForCups)
{
    EXPECT_NE(filter("9 mario MANCA 1 '' manca.prn"), 0);
    const std::string err = CupsServer::readFile((m_root / "err.txt").string());
    EXPECT_NE(err.find("ERROR: "), std::string::npos) << err;
    EXPECT_EQ(fs::file_size(m_root / "out.pdf"), 0u);
    EXPECT_NE(filter("9 mario"), 0);
    EXPECT_NE(CupsServer::readFile((m_root / "err.txt").string()).find("ERROR: "),
              std::string::npos);
}

// A private cupsd with the MIME type of ESC/P jobs and a "Spoolar ESC/P" queue on a file device.
// The queue's PPD is the installed one, with the filter named by its path in this build.
class EscpCupsQueue : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = CupsServer::start();
        if (!s_server->running())
            return;
        // cupsd reads the types and conversions of its ServerRoot when it starts.
        const fs::path data(SPOOLAR_DATA);
        std::error_code ec;
        for (const char* name : {"spoolar-escp.types", "spoolar-escp.convs"})
            fs::copy_file(data / "cups" / name, fs::path(s_server->dir()) / "root" / name, ec);
        s_server->shutDown();
        if (ec || !s_server->startAgain())
            return;
        std::string ppd = CupsServer::readFile((data / "cups" / "spoolar-escp.ppd").string());
        ppd = std::regex_replace(ppd, std::regex(" spoolar-escp-filter\""),
                                 std::string(" ") + SPOOLAR_ESCP_FILTER + "\"");
        s_ready = s_server->addQueueWithPpd("Spoolar_ESCP", ppd) &&
                  s_server->addQueue("Ufficio_PDF", CupsServer::Queue::Pdf);
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        SPOOLAR_REQUIRE_FIXTURE(s_server && s_server->running(),
                                s_server ? s_server->skipReason() : "no server");
        ASSERT_TRUE(s_ready) << s_server->lastOutput() << s_server->errorLog();
        m_root = makeTempDir("escp-cups");
        // Filters run as lp: the job file must be readable to cupsd only, but the folder of
        // the outputs is the server's own.
        ::chmod(m_root.c_str(), 0755);
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!m_root.empty())
            fs::remove_all(m_root, ec);
    }

    // Sends the file with lp and the given options; the text of the PDF the device received.
    std::string print(const std::string& queue, const std::string& lpOptions, const fs::path& job)
    {
        std::error_code ec;
        fs::remove(s_server->outputPath(queue), ec);
        std::vector<std::string> args = {"lp", "-d", queue};
        if (!lpOptions.empty())
            args.insert(args.end(), {"-o", lpOptions});
        args.push_back(job.string());
        const auto sent = CupsServer::run(args);
        EXPECT_EQ(sent.exitCode, 0) << sent.output;
        EXPECT_TRUE(s_server->waitForJobs());
        const std::string out = s_server->output(queue);
        if (out.rfind("%PDF-", 0) != 0)
            return "not a PDF: " + out.substr(0, 40) + "\n" + s_server->errorLog();
        const fs::path pdf = m_root / "received.pdf";
        std::ofstream(pdf, std::ios::binary) << out;
        expectCleanPdf(pdf);
        return capture("pdftotext -enc UTF-8 -layout " + quoted(pdf) + " -");
    }

    static inline std::unique_ptr<CupsServer> s_server;
    static inline bool s_ready = false;
    fs::path m_root;
};

TEST_F(EscpCupsQueue, AnEscpJobSentWithLpArrivesAsAPdfWithItsText)
{
    const fs::path job = m_root / "bolla.prn";
    // Reset, bold, a NUL parameter, a tab list, a line spacing whose parameter is a form feed.
    using namespace std::string_literals;
    std::ofstream(job, std::ios::binary) << "\x1B@\x1B"
                                            "EBolla n. 45\x1B"
                                            "F\r\n\x1Bx\x00\x1B"
                                            "D\x0A\x00"
                                            "Articolo\tViti\r\n\x1B"
                                            "3\x0C"
                                            "Totale 30,00\r\n\x0C"s;
    // Raw, typed by cupsd (a file that starts with ESC @), and the ESC/P type by name.
    for (const std::string& options : {std::string("raw"), std::string(),
                                       std::string("document-format=application/vnd.epson.escp")}) {
        const std::string text = print("Spoolar_ESCP", options, job);
        for (const char* expected : {"Bolla n. 45", "Articolo", "Viti", "Totale 30,00"})
            EXPECT_NE(text.find(expected), std::string::npos) << options << ": " << text;
        EXPECT_EQ(text.find('\x1B'), std::string::npos) << options;
        EXPECT_EQ(text.find('@'), std::string::npos) << options << ": " << text;
    }
    // Copies are the filter's: two copies of the one-page job make two pages.
    std::error_code ec;
    fs::remove(s_server->outputPath("Spoolar_ESCP"), ec);
    const auto sent = CupsServer::run({"lp", "-d", "Spoolar_ESCP", "-n", "2", job.string()});
    ASSERT_EQ(sent.exitCode, 0) << sent.output;
    ASSERT_TRUE(s_server->waitForJobs());
    const fs::path copies = m_root / "copies.pdf";
    std::ofstream(copies, std::ios::binary) << s_server->output("Spoolar_ESCP");
    EXPECT_EQ(pageCount(copies), 2);
}

TEST_F(EscpCupsQueue, TheConvertCommandPrintsStandardInputOnAQueue)
{
    std::ofstream(m_root / "job.prn", std::ios::binary) << "\x1B@Ordine 77\x1BJ\x0C"
                                                           "Consegna domani\r\n\x0C";
    std::error_code ec;
    fs::remove(s_server->outputPath("Ufficio_PDF"), ec);
    const std::string out = capture(
        "cd " + quoted(m_root) + " && SPOOLAR_DRIVE_C=" + quoted(m_root / "c") +
        " SPOOLAR_HOME=" + quoted(m_root) + " TMPDIR=" + quoted(m_root) +
        " QT_QPA_PLATFORM=" + std::string(spoolar::kWindowlessPlatform) + " " + SPOOLAR_BINARY +
        " --convert - --emulation escp --printer Ufficio_PDF < job.prn 2>&1; echo exit=$?");
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
    ASSERT_TRUE(s_server->waitForJobs());
    const fs::path pdf = m_root / "printed.pdf";
    std::ofstream(pdf, std::ios::binary) << s_server->output("Ufficio_PDF");
    const std::string text = capture("pdftotext -layout " + quoted(pdf) + " -");
    EXPECT_NE(text.find("Ordine 77"), std::string::npos) << text << out;
    EXPECT_NE(text.find("Consegna domani"), std::string::npos) << text;
    // ESC J's parameter is a form feed byte: one page, not two.
    EXPECT_EQ(pageCount(pdf), 1);
    // The job taken from standard input does not stay behind in the temporary folder.
    for (const auto& entry : fs::directory_iterator(m_root))
        EXPECT_EQ(entry.path().filename().string().find("spoolar-escp-"), std::string::npos);
}

} // namespace
} // namespace spoolar::test
