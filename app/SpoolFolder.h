#pragma once
#include "app/JobSettings.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spoolar {

class IClock;
class PathMapper;

// The two naming schemes of the producing programs.
enum class SpoolScheme
{
    Splok, // SPLOKnn.nnn settings, SPOOLnn.nnn data, SPLFCnn.nnn cover
    Spo,   // SPO<id>.TMP settings, SPL<id>.TMP data, SPC<id>.TMP cover
};

// The Windows paths of a job's three files, derived from the settings file name (never
// searched for): "C:\SPOOL\" + the name in upper case, with the scheme's prefixes.
struct JobFileNames
{
    SpoolScheme scheme;
    std::string settingsPath;
    std::string dataPath;
    std::string coverPath;
};

// Nothing when the name belongs to neither scheme.
std::optional<JobFileNames> jobFileNames(std::string_view settingsFileName);

// The settings paths of the jobs whose data file has this name: SPL<id>.TMP belongs to
// SPO<id>.TMP, SPOOLnn.nnn to SPLOKnn.nnn; a name such as SPOOL12.TMP may be either.
std::vector<std::string> jobsWithDataFile(std::string_view fileName);

// A job taken from the spool folder. Windows paths for texts and comparisons (the queue view
// compares settings paths), host paths for the files themselves.
struct SpoolJob
{
    SpoolScheme scheme = SpoolScheme::Spo;
    std::string settingsPath;
    std::string dataPath;
    std::string coverPath; // empty when the job has no cover
    std::filesystem::path settingsFile;
    std::filesystem::path dataFile;
    std::filesystem::path coverFile; // empty when the job has no cover

    bool hasCover() const { return !coverFile.empty(); }
};

// How a job ended, for the removal of its files.
enum class JobOutcome
{
    Processed,       // printed, written to PDF or previewed: all its files go
    NotPrepared,     // settings unreadable, empty or short, printer not selectable:
                     // settings and data go, a cover file stays
    ProcessingError, // nothing goes; the job is taken again later
};

// What became of a deferred open request.
enum class OpenRequestStatus
{
    Open,       // read and removed: open `target`
    Held,       // its writer still has it; left for a later tick
    Empty,      // read and removed, but it names nothing
    Unreadable, // cannot be read; left in place
    NotRemoved, // read, but it cannot be removed: not served, or it would open every tick
};

struct OpenRequest
{
    OpenRequestStatus status = OpenRequestStatus::Unreadable;
    std::filesystem::path target; // host path of the document (Open only)
};

// What one look at a job's data file saw (before the job is taken).
struct DataFileLook
{
    enum class Kind
    {
        Missing,    // no entry of that name
        Regular,    // a plain file
        NotRegular, // a symbolic link, a folder, a device...: never read
    };
    Kind kind = Kind::Missing;
    std::uintmax_t size = 0;
    std::chrono::system_clock::time_point written{};
    // Another process has the data or settings file open for writing, or locked.
    bool heldByWriter = false;
};

// The size and time stamp of a job's settings and data file, as lstat sees them: what names
// one job in the memories that outlive a tick (finished jobs, jobs that cannot be removed).
struct JobIdentity
{
    std::string settingsPath;
    std::uintmax_t settingsSize = 0;
    std::int64_t settingsWritten = 0; // nanoseconds since the epoch
    std::uintmax_t dataSize = 0;      // 0 and -1 when the data file is missing
    std::int64_t dataWritten = -1;

    bool operator==(const JobIdentity&) const = default;
};

// The moved files of a job, in the error folder.
struct ErrorFolderMove
{
    bool complete = false; // every file of the job that existed was moved
    std::vector<std::filesystem::path> moved;
};

// The file side of the spool folder protocol: C:\SPOOL with its job files, C:\SPOOL\ERR for
// jobs given up, the deferred open requests in C:\SPOOL\TMP and the fax hand-off file.
class SpoolFolder
{
public:
    // Both are kept by reference and must outlive the folder object.
    SpoolFolder(const PathMapper& paths, const IClock& clock);

    // Whether a waiting job may be taken now (a job that waits for its printer or for its
    // producer to finish writing is passed over, and the next one is served).
    using JobEligibility = std::function<bool(const SpoolJob&)>;

    // The job to serve now: SPLOK jobs before SPO jobs; within the scheme that has waiting
    // files, the oldest by last write, ties in listing order. A file stamped one day or more
    // after now is never taken; when the chosen scheme only has such files, nothing is. Jobs
    // that mayTake refuses are passed over; when every waiting SPLOK job was passed over, the
    // SPO jobs are looked at.
    std::optional<SpoolJob> nextJob(const JobEligibility& mayTake = {}) const;

    // Whether any settings file of either scheme is there (taken now or not).
    bool anyJobWaiting() const;

    // The size and time stamp of a file of C:\SPOOL by its name, without looking for writers.
    DataFileLook lookAtFile(std::string_view fileName) const;

    // Looks at the data file of a waiting job without taking it: kind, size, time stamp, and
    // whether a writer still holds it or the settings file (a lock, or a descriptor open for
    // writing in a process we may inspect).
    DataFileLook lookAtData(const SpoolJob& job) const;

    // The Windows path of the first file of the job (settings, data, cover) that is not a plain
    // file of its own: a symbolic link is never followed, whatever it points to.
    std::optional<std::string> linkedJobFile(const SpoolJob& job) const;

    // The job whose settings file has this Windows path, while that file is there.
    std::optional<SpoolJob> jobAt(const std::string& settingsPath) const;

    // The job as it is now; nothing once its settings file is gone.
    std::optional<JobIdentity> identityOf(const SpoolJob& job) const;

    // Start-up: removes what a process killed in the middle of a write left, the hidden
    // temporary files beside the PDFs in C:\SPOOL\PDF, beside Pdf.ok and PRINTERS.LST in
    // C:\SPOOL and beside the fax hand-off file. Returns the removed files.
    std::vector<std::filesystem::path> removeInterruptedWrites() const;

    // True while the job's settings file is still there (checked just before preparing it).
    bool settingsStillExist(const SpoolJob& job) const;

    // Removes the files the outcome asks for, and nothing else. True when none of them is
    // left afterwards.
    bool removeJobFiles(const SpoolJob& job, JobOutcome outcome) const;

    // Moves every file of the job (a cover that exists by now included) into C:\SPOOL\ERR,
    // creating it when missing. A name already there is never overwritten: the files get the
    // suffix ".1", ".2", ... instead, the same for all files of the job. The settings file
    // goes first, so a job that moved only in part is not taken again.
    ErrorFolderMove moveJobToErrorFolder(const SpoolJob& job) const;

    // C:\SPOOL\TMP and C:\SPOOL\PDF with every missing parent (start-up). False when one of
    // them cannot be created.
    bool createWorkFolders() const;

    // C:\SPOOL\Pdf.ok, the PDF ready file: its first line (at most 255 characters) is the Windows
    // path of the last PDF written. Nothing when it is missing or empty.
    std::optional<std::string> readPdfReadyFile() const;
    // Removes it (at start-up a file left by an earlier run would announce an old PDF).
    void removePdfReadyFile() const;

    // C:\SPOOL\TMP\*.coda in listing order.
    std::vector<std::filesystem::path> openRequests() const;

    // Reads and removes one request unless its writer still holds it. The content is a
    // Windows path (mapped onto the host) when it starts with a drive letter, else a host path.
    OpenRequest takeOpenRequest(const std::filesystem::path& request) const;

    // Writes C:\KERVANIS\TMPFILES\SEND2FAX.DEL (replacing it) with the job's fax fields.
    // The folder belongs to the fax program and is not created: false when it is missing.
    bool writeFaxHandOff(const JobSettings& settings) const;

    // True while the fax program has not taken the hand-off file yet.
    bool faxHandOffPending() const;

    // The hand-off line: "%s","%s","%s" and CR LF, from the three fax fields.
    static std::string faxHandOffLine(const JobSettings& settings);

private:
    std::optional<SpoolJob> jobFor(const std::filesystem::path& settingsFile) const;
    std::optional<SpoolJob> oldestJob(const std::vector<std::filesystem::path>& candidates,
                                      const JobEligibility& mayTake, bool& passedOver) const;

    const PathMapper& m_paths;
    const IClock& m_clock;
};

} // namespace spoolar
