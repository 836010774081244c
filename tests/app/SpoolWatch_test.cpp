// The dispatch on the event loop with its timers and the watch of C:\SPOOL: a job written into
// the folder is served without waiting for the poll, in the order of service, once; the poll
// still finds what the watch does not see; a job written while another runs waits for it.
// The tests wait for outcomes through the event loop, never for a fixed time.
#include "app/DispatchTimers.h"
#include "app/JobDispatcher.h"
#include "platform/DocumentOpener.h"
#include "support/EngineFixture.h"
#include "support/FakeSpooler.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <unistd.h>

namespace spoolar::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A poll that never comes within a test: whatever is served was started by the watch.
constexpr int kNoPoll = 3'600'000;
constexpr int kFastPoll = 20;

class WatchedView : public IDispatchView
{
public:
    void showTrayImage(TrayImage image) override
    {
        if (image == TrayImage::Processing) {
            ++running;
            maxRunning = std::max(maxRunning, running);
            if (duringJob)
                duringJob();
        } else {
            ++idleTicks;
        }
    }
    void setButtonPanelEnabled(bool enabled) override
    {
        if (enabled)
            running = 0;
    }
    void showPrinterLabel(std::string_view) override {}
    void showJobLabels(const JobLabels&) override {}
    void showJobCaption(std::string_view caption) override { captions.emplace_back(caption); }
    void showPdfStatus(PdfStatus) override {}
    void setUnlockEnabled(bool) override {}
    void optionsChanged(const ProgramSettings&) override {}
    void processPendingMessages() override { QCoreApplication::processEvents(); }
    PreviewAnswer showPreview(TPageList& pages, const PreviewPage&) override
    {
        pages.clear();
        return PreviewAnswer::NotPrinted;
    }
    void raiseCallerWindow(std::uint64_t) override {}
    void endProgram(ProgramEnd) override {}
    void log(std::string_view line) override { logLines.emplace_back(line); }

    std::vector<std::string> captions;
    std::vector<std::string> logLines;
    int idleTicks = 0;
    int running = 0;
    int maxRunning = 0;
    std::function<void()> duringJob;
};

class NoLauncher : public IProcessLauncher
{
public:
    bool start(const std::string&, const std::vector<std::string>&) override { return true; }
};

std::string settingsLine(std::string title)
{
    title.resize(8, ' ');
    std::string printer = "PDF Embedded";
    printer.resize(59, ' ');
    return title + printer + " 1PG\r\n";
}

const std::string kInvoice = "FATTURA N. 12\r\nArticolo 1   10,00\r\nTotale      10,00\r\n";

class SpoolWatchTest : public EngineFixture
{
protected:
    SpoolWatchTest() : m_printers(m_fake), m_folder(m_paths, m_clock), m_opener(m_launcher, {})
    {
        m_fake.add("Laser");
        fs::create_directories(spool("TMP"));
        fs::create_directories(m_root / "home");
    }

    // The dispatch as the program runs it; `watch` false: the poll alone.
    void start(int pollMs, bool watch = true)
    {
        m_dispatcher = std::make_unique<JobDispatcher>(
            DispatchServices{EngineHost{m_paths, m_prompts, m_fonts, m_oem, m_clock, nullptr, false,
                                        m_codes, &m_printers},
                             m_opener, m_view, m_root / "home" / "spoolar.ini"},
            m_settings, m_folder);
        m_timers = std::make_unique<DispatchTimers>(*m_dispatcher, pollMs);
        if (watch)
            m_timers->watchSpoolFolder(
                m_paths, [this](std::string_view line) { m_view.logLines.emplace_back(line); });
        m_dispatcher->start();
        m_timers->sync();
    }
    ~SpoolWatchTest() override
    {
        if (m_dispatcher)
            m_dispatcher->stop();
        m_timers.reset();
    }

    // Runs the event loop until `done` or a generous limit.
    bool runUntil(const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (!done() && std::chrono::steady_clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return done();
    }
    bool idleOnce()
    {
        const int before = m_view.idleTicks;
        return runUntil([&] { return m_view.idleTicks > before; });
    }

    // A file under a hidden name, stamped `age` before now, then moved to its name in one step.
    void place(const std::string& name, const std::string& bytes, std::chrono::seconds age)
    {
        const fs::path hidden = spool("." + name);
        std::ofstream(hidden, std::ios::binary) << bytes;
        fs::last_write_time(hidden, std::chrono::file_clock::from_sys(m_clock.now() - age));
        fs::rename(hidden, spool(name));
    }
    // A producer writing a job: the data file, then the settings file. A fresh data file was
    // written just now, as a producer writes it right before the settings file.
    void dropJob(const std::string& id, const std::string& title,
                 std::optional<std::chrono::seconds> age = std::nullopt)
    {
        if (age) {
            place("SPL" + id + ".TMP", kInvoice, *age);
            place("SPO" + id + ".TMP", settingsLine(title), *age);
        } else {
            std::ofstream(spool("SPL" + id + ".TMP"), std::ios::binary) << kInvoice;
            std::ofstream(spool("SPO" + id + ".TMP"), std::ios::binary) << settingsLine(title);
        }
    }
    bool gone(const std::string& id) const { return !fs::exists(spool("SPO" + id + ".TMP")); }
    // PDFs by title.
    std::map<std::string, int> pdfsByTitle() const
    {
        std::map<std::string, int> titles;
        for (const auto& e : fs::directory_iterator(spool("PDF"))) {
            const std::string name = e.path().filename().string();
            if (name.ends_with(".pdf"))
                ++titles[name.substr(0, name.find('_'))];
        }
        return titles;
    }
    std::vector<std::string> watchLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_view.logLines)
            if (line.starts_with("sorveglianza"))
                lines.push_back(line);
        return lines;
    }
    std::vector<std::string> started() const
    {
        std::vector<std::string> titles;
        for (const std::string& caption : m_view.captions)
            if (caption.ends_with(" - In corso... "))
                titles.push_back(caption.substr(8, caption.find(" - ") - 8));
        return titles;
    }

    FakeSpooler m_fake;
    PrinterObject m_printers;
    SpoolFolder m_folder;
    ProgramSettings m_settings;
    WatchedView m_view;
    NoLauncher m_launcher;
    DocumentOpener m_opener;
    std::unique_ptr<JobDispatcher> m_dispatcher;
    std::unique_ptr<DispatchTimers> m_timers;
};

TEST_F(SpoolWatchTest, JobsWrittenTogetherAreServedInTheOrderOfServiceEachOnce)
{
    start(kNoPoll);
    ASSERT_TRUE(idleOnce()); // the first tick comes at once and finds nothing
    ASSERT_TRUE(m_timers->watching());

    // All in place before the event loop runs again: the ticks see them together.
    dropJob("2", "NUOVO", 60s);
    dropJob("1", "VECCHIO", 3600s);
    // Data files written just now: taken without waiting for a second look.
    std::ofstream(spool("SPOOL01.001"), std::ios::binary) << kInvoice;
    std::ofstream(spool("SPLOK01.001"), std::ios::binary) << settingsLine("SPLOK");
    dropJob("9", "FUTURO", -48h); // stamped two days ahead: never taken
    dropJob("3", "FRESCO");
    const int idleBefore = m_view.idleTicks;

    // Served, and a tick has found nothing more to take (the tick after the last job may come
    // in the same turn of the event loop as that job's end, so it is not waited for apart).
    ASSERT_TRUE(runUntil(
        [&] { return gone("1") && gone("2") && gone("3") && m_view.idleTicks > idleBefore; }));
    EXPECT_THAT(started(), ElementsAre("SPLOK", "VECCHIO", "NUOVO", "FRESCO"));
    EXPECT_EQ(pdfsByTitle(), (std::map<std::string, int>{
                                 {"FRESCO", 1}, {"NUOVO", 1}, {"SPLOK", 1}, {"VECCHIO", 1}}));
    EXPECT_FALSE(gone("9"));
    EXPECT_EQ(m_view.maxRunning, 1);
}

TEST_F(SpoolWatchTest, ThePollFindsWhatTheWatchDoesNotSee)
{
    for (const bool watch : {true, false}) {
        SCOPED_TRACE(watch ? "linked in under the watch" : "no watch");
        m_timers.reset();
        start(kFastPoll, watch);
        ASSERT_TRUE(idleOnce());
        const std::string id = watch ? "1" : "2";
        // Linked in and their first names gone before the event loop runs: to the watch the
        // job's files look merely created, so no event starts a tick.
        const std::pair<std::string, std::string> files[] = {
            {"SPL" + id + ".TMP", kInvoice}, {"SPO" + id + ".TMP", settingsLine("LINK" + id)}};
        for (const auto& [name, bytes] : files) {
            const fs::path outside = m_root / name;
            std::ofstream(outside, std::ios::binary) << bytes;
            fs::last_write_time(outside, std::chrono::file_clock::from_sys(m_clock.now() - 60s));
            ASSERT_EQ(::link(outside.c_str(), spool(name).c_str()), 0);
            fs::remove(outside);
        }
        ASSERT_TRUE(runUntil([&] { return gone(id); }));
        EXPECT_EQ(pdfsByTitle()["LINK" + id], 1);
    }
}

TEST_F(SpoolWatchTest, AJobWrittenWhileAnotherRunsWaitsForIt)
{
    start(kNoPoll);
    ASSERT_TRUE(idleOnce());
    // The event loop runs in the middle of the first job (as it does for progress) and the
    // watch delivers the second job's files there.
    bool dropped = false;
    m_view.duringJob = [&] {
        if (dropped)
            return;
        dropped = true;
        dropJob("2", "SECONDO");
        ASSERT_TRUE(runUntil([&] { return m_timers->tickPending(); }));
        m_dispatcher->tick(TickReason::Early); // a tick delivered now does nothing
    };
    dropJob("1", "PRIMO");

    ASSERT_TRUE(runUntil([&] { return dropped && gone("1") && gone("2"); }));
    EXPECT_EQ(m_view.maxRunning, 1);
    EXPECT_THAT(m_view.captions,
                ElementsAre(" Stampa PRIMO - In corso... ", " Stampa PRIMO - Terminata ",
                            " Stampa SECONDO - In corso... ", " Stampa SECONDO - Terminata "));
    EXPECT_EQ(pdfsByTitle()["SECONDO"], 1);
}

TEST_F(SpoolWatchTest, AWatchThatCannotStartIsSaidOnceAndTakenUpWhenTheFolderComes)
{
    fs::remove_all(spool());
    start(kFastPoll);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(idleOnce());
    EXPECT_FALSE(m_timers->watching());
    EXPECT_THAT(watchLines(), ElementsAre(HasSubstr("non disponibile (la cartella non esiste)")));

    fs::create_directories(spool("PDF"));
    fs::create_directories(spool("TMP"));
    ASSERT_TRUE(runUntil([&] { return m_timers->watching(); }));
    EXPECT_THAT(watchLines(), ElementsAre(HasSubstr("non disponibile"), HasSubstr("ripresa")));
    dropJob("1", "DOPO");
    ASSERT_TRUE(runUntil([&] { return gone("1"); }));
}

} // namespace
} // namespace spoolar::test
