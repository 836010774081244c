// Fuzz target of the files a job brings along or names, besides its bytes: a letterhead
// definition drawn by a job, FaxCover.ini with a job's fax cover file, and Chart.ini with a
// chart description, on the printer target or the PDF target.
//
// Input layout:
//   byte 0       bit 0 PDF target, bits 1-2 what: 0 letterhead, 1 fax cover, 2 chart,
//                3 chart with a fax cover; bit 3 landscape
//   bytes 1-2    the length N (little-endian) of the first file
//   N bytes      the first file: the letterhead definition, FaxCover.ini or Chart.ini
//   the rest     the second file: the job (after a command selecting the letterhead), the fax
//                cover file (with a one-page job), or the chart description
#include "charts/ChartFaxCover.h"
#include "charts/ChartJob.h"
#include "engine/EngineHost.h"
#include "engine/PdfError.h"
#include "engine/PrnDos.h"
#include "fuzz/FuzzHost.h"
#include "overlays/PictureCommand.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace spoolar;
using namespace spoolar::fuzz;

enum class What
{
    Letterhead,
    FaxCover,
    Chart,
    ChartWithCover
};

void runJob(const EngineHost& host, bool pdf, bool landscape, const std::filesystem::path& job,
            const std::filesystem::path& cover)
{
    TPageList pages;
    TPrnDos engine(host, {.title = "FUZZ",
                          .target = pdf ? EngineTarget::Pdf : EngineTarget::Printer,
                          .orientation = landscape ? Orientation::Landscape : Orientation::Portrait,
                          .fontPercent = &g_host->percent,
                          .pages = pdf ? nullptr : &pages});
    if (!engine.RunJob(job, cover))
        std::abort(); // the job file was just written: it must be readable
}

void runChart(const EngineHost& host, bool pdf, const std::filesystem::path& description,
              const std::filesystem::path& cover)
{
    TPageList pages;
    TChartJob job(
        TChartJobContext{host, "FUZZ", pdf ? nullptr : &pages, 0,
                         cover.empty() ? TFaxCoverHook{} : chartFaxCover(host, "Courier New")});
    job.PrintChart(description, cover, pdf ? 2 : (cover.empty() ? 0 : 1));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    startFuzzHost(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const bool pdf = data[0] & 0x01;
    const auto what = static_cast<What>((data[0] >> 1) & 0x03);
    const bool landscape = data[0] & 0x08;
    std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::size_t length = std::min<std::size_t>(data[1] | (data[2] << 8), rest.size());
    const std::string_view first = rest.substr(0, length);
    const std::string_view second = rest.substr(length);

    const std::filesystem::path home = g_host->root / "home";
    const std::filesystem::path job = g_host->root / "JOB.DAT";
    const std::filesystem::path cover = g_host->root / "COVER.INI";
    EngineHost host{g_host->paths, g_host->prompts,  g_host->fonts, g_host->oem,
                    g_host->clock, &g_host->printer, false,         std::nullopt};
    host.workingFolder = g_host->root;
    bool written = true;
    try {
        switch (what) {
        case What::Letterhead:
            written = writeFile(g_host->spool() / "FUZZ2.hdr", first) &&
                      writeFile(job, "\xa9HFUZZ2\xa9" + std::string(second) +
                                         "\x0c"
                                         "due\r\n");
            if (written)
                runJob(host, pdf, landscape, job, {});
            break;
        case What::FaxCover:
            written = writeFile(home / "FaxCover.ini", first) && writeFile(cover, second) &&
                      writeFile(job, "Pagina\r\n");
            // The cover is drawn on the printer target only.
            if (written)
                runJob(host, false, landscape, job, cover);
            break;
        case What::Chart:
        case What::ChartWithCover:
            written = writeFile(home / "Chart.ini", first) && writeFile(job, second) &&
                      writeFile(cover, "[Fields]\r\nFIELD0=Mario Rossi\r\n");
            if (written)
                runChart(host, pdf, job,
                         what == What::ChartWithCover ? cover : std::filesystem::path());
            break;
        }
    } catch (const PdfError&) {
        // A libharu error ends a PDF job with an error message, by design.
    } catch (const PictureError&) {
        // So does a letterhead picture that is no JPEG.
    } catch (const ChartValueError&) {
        // And a chart point whose value is not a number.
    }
    if (!written)
        std::abort();
    std::error_code ec;
    std::filesystem::remove(home / "FaxCover.ini", ec);
    std::filesystem::remove(home / "Chart.ini", ec);
    g_host->clearSpool();
    return 0;
}
