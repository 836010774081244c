/*
 * The two order checks behind PageDocumentState's templates throw std::logic_error, prefixed with
 * the owner's name, when a step finds no document open or a begin finds one already open.
 */
#include "platform/PageDocumentState.h"

#include <stdexcept>

namespace spoolar {

void PageDocumentState::require(std::string_view step) const
{
    if (!m_open)
        throw std::logic_error(m_owner + ": " + std::string(step) + " without beginDoc");
}

void PageDocumentState::requireClosed() const
{
    if (m_open)
        throw std::logic_error(m_owner + ": beginDoc while a document is open");
}

} // namespace spoolar
