#include "app/PngPages.h"
#include "platform/Log.h"
#include "platform/PagePng.h"
#include "platform/WriteFileAtomically.h"

#include <QByteArray>

#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>
#include <variant>

namespace spoolar {

namespace {

// Two pages with the same dump draw the same, unless they hold bitmaps: the dump gives only
// their sizes.
bool holdsBitmaps(const TMetafile& page)
{
    for (const MetafileOp& op : page.ops()) {
        if (std::holds_alternative<mfop::Image>(op))
            return true;
    }
    return false;
}

bool writeBytes(const std::filesystem::path& file, const QByteArray& bytes)
{
    return writeFileAtomically(file, std::string_view(bytes.constData(),
                                                      static_cast<std::size_t>(bytes.size()))) == 0;
}

} // namespace

int writePngPages(const TPageList& pages, const std::filesystem::path& dir, int dpi)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string previousDump;
    QByteArray previousPng;
    int number = 0;
    for (const auto& page : pages) {
        char name[32];
        std::snprintf(name, sizeof name, "page-%03d.png", ++number);
        const std::filesystem::path file = dir / name;
        std::string dump = holdsBitmaps(*page) ? std::string() : page->dump();
        if (dump.empty() || dump != previousDump) {
            previousPng = encodePagePng(page->render(dpi));
            previousDump = std::move(dump);
        }
        if (previousPng.isEmpty() || !writeBytes(file, previousPng)) {
            writeLogLine("impossibile scrivere " + file.string());
            return 1;
        }
        std::printf("%s\n", file.c_str());
    }
    return number > 0 ? 0 : 1;
}

} // namespace spoolar
