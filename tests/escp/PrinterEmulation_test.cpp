// [EMULAZIONE] per printer: a key named after a printer sets how that printer's jobs are read,
// before the Modo of the whole spooler; the job runner reads a job the way its printer says.
#include "app/JobRunner.h"
#include "app/Settings.h"
#include "support/EngineFixture.h"

namespace spoolar::test {
namespace {

ProgramSettings settingsFrom(const std::filesystem::path& dir, const std::string& ini)
{
    const auto file = dir / "spoolar.ini";
    std::ofstream(file, std::ios::binary) << ini;
    ProgramSettings settings;
    settings.load(file);
    return settings;
}

TEST(PrinterEmulation, APrinterKeyComesBeforeModo)
{
    const auto dir = makeTempDir("emulation");
    struct Case
    {
        const char* ini;
        const char* printer;
        PrintEmulation expected;
    };
    const Case cases[] = {
        {"[EMULAZIONE]\r\nModo=PRNCONTR\r\nEpson LQ=ESCP\r\n", "Epson LQ", PrintEmulation::Escp},
        {"[EMULAZIONE]\r\nModo=PRNCONTR\r\nEpson LQ=escp\r\n", "EPSON lq", PrintEmulation::Escp},
        {"[EMULAZIONE]\r\nModo=PRNCONTR\r\nEpson LQ=ESCP\r\n", "Laser",
         PrintEmulation::ControlCodes},
        {"[EMULAZIONE]\r\nModo=ESCP\r\nBolle=PRNCONTR\r\n", "Bolle", PrintEmulation::ControlCodes},
        {"[EMULAZIONE]\r\nModo=ESCP\r\nBolle=PRNCONTR\r\n", "Fatture", PrintEmulation::Escp},
        {"[EMULAZIONE]\r\nPDF Embedded=ESCP\r\n", "PDF Embedded", PrintEmulation::Escp},
        {"[FONT]\r\nEpson=ESCP\r\n", "Epson", PrintEmulation::ControlCodes},
    };
    for (const Case& c : cases) {
        const JobEngineSettings engine = JobEngineSettings::of(settingsFrom(dir, c.ini));
        EXPECT_EQ(engine.emulationFor(c.printer), c.expected) << c.ini << " / " << c.printer;
    }
    // The printer keys are only read: saving the settings keeps them as they were.
    ProgramSettings settings = settingsFrom(dir, "[EMULAZIONE]\r\nModo=PRNCONTR\r\nBolle=ESCP\r\n");
    settings.pdfType = 1;
    ASSERT_TRUE(settings.save(dir / "spoolar.ini"));
    ProgramSettings again;
    again.load(dir / "spoolar.ini");
    EXPECT_EQ(JobEngineSettings::of(again).emulationFor("Bolle"), PrintEmulation::Escp);
    std::filesystem::remove_all(dir);
}

class PrinterEmulationRun : public EngineFixture
{
protected:
    // The text of the PDF made from the job when the PDF printer has the given emulation.
    std::string pdfText(const std::string& bytes, PrintEmulation pdfPrinter)
    {
        m_host = std::make_unique<EngineHost>(host());
        JobDescription job;
        job.output = JobOutput::Pdf;
        job.dataFile = writeJob(bytes);
        job.title = "EMUL";
        job.settings.printerEmulation = {{"PDF Embedded", pdfPrinter}};
        const JobRunOutcome outcome = JobRunner(*m_host).run(job);
        EXPECT_TRUE(outcome.made()) << outcome.reason;
        const std::string text = capture("pdftotext " + quoted(outcome.pdf) + " -");
        std::filesystem::remove(outcome.pdf);
        return text;
    }
};

TEST_F(PrinterEmulationRun, TheRunnerReadsAJobAsItsPrinterSays)
{
    // ESC 3 takes one parameter byte: 'Z' is no character for an Epson printer.
    const std::string job = "\x1B@\x1B"
                            "3ZRiga uno\r\n";
    const std::string escp = pdfText(job, PrintEmulation::Escp);
    EXPECT_NE(escp.find("Riga uno"), std::string::npos) << escp;
    EXPECT_EQ(escp.find("ZRiga"), std::string::npos) << escp;
    const std::string codes = pdfText(job, PrintEmulation::ControlCodes);
    EXPECT_NE(codes.find("ZRiga uno"), std::string::npos) << codes;
}

} // namespace
} // namespace spoolar::test
