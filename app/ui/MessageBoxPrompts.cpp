#include "app/ui/MessageBoxPrompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

namespace spoolar {

namespace {

QMessageBox::Icon iconOf(PromptKind kind)
{
    switch (kind) {
    case PromptKind::Error:
        return QMessageBox::Critical;
    case PromptKind::Warning:
        return QMessageBox::Warning;
    case PromptKind::Information:
        return QMessageBox::Information;
    case PromptKind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

struct ButtonChoice
{
    const char* text;
    PromptAnswer answer;
};

// The buttons of each kind of box, with the texts and in the order an Italian Windows shows
// them.
std::vector<ButtonChoice> buttonsOf(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok:
        return {{"OK", PromptAnswer::Ok}};
    case PromptButtons::OkCancel:
        return {{"OK", PromptAnswer::Ok}, {"Annulla", PromptAnswer::Cancel}};
    case PromptButtons::YesNo:
        return {{"&Sì", PromptAnswer::Yes}, {"&No", PromptAnswer::No}};
    case PromptButtons::AbortRetryIgnore:
        return {{"&Interrompi", PromptAnswer::Abort},
                {"&Riprova", PromptAnswer::Retry},
                {"&Ignora", PromptAnswer::Ignore}};
    }
    return {{"OK", PromptAnswer::Ok}};
}

// Enter presses the first button, except in the processing-error box: a box that pops up
// while the user types in another program must not end Spoolar on a stray Enter, so there
// Enter means "Ignora", which keeps the job for the next tick.
PromptAnswer enterAnswer(PromptButtons buttons)
{
    return buttons == PromptButtons::AbortRetryIgnore ? PromptAnswer::Ignore
                                                      : buttonsOf(buttons).front().answer;
}

// Escape and the close box: the answer that changes nothing.
PromptAnswer escapeAnswer(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok:
        return PromptAnswer::Ok;
    case PromptButtons::OkCancel:
        return PromptAnswer::Cancel;
    case PromptButtons::YesNo:
        return PromptAnswer::No;
    case PromptButtons::AbortRetryIgnore:
        return PromptAnswer::Ignore;
    }
    return PromptAnswer::Ok;
}

// The window a box belongs to: the active window, else the parent when it shows; none (the
// box is centred on the screen) while the program sits in the tray.
QWidget* ownerOf(QWidget* parent)
{
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    if (parent && parent->isVisible())
        return parent;
    return nullptr;
}

} // namespace

PromptAnswer MessageBoxPrompts::show(PromptKind kind, PromptButtons buttons, std::string_view text)
{
    return showCaptioned(kind, buttons, text, {});
}

PromptAnswer MessageBoxPrompts::showCaptioned(PromptKind kind, PromptButtons buttons,
                                              std::string_view text, std::string_view caption)
{
    const QString title =
        caption.empty() ? m_title
                        : QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
    QMessageBox box(iconOf(kind), title,
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::NoButton, ownerOf(m_parent));
    // All buttons share one role, so every platform's button layout keeps the order added.
    std::vector<std::pair<QPushButton*, PromptAnswer>> added;
    for (const ButtonChoice& choice : buttonsOf(buttons)) {
        QPushButton* button =
            box.addButton(QString::fromUtf8(choice.text), QMessageBox::ActionRole);
        added.emplace_back(button, choice.answer);
        if (choice.answer == enterAnswer(buttons))
            box.setDefaultButton(button);
        if (choice.answer == escapeAnswer(buttons))
            box.setEscapeButton(button);
    }
    box.setWindowModality(Qt::ApplicationModal);
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    QApplication::restoreOverrideCursor();
    for (const auto& [button, answer] : added) {
        if (box.clickedButton() == button)
            return answer;
    }
    return escapeAnswer(buttons);
}

} // namespace spoolar
