#pragma once
#include <functional>

class QFont;
class QString;
class QWidget;

namespace spoolar {

// The factor by which windows laid out for a 1920-pixel screen grow on a wider one:
// screen width / 1920 when the primary screen is wider than 1920 pixels, else 1.
double screenScaleFactor();

// Scales a window laid out in pixels: its size, the place and size of every child that no
// layout manages, fixed widths and heights, its fonts (in pixels or points, set on the window,
// on a child or in a style sheet). A factor of 1 (or less) changes nothing, and a window is
// scaled only once, however often this is called.
void scaleWindow(QWidget& window, double factor);

// Gives a window the whole work area of the desktop (the screen less its panels) with its
// frame included: the title bar and borders the window manager adds stay inside the work area,
// so no strip of the window hides under a panel. `fitted` runs after every change of size.
// The frame is known only once the window manager has framed the shown window, so the window
// is fitted again then.
void fillWorkArea(QWidget& window, const std::function<void()>& fitted = {});

// Places a window in the middle of the desktop's work area.
void centreOnDesktop(QWidget& window);

// A fixed font of the forms, given in pixels (Verdana 13 px, Consolas 15 px ...).
QFont pixelFont(const QString& family, int pixels, bool bold = false, bool italic = false);

} // namespace spoolar
