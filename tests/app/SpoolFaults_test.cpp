// Faults of the disk and the file system under the running spooler (spoolar --headless as a
// process): a full PDF folder, a spool folder that is read-only or whose job files cannot be
// removed, a data file still being written, a data file that is a link, and kills at several
// moments of a job. Whatever happens, every job ends as output exactly once, or stays complete
// in C:\SPOOL or C:\SPOOL\ERR: never deleted without output, never output twice.
#include "app/FinishedJobs.h"
#include "app/SpoolFolder.h"
#include "platform/Clock.h"
#include "platform/WinPath.h"
#include "support/EngineFixture.h"
#include "support/FixtureRequired.h"
#include "support/ScopedMount.h"
#include "support/SpoolarDrive.h"
#include "support/SpoolarProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

namespace spoolar::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

std::string pages(int count, const std::string& label)
{
    std::string job;
    for (int p = 1; p <= count; ++p) {
        for (int l = 1; l <= 50; ++l)
            job += label + " pagina " + std::to_string(p) + " riga " + std::to_string(l) + "\r\n";
        if (p < count)
            job += "\x0C";
    }
    return job;
}

std::string lastLine(std::string data)
{
    while (!data.empty() && (data.back() == '\n' || data.back() == '\r'))
        data.pop_back();
    return data.substr(data.find_last_of('\n') + 1);
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class SpoolFaults : public ::testing::Test
{
protected:
    SpoolFaults() : m_drive("faults"), m_root(m_drive.root())
    {
        fs::create_directories(spool() / "PDF");
        fs::create_directories(spool() / "TMP");
    }
    ~SpoolFaults() override
    {
        // Immutable files would outlive the drive's removal.
        std::system(("chattr -R -i " + quoted(m_root) + " >/dev/null 2>&1").c_str());
    }

    std::unique_ptr<SpoolarProcess> start() const
    {
        return std::make_unique<SpoolarProcess>(
            std::vector<std::string>{"--headless", "--control-codes",
                                     std::string(SPOOLAR_FIXTURES) + "/PRNCONTR.COD"},
            m_drive.environment());
    }
    // Ends the spooler (SIGTERM: as message 32769) and waits for it.
    void stop(SpoolarProcess& spoolar) const
    {
        spoolar.signal(SIGTERM);
        EXPECT_EQ(spoolar.wait(), 0) << spoolar.log();
    }

    fs::path spool() const { return m_root / "drive_c" / "SPOOL"; }
    fs::path settingsOf(const std::string& id) const { return spool() / ("SPO" + id + ".TMP"); }
    fs::path dataOf(const std::string& id) const { return spool() / ("SPL" + id + ".TMP"); }

    // A job as a producer writes it: data first, settings last; `age` back in time, so that
    // the older job is served first.
    void addJob(const std::string& id, const std::string& title, const std::string& data,
                std::chrono::seconds age = 10s) const
    {
        std::ofstream(dataOf(id), std::ios::binary) << data;
        std::ofstream(settingsOf(id), std::ios::binary) << settingsLine(title);
        const auto stamp = fs::file_time_type::clock::now() - age;
        fs::last_write_time(dataOf(id), stamp);
        fs::last_write_time(settingsOf(id), stamp);
        m_jobs.push_back({id, title, data});
    }

    std::vector<fs::path> pdfsOf(const std::string& title) const
    {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(spool() / "PDF")) {
            const std::string name = e.path().filename().string();
            if (name.starts_with(title + "_") && name.ends_with(".pdf"))
                found.push_back(e.path());
        }
        return found;
    }
    // Hidden files in the PDF folder: parts of a write that never finished.
    std::vector<std::string> hiddenPdfFiles() const
    {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(spool() / "PDF"))
            if (e.path().filename().string().starts_with("."))
                found.push_back(e.path().filename().string());
        return found;
    }
    static std::string textOf(const fs::path& pdf)
    {
        return capture("pdftotext -layout " + quoted(pdf) + " - 2>/dev/null");
    }
    static std::string read(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool completeIn(const fs::path& folder, const std::string& id, const std::string& title,
                    const std::string& data) const
    {
        return fs::is_regular_file(folder / ("SPL" + id + ".TMP")) &&
               read(folder / ("SPL" + id + ".TMP")) == data &&
               read(folder / ("SPO" + id + ".TMP")) == settingsLine(title);
    }

    // The rule of every test here, for every job added.
    void expectOutputOnceOrKept() const
    {
        EXPECT_THAT(hiddenPdfFiles(), ::testing::IsEmpty());
        for (const Job& job : m_jobs) {
            const std::vector<fs::path> made = pdfsOf(job.title);
            ASSERT_LE(made.size(), 1u) << job.title << " output twice";
            const bool waiting = completeIn(spool(), job.id, job.title, job.data);
            const bool given = completeIn(spool() / "ERR", job.id, job.title, job.data);
            if (made.empty()) {
                EXPECT_TRUE(waiting || given) << job.title << " deleted without output";
                continue;
            }
            EXPECT_FALSE(waiting || given) << job.title << " output and still waiting";
            // The one output is the whole job: its last line is in it.
            EXPECT_THAT(textOf(made[0]), HasSubstr(lastLine(job.data))) << job.title;
        }
    }

    struct Job
    {
        std::string id;
        std::string title;
        std::string data;
    };
    SpoolarDrive m_drive;
    fs::path m_root;
    mutable std::vector<Job> m_jobs;
};

TEST_F(SpoolFaults, FullPdfFolderKeepsTheJobUntilThereIsRoom)
{
    ScopedMount full = ScopedMount::tmpfs(spool() / "PDF", 4096);
    SPOOLAR_REQUIRE_FIXTURE(full.mounted(), "a tmpfs cannot be mounted here (needs root)");
    addJob("1", "PIENO", pages(3, "Fattura"));
    auto spoolar = start();
    ASSERT_TRUE(spoolar->waitFor("ERRORE HPDF")) << spoolar->log();
    EXPECT_THAT(hiddenPdfFiles(), ::testing::IsEmpty());
    EXPECT_TRUE(fs::is_empty(spool() / "PDF"));
    EXPECT_FALSE(fs::exists(spool() / "Pdf.ok"));
    EXPECT_THAT(spoolar->log(), ::testing::Not(HasSubstr("Stampa PIENO - Terminata")));

    // Room again: the job is made at its next try, or it already went to C:\SPOOL\ERR whole.
    full.release();
    addJob("2", "DOPO", pages(1, "Bolla"), 0s);
    ASSERT_TRUE(spoolar->waitFor("Stampa DOPO - Terminata")) << spoolar->log();
    stop(*spoolar);
    expectOutputOnceOrKept();
}

TEST_F(SpoolFaults, JobWhoseFilesCannotBeRemovedIsOutputOnce)
{
    addJob("1", "PRIMO", pages(1, "Fattura"), 20s);
    const int locked = std::system(
        ("chattr +i " + quoted(settingsOf("1")) + " " + quoted(dataOf("1")) + " 2>/dev/null")
            .c_str());
    SPOOLAR_REQUIRE_FIXTURE(locked == 0, "chattr +i is not possible here (needs root, ext4)");
    {
        auto spoolar = start();
        ASSERT_TRUE(spoolar->waitFor("non verrà elaborato di nuovo")) << spoolar->log();
        // A later job is served: the first is passed over, not output again.
        addJob("2", "SECONDO", pages(1, "Bolla"), 0s);
        ASSERT_TRUE(spoolar->waitFor("Stampa SECONDO - Terminata")) << spoolar->log();
        stop(*spoolar);
        EXPECT_EQ(occurrences(spoolar->log(), "Stampa PRIMO - Terminata"), 1u);
        EXPECT_EQ(occurrences(spoolar->log(), "Impossibile eliminare"), 1u); // logged once
        EXPECT_EQ(pdfsOf("PRIMO").size(), 1u);
    }
    // Removable again, and the program started anew: the files go, no second output.
    std::system(("chattr -i " + quoted(settingsOf("1")) + " " + quoted(dataOf("1"))).c_str());
    auto spoolar = start();
    ASSERT_TRUE(spoolar->waitFor("già elaborato")) << spoolar->log();
    addJob("3", "TERZO", pages(1, "Nota"), 0s);
    ASSERT_TRUE(spoolar->waitFor("Stampa TERZO - Terminata")) << spoolar->log();
    stop(*spoolar);
    EXPECT_FALSE(fs::exists(settingsOf("1")));
    EXPECT_FALSE(fs::exists(dataOf("1")));
    expectOutputOnceOrKept();
    EXPECT_TRUE(fs::is_empty(spool() / "TMP" / "finished"));
}

TEST_F(SpoolFaults, ReadOnlySpoolFolderKeepsTheJobWhole)
{
    addJob("1", "SOLALET", pages(1, "Fattura"));
    {
        ScopedMount readOnly = ScopedMount::readOnly(spool());
        SPOOLAR_REQUIRE_FIXTURE(readOnly.mounted(), "a read-only bind mount needs root");
        auto spoolar = start();
        ASSERT_TRUE(spoolar->waitFor("spostamento in C:\\SPOOL\\ERR incompleto")) << spoolar->log();
        EXPECT_TRUE(pdfsOf("SOLALET").empty());
        EXPECT_TRUE(completeIn(spool(), "1", "SOLALET", m_jobs[0].data));
        stop(*spoolar);
        EXPECT_EQ(occurrences(spoolar->log(), "ERR incompleto"), 1u);
    }
    // Writable again: the next run makes it, once.
    auto spoolar = start();
    ASSERT_TRUE(spoolar->waitFor("Stampa SOLALET - Terminata")) << spoolar->log();
    stop(*spoolar);
    expectOutputOnceOrKept();
    EXPECT_EQ(pdfsOf("SOLALET").size(), 1u);
}

TEST_F(SpoolFaults, DataFileStillBeingWrittenComesOutComplete)
{
    auto spoolar = start();
    ASSERT_TRUE(spoolar->waitFor("in attesa di lavori")) << spoolar->log();
    std::string data;
    {
        // The producer writes the settings file after the first line, and goes on appending.
        std::ofstream writer(dataOf("1"), std::ios::binary);
        const std::string first = "Riga 1 della fattura\r\n";
        writer << first << std::flush;
        data += first;
        std::ofstream(settingsOf("1"), std::ios::binary) << settingsLine("CRESCE");
        for (int line = 2; line <= 51; ++line) {
            const std::string text = "Riga " + std::to_string(line) + " della fattura\r\n";
            writer << text << std::flush;
            data += text;
            std::this_thread::sleep_for(40ms); // the pace of a slow producer
        }
    }
    m_jobs.push_back({"1", "CRESCE", data});
    ASSERT_TRUE(spoolar->waitFor("Stampa CRESCE - Terminata")) << spoolar->log();
    stop(*spoolar);
    expectOutputOnceOrKept();
    ASSERT_EQ(pdfsOf("CRESCE").size(), 1u);
    EXPECT_THAT(textOf(pdfsOf("CRESCE")[0]), HasSubstr("Riga 51 della fattura"));
}

TEST_F(SpoolFaults, LinkedDataFileIsNeverRead)
{
    const fs::path secret = m_root / "segreto.txt";
    std::ofstream(secret) << "PAROLA-SEGRETA\r\n";
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(secret, dataOf("1"));
    std::ofstream(settingsOf("1"), std::ios::binary) << settingsLine("LINK");
    addJob("2", "NORMALE", pages(1, "Bolla"), 0s);

    auto spoolar = start();
    ASSERT_TRUE(spoolar->waitFor("collegamento simbolico")) << spoolar->log();
    ASSERT_TRUE(spoolar->waitFor("Stampa NORMALE - Terminata")) << spoolar->log();
    stop(*spoolar);
    EXPECT_TRUE(pdfsOf("LINK").empty());
    for (const auto& e : fs::directory_iterator(spool() / "PDF"))
        EXPECT_THAT(textOf(e.path()), ::testing::Not(HasSubstr("PAROLA-SEGRETA")));
    // The job is kept as it came, link and all, in C:\SPOOL\ERR; its target is untouched.
    EXPECT_TRUE(fs::is_symlink(spool() / "ERR" / "SPL1.TMP"));
    EXPECT_EQ(read(spool() / "ERR" / "SPO1.TMP"), settingsLine("LINK"));
    EXPECT_EQ(read(secret), "PAROLA-SEGRETA\r\n");
    expectOutputOnceOrKept();
}

TEST_F(SpoolFaults, KilledAtAnyMomentOutputsEachJobOnce)
{
    // Kills while the job is drawn, right after its output, and at the start of the next one.
    for (const std::string moment :
         {"Stampa LUNGO - In corso", "Stampa LUNGO - Terminata", "Stampa BREVE - In corso"}) {
        SCOPED_TRACE(moment);
        for (const auto& e : fs::directory_iterator(spool() / "PDF"))
            fs::remove(e.path());
        m_jobs.clear();
        addJob("1", "LUNGO", pages(40, "Lungo"), 20s);
        addJob("2", "BREVE", pages(1, "Breve"), 10s);
        {
            auto spoolar = start();
            ASSERT_TRUE(spoolar->waitFor(moment)) << spoolar->log();
            spoolar->signal(SIGKILL);
            spoolar->wait();
        }
        auto spoolar = start();
        if (fs::exists(settingsOf("2")))
            ASSERT_TRUE(spoolar->waitFor("Stampa BREVE - Terminata")) << spoolar->log();
        else
            ASSERT_TRUE(spoolar->waitFor("in attesa di lavori")) << spoolar->log();
        stop(*spoolar);
        expectOutputOnceOrKept();
        EXPECT_EQ(pdfsOf("LUNGO").size(), 1u);
        EXPECT_EQ(pdfsOf("BREVE").size(), 1u);
        EXPECT_FALSE(fs::exists(spool() / "TMP" / "finished") &&
                     !fs::is_empty(spool() / "TMP" / "finished"));
    }
}

TEST_F(SpoolFaults, RestartAfterAKillBetweenOutputAndRemovalOnlyRemovesTheFiles)
{
    // The state a kill leaves between the two steps: the output made and journalled, the
    // files still there; and the hidden part of a PDF whose write was cut off.
    addJob("1", "FATTO", pages(1, "Fatto"));
    const PathMapper paths(m_root / "drive_c", m_root / "home");
    const SystemClock clock;
    const SpoolFolder folder(paths, clock);
    const std::optional<SpoolJob> job = folder.nextJob();
    ASSERT_TRUE(job);
    ASSERT_TRUE(FinishedJobs(paths).record(*folder.identityOf(*job)));
    std::ofstream(spool() / "PDF" / ".FATTO_20260327-095139.pdf.0123456789abcdef.part") << "%PDF";
    std::ofstream(spool() / ".Pdf.ok.0123456789abcdef.part") << "C:\\SPOOL\\PDF\\x.pdf";

    auto spoolar = start();
    ASSERT_TRUE(spoolar->waitFor("già elaborato")) << spoolar->log();
    addJob("2", "NUOVO", pages(1, "Nuovo"), 0s);
    ASSERT_TRUE(spoolar->waitFor("Stampa NUOVO - Terminata")) << spoolar->log();
    stop(*spoolar);
    EXPECT_THAT(spoolar->log(), ::testing::Not(HasSubstr("Stampa FATTO")));
    EXPECT_FALSE(fs::exists(settingsOf("1")));
    EXPECT_FALSE(fs::exists(dataOf("1")));
    EXPECT_THAT(hiddenPdfFiles(), ::testing::IsEmpty());
    EXPECT_FALSE(fs::exists(spool() / ".Pdf.ok.0123456789abcdef.part"));
    EXPECT_TRUE(fs::is_empty(spool() / "TMP" / "finished"));
    EXPECT_TRUE(pdfsOf("FATTO").empty()); // made by the run that was killed, not again
    m_jobs.erase(m_jobs.begin());
    expectOutputOnceOrKept();
}

TEST_F(SpoolFaults, KillRightAfterThePdfWasNamedDoesNotMakeItAgain)
{
    // The state a kill leaves after the PDF got its name and before anything else: the
    // started marker and a complete PDF newer than it. Without the PDF the job runs again.
    const PathMapper paths(m_root / "drive_c", m_root / "home");
    const SystemClock clock;
    const SpoolFolder folder(paths, clock);
    const FinishedJobs started(paths, FinishedJobs::Journal::Started);
    addJob("1", "FATTO", pages(1, "Fatto"));
    addJob("2", "PERSO", pages(1, "Perso"));
    for (const auto& job :
         {folder.jobAt("C:\\SPOOL\\SPO1.TMP"), folder.jobAt("C:\\SPOOL\\SPO2.TMP")}) {
        ASSERT_TRUE(job);
        ASSERT_TRUE(started.record(*folder.identityOf(*job)));
    }
    std::ofstream(spool() / "PDF" / "FATTO_20261213-000000.pdf") << "%PDF-1.4";

    auto spoolar = start();
    ASSERT_TRUE(spoolar->waitFor("Stampa PERSO - Terminata")) << spoolar->log();
    stop(*spoolar);
    EXPECT_THAT(spoolar->log(), HasSubstr("già elaborato"));
    EXPECT_THAT(spoolar->log(), ::testing::Not(HasSubstr("Stampa FATTO")));
    EXPECT_EQ(pdfsOf("FATTO").size(), 1u);
    EXPECT_EQ(pdfsOf("PERSO").size(), 1u);
    EXPECT_FALSE(fs::exists(settingsOf("1")));
    EXPECT_TRUE(fs::is_empty(spool() / "TMP" / "started"));
}

} // namespace
} // namespace spoolar::test
