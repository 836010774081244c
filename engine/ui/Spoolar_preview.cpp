/*
 * A reusable preview dialog for a job's recorded pages. The constructor builds a top panel whose
 * buttons trigger QActions with keyboard shortcuts, and a scroll area holding a paint box that
 * plays the current page's metafile. showPages stores the pages and runs the dialog; each show
 * resets the page, count and zoom in FormShow and lays out the page. layOutPage sizes the scroll
 * box and paint box for the zoom step, then refreshPage updates the counter and buttons and
 * repaints. Closing goes through done and FormClose, which empty the caller's page list; print
 * serves both the window's buttons and printAllPages.
 */
#include "engine/ui/Spoolar_preview.h"

#include "engine/PagePrinting.h"
#include "platform/Prompts.h"
#include "platform/Spooler.h"
#include "tools/ui/FormLayout.h"
#include "tools/ui/Qvorpaintbox.h"

#include "tools/ui/WindowOpening.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <exception>

namespace spoolar {

namespace {

// Fixed height of the button panel; layOutPage reads it back through Panel1->height() to place the
// scroll box below it.
constexpr int kPanelHeight = 41;
// Margin in pixels between the scroll box and the window edges or the panel, on each side.
constexpr int kGap = 4;
// The ratio of an A4 page, for a page size that was not given.
constexpr double kA4Ratio = 297.0 / 210.0;

// The wait cursor for as long as something slow runs.
class WaitCursor
{
public:
    // Pairs one override with one restore per object; copying is deleted so a copy's destructor
    // cannot restore a cursor it never set.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// A read-only display field in white on blue; NoFocus keeps the keyboard with the page rather than
// the field.
QLineEdit* blueField(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, QColor(0, 0, 255));
    palette.setColor(QPalette::Text, Qt::white);
    edit->setPalette(palette);
    return edit;
}

} // namespace

TFRM_Preview::TFRM_Preview(PrinterObject& printers, IPrompts& prompts, QWidget* parent)
    : QDialog(parent), m_printers(printers), m_prompts(prompts)
{
    setObjectName(QStringLiteral("FRM_Preview"));
    setWindowTitle(QStringLiteral("Preview Stampa"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kPanelHeight);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);

    Label1 = new QLabel(QStringLiteral("Pagine"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    EDT_NumPage = blueField(Panel1, "EDT_NumPage");
    EDT_NumPage->setFixedWidth(110);
    Label2 = new QLabel(QStringLiteral("Stampante"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    EDT_Stampante = blueField(Panel1, "EDT_Stampante");
    // The printer name takes what the buttons leave, up to a usual name's length.
    EDT_Stampante->setMinimumWidth(120);
    EDT_Stampante->setMaximumWidth(320);

    // With an action, the button copies its caption and tooltip, and a click triggers the action,
    // so button and shortcut share one handler; without one it starts blank and gets its text
    // afterwards.
    const auto button = [this](const char* name, QAction* action) {
        auto* b = new QPushButton(action ? action->text() : QString(), Panel1);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        if (action) {
            b->setToolTip(action->toolTip());
            connect(b, &QPushButton::clicked, action, &QAction::trigger);
        }
        return b;
    };

    QAction* prima = addAction("PrimaPagina", QStringLiteral("Prima pagina"), Qt::Key_Home,
                               QStringLiteral("Vai alla prima pagina (Home)"),
                               &TFRM_Preview::PrimaPaginaExecute);
    QAction* ultima = addAction("UltimaPagina", QStringLiteral("Ultima pagina"), Qt::Key_End,
                                QStringLiteral("Vai all'ultima pagina (End)"),
                                &TFRM_Preview::UltimaPaginaExecute);
    QAction* precedente =
        addAction("PaginaPrecedente", QStringLiteral("Pagina precedente"), Qt::Key_PageUp,
                  QStringLiteral("Vai alla pagina precedente (PgUp)"),
                  &TFRM_Preview::PaginaPrecedenteExecute);
    QAction* successiva =
        addAction("PaginaSuccessiva", QStringLiteral("Pagina successiva"), Qt::Key_PageDown,
                  QStringLiteral("Vai alla pagina successiva (PgDn)"),
                  &TFRM_Preview::PaginaSuccessivaExecute);
    QAction* stampaPagina = addAction(
        "StampaPagina", QStringLiteral("Stampa pagina"), QKeySequence(Qt::CTRL | Qt::Key_P),
        QStringLiteral("Stampa pagina corrente (Ctrl+P)"), &TFRM_Preview::StampaPaginaExecute);
    QAction* stampaTutto = addAction(
        "StampaTutto", QStringLiteral("Stampa tutto"), QKeySequence(Qt::CTRL | Qt::Key_T),
        QStringLiteral("Stampa tutto il documento (Ctrl+T)"), &TFRM_Preview::StampaTuttoExecute);
    Esci = addAction("Esci", QStringLiteral("Esci"), Qt::Key_Escape, QString(),
                     &TFRM_Preview::EsciExecute);
    // Escape closes the window only while pages are shown: FormShow enables this action and
    // FormClose disables it again.
    Esci->setEnabled(false);

    BTN_Prima = button("BTN_Prima", prima);
    BTN_Precedente = button("BTN_Precedente", precedente);
    BTN_Successiva = button("BTN_Successiva", successiva);
    BTN_Ultima = button("BTN_Ultima", ultima);
    BTN_PrintPagina = button("BTN_PrintPagina", stampaPagina);
    BTN_PrintAll = button("BTN_PrintAll", stampaTutto);
    BTN_SetGrafici = button("BTN_SetGrafici", nullptr);
    BTN_SetGrafici->setText(QStringLiteral("Impostazione grafici"));
    BTN_Coda = button("BTN_Coda", nullptr);
    BTN_Coda->setText(QStringLiteral("Visualizza coda"));
    connect(BTN_SetGrafici, &QPushButton::clicked, this, &TFRM_Preview::BTN_SetGraficiClick);
    connect(BTN_Coda, &QPushButton::clicked, this, &TFRM_Preview::BTN_CodaClick);

    row->addWidget(Label1);
    row->addWidget(EDT_NumPage);
    for (QPushButton* b : {BTN_Prima, BTN_Precedente, BTN_Successiva, BTN_Ultima})
        row->addWidget(b);
    row->addSpacing(16);
    row->addWidget(Label2);
    row->addWidget(EDT_Stampante, 1);
    for (QPushButton* b : {BTN_PrintPagina, BTN_PrintAll, BTN_SetGrafici, BTN_Coda})
        row->addWidget(b);
    row->addStretch(1);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Clicks and wheel turns on the visible area reach eventFilter first, which uses them for
    // zooming and scrolling.
    ScrollBox->viewport()->installEventFilter(this);

    // Created without a parent: setWidget below hands it to the scroll area, which then owns it.
    PaintBox = new TQvorPaintBox;
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    PaintBox->setPaintHandler([this](QPainter& painter) { paintPage(painter); });
    ScrollBox->setWidget(PaintBox);
    // Laid out for a 1920-pixel screen; wider screens get everything larger.
    scaleWindow(*this, screenScaleFactor());
}

TFRM_Preview::~TFRM_Preview() = default;

// WindowShortcut lets the shortcut fire from any widget in the dialog; the action must be added to
// the dialog itself for that, and the qualified call is needed because this member hides
// QWidget::addAction.
QAction* TFRM_Preview::addAction(const char* name, const QString& caption,
                                 const QKeySequence& shortcut, const QString& hint,
                                 void (TFRM_Preview::*handler)())
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setToolTip(hint);
    connect(action, &QAction::triggered, this, handler);
    QWidget::addAction(action);
    return action;
}

void TFRM_Preview::ScaleForm(double factor)
{
    scaleWindow(*this, factor);
}

void TFRM_Preview::setPrinterName(const QString& name)
{
    EDT_Stampante->setText(name);
}

PreviewAnswer TFRM_Preview::showPages(TPageList& pages, int pageWidth, int pageHeight,
                                      const QString& printerName)
{
    // A second call while the window is open would replace the pages under the one being shown, so
    // it is refused.
    if (isVisible())
        return PreviewAnswer::NotPrinted;
    setPages(pages, pageWidth, pageHeight, printerName);
    // No value means the dialog ended without an answer; that becomes Interrupted, unless
    // something was already printed.
    const bool answered = runDialogUnlessEnded(*this, Qt::NonModal).has_value();
    if (FPrinted)
        return PreviewAnswer::Printed;
    return answered ? PreviewAnswer::NotPrinted : PreviewAnswer::Interrupted;
}

void TFRM_Preview::setPages(TPageList& pages, int pageWidth, int pageHeight,
                            const QString& printerName)
{
    FPages = &pages;
    FPageWidth = pageWidth;
    FPageHeight = pageHeight;
    setPrinterName(printerName);
}

// Prints without the window: the state FormShow would set is set here, and the page is always 1.
bool TFRM_Preview::printAllPages(TPageList& pages)
{
    FPages = &pages;
    FPrinted = false;
    FCount = static_cast<int>(pages.size());
    FCurrent = 1;
    // The pages go whatever the printer says, as when the window closes.
    struct Release
    {
        TFRM_Preview& preview;
        // The destructor also runs when print throws, so the pages are released on failure too.
        ~Release() { preview.releasePages(); }
    } release{*this};
    print(1, FCount);
    return FPrinted;
}

void TFRM_Preview::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The dialog is reused, so every show starts again at page 1, whole-page zoom and nothing printed;
// with no pages set the count is 0.
void TFRM_Preview::FormShow()
{
    Esci->setEnabled(true);
    FPrinted = false;
    FCurrent = 1;
    FCount = FPages ? static_cast<int>(FPages->size()) : 0;
    FZoom = WholePage;
    // The whole work area, frame included, and no resizing by the user while the pages are
    // shown.
    fillWorkArea(*this, [this] {
        // The size chosen by fillWorkArea is frozen before the page is laid out for it; FormClose
        // lifts the limits again.
        setFixedSize(size());
        layOutPage();
    });
    // The page has the keyboard, not a print button that Enter would press.
    ScrollBox->setFocus();
    raise();
    activateWindow();
}

// Every ending of the dialog passes through here, so FormClose runs before the base class finishes
// it.
void TFRM_Preview::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFRM_Preview::FormClose()
{
    releasePages();
    // Undoes the setFixedSize of FormShow, so the next show can size the window afresh.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    Esci->setEnabled(false);
}

// Empties the caller's list itself, not just this pointer; with FCount at 0 paintPage then draws
// only white.
void TFRM_Preview::releasePages()
{
    if (FPages)
        FPages->clear();
    FPages = nullptr;
    FCount = 0;
}

// Height over width in printer dots: a 2480 x 3508 page gives about 1.414, and a missing size
// falls back to A4, 297/210, about 1.414 too.
double TFRM_Preview::pageRatio() const
{
    if (FPageWidth > 0 && FPageHeight > 0)
        return static_cast<double>(FPageHeight) / FPageWidth;
    return kA4Ratio;
}

void TFRM_Preview::layOutPage()
{
    Panel1->setGeometry(0, 0, width(), Panel1->height());
    const int panel = Panel1->height();
    const int clientWidth = width();
    const int space = height() - panel - 2 * kGap;
    const double ratio = pageRatio();

    if (FZoom == WholePage) {
        ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        int w = 0;
        int h = 0;
        int left = kGap;
        int top = panel + kGap;
        if (ratio < 1.0) { // landscape
            w = clientWidth - 2 * kGap;
            h = qRound(w * ratio);
            if (h > space) {
                h = space;
                w = qRound(h / ratio);
                left = (clientWidth - w) / 2;
            }
            top = panel + (height() - panel - h) / 2;
        } else {
            h = space;
            w = qRound(h / ratio);
            if (w > clientWidth - 2 * kGap) { // a window narrower than the page
                w = clientWidth - 2 * kGap;
                h = qRound(w * ratio);
            }
            left = (clientWidth - w) / 2;
        }
        // The max keeps at least one pixel when a tiny window leaves nothing.
        ScrollBox->setGeometry(left, top, std::max(w, 1), std::max(h, 1));
        PaintBox->resize(ScrollBox->size());
    } else {
        // The other two steps fill the area below the panel and scroll inside it; the vertical bar
        // is always shown, so its width is known before the paint box is sized.
        ScrollBox->setGeometry(kGap, panel + kGap, clientWidth - 2 * kGap, std::max(space, 1));
        ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        if (FZoom == PageWidth) {
            ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            const int w = ScrollBox->width() - ScrollBox->verticalScrollBar()->sizeHint().width();
            PaintBox->resize(std::max(w, 1), std::max(qRound(w * ratio), 1));
        } else {
            ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            // Actual size shows one printer dot per screen pixel: paintPage does not scale at this
            // step.
            PaintBox->resize(std::max(FPageWidth, 1), std::max(FPageHeight, 1));
        }
    }
    // Each relayout starts again at the top-left of the page.
    ScrollBox->horizontalScrollBar()->setValue(0);
    ScrollBox->verticalScrollBar()->setValue(0);
    refreshPage();
}

void TFRM_Preview::refreshPage()
{
    // With no pages this reads "Pag. 1/0" or "Pag. 0/0"; the buttons below are disabled at each
    // end of the range.
    EDT_NumPage->setText(QStringLiteral("Pag. %1/%2").arg(FCurrent).arg(FCount));
    BTN_Prima->setEnabled(FCurrent > 1);
    BTN_Precedente->setEnabled(FCurrent > 1);
    BTN_Ultima->setEnabled(FCurrent < FCount);
    BTN_Successiva->setEnabled(FCurrent < FCount);
    PaintBox->update();
}

void TFRM_Preview::paintPage(QPainter& painter)
{
    // White first, so a missing or empty page shows as a blank sheet.
    painter.fillRect(PaintBox->rect(), Qt::white);
    if (!FPages || FCurrent < 1 || FCurrent > FCount)
        return;
    const TMetafile& page = *(*FPages)[static_cast<std::size_t>(FCurrent - 1)];
    if (page.width() <= 0 || page.height() <= 0)
        return;
    // The scale maps the metafile's own size onto the paint box, which layOutPage made the page's
    // shape: whole page and page width fit, actual size plays unscaled.
    if (FZoom != ActualSize)
        painter.scale(static_cast<double>(PaintBox->width()) / page.width(),
                      static_cast<double>(PaintBox->height()) / page.height());
    page.play(painter);
}

void TFRM_Preview::PrimaPaginaExecute()
{
    FCurrent = 1;
    refreshPage();
}

void TFRM_Preview::UltimaPaginaExecute()
{
    // The max keeps the page 1-based when there are no pages; paintPage's range check then leaves
    // the sheet blank.
    FCurrent = std::max(FCount, 1);
    refreshPage();
}

void TFRM_Preview::PaginaPrecedenteExecute()
{
    if (FCurrent > 1) {
        --FCurrent;
        refreshPage();
    }
}

void TFRM_Preview::PaginaSuccessivaExecute()
{
    if (FCurrent < FCount) {
        ++FCurrent;
        refreshPage();
    }
}

void TFRM_Preview::StampaPaginaExecute()
{
    printFromWindow(FCurrent, FCurrent, false);
}

void TFRM_Preview::StampaTuttoExecute()
{
    // With no pages print returns at once, and the window still closes.
    printFromWindow(1, FCount, true);
}

void TFRM_Preview::EsciExecute()
{
    close();
}

void TFRM_Preview::BTN_SetGraficiClick()
{
    if (m_openChartSettings)
        m_openChartSettings();
}

void TFRM_Preview::BTN_CodaClick()
{
    if (m_openQueue)
        m_openQueue();
}

// One printer document of pages first..last (1-based) on the program's printer. FPrinted only
// once the printer has taken the whole document: a failed print leaves the job unprinted.
void TFRM_Preview::print(int first, int last)
{
    // Ranges outside 1..FCount, empty ranges and a missing list print nothing and leave FPrinted
    // as it was.
    if (!FPages || first < 1 || last > FCount || first > last)
        return;
    const WaitCursor wait;
    IPrinterDevice& device = m_printers.device();
    if (first == 1 && last == FCount) {
        // Only the whole document's result decides; the OR keeps a true from an earlier print in
        // the same showing.
        FPrinted = printPageList(device, *FPages) || FPrinted;
        return;
    }
    // Pages first..last as a view on the list: first = 2, last = 4 gives subspan(1, 3), the pages
    // at indexes 1 to 3.
    const auto all = std::span<const std::unique_ptr<TMetafile>>(*FPages);
    printPages(device, all.subspan(static_cast<std::size_t>(first - 1),
                                   static_cast<std::size_t>(last - first + 1)));
    // Reached only when printPages returned without throwing.
    FPrinted = true;
}

// From the window a printer error is shown and the window stays, so the user can try again.
void TFRM_Preview::printFromWindow(int first, int last, bool closeAfterwards)
{
    // A failed print leaves the window open for another try, even for "Stampa tutto".
    try {
        print(first, last);
    } catch (const std::exception& e) {
        m_prompts.show(PromptKind::Error, PromptButtons::Ok, e.what());
        return;
    }
    if (closeAfterwards)
        close();
}

void TFRM_Preview::ScrollBoxMouseDown()
{
    // Each click steps the zoom: whole page, page width, actual size, then back to whole page.
    FZoom = FZoom == ActualSize ? WholePage : FZoom + 1;
    layOutPage();
}

bool TFRM_Preview::ScrollBoxMouseWheel(const QWheelEvent& event)
{
    // Positive y means the wheel turned away from the user; that zooms in with Ctrl, or scrolls up
    // without it.
    const int delta = event.angleDelta().y();
    if (delta == 0)
        return true;
    if (event.modifiers() & Qt::ControlModifier) {
        // Ctrl with the wheel stops at the first and last steps instead of wrapping round as a
        // click does.
        const int zoom = std::clamp(FZoom + (delta > 0 ? 1 : -1), 1, 3);
        if (zoom != FZoom) {
            FZoom = zoom;
            layOutPage();
        }
        return true;
    }
    QScrollBar* bar = ScrollBox->verticalScrollBar();
    if (ScrollBox->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
        // About a fiftieth of the whole scrolling length per notch: maximum 950 and page step 50
        // give a step of 20, and never below 1. At whole page the bar is off and nothing moves.
        const int step = std::max(1, (bar->maximum() + bar->pageStep()) / 50);
        bar->setValue(bar->value() + (delta > 0 ? -step : step));
    }
    // Always true, so the scroll area never scrolls on its own as well.
    return true;
}

bool TFRM_Preview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ScrollBox->viewport()) {
        // The press is consumed here, so the scroll area does not see it.
        if (event->type() == QEvent::MouseButtonPress) {
            ScrollBoxMouseDown();
            return true;
        }
        if (event->type() == QEvent::Wheel)
            return ScrollBoxMouseWheel(static_cast<const QWheelEvent&>(*event));
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace spoolar
