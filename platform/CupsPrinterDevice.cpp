#include "platform/CupsPrinterDevice.h"

#include "platform/CodePage.h"
#include "platform/CupsSpooler.h"
#include "platform/MetafilePdf.h"
#include "platform/Spooler.h"

#include <QPageSize>
#include <QRect>

#include <algorithm>
#include <utility>

namespace spoolar {
namespace {

std::string inQuotes(const std::string& name)
{
    return "\"" + name + "\"";
}

// CUPS's own words for the request that just failed, to follow a message.
std::string cupsReason()
{
    const std::string reason = CupsSpooler::lastErrorText();
    return reason.empty() ? std::string() : " (" + reason + ")";
}

} // namespace

CupsPrinterDevice::CupsPrinterDevice(std::string name, std::optional<int> resolution,
                                     Collation collation, const QMarginsF& a4Margins)
    : m_name(std::move(name)), m_resolution(resolution), m_collation(collation),
      m_a4Margins(a4Margins)
{
    setOrientation(Orientation::Portrait);
}

CupsPrinterDevice::~CupsPrinterDevice()
{
    // A document left open is not printed half-done.
    abortDoc();
}

std::optional<DeviceMode> CupsPrinterDevice::defaultDeviceMode() const
{
    // Without a resolution of the driver the engine lays out at 600 dpi with no margin.
    if (!m_resolution)
        return DeviceMode{600, 0};
    return DeviceMode{*m_resolution, *m_resolution};
}

void CupsPrinterDevice::setOrientation(Orientation orientation)
{
    m_orientation = orientation;
    // The unprintable borders belong to the sheet: on a landscape page they are the portrait
    // ones turned a quarter counter-clockwise, as drivers turn landscape pages.
    QMarginsF margins = m_a4Margins;
    if (orientation == Orientation::Landscape)
        margins = QMarginsF(margins.bottom(), margins.left(), margins.top(), margins.right());
    m_layout = QPageLayout(QPageSize(QPageSize::A4),
                           orientation == Orientation::Landscape ? QPageLayout::Landscape
                                                                 : QPageLayout::Portrait,
                           margins, QPageLayout::Millimeter);
    m_layout.setMode(QPageLayout::StandardMode);
}

void CupsPrinterDevice::setCopies(int copies)
{
    m_copies = std::max(1, copies);
}

int CupsPrinterDevice::pageWidth() const
{
    return m_layout.paintRectPixels(resolution()).width();
}

int CupsPrinterDevice::pageHeight() const
{
    return m_layout.paintRectPixels(resolution()).height();
}

void CupsPrinterDevice::checkQueue() const
{
    if (!CupsSpooler().acceptsJobs(m_name))
        throw PrinterError("La stampante " + inQuotes(m_name) +
                           " non esiste, non accetta stampe o il server di stampa non risponde");
}

void CupsPrinterDevice::beginDoc()
{
    m_state.begin([this] {
        // The job is sent only when the document ends: find out a missing queue or a server
        // that is down before the pages are drawn.
        checkQueue();
        m_document = MetafilePdfDocument::create(m_title);
        if (!m_document)
            throw PrinterError("Impossibile iniziare la stampa sulla stampante " +
                               inQuotes(m_name));
        startSheet();
    });
}

void CupsPrinterDevice::startSheet()
{
    // A sheet takes the layout of the moment it starts (a change of orientation while a
    // document is open applies from the next sheet). The recorded dots start at the top-left
    // corner of the printable area, in whole device pixels of the printer's resolution.
    const int dpi = resolution();
    const QRect printable = m_layout.paintRectPixels(dpi);
    m_document->beginPage(QSizeF(m_layout.fullRectPoints().size()),
                          QPointF(printable.left() * 72.0 / dpi, printable.top() * 72.0 / dpi));
}

void CupsPrinterDevice::newPage()
{
    m_state.require("newPage");
    startSheet();
    if (!m_document->error().empty())
        throw PrinterError("Impossibile aggiungere una pagina sulla stampante " + inQuotes(m_name));
}

void CupsPrinterDevice::drawPage(const TMetafile& page)
{
    m_state.require("drawPage");
    // The page's dots become points by its own resolution, wherever it was recorded.
    m_document->play(page);
    if (!m_document->error().empty())
        throw PrinterError("Impossibile disegnare la pagina per la stampante " + inQuotes(m_name) +
                           " (" + m_document->error() + ")");
}

void CupsPrinterDevice::endDoc()
{
    m_state.end([this] {
        const std::unique_ptr<MetafilePdfDocument> document = std::move(m_document);
        if (!document->error().empty())
            throw PrinterError("Impossibile completare il documento per la stampante " +
                               inQuotes(m_name));
        submit(*document);
    });
}

void CupsPrinterDevice::submit(MetafilePdfDocument& document)
{
    // Saved before the job is created, so that a document that cannot be completed leaves no
    // trace in the queue.
    if (!document.save(m_writing))
        throw PrinterError("Impossibile completare il documento per la stampante " +
                           inQuotes(m_name));
    const CupsSpooler::JobOptions options = {
        {"copies", std::to_string(m_copies)},
        {"multiple-document-handling", m_collation == Collation::Collated
                                           ? "separate-documents-collated-copies"
                                           : "separate-documents-uncollated-copies"},
        {"media", "iso_a4_210x297mm"},
    };
    std::unique_ptr<IRawDocument> job =
        CupsSpooler().startDocument(m_name, m_title, "application/pdf", options);
    if (!job)
        throw PrinterError("La stampante " + inQuotes(m_name) +
                           " non esiste, non accetta stampe o il server di stampa non risponde" +
                           cupsReason());

    // Streamed to the queue from memory, without a temporary file.
    bool sent = true;
    const bool written = document.write([&](std::string_view piece) {
        sent = job->write(piece);
        if (sent && m_writing)
            m_writing();
        return sent;
    });
    if (!sent)
        throw PrinterError("Invio della stampa interrotto sulla stampante " + inQuotes(m_name));
    if (!written) {
        job->abort();
        throw PrinterError("Impossibile completare il documento per la stampante " +
                           inQuotes(m_name));
    }
    if (!job->finish())
        throw PrinterError("La stampante " + inQuotes(m_name) + " non ha accettato la stampa" +
                           cupsReason());
}

void CupsPrinterDevice::abortDoc()
{
    m_state.abort([this] { m_document.reset(); });
}

} // namespace spoolar
