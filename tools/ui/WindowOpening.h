#pragma once
#include <Qt>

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

} // namespace spoolar
