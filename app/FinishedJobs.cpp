/*
 * Keeps one marker file per job in a journal folder, named after the last component of the job's
 * settings path plus ".done". record writes the job's identity atomically as five lines: settings
 * path, settings size and time, and data size and time. contains reads a marker back and compares
 * every field, recordedAt adds the marker's modification time, forget unlinks it, and entries
 * lists every marker that parses. Both journals use this class; only the folder differs.
 */
#include "app/FinishedJobs.h"

#include "platform/ExclusiveFile.h"
#include "platform/SpoolPaths.h"
#include "platform/UniqueFd.h"
#include "platform/WinPath.h"
#include "platform/WriteFileAtomically.h"

#include <charconv>
#include <fcntl.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace spoolar {

namespace {

constexpr std::string_view kMarkerExtension = ".done";
// A marker is read with a single read of at most this many bytes, and anything beyond is cut off.
constexpr std::size_t kMaxMarkerSize = 4096;

std::string serialise(const JobIdentity& job)
{
    // Each field ends in a newline, so readMarker can take exactly five lines with getline.
    return job.settingsPath + "\n" + std::to_string(job.settingsSize) + "\n" +
           std::to_string(job.settingsWritten) + "\n" + std::to_string(job.dataSize) + "\n" +
           std::to_string(job.dataWritten) + "\n";
}

template <typename T> bool parseNumber(const std::string& text, T& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number, so "12x" or an empty line fails and a damaged marker is
    // treated as absent.
    return error == std::errc() && end == text.data() + text.size();
}

std::optional<JobIdentity> readMarker(const fs::path& marker)
{
    // O_NOFOLLOW refuses a marker that is a symbolic link, and O_NONBLOCK keeps open from waiting
    // on a FIFO; the fstat check then lets only regular files be read.
    const UniqueFd fd(::open(marker.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd)
        return std::nullopt;
    std::string content(kMaxMarkerSize, '\0');
    struct stat st
    {
    };
    ssize_t n = -1;
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode))
        n = ::read(fd.get(), content.data(), content.size());
    // An empty marker or a failed read counts as no marker.
    if (n <= 0)
        return std::nullopt;
    content.resize(static_cast<std::size_t>(n));
    std::istringstream in(content);
    std::string lines[5];
    for (std::string& line : lines)
        if (!std::getline(in, line))
            return std::nullopt;
    JobIdentity job;
    job.settingsPath = lines[0];
    if (!parseNumber(lines[1], job.settingsSize) || !parseNumber(lines[2], job.settingsWritten) ||
        !parseNumber(lines[3], job.dataSize) || !parseNumber(lines[4], job.dataWritten))
        return std::nullopt;
    return job;
}

} // namespace

FinishedJobs::FinishedJobs(const PathMapper& paths, Journal journal)
    : m_folder(paths.toHost(journal == Journal::Started ? spool::kStartedJournal
                                                        : spool::kFinishedJournal))
{
}

fs::path FinishedJobs::markerOf(const std::string& settingsPath) const
{
    // The settings file name is unique in C:\SPOOL, and has no separator of its own.
    const std::size_t cut = settingsPath.find_last_of("\\/");
    // Only the name part is kept: "C:\SPOOL\JOB1" gives the marker JOB1.done in the journal
    // folder.
    const std::string name = cut == std::string::npos ? settingsPath : settingsPath.substr(cut + 1);
    return m_folder / (name + std::string(kMarkerExtension));
}

bool FinishedJobs::record(const JobIdentity& job) const
{
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    // The folder is made on first use and its error ignored, since the atomic write reports any
    // failure through its result.
    return writeFileAtomically(markerOf(job.settingsPath), serialise(job)) == 0;
}

bool FinishedJobs::contains(const JobIdentity& job) const
{
    const std::optional<JobIdentity> recorded = readMarker(markerOf(job.settingsPath));
    return recorded && *recorded == job;
}

std::optional<fs::file_time_type> FinishedJobs::recordedAt(const JobIdentity& job) const
{
    // A marker left by another job under the same settings path gives no time.
    if (!contains(job))
        return std::nullopt;
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(markerOf(job.settingsPath), ec);
    if (ec)
        return std::nullopt;
    return written;
}

// A marker that is already gone is no error, since unlink's result is not checked.
void FinishedJobs::forget(const std::string& settingsPath) const
{
    ::unlink(markerOf(settingsPath).c_str());
}

std::vector<JobIdentity> FinishedJobs::entries() const
{
    std::vector<JobIdentity> found;
    std::error_code ec;
    fs::directory_iterator it(m_folder, ec);
    if (ec)
        return found;
    // An error while advancing ends the listing, keeping what was found so far.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        // Names starting with a dot and names without the .done extension are passed over.
        if (name.starts_with(".") || !name.ends_with(kMarkerExtension))
            continue;
        if (std::optional<JobIdentity> job = readMarker(it->path()))
            found.push_back(std::move(*job));
    }
    return found;
}

} // namespace spoolar
