// Italian on every dialog, whatever the machine's locale: Qt's own texts come from its Italian
// catalogue, and the program's message boxes show the buttons an Italian Windows shows, in its
// order, with Enter and Escape on the answer that loses nothing.
#include "app/ui/ItalianTranslations.h"
#include "app/ui/MessageBoxPrompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace spoolar::test {
namespace {

TEST(ItalianDialogs, QtOwnTextsAreItalianWhateverTheLocale)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(loadItalianTranslations(*qApp));
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::Close);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "Annulla");
    EXPECT_EQ(box.button(QDialogButtonBox::Close)->text(), "Chiudi");
    EXPECT_EQ(QLocale().language(), QLocale::Italian);

    // The file dialog's own labels ("Look in" in English).
    QFileDialog files(nullptr);
    files.setOption(QFileDialog::DontUseNativeDialog);
    const QList<QLabel*> labels = files.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* label) { return label->text() == "Cerca in:"; }));
}

// Answers the next message box from inside its own event loop: `act` gets the box and the
// texts of its buttons from left to right.
void whenBoxShows(std::function<void(QMessageBox&, QStringList)> act)
{
    QTimer::singleShot(0, [act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QList<QAbstractButton*> buttons = box->buttons();
        std::sort(buttons.begin(), buttons.end(),
                  [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
        QStringList texts;
        for (QAbstractButton* button : buttons)
            texts << button->text();
        act(*box, texts);
    });
}

QAbstractButton* buttonNamed(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

TEST(ItalianDialogs, MessageBoxesHaveItalianButtonsInWindowsOrder)
{
    MessageBoxPrompts prompts("Qvor - Spool emulazione Epson");
    struct Case
    {
        PromptButtons buttons;
        QStringList texts;
        const char* click; // nullptr: Escape
        PromptAnswer expected;
    };
    const Case cases[] = {
        {PromptButtons::AbortRetryIgnore,
         {"&Interrompi", "&Riprova", "&Ignora"},
         "&Riprova",
         PromptAnswer::Retry},
        {PromptButtons::AbortRetryIgnore,
         {"&Interrompi", "&Riprova", "&Ignora"},
         "&Interrompi",
         PromptAnswer::Abort},
        {PromptButtons::AbortRetryIgnore,
         {"&Interrompi", "&Riprova", "&Ignora"},
         nullptr,
         PromptAnswer::Ignore},
        {PromptButtons::OkCancel, {"OK", "Annulla"}, nullptr, PromptAnswer::Cancel},
        {PromptButtons::OkCancel, {"OK", "Annulla"}, "OK", PromptAnswer::Ok},
        {PromptButtons::YesNo, {"&Sì", "&No"}, "&Sì", PromptAnswer::Yes},
        {PromptButtons::YesNo, {"&Sì", "&No"}, nullptr, PromptAnswer::No},
        {PromptButtons::Ok, {"OK"}, nullptr, PromptAnswer::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.join(' ').toStdString() + " " + (c.click ? c.click : "Esc"));
        QStringList shown;
        whenBoxShows([&](QMessageBox& box, QStringList texts) {
            shown = texts;
            if (c.click)
                buttonNamed(box, c.click)->click();
            else
                QTest::keyClick(&box, Qt::Key_Escape);
        });
        EXPECT_EQ(prompts.showCaptioned(PromptKind::Error, c.buttons, "testo", "Errore stampa PDF"),
                  c.expected);
        EXPECT_EQ(shown, c.texts);
    }
}

// Enter on the processing-error box keeps the program and the job: "Ignora". While the main
// window sits hidden in the tray, the box belongs to no window and so shows in the middle of
// the screen, not centred on a window nobody sees.
TEST(ItalianDialogs, EnterOnTheErrorBoxIgnores)
{
    MessageBoxPrompts prompts("Qvor - Spool emulazione Epson");
    QWidget hiddenMainWindow;
    prompts.setParent(&hiddenMainWindow);
    whenBoxShows([](QMessageBox& box, QStringList) {
        EXPECT_EQ(box.parentWidget(), nullptr);
        EXPECT_EQ(box.defaultButton()->text(), "&Ignora");
        box.defaultButton()->click();
    });
    EXPECT_EQ(prompts.show(PromptKind::Error, PromptButtons::AbortRetryIgnore, "testo"),
              PromptAnswer::Ignore);
}

} // namespace
} // namespace spoolar::test
