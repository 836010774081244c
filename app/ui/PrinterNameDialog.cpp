/*
 * Lets the user type a name of up to 20 characters for one printer in a small tool window. ask
 * shows the printer, clears the name and runs the window modally over its owner. save passes the
 * printer and the trimmed name to m_naming, accepting when that returns true and rejecting
 * otherwise, also when no naming function is set.
 */
#include "app/ui/PrinterNameDialog.h"

#include "tools/ui/WindowOpening.h"

#include "tools/ui/FormLayout.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace spoolar {

PrinterNameDialog::PrinterNameDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool), m_printer(new QLabel(this)), m_name(new QLineEdit(this)),
      m_save(new QPushButton("&Salva", this)), m_close(new QPushButton("&Chiudi", this))
{
    setWindowTitle("Assegnazione nome stampante");
    setFixedSize(419, 72);
    auto* modelLabel = new QLabel("Modello", this);
    auto* nameLabel = new QLabel("Nome", this);
    modelLabel->setGeometry(8, 8, 60, 20);
    nameLabel->setGeometry(8, 40, 60, 20);
    m_name->setMaxLength(20);
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    // Wide enough to show all 20 characters of a name in capitals; the buttons follow it, and
    // the window grows only when the font needs more than its usual width.
    const int nameWidth =
        std::max(160, QFontMetrics(bold).horizontalAdvance(QString(20, QLatin1Char('N'))) + 12);
    m_name->setGeometry(70, 38, nameWidth, 24);
    // The width is the name field plus both buttons and their gaps, nameWidth + 253 pixels, but
    // never under 419: a 160-pixel field gives 413, so 419 stays.
    setFixedSize(std::max(419, 70 + nameWidth + 8 + 80 + 6 + 80 + 9), 72);
    m_printer->setGeometry(70, 8, width() - 79, 20);
    m_name->setToolTip("Indicare il nome della stampante da utilizzare all'interno dei programmi "
                       "Qvor. Se il campo viene lasciato vuoto, cancellazione del nome della "
                       "stampante selezionata.");
    // Both buttons are placed from the right edge, so they follow a wider window.
    m_save->setGeometry(width() - 175, 38, 80, 25);
    m_save->setDefault(true);
    m_save->setToolTip("Assegna il nome indicato alla stampante selezionata");
    m_close->setGeometry(width() - 89, 38, 80, 25);
    m_close->setToolTip("Chiude la finestra senza salvare");
    connect(m_save, &QPushButton::clicked, this, &PrinterNameDialog::save);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // Laid out for a 1920-pixel screen; wider screens get everything larger.
    scaleWindow(*this, screenScaleFactor());
}

int PrinterNameDialog::ask(const QString& printer)
{
    m_printer->setText(printer);
    m_name->clear();
    if (parentWidget()) {
        const QRect owner = parentWidget()->frameGeometry();
        // Centres the dialog on the owner's frame; without a parent no move is made.
        move(owner.center() - rect().center());
    }
    m_name->setFocus();
    return runDialog(*this, Qt::WindowModal);
}

void PrinterNameDialog::save()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A name that is empty after trimming is still passed on.
    const bool named = m_naming && m_naming(m_printer->text(), m_name->text().trimmed());
    QApplication::restoreOverrideCursor();
    if (named)
        accept();
    else
        reject();
}

} // namespace spoolar
