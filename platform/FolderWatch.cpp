#include "platform/FolderWatch.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace spoolar {

namespace {

constexpr std::uint32_t kMask =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// A new name of a file that has another one: a hard link to a file written elsewhere (how
// `ln` and a rename without replacing place a finished file). A file opened to be written has
// one name only.
bool linkedIn(const std::filesystem::path& file)
{
    struct stat entry
    {
    };
    return ::lstat(file.c_str(), &entry) == 0 && S_ISREG(entry.st_mode) && entry.st_nlink > 1;
}

std::string reasonOf(int error, bool adding)
{
    switch (error) {
    case EMFILE:
        return adding ? "troppi file aperti"
                      : "limite delle istanze inotify raggiunto (fs.inotify.max_user_instances)";
    case ENOSPC:
        return adding ? "limite delle cartelle sorvegliate raggiunto (fs.inotify.max_user_watches)"
                      : "limite delle istanze inotify raggiunto";
    case ENOENT:
        return "la cartella non esiste";
    case ENOTDIR:
        return "non è una cartella";
    case EACCES:
        return "accesso negato";
    default:
        return std::strerror(error);
    }
}

} // namespace

FolderWatch::FolderWatch(Handler handler) : m_handler(std::move(handler)) {}

FolderWatch::~FolderWatch()
{
    stop();
}

std::optional<std::string> FolderWatch::watch(const std::filesystem::path& folder)
{
    stop();
    UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd)
        return reasonOf(errno, false);
    const int watch = ::inotify_add_watch(fd.get(), folder.c_str(), kMask);
    if (watch < 0)
        return reasonOf(errno, true);
    m_fd = std::move(fd);
    m_folder = folder;
    m_watch = watch;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd.get(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    return std::nullopt;
}

void FolderWatch::stop()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        // The handler may stop or restart the watch: the notifier whose signal runs it goes
        // once that signal has returned.
        if (m_reading)
            m_notifier.release()->deleteLater();
        else
            m_notifier.reset();
    }
    m_fd.reset();
    m_watch = -1;
}

void FolderWatch::readEvents()
{
    // Everything that is there is read before the handler runs: the handler may start or stop
    // the watch, and a burst of events costs one wake-up.
    m_reading = true;
    std::vector<std::pair<FolderEvent, std::string>> events;
    alignas(inotify_event) char buffer[16384];
    while (m_fd) {
        const ssize_t n = ::read(m_fd.get(), buffer, sizeof buffer);
        if (n <= 0)
            break; // EAGAIN: all read
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                events.emplace_back(FolderEvent::Overflow, std::string());
                continue;
            }
            if (event->wd != m_watch || m_watch < 0)
                continue;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
                // A moved folder keeps its watch: it is not the folder of that name any more.
                if (!(event->mask & IN_IGNORED))
                    ::inotify_rm_watch(m_fd.get(), m_watch);
                m_watch = -1;
                events.emplace_back(FolderEvent::Lost, std::string());
                continue;
            }
            if ((event->mask & IN_ISDIR) || event->len == 0)
                continue;
            if ((event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) ||
                ((event->mask & IN_CREATE) && linkedIn(m_folder / event->name)))
                events.emplace_back(FolderEvent::Written, std::string(event->name));
        }
    }
    if (m_watch < 0 && m_notifier)
        m_notifier->setEnabled(false); // nothing more comes; watch() starts afresh
    for (const auto& [event, name] : events)
        m_handler(event, name);
    m_reading = false;
}

} // namespace spoolar
