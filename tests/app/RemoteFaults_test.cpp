// Faults in the middle of a remote fetch, with the real spooler process (spoolar --headless)
// and a private FTPS server: the spooler killed, the server killed. Whatever is killed, the
// job ends as exactly one PDF. The tests wait for log lines and files, never for a fixed time.
#include "app/Settings.h"
#include "support/EngineFixture.h"
#include "support/FixtureRequired.h"
#include "support/FtpsServer.h"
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
using ::testing::IsEmpty;

constexpr int kPages = 40;

// About 200 KB of text over kPages pages: at the throttled rate its download lasts seconds.
std::string remoteJob()
{
    std::string job;
    for (int p = 0; p < kPages; ++p) {
        for (int l = 0; l < 60; ++l)
            job += "Riga " + std::to_string(l) + " della pagina " + std::to_string(p + 1) +
                   "      Articolo spedito dal server remoto        12,50\r\n";
        job += "\x0C";
    }
    return job;
}

class RemoteFaultsTest : public ::testing::Test
{
protected:
    RemoteFaultsTest() : m_drive("remotefaults"), m_root(m_drive.root()) {}

    // The spooler's settings: the remote spool on the test server, its certificate trusted.
    void configureRemote(const FtpsServer& server) const
    {
        ProgramSettings s;
        s.ftpPath = FtpsServer::ftpFolder;
        s.host = "127.0.0.1";
        s.port = server.port();
        s.user = "anonymous";
        s.password = "spoolar@localhost";
        s.caFile = server.certificate();
        ASSERT_TRUE(s.save(m_root / "home" / "spoolar.ini"));
    }
    std::unique_ptr<SpoolarProcess> startHeadless() const
    {
        return std::make_unique<SpoolarProcess>(
            std::vector<std::string>{"--headless", "--control-codes",
                                     std::string(SPOOLAR_FIXTURES) + "/PRNCONTR.COD"},
            m_drive.environment());
    }
    fs::path spool() const { return m_root / "drive_c" / "SPOOL"; }

    // Waits until a download into C:\SPOOL has bytes on disk.
    bool downloadUnderWay() const
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(spool(), ec))
                if (e.path().filename().string().ends_with(".part") && e.file_size(ec) > 1000)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::vector<fs::path> finishedPdfs(const std::string& title) const
    {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(spool() / "PDF", ec)) {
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
    // What is left in C:\SPOOL of the job once it is done: no job file, nothing hidden.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(spool())) {
            const std::string name = e.path().filename().string();
            if (name.starts_with(".") || name.ends_with(".TMP"))
                names.push_back(name);
        }
        return names;
    }
    void expectOnePdfAndNothingLeft(const FtpsServer& server, const std::string& title) const
    {
        const auto pdfs = finishedPdfs(title);
        ASSERT_EQ(pdfs.size(), 1u);
        EXPECT_EQ(pageCount(pdfs[0]), kPages);
        EXPECT_THAT(leftovers(), IsEmpty());
        EXPECT_THAT(server.names(), IsEmpty());
    }
    void putJob(const FtpsServer& server, const std::string& id, const std::string& title) const
    {
        ASSERT_TRUE(server.put("SPL" + id + ".TMP", remoteJob()));
        ASSERT_TRUE(server.put("SPO" + id + ".TMP", settingsLine(title)));
    }

    SpoolarDrive m_drive;
    fs::path m_root;
};

TEST_F(RemoteFaultsTest, SpoolerKilledDuringAFetchPrintsTheJobOnceAfterRestart)
{
    auto server = FtpsServer::start({.maxRate = 40000});
    SPOOLAR_REQUIRE_FIXTURE(server->running(), server->skipReason());
    configureRemote(*server);
    putJob(*server, "21", "REMOTO");
    {
        auto spoolar = startHeadless();
        ASSERT_TRUE(spoolar->waitFor("in attesa di lavori")) << spoolar->log();
        ASSERT_TRUE(downloadUnderWay()) << spoolar->log();
        spoolar->signal(SIGKILL);
        spoolar->wait();
    }
    EXPECT_THAT(finishedPdfs("REMOTO"), IsEmpty());
    // The job is held by the dead spooler's claim; only its own restart takes it at once.
    EXPECT_THAT(server->names(), ::testing::Contains(HasSubstr("SPO21.TMP.")));
    // Only so that the second download does not take seconds again.
    ASSERT_TRUE(server->restart());

    auto spoolar = startHeadless();
    ASSERT_TRUE(spoolar->waitFor("Stampa REMOTO - Terminata")) << spoolar->log();
    spoolar->signal(SIGTERM);
    EXPECT_EQ(spoolar->wait(), 0) << spoolar->log();
    expectOnePdfAndNothingLeft(*server, "REMOTO");
}

TEST_F(RemoteFaultsTest, ServerKilledMidDownloadAndStartedAgainGivesTheJobOnce)
{
    auto server = FtpsServer::start({.maxRate = 40000});
    SPOOLAR_REQUIRE_FIXTURE(server->running(), server->skipReason());
    configureRemote(*server);
    putJob(*server, "22", "CADUTO");
    auto spoolar = startHeadless();
    ASSERT_TRUE(spoolar->waitFor("in attesa di lavori")) << spoolar->log();
    ASSERT_TRUE(downloadUnderWay()) << spoolar->log();
    server->kill();
    ASSERT_TRUE(spoolar->waitFor("Spool remoto: in errore")) << spoolar->log();
    EXPECT_THAT(finishedPdfs("CADUTO"), IsEmpty());

    ASSERT_TRUE(server->restart());
    ASSERT_TRUE(spoolar->waitFor("Stampa CADUTO - Terminata")) << spoolar->log();
    EXPECT_THAT(spoolar->log(), HasSubstr("Spool remoto: di nuovo funzionante"));
    spoolar->signal(SIGTERM);
    EXPECT_EQ(spoolar->wait(), 0) << spoolar->log();
    expectOnePdfAndNothingLeft(*server, "CADUTO");
}

} // namespace
} // namespace spoolar::test
