// The main window offscreen: options mirrored between check boxes, tray items and the settings
// file; the printer grid's drawing rules, keys and naming; hiding, ending and the dispatch's
// status texts.
#include "app/JobDispatcher.h"
#include "app/ui/DarkStyle.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PrinterGrid.h"
#include "app/ui/PrinterNameDialog.h"
#include "app/ui/TrayKeeper.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CupsSpooler.h"
#include "platform/DocumentOpener.h"
#include "platform/FontRegistry.h"
#include "platform/Prompts.h"
#include "platform/Spooler.h"
#include "platform/WinPath.h"
#include "support/EngineFixture.h"
#include "tools/ui/WindowOpening.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

namespace spoolar::test {
namespace {

namespace fs = std::filesystem;

// Reads the file's bytes unchanged, with no newline translation. A file that cannot be opened
// gives an empty string, so a search in it simply finds nothing.
std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reports every start as successful but starts nothing, so the DocumentOpener built on it never
// runs an outside program during a test.
class NoLauncher : public IProcessLauncher
{
public:
    bool start(const std::string&, const std::vector<std::string>&) override { return true; }
};

class MainWindowTest : public ::testing::Test
{
protected:
    // Members are built in their declaration order, not in this list's order. m_printers takes
    // m_spooler, m_opener takes m_launcher, and m_folder takes m_paths and m_clock, all declared
    // above them. Moving a member up past the one it takes would hand over an object not yet
    // constructed.
    MainWindowTest()
        : m_root(makeTempDir("mainwindow")), m_paths(m_root / "drive_c", m_root / "home"),
          m_clock(std::chrono::system_clock::now()), m_printers(m_spooler),
          m_opener(m_launcher, std::nullopt), m_folder(m_paths, m_clock)
    {
        // The settings file lives in this folder, and the options test reads it back right after a
        // tray item is triggered. drive_c is not made here; the long job test creates its own
        // SPOOL folders.
        fs::create_directories(m_root / "home");
        // Records the font index the window asked for and returns the fixture's rows and naming
        // flag. A test can flip m_allNamed before loading, or check m_rebuiltWithFont afterwards.
        m_actions.rebuildPrinterTable = [this](int fontIndex) {
            m_rebuiltWithFont = fontIndex;
            return PrinterTable::Build{m_rows, m_allNamed};
        };
        // Records which printer got which user name and reports the naming as saved, so the window
        // goes on to rebuild the table.
        m_actions.namePrinter = [this](const QString& printer, const QString& userName) {
            m_named = {printer, userName};
            return true;
        };
        // m_quit stays empty until quit is called. false then means an ending without restart, and
        // true means a restart.
        m_actions.quit = [this](bool restart) { m_quit = restart; };
        applyDarkStyle(*qApp);
        // The window must exist before the dispatcher, whose services take a reference to it.
        m_window = std::make_unique<MainWindow>(m_settings, m_prompts, m_actions);
        // No control code file is given here (std::nullopt). The long job test builds its own
        // dispatcher with PRNCONTR.COD, so that form feeds end pages.
        m_dispatcher = std::make_unique<JobDispatcher>(
            DispatchServices{EngineHost{m_paths, m_prompts, m_fonts, m_oem, m_clock, nullptr, false,
                                        std::nullopt, &m_printers},
                             m_opener, *m_window, settingsFile()},
            m_settings, m_folder);
        m_window->attach(*m_dispatcher);
        m_window->showSettings();
        // Started last, once the window is attached. The ending test relies on polling being on
        // from here.
        m_dispatcher->start();
    }
    ~MainWindowTest() override
    {
        m_window.reset();
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(m_root, ec);
    }
    // The file the window writes each option to as it changes, with lines such as OutputGrafico=1.
    fs::path settingsFile() const { return m_root / "home" / "spoolar.ini"; }

    fs::path m_root;
    PathMapper m_paths;
    FixedClock m_clock;
    ScriptedPrompts m_prompts;
    FontRegistry m_fonts;
    OemConverter m_oem;
    CupsSpooler m_spooler;
    PrinterObject m_printers;
    NoLauncher m_launcher;
    DocumentOpener m_opener;
    SpoolFolder m_folder;
    ProgramSettings m_settings;
    MainWindowActions m_actions;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<JobDispatcher> m_dispatcher;

    // The grid shows these rows under a header row, so vector index i appears at grid row i + 1.
    // "Laser_Ufficio" (index 1) is at grid row 2, "Senza_Nome" (index 3) at row 4, and the kind
    // "T" of BOLLE at row 3, column 3. The last row's empty user name makes the loading report a
    // missing description.
    std::vector<PrinterRow> m_rows{PrinterTable::pdfRow(),
                                   {"UFFICIO", "Laser_Ufficio", "usb://HP/LaserJet", "G"},
                                   {"BOLLE", "Testo_Bolle", "lpd://10.0.0.9/raw", "T"},
                                   {"", "Senza_Nome", "ipp://10.0.0.7/ipp", "G"}};
    // Left false, so loading the printers reports that a user description is missing until a test
    // sets it.
    bool m_allNamed = false;
    std::optional<int> m_rebuiltWithFont;
    std::optional<std::pair<QString, QString>> m_named;
    std::optional<bool> m_quit;
};

// Each option is switched on from the tray and then off from its check box, so every one ends
// where it began.
TEST_F(MainWindowTest, OptionsFollowEachOtherAndAreSavedAtOnce)
{
    const std::pair<PreviewOption, const char*> cases[] = {
        {PreviewOption::PreviewPrints, "OutputGrafico=1"},
        {PreviewOption::PreviewPdf, "OutputPDF=1"},
        {PreviewOption::Collate, "Fascicola=1"},
    };
    for (const auto& [option, line] : cases) {
        SCOPED_TRACE(line);
        // From the tray menu...
        m_window->trayItem(option)->trigger();
        EXPECT_TRUE(m_window->optionBox(option)->isChecked());
        // The line is in the file straight after the trigger, with no save call in between:
        // options are written as they change.
        EXPECT_NE(readText(settingsFile()).find(line), std::string::npos);
        // ... and back from the check box.
        m_window->optionBox(option)->click();
        EXPECT_FALSE(m_window->trayItem(option)->isChecked());
    }
    // PreviewPrints went on from the tray and off from the box, so the shared settings end with
    // previewGraphic false.
    EXPECT_FALSE(m_settings.previewGraphic);
}

TEST_F(MainWindowTest, PrinterGridShowsRowsAndOnlyPrinterRowsCanBeNamed)
{
    m_window->showPrinterRows(m_rows);
    PrinterGrid* grid = m_window->printerGrid();
    EXPECT_EQ(grid->item(0, 0)->text(), "Nome");
    EXPECT_EQ(grid->item(1, 0)->text(), "PDF Embedded");
    EXPECT_EQ(grid->item(3, 3)->text(), "T");
    // Only five rows were given, so the grid pads itself with empty rows to at least 15.
    EXPECT_GE(grid->rowCount(), 15);
    // printerOfRow gives nothing for the header (0), the PDF row (1) and the padding rows (7).
    // Only real printers can be named.
    EXPECT_FALSE(grid->printerOfRow(0));
    EXPECT_FALSE(grid->printerOfRow(1));
    EXPECT_EQ(grid->printerOfRow(2), "Laser_Ufficio");
    EXPECT_FALSE(grid->printerOfRow(7));

    // Only the arrow keys move the selection.
    grid->setCurrentCell(2, 0);
    // PageDown and a letter leave the selection on row 2. Down then moves it to row 3.
    QTest::keyClick(grid, Qt::Key_PageDown);
    QTest::keyClick(grid, Qt::Key_A);
    EXPECT_EQ(grid->currentRow(), 2);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->currentRow(), 3);

    // The naming window takes at most 20 characters and saves through the action, then the
    // table is built again.
    PrinterNameDialog* dialog = m_window->nameDialog();
    // namePrinterOfRow returns only after the dialog closes, so the typing is queued with
    // singleShot(0) to run inside the dialog's own event loop.
    QTimer::singleShot(0, [dialog] {
        // 23 characters are typed. The edit keeps the first 20, "MAGAZZINO-PIANO-TERR".
        QTest::keyClicks(dialog->nameEdit(), "MAGAZZINO-PIANO-TERRA-2");
        dialog->saveButton()->click();
    });
    m_window->namePrinterOfRow(4);
    ASSERT_TRUE(m_named);
    EXPECT_EQ(m_named->first, "Senza_Nome");
    EXPECT_EQ(m_named->second, "MAGAZZINO-PIANO-TERR");
    // The table is rebuilt after a successful naming, with the same font index that the tool
    // window test compares to m_settings.fontIndex.
    EXPECT_EQ(m_rebuiltWithFont, 2);
}

TEST_F(MainWindowTest, LoadingPrintersReportsMissingUserNames)
{
    m_window->loadPrinters();
    ASSERT_EQ(m_prompts.shown().size(), 1u);
    // The message gives the list's place in Windows form, C:\SPOOL\PRINTERS.LST, although on disk
    // it sits under the test's drive_c.
    EXPECT_EQ(m_prompts.shown()[0].text, "Creato file C:\\SPOOL\\PRINTERS.LST.\nManca la "
                                         "descrizione Utente di almeno una stampante!");
    m_allNamed = true;
    m_window->loadPrinters();
    // With every printer named, only the first line of the message remains.
    EXPECT_EQ(m_prompts.shown()[1].text, "Creato file C:\\SPOOL\\PRINTERS.LST.");
}

TEST_F(MainWindowTest, CloseBoxHidesAndEndingAsksFirst)
{
    m_window->showTrayIcon([] { return true; });
    ASSERT_TRUE(m_window->trayIconVisible());
    m_window->showWindow();
    ASSERT_TRUE(m_window->isVisible());
    // The close box only hides the window: quit is never called, so m_quit stays empty.
    m_window->close();
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_FALSE(m_quit);

    // Cancel on the confirmation leaves the program running, and the dispatcher keeps polling.
    m_prompts.setNextAnswer(PromptAnswer::Cancel);
    m_window->terminateProgram();
    EXPECT_EQ(m_prompts.shown().back().text, "Il programma sarà terminato. Confermi chiusura?");
    EXPECT_FALSE(m_quit);
    EXPECT_TRUE(m_dispatcher->pollingEnabled());

    m_prompts.setNextAnswer(PromptAnswer::Ok);
    m_window->terminateProgram();
    // Comparing the optional with false passes only if quit was actually called, and without
    // restart. An empty m_quit would fail here.
    EXPECT_EQ(m_quit, false);
    EXPECT_TRUE(m_dispatcher->ended());
}

// A desktop whose notification area comes late, or never: the icon is tried every 100 ms for
// as long as the program runs; meanwhile the window shows and its close box keeps it.
TEST_F(MainWindowTest, WithoutNotificationAreaTheWindowStaysReachable)
{
    bool trayThere = false;
    m_window->showTrayIcon([&] { return trayThere; });
    TrayKeeper& keeper = *m_window->trayKeeper();
    EXPECT_FALSE(m_window->trayIconVisible());
    EXPECT_FALSE(m_window->isVisible());

    // With no notification area, the window is shown after the grace checks.
    for (int i = 0; i < TrayKeeper::kGraceChecks; ++i)
        keeper.check();
    ASSERT_TRUE(m_window->isVisible()); // not left running unseen
    m_window->close();
    // While there is no tray icon, the close box keeps the window on screen.
    EXPECT_TRUE(m_window->isVisible()); // the only way back to the program stays

    for (int i = 0; i < 20 * TrayKeeper::kGraceChecks; ++i)
        keeper.check();
    // Checking goes on long after the grace checks, twenty times as many here.
    EXPECT_TRUE(keeper.checking()); // a minute later it still tries

    trayThere = true;
    keeper.check();
    EXPECT_TRUE(m_window->trayIconVisible());
    m_window->close();
    EXPECT_FALSE(m_window->isVisible()); // the tray brings it back now

    // A panel that restarts takes the icon with it; it comes back with the panel.
    trayThere = false;
    // The icon disappears when the area does, and the keeper goes on checking, so it returns when
    // the area comes back.
    keeper.check();
    EXPECT_FALSE(m_window->trayIconVisible());
    trayThere = true;
    keeper.check();
    EXPECT_TRUE(m_window->trayIconVisible());
    EXPECT_TRUE(keeper.checking());
}

// Tool windows do not block the tray: opening one returns at once, nothing is application
// modal while it shows, and a second opening raises the same window.
TEST_F(MainWindowTest, ToolWindowsLeaveTheTrayUsable)
{
    // The tool dialog is a child of the main window. The opener counts its calls and opens the
    // same dialog each time.
    QDialog tool(m_window.get());
    int opened = 0;
    m_window->setToolWindow(ToolWindow::Colors, [&] {
        ++opened;
        openToolWindow(tool);
    });
    m_window->openTool(ToolWindow::Colors);
    ASSERT_TRUE(tool.isVisible());
    // No application-modal widget while the tool shows: the opening did not run a modal loop.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    m_window->openTool(ToolWindow::Colors);
    EXPECT_EQ(opened, 2);
    // The second opening called the opener again but created no second dialog.
    EXPECT_EQ(m_window->findChildren<QDialog*>().count(&tool), 1);

    // The tray's "Carica Stampanti" works while the tool window shows.
    for (QAction* item : m_window->trayMenu()->actions())
        if (item->text() == "Carica Stampanti")
            item->trigger();
    // The tray item rebuilt the table with the settings' font index. Since m_allNamed is false,
    // the missing-description message follows.
    EXPECT_EQ(m_rebuiltWithFont, m_settings.fontIndex);
    EXPECT_EQ(m_prompts.shown().back().text,
              "Creato file C:\\SPOOL\\PRINTERS.LST.\nManca la descrizione Utente di almeno una "
              "stampante!");
    tool.close();
}

// A close message ends the program at once: quit without restart, and no question asked.
TEST_F(MainWindowTest, CloseMessageEndsWithoutQuestion)
{
    m_dispatcher->handleMessage({kCloseNow, std::nullopt});
    EXPECT_EQ(m_quit, false);
    EXPECT_TRUE(m_prompts.shown().empty());
}

// A long job on the real dispatcher: the window is served between its pages and shows the job
// while it runs; a tick that arrives meanwhile starts no job, and the printer table waits for
// the engine (which holds the selected printer) to end.
TEST_F(MainWindowTest, ShowsTheRunningJobAndItsPagesWhileTheJobRuns)
{
    const fs::path spool = m_root / "drive_c" / "SPOOL";
    fs::create_directories(spool / "TMP");
    fs::create_directories(spool / "PDF");
    std::string data;
    // 30 pages of 40 CRLF lines each, every page ended by a form feed.
    for (int page = 1; page <= 30; ++page) {
        for (int line = 0; line < 40; ++line)
            data += "Fattura 12 pagina " + std::to_string(page) + " riga " + std::to_string(line) +
                    "\r\n";
        data += "\x0C";
    }
    // The same layout as settingsLine(): the title padded to 8, the printer padded so both fill 67
    // characters, then a blank, copies 1, orientation P, kind G.
    std::string settingsLine = "LUNGO   PDF Embedded";
    settingsLine.resize(67, ' ');
    settingsLine += " 1PG\r\n";
    // The files' times are set a minute before the fixed clock that the spool folder and the
    // engine were given.
    const auto old = std::chrono::file_clock::from_sys(m_clock.now() - std::chrono::minutes(1));
    const std::pair<const char*, std::string> files[] = {{"SPL1.TMP", data},
                                                         {"SPO1.TMP", settingsLine},
                                                         {"SPL2.TMP", "Bolla\r\n"},
                                                         {"SPO2.TMP", settingsLine}};
    for (const auto& [name, bytes] : files) {
        std::ofstream(spool / name, std::ios::binary) << bytes;
        fs::last_write_time(spool / name, old);
    }
    // The dispatcher with the control codes, so that the form feeds end pages.
    m_dispatcher = std::make_unique<JobDispatcher>(
        DispatchServices{EngineHost{m_paths, m_prompts, m_fonts, m_oem, m_clock, nullptr, false,
                                    fs::path(SPOOLAR_FIXTURES) / "PRNCONTR.COD", &m_printers},
                         m_opener, *m_window, settingsFile()},
        m_settings, m_folder);
    // Assigning the new dispatcher destroys the fixture's first one, so the window is attached to
    // this one before it starts.
    m_window->attach(*m_dispatcher);
    m_dispatcher->start();

    struct Seen
    {
        QString caption;
        QString page;
        bool busyBar = false;
        TrayImage tray = TrayImage::Idle0;
    };
    std::vector<Seen> seen;
    bool rebuiltDuringJob = false;
    // A zero interval fires whenever the event loop is served. Since tick() below runs the job on
    // this thread, samples are taken only if the job lets events through between its pages.
    QTimer sampler;
    sampler.setInterval(0);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        // Timer rounds outside the job record nothing.
        if (!m_dispatcher->engineRunning())
            return;
        // Only on the first sample, that is during the job, "Carica Stampanti" is asked for.
        if (seen.empty()) {
            for (QAction* item : m_window->trayMenu()->actions())
                if (item->text() == "Carica Stampanti")
                    item->trigger();
        }
        // Stays false only if no rebuild happened while the engine ran.
        rebuiltDuringJob = rebuiltDuringJob || m_rebuiltWithFont.has_value();
        seen.push_back({m_window->jobGroup()->title(), m_window->label("LBL_Pagina")->text(),
                        m_window->pageBar()->isVisible() && m_window->pageBar()->maximum() == 0,
                        m_window->trayImageShown()});
        // A nested tick during the job must start no second job. SPO2.TMP still existing at the
        // end proves it.
        m_dispatcher->tick(); // the polling timer again, while the tick runs
    });
    sampler.start();
    m_window->show();
    // Runs the first job to its end before returning. The sampler fires only inside it.
    m_dispatcher->tick();
    sampler.stop();

    // At least ten samples, so the window really was served many times during the 30 pages.
    ASSERT_GE(seen.size(), 10u) << "the window was not served while the job ran";
    for (const Seen& s : seen) {
        EXPECT_EQ(s.caption, " Stampa LUNGO - In corso... ");
        // During the job the page bar is busy: visible, with a maximum of 0.
        EXPECT_TRUE(s.busyBar);
        EXPECT_EQ(s.tray, TrayImage::Processing);
    }
    EXPECT_EQ(seen.front().page, "Pagina 1");
    EXPECT_EQ(seen.back().page, "Pagina 30");
    EXPECT_EQ(m_window->jobGroup()->title(), " Stampa LUNGO - Terminata ");
    EXPECT_EQ(m_window->label("LBL_Pagina")->text(), "Pagina 30");
    EXPECT_EQ(m_window->pageBar()->value(), m_window->pageBar()->maximum());
    EXPECT_TRUE(m_window->buttonPanel()->isEnabled());
    // One job taken; the second waits for the next tick.
    EXPECT_FALSE(fs::exists(spool / "SPO1.TMP"));
    EXPECT_TRUE(fs::exists(spool / "SPO2.TMP"));

    // "Carica Stampanti" asked during the job ran once the engine had ended.
    EXPECT_FALSE(rebuiltDuringJob);
    // The deferred rebuild is given up to 20 × 50 ms = 1 s of event processing after the job.
    for (int i = 0; i < 20 && !m_rebuiltWithFont; ++i)
        QTest::qWait(50);
    EXPECT_TRUE(m_rebuiltWithFont.has_value());
}

TEST_F(MainWindowTest, ShowsWhatTheDispatchReports)
{
    m_window->showJobCaption(" Stampa FATTURA - In corso... ");
    m_window->showJobLabels({"C:\\SPOOL\\SPL1.TMP", "Grafico", "Portrait", "1"});
    m_window->showPdfStatus(PdfStatus::Waiting);
    m_window->setButtonPanelEnabled(false);
    EXPECT_EQ(m_window->jobGroup()->title(), " Stampa FATTURA - In corso... ");
    EXPECT_EQ(m_window->label("LBL_FileSpool")->text(), "C:\\SPOOL\\SPL1.TMP");
    EXPECT_EQ(m_window->label("LBL_PdfStatus")->text(), "Attesa elaborazione successiva");
    EXPECT_FALSE(m_window->buttonPanel()->isEnabled());
    // The first 37 characters are exactly "Conversione stampe in formato Windows". Whatever
    // follows the title is not checked.
    EXPECT_EQ(m_window->windowTitle().left(37), "Conversione stampe in formato Windows");

    m_window->showPrinterRows(m_rows);
    m_window->setButtonPanelEnabled(true);
    m_window->show();
    const QImage shot = m_window->grab().toImage();
    // The full window with its grid is 860 pixels wide.
    EXPECT_EQ(shot.width(), 860);
    // A screenshot is written only when SPOOLAR_SCREENSHOT_DIR is set in the environment.
    if (const char* dir = std::getenv("SPOOLAR_SCREENSHOT_DIR"))
        shot.save(QString(dir) + "/main-window.png");
}

} // namespace
} // namespace spoolar::test
