// Overlays on the page: the letterhead at every page end, barcodes, labels, pictures and bands
// of the in-band commands, and the fax cover page in front of a job's pages.
#include "engine/PrnDos.h"

#include "overlays/BarcodeCommand.h"
#include "overlays/CommandFields.h"
#include "overlays/FaxCover.h"
#include "overlays/LabelCommand.h"
#include "overlays/LetterheadResolver.h"
#include "overlays/PictureCommand.h"
#include "overlays/PictureFiles.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/PrinterDevice.h"
#include "platform/Prompts.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

#include <algorithm>
#include <ctime>
#include <memory>
#include <system_error>

namespace spoolar {

namespace {
constexpr std::int32_t kPdfDpi = 600;
// Height of a barcode whose height field is 0, in device units.
constexpr std::int32_t kDefaultBarcodeHeight = 50;

// The bytes of a JPEG file just written; empty when it cannot be read back.
QByteArray readJpegFile(const std::filesystem::path& file)
{
    QFile in(QString::fromStdString(file.string()));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}
} // namespace

std::filesystem::path TPrnDos::WorkingFolder() const
{
    if (!m_host.workingFolder.empty())
        return m_host.workingFolder;
    std::error_code ec;
    std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path(".") : here;
}

std::int32_t TPrnDos::PdfPageHeight() const
{
    return static_cast<std::int32_t>(m_fPrintableHeight + 2 * m_fMargin);
}

// After overlays have drawn with their own fonts and colours: the page's font and text colour
// again, and the state cache told that it no longer knows what the page has.
void TPrnDos::RestorePdfPageState()
{
    if (!m_pdfPage)
        return;
    m_pdfState.endText(m_pdfPage);
    m_pdfState.reset();
    m_pdfState.fill(m_pdfPage, m_clFont);
    if (m_pdfFont)
        m_pdfState.setFont(m_pdfPage, m_pdfFont,
                           m_Metrics[static_cast<std::size_t>(m_iPitch)].fontSize);
}

void TPrnDos::SelectLetterhead(std::string_view name)
{
    const LetterheadResolution found = resolveLetterhead(m_host.paths, name, WorkingFolder());
    m_asFileHeader = found.windowsPath;
    if (found.found) {
        m_bHeaderLoaded = true;
        m_bHeaderOn = true;
    }
}

void TPrnDos::DrawLetterhead()
{
    if (m_asFileHeader.empty() || !HasPage())
        return;
    // The definition is read afresh for every page.
    const LetterheadFile definition =
        LetterheadFile::read(hostPathOf(m_host.paths, m_asFileHeader, WorkingFolder()));
    if (!m_Header) {
        m_Header = std::make_unique<LetterheadPainter>(m_host.screenDpi, m_host.fonts);
        m_Header->onUnreadablePicture(
            [this](const std::filesystem::path& file) { PictureUnreadable(file); });
    }
    const PageExtent extent = OverlayPage();
    const LetterheadPage page{static_cast<std::int32_t>(extent.width),
                              static_cast<std::int32_t>(extent.height),
                              m_bPdf ? m_fMargin : static_cast<float>(m_iMargin)};
    m_Header->draw(*PageSurface(), definition, page);
    RestorePdfPageState();
}

PageExtent TPrnDos::OverlayPage() const
{
    if (m_bPdf)
        return {static_cast<std::int64_t>(m_fPrintableWidth + 2 * m_fMargin), PdfPageHeight()};
    return {static_cast<std::int64_t>(m_iPrintableWidth) + 2 * m_iMargin,
            static_cast<std::int64_t>(m_iPrintableHeight) + 2 * m_iMargin};
}

std::int32_t TPrnDos::OverlayDpiX() const
{
    return m_bPdf ? kPdfDpi : m_iDpiX;
}

std::int32_t TPrnDos::OverlayDpiY() const
{
    return m_bPdf ? kPdfDpi : m_iDpiY;
}

PageRect TPrnDos::OverlayRect(const WideRect& place) const
{
    // Overlays are placed from the top of the page; a PDF page counts from its bottom.
    const double top = m_bPdf ? double(OverlayPage().height - place.bottom()) : double(place.top);
    return {double(place.left), top, double(place.width), double(place.height)};
}

// An overlay too large for the page or wholly off it is left out; the job goes on. The user
// hears of it once per job, not once per command: a job may carry thousands of them.
void TPrnDos::OverlayRefused()
{
    if (m_bOverlayRefusalShown)
        return;
    m_bOverlayRefusalShown = true;
    m_host.prompts.show(PromptKind::Warning, PromptButtons::Ok, kOverlayBoundedMessage);
}

// A picture that cannot be decoded is left out on both targets and the job goes on; the user
// hears of each such file once per job.
void TPrnDos::PictureUnreadable(const std::filesystem::path& file)
{
    if (!m_unreadablePictures.insert(file).second)
        return;
    m_host.prompts.show(PromptKind::Warning, PromptButtons::Ok, unreadablePictureMessage(file));
}

void TPrnDos::DrawBarcode(std::string_view parameter)
{
    const auto request = parseBarcodeCommand(parameter);
    if (!request)
        return;
    const PageExtent page = OverlayPage();
    const std::int64_t ppmX = unitsPerMillimetre(OverlayDpiX());
    const std::int64_t ppmY = unitsPerMillimetre(OverlayDpiY());
    const std::int64_t height =
        std::max(-page.largestSide(),
                 request->heightMm == 0 ? kDefaultBarcodeHeight : request->heightMm * ppmY);
    if (height > page.largestSide()) {
        OverlayRefused();
        return;
    }

    BarcodeKindCache& kinds = m_host.barcodeKinds ? *m_host.barcodeKinds : m_OwnBarcodeKinds;
    const auto kind = kinds.find(request->kindKey);
    if (!kind) {
        m_host.prompts.show(PromptKind::Error, PromptButtons::Ok,
                            "Tipologia di Barcode (" + ansiToUtf8(request->kindKey) +
                                ") non trovata");
        return;
    }
    // Modules from the target's real resolution: scale 1 is the kind's smallest X-dimension.
    BarcodeSymbol wanted;
    wanted.kind = *kind;
    wanted.data = request->data;
    wanted.linear = request->linear;
    wanted.scale = request->scale;
    wanted.heightUnits = static_cast<std::int32_t>(height);
    wanted.showText = request->showText;
    wanted.dpi = std::max(OverlayDpiX(), OverlayDpiY());
    const BarcodeRendering symbol =
        renderBarcode(wanted, BarcodeLimits{page.largestSide(), page.largestArea()});
    if (symbol.failure == BarcodeFailure::TooLarge) {
        OverlayRefused();
        return;
    }
    if (symbol.failure != BarcodeFailure::None) {
        m_host.prompts.show(PromptKind::Error, PromptButtons::Ok, symbol.error);
        return;
    }
    const std::int64_t wb = symbol.image.width();
    const std::int64_t hb = symbol.image.height();
    // The symbol's place, top-down on both targets: inline it is centred on the current line.
    WideRect place{0, 0, wb, hb};
    if (request->positioned && request->xMm >= 0) {
        place.left = request->xMm * ppmX;
        place.top = request->yMm * ppmY;
    } else if (!m_bPdf) {
        place.left = m_iX;
        place.top = m_iY - (hb - m_iLineHeight) / 2;
    } else {
        const std::int64_t lineHeight = boundedUnits(m_fLineHeight, page.largestSide());
        const std::int64_t bottom = boundedUnits(m_fY, page.largestSide()) - (hb - lineHeight) / 2;
        place.left = boundedUnits(m_fX, page.largestSide());
        place.top = page.height - bottom - hb;
    }
    if (!page.admits(place)) {
        OverlayRefused();
        return;
    }
    try {
        // Lossless on a PDF page, one bitmap pixel per 1/600 inch: a JPEG would smear the
        // module edges.
        PageSurface()->drawImage(OverlayRect(place),
                                 {std::make_shared<const QImage>(symbol.image), {}});
        if (m_bPdf) {
            m_fX += static_cast<float>(wb);
            m_bPagePenMoved = true;
        } else {
            m_iX += static_cast<std::int32_t>(wb);
        }
    } catch (const std::exception& e) {
        // The barcode is left out and the job goes on.
        m_host.prompts.show(PromptKind::Error, PromptButtons::Ok, e.what());
    }
}

void TPrnDos::DrawLabel(std::string_view parameter)
{
    const auto request = parseLabelCommand(parameter);
    if (!request)
        return;
    const PageExtent page = OverlayPage();
    const std::int32_t dpiX = OverlayDpiX();
    const std::int32_t dpiY = OverlayDpiY();
    // No glyph taller than the page: past that the font alone would take gigabytes.
    const auto layout = layoutLabel(*request, dpiX, m_host.screenDpi, page.longerSide());
    if (!layout) {
        OverlayRefused();
        return;
    }
    if (layout->bitmapWidth <= 0 || layout->height <= 0)
        return;
    const std::int64_t x = static_cast<std::int64_t>(request->xMm) * unitsPerMillimetre(dpiX);
    const std::int64_t y = static_cast<std::int64_t>(request->yMm) * unitsPerMillimetre(dpiY);
    // The printer shows the turned text box w x h, the PDF the whole bitmap; of either only the
    // part on the page is made.
    const std::int64_t shownWidth = m_bPdf ? layout->bitmapWidth : layout->width;
    const auto visible = page.visiblePart({x, y, shownWidth, layout->height});
    if (!visible) {
        if (layout->width > 0)
            OverlayRefused();
        return;
    }
    const WideRect window{visible->left - x, visible->top - y, visible->width, visible->height};
    const QImage bitmap = renderLabelPart(*request, *layout, window, m_host.screenDpi);
    if (bitmap.isNull())
        return;
    PageImage image{std::make_shared<const QImage>(bitmap), {}};
    if (m_bPdf) {
        // The PDF keeps the label as the JPEG Label.jpg, which stays in the working folder
        // until the next label overwrites it; losslessly when it cannot be written.
        const std::filesystem::path jpeg = WorkingFolder() / "Label.jpg";
        if (saveJpeg(bitmap, jpeg, 100))
            image.jpeg = readJpegFile(jpeg);
    }
    PageSurface()->drawImage(OverlayRect(*visible), image);
}

void TPrnDos::DrawPicture(std::string_view parameter)
{
    std::string refusal;
    const auto request = parsePictureCommand(parameter, m_host.paths, WorkingFolder(), &refusal);
    if (!request) {
        if (!refusal.empty())
            m_host.prompts.show(PromptKind::Warning, PromptButtons::Ok, refusal);
        return;
    }
    const PageExtent page = OverlayPage();
    const std::optional<PlacedPicture> picture =
        m_bPdf ? PdfPicture(*request, page) : PrinterPicture(*request, page);
    if (picture)
        PageSurface()->drawImage(OverlayRect(picture->place), picture->image);
}

// On the printer: placed by the header's size, then decoded and resampled at the size drawn.
std::optional<PlacedPicture> TPrnDos::PrinterPicture(const PictureRequest& request,
                                                     const PageExtent& page)
{
    const QSize size = pictureFileSize(request.file);
    if (!size.isValid()) {
        PictureUnreadable(request.file);
        return std::nullopt;
    }
    const PicturePlacement p =
        placePicture(request, m_iPrintableWidth, m_iPrintableHeight, size.width(), size.height());
    if (p.width <= 0 || p.height <= 0)
        return std::nullopt;
    const WideRect place{p.x, p.y, p.width, p.height};
    if (!page.admits(place)) {
        OverlayRefused();
        return std::nullopt;
    }
    // Once per file and size in a job; the pages that show it share the one image.
    DrawnPictureCache& pictures = m_host.drawnPictures ? *m_host.drawnPictures : m_DrawnPictures;
    std::shared_ptr<const QImage> image = pictures.get(request.file, p.width, p.height);
    if (!image) {
        PictureUnreadable(request.file);
        return std::nullopt;
    }
    return PlacedPicture{place, {std::move(image), {}}};
}

// In the PDF: the picture file's own pixels, or the JPEG file as it is, placed by their size.
std::optional<PlacedPicture> TPrnDos::PdfPicture(const PictureRequest& request,
                                                 const PageExtent& page)
{
    const auto printableWidth = static_cast<std::int32_t>(m_fPrintableWidth);
    const auto printableHeight = static_cast<std::int32_t>(m_fPrintableHeight);
    // The size in the picture's header first, so that a refused picture is not decoded.
    // A picture embedded from its pixels needs no more of them than one per 1/600 inch.
    PictureDecoding decoding{QSize(), true};
    const QSize header = pictureFileSize(request.file);
    if (header.isValid()) {
        const PicturePlacement p =
            placePicture(request, printableWidth, printableHeight, header.width(), header.height());
        if (p.width > 0 && p.height > 0 && !page.admits({p.x, p.y, p.width, p.height})) {
            OverlayRefused();
            return std::nullopt;
        }
        if (p.width > 0 && p.height > 0)
            decoding.drawnAt = QSize(p.width, p.height);
    }
    std::optional<DecodedPicture> decoded = decodePictureFile(request.file, decoding);
    if (!decoded) {
        PictureUnreadable(request.file);
        return std::nullopt;
    }
    // A JPEG is embedded whole, at its own size; other pictures as decoded.
    const QSize size = decoded->jpeg ? decoded->fullSize : decoded->image.size();
    const PicturePlacement p =
        placePicture(request, printableWidth, printableHeight, size.width(), size.height());
    if (p.width <= 0 || p.height <= 0)
        return std::nullopt;
    const WideRect place{p.x, p.y, p.width, p.height};
    if (!page.admits(place)) {
        OverlayRefused();
        return std::nullopt;
    }
    PageImage image{std::make_shared<const QImage>(std::move(decoded->image)), {}};
    if (decoded->jpeg)
        image.jpeg = std::move(decoded->bytes);
    return PlacedPicture{place, std::move(image)};
}

void TPrnDos::DrawBand()
{
    // The text background across the widest line of the job, where one is set (white: none).
    if (m_bBoxFillPending || m_clBack == clWhite || !HasPage())
        return;
    const PageRect band =
        m_bPdf ? PageRect{m_fX, m_fY, m_fWidestLine, m_fLineHeight}
               : PageRect{double(m_iX), double(m_iY), double(m_iWidestLine), double(m_iLineHeight)};
    PageSurface()->fillRect(band, m_clBack);
}

void TPrnDos::DrawFaxCover(const std::filesystem::path& coverFile)
{
    // The cover goes in front of the recorded pages: the printer target with a page list only.
    if (coverFile.empty() || m_bPdf || !m_lPages)
        return;
    FaxCoverTarget target;
    target.pageWidth = m_Printer->pageWidth();
    target.pageHeight = m_Printer->pageHeight();
    target.dpiX = m_iDpiX;
    target.dpiY = m_iDpiY;
    target.margin = m_iMargin;
    target.landscape = m_bLandscape;
    const std::time_t now = std::chrono::system_clock::to_time_t(m_host.clock.now());
    std::tm local{};
    localtime_r(&now, &local);
    addFaxCoverPage(*m_lPages, target,
                    resolveCaseInsensitive(m_host.paths.programHome() / "FaxCover.ini"), coverFile,
                    m_asFontName, local, m_host.screenDpi);
    m_iPrintableWidth = target.pageWidth - 2 * m_iMargin;
    m_iPrintableHeight = target.pageHeight - 2 * m_iMargin;
}

} // namespace spoolar
