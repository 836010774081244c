#pragma once
#include "platform/LogLine.h"

#include <cstdio>
#include <string_view>

namespace spoolar {

// The program's log: one line per message on standard error, "spoolar: <text>" (under the
// systemd journal only the line's priority stands in front, see logLinePrefix). Line breaks of
// the text become " | " (a CR is dropped), so a message of several lines stays one log line
// that a reader of the log or the journal can take line by line.
void writeLogLine(std::string_view text, LogLevel level = LogLevel::Info);
// The same line on `out` (a test's file, or the stream a front-end chose).
void writeLogLine(std::FILE* out, std::string_view text, LogLevel level = LogLevel::Info);

} // namespace spoolar
