/*
 * Gives each test a complete engine host and helpers to run print jobs through it. The constructor
 * lays out a temporary drive C and home under a random folder, points the codes file at the
 * fixtures folder and fixes the clock at construction time; the destructor removes that folder.
 * printPages and writePdf each write the job bytes to a file, build a fresh EngineHost from the
 * fixture's members, run a TPrnDos engine on the printer or PDF target, and return the pages or
 * the PDF path. The free helpers check each PDF with qpdf, and pick the typed operations or the
 * joined text out of a metafile page.
 */
#pragma once
// A complete engine host for tests: a temporary drive C, prompts that answer in advance,
// a fixed clock, the virtual printer and the PRNCONTR.COD fixture.
#include "engine/EngineHost.h"
#include "engine/PrnDos.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FontRegistry.h"
#include "platform/PrinterDevice.h"
#include "platform/Prompts.h"
#include "platform/WinPath.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace spoolar::test {

// Escape sequences of the fixture PRNCONTR.COD, by function.
namespace esc {
inline const std::string FF = "\x0C";
inline const std::string PICA = "\x1BP";
inline const std::string ELITE = "\x1BM";
inline const std::string ITALIC_ON = "\x1B"
                                     "4";
inline const std::string ITALIC_OFF = "\x1B"
                                      "5";
inline const std::string COND_OFF = "\x12";
inline const std::string COND_ON = "\x0F";
inline const std::string BOLD_ON = "\x1B"
                                   "E";
inline const std::string BOLD_OFF = "\x1B"
                                    "F";
inline const std::string DW_ON = "\x1BW1";
inline const std::string DW_OFF = "\x1BW0";
inline const std::string SUPER = "\x1BS0";
inline const std::string SUB = "\x1BS1";
inline const std::string SCRIPT_OFF = "\x1BT";
inline const std::string CENTRE = "\x1B"
                                  "CB";
} // namespace esc

// An in-band command: 0xA9, letter and parameter, 0xA9.
inline std::string cmd(const std::string& body)
{
    // Example: cmd("X1") gives the four bytes 0xA9, 'X', '1', 0xA9.
    return "\xA9" + body + "\xA9";
}

inline std::filesystem::path makeTempDir(const std::string& tag)
{
    std::random_device rd;
    // Two random_device draws go into the name, so fixtures running at the same time get different
    // folders.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("spoolar-" + tag + "-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir;
}

// Every PDF a test produces must pass qpdf --check without errors or warnings.
inline void expectCleanPdf(const std::filesystem::path& pdf);

class EngineFixture : public ::testing::Test
{
protected:
    // PathMapper places drive C and home under m_root, so nothing outside the temporary folder is
    // touched.
    EngineFixture()
        : m_root(makeTempDir("engine")), m_paths(m_root / "drive_c", m_root / "home"),
          m_clock(std::chrono::system_clock::now())
    {
        // SPOOL/PDF exists before any job runs, so PDF runs have a destination folder from the
        // start.
        std::filesystem::create_directories(m_root / "drive_c" / "SPOOL" / "PDF");
        m_codes = std::filesystem::path(SPOOLAR_FIXTURES) / "PRNCONTR.COD";
    }
    ~EngineFixture() override
    {
        // The error_code overload of remove_all reports a cleanup failure in ec instead of
        // throwing from the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    EngineHost host()
    {
        // Every host is built from the same fixture members, and the printer is passed by address.
        return EngineHost{m_paths, m_prompts,  m_fonts,    m_oem,
                          m_clock, &m_printer, m_debugMap, m_codes};
    }

    std::filesystem::path writeJob(const std::string& bytes, const std::string& name = "job.dat")
    {
        const auto file = m_root / name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    // Runs a job on the printer target into a page list.
    TPageList printPages(const std::string& job, bool landscape = false,
                         const std::string& font = "Courier New")
    {
        TPageList pages;
        // Each call replaces the host kept from the previous run.
        m_host = std::make_unique<EngineHost>(host());
        TPrnDos engine(*m_host,
                       {.title = "TEST",
                        .orientation = landscape ? Orientation::Landscape : Orientation::Portrait,
                        .fontName = font,
                        .fontPercent = &m_percent,
                        .pages = &pages});
        // EXPECT rather than ASSERT, so a failed run still returns the pages drawn before it
        // failed.
        EXPECT_TRUE(engine.RunJob(writeJob(job)));
        return pages;
    }

    // Runs a job on the PDF target; returns the host path of the PDF (empty when none).
    std::filesystem::path writePdf(const std::string& job, int pdfType = 0,
                                   const std::string& title = "TEST",
                                   const std::string& font = "Courier New")
    {
        m_host = std::make_unique<EngineHost>(host());
        TPrnDos engine(*m_host, {.title = title,
                                 .target = EngineTarget::Pdf,
                                 .fontName = font,
                                 .fontPercent = &m_percent,
                                 .pdfType = pdfType});
        engine.RunJob(writeJob(job));
        // expectCleanPdf returns at once when the path is empty or the file does not exist, so a
        // run that makes no PDF adds no failure here.
        expectCleanPdf(engine.pdfHostPath());
        return engine.pdfHostPath();
    }

    std::filesystem::path spool(const std::string& rest = "") const
    {
        return m_root / "drive_c" / "SPOOL" / rest;
    }

    std::filesystem::path m_root;
    PathMapper m_paths;
    ScriptedPrompts m_prompts;
    FontRegistry m_fonts;
    OemConverter m_oem;
    FixedClock m_clock;
    VirtualPrinter m_printer;
    FONTPERCENT m_percent;
    bool m_debugMap = false;
    std::optional<std::filesystem::path> m_codes;
    std::unique_ptr<EngineHost> m_host;
};

// Output of a shell command (stdout), for the poppler and qpdf tools.
inline std::string capture(const std::string& command)
{
    std::string out;
    // When popen fails, the result is an empty string.
    if (FILE* p = popen(command.c_str(), "r")) {
        std::array<char, 4096> buf{};
        std::size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
            out.append(buf.data(), n);
        pclose(p);
    }
    return out;
}

inline std::string quoted(const std::filesystem::path& p)
{
    // The quotes keep a path with spaces as a single shell argument.
    return "'" + p.string() + "'";
}

inline void expectCleanPdf(const std::filesystem::path& pdf)
{
    std::error_code ec;
    if (pdf.empty() || !std::filesystem::exists(pdf, ec))
        return;
    // Exit status 0: no errors (2) and no warnings (3).
    const std::string report = capture("qpdf --check " + quoted(pdf) + " 2>&1; echo status=$?");
    EXPECT_NE(report.find("status=0\n"), std::string::npos) << pdf << "\n" << report;
}

} // namespace spoolar::test

namespace spoolar::test {

template <typename Op> std::vector<Op> opsOf(const TMetafile& page)
{
    std::vector<Op> out;
    for (const MetafileOp& op : page.ops()) {
        // get_if yields null for every other alternative, so only operations of type Op are kept,
        // in page order.
        if (const Op* o = std::get_if<Op>(&op))
            out.push_back(*o);
    }
    return out;
}

inline std::string textOf(const TMetafile& page)
{
    std::string all;
    // Example: text operations "A" and "B" give "A|B"; a page with no text gives an empty string.
    for (const auto& t : opsOf<mfop::Text>(page)) {
        if (!all.empty())
            all += '|';
        all += t.text;
    }
    return all;
}

} // namespace spoolar::test
