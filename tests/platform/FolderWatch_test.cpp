// The inotify watch of one folder: which writes it reports, and that it says when the folder
// goes. Events are awaited through the event loop, never for a fixed time: a file written
// after the one under test marks the point by which its event would have come.
#include "platform/FolderWatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace spoolar {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class FolderWatchTest : public ::testing::Test
{
protected:
    FolderWatchTest()
    {
        std::random_device rd;
        m_root = fs::temp_directory_path() / ("spoolar-watch-" + std::to_string(rd()));
        fs::create_directories(m_root / "SPOOL");
    }
    ~FolderWatchTest() override
    {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path folder() const { return m_root / "SPOOL"; }
    void write(const std::string& name, const std::string& bytes = "x") const
    {
        std::ofstream(folder() / name, std::ios::binary) << bytes;
    }
    // Runs the event loop until `done` or a generous limit.
    template <typename Done> bool runUntil(Done done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return done();
    }
    bool seen(const std::string& name) const
    {
        return std::find(m_written.begin(), m_written.end(), name) != m_written.end();
    }

    fs::path m_root;
    std::vector<std::string> m_written;
    int m_lost = 0;
    FolderWatch m_watch{[this](FolderEvent event, std::string_view name) {
        if (event == FolderEvent::Written)
            m_written.emplace_back(name);
        else if (event == FolderEvent::Lost)
            ++m_lost;
    }};
};

TEST_F(FolderWatchTest, ReportsFilesOnceCompleteNotWhenMerelyCreated)
{
    ASSERT_EQ(m_watch.watch(folder()), std::nullopt);
    write("SPL1.TMP", "data");
    // Written under a hidden name, complete once moved to its own.
    write(".SPO1.TMP", "settings");
    fs::rename(folder() / ".SPO1.TMP", folder() / "SPO1.TMP");
    // Created and still open: nothing yet.
    std::ofstream writer(folder() / "SPO2.TMP");
    writer << "half";
    writer.flush();
    // A hard link brings a complete file in without any write or move.
    write("../outside", "linked");
    ASSERT_EQ(::link((m_root / "outside").c_str(), (folder() / "SPO3.TMP").c_str()), 0);
    // Its other name gone before the event is read, it looks like a file just created: the
    // watch misses it (the poll finds it).
    write("../gone", "linked");
    ASSERT_EQ(::link((m_root / "gone").c_str(), (folder() / "SPO4.TMP").c_str()), 0);
    fs::remove(m_root / "gone");
    fs::create_directory(folder() / "SUB");
    write("MARK");

    ASSERT_TRUE(runUntil([&] { return seen("MARK"); }));
    EXPECT_THAT(m_written, ElementsAre("SPL1.TMP", ".SPO1.TMP", "SPO1.TMP", "SPO3.TMP", "MARK"));

    writer.close();
    ASSERT_TRUE(runUntil([&] { return seen("SPO2.TMP"); }));
}

TEST_F(FolderWatchTest, SaysOnceWhenTheFolderGoesAndWatchesItAgainWhenAsked)
{
    EXPECT_NE(m_watch.watch(m_root / "MISSING"), std::nullopt);
    EXPECT_FALSE(m_watch.watching());

    ASSERT_EQ(m_watch.watch(folder()), std::nullopt);
    fs::remove_all(folder());
    ASSERT_TRUE(runUntil([&] { return m_lost > 0; }));
    EXPECT_FALSE(m_watch.watching());

    fs::create_directories(folder());
    ASSERT_EQ(m_watch.watch(folder()), std::nullopt);
    write("SPO1.TMP");
    ASSERT_TRUE(runUntil([&] { return seen("SPO1.TMP"); }));
    EXPECT_EQ(m_lost, 1);
}

} // namespace
} // namespace spoolar
