/*
 * Opens windows without making them modal to the whole application. openToolWindow shows a window
 * non-modally, or restores and raises it if it already shows. runDialogUnlessEnded shows a dialog
 * with the given modality and runs a local event loop until the dialog finishes or is destroyed.
 * It returns nothing when no answer was given. runDialog turns that case into Rejected.
 */
#include "tools/ui/WindowOpening.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

namespace spoolar {

void openToolWindow(QWidget& window)
{
    if (window.isVisible()) {
        window.showNormal();
    } else {
        window.setWindowModality(Qt::NonModal);
        window.show();
    }
    window.raise();
    window.activateWindow();
}

int runDialog(QDialog& dialog, Qt::WindowModality modality)
{
    return runDialogUnlessEnded(dialog, modality).value_or(QDialog::Rejected);
}

std::optional<int> runDialogUnlessEnded(QDialog& dialog, Qt::WindowModality modality)
{
    // A dialog that already shows is not run a second time; the call returns Rejected at once.
    if (dialog.isVisible())
        return QDialog::Rejected;
    dialog.setWindowModality(modality);
    dialog.setResult(QDialog::Rejected);
    // The guard becomes null if the dialog is deleted during the loop, so the code after the loop
    // does not touch a deleted dialog.
    QPointer<QDialog> guard(&dialog);
    QEventLoop loop;
    const QMetaObject::Connection finished =
        QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    const QMetaObject::Connection destroyed =
        QObject::connect(&dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    loop.exec(QEventLoop::DialogExec);
    if (!guard)
        return std::nullopt;
    QObject::disconnect(finished);
    QObject::disconnect(destroyed);
    // The loop also ends when the program ends: the dialog goes as if cancelled.
    if (dialog.isVisible()) {
        dialog.reject();
        return std::nullopt;
    }
    return dialog.result();
}

} // namespace spoolar
