#pragma once
#include "platform/PrinterDevice.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace spoolar {

// What the Windows spooler tells of a printer at level 2.
struct PrinterInfo
{
    std::string name;
    std::string comment; // the user name the producing programs know the printer by
    std::string driver;  // "Generic / Text Only" for a raw queue
    std::string port;
};

// What a printer's queue does with a job handed to it now.
enum class QueueState
{
    Ready,       // accepts jobs and prints them
    Stopped,     // accepts jobs and holds them until the queue is started again
    Refusing,    // does not accept jobs
    Missing,     // no printer of that name (the scheduler answered)
    Unreachable, // the scheduler is down or does not answer
};

struct QueueStatus
{
    QueueState state = QueueState::Unreachable;
    std::string name;   // the printer's own spelling of its name, when it exists
    std::string reason; // the scheduler's own reason text (UTF-8), when it gives one
};

// A document of raw bytes on its way to a printer, sent as they are.
class IRawDocument
{
public:
    virtual ~IRawDocument() = default;
    virtual bool write(std::string_view bytes) = 0;
    // Closes the document; true when the spooler accepted it.
    virtual bool finish() = 0;
    virtual void abort() = 0;
};

// The printer spooler of the host: the installed printers, their settings, raw documents.
class ISpooler
{
public:
    virtual ~ISpooler() = default;

    // The installed printers in the spooler's order; refreshed on every call.
    virtual std::vector<std::string> printerNames() = 0;
    // The default printer; nothing when there is none.
    virtual std::optional<std::string> defaultPrinter() = 0;
    // Level-2 information; nothing when the printer cannot be opened.
    virtual std::optional<PrinterInfo> printerInfo(std::string_view name) = 0;
    // Replaces the comment (empty clears it). False when the spooler refuses, e.g. the user
    // may not administer printers.
    virtual bool setComment(std::string_view name, std::string_view comment) = 0;
    // Whether the driver supports collation, and its default.
    virtual bool supportsCollate(std::string_view name) = 0;
    virtual bool setDefaultCollate(std::string_view name, bool collate) = 0;
    // Starts a raw document; null when the printer cannot be opened.
    virtual std::unique_ptr<IRawDocument> startRawDocument(std::string_view name,
                                                           std::string_view title) = 0;
    // Whether the printer takes and prints jobs now: it accepts jobs and is not stopped.
    virtual bool readyForJobs(std::string_view name) = 0;
    // A device for printing pages on the named printer; null when it cannot be opened.
    virtual std::unique_ptr<IPrinterDevice> openDevice(std::string_view name) = 0;
    // The state of the printer's queue, telling a missing printer from a scheduler that does
    // not answer. A spooler that cannot tell only knows ready and refusing.
    virtual QueueStatus queueStatus(std::string_view name)
    {
        return {
            readyForJobs(name) ? QueueState::Ready : QueueState::Refusing, std::string(name), {}};
    }
};

// The program-wide printer object: the printer list, the selected printer (index -1 is the
// default printer) and the device that prints on it.
class PrinterObject
{
public:
    explicit PrinterObject(ISpooler& spooler);

    ISpooler& spooler() { return m_spooler; }
    // Reads the printer list again.
    const std::vector<std::string>& refresh();
    const std::vector<std::string>& printers() const { return m_printers; }
    int printerIndex() const { return m_index; }
    // Selects printer i (-1: the default printer); throws PrinterError when it cannot be opened.
    void setPrinterIndex(int index);
    // Selects the printer whose name equals the given one without regard to case; an unknown
    // name selects the default printer. Throws PrinterError when there is no printer at all.
    void selectByName(std::string_view name);
    // selectByName for a job: also fails (PrinterError) when the printer is stopped or
    // refuses jobs, so that a job is not handed to a printer that cannot print it.
    void selectForJob(std::string_view name);
    // The selected printer's name, and its device.
    std::string currentName() const;
    IPrinterDevice& device();

private:
    ISpooler& m_spooler;
    std::vector<std::string> m_printers;
    int m_index = -1;
    std::string m_currentName;
    std::unique_ptr<IPrinterDevice> m_device;
};

// A driver of the generic text-only kind: its jobs go to the printer raw, and the printer list
// marks it "T". That is a driver name beginning with "Generic" that holds " / " (the Windows
// generic text driver "Generic / Text Only", which raw CUPS queues are reported as) or
// "Text-Only" (CUPS's own "Generic Text-Only Printer"), without regard to case.
bool isTextOnlyDriver(std::string_view driver);

// Errors of printers: no printer, a printer that cannot be opened, printing that failed.
class PrinterError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace spoolar
