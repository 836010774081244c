#pragma once
// A test that needs a real server of its own (cupsd, an FTPS server) is skipped where that
// server cannot start - a developer machine without the package, a user who is not root - but
// fails under CI (CI=true), so that the tests of the printer and remote paths never vanish
// silently from a run that should have them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace spoolar::test {

inline bool fixturesMandatory()
{
    const char* ci = std::getenv("CI");
    return ci && std::string_view(ci) == "true";
}

} // namespace spoolar::test

// Ends the test unless `running`: a failure under CI, a skip elsewhere.
#define SPOOLAR_REQUIRE_FIXTURE(running, reason)                                                   \
    do {                                                                                           \
        if (!(running)) {                                                                          \
            if (::spoolar::test::fixturesMandatory())                                              \
                FAIL() << "fixture did not start under CI: " << (reason);                          \
            GTEST_SKIP() << (reason);                                                              \
        }                                                                                          \
    } while (false)
