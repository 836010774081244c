// Box drawing and box fills: box characters become joined lines at the page end, and the runs
// of B commands fill the frame around them.
#include "engine/MetafilePageSurface.h"
#include "engine/PdfPageSurface.h"
#include "engine/PrnDos.h"
#include "platform/SpoolPaths.h"
#include "platform/WinPath.h"

#include <cstdio>

namespace spoolar {

namespace {

// The joined segments of the box characters, in the numbers of the geometry's target.
template <typename T>
std::vector<PageLine> boxLines(const BoxGrid& cells, int rows, int columns,
                               const BoxGeometry<T>& geometry)
{
    // Each segment that traceBoxLines finds arrives through one of two callbacks: a horizontal one
    // with two x values and one y, and a vertical one with one x and two y values. Both become a
    // PageLine in doubles, whatever number type the geometry uses.
    std::vector<PageLine> lines;
    traceBoxLines<T>(
        cells, rows, columns, geometry,
        [&](T x0, T x1, T y) {
            lines.push_back({double(x0), double(y), double(x1), double(y)});
        },
        [&](T x, T y0, T y1) {
            lines.push_back({double(x), double(y0), double(x), double(y1)});
        });
    return lines;
}

} // namespace

bool TPrnDos::HasPage() const
{
    // A page exists on the PDF target once m_pdfPage is set, and on the printer target once a page
    // canvas exists.
    return m_bPdf ? m_pdfPage != nullptr : m_Canvas != nullptr;
}

// Each call builds a new surface over the current page. Callers that draw several things, like
// FillBoxes, keep one surface for all of them.
std::unique_ptr<IPageSurface> TPrnDos::PageSurface()
{
    if (m_bPdf)
        return std::make_unique<PdfPageSurface>(
            m_pdf.doc(), m_pdfPage, m_pdfState, m_pdfMasks,
            [this](const std::string& face, bool bold, bool italic) -> HPDF_Font {
                // The face's family is loaded before it is looked up, so a face that an overlay
                // names for the first time can be found.
                m_pdf.fonts().LoadFamily(m_pdf.doc(), face);
                if (const HPDF_Font font = m_pdf.fonts().GetFont(face, bold, italic))
                    return font;
                // Only when no TrueType font at all could stand for the face: the job's family.
                return m_pdf.fonts().GetFont(m_asFontName, bold, italic);
            });
    return std::make_unique<MetafilePageSurface>(*m_Canvas);
}

// Stores the centre of the current cell as a corner for the box fills. For example, m_iX 1000 with
// a half width of 30 gives x 1030. Characters that open a frame to the right and below go to
// m_lTopLeft, those that close one go to m_lBottomRight, and ┼ goes to both. Any other character
// is not recorded.
void TPrnDos::RecordCorner(std::uint8_t character)
{
    CORNER corner;
    if (m_bPdf) {
        corner.fx = m_fX + m_fHalfCharWidth;
        corner.fy = m_fY + m_fHalfLineHeight;
    } else {
        corner.x = m_iX + m_iHalfCharWidth;
        corner.y = m_iY + m_iHalfLineHeight;
    }
    switch (character) {
    case 0xDA: // ┌
    case 0xC2: // ┬
    case 0xC3: // ├
        m_lTopLeft.push_back(corner);
        break;
    case 0xB4: // ┤
    case 0xC1: // ┴
    case 0xD9: // ┘
        m_lBottomRight.push_back(corner);
        break;
    case 0xC5: // ┼
        m_lTopLeft.push_back(corner);
        m_lBottomRight.push_back(corner);
        break;
    default:
        break;
    }
}

void TPrnDos::StoreCell(std::uint8_t character)
{
    // m_iPitch indexes the four pitch metrics, so it must stay between 0 and 3.
    const PITCHMETRICS& m = m_Metrics[static_cast<std::size_t>(m_iPitch)];
    CELL cell;
    cell.character = character;
    if (m_bPdf) {
        cell.fx = m_fX;
        cell.fy = m_fY;
        cell.fhalf = m.charWidthF / 2;
        // The pen moves on by one character of the current pitch, as if the box character had been
        // printed as text.
        m_fX += m.charWidthF;
        m_bPagePenMoved = true;
    } else {
        cell.x = m_iX;
        cell.y = m_iY;
        cell.half = m.charWidth / 2;
        m_iX += m.charWidth;
    }
    m_Cells.store(m_iRow, m_iCol, cell);
    // The column advances even when the grid refuses the cell, so later cells keep their true
    // columns.
    m_iCol += 1;
}

void TPrnDos::DrawBoxLines()
{
    // Box characters on a line that a form feed interrupted belong to this page too.
    if (m_iCol > 0) {
        // The row count and widest column decide how much of the grid BoxLinesPrinter and
        // BoxLinesPdf trace.
        m_iMaxCols = std::max(m_iMaxCols, m_iCol);
        m_iRow += 1;
    }
    if (m_host.debugMap)
        WriteDebugMap();
    PageSurface()->strokeLines(m_bPdf ? BoxLinesPdf() : BoxLinesPrinter(), clBlack, 0);
    // The grid and counters are reset so that the next page's box characters start at row 0.
    m_iCol = 0;
    m_iRow = 0;
    m_iMaxCols = 0;
    m_Cells.clear();
}

void TPrnDos::WriteDebugMap()
{
    // The file is opened with "wb", so each page's map replaces the previous one. When the file
    // cannot be opened, nothing is written and drawing goes on.
    std::FILE* out = std::fopen(m_host.paths.toHost(spool::kBoxMapFile).c_str(), "wb");
    if (!out)
        return;
    std::string line;
    for (std::int32_t row = 0; row < m_iRow; ++row) {
        // Cells with no stored character stay as spaces. Columns at or past BoxGrid::kColumns are
        // never looked up.
        line.assign(static_cast<std::size_t>(m_iMaxCols), ' ');
        for (std::int32_t col = 0; col < m_iMaxCols && col < BoxGrid::kColumns; ++col) {
            if (const CELL* cell = m_Cells.at(row, col))
                line[static_cast<std::size_t>(col)] = static_cast<char>(cell->character);
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), out);
    }
    std::fclose(out);
}

std::vector<PageLine> TPrnDos::BoxLinesPrinter() const
{
    // Printer dots, y downwards: rows are counted from the top margin.
    struct Geometry : BoxGeometry<std::int32_t>
    {
        std::int32_t margin, lineHeight, halfLine;
        Geometry(std::int32_t m, std::int32_t l, std::int32_t h)
            : margin(m), lineHeight(l), halfLine(h)
        {
        }
        std::int32_t rowCentre(int row) const override
        {
            // Centre of a row in dots. For example, row 2 with lineHeight 100, margin 50 and
            // halfLine 50 gives 2·100 + 50 + 50 = 300.
            return row * lineHeight + margin + halfLine;
        }
        std::array<std::int32_t, 3> acrossRow(const CELL& c) const override
        {
            // The cell's left edge, centre and right edge, so a horizontal stroke can start or
            // stop at the middle of a corner character.
            return {c.x, c.x + c.half, c.x + 2 * c.half};
        }
        std::int32_t columnX(const CELL& c) const override { return c.x + c.half; }
        std::array<std::int32_t, 3> downColumn(const CELL& c) const override
        {
            return {c.y, c.y + halfLine, c.y + 2 * halfLine};
        }
    } geometry(m_iMargin, m_iLineHeight, m_iHalfLineHeight);

    // Rows and columns are clamped to the grid's size, because the counters can run past it.
    return boxLines<std::int32_t>(m_Cells, std::min(m_iRow, BoxGrid::kRows),
                                  std::min(m_iMaxCols, BoxGrid::kColumns), geometry);
}

std::vector<PageLine> TPrnDos::BoxLinesPdf() const
{
    // PDF units, y upwards: rows are counted down from the top of the printable area, and a
    // cell's y is the bottom of its line.
    struct Geometry : BoxGeometry<float>
    {
        float top, lineHeight, halfLine;
        Geometry(float t, float l, float h) : top(t), lineHeight(l), halfLine(h) {}
        float rowCentre(int row) const override
        {
            // Example: top 741.67 (printable height 700 + margin 41.67), line height 12 and
            // halfLine 6 give a centre of 735.67 for row 0.
            return top - static_cast<float>(row) * lineHeight - halfLine;
        }
        std::array<float, 3> acrossRow(const CELL& c) const override
        {
            return {c.fx, c.fx + c.fhalf, c.fx + 2 * c.fhalf};
        }
        float columnX(const CELL& c) const override { return c.fx + c.fhalf; }
        std::array<float, 3> downColumn(const CELL& c) const override
        {
            // Since y grows upwards, the top of the line (fy + 2·halfLine) comes first. This keeps
            // the triple in the same top-to-bottom order as the printer geometry.
            return {c.fy + 2 * halfLine, c.fy + halfLine, c.fy};
        }
    } geometry(m_fPrintableHeight + m_fMargin, m_fLineHeight, m_fHalfLineHeight);

    return boxLines<float>(m_Cells, std::min(m_iRow, BoxGrid::kRows),
                           std::min(m_iMaxCols, BoxGrid::kColumns), geometry);
}

bool TPrnDos::FindBoxPrinter(std::int32_t left, std::int32_t top, IntRect& box) const
{
    const CORNER* topLeft = nullptr;
    // The latest recorded corner above and left of the run is taken; the search runs backwards.
    // The bottom-right corner is the earliest one recorded below and right of the run. Both
    // comparisons are strict.
    for (auto it = m_lTopLeft.rbegin(); it != m_lTopLeft.rend(); ++it) {
        if (it->y < top && it->x < left) {
            topLeft = &*it;
            break;
        }
    }
    const CORNER* bottomRight = nullptr;
    for (const CORNER& c : m_lBottomRight) {
        if (c.y > top && c.x > left) {
            bottomRight = &c;
            break;
        }
    }
    if (!topLeft || !bottomRight)
        return false;
    // Corners are cell centres. The +1 makes the rectangle include the bottom-right corner's dot.
    // For example, (100,200) and (900,500) give {100,200,901,501}.
    box = {topLeft->x, topLeft->y, bottomRight->x + 1, bottomRight->y + 1};
    return true;
}

bool TPrnDos::FindBoxPdf(float left, float top, FloatRect& box) const
{
    const CORNER* topLeft = nullptr;
    for (auto it = m_lTopLeft.rbegin(); it != m_lTopLeft.rend(); ++it) {
        // On a PDF page y grows upwards, so "above the run" means a larger fy.
        if (it->fy > top && it->fx < left) {
            topLeft = &*it;
            break;
        }
    }
    const CORNER* bottomRight = nullptr;
    for (const CORNER& c : m_lBottomRight) {
        if (c.fy < top && c.fx > left) {
            bottomRight = &c;
            break;
        }
    }
    if (!topLeft || !bottomRight)
        return false;
    box = {topLeft->fx, bottomRight->fy, bottomRight->fx, topLeft->fy};
    return true;
}

void TPrnDos::FillBoxes()
{
    const TColor savedBack = m_clBack;
    const TColor savedFont = m_clFont;
    // The canvas colours exist only on the printer target. Elsewhere these defaults are restored
    // to nothing.
    const TColor savedBrush = m_Canvas ? m_Canvas->brushColour() : clWhite;
    const TColor savedFontColour = m_Canvas ? m_Canvas->fontColour() : clBlack;

    const std::unique_ptr<IPageSurface> surface = PageSurface();
    while (!m_lBoxes.empty()) {
        // q is copied because the front element is erased before q is drawn.
        const BOXES q = m_lBoxes.front();
        bool found = false;
        IntRect box;
        FloatRect fbox;
        if (m_bPdf) {
            found = FindBoxPdf(q.frect.left, q.frect.top, fbox);
        } else {
            found = FindBoxPrinter(q.rect.left, q.rect.top, box);
        }
        // A run with no enclosing frame is discarded without drawing.
        if (!found) {
            m_lBoxes.erase(m_lBoxes.begin());
            continue;
        }
        // The fill is the frame's background: it goes beneath everything on the page, so
        // plain text printed inside the frame earlier stays readable.
        surface->fillFrameBeneath(
            m_bPdf
                ? PageRect{fbox.left, fbox.bottom, fbox.right - fbox.left, fbox.top - fbox.bottom}
                : PageRect{double(box.left), double(box.top), double(box.right - box.left),
                           double(box.bottom - box.top)},
            q.backColour);

        // q comes first among the runs drawn in this frame; a run that sticks out of the frame
        // is dropped, and the frame is filled once.
        m_lBoxes.erase(m_lBoxes.begin());
        auto drawIfInside = [&](const BOXES& r) {
            // The test is strict, so a run touching a frame edge counts as outside.
            const bool inside = m_bPdf
                                    ? (r.frect.left > fbox.left && r.frect.bottom > fbox.bottom &&
                                       r.frect.right < fbox.right && r.frect.top < fbox.top)
                                    : (r.rect.left > box.left && r.rect.top > box.top &&
                                       r.rect.right < box.right && r.rect.bottom < box.bottom);
            if (!inside)
                return false;
            // Each stored run carries its own colours and style. They are set before drawing, and
            // ApplyFont picks up the restored style flags.
            m_clBack = r.backColour;
            m_clFont = r.fontColour;
            if (m_Canvas) {
                m_Canvas->setBrushColour(r.backColour);
                m_Canvas->setFontColour(r.fontColour);
            }
            SetStyle(r.style);
            ApplyFont();
            // The run is drawn at its stored position, on whichever target is active.
            m_iX = r.x;
            m_iY = r.y;
            m_fX = r.fx;
            m_fY = r.fy;
            DrawRun(r.text, false);
            return true;
        };
        drawIfInside(q);
        // Every other pending run inside the same frame is drawn now and removed, so each frame is
        // filled only once.
        for (auto it = m_lBoxes.begin(); it != m_lBoxes.end();) {
            if (drawIfInside(*it))
                it = m_lBoxes.erase(it);
            else
                ++it;
        }
    }

    // Called once, after all frames have been filled.
    surface->finishBeneath();

    // The colours in force before the fills are restored, so the next page starts with them.
    m_clBack = savedBack;
    m_clFont = savedFont;
    if (m_Canvas) {
        m_Canvas->setBrushColour(savedBrush);
        m_Canvas->setFontColour(savedFontColour);
    }
}

} // namespace spoolar
