// Engine object and job lifecycle: construction, RunJob, page and line changes.
#include "engine/PrnDos.h"

#include "engine/JobLineReader.h"
#include "engine/PdfError.h"
#include "platform/CodePage.h"
#include "platform/PrinterDevice.h"
#include "platform/Prompts.h"
#include "platform/Spooler.h"
#include "platform/WinPath.h"

#include <stdexcept>

namespace spoolar {

namespace {
// Builds a sample of 4 copies of one 72-byte block, 288 bytes in all: 26 upper-case and 26
// lower-case letters, 6 accented vowels, the euro, @#, §, and the 10 digits, written as single
// bytes of an ANSI code page.
std::string makeSample()
{
    std::string block;
    for (char c = 'A'; c <= 'Z'; ++c)
        block += c;
    for (char c = 'a'; c <= 'z'; ++c)
        block += c;
    block += "\xE0\xE8\xE9\xEC\xF2\xF9"; // à è é ì ò ù
    block += '\x80';                     // €
    block += "@#";
    block += '\xA7'; // §
    block += "0123456789";
    std::string sample;
    for (int i = 0; i < 4; ++i)
        sample += block;
    return sample;
}

} // namespace

TPrnDos::TPrnDos(const EngineHost& host, TPrnDosOptions options) : m_host(host)
{
    m_asSample = makeSample();
    m_bPdf = options.target == EngineTarget::Pdf;
    m_iPdfType = options.pdfType;
    m_pSettings = options.fontPercent;
    m_iLeftOffset = options.leftOffset;
    // A float copy of the left offset, for the PDF coordinates.
    m_fLeftOffset = static_cast<float>(options.leftOffset);
    m_asFontName = std::move(options.fontName);
    m_asTitle = std::move(options.title);
    m_bLandscape = options.orientation == Orientation::Landscape;
    TPageList* pages = options.pages;

    // Control codes come from the host's file when one is given, otherwise from the search path.
    LoadControlCodes();

    m_Printer = host.printer;
    // A printer is looked up only for the printing target; a PrinterError there falls through to
    // the virtual printer.
    if (!m_Printer && host.printers && !m_bPdf) {
        try {
            m_Printer = &host.printers->device();
        } catch (const PrinterError&) {
            m_Printer = nullptr;
        }
    }
    if (!m_Printer && !m_bPdf) {
        // No printer at all: lay the pages out for the virtual A4 printer of 600 dpi.
        m_ownPrinter = std::make_unique<VirtualPrinter>();
        m_Printer = m_ownPrinter.get();
    }
    // On the PDF target m_Printer is set only when the host passed a printer.
    if (m_Printer)
        m_Printer->setTitle(m_asTitle);

    MeasurePitches();

    if (!m_bPdf) {
        m_Printer->setOrientation(m_bLandscape ? Orientation::Landscape : Orientation::Portrait);
        m_lPages = pages;
        // The first page canvas: it is appended to the page list when there is one, otherwise it
        // becomes m_Metafile.
        NewPageCanvas(false);
        m_iX = m_iMargin + m_iLeftOffset;
        m_iY = m_iMargin;
        ApplyFont();
    }
}

// The canvas draws into the metafile, so it is released before the metafile.
TPrnDos::~TPrnDos()
{
    AbandonDocument();
    m_Canvas.reset();
    m_Metafile.reset();
}

void TPrnDos::LoadControlCodes()
{
    m_Codes = m_host.controlCodesFile ? ControlCodes::fromFile(*m_host.controlCodesFile)
                                      : ControlCodes::fromSearchPath();
}

bool TPrnDos::RunJob(const std::filesystem::path& jobFile, const std::filesystem::path& coverFile)
{
    // The job is read line by line as it is interpreted, never held whole.
    std::optional<JobLineReader> lines = JobLineReader::open(jobFile);
    if (!lines)
        return false;
    m_jobFile = jobFile;

    // However the job ends short of its end — an error, a job that cannot be read to its end —
    // its document is abandoned: no output.
    DocumentGuard job([this] { AbandonDocument(); });
    if (!BeginDocument())
        return false;
    // atEnd() lets the interpreter know it is handling the job's last line.
    while (const std::optional<std::string_view> line = lines->next()) {
        InterpretLine(*line, lines->atEnd());
        EndOfLine();
        if (m_host.progress)
            m_host.progress->working();
    }
    // A read error returns without EndDocument; the guard then abandons the document.
    if (lines->failed())
        return false;
    FinishPage();
    EndDocument();
    // The fax cover is drawn only for the printing target, after the job's own document has ended.
    if (!m_bPdf)
        DrawFaxCover(coverFile);
    job.dismiss();
    return true;
}

bool TPrnDos::BeginDocument()
{
    if (m_bPdf)
        return StartPdfJob();
    // With a page list the pages are only collected, so no printer document is begun.
    if (!m_lPages)
        m_printerDocument = DocumentGuard::begin(*m_Printer);
    m_bDocStarted = true;
    return true;
}

void TPrnDos::EndDocument()
{
    if (m_bPdf) {
        SavePdfJob();
        return;
    }
    FreeCanvas();
    // Sends the last page and ends the printer document; dismissing the guard keeps
    // AbandonDocument from cancelling the finished job.
    if (!m_lPages) {
        m_Printer->drawPage(*m_Metafile);
        m_Metafile.reset();
        m_Printer->endDoc();
        m_printerDocument.dismiss();
    }
}

void TPrnDos::AbandonDocument()
{
    // Page, font and mask cache refer to the aborted PDF document, so they are all dropped with
    // it.
    m_printerDocument.abandon();
    m_pdf.abortDoc();
    m_pdfPage = nullptr;
    m_pdfFont = nullptr;
    m_pdfMasks.clear();
}

void TPrnDos::EndOfLine()
{
    // A tall style that was set for one line only ends with that line.
    if (m_bTallLine)
        m_bTall = false;
    // PDF y grows upwards and printer y downwards: with a line height of 100, m_fY goes from 6000
    // to 5900, while m_iY goes from 200 to 300.
    if (m_bPdf) {
        m_fX = m_fMargin + m_fLeftOffset;
        m_fY = m_fY - m_fLineHeight;
        m_bPagePenMoved = true;
    } else {
        m_iX = m_iMargin + m_iLeftOffset;
        m_iY = m_iY + m_iLineHeight;
    }
    m_iRow += 1;
    m_iMaxCols = std::max(m_iMaxCols, m_iCol);
    m_iCol = 0;
}

void TPrnDos::NewPage()
{
    // The first call only marks the document as started; each later call first finishes the page
    // before it.
    if (m_bDocStarted)
        FinishPage();
    else
        m_bDocStarted = true;

    if (m_bPdf) {
        // Closes the old page's open text object before a new page takes its place.
        if (m_pdfPage)
            m_pdfState.endText(m_pdfPage);
        m_pdfPage = m_pdf.newPage();
        m_pdfState.reset();
        HPDF_Page_SetSize(m_pdfPage, HPDF_PAGE_SIZE_A4,
                          m_bLandscape ? HPDF_PAGE_LANDSCAPE : HPDF_PAGE_PORTRAIT);
        // 8.333333 is 600/72, so points become 1/600 inch: an A4 portrait height of 842 points
        // gives about 7016.7 units, less a margin at top and bottom.
        m_fPrintableHeight = HPDF_Page_GetHeight(m_pdfPage) * 8.333333f - 2 * m_fMargin;
        m_fPrintableWidth = HPDF_Page_GetWidth(m_pdfPage) * 8.333333f - 2 * m_fMargin;
        m_pdfState.fill(m_pdfPage, m_clFont);
        m_bPagePenMoved = false;
        ApplyFont();
        // The pen starts one line height below the top of the printable area.
        m_fY = m_fPrintableHeight + m_fMargin - m_fLineHeight;
        m_fX = m_fMargin + m_fLeftOffset;
        return;
    }

    m_iY = m_iMargin;
    m_iX = m_iMargin + m_iLeftOffset;
    FreeCanvas();
    if (!m_lPages) {
        // When printing directly, the finished page goes to the printer and a new printer page
        // begins; with a page list it stays in the list.
        m_Printer->drawPage(*m_Metafile);
        m_Metafile.reset();
        m_Printer->newPage();
    }
    NewPageCanvas(false);
    ApplyFont();
}

void TPrnDos::FinishPage()
{
    // The letterhead and box drawing change the style, so the job's style is saved here and
    // restored afterwards.
    const StyleFlags saved = CurrentStyle();
    if (m_bHeaderOn)
        DrawLetterhead();
    m_bRedraw = true;
    DrawBoxLines();
    FillBoxes();
    SetStyle(saved);
    ApplyFont();
    // Box corners belong to one page and are not carried over to the next.
    m_lTopLeft.clear();
    m_lBottomRight.clear();
    m_bRedraw = false;
    if (m_host.progress)
        m_host.progress->pageEnded();
}

StyleFlags TPrnDos::CurrentStyle() const
{
    StyleFlags s;
    s.bold = m_bBold;
    s.condensed = m_bCondensed;
    s.elite = m_bElite;
    s.doubleWidth = m_bDoubleWidth;
    s.italic = m_bItalic;
    s.pica = m_bPica;
    s.subscript = m_bSubscript;
    s.superscript = m_bSuperscript;
    s.tall = m_bTall;
    return s;
}

void TPrnDos::SetStyle(const StyleFlags& s)
{
    m_bBold = s.bold;
    m_bCondensed = s.condensed;
    m_bElite = s.elite;
    m_bDoubleWidth = s.doubleWidth;
    m_bItalic = s.italic;
    m_bPica = s.pica;
    m_bSubscript = s.subscript;
    m_bSuperscript = s.superscript;
    m_bTall = s.tall;
}

TMetafileCanvas* TPrnDos::NewPageCanvas(bool insertFirst)
{
    auto page = std::make_unique<TMetafile>(m_Printer->pageWidth(), m_Printer->pageHeight(),
                                            m_iDpiX, m_iDpiY);
    TMetafile* target = page.get();
    if (m_lPages) {
        // insertFirst puts the new page in front of every page already in the list.
        if (insertFirst)
            m_lPages->insert(m_lPages->begin(), std::move(page));
        else
            m_lPages->push_back(std::move(page));
    } else {
        m_Metafile = std::move(page);
    }
    m_Canvas = std::make_unique<TMetafileCanvas>(*target);
    m_Canvas->setBrushColour(clWhite);
    m_Canvas->setFontColour(m_clFont);
    // The whole page is first filled white with a white brush, then the brush takes the job's
    // background colour.
    m_Canvas->fillRect(m_Canvas->clipRect());
    target->closeGround();
    // The text background set by the job carries over to the new page, as on the PDF target.
    m_Canvas->setBrushColour(m_clBack);
    m_Canvas->fontRef().family = m_asFontName;
    // Printable area: the printer page less a margin on each side.
    m_iPrintableWidth = m_Printer->pageWidth() - 2 * m_iMargin;
    m_iPrintableHeight = m_Printer->pageHeight() - 2 * m_iMargin;
    return m_Canvas.get();
}

void TPrnDos::FreeCanvas()
{
    m_Canvas.reset();
}

std::filesystem::path TPrnDos::pdfHostPath() const
{
    // Empty when no PDF path is set; otherwise the ANSI path is converted to UTF-8 and mapped to
    // the host's file system.
    if (m_asPdfPath.empty())
        return {};
    return m_host.paths.toHost(ansiToUtf8(m_asPdfPath));
}

} // namespace spoolar
