#include "app/SpoolFolder.h"

#include "platform/AsciiCase.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/ExclusiveFile.h"
#include "platform/RenameNoReplace.h"
#include "platform/SpoolPaths.h"
#include "platform/UniqueFd.h"
#include "platform/WinPath.h"
#include "platform/WriteFileAtomically.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace spoolar {

namespace {

constexpr std::string_view kRequestPattern = "*.coda";
constexpr std::chrono::hours kFutureLimit{24};
constexpr int kMaxErrorSuffix = 9999;
// The data files of the SPLOK scheme.
constexpr std::string_view kSplokDataPattern = "SPOOL??.???";

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// The companion names of an upper-case settings file name.
struct DerivedNames
{
    SpoolScheme scheme;
    std::string settings;
    std::string data;
    std::string cover;
};

std::optional<DerivedNames> deriveNames(std::string_view settingsFileName)
{
    const std::string upper = upperAscii(settingsFileName);
    if (matchesWildcard(upper, spool::kSplokPattern)) {
        // The name begins with SPLOK (the folder "C:\SPOOL\" cannot hold it), so replacing its
        // first occurrence in the full path replaces the prefix of the name.
        return DerivedNames{SpoolScheme::Splok, upper, "SPOOL" + upper.substr(5),
                            "SPLFC" + upper.substr(5)};
    }
    if (matchesWildcard(upper, spool::kSpoPattern)) {
        DerivedNames names{SpoolScheme::Spo, upper, upper, upper};
        names.data[2] = 'L';
        names.cover[2] = 'C';
        return names;
    }
    return std::nullopt;
}

std::string inSpoolFolder(const std::string& name)
{
    return spool::inFolder(name);
}

bool isRegularFile(const fs::path& file)
{
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

// A job file as an entry of its own: a file or a symbolic link (the link is what goes).
// A folder that happens to carry a job file's name is never one.
bool isJobFileEntry(const fs::path& file)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(file, ec);
    return !ec && (fs::is_regular_file(status) || fs::is_symlink(status));
}

bool removeJobFile(const fs::path& file)
{
    if (file.empty())
        return true;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(file, ec);
    if (ec || !fs::exists(status))
        return true;
    if (!fs::is_regular_file(status) && !fs::is_symlink(status))
        return false;
    fs::remove(file, ec);
    return !ec;
}

std::string withSuffix(const std::string& name, int suffix)
{
    return suffix == 0 ? name : name + "." + std::to_string(suffix);
}

// The access mode of descriptor `fd` of process `pid`, from the "flags:" line of its fdinfo.
std::optional<int> accessModeOf(const std::string& pid, const char* fd)
{
    const std::string infoPath = "/proc/" + pid + "/fdinfo/" + fd;
    const UniqueFd info(::open(infoPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!info)
        return std::nullopt;
    char buffer[512];
    const ssize_t n = ::read(info.get(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::nullopt;
    buffer[n] = '\0';
    const char* flags = std::strstr(buffer, "flags:");
    if (!flags)
        return std::nullopt;
    return static_cast<int>(std::strtol(flags + 6, nullptr, 8)) & O_ACCMODE;
}

bool isNumber(const char* name)
{
    if (!*name)
        return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}

// A file by its device and inode.
struct FileId
{
    dev_t device;
    ino_t inode;
};

// True when some process other than through one of `ownFds` has one of the files open for
// writing. Processes whose descriptors we may not read (other users) are not seen.
bool openForWritingElsewhere(const std::vector<FileId>& files, const std::vector<int>& ownFds)
{
    const UniqueDir proc(::opendir("/proc"));
    if (!proc)
        return false;
    const std::string self = std::to_string(::getpid());
    std::vector<std::string> own;
    for (const int fd : ownFds)
        own.push_back(std::to_string(fd));
    while (const dirent* process = ::readdir(proc.get())) {
        if (!isNumber(process->d_name))
            continue;
        const std::string pid = process->d_name;
        const std::string fdDir = "/proc/" + pid + "/fd";
        UniqueFd dirFdHolder(::open(fdDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dirFdHolder)
            continue;
        const int dirFd = dirFdHolder.get();
        const UniqueDir fds(::fdopendir(dirFd));
        if (!fds)
            continue;
        dirFdHolder.release(); // the folder stream owns it now
        while (const dirent* entry = ::readdir(fds.get())) {
            if (!isNumber(entry->d_name) ||
                (pid == self && std::find(own.begin(), own.end(), entry->d_name) != own.end()))
                continue;
            struct stat target
            {
            };
            if (::fstatat(dirFd, entry->d_name, &target, 0) != 0)
                continue;
            const bool watched = std::any_of(files.begin(), files.end(), [&](const FileId& f) {
                return f.device == target.st_dev && f.inode == target.st_ino;
            });
            if (!watched)
                continue;
            const std::optional<int> mode = accessModeOf(pid, entry->d_name);
            if (mode && *mode != O_RDONLY)
                return true;
        }
    }
    return false;
}

// Opens a spool file for a look, never through a symbolic link; a descriptor or -1.
int openForLook(const fs::path& file)
{
    return ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
}

// True when a cooperating writer holds a flock() lock on the open file.
bool lockedByWriter(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(fd, LOCK_UN);
    return false;
}

std::chrono::system_clock::time_point writtenAt(const struct stat& st)
{
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

std::int64_t nanosecondsOf(const struct timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The names a killed write leaves: the random hidden temporary of a target whose name
// starts with `targetPrefix` (compared without regard to case).
bool isInterruptedWriteOf(const std::string& name, std::string_view targetPrefix)
{
    if (!ExclusiveFile::isTemporaryName(name))
        return false;
    return upperAscii(std::string_view(name).substr(1, targetPrefix.size())) ==
           upperAscii(targetPrefix);
}

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            extra = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        if (extra > text.size() - i - 1)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

bool hasDriveLetter(std::string_view path)
{
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

} // namespace

std::optional<JobFileNames> jobFileNames(std::string_view settingsFileName)
{
    const std::optional<DerivedNames> names = deriveNames(settingsFileName);
    if (!names)
        return std::nullopt;
    return JobFileNames{names->scheme, inSpoolFolder(names->settings), inSpoolFolder(names->data),
                        inSpoolFolder(names->cover)};
}

std::vector<std::string> jobsWithDataFile(std::string_view fileName)
{
    const std::string upper = upperAscii(fileName);
    std::vector<std::string> jobs;
    if (matchesWildcard(upper, kSplokDataPattern))
        jobs.push_back(inSpoolFolder("SPLOK" + upper.substr(5)));
    if (matchesWildcard(upper, spool::kSplPattern)) {
        std::string settings = upper;
        settings[2] = 'O';
        jobs.push_back(inSpoolFolder(settings));
    }
    return jobs;
}

SpoolFolder::SpoolFolder(const PathMapper& paths, const IClock& clock)
    : m_paths(paths), m_clock(clock)
{
}

std::optional<SpoolJob> SpoolFolder::nextJob(const JobEligibility& mayTake) const
{
    bool passedOver = false;
    const std::vector<fs::path> splok = m_paths.list(spool::kFolder, spool::kSplokPattern);
    if (std::optional<SpoolJob> job = oldestJob(splok, mayTake, passedOver))
        return job;
    // Waiting SPLOK files hold the SPO scheme back, unless they were all passed over.
    if (!splok.empty() && !passedOver)
        return std::nullopt;
    return oldestJob(m_paths.list(spool::kFolder, spool::kSpoPattern), mayTake, passedOver);
}

bool SpoolFolder::anyJobWaiting() const
{
    return !m_paths.list(spool::kFolder, spool::kSplokPattern).empty() ||
           !m_paths.list(spool::kFolder, spool::kSpoPattern).empty();
}

DataFileLook SpoolFolder::lookAtFile(std::string_view fileName) const
{
    DataFileLook look;
    struct stat entry
    {
    };
    const fs::path file = m_paths.toHost(spool::kFolder) / fs::path(std::string(fileName));
    if (::lstat(file.c_str(), &entry) != 0)
        return look;
    look.kind =
        S_ISREG(entry.st_mode) ? DataFileLook::Kind::Regular : DataFileLook::Kind::NotRegular;
    look.size = static_cast<std::uintmax_t>(entry.st_size);
    look.written = writtenAt(entry);
    return look;
}

std::optional<SpoolJob> SpoolFolder::oldestJob(const std::vector<fs::path>& candidates,
                                               const JobEligibility& mayTake,
                                               bool& passedOver) const
{
    const auto limit = m_clock.now() + kFutureLimit;
    // Oldest first; the stable sort keeps the listing order among equal times.
    std::vector<std::pair<std::chrono::system_clock::time_point, const fs::path*>> waiting;
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        const fs::file_time_type written = fs::last_write_time(candidate, ec);
        if (ec)
            continue; // gone since the listing
        const auto time = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(written));
        if (time < limit)
            waiting.emplace_back(time, &candidate);
    }
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [time, file] : waiting) {
        std::optional<SpoolJob> job = jobFor(*file);
        if (!job)
            continue;
        if (!mayTake || mayTake(*job))
            return job;
        passedOver = true;
    }
    return std::nullopt;
}

std::optional<SpoolJob> SpoolFolder::jobFor(const fs::path& settingsFile) const
{
    const std::optional<DerivedNames> names = deriveNames(settingsFile.filename().string());
    if (!names)
        return std::nullopt;
    const fs::path folder = settingsFile.parent_path();
    SpoolJob job;
    job.scheme = names->scheme;
    job.settingsPath = inSpoolFolder(names->settings);
    job.dataPath = inSpoolFolder(names->data);
    job.settingsFile = settingsFile;
    job.dataFile = resolveCaseInsensitive(folder / names->data);
    // The cover counts only when it is there now.
    // A link in its place counts too: the job is then set aside, never read through it.
    if (fs::path cover = resolveCaseInsensitive(folder / names->cover); isJobFileEntry(cover)) {
        job.coverPath = inSpoolFolder(names->cover);
        job.coverFile = std::move(cover);
    }
    return job;
}

DataFileLook SpoolFolder::lookAtData(const SpoolJob& job) const
{
    DataFileLook look;
    const fs::path data = resolveCaseInsensitive(job.dataFile);
    struct stat entry
    {
    };
    if (::lstat(data.c_str(), &entry) != 0)
        return look;
    if (!S_ISREG(entry.st_mode)) {
        look.kind = DataFileLook::Kind::NotRegular;
        return look;
    }
    look.kind = DataFileLook::Kind::Regular;
    look.size = static_cast<std::uintmax_t>(entry.st_size);
    look.written = writtenAt(entry);

    std::vector<FileId> files;
    std::vector<int> own;
    const UniqueFd dataFd(openForLook(data));
    const UniqueFd settingsFd(openForLook(job.settingsFile));
    for (const UniqueFd* fd : {&dataFd, &settingsFd}) {
        struct stat opened
        {
        };
        if (!*fd || ::fstat(fd->get(), &opened) != 0 || !S_ISREG(opened.st_mode))
            continue;
        if (lockedByWriter(fd->get())) {
            look.heldByWriter = true;
            return look;
        }
        files.push_back({opened.st_dev, opened.st_ino});
        own.push_back(fd->get());
    }
    look.heldByWriter = !files.empty() && openForWritingElsewhere(files, own);
    return look;
}

std::optional<std::string> SpoolFolder::linkedJobFile(const SpoolJob& job) const
{
    const std::pair<const fs::path*, const std::string*> files[] = {
        {&job.settingsFile, &job.settingsPath},
        {&job.dataFile, &job.dataPath},
        {&job.coverFile, &job.coverPath}};
    for (const auto& [file, windowsPath] : files) {
        if (file->empty())
            continue;
        struct stat entry
        {
        };
        if (::lstat(resolveCaseInsensitive(*file).c_str(), &entry) == 0 && !S_ISREG(entry.st_mode))
            return *windowsPath;
    }
    return std::nullopt;
}

std::optional<SpoolJob> SpoolFolder::jobAt(const std::string& settingsPath) const
{
    const fs::path settings = m_paths.toHost(settingsPath);
    if (!isJobFileEntry(settings))
        return std::nullopt;
    return jobFor(settings);
}

std::optional<JobIdentity> SpoolFolder::identityOf(const SpoolJob& job) const
{
    struct stat settings
    {
    };
    if (::lstat(job.settingsFile.c_str(), &settings) != 0)
        return std::nullopt;
    JobIdentity identity;
    identity.settingsPath = job.settingsPath;
    identity.settingsSize = static_cast<std::uintmax_t>(settings.st_size);
    identity.settingsWritten = nanosecondsOf(settings.st_mtim);
    struct stat data
    {
    };
    if (::lstat(resolveCaseInsensitive(job.dataFile).c_str(), &data) == 0) {
        identity.dataSize = static_cast<std::uintmax_t>(data.st_size);
        identity.dataWritten = nanosecondsOf(data.st_mtim);
    }
    return identity;
}

std::vector<fs::path> SpoolFolder::removeInterruptedWrites() const
{
    // Only this program writes these names, and only one spooler serves the folder.
    const std::pair<std::string_view, std::string_view> places[] = {
        {spool::kPdfFolder, ""},
        {spool::kFolder, "Pdf.ok."},
        {spool::kFolder, "PRINTERS.LST."},
        {spool::kFaxFolder, "SEND2FAX.DEL."},
    };
    std::vector<fs::path> removed;
    for (const auto& [windowsDir, prefix] : places) {
        const fs::path folder = m_paths.toHost(windowsDir);
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec)
            continue;
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec)
                break;
            const std::string name = it->path().filename().string();
            const std::string upper = upperAscii(name);
            // Also the fixed names earlier versions wrote under (".<name>.part").
            const bool ours = prefix.empty()
                                  ? (isInterruptedWriteOf(name, "") &&
                                     upper.find(".PDF.") != std::string::npos) ||
                                        (upper.front() == '.' && upper.ends_with(".PDF.PART"))
                                  : isInterruptedWriteOf(name, prefix) ||
                                        upper == "." + upperAscii(prefix) + "PART" ||
                                        upper == upperAscii(prefix) + "PART";
            std::error_code typeError;
            if (!ours || !it->is_regular_file(typeError) || it->is_symlink(typeError))
                continue;
            if (::unlink(it->path().c_str()) == 0)
                removed.push_back(it->path());
        }
    }
    return removed;
}

bool SpoolFolder::settingsStillExist(const SpoolJob& job) const
{
    return isRegularFile(job.settingsFile);
}

bool SpoolFolder::removeJobFiles(const SpoolJob& job, JobOutcome outcome) const
{
    if (outcome == JobOutcome::ProcessingError)
        return true;
    bool clean = removeJobFile(job.settingsFile);
    // Resolved again: the name found when the job was taken is preferred when it still exists.
    clean = removeJobFile(resolveCaseInsensitive(job.dataFile)) && clean;
    if (outcome == JobOutcome::Processed && job.hasCover())
        clean = removeJobFile(resolveCaseInsensitive(job.coverFile)) && clean;
    return clean;
}

ErrorFolderMove SpoolFolder::moveJobToErrorFolder(const SpoolJob& job) const
{
    ErrorFolderMove result;
    const fs::path errorFolder = m_paths.toHost(spool::kErrorFolder);
    std::error_code ec;
    fs::create_directories(errorFolder, ec);
    if (!fs::is_directory(errorFolder, ec))
        return result;

    // The job's files as they are now; the settings file first.
    std::vector<fs::path> files;
    if (isJobFileEntry(job.settingsFile))
        files.push_back(job.settingsFile);
    const fs::path folder = job.settingsFile.parent_path();
    if (const auto names = deriveNames(job.settingsFile.filename().string())) {
        for (const std::string& name : {names->data, names->cover})
            if (fs::path file = resolveCaseInsensitive(folder / name); isJobFileEntry(file))
                files.push_back(std::move(file));
    }

    // One suffix for the whole job, so that its files stay recognisable together.
    int suffix = 0;
    const auto freeFor = [&](int s) {
        for (const fs::path& file : files) {
            std::error_code statusError;
            if (fs::exists(fs::symlink_status(errorFolder / withSuffix(file.filename().string(), s),
                                              statusError)))
                return false;
        }
        return true;
    };
    while (suffix <= kMaxErrorSuffix && !freeFor(suffix))
        ++suffix;

    result.complete = true;
    for (const fs::path& file : files) {
        int s = suffix;
        int error = EEXIST;
        fs::path target;
        // Another writer may take a name between the check and the move: try the next one.
        for (; s <= kMaxErrorSuffix && error == EEXIST; ++s) {
            target = errorFolder / withSuffix(file.filename().string(), s);
            error = renameNoReplace(file, target);
        }
        if (error != 0) {
            result.complete = false;
            // Without its settings file moved the job stays where it is, whole.
            if (file == job.settingsFile)
                return result;
            continue;
        }
        result.moved.push_back(target);
    }
    return result;
}

bool SpoolFolder::createWorkFolders() const
{
    bool created = true;
    for (const std::string_view folder : {spool::kTmpFolder, spool::kPdfFolder}) {
        std::error_code ec;
        const fs::path host = m_paths.toHost(folder);
        fs::create_directories(host, ec);
        if (!fs::is_directory(host, ec))
            created = false;
    }
    return created;
}

std::optional<std::string> SpoolFolder::readPdfReadyFile() const
{
    const UniqueFd file(openForLook(m_paths.toHost(spool::kPdfReadyFile)));
    struct stat opened
    {
    };
    if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return std::nullopt;
    char buffer[256];
    std::size_t n = 0;
    while (n < 255) {
        const ssize_t got = ::read(file.get(), buffer + n, 255 - n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        n += static_cast<std::size_t>(got);
    }
    std::string line(buffer, n);
    line = line.substr(0, line.find_first_of("\r\n"));
    if (line.empty())
        return std::nullopt;
    return line;
}

void SpoolFolder::removePdfReadyFile() const
{
    std::error_code ignored;
    fs::remove(m_paths.toHost(spool::kPdfReadyFile), ignored);
}

std::vector<fs::path> SpoolFolder::openRequests() const
{
    return m_paths.list(spool::kTmpFolder, kRequestPattern);
}

OpenRequest SpoolFolder::takeOpenRequest(const fs::path& request) const
{
    // Nothing blocks: a writer that keeps the file open or locked makes it wait for a later
    // tick instead. Writers are seen two ways: a flock() lock (cooperating writers lock while
    // they write) and, for the writers that do not lock (DOS emulators, Wine, shell
    // redirections), a descriptor open for writing in any process we may inspect.
    const UniqueFd fd(openForLook(request));
    if (!fd)
        return {OpenRequestStatus::Unreadable, {}};
    struct stat opened
    {
    };
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return {OpenRequestStatus::Unreadable, {}};
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return {OpenRequestStatus::Held, {}};
    if (openForWritingElsewhere({{opened.st_dev, opened.st_ino}}, {fd.get()}))
        return {OpenRequestStatus::Held, {}};

    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {OpenRequestStatus::Unreadable, {}};
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }

    // Removed while still locked; a file put in its place meanwhile is a new request and stays.
    struct stat now
    {
    };
    if (::lstat(request.c_str(), &now) == 0 && now.st_dev == opened.st_dev &&
        now.st_ino == opened.st_ino && ::unlink(request.c_str()) != 0 && errno != ENOENT)
        return {OpenRequestStatus::NotRemoved, {}};

    // The path itself: up to a NUL, without the line break and blanks a writer may add, and
    // without quotes of its own (they are added when the document is opened).
    std::string_view text(content);
    text = trimBlanks(text.substr(0, text.find('\0')));
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = trimBlanks(text.substr(1, text.size() - 2));
    if (text.empty())
        return {OpenRequestStatus::Empty, {}};
    if (!hasDriveLetter(text))
        return {OpenRequestStatus::Open, fs::path(std::string(text))};
    // A Windows path comes from the Windows world in its ANSI code page; one already in
    // UTF-8 (written on the host) is taken as it is.
    const std::string utf8 = isValidUtf8(text) ? std::string(text) : ansiToUtf8(text);
    return {OpenRequestStatus::Open, m_paths.toHost(utf8)};
}

std::string SpoolFolder::faxHandOffLine(const JobSettings& settings)
{
    return "\"" + settings.faxField1 + "\",\"" + settings.faxField2 + "\",\"" + settings.faxField3 +
           "\"\r\n";
}

bool SpoolFolder::writeFaxHandOff(const JobSettings& settings) const
{
    const fs::path target = m_paths.toHost(spool::kFaxHandOffFile);
    std::error_code ec;
    if (!fs::is_directory(target.parent_path(), ec))
        return false;
    // Written beside under a fresh name and renamed into place, so the fax program never
    // reads half a line and a name planted in its folder is never written through.
    return writeFileAtomically(target, faxHandOffLine(settings)) == 0;
}

bool SpoolFolder::faxHandOffPending() const
{
    return isRegularFile(m_paths.toHost(spool::kFaxHandOffFile));
}

} // namespace spoolar
