#include "platform/MetafilePdf.h"

#include "platform/AsciiCase.h"
#include "platform/FontCache.h"
#include "platform/FontRegistry.h"

#include <hpdf.h>
#include <hpdf_objects.h>

#include <QFontInfo>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <vector>

namespace spoolar {
namespace {

// The slant FreeType gives a face that has no italic file (Qt draws such italics this way).
constexpr double kSyntheticSlant = 0.2126;
// libharu's limits on a font size and a line width: larger ones are drawn at a scaled matrix.
constexpr double kMaxFontSize = 500;
constexpr double kMaxLineWidth = 100;

HPDF_REAL real(double v)
{
    return static_cast<HPDF_REAL>(v);
}

// What a CP1252 byte shows: control characters and unassigned bytes are blank, as the replay
// onto a painter draws them.
const std::array<char, 256>& shownBytes()
{
    static const std::array<char, 256> table = [] {
        std::array<char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            const QString s = displayText(std::string_view(&c, 1));
            t[static_cast<std::size_t>(b)] =
                (b != ' ' && (s.isEmpty() || s.at(0) == u' ')) ? ' ' : c;
        }
        return t;
    }();
    return table;
}

// The TrueType files of an installed family by style (0 regular, 1 bold, 2 italic, 3 both).
std::array<std::string, 4> styleFiles(const std::string& family)
{
    std::array<std::string, 4> files;
    const std::string key = upperAscii(family);
    for (const FontRegistryValue& value : FontRegistry{}.valuesFor(family)) {
        const std::string name = upperAscii(value.name);
        if (name.rfind(key, 0) != 0)
            continue;
        // Only the family's own faces: after its name nothing but style words.
        std::string rest = name.substr(key.size());
        for (const char* word : {"(TRUETYPE)", "BOLD", "ITALIC", "OBLIQUE", "REGULAR"}) {
            for (std::size_t at = rest.find(word); at != std::string::npos; at = rest.find(word))
                rest.erase(at, std::strlen(word));
        }
        if (rest.find_first_not_of(' ') != std::string::npos)
            continue;
        const bool bold = name.find("BOLD", key.size()) != std::string::npos;
        const bool italic = name.find("ITALIC", key.size()) != std::string::npos ||
                            name.find("OBLIQUE", key.size()) != std::string::npos;
        std::string& slot = files[static_cast<std::size_t>((bold ? 1 : 0) + (italic ? 2 : 0))];
        if (slot.empty())
            slot = value.file.string();
    }
    return files;
}

} // namespace

struct MetafilePdfDocument::State
{
    // One resolved font as libharu draws it, with what is known of each CP1252 byte.
    struct Face
    {
        HPDF_Font font = nullptr;                   // null: the text is drawn as outlines
        bool oblique = false;                       // no italic file: slanted as Qt slants it
        bool embolden = false;                      // no bold file: thickened with a stroke
        std::array<signed char, 256> hasGlyph;      // -1 unknown, 0 no, 1 yes
        std::array<std::optional<QRectF>, 256> ink; // glyph bounds from the baseline origin
        std::array<int, 256> width;                 // libharu's advance per 1000 em, -1 unknown
    };

    // The part of the graphics state the content stream has set, to leave out repeats.
    struct Drawn
    {
        std::optional<TColor> fill;
        std::optional<TColor> stroke;
        std::optional<double> lineWidth;
        int cap = -1;
        int join = -1;
        HPDF_Font font = nullptr;
        double fontSize = -1;
        double charSpace = 0;
    };

    HPDF_Doc doc = nullptr;
    HPDF_Page page = nullptr;
    QSizeF sheet;
    QPointF origin;
    int pages = 0;
    std::string error;
    bool finished = false;
    Drawn drawn;
    std::unordered_map<const ResolvedFont*, Face> faces;
    std::map<std::string, std::string> loadedFiles; // file -> libharu font name
    std::unordered_map<qint64, HPDF_Image> images;
    // The saved document, in the blocks libharu wrote it in.
    std::vector<std::string> savedBlocks;

    ~State()
    {
        if (doc)
            HPDF_Free(doc);
    }

    static void HPDF_STDCALL onError(HPDF_STATUS code, HPDF_STATUS detail, void* data)
    {
        auto* self = static_cast<State*>(data);
        if (!self->error.empty())
            return;
        char text[64];
        std::snprintf(text, sizeof text, "libharu 0x%04X, detail %u", static_cast<unsigned>(code),
                      static_cast<unsigned>(detail));
        self->error = text;
    }

    // --- graphics state --------------------------------------------------------------------

    void setFill(TColor c)
    {
        if (drawn.fill == c)
            return;
        HPDF_Page_SetRGBFill(page, real(redOf(c) / 255.0), real(greenOf(c) / 255.0),
                             real(blueOf(c) / 255.0));
        drawn.fill = c;
    }

    void setStroke(TColor c)
    {
        if (drawn.stroke == c)
            return;
        HPDF_Page_SetRGBStroke(page, real(redOf(c) / 255.0), real(greenOf(c) / 255.0),
                               real(blueOf(c) / 255.0));
        drawn.stroke = c;
    }

    void setLine(double width, HPDF_LineCap cap, HPDF_LineJoin join)
    {
        if (drawn.lineWidth != width) {
            HPDF_Page_SetLineWidth(page, real(width));
            drawn.lineWidth = width;
        }
        if (drawn.cap != cap) {
            HPDF_Page_SetLineCap(page, cap);
            drawn.cap = cap;
        }
        if (drawn.join != join) {
            HPDF_Page_SetLineJoin(page, join);
            drawn.join = join;
        }
    }

    // q ... Q: the state set inside is forgotten afterwards.
    template <typename F> void saved(F&& draw)
    {
        const Drawn before = drawn;
        HPDF_Page_GSave(page);
        draw();
        HPDF_Page_GRestore(page);
        drawn = before;
    }

    // --- pages -----------------------------------------------------------------------------

    void beginPage(const QSizeF& size, const QPointF& at)
    {
        if (finished)
            return;
        page = HPDF_AddPage(doc);
        if (!page)
            return;
        HPDF_Page_SetWidth(page, real(size.width()));
        HPDF_Page_SetHeight(page, real(size.height()));
        sheet = size;
        origin = at;
        drawn = Drawn{};
        ++pages;
    }

    void play(const TMetafile& metafile)
    {
        if (!page && pages == 0)
            beginPage(QSizeF(595, 842), QPointF(0, 0));
        if (!page || metafile.dpiX() <= 0 || metafile.dpiY() <= 0)
            return;
        m_dpiY = metafile.dpiY();
        // Dots of the recorded page, y downwards, onto points of the sheet, y upwards.
        saved([&] {
            HPDF_Page_Concat(page, real(72.0 / metafile.dpiX()), 0, 0,
                             real(-72.0 / metafile.dpiY()), real(origin.x()),
                             real(sheet.height() - origin.y()));
            inked = false;
            for (const MetafileOp& op : metafile.ops()) {
                std::visit([this](const auto& o) { draw(o); }, op);
                inked = true;
            }
        });
    }

    // --- drawing commands ------------------------------------------------------------------

    static QRectF area(const IntRect& r) { return QRectF(r.left, r.top, r.width(), r.height()); }

    void fillArea(const QRectF& r, TColor colour)
    {
        setFill(colour);
        HPDF_Page_Rectangle(page, real(r.x()), real(r.y()), real(r.width()), real(r.height()));
        HPDF_Page_Fill(page);
    }

    void draw(const mfop::FillRect& op)
    {
        // The white ground of a page lies on white paper.
        if (!inked && op.colour == clWhite)
            return;
        if (op.rect.width() > 0 && op.rect.height() > 0)
            fillArea(area(op.rect), op.colour);
    }

    // A pen as the replay onto a painter makes it: one device pixel (the thinnest line) for
    // pens of one dot, else its width with round ends for lines and square ends for outlines.
    // Widths beyond libharu's limit are drawn at a scaled matrix. path(k) adds the path in dots
    // times k.
    template <typename Path> void stroke(TColor colour, int width, bool outline, Path&& path)
    {
        setStroke(colour);
        const HPDF_LineCap cap = outline ? HPDF_PROJECTING_SCUARE_END : HPDF_ROUND_END;
        const HPDF_LineJoin join = outline ? HPDF_MITER_JOIN : HPDF_ROUND_JOIN;
        if (width <= 1) {
            setLine(0, HPDF_BUTT_END, HPDF_MITER_JOIN);
        } else if (width <= kMaxLineWidth) {
            setLine(width, cap, join);
        } else {
            const double k = width / kMaxLineWidth;
            saved([&] {
                HPDF_Page_Concat(page, real(k), 0, 0, real(k), 0, 0);
                setLine(kMaxLineWidth, cap, join);
                path(1.0 / k);
                HPDF_Page_Stroke(page);
            });
            return;
        }
        path(1.0);
        HPDF_Page_Stroke(page);
    }

    void draw(const mfop::Line& op)
    {
        if (op.x0 == op.x1 && op.y0 == op.y1)
            return;
        stroke(op.colour, op.width, false, [&](double k) {
            // Through the centres of the dots.
            HPDF_Page_MoveTo(page, real((op.x0 + 0.5) * k), real((op.y0 + 0.5) * k));
            HPDF_Page_LineTo(page, real((op.x1 + 0.5) * k), real((op.y1 + 0.5) * k));
        });
    }

    void draw(const mfop::Rectangle& op)
    {
        const IntRect r{
            std::min(op.rect.left, op.rect.right), std::min(op.rect.top, op.rect.bottom),
            std::max(op.rect.left, op.rect.right), std::max(op.rect.top, op.rect.bottom)};
        if (r.width() <= 0 || r.height() <= 0)
            return;
        fillArea(area(r), op.brush);
        stroke(op.pen, op.penWidth, true, [&](double k) {
            HPDF_Page_Rectangle(page, real((r.left + 0.5) * k), real((r.top + 0.5) * k),
                                real((r.width() - 1) * k), real((r.height() - 1) * k));
        });
    }

    void draw(const mfop::Polygon& op)
    {
        if (op.points.size() < 3)
            return;
        setFill(op.colour);
        HPDF_Page_MoveTo(page, real(op.points[0].x), real(op.points[0].y));
        for (std::size_t i = 1; i < op.points.size(); ++i)
            HPDF_Page_LineTo(page, real(op.points[i].x), real(op.points[i].y));
        HPDF_Page_Eofill(page);
    }

    HPDF_Image loadRaw(const std::vector<unsigned char>& bytes, int w, int h, bool grey)
    {
        return HPDF_LoadRawImageFromMem(doc, bytes.data(), static_cast<HPDF_UINT>(w),
                                        static_cast<HPDF_UINT>(h),
                                        grey ? HPDF_CS_DEVICE_GRAY : HPDF_CS_DEVICE_RGB, 8);
    }

    // The picture as a libharu image (grey when it has no colour), with its transparency as a
    // soft mask; stored once per picture.
    HPDF_Image imageOf(const QImage& picture)
    {
        const auto known = images.find(picture.cacheKey());
        if (known != images.end())
            return known->second;
        const int w = picture.width();
        const int h = picture.height();
        const bool grey = picture.allGray();
        const QImage pixels =
            picture.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        const std::size_t rowBytes = static_cast<std::size_t>(w) * (grey ? 1 : 3);
        std::vector<unsigned char> bytes(rowBytes * static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y)
            std::copy_n(pixels.constScanLine(y), rowBytes, bytes.data() + rowBytes * y);
        HPDF_Image image = loadRaw(bytes, w, h, grey);
        if (image && picture.hasAlphaChannel()) {
            const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
            std::vector<unsigned char> alpha(static_cast<std::size_t>(w) * h);
            bool opaque = true;
            for (int y = 0; y < h; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
                for (int x = 0; x < w; ++x) {
                    alpha[static_cast<std::size_t>(y) * w + x] =
                        static_cast<unsigned char>(qAlpha(row[x]));
                    opaque = opaque && qAlpha(row[x]) == 255;
                }
            }
            if (!opaque) {
                if (HPDF_Image mask = loadRaw(alpha, w, h, true))
                    HPDF_Image_AddSMask(image, mask);
            }
        }
        if (image)
            HPDF_Dict_AddBoolean(image, "Interpolate", HPDF_TRUE);
        images.emplace(picture.cacheKey(), image);
        return image;
    }

    void draw(const mfop::Image& op)
    {
        if (!op.image || op.image->isNull() || op.dest.width() <= 0 || op.dest.height() <= 0)
            return;
        HPDF_Image image = imageOf(*op.image);
        if (!image)
            return;
        // The unit square of the image, its first row at the top of the rectangle.
        saved([&] {
            HPDF_Page_Concat(page, real(op.dest.width()), 0, 0, real(-op.dest.height()),
                             real(op.dest.left), real(op.dest.bottom));
            HPDF_Page_ExecuteXObject(page, image);
        });
    }

    // --- text ------------------------------------------------------------------------------

    Face& faceOf(const ResolvedFont& resolved, const LogFont& logical)
    {
        auto [it, inserted] = faces.try_emplace(&resolved);
        Face& face = it->second;
        if (!inserted)
            return face;
        face.hasGlyph.fill(-1);
        face.width.fill(-1);
        if (!resolved.raw.isValid())
            return face;
        // The face Qt draws with, from the family's own files.
        // (Qt may leave the family of a raw font unnamed; the font's own match names it.)
        QString family = resolved.raw.familyName();
        if (family.isEmpty())
            family = QFontInfo(resolved.font).family();
        const std::array<std::string, 4> files = styleFiles(family.toStdString());
        std::size_t slot = (logical.bold ? 1U : 0U) + (logical.italic ? 2U : 0U);
        if (files[slot].empty() && logical.italic) {
            face.oblique = true;
            slot -= 2;
        }
        if (files[slot].empty() && logical.bold) {
            face.embolden = true;
            slot -= 1;
        }
        if (files[slot].empty())
            return face;
        // A file libharu cannot take leaves the face to outlines instead of failing the job.
        const bool clean = error.empty();
        std::string& name = loadedFiles[files[slot]];
        if (name.empty()) {
            const char* loaded = HPDF_LoadTTFontFromFile(doc, files[slot].c_str(), HPDF_TRUE);
            name = loaded ? loaded : "";
        }
        if (!name.empty())
            face.font = HPDF_GetFont(doc, name.c_str(), "CP1252");
        if (!face.font && clean) {
            HPDF_ResetError(doc);
            error.clear();
        }
        return face;
    }

    bool hasGlyph(Face& face, const ResolvedFont& resolved, unsigned char b)
    {
        signed char& known = face.hasGlyph[b];
        if (known < 0) {
            const char c = static_cast<char>(b);
            const QString s = displayText(std::string_view(&c, 1));
            const QList<quint32> glyphs = resolved.raw.glyphIndexesForString(s);
            known = glyphs.size() == 1 && glyphs[0] != 0 ? 1 : 0;
            if (known)
                face.ink[b] = resolved.raw.boundingRect(glyphs[0]);
        }
        return known > 0;
    }

    int pdfWidth(Face& face, unsigned char b)
    {
        int& w = face.width[b];
        if (w < 0) {
            const HPDF_BYTE byte = b;
            w = static_cast<int>(HPDF_Font_TextWidth(face.font, &byte, 1).width);
        }
        return w;
    }

    // Whether the glyphs of an upright run stay inside the rectangle.
    static bool inkInside(const Face& face, const ResolvedFont& resolved, const mfop::Text& op,
                          const std::string& shown, const std::vector<double>& offsets,
                          const IntRect& clip)
    {
        if (op.font.escapement != 0 || face.oblique || face.embolden)
            return false;
        const double baseline = op.y + resolved.ascent;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown[i] == ' ')
                continue;
            const std::optional<QRectF>& ink = face.ink[static_cast<unsigned char>(shown[i])];
            if (!ink)
                return false;
            const double left = op.x + offsets[i] + ink->left() * resolved.xScale;
            const double right = op.x + offsets[i] + ink->right() * resolved.xScale;
            if (left < clip.left || right > clip.right || baseline + ink->top() < clip.top ||
                baseline + ink->bottom() > clip.bottom)
                return false;
        }
        return true;
    }

    // From the run's own space (x along the baseline in dots, y down from the top of the cell)
    // to the page's dots, as the replay onto a painter places a run.
    static QTransform runTransform(const mfop::Text& op)
    {
        QTransform t;
        t.translate(op.x, op.y);
        if (op.font.escapement != 0)
            t.rotate(-op.font.escapement / 10.0);
        return t;
    }

    void draw(const mfop::Text& op)
    {
        const ResolvedFont& resolved = resolveFont(op.font, m_dpiY);
        const std::array<char, 256>& table = shownBytes();
        std::string shown(op.text.size(), ' ');
        for (std::size_t i = 0; i < op.text.size(); ++i)
            shown[i] = table[static_cast<unsigned char>(op.text[i])];
        const std::vector<double> offsets = characterOffsets(op.font, op.text, m_dpiY);
        Face& face = faceOf(resolved, op.font);
        bool allGlyphs = face.font != nullptr;
        for (const char c : shown)
            allGlyphs =
                allGlyphs && (c == ' ' || hasGlyph(face, resolved, static_cast<unsigned char>(c)));
        const bool blank = shown.find_first_not_of(' ') == std::string::npos;
        // A run without a background carries none; one that asks for a box, even a white one
        // (a letterhead text), gets it.
        const bool background = op.opaque.has_value();

        auto body = [&] {
            if (background && !op.clip) {
                // The run's own cells.
                const QRectF cells(0, 0, textAdvance(op.font, op.text, m_dpiY),
                                   resolved.ascent + resolved.descent);
                fillPath(runTransform(op).map([&] {
                    QPainterPath p;
                    p.addRect(cells);
                    return p;
                }()),
                         *op.opaque);
            }
            if (blank)
                return;
            if (allGlyphs)
                showText(op, resolved, face, shown, offsets);
            else
                drawOutlines(op, resolved, shown, offsets);
        };

        if (op.clip) {
            const bool clipNeeded =
                !blank && !(allGlyphs && inkInside(face, resolved, op, shown, offsets, *op.clip));
            if (clipNeeded) {
                saved([&] {
                    const QRectF r = area(*op.clip);
                    HPDF_Page_Rectangle(page, real(r.x()), real(r.y()), real(r.width()),
                                        real(r.height()));
                    HPDF_Page_Clip(page);
                    HPDF_Page_EndPath(page);
                    if (background)
                        fillArea(r, *op.opaque);
                    body();
                });
                return;
            }
            if (background && op.clip->width() > 0 && op.clip->height() > 0)
                fillArea(area(*op.clip), *op.opaque);
        }
        body();
    }

    void showText(const mfop::Text& op, const ResolvedFont& resolved, Face& face,
                  const std::string& shown, const std::vector<double>& offsets)
    {
        const double size = std::max(1, resolved.font.pixelSize());
        // libharu bounds the font size: larger sizes are drawn at a scaled text matrix.
        const double k = size > kMaxFontSize ? size / kMaxFontSize : 1.0;
        const double fontSize = size / k;
        const double xs = resolved.xScale;
        const double angle = op.font.escapement / 10.0 * std::numbers::pi / 180.0;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        const double slant = face.oblique ? kSyntheticSlant : 0.0;
        const double ascent = resolved.ascent;

        // Uniform advances: one show with the advance as character spacing.
        std::optional<double> advance;
        const double total = textAdvance(op.font, op.text, m_dpiY);
        const std::size_t n = shown.size();
        const double step = n > 1 ? offsets[1] : total;
        bool uniform = true;
        for (std::size_t i = 0; i < n && uniform; ++i)
            uniform = std::abs(offsets[i] - step * static_cast<double>(i)) < 1e-6;
        uniform = uniform && std::abs(total - step * static_cast<double>(n)) < 1e-6;
        int width = -1;
        for (std::size_t i = 0; i < n && uniform; ++i) {
            const int w = pdfWidth(face, static_cast<unsigned char>(shown[i]));
            uniform = width < 0 || w == width;
            width = w;
        }
        double charSpace = 0;
        if (uniform) {
            charSpace = (step / xs - width * size / 1000.0) / k;
            if (charSpace >= HPDF_MIN_CHARSPACE && charSpace <= HPDF_MAX_CHARSPACE)
                advance = step;
        }

        setFill(op.colour);
        if (face.embolden) {
            setStroke(op.colour);
            setLine(std::min(size / 24.0, kMaxLineWidth), HPDF_BUTT_END, HPDF_MITER_JOIN);
            HPDF_Page_SetTextRenderingMode(page, HPDF_FILL_THEN_STROKE);
        }
        if (drawn.font != face.font || drawn.fontSize != fontSize) {
            HPDF_Page_SetFontAndSize(page, face.font, real(fontSize));
            drawn.font = face.font;
            drawn.fontSize = fontSize;
        }
        const double wantedSpace = advance ? charSpace : 0.0;
        if (drawn.charSpace != wantedSpace) {
            HPDF_Page_SetCharSpace(page, real(wantedSpace));
            drawn.charSpace = wantedSpace;
        }
        HPDF_Page_BeginText(page);
        HPDF_Page_SetTextMatrix(page, real(c * xs * k), real(-s * xs * k),
                                real((c * xs * slant - s) * k), real((-s * xs * slant - c) * k),
                                real(op.x + s * ascent), real(op.y + c * ascent));
        if (advance) {
            HPDF_Page_ShowText(page, shown.c_str());
        } else {
            // Each glyph at its own cell.
            double at = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (shown[i] == ' ')
                    continue;
                HPDF_Page_MoveTextPos(page, real((offsets[i] - at) / (xs * k)), 0);
                at = offsets[i];
                const char one[2] = {shown[i], '\0'};
                HPDF_Page_ShowText(page, one);
            }
        }
        HPDF_Page_EndText(page);
        if (face.embolden)
            HPDF_Page_SetTextRenderingMode(page, HPDF_FILL);
    }

    // A run the embedded fonts cannot show (no TrueType file, or a character the face lacks):
    // its glyphs as filled outlines, characters the face lacks from Qt's fallback font.
    void drawOutlines(const mfop::Text& op, const ResolvedFont& resolved, const std::string& shown,
                      const std::vector<double>& offsets)
    {
        QPainterPath glyphs;
        const QString text = displayText(op.text);
        const double xs = resolved.xScale;
        for (std::size_t i = 0; i < shown.size() && i < static_cast<std::size_t>(text.size());
             ++i) {
            if (shown[i] == ' ')
                continue;
            const QString one(text.at(static_cast<qsizetype>(i)));
            QPainterPath outline;
            const QList<quint32> index =
                resolved.raw.isValid() ? resolved.raw.glyphIndexesForString(one) : QList<quint32>{};
            if (index.size() == 1 && index[0] != 0)
                outline = resolved.raw.pathForGlyph(index[0]);
            else
                outline.addText(QPointF(0, 0), resolved.font, one);
            glyphs.addPath(QTransform(xs, 0, 0, 1, offsets[i], resolved.ascent).map(outline));
        }
        QTransform t = runTransform(op);
        fillPath(t.map(glyphs), op.colour);
    }

    void fillPath(const QPainterPath& path, TColor colour)
    {
        if (path.isEmpty())
            return;
        setFill(colour);
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            switch (e.type) {
            case QPainterPath::MoveToElement:
                HPDF_Page_MoveTo(page, real(e.x), real(e.y));
                break;
            case QPainterPath::LineToElement:
                HPDF_Page_LineTo(page, real(e.x), real(e.y));
                break;
            case QPainterPath::CurveToElement: {
                const QPainterPath::Element c2 = path.elementAt(i + 1);
                const QPainterPath::Element end = path.elementAt(i + 2);
                HPDF_Page_CurveTo(page, real(e.x), real(e.y), real(c2.x), real(c2.y), real(end.x),
                                  real(end.y));
                i += 2;
                break;
            }
            case QPainterPath::CurveToDataElement:
                break;
            }
        }
        if (path.fillRule() == Qt::OddEvenFill)
            HPDF_Page_Eofill(page);
        else
            HPDF_Page_Fill(page);
    }

    int m_dpiY = 600;
    bool inked = false; // something has been drawn on the page
};

MetafilePdfDocument::MetafilePdfDocument(std::unique_ptr<State> state) : m(std::move(state)) {}

MetafilePdfDocument::~MetafilePdfDocument() = default;

std::unique_ptr<MetafilePdfDocument> MetafilePdfDocument::create(std::string_view title)
{
    auto state = std::make_unique<State>();
    state->doc = HPDF_New(&State::onError, state.get());
    if (!state->doc)
        return nullptr;
    HPDF_SetCompressionMode(state->doc, HPDF_COMP_ALL);
    const std::string ansiTitle(title);
    if (!ansiTitle.empty())
        HPDF_SetInfoAttr(state->doc, HPDF_INFO_TITLE, ansiTitle.c_str());
    HPDF_SetInfoAttr(state->doc, HPDF_INFO_CREATOR, "Spoolar");
    return std::unique_ptr<MetafilePdfDocument>(new MetafilePdfDocument(std::move(state)));
}

void MetafilePdfDocument::beginPage(const QSizeF& sheet, const QPointF& origin)
{
    m->beginPage(sheet, origin);
}

void MetafilePdfDocument::play(const TMetafile& page)
{
    m->play(page);
}

int MetafilePdfDocument::pageCount() const
{
    return m->pages;
}

const std::string& MetafilePdfDocument::error() const
{
    return m->error;
}

namespace {

// Collects what libharu writes while saving into blocks of 64 KB, and reports each finished
// block, so that a long save can be interleaved with the program's events.
class BlockCollector
{
public:
    BlockCollector(std::vector<std::string>& blocks, const std::function<void()>& progress)
        : m_blocks(blocks), m_progress(progress)
    {
    }

    static HPDF_STATUS write(HPDF_Stream stream, const HPDF_BYTE* bytes, HPDF_UINT size)
    {
        auto* self = static_cast<BlockCollector*>(stream->attr);
        try {
            self->append(std::string_view(reinterpret_cast<const char*>(bytes), size));
        } catch (...) {
            // Nothing may be thrown through libharu; a block that cannot be held fails the save.
            return HPDF_SetError(stream->error, HPDF_FAILD_TO_ALLOC_MEM, 0);
        }
        return HPDF_OK;
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;

    void append(std::string_view bytes)
    {
        while (!bytes.empty()) {
            if (m_blocks.empty() || m_blocks.back().size() >= kBlock) {
                if (!m_blocks.empty() && m_progress)
                    m_progress();
                m_blocks.emplace_back();
                m_blocks.back().reserve(kBlock);
            }
            std::string& block = m_blocks.back();
            const std::size_t taken = std::min(bytes.size(), kBlock - block.size());
            block.append(bytes.substr(0, taken));
            bytes.remove_prefix(taken);
        }
    }

    std::vector<std::string>& m_blocks;
    const std::function<void()>& m_progress;
};

} // namespace

bool MetafilePdfDocument::save(const std::function<void()>& progress)
{
    if (m->finished)
        return m->error.empty();
    if (!m->error.empty())
        return false;
    if (m->pages == 0)
        m->beginPage(QSizeF(595, 842), QPointF(0, 0));
    m->finished = true;
    m->page = nullptr;
    BlockCollector collector(m->savedBlocks, progress);
    // libharu saves into the document's stream when one is set: ours collects the blocks.
    HPDF_Stream stream = HPDF_CallbackWriter_New(m->doc->mmgr, &BlockCollector::write, &collector);
    if (!stream)
        return false;
    if (m->doc->stream)
        HPDF_Stream_Free(m->doc->stream);
    m->doc->stream = stream;
    const bool saved = HPDF_SaveToStream(m->doc) == HPDF_OK && m->error.empty();
    HPDF_Stream_Free(m->doc->stream);
    m->doc->stream = nullptr;
    if (!saved)
        m->savedBlocks.clear();
    return saved;
}

bool MetafilePdfDocument::write(const std::function<bool(std::string_view)>& sink)
{
    if (!save())
        return false;
    for (const std::string& block : m->savedBlocks)
        if (!block.empty() && !sink(block))
            return false;
    return true;
}

} // namespace spoolar
