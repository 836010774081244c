// Test entry: a QGuiApplication on the platform the program uses without windows, so fonts,
// metrics and painting work without a display. The program's caches (the font resolutions) go
// to a folder of this test process alone, so no test reads what another run left behind.
#include "platform/WindowlessPlatform.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    spoolar::useWindowlessPlatform();
    std::string cache = (std::filesystem::temp_directory_path() / "spoolar-cache-XXXXXX").string();
    const bool ownCache = ::mkdtemp(cache.data()) != nullptr;
    if (ownCache)
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    int status = 0;
    {
        QGuiApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    if (ownCache) {
        std::error_code ignored;
        std::filesystem::remove_all(cache, ignored);
    }
    return status;
}
