#include "app/RemoteSpool.h"

#include "platform/AsciiCase.h"
#include "platform/RenameNoReplace.h"
#include "platform/SpoolPaths.h"
#include "platform/UniqueFd.h"
#include "platform/WriteFileAtomically.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace spoolar {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view stagedSuffix = ".remote";
constexpr std::string_view claimSuffix = ".claim";
constexpr std::string_view takenSuffix = ".taken";

FtpsSettings clientSettings(const RemoteSpoolConfig& config)
{
    FtpsSettings s;
    s.host = config.host;
    s.port = config.port;
    s.user = config.user;
    s.password = config.password;
    s.mode = config.mode;
    s.verify = config.verify;
    s.caFile = config.caFile;
    return s;
}

// A remote name becomes a local file name in C:\SPOOL: nothing that could name another folder
// or be read as a wildcard, no control characters.
bool safeLocalName(const std::string& name)
{
    if (name.empty() || name.front() == '.')
        return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string::npos)
            return false;
    }
    return true;
}

// "SPO" and ".TMP" with an identifier between them.
bool isSettingsName(std::string_view name)
{
    return name.size() > 7 && matchesWildcard(name, spool::kSpoPattern);
}

// The companion of a settings name: the third character replaced by `role` ('L' data, 'C'
// cover), in the case of the settings name's own third character.
std::string companionName(const std::string& settings, char role)
{
    std::string name = settings;
    const bool lowerCase = name[2] >= 'a' && name[2] <= 'z';
    name[2] = lowerCase ? lowerAscii(role) : role;
    return name;
}

// ".X.remote" for X, or X for such a name.
std::string stagedName(const std::string& name)
{
    return "." + name + std::string(stagedSuffix);
}
std::optional<std::string> stagedTarget(std::string_view fileName)
{
    if (fileName.size() <= 1 + stagedSuffix.size() || fileName.front() != '.' ||
        !fileName.ends_with(stagedSuffix))
        return std::nullopt;
    return std::string(fileName.substr(1, fileName.size() - 1 - stagedSuffix.size()));
}

bool existsEntry(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

void removeQuietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

// The entry of `dir` whose name equals `name` without regard to case, hidden ones included.
std::optional<fs::path> findEntry(const fs::path& dir, const std::string& name)
{
    const fs::path exact = dir / name;
    if (existsEntry(exact))
        return exact;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (equalsNoCase(e.path().filename().string(), name))
            return e.path();
    return std::nullopt;
}

// This host's name as it may stand in a file name.
std::string hostPart()
{
    char buffer[256] = {};
    std::string host;
    if (::gethostname(buffer, sizeof buffer - 1) == 0)
        for (const char* c = buffer; *c && host.size() < 40; ++c)
            if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
                *c == '-')
                host.push_back(*c);
    return host.empty() ? std::string("host") : host;
}

bool validClientId(const std::string& id)
{
    return id.size() == 8 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::optional<std::string> readClientId(const fs::path& file)
{
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return std::nullopt;
    char buffer[16] = {};
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 8)
        return std::nullopt;
    const std::string id(buffer, 8);
    return validClientId(id) ? std::optional<std::string>(id) : std::nullopt;
}

} // namespace

// The remote folder as this spooler reads it: waiting jobs, and claims ("marks") of spoolers.
struct RemoteSpool::Listing
{
    struct Mark
    {
        std::string name;     // SPO<id>.TMP.<client>.claim or .taken
        std::string settings; // SPO<id>.TMP
        std::string client;
        bool taken = false;
    };
    std::vector<std::string> names;
    std::vector<std::string> settings; // waiting jobs, in the server's order
    std::vector<Mark> marks;

    explicit Listing(std::vector<std::string> all) : names(std::move(all))
    {
        for (const std::string& name : names) {
            if (isSettingsName(name)) {
                settings.push_back(name);
                continue;
            }
            const bool taken = name.ends_with(takenSuffix);
            if (!taken && !name.ends_with(claimSuffix))
                continue;
            const std::string rest = name.substr(0, name.size() - claimSuffix.size());
            const size_t dot = rest.find_last_of('.');
            if (dot == std::string::npos || dot + 1 == rest.size())
                continue;
            Mark mark{name, rest.substr(0, dot), rest.substr(dot + 1), taken};
            if (isSettingsName(mark.settings))
                marks.push_back(std::move(mark));
        }
    }

    std::optional<std::string> find(const std::string& wanted) const
    {
        for (const std::string& name : names)
            if (equalsNoCase(name, wanted))
                return name;
        return std::nullopt;
    }
    bool waiting(const std::string& settingsName) const
    {
        return std::any_of(settings.begin(), settings.end(),
                           [&](const std::string& s) { return equalsNoCase(s, settingsName); });
    }
    // Another spooler's claim or "taken" name for this settings file.
    bool heldByOther(const std::string& settingsName, const std::string& me) const
    {
        return std::any_of(marks.begin(), marks.end(), [&](const Mark& m) {
            return equalsNoCase(m.settings, settingsName) && m.client != me;
        });
    }
    void rename(const std::string& from, const std::string& to)
    {
        std::vector<std::string> all = names;
        std::erase_if(all, [&](const std::string& n) { return n == from; });
        all.push_back(to);
        *this = Listing(std::move(all));
    }
};

// One job of the remote folder, with its local places.
struct RemoteSpool::Job
{
    std::string settings;
    std::string data;
    std::optional<std::string> cover;
    std::string claim;
    std::string taken;
    fs::path spool;

    fs::path local(const std::string& name) const { return spool / name; }
    fs::path staged(const std::string& name) const { return spool / stagedName(name); }
};

RemoteSpool::RemoteSpool(RemoteSpoolConfig config, PathMapper paths, const IClock& clock)
    : m_config(std::move(config)), m_paths(std::move(paths)), m_clock(clock),
      m_client(std::make_unique<FtpsClient>(clientSettings(m_config))), m_failures(clock)
{
}

RemoteSpool::~RemoteSpool() = default;

void RemoteSpool::reconfigure(RemoteSpoolConfig config)
{
    m_config = std::move(config);
    m_client = std::make_unique<FtpsClient>(clientSettings(m_config));
    m_foreignClaims.clear();
}

FtpsStatus RemoteSpool::connect()
{
    const FtpsStatus status = m_client->open(m_config.folder);
    if (!status.ok())
        m_failures.failed(status.message());
    return status;
}

std::optional<std::string> RemoteSpool::clientName()
{
    if (m_clientName)
        return m_clientName;
    const fs::path file = m_paths.toHost(spool::kRemoteClientIdFile);
    std::optional<std::string> id = readClientId(file);
    if (!id) {
        std::random_device random;
        char text[9] = {};
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(random()));
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        // Replaces a damaged one. A name that the next run would not know again could strand
        // a job that this run took: without a kept name no job is claimed.
        const bool written = writeFileAtomically(file, std::string_view(text, 8)) == 0;
        if (!written || readClientId(file) != std::string(text)) {
            removeQuietly(file);
            return std::nullopt;
        }
        id = text;
    }
    m_clientName = hostPart() + "-" + *id;
    return m_clientName;
}

bool RemoteSpool::hasStagedJobs() const
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(m_paths.toHost(spool::kFolder), ec))
        if (const auto target = stagedTarget(e.path().filename().string());
            target && isSettingsName(*target))
            return true;
    return false;
}

void RemoteSpool::removeLocalLeftovers()
{
    const fs::path spool = m_paths.toHost(spool::kFolder);
    std::error_code ec;
    if (!fs::is_directory(spool, ec))
        return;
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(spool, ec))
        entries.push_back(e.path().filename().string());
    std::set<std::string> stagedSettings;
    for (const std::string& name : entries)
        if (const auto target = stagedTarget(name); target && isSettingsName(*target))
            stagedSettings.insert(lowerAscii(*target));

    const auto isJobFile = [](const std::string& name) {
        return matchesWildcard(name, spool::kSpoPattern) ||
               matchesWildcard(name, spool::kSplPattern) ||
               matchesWildcard(name, spool::kSpcPattern);
    };
    for (const std::string& name : entries) {
        // A download that was cut off: only the remote spool downloads into this folder.
        if (const auto target = FtpsClient::partialDownloadTarget(name)) {
            const auto staged = stagedTarget(*target);
            if (isJobFile(staged ? *staged : *target))
                removeQuietly(spool / name);
            continue;
        }
        // A data or cover file whose settings file never arrived: fetched again from the claim.
        const auto target = stagedTarget(name);
        if (!target || isSettingsName(*target) || !isJobFile(*target) || target->size() < 3)
            continue;
        std::string settings = lowerAscii(*target);
        settings[2] = 'o';
        if (!stagedSettings.contains(settings))
            removeQuietly(spool / name);
    }
}

void RemoteSpool::note(const std::string& line)
{
    m_notesThisTick.insert(line);
    if (m_notesShown.insert(line).second)
        m_log.push_back(line);
}

RemoteSpoolResult RemoteSpool::tick(const std::function<void()>& jobsListed)
{
    if (!enabled())
        return {};
    m_notesThisTick.clear();
    m_log.clear();
    RemoteSpoolResult result = runTick(jobsListed);
    std::optional<std::string> line = result.outcome == RemoteSpoolOutcome::Failed
                                          ? m_failures.failed(result.message)
                                          : m_failures.succeeded();
    if (line)
        result.log.push_back(*line);
    result.log.insert(result.log.end(), m_log.begin(), m_log.end());
    m_log.clear();
    // Every job was looked at: a note that did not come again is shown again when it returns.
    if (result.outcome == RemoteSpoolOutcome::NoJob)
        m_notesShown = m_notesThisTick;
    return result;
}

RemoteSpoolResult RemoteSpool::runTick(const std::function<void()>& jobsListed)
{
    removeLocalLeftovers();

    RemoteSpoolResult result;
    result.outcome = RemoteSpoolOutcome::Failed;
    const FtpsListing raw = m_client->listNames(m_config.folder);
    if (!raw.status.ok()) {
        result.message = raw.status.message();
        return result;
    }
    const Listing listing(raw.names);
    if (jobsListed && (!listing.settings.empty() || !listing.marks.empty()))
        jobsListed();

    // Jobs, claims or an unfinished fetch: this spooler needs its name for claims.
    const bool work = !listing.settings.empty() || !listing.marks.empty() || hasStagedJobs();
    if (work && !clientName()) {
        result.message = "Impossibile salvare l'identificativo dello spool remoto in " +
                         m_paths.toHost(spool::kRemoteClientIdFile).string() +
                         ": nessun lavoro remoto viene prenotato";
        return result;
    }
    if (std::optional<RemoteSpoolResult> resolved = resolveStagedJobs(listing))
        return *resolved;

    result.outcome = RemoteSpoolOutcome::NoJob;
    const std::optional<std::string> me = m_clientName;
    releaseStaleClaims(listing);

    // This spooler's own claims first: a fetch of an earlier run that did not get far.
    struct Candidate
    {
        std::string settings;
        bool claimed;
    };
    std::vector<Candidate> candidates;
    for (const Listing::Mark& mark : listing.marks) {
        if (!me || mark.client != *me)
            continue;
        // A fetch whose hidden settings file is here was settled above (it waits for its
        // local name, or for the server).
        if (findEntry(m_paths.toHost(spool::kFolder), stagedName(mark.settings)))
            continue;
        if (mark.taken) {
            // The job was finished here and only its mark is left.
            if (const FtpsStatus s = m_client->remove(m_config.folder, mark.name); !s.ok())
                note(s.message());
            continue;
        }
        candidates.push_back({mark.settings, true});
    }
    for (const std::string& name : listing.settings)
        candidates.push_back({name, false});

    const fs::path spool = m_paths.toHost(spool::kFolder);
    for (const Candidate& candidate : candidates) {
        const std::string& name = candidate.settings;
        if (!safeLocalName(name))
            continue;
        Job job;
        job.settings = name;
        job.spool = spool;
        const std::string dataName = companionName(name, 'L');
        const std::optional<std::string> data = listing.find(dataName);
        job.cover = listing.find(companionName(name, 'C'));
        job.data = data.value_or(dataName);
        const std::string owner = me.value_or(std::string());
        job.claim = name + "." + owner + std::string(claimSuffix);

        const auto giveBack = [&] {
            if (candidate.claimed && !listing.waiting(name))
                m_client->rename(m_config.folder, job.claim, name);
        };
        if (!data) {
            // Producers write the data file first: a settings file without one is stuck.
            giveBack();
            note(name + ": manca il file dati " + dataName +
                 " sul server; il lavoro "
                 "remoto resta in attesa");
            continue;
        }
        if (!safeLocalName(job.data) || (job.cover && !safeLocalName(*job.cover)))
            continue;
        // A waiting local job (or a producer writing one) with the same names keeps its files:
        // this remote job waits on the server until they are gone.
        std::vector<std::string> localNames = {name, job.data};
        if (job.cover)
            localNames.push_back(*job.cover);
        std::optional<std::string> inTheWay;
        for (const std::string& local : localNames) {
            const fs::path there = m_paths.toHost(spool::inFolder(local));
            if (!inTheWay && fs::exists(there))
                inTheWay = there.filename().string();
        }
        if (inTheWay) {
            giveBack();
            note(name + ": in C:\\SPOOL esiste già " + *inTheWay +
                 "; il lavoro remoto resta sul server finché non viene rimosso");
            continue;
        }

        Listing claimed = listing;
        if (!candidate.claimed) {
            job.claim = name + "." + *me + std::string(claimSuffix);
            const FtpsStatus s = m_client->rename(m_config.folder, name, job.claim);
            if (!s.ok()) {
                if (s.kind() != FtpsErrorKind::RenameRefused) {
                    result.outcome = RemoteSpoolOutcome::Failed;
                    result.job = name;
                    result.message = s.message();
                    return result;
                }
                // Another spooler was quicker - unless the file is still there under its
                // name, when the server does not let this user rename at all.
                const FtpsListing again = m_client->listNames(m_config.folder);
                if (again.status.ok() && Listing(again.names).waiting(name)) {
                    result.outcome = RemoteSpoolOutcome::Failed;
                    result.job = name;
                    result.message = s.message();
                    return result;
                }
                continue;
            }
            claimed.rename(name, job.claim);
            step(FetchStep::Claimed);
        }
        job.taken = name + "." + *me + std::string(takenSuffix);
        return fetch(job, claimed);
    }
    return result;
}

std::optional<RemoteSpoolResult> RemoteSpool::resolveStagedJobs(const Listing& listing)
{
    const fs::path spool = m_paths.toHost(spool::kFolder);
    std::error_code ec;
    if (!fs::is_directory(spool, ec))
        return std::nullopt;
    std::vector<std::string> staged;
    for (const auto& e : fs::directory_iterator(spool, ec))
        if (const auto target = stagedTarget(e.path().filename().string());
            target && isSettingsName(*target))
            staged.push_back(*target);
    if (staged.empty())
        return std::nullopt;

    const std::string me = m_clientName.value_or(std::string());
    for (const std::string& settings : staged) {
        Job job;
        job.settings = settings;
        job.spool = spool;
        job.claim = settings + "." + me + std::string(claimSuffix);
        job.taken = settings + "." + me + std::string(takenSuffix);
        // The companions under the names they were downloaded with.
        const auto localName = [&](char role) -> std::optional<std::string> {
            const std::string derived = companionName(settings, role);
            if (const auto e = findEntry(spool, stagedName(derived)))
                return stagedTarget(e->filename().string());
            if (const auto e = findEntry(spool, derived))
                return e->filename().string();
            return listing.find(derived);
        };
        job.data = localName('L').value_or(companionName(settings, 'L'));
        job.cover = localName('C');
        if (job.cover && !existsEntry(job.staged(*job.cover)) &&
            !existsEntry(job.local(*job.cover)) && !listing.find(*job.cover))
            job.cover.reset();

        const bool ownTaken = listing.find(job.taken).has_value();
        const bool ownClaim = listing.find(job.claim).has_value();
        if (ownTaken || ownClaim) {
            RemoteSpoolResult r = finish(job, listing, ownTaken);
            if (r.outcome != RemoteSpoolOutcome::NoJob)
                return r;
            continue;
        }
        const bool stagedData = existsEntry(job.staged(job.data));
        if (listing.waiting(settings) || listing.heldByOther(settings, me) || stagedData) {
            // The job is on the server again (this spooler's claim was given back) or another
            // spooler has it: what was fetched here is dropped. A fetch that wrote the data
            // file under its own name (as earlier versions did) left it as an orphan too.
            discardStaged(job);
            if (!stagedData) {
                removeQuietly(job.local(job.data));
                if (job.cover)
                    removeQuietly(job.local(*job.cover));
            }
            note(settings + ": ricezione interrotta scartata; il lavoro resta sul server "
                            "o è stato preso da un altro spooler");
            continue;
        }
        // Fetched by an earlier version, which deleted the remote settings file before it gave
        // the local one its name: the job is here and only needs its name.
        if (existsEntry(job.local(job.data)) &&
            renameNoReplace(job.staged(settings), job.local(settings)) == 0) {
            syncFolder(spool);
            RemoteSpoolResult r;
            r.outcome = RemoteSpoolOutcome::Fetched;
            r.job = settings;
            return r;
        }
        discardStaged(job);
    }
    return std::nullopt;
}

void RemoteSpool::releaseStaleClaims(const Listing& listing)
{
    const auto now = m_clock.now();
    const std::optional<std::string> me = m_clientName;
    std::map<std::string, std::chrono::system_clock::time_point> seen;
    for (const Listing::Mark& mark : listing.marks) {
        if (mark.taken || (me && mark.client == *me))
            continue;
        const auto known = m_foreignClaims.find(mark.name);
        const auto first = known == m_foreignClaims.end() ? now : known->second;
        seen[mark.name] = first;
        if (now - first < m_config.claimTimeout || listing.waiting(mark.settings))
            continue;
        if (m_client->rename(m_config.folder, mark.name, mark.settings).ok()) {
            seen.erase(mark.name);
            m_log.push_back(mark.settings + ": rilasciato il lavoro prenotato da " + mark.client +
                            ", fermo da troppo tempo");
        }
    }
    m_foreignClaims = std::move(seen);
}

void RemoteSpool::discardStaged(const Job& job)
{
    removeQuietly(job.staged(job.settings));
    removeQuietly(job.staged(job.data));
    if (job.cover)
        removeQuietly(job.staged(*job.cover));
}

RemoteSpoolResult RemoteSpool::fetch(const Job& job, const Listing& listing)
{
    RemoteSpoolResult result;
    result.job = job.settings;
    result.outcome = RemoteSpoolOutcome::Failed;

    std::error_code ec;
    fs::create_directories(job.spool, ec);
    // Undoes the downloads and gives the job back to the server; when the server cannot be
    // reached the claim stays, and this spooler fetches the job from it next tick.
    const auto abandon = [&](const FtpsStatus& status) {
        discardStaged(job);
        if (!listing.waiting(job.settings))
            m_client->rename(m_config.folder, job.claim, job.settings);
        result.message = status.message();
        return result;
    };

    const std::string& folder = m_config.folder;
    if (FtpsStatus s = m_client->download(folder, job.data, job.staged(job.data)); !s.ok())
        return abandon(s);
    if (job.cover) {
        if (FtpsStatus s = m_client->download(folder, *job.cover, job.staged(*job.cover)); !s.ok())
            return abandon(s);
    }
    step(FetchStep::DataDownloaded);
    if (FtpsStatus s = m_client->download(folder, job.claim, job.staged(job.settings)); !s.ok())
        return abandon(s);
    step(FetchStep::SettingsDownloaded);
    return finish(job, listing, false);
}

RemoteSpoolResult RemoteSpool::finish(const Job& job, const Listing& listing, bool committed)
{
    RemoteSpoolResult result;
    result.job = job.settings;
    result.outcome = RemoteSpoolOutcome::Failed;
    const std::string& folder = m_config.folder;

    if (!committed) {
        const FtpsStatus s = m_client->rename(folder, job.claim, job.taken);
        if (s.kind() == FtpsErrorKind::RenameRefused) {
            // The claim was given back by another spooler (this one was too slow) and the job
            // is fetched anew, here or there: nothing of this fetch may become a job.
            discardStaged(job);
            result.outcome = RemoteSpoolOutcome::NoJob;
            note(job.settings + ": prenotazione scaduta, ricezione scartata");
            return result;
        }
        if (!s.ok()) {
            // Kept as it is: resolved at the next tick from what the server then shows.
            result.message = s.message();
            return result;
        }
        step(FetchStep::Committed);
    }

    // The companions on the server belong to this job - unless a producer has meanwhile sent
    // a new job with the same identifier (a waiting or claimed settings file of that name).
    const std::string me = m_clientName.value_or(std::string());
    if (!listing.waiting(job.settings) && !listing.heldByOther(job.settings, me)) {
        std::vector<std::string> companions;
        if (listing.find(job.data))
            companions.push_back(*listing.find(job.data));
        if (job.cover && listing.find(*job.cover))
            companions.push_back(*listing.find(*job.cover));
        for (const std::string& name : companions) {
            const FtpsStatus s = m_client->remove(folder, name);
            if (s.ok() || s.kind() == FtpsErrorKind::NotFound ||
                s.kind() == FtpsErrorKind::DeleteRefused) {
                // Left there they are no job of their own (no settings file names them).
                if (!s.ok())
                    result.message += (result.message.empty() ? "" : "\n") + s.message();
                continue;
            }
            result.message = s.message();
            return result;
        }
    }
    step(FetchStep::ServerCleaned);

    // Locally: companions first, the settings file last - only then the poller sees the job.
    const auto publish = [&](const std::string& name) -> int {
        if (!existsEntry(job.staged(name)))
            return existsEntry(job.local(name)) ? 0 : ENOENT;
        return renameNoReplace(job.staged(name), job.local(name));
    };
    for (const std::string* name : {&job.data, job.cover ? &*job.cover : nullptr, &job.settings}) {
        if (!name)
            continue;
        const int error = publish(*name);
        if (error == 0)
            continue;
        if (error == EEXIST) {
            // A local producer took the name meanwhile: the job waits here, hidden, until the
            // name is free again.
            result.outcome = RemoteSpoolOutcome::NoJob;
            note(job.settings + ": in C:\\SPOOL esiste già " + *name +
                 "; il lavoro ricevuto attende che il nome sia libero");
            return result;
        }
        if (error == ENOENT && name == &job.data) {
            // The data file went missing here after the job was taken: the settings file alone
            // would be a job without data.
            discardStaged(job);
            result.message = job.settings + ": il file dati " + job.data +
                             " ricevuto non esiste più in C:\\SPOOL; lavoro scartato";
            return result;
        }
        result.message = "Impossibile creare il file " + job.local(*name).string() + " (" +
                         std::strerror(error) + ")";
        return result;
    }
    syncFolder(job.spool);
    step(FetchStep::Published);
    result.outcome = RemoteSpoolOutcome::Fetched;

    if (const FtpsStatus s = m_client->remove(folder, job.taken); !s.ok())
        result.message += (result.message.empty() ? "" : "\n") + s.message();
    return result;
}

} // namespace spoolar
