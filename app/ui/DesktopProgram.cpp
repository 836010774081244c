/*
 * Starts the tray spooler on the desktop and connects its Qt windows to the program core.
 * runDesktop claims the program start and prepares the QApplication. It then builds the prompts,
 * the ProgramCore and a DesktopFrontEnd, and hands control to core.run. DesktopFrontEnd owns the
 * main window, every tool window and a DesktopDispatchView. That view forwards each dispatcher
 * call to the main window, except the page preview, which goes to the preview window. The main
 * window reaches back into the core through three callbacks: rebuild the printer table, name a
 * printer, and quit, which also records whether a restart was asked for.
 */
#include "app/ui/DesktopProgram.h"
#include "platform/Log.h"

#include "app/JobDispatcher.h"
#include "app/PrinterTableBuilder.h"
#include "app/ProgramCore.h"
#include "app/RemoteSpoolOptions.h"
#include "app/Settings.h"
#include "app/ui/DarkStyle.h"
#include "app/ui/ItalianTranslations.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MessageBoxPrompts.h"
#include "app/ui/PrinterGrid.h"
#include "app/ui/RemoteSpoolDialog.h"
#include "app/ui/Spoolar_coda.h"
#include "app/ui/Spoolar_filelst.h"
#include "app/ui/Spoolar_fileset.h"
#include "app/ui/TrayImages.h"
#include "charts/ui/Spoolar_chart.h"
#include "engine/ui/Spoolar_preview.h"
#include "overlays/ui/Spoolar_faxcover.h"
#include "overlays/ui/Spoolar_header.h"
#include "platform/CodePage.h"
#include "platform/ProgramRestart.h"
#include "tools/ui/Spoolar_colors.h"
#include "tools/ui/Spoolar_help.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace spoolar {

namespace {

// Passed both to setApplicationName and to the MessageBoxPrompts built in runDesktop.
constexpr const char* kApplicationTitle = "Qvor - Spool emulazione Epson";

// Windows created while the screen is wider than 1920 pixels grow with it.
double screenScale()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Only the primary screen counts, and with no screen the factor stays 1. Example: a
        // 2560-pixel-wide screen gives 2560 / 1920 ≈ 1.333, while a 1920-pixel or narrower screen
        // gives 1.
        const int width = screen->geometry().width();
        if (width > 1920)
            return width / 1920.0;
    }
    return 1.0;
}

// The dispatch's view on the desktop: the main window's controls and tray icon, and the preview
// window for recorded pages.
class DesktopDispatchView : public IDispatchView
{
public:
    // Holds references only, so the window and the preview must outlive the view; DesktopFrontEnd
    // declares m_view after both.
    DesktopDispatchView(MainWindow& window, TFRM_Preview& preview)
        : m_window(window), m_preview(preview)
    {
    }

    void showTrayImage(TrayImage image) override { m_window.showTrayImage(image); }
    void setButtonPanelEnabled(bool enabled) override { m_window.setButtonPanelEnabled(enabled); }
    void showPrinterLabel(std::string_view printer) override { m_window.showPrinterLabel(printer); }
    void showJobLabels(const JobLabels& labels) override { m_window.showJobLabels(labels); }
    void showJobCaption(std::string_view caption) override { m_window.showJobCaption(caption); }
    void showPdfStatus(PdfStatus status) override { m_window.showPdfStatus(status); }
    void setUnlockEnabled(bool enabled) override { m_window.setUnlockEnabled(enabled); }
    void optionsChanged(const ProgramSettings& settings) override
    {
        m_window.optionsChanged(settings);
    }
    void processPendingMessages() override { m_window.processPendingMessages(); }
    // The page size and printer name come from the PreviewPage, and the printer name is read as
    // UTF-8 into a QString.
    PreviewAnswer showPreview(TPageList& pages, const PreviewPage& page) override
    {
        return m_preview.showPages(pages, page.width, page.height,
                                   QString::fromStdString(page.printerName));
    }
    void raiseCallerWindow(std::uint64_t handle) override { m_window.raiseCallerWindow(handle); }
    void endProgram(ProgramEnd how) override { m_window.endProgram(how); }
    void log(std::string_view line) override { m_window.log(line); }
    void showPageProgress(const PageProgress& progress) override
    {
        m_window.showPageProgress(progress);
    }

private:
    MainWindow& m_window;
    TFRM_Preview& m_preview;
};

// The tray program's front-end: the main window with its tray icon, and the tool windows,
// created once for the whole run in the order the program always had.
class DesktopFrontEnd : public IProgramFrontEnd
{
public:
    // Members are built in declaration order, not the order of this list. m_window comes first so
    // every tool window can take it as parent, and m_view comes last, after the two windows it
    // refers to. actions() runs before m_window exists; this works because its lambdas only
    // capture this and are called later.
    DesktopFrontEnd(ProgramCore& core, MessageBoxPrompts& prompts)
        : m_core(core), m_prompts(prompts), m_window(core.settings(), prompts, actions()),
          m_chart(core.paths(), prompts, &m_window),
          m_queue(
              core.paths(), [this] { return m_core.jobInProgress(); }, &m_window),
          m_colours(&m_window), m_faxCover(core.paths(), prompts, &m_window),
          m_fileLst(core.paths(), prompts, &m_window), m_fileSet(core.paths(), prompts, &m_window),
          m_preview(core.printers(), prompts, &m_window),
          m_header(core.paths(), prompts, &m_window), m_help(core.paths(), prompts, &m_window),
          m_remote(&m_window), m_view(m_window, m_preview)
    {
        // The prompts were built before the window, so they can only be given it as parent here.
        prompts.setParent(&m_window);
        m_window.setProductVersion(QString::fromLatin1(SPOOLAR_VERSION));
        m_window.setReaderFound(core.readerFound());
        connectTools();
        // Scales the tool windows once at start; the main window scales itself in its own
        // constructor.
        scale(screenScale());
        // Fills the grid with the table the core built when it started.
        m_window.showPrinterRows(core.startPrinterTable());
    }

    IDispatchView& dispatchView() override { return m_view; }
    // The user answers the error box.
    int giveUpAfter() const override { return 0; }
    // The stored settings are pushed into the controls only once the dispatcher is attached, so
    // later option clicks reach the dispatcher.
    void attach(JobDispatcher& dispatcher) override
    {
        m_window.attach(dispatcher);
        m_window.showSettings();
    }
    void started() override { m_window.showTrayIcon(); }
    std::vector<PrinterRow> printerRows() const override { return m_window.printerGrid()->rows(); }
    bool restartWanted() const override { return m_restart; }

private:
    // Each callback captures this and is called later by the window, which the front-end owns and
    // therefore outlives.
    MainWindowActions actions()
    {
        MainWindowActions actions;
        actions.rebuildPrinterTable = [this](int fontIndex) {
            // The rebuild runs synchronously inside the click handler, so the wait cursor is set
            // before it and restored once the table is built.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            PrinterTable::Build table =
                rebuildPrinterTable(m_core.engineHost(), fontNameOf(fontIndex));
            QApplication::restoreOverrideCursor();
            return table;
        };
        actions.namePrinter = [this](const QString& printer, const QString& userName) {
            return namePrinter(printer, userName);
        };
        // Quit only records the restart wish and leaves the event loop; restartWanted() then
        // reports it.
        actions.quit = [this](bool restart) {
            m_restart = restart;
            QCoreApplication::exit(0);
        };
        return actions;
    }

    bool namePrinter(const QString& printer, const QString& userName)
    {
        // Names go to the spooler converted from UTF-8 to the ANSI code page. The lambda is handed
        // over for the case that needs administrator rights: if an elevated instance starts, this
        // one leaves its event loop, and otherwise an error box is shown. Only NamingResult::Named
        // counts as success, and only then does the window rebuild the table.
        const NamingResult result = setPrinterUserName(
            m_core.spooler(), m_prompts, utf8ToAnsi(printer.toStdString()),
            utf8ToAnsi(userName.toStdString()), [this] {
                if (!startElevatedInstance(m_core.arguments()))
                    m_prompts.show(PromptKind::Error, PromptButtons::Ok,
                                   "Impossibile riavviare Spoolar con i privilegi di "
                                   "amministratore.");
                else
                    QCoreApplication::exit(0);
            });
        return result == NamingResult::Named;
    }

    // Every opener is a lambda on this, stored in the window's tool map. The preview and header
    // windows can open the chart, queue and help windows too, so one modal window is reachable
    // from several places.
    void connectTools()
    {
        m_window.setToolWindow(ToolWindow::FaxCover, [this] { m_faxCover.ShowModal(); });
        m_window.setToolWindow(ToolWindow::Header, [this] { m_header.ShowModal(); });
        m_header.setHelpOpener([this] { m_help.ShowModal(); });
        m_window.setToolWindow(ToolWindow::Chart, [this] { m_chart.ShowModal(); });
        m_window.setToolWindow(ToolWindow::Coda, [this] { m_queue.ShowModal(); });
        m_window.setToolWindow(ToolWindow::Colors, [this] { m_colours.ShowModal(); });
        m_window.setToolWindow(ToolWindow::FileLst, [this] { m_fileLst.ShowModal(); });
        m_window.setToolWindow(ToolWindow::FileSet, [this] { m_fileSet.ShowModal(); });
        m_preview.setChartSettingsOpener([this] { m_chart.ShowModal(); });
        m_preview.setQueueOpener([this] { m_queue.ShowModal(); });
        // When the form applies cleanly the result holds no problem and the remote spool is
        // reconfigured. Otherwise the problem text goes back to the dialog and the core is not
        // touched.
        m_remote.setApplyFunction([this](const RemoteSpoolForm& form) {
            std::optional<std::string> problem =
                RemoteSpoolOptions::apply(form, m_core.settings(), m_core.settingsFile());
            if (!problem)
                m_core.reconfigureRemoteSpool();
            return problem;
        });
        m_window.setToolWindow(ToolWindow::RemoteSpool, [this] {
            // While the dialog is visible a second request does nothing, so an edit in progress is
            // not overwritten by the stored settings.
            if (!m_remote.isVisible())
                m_remote.edit(RemoteSpoolOptions::formOf(m_core.settings()),
                              RemoteSpoolOptions::hasPassword(m_core.settings()));
        });
    }

    void scale(double factor)
    {
        if (factor <= 1.0)
            return;
        m_queue.ScaleForm(factor);
        m_colours.ScaleForm(factor);
        m_fileLst.ScaleForm(factor);
        m_fileSet.ScaleForm(factor);
        m_preview.ScaleForm(factor);
        m_faxCover.ScaleForm(factor);
        m_header.ScaleForm(factor);
        m_help.ScaleForm(factor);
    }

    ProgramCore& m_core;
    MessageBoxPrompts& m_prompts;
    // Set only by the quit action; it stays false unless a restart was asked for.
    bool m_restart = false;
    MainWindow m_window;
    TFRM_Chart m_chart;
    TFRM_Coda m_queue;
    TFRM_Colors m_colours;
    TFRM_FaxCover m_faxCover;
    TFRM_FileLst m_fileLst;
    TFRM_FileSet m_fileSet;
    TFRM_Preview m_preview;
    TFRM_Header m_header;
    TFRM_Help m_help;
    RemoteSpoolDialog m_remote;
    DesktopDispatchView m_view;
};

} // namespace

// Returns claim's exit code when the start is refused, 1 when there is no QApplication, and
// otherwise whatever core.run returns.
int runDesktop(const std::vector<std::string>& args)
{
    // One spooler per spool folder; a restarted program waits for the one it replaces.
    auto start = ProgramStart::claim(args);
    // A held int means this start ends at once with that code.
    if (const int* exitCode = std::get_if<int>(&start))
        return *exitCode;

    // The caller must already have created a QApplication; a plain QCoreApplication cannot host
    // widgets.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        writeLogLine("manca l'applicazione Qt Widgets");
        return 1;
    }
    // The name, not the display name, which X11 would append to every window caption.
    QApplication::setApplicationName(kApplicationTitle);
    QApplication::setWindowIcon(programIcon());
    // The program lives in the tray, so closing or hiding the last window must not end the event
    // loop; only the quit action does.
    QApplication::setQuitOnLastWindowClosed(false);
    applyDarkStyle(*app);
    // Missing Qt translations are only logged, and the program runs on with Qt's English texts.
    if (!loadItalianTranslations(*app))
        writeLogLine("traduzioni italiane di Qt non trovate (pacchetto qt6-translations-l10n)");

    MessageBoxPrompts prompts(kApplicationTitle);
    // The start is moved into the core, so it must not be used after this line.
    ProgramCore core(std::move(std::get<ProgramStart>(start)), prompts);
    // Built after the core because its constructor reads the core's settings, paths, printers and
    // start table.
    DesktopFrontEnd frontEnd(core, prompts);
    return core.run(frontEnd);
}

} // namespace spoolar
