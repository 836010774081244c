#pragma once

namespace spoolar {

// Where the program's log lines (standard error) end up.
enum class LogTarget
{
    Stream,  // a terminal, a file, a pipe: each line says which program wrote it
    Journal, // the systemd journal: it stamps each line with the time and the program itself
};

// The weight of a log line; the journal keeps it as the line's priority.
enum class LogLevel
{
    Info,
    Warning,
    Error,
};

// Journal when `journalStream` (the JOURNAL_STREAM variable, "DEVICE:INODE") names the file
// open on `fd`. systemd sets it for a service whose output goes to the journal; a child whose
// standard error is a pipe or a terminal inherits the variable but not the stream, and stays
// Stream.
LogTarget logTargetOf(const char* journalStream, int fd);

// What stands in front of each log line on standard error: "spoolar: " for a stream; for the
// journal, which already names the program and the time, only the priority ("<3>" for errors,
// "<4>" for warnings, "<6>" otherwise).
const char* logLinePrefix(LogLevel level = LogLevel::Info);

} // namespace spoolar
