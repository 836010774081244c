/*
 * Builds a fixed-size help dialog with a read-only text box and fills that box from a rich-text
 * help file each time the dialog is shown. showEvent centres the window and then calls FormShow.
 * FormShow gets a path from helpFile, which tries the program home, the executable's folder and an
 * installed share folder in that order. It then reads the whole file and gives the bytes to
 * RtfReader, or shows them as plain text if that fails. ShowModal hands the dialog to
 * openToolWindow, so it opens without blocking other windows.
 */
#include "tools/ui/Spoolar_help.h"

#include "platform/CodePage.h"
#include "platform/Prompts.h"
#include "platform/WinPath.h"
#include "tools/RtfReader.h"
#include "tools/ui/FormLayout.h"

#include "tools/ui/WindowOpening.h"
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QTextEdit>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace spoolar {

namespace {
constexpr const char* kHelpFileName = "Spoolar_Help.rtf";
} // namespace

TFRM_Help::TFRM_Help(const PathMapper& paths, IPrompts& prompts, QWidget* parent)
    : QDialog(parent), m_paths(paths), m_prompts(prompts)
{
    setObjectName(QStringLiteral("FRM_Help"));
    setWindowTitle(QStringLiteral("Istruzioni per l'uso"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(465, 392);
    setFont(pixelFont(QStringLiteral("Tahoma"), 11));

    RCE_Help = new QTextEdit(this);
    RCE_Help->setObjectName(QStringLiteral("RCE_Help"));
    RCE_Help->setReadOnly(true);
    RCE_Help->setFont(pixelFont(QStringLiteral("Verdana"), 12));
    RCE_Help->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RCE_Help->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RCE_Help->setLineWrapMode(QTextEdit::WidgetWidth);
    RCE_Help->setPlainText(QStringLiteral("RCE_Help"));

    auto* layout = new QHBoxLayout(this);
    // Zero margins let the text box fill the whole dialog.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RCE_Help);
    // Laid out for a 1920-pixel screen; wider screens get everything larger.
    scaleWindow(*this, screenScaleFactor());
}

TFRM_Help::~TFRM_Help() = default;

void TFRM_Help::ShowModal()
{
    openToolWindow(*this);
}

void TFRM_Help::ScaleForm(double factor)
{
    scaleWindow(*this, factor);
}

void TFRM_Help::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The file is reloaded on every show, after the window is centred, so edits to the file appear
    // at the next opening.
    centreOnDesktop(*this);
    FormShow();
}

fs::path TFRM_Help::helpFile() const
{
    // The home path is tried first and is also returned when no location has the file. FormShow's
    // exists check then turns that into an empty page. The error_code overloads treat filesystem
    // errors as a missing file instead of throwing.
    const fs::path inHome = resolveCaseInsensitive(m_paths.programHome() / kHelpFileName);
    std::error_code ec;
    if (fs::exists(inHome, ec))
        return inHome;
    const QString appDir = QCoreApplication::applicationDirPath();
    // An empty application path skips both locations that depend on the executable.
    if (!appDir.isEmpty()) {
        const fs::path besideProgram =
            resolveCaseInsensitive(fs::path(appDir.toStdString()) / kHelpFileName);
        if (fs::exists(besideProgram, ec))
            return besideProgram;
        // An installed program (bin/spoolar) keeps it in share/spoolar under its prefix.
        const fs::path installed = resolveCaseInsensitive(fs::path(appDir.toStdString()) / ".." /
                                                          "share" / "spoolar" / kHelpFileName);
        if (fs::exists(installed, ec))
            return installed;
    }
    return inHome;
}

void TFRM_Help::FormShow()
{
    const fs::path file = helpFile();
    std::error_code ec;
    // A missing file leaves the page empty and shows no prompt.
    if (!fs::exists(file, ec)) {
        RCE_Help->clear();
        return;
    }
    std::ifstream in(file, std::ios::binary);
    // A path that exists but is not a regular file (a directory, for example) or cannot be opened
    // counts as unreadable and is reported with its path.
    if (!fs::is_regular_file(file, ec) || !in) {
        RCE_Help->clear();
        m_prompts.show(PromptKind::Error, PromptButtons::Ok,
                       "Impossibile leggere il file " + file.string() + "!");
        return;
    }
    // The whole file is read as raw bytes; binary mode keeps the line endings unchanged for the
    // reader.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that is not rich text shows as plain text, as a rich edit box does.
    if (!RtfReader::read(bytes, *RCE_Help->document()))
        RCE_Help->setPlainText(ansiToQString(bytes));
    // Moving the cursor to the start makes each opening begin at the top of the text.
    RCE_Help->moveCursor(QTextCursor::Start);
}

} // namespace spoolar
