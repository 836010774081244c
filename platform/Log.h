#pragma once
#include <cstdio>
#include <string_view>

namespace spoolar {

// The program's log: one line per message, "spoolar: <text>", on standard error. Line breaks
// of the text become " | " (a CR is dropped), so a message of several lines stays one log line
// that a reader of the log or journald can take line by line.
void writeLogLine(std::string_view text);
// The same line on `out` (a test's file, or the stream a front-end chose).
void writeLogLine(std::FILE* out, std::string_view text);

} // namespace spoolar
