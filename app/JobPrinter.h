#pragma once
#include <string>
#include <string_view>

namespace spoolar {

class PrinterObject;

// What became of preparing the printer of a printer job.
enum class PrinterReadiness
{
    Ready,         // the printer takes and prints the job
    Held,          // the queue is stopped: it takes the job and holds it until started again
    Refused,       // no printer takes the job now: a processing error, the job stays
    SchedulerDown, // the print scheduler is down or does not answer: not the job's fault
};

struct PrinterPreparation
{
    PrinterReadiness readiness = PrinterReadiness::Refused;
    std::string printer; // the queue that takes the job (Ready, Held)
    // UTF-8. Refused: why the job cannot be printed now, in Italian, with the scheduler's own
    // reason when it gives one. Otherwise the scheduler's own reason text, if any.
    std::string message;
};

// Prepares the printer of a printer job: selects it by name (without regard to case; a name
// that is not installed while the scheduler answers selects the default printer), sets the
// driver's default collation when more than one copy is asked for and the driver can collate,
// before the printer's device is opened (the device reads that default), and sets the copies.
PrinterPreparation prepareJobPrinter(PrinterObject& printers, std::string_view printerName,
                                     int copies, bool collate);

// The same for a single job of the command line: throws PrinterError unless the printer takes
// the job (a stopped queue does: it holds the job).
void preparePrinterForJob(PrinterObject& printers, std::string_view printerName, int copies,
                          bool collate);

// The message shown when a job's printer cannot be used.
std::string printerNotReachableMessage(std::string_view printerName);

} // namespace spoolar
