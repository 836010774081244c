#include "app/SpoolJobWriter.h"

#include "platform/AsciiCase.h"
#include "platform/RenameNoReplace.h"
#include "platform/SpoolPaths.h"
#include "platform/WinPath.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace spoolar {

namespace {

constexpr int kHighestId = 99999; // SPO99999.TMP is still an 8.3 name

// A hidden file in the spool folder that is removed unless it was renamed into place.
class HiddenFile
{
public:
    explicit HiddenFile(const fs::path& folder) : m_path((folder / ".submit-XXXXXX").string())
    {
        m_fd = ::mkstemp(m_path.data());
        if (m_fd < 0) {
            m_openError = errno;
            m_path.clear();
            return;
        }
        // mkstemp makes the file private; a job file gets the mode the umask gives, as a
        // producing program's plain create would.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(m_fd, 0666 & ~mask);
    }
    HiddenFile(const HiddenFile&) = delete;
    HiddenFile& operator=(const HiddenFile&) = delete;
    ~HiddenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }

    // 0, or the errno of the failed create, write, sync or close.
    int writeAll(const std::string& bytes)
    {
        if (m_fd < 0)
            return m_openError;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? errno : EIO;
            done += static_cast<std::size_t>(n);
        }
        if (::fsync(m_fd) != 0)
            return errno;
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }
    // Gives the file its name; 0 or the errno (EEXIST when the name is taken).
    int renameTo(const fs::path& name)
    {
        const int error = renameNoReplace(m_path, name);
        if (error == 0)
            m_path.clear();
        return error;
    }

private:
    std::string m_path;
    int m_fd = -1;
    int m_openError = 0;
};

// The ids that job files of the SPO scheme use already, whatever the case of their names.
std::set<int> usedIds(const PathMapper& paths)
{
    std::set<int> ids;
    for (const fs::path& file : paths.list(spool::kFolder, "SP?*.TMP")) {
        std::string name = file.filename().string();
        for (char& c : name)
            c = upperAscii(c);
        if (name.size() < 8 || (name[2] != 'O' && name[2] != 'L' && name[2] != 'C'))
            continue;
        int id = 0;
        const char* first = name.data() + 3;
        const char* last = name.data() + name.size() - 4;
        const auto [end, ec] = std::from_chars(first, last, id);
        if (ec == std::errc() && end == last)
            ids.insert(id);
    }
    return ids;
}

std::string failure(const fs::path& spool, int error)
{
    return "impossibile scrivere il lavoro nella cartella di spool C:\\SPOOL (" + spool.string() +
           "): " + std::strerror(error);
}

} // namespace

std::string settingsLineOf(const SubmittedJob& job)
{
    std::string title = job.title.substr(0, 8);
    title.resize(8, ' ');
    std::string printer = job.printer.substr(0, 59);
    printer.resize(59, ' ');
    return title + printer + ' ' + static_cast<char>('0' + job.copies) + job.orientation +
           job.kind + "\r\n";
}

SpoolJobWriter::SpoolJobWriter(const PathMapper& paths) : m_paths(paths) {}

WrittenJob SpoolJobWriter::write(const SubmittedJob& job, const std::string& data,
                                 const std::optional<std::string>& cover) const
{
    const fs::path spool = m_paths.toHost(spool::kFolder);
    std::error_code ec;
    fs::create_directories(spool, ec);
    if (ec)
        return {{}, failure(spool, ec.value())};

    // Each file is complete under its hidden name before any of them gets a job name.
    HiddenFile dataFile(spool);
    if (const int error = dataFile.writeAll(data))
        return {{}, failure(spool, error)};
    std::optional<HiddenFile> coverFile;
    if (cover) {
        coverFile.emplace(spool);
        if (const int error = coverFile->writeAll(*cover))
            return {{}, failure(spool, error)};
    }
    HiddenFile settingsFile(spool);
    if (const int error = settingsFile.writeAll(settingsLineOf(job)))
        return {{}, failure(spool, error)};

    const std::set<int> used = usedIds(m_paths);
    for (int id = 1; id <= kHighestId; ++id) {
        if (used.count(id))
            continue;
        const std::string number = std::to_string(id);
        // The data file claims the number; the settings file, the trigger, comes last.
        const int claimed = dataFile.renameTo(spool / ("SPL" + number + ".TMP"));
        if (claimed == EEXIST)
            continue;
        if (claimed != 0)
            return {{}, failure(spool, claimed)};
        // Only the files this call placed are taken back.
        bool coverPlaced = false;
        auto withdraw = [&] {
            ::unlink((spool / ("SPL" + number + ".TMP")).c_str());
            if (coverPlaced)
                ::unlink((spool / ("SPC" + number + ".TMP")).c_str());
        };
        if (coverFile) {
            if (const int error = coverFile->renameTo(spool / ("SPC" + number + ".TMP"))) {
                withdraw();
                return {{}, failure(spool, error)};
            }
            coverPlaced = true;
        }
        if (const int error = settingsFile.renameTo(spool / ("SPO" + number + ".TMP"))) {
            withdraw();
            return {{}, failure(spool, error)};
        }
        // The new names survive a power cut once the folder itself is synced.
        const int folder = ::open(spool.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
        return {spool::inFolder("SPO" + number + ".TMP"), {}};
    }
    return {{},
            "nessun numero di lavoro libero nella cartella di spool C:\\SPOOL (" + spool.string() +
                ")"};
}

} // namespace spoolar
