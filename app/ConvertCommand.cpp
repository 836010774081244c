/*
 * Parses and runs the convert and printer-list commands. parseConvertOptions reads the arguments
 * into ConvertOptions, then rejects combinations the run cannot serve. runConvert sends ESC/P jobs
 * that use standard input or output to the ESC/P converter. Every other job becomes a
 * JobDescription and runs through JobRunner, on an EngineHost built for either a virtual printer
 * or the host's printers. The outcome becomes an exit code plus a printed path, a printer name or
 * PNG pages. runPrinterList rebuilds the printer table with the spooler's font and prints it as a
 * grid.
 */
#include "app/ConvertCommand.h"

#include "app/CommandArguments.h"
#include "app/EscpConvert.h"
#include "app/JobPrinter.h"
#include "app/JobRunner.h"
#include "app/PngPages.h"
#include "app/PrinterTable.h"
#include "app/PrinterTableBuilder.h"
#include "app/ProgramServices.h"
#include "app/Settings.h"
#include "charts/ChartJob.h"
#include "engine/EngineHost.h"
#include "engine/PrnDos.h"
#include "platform/CodePage.h"
#include "platform/Log.h"
#include "platform/PrinterDevice.h"
#include "platform/Prompts.h"
#include "platform/SpoolPaths.h"
#include "platform/Spooler.h"
#include "platform/WinPath.h"

#include <cstdio>
#include <filesystem>

namespace spoolar {

namespace {

void fail(const std::string& message)
{
    // Unlike the chart command's fail, this one reports through the log at error level.
    writeLogLine(message, LogLevel::Error);
}

} // namespace

ParsedConvert parseConvertOptions(const std::vector<std::string>& args)
{
    ParsedConvert result;
    ConvertOptions o;
    // CommandArguments writes its messages straight into result.error, so every early return
    // leaves options empty and error set.
    CommandArguments in(args, result.error);
    // The loop starts at "--convert" itself, so that option is read like any other and supplies
    // dataFile.
    for (; !in.atEnd(); in.next()) {
        const std::string& a = in.current();
        if (a == "--convert") {
            const auto v = in.value(a);
            if (!v)
                return result;
            o.dataFile = *v;
        } else if (a == "--title") {
            const auto v = in.value(a);
            if (!v)
                return result;
            o.title = *v;
        } else if (a == "--font") {
            const auto v = in.value(a);
            if (!v)
                return result;
            o.fontName = *v;
        } else if (a == "--pdf-type") {
            const auto n = in.number(a, 0, 2);
            if (!n)
                return result;
            o.pdfType = *n;
        } else if (a == "--landscape") {
            o.landscape = true;
        } else if (a == "--left-offset") {
            const auto n = in.number(a, 0, 100000);
            if (!n)
                return result;
            o.leftOffset = *n;
        } else if (a == "--png") {
            const auto v = in.value(a);
            if (!v)
                return result;
            o.pngDir = *v;
        } else if (a == "--dpi") {
            const auto n = in.number(a, 10, 1200);
            if (!n)
                return result;
            o.dpi = *n;
        } else if (a == "-o" || a == "--output") {
            const auto v = in.value(a);
            if (!v)
                return result;
            o.output = *v;
        } else if (a == "--emulation") {
            const auto v = in.value(a);
            if (!v)
                return result;
            if (*v == "escp") {
                o.emulation = ConvertOptions::Emulation::Escp;
            } else if (*v == "prncontr") {
                o.emulation = ConvertOptions::Emulation::ControlCodes;
            } else {
                result.error = "emulazione non valida: usare prncontr o escp";
                return result;
            }
        } else if (a == "--paper") {
            const auto v = in.value(a);
            if (!v)
                return result;
            if (*v != "letter" && *v != "12" && *v != "a4") {
                result.error = "carta non valida: usare letter, 12 o a4";
                return result;
            }
            o.paper = *v;
        } else if (a == "--codepage") {
            // The range check runs first and the exact check second. For example, "--codepage 900"
            // gets the generic message from number, which is then replaced by the code-page
            // message; 500 passes the range but fails the exact check.
            const auto n = in.number(a, 437, 858);
            if (!n || (*n != 437 && *n != 850 && *n != 858)) {
                result.error = "codepage non valida: usare 850, 858 o 437";
                return result;
            }
            o.codePage = *n;
        } else if (a == "--printer") {
            const auto v = in.value(a);
            if (!v)
                return result;
            o.printer = *v;
        } else if (a == "--copies") {
            const auto n = in.number(a, 1, 99);
            if (!n)
                return result;
            o.copies = *n;
        } else if (a == "--collate") {
            o.collate = true;
        } else if (a == "--passthrough") {
            o.passThrough = true;
        } else if (a == "--chart") {
            const auto n = in.number(a, 0, 2);
            if (!n)
                return result;
            o.chart = *n;
        } else if (a == "--cover") {
            const auto v = in.value(a);
            if (!v)
                return result;
            o.cover = *v;
        } else if (a == "--debug-map") {
            o.debugMap = true;
        } else if (a == "--control-codes") {
            const auto v = in.value(a);
            if (!v)
                return result;
            o.controlCodes = *v;
        } else {
            result.error = "opzione sconosciuta: " + a;
            return result;
        }
    }
    // The data file is the only option that must be present.
    if (o.dataFile.empty()) {
        result.error = "manca il file di lavoro (--convert FILE)";
        return result;
    }
    // ESC/P takes plain print streams only, and code page 858 is accepted only with ESC/P.
    if (o.emulation == ConvertOptions::Emulation::Escp) {
        if (o.chart || o.cover || o.passThrough || o.controlCodes) {
            result.error = "--emulation escp va con un PDF, --png o --printer, senza --chart, "
                           "--cover, --passthrough o --control-codes";
            return result;
        }
    } else if (o.codePage == 858) {
        result.error = "--codepage 858 richiede --emulation escp";
        return result;
    }
    if (o.passThrough && !o.printer) {
        result.error = "--passthrough richiede --printer";
        return result;
    }
    if (o.printer && o.pngDir) {
        result.error = "--png e --printer non vanno insieme";
        return result;
    }
    if (o.chart && o.passThrough) {
        result.error = "--chart e --passthrough non vanno insieme";
        return result;
    }
    // Variant 2 writes a PDF; variants 0 and 1 need a place for their pages.
    if (o.chart && *o.chart != 2 && !o.pngDir && !o.printer) {
        result.error = "--chart 0 e --chart 1 richiedono --png o --printer";
        return result;
    }
    // The cover page goes in front of recorded printer pages, never into a PDF or a raw job.
    if (o.cover && (o.passThrough || (!o.pngDir && !o.printer))) {
        result.error = "--cover richiede --png o --printer, senza --passthrough";
        return result;
    }
    result.options = o;
    return result;
}

namespace {

// The job as the spooler would describe it, with what the command line changes.
JobDescription describeJob(const ConvertOptions& options, const ProgramSettings& settings,
                           const std::filesystem::path& dataFile, const std::string& title)
{
    JobDescription job;
    if (options.chart)
        job.kind = *options.chart == static_cast<int>(TChartVariant::Fax) ? JobKind::ChartByFax
                                                                          : JobKind::Chart;
    else if (options.passThrough)
        job.kind = JobKind::Text;
    if (options.chart == static_cast<int>(TChartVariant::Pdf))
        job.output = JobOutput::Pdf;
    else if (options.printer)
        job.output = JobOutput::Printer;
    else if (options.pngDir)
        job.output = JobOutput::Pages;
    job.dataFile = dataFile;
    job.dataName = options.dataFile;
    job.coverFile = options.cover.value_or("");
    job.title = title;
    // With --chart 2 and --printer, the output is Pdf, so no printer request is attached.
    if (options.printer && job.output == JobOutput::Printer)
        job.printer = JobPrinterRequest{*options.printer, options.copies, options.collate};
    // Text jobs are always portrait, charts always landscape.
    const bool landscape = options.chart || (options.landscape && !options.passThrough);
    job.orientation = landscape ? Orientation::Landscape : Orientation::Portrait;
    job.leftOffset = options.leftOffset;
    // The settings of the spooler: the [FONT] percentages, the font and the PDF type, unless
    // the command line names the font or the type.
    job.settings = JobEngineSettings::of(settings);
    if (options.fontName)
        job.settings.fontName = *options.fontName;
    if (options.pdfType)
        job.settings.pdfType = *options.pdfType;
    // The command line says how the bytes are read, whatever spoolar.ini says for any printer.
    job.settings.printerEmulation.clear();
    if (options.emulation == ConvertOptions::Emulation::Escp) {
        job.settings.emulation = PrintEmulation::Escp;
        job.escp = escpOptions(options);
    } else {
        job.settings.emulation = PrintEmulation::ControlCodes;
    }
    return job;
}

} // namespace

int runConvert(const ConvertOptions& options)
{
    // Standard input and output are the ESC/P pipe's own; a file goes through the job runner.
    if (options.emulation == ConvertOptions::Emulation::Escp &&
        (options.dataFile == "-" || options.output == "-"))
        return options.printer ? runEscpConvertToPrinter(options) : runEscpConvert(options);
    const PathMapper paths = PathMapper::fromEnvironment();
    LogPrompts prompts;
    // 437 selects Cp437; 850 and 858 both map to Cp850 here.
    ProgramServices services(options.codePage == 437 ? OemCodePage::Cp437 : OemCodePage::Cp850);
    VirtualPrinter printer;
    ProgramSettings settings;
    settings.load(settingsFilePath(paths));

    const std::filesystem::path dataFile(options.dataFile);
    // Exit code 2 means the data file cannot be read; every other failure gives 1.
    if (!std::filesystem::is_regular_file(dataFile)) {
        fail("impossibile leggere il file di lavoro " + options.dataFile);
        return 2;
    }
    // Titles from the command line are UTF-8; the engine works in the Windows code page.
    const std::string title = utf8ToAnsi(options.title ? *options.title : dataFile.stem().string());
    JobDescription job = describeJob(options, settings, dataFile, title);
    TPageList pages;
    // The engine records pages into this list; only the Pages output reads it at the end.
    job.pages = &pages;

    // Images are laid out for the virtual A4 printer; a printer job for the printer it selects.
    const bool onPrinter = job.output == JobOutput::Printer;
    std::optional<std::filesystem::path> controlCodes;
    if (options.controlCodes)
        controlCodes = std::filesystem::path(*options.controlCodes);
    // Exactly one of the virtual printer and the host printers is given to the engine, depending
    // on onPrinter.
    EngineHost host{paths,
                    prompts,
                    services.fonts,
                    services.oem,
                    services.clock,
                    onPrinter ? nullptr : &printer,
                    options.debugMap,
                    controlCodes,
                    onPrinter ? &services.printers : nullptr};
    // The data file stays where it is: a PDF lost in a power cut is simply made again, so the
    // command does not wait for the disk.
    host.outputDurability = Durability::CacheOnly;

    std::error_code ec;
    if (job.output == JobOutput::Pdf)
        std::filesystem::create_directories(paths.toHost(spool::kPdfFolder), ec);

    const JobRunOutcome outcome = JobRunner(host).run(job);
    switch (outcome.status) {
    case JobRunStatus::PrepareFailed:
        // A failed preparation is reported as the named printer being unreachable.
        fail(printerNotReachableMessage(*options.printer));
        return 1;
    case JobRunStatus::ProcessingFailed:
        switch (outcome.fault) {
        case ProcessingFault::Unreadable:
            fail("impossibile leggere il file di lavoro " + options.dataFile);
            return 2;
        case ProcessingFault::Error:
            fail((onPrinter ? "errore di stampa: " : "errore durante l'elaborazione: ") +
                 outcome.reason);
            return 1;
        default:
            fail(outcome.reason);
            return 1;
        }
    case JobRunStatus::OutputMade:
        break;
    }
    // A chart description without a chart was reported by the chart job.
    if (outcome.chartMissing)
        return 1;
    // Pdf and Printer return here; Pages continues to the PNG writer.
    switch (job.output) {
    case JobOutput::Pdf:
        if (options.output) {
            std::filesystem::copy_file(outcome.pdf, *options.output,
                                       std::filesystem::copy_options::overwrite_existing, ec);
            if (ec) {
                fail("impossibile copiare il PDF in " + *options.output + ": " + ec.message());
                return 1;
            }
        }
        std::printf("%s\n", outcome.pdf.c_str());
        return 0;
    case JobOutput::Printer:
        std::printf("%s\n", services.printers.currentName().c_str());
        return 0;
    case JobOutput::Pages:
        break;
    }
    // Pages is chosen only when --png was given and neither a printer nor the PDF chart variant
    // applies.
    return writePngPages(pages, *options.pngDir, options.dpi);
}

} // namespace spoolar

namespace spoolar {

int runPrinterList(const std::vector<std::string>& args)
{
    const PathMapper paths = PathMapper::fromEnvironment();
    // The line counts are those of the font the spooler prints with, unless --font names another.
    ProgramSettings settings;
    settings.load(settingsFilePath(paths));
    // This is the font the spooler prints with, used unless --font gives another.
    std::string fontName = settings.fontName();
    std::string error;
    CommandArguments in(args, error);
    // The first next() skips the command's own option. Only --font is accepted, and a repeated
    // --font keeps the last value.
    for (in.next(); !in.atEnd(); in.next()) {
        if (in.current() != "--font") {
            fail("opzione sconosciuta: " + in.current());
            return 2;
        }
        const auto v = in.value("--font");
        if (!v) {
            // error holds the message that value wrote.
            fail(error);
            return 2;
        }
        fontName = *v;
    }
    LogPrompts prompts;
    ProgramServices services;
    // There is no virtual printer, no debug map and no control codes; only the host printers are
    // used.
    const EngineHost host{paths,   prompts, services.fonts, services.oem,      services.clock,
                          nullptr, false,   std::nullopt,   &services.printers};

    const PrinterTable::Build table = rebuildPrinterTable(host, fontName);
    // The fourth column has no heading; it shows each row's kind.
    std::printf("%-20s %-40s %-30s %s\n", "Nome", "Modello", "Connessa a...", "");
    for (const PrinterRow& row : table.rows)
        std::printf("%-20s %-40s %-30s %s\n", ansiToUtf8(row.userName).c_str(),
                    ansiToUtf8(row.model).c_str(), ansiToUtf8(row.port).c_str(), row.kind.c_str());
    if (!table.allNamed)
        std::printf("Alcune stampanti non hanno un nome.\n");
    return 0;
}

} // namespace spoolar
