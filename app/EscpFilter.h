#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spoolar {

// One job as CUPS hands it to the filter of a "Spoolar ESC/P" queue.
struct EscpFilterJob
{
    std::string title;
    int copies = 1;
    std::string file = "-"; // "-": the job comes on standard input
    // The queue's paper and code table: the job's options, else the defaults of its PPD.
    std::string paper = "letter"; // as --paper: "letter", "12" or "a4"
    int codePage = 850;           // as --codepage: 437, 850 or 858
};

struct ParsedEscpFilterJob
{
    std::optional<EscpFilterJob> job;
    std::string error;
};

// The arguments after the program name, as CUPS calls every filter: job user title copies
// options [file]. ppdText is the queue's PPD (empty when there is none).
ParsedEscpFilterJob parseEscpFilterArguments(const std::vector<std::string>& args,
                                             std::string_view ppdText);

// Converts the job to PDF on standard output through the ESC/P emulation, with a drive C of its
// own under TMPDIR for the time of the job (Qt Gui is started off screen when the program has
// not started it). Returns the exit code (0: the PDF is written).
int runEscpFilter(const EscpFilterJob& job);

} // namespace spoolar
