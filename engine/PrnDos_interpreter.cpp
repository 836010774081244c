// Control-code interpreter: text runs, box characters, control sequences of PRNCONTR.COD and
// the in-band commands framed by 0xA9.
#include "engine/ColourParameter.h"
#include "engine/JobLineReader.h"
#include "engine/PrnDos.h"
#include "platform/PrinterDevice.h"

#include <hpdf.h>

#include <functional>

namespace spoolar {

namespace {
constexpr std::uint8_t kCommandFrame = 0xA9;
constexpr std::size_t kMaxCommand = 511;
constexpr std::size_t kMaxRun = 16383;
constexpr std::size_t kMaxScanLine = 511;

// Restores the pitch flags of the engine (and its font) when the centring scan ends.
class PitchFlagsGuard
{
public:
    // Keeps references to the three flags and copies their values at construction, so the
    // destructor can restore them however the scan returns.
    PitchFlagsGuard(bool& pica, bool& elite, bool& condensed, std::function<void()> apply)
        : m_pica(pica), m_elite(elite), m_condensed(condensed), m_saved{pica, elite, condensed},
          m_apply(std::move(apply))
    {
    }
    // Writes the saved flags back and then calls the callback, so the font metrics match the
    // restored pitch again.
    ~PitchFlagsGuard()
    {
        m_pica = m_saved[0];
        m_elite = m_saved[1];
        m_condensed = m_saved[2];
        m_apply();
    }

private:
    bool& m_pica;
    bool& m_elite;
    bool& m_condensed;
    // Saved values in the order pica, elite, condensed.
    bool m_saved[3];
    std::function<void()> m_apply;
};
} // namespace

// A tab counts as printable so that it joins a text run; bytes below 0x20, the frame byte and box
// characters are handled as controls or cells instead.
bool TPrnDos::IsPrintable(std::uint8_t byte)
{
    if (byte == 0x09)
        return true;
    return byte >= 0x20 && byte != kCommandFrame && !isBoxCharacter(byte);
}

void TPrnDos::InterpretLine(std::string_view line, bool lastLine)
{
    // Everything from the first NUL byte onward is ignored.
    line = line.substr(0, line.find('\0'));
    std::size_t pos = 0;
    std::string run;
    while (pos < line.size()) {
        const auto byte = static_cast<std::uint8_t>(line[pos]);
        // Each box character is recorded and stored as a single cell, not drawn as part of a text
        // run.
        if (isBoxCharacter(byte)) {
            RecordCorner(byte);
            StoreCell(byte);
            ++pos;
            continue;
        }
        if (IsPrintable(byte)) {
            run.clear();
            // The loop consumes every printable byte, even past kMaxRun, so pos always moves
            // beyond the run. Only the first kMaxRun characters are kept; for example, at 16380
            // characters a tab adds 3 spaces, not 8.
            while (pos < line.size() && IsPrintable(static_cast<std::uint8_t>(line[pos]))) {
                if (run.size() < kMaxRun) {
                    if (line[pos] == '\t')
                        run.append(std::min<std::size_t>(8, kMaxRun - run.size()), ' ');
                    else
                        run += line[pos];
                }
                ++pos;
            }
            // The run is drawn with conversion on, so DrawRun turns it from the OEM code page to
            // ANSI first.
            DrawRun(run, true);
            continue;
        }
        // MatchControl leaves pos on the last byte it consumed; the ++pos below then steps past
        // it.
        const int index = MatchControl(line, pos);
        // This is true only for a control on the final byte of the last line, so a trailing form
        // feed does not open an empty page.
        const bool endsJob = lastLine && pos + 1 >= line.size();
        ApplyControl(index, endsJob);
        // The font is reapplied after every control, matched or not, so that pitch, bold and
        // italic changes reach the next run.
        ApplyFont();
        ++pos;
    }
}

// Returns the index of the control sequence at pos, or -1. An in-band command is applied first,
// and the byte after it is then tried as a control.
int TPrnDos::MatchControl(std::string_view line, std::size_t& pos)
{
    if (static_cast<std::uint8_t>(line[pos]) == kCommandFrame) {
        const std::size_t start = pos + 1;
        const std::size_t close = line.find(static_cast<char>(kCommandFrame), start);
        // Counts the bytes between the opening frame and the closing frame, or the line end. For
        // "\xA9F3\xA9" at pos 0: start 1, close 3, available 2, command "F3".
        const std::size_t available =
            (close == std::string_view::npos ? line.size() : close) - start;
        if (available > kMaxCommand) {
            // No closing byte within the limit: the command ends there and the byte after it
            // is dropped.
            ApplyInBandCommand(line.substr(start, kMaxCommand));
            pos = start + kMaxCommand;
            return -1;
        }
        ApplyInBandCommand(line.substr(start, available));
        if (close == std::string_view::npos) {
            // An unclosed command takes the rest of the line.
            pos = line.size() - 1;
            return -1;
        }
        // pos moves to the closing frame byte, which is then itself matched against the control
        // sequences below.
        pos = close;
    }
    const ControlCodes::Match match = m_Codes.matchAt(line, pos);
    if (!match.found())
        return -1;
    // Subtracting one lets the caller's increment land just after the sequence: a 3-byte match at
    // pos 10 leaves pos at 12, and the caller moves on to 13.
    pos += match.length - 1;
    return match.index;
}

// The first byte is the command letter and the rest is its parameter. Two adjacent frame bytes
// give an empty command, which does nothing.
void TPrnDos::ApplyInBandCommand(std::string_view command)
{
    if (command.empty())
        return;
    const char letter = command.front();
    const std::string_view parameter = command.substr(1);
    switch (letter) {
    case 'B':
    case 'F':
    case 'S':
    case 'T': {
        // B, S and T all set the background colour; only F sets the font colour.
        const auto colour = parseColourParameter(parameter);
        if (!colour)
            return; // an unknown colour leaves everything as it was
        if (letter == 'F') {
            m_clFont = *colour;
            // For PDF output only the member colour is kept; the canvas is changed only for
            // printer output that has one.
            if (!m_bPdf && m_Canvas)
                m_Canvas->setFontColour(*colour);
            return;
        }
        m_clBack = *colour;
        if (!m_bPdf && m_Canvas)
            m_Canvas->setBrushColour(*colour);
        // B defers a box fill to the next text run, which DrawRun records instead of drawing.
        if (letter == 'B')
            m_bBoxFillPending = true;
        // T draws a band at once with the new background.
        if (letter == 'T')
            DrawBand();
        return;
    }
    case 'H':
        // Once a header is loaded, only the parameters "1" and "0" switch it; any other parameter
        // is ignored. Before that, the parameter goes to SelectLetterhead.
        if (m_bHeaderLoaded) {
            if (parameter == "1")
                m_bHeaderOn = true;
            else if (parameter == "0")
                m_bHeaderOn = false;
        } else {
            SelectLetterhead(parameter);
        }
        return;
    case 'C':
        DrawBarcode(parameter);
        return;
    case 'I':
        DrawPicture(parameter);
        return;
    case 'L':
        DrawLabel(parameter);
        return;
    case 'V':
        // An empty parameter turns on both tall flags, "+" turns on only m_bTall, and anything
        // else clears both.
        if (parameter.empty()) {
            m_bTall = true;
            m_bTallLine = true;
        } else if (parameter == "+") {
            m_bTall = true;
            m_bTallLine = false;
        } else {
            m_bTall = false;
            m_bTallLine = false;
        }
        return;
    default:
        // Any other letter does nothing; the command is removed from the stream either way.
        return;
    }
}

void TPrnDos::ApplyControl(int index, bool endsJob)
{
    // -1 and sequences with no case here fall through to the default branch.
    switch (static_cast<ControlCode>(index)) {
    case ControlCode::FormFeed:
        if (!endsJob)
            NewPage();
        break;
    // Pica and elite exclude each other; condensed is a separate flag that ApplyFont combines with
    // them.
    case ControlCode::Pica:
        m_bPica = true;
        m_bElite = false;
        break;
    case ControlCode::Elite:
        m_bElite = true;
        m_bPica = false;
        break;
    case ControlCode::ItalicOn:
        m_bItalic = true;
        break;
    case ControlCode::ItalicOff:
        m_bItalic = false;
        break;
    case ControlCode::CondensedOff:
        m_bCondensed = false;
        break;
    case ControlCode::CondensedOn:
        m_bCondensed = true;
        break;
    case ControlCode::BoldOn:
    case ControlCode::BoldOnAlternative:
        m_bBold = true;
        break;
    case ControlCode::BoldOff:
    case ControlCode::BoldOffAlternative:
        m_bBold = false;
        break;
    case ControlCode::DoubleWidthOn:
    case ControlCode::DoubleWidthOnAlternative:
        m_bDoubleWidth = true;
        break;
    case ControlCode::DoubleWidthOff:
    case ControlCode::DoubleWidthOffAlternative:
        m_bDoubleWidth = false;
        break;
    case ControlCode::SuperscriptOn:
        m_bSuperscript = true;
        break;
    case ControlCode::SubscriptOn:
        m_bSubscript = true;
        break;
    case ControlCode::ScriptsOff:
        m_bSuperscript = false;
        m_bSubscript = false;
        break;
    case ControlCode::Centring:
        // Once set, m_bCentred stops ApplyFont from changing the line height and character width.
        m_bCentred = true;
        if (m_bPdf) {
            // The offset is cached in m_fLeftOffset, so the job is scanned only while it is still
            // 0. The PDF path moves only x; the printer path also resets y to the margin.
            m_fLeftOffset = CentreOffsetPdf(m_fWidestLine);
            m_fX = m_fMargin + m_fLeftOffset;
        } else {
            m_iLeftOffset = CentreOffsetPrinter(m_iWidestLine);
            m_iX = m_iMargin + m_iLeftOffset;
            m_iY = m_iMargin;
        }
        break;
    default:
        break; // recognised sequences without effect, or no match
    }
}

// The width of the widest line of the job up to its first form feed, in the target's units,
// as the pitches of the job select them.
double TPrnDos::ScanWidestLine()
{
    // The scan changes the pitch flags and the font as it reads; the guard restores both when the
    // function returns. Double width is tracked locally and never touches m_bDoubleWidth.
    PitchFlagsGuard guard(m_bPica, m_bElite, m_bCondensed, [this] { ApplyFont(); });
    bool doubleWidth = false;
    double widest = 0;
    bool endScan = false;
    std::string copy;
    std::string markers;
    // The scan reads the job from its start again; a job that cannot be read has no width.
    std::optional<JobLineReader> lines = JobLineReader::open(m_jobFile);
    // The loop ends when the job cannot be opened or has no more lines.
    while (lines) {
        const std::optional<std::string_view> full = lines->next();
        if (!full)
            break;
        std::string_view line = *full;
        line = line.substr(0, line.find('\0'));
        // Each line is cut at its first NUL byte and then to kMaxScanLine bytes.
        line = line.substr(0, kMaxScanLine);
        // Drop the in-band commands (an unclosed one to the end of the line), then every 0xFE.
        copy.clear();
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (static_cast<std::uint8_t>(line[i]) == kCommandFrame) {
                const std::size_t close = line.find(static_cast<char>(kCommandFrame), i + 1);
                // An unclosed command drops the rest of the line.
                if (close == std::string_view::npos)
                    break;
                i = close;
                continue;
            }
            if (static_cast<std::uint8_t>(line[i]) != 0xFE)
                copy += line[i];
        }
        // Reduce to markers: the sequences that end the scan or change the pitch become the byte
        // position + 1; a text byte of the same value counts as that marker.
        markers.clear();
        for (std::size_t i = 0; i < copy.size();) {
            const ControlCodes::Match match = m_Codes.matchAt(copy, i);
            if (!match.found()) {
                markers += copy[i];
                ++i;
                continue;
            }
            switch (match.code()) {
            case ControlCode::FormFeed:
            case ControlCode::Pica:
            case ControlCode::Elite:
            case ControlCode::CondensedOff:
            case ControlCode::CondensedOn:
            case ControlCode::DoubleWidthOn:
            case ControlCode::DoubleWidthOff:
                // For example, a sequence with index 4 becomes the marker byte 5.
                markers += static_cast<char>(match.index + 1);
                break;
            default:
                break;
            }
            // The whole match is skipped, so any other sequence adds no width.
            i += match.length;
        }
        double width = 0;
        for (char marker : markers) {
            // Each marker is decoded by subtracting one. A byte that is not one of these codes
            // counts as one character in the current pitch: with a width of 50 and double width on
            // for 4 of 10 characters, the line measures 6×50 + 4×100 = 700.
            switch (static_cast<ControlCode>(static_cast<unsigned char>(marker) - 1)) {
            case ControlCode::FormFeed:
                endScan = true;
                break;
            case ControlCode::Pica:
                m_bPica = true;
                m_bElite = false;
                ApplyFont();
                break;
            case ControlCode::Elite:
                m_bElite = true;
                m_bPica = false;
                ApplyFont();
                break;
            case ControlCode::CondensedOff:
                m_bCondensed = false;
                ApplyFont();
                break;
            case ControlCode::CondensedOn:
                m_bCondensed = true;
                ApplyFont();
                break;
            case ControlCode::DoubleWidthOn:
                doubleWidth = true;
                break;
            case ControlCode::DoubleWidthOff:
                doubleWidth = false;
                break;
            default: {
                const PITCHMETRICS& m = m_Metrics[static_cast<std::size_t>(m_iPitch)];
                const double cw = m_bPdf ? m.charWidthF : m.charWidth;
                // PDF output uses the float character width; printer output uses the integer one.
                width += doubleWidth ? 2 * cw : cw;
            }
            }
        }
        // A line containing a form feed still counts in full, including any text after the feed,
        // before the scan stops.
        widest = std::max(widest, width);
        if (endScan)
            break;
    }
    return widest;
}

// A non-zero cached offset is returned at once; widestLine is written only when a scan runs.
float TPrnDos::CentreOffsetPdf(float& widestLine)
{
    if (m_fLeftOffset != 0)
        return m_fLeftOffset;
    widestLine = static_cast<float>(ScanWidestLine());
    const float available = HPDF_Page_GetWidth(m_pdfPage) * 8.333333f - 2 * m_fMargin;
    // The widest line is centred in the width between the margins. For example, with 1000
    // available and a widest line of 600, the offset is 200; a line as wide as the space or wider
    // gives 0.
    return widestLine < available ? (available - widestLine) / 2 : 0.0f;
}

std::int32_t TPrnDos::CentreOffsetPrinter(std::int32_t& widestLine)
{
    if (m_iLeftOffset != 0)
        return m_iLeftOffset;
    widestLine = static_cast<std::int32_t>(ScanWidestLine());
    const std::int32_t available = m_Printer->pageWidth() - 2 * m_iMargin;
    // This is the same centring in printer units: (available - widest) / 2 when the line fits,
    // otherwise 0.
    return widestLine < available ? (available - widestLine) / 2 : 0;
}

} // namespace spoolar
