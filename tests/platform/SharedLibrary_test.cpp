// Libraries opened at run time: what a missing library or function gives, and the tables of
// libcups and libcurl complete against the libraries of this machine.
#include "platform/CupsLibrary.h"
#include "platform/CurlLibrary.h"
#include "platform/SharedLibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace spoolar {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

using Cosine = double (*)(double);

TEST(SharedLibrary, AMissingLibraryOrFunctionIsNamedInTheError)
{
    SharedLibrary absent("libspoolar-absent.so.1");
    Cosine cosine = nullptr;
    absent.bind(cosine, "cos");
    EXPECT_FALSE(absent.complete());
    EXPECT_EQ(cosine, nullptr);
    EXPECT_THAT(absent.error(),
                AllOf(HasSubstr("libspoolar-absent.so.1"), HasSubstr("non disponibile")));

    SharedLibrary math("libm.so.6");
    Cosine missing = nullptr;
    math.bind(missing, "spoolar_no_such_function");
    math.bind(cosine, "cos");
    EXPECT_FALSE(math.complete());
    EXPECT_EQ(missing, nullptr);
    EXPECT_THAT(math.error(), AllOf(HasSubstr("libm.so.6"), HasSubstr("spoolar_no_such_function")));
    // What was found stays usable.
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
}

TEST(SharedLibrary, EveryFunctionFoundMakesItComplete)
{
    SharedLibrary math("libm.so.6");
    Cosine cosine = nullptr;
    math.bind(cosine, "cos");
    EXPECT_TRUE(math.complete());
    EXPECT_EQ(math.error(), "");
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
}

// A wrong file name or a misspelt function would leave printing or the remote spool unavailable
// on every machine: the tables load from the system's libraries and their functions answer.
TEST(LazyLibraries, LibcupsAndLibcurlLoadCompletely)
{
    ASSERT_TRUE(libcupsLoaded()) << libcupsError();
    EXPECT_EQ(libcupsError(), "");
    cups_option_t* options = nullptr;
    const int count = libcups().cupsParseOptions("copies=2 media='A4'", 0, &options);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(options[1].name, "media");
    EXPECT_STREQ(options[1].value, "A4");
    libcups().cupsFreeOptions(count, options);

    ASSERT_TRUE(libcurlLoaded()) << libcurlError();
    EXPECT_EQ(libcurlError(), "");
    char* escaped = libcurl().easy_escape(nullptr, "a b", 3);
    ASSERT_NE(escaped, nullptr);
    EXPECT_STREQ(escaped, "a%20b");
    libcurl().free(escaped);

    // Once looked for, the library in use stays.
    EXPECT_FALSE(useLibcupsFile("libspoolar-absent.so.1"));
    EXPECT_FALSE(useLibcurlFile("libspoolar-absent.so.1"));
    EXPECT_TRUE(libcupsLoaded());
}

} // namespace
} // namespace spoolar
