#pragma once
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace spoolar {

// Reads a job file one line at a time through a small buffer, so that a job of any length costs
// the memory of its longest line. Lines end at CR, LF or CR LF; a final line break adds no empty
// line.
class JobLineReader
{
public:
    // nullopt when the file cannot be opened.
    static std::optional<JobLineReader> open(const std::filesystem::path& file);

    // The next line without its break, valid until the next call; nullopt at the end of the file
    // or when reading fails (see failed()).
    std::optional<std::string_view> next();
    // True when no line follows the one last returned.
    bool atEnd();
    // True when reading stopped because of an error rather than the end of the file.
    bool failed() const { return m_failed; }

private:
    struct FileCloser
    {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    explicit JobLineReader(std::FILE* file);
    bool refill();

    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_failed = false;
    std::string m_line;
};

} // namespace spoolar
