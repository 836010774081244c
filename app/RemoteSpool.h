#pragma once
#include "app/RemoteFailureLog.h"
#include "platform/Clock.h"
#include "platform/FtpsClient.h"
#include "platform/WinPath.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace spoolar {

// Where the remote spool takes its jobs from. folder is key FTPPath of section REMOTESPOOL (empty
// switches the remote spool off) and mode follows key Passive; host, port, user, password and
// the certificate check come from the site's own configuration. Sites whose FTP server has a
// self-signed certificate give that certificate as caFile; verify = TlsVerify::None accepts any
// server and should stay a conscious exception.
struct RemoteSpoolConfig
{
    std::string host;
    int port = 21;
    std::string user;
    std::string password;
    std::string folder;
    FtpMode mode = FtpMode::Passive;
    TlsVerify verify = TlsVerify::Peer;
    std::string caFile;
    // A claim that another spooler has held this long is taken to be left by a spooler that
    // died, and is given back so that the job can be fetched.
    std::chrono::system_clock::duration claimTimeout = std::chrono::minutes(10);

    bool enabled() const { return !folder.empty(); }
};

enum class RemoteSpoolOutcome
{
    Off,     // no remote folder configured
    NoJob,   // the remote folder holds no job that can be fetched now
    Fetched, // one job's files are complete in C:\SPOOL and the job is off the server
    Failed   // connecting, listing or a transfer failed; retried next tick
};

struct RemoteSpoolResult
{
    RemoteSpoolOutcome outcome = RemoteSpoolOutcome::Off;
    std::string job;     // the remote settings file fetched or being fetched
    std::string message; // why it failed, or what was left on the server (Italian, UTF-8)
    // What is worth a log line after this tick (Italian, UTF-8): a server that keeps failing
    // is reported when the failure starts, changes, every few minutes and when it ends; a job
    // that cannot be fetched is reported once.
    std::vector<std::string> log;
};

// The points of a fetch after which a crash leaves something behind (a test seam).
enum class FetchStep
{
    Claimed,        // the remote settings file carries this spooler's claim name
    DataDownloaded, // data and cover file are here under hidden names
    SettingsDownloaded,
    Committed,     // the claim became this spooler's "taken" name: the job is ours
    ServerCleaned, // the remote data and cover files are deleted
    Published,     // the files carry their own names in C:\SPOOL
};

// The remote spool step of a polling tick: fetches at most one SPO-scheme job (settings file
// SPO<id>.TMP, data file SPL<id>.TMP, cover file SPC<id>.TMP when there is one) from the
// remote folder into C:\SPOOL under the same names, where it becomes an ordinary waiting job.
//
// Several spoolers (on several machines) may drain one remote folder, and any of them may be
// killed at any moment; no job may be lost or fetched twice. On the server:
// 1. claim: SPO<id>.TMP is renamed to SPO<id>.TMP.<client>.claim. The rename is atomic on the
//    server, so only one spooler gets it; the others pass on to the next job;
// 2. the data, cover and (claimed) settings file are downloaded into C:\SPOOL under hidden
//    names ".<name>.remote" (the local poller and the queue view never list hidden names);
// 3. commit: the claim is renamed to SPO<id>.TMP.<client>.taken - from here on the job is this
//    spooler's, and the name stays on the server until step 5 so that a restart knows;
// 4. the remote data and cover files are deleted;
// 5. locally the data and cover files get their names, the settings file last (the job is
//    then visible to the poller), and the remote ".taken" name is deleted.
// <client> is this host's name and an identifier kept in C:\SPOOL\TMP, the same for every run
// of the spooler of this spool folder. At the next tick (or after a restart) whatever a killed
// fetch left is recognised: partial downloads and hidden companions without their settings file
// are removed and the job is fetched again from this spooler's claim; a complete hidden
// settings file is finished when this spooler's claim or "taken" name is on the server and
// dropped when another spooler has the job. Claims of other spoolers that stay for longer than
// the claim time-out are renamed back to SPO<id>.TMP. The FTP connection stays open between
// ticks and is opened again when it was lost.
class RemoteSpool
{
public:
    RemoteSpool(RemoteSpoolConfig config, PathMapper paths, const IClock& clock);
    ~RemoteSpool();
    RemoteSpool(const RemoteSpool&) = delete;
    RemoteSpool& operator=(const RemoteSpool&) = delete;

    bool enabled() const { return m_config.enabled(); }
    const RemoteSpoolConfig& config() const { return m_config; }
    // New settings from the options: the connection is opened again with them at the next tick.
    void reconfigure(RemoteSpoolConfig config);

    // At start-up: connects, logs in and enters the remote folder. A failure counts as the
    // first one of the failure log (the caller reports it).
    FtpsStatus connect();

    // Removes what a killed fetch left in C:\SPOOL that needs no server to judge: partial
    // downloads and hidden data or cover files whose hidden settings file never arrived.
    // Called at start-up and by every tick.
    void removeLocalLeftovers();

    // One tick. jobsListed is called once the listing holds jobs (the tray shows that the
    // remote spool is busy).
    RemoteSpoolResult tick(const std::function<void()>& jobsListed = {});

    // This spooler's name in claims: the host's name and an identifier made when first needed
    // and kept in C:\SPOOL\TMP, so that the next run knows its claims. No value when it
    // cannot be kept (then no job is claimed).
    std::optional<std::string> clientName();

    // Test seam: called after each step of a fetch.
    void setStepObserver(std::function<void(FetchStep)> observer)
    {
        m_observer = std::move(observer);
    }

private:
    struct Listing;
    struct Job;

    RemoteSpoolResult runTick(const std::function<void()>& jobsListed);
    bool hasStagedJobs() const;
    std::optional<RemoteSpoolResult> resolveStagedJobs(const Listing& listing);
    void releaseStaleClaims(const Listing& listing);
    RemoteSpoolResult fetch(const Job& job, const Listing& listing);
    RemoteSpoolResult finish(const Job& job, const Listing& listing, bool committed);
    void discardStaged(const Job& job);
    void note(const std::string& line);
    void step(FetchStep s)
    {
        if (m_observer)
            m_observer(s);
    }

    RemoteSpoolConfig m_config;
    PathMapper m_paths;
    const IClock& m_clock;
    std::unique_ptr<FtpsClient> m_client;
    RemoteFailureLog m_failures;
    std::optional<std::string> m_clientName;
    // Other spoolers' claims and when this spooler first saw each of them.
    std::map<std::string, std::chrono::system_clock::time_point> m_foreignClaims;
    // Notes about jobs that cannot be fetched: logged when they first appear.
    std::set<std::string> m_notesShown;
    std::set<std::string> m_notesThisTick;
    std::vector<std::string> m_log; // lines of the tick in progress
    std::function<void(FetchStep)> m_observer;
};

} // namespace spoolar
