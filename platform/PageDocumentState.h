#pragma once
#include <string>
#include <string_view>

namespace spoolar {

// The order of a document made of pages, checked in one place for every target (the printer
// devices, the PDF documents): begun once, then pages and drawing, then ended once — or
// abandoned on a failure. A target keeps one of these and wraps its own steps in it, so misuse
// (a page before the document, ending it twice, drawing after it ended) fails the same way on
// every target, with std::logic_error naming the target and the step.
class PageDocumentState
{
public:
    explicit PageDocumentState(std::string owner) : m_owner(std::move(owner)) {}

    bool isOpen() const { return m_open; }

    // Runs the target's start; the document is open only when it returns (a start that throws
    // leaves none open).
    template <class Start> void begin(Start&& start)
    {
        requireClosed();
        start();
        m_open = true;
    }

    // For a start that may refuse without throwing: open only when it returns true.
    template <class Start> bool tryBegin(Start&& start)
    {
        requireClosed();
        m_open = start();
        return m_open;
    }

    // A step inside the document (a new page, drawing): throws unless a document is open.
    void require(std::string_view step) const;

    // Closes the document, then runs the target's end: an end that fails leaves the document
    // closed, so nothing is ended twice and a later abort has nothing to undo.
    template <class End> decltype(auto) end(End&& finish)
    {
        require("endDoc");
        m_open = false;
        return finish();
    }

    // Runs the target's abort when a document is open; nothing otherwise, because abandoning is
    // also what clean-up paths do after a failure, when no document may be open.
    template <class Abort> void abort(Abort&& abandon)
    {
        if (!m_open)
            return;
        m_open = false;
        abandon();
    }

private:
    void requireClosed() const;

    std::string m_owner;
    bool m_open = false;
};

} // namespace spoolar
