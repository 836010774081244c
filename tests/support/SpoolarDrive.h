#pragma once
// A temporary drive C for a spoolar process started by a test: the spool folder, the program's
// home and a runtime folder of the user alone, all under one folder that is removed with
// everything in it when the test ends.
#include "platform/WindowlessPlatform.h"
#include "support/EngineFixture.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace spoolar::test {

class SpoolarDrive
{
public:
    explicit SpoolarDrive(const std::string& tag) : m_root(makeTempDir(tag))
    {
        std::filesystem::create_directories(spool());
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(runtime());
        ::chmod(runtime().c_str(), 0700);
    }
    ~SpoolarDrive()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    SpoolarDrive(const SpoolarDrive&) = delete;
    SpoolarDrive& operator=(const SpoolarDrive&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path driveC() const { return m_root / "drive_c"; }
    std::filesystem::path spool() const { return driveC() / "SPOOL"; }
    std::filesystem::path home() const { return m_root / "home"; }
    std::filesystem::path runtime() const { return m_root / "run"; }

    // The environment of a spooler on this drive C (or on `drive`), without windows, talking to the
    // CUPS scheduler at `cupsServer`; without one it finds no scheduler at all, never the
    // machine's own.
    std::vector<std::string>
    environment(const std::string& cupsServer = {},
                const std::optional<std::filesystem::path>& drive = std::nullopt) const
    {
        return {"SPOOLAR_DRIVE_C=" + drive.value_or(driveC()).string(),
                "SPOOLAR_HOME=" + home().string(), "XDG_RUNTIME_DIR=" + runtime().string(),
                "CUPS_SERVER=" +
                    (cupsServer.empty() ? (m_root / "no-cups.sock").string() : cupsServer),
                std::string("QT_QPA_PLATFORM=") + kWindowlessPlatform};
    }

private:
    std::filesystem::path m_root;
};

} // namespace spoolar::test
