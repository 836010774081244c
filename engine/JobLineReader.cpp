/*
 * Reads a job file in 64 KiB blocks and builds each line in m_line, joining pieces that cross
 * block ends. When a read returns nothing the file is closed, so every later call reports the end.
 */
#include "engine/JobLineReader.h"

namespace spoolar {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}

std::optional<JobLineReader> JobLineReader::open(const std::filesystem::path& file)
{
    std::FILE* handle = std::fopen(file.c_str(), "rb");
    if (!handle)
        return std::nullopt;
    return JobLineReader(handle);
}

JobLineReader::JobLineReader(std::FILE* file)
    : m_file(file), m_buffer(std::make_unique<char[]>(kBufferSize))
{
    // Our own buffer does the buffering.
    std::setvbuf(file, nullptr, _IONBF, 0);
}

bool JobLineReader::refill()
{
    if (m_failed || !m_file)
        return false;
    m_pos = 0;
    m_end = std::fread(m_buffer.get(), 1, kBufferSize, m_file.get());
    if (m_end == 0) {
        m_failed = std::ferror(m_file.get()) != 0;
        // With the handle gone, later refills return false at once.
        m_file.reset(); // the end: nothing more is read
        return false;
    }
    return true;
}

bool JobLineReader::atEnd()
{
    // Refills once the block is used up, so "at end" means no byte remains in the file.
    return m_pos == m_end && !refill();
}

std::optional<std::string_view> JobLineReader::next()
{
    m_line.clear();
    if (atEnd())
        return std::nullopt;
    for (;;) {
        const char* begin = m_buffer.get() + m_pos;
        const char* end = m_buffer.get() + m_end;
        const char* stop = begin;
        while (stop != end && *stop != '\r' && *stop != '\n')
            ++stop;
        m_line.append(begin, stop);
        m_pos += static_cast<std::size_t>(stop - begin);
        if (stop == end) {
            // A last line without a break is returned; after a read error even its partial text is
            // dropped.
            if (!refill())
                return m_failed ? std::nullopt : std::optional<std::string_view>(m_line);
            continue;
        }
        ++m_pos;
        // When CR ends a block, atEnd() loads the next one and m_pos is 0, so an LF opening that
        // block is still taken with the CR.
        if (*stop == '\r' && !atEnd() && m_buffer[m_pos] == '\n')
            ++m_pos;
        return std::string_view(m_line);
    }
}

} // namespace spoolar
