#pragma once
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace spoolar {

// Case rules of Windows names (files, sections, keys, printers): ASCII letters only, whatever
// the locale; bytes above 0x7F are compared as they are.
constexpr char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

// Hash and equality of names compared without regard to ASCII case, for unordered containers
// keyed by names (transparent: a lookup by string_view makes no copy).
struct NoCaseHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept
    {
        std::size_t h = 14695981039346656037ull; // FNV-1a
        for (const char c : s) {
            h ^= static_cast<unsigned char>(lowerAscii(c));
            h *= 1099511628211ull;
        }
        return h;
    }
};
struct NoCaseEqual
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept
    {
        return equalsNoCase(a, b);
    }
};

inline std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

inline std::string upperAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = upperAscii(c);
    return out;
}

} // namespace spoolar
