#pragma once
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <optional>
#include <string>

namespace spoolar {

// Everything a stream holds, or nothing when reading it fails.
inline std::optional<std::string> readWhole(std::istream& in)
{
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return data;
}

// A whole file's bytes, or nothing when it cannot be opened or read.
inline std::optional<std::string> readWholeFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return readWhole(in);
}

} // namespace spoolar
