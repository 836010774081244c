/*
 * Loads the control sequences of PRNCONTR.COD into 34 fixed positions and finds which one stands
 * at a place in a line. The centring position is matched on its prefix alone and takes one
 * parameter byte from the line.
 */
#include "engine/ControlCodes.h"

#include "platform/WinPath.h"

#include <fstream>
#include <iterator>

namespace spoolar {

ControlCodes ControlCodes::fromFile(const std::filesystem::path& file)
{
    ControlCodes codes;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return codes;
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    std::size_t start = 0;
    // Stops after 34 lines or at the end of the content; a final line break leaves start at the
    // content's size, so no empty extra entry is read.
    for (int index = 0; index < kCount && start < content.size(); ++index) {
        std::size_t end = content.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = content.size();
        std::string line = content.substr(start, end - start);
        // Drops the CR of a CR LF break; an empty line gives an empty entry, which matchAt skips.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        codes.setEntry(index, std::move(line));
        if (last)
            break;
        start = end + 1;
    }
    return codes;
}

ControlCodes ControlCodes::fromSearchPath()
{
    if (auto file = findOnSearchPath("PRNCONTR.COD"))
        return fromFile(*file);
    return {};
}

void ControlCodes::setEntry(int index, std::string bytes)
{
    if (index < 0 || index >= kCount)
        return;
    if (bytes.size() > kMaxLength)
        bytes.resize(kMaxLength);
    m_entries[static_cast<std::size_t>(index)] = std::move(bytes);
}

std::size_t ControlCodes::centringPrefixLength() const
{
    // Example: a 4-byte entry gives a prefix of 2; entries of 1 or 2 bytes count whole as the
    // prefix.
    const std::size_t length = entry(ControlCode::Centring).size();
    // The entry is the prefix followed by two placeholders; an entry written without them is
    // taken as a bare prefix.
    return length >= 3 ? length - 2 : length;
}

ControlCodes::Match ControlCodes::matchAt(std::string_view line, std::size_t pos) const
{
    if (pos >= line.size())
        return {};
    const std::string_view rest = line.substr(pos);
    for (int index = 0; index < kCount; ++index) {
        const std::string& entry = m_entries[static_cast<std::size_t>(index)];
        if (entry.empty())
            continue;
        if (index == static_cast<int>(ControlCode::Centring)) {
            const std::size_t prefix = centringPrefixLength();
            // The length is capped at what remains: with a 2-byte prefix and only those 2 bytes
            // left in the line, 2 bytes are consumed.
            if (rest.substr(0, prefix) == std::string_view(entry).substr(0, prefix))
                return {index, std::min(prefix + 1, rest.size())};
            continue;
        }
        // Index order decides: an entry that begins a later one hides that later entry.
        if (rest.size() >= entry.size() && rest.substr(0, entry.size()) == entry)
            return {index, entry.size()};
    }
    return {};
}

} // namespace spoolar
