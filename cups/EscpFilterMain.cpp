// spoolar-escp-filter: the CUPS filter of a "Spoolar ESC/P" queue. CUPS runs it as
//     spoolar-escp-filter job user title copies options [file]
// with the job's raw Epson ESC/P bytes in the file or on standard input; it writes the job as a
// PDF on standard output, and its messages on standard error with the prefixes CUPS reads.
#include "app/EscpFilter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string ppd;
    if (const char* path = std::getenv("PPD")) {
        std::ifstream in(path, std::ios::binary);
        ppd.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto parsed = spoolar::parseEscpFilterArguments(args, ppd);
    if (!parsed.job) {
        std::fprintf(stderr, "ERROR: %s\n", parsed.error.c_str());
        return 1;
    }
    std::fprintf(stderr, "INFO: Spoolar ESC/P: conversione in PDF\n");
    const int status = spoolar::runEscpFilter(*parsed.job);
    if (status != 0)
        std::fprintf(stderr, "ERROR: Spoolar ESC/P: il lavoro non è stato convertito in PDF\n");
    return status;
}
