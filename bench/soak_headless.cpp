// Soak run of the real spooler: `spoolar --headless` on a temporary drive C, with a private
// cupsd whose queue prints into a file. N small invoice jobs are dropped into C:\SPOOL a few at
// a time, alternately to "PDF Embedded" and to the CUPS queue, as a producing program would
// write them. At the end every job must have been produced exactly once (one PDF per PDF job,
// one completed CUPS job per printer job) and none may be left or moved to C:\SPOOL\ERR. The
// process's resident memory and open descriptors are sampled after the job given with
// --sample and after the last one, and printed side by side.
//
//   soak_headless [--jobs N] [--sample N] [--backlog N] [--spoolar PATH]
//                 [--control-codes FILE] [--keep]
//
// Needs root (the private cupsd runs its filters as lp). At most one job per polling tick, so
// 1,000 jobs take about twenty minutes.
#include "HeadlessSpooler.h"
#include "InvoiceJob.h"
#include "support/CupsServer.h"

#include "platform/CupsLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace spoolar::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::CupsServer;

constexpr const char* kQueue = "SOAK";
constexpr const char* kUserName = "Soak"; // the queue's description: its name for the producers

struct Options
{
    int jobs = 1000;
    int sampleAt = 100;
    int backlog = 4; // jobs waiting in C:\SPOOL at any time
    std::string spoolar = SPOOLAR_BINARY;
    std::string controlCodes = SPOOLAR_DEFAULT_CONTROL_CODES;
    bool keep = false;
};

std::optional<Options> parseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* value = nullptr;
        if (a == "--keep") {
            o.keep = true;
            continue;
        }
        if (!(value = next()))
            return std::nullopt;
        if (a == "--jobs")
            o.jobs = std::max(1, std::atoi(value));
        else if (a == "--sample")
            o.sampleAt = std::max(1, std::atoi(value));
        else if (a == "--backlog")
            o.backlog = std::max(1, std::atoi(value));
        else if (a == "--spoolar")
            o.spoolar = value;
        else if (a == "--control-codes")
            o.controlCodes = value;
        else
            return std::nullopt;
    }
    o.sampleAt = std::min(o.sampleAt, o.jobs);
    return o;
}

struct Sample
{
    int job = 0;
    long rssKb = -1;
    long hwmKb = -1;
    int descriptors = -1;
    int threads = -1;
};

long statusField(const std::string& status, const char* name)
{
    const auto at = status.find(std::string(name) + ":");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + std::strlen(name) + 1);
}

Sample sampleProcess(pid_t pid, int job)
{
    Sample s;
    s.job = job;
    const std::string status = CupsServer::readFile("/proc/" + std::to_string(pid) + "/status");
    s.rssKb = statusField(status, "VmRSS");
    s.hwmKb = statusField(status, "VmHWM");
    s.threads = static_cast<int>(statusField(status, "Threads"));
    std::error_code ec;
    int count = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end;
         !ec && it != end; it.increment(ec))
        ++count;
    s.descriptors = ec ? -1 : count;
    return s;
}

std::string settingsLine(std::string title, std::string printer)
{
    title.resize(8, ' ');
    printer.resize(59, ' ');
    return title + printer + " 1PG\r\n";
}

std::string titleOf(int job) // 1-based; odd jobs are PDF jobs
{
    char title[16];
    std::snprintf(title, sizeof title, "%s%05d", job % 2 ? "PDF" : "CUP", job);
    return title;
}

bool isPdfJob(int job)
{
    return job % 2 == 1;
}

// Writes a job as a producer does: the data file first, then the settings file, which makes
// the job visible, under its final name in one step (a hidden name is never taken).
void dropJob(const fs::path& spool, int job, const std::string& data)
{
    const std::string id = std::to_string(job);
    std::ofstream(spool / ("SPL" + id + ".TMP"), std::ios::binary) << data;
    const fs::path hidden = spool / (".SPO" + id + ".TMP");
    std::ofstream(hidden, std::ios::binary)
        << settingsLine(titleOf(job), isPdfJob(job) ? "PDF Embedded" : kQueue);
    fs::rename(hidden, spool / ("SPO" + id + ".TMP"));
}

int waitingJobs(const fs::path& spool)
{
    int count = 0;
    for (const auto& e : fs::directory_iterator(spool)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && name.starts_with("SPO") && name.ends_with(".TMP"))
            ++count;
    }
    return count;
}

// Every job the scheduler knows of the queue: id -> (title, state). Completed jobs are purged
// from the scheduler's memory beyond its job limit, so this is gathered during the run too.
void collectCupsJobs(std::map<int, std::pair<std::string, ipp_jstate_t>>& jobs)
{
    cups_job_t* list = nullptr;
    const int count =
        libcups().cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, kQueue, 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i)
        jobs[list[i].id] = {list[i].title ? list[i].title : "", list[i].state};
    libcups().cupsFreeJobs(count, list);
}

int run(const Options& o)
{
    char pattern[] = "/tmp/soakXXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const fs::path spool = root / "drive_c" / "SPOOL";
    fs::create_directories(spool);
    fs::create_directories(root / "home");
    fs::create_directories(root / "run");
    ::chmod((root / "run").c_str(), 0700);
    struct Cleanup
    {
        fs::path root;
        bool keep;
        ~Cleanup()
        {
            std::error_code ec;
            if (keep)
                std::printf("files kept in %s\n", root.c_str());
            else
                fs::remove_all(root, ec);
        }
    } cleanup{root, o.keep};

    auto cups = CupsServer::start();
    if (!cups->running()) {
        std::fprintf(stderr, "soak: no private cupsd: %s\n", cups->skipReason().c_str());
        return 1;
    }
    // The description is the user name, so the queue is offered in PRINTERS.LST too.
    if (!cups->addQueue(kQueue, CupsServer::Queue::Pdf, kUserName)) {
        std::fprintf(stderr, "soak: lpadmin failed: %s\n", cups->lastOutput().c_str());
        return 1;
    }

    HeadlessSpooler spoolar(o.spoolar, o.controlCodes, root, std::getenv("CUPS_SERVER"));
    if (spoolar.pid() <= 0 || !spoolar.waitForLog("in attesa di lavori", std::chrono::seconds(60),
                                                  std::chrono::milliseconds(100))) {
        std::fprintf(stderr, "soak: the spooler did not start:\n%s\n", spoolar.log().c_str());
        return 1;
    }

    const std::string data = makeInvoiceJob(1).bytes;
    std::map<int, std::pair<std::string, ipp_jstate_t>> cupsJobs;
    std::optional<Sample> early;
    int dropped = 0;
    int done = 0;
    int lastCollect = 0;
    const auto start = Clock::now();
    // Far more than a tick per job; a spooler that stops taking jobs ends the run.
    auto progressDeadline = Clock::now() + std::chrono::seconds(120);
    while (done < o.jobs) {
        int waiting = waitingJobs(spool);
        while (waiting < o.backlog && dropped < o.jobs) {
            dropJob(spool, ++dropped, data);
            ++waiting;
        }
        const int nowDone = dropped - waiting;
        if (nowDone != done)
            progressDeadline = Clock::now() + std::chrono::seconds(120);
        done = nowDone;
        if (!early && done >= o.sampleAt)
            early = sampleProcess(spoolar.pid(), done);
        if (done - lastCollect >= 50) {
            collectCupsJobs(cupsJobs);
            lastCollect = done;
        }
        if (!spoolar.running() || Clock::now() > progressDeadline) {
            std::fprintf(stderr, "soak: the spooler %s after %d jobs; its log ends:\n%s\n",
                         spoolar.running() ? "stopped taking jobs" : "ended", done,
                         spoolar.log()
                             .substr(spoolar.log().size() > 4000 ? spoolar.log().size() - 4000 : 0)
                             .c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const Sample late = sampleProcess(spoolar.pid(), done);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    cups->waitForJobs(std::chrono::seconds(120));
    collectCupsJobs(cupsJobs);
    const int exitCode = spoolar.stop();

    // Outputs per title.
    std::map<std::string, int> pdfs;
    for (const auto& e : fs::directory_iterator(spool / "PDF")) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".pdf"))
            ++pdfs[name.substr(0, name.find('_'))];
    }
    std::map<std::string, int> printed;
    int notCompleted = 0;
    for (const auto& [id, job] : cupsJobs) {
        ++printed[job.first];
        if (job.second != IPP_JSTATE_COMPLETED)
            ++notCompleted;
    }
    int missing = 0, twice = 0;
    for (int job = 1; job <= o.jobs; ++job) {
        const int n = isPdfJob(job) ? pdfs[titleOf(job)] : printed[titleOf(job)];
        missing += n == 0;
        twice += n > 1;
    }
    int left = 0;
    for (const auto& e : fs::directory_iterator(spool)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && (name.starts_with("SPO") || name.starts_with("SPL")))
            ++left;
    }
    const bool listed = CupsServer::readFile((spool / "PRINTERS.LST").string()).find(kUserName) !=
                        std::string::npos;
    int inErr = 0;
    if (fs::exists(spool / "ERR"))
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(spool / "ERR"))
            ++inErr;

    std::printf("soak: %d jobs (%d PDF, %d CUPS) in %.0f s, %.2f jobs/s\n", o.jobs,
                (o.jobs + 1) / 2, o.jobs / 2, seconds, o.jobs / seconds);
    std::printf("  PDFs: %zu titles; CUPS jobs: %zu (%d not completed)\n", pdfs.size(),
                cupsJobs.size(), notCompleted);
    std::printf("  missing outputs: %d, produced twice: %d, job files left: %d, in ERR: %d\n",
                missing, twice, left, inErr);
    std::printf("  spooler exit status: %d; the queue in PRINTERS.LST: %s\n", exitCode,
                listed ? "yes" : "no");
    std::printf("\n                    %10s %10s\n", ("job " + std::to_string(early->job)).c_str(),
                ("job " + std::to_string(late.job)).c_str());
    std::printf("  VmRSS (kB)        %10ld %10ld\n", early->rssKb, late.rssKb);
    std::printf("  VmHWM (kB)        %10ld %10ld\n", early->hwmKb, late.hwmKb);
    std::printf("  open descriptors  %10d %10d\n", early->descriptors, late.descriptors);
    std::printf("  threads           %10d %10d\n", early->threads, late.threads);

    const bool ok = listed && missing == 0 && twice == 0 && left == 0 && inErr == 0 &&
                    notCompleted == 0 && exitCode == 0;
    std::printf("\nsoak: %s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}

} // namespace
} // namespace spoolar::bench

int main(int argc, char** argv)
{
    const auto options = spoolar::bench::parseOptions(argc, argv);
    if (!options) {
        std::fputs("uso: soak_headless [--jobs N] [--sample N] [--backlog N] [--spoolar PATH]\n"
                   "                     [--control-codes FILE] [--keep]\n",
                   stderr);
        return 2;
    }
    return spoolar::bench::run(*options);
}
