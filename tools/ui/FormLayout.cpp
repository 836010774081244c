/*
 * Scales windows laid out in pixels for a 1920-pixel screen and places them on the desktop.
 * scaleWindow first records every font in the window, then scales the fixed sizes, the geometry of
 * children no layout places and the style-sheet font sizes, then applies the scaled fonts and
 * finally resizes the window itself; a dynamic property marks the window so later calls do
 * nothing. fillWorkArea fits a window inside the screen's available area less its frame, and
 * retries on a timer until the window manager has framed it. centreOnDesktop and pixelFont are
 * small helpers that the form code uses alongside these.
 */
#include "tools/ui/FormLayout.h"

#include <QFont>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <utility>
#include <vector>

namespace spoolar {

namespace {

int scaled(int value, double factor)
{
    // qRound rounds to the nearest integer, so 860 * 4/3 = 1146.67 becomes 1147 and 493 * 4/3 =
    // 657.33 becomes 657.
    return qRound(value * factor);
}

void scaleFixedSize(QWidget& widget, double factor)
{
    // Only a dimension whose minimum equals its maximum is fixed; a free dimension keeps its
    // limits and is left to the geometry scaling.
    if (widget.minimumWidth() == widget.maximumWidth())
        widget.setFixedWidth(scaled(widget.minimumWidth(), factor));
    if (widget.minimumHeight() == widget.maximumHeight())
        widget.setFixedHeight(scaled(widget.minimumHeight(), factor));
}

// The font comes in by value, so the size captured before any change is scaled rather than one the
// widget may already have inherited; a font with neither a pixel nor a point size is set back
// unchanged.
void scaleFont(QWidget& widget, QFont font, double factor)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(scaled(font.pixelSize(), factor));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    widget.setFont(font);
}

// Font sizes written in a style sheet ("font-size: 13px") grow as well.
void scaleStyleSheet(QWidget& widget, double factor)
{
    QString sheet = widget.styleSheet();
    if (sheet.isEmpty())
        return;
    // Only sizes written in px match, so pt or em sizes stay as written; "font-size: 13px" at 4/3
    // becomes 17.33, rounded to 17.
    static const QRegularExpression size(QStringLiteral("font-size:\\s*(\\d+)px"));
    QString result;
    qsizetype last = 0;
    for (auto it = size.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // The text between matches is copied unchanged; each match is written back in the form
        // "font-size: Npx", whatever spacing it had.
        result += sheet.mid(last, match.capturedStart() - last);
        result += QStringLiteral("font-size: %1px").arg(scaled(match.captured(1).toInt(), factor));
        last = match.capturedEnd();
    }
    // Appends whatever follows the last match, or the whole sheet when nothing matched.
    result += sheet.mid(last);
    widget.setStyleSheet(result);
}

// A window is scaled once, however many times it is asked.
constexpr const char* kScaledProperty = "spoolarScaled";

} // namespace

double screenScaleFactor()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int width = screen ? screen->geometry().width() : 0;
    // A 2560-pixel screen gives 1.333; a screen of 1920 pixels or less, or no primary screen,
    // gives 1.
    return width > 1920 ? width / 1920.0 : 1.0;
}

void scaleWindow(QWidget& window, double factor)
{
    // A factor of 1 or less returns before the mark is set, so a later call with a larger factor
    // still scales the window.
    if (factor <= 1.0 || window.property(kScaledProperty).toBool())
        return;
    window.setProperty(kScaledProperty, true);
    // Every widget's font as it is now, before any of them changes: widgets under a parent
    // styled by a style sheet do not take fonts from the window, so each gets its own.
    std::vector<std::pair<QWidget*, QFont>> fonts{{&window, window.font()}};
    // findChildren searches recursively, so grandchildren are included; each keeps coordinates
    // relative to its own parent and is scaled on its own.
    const QList<QWidget*> children = window.findChildren<QWidget*>();
    for (QWidget* child : children)
        if (child->window() == &window)
            fonts.emplace_back(child, child->font());
    for (QWidget* child : children) {
        // Dialogs owned by the window (a colour dialog) are windows of their own.
        if (child->window() != &window)
            continue;
        scaleFixedSize(*child, factor);
        const QWidget* parent = child->parentWidget();
        // A child inside its parent's layout is left for that layout to place and size.
        const bool placedByLayout =
            parent && parent->layout() && parent->layout()->indexOf(child) >= 0;
        if (!placedByLayout) {
            const QRect g = child->geometry();
            child->setGeometry(scaled(g.x(), factor), scaled(g.y(), factor),
                               scaled(g.width(), factor), scaled(g.height(), factor));
        }
        scaleStyleSheet(*child, factor);
    }
    // Fonts are applied only now, from the copies taken above: had the window's font changed
    // first, children inheriting it would be read back already grown and then grown again (13 to
    // 17 to 23).
    for (auto& [widget, font] : fonts)
        scaleFont(*widget, font, factor);
    scaleStyleSheet(window, factor);
    // A window of fixed size stays fixed at the scaled size; any other window is only resized.
    if (window.minimumSize() == window.maximumSize()) {
        window.setFixedSize(scaled(window.width(), factor), scaled(window.height(), factor));
    } else {
        window.resize(scaled(window.width(), factor), scaled(window.height(), factor));
    }
}

namespace {

QMargins frameMarginsOf(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    // A window without a native handle reports no frame margins.
    return handle ? handle->frameMargins() : QMargins();
}

void fitInto(QWidget& window, const QRect& area, const std::function<void()>& fitted)
{
    // Lifts the size limits so that a window of fixed size can still take the whole area.
    window.setMinimumSize(0, 0);
    window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The frame margins come off the area, so that the window together with its frame fits inside
    // it.
    window.setGeometry(area.marginsRemoved(frameMarginsOf(window)));
    if (fitted)
        fitted();
}

} // namespace

void fillWorkArea(QWidget& window, const std::function<void()>& fitted)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    fitInto(window, area, fitted);
    // Non-null margins mean the window is already framed and the fit is final.
    if (!frameMarginsOf(window).isNull())
        return;
    // Not framed yet: look again for a short while after the window manager has had its turn.
    auto* wait = new QTimer(&window);
    wait->setInterval(25);
    QPointer<QWidget> guard(&window);
    // The counter is shared, so every run of the lambda counts towards the same limit.
    auto tries = std::make_shared<int>(0);
    // With the window as context the connection ends when the window is destroyed; the guard still
    // checks it inside the slot.
    QObject::connect(wait, &QTimer::timeout, &window, [guard, wait, tries, area, fitted] {
        const bool framed = guard && !frameMarginsOf(*guard).isNull();
        if (framed && guard->isVisible())
            fitInto(*guard, area, fitted);
        // The timer stops once the window is framed, gone or hidden, or after 40 tries, about one
        // second at 25 ms.
        if (framed || !guard || !guard->isVisible() || ++*tries >= 40) {
            wait->stop();
            wait->deleteLater();
        }
    });
    wait->start();
}

void centreOnDesktop(QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // frameGeometry includes the frame, so the framed window is what gets centred.
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

QFont pixelFont(const QString& family, int pixels, bool bold, bool italic)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    // The hint makes a substitute chosen when Consolas is absent fixed-pitch as well.
    if (family == QLatin1String("Consolas"))
        font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace spoolar
