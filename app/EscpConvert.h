#pragma once

#include "engine/escp/EscpInterpreter.h"

namespace spoolar {

struct ConvertOptions;

// The paper and code table of the command line (--paper, --codepage) for the ESC/P emulation.
escp::Options escpOptions(const ConvertOptions& options);

// "spoolar --convert - --emulation escp" and "-o -": the job read as Epson ESC/P from standard
// input or written to standard output, the pipe of a DOS emulator's printer command (a file
// into a file goes through the job runner). Returns the exit code.
int runEscpConvert(const ConvertOptions& options);

// "spoolar --convert - --emulation escp --printer NAME": the job on standard input kept in a
// temporary file, then printed as a file job is. Returns the exit code.
int runEscpConvertToPrinter(const ConvertOptions& options);

} // namespace spoolar
