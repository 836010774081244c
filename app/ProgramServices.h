#pragma once
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CupsSpooler.h"
#include "platform/FontRegistry.h"
#include "platform/Spooler.h"

namespace spoolar {

// The services of the host that the spooler and every command work with: fonts, the DOS code
// page, the clock, the print scheduler (CUPS) and the printer object. Nothing here connects or
// reads before it is used.
struct ProgramServices
{
    explicit ProgramServices(OemCodePage codePage = OemCodePage::Cp850) : oem(codePage) {}
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    FontRegistry fonts;
    const OemConverter oem;
    SystemClock clock;
    CupsSpooler spooler;
    PrinterObject printers{spooler};
};

} // namespace spoolar
