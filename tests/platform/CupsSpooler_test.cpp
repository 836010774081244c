/*
 * Tests printer selection and the CUPS spooler, in three groups. PrinterObject's selection rules
 * run over FakeSpooler, an in-memory ISpooler with no CUPS at all. CupsSpooler is then driven
 * against one private cupsd, started once per suite and shared by every test of CupsSpoolerTest;
 * the output of its queues is checked with poppler tools and raw IPP requests. Tests that add a
 * queue or change a default put it back, so later tests find the suite's four queues as they were
 * set up. A last group points libcups at a socket where no scheduler listens and checks that every
 * call fails at once.
 */
#include "platform/CupsPrinterDevice.h"
#include "platform/CupsSpooler.h"
#include "platform/Spooler.h"
#include "support/CupsServer.h"

#include "platform/CupsLibrary.h"
#include "support/FixtureRequired.h"
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace spoolar;
using spoolar::test::CupsServer;

namespace {

// ---------------------------------------------------------------------------------------------
// PrinterObject over a spooler of our own: selection rules without any CUPS.

class FakeSpooler : public ISpooler
{
public:
    // Queue names in the order printerNames() gives them; PrinterObject indexes into this list.
    std::vector<std::string> names;
    // Left empty, this stands for a spooler that has no default queue.
    std::optional<std::string> defaultName;
    // Names for which openDevice returns nullptr, so a test can make one queue fail to open.
    std::vector<std::string> unopenable;
    // Each name openDevice handed a device for, in call order; a test reads it to count opens.
    std::vector<std::string> opened;

    std::vector<std::string> printerNames() override { return names; }
    std::optional<std::string> defaultPrinter() override { return defaultName; }
    std::optional<PrinterInfo> printerInfo(std::string_view) override { return std::nullopt; }
    bool setComment(std::string_view, std::string_view) override { return false; }
    bool supportsCollate(std::string_view) override { return false; }
    bool setDefaultCollate(std::string_view, bool) override { return false; }
    bool readyForJobs(std::string_view) override { return true; }
    std::unique_ptr<IRawDocument> startRawDocument(std::string_view, std::string_view) override
    {
        return nullptr;
    }
    // A name found in unopenable yields nullptr and is not recorded; any other name is recorded
    // and gets a VirtualPrinter of that name, whether or not it is in names.
    std::unique_ptr<IPrinterDevice> openDevice(std::string_view name) override
    {
        for (const std::string& u : unopenable) {
            if (u == name)
                return nullptr;
        }
        opened.emplace_back(name);
        return std::make_unique<VirtualPrinter>(std::string(name));
    }
};

TEST(PrinterObject, SelectsByIndexAndDefault)
{
    FakeSpooler spooler;
    spooler.names = {"Epson LX", "HP LaserJet", "PDF"};
    spooler.defaultName = "HP LaserJet";
    PrinterObject printers(spooler);
    EXPECT_EQ(printers.refresh(), spooler.names);

    // Index 2 is the third name, "PDF"; an index of -1 then means the spooler's default queue
    // rather than a list position.
    printers.setPrinterIndex(2);
    EXPECT_EQ(printers.printerIndex(), 2);
    EXPECT_EQ(printers.currentName(), "PDF");
    EXPECT_EQ(printers.device().name(), "PDF");

    printers.setPrinterIndex(-1);
    EXPECT_EQ(printers.printerIndex(), -1);
    EXPECT_EQ(printers.currentName(), "HP LaserJet");
    EXPECT_EQ(printers.device().name(), "HP LaserJet");
}

TEST(PrinterObject, FailedSelectionThrowsAndKeepsThePreviousPrinter)
{
    FakeSpooler spooler;
    spooler.names = {"A", "B"};
    spooler.defaultName = "A";
    spooler.unopenable = {"B"};
    PrinterObject printers(spooler);
    printers.refresh();
    printers.setPrinterIndex(0);

    // Index 1 names the unopenable queue, 2 is one past the end of the list and -2 is below -1;
    // each must throw and leave queue 0 selected with its device.
    for (int index : {1, 2, -2}) {
        EXPECT_THROW(printers.setPrinterIndex(index), PrinterError) << index;
        EXPECT_EQ(printers.printerIndex(), 0) << index;
        EXPECT_EQ(printers.device().name(), "A") << index;
    }
}

TEST(PrinterObject, SelectByNameIgnoresCaseAndFallsBackToTheDefault)
{
    FakeSpooler spooler;
    spooler.names = {"Epson LX", "HP LaserJet"};
    spooler.defaultName = "HP LaserJet";
    PrinterObject printers(spooler);

    // The match ignores case, and the current name takes the list's own spelling.
    printers.selectByName("EPSON lx");
    EXPECT_EQ(printers.printerIndex(), 0);
    EXPECT_EQ(printers.currentName(), "Epson LX");

    // An unknown name does not throw here: it falls back to the default, shown as index -1.
    printers.selectByName("Not installed");
    EXPECT_EQ(printers.printerIndex(), -1);
    EXPECT_EQ(printers.currentName(), "HP LaserJet");
}

TEST(PrinterObject, WithoutPrintersNothingCanBeSelected)
{
    FakeSpooler spooler;
    PrinterObject printers(spooler);
    // With no queues at all, even the fallback fails, and the error text is the user-facing
    // message.
    try {
        printers.selectByName("Epson");
        FAIL() << "no exception";
    } catch (const PrinterError& e) {
        EXPECT_STREQ(e.what(), "Nessuna stampante definita!");
    }
    EXPECT_THROW(printers.device(), PrinterError);
    EXPECT_EQ(printers.currentName(), "");
}

TEST(PrinterObject, DeviceSelectsTheDefaultPrinterOnFirstUse)
{
    FakeSpooler spooler;
    spooler.names = {"A", "B"};
    spooler.defaultName = "B";
    PrinterObject printers(spooler);
    // device() with nothing selected opens the default queue but leaves the index at -1.
    EXPECT_EQ(printers.device().name(), "B");
    EXPECT_EQ(printers.printerIndex(), -1);
    EXPECT_EQ(spooler.opened, std::vector<std::string>{"B"});
    // The same device stays selected: no second open.
    printers.device();
    EXPECT_EQ(spooler.opened.size(), 1u);

    // The same spooler now has no default, so a fresh PrinterObject has nothing to open on first
    // use.
    spooler.defaultName.reset();
    PrinterObject noDefault(spooler);
    EXPECT_THROW(noDefault.device(), PrinterError);
}

TEST(TextOnlyDriver, CupsGenericTextDriversCountAsTextOnly)
{
    struct Case
    {
        const char* driver;
        bool textOnly;
    };
    // Only a name that begins with the generic text-only wording counts; case differs between the
    // second and third rows and both pass, while the last row holds the words but not at the
    // start.
    for (const Case& c :
         {Case{"Generic / Text Only", true},       // Windows, raw queues
          Case{"Generic Text-Only Printer", true}, // cups-filters textonly.ppd
          Case{"Generic text-only printer", true}, // older spelling
          Case{"Generic PDF Printer", false}, Case{"Generic PostScript Printer", false},
          Case{"HP Text-Only Printer Generic", false}}) // must begin with it
        EXPECT_EQ(isTextOnlyDriver(c.driver), c.textOnly) << c.driver;
}

// ---------------------------------------------------------------------------------------------
// The CUPS spooler against a private cupsd.

// One page with a line of text, recorded as the engine records it at 600 dpi.
TMetafile textPage(const std::string& text)
{
    // A portrait page of 4960 by 7016 dots at 600 dpi horizontally and vertically, the size the
    // engine records.
    TMetafile page(4960, 7016, 600, 600);
    TMetafileCanvas canvas(page);
    LogFont font;
    font.family = "Courier New";
    // Negative height selects the character height rather than the cell height, in the usual
    // LOGFONT manner.
    font.height = -100;
    canvas.setFont(font);
    canvas.textOut(600, 600, text);
    return page;
}

std::string pdfText(const std::string& path)
{
    return CupsServer::run({"pdftotext", "-layout", path, "-"}).output;
}

// Reads the page count from pdfinfo; -1 when the output has no "Pages:" line, as when the file is
// missing. The 6 skipped characters are the length of "Pages:".
int pdfPages(const std::string& path)
{
    const std::string info = CupsServer::run({"pdfinfo", path}).output;
    const auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The id of the newest job of a queue, completed or not; 0 when it has none.
int lastJobId(const std::string& queue)
{
    // cupsGetJobs2 allocates the array; it is freed with the same count whatever the loop found.
    cups_job_t* jobs = nullptr;
    const int count =
        libcups().cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    int id = 0;
    // Job ids grow with submission, so the largest id is the newest job, whether completed,
    // canceled or pending.
    for (int i = 0; i < count; ++i)
        id = std::max(id, jobs[i].id);
    libcups().cupsFreeJobs(count, jobs);
    return id;
}

// The attributes of the newest job of a queue.
std::map<std::string, std::string> lastJobAttributes(const std::string& queue)
{
    std::map<std::string, std::string> result;
    const int id = lastJobId(queue);
    // A queue with no jobs yields an empty map rather than a request for job 0.
    if (id == 0)
        return result;

    ipp_t* request = libcups().ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    // The job URI is built on localhost with port 0, the form httpAssembleURIf takes for the
    // default port.
    libcups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                               "/jobs/%d", id);
    libcups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    // Without the user cupsd hides the private values of the job, such as its name.
    libcups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name",
                           nullptr, libcups().cupsUser());
    ipp_t* response = libcups().cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    for (ipp_attribute_t* a = libcups().ippFirstAttribute(response); a;
         a = libcups().ippNextAttribute(response)) {
        // Attributes without a name, such as group separators in the response, are skipped.
        if (!libcups().ippGetName(a))
            continue;
        char value[1024];
        // Every value is kept as the text ippAttributeString makes of it, cut to 1023 bytes, so
        // tests compare strings such as "completed" and "3".
        libcups().ippAttributeString(a, value, sizeof value);
        result[libcups().ippGetName(a)] = value;
    }
    libcups().ippDelete(response);
    return result;
}

class CupsSpoolerTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite. If cupsd cannot start, setup stops here and SetUp skips each
    // test with the server's reason.
    static void SetUpTestSuite()
    {
        s_server = CupsServer::start();
        if (!s_server->running())
            return;
        // Added out of order: CUPS lists its queues by name.
        const bool added =
            s_server->addQueue("Zeta_Raw", CupsServer::Queue::NoPpd) &&
            s_server->addQueue("PDF", CupsServer::Queue::Pdf, "Stampante PDF") &&
            s_server->addQueue("Testo", CupsServer::Queue::Text, "Magazzino bolle") &&
            s_server->addQueue("alfa_ps", CupsServer::Queue::PostScript, "Ufficio contabilità") &&
            s_server->setDefault("PDF");
        // The && chain stops at the first lpadmin failure; the message is kept and every test's
        // SetUp asserts it empty, so a half-built set of queues fails loudly instead of skipping.
        if (!added)
            s_setupError = "lpadmin failed: " + s_server->lastOutput();
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        // The skip check comes first, so a missing server skips the test before the setup error is
        // read.
        SPOOLAR_REQUIRE_FIXTURE(s_server->running(), s_server->skipReason());
        ASSERT_EQ(s_setupError, "");
    }

    // Prints the pages through the printer object as the engine does.
    static void printPages(IPrinterDevice& device, int count, int copies)
    {
        // The title byte 0xB0 is in the ANSI code page; DocumentOfThreePagesIsOneJob expects it to
        // reach the job name as its two-byte UTF-8 form.
        device.setTitle("Fattura n\xB0 12");
        device.setCopies(copies);
        device.beginDoc();
        for (int i = 1; i <= count; ++i) {
            // Each page after the first needs newPage before drawPage; beginDoc already opens the
            // first.
            if (i > 1)
                device.newPage();
            device.drawPage(textPage("PAGINA " + std::to_string(i)));
        }
        device.endDoc();
    }

    // Shared by every test of the suite and reset in TearDownTestSuite, which stops the private
    // cupsd.
    static inline std::unique_ptr<CupsServer> s_server;
    static inline std::string s_setupError;
    // A fresh spooler per test, talking to the shared server.
    CupsSpooler m_spooler;
};

TEST_F(CupsSpoolerTest, ListsTheQueuesInCupsOrderAndTheDefault)
{
    // The queues were added Zeta_Raw, PDF, Testo, alfa_ps; the expected list is CUPS's
    // case-insensitive name order, not the order they were added in.
    EXPECT_EQ(m_spooler.printerNames(),
              (std::vector<std::string>{"alfa_ps", "PDF", "Testo", "Zeta_Raw"}));
    EXPECT_EQ(m_spooler.defaultPrinter(), "PDF");

    // The default is switched away and then back to PDF, because later tests rely on PDF being the
    // default.
    ASSERT_TRUE(s_server->setDefault("Testo"));
    EXPECT_EQ(m_spooler.defaultPrinter(), "Testo");
    ASSERT_TRUE(s_server->setDefault("PDF"));
}

TEST_F(CupsSpoolerTest, PrinterInfoGivesCommentDriverAndPort)
{
    struct Case
    {
        std::string queue;
        std::string comment;
        std::string driver;
    };
    // Comments come in the ANSI code page, as the Windows spooler gives them.
    for (const Case& c : std::vector<Case>{
             {"alfa_ps", "Ufficio contabilit\xE0", "Generic PostScript Printer"},
             {"PDF", "Stampante PDF", "Generic PDF Printer"},
             {"Testo", "Magazzino bolle", "Generic / Text Only"},
             {"Zeta_Raw", "", "Generic / Text Only"},
         }) {
        // The port is the file URI of the queue's output file in the private server's folder;
        // Zeta_Raw, with no PPD, still reports the generic text driver.
        const std::optional<PrinterInfo> info = m_spooler.printerInfo(c.queue);
        ASSERT_TRUE(info) << c.queue;
        EXPECT_EQ(info->name, c.queue);
        EXPECT_EQ(info->comment, c.comment) << c.queue;
        EXPECT_EQ(info->driver, c.driver) << c.queue;
        EXPECT_EQ(info->port, "file://" + s_server->outputPath(c.queue)) << c.queue;
    }
    // CUPS compares queue names without case; the answer has the queue's own spelling.
    ASSERT_TRUE(m_spooler.printerInfo("testo"));
    EXPECT_EQ(m_spooler.printerInfo("testo")->name, "Testo");
    // A missing name and the empty name both yield no info rather than a default queue.
    EXPECT_FALSE(m_spooler.printerInfo("Missing"));
    EXPECT_FALSE(m_spooler.printerInfo(""));
}

TEST_F(CupsSpoolerTest, PrinterObjectSelectsQueuesByNameWithoutCase)
{
    PrinterObject printers(m_spooler);
    printers.refresh();
    printers.selectByName("TESTO");
    // "TESTO" matches "Testo", third in CUPS order, so the index is 2.
    EXPECT_EQ(printers.printerIndex(), 2);
    EXPECT_EQ(printers.currentName(), "Testo");
    EXPECT_EQ(printers.device().name(), "Testo");

    printers.selectByName("Stampante che non c'e");
    EXPECT_EQ(printers.printerIndex(), -1);
    // The unknown name falls back to the suite's default queue, PDF.
    EXPECT_EQ(printers.device().name(), "PDF");
}

TEST_F(CupsSpoolerTest, QueueStatusTellsWhatTheQueueDoesWithAJob)
{
    ASSERT_TRUE(s_server->addQueue("Stato", CupsServer::Queue::Pdf));
    struct Case
    {
        const char* what;
        std::vector<std::string> command; // applied to the queue "Stato" first
        std::string queue;
        QueueState state;
        std::string reason; // a part of the scheduler's reason
    };
    // The cases run in order against the same queue. "ready" looks it up in lower case;
    // "rejecting" comes after the queue was disabled and never re-enabled, so a queue both stopped
    // and rejecting is reported as Refusing. An empty reason matches any text.
    const Case cases[] = {
        {"ready", {}, "stato", QueueState::Ready, ""},
        {"stopped",
         {"cupsdisable", "-r", "Carta inceppata", "Stato"},
         "Stato",
         QueueState::Stopped,
         "Carta inceppata"},
        {"rejecting",
         {"cupsreject", "-r", "Manutenzione", "Stato"},
         "Stato",
         QueueState::Refusing,
         "Manutenzione"},
        {"missing", {}, "Nessuna", QueueState::Missing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.command.empty()) {
            ASSERT_EQ(CupsServer::run(c.command).exitCode, 0);
        }
        const QueueStatus status = m_spooler.queueStatus(c.queue);
        EXPECT_EQ(status.state, c.state);
        EXPECT_NE(status.reason.find(c.reason), std::string::npos) << status.reason;
        // A missing queue has no name to report; the others give the queue's own spelling whatever
        // case was asked.
        if (c.state != QueueState::Missing) {
            EXPECT_EQ(status.name, "Stato");
        }
    }
    ASSERT_TRUE(s_server->removeQueue("Stato"));
}

TEST_F(CupsSpoolerTest, GenericTextOnlyDriverIsATextPrinterAndTakesRawBytes)
{
    // The driver comes from cups-filters, which may be absent; the test then skips instead of
    // failing.
    if (!s_server->addGenericTextOnlyQueue("Solo_Testo", "Banco"))
        GTEST_SKIP() << "no generic text-only driver here (cups-filters): "
                     << s_server->lastOutput();
    const std::optional<PrinterInfo> info = m_spooler.printerInfo("Solo_Testo");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->driver, "Generic Text-Only Printer");
    EXPECT_TRUE(isTextOnlyDriver(info->driver));

    const std::string bytes = "\x1b@BOLLA\x1b"
                              "E 7\n\x0c";
    std::unique_ptr<IRawDocument> doc = m_spooler.startRawDocument("Solo_Testo", "Bolla");
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->write(bytes));
    EXPECT_TRUE(doc->finish());
    // Waits until the server has no pending jobs, so the job's final state can be read.
    ASSERT_TRUE(s_server->waitForJobs());
    // No filter runs for raw bytes, and with no filter a file device gets nothing written here
    // (as for a queue without driver); a real device gets them from its backend.
    const auto job = lastJobAttributes("Solo_Testo");
    // Only the job's state and format are checked here, not the output file, for the reason given
    // above.
    EXPECT_EQ(job.at("job-state"), "completed");
    EXPECT_EQ(job.at("document-format-supplied"), "application/vnd.cups-raw")
        << s_server->errorLog();
    ASSERT_TRUE(s_server->removeQueue("Solo_Testo"));
}

TEST_F(CupsSpoolerTest, SetCommentAsAdministratorReadsBack)
{
    // The lower-case name must reach the "Testo" queue, and the byte 0x80 must come back
    // unchanged; the last call restores the comment the other tests expect.
    ASSERT_TRUE(m_spooler.setComment("testo", "Banco \x80 1"));
    EXPECT_EQ(m_spooler.printerInfo("Testo")->comment, "Banco \x80 1");
    ASSERT_TRUE(m_spooler.setComment("Testo", ""));
    EXPECT_EQ(m_spooler.printerInfo("Testo")->comment, "");
    ASSERT_TRUE(m_spooler.setComment("Testo", "Magazzino bolle"));

    // Modifying an unknown queue must not create it.
    EXPECT_FALSE(m_spooler.setComment("Nuova", "x"));
    EXPECT_FALSE(m_spooler.printerInfo("Nuova"));
}

TEST_F(CupsSpoolerTest, SetCommentIsRefusedToAnOrdinaryUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    // The child drops to uid and gid 65534 and reports through its exit code: 0 refused as
    // expected, 1 accepted, 2 could not read the queue, 3 could not change user.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // nobody: may print, may not administer printers.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        // The spooler is made after the user change, so its connection to cupsd runs as that user.
        CupsSpooler spooler;
        if (!spooler.printerInfo("PDF"))
            _exit(2);
        _exit(spooler.setComment("PDF", "Cambiata") ? 1 : 0);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls without blocking every 20 ms; after 30 seconds the child is killed and reaped so no
    // process outlives the test.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "setComment as nobody did not return";
        }
        usleep(20000);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: accepted, 2: cannot read the queue, 3: setuid";
    // The comment of PDF must be unchanged whatever the child's exit code was.
    EXPECT_EQ(m_spooler.printerInfo("PDF")->comment, "Stampante PDF");
}

TEST_F(CupsSpoolerTest, CollationSupportAndDefault)
{
    // A driver with a Collate option.
    const std::string ppd = CupsServer::textOnlyPpdText() +
                            "*OpenUI *Collate/Collate Copies: Boolean\n"
                            "*DefaultCollate: False\n"
                            "*Collate True: \"\"\n"
                            "*Collate False: \"\"\n"
                            "*CloseUI: *Collate\n";
    ASSERT_TRUE(s_server->addQueueWithPpd("Fascicola", ppd)) << s_server->lastOutput();
    EXPECT_TRUE(m_spooler.supportsCollate("Fascicola"));
    EXPECT_FALSE(m_spooler.supportsCollate("Testo"));
    EXPECT_FALSE(m_spooler.supportsCollate("Missing"));

    // Switching false, true, false checks the change in both directions; lpoptions shows the
    // choice as a multiple-document-handling value.
    for (bool collate : {false, true, false}) {
        ASSERT_TRUE(m_spooler.setDefaultCollate("Fascicola", collate));
        EXPECT_EQ(m_spooler.defaultCollate("Fascicola"), collate);
        const std::string options = CupsServer::run({"lpoptions", "-p", "Fascicola"}).output;
        EXPECT_NE(options.find(collate
                                   ? "multiple-document-handling=separate-documents-collated"
                                   : "multiple-document-handling=separate-documents-uncollated"),
                  std::string::npos)
            << options;
    }
    // Both calls on a missing queue fail, and neither adds the queue.
    EXPECT_FALSE(m_spooler.setDefaultCollate("Missing", true));
    EXPECT_FALSE(m_spooler.printerInfo("Missing"));
    ASSERT_TRUE(s_server->removeQueue("Fascicola"));
}

TEST_F(CupsSpoolerTest, RawDocumentArrivesByteForByte)
{
    // All 256 byte values, NUL and 0xFF included, then printer escape codes and a form feed:
    // nothing may be translated or dropped on the way.
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    bytes += "\x1b@\x1bx1FATTURA\r\n\x0c";

    std::unique_ptr<IRawDocument> doc = m_spooler.startRawDocument("Testo", "Fattura");
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->write(bytes.substr(0, 100)));
    // An empty write between the two pieces must succeed and add nothing.
    EXPECT_TRUE(doc->write(""));
    EXPECT_TRUE(doc->write(bytes.substr(100)));
    EXPECT_TRUE(doc->finish());
    ASSERT_TRUE(s_server->waitForJobs());
    EXPECT_EQ(s_server->output("Testo"), bytes);
    EXPECT_EQ(lastJobAttributes("Testo")["job-state"], "completed");

    EXPECT_FALSE(m_spooler.startRawDocument("Missing", "Fattura"));
}

TEST_F(CupsSpoolerTest, AbortedRawDocumentIsCancelled)
{
    std::unique_ptr<IRawDocument> doc = m_spooler.startRawDocument("Testo", "Annullata");
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->write("NON STAMPARE"));
    // After abort every further write and finish reports failure.
    doc->abort();
    EXPECT_FALSE(doc->write("x"));
    EXPECT_FALSE(doc->finish());
    ASSERT_TRUE(s_server->waitForJobs());
    // The job was already submitted when it was aborted, so it is still listed, now canceled and
    // with its given name.
    const auto job = lastJobAttributes("Testo");
    EXPECT_EQ(job.at("job-name"), "Annullata");
    EXPECT_EQ(job.at("job-state"), "canceled");
}

TEST_F(CupsSpoolerTest, DeviceGeometryComesFromTheQueue)
{
    struct Case
    {
        std::string queue;
        int dpi, yResolution; // of the device mode
        int width, height;    // printable area of portrait A4 in dots
    };
    // PDF driver: 600 dpi, margins 6.35 mm across and 12.7 mm down; generic PostScript:
    // 300 dpi, 4.23 mm all round; no driver: 600 dpi, the whole sheet, no vertical resolution.
    for (const Case& c : std::vector<Case>{{"pdf", 600, 600, 4658, 6417},
                                           {"alfa_ps", 300, 300, 2379, 3408},
                                           {"Zeta_Raw", 600, 0, 4958, 7017}}) {
        std::unique_ptr<IPrinterDevice> device = m_spooler.openDevice(c.queue);
        ASSERT_TRUE(device) << c.queue;
        ASSERT_TRUE(device->defaultDeviceMode());
        EXPECT_EQ(device->defaultDeviceMode()->printQuality, c.dpi) << c.queue;
        EXPECT_EQ(device->defaultDeviceMode()->yResolution, c.yResolution) << c.queue;
        EXPECT_EQ(device->pageWidth(), c.width) << c.queue;
        EXPECT_EQ(device->pageHeight(), c.height) << c.queue;
        // Landscape: the same printable area of the sheet, turned.
        device->setOrientation(Orientation::Landscape);
        EXPECT_EQ(device->pageWidth(), c.height) << c.queue;
        EXPECT_EQ(device->pageHeight(), c.width) << c.queue;
    }
    // The device carries the queue's own spelling, not the name it was opened with.
    EXPECT_EQ(m_spooler.openDevice("pdf")->name(), "PDF");
    EXPECT_FALSE(m_spooler.openDevice("Missing"));
}

TEST_F(CupsSpoolerTest, DocumentOfThreePagesIsOneJob)
{
    PrinterObject printers(m_spooler);
    printers.refresh();
    printers.selectByName("pdf");
    // selectByName("pdf") matches the queue ignoring case; the three pages must arrive in one
    // file, in order.
    printPages(printers.device(), 3, 1);
    ASSERT_TRUE(s_server->waitForJobs());

    const std::string out = s_server->outputPath("PDF");
    EXPECT_EQ(pdfPages(out), 3);
    const std::string text = pdfText(out);
    const auto p1 = text.find("PAGINA 1");
    const auto p2 = text.find("PAGINA 2");
    const auto p3 = text.find("PAGINA 3");
    ASSERT_NE(p1, std::string::npos) << text;
    ASSERT_NE(p2, std::string::npos) << text;
    ASSERT_NE(p3, std::string::npos) << text;
    EXPECT_LT(p1, p2);
    EXPECT_LT(p2, p3);

    const auto job = lastJobAttributes("PDF");
    EXPECT_EQ(job.at("job-state"), "completed");
    // The 0xB0 title byte reaches the job name as the two-byte UTF-8 sequence.
    EXPECT_EQ(job.at("job-name"), "Fattura n\xC2\xB0 12");
}

TEST_F(CupsSpoolerTest, LandscapeDocumentPrintsOnTheTurnedPage)
{
    std::unique_ptr<IPrinterDevice> device = m_spooler.openDevice("PDF");
    ASSERT_TRUE(device);
    device->setOrientation(Orientation::Landscape);
    device->beginDoc();
    TMetafile page(device->pageWidth(), device->pageHeight(), 600, 600);
    TMetafileCanvas canvas(page);
    canvas.textOut(device->pageWidth() - 1500, 100, "ANGOLO");
    device->drawPage(page);
    device->endDoc();
    ASSERT_TRUE(s_server->waitForJobs());

    const std::string out = s_server->outputPath("PDF");
    EXPECT_EQ(pdfPages(out), 1);
    EXPECT_NE(pdfText(out).find("ANGOLO"), std::string::npos);
    // CUPS turns the page onto the A4 sheet of the queue.
    const std::string info = CupsServer::run({"pdfinfo", out}).output;
    EXPECT_NE(info.find("595 x 842"), std::string::npos) << info;
}

TEST_F(CupsSpoolerTest, CopiesAndCollationReachTheJob)
{
    struct Case
    {
        bool collate;
        std::string order;
    };
    // Two pages, three copies: collated gives 121212 and uncollated 111222. Only the first five
    // digits are compared, then the count of six, since six digits can appear only as the full
    // sequence.
    for (const Case& c : std::vector<Case>{{true, "12121"}, {false, "11122"}}) {
        ASSERT_TRUE(m_spooler.setDefaultCollate("PDF", c.collate));
        std::unique_ptr<IPrinterDevice> device = m_spooler.openDevice("PDF");
        ASSERT_TRUE(device);
        // The default collation was set just before the device was opened, since the device reads
        // it from the queue.
        printPages(*device, 2, 3);
        ASSERT_TRUE(s_server->waitForJobs());

        EXPECT_EQ(lastJobAttributes("PDF")["copies"], "3");
        // The PDF queue makes the copies itself: the order of the pages shows the collation.
        const std::string text = pdfText(s_server->outputPath("PDF"));
        std::string order;
        for (auto at = text.find("PAGINA "); at != std::string::npos;
             at = text.find("PAGINA ", at + 1))
            order += text[at + 7];
        EXPECT_EQ(order.substr(0, 5), c.order) << "collate " << c.collate << ": " << order;
        EXPECT_EQ(order.size(), 6u);
    }
}

TEST_F(CupsSpoolerTest, AbortedDocumentSubmitsNoJob)
{
    const int before = lastJobId("PDF");
    {
        std::unique_ptr<IPrinterDevice> device = m_spooler.openDevice("PDF");
        ASSERT_TRUE(device);
        device->beginDoc();
        device->drawPage(textPage("PAGINA 1"));
        device->abortDoc();
        // A document left open when the device goes is not printed either.
        device->beginDoc();
        device->drawPage(textPage("PAGINA 1"));
    }
    ASSERT_TRUE(s_server->waitForJobs());
    // Neither the aborted document nor the one left open may add a job, so the newest id stays as
    // it was.
    EXPECT_EQ(lastJobId("PDF"), before);
}

// A queue whose driver takes PDF unfiltered prints the document as the device wrote it: the
// recorded dots start at the corner of the driver's printable area, and runs stay text.
TEST_F(CupsSpoolerTest, DocumentReachesTheQueueWithItsDotsOnThePrintableArea)
{
    std::string ppd =
        CupsServer::readFile("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd");
    const std::string filter = "*cupsFilter: \"application/vnd.cups-pdf 0 -\"";
    const auto at = ppd.find(filter);
    ASSERT_NE(at, std::string::npos);
    // The stock PPD's filter line is swapped so that plain PDF passes through gziptoany without
    // being re-rendered; the test fails if that line is not there.
    ppd.replace(at, filter.size(), "*cupsFilter: \"application/pdf 0 gziptoany\"");
    ASSERT_TRUE(s_server->addQueueWithPpd("Diretta", ppd)) << s_server->lastOutput();

    std::unique_ptr<IPrinterDevice> device = m_spooler.openDevice("Diretta");
    ASSERT_TRUE(device);
    device->beginDoc();
    TMetafile page(device->pageWidth(), device->pageHeight(), 600, 600);
    TMetafileCanvas canvas(page);
    canvas.setBrushColour(clBlack);
    canvas.fillRect({0, 0, 600, 600}); // one inch square at the corner
    canvas.textOut(1200, 0, "ORIGINE");
    device->drawPage(page);
    device->endDoc();
    ASSERT_TRUE(s_server->waitForJobs());
    const std::string out = s_server->outputPath("Diretta");
    // The output path was read first, so the queue can be removed before the checks and is gone
    // even if one fails.
    EXPECT_TRUE(s_server->removeQueue("Diretta"));

    EXPECT_EQ(CupsServer::readFile(out).rfind("%PDF-", 0), 0u);
    EXPECT_EQ(pdfPages(out), 1);
    EXPECT_NE(pdfText(out).find("ORIGINE"), std::string::npos);
    // At 72 dpi one pixel is one point: the driver's printable area starts 18 points from the
    // left and 36 from the top, so the square covers 18..89 x 36..107.
    const std::string png = s_server->dir() + "/diretta";
    ASSERT_EQ(CupsServer::run({"pdftoppm", "-r", "72", "-png", "-singlefile", out, png}).exitCode,
              0);
    const QImage sheet(QString::fromStdString(png + ".png"));
    ASSERT_EQ(sheet.size(), QSize(595, 842));
    struct Probe
    {
        int x, y;
        bool black;
    };
    // The first two probes lie just inside the square's opposite corners; the others sit just left
    // of it, above it, right of it and below it.
    for (const Probe& p : std::vector<Probe>{{19, 37, true},
                                             {88, 106, true},
                                             {16, 60, false},
                                             {60, 34, false},
                                             {91, 60, false},
                                             {60, 109, false}}) {
        EXPECT_EQ(qGray(sheet.pixel(p.x, p.y)) < 128, p.black) << p.x << "," << p.y;
    }
}

TEST_F(CupsSpoolerTest, PrintingFailsWhenTheQueueIsGone)
{
    ASSERT_TRUE(s_server->addQueue("Sparita", CupsServer::Queue::Pdf));
    std::unique_ptr<IPrinterDevice> beforeBegin = m_spooler.openDevice("Sparita");
    std::unique_ptr<IPrinterDevice> beforeEnd = m_spooler.openDevice("Sparita");
    ASSERT_TRUE(beforeBegin && beforeEnd);
    beforeEnd->beginDoc();
    beforeEnd->drawPage(textPage("PAGINA 1"));
    // The queue is removed after one device's document was started and while the other had not
    // begun.
    ASSERT_TRUE(s_server->removeQueue("Sparita"));

    EXPECT_THROW(beforeBegin->beginDoc(), PrinterError);
    EXPECT_THROW(beforeEnd->endDoc(), PrinterError);
    // The failed document is closed: the device can start again (and fail again).
    EXPECT_THROW(beforeEnd->beginDoc(), PrinterError);
}

TEST_F(CupsSpoolerTest, ServerThatStopsAnsweringDoesNotHangTheCaller)
{
    // The scheduler still accepts connections but answers nothing: every operation has a time
    // limit of its own.
    ASSERT_EQ(kill(s_server->pid(), SIGSTOP), 0);
    const auto start = std::chrono::steady_clock::now();
    const std::optional<PrinterInfo> info = m_spooler.printerInfo("PDF");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The scheduler is resumed before any check, so later tests find it running even if an
    // expectation here fails.
    kill(s_server->pid(), SIGCONT);
    EXPECT_FALSE(info);
    EXPECT_LT(elapsed, std::chrono::seconds(15));
    // Once resumed, the same spooler object must work again.
    EXPECT_TRUE(m_spooler.printerInfo("PDF")) << "the scheduler answers again";
}

// ---------------------------------------------------------------------------------------------
// No scheduler at all: every call fails at once.

TEST(CupsSpoolerWithoutServer, FailsQuickly)
{
    const char* previous = std::getenv("CUPS_SERVER");
    const std::optional<std::string> saved =
        previous ? std::optional<std::string>(previous) : std::nullopt;
    // Points libcups at a socket path where no cupsd listens; cupsSetServer(nullptr) makes it read
    // the server setting again, now from the environment.
    setenv("CUPS_SERVER", "/tmp/spoolar-no-cupsd/cups.sock", 1);
    libcups().cupsSetServer(nullptr);

    const auto start = std::chrono::steady_clock::now();
    CupsSpooler spooler;
    EXPECT_TRUE(spooler.printerNames().empty());
    EXPECT_FALSE(spooler.defaultPrinter());
    EXPECT_FALSE(spooler.printerInfo("PDF"));
    EXPECT_FALSE(spooler.setComment("PDF", "x"));
    EXPECT_FALSE(spooler.supportsCollate("PDF"));
    EXPECT_FALSE(spooler.startRawDocument("PDF", "x"));
    EXPECT_FALSE(spooler.openDevice("PDF"));
    PrinterObject printers(spooler);
    EXPECT_THROW(printers.selectByName("PDF"), PrinterError);
    // All the failing calls together must take under 5 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // The previous CUPS_SERVER, or its absence, is restored and libcups told to read it again, so
    // later tests reach the private server.
    if (saved)
        setenv("CUPS_SERVER", saved->c_str(), 1);
    else
        unsetenv("CUPS_SERVER");
    libcups().cupsSetServer(nullptr);
}

} // namespace
