/*
 * Converts between the stored remote spool settings and the text of the "Spool remoto" form.
 * formOf fills the form from ProgramSettings but leaves the password out. problemOf checks the
 * fields in a fixed order and returns the first Italian message. apply runs that check again,
 * builds a changed copy of the settings, saves it to the file and only then replaces the caller's
 * settings, so a failure leaves both the caller's settings and the form's meaning untouched.
 */
#include "app/RemoteSpoolOptions.h"

#include <charconv>

namespace spoolar {

namespace {

// Strips only spaces and tabs, at both ends; text that is all blanks gives an empty string, e.g. "
// ftp.x \t" becomes "ftp.x".
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Bytes 0x00–0x1F and DEL count as control characters; bytes from 0x80 up pass, so UTF-8 letters
// are accepted.
bool hasControlCharacter(const std::string& text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return true;
    }
    return false;
}

// The whole trimmed text must be digits that from_chars consumes to the end: " 21 " gives 21,
// while "21a", "0", "70000" or a value too big for int give no value.
std::optional<int> portNumber(const std::string& text)
{
    const std::string t = trimmed(text);
    int port = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), port);
    if (t.empty() || error != std::errc() || end != t.data() + t.size() || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

RemoteSpoolForm RemoteSpoolOptions::formOf(const ProgramSettings& settings)
{
    RemoteSpoolForm form;
    form.host = settings.host;
    form.port = std::to_string(settings.port);
    form.user = settings.user;
    form.folder = settings.ftpPath;
    form.passive = settings.passive;
    form.verifyCertificate = settings.verifyCertificate;
    return form;
}

std::optional<std::string> RemoteSpoolOptions::problemOf(const RemoteSpoolForm& form)
{
    const std::string host = trimmed(form.host);
    // Control characters are looked for in the untrimmed host and spaces in the trimmed one, so "
    // ftp.x " passes (and is saved trimmed) but "ftp x" fails.
    if (hasControlCharacter(form.host) || host.find(' ') != std::string::npos)
        return "Il nome del server FTP non è valido.";
    if (!portNumber(form.port))
        return "La porta deve essere un numero da 1 a 65535.";
    if (hasControlCharacter(form.user))
        return "Il nome utente non è valido.";
    // newPassword is only looked at with Set; with Keep or Remove whatever it holds is ignored.
    if (form.passwordChange == PasswordChange::Set &&
        (form.newPassword.empty() || hasControlCharacter(form.newPassword)))
        return "La password non è valida.";
    if (hasControlCharacter(form.folder))
        return "Il nome della cartella remota non è valido.";
    // A folder switches the remote spool on, so it needs a host; an empty folder may go with an
    // empty host.
    if (!trimmed(form.folder).empty() && host.empty())
        return "Indicare il server FTP dello spool remoto.";
    return std::nullopt;
}

std::optional<std::string> RemoteSpoolOptions::apply(const RemoteSpoolForm& form,
                                                     ProgramSettings& settings,
                                                     const std::filesystem::path& file)
{
    if (std::optional<std::string> problem = problemOf(form))
        return problem;
    // Changes go into a copy so that a failed save leaves the caller's settings as they were.
    ProgramSettings changed = settings;
    changed.host = trimmed(form.host);
    // problemOf has already accepted the port, so portNumber has a value here.
    changed.port = *portNumber(form.port);
    changed.user = form.user;
    if (form.passwordChange == PasswordChange::Set) {
        changed.password = form.newPassword;
    } else if (form.passwordChange == PasswordChange::Remove) {
        changed.password.clear();
    } else {
        // Kept as the file holds it now: it may have been set meanwhile with
        // --set-remote-password, and the remote spool is to use that one from now on.
        ProgramSettings stored;
        stored.load(file);
        changed.password = stored.password;
        // Setting passwordAsStored to the file's own value makes save() see the password as
        // unchanged and leave the stored entry as it is.
        changed.passwordAsStored = stored.password;
    }
    changed.ftpPath = trimmed(form.folder);
    changed.passive = form.passive;
    changed.verifyCertificate = form.verifyCertificate;
    if (!changed.save(file))
        return "Impossibile salvare le impostazioni in " + file.string() + ".";
    // The caller's settings change only after the file was written.
    settings = changed;
    return std::nullopt;
}

} // namespace spoolar
