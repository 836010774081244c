#pragma once
#include <optional>
#include <string>
#include <vector>

namespace spoolar {

// Walks the arguments of one command line, an option at a time, taking each option's value from
// the argument after it. A missing or out-of-range value is written as an Italian message into
// the error text the caller gave, and the caller stops there.
class CommandArguments
{
public:
    CommandArguments(const std::vector<std::string>& args, std::string& error)
        : m_args(args), m_error(error)
    {
    }

    bool atEnd() const { return m_at >= m_args.size(); }
    const std::string& current() const { return m_args[m_at]; }
    void next() { ++m_at; }

    // The value of `option`, the current argument; nothing when the command line ends there.
    std::optional<std::string> value(const std::string& option);
    // The value of `option` as a whole number within [low, high].
    std::optional<int> number(const std::string& option, int low, int high);

private:
    const std::vector<std::string>& m_args;
    std::string& m_error;
    std::size_t m_at = 0;
};

} // namespace spoolar
