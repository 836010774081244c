// Printer and scheduler faults with the real components: spoolar --headless as a process, a
// private cupsd with a file-backed PDF queue. Each test drops jobs, brings a fault in, takes it
// away, and checks that every job ended exactly once: accepted by CUPS with its pages (its files
// then gone) or still complete in C:\SPOOL or C:\SPOOL\ERR - never gone without output, never
// printed twice. The tests wait for the lines the program logs, never for a fixed time.
#include "support/CupsServer.h"
#include "support/EngineFixture.h"
#include "support/FixtureRequired.h"
#include "support/SpoolarDrive.h"
#include "support/SpoolarProcess.h"

#include "platform/CupsLibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace spoolar::test {
namespace {

namespace fs = std::filesystem;
using ::testing::AnyOf;
using ::testing::Eq;
using ::testing::HasSubstr;

constexpr const char* kQueue = "Laser";

std::string pagesOfText(int pages)
{
    std::string job;
    for (int p = 0; p < pages; ++p) {
        for (int l = 0; l < 60; ++l)
            job += "Riga " + std::to_string(l) + " della pagina " + std::to_string(p + 1) +
                   "      Articolo di magazzino        12,50\r\n";
        job += "\x0C";
    }
    return job;
}

// A CUPS job of the queue as the test sees it.
struct CupsJob
{
    std::string title;
    ipp_jstate_t state;
};

class PrinterFaultsTest : public ::testing::Test
{
protected:
    PrinterFaultsTest() : m_drive("faults"), m_root(m_drive.root()) {}
    ~PrinterFaultsTest() override
    {
        m_spoolar.reset();
        m_server.reset();
    }

    void SetUp() override
    {
        m_server = CupsServer::start();
        SPOOLAR_REQUIRE_FIXTURE(m_server->running(), m_server->skipReason());
        ASSERT_TRUE(m_server->addQueue(kQueue, CupsServer::Queue::Pdf, "Ufficio") &&
                    m_server->setDefault(kQueue))
            << m_server->lastOutput();
    }

    void startSpoolar()
    {
        m_spoolar = std::make_unique<SpoolarProcess>(
            std::vector<std::string>{"--headless", "--control-codes",
                                     std::string(SPOOLAR_FIXTURES) + "/PRNCONTR.COD"},
            m_drive.environment(m_server->socketPath()));
        ASSERT_TRUE(waitFor("in attesa di lavori"));
    }
    // Waits for a line of the spooler's log; the log goes with a failure.
    ::testing::AssertionResult waitFor(const std::string& text)
    {
        if (m_spoolar->waitFor(text))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no \"" << text << "\" in:\n" << m_spoolar->log();
    }
    void endSpoolar()
    {
        m_spoolar->signal(SIGTERM);
        EXPECT_EQ(m_spoolar->wait(), 0) << m_spoolar->log();
    }

    // Writes a job of the SPO scheme, the settings file last; remembers its data.
    void addJob(const std::string& id, const std::string& title, const std::string& printer,
                const std::string& data)
    {
        std::ofstream(spool() / ("SPL" + id + ".TMP"), std::ios::binary) << data;
        const std::string settings = settingsLine(title, printer);
        std::ofstream(spool() / ("SPO" + id + ".TMP"), std::ios::binary) << settings;
        m_jobs.push_back({id, title, printer == "PDF Embedded", data, settings});
    }

    fs::path spool() const { return m_root / "drive_c" / "SPOOL"; }

    // The jobs of the queue that CUPS accepted (whatever became of them since), by title.
    std::vector<CupsJob> cupsJobs() const
    {
        std::vector<CupsJob> found;
        cups_job_t* jobs = nullptr;
        const int count =
            libcups().cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 0, CUPS_WHICHJOBS_ALL);
        for (int i = 0; i < count; ++i) {
            if (jobs[i].state != IPP_JSTATE_CANCELED && jobs[i].state != IPP_JSTATE_ABORTED)
                found.push_back({jobs[i].title ? jobs[i].title : "", jobs[i].state});
        }
        libcups().cupsFreeJobs(count, jobs);
        return found;
    }
    int acceptedCount(const std::string& title) const
    {
        int n = 0;
        for (const CupsJob& job : cupsJobs())
            n += job.title == title ? 1 : 0;
        return n;
    }
    static int pdfPages(const fs::path& pdf)
    {
        const std::string info = capture("pdfinfo " + quoted(pdf) + " 2>/dev/null");
        const auto at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }
    std::vector<fs::path> pdfsOf(const std::string& title) const
    {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(spool() / "PDF")) {
            if (e.path().filename().string().starts_with(title + "_"))
                found.push_back(e.path());
        }
        return found;
    }
    // Whether the job's settings and data files lie complete in the folder.
    bool sitsIn(const fs::path& folder, const std::string& id) const
    {
        const auto& job = jobOf(id);
        return CupsServer::readFile((folder / ("SPO" + id + ".TMP")).string()) == job.settings &&
               CupsServer::readFile((folder / ("SPL" + id + ".TMP")).string()) == job.data;
    }
    bool filesGone(const std::string& id) const
    {
        return !fs::exists(spool() / ("SPO" + id + ".TMP")) &&
               !fs::exists(spool() / ("SPL" + id + ".TMP"));
    }

    // Every job dropped ended exactly once: output made once and its files gone, or no output
    // and its files complete in C:\SPOOL or C:\SPOOL\ERR.
    void expectEveryJobEndedOnce()
    {
        for (const DroppedJob& job : m_jobs) {
            SCOPED_TRACE(job.title);
            const int outputs =
                job.pdf ? static_cast<int>(pdfsOf(job.title).size()) : acceptedCount(job.title);
            EXPECT_LE(outputs, 1) << "printed twice";
            if (outputs == 1)
                EXPECT_TRUE(filesGone(job.id)) << "output made, files left: it would print again";
            else
                EXPECT_TRUE(sitsIn(spool(), job.id) || sitsIn(spool() / "ERR", job.id))
                    << "deleted without output";
        }
    }

    struct DroppedJob
    {
        std::string id;
        std::string title;
        bool pdf;
        std::string data;
        std::string settings;
    };
    const DroppedJob& jobOf(const std::string& id) const
    {
        for (const DroppedJob& job : m_jobs) {
            if (job.id == id)
                return job;
        }
        throw std::logic_error("no job " + id);
    }

    SpoolarDrive m_drive;
    fs::path m_root;
    std::unique_ptr<CupsServer> m_server;
    std::unique_ptr<SpoolarProcess> m_spoolar;
    std::vector<DroppedJob> m_jobs;
};

TEST_F(PrinterFaultsTest, StoppedQueueTakesTheJobsAndPrintsThemOnceStarted)
{
    ASSERT_TRUE(m_server->disable(kQueue));
    ASSERT_NO_FATAL_FAILURE(startSpoolar());
    addJob("1", "FERMA1", kQueue, pagesOfText(2));
    addJob("2", "FERMA2", kQueue, pagesOfText(3));
    ASSERT_TRUE(waitFor("Stampa FERMA1 - Terminata"));
    ASSERT_TRUE(waitFor("Stampa FERMA2 - Terminata"));
    EXPECT_THAT(m_spoolar->log(), HasSubstr("è ferma"));
    // CUPS holds both jobs; the spooler's part is done.
    EXPECT_TRUE(filesGone("1") && filesGone("2"));
    EXPECT_EQ(acceptedCount("FERMA1"), 1);
    EXPECT_EQ(acceptedCount("FERMA2"), 1);
    for (const CupsJob& job : cupsJobs())
        EXPECT_EQ(job.state, IPP_JSTATE_PENDING) << job.title;

    ASSERT_TRUE(m_server->enable(kQueue));
    ASSERT_TRUE(m_server->waitForJobs());
    for (const CupsJob& job : cupsJobs())
        EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED) << job.title;
    // The queue's file holds the job printed last; the scheduler may print the two held jobs
    // in either order.
    EXPECT_THAT(pdfPages(m_server->outputPath(kQueue)), AnyOf(Eq(2), Eq(3)));
    endSpoolar();
    expectEveryJobEndedOnce();
}

TEST_F(PrinterFaultsTest, RejectingQueueKeepsTheJobUntilItAcceptsOrGivesItUpToErr)
{
    ASSERT_EQ(CupsServer::run({"cupsreject", "-r", "Manutenzione", kQueue}).exitCode, 0);
    ASSERT_NO_FATAL_FAILURE(startSpoolar());
    addJob("1", "RIFIUTO", kQueue, pagesOfText(2));
    ASSERT_TRUE(waitFor("La stampante Laser non accetta lavori (Manutenzione)"));
    EXPECT_TRUE(sitsIn(spool(), "1"));
    ASSERT_TRUE(m_server->enable(kQueue));
    ASSERT_TRUE(waitFor("Stampa RIFIUTO - Terminata"));
    ASSERT_TRUE(m_server->waitForJobs());
    EXPECT_EQ(pdfPages(m_server->outputPath(kQueue)), 2);

    // Refused three times in a row: moved to C:\SPOOL\ERR with all its files, never deleted.
    ASSERT_TRUE(m_server->reject(kQueue));
    addJob("2", "SCARTO", kQueue, pagesOfText(1));
    ASSERT_TRUE(waitFor("spostato in C:\\SPOOL\\ERR"));
    EXPECT_TRUE(sitsIn(spool() / "ERR", "2"));
    endSpoolar();
    expectEveryJobEndedOnce();
}

TEST_F(PrinterFaultsTest, SchedulerDownAtPreparationHoldsPrinterJobsWhilePdfJobsGoOn)
{
    ASSERT_NO_FATAL_FAILURE(startSpoolar());
    m_server->shutDown();
    addJob("1", "ATTESA", kQueue, pagesOfText(2));
    ASSERT_TRUE(waitFor("Server di stampa non raggiungibile"));
    addJob("2", "PDFVA", "PDF Embedded", pagesOfText(1));
    ASSERT_TRUE(waitFor("Stampa PDFVA - Terminata"));
    EXPECT_TRUE(sitsIn(spool(), "1"));

    ASSERT_TRUE(m_server->startAgain());
    ASSERT_TRUE(waitFor("Server di stampa di nuovo raggiungibile"));
    ASSERT_TRUE(waitFor("Stampa ATTESA - Terminata"));
    ASSERT_TRUE(m_server->waitForJobs());
    EXPECT_EQ(pdfPages(m_server->outputPath(kQueue)), 2);
    // Waiting for the scheduler is no failure of the job.
    EXPECT_FALSE(fs::exists(spool() / "ERR"));
    endSpoolar();
    expectEveryJobEndedOnce();
}

TEST_F(PrinterFaultsTest, SchedulerKilledDuringALongJobKeepsItAndPrintsItOnceBack)
{
    constexpr int kPages = 400;
    ASSERT_NO_FATAL_FAILURE(startSpoolar());
    addJob("1", "LUNGO", kQueue, pagesOfText(kPages));
    ASSERT_TRUE(waitFor("Stampa LUNGO - In corso"));
    m_server->kill();
    ASSERT_TRUE(waitFor("Server di stampa non raggiungibile"));
    EXPECT_THAT(m_spoolar->log(), ::testing::Not(HasSubstr("Stampa LUNGO - Terminata")));
    EXPECT_TRUE(sitsIn(spool(), "1"));

    ASSERT_TRUE(m_server->startAgain());
    ASSERT_TRUE(waitFor("Stampa LUNGO - Terminata"));
    ASSERT_TRUE(m_server->waitForJobs(std::chrono::seconds(120)));
    EXPECT_EQ(acceptedCount("LUNGO"), 1);
    EXPECT_EQ(pdfPages(m_server->outputPath(kQueue)), kPages);
    EXPECT_FALSE(fs::exists(spool() / "ERR"));
    endSpoolar();
    expectEveryJobEndedOnce();
}

TEST_F(PrinterFaultsTest, FrozenSchedulerHoldsNobodyUpAndTheProgramStillEnds)
{
    ASSERT_NO_FATAL_FAILURE(startSpoolar());
    ASSERT_TRUE(m_server->freeze());
    addJob("1", "GELO", kQueue, pagesOfText(2));
    ASSERT_TRUE(waitFor("Server di stampa non raggiungibile"));
    addJob("2", "PDFGELO", "PDF Embedded", pagesOfText(1));
    ASSERT_TRUE(waitFor("Stampa PDFGELO - Terminata"));
    EXPECT_TRUE(sitsIn(spool(), "1"));

    ASSERT_TRUE(m_server->thaw());
    ASSERT_TRUE(waitFor("Stampa GELO - Terminata"));
    ASSERT_TRUE(m_server->waitForJobs());
    EXPECT_EQ(pdfPages(m_server->outputPath(kQueue)), 2);

    endSpoolar();
    expectEveryJobEndedOnce();
}

TEST_F(PrinterFaultsTest, TerminationEndsTheProgramWhileTheSchedulerIsFrozen)
{
    ASSERT_NO_FATAL_FAILURE(startSpoolar());
    addJob("1", "FINE", kQueue, pagesOfText(400));
    ASSERT_TRUE(waitFor("Stampa FINE - In corso"));
    // The job is drawn and then handed to a scheduler that takes the connection and never
    // answers: every request of it runs into its time limit, and then the program ends. On a
    // busy machine the signal may come while the pages are still being drawn; the job is then
    // left in the spool folder at once, which ends the program just as well.
    ASSERT_TRUE(m_server->freeze());
    const auto signalled = std::chrono::steady_clock::now();
    endSpoolar();
    const auto ended = std::chrono::steady_clock::now() - signalled;
    std::printf("spoolar ended %lld ms after SIGTERM with a frozen cupsd during a job\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(ended).count()));
    EXPECT_THAT(m_spoolar->log(), HasSubstr("Spoolar terminato"));
    EXPECT_THAT(m_spoolar->log(),
                AnyOf(HasSubstr("Server di stampa non raggiungibile"),
                      HasSubstr("Il lavoro C:\\SPOOL\\SPO1.TMP resta in C:\\SPOOL: interrotto")));
    ASSERT_TRUE(m_server->thaw());
    expectEveryJobEndedOnce();
}

} // namespace
} // namespace spoolar::test
