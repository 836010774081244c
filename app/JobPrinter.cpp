/*
 * Gets the job's printer ready by asking the spooler for the named queue's state, using the
 * default printer when that queue is missing, then setting collation, selecting the printer and
 * setting its copies. Each way out is a PrinterPreparation: SchedulerDown when the scheduler does
 * not answer, Refused otherwise. failedStep asks for the queue's state again after a failed step,
 * so a scheduler that went away meanwhile is not blamed on the printer. preparePrinterForJob turns
 * every result except Ready or Held into a PrinterError.
 */
#include "app/JobPrinter.h"

#include "platform/CodePage.h"
#include "platform/Spooler.h"

#include <optional>

namespace spoolar {

namespace {

std::string withReason(std::string text, const std::string& reason)
{
    // An empty reason adds nothing; reason "paused" gives "... non accetta lavori (paused)".
    if (!reason.empty())
        text += " (" + reason + ")";
    return text;
}

PrinterPreparation schedulerDown(const std::string& reason)
{
    // No queue was chosen, so the printer name stays empty.
    return {PrinterReadiness::SchedulerDown, {}, reason};
}

PrinterPreparation refused(const std::string& printer, std::string message)
{
    return {PrinterReadiness::Refused, printer, std::move(message)};
}

// A step failed after the scheduler had answered: it went away meanwhile, or the printer
// itself refused.
PrinterPreparation failedStep(ISpooler& spooler, const std::string& printer,
                              const std::string& message)
{
    // Asked again because the earlier answer may be stale by now.
    const QueueStatus now = spooler.queueStatus(printer);
    if (now.state == QueueState::Unreachable)
        return schedulerDown(now.reason);
    return refused(printer, message);
}

} // namespace

PrinterPreparation prepareJobPrinter(PrinterObject& printers, std::string_view printerName,
                                     int copies, bool collate)
{
    ISpooler& spooler = printers.spooler();
    const std::string requested = ansiToUtf8(printerName);
    // The spooler gets the ANSI name; the UTF-8 copy is only for messages.
    QueueStatus queue = spooler.queueStatus(printerName);
    if (queue.state == QueueState::Missing) {
        // Not installed: the default printer takes the job.
        const std::optional<std::string> fallback = spooler.defaultPrinter();
        if (!fallback)
            return failedStep(spooler, std::string(printerName),
                              "La stampante " + requested +
                                  " non risulta installata e non c'è una stampante predefinita.");
        // From here on the queue describes the default printer, so its name is the one selected
        // below.
        queue = spooler.queueStatus(*fallback);
        // No second look at the scheduler here: it has just answered.
        if (queue.state == QueueState::Missing)
            return refused(*fallback, "La stampante predefinita " + ansiToUtf8(*fallback) +
                                          " non risulta installata.");
    }
    switch (queue.state) {
    case QueueState::Unreachable:
        return schedulerDown(queue.reason);
    case QueueState::Refusing:
        return refused(queue.name, withReason("La stampante " + queue.name + " non accetta lavori",
                                              queue.reason));
    case QueueState::Missing: // handled above
    case QueueState::Ready:
    case QueueState::Stopped:
        break;
    }

    // Only for more than one copy on a driver that can collate, and before refresh() so the device
    // opened afterwards reads the new default.
    if (copies > 1 && spooler.supportsCollate(queue.name) &&
        !spooler.setDefaultCollate(queue.name, collate))
        return failedStep(spooler, queue.name,
                          "La stampante " + queue.name + " non accetta la fascicolazione.");
    try {
        // A PrinterError from any of these three calls becomes a failed step.
        printers.refresh();
        printers.selectByName(queue.name);
        printers.device().setCopies(copies);
    } catch (const PrinterError& e) {
        return failedStep(spooler, queue.name, e.what());
    }
    // A Stopped queue gives Held. The name reported is the one the printer object selected.
    return {queue.state == QueueState::Stopped ? PrinterReadiness::Held : PrinterReadiness::Ready,
            printers.currentName(), queue.reason};
}

void preparePrinterForJob(PrinterObject& printers, std::string_view printerName, int copies,
                          bool collate)
{
    const PrinterPreparation prepared = prepareJobPrinter(printers, printerName, copies, collate);
    // Held counts as success: the stopped queue keeps the job.
    if (prepared.readiness != PrinterReadiness::Ready &&
        prepared.readiness != PrinterReadiness::Held)
        throw PrinterError(prepared.message);
}

std::string printerNotReachableMessage(std::string_view printerName)
{
    return "La stampante " + std::string(printerName) +
           " non risulta installata\no non e' raggiungibile!";
}

} // namespace spoolar
