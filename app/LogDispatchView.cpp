/*
 * Implements the headless dispatch view by turning each view call into a log line on the given
 * stream, printing previews straight to the selected printer and handing the program end to a
 * callback. Page progress is throttled with the injected clock. The first running report only
 * starts the timer, and later ones log when the interval has passed. The closing report logs the
 * page count only if a line was already logged while the job ran.
 */
#include "app/LogDispatchView.h"

#include "engine/PagePrinting.h"
#include "platform/Log.h"
#include "platform/Spooler.h"

#include <QCoreApplication>

#include <string>

namespace spoolar {

LogDispatchView::LogDispatchView(PrinterObject& printers,
                                 std::function<void(ProgramEnd)> endRequested, std::FILE* out,
                                 const IClock* clock)
    : m_printers(printers), m_endRequested(std::move(endRequested)), m_out(out),
      m_clock(clock ? *clock : m_systemClock)
{
}

void LogDispatchView::showPageProgress(const PageProgress& progress)
{
    const auto now = m_clock.now();
    // Any phase other than Running closes the job, and the state is reset so the next job starts
    // its timer afresh.
    if (progress.phase != PageProgress::Phase::Running) {
        // A job long enough to have logged its pages ends with their number.
        if (m_progressLogged && progress.pages > 0)
            log(pageProgressText(progress));
        m_lastProgressLine.reset();
        m_progressLogged = false;
        return;
    }
    // Reports with pages at 0s, 3s and 6s log once, at 6s, and the next line is due at 11s. A
    // report with no pages yet keeps restarting the interval.
    if (!m_lastProgressLine || progress.pages == 0) {
        m_lastProgressLine = now;
        m_progressLogged = false;
        return;
    }
    if (now - *m_lastProgressLine >= kProgressInterval) {
        log(pageProgressText(progress));
        m_lastProgressLine = now;
        m_progressLogged = true;
    }
}

void LogDispatchView::log(std::string_view line)
{
    writeLogLine(m_out, line);
}

void LogDispatchView::showJobCaption(std::string_view caption)
{
    // " Stampa FATTURA - In corso... " without its framing blanks.
    const auto first = caption.find_first_not_of(' ');
    // For an all-blank or empty caption, first is npos and nothing is logged.
    const auto last = caption.find_last_not_of(' ');
    if (first != std::string_view::npos)
        log(caption.substr(first, last - first + 1));
}

void LogDispatchView::showPdfStatus(PdfStatus status)
{
    if (status != PdfStatus::None)
        log(pdfStatusText(status));
}

void LogDispatchView::processPendingMessages()
{
    QCoreApplication::processEvents();
}

PreviewAnswer LogDispatchView::showPreview(TPageList& pages, const PreviewPage& page)
{
    log("Anteprima non disponibile senza finestre: il lavoro va direttamente alla stampante " +
        page.printerName);
    // Printing goes to the printer object's current device, and the list is emptied whatever the
    // outcome.
    const bool printed = printPageList(m_printers.device(), pages);
    pages.clear();
    return printed ? PreviewAnswer::Printed : PreviewAnswer::NotPrinted;
}

void LogDispatchView::endProgram(ProgramEnd how)
{
    // endRequest() reports this value even when no callback was given.
    m_end = how;
    if (m_endRequested)
        m_endRequested(how);
}

} // namespace spoolar
