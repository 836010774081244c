// The remote spool step against a private vsftpd on 127.0.0.1 (explicit TLS, self-signed
// certificate), fetching into a C: drive under a temporary folder.
#include "app/RemoteSpool.h"
#include "support/FtpsServer.h"

#include "support/FixtureRequired.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace spoolar {
namespace {

using test::FtpsServer;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Optional;
using ::testing::UnorderedElementsAre;

namespace fs = std::filesystem;

std::string bytesOf(int seed, std::size_t size)
{
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>((i * 31 + static_cast<std::size_t>(seed)) % 256));
    return bytes;
}

class RemoteSpoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() /
                 ("remotespool-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root / "home");
    }
    void TearDown() override { fs::remove_all(m_root); }

    PathMapper paths() const { return PathMapper(m_root / "drive_c", m_root / "home"); }
    fs::path spool() const { return m_root / "drive_c" / "SPOOL"; }

    // Every file of C:\SPOOL, hidden ones included (not the TMP folder, where the spooler
    // keeps its name for claims).
    std::vector<std::string> spoolEntries() const { return filesOf(spool()); }
    static std::vector<std::string> filesOf(const fs::path& dir)
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (!e.is_directory())
                names.push_back(e.path().filename().string());
        return names;
    }

    static RemoteSpoolConfig configFor(std::uint16_t port)
    {
        RemoteSpoolConfig c;
        c.host = "127.0.0.1";
        c.port = port;
        c.user = "anonymous";
        c.password = "spoolar@localhost";
        c.folder = FtpsServer::ftpFolder;
        return c;
    }
    static RemoteSpoolConfig configFor(const FtpsServer& server)
    {
        RemoteSpoolConfig c = configFor(server.port());
        c.caFile = server.certificate();
        return c;
    }

    fs::path m_root;
    SystemClock m_clock;
};

TEST_F(RemoteSpoolTest, JobArrivesByteIdenticalAndLeavesTheServer)
{
    auto server = FtpsServer::start();
    SPOOLAR_REQUIRE_FIXTURE(server->running(), server->skipReason());
    struct Case
    {
        const char* what;
        bool withCover;
    };
    for (const Case c : {Case{"with cover", true}, Case{"without cover", false}}) {
        SCOPED_TRACE(c.what);
        const std::string settings = "FATTURA PDF Embedded" + std::string(51, ' ') + "1PG\r\n";
        const std::string data = bytesOf(1, 150000) + "\x1b@\r\n\x0c";
        const std::string cover = "[Fields]\r\nA=1\r\n";
        ASSERT_TRUE(server->put("SPL0042.TMP", data));
        if (c.withCover) {
            ASSERT_TRUE(server->put("SPC0042.TMP", cover));
        }
        ASSERT_TRUE(server->put("SPO0042.TMP", settings));

        RemoteSpool remote(configFor(*server), paths(), m_clock);
        int listed = 0;
        const RemoteSpoolResult result = remote.tick([&] { ++listed; });
        ASSERT_EQ(result.outcome, RemoteSpoolOutcome::Fetched) << result.message;
        EXPECT_EQ(result.job, "SPO0042.TMP");
        EXPECT_EQ(listed, 1);

        if (c.withCover) {
            EXPECT_THAT(spoolEntries(),
                        UnorderedElementsAre("SPO0042.TMP", "SPL0042.TMP", "SPC0042.TMP"));
            EXPECT_EQ(FtpsServer::readFile(spool() / "SPC0042.TMP"), cover);
        } else {
            EXPECT_THAT(spoolEntries(), UnorderedElementsAre("SPO0042.TMP", "SPL0042.TMP"));
        }
        EXPECT_EQ(FtpsServer::readFile(spool() / "SPO0042.TMP"), settings);
        EXPECT_EQ(FtpsServer::readFile(spool() / "SPL0042.TMP"), data);
        EXPECT_THAT(server->names(), IsEmpty());
        // The job is an ordinary waiting job for the local poller.
        EXPECT_EQ(paths().list("C:\\SPOOL", "SPO*.TMP").size(), 1u);

        EXPECT_EQ(remote.tick().outcome, RemoteSpoolOutcome::NoJob);
        fs::remove_all(spool());
    }
}

TEST_F(RemoteSpoolTest, TakesTheFirstJobThatIsCompleteAndFreeLocally)
{
    auto server = FtpsServer::start();
    SPOOLAR_REQUIRE_FIXTURE(server->running(), server->skipReason());
    ASSERT_TRUE(server->put("SPO.TMP", "no identifier"));
    ASSERT_TRUE(server->put("SPO7.TMP", "data file not uploaded yet"));
    ASSERT_TRUE(server->put("SPO8.TMP", "remote 8"));
    ASSERT_TRUE(server->put("SPL8.TMP", "remote data 8"));
    // A producer on a case-sensitive server wrote lower case names.
    ASSERT_TRUE(server->put("spo9.tmp", "remote 9"));
    ASSERT_TRUE(server->put("spl9.tmp", "remote data 9"));
    // Job 8 of a local producer is waiting: the remote one must not replace it.
    fs::create_directories(spool());
    std::ofstream(spool() / "spo8.tmp") << "local 8";

    RemoteSpool remote(configFor(*server), paths(), m_clock);
    const RemoteSpoolResult result = remote.tick();
    ASSERT_EQ(result.outcome, RemoteSpoolOutcome::Fetched) << result.message;
    EXPECT_EQ(result.job, "spo9.tmp");
    EXPECT_THAT(spoolEntries(), UnorderedElementsAre("spo8.tmp", "spo9.tmp", "spl9.tmp"));
    EXPECT_EQ(FtpsServer::readFile(spool() / "spo8.tmp"), "local 8");
    EXPECT_EQ(FtpsServer::readFile(spool() / "spl9.tmp"), "remote data 9");
    EXPECT_THAT(server->names(), ElementsAre("SPL8.TMP", "SPO.TMP", "SPO7.TMP", "SPO8.TMP"));
    // Why jobs 7 and 8 stay is logged once, not at every tick.
    EXPECT_THAT(result.log, ElementsAre(HasSubstr("SPO7.TMP: manca il file dati SPL7.TMP"),
                                        HasSubstr("SPO8.TMP: in C:\\SPOOL esiste già spo8.tmp")));

    const RemoteSpoolResult again = remote.tick();
    EXPECT_EQ(again.outcome, RemoteSpoolOutcome::NoJob);
    EXPECT_THAT(again.log, IsEmpty());
}

TEST_F(RemoteSpoolTest, JobThatCannotBeTakenOffTheServerLeavesNothingLocally)
{
    auto server = FtpsServer::start({.deletion = FtpsServer::Deletion::Refused});
    SPOOLAR_REQUIRE_FIXTURE(server->running(), server->skipReason());
    ASSERT_TRUE(server->put("SPO1.TMP", "settings"));
    ASSERT_TRUE(server->put("SPL1.TMP", "data"));
    ASSERT_TRUE(server->put("SPC1.TMP", "cover"));

    RemoteSpool remote(configFor(*server), paths(), m_clock);
    const RemoteSpoolResult result = remote.tick();
    EXPECT_EQ(result.outcome, RemoteSpoolOutcome::Failed);
    EXPECT_EQ(result.job, "SPO1.TMP");
    EXPECT_THAT(result.message, HasSubstr("SPO1.TMP"));
    EXPECT_THAT(result.log, ElementsAre(HasSubstr("in errore")));
    // Printing it here would print it again once the server lets it go.
    EXPECT_THAT(spoolEntries(), IsEmpty());
    EXPECT_THAT(server->names(), ElementsAre("SPC1.TMP", "SPL1.TMP", "SPO1.TMP"));
}

TEST_F(RemoteSpoolTest, FailedTickLeavesNothingAndTheNextTickWorks)
{
    const std::uint16_t port = FtpsServer::freePort();
    // The server is started again below with a new certificate: trust is not the point here.
    RemoteSpoolConfig config = configFor(port);
    config.verify = TlsVerify::None;
    RemoteSpool remote(config, paths(), m_clock);

    const auto start = std::chrono::steady_clock::now();
    RemoteSpoolResult result = remote.tick();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(result.outcome, RemoteSpoolOutcome::Failed);
    EXPECT_THAT(result.message, HasSubstr("non è raggiungibile"));
    EXPECT_FALSE(fs::exists(spool()));

    for (const char* id : {"1", "2"}) {
        SCOPED_TRACE(id);
        // Each round is a new server on the same port; the first round's connection is gone.
        auto server = FtpsServer::start({.port = port});
        SPOOLAR_REQUIRE_FIXTURE(server->running(), server->skipReason());
        ASSERT_TRUE(server->put(std::string("SPL") + id + ".TMP", "data"));
        ASSERT_TRUE(server->put(std::string("SPO") + id + ".TMP", "settings"));
        result = remote.tick();
        EXPECT_EQ(result.outcome, RemoteSpoolOutcome::Fetched) << result.message;
        EXPECT_TRUE(fs::exists(spool() / (std::string("SPO") + id + ".TMP")));
        EXPECT_THAT(server->names(), IsEmpty());
    }
}

TEST_F(RemoteSpoolTest, NoJobIsClaimedWhileThisSpoolersNameCannotBeKept)
{
    auto server = FtpsServer::start();
    SPOOLAR_REQUIRE_FIXTURE(server->running(), server->skipReason());
    ASSERT_TRUE(server->put("SPL1.TMP", "data"));
    ASSERT_TRUE(server->put("SPO1.TMP", "settings"));
    // C:\SPOOL\TMP is a file: the name cannot be kept there, so a restart would not know
    // this run's claims.
    fs::create_directories(spool());
    std::ofstream(spool() / "TMP") << "";

    RemoteSpool remote(configFor(*server), paths(), m_clock);
    const RemoteSpoolResult result = remote.tick();
    EXPECT_EQ(result.outcome, RemoteSpoolOutcome::Failed);
    EXPECT_THAT(result.message, HasSubstr("identificativo"));
    EXPECT_THAT(server->names(), ElementsAre("SPL1.TMP", "SPO1.TMP"));
    EXPECT_THAT(spoolEntries(), ElementsAre("TMP"));
}

// Runs one tick of a fresh remote spool in a child process that dies (as by SIGKILL: no
// destructor, no clean-up) right after `dieAfter`; true when it did die there.
bool tickDyingAfter(FetchStep dieAfter, const RemoteSpoolConfig& config, const PathMapper& paths)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        SystemClock clock;
        RemoteSpool remote(config, paths, clock);
        remote.setStepObserver([&](FetchStep s) {
            if (s == dieAfter)
                ::_exit(42);
        });
        remote.tick();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 42;
}

TEST_F(RemoteSpoolTest, SpoolerKilledAtAnyStepOfAFetchEndsWithTheJobHereOnce)
{
    auto server = FtpsServer::start();
    SPOOLAR_REQUIRE_FIXTURE(server->running(), server->skipReason());
    const std::string settings = "FATTURA PDF Embedded" + std::string(51, ' ') + "1PG\r\n";
    const std::string data = bytesOf(3, 200000);
    const std::string cover = "[Fields]\r\nA=1\r\n";
    for (const FetchStep step :
         {FetchStep::Claimed, FetchStep::DataDownloaded, FetchStep::SettingsDownloaded,
          FetchStep::Committed, FetchStep::ServerCleaned, FetchStep::Published}) {
        SCOPED_TRACE(static_cast<int>(step));
        ASSERT_TRUE(server->put("SPL12.TMP", data));
        ASSERT_TRUE(server->put("SPC12.TMP", cover));
        ASSERT_TRUE(server->put("SPO12.TMP", settings));
        ASSERT_TRUE(tickDyingAfter(step, configFor(*server), paths()));

        // The restarted spooler: at most a few ticks until the job is here, then nothing more.
        RemoteSpool restarted(configFor(*server), paths(), m_clock);
        restarted.removeLocalLeftovers();
        int fetched = 0;
        for (int tick = 0; tick < 3; ++tick) {
            const RemoteSpoolResult r = restarted.tick();
            ASSERT_NE(r.outcome, RemoteSpoolOutcome::Failed) << r.message;
            fetched += r.outcome == RemoteSpoolOutcome::Fetched;
        }
        EXPECT_LE(fetched, 1);
        EXPECT_THAT(spoolEntries(), UnorderedElementsAre("SPO12.TMP", "SPL12.TMP", "SPC12.TMP"));
        EXPECT_EQ(FtpsServer::readFile(spool() / "SPO12.TMP"), settings);
        EXPECT_EQ(FtpsServer::readFile(spool() / "SPL12.TMP"), data);
        EXPECT_EQ(FtpsServer::readFile(spool() / "SPC12.TMP"), cover);
        EXPECT_THAT(server->names(), IsEmpty());
        for (const char* name : {"SPO12.TMP", "SPL12.TMP", "SPC12.TMP"})
            fs::remove(spool() / name);
    }
}

TEST_F(RemoteSpoolTest, TwoSpoolersOnOneFolderNeverBothFetchAJob)
{
    auto server = FtpsServer::start();
    SPOOLAR_REQUIRE_FIXTURE(server->running(), server->skipReason());
    const PathMapper pathsA = paths();
    const PathMapper pathsB(m_root / "drive_b", m_root / "home");
    const fs::path spoolB = m_root / "drive_b" / "SPOOL";
    FixedClock clockB(std::chrono::system_clock::now());
    RemoteSpool b(configFor(*server), pathsB, clockB);

    // While A fetches its claimed job, B sees nothing to take.
    ASSERT_TRUE(server->put("SPL1.TMP", "data 1"));
    ASSERT_TRUE(server->put("SPO1.TMP", "settings 1"));
    {
        RemoteSpool a(configFor(*server), pathsA, m_clock);
        RemoteSpoolOutcome seenByB = RemoteSpoolOutcome::Off;
        a.setStepObserver([&](FetchStep s) {
            if (s == FetchStep::DataDownloaded)
                seenByB = b.tick().outcome;
        });
        EXPECT_EQ(a.tick().outcome, RemoteSpoolOutcome::Fetched);
        EXPECT_EQ(seenByB, RemoteSpoolOutcome::NoJob);
    }
    EXPECT_THAT(spoolEntries(), UnorderedElementsAre("SPO1.TMP", "SPL1.TMP"));
    EXPECT_THAT(filesOf(spoolB), IsEmpty());
    EXPECT_THAT(server->names(), IsEmpty());

    // A dies holding a claim; B gives the claim back after the time-out and takes the job, and
    // A, started again, drops what it had fetched.
    ASSERT_TRUE(server->put("SPL2.TMP", "data 2"));
    ASSERT_TRUE(server->put("SPO2.TMP", "settings 2"));
    ASSERT_TRUE(tickDyingAfter(FetchStep::SettingsDownloaded, configFor(*server), pathsA));
    EXPECT_EQ(b.tick().outcome, RemoteSpoolOutcome::NoJob);
    clockB.set(clockB.now() + std::chrono::minutes(9));
    EXPECT_EQ(b.tick().outcome, RemoteSpoolOutcome::NoJob);
    clockB.set(clockB.now() + std::chrono::minutes(2));
    const RemoteSpoolResult released = b.tick();
    EXPECT_THAT(released.log, ElementsAre(HasSubstr("SPO2.TMP: rilasciato")));
    EXPECT_EQ(b.tick().outcome, RemoteSpoolOutcome::Fetched);
    EXPECT_THAT(filesOf(spoolB), UnorderedElementsAre("SPO2.TMP", "SPL2.TMP"));

    RemoteSpool a(configFor(*server), pathsA, m_clock);
    a.removeLocalLeftovers();
    EXPECT_EQ(a.tick().outcome, RemoteSpoolOutcome::NoJob);
    EXPECT_THAT(spoolEntries(), UnorderedElementsAre("SPO1.TMP", "SPL1.TMP"));
    EXPECT_THAT(server->names(), IsEmpty());
}

TEST_F(RemoteSpoolTest, LeftoversOfACutFetchAreRemovedOrCompletedButLocalJobsStay)
{
    auto server = FtpsServer::start();
    SPOOLAR_REQUIRE_FIXTURE(server->running(), server->skipReason());
    fs::create_directories(spool());
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(spool() / name, std::ios::binary) << bytes;
    };
    // A download cut off, and a data file whose settings file never arrived.
    write("..SPL4.TMP.remote.999.0.part", "half");
    write(".SPL4.TMP.remote", "data 4");
    // An earlier version wrote companions under their names and deleted the remote settings
    // file before it named the local one: that job is complete and only needs its name.
    write("SPL6.TMP", "data 6");
    write(".SPO6.TMP.remote", "settings 6");
    // A local producer is writing job 5 (data first); downloads of other programs.
    write("SPL5.TMP", "local data 5");
    write(".report.pdf.12.0.part", "not ours");

    RemoteSpool remote(configFor(*server), paths(), m_clock);
    remote.removeLocalLeftovers();
    EXPECT_THAT(spoolEntries(), UnorderedElementsAre("SPL6.TMP", ".SPO6.TMP.remote", "SPL5.TMP",
                                                     ".report.pdf.12.0.part"));
    const RemoteSpoolResult result = remote.tick();
    EXPECT_EQ(result.outcome, RemoteSpoolOutcome::Fetched) << result.message;
    EXPECT_EQ(result.job, "SPO6.TMP");
    EXPECT_THAT(spoolEntries(),
                UnorderedElementsAre("SPL6.TMP", "SPO6.TMP", "SPL5.TMP", ".report.pdf.12.0.part"));
}

TEST_F(RemoteSpoolTest, ServerKilledMidDownloadLosesAndDoublesNothing)
{
    // Slow enough that the download is surely under way when the server dies.
    auto server = FtpsServer::start({.maxRate = 200000});
    SPOOLAR_REQUIRE_FIXTURE(server->running(), server->skipReason());
    const std::string data = bytesOf(5, 3000000);
    ASSERT_TRUE(server->put("SPL7.TMP", data));
    ASSERT_TRUE(server->put("SPO7.TMP", "settings 7"));
    RemoteSpool remote(configFor(*server), paths(), m_clock);

    RemoteSpoolResult cut;
    std::atomic<bool> finished{false};
    std::thread fetching([&] {
        cut = remote.tick();
        finished = true;
    });
    // Wait for bytes of the data file to arrive (no clock: the file system says when).
    const auto partWritten = [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(spool(), ec))
            if (e.path().filename().string().ends_with(".part") && e.file_size(ec) > 0)
                return true;
        return false;
    };
    while (!partWritten() && !finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(finished) << "the download ended before the server could be killed";
    server->kill();
    fetching.join();
    EXPECT_EQ(cut.outcome, RemoteSpoolOutcome::Failed);
    EXPECT_THAT(cut.log, ElementsAre(HasSubstr("in errore")));
    EXPECT_THAT(spoolEntries(), IsEmpty());

    // While it is down, the failure is logged when its reason changes (the transfer broke
    // first, now nothing answers), not at every tick.
    EXPECT_THAT(remote.tick().log, ElementsAre(HasSubstr("per un altro motivo")));
    EXPECT_THAT(remote.tick().log, IsEmpty());

    ASSERT_TRUE(server->restart());
    const RemoteSpoolResult later = remote.tick();
    ASSERT_EQ(later.outcome, RemoteSpoolOutcome::Fetched) << later.message;
    EXPECT_THAT(later.log, ElementsAre(HasSubstr("di nuovo funzionante")));
    EXPECT_THAT(spoolEntries(), UnorderedElementsAre("SPO7.TMP", "SPL7.TMP"));
    EXPECT_EQ(FtpsServer::readFile(spool() / "SPL7.TMP"), data);
    EXPECT_THAT(server->names(), IsEmpty());
    EXPECT_EQ(remote.tick().outcome, RemoteSpoolOutcome::NoJob);
}

TEST(RemoteFailureLog, ServerThatStaysDownIsLoggedAtStartOnChangeEveryFewMinutesAndAtTheEnd)
{
    using std::chrono::minutes;
    using std::chrono::seconds;
    FixedClock clock(std::chrono::system_clock::time_point{} + std::chrono::hours(1000));
    RemoteFailureLog log(clock, minutes(5));
    const auto after = [&](std::chrono::system_clock::duration d) { clock.set(clock.now() + d); };

    EXPECT_EQ(log.succeeded(), std::nullopt);
    EXPECT_THAT(log.failed("non risponde"), Optional(HasSubstr("in errore: non risponde")));
    // One tick a second for almost five minutes: silence.
    int lines = 0;
    for (int tick = 0; tick < 299; ++tick) {
        after(seconds(1));
        lines += log.failed("non risponde").has_value();
    }
    EXPECT_EQ(lines, 0);
    after(seconds(1));
    EXPECT_THAT(log.failed("non risponde"),
                Optional(AllOf(HasSubstr("ancora in errore da 5 minuti"), HasSubstr("300 "))));
    after(seconds(1));
    EXPECT_THAT(log.failed("accesso rifiutato"),
                Optional(HasSubstr("per un altro motivo: accesso rifiutato")));
    after(seconds(1));
    EXPECT_EQ(log.failed("accesso rifiutato"), std::nullopt);
    after(minutes(2));
    EXPECT_THAT(log.succeeded(), Optional(HasSubstr("dopo 7 minuti")));
    EXPECT_EQ(log.succeeded(), std::nullopt);
    // A new run of failures starts over.
    EXPECT_THAT(log.failed("non risponde"), Optional(HasSubstr("in errore: non risponde")));
}

} // namespace
} // namespace spoolar
