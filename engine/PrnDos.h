#pragma once
#include "engine/BoxGrid.h"
#include "engine/ControlCodes.h"
#include "engine/EngineHost.h"
#include "engine/FontPercent.h"
#include "engine/PdfConformance.h"
#include "engine/PdfFonts.h"
#include "engine/PdfJobDocument.h"
#include "engine/PdfPageState.h"
#include "engine/PdfPageSurface.h"
#include "overlays/BarcodeKinds.h"
#include "overlays/LetterheadPainter.h"
#include "overlays/OverlayBounds.h"
#include "overlays/PictureCommand.h"
#include "platform/Colour.h"
#include "platform/DocumentGuard.h"
#include "platform/Metafile.h"
#include "platform/PageSurface.h"
#include "platform/PrinterDevice.h"

#include <hpdf.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace spoolar {

namespace escp {
struct Options;
}

// The recorded pages of a job, for the preview: one metafile per page, owned by the list.
using TPageList = std::vector<std::unique_ptr<TMetafile>>;

// Geometry of one pitch. The printer target fills the dot fields, the PDF target the float
// fields; both fill the line and column counts.
struct PITCHMETRICS
{
    std::int32_t fontHeight = 0; // printer: negative character height
    std::int32_t textHeight = 0; // printer: text height = line height
    std::int32_t charWidth = 0;  // printer: width of "W"
    std::int32_t rows = 0;       // lines per portrait page
    std::int32_t cols = 0;       // columns per portrait line
    std::int32_t landRows = 0;   // lines per landscape page
    std::int32_t landCols = 0;   // columns per landscape line
    float lineHeight = 0;        // PDF: stretched line height
    float fontSize = 0;          // PDF: font size
    float lineRaw = 0;           // PDF: unstretched line height
    float charWidthF = 0;        // PDF: character width
    float baseline = 0;          // PDF: baseline offset
};

struct CORNER
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    float fx = 0;
    float fy = 0;
};

// The nine style flags saved around the page end and stored with deferred runs.
struct StyleFlags
{
    bool bold = false, condensed = false, elite = false, doubleWidth = false, italic = false,
         pica = true, subscript = false, superscript = false, tall = false;
};

struct FloatRect
{
    float left = 0, bottom = 0, right = 0, top = 0;
};

// A text run whose frame is to be filled (in-band command B), drawn at the page end.
struct BOXES
{
    std::string text;
    StyleFlags style;
    std::int32_t x = 0, y = 0;
    TColor backColour = clWhite;
    TColor fontColour = clBlack;
    IntRect rect;
    float fx = 0, fy = 0;
    FloatRect frect; // x, y, x + width, y + line height
};

// A picture of a picture command: its place on the page, top-down in the target's units, and
// what the target draws there.
struct PlacedPicture
{
    WideRect place;
    PageImage image;
};

// Where an engine draws a job.
enum class EngineTarget
{
    Printer, // the selected printer (or recorded pages)
    Pdf,     // a PDF document in C:\SPOOL\PDF
};

// How an engine is set up for one job. Fields in the order a designated initialiser names them.
struct TPrnDosOptions
{
    std::string title{}; // ANSI: the printer document's title, the PDF's name
    EngineTarget target = EngineTarget::Printer;
    Orientation orientation = Orientation::Portrait;
    std::string fontName = "Courier New";
    // The [FONT] percentages of the settings; null: neither taller nor slanted characters move.
    const FONTPERCENT* fontPercent = nullptr;
    int pdfType = 0; // item of CBX_PDFType: 0 PDF, 1 PDF/A-1a, 2 PDF/A-1b
    std::int32_t leftOffset = 0;
    // Printer target: the pages are recorded here instead of printed; null prints them.
    TPageList* pages = nullptr;
};

// The print emulation engine: one job of an Epson dot-matrix byte stream becomes pages on the
// printer target (recorded pages) or in a PDF document.
class TPrnDos
{
public:
    TPrnDos(const EngineHost& host, TPrnDosOptions options);
    ~TPrnDos();
    TPrnDos(const TPrnDos&) = delete;
    TPrnDos& operator=(const TPrnDos&) = delete;

    // Renders a text job. A job file that cannot be read produces nothing and returns false.
    bool RunJob(const std::filesystem::path& jobFile, const std::filesystem::path& coverFile = {});

    // Renders an Epson ESC/P job (its bytes) with the printer's own layout instead of the
    // control codes of PRNCONTR.COD. False when the PDF document cannot be created.
    bool RunEscpJob(std::string_view job, const escp::Options& options);

    // Sends a text job to the selected printer as it is (raw), all copies in one document.
    // Sends nothing when the file or the printer cannot be opened. True once the spooler has
    // accepted the document, so the caller keeps the job when it is false.
    bool PassThrough(const std::filesystem::path& jobFile);

    // Writes C:\SPOOL\PRINTERS.LST: the named printers with their line counts per pitch, then
    // the PDF target. Leaves the engine on the PDF target.
    void WritePrinterList();

    // For tests and the tools around the engine.
    const std::array<PITCHMETRICS, 4>& metrics() const { return m_Metrics; }
    // The Windows path of the PDF the last RunJob wrote, empty when none.
    const std::string& pdfWindowsPath() const { return m_asPdfPath; }
    std::filesystem::path pdfHostPath() const;
    bool pdfFailed() const { return m_bPdfFailed; }

    // Line interpreter entry, public so that a single line can be driven by tests and fuzzing.
    void InterpretLine(std::string_view line, bool lastLine);
    void EndOfLine();
    void FinishPage();
    void NewPage();

private:
    friend class TPrnDosTestAccess;
    friend class EscpEngineCanvas; // draws ESC/P jobs on the engine's targets

    // Control-code interpreter.
    void LoadControlCodes();
    int MatchControl(std::string_view line, std::size_t& pos);
    void ApplyInBandCommand(std::string_view command);
    void ApplyControl(int index, bool endsJob);
    static bool IsPrintable(std::uint8_t byte);
    float CentreOffsetPdf(float& widestLine);
    std::int32_t CentreOffsetPrinter(std::int32_t& widestLine);
    double ScanWidestLine();

    // Text layout.
    void MeasurePitches();
    void MeasurePitchesPdf();
    void MeasurePitchesPrinter();
    void ApplyFont();
    void DrawRun(std::string run, bool convert);
    void DrawRunSpecial(const std::string& run, std::int32_t& width, IntRect& textRect,
                        IntRect& lineRect);
    // Clipped text of a run; opaque only when the run has a background (white means none), so
    // a filled frame beneath the text stays visible around it.
    void DrawRunText(const IntRect& rect, std::int32_t x, std::string_view run);
    std::int32_t TallHeight(std::int32_t v) const;
    std::int32_t ItalicShift(std::int32_t v) const;
    StyleFlags CurrentStyle() const;
    void SetStyle(const StyleFlags& style);

    // Printer output.
    TMetafileCanvas* NewPageCanvas(bool insertFirst);
    std::string PrinterListLine(const std::string& comment, const std::string& name,
                                char kind) const;
    void FreeCanvas();

    // PDF output.
    // False when the PDF document cannot be created.
    bool StartPdfJob();
    void SavePdfJob();
    // The output document of one job, on either target: begun, then ended, or abandoned on a
    // failure so that no printer document stays half open and no PDF document is left behind.
    // BeginDocument is false when the PDF document cannot start.
    bool BeginDocument();
    void EndDocument();
    void AbandonDocument();
    void WriteSpoolFileAtomically(const std::filesystem::path& file, std::string_view content);

    // Box drawing and box fills.
    void StoreCell(std::uint8_t character);
    void RecordCorner(std::uint8_t character);
    void DrawBoxLines();
    std::vector<PageLine> BoxLinesPrinter() const;
    std::vector<PageLine> BoxLinesPdf() const;
    void WriteDebugMap();
    bool FindBoxPrinter(std::int32_t left, std::int32_t top, IntRect& box) const;
    bool FindBoxPdf(float left, float top, FloatRect& box) const;
    void FillBoxes();

    // The drawing calls of the current page on the engine's target.
    std::unique_ptr<IPageSurface> PageSurface();
    bool HasPage() const;

    // Overlays: letterhead, barcodes, labels, pictures, bands and the fax cover page.
    void SelectLetterhead(std::string_view name);
    void DrawLetterhead();
    void DrawBarcode(std::string_view parameter);
    void DrawLabel(std::string_view parameter);
    void DrawPicture(std::string_view parameter);
    void DrawBand();
    void DrawFaxCover(const std::filesystem::path& coverFile);
    std::filesystem::path WorkingFolder() const;
    std::int32_t PdfPageHeight() const;
    PageExtent OverlayPage() const;
    // The resolution overlays are made at: the printer's, or 1/600 inch on a PDF page.
    std::int32_t OverlayDpiX() const;
    std::int32_t OverlayDpiY() const;
    // A place measured from the top of the page, as the target's page rectangle.
    PageRect OverlayRect(const WideRect& place) const;
    // The picture of a picture command as each target draws it; nothing when it is left out.
    std::optional<PlacedPicture> PrinterPicture(const PictureRequest& request,
                                                const PageExtent& page);
    std::optional<PlacedPicture> PdfPicture(const PictureRequest& request, const PageExtent& page);
    void PictureUnreadable(const std::filesystem::path& file);
    void OverlayRefused();
    void RestorePdfPageState();

    const EngineHost& m_host;
    ControlCodes m_Codes;

    bool m_bDocStarted = false;
    DocumentGuard m_printerDocument; // the printer's document, begun and not yet ended
    bool m_bBoxFillPending = false;
    bool m_bRedraw = false;
    bool m_bBold = false;
    bool m_bCondensed = false;
    bool m_bElite = false;
    bool m_bDoubleWidth = false;
    bool m_bHeaderOn = false;
    bool m_bHeaderLoaded = false;
    bool m_bItalic = false;
    bool m_bPica = true;
    bool m_bCentred = false;
    bool m_bSubscript = false;
    bool m_bSuperscript = false;
    bool m_bTall = false;
    bool m_bTallLine = false;
    // PDF target: the pen has moved on the current page (a run, a box character or a barcode
    // was placed, or a line ended), so ApplyFont leaves the pen alone.
    bool m_bPagePenMoved = false;

    std::int32_t m_iDpiX = 600;
    std::int32_t m_iDpiY = 600;
    std::int32_t m_iHalfCharWidth = 0;
    std::int32_t m_iHalfLineHeight = 0;
    std::int32_t m_iX = 0;
    std::int32_t m_iMargin = 0;
    std::int32_t m_iLeftOffset = 0;
    std::int32_t m_iLineHeight = 0;
    std::int32_t m_iCharWidth = 0;
    std::int32_t m_iPrintableHeight = 0;
    std::int32_t m_iPrintableWidth = 0;
    std::int32_t m_iPitch = 0;
    std::int32_t m_iY = 0;
    std::int32_t m_iWidestLine = 0;
    TColor m_clFont = clBlack;
    TColor m_clBack = clWhite;
    BoxGrid m_Cells;
    std::filesystem::path m_jobFile; // read again by the centring scan
    bool m_bPdf = false;
    bool m_bPdfFailed = false;
    std::int32_t m_iPdfType = 0;
    std::int32_t m_iCol = 0;
    std::int32_t m_iMaxCols = 0;
    std::int32_t m_iRow = 0;
    float m_fHalfCharWidth = 0;
    float m_fHalfLineHeight = 0;
    float m_fX = 0;
    float m_fLineRaw = 0;
    float m_fLineHeight = 0;
    float m_fBaseline = 0;
    float m_fCharWidth = 0;
    float m_fPrintableHeight = 0;
    float m_fPrintableWidth = 0;
    float m_fMargin = 41.666664f;
    float m_fLeftOffset = 0;
    float m_fY = 0;
    float m_fWidestLine = 0;
    PdfJobDocument m_pdf{m_host};
    HPDF_Page m_pdfPage = nullptr; // the page being drawn, of m_pdf
    HPDF_Font m_pdfFont = nullptr;
    PdfPageState m_pdfState;
    PdfMaskCache m_pdfMasks; // the bit images of the PDF document
    std::string m_asFileHeader;
    std::string m_asFontName;
    std::string m_asTitle;
    std::string m_asSample;
    std::string m_asPdfPath;
    std::array<PITCHMETRICS, 4> m_Metrics{};
    const FONTPERCENT* m_pSettings = nullptr;
    IPrinterDevice* m_Printer = nullptr;
    std::unique_ptr<IPrinterDevice> m_ownPrinter;
    std::unique_ptr<TMetafileCanvas> m_Canvas;
    std::unique_ptr<TMetafile> m_Metafile;
    bool m_bLandscape = false;
    TPageList* m_lPages = nullptr;
    std::vector<BOXES> m_lBoxes;
    std::vector<CORNER> m_lTopLeft;
    std::vector<CORNER> m_lBottomRight;
    std::unique_ptr<LetterheadPainter> m_Header; // and the header pictures of the PDF document
    BarcodeKindCache m_OwnBarcodeKinds;
    std::set<std::filesystem::path> m_unreadablePictures; // told once per job
    DrawnPictureCache m_DrawnPictures;                    // picture commands on the printer target
    bool m_bOverlayRefusalShown = false; // the message of a bounded overlay, once per job
};

} // namespace spoolar
