// ESC/P jobs: the interpreter of engine/escp draws through a canvas that puts its text, lines,
// box characters and bit images on the engine's two targets (PDF document, recorded pages).
#include "engine/BoxGrid.h"
#include "engine/PrnDos.h"
#include "engine/escp/EscpInterpreter.h"
#include "platform/CodePage.h"
#include "platform/PrinterDevice.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace spoolar {

namespace {
using escp::kUnitsPerInch;

// The CP1252 byte of each Unicode character the engine's fonts encode; others become '?'.
const std::unordered_map<char16_t, char>& ansiTable()
{
    static const std::unordered_map<char16_t, char> table = [] {
        std::unordered_map<char16_t, char> t;
        for (int b = 0x20; b < 0x100; ++b) {
            const char byte = static_cast<char>(b);
            const QString s = ansiToQString(std::string_view(&byte, 1));
            if (s.size() == 1)
                t.emplace(s.at(0).unicode(), byte);
        }
        return t;
    }();
    return table;
}

std::string toAnsi(std::u16string_view text)
{
    const auto& table = ansiTable();
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        const auto it = table.find(c);
        out += it == table.end() ? '?' : it->second;
    }
    return out;
}

TColor fromRgb(std::uint32_t rgb)
{
    // TColor keeps red in the low byte.
    return static_cast<TColor>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

// Row centres and cell edges of the box characters of a page, in interpreter units. The
// cells keep their left edge, half width and line top in x, half and y, and the height of
// their line in fy.
struct EscpBoxGeometry : BoxGeometry<int>
{
    std::vector<std::pair<int, int>> rows; // top and height of each printed line
    int rowCentre(int row) const override
    {
        const auto& r = rows[static_cast<std::size_t>(row)];
        return r.first + r.second / 2;
    }
    std::array<int, 3> acrossRow(const CELL& c) const override
    {
        return {c.x, c.x + c.half, c.x + 2 * c.half};
    }
    int columnX(const CELL& c) const override { return c.x + c.half; }
    std::array<int, 3> downColumn(const CELL& c) const override
    {
        const int h = static_cast<int>(c.fy);
        return {c.y, c.y + h / 2, c.y + h};
    }
};
} // namespace

// Draws what the ESC/P interpreter produces on the engine's current target.
class EscpEngineCanvas final : public escp::Canvas
{
public:
    explicit EscpEngineCanvas(TPrnDos& engine) : m_e(engine) {}

    void beginPage(int width, int height) override
    {
        if (m_e.m_host.progress)
            m_e.m_host.progress->working();
        m_pageHeight = height;
        m_boxes.clear();
        m_geometry.rows.clear();
        m_boxRows = 0;
        m_boxColumns = 0;
        if (m_e.m_bPdf)
            beginPdfPage(width, height);
        else
            beginPrinterPage();
        m_firstPage = false;
    }

    void endPage() override
    {
        drawBoxLines();
        // The PDF page is closed when the next one begins, or by the end of the job.
        if (m_e.m_bPdf)
            m_e.m_pdfState.endText(m_e.m_pdfPage);
        if (m_e.m_host.progress)
            m_e.m_host.progress->pageEnded();
    }

    void text(const escp::TextRun& run) override
    {
        if (m_e.m_bPdf)
            pdfText(run);
        else
            printerText(run);
    }

    int measure(std::u16string_view text, const escp::TextStyle& style) override
    {
        const std::string ansi = toAnsi(text);
        if (m_e.m_bPdf) {
            const HPDF_Font font = pdfFont(style);
            if (!font)
                return style.pointSize * 6 / 10 * static_cast<int>(text.size());
            const HPDF_TextWidth w =
                HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(ansi.data()),
                                    static_cast<HPDF_UINT>(ansi.size()));
            return static_cast<int>(std::lround(static_cast<double>(w.width) * style.pointSize /
                                                1000.0 * style.widthScale));
        }
        LogFont font = printerFont(style);
        font.width = 0;
        const int dots = measureTextWidth(font, ansi) * style.widthScale;
        return static_cast<int>(static_cast<std::int64_t>(dots) * kUnitsPerInch / m_e.m_iDpiX);
    }

    void line(int x0, int y0, int x1, int y1, int thickness, std::uint32_t rgb) override
    {
        const double width = m_e.m_bPdf ? pdfUnits(thickness) : dotsY(thickness);
        m_e.PageSurface()->strokeLines({pageLine(x0, y0, x1, y1)}, fromRgb(rgb),
                                       std::max(width, 0.0));
    }

    void image(const escp::BitImage& image) override
    {
        if (image.width <= 0 || image.height <= 0)
            return;
        const int right = image.x + image.width * image.dotWidth;
        const int bottom = image.top + image.height * image.dotHeight;
        m_e.PageSurface()->drawDots(pageRect(image.x, image.top, right, bottom),
                                    PageDots{image.width, image.height, image.rows},
                                    fromRgb(image.rgb));
    }

    void boxCharacter(const escp::BoxCell& cell) override
    {
        if (cell.row < 0 || cell.row >= BoxGrid::kRows || cell.column < 0 ||
            cell.column >= BoxGrid::kColumns)
            return;
        CELL c;
        c.character = cell.code;
        c.x = cell.x;
        c.half = cell.width / 2;
        c.y = cell.top;
        c.fy = static_cast<float>(cell.lineHeight);
        if (!m_boxes.store(cell.row, cell.column, c))
            return;
        auto& rows = m_geometry.rows;
        if (rows.size() <= static_cast<std::size_t>(cell.row))
            rows.resize(static_cast<std::size_t>(cell.row) + 1, {cell.top, cell.lineHeight});
        rows[static_cast<std::size_t>(cell.row)] = {cell.top, cell.lineHeight};
        m_boxRows = std::max(m_boxRows, cell.row + 1);
        m_boxColumns = std::max(m_boxColumns, cell.column + 1);
    }

private:
    // Interpreter units in the numbers of the engine's target: printer dots from the top of
    // the page, or 1/600 inch from its bottom on a PDF page.
    PageLine pageLine(int x0, int y0, int x1, int y1) const
    {
        if (m_e.m_bPdf)
            return {pdfUnits(x0), pdfY(y0), pdfUnits(x1), pdfY(y1)};
        return {double(dotsX(x0)), double(dotsY(y0)), double(dotsX(x1)), double(dotsY(y1))};
    }
    PageRect pageRect(int left, int top, int right, int bottom) const
    {
        if (m_e.m_bPdf)
            return {pdfUnits(left), pdfY(bottom), pdfUnits(right - left), pdfUnits(bottom - top)};
        return {double(dotsX(left)), double(dotsY(top)), double(dotsX(right) - dotsX(left)),
                double(dotsY(bottom) - dotsY(top))};
    }

    // --- PDF target ---
    static float pdfUnits(int units) { return static_cast<float>(units) * 600.0f / kUnitsPerInch; }
    float pdfY(int y) const { return pdfUnits(m_pageHeight - y); }

    void beginPdfPage(int width, int height)
    {
        // The job's first page is the one the PDF job started with.
        if (!m_firstPage) {
            m_e.m_pdfState.endText(m_e.m_pdfPage);
            m_e.m_pdfPage = m_e.m_pdf.newPage();
            m_e.m_pdfState.reset();
        }
        HPDF_Page_SetWidth(m_e.m_pdfPage, static_cast<float>(width) * 72.0f / kUnitsPerInch);
        HPDF_Page_SetHeight(m_e.m_pdfPage, static_cast<float>(height) * 72.0f / kUnitsPerInch);
        m_charSpace = 0;
    }

    HPDF_Font pdfFont(const escp::TextStyle& style)
    {
        std::string family = m_e.m_asFontName;
        if (style.face == escp::Typeface::Serif)
            family = "Times New Roman";
        else if (style.face == escp::Typeface::Sans)
            family = "Arial";
        if (family != m_e.m_asFontName && m_loadedFamilies.insert({family, true}).second)
            m_e.m_pdf.fonts().LoadFamily(m_e.m_pdf.doc(), family);
        HPDF_Font font = m_e.m_pdf.fonts().GetFont(family, style.bold, style.italic);
        if (!font)
            font = m_e.m_pdf.fonts().GetFont(m_e.m_asFontName, style.bold, style.italic);
        return font;
    }

    void pdfText(const escp::TextRun& run)
    {
        const escp::TextStyle& style = run.style;
        const HPDF_Font font = pdfFont(style);
        if (!font)
            return;
        const std::string ansi = toAnsi(run.text);
        const float em = pdfUnits(style.pointSize);
        const float scriptScale = style.script == escp::Script::Normal ? 1.0f : 0.66f;
        float size = em;
        float hScale = static_cast<float>(style.widthScale);
        float charSpace = 0;
        const bool mono = style.face == escp::Typeface::Mono;
        const float advance = pdfUnits(style.advance) / static_cast<float>(style.widthScale);
        if (style.advance > 0 && mono) {
            // Each character takes exactly the pitch: the font size whose advance is the
            // pitch when it is near the nominal size, else the nominal size squeezed (narrow
            // pitches) or spaced out (wide ones).
            const HPDF_INT glyph = HPDF_Font_GetUnicodeWidth(font, 'W');
            const float byWidth = glyph > 0 ? advance * 1000.0f / static_cast<float>(glyph) : em;
            if (byWidth > em * 1.2f)
                charSpace = advance - static_cast<float>(glyph) * em / 1000.0f;
            else if (byWidth >= em * 0.8f)
                size = byWidth;
            else
                hScale *= byWidth / em;
        }
        const float vScale = static_cast<float>(style.heightScale) * scriptScale;
        float baseline = pdfUnits(run.top) + size * 0.8f * static_cast<float>(style.heightScale);
        if (style.script == escp::Script::Super)
            baseline -= em * 0.3f;
        else if (style.script == escp::Script::Sub)
            baseline += em * 0.1f;
        const float x = pdfUnits(run.x);
        const float y = pdfUnits(m_pageHeight) - baseline;

        m_e.m_pdfState.setFont(m_e.m_pdfPage, font, size);
        m_e.m_pdfState.fill(m_e.m_pdfPage, fromRgb(style.rgb));
        if (style.advance > 0 && !mono && !ansi.empty()) {
            // A proportional face at a fixed pitch: the run is scaled across so that it
            // starts and ends where its cells do, and stays one word for text extraction.
            const HPDF_TextWidth natural =
                HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(ansi.data()),
                                    static_cast<HPDF_UINT>(ansi.size()));
            const float naturalWidth = static_cast<float>(natural.width) * size / 1000.0f;
            const float cells = pdfUnits(style.advance) * static_cast<float>(ansi.size());
            if (naturalWidth > 0)
                hScale =
                    std::min(cells / naturalWidth, 2.5f * static_cast<float>(style.widthScale));
            setCharSpace(0);
            m_e.m_pdfState.showText(m_e.m_pdfPage, hScale, vScale, x, y, ansi.c_str());
            return;
        }
        // Character spacing is in text space: the text matrix scales it.
        setCharSpace(charSpace);
        m_e.m_pdfState.showText(m_e.m_pdfPage, hScale, vScale, x, y, ansi.c_str());
    }

    void setCharSpace(float value)
    {
        if (value == m_charSpace)
            return;
        HPDF_Page_SetCharSpace(m_e.m_pdfPage, value);
        m_charSpace = value;
    }

    // --- Printer target ---
    int dotsX(int units) const
    {
        return static_cast<int>(static_cast<std::int64_t>(units) * m_e.m_iDpiX / kUnitsPerInch);
    }
    int dotsY(int units) const
    {
        return static_cast<int>(static_cast<std::int64_t>(units) * m_e.m_iDpiY / kUnitsPerInch);
    }

    void beginPrinterPage()
    {
        // The engine opened the job's first page already.
        if (m_firstPage && m_e.m_Canvas)
            return;
        m_e.FreeCanvas();
        if (!m_e.m_lPages && m_e.m_Metafile) {
            m_e.m_Printer->drawPage(*m_e.m_Metafile);
            m_e.m_Metafile.reset();
            m_e.m_Printer->newPage();
        }
        m_e.NewPageCanvas(false);
    }

    LogFont printerFont(const escp::TextStyle& style) const
    {
        LogFont font;
        font.family = style.face == escp::Typeface::Serif  ? "Times New Roman"
                      : style.face == escp::Typeface::Sans ? "Arial"
                                                           : m_e.m_asFontName;
        const int scriptScale = style.script == escp::Script::Normal ? 100 : 66;
        font.height = -dotsY(style.pointSize) * style.heightScale * scriptScale / 100;
        font.bold = style.bold;
        font.italic = style.italic;
        return font;
    }

    void printerText(const escp::TextRun& run)
    {
        const escp::TextStyle& style = run.style;
        LogFont font = printerFont(style);
        const std::string ansi = toAnsi(run.text);
        int top = dotsY(run.top);
        if (style.script == escp::Script::Sub)
            top += dotsY(style.pointSize) / 3;
        TMetafileCanvas& canvas = *m_e.m_Canvas;
        canvas.setFontColour(fromRgb(style.rgb));
        if (style.advance > 0) {
            const bool mono = style.face == escp::Typeface::Mono;
            if (mono) {
                font.width = dotsX(style.advance);
                canvas.setFont(font);
                canvas.textOut(dotsX(run.x), top, ansi);
                return;
            }
            // A proportional face at a fixed pitch: the run stretched across its cells. The
            // stretch is linear in the requested average width, so one measurement finds it.
            font.width = 1000;
            const int probe = measureTextWidth(font, ansi);
            const std::int64_t cells = static_cast<std::int64_t>(dotsX(style.advance)) *
                                       static_cast<std::int64_t>(ansi.size());
            font.width =
                probe > 0
                    ? static_cast<int>(std::clamp<std::int64_t>(1000 * cells / probe, 1, 1000000))
                    : 0;
            canvas.setFont(font);
            canvas.textOut(dotsX(run.x), top, ansi);
            return;
        }
        if (style.widthScale > 1) {
            LogFont natural = font;
            const int w = measureTextWidth(natural, "W");
            font.width = w * style.widthScale;
        }
        canvas.setFont(font);
        canvas.textOut(dotsX(run.x), top, ansi);
    }

    // --- Box characters: joined into lines at the end of the page, as the engine does ---
    void drawBoxLines()
    {
        if (m_boxRows == 0)
            return;
        std::vector<PageLine> lines;
        traceBoxLines<int>(
            m_boxes, m_boxRows, m_boxColumns, m_geometry,
            [&](int x0, int x1, int y) { lines.push_back(pageLine(x0, y, x1, y)); },
            [&](int x, int y0, int y1) { lines.push_back(pageLine(x, y0, x, y1)); });
        m_e.PageSurface()->strokeLines(lines, clBlack, 0);
        m_boxes.clear();
        m_boxRows = 0;
        m_boxColumns = 0;
    }

    TPrnDos& m_e;
    int m_pageHeight = 0;
    bool m_firstPage = true;
    float m_charSpace = 0;
    BoxGrid m_boxes;
    EscpBoxGeometry m_geometry;
    int m_boxRows = 0;
    int m_boxColumns = 0;
    std::map<std::string, bool> m_loadedFamilies;
};

bool TPrnDos::RunEscpJob(std::string_view job, const escp::Options& options)
{
    DocumentGuard document([this] { AbandonDocument(); });
    if (!BeginDocument())
        return false;
    if (m_bPdf) {
        // ToUnicode maps for every font, the one the first page took already included.
        m_pdf.conformance().mapTextToUnicode();
        m_pdf.conformance().registerFont(m_pdf.fonts().GetFont(m_asFontName, false, false));
    }
    EscpEngineCanvas canvas(*this);
    for (int copy = 0; copy < std::max(1, options.copies); ++copy) {
        escp::Interpreter interpreter(canvas, options);
        interpreter.run(job);
    }
    EndDocument();
    document.dismiss();
    return true;
}

} // namespace spoolar
