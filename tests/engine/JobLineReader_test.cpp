// Job files read line by line: the line breaks a DOS program writes, and what cannot be read.
#include "engine/JobLineReader.h"
#include "support/EngineFixture.h"

#include <fstream>
#include <string>
#include <vector>

namespace spoolar::test {
namespace {

std::vector<std::string> readLines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    std::optional<JobLineReader> reader = JobLineReader::open(file);
    EXPECT_TRUE(reader.has_value());
    if (!reader)
        return lines;
    while (const std::optional<std::string_view> line = reader->next())
        lines.emplace_back(*line);
    EXPECT_FALSE(reader->failed());
    return lines;
}

std::filesystem::path writeBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

TEST(JobLineReader, SplitsAtEveryDosAndUnixLineBreak)
{
    const auto dir = makeTempDir("lines");
    const struct
    {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}}, // a final break adds no empty line
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}}, // LF CR is two breaks
        {"a\r\rb", {"a", "", "b"}},
        {std::string("a\0b\x0C", 4), {std::string("a\0b\x0C", 4)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readLines(writeBytes(dir / "job.dat", c.bytes)), c.lines) << c.bytes;
    std::filesystem::remove_all(dir);
}

TEST(JobLineReader, LinesLongerThanItsBufferAndBreaksAcrossIt)
{
    const auto dir = makeTempDir("lines");
    // The reader's buffer holds 64 KB: a CR LF split across two reads is one break, and a
    // line of several buffers comes whole.
    const std::string first(64 * 1024 - 1, 'x');
    const std::string longLine(200 * 1024, 'y');
    const auto file = writeBytes(dir / "job.dat", first + "\r\n" + longLine + "\r\nz");
    EXPECT_EQ(readLines(file), (std::vector<std::string>{first, longLine, "z"}));
    std::filesystem::remove_all(dir);
}

TEST(JobLineReader, TellsTheLastLineAndWhatCannotBeRead)
{
    const auto dir = makeTempDir("lines");
    std::optional<JobLineReader> reader =
        JobLineReader::open(writeBytes(dir / "job.dat", "a\r\nb\r\n"));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->next(), "a");
    EXPECT_FALSE(reader->atEnd());
    EXPECT_EQ(reader->next(), "b");
    EXPECT_TRUE(reader->atEnd());
    EXPECT_EQ(reader->next(), std::nullopt);
    EXPECT_FALSE(reader->failed());

    EXPECT_FALSE(JobLineReader::open(dir / "missing.dat"));
    // A folder opens but cannot be read: an error, not an empty job.
    std::optional<JobLineReader> folder = JobLineReader::open(dir);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->next(), std::nullopt);
    EXPECT_TRUE(folder->failed());
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace spoolar::test
