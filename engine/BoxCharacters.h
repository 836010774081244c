#pragma once
#include <cstdint>

namespace spoolar {

// The single-line box-drawing characters of code pages 437 and 850 that are redrawn as joined
// lines: │ ┤ ┐ └ ┴ ┬ ├ ─ ┼ ┘ ┌. Header-only, so that every interpreter (also those that do
// not link the engine) takes the same set.
constexpr bool isBoxCharacter(std::uint8_t c)
{
    switch (c) {
    case 0xB3:
    case 0xB4:
    case 0xBF:
    case 0xC0:
    case 0xC1:
    case 0xC2:
    case 0xC3:
    case 0xC4:
    case 0xC5:
    case 0xD9:
    case 0xDA:
        return true;
    default:
        return false;
    }
}

} // namespace spoolar
