// Screenshots of every window of the program, for people to look at: run by
// scripts/screenshots.sh on a virtual X display with a window manager and a panel with a tray.
// Each window is shown in turn over a sample drive C, and the whole screen is saved, frames,
// panel and tray icon included; the dialogs Qt provides (font, colour, file) and the message
// boxes are shown too, so that every text a user can meet is on some picture.
//
//   spoolar_screenshots OUTPUT_DIR
#include "app/JobDispatcher.h"
#include "app/JobRunner.h"
#include "app/ProgramServices.h"
#include "app/SpoolFolder.h"
#include "app/ui/DarkStyle.h"
#include "app/ui/ItalianTranslations.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MessageBoxPrompts.h"
#include "app/ui/PrinterNameDialog.h"
#include "app/ui/RemoteSpoolDialog.h"
#include "app/ui/Spoolar_coda.h"
#include "app/ui/Spoolar_filelst.h"
#include "app/ui/Spoolar_fileset.h"
#include "charts/ui/Spoolar_chart.h"
#include "engine/EngineHost.h"
#include "engine/ui/Spoolar_preview.h"
#include "overlays/ui/Spoolar_faxcover.h"
#include "overlays/ui/Spoolar_header.h"
#include "platform/DocumentOpener.h"
#include "platform/PrinterDevice.h"
#include "platform/Prompts.h"
#include "platform/Spooler.h"
#include "platform/WinPath.h"
#include "tools/ui/Spoolar_colors.h"
#include "tools/ui/Spoolar_help.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace spoolar;

// A launcher that reports every start as succeeded and starts nothing; the document opener below
// is built on it.
class NoLauncher : public IProcessLauncher
{
public:
    bool start(const std::string&, const std::vector<std::string>&) override { return true; }
};

// Lets the window manager and the tray host draw, then saves the whole screen; with a window
// and a name, also that window alone, frame included, as windows/NAME (the README's pictures).
void shoot(const QString& file, const QWidget* window = nullptr, const QString& name = {})
{
    // Twenty rounds of event processing with 25 ms pauses, about half a second, give the window
    // manager and the tray host, which draw in their own processes, time to finish before the
    // grab.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(25);
    }
    QScreen* screen = QApplication::primaryScreen();
    // Window id 0 grabs the whole screen; with no screen the pixmap stays null and the failure is
    // reported like a failed save.
    const QPixmap whole = screen ? screen->grabWindow(0) : QPixmap();
    if (whole.isNull() || !whole.save(file)) {
        std::fprintf(stderr, "impossibile salvare %s\n", file.toLocal8Bit().constData());
        return;
    }
    std::printf("%s\n", file.toLocal8Bit().constData());
    if (window && !name.isEmpty()) {
        const QString dir = QFileInfo(file).absolutePath() + "/windows";
        QDir().mkpath(dir);
        // frameGeometry is in screen coordinates and includes the frame, so cutting that rectangle
        // out of the whole-screen picture gives the window with its decorations.
        whole.copy(window->frameGeometry()).save(dir + "/" + name);
    }
}

void writeFile(const fs::path& file, const std::string& bytes)
{
    // The sample files go into folders that do not exist yet after the cleanup below, so the
    // parents are made first; the stream replaces any earlier content.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument, the output folder; a wrong count exits with 2 before any Qt object is
    // made.
    if (argc != 2) {
        std::fprintf(stderr, "uso: spoolar_screenshots CARTELLA\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Qvor - Spool emulazione Epson");
    applyDarkStyle(app);
    if (!loadItalianTranslations(app))
        std::fprintf(stderr, "traduzioni italiane di Qt non trovate\n");
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    // A sample drive C with two waiting jobs and the printer files.
    const fs::path root = fs::temp_directory_path() / "spoolar-screenshots";
    // Clears what an earlier run left; besides keeping the sample drive to the files below, this
    // lets copy_file of the help file succeed, since it fails when the target already exists.
    fs::remove_all(root);
    const PathMapper paths(root / "drive_c", root / "home");
    const fs::path spool = root / "drive_c" / "SPOOL";
    // Each job is a pair of files numbered alike; its first line is padded to 67 characters before
    // the page count, as the second job's is: "BOLLA   Laser_Ufficio" is 21 characters, plus 46
    // spaces, 67.
    std::string line = "FATTURA PDF Embedded";
    line.resize(67, ' ');
    writeFile(spool / "SPO0001.TMP", line + " 1PG\r\n");
    writeFile(spool / "SPL0001.TMP", "Fattura n. 1\r\n");
    writeFile(spool / "SPO0002.TMP", "BOLLA   Laser_Ufficio" + std::string(46, ' ') + " 2PG\r\n");
    writeFile(spool / "SPL0002.TMP", "Bolla n. 7\r\n");
    // Two rows of seven comma-separated fields; Printers.set then maps FATTURA to UFFICIO and
    // BOLLA to BOLLE, the latter a name PRINTERS.LST does not list.
    writeFile(spool / "PRINTERS.LST", "UFFICIO,Laser_Ufficio,G,66,80,96,137\r\n"
                                      "PDF Embedded,PDF Embedded,G,66,80,96,137\r\n");
    writeFile(spool / "Printers.set", "FATTURA=UFFICIO\r\nBOLLA=BOLLE\r\n");
    fs::create_directories(root / "home");
    fs::copy_file(SPOOLAR_HELP_FILE, root / "home" / "Spoolar_Help.rtf");
    writeFile(root / "home" / "FaxCover.ini", "[FONTLABEL]\r\nName=Courier New\r\nSize=10\r\n"
                                              "[LABEL0]\r\nText=Destinatario\r\nVisible=1\r\n"
                                              "[LABEL1]\r\nText=Numero fax\r\nVisible=1\r\n"
                                              "[LABEL2]\r\nText=Pagine\r\nVisible=1\r\nPagine=1\r\n"
                                              "[LABEL3]\r\nText=Note\r\nVisible=0\r\n");

    ScriptedPrompts prompts;
    ProgramServices services;
    NoLauncher launcher;
    const DocumentOpener opener(launcher, std::nullopt);
    SpoolFolder folder(paths, services.clock);
    ProgramSettings settings;
    settings.previewPdf = true;

    // The printer table shown: the PDF row and three more, the last with an empty first field.
    const std::vector<PrinterRow> rows{PrinterTable::pdfRow(),
                                       {"UFFICIO", "Laser_Ufficio", "usb://HP/LaserJet", "G"},
                                       {"BOLLE", "Testo_Bolle", "lpd://10.0.0.9/raw", "T"},
                                       {"", "Senza_Nome", "ipp://10.0.0.7/ipp", "G"}};
    MainWindowActions actions;
    // Whatever its argument, the rebuild hands back these fixed rows, so the window shows the
    // sample table and not one built from the system.
    actions.rebuildPrinterTable = [&](int) { return PrinterTable::Build{rows, false}; };
    MainWindow window(settings, prompts, actions);
    const EngineHost programHost{paths,        prompts,        services.fonts,
                                 services.oem, services.clock, nullptr,
                                 false,        std::nullopt,   &services.printers};
    JobDispatcher dispatcher(
        DispatchServices{programHost, opener, window, root / "home" / "spoolar.ini"}, settings,
        folder);
    // The dispatcher needs the window and the window the dispatcher, so it is attached after both
    // exist and before the window is shown.
    window.attach(dispatcher);
    window.setProductVersion("0.1.0");
    window.setReaderFound(true);
    window.showSettings();
    window.showPrinterRows(rows);
    window.showPrinterLabel("PDF Embedded");
    window.showJobLabels({"C:\\SPOOL\\SPL0001.TMP", "Grafico", "Portrait", "1"});
    window.showJobCaption(" Stampa FATTURA - Terminata ");
    window.showTrayIcon();
    window.showWindow();
    shoot(out + "/01-main-window.png", &window, "main-window.png");

    TFRM_Chart chart(paths, prompts, &window);
    TFRM_Coda queue(
        paths, [] { return std::string(); }, &window);
    TFRM_Colors colours(&window);
    TFRM_FileLst fileLst(paths, prompts, &window);
    TFRM_FileSet fileSet(paths, prompts, &window);
    TFRM_Preview preview(services.printers, prompts, &window);
    TFRM_Help help(paths, prompts, &window);
    TFRM_FaxCover faxCover(paths, prompts, &window);
    TFRM_Header header(paths, prompts, &window);

    // One tool window with the name of its full-screen picture and of its own framed picture.
    struct Tool
    {
        QWidget* window;
        const char* shot;
        const char* picture;
    };
    const Tool tools[] = {
        {&chart, "02-chart-settings", "window-chart.png"},
        {&queue, "03-queue", "window-coda.png"},
        {&colours, "04-colours", "window-colors.png"},
        {&fileLst, "05-printers-lst", "window-filelst.png"},
        {&fileSet, "06-printers-set", "window-fileset.png"},
        {&help, "08-help", "window-help.png"},
        {&faxCover, "09-fax-cover-designer", "window-faxcover.png"},
        {&header, "10-letterhead-designer", "window-header.png"},
    };
    // Each window is shown and raised so it is on top for its picture, then hidden so it does not
    // appear in the next one.
    for (const Tool& tool : tools) {
        tool.window->show();
        tool.window->raise();
        shoot(out + "/" + tool.shot + ".png", tool.window, tool.picture);
        tool.window->hide();
    }

    // The dialogs Qt provides, in Italian: the font list of "Visualizza Fonts", the colour
    // dialog of "Scelta colore", the open dialog of the letterhead designer.
    for (QAction* item : window.trayMenu()->actions())
        if (item->text() == "Visualizza Fonts")
            item->trigger();
    if (auto* fonts = window.findChild<QFontDialog*>()) {
        shoot(out + "/11-fonts.png");
        fonts->hide();
    }
    colours.show();
    // The colour dialog is looked up as a child of the colours window, so that window is shown
    // first and hidden again afterwards.
    if (auto* colourDialog = colours.findChild<QColorDialog*>()) {
        colourDialog->show();
        colourDialog->raise();
        shoot(out + "/12-colour-dialog.png");
        colourDialog->hide();
    }
    colours.hide();
    header.show();
    // The open dialog is found by its object name; without that name no picture is taken.
    if (auto* open = header.findChild<QFileDialog*>("DLG_OpenHeader")) {
        open->show();
        open->raise();
        shoot(out + "/13-open-letterhead.png");
        open->hide();
    }
    header.hide();

    // Printer naming, over the main window.
    QTimer::singleShot(0, [&] {
        shoot(out + "/14-printer-name.png");
        window.nameDialog()->reject();
    });
    window.nameDialog()->ask("Laser_Ufficio");

    // The remote spool options of the tray menu.
    RemoteSpoolDialog remote(&window);
    // Same pattern as the printer-name dialog: the shot and the reject run while edit waits.
    QTimer::singleShot(0, [&] {
        shoot(out + "/17-remote-spool.png", &remote, "window-remote-spool.png");
        remote.reject();
    });
    remote.edit(RemoteSpoolOptions::formOf(settings), RemoteSpoolOptions::hasPassword(settings));

    // The processing-error box and the closing question.
    MessageBoxPrompts boxes("Qvor - Spool emulazione Epson");
    boxes.setParent(&window);
    // The file is copied into the timer's lambda because the reference passed in is to a temporary
    // that is gone before the timer fires.
    const auto answerAfterShot = [&](const QString& file) {
        QTimer::singleShot(0, [file] {
            shoot(file);
            // Closes whichever modal box is up, the one opened by the call right after this setup;
            // with none active nothing is closed.
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
    };
    answerAfterShot(out + "/15-error-box.png");
    // The timer armed just above takes the picture and closes this box, so the call returns.
    boxes.showCaptioned(PromptKind::Error, PromptButtons::AbortRetryIgnore,
                        "ERRORE HPDF: Codice errore = 1017\n, Dettaglio = No such file or "
                        "directory\nPulsante [Ignora]: Ignora l'errore senza riavviare Spoolar e "
                        "tenta di produrre la stampa in coda\n\nPulsante [Riprova]: Riavvia "
                        "Spoolar e tenta di produrre la stampa in coda\n\nPulsante [Interrompi]: "
                        "Da usare come ultima opzione, chiude Spoolar",
                        "Errore stampa PDF");
    answerAfterShot(out + "/16-confirm-end.png");
    boxes.show(PromptKind::Confirmation, PromptButtons::OkCancel,
               "Il programma sarà terminato. Confermi chiusura?");

    // The preview with a real invoice laid out by the engine, as the dispatch records it.
    VirtualPrinter printer;
    // Unlike the main window's host, this one is given the virtual printer, whose page width and
    // height are passed to the preview below.
    const EngineHost host{paths,          prompts,  services.fonts, services.oem,
                          services.clock, &printer, false,          std::nullopt};
    TPageList pages;
    JobDescription invoice;
    invoice.kind = JobKind::Graphic;
    invoice.output = JobOutput::Pages;
    invoice.dataFile = root / "fattura.txt";
    invoice.title = "FATTURA";
    // The page list the run is given; setPages later shows what it holds after the run.
    invoice.pages = &pages;
    writeFile(invoice.dataFile,
              "FATTURA N. 12 del 11.12.2026\r\n\r\nArticolo            Q.ta   Importo\r\n"
              "Carta A4 80 g          10     42,00\r\nToner nero              2    118,00\r\n"
              "\r\nTotale                        160,00\r\n");
    JobRunner(host).run(invoice);
    preview.setPages(pages, printer.pageWidth(), printer.pageHeight(), "Laser_Ufficio");
    preview.show();
    // Taken last but named 07, so it sorts between the printer-list pictures and the help picture.
    shoot(out + "/07-preview.png", &preview, "window-preview.png");
    preview.hide();

    // The sample drive is removed at the end too; a run that stops before here leaves it for the
    // cleanup at the start of the next.
    fs::remove_all(root);
    return 0;
}
