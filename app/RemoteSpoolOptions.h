#pragma once
#include "app/Settings.h"

#include <filesystem>
#include <optional>
#include <string>

namespace spoolar {

// What the user may do with the stored password in the options: leave it, type a new one, or
// remove it. The password itself is never shown.
enum class PasswordChange
{
    Keep,
    Set,
    Remove
};

// The fields of the "Spool remoto" options as the user typed them (UTF-8 text).
struct RemoteSpoolForm
{
    std::string host;
    std::string port;
    std::string user;
    PasswordChange passwordChange = PasswordChange::Keep;
    std::string newPassword; // with PasswordChange::Set
    std::string folder;
    bool passive = true;
    bool verifyCertificate = true;
};

// The logic of the "Spool remoto" options (the window only shows the form and forwards it):
// the form of the current settings, its check, and storing it in the settings file.
class RemoteSpoolOptions
{
public:
    static RemoteSpoolForm formOf(const ProgramSettings& settings);
    // Whether a password is stored (the window says so instead of showing it).
    static bool hasPassword(const ProgramSettings& settings) { return !settings.password.empty(); }

    // The first field that cannot be used, as a message for the user; no value when the form
    // is good.
    static std::optional<std::string> problemOf(const RemoteSpoolForm& form);

    // Checks the form, puts it into settings and saves them to file. The message of what went
    // wrong (settings unchanged), or no value when done.
    static std::optional<std::string> apply(const RemoteSpoolForm& form, ProgramSettings& settings,
                                            const std::filesystem::path& file);
};

} // namespace spoolar
