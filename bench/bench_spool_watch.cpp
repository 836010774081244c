// How fast the real spooler reacts to jobs: `spoolar --headless` on a temporary drive C (no
// CUPS: PDF jobs only), fed as a producing program feeds it, the data file and then the
// settings file written in place.
//  1. idle CPU: the spooler's time on a CPU over a quiet period (/proc/PID/task/*/schedstat,
//     else user + system time from /proc/PID/stat);
//  2. latency: one one-page invoice at a time, from its settings file being closed to its PDF
//     in C:\SPOOL\PDF (median and p90 of --runs);
//  3. burst: --burst one-page invoices dropped together, until all their PDFs are there.
// Each figure is printed next to its goal. --spoolar runs another build of the program, to
// compare with it.
//
//   bench_spool_watch [--runs N] [--burst N] [--idle-seconds N] [--spoolar PATH]
//                     [--control-codes FILE]
#include "HeadlessSpooler.h"
#include "InvoiceJob.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace spoolar::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options
{
    int runs = 20;
    int burst = 20;
    int idleSeconds = 10;
    std::string spoolar = SPOOLAR_BINARY;
    std::string controlCodes = SPOOLAR_DEFAULT_CONTROL_CODES;
};

std::optional<Options> parseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return std::nullopt;
        const char* value = argv[++i];
        if (a == "--runs")
            o.runs = std::max(1, std::atoi(value));
        else if (a == "--burst")
            o.burst = std::max(1, std::atoi(value));
        else if (a == "--idle-seconds")
            o.idleSeconds = std::max(1, std::atoi(value));
        else if (a == "--spoolar")
            o.spoolar = value;
        else if (a == "--control-codes")
            o.controlCodes = value;
        else
            return std::nullopt;
    }
    return o;
}

std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string settingsLine(std::string title)
{
    title.resize(8, ' ');
    std::string printer = "PDF Embedded";
    printer.resize(59, ' ');
    return title + printer + " 1PG\r\n";
}

void writeFile(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[i];
}

// The spooler process, its standard error in a file.
// Time on a CPU so far, in seconds, of all its threads: from schedstat (nanoseconds) where
// the kernel keeps it, else user + system time from stat (clock ticks).
double cpuSeconds(pid_t pid)
{
    double nanoseconds = 0;
    bool found = false;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string sched = readFile(it->path() / "schedstat");
        found = found || !sched.empty();
        nanoseconds += std::atof(sched.c_str());
    }
    if (found)
        return nanoseconds / 1e9;
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Fields after the command: state is field 3, utime 14 and stime 15.
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < stat.size() && fields.size() < 13) {
        const auto space = stat.find(' ', at);
        fields.push_back(stat.substr(at, space - at));
        at = space == std::string::npos ? stat.size() : space + 1;
    }
    if (fields.size() < 13)
        return -1;
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / ticks;
}

// The PDFs that appear in a folder, by the title their name starts with.
class PdfArrivals
{
public:
    explicit PdfArrivals(const fs::path& folder)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~PdfArrivals()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    // Waits until every title has its PDF; false at the limit.
    bool waitFor(const std::set<std::string>& titles, std::chrono::seconds limit)
    {
        const auto deadline = Clock::now() + limit;
        while (!std::includes(m_seen.begin(), m_seen.end(), titles.begin(), titles.end())) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            alignas(inotify_event) char buffer[8192];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const std::string name = event->len ? event->name : "";
                if (!name.empty() && name.front() != '.' && name.ends_with(".pdf"))
                    m_seen.insert(name.substr(0, name.find('_')));
            }
        }
        return true;
    }

private:
    int m_fd = -1;
    std::set<std::string> m_seen;
};

std::string titleOf(const char* prefix, int n)
{
    char title[16];
    std::snprintf(title, sizeof title, "%s%04d", prefix, n);
    return title;
}

// A producer writing a job: the data file, then the settings file, each in place.
void dropJob(const fs::path& spool, int id, const std::string& title, const std::string& data)
{
    writeFile(spool / ("SPL" + std::to_string(id) + ".TMP"), data);
    writeFile(spool / ("SPO" + std::to_string(id) + ".TMP"), settingsLine(title));
}

int run(const Options& o)
{
    char pattern[] = "/tmp/spoolwatchXXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const fs::path spool = root / "drive_c" / "SPOOL";
    fs::create_directories(spool / "PDF");
    fs::create_directories(root / "home");
    fs::create_directories(root / "run");
    ::chmod((root / "run").c_str(), 0700);
    struct Cleanup
    {
        fs::path root;
        ~Cleanup()
        {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
    } cleanup{root};

    HeadlessSpooler spoolar(o.spoolar, o.controlCodes, root, (root / "no-cups.sock").string());
    if (spoolar.pid() <= 0 ||
        !spoolar.waitForLog("in attesa di lavori", std::chrono::seconds(60))) {
        std::fprintf(stderr, "the spooler did not start:\n%s\n", spoolar.log().c_str());
        return 1;
    }
    PdfArrivals arrivals(spool / "PDF");
    if (!arrivals.ok()) {
        std::perror("inotify");
        return 1;
    }
    const std::string data = makeInvoiceJob(1).bytes;
    bool ok = true;

    // 1. Idle CPU, once the start-up has settled.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpuBefore = cpuSeconds(spoolar.pid());
    std::this_thread::sleep_for(std::chrono::seconds(o.idleSeconds));
    const double idleCpu = cpuSeconds(spoolar.pid()) - cpuBefore;

    // 2. One job at a time.
    std::vector<double> latencies;
    int id = 0;
    for (int i = 1; i <= o.runs; ++i) {
        const std::string title = titleOf("LAT", i);
        dropJob(spool, ++id, title, data);
        const auto start = Clock::now();
        if (!arrivals.waitFor({title}, std::chrono::seconds(30))) {
            std::fprintf(stderr, "job %s gave no PDF\n", title.c_str());
            ok = false;
            break;
        }
        latencies.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        // Until its files are gone, then a pause, so that every job finds the spooler idle.
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (fs::exists(spool / ("SPO" + std::to_string(id) + ".TMP")) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }

    // 3. A burst dropped together.
    std::set<std::string> burst;
    const auto burstStart = Clock::now();
    for (int i = 1; i <= o.burst; ++i) {
        const std::string title = titleOf("BUR", i);
        dropJob(spool, ++id, title, data);
        burst.insert(title);
    }
    const bool burstDone = arrivals.waitFor(burst, std::chrono::seconds(120));
    const double burstSeconds = std::chrono::duration<double>(Clock::now() - burstStart).count();
    ok = ok && burstDone;

    std::printf("spooler: %s\n", o.spoolar.c_str());
    std::printf("idle CPU over %d s: %.0f ms (%.2f %% of one core)\n", o.idleSeconds, idleCpu * 1e3,
                idleCpu * 100.0 / o.idleSeconds);
    if (!latencies.empty())
        std::printf("settings file to finished one-page PDF: median %.0f ms (goal <= 150 ms), "
                    "p90 %.0f ms, max %.0f ms, %zu runs\n",
                    percentile(latencies, 0.5) * 1e3, percentile(latencies, 0.9) * 1e3,
                    percentile(latencies, 1.0) * 1e3, latencies.size());
    if (burstDone)
        std::printf("burst of %d one-page jobs until every PDF is there: %.2f s (goal <= 3 s)\n",
                    o.burst, burstSeconds);
    else
        std::printf("burst of %d one-page jobs: not all PDFs after %.0f s\n", o.burst,
                    burstSeconds);
    return ok ? 0 : 1;
}

} // namespace
} // namespace spoolar::bench

int main(int argc, char** argv)
{
    const auto options = spoolar::bench::parseOptions(argc, argv);
    if (!options) {
        std::fputs("uso: bench_spool_watch [--runs N] [--burst N] [--idle-seconds N]\n"
                   "                         [--spoolar PATH] [--control-codes FILE]\n",
                   stderr);
        return 2;
    }
    return spoolar::bench::run(*options);
}
