// The program on a machine where libcups or libcurl cannot be loaded: printing and the remote
// spool fail as when their server does not answer, with the reason, and nothing crashes.
#include "app/EscpFilter.h"
#include "app/JobPrinter.h"
#include "platform/CupsLibrary.h"
#include "platform/CupsSpooler.h"
#include "platform/CurlLibrary.h"
#include "platform/FtpsClient.h"
#include "platform/Spooler.h"
#include "support/EngineFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace spoolar::test {
namespace {

using ::testing::HasSubstr;

constexpr const char* kNoCups = "libcups-spoolar-absent.so.2";
constexpr const char* kNoCurl = "libcurl-spoolar-absent.so.4";

// Before anything of this process looks for the library (or after the same call of another
// test of this file).
void withoutLibcups()
{
    useLibcupsFile(kNoCups);
    ASSERT_FALSE(libcupsLoaded());
    ASSERT_THAT(libcupsError(), HasSubstr(kNoCups));
}

void withoutLibcurl()
{
    useLibcurlFile(kNoCurl);
    ASSERT_FALSE(libcurlLoaded());
    ASSERT_THAT(libcurlError(), HasSubstr(kNoCurl));
}

TEST(WithoutLibcups, EverySpoolerCallFailsAndTheQueueIsUnreachableWithTheReason)
{
    ASSERT_NO_FATAL_FAILURE(withoutLibcups());
    CupsSpooler spooler;
    EXPECT_TRUE(spooler.printerNames().empty());
    EXPECT_FALSE(spooler.defaultPrinter());
    EXPECT_FALSE(spooler.printerInfo("PDF"));
    EXPECT_FALSE(spooler.setComment("PDF", "x"));
    EXPECT_FALSE(spooler.supportsCollate("PDF"));
    EXPECT_FALSE(spooler.setDefaultCollate("PDF", true));
    EXPECT_FALSE(spooler.readyForJobs("PDF"));
    EXPECT_FALSE(spooler.acceptsJobs("PDF"));
    EXPECT_FALSE(spooler.startRawDocument("PDF", "x"));
    EXPECT_FALSE(spooler.openDevice("PDF"));
    const QueueStatus queue = spooler.queueStatus("PDF");
    EXPECT_EQ(queue.state, QueueState::Unreachable);
    EXPECT_THAT(queue.reason, HasSubstr(kNoCups));
    EXPECT_THAT(CupsSpooler::lastErrorText(), HasSubstr(kNoCups));
}

// The job stays and waits, as for a scheduler that does not answer, and the log says why.
TEST(WithoutLibcups, APrinterJobWaitsForTheSchedulerAndSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(withoutLibcups());
    CupsSpooler spooler;
    PrinterObject printers(spooler);
    const PrinterPreparation prepared = prepareJobPrinter(printers, "PDF", 2, true);
    EXPECT_EQ(prepared.readiness, PrinterReadiness::SchedulerDown);
    EXPECT_THAT(prepared.message, HasSubstr(kNoCups));
    EXPECT_THROW(preparePrinterForJob(printers, "PDF", 1, false), PrinterError);
}

TEST(WithoutLibcups, TheCupsFilterReportsItInsteadOfReadingTheOptions)
{
    ASSERT_NO_FATAL_FAILURE(withoutLibcups());
    const ParsedEscpFilterJob parsed =
        parseEscpFilterArguments({"7", "mario", "FATTURA", "1", "PageSize=A4"}, "");
    EXPECT_FALSE(parsed.job);
    EXPECT_THAT(parsed.error, HasSubstr(kNoCups));
}

TEST(WithoutLibcurl, EveryFtpsCallIsATransferFailureNamingTheLibrary)
{
    ASSERT_NO_FATAL_FAILURE(withoutLibcurl());
    const std::filesystem::path dir = makeTempDir("nocurl");
    FtpsSettings settings;
    settings.host = "127.0.0.1";
    settings.user = "spool";
    {
        FtpsClient client(settings);
        const FtpsStatus results[] = {
            client.open("spool"),
            client.listNames("spool").status,
            client.download("spool", "SPO1.TMP", dir / "SPO1.TMP"),
            client.remove("spool", "SPO1.TMP"),
            client.rename("spool", "SPO1.TMP", "SPO1.OLD"),
        };
        for (const FtpsStatus& status : results) {
            EXPECT_EQ(status.kind(), FtpsErrorKind::Transfer);
            EXPECT_THAT(status.message(), HasSubstr(kNoCurl));
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir)); // no part of a download left behind
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace spoolar::test
