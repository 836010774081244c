// PDF output: the libharu document of a job, its metadata, PDF/A, file name and Pdf.ok.
#include "engine/PrnDos.h"
#include "platform/WriteFileAtomically.h"

namespace spoolar {

bool TPrnDos::StartPdfJob()
{
    m_pdfMasks.clear();
    if (!m_pdf.beginDoc(pdfTypeOfItem(m_iPdfType))) {
        m_bPdfFailed = true;
        return false;
    }
    m_pdf.fonts().LoadFamily(m_pdf.doc(), m_asFontName);
    m_pdf.setJobInfo(m_asTitle);
    NewPage();
    return true;
}

void TPrnDos::SavePdfJob()
{
    if (m_pdfPage)
        m_pdfState.endText(m_pdfPage);
    m_pdfPage = nullptr;
    m_pdfFont = nullptr;
    m_pdfMasks.clear();
    m_asPdfPath = m_pdf.endDoc(m_asTitle);
}

void TPrnDos::WriteSpoolFileAtomically(const std::filesystem::path& file, std::string_view content)
{
    writeFileAtomically(file, content);
}

} // namespace spoolar
