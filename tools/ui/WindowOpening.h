#pragma once
#include <Qt>

#include <optional>

class QDialog;
class QWidget;

namespace spoolar {

// Opens a tool window without blocking anything else: the tray icon, its menu and the other
// windows stay usable. There is one window of each kind: one that already shows is raised.
void openToolWindow(QWidget& window);

// Shows a dialog and waits for its end in a local event loop. Unlike QDialog::exec the whole
// application is not blocked: WindowModal blocks only the dialog's parent window, NonModal
// nothing, so the tray icon and its menu keep working meanwhile. When the program ends while
// the dialog shows, the dialog is rejected. Returns the dialog's result.
int runDialog(QDialog& dialog, Qt::WindowModality modality);

// The same, for a caller that must tell the user's answer from the end of the program: nothing
// when the program ended (or the dialog went away) before the dialog was answered; the dialog
// is then rejected as above.
std::optional<int> runDialogUnlessEnded(QDialog& dialog, Qt::WindowModality modality);

} // namespace spoolar
