// The spool folder protocol: which job is taken, its companion files, the settings line, the
// removal of job files, the error folder, deferred open requests and the fax hand-off file.
#include "app/DataFileWatch.h"
#include "app/FinishedJobs.h"
#include "app/JobSettings.h"
#include "app/SpoolFolder.h"
#include "platform/Clock.h"
#include "platform/WinPath.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace spoolar::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Fixture for the spool tests. Each test gets its own temporary root, with drive_c and home as the
// two folders the path mapper works with, a clock fixed at construction time, and a SpoolFolder
// built on both. Members are initialised in declaration order, so m_root is ready before m_paths
// and m_folder use it.
class SpoolFolderTest : public ::testing::Test
{
protected:
    // The clock is cut to whole seconds. Every file time put() derives from it is then an exact
    // whole-second offset from the folder's "now", so age thresholds in the tests are not blurred
    // by a sub-second remainder.
    SpoolFolderTest()
        : m_root(makeTempDir("spool")), m_paths(m_root / "drive_c", m_root / "home"),
          m_clock(
              std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now())),
          m_folder(m_paths, m_clock)
    {
        // spool() is where the Windows path C:\SPOOL lands, as the expected settingsPath values
        // throughout the tests show.
        fs::create_directories(spool());
    }
    ~SpoolFolderTest() override
    {
        // The error_code overload reports a failed removal instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path driveC() const { return m_root / "drive_c"; }
    fs::path spool() const { return driveC() / "SPOOL"; }

    // A file written `age` before the clock's now (negative: in the future).
    fs::path put(const fs::path& file, const std::string& content,
                 std::chrono::seconds age = 60s) const
    {
        // Creating the parents lets tests drop files straight into TMP, PDF, ERR or the fax folder
        // without making them first.
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        // The write time is set from the fixed clock, not the real one. For example, age 60s gives
        // now minus one minute, and age -24h stamps the file a full day ahead of now.
        fs::last_write_time(file, std::chrono::file_clock::from_sys(m_clock.now() - age));
        return file;
    }

    static std::string read(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        // Reads the whole file as raw bytes, so CR and LF come back exactly as written.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Names of the regular files below a folder, relative to it.
    static std::set<std::string> filesUnder(const fs::path& folder)
    {
        std::set<std::string> names;
        // Symlinks and folders add no names of their own here. Names use forward slashes whatever
        // the platform, e.g. "ERR/SPLOK01.001" or "TMP/finished/SPO3.TMP.done".
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                names.insert(fs::relative(entry.path(), folder).generic_string());
        return names;
    }

    fs::path m_root;
    PathMapper m_paths;
    FixedClock m_clock;
    SpoolFolder m_folder;
};

// The data and cover names come from swapping the settings prefix, and every path is upper-cased
// under C:\SPOOL. For example, SPO123.TMP gives SPL123.TMP and SPC123.TMP, while SPLOK01.001 gives
// SPOOL01.001 and SPLFC01.001.
TEST(JobFileNames, CompanionsAreDerivedFromTheSettingsName)
{
    struct Case
    {
        std::string name;
        SpoolScheme scheme;
        std::string settings, data, cover;
    };
    const std::vector<Case> cases = {
        {"SPO123.TMP", SpoolScheme::Spo, "C:\\SPOOL\\SPO123.TMP", "C:\\SPOOL\\SPL123.TMP",
         "C:\\SPOOL\\SPC123.TMP"},
        {"spo7.tmp", SpoolScheme::Spo, "C:\\SPOOL\\SPO7.TMP", "C:\\SPOOL\\SPL7.TMP",
         "C:\\SPOOL\\SPC7.TMP"},
        // The id may itself hold the letters of the other scheme.
        {"SPOOL01.TMP", SpoolScheme::Spo, "C:\\SPOOL\\SPOOL01.TMP", "C:\\SPOOL\\SPLOL01.TMP",
         "C:\\SPOOL\\SPCOL01.TMP"},
        {"SPLOK01.001", SpoolScheme::Splok, "C:\\SPOOL\\SPLOK01.001", "C:\\SPOOL\\SPOOL01.001",
         "C:\\SPOOL\\SPLFC01.001"},
        {"splok0a.x9z", SpoolScheme::Splok, "C:\\SPOOL\\SPLOK0A.X9Z", "C:\\SPOOL\\SPOOL0A.X9Z",
         "C:\\SPOOL\\SPLFC0A.X9Z"},
    };
    // Only the settings name is accepted as a job name; each companion is derived from it, never
    // looked up.
    for (const auto& c : cases) {
        const auto names = jobFileNames(c.name);
        ASSERT_TRUE(names) << c.name;
        EXPECT_EQ(names->scheme, c.scheme) << c.name;
        EXPECT_EQ(names->settingsPath, c.settings);
        EXPECT_EQ(names->dataPath, c.data);
        EXPECT_EQ(names->coverPath, c.cover);
    }
    // None of these is a settings name: a data file, a SPLOK id one character short, a SPLOK
    // extension one character short, an SPO file without the TMP extension, and an unrelated file.
    for (const char* other : {"SPL1.TMP", "SPLOK1.001", "SPLOK01.01", "SPO1.TXT", "PRINTERS.LST"})
        EXPECT_FALSE(jobFileNames(other)) << other;
}

TEST_F(SpoolFolderTest, TakesTheJobByOrderOfService)
{
    struct Entry
    {
        std::string name;
        std::chrono::seconds age; // negative: stamped in the future
    };
    struct Case
    {
        const char* what;
        std::vector<Entry> files;
        std::string taken; // empty: no job
    };
    // Expected order, case by case: the SPLOK scheme goes before SPO, even against an SPO a week
    // older. Within a scheme the oldest write time goes first. A tie keeps the case-blind name
    // order. A file stamped a whole day or more ahead is skipped, while one 23h59m ahead is taken.
    // Future SPLOK files still block the SPO scheme. Data, cover, hidden and foreign names are
    // never jobs.
    const std::vector<Case> cases = {
        {"empty folder", {}, ""},
        {"SPLOK before an older SPO",
         {{"SPO1.TMP", 7 * 24h}, {"SPLOK01.001", 1min}},
         "SPLOK01.001"},
        {"oldest first", {{"SPO1.TMP", 1h}, {"SPO2.TMP", 2h}, {"SPO3.TMP", 30min}}, "SPO2.TMP"},
        {"oldest SPLOK", {{"SPLOK01.001", 1h}, {"SPLOK02.001", 3h}}, "SPLOK02.001"},
        // Listing order is name order without regard to case: SPO10 before SPO2.
        {"tie keeps listing order", {{"SPO2.TMP", 1h}, {"SPO10.TMP", 1h}}, "SPO10.TMP"},
        {"lower-case names", {{"spo5.tmp", 1h}, {"SPO6.TMP", 10min}}, "spo5.tmp"},
        {"a day ahead is skipped", {{"SPO1.TMP", -24h}, {"SPO2.TMP", -23h}}, "SPO2.TMP"},
        {"less than a day ahead is taken", {{"SPO1.TMP", -(23h + 59min)}}, "SPO1.TMP"},
        {"only future files", {{"SPO1.TMP", -48h}}, ""},
        // The SPLOK scheme has waiting files, so the SPO scheme is not looked at.
        {"future SPLOK holds back SPO", {{"SPLOK01.001", -48h}, {"SPO1.TMP", 1h}}, ""},
        {"companions and strangers are no jobs",
         {{"SPL1.TMP", 1h},
          {"SPC1.TMP", 1h},
          {"SPOOL01.001", 1h},
          {"SPLOK1.001", 1h},
          {".SPO1.TMP", 1h},
          {"SPO1.TXT", 1h}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty spool folder, so files from one case cannot be taken in
        // the next.
        fs::remove_all(spool());
        fs::create_directories(spool() / "SPO9.TMP"); // a folder is never a job
        for (const auto& f : c.files)
            put(spool() / f.name, "x", f.age);
        // With no filter given, the first job in order of service is returned.
        const auto job = m_folder.nextJob();
        if (c.taken.empty()) {
            // The failure message is only streamed when the expectation fails, so job is only
            // dereferenced when it unexpectedly holds a job.
            EXPECT_FALSE(job) << job->settingsFile;
            continue;
        }
        ASSERT_TRUE(job);
        EXPECT_EQ(job->settingsFile, spool() / c.taken);
        // The job's Windows settings path must equal the one jobFileNames derives, upper case
        // included, even when the file on disk is lower case.
        EXPECT_EQ(job->settingsPath, jobFileNames(c.taken)->settingsPath);
    }
}

TEST_F(SpoolFolderTest, JobsPassedOverLeaveTheNextOneServed)
{
    put(spool() / "SPLOK01.001", "x", 3h);
    put(spool() / "SPLOK02.001", "x", 2h);
    put(spool() / "SPO1.TMP", "x", 5h);
    // refuse builds the filter nextJob takes: it returns false, meaning pass this job over, for
    // each listed file name.
    const auto refuse = [](std::set<std::string> names) {
        return [names](const SpoolJob& job) {
            return !names.contains(job.settingsFile.filename().string());
        };
    };
    // SPLOK01 is the oldest SPLOK job. Passed over, it yields to SPLOK02, not to the five-hour-old
    // SPO1.
    EXPECT_EQ(m_folder.nextJob(refuse({"SPLOK01.001"}))->settingsFile.filename(), "SPLOK02.001");
    // Every SPLOK job waits: the SPO scheme is served instead of nothing.
    EXPECT_EQ(m_folder.nextJob(refuse({"SPLOK01.001", "SPLOK02.001"}))->settingsFile.filename(),
              "SPO1.TMP");
    // When every candidate is refused, no job is returned at all.
    EXPECT_FALSE(m_folder.nextJob(refuse({"SPLOK01.001", "SPLOK02.001", "SPO1.TMP"})));
}

TEST_F(SpoolFolderTest, JobHasItsCompanionFilesAndACoverOnlyWhenPresent)
{
    // The files on disk are lower case. The expected Windows paths are upper case, while the host
    // paths keep the case found on disk.
    put(spool() / "spo5.tmp", "settings");
    put(spool() / "spl5.tmp", "data");
    auto job = m_folder.nextJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->scheme, SpoolScheme::Spo);
    EXPECT_EQ(job->dataPath, "C:\\SPOOL\\SPL5.TMP");
    EXPECT_EQ(job->dataFile, spool() / "spl5.tmp"); // found whatever its case
    EXPECT_FALSE(job->hasCover());
    // With no cover file the cover path stays empty rather than naming a file that is not there.
    EXPECT_EQ(job->coverPath, "");

    // A folder with the cover's name is not taken as a cover.
    fs::create_directories(spool() / "SPC5.TMP"); // a folder is no cover
    EXPECT_FALSE(m_folder.nextJob()->hasCover());
    fs::remove(spool() / "SPC5.TMP");

    // A mixed-case name is still found as the cover.
    put(spool() / "Spc5.Tmp", "[Fields]");
    job = m_folder.nextJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->coverPath, "C:\\SPOOL\\SPC5.TMP");
    EXPECT_EQ(job->coverFile, spool() / "Spc5.Tmp");

    // settingsStillExist looks at the disk again, so it turns false once the settings file is
    // deleted after the job was taken.
    EXPECT_TRUE(m_folder.settingsStillExist(*job));
    fs::remove(spool() / "spo5.tmp");
    EXPECT_FALSE(m_folder.settingsStillExist(*job));
}

// A line with every column in place; each argument is padded or cut to its width.
std::string settingsLine(std::string title, std::string printer, char copies, char orientation,
                         char kind, std::string fax1 = "", std::string fax2 = "",
                         std::string fax3 = "", std::string offset = "")
{
    // Layout: an 8-column title, a 59-column printer name, '#', then copies, orientation and kind.
    // That makes 71 characters. The optional part adds 1 + 31 + 46 fax columns, so the offset
    // starts at index 149 (column 150).
    title.resize(8, ' ');
    printer.resize(59, ' ');
    std::string line = title + printer + '#' + copies + orientation + kind;
    // Without optional fields the line stops at 71 characters, the shortest length
    // decodeSettingsLine accepts.
    if (fax1.empty() && fax2.empty() && fax3.empty() && offset.empty())
        return line;
    // Once any optional field is given, all three fax fields are padded to width so the offset
    // lands in its own columns.
    fax1.resize(1, ' ');
    fax2.resize(31, ' ');
    fax3.resize(46, ' ');
    return line + fax1 + fax2 + fax3 + offset;
}

// Title, printer and the second and third fax fields come back trimmed. The first fax field keeps
// its blank. The offset "  12" reads as 12, 'P' means portrait and 'F' means fax.
TEST(JobSettingsLine, DecodesEveryColumn)
{
    const auto result = decodeSettingsLine(settingsLine(
        " FATT 1", "  HP LaserJet 4  ", '3', 'P', 'F', " ", "  ROSSI SPA ", " 06 1234 ", "  12"));
    ASSERT_TRUE(std::holds_alternative<JobSettings>(result));
    const auto& s = std::get<JobSettings>(result);
    EXPECT_EQ(s.title, "FATT 1");
    EXPECT_EQ(s.printerName, "HP LaserJet 4");
    EXPECT_FALSE(s.pdfOutput);
    EXPECT_EQ(s.copies, 3);
    EXPECT_EQ(s.outputCopies(), 3);
    EXPECT_TRUE(s.portrait);
    EXPECT_EQ(s.kind, JobKind::Fax);
    EXPECT_EQ(s.faxField1, " "); // not trimmed
    EXPECT_EQ(s.faxField2, "ROSSI SPA");
    EXPECT_EQ(s.faxField3, "06 1234");
    EXPECT_EQ(s.leftOffset, 12);
}

TEST(JobSettingsLine, ColumnRules)
{
    struct Case
    {
        const char* what;
        std::string line;
        std::string printer;
        bool pdf;
        int copies;
        int outputCopies;
        std::optional<JobKind> kind;
        std::int32_t offset;
    };
    // base always uses orientation 'L'. It writes "1" into the first fax field only when an offset
    // is given, so that the line reaches the offset columns.
    const auto base = [](char copies, char kind, std::string offset = "",
                         std::string printer = "LASER") {
        return settingsLine("T", printer, copies, 'L', kind, offset.empty() ? "" : "1", "", "",
                            offset);
    };
    // Rules shown here: only the exact printer name "PDF Embedded" means PDF output, which prints
    // one copy while copies keeps its value. Digits 1-9 are copies; '0', a blank or a letter count
    // as one. Upper-case G, T, C, X and F are kinds; anything else leaves kind empty. The offset
    // takes leading blanks and a sign, but trailing blanks, letters or a bare sign give 0. Only
    // columns 150-153 count, so "  4299" reads as "  42", i.e. 42.
    const std::vector<Case> cases = {
        {"PDF counts one copy", base('3', 'G', "", "PDF Embedded"), "PDF Embedded", true, 3, 1,
         JobKind::Graphic, 0},
        {"PDF name is case-sensitive", base('3', 'G', "", "pdf embedded"), "pdf embedded", false, 3,
         3, JobKind::Graphic, 0},
        {"copies 9", base('9', 'T'), "LASER", false, 9, 9, JobKind::Text, 0},
        {"copies 0 is one", base('0', 'C'), "LASER", false, 1, 1, JobKind::Chart, 0},
        {"copies blank is one", base(' ', 'X'), "LASER", false, 1, 1, JobKind::ChartByFax, 0},
        {"copies letter is one", base('A', 'F'), "LASER", false, 1, 1, JobKind::Fax, 0},
        {"lower-case kind keeps the previous", base('1', 'g'), "LASER", false, 1, 1, std::nullopt,
         0},
        {"blank kind keeps the previous", base('1', ' '), "LASER", false, 1, 1, std::nullopt, 0},
        {"offset after blanks", base('1', 'G', "  12"), "LASER", false, 1, 1, JobKind::Graphic, 12},
        {"offset with trailing blanks", base('1', 'G', "12  "), "LASER", false, 1, 1,
         JobKind::Graphic, 0},
        {"offset letters", base('1', 'G', "ab  "), "LASER", false, 1, 1, JobKind::Graphic, 0},
        {"offset negative", base('1', 'G', " -25"), "LASER", false, 1, 1, JobKind::Graphic, -25},
        {"offset plus", base('1', 'G', "+012"), "LASER", false, 1, 1, JobKind::Graphic, 12},
        {"offset sign only", base('1', 'G', "   -"), "LASER", false, 1, 1, JobKind::Graphic, 0},
        {"offset blank", base('1', 'G', "    "), "LASER", false, 1, 1, JobKind::Graphic, 0},
        {"offset cut short by the line end", base('1', 'G', " 7"), "LASER", false, 1, 1,
         JobKind::Graphic, 7},
        {"offset beyond column 153 ignored", base('1', 'G', "  4299"), "LASER", false, 1, 1,
         JobKind::Graphic, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = decodeSettingsLine(c.line);
        ASSERT_TRUE(std::holds_alternative<JobSettings>(result));
        const auto& s = std::get<JobSettings>(result);
        EXPECT_EQ(s.printerName, c.printer);
        EXPECT_EQ(s.pdfOutput, c.pdf);
        EXPECT_EQ(s.copies, c.copies);
        EXPECT_EQ(s.outputCopies(), c.outputCopies);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.leftOffset, c.offset);
    }
}

TEST(JobSettingsLine, LengthLimits)
{
    // An exact line has no optional part, so every fax field is empty and the offset is 0. Since
    // the printer is PDF, three copies print as one.
    const std::string exact = settingsLine("T", "PDF Embedded", '3', 'P', 'G');
    ASSERT_EQ(exact.size(), 71u);
    const auto result = decodeSettingsLine(exact);
    ASSERT_TRUE(std::holds_alternative<JobSettings>(result));
    const auto& s = std::get<JobSettings>(result);
    EXPECT_EQ(s.faxField1, "");
    EXPECT_EQ(s.faxField2, "");
    EXPECT_EQ(s.faxField3, "");
    EXPECT_EQ(s.leftOffset, 0);
    EXPECT_EQ(s.outputCopies(), 1);

    // Any cut of the 71-character line is TooShort, even an empty string. Empty is only reported
    // by readJobSettings for an empty file.
    for (std::size_t n : {0u, 1u, 8u, 70u}) {
        const auto shortResult = decodeSettingsLine(exact.substr(0, n));
        ASSERT_TRUE(std::holds_alternative<SettingsError>(shortResult)) << n;
        EXPECT_EQ(std::get<SettingsError>(shortResult), SettingsError::TooShort) << n;
    }
}

TEST(JobSettingsLine, OrientationAndFaxHandOffFollowKindAndOutput)
{
    struct Case
    {
        bool pdf;
        JobKind kind;
        char column70;
        bool landscape;
        bool handOff;
    };
    // The line's own kind column is 'G' throughout; the kind under test is passed in. Graphic
    // follows column 70. Fax is landscape unless 'P'. Text on paper stays portrait, while Chart
    // and ChartByFax on paper turn landscape. On PDF, Chart stays portrait and 'L' gives
    // landscape. A fax hand-off is needed only for Fax and ChartByFax on paper.
    const std::vector<Case> cases = {
        {false, JobKind::Graphic, 'P', false, false},  {false, JobKind::Graphic, 'L', true, false},
        {false, JobKind::Fax, 'x', true, true},        {false, JobKind::Fax, 'P', false, true},
        {false, JobKind::Text, 'L', false, false},     {false, JobKind::Chart, 'P', true, false},
        {false, JobKind::ChartByFax, 'P', true, true}, {true, JobKind::Chart, 'P', false, false},
        {true, JobKind::Text, 'L', true, false},       {true, JobKind::Fax, 'L', true, false},
        {true, JobKind::ChartByFax, 'L', true, false},
    };
    for (const auto& c : cases) {
        const auto result = decodeSettingsLine(
            settingsLine("T", c.pdf ? "PDF Embedded" : "LASER", '1', c.column70, 'G'));
        const auto& s = std::get<JobSettings>(result);
        EXPECT_EQ(s.landscape(c.kind), c.landscape)
            << static_cast<int>(c.kind) << c.column70 << c.pdf;
        EXPECT_EQ(s.needsFaxHandOff(c.kind), c.handOff) << static_cast<int>(c.kind) << c.pdf;
    }
    // A '?' kind column decodes to no kind, so effectiveKind falls back to the kind it is given.
    const auto s = std::get<JobSettings>(decodeSettingsLine(settingsLine("T", "P", '1', 'P', '?')));
    EXPECT_EQ(s.effectiveKind(JobKind::Chart), JobKind::Chart);
}

TEST_F(SpoolFolderTest, ReadsOnlyTheFirstLineOfTheSettingsFile)
{
    const std::string line = settingsLine("FIRST", "LASER", '2', 'P', 'G');
    const auto titleOf = [](const SettingsResult& r) {
        return std::holds_alternative<JobSettings>(r) ? std::get<JobSettings>(r).title
                                                      : std::string("error");
    };
    // Only the first line is read, whether it ends in CRLF, in a bare CR, or at the end of the
    // file.
    EXPECT_EQ(titleOf(readJobSettings(put(spool() / "a", line + "\r\nSECOND LINE\r\n"))), "FIRST");
    EXPECT_EQ(titleOf(readJobSettings(put(spool() / "b", line + "\r" + line))), "FIRST");
    EXPECT_EQ(titleOf(readJobSettings(put(spool() / "c", line))), "FIRST");

    struct Failure
    {
        fs::path file;
        SettingsError error;
    };
    fs::create_directories(spool() / "folder");
    // An empty file is Empty, but a lone line break is TooShort. A short first line fails even
    // when a good line follows. A missing path and a folder are both Unreadable.
    const std::vector<Failure> failures = {
        {put(spool() / "empty", ""), SettingsError::Empty},
        {put(spool() / "blank", "\r\n"), SettingsError::TooShort},
        {put(spool() / "short", line.substr(0, 70) + "\r\n" + line), SettingsError::TooShort},
        {spool() / "missing", SettingsError::Unreadable},
        {spool() / "folder", SettingsError::Unreadable},
    };
    for (const auto& f : failures) {
        const auto result = readJobSettings(f.file);
        ASSERT_TRUE(std::holds_alternative<SettingsError>(result)) << f.file;
        EXPECT_EQ(std::get<SettingsError>(result), f.error) << f.file;
    }
}

TEST_F(SpoolFolderTest, RemovesExactlyTheFilesTheOutcomeNames)
{
    struct Case
    {
        JobOutcome outcome;
        bool cover;
        std::set<std::string> left;
    };
    // Bystanders that must survive every case: another job's three files, SPL10.TMP (which begins
    // with SPL1), a list file and an open request in TMP.
    const std::set<std::string> others = {"PRINTERS.LST", "SPO2.TMP",   "SPL2.TMP",
                                          "SPC2.TMP",     "TMP/a.coda", "SPL10.TMP"};
    const auto with = [&](std::initializer_list<std::string> extra) {
        std::set<std::string> all = others;
        all.insert(extra);
        return all;
    };
    // Processed removes all three job files. NotPrepared removes settings and data but keeps the
    // cover. ProcessingError removes nothing, yet still reports success.
    const std::vector<Case> cases = {
        {JobOutcome::Processed, true, others},
        {JobOutcome::Processed, false, others},
        {JobOutcome::NotPrepared, true, with({"SPC1.TMP"})},
        {JobOutcome::NotPrepared, false, others},
        {JobOutcome::ProcessingError, true, with({"SPO1.TMP", "SPL1.TMP", "SPC1.TMP"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        fs::remove_all(spool());
        for (const auto& name : others)
            put(spool() / name, "keep");
        // Stamped two hours old, SPO1 is older than the one-minute-old SPO2, so SPO1 is the job
        // taken.
        put(spool() / "SPO1.TMP", "settings", 2h);
        put(spool() / "SPL1.TMP", "data");
        if (c.cover)
            put(spool() / "SPC1.TMP", "cover");
        const auto job = m_folder.nextJob();
        ASSERT_TRUE(job);
        ASSERT_EQ(job->settingsFile, spool() / "SPO1.TMP");
        // A cover appearing after the job was taken is not the job's. Removal goes by what the job
        // recorded, so this file must stay.
        if (!c.cover)
            put(spool() / "SPC1.TMP", "cover of someone else, later"); // not the job's
        EXPECT_TRUE(m_folder.removeJobFiles(*job, c.outcome));
        std::set<std::string> expected = c.left;
        if (!c.cover)
            expected.insert("SPC1.TMP");
        EXPECT_EQ(filesUnder(spool()), expected);
    }
}

TEST_F(SpoolFolderTest, RemovalNeverTakesAFolder)
{
    put(spool() / "SPO1.TMP", "settings");
    // A folder sits where the data file belongs.
    fs::create_directories(spool() / "SPL1.TMP" / "inside");
    const auto job = m_folder.nextJob();
    ASSERT_TRUE(job);
    // Removal reports failure because the folder is left. The settings file is still removed, and
    // the folder keeps its content.
    EXPECT_FALSE(m_folder.removeJobFiles(*job, JobOutcome::Processed));
    EXPECT_FALSE(fs::exists(spool() / "SPO1.TMP"));
    EXPECT_TRUE(fs::is_directory(spool() / "SPL1.TMP" / "inside"));
}

TEST_F(SpoolFolderTest, MovesAJobToTheErrorFolderWithoutOverwriting)
{
    // Rebuilds the same SPLOK job each time. SPLOK02 is only 10s old, so the one-minute-old
    // SPLOK01 is the one taken. The lower-case cover name keeps its case when moved.
    const auto takeJob = [&] {
        put(spool() / "SPLOK01.001", "settings");
        put(spool() / "SPOOL01.001", "data");
        put(spool() / "splfc01.001", "cover");
        put(spool() / "SPLOK02.001", "other job", 10s);
        auto job = m_folder.nextJob();
        EXPECT_TRUE(job && job->settingsFile == spool() / "SPLOK01.001");
        return *job;
    };

    // No error folder yet: it is created, the names stay.
    auto moved = m_folder.moveJobToErrorFolder(takeJob());
    EXPECT_TRUE(moved.complete);
    EXPECT_EQ(moved.moved,
              (std::vector<fs::path>{spool() / "ERR/SPLOK01.001", spool() / "ERR/SPOOL01.001",
                                     spool() / "ERR/splfc01.001"}));

    // Same names again, and one ".1" already taken: the whole job gets ".2".
    put(spool() / "ERR/SPOOL01.001.1", "older");
    moved = m_folder.moveJobToErrorFolder(takeJob());
    EXPECT_TRUE(moved.complete);
    EXPECT_EQ(filesUnder(spool()),
              (std::set<std::string>{"SPLOK02.001", "ERR/SPLOK01.001", "ERR/SPOOL01.001",
                                     "ERR/splfc01.001", "ERR/SPOOL01.001.1", "ERR/SPLOK01.001.2",
                                     "ERR/SPOOL01.001.2", "ERR/splfc01.001.2"}));
    EXPECT_EQ(read(spool() / "ERR/SPOOL01.001.1"), "older");
    EXPECT_EQ(read(spool() / "ERR/SPOOL01.001.2"), "data");

    // The error folder cannot be made: nothing moves.
    fs::remove_all(spool() / "ERR");
    // A plain file named ERR blocks creation of the error folder. The move then fails before any
    // file goes, and the job stays in place.
    put(spool() / "ERR", "a file in the way");
    moved = m_folder.moveJobToErrorFolder(takeJob());
    EXPECT_FALSE(moved.complete);
    EXPECT_TRUE(moved.moved.empty());
    EXPECT_TRUE(fs::exists(spool() / "SPLOK01.001"));
}

// Open requests are the regular files in TMP ending in ".coda", matched in any case. Hidden names,
// longer extensions and folders are left out.
TEST_F(SpoolFolderTest, ListsOpenRequests)
{
    const fs::path tmp = spool() / "TMP";
    put(tmp / "b.coda", "x");
    put(tmp / "A.CODA", "x");
    put(tmp / ".hidden.coda", "x");
    put(tmp / "c.coda.txt", "x");
    fs::create_directories(tmp / "d.coda");
    EXPECT_EQ(m_folder.openRequests(), (std::vector<fs::path>{tmp / "A.CODA", tmp / "b.coda"}));
}

TEST_F(SpoolFolderTest, ReadsAndRemovesOpenRequests)
{
    const fs::path pdf = put(spool() / "PDF" / "Fattura_1.pdf", "%PDF");
    struct Case
    {
        const char* what;
        std::string content;
        OpenRequestStatus status;
        fs::path target;
    };
    // Windows paths are mapped to host paths and matched case-blind against existing files. Quotes
    // and line breaks are stripped. Absolute or relative host paths are kept as they are. A
    // Windows path written in the ANSI code page and the same path in UTF-8 both map to the UTF-8
    // host name. A blank request is Empty, with no target.
    const std::vector<Case> cases = {
        {"windows path, any case", "c:\\spool\\pdf\\FATTURA_1.PDF", OpenRequestStatus::Open, pdf},
        {"line break and quotes of its own", "\"C:\\SPOOL\\PDF\\Fattura_1.pdf\"\r\n",
         OpenRequestStatus::Open, pdf},
        {"host path as it is", "/srv/doc/Elenco clienti.pdf\n", OpenRequestStatus::Open,
         "/srv/doc/Elenco clienti.pdf"},
        {"relative host path", "doc.pdf", OpenRequestStatus::Open, "doc.pdf"},
        {"windows path in the ANSI code page", "C:\\SPOOL\\PDF\\Perch\xE8.pdf",
         OpenRequestStatus::Open, spool() / "PDF" / "Perch\xC3\xA8.pdf"},
        {"windows path in UTF-8", "C:\\SPOOL\\PDF\\Perch\xC3\xA8.pdf", OpenRequestStatus::Open,
         spool() / "PDF" / "Perch\xC3\xA8.pdf"},
        {"empty", " \r\n", OpenRequestStatus::Empty, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path request = put(spool() / "TMP" / "r.coda", c.content);
        const OpenRequest taken = m_folder.takeOpenRequest(request);
        EXPECT_EQ(taken.status, c.status);
        EXPECT_EQ(taken.target, c.target);
        // The request file is removed in every case here, the Empty one included.
        EXPECT_FALSE(fs::exists(request));
    }
}

TEST_F(SpoolFolderTest, OpenRequestStillHeldByItsWriterWaits)
{
    const fs::path request = put(spool() / "TMP" / "r.coda", "C:\\SPOOL\\PDF\\a.pdf");
    {
        // An open write stream is enough to hold the request back, and the file is left for a
        // later look.
        std::ofstream writer(request, std::ios::app); // still being written
        EXPECT_EQ(m_folder.takeOpenRequest(request).status, OpenRequestStatus::Held);
        EXPECT_TRUE(fs::exists(request));
    }
    {
        // A writer that locks instead; the lock is what counts, not the mode it opened with.
        const int fd = ::open(request.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // An exclusive lock on a read-only descriptor holds it back as well.
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        EXPECT_EQ(m_folder.takeOpenRequest(request).status, OpenRequestStatus::Held);
        ::close(fd);
    }
    {
        // Another reader does not hold it back.
        std::ifstream reader(request);
        // A reader neither writes nor locks, so the request is served and then removed.
        const OpenRequest taken = m_folder.takeOpenRequest(request);
        EXPECT_EQ(taken.status, OpenRequestStatus::Open);
        EXPECT_EQ(taken.target, m_paths.toHost("C:\\SPOOL\\PDF\\a.pdf"));
    }
    EXPECT_FALSE(fs::exists(request));
    // Once the request has been taken and removed, the same path reads as Unreadable.
    EXPECT_EQ(m_folder.takeOpenRequest(request).status, OpenRequestStatus::Unreadable);
}

TEST_F(SpoolFolderTest, OpenRequestThatCannotBeRemovedIsNotServed)
{
    // Root can delete files from a folder without write permission, so this case cannot be
    // produced as root.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root removes files from read-only folders";
    const fs::path request = put(spool() / "TMP" / "r.coda", "/srv/a.pdf");
    // Without write permission on TMP the request cannot be unlinked. Permission is restored
    // before any expectation, so the fixture can still clean up.
    fs::permissions(spool() / "TMP", fs::perms::owner_write, fs::perm_options::remove);
    const OpenRequest taken = m_folder.takeOpenRequest(request);
    fs::permissions(spool() / "TMP", fs::perms::owner_write, fs::perm_options::add);
    // A request that cannot be removed is reported as NotRemoved and not served, so the same
    // request is not opened twice.
    EXPECT_EQ(taken.status, OpenRequestStatus::NotRemoved);
    EXPECT_TRUE(fs::exists(request));
}

TEST_F(SpoolFolderTest, FaxHandOffFile)
{
    auto settings = std::get<JobSettings>(decodeSettingsLine(
        settingsLine("FAX", "LASER", '1', 'P', 'F', "S", " Rossi & C. spa", "0612345678")));
    // The hand-off line is the three fax fields, each in double quotes, joined by commas and ended
    // with CRLF. The second field was already trimmed when the line was decoded.
    EXPECT_EQ(SpoolFolder::faxHandOffLine(settings), "\"S\",\"Rossi & C. spa\",\"0612345678\"\r\n");

    // The fax program's folder is not created for it.
    EXPECT_FALSE(m_folder.writeFaxHandOff(settings));
    EXPECT_FALSE(fs::exists(driveC() / "KERVANIS"));
    EXPECT_FALSE(m_folder.faxHandOffPending());

    const fs::path folder = driveC() / "kervanis" / "TmpFiles";
    // The folder is created in a case different from the one the code looks for; it is still
    // found.
    fs::create_directories(folder);
    // An existing hand-off with a longer line must be replaced whole, not overwritten in place
    // with old bytes left at the end.
    put(folder / "send2fax.del", "old line that is longer than the new one\r\n");
    settings.faxField1 = " ";
    settings.faxField3.clear();
    EXPECT_TRUE(m_folder.writeFaxHandOff(settings));
    // The existing lower-case name is reused, and no temporary file stays beside it.
    EXPECT_EQ(filesUnder(folder), std::set<std::string>{"send2fax.del"});
    EXPECT_EQ(read(folder / "send2fax.del"), "\" \",\"Rossi & C. spa\",\"\"\r\n");
    // faxHandOffPending just tracks whether the hand-off file exists.
    EXPECT_TRUE(m_folder.faxHandOffPending());
    fs::remove(folder / "send2fax.del");
    EXPECT_FALSE(m_folder.faxHandOffPending());
}

TEST_F(SpoolFolderTest, DataFileStillWrittenIsHeldAndALinkIsNoPlainFile)
{
    put(spool() / "SPO1.TMP", "settings");
    const fs::path data = put(spool() / "SPL1.TMP", "Riga 1\r\n");
    const SpoolJob job = *m_folder.nextJob();

    DataFileLook look = m_folder.lookAtData(job);
    // "Riga 1\r\n" is 8 bytes, which is the size reported.
    EXPECT_EQ(look.kind, DataFileLook::Kind::Regular);
    EXPECT_EQ(look.size, 8u);
    EXPECT_FALSE(look.heldByWriter);
    {
        std::ofstream writer(data, std::ios::app); // the producer is still appending
        // A data file still open for writing marks the job as held by its writer.
        EXPECT_TRUE(m_folder.lookAtData(job).heldByWriter);
    }
    {
        // A producer that still writes its settings file holds the job back as well.
        std::ofstream writer(spool() / "SPO1.TMP", std::ios::app);
        // An open settings file holds the job just the same.
        EXPECT_TRUE(m_folder.lookAtData(job).heldByWriter);
    }
    EXPECT_FALSE(m_folder.lookAtData(job).heldByWriter);

    const fs::path secret = put(m_root / "secret.txt", "riservato");
    fs::remove(data);
    // The data file is replaced by a symlink to a file outside the spool folder.
    fs::create_symlink(secret, data);
    // A link is NotRegular, and linkedJobFile reports the Windows path of the linked file. Once
    // the file is gone it is Missing, and no link is named.
    EXPECT_EQ(m_folder.lookAtData(job).kind, DataFileLook::Kind::NotRegular);
    EXPECT_EQ(m_folder.linkedJobFile(job), "C:\\SPOOL\\SPL1.TMP");
    fs::remove(data);
    EXPECT_EQ(m_folder.lookAtData(job).kind, DataFileLook::Kind::Missing);
    EXPECT_EQ(m_folder.linkedJobFile(job), std::nullopt);
}

TEST_F(SpoolFolderTest, LinkedSettingsOrCoverFileIsNamed)
{
    const fs::path secret = put(m_root / "secret.txt", "riservato");
    put(spool() / "SPL2.TMP", "data");
    fs::create_symlink(secret, spool() / "SPC2.TMP");
    put(spool() / "SPO2.TMP", "settings");
    SpoolJob job = *m_folder.nextJob();
    // A linked cover still counts as present, so the job is noticed and linkedJobFile can name the
    // cover.
    EXPECT_TRUE(job.hasCover()); // the link is seen, so that the job is set aside
    EXPECT_EQ(m_folder.linkedJobFile(job), "C:\\SPOOL\\SPC2.TMP");

    fs::remove(spool() / "SPC2.TMP");
    fs::remove(spool() / "SPO2.TMP");
    // A settings file that is a link is named the same way.
    fs::create_symlink(secret, spool() / "SPO2.TMP");
    job = *m_folder.nextJob();
    EXPECT_EQ(m_folder.linkedJobFile(job), "C:\\SPOOL\\SPO2.TMP");
}

TEST(DataFileWatch, WaitsOneLookOnlyForAFileThatMayStillGrow)
{
    using Clock = std::chrono::system_clock;
    const Clock::time_point now = Clock::now();
    // Only settingsPath is set; it is what writtenWhole is keyed on below.
    SpoolJob job;
    job.settingsPath = "C:\\SPOOL\\SPO1.TMP";
    const auto look = [&](std::uintmax_t size, Clock::duration age, bool held = false) {
        return DataFileLook{DataFileLook::Kind::Regular, size, now - age, held};
    };

    DataFileWatch quiet;
    // A file untouched for five seconds is complete at the first look.
    EXPECT_TRUE(quiet.complete(job, look(10, 5s), now)); // untouched for a while: at once

    DataFileWatch fresh;
    // A file written 100ms ago needs a second look. It is complete only when two looks in a row
    // find the same size; growing from 10 to 20 bytes starts the wait again.
    EXPECT_FALSE(fresh.complete(job, look(10, 100ms), now));     // just written: one tick
    EXPECT_FALSE(fresh.complete(job, look(20, 50ms), now + 1s)); // it grew
    EXPECT_TRUE(fresh.complete(job, look(20, 50ms), now + 2s));  // the same at two looks

    DataFileWatch held;
    // While the writer holds the file it is never complete, however old it is. The first look
    // without the writer completes it.
    EXPECT_FALSE(held.complete(job, look(10, 5s, true), now));
    EXPECT_FALSE(held.complete(job, look(10, 5s, true), now + 1s)); // as long as it is open
    EXPECT_TRUE(held.complete(job, look(10, 5s), now + 2s));

    DataFileWatch missing; // nothing to wait for: the preparation refuses the job
    // A default look, a missing file, is complete at once, so the job goes on to be refused rather
    // than waiting forever.
    EXPECT_TRUE(missing.complete(job, DataFileLook{}, now));

    // A fetch renamed into place whole is taken at once, however new, but only that once: the
    // next job under the same name waits like any other, whether the fetched file was new or old.
    for (const Clock::duration fetchedAge : {Clock::duration(100ms), Clock::duration(5s)}) {
        DataFileWatch fetched;
        // writtenWhole marks the settings path as fetched by a rename, which skips the wait for
        // that one look.
        fetched.writtenWhole(job.settingsPath);
        EXPECT_TRUE(fetched.complete(job, look(10, fetchedAge), now));
        const Clock::time_point later = now + 10s;
        // The mark is used up by the first look. A new, growing file under the same name ten
        // seconds later waits again.
        EXPECT_FALSE(fetched.complete(
            job, DataFileLook{DataFileLook::Kind::Regular, 30, later - 100ms, false}, later));
    }
}

TEST_F(SpoolFolderTest, FinishedJobsAreKnownByNameSizeAndTimeUntilForgotten)
{
    put(spool() / "SPO3.TMP", "settings");
    put(spool() / "SPL3.TMP", "data");
    const SpoolJob job = *m_folder.nextJob();
    // The identity records the job's name together with size and time, so a later file under the
    // same name differs.
    const JobIdentity finished = *m_folder.identityOf(job);
    EXPECT_EQ(finished.settingsPath, "C:\\SPOOL\\SPO3.TMP");

    FinishedJobs journal(m_paths);
    EXPECT_FALSE(journal.contains(finished));
    ASSERT_TRUE(journal.record(finished));
    // A fresh journal on the same paths still knows the job, because record writes a marker file
    // under TMP/finished.
    EXPECT_TRUE(FinishedJobs(m_paths).contains(finished)); // it is on disk, not in memory
    EXPECT_EQ(journal.entries(), std::vector<JobIdentity>{finished});
    // Only the marker itself is in the journal folder; no temporary name stays.
    EXPECT_EQ(filesUnder(spool() / "TMP"), std::set<std::string>{"finished/SPO3.TMP.done"});

    // A new job written under the same name is another job.
    put(spool() / "SPL3.TMP", "other data", 10s);
    // New data of another size and time under the same name gives a different identity, not the
    // finished one.
    EXPECT_FALSE(journal.contains(*m_folder.identityOf(job)));

    // forget takes the Windows settings path and removes the job's marker, so neither contains nor
    // entries see it any more.
    journal.forget(finished.settingsPath);
    EXPECT_FALSE(journal.contains(finished));
    EXPECT_TRUE(journal.entries().empty());
}

TEST_F(SpoolFolderTest, RemovesOnlyWhatAnInterruptedWriteLeft)
{
    const fs::path pdf = spool() / "PDF";
    const fs::path fax = driveC() / "KERVANIS" / "TMPFILES";
    // Leftovers to remove: dot-named ".part" temporaries in the PDF folder, in the spool folder
    // for Pdf.ok and the printer list, and in the fax folder, including a PDF temporary with no
    // suffix before ".part".
    const std::vector<fs::path> leftovers{
        put(pdf / ".FATTURA_20260327-095139.pdf.0123456789abcdef.part", "%PDF-1.4 ..."),
        put(pdf / ".BOLLA_20260327-095139.pdf.part", "%PDF"), // earlier versions' name
        put(spool() / ".Pdf.ok.fedcba9876543210.part", "C:\\SPOOL\\PDF\\x.pdf"),
        put(spool() / ".PRINTERS.LST.0123456789abcdef.part", "EPSON|LQ|T"),
        put(fax / ".SEND2FAX.DEL.00000000ffffffff.part", "\"a\""),
    };
    // To keep: finished files, a hidden file that is not a ".part", a data-file temporary with a
    // ".1" suffix, and a real job file.
    const std::vector<fs::path> kept{
        put(pdf / "FATTURA_20260327-095139.pdf", "%PDF"),
        put(pdf / ".nascosto.txt", "not ours"),
        put(spool() / ".SPL9.TMP.1.part", "a remote fetch, not ours"),
        put(spool() / "Pdf.ok", "C:\\SPOOL\\PDF\\x.pdf"),
        put(spool() / "SPO9.TMP", "settings"),
    };
    // A link under a temporary name is not ours either; neither it nor its target goes.
    const fs::path target = put(m_root / "target.pdf", "%PDF");
    // A symlink with a temporary name must be neither removed nor followed.
    fs::create_symlink(target, pdf / ".X.pdf.aaaaaaaaaaaaaaaa.part");

    // The order of removal is not part of the contract, so both lists are sorted before comparing.
    std::vector<fs::path> removed = m_folder.removeInterruptedWrites();
    std::sort(removed.begin(), removed.end());
    std::vector<fs::path> expected = leftovers;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    for (const fs::path& file : kept)
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::exists(target));
}

TEST_F(SpoolFolderTest, SpoolFilesAreNeverWrittenOrReadThroughALink)
{
    // A link planted where the fax hand-off goes is replaced, its target left alone.
    const fs::path folder = driveC() / "KERVANIS" / "TMPFILES";
    fs::create_directories(folder);
    const fs::path target = put(m_root / "target.txt", "untouched");
    // A link is planted at the hand-off name, in upper case, pointing outside.
    fs::create_symlink(target, folder / "SEND2FAX.DEL");
    const auto settings = std::get<JobSettings>(
        decodeSettingsLine(settingsLine("FAX", "LASER", '1', 'P', 'F', "S", "Rossi", "06")));
    // The write succeeds by putting a regular file in the link's place; the link's target keeps
    // its content.
    EXPECT_TRUE(m_folder.writeFaxHandOff(settings));
    EXPECT_EQ(read(target), "untouched");
    EXPECT_FALSE(fs::is_symlink(folder / "SEND2FAX.DEL"));

    // Pdf.ok that is a link is not read.
    fs::create_symlink(target, spool() / "Pdf.ok");
    EXPECT_EQ(m_folder.readPdfReadyFile(), std::nullopt);
}

} // namespace
} // namespace spoolar::test
