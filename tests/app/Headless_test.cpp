// spoolar --headless as a process: how it ends (window message, SIGTERM after the page in
// progress), that a second spooler of the same spool folder gives way while one of another
// folder runs beside it, and that killing it in the middle of a job loses nothing. The tests wait
// for the lines the program logs, never for a fixed time.
#include "support/EngineFixture.h"
#include "support/SpoolarDrive.h"
#include "support/SpoolarProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

namespace spoolar::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A job long enough that it is still running when the test acts on its first log line.
std::string longJob(int pages)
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

class HeadlessTest : public ::testing::Test
{
protected:
    HeadlessTest() : m_drive("headless"), m_root(m_drive.root()) {}

    // The environment of a spooler on drive C `drive` (default: the test's own).
    std::vector<std::string> environment(std::optional<fs::path> drive = std::nullopt) const
    {
        // No CUPS here: the printer table is the PDF target only.
        return m_drive.environment({}, drive);
    }
    std::unique_ptr<SpoolarProcess>
    startHeadless(std::optional<fs::path> drive = std::nullopt) const
    {
        return std::make_unique<SpoolarProcess>(
            std::vector<std::string>{"--headless", "--control-codes",
                                     std::string(SPOOLAR_FIXTURES) + "/PRNCONTR.COD"},
            environment(drive));
    }
    int send(const std::string& message, std::optional<fs::path> drive = std::nullopt) const
    {
        SpoolarProcess sender({"--send", message}, environment(drive));
        return sender.wait();
    }
    void addJob(const std::string& id, const std::string& title, const std::string& data) const
    {
        std::ofstream(spool() / ("SPL" + id + ".TMP"), std::ios::binary) << data;
        std::ofstream(spool() / ("SPO" + id + ".TMP"), std::ios::binary) << settingsLine(title);
    }
    fs::path spool() const { return m_root / "drive_c" / "SPOOL"; }
    bool jobWaiting(const std::string& id) const
    {
        return fs::exists(spool() / ("SPO" + id + ".TMP")) &&
               fs::exists(spool() / ("SPL" + id + ".TMP"));
    }
    // Complete PDFs of the title; a half-written one never carries the final name.
    std::vector<fs::path> finishedPdfs(const std::string& title) const
    {
        std::vector<fs::path> found;
        if (!fs::exists(spool() / "PDF"))
            return found;
        for (const auto& e : fs::directory_iterator(spool() / "PDF")) {
            const std::string name = e.path().filename().string();
            if (name.starts_with(title + "_") && name.ends_with(".pdf"))
                found.push_back(e.path());
        }
        return found;
    }
    static int pageCount(const fs::path& pdf)
    {
        const std::string info = capture("pdfinfo " + quoted(pdf) + " 2>/dev/null");
        const auto at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }

    SpoolarDrive m_drive;
    fs::path m_root;
};

TEST_F(HeadlessTest, RunsJobsGivesWayToNoSecondInstanceAndEndsOnMessage)
{
    auto spoolar = startHeadless();
    ASSERT_TRUE(spoolar->waitFor("in attesa di lavori")) << spoolar->log();

    auto second = startHeadless();
    EXPECT_EQ(second->wait(), 0);
    EXPECT_THAT(second->log(), HasSubstr("già in esecuzione"));

    addJob("1", "FATTURA", "Fattura n. 1\r\nTotale 100,00\r\n");
    ASSERT_TRUE(spoolar->waitFor("Stampa FATTURA - Terminata")) << spoolar->log();
    EXPECT_FALSE(jobWaiting("1"));
    ASSERT_EQ(finishedPdfs("FATTURA").size(), 1u);

    EXPECT_EQ(send("32769"), 0);
    EXPECT_EQ(spoolar->wait(), 0) << spoolar->log();
    // Nobody listens any more.
    EXPECT_NE(send("32769"), 0);
}

// With [EMULAZIONE] Modo=ESCP the spooler reads its jobs as an Epson printer would: the text
// lands in the PDF and no part of an escape sequence (parameters, a NUL inside them) prints.
TEST_F(HeadlessTest, AnEscpSpoolerTurnsAnEscpJobIntoItsText)
{
    std::ofstream(m_root / "home" / "spoolar.ini") << "[EMULAZIONE]\r\nModo=ESCP\r\n";
    auto spoolar = startHeadless();
    ASSERT_TRUE(spoolar->waitFor("in attesa di lavori")) << spoolar->log();

    using namespace std::string_literals;
    addJob("1", "EPSON",
           "\x1B@\x1B"
           "E"
           "Fattura n. 7\x1B"
           "F\r\n\x1B"
           "3\x18"
           "Cliente Rossi\r\n"
           "\x1B"
           "D\x08\x10\x00"
           "A\tB\r\n\x1BJ\x30Totale 100,00\r\n\x0C"s);
    ASSERT_TRUE(spoolar->waitFor("Stampa EPSON - Terminata")) << spoolar->log();
    const std::vector<fs::path> pdfs = finishedPdfs("EPSON");
    ASSERT_EQ(pdfs.size(), 1u);
    const std::string text = capture("pdftotext -layout " + quoted(pdfs.front()) + " -");
    for (const char* expected : {"Fattura n. 7", "Cliente Rossi", "Totale 100,00"})
        EXPECT_THAT(text, HasSubstr(expected));
    EXPECT_THAT(text, ::testing::ContainsRegex("A +B"));
    // Neither an ESC, its command letters, nor its parameter bytes printed.
    for (const char* stray : {"\x1B", "@", "E", "F\n", "3", "\x18", "D", "J", "0T"})
        EXPECT_THAT(text, ::testing::Not(HasSubstr(stray))) << text;
    EXPECT_EQ(pageCount(pdfs.front()), 1);

    EXPECT_EQ(send("32769"), 0);
    EXPECT_EQ(spoolar->wait(), 0) << spoolar->log();
}

// Without its control codes every job would print its printer commands as text: the start
// says so, once, and the spooler runs all the same.
TEST_F(HeadlessTest, AStartWithoutControlCodesSaysSoOnce)
{
    SpoolarProcess spoolar({"--headless", "--control-codes", (m_root / "manca.cod").string()},
                           environment());
    ASSERT_TRUE(spoolar.waitFor("in attesa di lavori")) << spoolar.log();
    addJob("1", "SENZA", "Testo\r\n");
    ASSERT_TRUE(spoolar.waitFor("Stampa SENZA - Terminata")) << spoolar.log();
    EXPECT_EQ(send("32769"), 0);
    EXPECT_EQ(spoolar.wait(), 0) << spoolar.log();
    const std::string log = spoolar.log();
    const std::string warning = "codici di controllo " + (m_root / "manca.cod").string();
    const auto first = log.find(warning);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << log;
}

TEST_F(HeadlessTest, OfTwoStartedAtTheSameMomentExactlyOneRuns)
{
    for (int round = 0; round < 5; ++round) {
        auto a = startHeadless();
        auto b = startHeadless();
        // The one that gives way ends, and its output with it; the other waits for jobs.
        const bool aRuns = a->waitFor("in attesa di lavori");
        const bool bRuns = b->waitFor("in attesa di lavori");
        ASSERT_NE(aRuns, bRuns) << "round " << round << "\n" << a->log() << "\n" << b->log();
        auto& winner = aRuns ? a : b;
        auto& loser = aRuns ? b : a;
        EXPECT_EQ(loser->wait(), 0) << loser->log();
        EXPECT_THAT(loser->log(), HasSubstr("già in esecuzione")) << "round " << round;

        // The lock goes with the process however it ends: the next round finds it free.
        if (round % 2 == 0) {
            EXPECT_EQ(send("32769"), 0) << "round " << round;
            EXPECT_EQ(winner->wait(), 0) << winner->log();
        } else {
            winner->signal(SIGKILL);
            winner->wait();
        }
    }
}

TEST_F(HeadlessTest, SpoolersOfTwoDrivesRunSideBySideEachWithItsOwnMessages)
{
    const fs::path otherDrive = m_root / "other_c";
    fs::create_directories(otherDrive / "SPOOL");
    auto first = startHeadless();
    ASSERT_TRUE(first->waitFor("in attesa di lavori")) << first->log();
    auto second = startHeadless(otherDrive);
    ASSERT_TRUE(second->waitFor("in attesa di lavori")) << second->log();

    // The close message of the first drive ends the first spooler only.
    EXPECT_EQ(send("32769"), 0);
    EXPECT_EQ(first->wait(), 0) << first->log();
    EXPECT_NE(send("32769"), 0) << "nobody listens for the first drive any more";

    // The second still runs: it takes a job of its own drive, then ends on its own message.
    std::ofstream(otherDrive / "SPOOL" / "SPL7.TMP", std::ios::binary) << "Bolla n. 7\r\n";
    std::ofstream(otherDrive / "SPOOL" / "SPO7.TMP", std::ios::binary) << settingsLine("BOLLA");
    ASSERT_TRUE(second->waitFor("Stampa BOLLA - Terminata")) << second->log();
    EXPECT_EQ(send("32769", otherDrive), 0);
    EXPECT_EQ(second->wait(), 0) << second->log();
}

TEST_F(HeadlessTest, ARestartedSpoolerTakesOverOnceTheOneItReplacesHasEnded)
{
    auto old = startHeadless();
    ASSERT_TRUE(old->waitFor("in attesa di lavori")) << old->log();
    // Started as a restart (as "Riavvia" starts it) while the old one still runs: it waits.
    std::vector<std::string> env = environment();
    env.push_back("SPOOLAR_RESTART_OF=1");
    SpoolarProcess restarted(
        {"--headless", "--control-codes", std::string(SPOOLAR_FIXTURES) + "/PRNCONTR.COD"}, env);
    ASSERT_TRUE(restarted.waitFor("attendo che l'istanza precedente")) << restarted.log();

    EXPECT_EQ(send("32769"), 0);
    EXPECT_EQ(old->wait(), 0) << old->log();
    ASSERT_TRUE(restarted.waitFor("in attesa di lavori")) << restarted.log();
    addJob("1", "DOPO", "Documento dopo il riavvio\r\n");
    ASSERT_TRUE(restarted.waitFor("Stampa DOPO - Terminata")) << restarted.log();
    EXPECT_EQ(send("32769"), 0);
    EXPECT_EQ(restarted.wait(), 0) << restarted.log();
}

// SIGTERM in the middle of a long job ends the spooler after the page in progress, not after
// the whole job: nothing of the job comes out, and all of it stays for the next run.
TEST_F(HeadlessTest, TerminationSignalEndsAfterThePageInProgressAndKeepsTheJob)
{
    addJob("1", "LUNGO", longJob(3000));
    auto spoolar = startHeadless();
    ASSERT_TRUE(spoolar->waitFor("Stampa LUNGO - In corso")) << spoolar->log();
    spoolar->signal(SIGTERM);
    EXPECT_EQ(spoolar->wait(), 0) << spoolar->log();
    EXPECT_THAT(spoolar->log(), HasSubstr("resta in C:\\SPOOL: interrotto"));
    EXPECT_THAT(spoolar->log(), ::testing::Not(HasSubstr("Stampa LUNGO - Terminata")));
    EXPECT_TRUE(jobWaiting("1"));
    EXPECT_TRUE(finishedPdfs("LUNGO").empty());
}

TEST_F(HeadlessTest, KillingTheProcessInTheMiddleOfAJobLosesNothing)
{
    addJob("1", "LUNGO", longJob(150));
    {
        auto spoolar = startHeadless();
        ASSERT_TRUE(spoolar->waitFor("Stampa LUNGO - In corso")) << spoolar->log();
        spoolar->signal(SIGKILL);
        spoolar->wait();
    }
    // Either the job still waits, or its PDF is complete; never a job gone without output.
    const auto pdfs = finishedPdfs("LUNGO");
    if (!jobWaiting("1")) {
        ASSERT_EQ(pdfs.size(), 1u);
        EXPECT_EQ(pageCount(pdfs[0]), 150);
        return;
    }
    for (const fs::path& pdf : pdfs)
        EXPECT_EQ(pageCount(pdf), 150) << pdf;

    // The next run finishes the job.
    auto spoolar = startHeadless();
    ASSERT_TRUE(spoolar->waitFor("Stampa LUNGO - Terminata")) << spoolar->log();
    EXPECT_FALSE(jobWaiting("1"));
    bool complete = false;
    for (const fs::path& pdf : finishedPdfs("LUNGO"))
        complete = complete || pageCount(pdf) == 150;
    EXPECT_TRUE(complete);
    spoolar->signal(SIGINT);
    EXPECT_EQ(spoolar->wait(), 0);
}

} // namespace
} // namespace spoolar::test
