#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace spoolar {

// Starts the program's own executable anew with the given arguments, detached, marking it as
// a restart (environment variable SPOOLAR_RESTART_OF, the process id of this process), so that
// the new process waits for this one to let go of the spool folder. False when it could not be
// started.
bool startNewInstance(const std::vector<std::string>& args);

// The same with the rights to administer printers: through pkexec, which asks for the
// administrator's password; the display, the drive mapping and the program folder of this
// process go with it.
bool startElevatedInstance(const std::vector<std::string>& args);

// How long this process waits at start for the spool folder to become free: `limit` in a
// process started by startNewInstance or startElevatedInstance (its predecessor is still
// ending), nothing in any other. Forgets the mark, so programs started from here do not
// inherit it.
std::chrono::milliseconds
restartPatience(std::chrono::milliseconds limit = std::chrono::seconds(15));

} // namespace spoolar
