#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace spoolar {

class PathMapper;

// What a producing program puts into a job settings line.
struct SubmittedJob
{
    std::string title;      // ANSI; columns 1-8, cut to 8
    std::string printer;    // ANSI; columns 9-67, at most 59
    int copies = 1;         // column 69, 1 to 9
    char orientation = 'P'; // column 70
    char kind = 'G';        // column 71: G, T, C, F or X
};

// The settings line of the job, CR LF included: 71 columns, through the job kind.
std::string settingsLineOf(const SubmittedJob& job);

// Where a written job lies.
struct WrittenJob
{
    std::string settingsPath; // Windows path, "C:\SPOOL\SPO7.TMP"
    std::string error;        // Italian message when the job could not be written
    bool ok() const { return error.empty(); }
};

// Writes a job into C:\SPOOL the way a producing program does: SPL<id>.TMP (data) and, when
// there is one, SPC<id>.TMP (cover) first, the settings file SPO<id>.TMP last, each written
// complete under a hidden name, synced and then renamed without replacing anything. <id> is the
// lowest number none of the three names uses (in any case); a name taken meanwhile by another
// producer moves the job to the next number.
class SpoolJobWriter
{
public:
    explicit SpoolJobWriter(const PathMapper& paths);

    WrittenJob write(const SubmittedJob& job, const std::string& data,
                     const std::optional<std::string>& cover) const;

private:
    const PathMapper& m_paths;
};

} // namespace spoolar
