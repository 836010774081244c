/*
 * Turns the tokens of an ESC/P job into drawing calls on a Canvas. run pulls tokens from
 * EscpParser and sends each to printCharacter, control or command. These update the print state
 * (position m_x/m_y, margins, pitch, style flags, character tables, tabs) and queue Pending items
 * (text runs, box cells, bit images, underline strokes) for the current line in m_line. flushLine
 * hands the queue to the canvas, shifted for centre or right alignment, and every vertical move
 * calls it first so items land at the line and page where they were placed. Pages open lazily
 * through ensurePage and are closed by newPage or at the end of run. All distances are integers in
 * units of which kInch make an inch.
 */
#include "engine/escp/EscpInterpreter.h"

#include "engine/BoxCharacters.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace spoolar::escp {

namespace {
// Each fraction below is kInch divided by a whole number, so it is exact only when kUnitsPerInch
// is a multiple of that divisor; otherwise integer division truncates it.
constexpr int kInch = kUnitsPerInch;
constexpr int k60th = kInch / 60;
constexpr int k72nd = kInch / 72;
constexpr int k120th = kInch / 120;
constexpr int k180th = kInch / 180;
constexpr int k216th = kInch / 216;
constexpr int k360th = kInch / 360;
constexpr int k3600th = kInch / 3600;
// The size used for text and underline placement whenever no ESC X point size is set (m_pointSize
// is 0).
constexpr int kDefaultPointSize = 10 * kInch / 72 + kInch / 144; // 10.5 points

// The control codes by their ASCII values, handled by control() and recognised by printCharacter.
constexpr std::uint8_t NUL = 0x00, BEL = 0x07, BS = 0x08, HT = 0x09, LF = 0x0A, VT = 0x0B,
                       FF = 0x0C, CR = 0x0D, SO = 0x0E, SI = 0x0F, DC2 = 0x12, DC4 = 0x14,
                       CAN = 0x18, DEL = 0x7F;

// The colours of ESC r and of the raster colour command, by number.
constexpr std::uint32_t kColours[7] = {0x000000, 0xFF00FF, 0x00FFFF, 0x8000FF,
                                       0xFFFF00, 0xFF0000, 0x00FF00};

// A count of units as a distance, kept within 100 inches either way so that no sum of
// distances can overflow.
int scaled(std::int64_t count, std::int64_t unit)
{
    // The product is formed in 64 bits before clamping, so a full 16-bit word times a coarse unit
    // cannot overflow int. For example, 65535 steps of 1/60 inch is about 1092 inches, which comes
    // back as 100 inches.
    constexpr std::int64_t kLimit = 100LL * kInch;
    return static_cast<int>(std::clamp(count * unit, -kLimit, kLimit));
}

int byteAt(std::string_view s, std::size_t i)
{
    // A parameter past the end of the string reads as 0, so a short parameter list behaves as if
    // it were padded with zeros.
    return i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0;
}

int wordAt(std::string_view s, std::size_t i)
{
    // The low byte comes first: bytes 0x2C 0x01 give 0x012C = 300.
    return byteAt(s, i) + 256 * byteAt(s, i + 1);
}

int signedWordAt(std::string_view s, std::size_t i)
{
    const int v = wordAt(s, i);
    // The word is read as 16-bit two's complement: 0xFFF6 gives -10, and 0x7FFF stays 32767.
    return v >= 0x8000 ? v - 0x10000 : v;
}

// 1 or '1' switches a style on, 0 or '0' off; anything else leaves it.
void setFlag(bool& flag, int n)
{
    if (n == 0 || n == '0')
        flag = false;
    else if (n == 1 || n == '1')
        flag = true;
}

// The dot geometry that densityOf derives for a bit-image mode: column spacing, dot spacing down
// the column and how many dots a column holds.
struct Density
{
    int dotWidth;  // units per column
    int dotHeight; // units per dot down
    int rows;      // dots per column
};

// Maps the density m of ESC * (and K/L/Y/Z as 0-3) to dot geometry for the model. In 8-dot modes
// the vertical pitch is 1/72 inch on 9-pin printers and 1/60 otherwise. For example, m = 39 gives
// 1/180 inch both ways with 24 dots, so each column takes 3 data bytes.
Density densityOf(std::uint8_t m, PrinterModel model)
{
    const bool nine = model == PrinterModel::NinePin;
    const int eightDotHeight = nine ? k72nd : k60th;
    switch (m) {
    case 0:
        return {k60th, eightDotHeight, 8};
    case 1:
    case 2:
        return {k120th, eightDotHeight, 8};
    case 3:
        return {kInch / 240, eightDotHeight, 8};
    case 4:
        return {kInch / 80, eightDotHeight, 8};
    case 5:
        return {k72nd, eightDotHeight, 8};
    case 6:
        return {kInch / 90, eightDotHeight, 8};
    case 7:
        return {kInch / 144, eightDotHeight, 8};
    case 32:
        return {k60th, k180th, 24};
    case 33:
        return {k120th, k180th, 24};
    case 38:
        return {kInch / 90, k180th, 24};
    case 39:
        return {k180th, k180th, 24};
    case 40:
        return {k360th, k180th, 24};
    case 71:
        return {k180th, k360th, 48};
    case 72:
    case 73:
        return {k360th, k360th, 48};
    default:
        // Unlisted modes fall back by range: 32-70 act as 24-dot at 1/180 inch, 71 and above as
        // 48-dot at 1/360, and 8-31 as 8-dot at 1/60 across.
        if (m >= 32 && m < 71)
            return {k180th, k180th, 24};
        if (m >= 71)
            return {k360th, k360th, 48};
        return {k60th, eightDotHeight, 8};
    }
}

// Decodes run-length data (a counter below 128, then counter + 1 bytes as they are; or a
// counter from 128, then one byte repeated 257 - counter times) into `out`, keeping at most
// `limit` bytes. Returns how many bytes the whole data decodes to.
std::int64_t decodeRuns(std::string_view data, std::size_t limit, std::vector<std::uint8_t>& out)
{
    // The output is cleared on each call, so it holds only the one line just decoded.
    out.clear();
    std::int64_t total = 0;
    for (std::size_t i = 0; i < data.size();) {
        const auto counter = static_cast<std::uint8_t>(data[i++]);
        if (counter < 128) {
            // A literal run cut short by the end of the data copies only the bytes that remain.
            // For example, counter 5 announces 6 bytes, but with 2 left only those 2 are taken and
            // counted.
            const std::size_t n = std::min<std::size_t>(counter + 1u, data.size() - i);
            for (std::size_t k = 0; k < n && out.size() < limit; ++k)
                out.push_back(static_cast<std::uint8_t>(data[i + k]));
            i += n;
            total += static_cast<std::int64_t>(n);
        } else if (i < data.size()) {
            const std::size_t n = 257u - counter;
            const auto v = static_cast<std::uint8_t>(data[i++]);
            // Both branches keep out.size() at most limit, so limit - out.size() cannot wrap
            // around. The total still counts every decoded byte, and tiffRaster advances x by that
            // full width.
            out.insert(out.end(), std::min(n, limit - out.size()), v);
            total += static_cast<std::int64_t>(n);
        }
    }
    return total;
}

// The dots of a TIFF raster stream, a 1-bit plane per colour, no wider and no taller than the
// page leaves room for below and right of where the raster starts. Rows are added as they
// are reached, so a plane takes no more memory than the lines written to it.
class RasterPlanes
{
public:
    // The stride is the number of dots rounded up to whole bytes: 100 dots give a 13-byte row.
    RasterPlanes(int maxDots, int maxRows)
        : m_maxDots(maxDots), m_maxRows(maxRows), m_stride((maxDots + 7) / 8)
    {
    }

    // The bytes of one raster line at dot x of line `row`; dots off the page are dropped.
    void put(std::uint32_t rgb, std::int64_t row, std::int64_t x,
             const std::vector<std::uint8_t>& bytes)
    {
        // Empty data, and lines that start above, below, left of or right of the page area, are
        // dropped whole.
        if (bytes.empty() || row < 0 || row >= m_maxRows || x < 0 || x >= m_maxDots)
            return;
        // A colour's plane is created the first time it is written, with no rows.
        std::vector<std::uint8_t>& plane = planeOf(rgb);
        // The plane grows to cover rows up to this one; rows that were skipped are zero-filled and
        // stay blank.
        const auto needed = static_cast<std::size_t>((row + 1) * m_stride);
        if (plane.size() < needed) {
            // At the finest densities a page of planes would take hundreds of megabytes: the
            // lines past the budget are dropped.
            if (m_allocated + needed - plane.size() > kBudget)
                return;
            // m_allocated totals the growth of every plane, so the budget is shared by all colours
            // of the stream.
            m_allocated += needed - plane.size();
            plane.resize(needed, 0);
        }
        std::uint8_t* line = plane.data() + row * m_stride;
        // When x is not on a byte boundary, each source byte is split over two line bytes. For
        // example, x = 11 gives at = 1 and shift = 3, so 0xFF ORs 0x1F into line[1] and 0xE0 into
        // line[2].
        const int shift = static_cast<int>(x % 8);
        const auto at = static_cast<std::size_t>(x / 8);
        const auto stride = static_cast<std::size_t>(m_stride);
        // Bytes that would reach past the row's stride are dropped, which cuts the line at the
        // page's right edge.
        for (std::size_t k = 0; k < bytes.size() && at + k < stride; ++k) {
            line[at + k] |= static_cast<std::uint8_t>(bytes[k] >> shift);
            if (shift != 0 && at + k + 1 < stride)
                line[at + k + 1] |= static_cast<std::uint8_t>(bytes[k] << (8 - shift));
        }
    }

    // Each colour's dots as an image cut to the whole bytes and rows that hold ink, at
    // (x, top) for the raster's first dot and line.
    std::vector<BitImage> images(int x, int top, int dotWidth, int dotHeight) const
    {
        // Each plane is scanned for its bounding box of non-zero bytes, so the emitted image
        // covers only the inked area.
        std::vector<BitImage> out;
        for (const auto& [rgb, plane] : m_planes) {
            // max(1, …) avoids a division by zero when maxDots, and so the stride, is 0.
            const int rows = static_cast<int>(plane.size()) / std::max(1, m_stride);
            int firstRow = rows, lastRow = -1, firstByte = m_stride, lastByte = -1;
            for (int r = 0; r < rows; ++r) {
                const std::uint8_t* line = plane.data() + r * m_stride;
                for (int c = 0; c < m_stride; ++c) {
                    if (line[c] != 0) {
                        firstRow = std::min(firstRow, r);
                        lastRow = r;
                        firstByte = std::min(firstByte, c);
                        lastByte = std::max(lastByte, c);
                    }
                }
            }
            // A plane that was written with only zero bytes yields no image.
            if (lastRow < 0)
                continue;
            BitImage image;
            const int width = lastByte - firstByte + 1;
            // The cut is made in whole bytes, so the image starts firstByte * 8 dots to the right
            // of the raster's origin, and its width is a multiple of 8 dots even when the ink is
            // narrower.
            image.x = x + firstByte * 8 * dotWidth;
            image.top = top + firstRow * dotHeight;
            image.width = width * 8;
            image.height = lastRow - firstRow + 1;
            image.dotWidth = dotWidth;
            image.dotHeight = dotHeight;
            image.rgb = rgb;
            image.rows.reserve(static_cast<std::size_t>(width * image.height));
            for (int r = firstRow; r <= lastRow; ++r) {
                const auto begin = plane.begin() + r * m_stride + firstByte;
                image.rows.insert(image.rows.end(), begin, begin + width);
            }
            out.push_back(std::move(image));
        }
        return out;
    }

private:
    // A linear search is enough because there are only a handful of colours. An unknown colour is
    // appended and its new, empty plane is returned.
    std::vector<std::uint8_t>& planeOf(std::uint32_t rgb)
    {
        for (auto& [colour, plane] : m_planes)
            if (colour == rgb)
                return plane;
        return m_planes.emplace_back(rgb, std::vector<std::uint8_t>{}).second;
    }

    // Bytes all planes of one stream may take: five colours of a full page at 720 dpi.
    static constexpr std::size_t kBudget = 32u << 20;

    // The page area in dots across and raster lines down from where the raster starts. put drops
    // anything outside it.
    int m_maxDots;
    int m_maxRows;
    // The bytes per row of every plane.
    int m_stride;
    // The bytes all planes have grown by so far, checked against kBudget.
    std::size_t m_allocated = 0;
    // Colour and plane pairs, in the order the colours were first written; images() emits them in
    // this order.
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> m_planes;
};

// A4 is 210 mm, written as 2100/254 inch; every other paper is 8.5 inches wide.
int paperWidth(Paper paper)
{
    return paper == Paper::A4 ? kInch * 2100 / 254 : kInch * 17 / 2;
}

// Fanfold12 is 12 inches long and A4 297 mm; Letter, and any other value, gets 11 inches.
int paperLength(Paper paper)
{
    switch (paper) {
    case Paper::Fanfold12:
        return 12 * kInch;
    case Paper::A4:
        return kInch * 2970 / 254;
    case Paper::Letter:
        break;
    }
    return 11 * kInch;
}
} // namespace

// The page size is set before reset(), because reset reads m_pageLength for the bottom limit and
// m_pageWidth for the right margin.
Interpreter::Interpreter(Canvas& canvas, const Options& options)
    : m_canvas(canvas), m_options(options)
{
    m_pageWidth = paperWidth(options.paper);
    m_pageLength = paperLength(options.paper);
    reset();
}

void Interpreter::reset()
{
    // ESC @: every setting back to its default; the page and the position on it stay.
    m_topMargin = 0;
    m_skipPerforation = 0;
    m_bottomLimit = m_pageLength;
    m_leftMargin = 0;
    // The default right margin is 8 inches, or the page width if that is narrower, as on A4 (about
    // 8.27 inches).
    m_rightMargin = std::min(8 * kInch, m_pageWidth);
    m_lineSpacing = kInch / 6;
    m_definedUnit = 0;
    m_pitch = Pitch::Pica;
    m_condensed = m_proportional = m_bold = m_doubleStrike = m_italic = m_underline = false;
    m_doubleWidth = m_doubleWidthLine = m_doubleHeight = m_letterQuality = false;
    m_script = Script::Normal;
    m_face = Typeface::Serif;
    m_rgb = 0;
    m_hmi = m_extraSpace = m_pointSize = m_alignment = 0;
    // Of the four table slots, 0 and 2 hold the italic table and 1 and 3 the configured table. ESC
    // t chooses which slot is active, and ESC ( t can reassign the slots.
    m_tableSlots = {CodeTable::Italic, m_options.table, CodeTable::Italic, m_options.table};
    m_table = m_options.table;
    m_nationalSet = m_options.nationalSet;
    m_upperControls = false;
    // -1 passes bytes through unchanged. ESC = (0) clears bit 7 and ESC > (1) sets it, in
    // printCharacter.
    m_msb = -1;
    m_userSet = false;
    m_tabs.clear();
    // The default tabs fall every 8 columns of 1/10 inch (0.8, 1.6, … 25.6 inches), measured from
    // the left margin by horizontalTab.
    for (int i = 1; i <= 32; ++i)
        m_tabs.push_back(i * 8 * (kInch / 10));
    // With every channel empty, VT acts as a plain line feed.
    for (auto& channel : m_verticalTabs)
        channel.clear();
    m_channel = 0;
}

void Interpreter::run(std::string_view job)
{
    // The parser is given the user-character format that matches the model, the same split
    // defineCharacters expects for ESC & data.
    EscpParser parser(job, m_options.model == PrinterModel::NinePin
                               ? UserCharacterFormat::NinePin
                               : UserCharacterFormat::TwentyFourPin);
    // The loop runs until the parser yields no token.
    while (const auto token = parser.next()) {
        switch (token->kind) {
        case Token::Kind::Character:
            printCharacter(token->byte);
            break;
        case Token::Kind::Control:
            control(token->byte);
            break;
        case Token::Kind::Command:
            command(*token);
            break;
        }
    }
    // Items still queued are drawn before the last page is closed.
    flushLine();
    // The last page is closed if it is open. A job that never opened a page still produces one
    // blank page.
    if (m_pageOpen || !m_anyPage) {
        ensurePage();
        m_canvas.endPage();
        ++m_pages;
        m_pageOpen = false;
    }
}

// --- Control codes -------------------------------------------------------------------------

void Interpreter::control(std::uint8_t byte)
{
    switch (byte) {
    case CR:
        carriageReturn();
        break;
    case LF:
        lineFeed(m_lineSpacing);
        break;
    case FF:
        formFeed();
        break;
    case VT:
        verticalTab();
        break;
    case HT:
        horizontalTab();
        break;
    // BS steps back one character width plus extra spacing, never left of the left margin. Items
    // already queued are kept, so the next character overprints them.
    case BS: {
        const int step = characterAdvance() + extraSpace();
        m_x = std::max(m_leftMargin, m_x - step);
        break;
    }
    case SO:
        m_doubleWidthLine = true;
        break;
    case DC4:
        m_doubleWidthLine = false;
        break;
    case SI:
        m_condensed = true;
        break;
    case DC2:
        m_condensed = false;
        break;
    case CAN:
        // The text of the line not yet printed is dropped.
        m_line.clear();
        m_x = m_leftMargin;
        break;
    case DEL:
        // The 9-pin printers delete the last character of the line; the others ignore it.
        if (m_options.model == PrinterModel::NinePin && !m_line.empty() &&
            m_line.back().kind == Pending::Kind::Text && !m_line.back().run.text.empty()) {
            Pending& last = m_line.back();
            last.run.text.pop_back();
            // The last UTF-16 unit of the last text run is removed, and m_x steps back by the
            // current character width. A run left empty is removed so no empty text reaches the
            // canvas.
            m_x -= characterAdvance() + extraSpace();
            if (last.run.text.empty())
                m_line.pop_back();
        }
        break;
    case NUL:
    case BEL:
    default:
        break; // nothing to print
    }
}

// --- Characters ----------------------------------------------------------------------------

void Interpreter::printCharacter(std::uint8_t byte)
{
    // ESC = and ESC > override bit 7 before any other check: with m_msb 0, 0xC1 prints as 0x41.
    if (m_msb == 0)
        byte &= 0x7F;
    else if (m_msb == 1)
        byte |= 0x80;
    // A byte that is a control code after masking is handled as one instead of printed.
    if (byte < 0x20 || byte == DEL) {
        control(byte);
        return;
    }
    // 0x80-0x9F act as the control codes 0x00-0x1F when ESC 7 enabled this or the italic table is
    // active; for example, 0x8D acts as CR.
    if (byte >= 0x80 && byte < 0xA0 && (m_upperControls || m_table == CodeTable::Italic)) {
        control(static_cast<std::uint8_t>(byte - 0x80));
        return;
    }
    // A user-defined character replaces a code only while ESC % has selected the user set and ESC
    // & has defined that code.
    if (m_userSet && !m_userCharacters.empty() && m_userCharacters[byte].defined) {
        printUserCharacter(byte);
        return;
    }
    const Glyph glyph = glyphFor(byte, m_table, m_nationalSet);
    // A box code is passed only outside the italic table, and only for bytes isBoxCharacter
    // accepts; the canvas then draws those cells through boxCharacter.
    const std::uint8_t box = m_table != CodeTable::Italic && isBoxCharacter(byte) ? byte : 0;
    printGlyph(glyph.code, glyph.italic, box);
}

void Interpreter::printGlyph(char16_t code, bool italicTable, std::uint8_t boxCode)
{
    TextStyle style = currentStyle();
    if (italicTable)
        style.italic = true;
    // A style advance of 0 means proportional spacing. The canvas then measures this one glyph to
    // get its width.
    int advance = style.advance;
    if (advance == 0) {
        const char16_t one[1] = {code};
        advance = m_canvas.measure(std::u16string_view(one, 1), style);
    }
    // The step adds the ESC SP extra space, but the margin check below uses the glyph width alone.
    const int step = advance + extraSpace();
    // A character that would pass the right margin goes to the start of the next line.
    if (m_x + advance > m_rightMargin && m_x > m_leftMargin) {
        lineFeed(m_lineSpacing);
    }
    // This runs after the possible line feed, because that feed may have ended the page and the
    // character belongs on the next one.
    ensurePage();
    if (boxCode != 0) {
        BoxCell cell;
        cell.row = m_row;
        cell.x = m_x;
        cell.width = advance;
        // The column counts advances from the page edge: m_x at three advances gives column 3. Box
        // cells get no underline stroke.
        cell.column = advance > 0 ? m_x / advance : 0;
        cell.top = m_y;
        cell.lineHeight = m_lineSpacing;
        cell.code = boxCode;
        Pending p;
        p.kind = Pending::Kind::Box;
        p.box = cell;
        p.right = m_x + advance;
        m_line.push_back(std::move(p));
    } else {
        // Characters join the previous run when they continue it in the same style.
        Pending* last = m_line.empty() ? nullptr : &m_line.back();
        // Proportional characters (style advance 0) and characters with extra spacing never join a
        // run; each starts its own run at its own x.
        const bool joins = last && last->kind == Pending::Kind::Text && last->run.style == style &&
                           last->run.top == m_y && last->right == m_x && extraSpace() == 0 &&
                           style.advance != 0;
        if (joins) {
            last->run.text.push_back(code);
            last->right = m_x + advance;
        } else {
            Pending p;
            p.kind = Pending::Kind::Text;
            p.run.x = m_x;
            p.run.top = m_y;
            p.run.text.push_back(code);
            p.run.style = style;
            p.right = m_x + advance;
            m_line.push_back(std::move(p));
        }
        // The stroke sits 9/10 of the point size (times the height scale) below the line top. With
        // double height that is 1.8 times the point size.
        if (style.underline)
            underline(step, m_y + style.pointSize * style.heightScale * 9 / 10, style.rgb);
    }
    m_x += step;
}

// Adds underline for one character step. It finds the most recent stroke in the queue and extends
// it when it ends exactly at m_x on the same y and colour, so a stretch of underlined characters
// becomes one 1/180-inch line. A gap such as a tab, a height change or a colour change starts a
// new stroke.
void Interpreter::underline(int step, int y, std::uint32_t rgb)
{
    // One stroke per stretch of underlined characters.
    Pending* stroke = nullptr;
    for (auto it = m_line.rbegin(); it != m_line.rend(); ++it) {
        if (it->kind == Pending::Kind::Line) {
            stroke = &*it;
            break;
        }
    }
    if (stroke && stroke->x1 == m_x && stroke->y0 == y && stroke->rgb == rgb) {
        stroke->x1 = m_x + step;
        stroke->right = stroke->x1;
    } else {
        Pending line;
        line.kind = Pending::Kind::Line;
        line.x0 = m_x;
        line.x1 = m_x + step;
        line.y0 = line.y1 = y;
        line.thickness = k180th;
        line.rgb = rgb;
        line.right = line.x1;
        m_line.push_back(line);
    }
}

void Interpreter::printUserCharacter(std::uint8_t byte)
{
    const UserCharacter& c = m_userCharacters[byte];
    const int across = (m_doubleWidth || m_doubleWidthLine) ? 2 : 1;
    const int down = m_doubleHeight ? 2 : 1;
    // Proportional printing uses the width stored by defineCharacters, times the width scale.
    // Otherwise the character takes the fixed pitch width, like any printer character.
    const bool proportional = m_proportional && m_hmi == 0;
    const int advance = proportional ? c.advance * across : characterAdvance();
    const int step = advance + extraSpace();
    if (m_x + advance > m_rightMargin && m_x > m_leftMargin)
        lineFeed(m_lineSpacing);
    ensurePage();
    Pending p;
    p.kind = Pending::Kind::Image;
    // The proportional image is the glyph trimmed to its print columns on 9-pin models; on 24-pin
    // models it is the same as the full glyph.
    p.image = proportional ? c.proportional : c.glyph;
    p.image.dotWidth *= across;
    p.image.dotHeight *= down;
    // image.x holds the glyph's offset from defineCharacters (the space before on 24-pin models),
    // scaled by the width factor before m_x is added.
    p.image.x = m_x + p.image.x * across;
    p.image.top = m_y;
    p.image.rgb = m_rgb;
    p.right = m_x + advance;
    // A glyph with no columns still advances the position but queues nothing.
    if (p.image.width > 0)
        m_line.push_back(std::move(p));
    if (m_underline) {
        // The stroke is placed like a text underline, from the point size, even though the glyph
        // is a bitmap.
        const int size = m_pointSize > 0 ? m_pointSize : kDefaultPointSize;
        underline(step, m_y + size * down * 9 / 10, m_rgb);
    }
    m_x += step;
}

void Interpreter::defineCharacters(const Token& token)
{
    // Parameter bytes 1 and 2 are the first and last code to define. When from is greater than to,
    // nothing is defined.
    const int from = byteAt(token.parameters, 1);
    const int to = byteAt(token.parameters, 2);
    const std::string_view data = token.data;
    // The table of 256 entries, indexed by byte, is created on first use and kept until ESC :
    // clears it.
    if (m_userCharacters.empty())
        m_userCharacters.resize(256);
    // i walks the data one character at a time. If a character's data runs short the loop stops,
    // and the codes left over keep their previous definitions.
    std::size_t i = 0;
    for (int code = from; code <= to; ++code) {
        UserCharacter c;
        c.defined = true;
        BitImage& g = c.glyph;
        if (m_options.model == PrinterModel::NinePin) {
            // An attribute byte, then 11 columns of 8 dots at 1/120 inch: the top 8 of the 9
            // pins, or the bottom 8 for a character with a descender (bit 7 clear). Bits 6-4
            // and 3-0 are the first and last column proportional text prints.
            if (i + 12 > data.size())
                break;
            const int attribute = static_cast<std::uint8_t>(data[i]);
            const int start = (attribute >> 4) & 0x07;
            const int end = attribute & 0x0F;
            // A set bit 7 puts the 8 columns' dots on rows 0-7 of the 9-dot cell; a clear bit 7
            // puts them on rows 1-8.
            const int firstRow = (attribute & 0x80) ? 0 : 1;
            // Columns first to last (of 11) as a 9-dot image.
            auto columns = [&](int first, int last) {
                BitImage image;
                image.width = std::max(0, last - first + 1);
                image.height = 9;
                image.dotWidth = k120th;
                image.dotHeight = k72nd;
                const int stride = (image.width + 7) / 8;
                image.rows.assign(static_cast<std::size_t>(stride * 9), 0);
                for (int column = first; column <= last; ++column) {
                    const auto v =
                        static_cast<std::uint8_t>(data[i + 1 + static_cast<std::size_t>(column)]);
                    const int at = column - first;
                    for (int bit = 0; bit < 8; ++bit)
                        if (v & (0x80 >> bit))
                            image.rows[static_cast<std::size_t>((firstRow + bit) * stride +
                                                                at / 8)] |=
                                static_cast<std::uint8_t>(0x80 >> (at % 8));
                }
                return image;
            };
            g = columns(0, 10);
            const int last = std::min(end, 10);
            // For example, attribute 0x19 gives start 1, end 9 and firstRow 1, so the proportional
            // image is columns 1-9 and the advance is 9/120 inch. When end is below start, the
            // full glyph is used with an advance of 12/120 inch.
            c.proportional = end >= start ? columns(start, last) : g;
            c.advance = (end >= start ? end - start + 1 : 12) * k120th;
            i += 12;
        } else {
            // a0 a1 a2: space before, columns, space after; then 3 bytes of 24 dots a column,
            // the columns 1/120 inch apart in draft and 1/360 inch in letter quality.
            if (i + 3 > data.size())
                break;
            const int before = static_cast<std::uint8_t>(data[i]);
            const int columns = static_cast<std::uint8_t>(data[i + 1]);
            const int after = static_cast<std::uint8_t>(data[i + 2]);
            i += 3;
            if (i + 3u * static_cast<std::size_t>(columns) > data.size())
                break;
            // The dot pitch is taken from the state at definition time: if letter quality or
            // proportional mode changes later, the stored glyph keeps its old pitch.
            const int dot = (m_letterQuality || m_proportional) ? k360th : k120th;
            const int stride = (columns + 7) / 8;
            g.width = columns;
            g.height = 24;
            g.dotWidth = dot;
            g.dotHeight = k180th;
            g.x = before * dot;
            g.rows.assign(static_cast<std::size_t>(stride * 24), 0);
            for (int column = 0; column < columns; ++column) {
                for (int b = 0; b < 3; ++b) {
                    const auto v = static_cast<std::uint8_t>(
                        data[i + static_cast<std::size_t>(3 * column + b)]);
                    for (int bit = 0; bit < 8; ++bit)
                        if (v & (0x80 >> bit))
                            g.rows[static_cast<std::size_t>((b * 8 + bit) * stride + column / 8)] |=
                                static_cast<std::uint8_t>(0x80 >> (column % 8));
                }
            }
            // For example, a0 = 2, a1 = 10 and a2 = 2 at 1/360 inch give an advance of 14/360
            // inch, and the glyph is drawn 2/360 inch right of the position.
            c.advance = (before + columns + after) * dot;
            c.proportional = g;
            i += 3u * static_cast<std::size_t>(columns);
        }
        // Redefining a code replaces its earlier definition.
        m_userCharacters[static_cast<std::size_t>(code)] = std::move(c);
    }
}

// --- Commands ------------------------------------------------------------------------------

void Interpreter::command(const Token& token)
{
    const std::string_view p = token.parameters;
    // n is the first parameter byte, or 0 when the command has none.
    const int n = byteAt(p, 0);
    switch (token.byte) {
    case '@':
        // The queued line is drawn under the current alignment before reset clears it.
        flushLine();
        reset();
        break;
    case '!':
        masterSelect(static_cast<std::uint8_t>(n));
        break;
    case 'P':
        m_pitch = Pitch::Pica;
        // Choosing a pitch clears any ESC c or ESC X spacing, so the pitch takes effect again.
        m_hmi = 0;
        break;
    case 'M':
        m_pitch = Pitch::Elite;
        m_hmi = 0;
        break;
    case 'g':
        m_pitch = Pitch::Fifteen;
        m_hmi = 0;
        break;
    case 'p':
        setFlag(m_proportional, n);
        m_hmi = 0;
        break;
    case 'E':
        m_bold = true;
        break;
    case 'F':
        m_bold = false;
        break;
    case 'G':
        m_doubleStrike = true;
        break;
    case 'H':
        m_doubleStrike = false;
        break;
    case '4':
        m_italic = true;
        break;
    case '5':
        m_italic = false;
        break;
    case '-':
        setFlag(m_underline, n);
        break;
    case 'W':
        setFlag(m_doubleWidth, n);
        break;
    case 'w':
        setFlag(m_doubleHeight, n);
        break;
    case '\x0E': // ESC SO
        m_doubleWidthLine = true;
        break;
    case '\x0F': // ESC SI
        m_condensed = true;
        break;
    case 'S':
        // ESC S 0 (or '0') selects superscript; any other value selects subscript.
        m_script = (n == 0 || n == '0') ? Script::Super : Script::Sub;
        break;
    case 'T':
        m_script = Script::Normal;
        break;
    case 'x':
        setFlag(m_letterQuality, n);
        break;
    case 'k':
        // 0 is serif and 1 sans; any other value is mono. currentStyle uses the face only in
        // letter quality.
        m_face = n == 1 ? Typeface::Sans : n == 0 ? Typeface::Serif : Typeface::Mono;
        break;
    case 'r':
        // Colour numbers past the table are ignored and the colour stays.
        if (n < static_cast<int>(std::size(kColours)))
            m_rgb = kColours[n];
        break;
    case ' ':
        // n is counted in the units extraSpace picks, 1/120 or 1/180 inch.
        m_extraSpace = n;
        break;
    case 'c':
        // The spacing is given in 1/360 inch and capped at 3 inches: 36 gives 1/10 inch.
        m_hmi = std::min(wordAt(p, 0) * k360th, 3 * kInch);
        break;
    case 'X': {
        const int m = n;
        // m = 1 turns proportional mode on, and m of 5 or more fixes the pitch at m/360 inch. m of
        // 0, 2, 3 or 4 leaves the pitch alone.
        if (m == 1) {
            m_proportional = true;
        } else if (m >= 5) {
            m_proportional = false;
            m_hmi = m * k360th;
        }
        const int half = wordAt(p, 1);
        // The size is counted in half points: 21 gives 10.5 points, 21/144 inch.
        if (half > 0)
            m_pointSize = half * kInch / 144;
        break;
    }
    case 'a':
        // Values above 3 fall back to 0. flushLine shifts the line only for 1 (centre) and 2
        // (right).
        m_alignment = n <= 3 ? n : 0;
        break;
    // Vertical motion and spacing.
    case '0':
        m_lineSpacing = kInch / 8;
        break;
    case '1':
        m_lineSpacing = 7 * k72nd;
        break;
    case '2':
        m_lineSpacing = kInch / 6;
        break;
    case '3':
        // n is counted in lineStep units: 1/216 inch on 9-pin models and 1/180 otherwise.
        m_lineSpacing = n * lineStep();
        break;
    case 'A':
        // n is counted in 1/72 inch on 9-pin models and 1/60 on the others.
        m_lineSpacing = n * (m_options.model == PrinterModel::NinePin ? k72nd : k60th);
        break;
    case '+':
        m_lineSpacing = n * k360th;
        break;
    case 'J':
        // The queued line is drawn at the old y before the paper moves.
        flushLine();
        moveDown(n * lineStep());
        break;
    case 'j':
        flushLine();
        // The reverse feed stops at the top margin and never changes page or the line count.
        m_y = std::max(m_topMargin, m_y - n * k216th);
        break;
    case 'C':
        // Two parameter bytes (ESC C NUL n) give the length in whole inches. Otherwise n counts
        // lines at the current spacing, at least one: 66 lines of 1/6 inch give 11 inches.
        if (p.size() == 2)
            m_pageLength = std::max(1, byteAt(p, 1)) * kInch;
        else
            m_pageLength = std::max(1, n) * std::max(m_lineSpacing, k360th);
        m_skipPerforation = 0;
        m_topMargin = 0;
        m_bottomLimit = m_pageLength;
        break;
    case 'N':
        // The bottom limit is kept at least one line below the top margin, so a large n cannot
        // leave a page with no room for any line.
        m_skipPerforation = n * m_lineSpacing;
        m_bottomLimit = std::max(m_topMargin + std::max(m_lineSpacing, k360th),
                                 m_pageLength - m_skipPerforation);
        break;
    case 'O':
        m_skipPerforation = 0;
        m_bottomLimit = m_pageLength;
        break;
    // Horizontal position and margins.
    case 'l':
        // The margin is n columns of the current pitch, at least one column left of the right
        // margin and never negative. For example, pica with n = 10 gives 1 inch, and a position
        // left of the new margin moves onto it.
        m_leftMargin = std::min(n * pitchAdvance(), m_rightMargin - pitchAdvance());
        m_leftMargin = std::max(0, m_leftMargin);
        m_x = std::max(m_x, m_leftMargin);
        break;
    case 'Q':
        // n = 0 is ignored. Otherwise the margin is n columns, capped at the page width and kept
        // at least one column right of the left margin.
        if (n > 0) {
            m_rightMargin = std::min(n * pitchAdvance(), m_pageWidth);
            m_rightMargin = std::max(m_rightMargin, m_leftMargin + pitchAdvance());
        }
        break;
    case '$':
        // The position is absolute from the left margin, in the ESC ( U unit on ESC/P2 models and
        // in 1/60 inch otherwise.
        setAbsoluteX(m_leftMargin + scaled(wordAt(p, 0), definedUnitOr(k60th)));
        break;
    case '\\': {
        // The move is relative and may go left. Its unit is 1/180 inch only in letter quality on
        // non-9-pin models and 1/120 inch otherwise, unless a defined unit applies.
        const int unit = definedUnitOr(
            m_options.model == PrinterModel::NinePin || !m_letterQuality ? k120th : k180th);
        setAbsoluteX(m_x + scaled(signedWordAt(p, 0), unit));
        break;
    }
    // Tab stops are columns of the current pitch plus extra space, stored relative to the left
    // margin. The list ends at a 0 byte or at the first value that is not above the one before:
    // bytes 8, 16, 0 at pica give stops at 0.8 and 1.6 inches.
    case 'D': {
        m_tabs.clear();
        const int step = pitchAdvance() + extraSpace();
        for (char c : p) {
            const auto v = static_cast<std::uint8_t>(c);
            if (v == 0)
                break;
            if (!m_tabs.empty() && v * step <= m_tabs.back())
                break;
            m_tabs.push_back(v * step);
        }
        break;
    }
    case 'e':
        // ESC e 0 n sets 32 horizontal stops every n columns; any other first byte sets 16
        // vertical stops on channel 0 every n lines. n = 0 leaves the list empty.
        if (byteAt(p, 0) == 0 || byteAt(p, 0) == '0') {
            m_tabs.clear();
            const int every = byteAt(p, 1);
            for (int i = 1; every > 0 && i <= 32; ++i)
                m_tabs.push_back(i * every * (pitchAdvance() + extraSpace()));
        } else {
            m_verticalTabs[0].clear();
            const int every = byteAt(p, 1);
            for (int i = 1; every > 0 && i <= 16; ++i)
                m_verticalTabs[0].push_back(m_topMargin + i * every * m_lineSpacing);
        }
        break;
    case 'f':
        if (byteAt(p, 0) == 0 || byteAt(p, 0) == '0') {
            // ESC f 0 n skips n columns, subject to setAbsoluteX's margin check; any other first
            // byte makes n line feeds.
            setAbsoluteX(m_x + byteAt(p, 1) * (characterAdvance() + extraSpace()));
        } else {
            for (int i = 0; i < byteAt(p, 1); ++i)
                lineFeed(m_lineSpacing);
        }
        break;
    case 'B':
    case 'b': {
        // ESC b names its channel in the first byte (taken modulo 8), while ESC B always sets
        // channel 0.
        const std::size_t first = token.byte == 'b' ? 1 : 0;
        const int channel = token.byte == 'b' ? byteAt(p, 0) % 8 : 0;
        auto& tabs = m_verticalTabs[static_cast<std::size_t>(channel)];
        tabs.clear();
        int previous = 0;
        for (std::size_t i = first; i < p.size(); ++i) {
            const int v = byteAt(p, i);
            // The stops are stored as absolute y below the top margin, using the spacing in force
            // now. The list ends at a 0 byte or at the first value that is not increasing.
            if (v == 0 || v <= previous)
                break;
            tabs.push_back(m_topMargin + v * m_lineSpacing);
            previous = v;
        }
        break;
    }
    case '/':
        m_channel = n % 8;
        break;
    // Character tables.
    case 't': {
        // The slot may be sent as a number or as a digit: 1 and '1' both give slot 1. Out-of-range
        // slots are ignored.
        const int slot = n >= '0' ? n - '0' : n;
        if (slot >= 0 && slot < 4)
            m_table = m_tableSlots[static_cast<std::size_t>(slot)];
        break;
    }
    case 'R':
        // An n that nationalSetFromCommand does not know leaves the set unchanged.
        if (const auto set = nationalSetFromCommand(static_cast<std::uint8_t>(n)))
            m_nationalSet = *set;
        break;
    case '6':
        m_upperControls = false;
        break;
    case '7':
        m_upperControls = true;
        break;
    case '=':
        m_msb = 0;
        break;
    case '>':
        m_msb = 1;
        break;
    case '#':
        m_msb = -1;
        break;
    // Graphics.
    case 'K':
    case 'L':
    case 'Y':
    case 'Z': {
        // K, L, Y and Z are shorthand for densities 0 to 3 of ESC *.
        const std::uint8_t density = token.byte == 'K'   ? 0
                                     : token.byte == 'L' ? 1
                                     : token.byte == 'Y' ? 2
                                                         : 3;
        bitImage(density, token.data);
        break;
    }
    case '*':
        bitImage(static_cast<std::uint8_t>(n), token.data);
        break;
    case '^':
        nineDotImage(static_cast<std::uint8_t>(n), token.data);
        break;
    case '.':
        raster(token);
        break;
    case '&':
        defineCharacters(token);
        break;
    case '%':
        // Only bit 0 of n decides whether the user-defined set is used.
        m_userSet = (n & 1) != 0;
        break;
    case ':':
        // The printer's characters copied over the user-defined ones.
        m_userCharacters.clear();
        break;
    case '(':
        extendedCommand(token);
        break;
    default:
        // Commands of the paper path, print speed and the unknown ones have no effect on the
        // page.
        break;
    }
}

void Interpreter::extendedCommand(const Token& token)
{
    const std::string_view p = token.parameters;
    switch (token.subLetter) {
    case 'U':
        // One parameter byte gives the unit in 1/3600 inch, so 10 gives 1/360 inch. The longer
        // form gives byte 0 divided by the word at bytes 3-4, clamped between 1 unit and an inch:
        // 1 over 1440 gives 1/1440 inch. definedUnitOr uses the unit only on ESC/P2 models.
        if (p.size() == 1 && byteAt(p, 0) > 0)
            m_definedUnit = byteAt(p, 0) * k3600th;
        else if (p.size() >= 5 && wordAt(p, 3) > 0)
            m_definedUnit = std::clamp(byteAt(p, 0) * kInch / wordAt(p, 3), 1, kInch);
        break;
    case 'C': {
        const std::int64_t length =
            p.size() >= 4 ? wordAt(p, 0) + 65536LL * wordAt(p, 2) : wordAt(p, 0);
        if (length > 0) {
            // The length is kept between 1/360 inch and 22 inches, and the margins return to the
            // whole page.
            m_pageLength =
                std::max(k360th, std::min(scaled(length, definedUnitOr(k360th)), 22 * kInch));
            m_topMargin = 0;
            m_skipPerforation = 0;
            m_bottomLimit = m_pageLength;
        }
        break;
    }
    case 'c': {
        const int unit = definedUnitOr(k360th);
        const bool wide = p.size() >= 8;
        // Eight parameter bytes give 32-bit top and bottom values; otherwise two 16-bit words are
        // used.
        const std::int64_t top = wide ? wordAt(p, 0) + 65536LL * wordAt(p, 2) : wordAt(p, 0);
        const std::int64_t bottom = wide ? wordAt(p, 4) + 65536LL * wordAt(p, 6) : wordAt(p, 2);
        // The margins change only when bottom is below top and top lies on the page; the bottom
        // limit is capped at the page length.
        if (bottom > top && scaled(top, unit) < m_pageLength) {
            m_topMargin = scaled(top, unit);
            m_bottomLimit = std::min(scaled(bottom, unit), m_pageLength);
            // The print position is never left above the new top margin.
            if (!m_pageOpen || m_y < m_topMargin)
                m_y = std::max(m_y, m_topMargin);
        }
        break;
    }
    case 'V': {
        flushLine();
        // The absolute position is measured from the top margin. A target at or past the bottom
        // limit is ignored; the move may go up, and it neither breaks the page nor counts a line.
        const int y = m_topMargin + scaled(wordAt(p, 0), definedUnitOr(k360th));
        if (y < m_bottomLimit)
            m_y = y;
        break;
    }
    case 'v': {
        flushLine();
        const int dy = scaled(signedWordAt(p, 0), definedUnitOr(k360th));
        // A forward move goes through moveDown and can break the page; a backward move stops at
        // the top margin.
        if (dy >= 0)
            moveDown(dy);
        else
            m_y = std::max(m_topMargin, m_y + dy);
        break;
    }
    case 't': {
        // The slot is 0-3, as a number or as a digit.
        const int slot = byteAt(p, 0) >= '0' ? byteAt(p, 0) - '0' : byteAt(p, 0);
        if (slot >= 0 && slot < 4) {
            // An unknown table id leaves the slot as it was. The new table takes effect only once
            // ESC t selects that slot.
            if (const auto table = codeTableFromId(static_cast<std::uint8_t>(byteAt(p, 1)),
                                                   static_cast<std::uint8_t>(byteAt(p, 2))))
                m_tableSlots[static_cast<std::size_t>(slot)] = *table;
        }
        break;
    }
    case '-': {
        // Score lines: d1 = 1 underline; d2 = 0 off, anything else on.
        if (byteAt(p, 1) == 1)
            m_underline = byteAt(p, 2) != 0;
        break;
    }
    case '^':
        // The data prints as characters, control positions included.
        for (char c : token.data) {
            const auto byte = static_cast<std::uint8_t>(c);
            // Control positions print the glyphs controlGlyph gives. These bytes skip the MSB
            // setting and user-defined characters.
            if (byte < 0x20)
                printGlyph(controlGlyph(byte), false, 0);
            else
                printGlyph(glyphFor(byte, m_table, m_nationalSet).code, false,
                           isBoxCharacter(byte) ? byte : 0);
        }
        break;
    default:
        break;
    }
}

// --- Bit images ----------------------------------------------------------------------------

void Interpreter::bitImage(std::uint8_t density, std::string_view data)
{
    const Density d = densityOf(density, m_options.model);
    // Each column takes 1, 3 or 6 data bytes, for 8-, 24- and 48-dot modes.
    const int bytes = d.rows / 8;
    // A trailing partial column is dropped: 10 bytes of 24-dot data give 3 columns and ignore the
    // last byte.
    const int columns = static_cast<int>(data.size()) / bytes;
    if (columns == 0)
        return;
    ensurePage();
    BitImage image;
    image.x = m_x;
    image.top = m_y;
    image.width = columns;
    image.height = d.rows;
    image.dotWidth = d.dotWidth;
    image.dotHeight = d.dotHeight;
    image.rgb = m_rgb;
    const int stride = (columns + 7) / 8;
    image.rows.assign(static_cast<std::size_t>(stride * d.rows), 0);
    for (int c = 0; c < columns; ++c) {
        for (int b = 0; b < bytes; ++b) {
            const auto v = static_cast<std::uint8_t>(data[static_cast<std::size_t>(c * bytes + b)]);
            for (int bit = 0; bit < 8; ++bit) {
                // The most significant bit of each byte is the topmost dot of its group.
                if (v & (0x80 >> bit)) {
                    const int row = b * 8 + bit;
                    image.rows[static_cast<std::size_t>(row * stride + c / 8)] |=
                        static_cast<std::uint8_t>(0x80 >> (c % 8));
                }
            }
        }
    }
    Pending p;
    p.kind = Pending::Kind::Image;
    // The image is not checked against the right margin and never wraps. The position simply moves
    // past its width.
    p.right = m_x + columns * d.dotWidth;
    p.image = std::move(image);
    m_line.push_back(std::move(p));
    m_x += columns * d.dotWidth;
}

void Interpreter::nineDotImage(std::uint8_t density, std::string_view data)
{
    // Each column takes 2 bytes; an odd final byte is ignored.
    const int columns = static_cast<int>(data.size()) / 2;
    if (columns == 0)
        return;
    ensurePage();
    BitImage image;
    image.x = m_x;
    image.top = m_y;
    image.width = columns;
    image.height = 9;
    // Density 1 gives 1/120-inch columns; any other value gives 1/60 inch.
    image.dotWidth = density == 1 ? k120th : k60th;
    image.dotHeight = k72nd;
    image.rgb = m_rgb;
    const int stride = (columns + 7) / 8;
    image.rows.assign(static_cast<std::size_t>(stride * 9), 0);
    for (int c = 0; c < columns; ++c) {
        const int high = static_cast<std::uint8_t>(data[static_cast<std::size_t>(2 * c)]);
        const int low = static_cast<std::uint8_t>(data[static_cast<std::size_t>(2 * c + 1)]);
        // The first byte gives dots 1-8 and bit 7 of the second byte gives the ninth, bottom dot:
        // 0x80, 0x80 gives bits 0x101, so rows 0 and 8.
        const int bits = (high << 1) | (low >> 7);
        for (int row = 0; row < 9; ++row) {
            if (bits & (0x100 >> row))
                image.rows[static_cast<std::size_t>(row * stride + c / 8)] |=
                    static_cast<std::uint8_t>(0x80 >> (c % 8));
        }
    }
    const int width = columns * image.dotWidth;
    Pending p;
    p.kind = Pending::Kind::Image;
    p.right = m_x + width;
    p.image = std::move(image);
    m_line.push_back(std::move(p));
    m_x += width;
}

void Interpreter::raster(const Token& token)
{
    const std::string_view p = token.parameters;
    const int compression = byteAt(p, 0);
    const int v = byteAt(p, 1);
    const int h = byteAt(p, 2);
    const int rows = byteAt(p, 3);
    const int dots = wordAt(p, 4);
    if (compression == 2) {
        tiffRaster(token);
        return;
    }
    // Streams with zero v, h, rows or dots draw nothing.
    if (compression > 1 || v == 0 || h == 0 || rows == 0 || dots == 0)
        return; // delta-row streams are skipped
    const int stride = (dots + 7) / 8;
    std::vector<std::uint8_t> decoded;
    // The reserved capacity also serves as the decode limit of the loop below. The resize that
    // follows trims or zero-pads the data to exactly stride * rows bytes, so short data leaves
    // blank rows.
    decoded.reserve(static_cast<std::size_t>(stride * rows));
    const std::string_view data = token.data;
    if (compression == 0) {
        decoded.assign(data.begin(), data.end());
    } else {
        for (std::size_t i = 0; i < data.size() && decoded.size() < decoded.capacity();) {
            const auto counter = static_cast<std::uint8_t>(data[i++]);
            if (counter < 128) {
                for (int k = 0; k <= counter && i < data.size(); ++k)
                    decoded.push_back(static_cast<std::uint8_t>(data[i++]));
            } else if (i < data.size()) {
                decoded.insert(decoded.end(), 257u - counter, static_cast<std::uint8_t>(data[i++]));
            }
        }
    }
    decoded.resize(static_cast<std::size_t>(stride * rows), 0);
    ensurePage();
    Pending item;
    item.kind = Pending::Kind::Image;
    item.image.x = m_x;
    item.image.top = m_y;
    item.image.width = dots;
    item.image.height = rows;
    // The dot sizes are in 1/3600 inch: h = 10 gives 1/360 inch.
    item.image.dotWidth = h * k3600th;
    item.image.dotHeight = v * k3600th;
    item.image.rgb = m_rgb;
    item.image.rows = std::move(decoded);
    // Unlike a TIFF raster, this image leaves the vertical position unchanged and moves only
    // across.
    item.right = m_x + dots * h * k3600th;
    m_line.push_back(std::move(item));
    m_x += dots * h * k3600th;
}

// ESC . 2 v h m nL nH: a stream of binary commands up to EXIT that writes run-length
// compressed raster lines at v/3600 inch down and h/3600 inch across. The raster starts at
// the left margin on the current line; its lines move the paper down, so the print position
// after it is below its last line.
void Interpreter::tiffRaster(const Token& token)
{
    using Kind = TiffCommand::Kind;
    const std::string_view p = token.parameters;
    // Parameter byte 1 is the vertical unit and byte 2 the horizontal one, both in 1/3600 inch.
    const int dotHeight = byteAt(p, 1) * k3600th;
    const int dotWidth = byteAt(p, 2) * k3600th;
    if (dotWidth == 0 || dotHeight == 0)
        return;
    const int origin = m_leftMargin;
    // The raster may cover the page from the left margin to its right edge, and from the current y
    // to its foot. For example, an 8.5-inch page at h = 5 (1/720 inch) with a zero margin gives
    // 6120 dots.
    const int maxDots = std::max(0, (m_pageWidth - origin) / dotWidth);
    const int maxRows = std::max(0, (m_pageLength - m_y) / dotHeight);
    RasterPlanes planes(maxDots, maxRows);
    std::int64_t x = 0;   // dots from the left edge of the raster
    std::int64_t row = 0; // raster lines from the first
    // MOVX counts single dots until a byte-units command makes each step 8 dots.
    int unit = 1;         // dots per MOVX step
    std::uint32_t rgb = m_rgb;
    std::vector<std::uint8_t> line;
    const std::string_view data = token.data;
    for (std::size_t i = 0; i < data.size();) {
        // Each pass parses one command from the rest of the data. Data it cannot read, an unknown
        // command or EXIT ends the stream.
        const auto command = tiffCommand(data.substr(i));
        if (!command || command->kind == Kind::Unknown || command->kind == Kind::Exit)
            break;
        i += command->length;
        switch (command->kind) {
        case Kind::Transfer: {
            // The line's dots from x on; x moves past them, and stops at the page's edge.
            const auto room =
                static_cast<std::size_t>(std::max<std::int64_t>(0, maxDots - x) + 7) / 8;
            const std::int64_t bytes = decodeRuns(command->data, room, line);
            planes.put(rgb, row, x, line);
            // x advances by the full decoded width, including bytes cut at the edge, and stops at
            // maxDots.
            x = std::min<std::int64_t>(x + 8 * bytes, maxDots);
            break;
        }
        case Kind::MoveX: {
            // A move off either edge of the page is ignored.
            const std::int64_t to = x + static_cast<std::int64_t>(command->value) * unit;
            if (to >= 0 && to <= maxDots)
                x = to;
            break;
        }
        case Kind::MoveY:
            // The row is capped at maxRows, so any lines after the page's foot are dropped by put.
            row = std::min<std::int64_t>(row + command->value, maxRows);
            x = 0;
            break;
        case Kind::Colour:
            if (command->value < static_cast<int>(std::size(kColours)))
                rgb = kColours[command->value];
            break;
        case Kind::Return:
            x = 0;
            break;
        case Kind::ByteUnits:
            unit = 8;
            break;
        case Kind::DotUnits:
            unit = 1;
            break;
        case Kind::Exit:
        case Kind::Unknown:
            break;
        }
    }
    // Every image is placed from the left margin and the current y.
    std::vector<BitImage> images = planes.images(origin, m_y, dotWidth, dotHeight);
    // A page is opened only if some colour received ink.
    if (!images.empty())
        ensurePage();
    for (BitImage& image : images) {
        Pending item;
        item.kind = Pending::Kind::Image;
        // The right extent lets flushLine align the raster like any other item.
        item.right = image.x + image.width * image.dotWidth;
        item.image = std::move(image);
        m_line.push_back(std::move(item));
    }
    if (row > 0) {
        // The images are drawn at the current y before the paper moves past the raster's lines.
        // The move may start a new page.
        flushLine();
        moveDown(static_cast<int>(row) * dotHeight);
    }
    // The final x is converted back to units; setAbsoluteX ignores it when it falls outside the
    // margins.
    setAbsoluteX(origin + static_cast<int>(x) * dotWidth);
}

// --- Motion --------------------------------------------------------------------------------

void Interpreter::carriageReturn()
{
    flushLine();
    m_x = m_leftMargin;
}

void Interpreter::lineFeed(int distance)
{
    flushLine();
    m_x = m_leftMargin;
    // SO double width lasts only until the end of the line.
    m_doubleWidthLine = false;
    moveDown(distance);
}

void Interpreter::moveDown(int distance)
{
    m_y += distance;
    // Only downward moves count as a new line for box-cell rows.
    if (distance > 0)
        ++m_row;
    if (m_y >= m_bottomLimit) {
        // Past the last line of the form: the rest goes on the next page.
        newPage();
        m_lastEndedByBreak = true;
    }
}

void Interpreter::formFeed()
{
    flushLine();
    // A form feed before anything was printed on the sheet the job starts on moves nothing.
    if (!m_pageOpen && !m_anyPage && m_y == m_topMargin) {
        m_x = m_leftMargin;
        return;
    }
    // Opening the page first makes newPage emit it even when nothing was drawn on it, so each
    // later form feed yields one page.
    ensurePage();
    newPage();
    m_x = m_leftMargin;
    m_doubleWidthLine = false;
}

void Interpreter::newPage()
{
    // Queued items are drawn before the page is ended, so they stay on the page where they were
    // placed.
    flushLine();
    if (m_pageOpen) {
        m_canvas.endPage();
        ++m_pages;
        m_pageOpen = false;
    } else if (m_anyPage) {
        // A sheet left blank between two page ends is a page too.
        ensurePage();
        m_canvas.endPage();
        ++m_pages;
        m_pageOpen = false;
    }
    m_y = m_topMargin;
    m_row = 0;
}

void Interpreter::ensurePage()
{
    if (m_pageOpen)
        return;
    // The size is read when the page opens, so an ESC C change applies from the next page opened.
    m_canvas.beginPage(m_pageWidth, m_pageLength);
    m_pageOpen = true;
    m_anyPage = true;
}

void Interpreter::flushLine()
{
    if (m_line.empty())
        return;
    // For example, with the right margin at 8 inches and the line reaching 6, centring shifts
    // every item 1 inch and right alignment shifts it 2 inches.
    int shift = 0;
    if (m_alignment == 1 || m_alignment == 2) {
        // The search starts at the left margin, so an empty-width line takes the whole line as
        // room.
        int right = m_leftMargin;
        for (const Pending& p : m_line)
            right = std::max(right, p.right);
        // Content that already reaches past the right margin is not shifted left.
        const int room = std::max(0, m_rightMargin - right);
        shift = m_alignment == 1 ? room / 2 : room;
    }
    for (Pending& p : m_line) {
        switch (p.kind) {
        case Pending::Kind::Text:
            p.run.x += shift;
            m_canvas.text(p.run);
            break;
        case Pending::Kind::Box:
            p.box.x += shift;
            m_canvas.boxCharacter(p.box);
            break;
        case Pending::Kind::Image:
            p.image.x += shift;
            m_canvas.image(p.image);
            break;
        case Pending::Kind::Line:
            m_canvas.line(p.x0 + shift, p.y0, p.x1 + shift, p.y1, p.thickness, p.rgb);
            break;
        }
    }
    m_line.clear();
}

void Interpreter::horizontalTab()
{
    // Stops are relative to the left margin and ascending, and the first stop right of m_x is
    // used. If that stop is at or past the right margin, the position stays and the search still
    // ends; with no stop to the right nothing moves.
    for (int tab : m_tabs) {
        const int x = m_leftMargin + tab;
        if (x > m_x) {
            if (x < m_rightMargin)
                m_x = x;
            return;
        }
    }
}

void Interpreter::verticalTab()
{
    // The channel is the one ESC / chose.
    const auto& tabs = m_verticalTabs[static_cast<std::size_t>(m_channel)];
    if (tabs.empty()) {
        lineFeed(m_lineSpacing);
        return;
    }
    for (int y : tabs) {
        // The first stop below the current y and above the bottom limit is taken, and it counts as
        // a new line. If no stop qualifies, the tab falls through to a form feed.
        if (y > m_y && y < m_bottomLimit) {
            flushLine();
            m_x = m_leftMargin;
            ++m_row;
            m_y = y;
            return;
        }
    }
    formFeed();
}

void Interpreter::setAbsoluteX(int x)
{
    // Positions outside the margins are ignored.
    if (x >= m_leftMargin && x < m_rightMargin)
        m_x = x;
}

// --- Style ---------------------------------------------------------------------------------

int Interpreter::pitchAdvance() const
{
    // An ESC c or ESC X spacing overrides the pitch and condensed mode.
    if (m_hmi > 0)
        return m_hmi;
    switch (m_pitch) {
    case Pitch::Pica:
        // Condensed pica is 7/120 inch and condensed elite 1/20 inch; 15 cpi ignores condensed
        // mode.
        return m_condensed ? 7 * k120th : kInch / 10;
    case Pitch::Elite:
        return m_condensed ? kInch / 20 : kInch / 12;
    case Pitch::Fifteen:
        return kInch / 15;
    }
    return kInch / 10;
}

int Interpreter::characterAdvance() const
{
    // Proportional text moves by its glyphs; motion commands take the pitch as its width.
    const bool wide = m_doubleWidth || m_doubleWidthLine;
    return pitchAdvance() * (wide ? 2 : 1);
}

int Interpreter::extraSpace() const
{
    // ESC SP extra space is counted in 1/180 inch only in letter quality on non-9-pin models, and
    // otherwise in 1/120 inch, and is doubled in double width. For example, n = 3 in draft gives
    // 3/120 inch.
    const int unit = m_options.model == PrinterModel::NinePin || !m_letterQuality ? k120th : k180th;
    return m_extraSpace * unit * ((m_doubleWidth || m_doubleWidthLine) ? 2 : 1);
}

TextStyle Interpreter::currentStyle() const
{
    TextStyle s;
    // Draft text always uses the mono face; the ESC k face applies only in letter quality.
    s.face = m_letterQuality ? m_face : Typeface::Mono;
    // Double strike is drawn as bold.
    s.bold = m_bold || m_doubleStrike;
    s.italic = m_italic;
    s.underline = m_underline;
    s.script = m_script;
    s.pointSize = m_pointSize > 0 ? m_pointSize : kDefaultPointSize;
    const bool wide = m_doubleWidth || m_doubleWidthLine;
    s.widthScale = wide ? 2 : 1;
    s.heightScale = m_doubleHeight ? 2 : 1;
    // An advance of 0 tells printGlyph to measure each glyph. A set HMI overrides proportional
    // mode.
    s.advance = (m_proportional && m_hmi == 0) ? 0 : characterAdvance();
    s.rgb = m_rgb;
    return s;
}

void Interpreter::masterSelect(std::uint8_t n)
{
    // ESC ! sets all eight styles at once, so any style whose bit is clear is turned off. Double
    // height, script and the other settings are left alone.
    m_pitch = (n & 0x01) ? Pitch::Elite : Pitch::Pica;
    m_proportional = n & 0x02;
    m_condensed = n & 0x04;
    m_bold = n & 0x08;
    m_doubleStrike = n & 0x10;
    m_doubleWidth = n & 0x20;
    m_italic = n & 0x40;
    m_underline = n & 0x80;
    m_hmi = 0;
}

int Interpreter::lineStep() const
{
    return m_options.model == PrinterModel::NinePin ? k216th : k180th;
}

int Interpreter::definedUnitOr(int fallback) const
{
    // The ESC ( U unit applies only to the ESC/P2 model; other models always use the fallback
    // unit.
    return (m_options.model == PrinterModel::EscP2 && m_definedUnit > 0) ? m_definedUnit : fallback;
}

} // namespace spoolar::escp
