// The headless view: the pages of a long job are logged once every few seconds, never page by
// page, and a short job adds no line.
#include "app/LogDispatchView.h"
#include "platform/Clock.h"
#include "platform/Spooler.h"
#include "support/FakeSpooler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace spoolar::test {
namespace {

using namespace std::chrono_literals;
using Phase = PageProgress::Phase;

class LogDispatchViewTest : public ::testing::Test
{
protected:
    LogDispatchViewTest()
        : m_clock(std::chrono::system_clock::now()), m_printers(m_spooler), m_out(std::tmpfile()),
          m_view(m_printers, {}, m_out, &m_clock)
    {
    }
    ~LogDispatchViewTest() override { std::fclose(m_out); }

    // A job of `pages` pages, each taking `perPage`.
    void runJob(int pages, std::chrono::milliseconds perPage)
    {
        m_view.showPageProgress({0, Phase::Running});
        for (int page = 1; page <= pages; ++page) {
            m_clock.set(m_clock.now() + perPage);
            m_view.showPageProgress({page, Phase::Running});
        }
        m_view.showPageProgress({pages, Phase::Done});
    }
    // The log lines written so far, without their prefix.
    std::vector<std::string> pageLines()
    {
        std::fflush(m_out);
        std::rewind(m_out);
        std::vector<std::string> lines;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, m_out)) {
            std::string line(buffer);
            const auto at = line.find("Pagina ");
            if (at != std::string::npos)
                lines.push_back(line.substr(at, line.find('\n') - at));
        }
        return lines;
    }

    FixedClock m_clock;
    FakeSpooler m_spooler;
    PrinterObject m_printers;
    std::FILE* m_out;
    LogDispatchView m_view;
};

TEST_F(LogDispatchViewTest, LongJobLogsItsPageEveryFiveSecondsAndItsCountAtTheEnd)
{
    // 3000 pages at 10 ms: 30 s, so six lines in the job and its count at its end.
    runJob(3000, 10ms);
    EXPECT_THAT(pageLines(),
                ::testing::ElementsAre("Pagina 500", "Pagina 1000", "Pagina 1500", "Pagina 2000",
                                       "Pagina 2500", "Pagina 3000", "Pagina 3000"));
}

TEST_F(LogDispatchViewTest, ShortJobsAddNoLineAndEachJobCountsAfresh)
{
    runJob(400, 10ms); // 4 s
    runJob(2, 1s);
    EXPECT_THAT(pageLines(), ::testing::IsEmpty());
    // A job that ends without output after its pages were logged says how far it came.
    m_view.showPageProgress({0, Phase::Running});
    m_clock.set(m_clock.now() + 6s);
    m_view.showPageProgress({1, Phase::Running});
    m_view.showPageProgress({1, Phase::Failed});
    EXPECT_THAT(pageLines(), ::testing::ElementsAre("Pagina 1", "Pagina 1"));
}

} // namespace
} // namespace spoolar::test
