/*
 * Builds the tray program's fixed-size main window and its tray menu. The window holds the printer
 * grid, the job and PDF status groups, and a right-hand panel of tool buttons, font choice and
 * option boxes; the tray menu repeats most of them. User actions leave through the
 * MainWindowActions callbacks, the tool openers registered with setToolWindow, and the
 * JobDispatcher once attach has run. The dispatcher answers through the IDispatchView methods at
 * the end, which fill labels, the tray icon and the page bar. Every table rebuild waits in
 * whenPrintersFree until the engine is idle, and finish is the single path that stops the
 * dispatcher and tray and leaves the program.
 */
#include "app/ui/MainWindow.h"

#include "app/JobDispatcher.h"
#include "app/ui/PrinterGrid.h"
#include "app/ui/PrinterNameDialog.h"
#include "app/ui/TrayImages.h"
#include "app/ui/TrayKeeper.h"
#include "platform/CodePage.h"
#include "platform/Log.h"
#include "platform/Prompts.h"
#include "tools/ui/FormLayout.h"
#include "tools/ui/WindowOpening.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

namespace spoolar {

namespace {

constexpr const char* kBaseCaption = "Conversione stampe in formato Windows";

// Uses the view's size, so the text need not end in a zero byte.
QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void styleGroup(QGroupBox* group)
{
    // The caption sits on the frame's top line and the frame starts at the top of the box, so
    // controls placed from the top (as the layout of the window does) lie inside the frame,
    // below the caption, instead of across the frame line Qt would draw under the caption.
    group->setStyleSheet(
        "QGroupBox { color: cyan; font-family: Verdana; font-size: 13px;"
        " border: 1px solid rgb(90, 90, 90); border-radius: 3px; margin-top: 7px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 6px; top: -1px; padding: 0 2px; }");
}

// All labels are 20 pixels high; x, y and w are in the parent's coordinates at the 1920-pixel
// design size.
QLabel* fieldLabel(const QString& text, QWidget* parent, int x, int y, int w)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, 20);
    label->setStyleSheet("color: grey; font-family: Verdana; font-size: 12px; font-style: italic;");
    return label;
}

// framed gives the boxed look of the printer and data-file fields; the other value labels are bare
// text.
QLabel* valueLabel(QWidget* parent, int x, int y, int w, bool framed)
{
    auto* label = new QLabel(parent);
    label->setGeometry(x, y, w, 20);
    label->setStyleSheet(framed ? "color: white; border: 1px solid grey; padding-left: 2px;"
                                : "color: white;");
    return label;
}

// Panel buttons share x = 5 and a 116 by 25 size, and callers space them 30 pixels apart (8, 38,
// 68 ...).
QPushButton* panelButton(const QString& text, const QString& hint, QWidget* parent, int y)
{
    auto* button = new QPushButton(text, parent);
    button->setGeometry(5, y, 116, 25);
    button->setToolTip(hint);
    return button;
}

QCheckBox* optionCheckBox(const QString& text, const QString& hint, QWidget* parent, int x, int y)
{
    auto* box = new QCheckBox(text, parent);
    box->setGeometry(x, y, 107, 17);
    box->setToolTip(hint);
    // Grey italic caption; the tick keeps the style's light text colour, so it stands out on
    // the dark box (a style sheet colour would turn the tick grey as well).
    QPalette colours = box->palette();
    colours.setColor(QPalette::WindowText, Qt::gray);
    box->setPalette(colours);
    QFont font = box->font();
    font.setItalic(true);
    box->setFont(font);
    return box;
}

} // namespace

// Example: a version text V gives the base caption followed by " (Ver. V)".
QString mainWindowCaption(const QString& productVersion)
{
    return QString(kBaseCaption) + " (Ver. " + productVersion + ")";
}

// The flags ask for a window with only a title and a close box.
MainWindow::MainWindow(ProgramSettings& settings, IPrompts& prompts, MainWindowActions actions,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_settings(settings), m_prompts(prompts), m_actions(std::move(actions)),
      m_caption(kBaseCaption)
{
    setWindowTitle(m_caption);
    setWindowIcon(programIcon());
    // Must be set before buildControls, whose panel geometry reads width() and height().
    setFixedSize(860, 493);
    buildControls();
    buildTrayMenu();
    m_nameDialog = new PrinterNameDialog(this);
    // Success needs both a naming action and its true answer. Only then is the table rebuilt with
    // the current font, once the engine frees the printers, and the grid shows the new rows.
    m_nameDialog->setNamingFunction([this](const QString& printer, const QString& userName) {
        if (!m_actions.namePrinter || !m_actions.namePrinter(printer, userName))
            return false;
        whenPrintersFree([this] {
            if (m_actions.rebuildPrinterTable)
                m_grid->setRows(m_actions.rebuildPrinterTable(m_font->currentIndex()).rows);
        });
        return true;
    });
    // Laid out for a 1920-pixel screen; wider screens get everything larger.
    scaleWindow(*this, screenScaleFactor());
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    m_grid = new PrinterGrid(this);
    m_grid->setGeometry(8, 8, 714, 316);
    // A row asking for a name goes to namePrinterOfRow, which opens the name dialog.
    connect(m_grid, &PrinterGrid::namingRequested, this, &MainWindow::namePrinterOfRow);

    m_jobGroup = new QGroupBox(" Stampa in corso ", this);
    m_jobGroup->setGeometry(8, 329, 714, 104);
    styleGroup(m_jobGroup);
    fieldLabel("Stampante", m_jobGroup, 8, 22, 80);
    fieldLabel("File di spool", m_jobGroup, 8, 48, 80);
    fieldLabel("Tipo output", m_jobGroup, 8, 74, 80);
    fieldLabel("Orientamento", m_jobGroup, 262, 74, 86);
    fieldLabel("Numero copie", m_jobGroup, 510, 74, 90);
    // Value labels are kept by name in m_labels, and the view methods and label() look them up by
    // these exact keys.
    m_labels["LBL_Stampante"] = valueLabel(m_jobGroup, 89, 22, 616, true);
    m_labels["LBL_FileSpool"] = valueLabel(m_jobGroup, 89, 48, 380, true);
    // The page count of the job in progress, beside the data file it comes from.
    m_labels["LBL_Pagina"] = valueLabel(m_jobGroup, 478, 48, 100, false);
    m_pageBar = new QProgressBar(m_jobGroup);
    m_pageBar->setGeometry(585, 50, 120, 16);
    m_pageBar->setTextVisible(false);
    // Hidden until the first page-progress report shows it.
    m_pageBar->hide();
    m_labels["LBL_TipoOutput"] = valueLabel(m_jobGroup, 89, 74, 102, false);
    m_labels["LBL_Orientamento"] = valueLabel(m_jobGroup, 350, 74, 102, false);
    m_labels["LBL_NumeroCopie"] = valueLabel(m_jobGroup, 603, 74, 102, false);

    auto* pdfGroup = new QGroupBox(" Stampe automatiche in PDF ", this);
    pdfGroup->setGeometry(8, 439, 714, 46);
    styleGroup(pdfGroup);
    fieldLabel("Progresso", pdfGroup, 8, 17, 80);
    m_labels["LBL_PdfStatus"] = valueLabel(pdfGroup, 89, 19, 416, false);
    m_labels["LBL_PdfStatus"]->setFixedHeight(16);
    m_unlock = new QPushButton("S&blocca", pdfGroup);
    m_unlock->setGeometry(514, 15, 83, 25);
    m_unlock->setEnabled(false);
    m_unlock->setToolTip(
        "Interrompe arbitrariamente attesa termine elaborazione del documento PDF");
    // Clicks before attach are ignored; the button also stays disabled until the dispatcher
    // enables it through setUnlockEnabled.
    connect(m_unlock, &QPushButton::clicked, this, [this] {
        if (m_dispatcher)
            m_dispatcher->unlockPdfHold();
    });
    m_pdfType = new QComboBox(pdfGroup);
    m_pdfType->setGeometry(603, 15, 102, 24);
    // The item order is the value stored in settings.pdfType: 0 is PDF, 1 is PDF/A-1a, 2 is
    // PDF/A-1b.
    m_pdfType->addItems({"PDF", "PDF/A-1a", "PDF/A-1b"});
    // Taken at once by the next job, saved with the next save.
    connect(m_pdfType, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_settings.pdfType = index; });

    m_panel = new QWidget(this);
    // The panel hugs the right edge. With the 860-pixel width it starts at x = 734, just right of
    // the grid and groups, which end at 722.
    m_panel->setGeometry(width() - 126, 0, 126, height());
    auto* printers = panelButton("&Stampanti",
                                 "Generazione elenco delle stampanti disponibili ed utilizzabili "
                                 "con Spoolar",
                                 m_panel, 8);
    connect(printers, &QPushButton::clicked, this, &MainWindow::loadPrinters);
    auto* colours = panelButton(
        "&Colori", "Utilità per definire un codice colore da utilizzare con Spoolar", m_panel, 38);
    connect(colours, &QPushButton::clicked, this, [this] { openTool(ToolWindow::Colors); });
    auto* fonts =
        panelButton("&Fonts", "Utilità per verificare i tipi di font installati", m_panel, 68);
    connect(fonts, &QPushButton::clicked, this, &MainWindow::showFonts);
    auto* header = panelButton("&Header",
                               "Impostazione dell'intestazione automatica di DdT e Fatture con il "
                               "logo aziendale",
                               m_panel, 98);
    connect(header, &QPushButton::clicked, this, [this] { openTool(ToolWindow::Header); });
    auto* restart = panelButton("&Riavvia", "Riavvio di emergenza di Spoolar", m_panel, 128);
    connect(restart, &QPushButton::clicked, this, &MainWindow::restartProgram);
    // Shown: without them the fax cover designer could not be reached at all.
    auto* faxCover = panelButton("Fa&x Cover", "Impostazione della copertina Fax", m_panel, 158);
    connect(faxCover, &QPushButton::clicked, this, [this] { openTool(ToolWindow::FaxCover); });
    auto* charts = panelButton(
        "Set &grafici", "Impostazioni per la visualizzazione e stampa dei grafici", m_panel, 188);
    connect(charts, &QPushButton::clicked, this, [this] { openTool(ToolWindow::Chart); });
    // Not part of m_options, so optionsChanged never sets it; it only forwards the user's toggles
    // to the dispatcher.
    m_debug = optionCheckBox("Debug graph", "", m_panel, 10, 217);
    connect(m_debug, &QCheckBox::toggled, this, [this](bool on) {
        if (m_dispatcher)
            m_dispatcher->setDebugMap(on);
    });
    auto* queue =
        panelButton("View C&oda",
                    "Visualizzazione lavori in coda ancora da elaborare ed inviare alla stampante",
                    m_panel, 239);
    connect(queue, &QPushButton::clicked, this, [this] { openTool(ToolWindow::Coda); });
    auto* fileLst = panelButton(
        "View .&lst", "Visualizzazione parametri stampanti calcolati da Spoolar", m_panel, 269);
    connect(fileLst, &QPushButton::clicked, this, [this] { openTool(ToolWindow::FileLst); });
    auto* fileSet =
        panelButton("View .s&et", "Visualizzazione impostazioni singole stampe", m_panel, 299);
    connect(fileSet, &QPushButton::clicked, this, [this] { openTool(ToolWindow::FileSet); });

    fieldLabel("Scelta Font", m_panel, 8, 329, 100);
    m_font = new QComboBox(m_panel);
    m_font->setGeometry(5, 349, 116, 24);
    // The index, not the name, goes to rebuildPrinterTable and settings.fontIndex; showSettings
    // clamps stored values to 0..2 for these three items.
    m_font->addItems({"Bitstream", "Consolas", "Courier New"});
    m_font->setToolTip("Scelta del font da utilizzare per le stampe");
    // activated fires only for the user's own choices, so setting the index in showSettings starts
    // no rebuild.
    connect(m_font, &QComboBox::activated, this, &MainWindow::fontChosen);

    m_options[PreviewOption::Collate] = optionCheckBox(
        "Fascicola", "Attiva/Disattiva fascicolazione dei documenti", m_panel, 10, 383);
    auto* preview = new QGroupBox(" Preview ", m_panel);
    preview->setGeometry(5, 405, 116, 77);
    styleGroup(preview);
    m_options[PreviewOption::PreviewChart] = optionCheckBox(
        "G&rafici", "Attiva/Disattiva preview dei grafici prima dell'invio alla stampante", preview,
        5, 15);
    m_options[PreviewOption::PreviewPrints] = optionCheckBox(
        "S&tampe", "Attiva/Disattiva preview delle stampe prima dell'invio alla stampante", preview,
        5, 34);
    m_options[PreviewOption::PreviewPdf] = optionCheckBox(
        "PDF",
        "Attiva/Disattiva preview delle stampe in formato PDF prima dell'invio al file di "
        "destinazione",
        preview, 5, 54);
    m_options[PreviewOption::PreviewPdf]->setFixedWidth(60);
    m_readerLed = new QLabel(preview);
    m_readerLed->setGeometry(90, 56, 12, 12);
    m_readerLed->setToolTip("Lettore PDF");
    // Starts with the dim LED until the front-end reports whether a PDF reader was found.
    setReaderFound(false);
    for (auto& [option, box] : m_options) {
        // clicked fires only on user clicks, not on setChecked, so optionsChanged can check the
        // boxes without looping back into optionClicked.
        connect(box, &QCheckBox::clicked, this,
                [this, which = option](bool on) { optionClicked(which, on); });
    }
}

void MainWindow::buildTrayMenu()
{
    m_trayMenu = new QMenu(this);
    // Each plain menu entry has this as its connection context, so its handler is dropped together
    // with the window.
    auto add = [this](const QString& text, auto handler) {
        QAction* action = m_trayMenu->addAction(text);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    add("Visualizza", [this] { showWindow(); });
    add("Nascondi", [this] { hide(); });
    m_trayMenu->addSeparator();
    add("Carica Stampanti", [this] { loadPrinters(); });
    add("Impostazione Grafici", [this] { openTool(ToolWindow::Chart); });
    add("Impostazione Fax Cover", [this] { openTool(ToolWindow::FaxCover); });
    add("Impostazione Intestazione", [this] { openTool(ToolWindow::Header); });
    add("Impostazione Spool remoto", [this] { openTool(ToolWindow::RemoteSpool); });
    m_trayMenu->addSeparator();
    add("Riavvia programma", [this] { restartProgram(); });
    m_trayMenu->addSeparator();
    add("Visualizza codici Colori", [this] { openTool(ToolWindow::Colors); });
    add("Visualizza Fonts", [this] { showFonts(); });
    add("Visualizza Coda", [this] { openTool(ToolWindow::Coda); });
    add("Visualizza file .lst", [this] { openTool(ToolWindow::FileLst); });
    add("Visualizza file .set", [this] { openTool(ToolWindow::FileSet); });
    m_trayMenu->addSeparator();
    // The four checkable entries mirror the panel's option boxes. m_trayItems maps each option to
    // its entry so optionsChanged keeps both in step, and setChecked does not emit triggered.
    const std::pair<PreviewOption, const char*> checks[] = {
        {PreviewOption::Collate, "Fascicola copie"},
        {PreviewOption::PreviewChart, "Preview Grafici"},
        {PreviewOption::PreviewPrints, "Preview Stampe"},
        {PreviewOption::PreviewPdf, "Preview PDF"},
    };
    for (const auto& [option, text] : checks) {
        QAction* item = m_trayMenu->addAction(text);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this,
                [this, which = option](bool on) { optionClicked(which, on); });
        m_trayItems[option] = item;
    }
    m_trayMenu->addSeparator();
    add("Termina programma", [this] { terminateProgram(); });
}

void MainWindow::attach(JobDispatcher& dispatcher)
{
    // Until this runs, option clicks only restore the stored states, and the unlock, debug, save
    // and stop calls are skipped.
    m_dispatcher = &dispatcher;
}

void MainWindow::setToolWindow(ToolWindow window, std::function<void()> open)
{
    m_tools[window] = std::move(open);
}

void MainWindow::showSettings()
{
    m_settingsShown = true;
    optionsChanged(m_settings);
    // Out-of-range stored values are clamped; for example, a stored 5 shows Courier New, index 2.
    m_font->setCurrentIndex(std::clamp(m_settings.fontIndex, 0, 2));
    // The combo's own font follows its family, as fontChosen does for the user's choices.
    QFont font = m_font->font();
    font.setFamily(m_font->currentText());
    m_font->setFont(font);
    // If this changes the index, currentIndexChanged writes the clamped value back into
    // m_settings.pdfType.
    m_pdfType->setCurrentIndex(std::clamp(m_settings.pdfType, 0, 2));
}

void MainWindow::showPrinterRows(const std::vector<PrinterRow>& rows)
{
    m_grid->setRows(rows);
}

void MainWindow::setProductVersion(const QString& version)
{
    m_caption = mainWindowCaption(version);
    setWindowTitle(m_caption);
    // Before showTrayIcon there is no icon; it takes m_caption as its tooltip when it is created.
    if (m_tray)
        m_tray->setToolTip(m_caption);
}

void MainWindow::setReaderFound(bool found)
{
    m_readerLed->setStyleSheet(found ? "background: rgb(0,220,0); border-radius: 6px;"
                                     : "background: rgb(40,70,40); border-radius: 6px;");
}

void MainWindow::showTrayIcon(std::function<bool()> available)
{
    // The icon and the keeper are created on the first call only; later calls just restart the
    // keeper.
    if (!m_tray) {
        m_tray = std::make_unique<QSystemTrayIcon>(trayImage(TrayImage::Idle0));
        m_tray->setContextMenu(m_trayMenu);
        m_tray->setToolTip(m_caption);
        connect(m_tray.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Only a plain click toggles the window; the context click opens the menu set
                    // above.
                    if (reason == QSystemTrayIcon::Trigger)
                        toggleWindow();
                });
    }
    if (!m_trayKeeper) {
        m_trayKeeper = new TrayKeeper(*m_tray, std::move(available), this);
        // No notification area on this desktop (yet): the program must not run unseen.
        connect(m_trayKeeper, &TrayKeeper::missingTooLong, this, [this] {
            // Skipped while finishing, when the window is hidden on purpose.
            if (!m_ending)
                showWindow();
        });
    }
    m_trayKeeper->start();
}

bool MainWindow::trayIconVisible() const
{
    // False before showTrayIcon, and while the keeper reports the icon as not shown.
    return m_trayKeeper && m_trayKeeper->iconShown();
}

void MainWindow::showWindow()
{
    show();
    // Placed after show() because placeBottomRight reads frameGeometry.
    placeBottomRight();
    raise();
    activateWindow();
}

void MainWindow::showFonts()
{
    // Only to look at the installed fonts; it opens on the font the jobs use, under the name
    // the font list knows it by ("Courier New" is Liberation Mono here).
    if (!m_fontDialog) {
        m_fontDialog = new QFontDialog(this);
        m_fontDialog->setOption(QFontDialog::ScalableFonts);
        m_fontDialog->setWindowTitle("Visualizza Fonts");
    }
    // While the dialog is open it keeps whatever font the user is browsing.
    if (!m_fontDialog->isVisible()) {
        QFont jobFont(QString::fromStdString(fontNameOf(m_font->currentIndex())));
        jobFont.setPointSize(10);
        // QFontInfo resolves the requested name to the family actually matched, so the dialog can
        // select an entry of its list.
        const QString family = QFontInfo(jobFont).family();
        jobFont.setFamily(family);
        // The upright regular face, by the name the font gives it ("Regular", "Book" ...).
        for (const QString& style : QFontDatabase::styles(family)) {
            if (!QFontDatabase::italic(family, style) &&
                QFontDatabase::weight(family, style) == QFont::Normal) {
                jobFont.setStyleName(style);
                break;
            }
        }
        m_fontDialog->setCurrentFont(jobFont);
    }
    openToolWindow(*m_fontDialog);
}

void MainWindow::toggleWindow()
{
    if (isVisible())
        hide();
    else
        showWindow();
}

void MainWindow::placeBottomRight()
{
    // Falls back to the primary screen; with no screen at all the window is not moved.
    const QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    // QRect's right() and bottom() are inclusive, hence the +1. Example: on a 1920 by 1040
    // available area at the origin, an 876 by 520 frame moves to (1044, 520).
    move(area.right() + 1 - frame.width(), area.bottom() + 1 - frame.height());
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The address column is widened only on the first show.
    if (!m_activatedOnce) {
        m_activatedOnce = true;
        m_grid->widenAddressColumn();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The close box hides the window; the program goes on in the tray. Without a tray icon
    // the window is the only way to reach the program, so it stays.
    if (!m_ending && isVisible()) {
        event->ignore();
        if (trayIconVisible())
            hide();
        return;
    }
    // While finishing, or when the window is already hidden, the close is accepted.
    event->accept();
}

void MainWindow::openTool(ToolWindow window)
{
    const auto found = m_tools.find(window);
    // Tools never registered, or registered with an empty function, are ignored.
    if (found != m_tools.end() && found->second)
        found->second();
}

void MainWindow::loadPrinters()
{
    if (!m_actions.rebuildPrinterTable)
        return;
    // Rebuilds with the font currently selected and reports the outcome in an information box,
    // adding a warning line when some printer lacks a user description.
    whenPrintersFree([this] {
        const PrinterTable::Build table = m_actions.rebuildPrinterTable(m_font->currentIndex());
        m_grid->setRows(table.rows);
        std::string message = "Creato file C:\\SPOOL\\PRINTERS.LST.";
        if (!table.allNamed)
            message += "\nManca la descrizione Utente di almeno una stampante!";
        m_prompts.show(PromptKind::Information, PromptButtons::Ok, message);
    });
}

void MainWindow::whenPrintersFree(std::function<void()> action)
{
    // Runs at once when no dispatcher is attached or the engine is idle; otherwise it checks again
    // every 100 ms.
    if (!m_dispatcher || !m_dispatcher->engineRunning()) {
        action();
        return;
    }
    // The engine holds the selected printer's device, which a table build replaces.
    QTimer::singleShot(100, this, [this, action = std::move(action)]() mutable {
        // The retry is dropped once the program is ending. Example: an engine busy for 350 ms lets
        // the action run on the fourth check, about 400 ms later.
        if (!m_ending)
            whenPrintersFree(std::move(action));
    });
}

void MainWindow::fontChosen(int index)
{
    QFont font = m_font->font();
    font.setFamily(m_font->itemText(index));
    m_font->setFont(font);
    // Stored before the rebuild is queued, so the save below writes the new font even while the
    // rebuild still waits.
    m_settings.fontIndex = index;
    whenPrintersFree([this, index] {
        if (m_actions.rebuildPrinterTable)
            m_grid->setRows(m_actions.rebuildPrinterTable(index).rows);
    });
    if (m_dispatcher)
        m_dispatcher->saveSettings();
}

void MainWindow::namePrinterOfRow(int row)
{
    // A row without a printer opens no dialog; the name is held in the ANSI code page and shown
    // converted to UTF-8.
    const auto printer = m_grid->printerOfRow(row);
    if (!printer)
        return;
    m_nameDialog->ask(QString::fromStdString(ansiToUtf8(*printer)));
}

void MainWindow::optionClicked(PreviewOption option, bool on)
{
    // Without a dispatcher the click is undone: optionsChanged restores the stored states in both
    // the box and the tray entry.
    if (m_dispatcher)
        m_dispatcher->setOption(option, on);
    else
        optionsChanged(m_settings);
}

QCheckBox* MainWindow::optionBox(PreviewOption option) const
{
    // at() throws for an option not in the map; only the four preview options are ever added.
    return m_options.at(option);
}

QAction* MainWindow::trayItem(PreviewOption option) const
{
    return m_trayItems.at(option);
}

QLabel* MainWindow::label(const char* name) const
{
    const auto found = m_labels.find(name);
    // An unknown name gives null and adds no entry.
    return found == m_labels.end() ? nullptr : found->second;
}

void MainWindow::restartProgram()
{
    // A restart skips the confirmation box that terminateProgram asks for.
    finish(true);
}

void MainWindow::terminateProgram()
{
    // Polling pauses while the confirmation box is open and resumes only on cancel; on OK, finish
    // stops the dispatcher instead.
    if (m_dispatcher)
        m_dispatcher->suspendPolling();
    if (m_prompts.show(PromptKind::Confirmation, PromptButtons::OkCancel,
                       "Il programma sarà terminato. Confermi chiusura?") != PromptAnswer::Ok) {
        if (m_dispatcher)
            m_dispatcher->resumePolling();
        return;
    }
    finish(false);
}

void MainWindow::finish(bool restart)
{
    // Runs at most once, so a later endProgram or menu choice returns at once.
    if (m_ending)
        return;
    m_ending = true;
    // The dispatcher stops before the tray and window go away, and quit comes last. By then
    // m_ending already lets closeEvent accept and drops any pending whenPrintersFree retry.
    if (m_dispatcher)
        m_dispatcher->stop();
    if (m_trayKeeper)
        m_trayKeeper->stop();
    if (m_tray)
        m_tray->hide();
    if (isVisible())
        hide();
    if (m_actions.quit)
        m_actions.quit(restart);
}

// IDispatchView

void MainWindow::showTrayImage(TrayImage image)
{
    // The image is remembered even while there is no tray icon yet.
    m_trayImage = image;
    if (m_tray)
        m_tray->setIcon(trayImage(image));
}

void MainWindow::setButtonPanelEnabled(bool enabled)
{
    m_panel->setEnabled(enabled);
}

void MainWindow::showPrinterLabel(std::string_view printer)
{
    m_labels["LBL_Stampante"]->setText(fromUtf8(printer));
}

void MainWindow::showJobLabels(const JobLabels& labels)
{
    m_labels["LBL_FileSpool"]->setText(QString::fromStdString(labels.dataFile));
    m_labels["LBL_TipoOutput"]->setText(QString::fromStdString(labels.outputKind));
    m_labels["LBL_Orientamento"]->setText(QString::fromStdString(labels.orientation));
    m_labels["LBL_NumeroCopie"]->setText(QString::fromStdString(labels.copies));
}

void MainWindow::showJobCaption(std::string_view caption)
{
    m_jobGroup->setTitle(fromUtf8(caption));
}

void MainWindow::showPdfStatus(PdfStatus status)
{
    QLabel* label = m_labels["LBL_PdfStatus"];
    label->setText(fromUtf8(pdfStatusText(status)));
    // Only PdfStatus::Waiting is shown in red.
    label->setStyleSheet(status == PdfStatus::Waiting ? "color: red;" : "color: white;");
}

void MainWindow::setUnlockEnabled(bool enabled)
{
    m_unlock->setEnabled(enabled);
}

void MainWindow::optionsChanged(const ProgramSettings& settings)
{
    const std::pair<PreviewOption, bool> states[] = {
        {PreviewOption::Collate, settings.fascicola},
        {PreviewOption::PreviewChart, settings.previewChart},
        {PreviewOption::PreviewPrints, settings.previewGraphic},
        {PreviewOption::PreviewPdf, settings.previewPdf},
    };
    for (const auto& [option, on] : states) {
        // Each option sets both its panel box and its tray entry from the same settings value.
        m_options[option]->setChecked(on);
        m_trayItems[option]->setChecked(on);
    }
}

void MainWindow::processPendingMessages()
{
    // Runs pending Qt events now, so the window repaints and answers clicks during a long
    // dispatcher step.
    QApplication::processEvents();
}

PreviewAnswer MainWindow::showPreview(TPageList&, const PreviewPage&)
{
    // The window has no preview of its own: the desktop's dispatch view shows the preview
    // window beside it.
    return PreviewAnswer::NotPrinted;
}

void MainWindow::raiseCallerWindow(std::uint64_t)
{
    // Windows of other programs cannot be raised from here on X11 and Wayland alike; the
    // caller's window manager brings it back when the preview closes.
}

void MainWindow::endProgram(ProgramEnd how)
{
    // Only ProgramEnd::Restart asks for a restart; any other value quits.
    finish(how == ProgramEnd::Restart);
}

void MainWindow::showPageProgress(const PageProgress& progress)
{
    m_labels["LBL_Pagina"]->setText(QString::fromStdString(pageProgressText(progress)));
    switch (progress.phase) {
    case PageProgress::Phase::Running:
        // The number of pages is known only at the end: a busy bar that moves while the
        // window is served between pages.
        if (m_pageBar->maximum() != 0)
            m_pageBar->setRange(0, 0);
        break;
    case PageProgress::Phase::Done:
        // Done fills the bar and Failed leaves it empty; both keep it visible beside the page
        // text.
        m_pageBar->setRange(0, 1);
        m_pageBar->setValue(1);
        break;
    case PageProgress::Phase::Failed:
        m_pageBar->setRange(0, 1);
        m_pageBar->setValue(0);
        break;
    }
    m_pageBar->show();
}

void MainWindow::log(std::string_view line)
{
    // The line is also kept in m_lastLog before being written out.
    m_lastLog = fromUtf8(line);
    writeLogLine(line);
}

} // namespace spoolar
