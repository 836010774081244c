#include "app/EscpFilter.h"

#include "app/ConvertCommand.h"
#include "app/EscpConvert.h"
#include "platform/AsciiCase.h"
#include "platform/CupsLibrary.h"

#include <QGuiApplication>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace spoolar {

namespace {

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

// The paper of a PageSize choice or a media name (PPD or IPP spelling); nothing when unknown.
std::optional<std::string> paperOf(std::string_view value)
{
    const std::string v = lower(value);
    if (v.find("a4") != std::string::npos)
        return "a4";
    if (v.find("fanfoldgerman") != std::string::npos || v.find("8.5x12") != std::string::npos)
        return "12";
    if (v.find("letter") != std::string::npos)
        return "letter";
    return std::nullopt;
}

// The code page of a SpoolarCodePage choice: CP437, CP850, CP858 (or the bare number).
std::optional<int> codePageOf(std::string_view value)
{
    std::string v = lower(value);
    if (v.starts_with("cp") || v.starts_with("pc"))
        v.erase(0, 2);
    int n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size() || (n != 437 && n != 850 && n != 858))
        return std::nullopt;
    return n;
}

// The value of "*Default<keyword>: value" in a PPD.
std::optional<std::string> ppdDefault(std::string_view ppd, std::string_view keyword)
{
    const std::string key = "*Default" + std::string(keyword) + ":";
    std::size_t at = 0;
    while ((at = ppd.find(key, at)) != std::string_view::npos) {
        if (at == 0 || ppd[at - 1] == '\n') {
            std::size_t begin = at + key.size();
            std::size_t end = ppd.find_first_of("\r\n", begin);
            if (end == std::string_view::npos)
                end = ppd.size();
            while (begin < end && (ppd[begin] == ' ' || ppd[begin] == '\t'))
                ++begin;
            while (end > begin && (ppd[end - 1] == ' ' || ppd[end - 1] == '\t'))
                --end;
            return std::string(ppd.substr(begin, end - begin));
        }
        at += key.size();
    }
    return std::nullopt;
}

// Removes the job's own drive C when the job ends, whatever the way.
struct TemporaryFolder
{
    std::filesystem::path path;
    ~TemporaryFolder()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
};

} // namespace

ParsedEscpFilterJob parseEscpFilterArguments(const std::vector<std::string>& args,
                                             std::string_view ppdText)
{
    ParsedEscpFilterJob result;
    if (args.size() < 5 || args.size() > 6) {
        result.error = "uso: spoolar-escp-filter lavoro utente titolo copie opzioni [file]";
        return result;
    }
    EscpFilterJob job;
    job.title = args[2];
    int copies = 0;
    const std::string& c = args[3];
    const auto [end, ec] = std::from_chars(c.data(), c.data() + c.size(), copies);
    if (ec != std::errc() || end != c.data() + c.size() || copies < 1) {
        result.error = "numero di copie non valido: " + c;
        return result;
    }
    job.copies = std::min(copies, 999);
    if (args.size() == 6)
        job.file = args[5];

    // The defaults of the queue's PPD, then what the job asks for.
    if (const auto size = ppdDefault(ppdText, "PageSize"))
        job.paper = paperOf(*size).value_or(job.paper);
    if (const auto table = ppdDefault(ppdText, "SpoolarCodePage"))
        job.codePage = codePageOf(*table).value_or(job.codePage);
    // The job's options are in CUPS's own syntax (quotes, escapes): libcups reads them.
    if (!libcupsLoaded()) {
        result.error = libcupsError();
        return result;
    }
    cups_option_t* options = nullptr;
    const int count = libcups().cupsParseOptions(args[4].c_str(), 0, &options);
    for (int i = 0; i < count; ++i) {
        const std::string name = lower(options[i].name);
        if (name == "pagesize" || name == "media" || name == "media-size-name") {
            if (const auto paper = paperOf(options[i].value))
                job.paper = *paper;
        } else if (name == "spoolarcodepage") {
            if (const auto table = codePageOf(options[i].value))
                job.codePage = *table;
        }
    }
    libcups().cupsFreeOptions(count, options);
    result.job = job;
    return result;
}

int runEscpFilter(const EscpFilterJob& job)
{
    // The engine writes its PDF into C:\SPOOL\PDF: a drive C of this job's own, so that jobs of
    // several queues can run at the same time and nothing stays behind.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/spoolar-escp-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return 1;
    TemporaryFolder folder{pattern};
    std::error_code ec;
    std::filesystem::create_directories(folder.path / "c", ec);
    std::filesystem::create_directories(folder.path / "home", ec);
    std::filesystem::create_directories(folder.path / "run", ec);
    if (ec || ::chmod((folder.path / "run").c_str(), 0700) != 0)
        return 1;
    setenv("SPOOLAR_DRIVE_C", (folder.path / "c").c_str(), 1);
    setenv("SPOOLAR_HOME", (folder.path / "home").c_str(), 1);
    // Qt keeps its runtime files there too, instead of a folder of its own in TMPDIR.
    setenv("XDG_RUNTIME_DIR", (folder.path / "run").c_str(), 1);

    // A filter has no display: the engine measures its fonts off screen. The offscreen platform,
    // not the one of the commands: the filter always loads fontconfig (the scheduler's user has
    // no cache of font resolutions), and this platform's font database gives fontconfig's
    // configuration back when the filter ends, so nothing it allocated is left behind.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "spoolar-escp-filter";
    char* argv[] = {name, nullptr};
    std::optional<QGuiApplication> app;
    if (!QGuiApplication::instance())
        app.emplace(argc, argv);

    ConvertOptions options;
    options.dataFile = job.file;
    options.output = "-";
    options.title = job.title.empty() ? std::string("ESCP") : job.title;
    options.emulation = ConvertOptions::Emulation::Escp;
    options.paper = job.paper;
    options.codePage = job.codePage;
    options.copies = job.copies;
    return runEscpConvert(options);
}

} // namespace spoolar
