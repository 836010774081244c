#include "engine/PdfJobFile.h"

#include "engine/EngineHost.h"
#include "engine/PdfError.h"
#include "engine/PdfFileName.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/ExclusiveFile.h"
#include "platform/SpoolPaths.h"
#include "platform/WinPath.h"
#include "platform/WriteFileAtomically.h"

#include <hpdf_doc.h>
#include <hpdf_streams.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <system_error>

namespace spoolar {

namespace {
HPDF_Date dateOf(const std::tm& t)
{
    HPDF_Date d{};
    d.year = t.tm_year + 1900;
    d.month = t.tm_mon + 1;
    d.day = t.tm_mday;
    d.hour = t.tm_hour;
    d.minutes = t.tm_min;
    d.seconds = t.tm_sec;
    d.ind = '+';
    d.off_hour = 0;
    d.off_minutes = 0;
    return d;
}

// Gathers what libharu writes while saving into blocks of 64 KB and writes them through `out`,
// so the document goes to the file as it is written, never held whole in memory.
class SaveWriter
{
public:
    SaveWriter(ExclusiveFile& out, IEngineProgress* progress) : m_out(out), m_progress(progress)
    {
        m_buffer.reserve(kBlock);
    }

    static HPDF_STATUS write(HPDF_Stream stream, const HPDF_BYTE* bytes, HPDF_UINT size)
    {
        auto* self = static_cast<SaveWriter*>(stream->attr);
        self->m_buffer.append(reinterpret_cast<const char*>(bytes), size);
        if (self->m_buffer.size() >= kBlock) {
            if (!self->flush())
                return HPDF_SetError(stream->error, HPDF_FILE_IO_ERROR,
                                     static_cast<HPDF_STATUS>(self->m_out.writeError()));
            // Nothing may be thrown through libharu.
            try {
                if (self->m_progress)
                    self->m_progress->saving();
            } catch (...) {
            }
        }
        return HPDF_OK;
    }

    bool flush()
    {
        const bool written = m_buffer.empty() || m_out.write(m_buffer);
        m_buffer.clear();
        return written;
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;
    ExclusiveFile& m_out;
    IEngineProgress* m_progress;
    std::string m_buffer;
};

// Saves the document through `out`. The save goes through the document's error handler
// (PdfError); a failed write ends it with HPDF_FILE_IO_ERROR and the write's errno.
void writeSavedDocument(HPDF_Doc doc, ExclusiveFile& out, IEngineProgress* progress)
{
    SaveWriter writer(out, progress);
    // libharu saves into the document's stream when one is set: ours writes to the file.
    HPDF_Stream stream = HPDF_CallbackWriter_New(doc->mmgr, &SaveWriter::write, &writer);
    if (!stream)
        throw PdfError(HPDF_FAILD_TO_ALLOC_MEM, 0);
    struct StreamRelease
    {
        HPDF_Doc doc;
        ~StreamRelease()
        {
            HPDF_Stream_Free(doc->stream);
            doc->stream = nullptr;
        }
    };
    if (doc->stream)
        HPDF_Stream_Free(doc->stream);
    doc->stream = stream;
    const StreamRelease release{doc};
    const HPDF_STATUS status = HPDF_SaveToStream(doc);
    if (status != HPDF_OK)
        throw PdfError(status, static_cast<HPDF_STATUS>(HPDF_GetErrorDetail(doc)));
    if (!writer.flush())
        throw PdfError(HPDF_FILE_IO_ERROR, static_cast<HPDF_STATUS>(out.writeError()));
}

// The characters of a CP1252 text that an Info string can carry: C0 controls and the five
// codes CP1252 leaves undefined have no Unicode value and are dropped.
std::string infoCharacters(std::string_view cp1252)
{
    std::string out;
    for (const char c : cp1252) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F ||
            byte == 0x90 || byte == 0x9D)
            continue;
        out += c;
    }
    return out;
}

// An Info text in CP1252: the string carries libharu's CP1252 encoder, so it is written as
// UTF-16BE with a byte-order mark ("€", "’", "Š", "™" stay themselves in every reader), and
// the XMP packet decodes it through the same encoder.
void setInfoText(HPDF_Doc doc, HPDF_InfoType field, std::string_view cp1252)
{
    const HPDF_Encoder previous = doc->cur_encoder;
    doc->cur_encoder = HPDF_GetEncoder(doc, "CP1252");
    HPDF_SetInfoAttr(doc, field, infoCharacters(cp1252).c_str());
    doc->cur_encoder = previous;
}

} // namespace

void setPdfJobInfo(HPDF_Doc doc, const IClock& clock, const std::string& title)
{
    const std::time_t now = std::chrono::system_clock::to_time_t(clock.now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    const HPDF_Date date = dateOf(utc);
    HPDF_SetInfoDateAttr(doc, HPDF_INFO_CREATION_DATE, date);
    HPDF_SetInfoDateAttr(doc, HPDF_INFO_MOD_DATE, date);
    HPDF_SetInfoAttr(doc, HPDF_INFO_AUTHOR, "Tobrin 365");
    HPDF_SetInfoAttr(doc, HPDF_INFO_CREATOR, "Spoolar by Qvor");
    setInfoText(doc, HPDF_INFO_SUBJECT, title);
    setInfoText(doc, HPDF_INFO_TITLE, title);
}

std::string savePdfJobFile(HPDF_Doc doc, const PathMapper& paths, const IClock& clock,
                           std::string_view title, IEngineProgress* progress, Durability durability)
{
    const std::time_t now = std::chrono::system_clock::to_time_t(clock.now());
    std::tm local{};
    localtime_r(&now, &local);
    const std::string windowsPath = pdfWindowsPath(title, local);
    const std::filesystem::path target = paths.toHost(ansiToUtf8(windowsPath));

    // Written under a fresh hidden name, every write, the fsync and the close checked, and
    // renamed into place only when complete: a full disk leaves no part of the file behind.
    std::optional<ExclusiveFile> out = ExclusiveFile::create(target);
    if (!out)
        throw PdfError(HPDF_FILE_OPEN_ERROR, static_cast<HPDF_STATUS>(errno ? errno : EIO));
    writeSavedDocument(doc, *out, progress);
    if (const int error = out->commit(durability); error != 0)
        throw PdfError(HPDF_FILE_IO_ERROR, static_cast<HPDF_STATUS>(error));

    // Pdf.ok names the finished file (Windows path, no line break). Without it the job is not
    // finished: the PDF goes again, so that taking the job again does not make a second one.
    if (const int error = writeFileAtomically(paths.toHost(spool::kPdfReadyFile), windowsPath,
                                              FileAccess::AsReplaced, durability);
        error != 0) {
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        throw PdfError(HPDF_FILE_IO_ERROR, static_cast<HPDF_STATUS>(error));
    }
    return windowsPath;
}

} // namespace spoolar
