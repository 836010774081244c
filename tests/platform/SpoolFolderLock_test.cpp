/*
 * Tests SpoolFolderLock, the lock file in the TMP folder under SPOOL on drive C, which only one
 * open file at a time can hold, and restartPatience. Each fixture test works in its own
 * QTemporaryDir with drive C and home under it as PathMapper sees them. acquire finds or makes the
 * folder through the mapper, while acquireIn takes the folder directly and may wait a given time
 * for the holder. The outcomes checked are Acquired with a lock, HeldByAnother, and Unavailable
 * with an error naming the path.
 */
#include "platform/SpoolFolderLock.h"

#include "platform/ProgramRestart.h"
#include "platform/WinPath.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace spoolar;
namespace fs = std::filesystem;
using Outcome = SpoolFolderLock::Outcome;

namespace {

class SpoolFolderLockTest : public ::testing::Test
{
protected:
    fs::path root() const { return m_dir.path().toStdString(); }
    fs::path tmpFolder() const { return root() / "drive_c" / "SPOOL" / "TMP"; }
    fs::path lockFile() const { return tmpFolder() / SpoolFolderLock::kFileName; }
    PathMapper paths() const { return PathMapper(root() / "drive_c", root() / "home"); }

    QTemporaryDir m_dir;
};

TEST_F(SpoolFolderLockTest, OneHolderPerSpoolFolderUntilItLetsGo)
{
    // The folder chain is made on the way.
    auto first = SpoolFolderLock::acquire(paths());
    ASSERT_EQ(first.outcome, Outcome::Acquired) << first.error;
    EXPECT_EQ(first.lock->file(), lockFile());
    EXPECT_TRUE(fs::is_regular_file(lockFile()));

    // The lock belongs to the open file, not to the process: a second open of it is refused.
    const auto second = SpoolFolderLock::acquire(paths());
    EXPECT_EQ(second.outcome, Outcome::HeldByAnother);
    EXPECT_FALSE(second.lock);

    // Another drive C is another spooler.
    const PathMapper otherDrive(root() / "other_c", root() / "home");
    EXPECT_EQ(SpoolFolderLock::acquire(otherDrive).outcome, Outcome::Acquired);

    // Destroying the lock object releases it, so the same folder can be taken again.
    first.lock.reset();
    EXPECT_EQ(SpoolFolderLock::acquire(paths()).outcome, Outcome::Acquired);
}

TEST_F(SpoolFolderLockTest, TheSpoolFolderIsFoundWithoutRegardToCase)
{
    // Only lower-case folders exist, and acquire uses them instead of making SPOOL/TMP beside
    // them.
    fs::create_directories(root() / "drive_c" / "spool" / "tmp");
    const auto first = SpoolFolderLock::acquire(paths());
    ASSERT_EQ(first.outcome, Outcome::Acquired) << first.error;
    EXPECT_EQ(first.lock->file(),
              root() / "drive_c" / "spool" / "tmp" / SpoolFolderLock::kFileName);
    EXPECT_EQ(SpoolFolderLock::acquireIn(root() / "drive_c" / "spool" / "tmp").outcome,
              Outcome::HeldByAnother);
}

TEST_F(SpoolFolderLockTest, WaitsForAHolderThatLetsGoWithinThePatience)
{
    auto held = SpoolFolderLock::acquireIn(tmpFolder());
    ASSERT_EQ(held.outcome, Outcome::Acquired);
    // The holder lets go after 300 ms, well inside the 60 s the second attempt may wait.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held.lock.reset();
    });
    const auto waited = SpoolFolderLock::acquireIn(tmpFolder(), std::chrono::seconds(60));
    release.join();
    EXPECT_EQ(waited.outcome, Outcome::Acquired) << waited.error;
}

TEST_F(SpoolFolderLockTest, ALockHeldByAKilledProcessIsFree)
{
    // The pipe makes the parent wait until the child has tried the lock, and tells it with one
    // byte whether the child got it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto lock = SpoolFolderLock::acquireIn(tmpFolder());
        const char state = lock.outcome == Outcome::Acquired ? 'L' : 'F';
        (void)!::write(ready[1], &state, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(state, 'L');
    // While the child lives, the lock stays held even though this process never took it.
    EXPECT_EQ(SpoolFolderLock::acquireIn(tmpFolder()).outcome, Outcome::HeldByAnother);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The lock is free once the killed child is gone; waitpid makes sure of that first.
    EXPECT_EQ(SpoolFolderLock::acquireIn(tmpFolder()).outcome, Outcome::Acquired);
}

TEST_F(SpoolFolderLockTest, SomethingElseUnderTheLockNameIsNotUsed)
{
    const fs::path target = root() / "secret";
    struct Case
    {
        const char* name;
        void (*plant)(const fs::path& lock, const fs::path& target);
    };
    const Case cases[] = {
        {"symbolic link",
         [](const fs::path& lock, const fs::path& target) { fs::create_symlink(target, lock); }},
        {"dangling symbolic link",
         [](const fs::path& lock, const fs::path& target) {
             fs::create_symlink(target.string() + ".missing", lock);
         }},
        {"folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
        // Opening a FIFO for reading would wait for a writer forever.
        {"FIFO", [](const fs::path& lock, const fs::path&) { ::mkfifo(lock.c_str(), 0600); }},
    };
    for (const Case& c : cases) {
        std::ofstream(target) << "root only";
        fs::create_directories(tmpFolder());
        c.plant(lockFile(), target);
        const auto attempt = SpoolFolderLock::acquireIn(tmpFolder());
        EXPECT_EQ(attempt.outcome, Outcome::Unavailable) << c.name;
        EXPECT_NE(attempt.error.find(lockFile().string()), std::string::npos) << attempt.error;
        // "root only" is 9 bytes: the target must be untouched, neither truncated nor written
        // through a link.
        EXPECT_EQ(fs::file_size(target), 9u) << c.name;
        // Nor may opening the dangling link have created its target.
        EXPECT_FALSE(fs::exists(target.string() + ".missing")) << c.name;
        fs::remove_all(tmpFolder());
    }
}

TEST_F(SpoolFolderLockTest, AFolderThatCannotBeMadeIsReported)
{
    std::ofstream(root() / "drive_c") << "a file where drive C should be";
    const auto attempt = SpoolFolderLock::acquire(paths());
    EXPECT_EQ(attempt.outcome, Outcome::Unavailable);
    EXPECT_FALSE(attempt.error.empty());
}

TEST(RestartPatience, OnlyARestartedProcessWaitsAndItsChildrenDoNot)
{
    ::unsetenv("SPOOLAR_RESTART_OF");
    // Unset, the patience is zero; set, the full patience is returned once and the variable
    // removed, so the next call, like any child started later, gets zero.
    EXPECT_EQ(restartPatience(std::chrono::seconds(15)).count(), 0);
    ::setenv("SPOOLAR_RESTART_OF", "1234", 1);
    EXPECT_EQ(restartPatience(std::chrono::seconds(15)), std::chrono::seconds(15));
    EXPECT_EQ(std::getenv("SPOOLAR_RESTART_OF"), nullptr);
    EXPECT_EQ(restartPatience(std::chrono::seconds(15)).count(), 0);
}

} // namespace
