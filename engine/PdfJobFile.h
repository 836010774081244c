#pragma once
#include "platform/ExclusiveFile.h"

#include <hpdf.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace spoolar {

class IClock;
class IEngineProgress;
class PathMapper;

// The document information of every job PDF: creation and modification date (UTC, offset
// +00'00'), author, creator, and the job title as subject and title.
void setPdfJobInfo(HPDF_Doc doc, const IClock& clock, const std::string& title);

// Saves a finished job document as C:\SPOOL\PDF\<title>_<yyyymmdd-hhnnss>.pdf (local time) and
// names it in C:\SPOOL\Pdf.ok. The PDF is written under a hidden random temporary name, every
// write, the fsync and the close checked, and renamed, so no other program ever sees half a file.
// Returns the Windows path of the PDF; a failure (a full disk included) raises PdfError and
// leaves neither the PDF nor Pdf.ok.
// `progress` hears of every block written; `durability` says whether both files are synced
// to the disk before they count as written.
std::string savePdfJobFile(HPDF_Doc doc, const PathMapper& paths, const IClock& clock,
                           std::string_view title, IEngineProgress* progress = nullptr,
                           Durability durability = Durability::Synced);

} // namespace spoolar
