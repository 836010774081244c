// The FTPS client against a private vsftpd on 127.0.0.1 (explicit TLS, self-signed certificate).
#include "platform/FtpsClient.h"
#include "support/FtpsServer.h"

#include "support/FixtureRequired.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace spoolar {
namespace {

using test::FtpsServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

namespace fs = std::filesystem;

// Anonymous login on the local server, with the server's own self-signed certificate given as the
// CA file so verification can succeed; mode and verification stay at the FtpsSettings defaults.
FtpsSettings settingsFor(const FtpsServer& server)
{
    FtpsSettings s;
    s.host = "127.0.0.1";
    s.port = server.port();
    s.user = "anonymous";
    s.password = "spoolar@localhost";
    s.caFile = server.certificate();
    return s;
}

// Every byte value, CR LF pairs and lone LFs (a text-mode transfer would change them), and
// more than one 64 KiB buffer.
std::string binaryBytes()
{
    // 700 rounds of 256 values give 179,200 bytes, plus the 4 below, about 2.7 times 65,536.
    std::string bytes;
    for (int round = 0; round < 700; ++round)
        for (int b = 0; b < 256; ++b)
            bytes.push_back(static_cast<char>(b));
    bytes += "\r\n\n\r";
    return bytes;
}

std::vector<std::string> entriesOf(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

class FtpsClientTest : public ::testing::Test
{
protected:
    // One server serves the whole suite and is stopped after its last test.
    static void SetUpTestSuite() { s_server = FtpsServer::start(); }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        SPOOLAR_REQUIRE_FIXTURE(s_server->running(), s_server->skipReason());
        // The served folder is emptied so each test starts with only the files it puts there.
        for (const std::string& name : s_server->names())
            fs::remove_all(s_server->folder() / name);
        // The process id and the test name keep the local folders of parallel runs and of
        // different tests apart.
        m_local = fs::temp_directory_path() /
                  ("ftpsclient-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_local);
        fs::create_directories(m_local);
    }
    void TearDown() override { fs::remove_all(m_local); }

    static std::unique_ptr<FtpsServer> s_server;
    fs::path m_local;
};

std::unique_ptr<FtpsServer> FtpsClientTest::s_server;

TEST_F(FtpsClientTest, ListsDownloadsByteIdenticalAndDeletesInBothModes)
{
    const std::string bytes = binaryBytes();
    // Each round puts its files again because the previous round deleted them.
    for (const FtpMode mode : {FtpMode::Passive, FtpMode::Active}) {
        SCOPED_TRACE(mode == FtpMode::Passive ? "passive" : "active");
        ASSERT_TRUE(s_server->put("SPL1.TMP", bytes));
        // A zero-byte remote file must still produce a zero-byte local file.
        ASSERT_TRUE(s_server->put("EMPTY.TMP", ""));
        FtpsSettings settings = settingsFor(*s_server);
        settings.mode = mode;
        FtpsClient client(settings);

        EXPECT_TRUE(client.open(FtpsServer::ftpFolder).ok());
        const FtpsListing listing = client.listNames(FtpsServer::ftpFolder);
        ASSERT_TRUE(listing.status.ok()) << listing.status.message();
        EXPECT_THAT(listing.names, UnorderedElementsAre("SPL1.TMP", "EMPTY.TMP"));

        const FtpsStatus got = client.download(FtpsServer::ftpFolder, "SPL1.TMP", m_local / "a");
        ASSERT_TRUE(got.ok()) << got.message();
        EXPECT_EQ(FtpsServer::readFile(m_local / "a"), bytes);
        ASSERT_TRUE(client.download(FtpsServer::ftpFolder, "EMPTY.TMP", m_local / "b").ok());
        EXPECT_TRUE(fs::exists(m_local / "b"));
        EXPECT_EQ(fs::file_size(m_local / "b"), 0u);
        // No temporary file stays beside the targets.
        EXPECT_THAT(entriesOf(m_local), UnorderedElementsAre("a", "b"));

        EXPECT_TRUE(client.remove(FtpsServer::ftpFolder, "SPL1.TMP").ok());
        EXPECT_TRUE(client.remove(FtpsServer::ftpFolder, "EMPTY.TMP").ok());
        EXPECT_THAT(s_server->names(), IsEmpty());
        // The local targets are removed so the next round's folder check sees only its own files.
        fs::remove(m_local / "a");
        fs::remove(m_local / "b");
    }
    // The sessions ran as the client is configured: AUTH TLS first, clear data, binary, the
    // data connection opened by the client (EPSV) or by the server (EPRT).
    const std::string log = s_server->protocolLog();
    // The log covers both rounds, so EPSV comes from the passive round and EPRT from the active
    // one.
    EXPECT_THAT(log, HasSubstr("EPSV"));
    EXPECT_THAT(log, HasSubstr("EPRT"));
    EXPECT_THAT(log, HasSubstr("AUTH TLS"));
    EXPECT_THAT(log, HasSubstr("PROT C"));
    EXPECT_THAT(log, HasSubstr("TYPE I"));
}

TEST_F(FtpsClientTest, FailedDownloadLeavesTheTargetAsItWas)
{
    FtpsClient client(settingsFor(*s_server));
    // This content must survive each failed download below.
    std::ofstream(m_local / "x") << "old";
    const FtpsStatus missing = client.download(FtpsServer::ftpFolder, "NOPE.TMP", m_local / "x");
    EXPECT_EQ(missing.kind(), FtpsErrorKind::NotFound);
    EXPECT_THAT(missing.message(), HasSubstr("NOPE.TMP"));
    EXPECT_EQ(FtpsServer::readFile(m_local / "x"), "old");

    // The remote file is missing here too, yet the expected kind is LocalFile, so the unusable
    // target folder is what gets reported.
    const FtpsStatus intoNowhere =
        client.download(FtpsServer::ftpFolder, "NOPE.TMP", m_local / "missing" / "y");
    EXPECT_EQ(intoNowhere.kind(), FtpsErrorKind::LocalFile);

    EXPECT_THAT(entriesOf(m_local), ElementsAre("x"));
    // Deleting a file that is not there is reported as a refused delete, not as NotFound.
    EXPECT_EQ(client.remove(FtpsServer::ftpFolder, "NOPE.TMP").kind(),
              FtpsErrorKind::DeleteRefused);
    EXPECT_EQ(client.listNames("no-such-folder").status.kind(), FtpsErrorKind::Folder);
}

TEST_F(FtpsClientTest, NamesThatWouldInjectCommandsOrLeaveTheFolderAreRefused)
{
    FtpsClient client(settingsFor(*s_server));
    // A CR LF that would start a second command, a climb out of the folder, an empty name and a
    // bare parent reference must each be refused before any transfer.
    for (const char* name : {"A\r\nDELE B", "../x", "", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(client.remove(FtpsServer::ftpFolder, name).kind(), FtpsErrorKind::InvalidName);
        EXPECT_EQ(client.download(FtpsServer::ftpFolder, name, m_local / "x").kind(),
                  FtpsErrorKind::InvalidName);
    }
    // The refused downloads created no local file.
    EXPECT_THAT(entriesOf(m_local), IsEmpty());
}

TEST_F(FtpsClientTest, ServerCertificateIsCheckedUnlessTheSiteTurnsItOff)
{
    struct Case
    {
        const char* what;
        TlsVerify verify;
        bool trustServerCertificate;
        bool connects;
    };
    const Case cases[] = {
        {"self-signed, not trusted", TlsVerify::Peer, false, false},
        {"self-signed, trusted as CA", TlsVerify::Peer, true, true},
        {"verification off", TlsVerify::None, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpsSettings settings = settingsFor(*s_server);
        settings.verify = c.verify;
        // An empty PEM file gives a CA store with no certificates, so the self-signed server
        // cannot be verified.
        if (!c.trustServerCertificate)
            settings.caFile = m_local / "empty-store.pem"; // trusts nothing
        std::ofstream(m_local / "empty-store.pem") << "";
        FtpsClient client(settings);
        const FtpsStatus status = client.open(FtpsServer::ftpFolder);
        EXPECT_EQ(status.ok(), c.connects) << status.message();
        // A refused certificate is reported as a TLS failure rather than as a login or connection
        // one.
        if (!c.connects) {
            EXPECT_EQ(status.kind(), FtpsErrorKind::Tls);
        }
    }
}

TEST_F(FtpsClientTest, WrongUserIsRefused)
{
    FtpsSettings settings = settingsFor(*s_server);
    // A user other than anonymous is refused at login, and the message must carry the word
    // "rifiutato".
    settings.user = "mario";
    FtpsClient client(settings);
    const FtpsStatus status = client.open(FtpsServer::ftpFolder);
    EXPECT_EQ(status.kind(), FtpsErrorKind::Login);
    EXPECT_THAT(status.message(), HasSubstr("rifiutato"));
}

TEST(FtpsClientPlain, ServerWithoutTlsIsRefusedBeforeThePasswordIsSent)
{
    auto plain = FtpsServer::start({.tls = FtpsServer::Tls::Off});
    SPOOLAR_REQUIRE_FIXTURE(plain->running(), plain->skipReason());
    ASSERT_TRUE(plain->put("SPO1.TMP", "x"));
    FtpsSettings settings;
    settings.host = "127.0.0.1";
    settings.port = plain->port();
    settings.user = "anonymous";
    // A distinctive password makes its absence from the protocol log a clear check.
    settings.password = "secret-word";
    FtpsClient client(settings);

    const FtpsListing listing = client.listNames(FtpsServer::ftpFolder);
    EXPECT_EQ(listing.status.kind(), FtpsErrorKind::Tls);
    EXPECT_THAT(listing.names, IsEmpty());
    EXPECT_THAT(plain->protocolLog(), Not(HasSubstr("secret-word")));
    // Neither the password nor a USER command reaches the server, so the refusal happens before
    // any login step.
    EXPECT_THAT(plain->protocolLog(), Not(HasSubstr("\"USER ")));
    // The listing never ran, so the remote file is untouched.
    EXPECT_THAT(plain->names(), ElementsAre("SPO1.TMP"));
}

TEST(FtpsClientUnreachable, NothingListeningIsReportedWithinTheTimeOut)
{
    FtpsSettings settings;
    settings.host = "127.0.0.1";
    // freePort gives a port on which nothing is started here, so the attempt finds nothing
    // listening.
    settings.port = FtpsServer::freePort();
    FtpsClient client(settings);
    const auto start = std::chrono::steady_clock::now();
    const FtpsStatus status = client.open("spool");
    // The failure must come back within five seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(status.kind(), FtpsErrorKind::Unreachable);
    // The message names the host and port that were tried.
    EXPECT_THAT(status.message(), HasSubstr("127.0.0.1:" + std::to_string(settings.port)));
}

TEST_F(FtpsClientTest, RenameTakesAFileOnceOnly)
{
    ASSERT_TRUE(s_server->put("SPO1.TMP", "job"));
    // Two clients, each with its own session, race for the same file.
    FtpsClient first(settingsFor(*s_server));
    FtpsClient second(settingsFor(*s_server));
    const FtpsStatus claimed = first.rename(FtpsServer::ftpFolder, "SPO1.TMP", "SPO1.TMP.a.claim");
    ASSERT_TRUE(claimed.ok()) << claimed.message();
    // The second rename finds the source gone and is refused, so only one client can claim the
    // file.
    const FtpsStatus late = second.rename(FtpsServer::ftpFolder, "SPO1.TMP", "SPO1.TMP.b.claim");
    EXPECT_EQ(late.kind(), FtpsErrorKind::RenameRefused);
    EXPECT_THAT(late.message(), HasSubstr("SPO1.TMP"));
    // Only the first claim name exists, and the content moved with it.
    EXPECT_THAT(s_server->names(), ElementsAre("SPO1.TMP.a.claim"));
    EXPECT_EQ(s_server->read("SPO1.TMP.a.claim"), "job");
    // A target name that leaves the folder is refused like any other unsafe name.
    EXPECT_EQ(first.rename(FtpsServer::ftpFolder, "SPO1.TMP.a.claim", "../x").kind(),
              FtpsErrorKind::InvalidName);
}

TEST(FtpsClientPartialDownload, ItsNameGivesTheTargetItWasFor)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> target;
    };
    // partialDownloadTarget expects a leading dot, the target name, two all-digit fields and
    // ".part". For "..SPL1.TMP.remote.77.12.part", dropping the first dot, ".part" and ".77.12"
    // leaves ".SPL1.TMP.remote". ".SPL1.TMP.0.part" fails because "TMP" is not a digit field, and
    // "..1.2.part" would leave an empty target.
    const Case cases[] = {
        {".SPL1.TMP.1234.0.part", "SPL1.TMP"},
        {"..SPL1.TMP.remote.77.12.part", ".SPL1.TMP.remote"},
        {"SPL1.TMP.1234.0.part", std::nullopt}, // not hidden
        {".SPL1.TMP.12x.0.part", std::nullopt},
        {".SPL1.TMP.0.part", std::nullopt},
        {"..1.2.part", std::nullopt},
        {".SPL1.TMP.1.2.tmp", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FtpsClient::partialDownloadTarget(c.name), c.target);
    }
}

} // namespace
} // namespace spoolar
