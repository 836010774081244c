#pragma once
#include <cstdlib>

namespace spoolar {

// The Qt platform of every path without windows: the commands, the headless spooler, the print
// filter and the tests of the core. Qt's "minimal" platform with its font database draws fonts
// and pages exactly as the offscreen one does, but its font database is made only when a font is
// first used, whereas the offscreen platform's, on being destroyed at the end of a command that
// drew no Qt text (a PDF), asks fontconfig for its configuration and so loads it all (some 30
// million instructions) just to release it.
inline constexpr const char* kWindowlessPlatform = "minimal:enable_fonts";

// Selects the windowless platform for the QGuiApplication made next; a platform the user names
// in QT_QPA_PLATFORM is kept unless `replace`.
inline void useWindowlessPlatform(bool replace = false)
{
    setenv("QT_QPA_PLATFORM", kWindowlessPlatform, replace ? 1 : 0);
}

} // namespace spoolar
