/*
 * Builds the Windows path of a job PDF from its title and a time stamp, turning characters Windows
 * forbids in file names, and control characters, into underscores.
 */
#include "engine/PdfFileName.h"
#include "platform/SpoolPaths.h"

#include <cstdio>

namespace spoolar {

std::string sanitizeFileNamePart(std::string_view name)
{
    std::string out(name);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            c = '_';
            break;
        default:
            // Bytes from 0x80 up pass unchanged, so CP1252 letters keep their place.
            if (u < 0x20 || u == 0x7F)
                c = '_';
        }
    }
    return out;
}

std::string pdfWindowsPath(std::string_view title, const std::tm& t)
{
    char stamp[32];
    // std::tm counts years from 1900 and months from 0, so a tm_mon of 0 prints as 01.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return std::string(spool::kPdfFolder) + "\\" + sanitizeFileNamePart(title) + "_" + stamp +
           ".pdf";
}

} // namespace spoolar
