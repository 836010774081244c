#include "app/HeadlessProgram.h"

#include "app/LogDispatchView.h"
#include "app/ProgramCore.h"
#include "platform/Prompts.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace spoolar {

namespace {

// A job that fails this often in a row is moved to C:\SPOOL\ERR: nobody answers the error box.
constexpr int kHeadlessGiveUpAfter = 3;

// The headless front-end: the log is its view; the printer table is the one of the start.
class HeadlessFrontEnd : public IProgramFrontEnd
{
public:
    explicit HeadlessFrontEnd(ProgramCore& core)
        : m_core(core), m_view(core.printers(), [](ProgramEnd) {
              // Leaves the event loop once the tick in progress has returned.
              QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                        Qt::QueuedConnection);
          })
    {
    }

    IDispatchView& dispatchView() override { return m_view; }
    int giveUpAfter() const override { return kHeadlessGiveUpAfter; }
    void attach(JobDispatcher&) override {}
    std::vector<PrinterRow> printerRows() const override { return m_core.startPrinterTable(); }

private:
    ProgramCore& m_core;
    LogDispatchView m_view;
};

} // namespace

int runHeadless(const std::vector<std::string>& args)
{
    auto start = ProgramStart::claim(args);
    if (const int* exitCode = std::get_if<int>(&start))
        return *exitCode;
    LogPrompts prompts;
    ProgramCore core(std::move(std::get<ProgramStart>(start)), prompts);
    HeadlessFrontEnd frontEnd(core);
    return core.run(frontEnd);
}

} // namespace spoolar
