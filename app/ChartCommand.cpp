/*
 * Runs one chart job for the convert command in one of three ways. The PDF variant writes a PDF
 * into the spool's PDF folder and can also copy it to the output path. When a printer is named,
 * the job goes to a host printer through the CUPS spooler. Otherwise the pages are recorded and
 * written as PNG images. Each branch builds a TChartJob, calls PrintChart and returns 1 when
 * hasChart reports no chart. Any exception is reported on standard error and also gives exit code
 * 1.
 */
#include "app/ChartCommand.h"

#include "app/ConvertCommand.h"
#include "app/JobPrinter.h"
#include "app/PngPages.h"
#include "charts/ChartFaxCover.h"
#include "charts/ChartJob.h"
#include "engine/EngineHost.h"
#include "engine/PagePrinting.h"
#include "platform/CupsSpooler.h"
#include "platform/PrinterDevice.h"
#include "platform/Spooler.h"
#include "platform/WinPath.h"

#include <QImage>
#include <QString>

#include <cstdio>

namespace spoolar {

namespace {
// Writes straight to standard error with the program's prefix, not through the log.
void fail(const std::string& message)
{
    std::fprintf(stderr, "spoolar: %s\n", message.c_str());
}

} // namespace

int runChartConvert(const ConvertOptions& options, const EngineHost& host,
                    const std::filesystem::path& dataFile, const std::string& title,
                    const std::filesystem::path& coverFile)
{
    // A missing chart variant counts as 0.
    const int variant = options.chart.value_or(0);
    try {
        if (variant == static_cast<int>(TChartVariant::Pdf)) {
            std::error_code ec;
            // The error code is not checked here: a folder that cannot be made only shows up
            // later, when no PDF is found.
            std::filesystem::create_directories(host.paths.toHost("C:\\SPOOL\\PDF"), ec);
            // Unlike the other two branches, this one passes no page list, takes the PDF type from
            // the options and leaves the last member empty.
            TChartJob job(TChartJobContext{host, title, nullptr, options.pdfType, {}});
            job.PrintChart(dataFile, coverFile, variant);
            if (!job.hasChart())
                return 1;
            const std::filesystem::path written = job.pdfHostPath();
            // An empty path, or a path with no file on disk, means the job produced no PDF.
            if (written.empty() || !std::filesystem::exists(written)) {
                fail("nessun PDF prodotto per " + options.dataFile);
                return 1;
            }
            if (options.output) {
                // An existing output file is replaced. A failed copy is reported through ec rather
                // than thrown.
                std::filesystem::copy_file(written, *options.output,
                                           std::filesystem::copy_options::overwrite_existing, ec);
                if (ec) {
                    fail("impossibile copiare il PDF in " + *options.output + ": " + ec.message());
                    return 1;
                }
            }
            // The printed path is the PDF in the spool folder, even when a copy was also made.
            std::printf("%s\n", written.c_str());
            return 0;
        }
        if (options.printer) {
            CupsSpooler spooler;
            PrinterObject printers(spooler);
            try {
                // Only PrinterError becomes the "not reachable" message; any other exception falls
                // to the outer catch.
                preparePrinterForJob(printers, *options.printer, options.copies, options.collate);
            } catch (const PrinterError&) {
                fail(printerNotReachableMessage(*options.printer));
                return 1;
            }
            // The copy keeps the address of the local printers object, so it must not outlive this
            // block.
            EngineHost printing = host;
            printing.printer = nullptr;
            printing.printers = &printers;
            // With a fax cover the pages are recorded first and printed with the cover in front.
            TPageList pages;
            TChartJob job(TChartJobContext{printing, title, coverFile.empty() ? nullptr : &pages, 0,
                                           chartFaxCover(printing, options.fontName)});
            job.PrintChart(dataFile, coverFile, variant);
            if (!job.hasChart())
                return 1;
            // Pages were recorded only when there is a cover file, so only then are they sent to
            // the device here.
            if (!coverFile.empty())
                printPageList(printers.device(), pages);
            std::printf("%s\n", printers.currentName().c_str());
            return 0;
        }
        TPageList pages;
        TChartJob job(
            TChartJobContext{host, title, &pages, 0, chartFaxCover(host, options.fontName)});
        job.PrintChart(dataFile, coverFile, variant);
        if (!job.hasChart())
            return 1;
        // parseConvertOptions accepts chart variants 0 and 1 only with --png or --printer, so on
        // this path pngDir holds a value.
        return writePngPages(pages, *options.pngDir, options.dpi);
    } catch (const std::exception& e) {
        fail(std::string("errore durante l'elaborazione: ") + e.what());
        return 1;
    }
}

} // namespace spoolar
