#pragma once
#include "app/JobPrinter.h"
#include "app/JobSettings.h"
#include "app/Settings.h"
#include "engine/FontPercent.h"
#include "engine/PrnDos.h"
#include "engine/escp/EscpInterpreter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spoolar {

struct EngineHost;

// Hears how a job goes on while the runner runs it. The calls come from inside the engine,
// between two of its steps: the listener may serve the program's pending events there, and may
// end the job by throwing JobInterrupted.
class IJobProgress
{
public:
    virtual ~IJobProgress() = default;
    // `pages` pages of the job are complete.
    virtual void pagesDone(int pages) = 0;
    // The engine goes on (between two lines, or as a page begins); called very often.
    virtual void working() = 0;
    // The finished output is being written: the job cannot be ended here, nothing is thrown.
    virtual void saving() {}
};

// Thrown by an IJobProgress to end the job in progress: the run ends without output, its
// outcome says so. Not a std::exception, so that no handler on the way takes it for an error.
struct JobInterrupted
{
};

// Where the output of a job goes.
enum class JobOutput
{
    Pdf,     // a PDF in C:\SPOOL\PDF, announced in Pdf.ok
    Printer, // the selected printer; behind a fax cover the pages are recorded, then printed
    Pages,   // recorded pages for the caller: the preview, images
};

// The printer a printer job is prepared on.
struct JobPrinterRequest
{
    std::string name; // ANSI; a name that is not installed selects the default printer
    int copies = 1;
    bool collate = false;
};

// What the program settings (spoolar.ini) give every job.
struct JobEngineSettings
{
    std::string fontName = "Courier New";
    FONTPERCENT fontPercent;                                 // [FONT]
    int pdfType = 0;                                         // [PDF] PDFType
    PrintEmulation emulation = PrintEmulation::ControlCodes; // [EMULAZIONE] Modo
    // [EMULAZIONE] <printer name>: the emulation of that printer's jobs, before Modo.
    std::vector<std::pair<std::string, PrintEmulation>> printerEmulation;

    static JobEngineSettings of(const ProgramSettings& settings);
    // The emulation of a job for the printer of that name (any case).
    PrintEmulation emulationFor(std::string_view printerName) const;
};

// One job, as the dispatch and the commands describe it. The control codes, the printer object
// and the rest of the program around the job come with the EngineHost of the runner.
struct JobDescription
{
    JobKind kind = JobKind::Graphic;
    JobOutput output = JobOutput::Pdf;
    std::filesystem::path dataFile;
    // How the data file is named in messages (the spool's Windows path); empty: dataFile.
    std::string dataName;
    std::filesystem::path coverFile; // the job's fax cover file; empty: none
    std::string title;               // ANSI
    // Printer jobs: the printer preparePrinter() selects; none: the one selected already.
    std::optional<JobPrinterRequest> printer;
    Orientation orientation = Orientation::Portrait;
    std::int32_t leftOffset = 0;
    JobEngineSettings settings;
    // ESC/P emulation: the paper and code table the printer starts with.
    escp::Options escp;
    // Pages output: where the pages are recorded (kept by the caller).
    TPageList* pages = nullptr;
    // Told of the pages as they are done; null: nobody listens.
    IJobProgress* progress = nullptr;
};

enum class JobRunStatus
{
    OutputMade,       // the PDF is written, the printer has the job, or the pages are recorded
    PrepareFailed,    // the printer cannot take the job now (see `printer` and `reason`)
    ProcessingFailed, // the job was run and failed (see `fault` and `reason`)
};

// Which step of processing failed.
enum class ProcessingFault
{
    None,
    Unreadable,  // the data file cannot be read
    NotAccepted, // the printer did not accept a text job sent as it is
    NoPdf,       // the PDF was not written
    Error,       // the engine or the printer raised an error
    Interrupted, // the progress listener ended the job (the program ends): nothing was output
};

struct JobRunOutcome
{
    JobRunStatus status = JobRunStatus::OutputMade;
    ProcessingFault fault = ProcessingFault::None;
    std::string reason;         // UTF-8, Italian: why the job failed
    PrinterPreparation printer; // how the printer answered, when run() prepared it
    std::filesystem::path pdf;  // Pdf output: the PDF written
    // A chart job whose description held no chart (the user was told): nothing was made.
    bool chartMissing = false;
    // Printer output behind a fax cover: no page was recorded, so nothing went to the printer.
    bool nothingPrinted = false;
    // The pages of the job the engine finished (not counted for text sent as it is).
    int pages = 0;

    bool made() const { return status == JobRunStatus::OutputMade; }
    bool interrupted() const { return fault == ProcessingFault::Interrupted; }
};

// Runs one job through the engine that its kind asks for: the print-stream interpreter, the
// chart job, or the text sent to the printer as it is. The one place that turns a job into
// output, for the dispatch and for every command.
class JobRunner
{
public:
    // The host is kept by reference and must outlive the runner; its printer object is the
    // one printer jobs are prepared on.
    explicit JobRunner(const EngineHost& host) : m_host(host) {}

    // Selects the job's printer with its copies and collation (the engine sets the orientation
    // of the pages). Never throws.
    PrinterPreparation preparePrinter(const JobDescription& job) const;
    // Runs a job whose printer (if any) is prepared. Never throws: an error of the engine or of
    // the printer is a processing failure with the error's text.
    JobRunOutcome process(const JobDescription& job) const;
    // The printer device a job's pages go to; null when there is none or it cannot be opened.
    IPrinterDevice* printerDevice() const;
    // Both, as a command runs a job.
    JobRunOutcome run(const JobDescription& job) const;

private:
    void runPrintStream(const EngineHost& host, const JobDescription& job, TPageList* pages,
                        JobRunOutcome& outcome) const;
    void runChart(const EngineHost& host, const JobDescription& job, TPageList* pages,
                  JobRunOutcome& outcome) const;
    std::string dataName(const JobDescription& job) const;

    const EngineHost& m_host;
};

} // namespace spoolar
