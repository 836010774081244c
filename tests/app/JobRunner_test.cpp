// One job through the job runner: what each output makes, and how a failure is reported.
#include "app/JobRunner.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

namespace spoolar::test {
namespace {

namespace fs = std::filesystem;

class JobRunnerTest : public EngineFixture
{
protected:
    // Builds a job titled BOLLA whose pages pointer aims at the fixture's m_pages, so a Pages run
    // fills that list; each test then changes only the fields its case needs.
    JobDescription job(JobOutput output, const fs::path& data)
    {
        JobDescription description;
        description.output = output;
        description.dataFile = data;
        description.title = "BOLLA";
        description.pages = &m_pages;
        return description;
    }

    // Filled by Pages runs only; it lives for the whole test, so a later run in the same test
    // would add to what is already recorded.
    TPageList m_pages;
};

TEST_F(JobRunnerTest, EachOutputMakesWhatItNames)
{
    const EngineHost engineHost = host();
    const JobRunner runner(engineHost);
    // The form feed splits this data into two pages, "uno" and "due", which is why the Pages run
    // expects exactly 2 entries.
    const fs::path data = writeJob("uno\x0C"
                                   "due\r\n");

    const JobRunOutcome recorded = runner.run(job(JobOutput::Pages, data));
    ASSERT_TRUE(recorded.made()) << recorded.reason;
    EXPECT_EQ(m_pages.size(), 2u);

    const JobRunOutcome pdf = runner.run(job(JobOutput::Pdf, data));
    ASSERT_TRUE(pdf.made()) << pdf.reason;
    EXPECT_TRUE(fs::is_regular_file(pdf.pdf));
    // The PDF run puts its file in the spool's PDF folder rather than beside the data file.
    EXPECT_EQ(pdf.pdf.parent_path(), spool("PDF"));
}

TEST_F(JobRunnerTest, FailuresSayWhichStepAndWhy)
{
    const EngineHost engineHost = host();
    const JobRunner runner(engineHost);

    JobDescription unreadable = job(JobOutput::Pdf, m_root / "manca.dat");
    // The reason quotes dataName, the name the user knows, not the real path in dataFile that
    // failed to open.
    unreadable.dataName = "C:\\SPOOL\\SPL1.TMP";
    const JobRunOutcome missing = runner.run(unreadable);
    EXPECT_EQ(missing.status, JobRunStatus::ProcessingFailed);
    EXPECT_EQ(missing.fault, ProcessingFault::Unreadable);
    EXPECT_EQ(missing.reason, "Impossibile leggere il file C:\\SPOOL\\SPL1.TMP.");

    // A font the PDF library cannot embed: the engine's error, as text.
    JobDescription badFont = job(JobOutput::Pdf, writeJob("x"));
    badFont.settings.fontName = "Nessun Font Xyz";
    const JobRunOutcome failed = runner.run(badFont);
    EXPECT_EQ(failed.status, JobRunStatus::ProcessingFailed);
    EXPECT_EQ(failed.fault, ProcessingFault::Error);
    EXPECT_NE(failed.reason.find("HPDF"), std::string::npos) << failed.reason;

    // A printer job without any printer object is not prepared, and never run.
    JobDescription printer = job(JobOutput::Printer, writeJob("x"));
    printer.printer = JobPrinterRequest{"Ufficio", 1, false};
    const JobRunOutcome notReady = runner.run(printer);
    // PrepareFailed rather than ProcessingFailed tells the caller which step stopped, and the
    // reason names the requested printer.
    EXPECT_EQ(notReady.status, JobRunStatus::PrepareFailed);
    EXPECT_NE(notReady.reason.find("Ufficio"), std::string::npos) << notReady.reason;
}

} // namespace
} // namespace spoolar::test
