/*
 * Checks that a font resolution store saved under a temporary folder is given back by load only
 * while its context string and every watched path look as they did at save time, and that damaged
 * files and unstorable names are refused. The fixture builds a configuration file, a symlink to it
 * and a nested font folder, and watched() adds a file that does not exist. Each call to store()
 * makes a new object on the same file, so every load reads what save wrote to disk rather than
 * state kept in an object.
 */
#include "platform/FontResolutionStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace spoolar;

namespace {

class FontResolutionStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string folder = (fs::temp_directory_path() / "spoolar-fontstore-XXXXXX").string();
        // mkdtemp fills in the XXXXXX inside the string's own buffer, so folder holds the created
        // name afterwards; a null result stops the test before m_dir is used.
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        m_dir = folder;
        fs::create_directories(m_dir / "fonts" / "truetype");
        std::ofstream(m_dir / "fonts.conf") << "<fontconfig/>";
        // The link puts a watched path in the list that is a symlink to another watched file.
        fs::create_symlink(m_dir / "fonts.conf", m_dir / "10-link.conf");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    static StoredResolutions sample()
    {
        StoredResolutions stored;
        stored.families["courier new"] =
            Resolution{"Liberation Mono",
                       {{false, Slant::Upright, "/fonts/LiberationMono-Regular.ttf"},
                        {true, Slant::Italic, "/fonts/LiberationMono-BoldItalic.ttf"}}};
        // A family that resolved to nothing is kept as an empty entry and must come back as one.
        stored.families["zz unknown"] = std::nullopt;
        stored.substitutes["tahoma"] =
            Resolution{"DejaVu Sans", {{false, Slant::Oblique, "/fonts/DejaVuSans-Oblique.ttf"}}};
        return stored;
    }
    std::vector<fs::path> watched() const
    {
        // local.conf is never created by SetUp, so it is watched while absent; one case below
        // creates it.
        return {m_dir / "fonts.conf", m_dir / "10-link.conf", m_dir / "fonts",
                m_dir / "fonts" / "truetype", m_dir / "local.conf"};
    }
    // The cache folder does not exist after SetUp, so the store has to create it in order to save.
    FontResolutionStore store() const { return FontResolutionStore(m_dir / "cache" / "store"); }

    fs::path m_dir;
};

} // namespace

TEST_F(FontResolutionStoreTest, GivesBackWhatWasSavedWhileNothingChanged)
{
    ASSERT_TRUE(store().save(sample(), "ctx", watched()));
    const auto loaded = store().load("ctx");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->families, sample().families);
    EXPECT_EQ(loaded->substitutes, sample().substitutes);
}

// Each change that may change fontconfig's answers makes the stored ones unusable.
TEST_F(FontResolutionStoreTest, IsNotUsedOnceAnInputChanged)
{
    const struct
    {
        const char* what;
        std::function<void(const fs::path& dir)> change;
    } cases[] = {
        {"a font installed in a watched folder",
         [](const fs::path& dir) { std::ofstream(dir / "fonts" / "truetype" / "New.ttf") << "x"; }},
        {"a configuration file edited",
         [](const fs::path& dir) { std::ofstream(dir / "fonts.conf") << "<fontconfig><dir/>"; }},
        {"a watched file that was absent now present",
         [](const fs::path& dir) { std::ofstream(dir / "local.conf") << "<fontconfig/>"; }},
        {"a font folder removed",
         [](const fs::path& dir) { fs::remove_all(dir / "fonts" / "truetype"); }},
    };
    for (const auto& c : cases) {
        // Each case starts from a new folder and a fresh save, so one case's change cannot carry
        // into the next case's check.
        SetUp();
        ASSERT_TRUE(store().save(sample(), "ctx", watched()));
        ASSERT_TRUE(store().load("ctx")) << c.what;
        // Modification times may not move within one clock tick: wait past it.
        ::usleep(20000);
        c.change(m_dir);
        EXPECT_FALSE(store().load("ctx")) << c.what;
        TearDown();
    }
    SetUp();
    ASSERT_TRUE(store().save(sample(), "ctx", watched()));
    EXPECT_FALSE(store().load("other context")) << "the environment steering fontconfig changed";
}

TEST_F(FontResolutionStoreTest, AMissingOrDamagedFileIsNotUsed)
{
    EXPECT_FALSE(store().load("ctx"));
    ASSERT_TRUE(store().save(sample(), "ctx", watched()));
    std::ostringstream whole;
    // The saved text is read whole so the damaged versions below are built from real store
    // content.
    whole << std::ifstream(store().file()).rdbuf();
    const std::string text = whole.str();
    // The second case keeps everything before the first style line, then adds one malformed style
    // line and the end mark, so only that line can cause the refusal.
    const std::string damaged[] = {
        text.substr(0, text.size() - 4),                     // cut short: no end mark
        text.substr(0, text.find("S\t")) + "S\t2\tU\t/x\n" + // a style that is not one
            "end\n",
        "not a store\n",
    };
    for (const std::string& content : damaged) {
        std::ofstream(store().file(), std::ios::trunc) << content;
        EXPECT_FALSE(store().load("ctx")) << content;
    }
}

TEST_F(FontResolutionStoreTest, NamesThatCannotBeKeptAreLeftOut)
{
    StoredResolutions stored = sample();
    // The tab in the family name and the newline in the file path make these two entries
    // unstorable; they are dropped and the rest still saves, as the comparison with sample()
    // shows.
    stored.families["broken\tname"] = Resolution{"X", {}};
    stored.families["odd file"] = Resolution{"Y", {{false, Slant::Upright, "/fonts/a\nb.ttf"}}};
    ASSERT_TRUE(store().save(stored, "ctx", watched()));
    const auto loaded = store().load("ctx");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->families, sample().families);

    // A watched path that cannot be written would leave a change unseen: nothing is stored.
    std::vector<fs::path> paths = watched();
    paths.push_back(m_dir / "new\nline");
    // The whole save fails and, as the next line checks, not even the store's folder is created.
    EXPECT_FALSE(FontResolutionStore(m_dir / "other").save(sample(), "ctx", paths));
    EXPECT_FALSE(fs::exists(m_dir / "other"));
}
