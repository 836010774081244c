// Fuzz target of the job interpreter: arbitrary bytes run as a job through TPrnDos, on the
// printer target (virtual printer, page list) or on the PDF target, optionally with a
// PRNCONTR.COD made of part of the input.
//
// Input layout:
//   byte 0     options: bit 0 PDF target, bit 1 landscape, bit 2 own control codes,
//              bits 3-4 font (Courier New, Bitstream Vera Sans Mono, Consolas, an unknown
//              family), bits 5-6 PDF type (0 plain, 1 PDF/A-1a, 2 PDF/A-1b, 3 the job read
//              as ESC/P, plain PDF), bit 7 the box-map debug file (ESC/P: the 9-pin
//              printer), bit 1 with ESC/P: the 12-inch form
//   byte 1     with own control codes: the length N of the PRNCONTR.COD content that follows
//   N bytes    with own control codes: the content of PRNCONTR.COD
//   the rest   the job
//
// The working folder holds PIC.JPG for picture commands, and C:\SPOOL holds the letterhead
// FUZZ.hdr with its picture.
#include "engine/EngineHost.h"
#include "engine/PdfError.h"
#include "engine/PrnDos.h"
#include "engine/escp/EscpInterpreter.h"
#include "fuzz/FuzzHost.h"
#include "overlays/PictureCommand.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace spoolar;
using namespace spoolar::fuzz;

constexpr std::array<const char*, 4> kFonts{"Courier New", "Bitstream Vera Sans Mono", "Consolas",
                                            "Zz Unknown Mono"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    startFuzzHost(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t flags = data[0];
    const bool pdf = flags & 0x01;
    const bool landscape = flags & 0x02;
    const bool ownCodes = flags & 0x04;
    const char* font = kFonts[(flags >> 3) & 0x03];
    const bool escp = ((flags >> 5) & 0x03) == 3;
    const int pdfType = escp ? 0 : (flags >> 5) & 0x03;
    const bool debugMap = (flags & 0x80) && !escp;

    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::optional<std::filesystem::path> codes = std::filesystem::path(SPOOLAR_FUZZ_CONTROL_CODES);
    if (ownCodes) {
        if (rest.empty())
            return 0;
        const std::size_t length =
            std::min<std::size_t>(static_cast<std::uint8_t>(rest[0]), rest.size() - 1);
        codes = g_host->root / "PRNCONTR.COD";
        if (!writeFile(*codes, rest.substr(1, length)))
            std::abort();
        rest = rest.substr(1 + length);
    }
    // The ESC/P interpreter takes the bytes as they are; the other reads a job file.
    const std::filesystem::path job = g_host->root / "JOB.DAT";
    if (!escp && !writeFile(job, rest))
        std::abort();

    EngineHost host{g_host->paths, g_host->prompts,  g_host->fonts, g_host->oem,
                    g_host->clock, &g_host->printer, debugMap,      codes};
    // HTest.txt, Label.jpg and relative picture names stay in the temporary folder.
    host.workingFolder = g_host->root;
    host.drawnPictures = &g_host->pictures;
    try {
        TPageList pages;
        TPrnDos engine(host, {.title = "FUZZ",
                              .target = pdf ? EngineTarget::Pdf : EngineTarget::Printer,
                              .orientation = landscape && !escp ? Orientation::Landscape
                                                                : Orientation::Portrait,
                              .fontName = font,
                              .fontPercent = &g_host->percent,
                              .pdfType = pdfType,
                              .pages = pdf ? nullptr : &pages});
        if (escp) {
            escp::Options options;
            options.paper = landscape ? escp::Paper::Fanfold12 : escp::Paper::Letter;
            options.model =
                (flags & 0x80) ? escp::PrinterModel::NinePin : escp::PrinterModel::EscP2;
            if (!engine.RunEscpJob(rest, options) && !pdf)
                std::abort(); // only a PDF document can fail to start
        } else if (!engine.RunJob(job)) {
            std::abort(); // the job file was just written: it must be readable
        }
        // The printer target always has the page it started with.
        if (!pdf && pages.empty())
            std::abort();
    } catch (const PdfError&) {
        // A libharu error ends a PDF job with an error message, by design.
    } catch (const PictureError&) {
        // So does a picture command naming a file that is no JPEG.
    }
    g_host->clearSpool();
    return 0;
}
