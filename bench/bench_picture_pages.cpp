// Memory and time of a job that puts the same picture on every page, on the printer target at
// 600 dpi with the pages recorded (as the preview and the printer queue hold them): the pixel
// bytes the recorded pages hold (each distinct image counted once), the bytes they would hold
// if every page had its own copy, the peak resident memory of this process and the time the
// job took.
//
//   bench_picture_pages [--pages N] [--width MM]
#include "engine/EngineHost.h"
#include "engine/FontPercent.h"
#include "engine/PrnDos.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FontRegistry.h"
#include "platform/Metafile.h"
#include "platform/PrinterDevice.h"
#include "platform/Prompts.h"
#include "platform/WinPath.h"
#include "platform/WindowlessPlatform.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <variant>

namespace {

using namespace spoolar;
namespace fs = std::filesystem;

double peakResidentMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

} // namespace

int main(int argc, char** argv)
{
    int pages = 50;
    int widthMm = 190;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pages") == 0)
            pages = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--width") == 0)
            widthMm = std::max(1, std::atoi(argv[i + 1]));
    }
    spoolar::useWindowlessPlatform();
    QGuiApplication app(argc, argv);

    const fs::path root =
        fs::temp_directory_path() / ("bench-picture-pages-" + std::to_string(getpid()));
    fs::create_directories(root / "drive_c" / "SPOOL" / "PDF");
    fs::create_directories(root / "home");
    // A photo-sized picture with some detail, so that decoding and resampling do real work.
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(Qt::white);
    {
        QPainter painter(&photo);
        for (int i = 0; i < 60; ++i)
            painter.fillRect(i * 26, (i * 37) % 1100, 40, 100,
                             QColor::fromHsv((i * 13) % 360, 200, 220));
    }
    if (!photo.save(QString::fromStdString((root / "PHOTO.JPG").string()), "JPEG", 90)) {
        std::fprintf(stderr, "bench_picture_pages: cannot write the picture\n");
        return 1;
    }
    std::string job;
    for (int p = 0; p < pages; ++p) {
        job += "\xa9IPHOTO.JPG;10;10;" + std::to_string(widthMm) + "\xa9";
        job += "Pagina " + std::to_string(p + 1) + "\r\n\x0c";
    }
    std::ofstream(root / "JOB.DAT", std::ios::binary) << job;

    const PathMapper paths(root / "drive_c", root / "home");
    LogPrompts prompts;
    FontRegistry fonts;
    const OemConverter oem;
    FixedClock clock(std::chrono::system_clock::now());
    VirtualPrinter printer;
    EngineHost host{paths, prompts,  fonts, oem,
                    clock, &printer, false, fs::path(SPOOLAR_DEFAULT_CONTROL_CODES)};
    host.workingFolder = root;

    const double before = peakResidentMb();
    FONTPERCENT percent;
    TPageList list;
    const auto start = std::chrono::steady_clock::now();
    {
        TPrnDos engine(host, {.title = "BENCH", .fontPercent = &percent, .pages = &list});
        if (!engine.RunJob(root / "JOB.DAT") || list.empty()) {
            std::fprintf(stderr, "bench_picture_pages: the job made no pages\n");
            return 1;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::set<const QImage*> distinct;
    std::set<qint64> distinctPixels;
    double heldMb = 0;
    double perPageMb = 0;
    int images = 0;
    for (const auto& page : list) {
        for (const MetafileOp& op : page->ops()) {
            const auto* image = std::get_if<mfop::Image>(&op);
            if (!image || !image->image)
                continue;
            ++images;
            const double mb = static_cast<double>(image->image->sizeInBytes()) / (1024 * 1024);
            perPageMb += mb;
            // Two QImage objects may share their pixels (implicit sharing): counted once.
            if (distinct.insert(image->image.get()).second &&
                distinctPixels.insert(image->image->cacheKey() >> 32).second)
                heldMb += mb;
        }
    }
    std::printf("%d pages, picture %d mm wide at 600 dpi: %d images drawn, %zu distinct\n",
                static_cast<int>(list.size()), widthMm, images, distinctPixels.size());
    std::printf("pixels held by the pages: %.1f MB (a copy per page would be %.1f MB)\n", heldMb,
                perPageMb);
    std::printf("peak resident memory: %.1f MB (%.1f MB before the job); job %.2f s\n",
                peakResidentMb(), before, seconds);
    list.clear();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
