#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace spoolar {

// spoolar --set-remote-password: stores the remote spool's FTP password in the settings file.
// The password is read from standard input, never from the command line (where every user
// could read it in the process list): on a terminal without echo and asked twice, from a pipe
// as its first line (for scripts). The file keeps it obfuscated and is made readable by its
// owner only. An empty password removes the stored one. `args` are the words after the option
// (there must be none). Returns the exit code.
int runSetRemotePassword(const std::vector<std::string>& args);

// The password read from `fd`: one line without its line end. On a terminal the echo is off
// while the user types, `prompt` is written to the terminal first, and the password is asked
// a second time (`repeatPrompt`); no value when the two differ or nothing could be read.
std::optional<std::string> readPassword(int fd, const std::string& prompt,
                                        const std::string& repeatPrompt, std::string& error);

// Stores `password` in the settings file, keeping every other key; false when it cannot.
bool storeRemotePassword(const std::filesystem::path& settingsFile, const std::string& password);

} // namespace spoolar
