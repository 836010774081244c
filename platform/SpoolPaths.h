#pragma once
#include <string>
#include <string_view>

// The fixed Windows paths and file names of the spool protocol, shared with the producing
// programs: they stay Windows paths here and reach the host through PathMapper::toHost. Names
// are compared without regard to case, so the case given here is the one new files get.
namespace spoolar::spool {

inline constexpr std::string_view kFolder = "C:\\SPOOL";
inline constexpr std::string_view kTmpFolder = "C:\\SPOOL\\TMP";   // requests, journal, lock
inline constexpr std::string_view kPdfFolder = "C:\\SPOOL\\PDF";   // the PDFs of the jobs
inline constexpr std::string_view kErrorFolder = "C:\\SPOOL\\ERR"; // jobs that could not run
inline constexpr std::string_view kPdfReadyFile = "C:\\SPOOL\\Pdf.ok";
inline constexpr std::string_view kPrinterListFile = "C:\\SPOOL\\PRINTERS.LST";
inline constexpr std::string_view kBoxMapFile = "C:\\SPOOL\\DebugMappa.txt";

// What the spooler keeps for itself in the TMP folder.
inline constexpr std::string_view kFinishedJournal = "C:\\SPOOL\\TMP\\finished";
inline constexpr std::string_view kStartedJournal = "C:\\SPOOL\\TMP\\started";
inline constexpr std::string_view kRemoteClientIdFile = "C:\\SPOOL\\TMP\\.spoolar-remote-id";

// The fax program's folder and the line handed to it.
inline constexpr std::string_view kFaxFolder = "C:\\KERVANIS\\TMPFILES";
inline constexpr std::string_view kFaxHandOffFile = "C:\\KERVANIS\\TMPFILES\\SEND2FAX.DEL";

// The two job schemes: SPLOKnn.nnn settings (SPOOLnn.nnn data, SPLFCnn.nnn cover) and
// SPO<id>.TMP settings (SPL<id>.TMP data, SPC<id>.TMP cover).
inline constexpr std::string_view kSplokPattern = "SPLOK??.???";
inline constexpr std::string_view kSpoPattern = "SPO*.TMP";
inline constexpr std::string_view kSplPattern = "SPL*.TMP";
inline constexpr std::string_view kSpcPattern = "SPC*.TMP";

// "C:\SPOOL\<name>".
inline std::string inFolder(std::string_view name)
{
    std::string path(kFolder);
    path += '\\';
    path += name;
    return path;
}

} // namespace spoolar::spool
