/*
 * Runs one ESC/P job through the TPrnDos engine outside the spool loop. The job is read whole from
 * a file or standard input, and the command-line options become escp::Options and engine settings.
 * The engine then writes either a PDF into the spool's PDF folder or PNG pages. runEscpConvert
 * passes the PDF on in one of three ways: to standard output, removing the spool copy; as a copy
 * at the chosen output path; or by printing its spool path. runEscpConvertToPrinter instead parks
 * standard input in a temporary file so that the file-based runConvert can take it.
 */
#include "app/EscpConvert.h"

#include "app/ConvertCommand.h"
#include "app/PngPages.h"
#include "engine/FontPercent.h"
#include "engine/PdfError.h"
#include "engine/PrnDos.h"
#include "engine/escp/EscpInterpreter.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FontRegistry.h"
#include "platform/Log.h"
#include "platform/PrinterDevice.h"
#include "platform/Prompts.h"
#include "platform/ReadWhole.h"
#include "platform/SpoolPaths.h"
#include "platform/WinPath.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include <unistd.h>

namespace spoolar {

namespace {
void fail(const std::string& message)
{
    writeLogLine(message, LogLevel::Error);
}

std::optional<std::string> readJob(const std::string& name)
{
    // A name of "-" reads standard input to its end, and any other name is read as a file; an
    // empty optional means the read failed.
    return name == "-" ? readWhole(std::cin) : readWholeFile(name);
}

bool writeAll(int fd, std::string_view data)
{
    // write may take only part of the buffer, so the loop drops what was written and goes on.
    // EINTR retries, while any other error or a zero-byte write returns false, so the loop cannot
    // spin.
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool copyToStdout(const std::filesystem::path& file)
{
    // Binary mode keeps the PDF bytes as they are, and the result is the stream state after the
    // flush, so a failed write to standard output shows as false.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::cout << in.rdbuf();
    std::cout.flush();
    return static_cast<bool>(std::cout);
}

} // namespace

escp::Options escpOptions(const ConvertOptions& options)
{
    escp::Options o;
    // Only 437 and 858 have tables of their own, so 850 and any other number fall back to Pc850;
    // likewise only "a4" and "12" are named, and any other paper string means Letter.
    o.table = options.codePage == 437   ? escp::CodeTable::Pc437
              : options.codePage == 858 ? escp::CodeTable::Pc858
                                        : escp::CodeTable::Pc850;
    o.paper = options.paper == "a4"   ? escp::Paper::A4
              : options.paper == "12" ? escp::Paper::Fanfold12
                                      : escp::Paper::Letter;
    // On a printer the copies are the printer's; a PDF holds them one after the other.
    o.copies = options.printer ? 1 : options.copies;
    return o;
}

int runEscpConvert(const ConvertOptions& options)
{
    // Exit code 2 marks a job that could not be read, apart from the 1 of later failures.
    const auto job = readJob(options.dataFile);
    if (!job) {
        fail("impossibile leggere il file di lavoro " + options.dataFile);
        return 2;
    }
    const PathMapper paths = PathMapper::fromEnvironment();
    LogPrompts prompts;
    FontRegistry fonts;
    // The OEM converter is given only 437 or 850, so a job on code page 858 has its text converted
    // as 850 while the ESC/P table is Pc858.
    const OemConverter oem(options.codePage == 437 ? OemCodePage::Cp437 : OemCodePage::Cp850);
    SystemClock clock;
    VirtualPrinter printer;
    const EngineHost host{paths,    prompts,          fonts,       oem, clock,
                          &printer, options.debugMap, std::nullopt};

    const std::string stem = options.dataFile == "-"
                                 ? std::string("stdin")
                                 : std::filesystem::path(options.dataFile).stem().string();
    // Without --title, the data file's stem names the job: "/jobs/invoice.prn" gives "invoice",
    // and standard input gives "stdin". The title is then turned from UTF-8 into the engine's ANSI
    // text.
    const std::string title = utf8ToAnsi(options.title ? *options.title : stem);
    // A PNG directory switches the engine to the printer target, with its pages recorded into a
    // TPageList; otherwise the engine writes a PDF.
    const bool pdf = !options.pngDir.has_value();
    FONTPERCENT percent;
    std::error_code ec;
    // The error is collected in ec and not acted on here.
    std::filesystem::create_directories(paths.toHost(spool::kPdfFolder), ec);

    try {
        TPageList pages;
        TPrnDos engine(host, {.title = title,
                              .target = pdf ? EngineTarget::Pdf : EngineTarget::Printer,
                              .fontName = options.fontName.value_or("Courier New"),
                              .fontPercent = &percent,
                              .pdfType = options.pdfType.value_or(0),
                              .leftOffset = options.leftOffset,
                              .pages = pdf ? nullptr : &pages});
        if (!engine.RunEscpJob(*job, escpOptions(options))) {
            fail("nessun PDF prodotto per " + options.dataFile);
            return 1;
        }
        if (!pdf)
            return writePngPages(pages, *options.pngDir, options.dpi);
        // The engine's own report is not enough: a file must exist at the path it names before it
        // is passed on.
        const std::filesystem::path written = engine.pdfHostPath();
        if (written.empty() || !std::filesystem::exists(written)) {
            fail("nessun PDF prodotto per " + options.dataFile);
            return 1;
        }
        if (options.output && *options.output == "-") {
            // The PDF goes to standard output only: the spool copy is not kept.
            const bool copied = copyToStdout(written);
            // The spool copy is removed whether or not the copy succeeded, and a removal error is
            // ignored.
            std::filesystem::remove(written, ec);
            if (!copied) {
                fail("impossibile scrivere il PDF sullo standard output");
                return 1;
            }
            return 0;
        }
        if (options.output) {
            // overwrite_existing replaces an earlier file at the output path. The spool copy
            // stays, and its path is printed below, as on every PDF success not sent to standard
            // output.
            std::filesystem::copy_file(written, *options.output,
                                       std::filesystem::copy_options::overwrite_existing, ec);
            if (ec) {
                fail("impossibile copiare il PDF in " + *options.output + ": " + ec.message());
                return 1;
            }
        }
        std::printf("%s\n", written.c_str());
        return 0;
    } catch (const PdfError& e) {
        fail(e.what());
        return 1;
    } catch (const std::exception& e) {
        fail(std::string("errore durante l'elaborazione: ") + e.what());
        return 1;
    }
}

int runEscpConvertToPrinter(const ConvertOptions& options)
{
    // A named file needs no copy and goes straight to runConvert.
    if (options.dataFile != "-")
        return runConvert(options);
    const auto job = readJob("-");
    if (!job) {
        fail("impossibile leggere il lavoro dallo standard input");
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/spoolar-escp-XXXXXX";
    // mkstemp replaces the XXXXXX in pattern in place, so from here on pattern holds the real file
    // name, used both for the job and for its removal.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        fail("impossibile creare un file temporaneo per il lavoro");
        return 1;
    }
    const bool written = writeAll(fd, *job);
    ::close(fd);
    ConvertOptions fromFile = options;
    fromFile.dataFile = pattern;
    if (!fromFile.title)
        fromFile.title = "stdin";
    // A write that failed skips the conversion with status 1, and the temporary file is removed in
    // either case.
    const int status = written ? runConvert(fromFile) : 1;
    if (!written)
        fail("impossibile scrivere il lavoro in " + pattern);
    std::error_code ec;
    std::filesystem::remove(pattern, ec);
    return status;
}

} // namespace spoolar
