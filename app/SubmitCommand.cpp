/*
 * Turns the arguments of the submit command into checked options, reads the data file and any
 * cover file whole, and passes them with a settings record to SpoolJobWriter, printing the Windows
 * path of the settings file it placed. Options are checked before any file is read, and both files
 * are read before anything is written, so a wrong option or an unreadable file leaves the spool
 * folder untouched.
 */
#include "app/SubmitCommand.h"

#include "app/CommandArguments.h"
#include "app/SpoolJobWriter.h"
#include "platform/CodePage.h"
#include "platform/WinPath.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace spoolar {

namespace {

std::optional<std::string> readWhole(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return bytes.str();
}

bool hasLineBreakOrControl(const std::string& text)
{
    for (const char c : text) {
        // Only bytes below 0x20 count, which covers CR, LF and tab; the bytes of UTF-8 sequences
        // are 0x80 or above and pass.
        if (static_cast<unsigned char>(c) < 0x20)
            return true;
    }
    return false;
}

} // namespace

ParsedSubmit parseSubmitOptions(const std::vector<std::string>& args)
{
    ParsedSubmit result;
    SubmitOptions o;
    CommandArguments in(args, result.error);
    // The loop starts at args[0], so "--submit" itself is parsed as an option whose value is the
    // data file; an option given twice keeps its last value.
    for (; !in.atEnd(); in.next()) {
        const std::string& a = in.current();
        std::optional<std::string> v;
        if (a != "--submit" && a != "--printer" && a != "--copies" && a != "--kind" &&
            a != "--title" && a != "--cover") {
            result.error = "opzione sconosciuta: " + a;
            return result;
        }
        if (!(v = in.value(a)))
            return result;
        if (a == "--submit") {
            o.dataFile = *v;
        } else if (a == "--printer") {
            // The length is checked in ANSI bytes, the unit of the 59 printer columns of the
            // settings line.
            if (v->empty() || utf8ToAnsi(*v).size() > 59 || hasLineBreakOrControl(*v)) {
                result.error = "nome della stampante non valido (da 1 a 59 caratteri): " + *v;
                return result;
            }
            o.printer = *v;
        } else if (a == "--copies") {
            // A single digit, because the settings line gives the copies one column, written as
            // '0' plus the count.
            if (v->size() != 1 || (*v)[0] < '1' || (*v)[0] > '9') {
                result.error = "valore non valido per --copies (da 1 a 9): " + *v;
                return result;
            }
            o.copies = (*v)[0] - '0';
        } else if (a == "--kind") {
            if (v->size() != 1 || std::string_view("GTCXF").find((*v)[0]) == std::string::npos) {
                result.error = "tipo di lavoro non valido (G, T, C, X o F): " + *v;
                return result;
            }
            o.kind = (*v)[0];
        } else if (a == "--title") {
            if (hasLineBreakOrControl(*v)) {
                result.error = "titolo non valido: " + *v;
                return result;
            }
            o.title = *v;
        } else {
            o.cover = *v;
        }
    }
    // An empty value for --submit, or no --submit at all, ends here.
    if (o.dataFile.empty()) {
        result.error = "manca il file del lavoro";
        return result;
    }
    result.options = o;
    return result;
}

int runSubmit(const std::vector<std::string>& args)
{
    const ParsedSubmit parsed = parseSubmitOptions(args);
    if (!parsed.options) {
        std::fprintf(stderr, "spoolar: %s\n", parsed.error.c_str());
        return 2;
    }
    const SubmitOptions& o = *parsed.options;
    const auto data = readWhole(o.dataFile);
    if (!data) {
        std::fprintf(stderr, "spoolar: impossibile leggere il file di lavoro %s\n",
                     o.dataFile.c_str());
        return 1;
    }
    std::optional<std::string> cover;
    if (o.cover) {
        cover = readWhole(*o.cover);
        if (!cover) {
            std::fprintf(stderr, "spoolar: impossibile leggere il file di copertina fax %s\n",
                         o.cover->c_str());
            return 1;
        }
    }

    SubmittedJob job;
    // Without --title the data file's stem becomes the title, so /tmp/fattura.prn gives fattura;
    // settingsLineOf keeps only its first 8 ANSI bytes, and the orientation stays at the default
    // P.
    job.title = utf8ToAnsi(o.title.value_or(std::filesystem::path(o.dataFile).stem().string()));
    job.printer = utf8ToAnsi(o.printer);
    job.copies = o.copies;
    job.kind = o.kind;

    const PathMapper paths = PathMapper::fromEnvironment();
    const WrittenJob written = SpoolJobWriter(paths).write(job, *data, cover);
    if (!written.ok()) {
        std::fprintf(stderr, "spoolar: %s\n", written.error.c_str());
        return 1;
    }
    std::printf("%s\n", written.settingsPath.c_str());
    return 0;
}

} // namespace spoolar
