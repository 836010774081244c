/*
 * Takes each option's value from the next argument and moves the cursor past it; a missing or
 * malformed value leaves an Italian message in the caller's error text.
 */
#include "app/CommandArguments.h"

#include <charconv>

namespace spoolar {

std::optional<std::string> CommandArguments::value(const std::string& option)
{
    if (m_at + 1 >= m_args.size()) {
        m_error = "manca il valore dell'opzione " + option;
        return std::nullopt;
    }
    return m_args[++m_at];
}

std::optional<int> CommandArguments::number(const std::string& option, int low, int high)
{
    const auto text = value(option);
    if (!text)
        return std::nullopt;
    int n = 0;
    const char* end = text->data() + text->size();
    // The whole text must be consumed, so "12x" is refused, as is any number outside [low, high].
    const auto [stop, ec] = std::from_chars(text->data(), end, n);
    if (ec != std::errc() || stop != end || n < low || n > high) {
        m_error = "valore non valido per " + option + ": " + *text;
        return std::nullopt;
    }
    return n;
}

} // namespace spoolar
