/*
 * Tests the settings layer against a fresh temporary folder per test, with a `drive_c` folder that
 * the PathMapper maps to drive C: and a `home` folder that the program's own files are resolved
 * against. The tests save ProgramSettings to an ini file, load it back, and check the hex-encoded
 * password, the font table, the Windows version table and where Qvor.ini is looked up. EnvGuard
 * and UmaskGuard change process-wide state and restore it on destruction, so each test leaves the
 * environment and umask as it found them. The last tests run the spoolar binary as a child
 * process, through a pipe and through a pseudo-terminal, and check the exit codes and the stored
 * password.
 */
#include "app/RemotePasswordCommand.h"
#include "app/Settings.h"
#include "platform/IniFile.h"
#include "platform/QvorIni.h"
#include "platform/WinPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace spoolar;

namespace {

// Sets (or, with nullptr, removes) an environment variable for the life of the object.
class EnvGuard
{
public:
    // The old value is saved before anything changes, so that the destructor can put it back; an
    // unset variable leaves m_old empty.
    EnvGuard(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // An empty m_old means the variable did not exist before, so it is removed rather than set to
    // an empty string.
    ~EnvGuard()
    {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    // Copies are forbidden because each copy would restore the same variable again when it is
    // destroyed.
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

class SettingsTest : public ::testing::Test
{
protected:
    // The process id plus a random number keeps folders apart when test runs overlap; `drive_c`
    // and `home` are the two roots that mapper() hands to PathMapper.
    void SetUp() override
    {
        std::random_device rd;
        m_root = fs::temp_directory_path() /
                 ("spoolar-settings-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(m_root / "drive_c");
        fs::create_directories(m_root / "home");
    }
    // The error_code overload is used so that a folder that cannot be removed does not throw
    // during teardown.
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // Parent folders are created first; binary mode keeps the `\r\n` line ends exactly as written.
    static void write(const fs::path& p, const std::string& content)
    {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    static std::string read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    PathMapper mapper() const { return PathMapper(m_root / "drive_c", m_root / "home"); }

    fs::path m_root;
};

// These are the values that a default ProgramSettings and a load from a missing file must both
// give; fontIndex 2 is the entry that maps to Courier New.
void expectDefaults(const ProgramSettings& s)
{
    EXPECT_FALSE(s.fascicola);
    EXPECT_FALSE(s.previewChart);
    EXPECT_FALSE(s.previewGraphic);
    EXPECT_FALSE(s.previewPdf);
    EXPECT_EQ(s.fontIndex, 2);
    EXPECT_EQ(s.fontName(), "Courier New");
    EXPECT_EQ(s.fontPercent.PercFontsizeBitstream, 12);
    EXPECT_EQ(s.fontPercent.PercFontsizeConsolas, 11);
    EXPECT_EQ(s.fontPercent.PercFontsizeCourier, 6);
    EXPECT_EQ(s.fontPercent.PercItalicoBitstream, 0);
    EXPECT_EQ(s.fontPercent.PercItalicoConsolas, 0);
    EXPECT_EQ(s.fontPercent.PercItalicoCourier, 0);
    EXPECT_EQ(s.pdfType, 0);
    EXPECT_EQ(s.ftpPath, "");
    EXPECT_TRUE(s.passive);
    EXPECT_EQ(s.host, "");
    EXPECT_EQ(s.port, 21);
    EXPECT_EQ(s.user, "");
    EXPECT_EQ(s.password, "");
}

TEST_F(SettingsTest, MissingFileOrSectionGivesTheDefaults)
{
    // Non-default values are set first, so the test shows that load resets fields to their
    // defaults rather than leaving them as they were.
    ProgramSettings fromMissing;
    fromMissing.fascicola = true;
    fromMissing.fontIndex = 0;
    fromMissing.load(m_root / "home" / "spoolar.ini");
    expectDefaults(fromMissing);

    // A file without FONT section: Courier New and 12/11/6, italics 0.
    const fs::path file = m_root / "home" / "partial.ini";
    // The section and key are written in lower case while the other tests use
    // `PREVIEW`/`Fascicola`, so lookup must ignore case.
    write(file, "[preview]\nfascicola=1\n");
    ProgramSettings partial;
    partial.load(file);
    EXPECT_TRUE(partial.fascicola);
    // Set back so that expectDefaults can check every other field of the partial load.
    partial.fascicola = false;
    expectDefaults(partial);
}

TEST_F(SettingsTest, ReadsValuesAsTheProfileFunctionsGiveThem)
{
    const fs::path file = m_root / "home" / "spoolar.ini";
    write(file, "[PREVIEW]\r\n"
                "Fascicola=5\r\n" // any non-zero integer is true
                "Chart=yes\r\n"   // not an integer: the default
                "OutputGrafico=-1\r\n"
                "OutputPDF=0\r\n"
                "[FONT]\r\n"
                "TipoFont=7\r\n"
                "PercFontsizeCourier=$0A\r\n"
                "[REMOTESPOOL]\r\n"
                "FTPPath= \"/spool in\" \r\n"
                "Passive=0\r\n"
                "Port=70000\r\n"
                "Password=not hex\r\n");
    ProgramSettings s;
    s.load(file);
    EXPECT_TRUE(s.fascicola);
    EXPECT_FALSE(s.previewChart);
    EXPECT_TRUE(s.previewGraphic);
    EXPECT_FALSE(s.previewPdf);
    // Index 7 is kept as read, but fontName falls back to Courier New; `$0A` is read as hex,
    // giving 10; Port 70000 is out of range and leaves 21; a Password that is not hex gives an
    // empty string.
    EXPECT_EQ(s.fontIndex, 7);
    EXPECT_EQ(s.fontName(), "Courier New");
    EXPECT_EQ(s.fontPercent.PercFontsizeCourier, 10);
    // The surrounding spaces and the quotes are stripped, but the space inside the path is kept.
    EXPECT_EQ(s.ftpPath, "/spool in");
    EXPECT_FALSE(s.passive);
    EXPECT_EQ(s.port, 21);
    EXPECT_EQ(s.password, "");
}

TEST_F(SettingsTest, SaveWritesEveryKeyAndLoadReadsItBack)
{
    const fs::path file = m_root / "home" / "spoolar.ini";
    write(file, "; kept\r\n[PREVIEW]\r\nOwnKey=x\r\n[Other]\r\nA=1\r\n");

    ProgramSettings s;
    s.fascicola = true;
    s.previewChart = true;
    s.previewGraphic = true;
    s.previewPdf = true;
    s.fontIndex = 1;
    // Aggregate order, as the checks below confirm: Courier, Bitstream and Consolas sizes, then
    // the italics in the same order.
    s.fontPercent = FONTPERCENT{1, 2, 3, 4, 5, 6};
    s.pdfType = 2;
    s.ftpPath = "/remote/spool";
    s.passive = false;
    s.host = "ftp.example.com";
    s.port = 990;
    s.user = "spool";
    // A byte above 0x7F and the `=` key separator check that the encoded value survives the ini
    // format.
    s.password = "p\xE0ss=w0rd";
    ASSERT_TRUE(s.save(file));

    const TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("PREVIEW", "OwnKey", ""), "x");
    EXPECT_EQ(ini.ReadString("Other", "A", ""), "1");
    // Keys that were already there stay first; the keys that save adds follow in the order it
    // writes them.
    EXPECT_EQ(ini.ReadSection("PREVIEW"), (std::vector<std::string>{"OwnKey", "Fascicola", "Chart",
                                                                    "OutputGrafico", "OutputPDF"}));
    EXPECT_EQ(ini.ReadSection("FONT"),
              (std::vector<std::string>{"TipoFont", "PercFontsizeBitstream", "PercFontsizeConsolas",
                                        "PercFontsizeCourier", "PercItalicoBitstream",
                                        "PercItalicoConsolas", "PercItalicoCourier"}));
    // A true flag is written as `1`.
    EXPECT_EQ(ini.ReadString("PREVIEW", "OutputGrafico", ""), "1");
    EXPECT_EQ(ini.ReadString("FONT", "PercFontsizeCourier", ""), "1");
    // The password is stored obfuscated, not as it is.
    EXPECT_EQ(ini.ReadString("REMOTESPOOL", "Password", ""), encodeHiddenText(s.password));

    ProgramSettings back;
    back.load(file);
    EXPECT_TRUE(back.fascicola && back.previewChart && back.previewGraphic && back.previewPdf);
    EXPECT_EQ(back.fontIndex, 1);
    EXPECT_EQ(back.fontName(), "Consolas");
    EXPECT_EQ(back.fontPercent.PercFontsizeCourier, 1);
    EXPECT_EQ(back.fontPercent.PercFontsizeBitstream, 2);
    EXPECT_EQ(back.fontPercent.PercFontsizeConsolas, 3);
    EXPECT_EQ(back.fontPercent.PercItalicoCourier, 4);
    EXPECT_EQ(back.fontPercent.PercItalicoBitstream, 5);
    EXPECT_EQ(back.fontPercent.PercItalicoConsolas, 6);
    EXPECT_EQ(back.pdfType, 2);
    EXPECT_EQ(back.ftpPath, "/remote/spool");
    EXPECT_FALSE(back.passive);
    EXPECT_EQ(back.host, "ftp.example.com");
    EXPECT_EQ(back.port, 990);
    EXPECT_EQ(back.user, "spool");
    EXPECT_EQ(back.password, s.password);

    // Defaults written to a new file read back as defaults.
    const fs::path fresh = m_root / "home" / "fresh.ini";
    // Defaults are saved to a file that did not exist, and then loaded into an object whose
    // fontIndex was changed.
    ASSERT_TRUE(ProgramSettings{}.save(fresh));
    ProgramSettings reread;
    reread.fontIndex = 0;
    reread.load(fresh);
    expectDefaults(reread);

    // save does not create missing folders; it reports failure instead.
    EXPECT_FALSE(ProgramSettings{}.save(m_root / "no" / "such" / "folder.ini"));
}

TEST(HiddenText, RoundTripsEveryByteAndRejectsWhatIsNotHex)
{
    // All 256 byte values, NUL included, must round-trip.
    std::string all;
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    for (const std::string& plain : {std::string(), std::string("secret"), all}) {
        const std::string hex = encodeHiddenText(plain);
        // Each byte becomes two upper-case hex digits, so an empty input gives an empty output.
        EXPECT_EQ(hex.size(), plain.size() * 2);
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(decodeHiddenText(hex), plain);
    }
    EXPECT_NE(encodeHiddenText("secret"), "736563726574"); // not plain hex of the text
    EXPECT_EQ(decodeHiddenText(encodeHiddenText("Ab")).value(), "Ab");
    // decodeHiddenText returns an optional: an odd length (`ABC`) or a non-hex digit (`zz`) gives
    // no value.
    EXPECT_FALSE(decodeHiddenText("ABC"));
    EXPECT_FALSE(decodeHiddenText("zz"));
    EXPECT_EQ(decodeHiddenText("1f2e"), decodeHiddenText("1F2E")); // either case of digits
}

TEST(FontNames, ItemIndexGivesTheFamily)
{
    // Only indexes 0 and 1 have their own family; 2, 3 and -1 all give Courier New.
    EXPECT_EQ(fontNameOf(0), "Bitstream Vera Sans Mono");
    EXPECT_EQ(fontNameOf(1), "Consolas");
    EXPECT_EQ(fontNameOf(2), "Courier New");
    EXPECT_EQ(fontNameOf(3), "Courier New");
    EXPECT_EQ(fontNameOf(-1), "Courier New");
}

TEST_F(SettingsTest, SettingsFileLiesInTheProgramFolder)
{
    // With no file present, the lower-case name is returned; once a file with another case exists,
    // it is found and returned with its own spelling.
    EXPECT_EQ(settingsFilePath(mapper()), m_root / "home" / "spoolar.ini");
    write(m_root / "home" / "Spoolar.INI", "");
    EXPECT_EQ(settingsFilePath(mapper()), m_root / "home" / "Spoolar.INI");
}

TEST(WinVersion, FirstRowReachedDecides)
{
    struct Case
    {
        int major, minor, sp;
        const char* name;
        int level;
    };
    // The service pack only matters where rows differ by it: 6.1 with SP1 gives level 9, with SP0
    // level 8; version 11.0 falls into the Windows 10 row.
    const Case cases[] = {
        {10, 0, 0, "Windows 10", 12},  {11, 0, 0, "Windows 10", 12},
        {6, 3, 0, "Windows 8.1", 11},  {6, 1, 1, "Windows 7 SP1", 9},
        {6, 1, 0, "Windows 7", 8},     {6, 0, 3, "Windows Vista SP2", 7},
        {6, 0, 0, "Windows Vista", 5}, {5, 2, 0, "Windows XP SP3", 4},
        {5, 1, 0, "Windows XP", 1},    {5, 0, 4, "Unknow", 0},
    };
    for (const Case& c : cases) {
        const WIN_VERSION v = winVersionOf(c.major, c.minor, c.sp);
        EXPECT_EQ(v.name, c.name) << c.major << "." << c.minor << " SP" << c.sp;
        EXPECT_EQ(v.level, c.level) << c.major << "." << c.minor << " SP" << c.sp;
    }
    // On the host that runs the tests, currentWinVersion gives the Windows 10 row.
    EXPECT_EQ(currentWinVersion().name, "Windows 10");
    EXPECT_EQ(currentWinVersion().level, 12);
}

TEST_F(SettingsTest, QvorIniVirtualStoreCopyWinsElseWindir)
{
    // With WINDIR and LOCALAPPDATA unset, the built-in locations are used; USER picks the folder
    // under `users` where the virtual store is looked for.
    const EnvGuard windir("WINDIR", nullptr);
    const EnvGuard localAppData("LOCALAPPDATA", nullptr);
    const EnvGuard user("USER", "tester");
    const fs::path driveC = m_root / "drive_c";

    // Wine's own spelling of the folders; found without regard to case.
    const fs::path inWindows = driveC / "windows" / "qvor.ini";
    write(inWindows, "[codebase]\r\ncurrentdir=C:\\KERVANIS\\HDR\r\n");
    // The `windows` folder is written in lower case and is still found, because the lookup ignores
    // case.
    EXPECT_EQ(qvorIniPath(mapper()), inWindows);
    EXPECT_EQ(qvorCurrentDir(mapper()), "C:\\KERVANIS\\HDR");

    const fs::path inStore =
        driveC / "users" / "tester" / "AppData" / "Local" / "VirtualStore" / "Windows" / "Qvor.ini";
    write(inStore, "[CODEBASE]\r\nCurrentDir=C:\\STORE\r\n");
    // Once the virtual-store copy exists, it is preferred over the one in the Windows folder.
    EXPECT_EQ(qvorIniPath(mapper()), inStore);
    EXPECT_EQ(qvorCurrentDir(mapper()), "C:\\STORE");
    // Before Vista there is no virtual store.
    EXPECT_EQ(qvorIniPath(mapper(), winVersionOf(5, 1, 3)), inWindows);

    fs::remove(inWindows);
    fs::remove(inStore);
    // With neither file present, the current directory is an empty string.
    EXPECT_EQ(qvorCurrentDir(mapper()), ""); // no Qvor.ini at all
}

TEST_F(SettingsTest, QvorIniFollowsTheEnvironment)
{
    const fs::path hostStore = m_root / "appdata";
    write(hostStore / "VirtualStore" / "Windows" / "Qvor.ini", "");
    {
        // A Windows path is mapped; a host path is taken as it is.
        const EnvGuard windir("WINDIR", "C:\\Win");
        // LOCALAPPDATA points to a folder that does not exist, so WINDIR alone decides.
        const EnvGuard localAppData("LOCALAPPDATA", (m_root / "nowhere").c_str());
        // `C:\Win` goes through the mapper and lands under `drive_c`.
        EXPECT_EQ(qvorIniPath(mapper()), m_root / "drive_c" / "Win" / "Qvor.ini");
    }
    {
        const EnvGuard windir("WINDIR", (m_root / "hostwin").c_str());
        const EnvGuard localAppData("LOCALAPPDATA", hostStore.c_str());
        EXPECT_EQ(qvorIniPath(mapper()), hostStore / "VirtualStore" / "Windows" / "Qvor.ini");
        // A host path in WINDIR is used unchanged; an XP version skips the store and falls back to
        // WINDIR.
        EXPECT_EQ(qvorIniPath(mapper(), winVersionOf(5, 1, 0)), m_root / "hostwin" / "Qvor.ini");
    }
    {
        // Empty or too long for the 2048-byte buffer: as if not set.
        const EnvGuard windir("WINDIR", "");
        // `C:\` plus 2100 characters is longer than 2048 bytes, so the variable is ignored.
        const std::string tooLong = "C:\\" + std::string(2100, 'x');
        const EnvGuard localAppData("LOCALAPPDATA", tooLong.c_str());
        const EnvGuard user("USER", "nobody");
        // Neither variable is usable and user `nobody` has no store, so the lookup falls back to
        // `drive_c/WINDOWS`.
        EXPECT_EQ(qvorIniPath(mapper()), m_root / "drive_c" / "WINDOWS" / "Qvor.ini");
    }
}

} // namespace

namespace {

// Only the permission bits are kept (07777 masks out the file type); if stat fails, the result is
// 0.
mode_t modeOf(const fs::path& file)
{
    struct stat st
    {
    };
    return ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The umask of the test for the life of the object.
class UmaskGuard
{
public:
    // umask returns the previous mask, which is kept so that the destructor can put it back.
    explicit UmaskGuard(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskGuard() { ::umask(m_old); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t m_old;
};

} // namespace

TEST_F(SettingsTest, FileHoldingAPasswordIsReadableByItsOwnerOnly)
{
    // A 022 mask makes a plain new file 0644, so the narrower 0600 mode is visible in the checks.
    const UmaskGuard umask(022);
    const fs::path file = m_root / "home" / "spoolar.ini";
    ASSERT_TRUE(ProgramSettings{}.save(file));
    EXPECT_EQ(modeOf(file), 0644u) << "no password: the umask decides";

    ProgramSettings s;
    s.load(file);
    s.password = "segreto";
    ASSERT_TRUE(s.save(file));
    EXPECT_EQ(modeOf(file), 0600u);
    ASSERT_TRUE(s.save(file)); // rewritten: stays so
    EXPECT_EQ(modeOf(file), 0600u);

    // A file that an earlier version left readable by everyone is closed at the next save.
    ::chmod(file.c_str(), 0644);
    ProgramSettings again;
    again.load(file);
    ASSERT_TRUE(again.save(file));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(again.password, "segreto");
    // No temporary copy is left beside it.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_root / "home"))
        names.push_back(e.path().filename().string());
    // Only the settings file is in the folder, so save left no temporary file beside it.
    EXPECT_EQ(names, std::vector<std::string>{"spoolar.ini"});
}

TEST_F(SettingsTest, PasswordStoredWhileTheProgramRunsSurvivesItsSave)
{
    const fs::path file = m_root / "home" / "spoolar.ini";
    ProgramSettings running;
    running.password = "vecchia";
    ASSERT_TRUE(running.save(file));

    // The running object still holds "vecchia" from its own save; its next save keeps "nuova",
    // because it does not overwrite a password it never changed.
    ASSERT_TRUE(storeRemotePassword(file, "nuova"));
    running.fascicola = true;
    ASSERT_TRUE(running.save(file)); // the program ends
    ProgramSettings read;
    read.load(file);
    EXPECT_EQ(read.password, "nuova");
    EXPECT_TRUE(read.fascicola);

    // A password the program itself changes (the options window) is written.
    running.password = "dalla finestra";
    ASSERT_TRUE(running.save(file));
    read.load(file);
    EXPECT_EQ(read.password, "dalla finestra");
}

// spoolar --set-remote-password as a process, with the settings folder of the test.
class SetRemotePasswordTest : public SettingsTest
{
protected:
    // SPOOLAR_HOME points the child at the test's `home`, so it writes the same file that
    // storedPassword reads.
    fs::path file() const { return m_root / "home" / "spoolar.ini"; }
    std::string env() const { return "SPOOLAR_HOME=" + (m_root / "home").string(); }

    // Runs it with `input` on a pipe as standard input; the exit code.
    int runPiped(const std::string& extraArgument, const std::string& input) const
    {
        const std::string command = env() + " " + SPOOLAR_BINARY + " --set-remote-password " +
                                    extraArgument + " 2>/dev/null";
        // In "w" mode, what is written becomes the child's standard input; pclose closes it, which
        // the child sees as end of input, and then waits for the child to exit.
        FILE* pipe = ::popen(command.c_str(), "w");
        if (!pipe)
            return -1;
        std::fwrite(input.data(), 1, input.size(), pipe);
        const int status = ::pclose(pipe);
        // The child's exit code, or -1 if popen failed or the child ended by a signal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string storedPassword() const
    {
        ProgramSettings s;
        s.load(file());
        return s.password;
    }
};

TEST_F(SetRemotePasswordTest, ScriptsPipeThePasswordAndTheCommandLineNeverCarriesIt)
{
    write(file(), "[REMOTESPOOL]\r\nHost=ftp.example.com\r\n");
    // Only the first line is taken, with its `\r\n` removed; the `=` and `!` are kept.
    EXPECT_EQ(runPiped("", "s3gr3to=!\r\nnext line\n"), 0);
    EXPECT_EQ(storedPassword(), "s3gr3to=!");
    EXPECT_EQ(TIniFile(file()).ReadString("REMOTESPOOL", "Password", ""),
              encodeHiddenText("s3gr3to=!"));
    EXPECT_EQ(TIniFile(file()).ReadString("REMOTESPOOL", "Host", ""), "ftp.example.com");
    EXPECT_EQ(modeOf(file()), 0600u);

    // Given as an argument it is refused and nothing changes; no input changes nothing either.
    EXPECT_EQ(runPiped("altra", ""), 2);
    EXPECT_EQ(runPiped("", ""), 1);
    EXPECT_EQ(storedPassword(), "s3gr3to=!");
    // An empty line removes it.
    EXPECT_EQ(runPiped("", "\n"), 0);
    EXPECT_EQ(storedPassword(), "");
}

TEST_F(SetRemotePasswordTest, OnATerminalThePasswordIsNotEchoedAndAskedTwice)
{
    struct Case
    {
        const char* what;
        const char* second;
        int exitCode;
        const char* stored;
    };
    const Case cases[] = {{"same twice", "Parola-Segreta", 0, "Parola-Segreta"},
                          {"typed differently", "Parola-Sbagliata", 1, "Parola-Segreta"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int master = -1;
        // forkpty gives the child a terminal as its standard input and output, so the program
        // takes its interactive path.
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::putenv(const_cast<char*>(strdup(env().c_str())));
            ::execl(SPOOLAR_BINARY, SPOOLAR_BINARY, "--set-remote-password",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::string seen;
        // Reads the terminal until `text` shows (or the program ends).
        const auto readUntil = [&](const std::string& text) {
            // With an empty text, the loop runs until read or poll fails, which happens when the
            // child closes the terminal or after 60 seconds of silence.
            while (text.empty() || seen.find(text) == std::string::npos) {
                pollfd p{master, POLLIN, 0};
                if (::poll(&p, 1, 60000) <= 0)
                    return false;
                char buffer[256];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0)
                    return false;
                seen.append(buffer, static_cast<std::size_t>(n));
            }
            return true;
        };
        // Typed only once the prompt shows: the echo is off from then on.
        ASSERT_TRUE(readUntil("Password dello spool remoto: ")) << seen;
        // 15 is the length of "Parola-Segreta" (14 bytes) plus the newline.
        ASSERT_EQ(::write(master, "Parola-Segreta\n", 15), 15);
        ASSERT_TRUE(readUntil("Ripetere la password: ")) << seen;
        const std::string second = std::string(c.second) + "\n";
        ASSERT_EQ(::write(master, second.data(), second.size()),
                  static_cast<ssize_t>(second.size()));
        // The rest of the output is drained until the child ends, so its messages are in `seen`
        // before the checks.
        readUntil("");
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(master);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode) << seen;
        // The typed text never came back through the terminal, so echo was off while it was typed.
        EXPECT_EQ(seen.find("Parola-S"), std::string::npos) << seen;
        // Both cases share one settings file, so after the mismatch the password is still the one
        // stored by the first case.
        EXPECT_EQ(storedPassword(), c.stored);
    }
}
