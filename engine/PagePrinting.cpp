/*
 * Sends recorded pages to the printer as one document: a guard begins it, pages are drawn in
 * order, and the guard is dismissed only after endDoc returns.
 */
#include "engine/PagePrinting.h"

#include "platform/DocumentGuard.h"
#include "platform/PrinterDevice.h"

namespace spoolar {

bool printPageList(IPrinterDevice& printer, const TPageList& pages)
{
    return printPages(printer, pages);
}

bool printPages(IPrinterDevice& printer, std::span<const std::unique_ptr<TMetafile>> pages)
{
    if (pages.empty())
        return false;
    DocumentGuard document = DocumentGuard::begin(printer);
    bool first = true;
    for (const auto& page : pages) {
        // newPage goes only between pages, so 3 pages make 2 calls.
        if (!first)
            printer.newPage();
        first = false;
        printer.drawPage(*page);
    }
    printer.endDoc();
    document.dismiss();
    return true;
}

} // namespace spoolar
