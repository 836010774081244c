#pragma once
#include <functional>
#include <memory>
#include <string_view>

class QTimer;

namespace spoolar {

class FolderWatch;
class JobDispatcher;
class PathMapper;
enum class FolderEvent;

// TMR_Wait and TMR_Fax on the Qt event loop: each fires once, one second after it was switched
// on, and runs the dispatcher's tick; the dispatcher then decides whether it runs again. A
// timer is never armed while a tick runs, so ticks do not nest.
//
// TMR_Wait fires at once instead when a job file was just written into the watched spool
// folder, or when the last tick's job ended with more jobs waiting; the one-second poll stays
// for what no watch sees (network file systems, dropped events, no watch at all).
class DispatchTimers
{
public:
    using Log = std::function<void(std::string_view line)>;

    explicit DispatchTimers(JobDispatcher& dispatcher, int intervalMs = 1000);
    ~DispatchTimers();
    DispatchTimers(const DispatchTimers&) = delete;
    DispatchTimers& operator=(const DispatchTimers&) = delete;

    // Watches C:\SPOOL (kept by reference: `paths` must outlive the timers). Why a watch is
    // not possible or was lost is logged once; the poll alone serves meanwhile, and the
    // watch is tried again at the polling ticks.
    void watchSpoolFolder(const PathMapper& paths, Log log);
    bool watching() const;

    // A tick as soon as polling is on and no tick runs: many calls before it make one tick,
    // calls while a tick runs make one more right after it.
    void tickSoon();
    bool tickPending() const { return m_pending; }

    // Brings the two timers in line with the dispatcher's state.
    void sync();

private:
    void onFolderEvent(FolderEvent event, std::string_view name);
    // `lookNow`: a tick follows, to find what was written while nobody watched.
    void startWatch(bool lookNow);

    JobDispatcher& m_dispatcher;
    int m_interval;
    std::unique_ptr<QTimer> m_wait;
    std::unique_ptr<QTimer> m_fax;
    bool m_pending = false;    // a tick was asked for since the last one started
    bool m_armedEarly = false; // m_wait runs with no delay
    const PathMapper* m_paths = nullptr;
    Log m_log;
    std::unique_ptr<FolderWatch> m_watch;
    bool m_watchFailed = false; // said in the log; said again only once it works again
};

} // namespace spoolar
