/*
 * Builds a fax cover page from two INI files. FaxCover.ini gives the label and field fonts, a font
 * scale factor for each orientation, and numbered LABELn/FIELDn sections with positions and flags.
 * The per-job cover file gives the values under [Fields]. addFaxCoverPage creates a white page,
 * puts it first in the page list, reads the layout and calls drawFaxCover. drawFaxCover writes
 * each visible caption and its value, with positions and font sizes multiplied by the
 * orientation's factor. Note values are split on "|" and word-wrapped by wrapNote against the
 * printable width.
 */
#include "overlays/FaxCover.h"

#include "overlays/OverlayBounds.h"
#include "platform/IniFile.h"
#include "platform/Metafile.h"
#include "platform/MulDiv.h"
#include "platform/SplitString.h"

#include <cstdio>

namespace spoolar {

namespace {

// Places further out than this are off any page; held there, they stay far inside 32 bits
// whatever factor and positions FaxCover.ini holds.
constexpr std::int64_t kOffPage = std::int64_t{1} << 24;

// Multiplies nothing itself: callers pass a design position already multiplied by the factor, so
// Left=100 at factor 1.5 becomes 150 device units.
int coverUnits(double designPixels)
{
    return static_cast<int>(boundedUnits(designPixels, kOffPage));
}

// Missing keys fall back to the job's font name, 14 points, and neither bold nor italic.
FaxCoverFont readFont(const TIniFile& ini, std::string_view section, const std::string& face)
{
    FaxCoverFont font;
    font.name = ini.ReadString(section, "Name", face);
    font.size = ini.ReadInteger(section, "Size", 14);
    font.bold = ini.ReadBool(section, "Bold", false);
    font.italic = ini.ReadBool(section, "Italic", false);
    return font;
}

// The font at its scaled size in points, turned into a character height at the screen's
// resolution; black, the colour of a new font.
LogFont coverFont(const FaxCoverFont& font, double factor, int screenDpi)
{
    LogFont f;
    f.family = font.name;
    const auto points =
        static_cast<std::int32_t>(boundedUnits(font.size * factor, kLargestFontPoints));
    // Points to pixels at the screen resolution, negated: 12 points at factor 1.0 on a 96 dpi
    // screen give 12 × 96 / 72 = 16, so a height of -16; factor 1.5 gives 18 points and -24.
    f.height = -MulDiv(points, screenDpi, 72);
    f.bold = font.bold;
    f.italic = font.italic;
    return f;
}

} // namespace

FaxCoverLayout FaxCoverLayout::read(const std::filesystem::path& faxCoverIni,
                                    const std::string& jobFontName)
{
    const TIniFile ini(faxCoverIni);
    FaxCoverLayout layout;
    layout.labelFont = readFont(ini, "FONTLABEL", jobFontName);
    layout.fieldFont = readFont(ini, "FONTFIELD", jobFontName);
    // Both factors are read from FONTLABEL but scale the field font, every position and the note
    // line spacing as well.
    layout.scalePortrait = ini.ReadFloat("FONTLABEL", "FontScaleFactorPort", 1.0);
    layout.scaleLandscape = ini.ReadFloat("FONTLABEL", "FontScaleFactorLand", 1.0);
    // Captions are numbered from 0, and the first missing LABELn ends the list, so captions after
    // a gap are never read. A missing FIELDn leaves the value at 0,0.
    for (int n = 0;; ++n) {
        const std::string label = "LABEL" + std::to_string(n);
        if (!ini.SectionExists(label))
            break;
        const std::string field = "FIELD" + std::to_string(n);
        FaxCoverCaption c;
        c.text = ini.ReadString(label, "Text", "");
        c.visible = ini.ReadBool(label, "Visible", false);
        c.top = ini.ReadInteger(label, "Top", 0);
        c.left = ini.ReadInteger(label, "Left", 0);
        c.note = ini.ReadBool(label, "Note", false);
        c.fixed = ini.ReadBool(label, "Fixed", false);
        c.fixedText = ini.ReadString(label, "FixedText", "");
        c.pagine = ini.ReadBool(label, "Pagine", false);
        c.data = ini.ReadBool(label, "Data", false);
        c.fieldTop = ini.ReadInteger(field, "Top", 0);
        c.fieldLeft = ini.ReadInteger(field, "Left", 0);
        layout.captions.push_back(std::move(c));
    }
    return layout;
}

std::string faxCoverDate(const std::tm& t)
{
    char text[64];
    // tm_mon counts from 0 and tm_year from 1900, hence the corrections; the text reads
    // day.month.year - hour:minute:second.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d - %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1,
                  t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::vector<std::string> wrapNote(std::string_view value, std::int32_t limit,
                                  const std::function<std::int32_t(std::string_view)>& widthOf)
{
    // Each "|" starts a new line, trimmed. A line is grown one character at a time until widthOf
    // exceeds the limit; the part that no longer fits is inserted as the next line and wrapped in
    // turn. With one unit per character and a limit of 5, "abc defgh" overflows at "abc de", is
    // cut at the blank into "abc", and "defgh" follows as its own line.
    std::vector<std::string> lines = SplitString(value, "|", SplitTrim::Trim);
    std::vector<std::string> drawn;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A copy, not a reference: the insert below can reallocate lines and would leave a
        // reference dangling.
        const std::string line = lines[i];
        std::string output;
        std::size_t lastBlank = std::string::npos;
        for (std::size_t j = 0; j < line.size(); ++j) {
            output += line[j];
            if (line[j] == ' ')
                lastBlank = j;
            if (widthOf(output) <= limit)
                continue;
            std::size_t cut = 0;
            std::size_t rest = 0;
            if (lastBlank != std::string::npos) {
                cut = lastBlank;
                rest = lastBlank + 1;
            } else {
                // One word wider than the line: cut it where it stops fitting.
                cut = std::max<std::size_t>(j, 1);
                rest = cut;
            }
            output = line.substr(0, cut);
            // A blank at the very end of a line leaves no remainder, so nothing is inserted.
            if (rest < line.size())
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, line.substr(rest));
            break;
        }
        drawn.push_back(std::move(output));
    }
    return drawn;
}

void drawFaxCover(TMetafileCanvas& canvas, const FaxCoverLayout& layout,
                  const std::filesystem::path& coverFile, const FaxCoverJob& job)
{
    const TIniFile values(coverFile);
    // The factor follows the page orientation.
    const double f = job.landscape ? layout.scaleLandscape : layout.scalePortrait;
    const LogFont labelFont = coverFont(layout.labelFont, f, job.screenDpi);
    const LogFont fieldFont = coverFont(layout.fieldFont, f, job.screenDpi);
    canvas.setFontColour(clBlack);

    // n follows the LABELn numbering, because reading stopped at the first gap; so FIELDn in the
    // cover file belongs to caption n.
    for (std::size_t n = 0; n < layout.captions.size(); ++n) {
        const FaxCoverCaption& c = layout.captions[n];
        if (!c.visible)
            continue;
        canvas.setFont(labelFont);
        canvas.textOut(coverUnits(c.left * f), coverUnits(c.top * f), c.text);

        const int x = coverUnits(c.fieldLeft * f);
        std::int64_t y = coverUnits(c.fieldTop * f);
        canvas.setFont(fieldFont);
        const std::string jobValue = values.ReadString("Fields", "FIELD" + std::to_string(n), "");
        // A note takes FixedText when fixed, otherwise the cover file's value. It wraps within the
        // printable width less the field's left edge less 50 units: a printable width of 4000 and
        // x of 300 give 3650. Each line, drawn or empty, moves y down by its text height plus 10
        // design units times the factor.
        if (c.note) {
            const auto limit = static_cast<std::int32_t>(
                boundedUnits(std::int64_t{job.printableWidth} - x - 50, kOffPage));
            const std::string value = c.fixed ? c.fixedText : jobValue;
            const int spacing = coverUnits(10 * f);
            for (const std::string& line :
                 wrapNote(value, limit, [&](std::string_view s) { return canvas.textWidth(s); })) {
                if (!line.empty())
                    canvas.textOut(x, static_cast<int>(boundedUnits(y, kOffPage)), line);
                y += canvas.textHeight(line) + spacing;
            }
            continue;
        }
        std::string value;
        // For a single-line field the flags take precedence in this order: Pagine, then Fixed,
        // then Data, and the cover file's value only when none is set.
        if (c.pagine) {
            char text[64];
            std::snprintf(text, sizeof text, "%d (compresa la presente)", job.pageCount);
            value = text;
        } else if (c.fixed) {
            value = c.fixedText;
        } else if (c.data) {
            value = faxCoverDate(job.now);
        } else {
            value = jobValue;
        }
        canvas.textOut(x, static_cast<int>(y), value);
    }
}

void addFaxCoverPage(std::vector<std::unique_ptr<TMetafile>>& pages, const FaxCoverTarget& target,
                     const std::filesystem::path& faxCoverIni,
                     const std::filesystem::path& coverFile, const std::string& jobFontName,
                     const std::tm& now, int screenDpi)
{
    auto page =
        std::make_unique<TMetafile>(target.pageWidth, target.pageHeight, target.dpiX, target.dpiY);
    TMetafile& cover = *page;
    // Inserted before drawing, so pages.size() below counts the cover too. The reference stays
    // valid because the metafile lives on the heap and only its owning pointer moves.
    pages.insert(pages.begin(), std::move(page));
    TMetafileCanvas canvas(cover);
    canvas.setBrushColour(clWhite);
    // The whole clip area is painted white before any text, as the cover's background.
    canvas.fillRect(canvas.clipRect());
    canvas.fontRef().family = jobFontName;

    FaxCoverJob job;
    job.landscape = target.landscape;
    // The page width less a margin on each side: 4960 with margins of 100 leaves 4760.
    job.printableWidth = target.pageWidth - 2 * target.margin;
    // Three job pages already in the list give 4, which the Pagine caption prints.
    job.pageCount = static_cast<std::int32_t>(pages.size());
    job.now = now;
    job.screenDpi = screenDpi;
    drawFaxCover(canvas, FaxCoverLayout::read(faxCoverIni, jobFontName), coverFile, job);
}

} // namespace spoolar
