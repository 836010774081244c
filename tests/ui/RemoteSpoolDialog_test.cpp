// The "Spool remoto" window offscreen: it shows the form, never the stored password, and
// forwards what the user typed.
#include "app/ui/RemoteSpoolDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace spoolar {
namespace {

RemoteSpoolForm shownForm()
{
    RemoteSpoolForm form;
    form.host = "ftp.example.com";
    form.port = "21";
    form.user = "spool";
    form.folder = "spool";
    return form;
}

// Runs `act` once the dialog is showing, then `edit` returns.
int editWith(RemoteSpoolDialog& dialog, bool passwordStored, const std::function<void()>& act)
{
    QTimer::singleShot(0, &dialog, act);
    return dialog.edit(shownForm(), passwordStored);
}

TEST(RemoteSpoolDialog, ForwardsWhatWasTypedAndShowsTheRefusal)
{
    RemoteSpoolDialog dialog;
    std::vector<RemoteSpoolForm> forwarded;
    bool refuse = true;
    dialog.setApplyFunction([&](const RemoteSpoolForm& form) -> std::optional<std::string> {
        forwarded.push_back(form);
        if (refuse)
            return std::string("La porta deve essere un numero da 1 a 65535.");
        return std::nullopt;
    });

    const int result = editWith(dialog, true, [&] {
        EXPECT_EQ(dialog.field("EDT_Server")->text(), "ftp.example.com");
        EXPECT_EQ(dialog.field("EDT_Password")->text(), "");
        EXPECT_EQ(dialog.field("EDT_Password")->placeholderText(), "(invariata)");
        EXPECT_EQ(dialog.field("EDT_Password")->echoMode(), QLineEdit::Password);
        dialog.field("EDT_Porta")->setText("99999");
        QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
        // Refused: still open, with the message.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.messageLabel()->text(), "La porta deve essere un numero da 1 a 65535.");

        refuse = false;
        dialog.field("EDT_Porta")->setText("990");
        QTest::keyClicks(dialog.field("EDT_Password"), "s3greta");
        dialog.option("CKB_Passiva")->setChecked(false);
        QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(forwarded.size(), 2u);
    EXPECT_EQ(forwarded[0].passwordChange, PasswordChange::Keep);
    EXPECT_EQ(forwarded[1].port, "990");
    EXPECT_EQ(forwarded[1].passwordChange, PasswordChange::Set);
    EXPECT_EQ(forwarded[1].newPassword, "s3greta");
    EXPECT_FALSE(forwarded[1].passive);
    EXPECT_TRUE(forwarded[1].verifyCertificate);
    EXPECT_EQ(forwarded[1].host, "ftp.example.com");

    // Opened again: the typed password is not there any more; removing it is a choice.
    forwarded.clear();
    editWith(dialog, true, [&] {
        EXPECT_EQ(dialog.field("EDT_Password")->text(), "");
        dialog.option("CKB_RimuoviPassword")->setChecked(true);
        EXPECT_FALSE(dialog.field("EDT_Password")->isEnabled());
        QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    });
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0].passwordChange, PasswordChange::Remove);

    // Without a stored password there is nothing to remove; Annulla forwards nothing.
    forwarded.clear();
    const int cancelled = editWith(dialog, false, [&] {
        EXPECT_FALSE(dialog.option("CKB_RimuoviPassword")->isEnabled());
        EXPECT_EQ(dialog.field("EDT_Password")->placeholderText(), "(nessuna)");
        dialog.findChild<QPushButton*>("BTN_Annulla")->click();
    });
    EXPECT_EQ(cancelled, QDialog::Rejected);
    EXPECT_TRUE(forwarded.empty());
}

} // namespace
} // namespace spoolar
