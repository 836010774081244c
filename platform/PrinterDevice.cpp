/*
 * Implements VirtualPrinter, which records documents in memory rather than printing them: beginDoc
 * opens a Document holding one blank page sized for the current orientation, newPage adds pages,
 * drawPage fills the last one, and endDoc or abortDoc flags the last document. Each step runs
 * inside a PageDocumentState callback or after its require check, which guards the order of calls.
 */
#include "platform/PrinterDevice.h"

#include <cmath>
#include <utility>

namespace spoolar {
namespace {

// A4 as printer drivers report it: 2480 x 3508 dots at 300 dpi (4960 x 7016 at 600 dpi),
// scaled to the resolution.
constexpr double a4ShortDotsAt300 = 2480.0;
constexpr double a4LongDotsAt300 = 3508.0;

int a4Dots(double dotsAt300, int dpi)
{
    // Rounds to the nearest dot: 2480 at 600 dpi gives 4960, and at 200 dpi 1653.33 becomes 1653.
    return static_cast<int>(std::lround(dotsAt300 * dpi / 300.0));
}

} // namespace

VirtualPrinter::VirtualPrinter(std::string name, int dpi)
    : m_name(std::move(name)), m_dpi(dpi), m_mode(DeviceMode{dpi, dpi})
{
}

std::optional<DeviceMode> VirtualPrinter::defaultDeviceMode() const
{
    return m_mode;
}

int VirtualPrinter::pageWidth() const
{
    return a4Dots(m_orientation == Orientation::Portrait ? a4ShortDotsAt300 : a4LongDotsAt300,
                  m_dpi);
}

int VirtualPrinter::pageHeight() const
{
    return a4Dots(m_orientation == Orientation::Portrait ? a4LongDotsAt300 : a4ShortDotsAt300,
                  m_dpi);
}

void VirtualPrinter::beginDoc()
{
    m_document.begin([this] {
        Document doc;
        doc.title = m_title;
        doc.pages.emplace_back(pageWidth(), pageHeight(), m_dpi, m_dpi);
        m_documents.push_back(std::move(doc));
    });
}

void VirtualPrinter::newPage()
{
    m_document.require("newPage");
    m_documents.back().pages.emplace_back(pageWidth(), pageHeight(), m_dpi, m_dpi);
}

void VirtualPrinter::endDoc()
{
    m_document.end([this] { m_documents.back().finished = true; });
}

void VirtualPrinter::abortDoc()
{
    m_document.abort([this] { m_documents.back().aborted = true; });
}

void VirtualPrinter::drawPage(const TMetafile& page)
{
    m_document.require("drawPage");
    TMetafile& current = m_documents.back().pages.back();
    // A page that is still blank is replaced by a copy of the drawn one, and later draws append
    // their operations to it.
    if (current.ops().empty()) {
        current = page;
        return;
    }
    for (const MetafileOp& op : page.ops())
        current.append(op);
}

} // namespace spoolar
