// Engine benchmark: pages per second and peak memory of a long invoice job on the PDF target and
// on the printer target (pages kept in a page list, as the preview keeps them), next to a lower
// bound that writes the same text and frame lines straight through libharu; and the time to
// construct an engine. Every measurement runs in a child process of its own (this program run
// again with --mode), so that the peak resident memory of one does not mix with another.
//
//   bench_engine [--pages N] [--repeat N] [--control-codes FILE] [--font NAME]
//   bench_engine --write-job FILE [--pages N]
#include "InvoiceJob.h"
#include "SelfRun.h"
#include "platform/CupsSpooler.h"
#include "platform/Spooler.h"
#include "platform/WindowlessPlatform.h"
#include "support/CupsServer.h"

#include "engine/EngineHost.h"
#include "engine/FontPercent.h"
#include "engine/PrnDos.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FontRegistry.h"
#include "platform/PrinterDevice.h"
#include "platform/Prompts.h"
#include "platform/WinPath.h"

#include <QGuiApplication>

#include <hpdf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace spoolar::bench {

// The parent creates a queue under this name on the private CUPS scheduler and the printer-cups
// child selects it by the same name, so both sides must use this one constant.
constexpr const char* kBenchQueue = "Bench_PDF";

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the wall clock during a run cannot make a measurement
// negative or too long.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One struct serves both sides: the parent fills it from the user's flags, and each child gets it
// back from the flags the parent passes on.
struct Options
{
    // 1000 pages unless --pages is given; the parent passes the value on so that every child
    // builds and measures the same job.
    int pages = 1000;
    int repeat = 20;
    std::string controlCodes = SPOOLAR_DEFAULT_CONTROL_CODES;
    std::string font = "Courier New";
    std::string writeJob;
    // Child side.
    std::string mode;
    std::string job;
};

// The whole text must be a number: "12x" stops parsing early and is rejected, and an empty string
// fails in from_chars; both give nullopt instead of a partial value.
std::optional<int> toInt(const char* text)
{
    int value = 0;
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// Every option takes a value, so a flag given last with nothing after it is refused rather than
// ignored; --pages and --repeat must also be at least 1.
std::optional<Options> parseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) {
            std::fprintf(stderr, "bench_engine: missing value for %s\n", a.c_str());
            return std::nullopt;
        }
        // Consumes the value now, so the loop's own increment moves on to the next flag.
        ++i;
        if (a == "--pages" || a == "--repeat") {
            const auto n = toInt(value);
            if (!n || *n < 1) {
                std::fprintf(stderr, "bench_engine: bad value for %s: %s\n", a.c_str(), value);
                return std::nullopt;
            }
            (a == "--pages" ? o.pages : o.repeat) = *n;
        } else if (a == "--control-codes") {
            o.controlCodes = value;
        } else if (a == "--font") {
            o.font = value;
        } else if (a == "--write-job") {
            o.writeJob = value;
        } else if (a == "--mode") {
            o.mode = value;
        } else if (a == "--job") {
            o.job = value;
        } else {
            std::fprintf(stderr, "bench_engine: unknown option %s\n", a.c_str());
            return std::nullopt;
        }
    }
    return o;
}

// Reports failure through the stream state after flush, so a write that could not complete is
// caught before any child tries to read the file.
bool writeFile(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Peak resident set of this process in kB (VmHWM), -1 when unknown.
long peakResidentKb()
{
    // Linux only: the kernel's per-process status file carries the high-water mark of resident
    // memory, which is why each measurement runs in a process of its own.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line looks like "VmHWM:  12345 kB"; strtol skips the spaces after the six-character
        // prefix and stops at " kB".
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Pages of a PDF written by libharu: its page objects carry "/Type /Page" followed by a line end.
int countPdfPages(const std::string& pdf)
{
    int pages = 0;
    const std::string key = "/Type /Page";
    // Restarts the search one byte after each hit, so that every occurrence of the key is visited,
    // including the ones inside "/Type /Pages".
    for (std::size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
        const std::size_t next = at + key.size();
        // A key followed by 's' belongs to the page tree node and is skipped; the count needs at
        // least one byte after the key, so a key at the very end of the file is not counted.
        if (next < pdf.size() && pdf[next] != 's')
            ++pages;
    }
    return pages;
}

// ---------------------------------------------------------------------------------------------
// Child side: one measurement, printed as key=value lines.

// The program-wide objects the engine borrows, as the dispatch owns them.
struct HostObjects
{
    // PathMapper::fromEnvironment reads the drive and home folders that runParent exported before
    // starting the child.
    explicit HostObjects(const Options& o)
        : paths(PathMapper::fromEnvironment()), clock(std::chrono::system_clock::now()),
          codes(std::filesystem::path(o.controlCodes))
    {
    }
    // The returned host refers to these members, so the HostObjects must outlive every engine
    // built from it.
    EngineHost host()
    {
        return EngineHost{paths, prompts, fonts, oem, clock, &printer, false, codes};
    }

    PathMapper paths;
    LogPrompts prompts;
    FontRegistry fonts;
    OemConverter oem;
    FixedClock clock;
    VirtualPrinter printer;
    // A single font-percent object, shared by every engine that a construct run builds.
    FONTPERCENT percent;
    std::optional<std::filesystem::path> codes;
};

// Only RunJob is timed; for the PDF target the page count and size come from reading the finished
// file back after the clock has stopped.
int runEngineMode(const Options& o, bool pdf)
{
    HostObjects objects(o);
    const EngineHost host = objects.host();
    TPageList pages;
    TPrnDos engine(host, {.title = "FATTURA",
                          .target = pdf ? EngineTarget::Pdf : EngineTarget::Printer,
                          .fontName = o.font,
                          .fontPercent = &objects.percent,
                          .pages = pdf ? nullptr : &pages});
    const auto start = Clock::now();
    if (!engine.RunJob(o.job)) {
        std::fprintf(stderr, "bench_engine: the job could not be read\n");
        return 1;
    }
    const double seconds = secondsSince(start);
    // For the printer target the pages stay in the page list, and their size is the total length
    // of the operations each page holds.
    int produced = static_cast<int>(pages.size());
    long bytes = 0;
    if (pdf) {
        // For the PDF target the page list was never handed to the engine and stays empty, so the
        // pages are counted in the written PDF instead.
        const std::string file = readFile(engine.pdfHostPath());
        produced = countPdfPages(file);
        bytes = static_cast<long>(file.size());
    } else {
        for (const auto& page : pages)
            bytes += static_cast<long>(page->ops().size());
    }
    std::printf("seconds=%.6f\npages=%d\nsize=%ld\nvmhwm_kb=%ld\n", seconds, produced, bytes,
                peakResidentKb());
    return 0;
}

// The lower bound: the invoice's text and frame lines written through libharu with no
// interpretation at all. Everything that is not a libharu call is prepared before the clock
// starts.
struct LowerBoundText
{
    std::string ansi;
    bool condensed = false;
    bool bold = false;
    float x = 0, y = 0;
};

struct LowerBoundLine
{
    float x0, y0, x1, y1;
};

struct LowerBoundPage
{
    std::vector<LowerBoundText> texts;
    std::vector<LowerBoundLine> lines;
};

// The bytes this switch lists are the characters the frame-line scan below treats as part of a
// frame.
bool isBox(char c)
{
    switch (static_cast<unsigned char>(c)) {
    case 0xDA:
    case 0xC4:
    case 0xBF:
    case 0xB3:
    case 0xC0:
    case 0xD9:
    case 0xC3:
    case 0xB4:
    case 0xC2:
    case 0xC1:
    case 0xC5:
        return true;
    default:
        return false;
    }
}

bool joinsHorizontally(char c)
{
    // Every listed byte except 0xB3 can extend a run along a row.
    return isBox(c) && static_cast<unsigned char>(c) != 0xB3;
}

bool joinsVertically(char c)
{
    // Every listed byte except 0xC4 can extend a run down a column.
    return isBox(c) && static_cast<unsigned char>(c) != 0xC4;
}

void HPDF_STDCALL recordHpdfError(HPDF_STATUS error, HPDF_STATUS detail, void* data)
{
    // Keeps only the first error libharu reports; any later ones are dropped, so the message
    // printed at the end names the error that started the failure.
    auto* first = static_cast<std::pair<HPDF_STATUS, HPDF_STATUS>*>(data);
    if (first->first == 0)
        *first = {error, detail};
}

int runLowerBoundMode(const Options& o)
{
    HostObjects objects(o);
    const EngineHost host = objects.host();
    // The pitches as the engine measures them, so that the pages are the same size.
    const TPrnDos measuring(host, {.title = "FATTURA",
                                   .target = EngineTarget::Pdf,
                                   .fontName = o.font,
                                   .fontPercent = &objects.percent});
    // Index 0 supplies the character width, line height and font size for ordinary lines, and
    // index 2 supplies them for condensed lines.
    const PITCHMETRICS pica = measuring.metrics()[0];
    const PITCHMETRICS condensed = measuring.metrics()[2];

    std::string regularFile;
    std::string boldFile;
    // A registry entry with neither "Bold" nor "Italic" in its name is the regular face, and one
    // with "Bold" but no "Italic" is the bold face; if several entries match, the last one wins.
    for (const FontRegistryValue& v : objects.fonts.valuesFor(o.font)) {
        const bool bold = v.name.find("Bold") != std::string::npos;
        const bool italic = v.name.find("Italic") != std::string::npos;
        if (!bold && !italic)
            regularFile = v.file.string();
        else if (bold && !italic)
            boldFile = v.file.string();
    }
    if (regularFile.empty() || boldFile.empty()) {
        std::fprintf(stderr, "bench_engine: no font files for %s\n", o.font.c_str());
        return 1;
    }

    const InvoiceJob job = makeInvoiceJob(o.pages);
    const float margin = 41.666664f;
    // The usable page: the full page in these units minus a margin on each side, in the coordinate
    // units that the Concat call below scales onto the page.
    const float height = 842 * 8.333333f - 2 * margin;
    const float width = 595 * 8.333333f - 2 * margin;
    std::size_t widest = 0;
    // Only the first page is measured, and condensed lines count as zero width, so the block is
    // centred on its widest ordinary line.
    for (const PlainLine& line : job.pages.front())
        widest = std::max(widest, line.condensed ? 0 : line.text.size());
    // Centres that widest line: with 80 characters of width w the left edge is margin + (width −
    // 80·w)/2, and it falls back to the bare margin when the text is wider than the page.
    const float left =
        margin + std::max(0.0f, (width - static_cast<float>(widest) * pica.charWidthF) / 2);

    std::vector<LowerBoundPage> pages;
    for (const PlainPage& plain : job.pages) {
        LowerBoundPage page;
        for (std::size_t row = 0; row < plain.size(); ++row) {
            const PlainLine& line = plain[row];
            // Row 0 ends one line height below the top edge at height + margin, and each row after
            // it one line height lower still.
            const float top = height + margin - static_cast<float>(row + 1) * pica.lineHeight;
            std::string text = line.text;
            // The frame characters are drawn as lines further down, so they are blanked out of the
            // text, and a row holding only frame characters adds no text at all.
            for (char& c : text) {
                if (isBox(c))
                    c = ' ';
            }
            if (text.find_first_not_of(' ') != std::string::npos) {
                // The text is converted to the ANSI code page here, before the clock starts, to
                // match the CP1252 encoding given to the fonts below.
                page.texts.push_back({objects.oem.toAnsi(text), line.condensed, line.bold, left,
                                      top + (line.condensed ? condensed : pica).baseline});
            }
        }
        // Frame lines: runs of joining box characters along each row and each column, from the
        // centre of the first cell to the centre of the last.
        auto centreX = [&](std::size_t col) {
            return left + (static_cast<float>(col) + 0.5f) * pica.charWidthF;
        };
        auto centreY = [&](std::size_t row) {
            return height + margin - (static_cast<float>(row) + 0.5f) * pica.lineHeight;
        };
        auto cell = [&](std::size_t row, std::size_t col) {
            const PlainLine& line = plain[row];
            // Condensed lines and positions past the end of a line read as a space, so they never
            // join a frame run.
            return !line.condensed && col < line.text.size() ? line.text[col] : ' ';
        };
        std::size_t columns = 0;
        for (std::size_t row = 0; row < plain.size(); ++row) {
            columns = std::max(columns, plain[row].text.size());
            for (std::size_t col = 0; col < plain[row].text.size();) {
                std::size_t end = col;
                // Extends the run while cells join horizontally; for example, joining cells in
                // columns 3 to 7 give one line from the centre of column 3 to the centre of column
                // 7.
                while (end < plain[row].text.size() && joinsHorizontally(cell(row, end)))
                    ++end;
                // A single joining cell is not a run and draws nothing.
                if (end - col > 1)
                    page.lines.push_back(
                        {centreX(col), centreY(row), centreX(end - 1), centreY(row)});
                // Skips past the cell that ended the run, since that cell cannot join.
                col = end + 1;
            }
        }
        // Columns reach as far as the longest row of the page; shorter rows read as spaces past
        // their end.
        for (std::size_t col = 0; col < columns; ++col) {
            for (std::size_t row = 0; row < plain.size();) {
                std::size_t end = row;
                while (end < plain.size() && joinsVertically(cell(end, col)))
                    ++end;
                if (end - row > 1)
                    page.lines.push_back(
                        {centreX(col), centreY(row), centreX(col), centreY(end - 1)});
                row = end + 1;
            }
        }
        pages.push_back(std::move(page));
    }
    const std::filesystem::path output = objects.paths.toHost("C:\\SPOOL\\PDF\\lower-bound.pdf");

    // From here on only libharu work is timed: creating the document, drawing, compressing and
    // saving.
    const auto start = Clock::now();
    std::pair<HPDF_STATUS, HPDF_STATUS> error{0, 0};
    HPDF_Doc doc = HPDF_New(&recordHpdfError, &error);
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    const HPDF_Font regular =
        HPDF_GetFont(doc, HPDF_LoadTTFontFromFile(doc, regularFile.c_str(), HPDF_TRUE), "CP1252");
    const HPDF_Font bold =
        HPDF_GetFont(doc, HPDF_LoadTTFontFromFile(doc, boldFile.c_str(), HPDF_TRUE), "CP1252");
    for (const LowerBoundPage& page : pages) {
        const HPDF_Page p = HPDF_AddPage(doc);
        // Scales every later coordinate by 0.12, so the positions worked out above are in the
        // scaled units.
        HPDF_Page_Concat(p, 0.12f, 0, 0, 0.12f, 0, 0);
        HPDF_Page_SetSize(p, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
        HPDF_Page_SetLineWidth(p, 2);
        for (const LowerBoundText& t : page.texts) {
            HPDF_Page_SetFontAndSize(p, t.bold ? bold : regular,
                                     (t.condensed ? condensed : pica).fontSize);
            HPDF_Page_BeginText(p);
            HPDF_Page_SetTextMatrix(p, 1, 0, 0, 1, t.x, t.y);
            HPDF_Page_ShowText(p, t.ansi.c_str());
            HPDF_Page_EndText(p);
        }
        for (const LowerBoundLine& l : page.lines) {
            HPDF_Page_MoveTo(p, l.x0, l.y0);
            HPDF_Page_LineTo(p, l.x1, l.y1);
            HPDF_Page_Stroke(p);
        }
    }
    // A failure while saving shows up only in the recorded error, which is checked once the timing
    // has ended.
    HPDF_SaveToFile(doc, output.c_str());
    HPDF_Free(doc);
    const double seconds = secondsSince(start);
    if (error.first != 0) {
        std::fprintf(stderr, "bench_engine: libharu error 0x%04X (detail %u)\n",
                     static_cast<unsigned>(error.first), static_cast<unsigned>(error.second));
        return 1;
    }
    const std::string file = readFile(output);
    std::printf("seconds=%.6f\npages=%d\nsize=%ld\nvmhwm_kb=%ld\n", seconds, countPdfPages(file),
                static_cast<long>(file.size()), peakResidentKb());
    return 0;
}

int runConstructMode(const Options& o, bool pdf)
{
    HostObjects objects(o);
    const EngineHost host = objects.host();
    // The braces inside end the engine's life before the clock is read, so each time includes its
    // destruction as well as its construction.
    auto construct = [&] {
        TPageList pages;
        const auto start = Clock::now();
        {
            const TPrnDos engine(host, {.title = "FATTURA",
                                        .target = pdf ? EngineTarget::Pdf : EngineTarget::Printer,
                                        .fontName = o.font,
                                        .fontPercent = &objects.percent,
                                        .pages = pdf ? nullptr : &pages});
        }
        return secondsSince(start);
    };
    // The first construction is kept apart because it alone may pay one-time costs such as loading
    // fonts; the repeats give the median.
    const double first = construct();
    std::vector<double> times;
    for (int i = 0; i < o.repeat; ++i)
        times.push_back(construct());
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    // With an even count the median is the mean of the two middle values; with 20 repeats that is
    // the mean of times[9] and times[10].
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    std::printf("first_ms=%.3f\nmedian_ms=%.3f\nvmhwm_kb=%ld\n", first * 1000, median * 1000,
                peakResidentKb());
    return 0;
}

// The printer target printing straight to a file-backed CUPS queue of the private scheduler
// the parent started: the time until CUPS has accepted the job.
int runCupsMode(const Options& o)
{
    HostObjects objects(o);
    CupsSpooler spooler;
    PrinterObject printers(spooler);
    printers.refresh();
    printers.selectByName(kBenchQueue);
    EngineHost host = objects.host();
    // With no direct printer and the printer object set, the engine sends its output to the
    // selected CUPS queue.
    host.printer = nullptr;
    host.printers = &printers;
    // No target is given here, unlike the other modes, so the engine's default target is used.
    TPrnDos engine(host, {.title = "FATTURA", .fontName = o.font, .fontPercent = &objects.percent});
    const auto start = Clock::now();
    if (!engine.RunJob(o.job)) {
        std::fprintf(stderr, "bench_engine: the job could not be read\n");
        return 1;
    }
    const double seconds = secondsSince(start);
    // The pages are not counted back from CUPS; the requested count is reported as is, and the
    // size is 0.
    std::printf("seconds=%.6f\npages=%d\nsize=0\nvmhwm_kb=%ld\n", seconds, o.pages,
                peakResidentKb());
    return 0;
}

int runChildMode(int argc, char** argv, const Options& o)
{
    // A child always uses the windowless platform, and the Qt application object exists for the
    // whole measurement.
    spoolar::useWindowlessPlatform();
    QGuiApplication app(argc, argv);
    try {
        if (o.mode == "pdf" || o.mode == "printer")
            return runEngineMode(o, o.mode == "pdf");
        if (o.mode == "lower-bound")
            return runLowerBoundMode(o);
        if (o.mode == "printer-cups")
            return runCupsMode(o);
        if (o.mode == "construct-pdf" || o.mode == "construct-printer")
            return runConstructMode(o, o.mode == "construct-pdf");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_engine: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "bench_engine: unknown mode %s\n", o.mode.c_str());
    return 2;
}

// ---------------------------------------------------------------------------------------------
// Parent side.

using Result = std::map<std::string, double>;

// Runs this program again with the given arguments and reads its key=value lines as numbers.
std::optional<Result> runChild(const std::vector<std::string>& args)
{
    // args[2] is the mode, because measure puts the program path first and "--mode" second.
    const auto values = bench::runSelf(args, "bench_engine: measurement " + args[2]);
    if (!values)
        return std::nullopt;
    Result result;
    for (const auto& [key, value] : *values)
        result[key] = std::strtod(value.c_str(), nullptr);
    return result;
}

std::string megabytes(double kb)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", kb / 1024);
    return text;
}

int runParent(const char* self, const Options& o)
{
    if (!std::filesystem::is_regular_file(o.controlCodes)) {
        std::fprintf(stderr, "bench_engine: control codes not found: %s\n", o.controlCodes.c_str());
        return 2;
    }
    // The temporary drive is shared by all the children: the variables set here are inherited by
    // each child started afterwards.
    const bench::TempDrive drive("bench");
    setenv("SPOOLAR_DRIVE_C", (drive.root() / "drive_c").c_str(), 1);
    setenv("SPOOLAR_HOME", (drive.root() / "home").c_str(), 1);
    spoolar::useWindowlessPlatform();
    if (!getenv("XDG_RUNTIME_DIR")) {
        // Qt wants a private runtime folder; without one every child warns on standard error.
        const auto runtime = drive.root() / "runtime";
        std::filesystem::create_directories(runtime);
        // Access for the owner alone, so that Qt accepts the folder as a private runtime folder.
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }

    const std::filesystem::path jobFile = drive.root() / "FATTURA.DAT";
    // The job is written once, and every child reads the same file by path through --job.
    const InvoiceJob job = makeInvoiceJob(o.pages);
    if (!writeFile(jobFile, job.bytes)) {
        std::fprintf(stderr, "bench_engine: cannot write %s\n", jobFile.c_str());
        return 1;
    }
    const std::vector<std::string> common{
        "--pages",         std::to_string(o.pages), "--repeat", std::to_string(o.repeat),
        "--control-codes", o.controlCodes,          "--font",   o.font,
        "--job",           jobFile.string()};
    // Each measurement is a fresh process, so its peak memory is its own; a failed child yields
    // nullopt and shows up as "failed" in the table.
    auto measure = [&](const std::string& mode) {
        std::vector<std::string> args{self, "--mode", mode};
        args.insert(args.end(), common.begin(), common.end());
        return runChild(args);
    };

    std::printf("Invoice job: %d pages, %zu bytes, font %s\n\n", o.pages, job.bytes.size(),
                o.font.c_str());
    const auto pdf = measure("pdf");
    const auto printer = measure("printer");
    const auto lower = measure("lower-bound");
    // Printing to a file-backed queue of a private scheduler (needs root and cupsd).
    std::optional<Result> cups;
    // CUPS is optional: if no private scheduler or queue can be set up, that row prints "failed"
    // and the exit code does not depend on it.
    const auto server = test::CupsServer::start();
    if (server->running() && server->addQueue(kBenchQueue, test::CupsServer::Queue::Pdf))
        cups = measure("printer-cups");
    else
        std::printf("(no private CUPS: %s)\n\n", server->skipReason().c_str());
    const auto constructPdf = measure("construct-pdf");
    const auto constructPrinter = measure("construct-printer");

    std::printf("%-34s %10s %10s %8s %14s\n", "run", "time [s]", "pages/s", "pages",
                "peak RSS [MB]");
    auto row = [&](const char* name, const std::optional<Result>& r) {
        if (!r) {
            std::printf("%-34s %10s\n", name, "failed");
            return;
        }
        const double seconds = r->at("seconds");
        // The rate uses the requested page count, not the count the child reported; a zero time
        // prints a rate of 0 instead of dividing by zero.
        std::printf("%-34s %10.3f %10.1f %8.0f %14s\n", name, seconds,
                    seconds > 0 ? o.pages / seconds : 0.0, r->at("pages"),
                    megabytes(r->at("vmhwm_kb")).c_str());
    };
    row("PDF target", pdf);
    row("printer target (page list)", printer);
    row("lower bound (libharu direct)", lower);
    row("printer target (to a CUPS queue)", cups);

    std::printf("\n%-34s %10s %12s %14s\n", "engine construction", "first [ms]",
                (std::string("median/") += std::to_string(o.repeat) + " [ms]").c_str(),
                "peak RSS [MB]");
    auto constructRow = [&](const char* name, const std::optional<Result>& r) {
        if (!r) {
            std::printf("%-34s %10s\n", name, "failed");
            return;
        }
        std::printf("%-34s %10.3f %12.3f %14s\n", name, r->at("first_ms"), r->at("median_ms"),
                    megabytes(r->at("vmhwm_kb")).c_str());
    };
    constructRow("PDF target", constructPdf);
    constructRow("printer target", constructPrinter);

    bool pagesOk = true;
    // The CUPS run is left out because it reports the requested count, not a counted one.
    for (const auto* r : {&pdf, &printer, &lower}) {
        if (*r && static_cast<int>((*r)->at("pages")) != o.pages)
            pagesOk = false;
    }
    std::printf("\ngoals\n");
    if (pdf && lower) {
        const double ratio = pdf->at("seconds") / lower->at("seconds");
        std::printf("  PDF target / lower bound time       %6.2fx   (goal <= 1.50x)  %s\n", ratio,
                    ratio <= 1.5 ? "met" : "MISSED");
        const double mb = pdf->at("vmhwm_kb") / 1024;
        std::printf("  peak RSS of the PDF job             %6.1f MB (goal < 64 MB)    %s\n", mb,
                    mb < 64 ? "met" : "MISSED");
    }
    for (const auto* r : {&constructPdf, &constructPrinter}) {
        if (*r) {
            const double ms = (*r)->at("median_ms");
            // The padding lines up the value column: "construction (PDF)" is 18 characters plus 16
            // spaces, and "construction (printer)" is 22 plus 12, both 34 like the name column
            // above.
            std::printf("  construction (%s)%*s %6.2f ms (goal < 20 ms)    %s\n",
                        r == &constructPdf ? "PDF" : "printer", r == &constructPdf ? 16 : 12, "",
                        ms, ms < 20 ? "met" : "MISSED");
        }
    }
    std::printf("\n");
    if (!pagesOk)
        std::printf("WARNING: a run did not produce %d pages; its numbers are not comparable\n\n",
                    o.pages);
    // The exit code is 0 only when all five required measurements succeeded and each counted run
    // produced the requested number of pages.
    const bool complete = pdf && printer && lower && constructPdf && constructPrinter;
    return complete && pagesOk ? 0 : 1;
}

} // namespace
} // namespace spoolar::bench

int main(int argc, char** argv)
{
    using namespace spoolar::bench;
    const auto options = parseOptions(argc, argv);
    if (!options)
        return 2;
    // --write-job only writes the generated job to a file and exits, without measuring anything.
    if (!options->writeJob.empty()) {
        const InvoiceJob job = makeInvoiceJob(options->pages);
        if (!writeFile(options->writeJob, job.bytes)) {
            std::fprintf(stderr, "bench_engine: cannot write %s\n", options->writeJob.c_str());
            return 1;
        }
        std::printf("%s: %d pages, %zu bytes\n", options->writeJob.c_str(), options->pages,
                    job.bytes.size());
        return 0;
    }
    // A mode means this process was started by runParent as a child; with no mode it is the
    // parent, and argv[0] is the path it runs itself again with.
    if (!options->mode.empty())
        return runChildMode(argc, argv, *options);
    return runParent(argv[0], *options);
}
