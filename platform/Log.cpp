#include "platform/Log.h"

#include <string>

namespace spoolar {

void writeLogLine(std::string_view text, LogLevel level)
{
    writeLogLine(stderr, text, level);
}

void writeLogLine(std::FILE* out, std::string_view text, LogLevel level)
{
    std::string line = logLinePrefix(level);
    line.reserve(line.size() + text.size() + 1);
    for (const char c : text) {
        if (c == '\n')
            line += " | ";
        else if (c != '\r')
            line += c;
    }
    line += '\n';
    // One write per line, so that lines of two threads never interleave.
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}

} // namespace spoolar
