#pragma once
#include "platform/ExclusiveFile.h"

#include <filesystem>
#include <optional>

namespace spoolar {

class PathMapper;
class IPrompts;
class IPrinterDevice;
class FontRegistry;
class OemConverter;
class IClock;
class PrinterObject;
class BarcodeKindCache;
class DrawnPictureCache;

// Hears how far an engine has come with its job. The calls come from the engine's own thread,
// between two of its steps (never in the middle of drawing), so a listener may serve the
// program's pending events there, or end the job by throwing.
class IEngineProgress
{
public:
    virtual ~IEngineProgress() = default;
    // A page is complete: letterhead, box lines and frames drawn.
    virtual void pageEnded() = 0;
    // The engine goes on with the job (between two lines, or as a page begins). Called very
    // often: it must be cheap when there is nothing to do.
    virtual void working() = 0;
    // The finished document is being written (a block at a time); the job can no longer be
    // ended there, so a listener must not throw.
    virtual void saving() {}
};

// What an engine needs of the program around it. Passed to each engine, owned by the caller.
struct EngineHost
{
    const PathMapper& paths;
    IPrompts& prompts;
    const FontRegistry& fonts;
    const OemConverter& oem;
    const IClock& clock;
    // The selected printer (printer target); may be null for the PDF target.
    IPrinterDevice* printer = nullptr;
    // The program-wide box-map debug switch.
    bool debugMap = false;
    // PRNCONTR.COD to use instead of searching the current folder and PATH.
    std::optional<std::filesystem::path> controlCodesFile;
    // The program-wide printer object (printer list and selection); needed for raw printing
    // and the printer list file, and used for the printer target when `printer` is null.
    PrinterObject* printers = nullptr;
    // Dots per inch of the screen: font sizes in points that the designer windows measure on
    // the screen (letterheads, labels, the fax cover) are turned into dots at this resolution.
    int screenDpi = 96;
    // The folder of HTest.txt, Label.jpg and the relative picture names of a job; the process's
    // current folder when empty.
    std::filesystem::path workingFolder{};
    // The program-wide barcode kind cache; each engine keeps its own when null.
    BarcodeKindCache* barcodeKinds = nullptr;
    // Told of every finished page and of the engine's going on; null: nobody listens.
    IEngineProgress* progress = nullptr;
    // Pictures of picture commands resampled for the printer target, shared by the engines that
    // are given it; each engine keeps its own, for its job, when null.
    DrawnPictureCache* drawnPictures = nullptr;
    // Whether the job's PDF and Pdf.ok wait until they are on the disk: the spooler removes a
    // job's files once its output is made; a conversion from the command line keeps its input.
    Durability outputDurability = Durability::Synced;
};

} // namespace spoolar
