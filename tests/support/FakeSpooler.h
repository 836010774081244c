#pragma once
// A print spooler of the test's own, for the printer paths of the dispatch without root and
// without cupsd: printers whose queue is ready, stopped or rejecting, a scheduler that can be
// down, collation defaults that devices read when they are opened (as CUPS devices do), and a
// record of every document a printer accepted - pages drawn on a device or raw bytes.
//
//     FakeSpooler spooler;
//     spooler.add("Laser");
//     spooler.defaultName = "Laser";
//     spooler.setState("Laser", FakeSpooler::State::Rejecting);
//     spooler.down = true;        // every call fails as with no scheduler
#include "platform/AsciiCase.h"
#include "platform/PrinterDevice.h"
#include "platform/Spooler.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace spoolar::test {

class FakeSpooler : public ISpooler
{
public:
    enum class State
    {
        Ready,
        Stopped,
        Rejecting,
    };

    struct Printer
    {
        std::string name;
        State state = State::Ready;
        std::string driver = "Generic PDF Printer";
        std::string comment;
        bool canCollate = false;
        bool collateDefault = true;
    };

    // What a printer accepted: a document of pages, or raw bytes.
    struct Accepted
    {
        std::string printer;
        std::string title;
        std::size_t pages = 0; // pages drawn (a raw document has none)
        std::string raw;       // the bytes of a raw document
        int copies = 1;
        bool collated = true;
        Orientation orientation = Orientation::Portrait;
        bool held = false; // the queue was stopped: it keeps the job until started again
    };

    // The scheduler is down: every call fails, as when nobody answers.
    bool down = false;
    std::optional<std::string> defaultName;
    std::vector<Accepted> accepted;
    // Called when a device begins a document (to bring a fault in while a job runs).
    std::function<void()> onBeginDoc;

    Printer& add(const std::string& name, State state = State::Ready)
    {
        Printer& printer = m_printers.emplace_back();
        printer.name = name;
        printer.state = state;
        return printer;
    }
    void setState(const std::string& name, State state) { find(name)->state = state; }
    Printer* find(std::string_view name)
    {
        for (Printer& p : m_printers) {
            if (equalsNoCase(p.name, name))
                return &p;
        }
        return nullptr;
    }
    std::vector<Accepted> acceptedBy(const std::string& printer) const
    {
        std::vector<Accepted> found;
        std::copy_if(accepted.begin(), accepted.end(), std::back_inserter(found),
                     [&](const Accepted& a) { return a.printer == printer; });
        return found;
    }

    std::vector<std::string> printerNames() override
    {
        std::vector<std::string> names;
        if (!down) {
            for (const Printer& p : m_printers)
                names.push_back(p.name);
        }
        return names;
    }
    std::optional<std::string> defaultPrinter() override
    {
        return down ? std::nullopt : defaultName;
    }
    std::optional<PrinterInfo> printerInfo(std::string_view name) override
    {
        const Printer* p = down ? nullptr : find(name);
        if (!p)
            return std::nullopt;
        return PrinterInfo{p->name, p->comment, p->driver, "file:///dev/null"};
    }
    bool setComment(std::string_view name, std::string_view comment) override
    {
        Printer* p = down ? nullptr : find(name);
        if (p)
            p->comment = comment;
        return p != nullptr;
    }
    bool supportsCollate(std::string_view name) override
    {
        const Printer* p = down ? nullptr : find(name);
        return p && p->canCollate;
    }
    bool setDefaultCollate(std::string_view name, bool collate) override
    {
        Printer* p = down ? nullptr : find(name);
        if (p)
            p->collateDefault = collate;
        return p != nullptr;
    }
    bool readyForJobs(std::string_view name) override
    {
        return queueStatus(name).state == QueueState::Ready;
    }
    QueueStatus queueStatus(std::string_view name) override
    {
        if (down)
            return {QueueState::Unreachable, {}, "Connection refused"};
        const Printer* p = find(name);
        if (!p)
            return {QueueState::Missing, {}, "The printer or class does not exist."};
        switch (p->state) {
        case State::Ready:
            return {QueueState::Ready, p->name, {}};
        case State::Stopped:
            return {QueueState::Stopped, p->name, "Paused"};
        case State::Rejecting:
            return {QueueState::Refusing, p->name, "Rejecting Jobs"};
        }
        return {};
    }
    std::unique_ptr<IRawDocument> startRawDocument(std::string_view name,
                                                   std::string_view title) override
    {
        const Printer* p = takes(name);
        if (!p)
            return nullptr;
        return std::make_unique<RawDocument>(*this, p->name, std::string(title),
                                             p->state == State::Stopped);
    }
    std::unique_ptr<IPrinterDevice> openDevice(std::string_view name) override
    {
        const Printer* p = down ? nullptr : find(name);
        if (!p)
            return nullptr;
        return std::make_unique<Device>(*this, p->name, p->collateDefault);
    }

private:
    // The printer when it takes a job now (a stopped queue does: it holds the job).
    const Printer* takes(std::string_view name)
    {
        const Printer* p = down ? nullptr : find(name);
        return p && p->state != State::Rejecting ? p : nullptr;
    }

    class RawDocument : public IRawDocument
    {
    public:
        RawDocument(FakeSpooler& spooler, std::string printer, std::string title, bool held)
            : m_spooler(spooler), m_printer(std::move(printer)), m_title(std::move(title)),
              m_held(held)
        {
        }
        bool write(std::string_view bytes) override
        {
            if (m_spooler.down)
                return false;
            m_bytes += bytes;
            return true;
        }
        bool finish() override
        {
            if (m_spooler.down)
                return false;
            Accepted a;
            a.printer = m_printer;
            a.title = m_title;
            a.raw = m_bytes;
            a.held = m_held;
            m_spooler.accepted.push_back(std::move(a));
            return true;
        }
        void abort() override {}

    private:
        FakeSpooler& m_spooler;
        std::string m_printer;
        std::string m_title;
        bool m_held;
        std::string m_bytes;
    };

    // A printer device that hands its finished document to the spooler, which accepts it only
    // while the scheduler is up and the queue takes jobs.
    class Device : public VirtualPrinter
    {
    public:
        Device(FakeSpooler& spooler, std::string name, bool collated)
            : VirtualPrinter(name), m_spooler(spooler), m_collated(collated)
        {
        }
        void beginDoc() override
        {
            if (!m_spooler.takes(name()))
                throw PrinterError("La stampante " + name() + " non accetta stampe");
            VirtualPrinter::beginDoc();
            if (m_spooler.onBeginDoc)
                m_spooler.onBeginDoc();
        }
        void endDoc() override
        {
            VirtualPrinter::endDoc();
            const Printer* p = m_spooler.takes(name());
            if (!p)
                throw PrinterError("La stampante " + name() + " non ha accettato la stampa");
            Accepted a;
            a.printer = name();
            a.title = title();
            a.pages = documents().back().pages.size();
            a.copies = copies();
            a.collated = m_collated;
            a.orientation = orientation();
            a.held = p->state == State::Stopped;
            m_spooler.accepted.push_back(std::move(a));
        }

    private:
        FakeSpooler& m_spooler;
        bool m_collated;
    };

    // A deque keeps references to printers stable while more are added.
    std::deque<Printer> m_printers;
};

} // namespace spoolar::test
