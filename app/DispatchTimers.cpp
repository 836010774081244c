/*
 * Drives the dispatcher from two single-shot Qt timers and an optional folder watch. The wait
 * timer runs tick and the fax timer runs faxTick. After each tick, and whenever the dispatcher
 * reports that its timers changed, sync starts or stops both timers according to the dispatcher's
 * state. Folder events, and a watch that starts working, call tickSoon, which marks a tick as
 * pending so that sync arms the wait timer with no delay.
 */
#include "app/DispatchTimers.h"

#include "app/JobDispatcher.h"
#include "platform/FolderWatch.h"
#include "platform/SpoolPaths.h"
#include "platform/WinPath.h"

#include <QTimer>

namespace spoolar {

DispatchTimers::DispatchTimers(JobDispatcher& dispatcher, int intervalMs)
    : m_dispatcher(dispatcher), m_interval(intervalMs), m_wait(std::make_unique<QTimer>()),
      m_fax(std::make_unique<QTimer>())
{
    for (QTimer* timer : {m_wait.get(), m_fax.get()}) {
        timer->setSingleShot(true);
        timer->setInterval(intervalMs);
    }
    QObject::connect(m_wait.get(), &QTimer::timeout, [this] {
        // The reason is read before the flags are reset, which would otherwise turn every tick
        // into a poll.
        const TickReason reason = m_armedEarly ? TickReason::Early : TickReason::Poll;
        // What is asked for from here on needs a tick of its own.
        m_pending = false;
        m_armedEarly = false;
        // A watch that failed or was lost is retried on each poll tick.
        if (reason == TickReason::Poll && m_paths && !watching())
            startWatch(false); // this very tick looks at the folder
        m_dispatcher.tick(reason);
        sync();
    });
    QObject::connect(m_fax.get(), &QTimer::timeout, [this] {
        m_dispatcher.faxTick();
        sync();
    });
    m_dispatcher.setTimersChanged([this] { sync(); });
}

DispatchTimers::~DispatchTimers()
{
    // Cleared so the dispatcher cannot call sync on a destroyed object.
    m_dispatcher.setTimersChanged({});
}

void DispatchTimers::watchSpoolFolder(const PathMapper& paths, Log log)
{
    m_paths = &paths;
    m_log = std::move(log);
    m_watch = std::make_unique<FolderWatch>(
        [this](FolderEvent event, std::string_view name) { onFolderEvent(event, name); });
    startWatch(true);
}

bool DispatchTimers::watching() const
{
    return m_watch && m_watch->watching();
}

void DispatchTimers::startWatch(bool lookNow)
{
    const std::filesystem::path folder = m_paths->toHost(spool::kFolder);
    const std::optional<std::string> failure = m_watch->watch(folder);
    if (!failure) {
        // Recovery is logged only after a failure was logged.
        if (m_watchFailed && m_log)
            m_log("sorveglianza di " + folder.string() + " ripresa");
        m_watchFailed = false;
        if (lookNow)
            tickSoon();
        return;
    }
    if (!m_watchFailed && m_log)
        m_log("sorveglianza di " + folder.string() + " non disponibile (" + *failure +
              "): i lavori si cercano ogni secondo");
    m_watchFailed = true;
}

void DispatchTimers::onFolderEvent(FolderEvent event, std::string_view name)
{
    switch (event) {
    case FolderEvent::Written:
        // A tick is asked for only when the dispatcher says the written name matters to it.
        if (m_dispatcher.spoolFileWritten(name))
            tickSoon();
        break;
    case FolderEvent::Overflow:
        // Events were dropped, so a tick looks at the whole folder.
        tickSoon();
        break;
    case FolderEvent::Lost:
        if (!m_watchFailed && m_log)
            m_log("sorveglianza di " + m_paths->toHost(spool::kFolder).string() +
                  " interrotta: i lavori si cercano ogni secondo");
        m_watchFailed = true;
        break;
    }
}

void DispatchTimers::tickSoon()
{
    m_pending = true;
    sync();
}

void DispatchTimers::sync()
{
    if (!m_dispatcher.pollingEnabled() || m_dispatcher.ended()) {
        m_wait->stop();
        m_armedEarly = false;
    } else if (!m_dispatcher.busy()) {
        const bool early = m_pending || m_dispatcher.nextTickAtOnce();
        // For example, if the poll is running with 1000 ms and an early tick is wanted, the timer
        // restarts at 0; if it is already armed early, it is left alone.
        if (!m_wait->isActive() || (early && !m_armedEarly)) {
            m_wait->start(early ? 0 : m_interval);
            m_armedEarly = early;
        }
    }
    // The fax timer runs only while the dispatcher's fax wait is on, and, like the wait timer, is
    // never started while a tick runs.
    if (!m_dispatcher.faxWaitRunning() || m_dispatcher.ended())
        m_fax->stop();
    else if (!m_fax->isActive() && !m_dispatcher.busy())
        m_fax->start();
}

} // namespace spoolar
