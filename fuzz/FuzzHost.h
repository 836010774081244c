#pragma once
// The program-wide objects of one fuzzing process, shared by the fuzz targets: a temporary drive
// C with a picture and a letterhead in it, and the host objects an engine needs.
#include "engine/FontPercent.h"
#include "overlays/PictureCommand.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FontRegistry.h"
#include "platform/PrinterDevice.h"
#include "platform/Prompts.h"
#include "platform/WinPath.h"
#include "platform/WindowlessPlatform.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace spoolar::fuzz {

// Every dialog answered with its safe default, nothing kept (the fuzzer runs millions of jobs).
class SilentPrompts : public IPrompts
{
public:
    PromptAnswer show(PromptKind, PromptButtons buttons, std::string_view) override
    {
        return safeDefaultAnswer(buttons);
    }
};

inline bool writeFile(const std::filesystem::path& file, std::string_view bytes)
{
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

struct FuzzHost
{
    // The picture that picture commands (PIC.JPG, in the working folder) and the letterhead
    // FUZZ.hdr (LOGO.JPG, beside it in C:\SPOOL) name; they stay for the whole run.
    static constexpr const char* kLetterhead = "[Global]\r\nHorizSize=800\r\nFooterSize=244\r\n"
                                               "[Text1]\r\nTop=10\r\nLeft=100\r\nText=Ditta\r\n"
                                               "FontName=Arial\r\nFontSize=8\r\n"
                                               "[Image1]\r\nTop=5\r\nLeft=5\r\nWidth=80\r\n"
                                               "Height=40\r\nImageFile=LOGO.JPG\r\n";

    explicit FuzzHost(const std::filesystem::path& root)
        : root(root), paths(root / "drive_c", root / "home"),
          clock(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)))
    {
        std::filesystem::create_directories(spool() / "PDF");
        std::filesystem::create_directories(root / "home");
        QImage picture(24, 16, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 30));
        if (!picture.save(QString::fromStdString((root / "PIC.JPG").string()), "JPEG") ||
            !picture.save(QString::fromStdString((spool() / "LOGO.JPG").string()), "JPEG") ||
            !writeFile(spool() / "FUZZ.hdr", kLetterhead))
            std::abort();
    }

    std::filesystem::path spool() const { return root / "drive_c" / "SPOOL"; }

    // What a job leaves in the spool folders (PDF files, Pdf.ok, the box map) goes away; the
    // letterhead and its picture stay.
    void clearSpool() const
    {
        std::error_code ec;
        for (const auto& dir : {spool() / "PDF", spool()}) {
            for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
                const std::string name = entry.path().filename().string();
                if (entry.is_regular_file(ec) && name != "FUZZ.hdr" && name != "LOGO.JPG")
                    std::filesystem::remove(entry.path(), ec);
            }
        }
    }

    std::filesystem::path root;
    PathMapper paths;
    SilentPrompts prompts;
    FontRegistry fonts;
    OemConverter oem;
    FixedClock clock;
    // 150 dpi: every path of the printer target at a sixteenth of the pixels of 600 dpi, so that
    // page-sized pictures and labels do not hold the fuzzer at one input a second.
    VirtualPrinter printer{"Fuzz A4 150 dpi", 150};
    FONTPERCENT percent;
    // The pictures of picture commands, resampled once per size for the whole run rather than
    // once per input: a page-sized picture costs more than the rest of a job.
    DrawnPictureCache pictures{std::int64_t{64} << 20};
};

inline FuzzHost* g_host = nullptr;

inline void removeTempRoot()
{
    if (g_host) {
        std::error_code ec;
        std::filesystem::remove_all(g_host->root, ec);
    }
}

// Font metrics need a QGuiApplication; it and the host live as long as the process.
inline void startFuzzHost(int* argc, char*** argv)
{
    spoolar::useWindowlessPlatform();
    static int appArgc = 1;
    static char* appArgv[] = {argc && *argc > 0 ? (*argv)[0] : const_cast<char*>("fuzz"), nullptr};
    static QGuiApplication* app = new QGuiApplication(appArgc, appArgv);
    (void)app;

    std::string pattern = (std::filesystem::temp_directory_path() / "spoolar-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("spoolar fuzz: mkdtemp");
        std::abort();
    }
    g_host = new FuzzHost(pattern);
    std::atexit(removeTempRoot);
}

} // namespace spoolar::fuzz

// Include in one file of each fuzz program. Allocations that fontconfig and Qt's font database keep
// for the life of the process are not leaks of the engine (the same list as the tests'
// suppressions).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:FcPatternObjectInsertElt\n"
           "leak:libQt6Gui.so\n";
}
