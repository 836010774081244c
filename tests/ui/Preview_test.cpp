// The preview window and its paint box, offscreen, printing on virtual printers.
#include "engine/ui/Spoolar_preview.h"
#include "platform/Prompts.h"
#include "platform/Spooler.h"
#include "tools/ui/Qvorpaintbox.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <optional>

namespace spoolar::test {
namespace {

// With the 600 dpi the pages are made with, 4960 × 7016 pixels is about 8.27 × 11.69 inches.
constexpr int kPageWidth = 4960;
constexpr int kPageHeight = 7016;

// A printer that fails on every page.
class BrokenPrinter : public VirtualPrinter
{
public:
    using VirtualPrinter::VirtualPrinter;
    // Derives from VirtualPrinter, so casts to VirtualPrinter still work, and documents started on
    // it stay inspectable after the throw.
    void drawPage(const TMetafile&) override { throw PrinterError("Stampante non pronta"); }
};

// One printer, the default, as a virtual printer (or a broken one).
class OnePrinterSpooler : public ISpooler
{
public:
    // Read when a device is opened, so it must be set before anything prints.
    bool broken = false;

    // "Laser" is both the only printer and the default one.
    std::vector<std::string> printerNames() override { return {"Laser"}; }
    std::optional<std::string> defaultPrinter() override { return "Laser"; }
    std::optional<PrinterInfo> printerInfo(std::string_view) override { return std::nullopt; }
    bool setComment(std::string_view, std::string_view) override { return false; }
    bool supportsCollate(std::string_view) override { return false; }
    bool setDefaultCollate(std::string_view, bool) override { return false; }
    bool readyForJobs(std::string_view) override { return true; }
    std::unique_ptr<IRawDocument> startRawDocument(std::string_view, std::string_view) override
    {
        // No raw documents: these tests print only through devices.
        return nullptr;
    }
    std::unique_ptr<IPrinterDevice> openDevice(std::string_view name) override
    {
        // Chooses the failing printer for each device opened after broken was set.
        if (broken)
            return std::make_unique<BrokenPrinter>(std::string(name));
        return std::make_unique<VirtualPrinter>(std::string(name));
    }
};

class Preview : public ::testing::Test
{
protected:
    // Declared in the order spooler, printers, prompts, preview, so each member's constructor gets
    // objects already built.
    Preview() : m_printers(m_spooler), m_preview(m_printers, m_prompts) {}

    // Pages told apart by the place of a small red square.
    static TPageList pages(int count)
    {
        // Page i gets its square at x from 100·i to 100·i + 50. Page 3's square spans 300..350, so
        // the dumps of different pages never match.
        TPageList list;
        for (int i = 1; i <= count; ++i) {
            auto page = std::make_unique<TMetafile>(kPageWidth, kPageHeight, 600, 600);
            page->append(mfop::FillRect{IntRect{100 * i, 100, 100 * i + 50, 150}, 0x0000FF});
            list.push_back(std::move(page));
        }
        return list;
    }
    // Text dumps of the pages, for comparing with what the printer received.
    static std::vector<std::string> dumps(const TPageList& list)
    {
        std::vector<std::string> out;
        for (const auto& page : list)
            out.push_back(page->dump());
        return out;
    }
    // The pages of the index-th document the printer got. A document not printed comes out empty,
    // so the comparison fails instead of indexing past the end.
    std::vector<std::string> printedDocument(std::size_t index = 0)
    {
        // The dynamic_cast to a reference throws std::bad_cast if the device is not a
        // VirtualPrinter. BrokenPrinter is one.
        const auto& docs = dynamic_cast<VirtualPrinter&>(m_printers.device()).documents();
        std::vector<std::string> out;
        if (index < docs.size()) {
            for (const TMetafile& page : docs[index].pages)
                out.push_back(page.dump());
        }
        return out;
    }
    std::size_t documentCount()
    {
        return dynamic_cast<VirtualPrinter&>(m_printers.device()).documents().size();
    }

    // Shows the window without waiting, unlike showPages, so the test goes on driving it.
    void open(TPageList& list, int width = kPageWidth, int height = kPageHeight)
    {
        m_preview.setPages(list, width, height, "Laser");
        m_preview.show();
    }
    // Looks a widget or action up by object name, reporting the name if it is missing.
    template <typename T> T& child(const char* name)
    {
        T* found = m_preview.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    QString counter() { return child<QLineEdit>("EDT_NumPage").text(); }
    // In order: first, previous, next, last.
    std::array<bool, 4> navigation()
    {
        return {child<QPushButton>("BTN_Prima").isEnabled(),
                child<QPushButton>("BTN_Precedente").isEnabled(),
                child<QPushButton>("BTN_Successiva").isEnabled(),
                child<QPushButton>("BTN_Ultima").isEnabled()};
    }
    // QTest clicks the middle of the viewport when no position is given.
    void press() { QTest::mouseClick(child<QScrollArea>("ScrollBox").viewport(), Qt::LeftButton); }
    // One vertical turn of `delta`, 120 being one wheel notch. It returns whether the receiver
    // accepted the event.
    bool wheel(QWidget* target, int delta, Qt::KeyboardModifiers modifiers)
    {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }
    QWidget* viewport() { return child<QScrollArea>("ScrollBox").viewport(); }

    OnePrinterSpooler m_spooler;
    PrinterObject m_printers;
    ScriptedPrompts m_prompts;
    TFRM_Preview m_preview;
};

TEST_F(Preview, ActionsCarryTheirCaptionsShortcutsAndHints)
{
    struct Expected
    {
        const char* action;
        const char* caption;
        QKeySequence shortcut;
        const char* hint;
    };
    const Expected table[] = {
        {"PrimaPagina", "Prima pagina", Qt::Key_Home, "Vai alla prima pagina (Home)"},
        {"UltimaPagina", "Ultima pagina", Qt::Key_End, "Vai all'ultima pagina (End)"},
        {"PaginaPrecedente", "Pagina precedente", Qt::Key_PageUp,
         "Vai alla pagina precedente (PgUp)"},
        {"PaginaSuccessiva", "Pagina successiva", Qt::Key_PageDown,
         "Vai alla pagina successiva (PgDn)"},
        {"StampaPagina", "Stampa pagina", QKeySequence(Qt::CTRL | Qt::Key_P),
         "Stampa pagina corrente (Ctrl+P)"},
        {"StampaTutto", "Stampa tutto", QKeySequence(Qt::CTRL | Qt::Key_T),
         "Stampa tutto il documento (Ctrl+T)"},
        {"Esci", "Esci", Qt::Key_Escape, nullptr},
    };
    for (const Expected& e : table) {
        const QAction& action = child<QAction>(e.action);
        EXPECT_EQ(action.text(), e.caption);
        EXPECT_EQ(action.shortcut(), e.shortcut) << e.action;
        // "Esci" has no hint to check.
        if (e.hint) {
            EXPECT_EQ(action.toolTip(), e.hint);
        }
    }
    EXPECT_EQ(m_preview.windowTitle(), "Preview Stampa");
    EXPECT_EQ(child<QPushButton>("BTN_PrintAll").toolTip(), "Stampa tutto il documento (Ctrl+T)");
}

TEST_F(Preview, NavigatesPagesAndDisablesButtonsAtTheEnds)
{
    TPageList list = pages(5);
    open(list);
    EXPECT_EQ(counter(), "Pag. 1/5");
    // On the first page, first and previous are disabled. Next and last stay enabled.
    EXPECT_EQ(navigation(), (std::array{false, false, true, true}));
    m_preview.PaginaSuccessivaExecute();
    EXPECT_EQ(counter(), "Pag. 2/5");
    EXPECT_EQ(navigation(), (std::array{true, true, true, true}));
    m_preview.UltimaPaginaExecute();
    m_preview.PaginaSuccessivaExecute(); // no page after the last
    EXPECT_EQ(counter(), "Pag. 5/5");
    EXPECT_EQ(navigation(), (std::array{true, true, false, false}));
    m_preview.PrimaPaginaExecute();
    // Previous on the first page stays on page 1.
    m_preview.PaginaPrecedenteExecute();
    EXPECT_EQ(counter(), "Pag. 1/5");
    m_preview.close();

    TPageList single = pages(1);
    open(single);
    EXPECT_EQ(counter(), "Pag. 1/1");
    // A single page disables all four buttons.
    EXPECT_EQ(navigation(), (std::array{false, false, false, false}));
}

TEST_F(Preview, MouseCyclesTheZoomAndTheWheelZoomsWithinItsSteps)
{
    TPageList list = pages(2);
    open(list);
    auto& box = child<TQvorPaintBox>("PaintBox");
    EXPECT_EQ(m_preview.zoom(), 1);
    // Whole page: the page's proportions, no scroll bars.
    EXPECT_NEAR(static_cast<double>(box.height()) / box.width(),
                static_cast<double>(kPageHeight) / kPageWidth, 0.01);
    // The paint box is never under the mouse: presses over the page reach the scroll box.
    EXPECT_EQ(viewport()->childAt(box.geometry().center()), nullptr);

    // Each press steps the zoom 1 → 2 → 3 and then back to 1.
    press();
    EXPECT_EQ(m_preview.zoom(), 2);
    press();
    EXPECT_EQ(m_preview.zoom(), 3);
    // Zoom 3 shows the page at its own pixel size.
    EXPECT_EQ(box.size(), QSize(kPageWidth, kPageHeight));
    // Ctrl+wheel at zoom 3 cannot go higher, yet the turn is accepted. At zoom 1 it cannot go
    // lower, and a turn up goes to 2.
    EXPECT_TRUE(wheel(viewport(), 120, Qt::ControlModifier));
    EXPECT_EQ(m_preview.zoom(), 3);
    press();
    EXPECT_EQ(m_preview.zoom(), 1);
    wheel(viewport(), -120, Qt::ControlModifier);
    EXPECT_EQ(m_preview.zoom(), 1);
    wheel(viewport(), 120, Qt::ControlModifier);
    EXPECT_EQ(m_preview.zoom(), 2);

    // Page width: the wheel alone scrolls by a fiftieth of the range.
    QScrollBar* bar = child<QScrollArea>("ScrollBox").verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_TRUE(wheel(viewport(), -120, Qt::NoModifier));
    // One notch scrolls a fiftieth of maximum plus page step, the whole content height.
    EXPECT_EQ(bar->value(), (bar->maximum() + bar->pageStep()) / 50);
    EXPECT_EQ(m_preview.zoom(), 2);

    // A wheel turn given to the paint box itself is not handled and goes nowhere.
    const int before = bar->value();
    // The paint box does not accept the turn, and neither scroll nor zoom moves.
    EXPECT_FALSE(wheel(&box, -120, Qt::NoModifier));
    EXPECT_EQ(bar->value(), before);
    EXPECT_EQ(m_preview.zoom(), 2);
}

TEST_F(Preview, PrintsTheCurrentPageOrTheWholeJobAsOneDocument)
{
    TPageList list = pages(5);
    const std::vector<std::string> expected = dumps(list);
    open(list);
    m_preview.PaginaSuccessivaExecute();
    m_preview.PaginaSuccessivaExecute();
    // Two steps forward put page 3 (index 2) on screen. Only that page is printed, as a one-page
    // document, and the window stays open.
    m_preview.StampaPaginaExecute();
    EXPECT_TRUE(m_preview.printed());
    EXPECT_TRUE(m_preview.isVisible());
    EXPECT_EQ(printedDocument(0), std::vector<std::string>{expected[2]});

    // Printing everything sends all five pages as the second document and closes the window.
    // Closing empties the caller's list.
    m_preview.StampaTuttoExecute();
    EXPECT_EQ(printedDocument(1), expected);
    EXPECT_FALSE(m_preview.isVisible());
    EXPECT_TRUE(list.empty()); // released on close
}

TEST_F(Preview, ShownModallyItReturnsWhetherSomethingWasPrinted)
{
    TPageList list = pages(3);
    // The dispatch waits for the window, but nothing else is blocked meanwhile: the tray
    // icon and its menu stay usable.
    bool blocking = true;
    // showPages returns only when the window closes, so the check and the close are queued to run
    // inside its wait.
    QTimer::singleShot(0, &m_preview, [&] {
        // Nothing is application modal during the wait.
        blocking = QApplication::activeModalWidget() != nullptr;
        m_preview.close();
    });
    EXPECT_EQ(m_preview.showPages(list, kPageWidth, kPageHeight, "Laser"),
              PreviewAnswer::NotPrinted);
    EXPECT_FALSE(blocking);
    EXPECT_TRUE(list.empty());

    list = pages(3);
    // The printer field shows the name passed in. "Stampa tutto" inside the wait makes showPages
    // answer Printed.
    QTimer::singleShot(0, &m_preview, [this] {
        EXPECT_EQ(child<QLineEdit>("EDT_Stampante").text(), "Laser");
        child<QAction>("StampaTutto").trigger();
    });
    EXPECT_EQ(m_preview.showPages(list, kPageWidth, kPageHeight, "Laser"), PreviewAnswer::Printed);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(printedDocument(0).size(), 3u);
}

TEST_F(Preview, ProgramEndingWhileItShowsIsNoAnswerOfTheUser)
{
    // As in the program: the preview waits inside the application's event loop, and the end
    // (menu, restart, close message) leaves that loop.
    TPageList list = pages(3);
    std::optional<PreviewAnswer> answer;
    // exit needs the running application loop of exec() below. So showPages is entered from inside
    // it, with the exit queued to fire during the preview's wait.
    QTimer::singleShot(0, &m_preview, [&] {
        QTimer::singleShot(0, &m_preview, [] { QCoreApplication::exit(0); });
        answer = m_preview.showPages(list, kPageWidth, kPageHeight, "Laser");
    });
    QCoreApplication::exec();
    // Leaving the loop is reported as Interrupted, not as the user's NotPrinted. The window is
    // hidden, nothing is printed, and the pages are still released.
    EXPECT_EQ(answer, PreviewAnswer::Interrupted);
    EXPECT_FALSE(m_preview.isVisible());
    EXPECT_FALSE(m_preview.printed());
    EXPECT_TRUE(list.empty());
}

TEST_F(Preview, PrintAllWithoutShowingPrintsAndReleasesThePages)
{
    TPageList list = pages(5);
    const std::vector<std::string> expected = dumps(list);
    // Prints all pages as one document without showing the window, and empties the list.
    EXPECT_TRUE(m_preview.printAllPages(list));
    EXPECT_EQ(printedDocument(0), expected);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(m_preview.isVisible());

    TPageList none;
    // An empty list prints nothing and answers false. The device still holds only the first
    // document.
    EXPECT_FALSE(m_preview.printAllPages(none));
    EXPECT_EQ(documentCount(), 1u);
}

TEST_F(Preview, APrinterErrorIsNeverReportedAsPrinted)
{
    m_spooler.broken = true;
    TPageList list = pages(2);
    // The printer's error reaches the caller. The pages are still released, and the started
    // document is marked aborted.
    EXPECT_THROW(m_preview.printAllPages(list), PrinterError);
    EXPECT_FALSE(m_preview.printed());
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(dynamic_cast<VirtualPrinter&>(m_printers.device()).documents().at(0).aborted);

    // From the window the error is shown and the window stays for another try.
    list = pages(2);
    open(list);
    // In the window, the error is shown through the prompts with the printer's text. printed()
    // stays false, and the window stays open for another try.
    m_preview.StampaTuttoExecute();
    EXPECT_FALSE(m_preview.printed());
    EXPECT_TRUE(m_preview.isVisible());
    ASSERT_EQ(m_prompts.shown().size(), 1u);
    EXPECT_EQ(m_prompts.shown()[0].text, "Stampante non pronta");
    m_preview.close();
}

} // namespace
} // namespace spoolar::test
