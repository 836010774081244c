#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace spoolar {

enum class Slant
{
    Upright,
    Italic,
    Oblique
};

// One installed file of a family, by the only style distinctions the font list makes.
struct StyleFile
{
    bool bold = false;
    Slant slant = Slant::Upright;
    std::filesystem::path file;

    bool operator==(const StyleFile& other) const
    {
        return bold == other.bold && slant == other.slant && file == other.file;
    }
};

// What an installed family, or the family standing for a requested one, draws with.
struct Resolution
{
    std::string family; // as fontconfig spells it ("Liberation Mono")
    std::vector<StyleFile> styles;

    bool operator==(const Resolution& other) const
    {
        return family == other.family && styles == other.styles;
    }
};

} // namespace spoolar
