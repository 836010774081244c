// Whether standard error is the systemd journal: only when JOURNAL_STREAM names the very file
// that is open, never for an inherited variable on another stream.
#include "platform/LogLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace spoolar {
namespace {

std::string deviceAndInode(int fd)
{
    struct stat st = {};
    ::fstat(fd, &st);
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

TEST(LogLine, JournalOnlyWhenTheVariableNamesTheOpenStream)
{
    std::FILE* journal = std::tmpfile();
    std::FILE* other = std::tmpfile();
    ASSERT_TRUE(journal && other);
    const std::string named = deviceAndInode(::fileno(journal));
    const std::string trailing = named + "x";
    const struct
    {
        const char* variable;
        LogTarget expected;
    } cases[] = {
        {nullptr, LogTarget::Stream},        {"", LogTarget::Stream},
        {named.c_str(), LogTarget::Journal}, {trailing.c_str(), LogTarget::Stream},
        {"12", LogTarget::Stream},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logTargetOf(c.variable, ::fileno(journal)), c.expected)
            << (c.variable ? c.variable : "(unset)");
    // Inherited by a child whose standard error is something else.
    EXPECT_EQ(logTargetOf(named.c_str(), ::fileno(other)), LogTarget::Stream);
    std::fclose(journal);
    std::fclose(other);
}

} // namespace
} // namespace spoolar
