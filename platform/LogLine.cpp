/*
 * Decides whether standard error reaches the systemd journal and picks each log line's prefix to
 * match. logTargetOf compares the device and inode named in JOURNAL_STREAM with those of an open
 * descriptor. logLinePrefix works this out for standard error on its first call and keeps the
 * answer.
 */
#include "platform/LogLine.h"

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace spoolar {

LogTarget logTargetOf(const char* journalStream, int fd)
{
    if (!journalStream)
        return LogTarget::Stream;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    int consumed = 0;
    // The %n count makes trailing text after the inode, as in "8:12x", count as malformed, so the
    // target stays Stream.
    if (std::sscanf(journalStream, "%llu:%llu%n", &device, &inode, &consumed) != 2 ||
        journalStream[consumed] != '\0')
        return LogTarget::Stream;
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return LogTarget::Stream;
    return st.st_dev == device && st.st_ino == inode ? LogTarget::Journal : LogTarget::Stream;
}

const char* logLinePrefix(LogLevel level)
{
    // This is computed once per process, so later changes to JOURNAL_STREAM or to standard error
    // are not seen.
    static const LogTarget target = logTargetOf(std::getenv("JOURNAL_STREAM"), STDERR_FILENO);
    if (target == LogTarget::Stream)
        return "spoolar: ";
    switch (level) {
    case LogLevel::Error:
        return "<3>";
    case LogLevel::Warning:
        return "<4>";
    case LogLevel::Info:
        break;
    }
    return "<6>";
}

} // namespace spoolar
