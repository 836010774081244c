#pragma once
#include "app/RemoteSpoolOptions.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace spoolar {

// "Spool remoto": the FTP server, login, remote folder, passive mode and certificate check of
// the remote spool. It shows a RemoteSpoolForm and forwards it; the password is never shown -
// EDT_Password stays empty ("invariata" while one is stored) and only what is typed into it
// replaces the stored one, CKB_RimuoviPassword removes it. "&Salva" hands the form to the apply
// function and closes when that succeeded, else shows its message; "&Annulla" closes.
class RemoteSpoolDialog : public QDialog
{
    Q_OBJECT
public:
    // Stores the form; the message of what went wrong, or no value when done.
    using ApplyFunction = std::function<std::optional<std::string>(const RemoteSpoolForm& form)>;

    explicit RemoteSpoolDialog(QWidget* parent = nullptr);

    void setApplyFunction(ApplyFunction apply) { m_apply = std::move(apply); }
    // Fills the fields and shows the window modally; QDialog::Accepted when saved.
    int edit(const RemoteSpoolForm& form, bool passwordStored);

    RemoteSpoolForm form() const;
    QLineEdit* field(const char* objectName) const;
    QCheckBox* option(const char* objectName) const;
    QPushButton* saveButton() const { return m_save; }
    QLabel* messageLabel() const { return m_message; }

private:
    void show(const RemoteSpoolForm& form, bool passwordStored);
    void save();

    ApplyFunction m_apply;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QCheckBox* m_removePassword;
    QLineEdit* m_folder;
    QCheckBox* m_passive;
    QCheckBox* m_verify;
    QLabel* m_message;
    QPushButton* m_save;
    QPushButton* m_cancel;
};

} // namespace spoolar
