#include "platform/IniFile.h"
#include "platform/WriteFileAtomically.h"
#include "support/FixtureRequired.h"
#include "support/ScopedMount.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace spoolar;
using spoolar::test::ScopedMount;

namespace {

class WriteFileAtomicallyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string folder = (fs::temp_directory_path() / "spoolar-atomic-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        m_dir = folder;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    static void put(const fs::path& file, const std::string& content, mode_t mode)
    {
        std::ofstream(file, std::ios::binary) << content;
        ::chmod(file.c_str(), mode);
    }
    static std::string read(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static mode_t modeOf(const fs::path& file)
    {
        struct stat st
        {
        };
        ::stat(file.c_str(), &st);
        return st.st_mode & 07777;
    }

    fs::path m_dir;
};

// A disk that fills up half-way leaves the old file whole and no temporary beside it, both for
// a plain file (PRINTERS.LST, the printer cache) and for an ini file (spoolar.ini).
TEST_F(WriteFileAtomicallyTest, FullDiskKeepsTheOldFile)
{
    ScopedMount full = ScopedMount::tmpfs(m_dir, 64 * 1024);
    SPOOLAR_REQUIRE_FIXTURE(full.mounted(), "a tmpfs cannot be mounted here (needs root)");
    const std::string oldList = "EPSON|LQ|T|066|088\r\nPDF Embedded|PDF Embedded|G|066|088\r\n";
    put(m_dir / "PRINTERS.LST", oldList, 0644);
    put(m_dir / "spoolar.ini", "[FONT]\r\nTipoFont=1\r\n", 0600);

    EXPECT_EQ(writeFileAtomically(m_dir / "PRINTERS.LST", std::string(128 * 1024, 'x')), ENOSPC);
    EXPECT_EQ(read(m_dir / "PRINTERS.LST"), oldList);

    TIniFile ini(m_dir / "spoolar.ini");
    ini.WriteString("FONT", "Riempitivo", std::string(128 * 1024, 'y'));
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_EQ(read(m_dir / "spoolar.ini"), "[FONT]\r\nTipoFont=1\r\n");

    // No temporary is left beside the two files.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2);

    // With room again the same write replaces the file whole.
    EXPECT_EQ(writeFileAtomically(m_dir / "PRINTERS.LST", "PDF Embedded\r\n"), 0);
    EXPECT_EQ(read(m_dir / "PRINTERS.LST"), "PDF Embedded\r\n");
}

// A replaced file keeps its permissions (a private spoolar.ini stays private); a file for its
// owner only is 0600 whatever it was; a new file gets 0666 less the umask.
TEST_F(WriteFileAtomicallyTest, PermissionsOfTheReplacedFile)
{
    struct Case
    {
        const char* name;
        mode_t before; // 0: no file yet
        FileAccess access;
        mode_t after;
    };
    const mode_t umask = ::umask(022);
    for (const Case& c : {
             Case{"private kept", 0600, FileAccess::AsReplaced, 0600},
             Case{"group-readable kept", 0640, FileAccess::AsReplaced, 0640},
             Case{"new file", 0, FileAccess::AsReplaced, 0644},
             Case{"made private", 0644, FileAccess::OwnerOnly, 0600},
             Case{"new private", 0, FileAccess::OwnerOnly, 0600},
         }) {
        const fs::path file = m_dir / "file.ini";
        std::error_code ec;
        fs::remove(file, ec);
        if (c.before != 0)
            put(file, "old", c.before);
        EXPECT_EQ(writeFileAtomically(file, "new", c.access), 0) << c.name;
        EXPECT_EQ(read(file), "new") << c.name;
        EXPECT_EQ(modeOf(file), c.after) << c.name;
    }
    ::umask(umask);
}

} // namespace
