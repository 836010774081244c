#include "app/PngPages.h"
#include "platform/Log.h"
#include "platform/PagePng.h"
#include "platform/WriteFileAtomically.h"

#include <QByteArray>
#include <QImage>

#include <cstdio>
#include <deque>
#include <future>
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

// Runs `work` on a thread of its own, or at get() on this one when no thread can be started.
template <typename Work> auto aside(Work work)
{
    try {
        return std::async(std::launch::async, std::move(work));
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(work));
    }
}

// Pages being encoded and written at one time: rendering (Qt, on this thread) goes on while
// the pages before it are encoded and made durable, each file's fsyncs overlapping those of
// the others.
constexpr std::size_t kPagesInFlight = 4;

} // namespace

int writePngPages(const TPageList& pages, const std::filesystem::path& dir, int dpi)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    struct Pending
    {
        std::filesystem::path file;
        std::future<bool> written;
    };
    // Files are finished, and their paths printed, in page order.
    std::deque<Pending> pending;
    const auto finishFirst = [&pending]() {
        Pending page = std::move(pending.front());
        pending.pop_front();
        if (!page.written.get()) {
            writeLogLine("impossibile scrivere " + page.file.string());
            return false;
        }
        std::printf("%s\n", page.file.c_str());
        return true;
    };
    std::string previousDump;
    std::shared_future<QByteArray> previousPng;
    int number = 0;
    for (const auto& page : pages) {
        char name[32];
        std::snprintf(name, sizeof name, "page-%03d.png", ++number);
        std::string dump = holdsBitmaps(*page) ? std::string() : page->dump();
        if (dump.empty() || dump != previousDump) {
            previousPng =
                aside([image = page->render(dpi)] { return encodePagePng(image); }).share();
            previousDump = std::move(dump);
        }
        std::filesystem::path file = dir / name;
        auto written = aside([png = previousPng, file] {
            const QByteArray& bytes = png.get();
            return !bytes.isEmpty() && writeBytes(file, bytes);
        });
        pending.push_back({std::move(file), std::move(written)});
        if (pending.size() >= kPagesInFlight && !finishFirst())
            return 1;
    }
    while (!pending.empty()) {
        if (!finishFirst())
            return 1;
    }
    return number > 0 ? 0 : 1;
}

} // namespace spoolar
