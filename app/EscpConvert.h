#pragma once

namespace spoolar {

struct ConvertOptions;

// "spoolar --convert FILE --emulation escp": the job read as Epson ESC/P (FILE "-" is standard
// input) into a PDF (to standard output with "-o -") or PNG pages. Returns the exit code.
int runEscpConvert(const ConvertOptions& options);

} // namespace spoolar
