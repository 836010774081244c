#pragma once
#include <optional>
#include <string>
#include <vector>

namespace spoolar {

// Options of "spoolar --submit FILE": a job handed to the spooler through the spool folder.
struct SubmitOptions
{
    std::string dataFile;
    std::string printer = "PDF Embedded";
    int copies = 1;
    char kind = 'G';
    std::optional<std::string> title; // default: the data file's name without extension
    std::optional<std::string> cover; // the job's fax cover file
};

struct ParsedSubmit
{
    std::optional<SubmitOptions> options;
    std::string error; // Italian message when the options are wrong
};

// Parses the arguments after the program name; args[0] is "--submit".
ParsedSubmit parseSubmitOptions(const std::vector<std::string>& args);

// Writes the job into C:\SPOOL of SPOOLAR_DRIVE_C and prints the Windows path of its settings
// file. Exit code 0; 1 when a file cannot be read or the spool folder cannot be written; 2 for
// wrong options.
int runSubmit(const std::vector<std::string>& args);

} // namespace spoolar
