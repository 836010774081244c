#pragma once
#include <functional>
#include <utility>

namespace spoolar {

// Abandons a begun document when the scope that began it is left without ending it — by an
// exception or an early return — so no printer or PDF document is ever left half open.
//
//     DocumentGuard document = DocumentGuard::begin(printer);
//     … pages …
//     printer.endDoc();
//     document.dismiss();
class DocumentGuard
{
public:
    DocumentGuard() = default;
    // Guards a document begun elsewhere: `abandon` runs unless dismissed. It must not throw.
    explicit DocumentGuard(std::function<void()> abandon) : m_abandon(std::move(abandon)) {}
    ~DocumentGuard() { abandon(); }

    DocumentGuard(DocumentGuard&& other) noexcept : m_abandon(std::exchange(other.m_abandon, {})) {}
    DocumentGuard& operator=(DocumentGuard&& other) noexcept
    {
        if (this != &other) {
            abandon();
            m_abandon = std::exchange(other.m_abandon, {});
        }
        return *this;
    }
    DocumentGuard(const DocumentGuard&) = delete;
    DocumentGuard& operator=(const DocumentGuard&) = delete;

    // Begins the document (beginDoc) and guards it with its abortDoc.
    template <class Document> static DocumentGuard begin(Document& document)
    {
        document.beginDoc();
        return DocumentGuard([&document] { document.abortDoc(); });
    }

    bool active() const { return static_cast<bool>(m_abandon); }

    // The document was ended: nothing is left to abandon.
    void dismiss() { m_abandon = nullptr; }

    // Abandons the document now (once).
    void abandon()
    {
        if (auto abandonNow = std::exchange(m_abandon, {}))
            abandonNow();
    }

private:
    std::function<void()> m_abandon;
};

} // namespace spoolar
