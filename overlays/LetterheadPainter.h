#pragma once
#include "overlays/LanczosResampler.h"
#include "overlays/LetterheadFile.h"
#include "platform/PageSurface.h"

#include <hpdf.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace spoolar {

class FontRegistry;

// The page a letterhead is drawn on, in the target's units: width W and height H of the whole
// page and the margin m. Designer pixels v become MulDiv(v, W, HorizSize) on both axes.
struct LetterheadPage
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    float margin = 0;
};

// Told of a letterhead picture that cannot be decoded (it is left out).
using UnreadablePicture = std::function<void(const std::filesystem::path& file)>;

// Text colour of a letterhead on the printer: a system colour (0xFF000000 + index, as the
// designer may store the default text colour of its controls) becomes its Windows default.
TColor printerColourOf(TColor colour);

// The PDF font size of a letterhead text: from 300 down in steps of 0.025, the first size at
// which the text is at most the target width wide; never below a small positive floor (a size
// of 0 is no valid PDF size). `widthAt1000` is the text's width at size 1000.
float letterheadPdfFontSize(double widthAt1000, float targetWidth);
float letterheadPdfFontSize(HPDF_Font font, const std::string& text, float targetWidth);

// The installed family a letterhead text is drawn in, the same on paper and in the PDF: the face
// itself when installed, else the substitute fontconfig chooses for it (never the job's font).
std::string letterheadFamily(const FontRegistry& registry, const std::string& face);

// Draws the letterhead of a job on its pages, printer or PDF, through the page surface.
//
// Printer pages: every element in section order; texts on opaque boxes in fonts sized from the
// designer's points; pictures decoded and resampled once per size and shared by the pages that
// show them.
// PDF pages: texts sized to the width they have in the designer; the pictures are made
// resources of the document once, on the first page that carries the letterhead, and drawn
// again from the table on every later one, after the texts. Pictures beyond the table's 64
// entries are embedded anew on each page instead of dropped.
class LetterheadPainter
{
public:
    static constexpr std::size_t kTableSize = 64;

    LetterheadPainter(int screenDpi, const FontRegistry& registry)
        : m_screenDpi(screenDpi), m_registry(registry)
    {
    }
    void onUnreadablePicture(UnreadablePicture report) { m_unreadable = std::move(report); }

    void draw(IPageSurface& surface, const LetterheadFile& definition, const LetterheadPage& page);

private:
    // A picture of the PDF table: its place on the first page that carried the letterhead.
    struct TablePicture
    {
        PageRect place;
        std::shared_ptr<const KeptImage> image;
    };

    void drawPrinterText(IPageSurface& surface, const LetterheadText& text,
                         const LetterheadFile& definition, const LetterheadPage& page);
    void drawPrinterPicture(IPageSurface& surface, const LetterheadPicture& picture,
                            const LetterheadFile& definition, const LetterheadPage& page);
    void drawPdfText(IPageSurface& surface, const LetterheadText& text,
                     const LetterheadFile& definition, const LetterheadPage& page);
    std::optional<TablePicture> keepPdfPicture(IPageSurface& surface,
                                               const LetterheadPicture& picture,
                                               const LetterheadFile& definition,
                                               const LetterheadPage& page);
    void drawPdf(IPageSurface& surface, const LetterheadFile& definition,
                 const LetterheadPage& page);

    int m_screenDpi;
    const FontRegistry& m_registry;
    UnreadablePicture m_unreadable;

    // Printer: the resampled pictures by file and size.
    LanczosResampler m_resampler{KernelLookup::Nearest};
    std::map<std::tuple<std::filesystem::path, int, int>, std::shared_ptr<const KeptImage>>
        m_pictures;

    // PDF: the table of the document's pictures.
    bool m_loaded = false;
    std::vector<TablePicture> m_table;
    std::vector<std::size_t> m_overflow; // element indices of the pictures beyond the table
};

} // namespace spoolar
