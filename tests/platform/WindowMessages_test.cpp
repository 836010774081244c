/*
 * Tests the window message channel: a one-line text form of a message id with an optional 64-bit
 * handle, its parsing from lines and from command-line words, and a Unix-socket server that hands
 * each valid line to a handler. ServerTest runs the Qt event loop through waitForMessages or pump
 * while clients send from other threads, raw sockets or the program's own --send command, then
 * checks m_received. MessageFolderTest and the last test cover where the socket lives: the
 * session's private runtime folder, else a private fallback under TMPDIR, with one name per drive
 * C folder.
 */
#include "platform/WindowMessages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace spoolar;
namespace fs = std::filesystem;

namespace {

struct ParseCase
{
    const char* line;
    std::optional<WindowMessage> expected;
};

// Only 6025 takes a handle and must have one; 6026, 6027 and 32769 take none. A trailing carriage
// return is accepted, while a leading space, a sign, extra words or a value beyond 2^64 - 1
// rejects the line.
TEST(WindowMessageLine, ParsesTheFourMessagesAndRejectsEverythingElse)
{
    const ParseCase cases[] = {
        {"6025 123", WindowMessage{6025, 123}},
        {"6025 18446744073709551615", WindowMessage{6025, 18446744073709551615ull}},
        {"6026", WindowMessage{6026, std::nullopt}},
        {"6027\r", WindowMessage{6027, std::nullopt}},
        {"32769", WindowMessage{32769, std::nullopt}},
        {"", std::nullopt},
        {"6025", std::nullopt},                      // handle missing
        {"6025 ", std::nullopt},                     // handle empty
        {"6025 12x", std::nullopt},                  // handle not a number
        {"6025 -1", std::nullopt},                   // no sign
        {"6025 18446744073709551616", std::nullopt}, // beyond 64 bits
        {"6025 1 2", std::nullopt},                  // one handle only
        {"6026 5", std::nullopt},                    // 6026 carries nothing
        {"6028", std::nullopt},                      // not one of ours
        {"0", std::nullopt},
        {"4294973321", std::nullopt}, // 6025 + 2^32 must not wrap onto 6025
        {" 6026", std::nullopt},
        {"hello", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseWindowMessage(c.line), c.expected) << '"' << c.line << '"';
}

TEST(WindowMessageLine, FormatsWhatItParses)
{
    // Formatting ends each line with a newline; the round trip below strips it with pop_back
    // before parsing again.
    EXPECT_EQ(formatWindowMessage({6025, 123}), "6025 123\n");
    EXPECT_EQ(formatWindowMessage({6027, std::nullopt}), "6027\n");
    for (const WindowMessage m : {WindowMessage{6025, 0}, WindowMessage{6026, std::nullopt},
                                  WindowMessage{32769, std::nullopt}}) {
        std::string line = formatWindowMessage(m);
        line.pop_back();
        EXPECT_EQ(parseWindowMessage(line), m);
    }
}

TEST(WindowMessageLine, SendArguments)
{
    using Words = std::vector<std::string>;
    // Words already split from a command line follow the same rules: a handle only and always for
    // 6025, and no unknown id.
    EXPECT_EQ(parseSendArguments(Words{"6025", "77"}), (WindowMessage{6025, 77}));
    EXPECT_EQ(parseSendArguments(Words{"32769"}), (WindowMessage{32769, std::nullopt}));
    for (const Words& bad : {Words{}, Words{"6025"}, Words{"6026", "1"}, Words{"1234"},
                             Words{"6025", "1", "2"}, Words{"abc"}})
        EXPECT_FALSE(parseSendArguments(bad)) << bad.size();
}

// A server on a socket in a private temporary folder, with the messages it delivered.
class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The socket sits inside the private temporary folder, so tests never meet another
        // instance's socket.
        m_path = m_dir.filePath("spoolar-test").toStdString();
    }

    std::unique_ptr<WindowMessageServer> startServer()
    {
        std::string error;
        auto server = WindowMessageServer::listen(
            [this](const WindowMessage& m) {
                // Messages are kept in arrival order; the loop is quit only while waitForMessages
                // runs, when m_loop is set.
                m_received.push_back(m);
                if (m_loop && m_received.size() >= m_wanted)
                    m_loop->quit();
            },
            m_path, &error);
        EXPECT_TRUE(server) << error;
        return server;
    }

    // Runs the event loop until `count` messages arrived or the time is up.
    bool waitForMessages(std::size_t count, int timeoutMs = 5000)
    {
        // Returns at once if enough messages are already here, since some may have arrived during
        // an earlier loop.
        if (m_received.size() >= count)
            return true;
        QEventLoop loop;
        // The timer bounds the wait: with too few messages the loop quits after timeoutMs and the
        // caller sees false.
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        m_loop = &loop;
        m_wanted = count;
        loop.exec();
        // Cleared before the local loop goes out of scope, so a later delivery never quits a
        // destroyed loop.
        m_loop = nullptr;
        return m_received.size() >= count;
    }

    // Gives the server time to handle whatever it was sent, without waiting for a message.
    void pump(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // A plain client that sends raw bytes; returns the socket (or -1).
    int rawConnect()
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval limit{2, 0}; // a read that would block fails the test instead
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // strncpy copies at most one byte less than sun_path holds, and the zeroed address keeps
        // the last byte a terminator.
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    QTemporaryDir m_dir;
    std::string m_path;
    std::vector<WindowMessage> m_received;
    QEventLoop* m_loop = nullptr;
    std::size_t m_wanted = 0;
};

TEST_F(ServerTest, ReceivesEachMessageSentFromAnotherThread)
{
    auto server = startServer();
    ASSERT_TRUE(server);
    const std::vector<WindowMessage> sent = {
        {6025, 123}, {6026, std::nullopt}, {6027, std::nullopt}, {32769, std::nullopt}};
    std::vector<bool> results(sent.size());
    // The sends run on another thread while this thread runs the event loop in which the server
    // accepts and reads.
    std::thread client([&] {
        for (std::size_t i = 0; i < sent.size(); ++i)
            results[i] = sendWindowMessage(sent[i], m_path);
    });
    const bool arrived = waitForMessages(sent.size());
    client.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(results, std::vector<bool>(sent.size(), true));
    // Every send succeeded and the messages arrived in the order sent.
    EXPECT_EQ(m_received, sent);
}

TEST_F(ServerTest, CommandLineSendReachesTheServer)
{
    // The command line finds the socket of its drive C in the user's runtime folder.
    const QString runtime = m_dir.filePath("run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    // The runtime folder is made owner-only, as a runtime folder must be to be used rather than
    // replaced by the fallback.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString driveC = m_dir.filePath("drive_c");
    // The test server listens at the path the command line should derive from XDG_RUNTIME_DIR and
    // SPOOLAR_DRIVE_C.
    m_path = QDir(runtime)
                 .filePath(QString::fromStdString(windowMessageSocketName(driveC.toStdString())))
                 .toStdString();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("SPOOLAR_DRIVE_C", driveC);

    auto run = [&](const QStringList& args, QByteArray* err = nullptr) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(SPOOLAR_BINARY, args);
        // A run that does not finish within 10 s counts as -1, failing any expected exit code.
        if (!process.waitForFinished(10000))
            return -1;
        if (err)
            *err = process.readAllStandardError();
        return process.exitCode();
    };

    QByteArray err;
    // Exit code 1 means no server is listening; 2 means the arguments do not form one of the
    // messages.
    EXPECT_EQ(run({"--send", "6027"}, &err), 1) << "nothing listens yet";
    EXPECT_TRUE(err.contains("non è in esecuzione")) << err.constData();
    EXPECT_EQ(run({"--send", "6025"}), 2);
    EXPECT_EQ(run({"--send", "6030"}), 2);
    EXPECT_EQ(run({"--send"}), 2);

    auto server = startServer();
    ASSERT_TRUE(server);
    EXPECT_EQ(run({"--send", "6025", "4242"}), 0);
    EXPECT_EQ(run({"--send", "32769"}), 0);
    ASSERT_TRUE(waitForMessages(2));
    EXPECT_EQ(m_received, (std::vector<WindowMessage>{{6025, 4242}, {32769, std::nullopt}}));
}

TEST_F(ServerTest, GarbageAndOversizedInputAreDroppedAndTheServerGoesOn)
{
    auto server = startServer();
    ASSERT_TRUE(server);

    // Invalid lines are skipped; the connection stays usable.
    const int garbage = rawConnect();
    ASSERT_GE(garbage, 0);
    // Six bad lines: a word, 6025 without a handle, 6026 with one, an empty line, an unknown id
    // and two non-text bytes.
    const std::string lines = "hello\n6025\n6026 5\n\n6028\n\x01\xff\n";
    ASSERT_EQ(::write(garbage, lines.data(), lines.size()), ssize_t(lines.size()));

    // An overlong line, and a stream without any newline: the server closes those
    // connections instead of buffering them.
    for (const std::string& oversized : {std::string(200, '7') + "\n", std::string(4096, 'x')}) {
        const int fd = rawConnect();
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, oversized.data(), oversized.size()), ssize_t(oversized.size()));
        // Gives the server time to read and close before the test looks for the end of the stream.
        pump(200);
        char byte;
        errno = 0;
        const auto n = ::read(fd, &byte, 1); // end of stream, or reset: unread data was left
        EXPECT_TRUE(n == 0 || (n < 0 && errno == ECONNRESET)) << n << ' ' << errno;
        ::close(fd);
    }

    // The garbage connection still delivers a valid line after all its bad ones and after the
    // oversized connections were dropped.
    ASSERT_EQ(::write(garbage, "6026\n", 5), 5);
    ASSERT_TRUE(waitForMessages(1));
    ::close(garbage);
    EXPECT_TRUE(sendWindowMessage({6027, std::nullopt}, m_path));
    ASSERT_TRUE(waitForMessages(2));
    EXPECT_EQ(m_received, (std::vector<WindowMessage>{{6026, std::nullopt}, {6027, std::nullopt}}));
}

TEST_F(ServerTest, NothingIsDeliveredFromAnIncompleteLine)
{
    auto server = startServer();
    ASSERT_TRUE(server);
    const int fd = rawConnect();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "6025 12", 7), 7); // cut short: must not become handle 12
    ::close(fd);
    // The server has seen the end of the stream by now, and a line without its newline must still
    // deliver nothing.
    pump(200);
    EXPECT_TRUE(m_received.empty());
}

TEST_F(ServerTest, NoServerFailsQuickly)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(sendWindowMessage({6026, std::nullopt}, m_path));
    EXPECT_FALSE(sendWindowMessage({6026, std::nullopt}, "/nonexistent/folder/spoolar-0"));
    // A 200-character path is longer than a Unix socket address holds, and must fail without
    // connecting.
    EXPECT_FALSE(sendWindowMessage({6026, std::nullopt}, std::string(200, 'a')));
    EXPECT_LT(timer.elapsed(), 1000);
    // Messages that are not ours are not sent at all.
    auto server = startServer();
    EXPECT_FALSE(sendWindowMessage({6030, std::nullopt}, m_path));
    EXPECT_FALSE(sendWindowMessage({6025, std::nullopt}, m_path));
    EXPECT_FALSE(sendWindowMessage({6026, 5}, m_path));
}

TEST_F(ServerTest, StaleSocketIsTakenOverButALiveServerIsNot)
{
    // A socket file nobody listens on, as a crashed instance leaves it.
    {
        // Bound but never listened on: the socket file remains after close, and connecting to it
        // is refused.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(std::filesystem::exists(m_path));
    EXPECT_FALSE(sendWindowMessage({6026, std::nullopt}, m_path));

    auto server = startServer();
    ASSERT_TRUE(server);
    EXPECT_TRUE(sendWindowMessage({6026, std::nullopt}, m_path));
    ASSERT_TRUE(waitForMessages(1));

    std::string error;
    // A second listen on a live socket fails with an error instead of taking it over.
    EXPECT_FALSE(WindowMessageServer::listen([](const WindowMessage&) {}, m_path, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(sendWindowMessage({6027, std::nullopt}, m_path)) << "the first server still serves";
    ASSERT_TRUE(waitForMessages(2));

    server.reset();
    EXPECT_FALSE(std::filesystem::exists(m_path)) << "closing removes the socket";
}

TEST_F(ServerTest, APathThatIsNotASocketIsLeftAlone)
{
    std::ofstream(m_path) << "data";
    std::string error;
    // listen must fail without deleting or overwriting the regular file at its path.
    EXPECT_FALSE(WindowMessageServer::listen([](const WindowMessage&) {}, m_path, &error));
    EXPECT_FALSE(error.empty());
    std::ifstream in(m_path);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "data");
}

TEST_F(ServerTest, HandlerMayDestroyTheServer)
{
    // The close message ends the program: its handler destroys the server while the
    // connection that carried it is still open and has more to read.
    QEventLoop loop;
    std::unique_ptr<WindowMessageServer> server;
    int handled = 0;
    server = WindowMessageServer::listen(
        [&](const WindowMessage& m) {
            ++handled;
            // The server is destroyed from inside its own handler; the test expects the first of
            // the two lines to be the close message.
            if (m.id == kCloseNow) {
                server.reset();
                loop.quit();
            }
        },
        m_path);
    ASSERT_TRUE(server);
    const int fd = rawConnect();
    ASSERT_GE(fd, 0);
    // Both lines go in one write, so the second is already waiting when the first one's handler
    // destroys the server.
    ASSERT_EQ(::write(fd, "32769\n6026\n", 11), 11);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(server);
    // Runs the loop a little longer so any pending read of the second line would have its chance
    // to deliver.
    pump(50);
    ::close(fd);
    EXPECT_EQ(handled, 1) << "nothing is delivered once the server is gone";
}

// Sets an environment variable for the life of the object (unsets it with nullptr).
class ScopedEnvironment
{
public:
    // qgetenv gives a null QByteArray for an unset variable, which the destructor uses to tell
    // unset from set to empty. The name is kept as a pointer, so it must outlive the object; every
    // caller here passes a literal.
    ScopedEnvironment(const char* name, const std::optional<std::string>& value)
        : m_name(name), m_saved(qgetenv(name))
    {
        if (value)
            qputenv(name, QByteArray::fromStdString(*value));
        else
            qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_saved.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, m_saved);
    }

private:
    const char* m_name;
    QByteArray m_saved;
};

class MessageFolderTest : public ::testing::Test
{
protected:
    fs::path root() const { return m_dir.path().toStdString(); }
    // The folder made under TMPDIR when the session has no usable runtime folder.
    fs::path fallback() const { return root() / ("spoolar-" + std::to_string(::geteuid())); }

    QTemporaryDir m_dir;
    // Declared after m_dir, so TMPDIR names a folder that already exists, and restored before that
    // folder is removed.
    ScopedEnvironment m_tmp{"TMPDIR", m_dir.path().toStdString()};
};

TEST_F(MessageFolderTest, UsesAPrivateRuntimeFolderElseMakesOneOfItsOwn)
{
    const fs::path runtime = root() / "run";
    fs::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    {
        ScopedEnvironment xdg("XDG_RUNTIME_DIR", runtime.string());
        // An owner-only runtime folder is used as it is, and the socket for drive C goes directly
        // inside it.
        EXPECT_EQ(privateRuntimeFolder(), runtime);
        const auto socket = windowMessageSocketPath(root() / "drive_c");
        ASSERT_TRUE(socket);
        EXPECT_EQ(fs::path(*socket).parent_path(), runtime);
    }
    // A runtime folder others may enter, or none at all: a private folder under TMPDIR.
    ::chmod(runtime.c_str(), 0755);
    for (const std::optional<std::string>& xdg :
         {std::optional<std::string>(runtime.string()), std::optional<std::string>()}) {
        ScopedEnvironment env("XDG_RUNTIME_DIR", xdg);
        std::string error;
        EXPECT_EQ(privateRuntimeFolder(&error), fallback()) << error;
        struct stat info;
        // lstat, so a symbolic link in its place would not pass as a folder; the fallback must be
        // a real folder, mode 0700, owned by the effective user.
        ASSERT_EQ(::lstat(fallback().c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, ::geteuid());
    }
}

TEST_F(MessageFolderTest, AFolderSomebodyElseMadeIsRefused)
{
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", std::nullopt);
    struct Case
    {
        const char* name;
        void (*plant)(const fs::path& folder, const fs::path& root);
        bool needsRoot;
    };
    const Case cases[] = {
        {"open to the group",
         [](const fs::path& f, const fs::path&) {
             fs::create_directory(f);
             ::chmod(f.c_str(), 0770);
         },
         false},
        {"open to everybody",
         [](const fs::path& f, const fs::path&) {
             fs::create_directory(f);
             ::chmod(f.c_str(), 0777);
         },
         false},
        {"a symbolic link to a private folder",
         [](const fs::path& f, const fs::path& root) {
             fs::create_directory(root / "elsewhere");
             ::chmod((root / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(root / "elsewhere", f);
         },
         false},
        {"a file", [](const fs::path& f, const fs::path&) { std::ofstream(f) << "x"; }, false},
        // Another user's folder with the right mode: only root can make one here.
        {"another user's",
         [](const fs::path& f, const fs::path&) {
             fs::create_directory(f);
             ::chmod(f.c_str(), 0700);
             (void)!::chown(f.c_str(), 65534, 65534);
         },
         true},
    };
    for (const Case& c : cases) {
        // The chown needs root, so other users skip that case.
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        c.plant(fallback(), root());
        std::string error;
        EXPECT_FALSE(privateRuntimeFolder(&error)) << c.name;
        EXPECT_NE(error.find(fallback().string()), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find("non è riservata"), std::string::npos) << c.name << ": " << error;
        // Without a private folder there is no socket path at all.
        EXPECT_FALSE(windowMessageSocketPath(root() / "drive_c")) << c.name;
        // Nobody listens there, and nothing was put into it.
        EXPECT_FALSE(
            WindowMessageServer::listenForDrive([](const WindowMessage&) {}, root() / "drive_c"))
            << c.name;
        // A planted link or file is not looked into; a planted real folder must have been left
        // empty.
        if (fs::is_directory(fallback()) && !fs::is_symlink(fallback())) {
            EXPECT_TRUE(fs::is_empty(fallback())) << c.name;
        }
        // Each case starts from nothing: the planted fallback and the link target are removed.
        fs::remove_all(fallback());
        fs::remove_all(root() / "elsewhere");
    }
}

TEST(WindowMessageSocket, OneSocketPerSpoolFolder)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    fs::create_directories(root / "a" / "drive_c");
    fs::create_directories(root / "b" / "drive_c");
    fs::create_directory_symlink(root / "a" / "drive_c", root / "link");

    // The name follows the resolved folder: a symbolic link, a .. step and a trailing separator
    // give the same name as the plain path, two different folders give two names, and folders that
    // do not exist yet still get distinct names.
    const std::string a = windowMessageSocketName(root / "a" / "drive_c");
    EXPECT_NE(a, windowMessageSocketName(root / "b" / "drive_c"));
    // Other spellings of the same folder name the same spooler.
    EXPECT_EQ(a, windowMessageSocketName(root / "link"));
    EXPECT_EQ(a, windowMessageSocketName(root / "b" / ".." / "a" / "drive_c" / ""));
    // A drive C that does not exist yet has a name all the same.
    EXPECT_NE(windowMessageSocketName(root / "c"), windowMessageSocketName(root / "d"));
    // rfind from position 0 checks that the name begins with the prefix.
    EXPECT_EQ(a.rfind("spoolar-", 0), 0u);
}

} // namespace
