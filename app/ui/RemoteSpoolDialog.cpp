/*
 * Edits the remote spool options as a form. edit fills the fields from a RemoteSpoolForm and runs
 * the dialog window-modally, form reads them back, and save hands that form to the apply function.
 * The object names set on the widgets are what field and option look up. A failed apply keeps the
 * dialog open with its message in red, while success clears the typed password and accepts.
 */
#include "app/ui/RemoteSpoolDialog.h"

#include "tools/ui/WindowOpening.h"

#include "tools/ui/FormLayout.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace spoolar {

namespace {

QString fromUtf8(const std::string& text)
{
    // Passing the size converts the whole string, not just the part up to a first null byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toUtf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace

RemoteSpoolDialog::RemoteSpoolDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("FRM_SpoolRemoto");
    setWindowTitle("Spool remoto");

    const auto edit = [this](const char* name, const QString& hint) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setToolTip(hint);
        return e;
    };
    m_host = edit("EDT_Server", "Nome o indirizzo del server FTP (connessione protetta TLS)");
    m_port = edit("EDT_Porta", "Porta del server FTP (di solito 21)");
    // Five digits cover any TCP port number; the text itself is not checked here.
    m_port->setMaxLength(5);
    m_user = edit("EDT_Utente", "Utente del server FTP");
    m_password = edit("EDT_Password", "Nuova password; lasciare vuoto per non cambiarla");
    m_password->setEchoMode(QLineEdit::Password);
    m_removePassword = new QCheckBox("Rimuovi la password salvata", this);
    m_removePassword->setObjectName("CKB_RimuoviPassword");
    m_folder = edit("EDT_Cartella",
                    "Cartella del server da cui prendere i lavori; vuota: spool remoto spento");
    m_passive = new QCheckBox("Modalità passiva", this);
    m_passive->setObjectName("CKB_Passiva");
    m_verify = new QCheckBox("Verifica il certificato del server", this);
    m_verify->setObjectName("CKB_VerificaCertificato");
    m_verify->setToolTip("Senza verifica la connessione è cifrata, ma la password va a "
                         "chiunque risponda al posto del server");
    m_message = new QLabel(this);
    m_message->setObjectName("LBL_Messaggio");
    m_message->setWordWrap(true);
    m_message->setStyleSheet("color: #ff6060;");

    auto* fields = new QFormLayout;
    fields->addRow("Server", m_host);
    fields->addRow("Porta", m_port);
    fields->addRow("Utente", m_user);
    fields->addRow("Password", m_password);
    fields->addRow("", m_removePassword);
    fields->addRow("Cartella remota", m_folder);
    fields->addRow("", m_passive);
    fields->addRow("", m_verify);

    m_save = new QPushButton("&Salva", this);
    m_save->setObjectName("BTN_Salva");
    m_save->setDefault(true);
    m_cancel = new QPushButton("&Annulla", this);
    m_cancel->setObjectName("BTN_Annulla");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_message);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(m_save, &QPushButton::clicked, this, &RemoteSpoolDialog::save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A new password and removing the stored one exclude each other.
    connect(m_removePassword, &QCheckBox::toggled, this, [this](bool on) {
        // Ticking also empties the field, so a half-typed password cannot come back as a change
        // once the box is unticked.
        m_password->setEnabled(!on);
        if (on)
            m_password->clear();
    });
    // Laid out for a 1920-pixel screen; wider screens get everything larger.
    scaleWindow(*this, screenScaleFactor());
}

void RemoteSpoolDialog::show(const RemoteSpoolForm& form, bool passwordStored)
{
    m_host->setText(fromUtf8(form.host));
    m_port->setText(fromUtf8(form.port));
    m_user->setText(fromUtf8(form.user));
    m_password->clear();
    m_password->setPlaceholderText(passwordStored ? "(invariata)" : "(nessuna)");
    // Unchecking first fires the toggled handler when the box was ticked, which enables the
    // password field again; only then is the box disabled when no password is stored.
    m_removePassword->setChecked(false);
    m_removePassword->setEnabled(passwordStored);
    m_folder->setText(fromUtf8(form.folder));
    m_passive->setChecked(form.passive);
    m_verify->setChecked(form.verifyCertificate);
    m_message->clear();
}

int RemoteSpoolDialog::edit(const RemoteSpoolForm& form, bool passwordStored)
{
    show(form, passwordStored);
    return runDialog(*this, Qt::WindowModal);
}

RemoteSpoolForm RemoteSpoolDialog::form() const
{
    RemoteSpoolForm form;
    form.host = toUtf8(m_host->text());
    form.port = toUtf8(m_port->text());
    form.user = toUtf8(m_user->text());
    // Removing wins over a typed password; an empty field leaves passwordChange and newPassword at
    // the form's defaults.
    if (m_removePassword->isChecked()) {
        form.passwordChange = PasswordChange::Remove;
    } else if (!m_password->text().isEmpty()) {
        form.passwordChange = PasswordChange::Set;
        form.newPassword = toUtf8(m_password->text());
    }
    form.folder = toUtf8(m_folder->text());
    form.passive = m_passive->isChecked();
    form.verifyCertificate = m_verify->isChecked();
    return form;
}

QLineEdit* RemoteSpoolDialog::field(const char* objectName) const
{
    // Qt's findChild returns null when no child has that name.
    return findChild<QLineEdit*>(objectName);
}

QCheckBox* RemoteSpoolDialog::option(const char* objectName) const
{
    return findChild<QCheckBox*>(objectName);
}

void RemoteSpoolDialog::save()
{
    // Without an apply function nothing is stored, and the dialog still closes as saved.
    const std::optional<std::string> problem =
        m_apply ? m_apply(form()) : std::optional<std::string>();
    if (problem) {
        m_message->setText(fromUtf8(*problem));
        // Returns without closing, and the typed password stays in the field for another try.
        return;
    }
    // Emptied before closing so the typed password does not linger in the widget; show clears it
    // again on the next edit.
    m_password->clear();
    accept();
}

} // namespace spoolar
