#pragma once
#include "platform/UniqueFd.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace spoolar {

// What a folder watch reports.
enum class FolderEvent
{
    Written,  // a file was closed after writing, or moved into the folder (its name is given)
    Overflow, // the kernel dropped events: anything in the folder may have changed
    Lost,     // the folder was removed, moved away or unmounted: no more events come
};

// Watches one folder of the host with inotify for files that are complete: closed after
// writing, moved in under their name, or linked in as a further name of a file that has one
// already. A file that is only created is not reported, so nobody reads it while its writer is
// still at it. The descriptor is non-blocking
// and read when the Qt event loop finds it readable: a quiet folder costs nothing. The handler
// runs on the event loop's thread, once per event, in the order the kernel gives them.
class FolderWatch
{
public:
    using Handler = std::function<void(FolderEvent event, std::string_view name)>;

    explicit FolderWatch(Handler handler);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches `folder` from now on, in place of any folder watched before. Nothing when the
    // watch is on; else why not (no inotify, the limit of instances or watches reached, no
    // such folder), in Italian for the log.
    std::optional<std::string> watch(const std::filesystem::path& folder);
    void stop();
    bool watching() const { return m_watch >= 0; }

private:
    void readEvents();

    Handler m_handler;
    UniqueFd m_fd;
    std::filesystem::path m_folder;
    int m_watch = -1;
    bool m_reading = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace spoolar
