#pragma once
#include "platform/Metafile.h"

#include <QPointF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace spoolar {

// Recorded pages written as one PDF document through libharu, compactly: a text run is one
// text show in the run's embedded TrueType font (a run whose characters all advance alike keeps
// that advance through the character spacing, so it needs no position per glyph), a run is
// clipped only where its glyphs would cross its rectangle and gets no white background, a
// picture drawn on many pages is stored once, and every stream is compressed. What the page
// shows is what TMetafile::play draws. The document stays in memory until it is written, so
// nothing of it leaves before it is complete.
class MetafilePdfDocument
{
public:
    // Null when libharu cannot create a document. The title is in the ANSI code page.
    static std::unique_ptr<MetafilePdfDocument> create(std::string_view title);
    ~MetafilePdfDocument();
    MetafilePdfDocument(const MetafilePdfDocument&) = delete;
    MetafilePdfDocument& operator=(const MetafilePdfDocument&) = delete;

    // Starts a page: the sheet's size in points, and where on it (in points from its top-left
    // corner) the recorded pages' dot (0, 0) lies.
    void beginPage(const QSizeF& sheet, const QPointF& origin);
    // Draws a recorded page onto the current page, its dots turned into points by the page's
    // own resolution. Starts a page of A4 at the corner when none was begun.
    void play(const TMetafile& page);
    int pageCount() const;

    // The first error libharu reported ("code 0x…, detail …"); empty while there is none.
    const std::string& error() const;
    // Saves the finished document in memory; false when libharu fails. No page can be added
    // afterwards. `progress`, when given, is called after each block of the saved document
    // (64 KB), so that a long save can let the program serve its events; it must not throw.
    bool save(const std::function<void()>& progress = {});
    // Hands the saved document (saving it first if needed) to the sink piece by piece; false
    // when saving fails or the sink refuses a piece (it is not called again after that).
    bool write(const std::function<bool(std::string_view)>& sink);

private:
    struct State;
    explicit MetafilePdfDocument(std::unique_ptr<State> state);
    std::unique_ptr<State> m;
};

} // namespace spoolar
