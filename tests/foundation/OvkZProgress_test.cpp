/*
 * Drives a progress counter through a subclass that stores the percentages passed to OnProgress,
 * then compares them with exact lists. Begin opens a range and reports 0, SetPos and SetRange
 * change the position or the total and report only a changed percentage, and End closes the range
 * with 100. With a nonzero total, a moved position reads 1 to 99. Calls made while no range is
 * open return -1 and report nothing.
 */
#include "OvkZProgress.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <vector>

namespace {
namespace ovkz_progress_test {

// Records every percentage handed to the handler.
class Recorder : public OvkZProgress {
public:
    // Without a sink the reports go to m_own. A caller's vector is only pointed to, so it must
    // outlive the recorder, but it can still be read once the recorder is gone.
    explicit Recorder(std::vector<int>* sink = nullptr) : m_sink(sink ? sink : &m_own) { }
    void OnProgress(int32_t percent) override { m_sink->push_back(percent); }
    void Cancel() { SetCancelled(true); }
    std::vector<int>& Reports() { return *m_sink; }

private:
    std::vector<int> m_own;
    std::vector<int>* m_sink;
};

}  // namespace ovkz_progress_test
}  // namespace

TEST(OvkZProgress, StepsReportOneToNinetyNineThenHundred)
{
    using namespace ovkz_progress_test;
    Recorder p;
    EXPECT_EQ(p.Begin(100), 0);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(p.SetPos(1, true), 0);
    EXPECT_EQ(p.End(), 0);
    std::vector<int> expected;
    for (int i = 0; i <= 99; ++i)
        expected.push_back(i);
    // The last step reaches 100 percent but is held at 99, which was already reported, so it adds
    // nothing; the final 100 comes from End.
    expected.push_back(100);
    EXPECT_EQ(p.Reports(), expected);
    EXPECT_FALSE(p.IsActive());
}

TEST(OvkZProgress, ReportsOnlyChangesAndClamps)
{
    using namespace ovkz_progress_test;
    struct Step {
        char op;
        int value;
        bool relative;
        int16_t result;
        std::vector<int> reports;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // op: B Begin, E End, R SetRange, P SetPos.
    const Case kCases[] = {
        {"before any Begin", {{'P', 5, false, -1, {}}, {'R', 5, true, -1, {}}, {'E', 0, false, -1, {}}}},
        {"200 in small steps",
         {{'B', 200, false, 0, {0}},
          {'P', 1, false, 0, {1}},
          {'P', 2, false, 0, {}},
          {'P', 198, false, 0, {99}},
          {'P', 200, false, 0, {}},
          {'E', 0, false, 0, {100}}}},
        {"total grown later", {{'B', 0, false, 0, {0}}, {'P', 10, true, 0, {}}, {'R', 20, true, 0, {50}}}},
        {"zero steps",
         {{'B', 10, false, 0, {0}}, {'P', 0, true, 0, {}}, {'R', 0, true, 0, {}}, {'P', 0, false, 0, {}}}},
        {"Begin twice", {{'B', 10, false, 0, {0}}, {'P', 5, false, 0, {50}}, {'B', 7, false, 0, {100, 0}}}},
        {"End twice", {{'B', 10, false, 0, {0}}, {'E', 0, false, 0, {100}}, {'E', 0, false, -1, {}}}},
        {"position past total", {{'B', 10, false, 0, {0}}, {'P', 1000, false, 0, {99}}, {'R', 5, true, 0, {}}}},
        {"negative values clamp", {{'B', 10, false, 0, {0}}, {'P', -5, false, 0, {1}}, {'R', -3, false, 0, {99}}}},
        {"absolute total of 0 reads 0", {{'B', 10, false, 0, {0}}, {'P', 5, false, 0, {50}}, {'R', 0, false, 0, {0}}}},
        {"large values in 64-bit",
         {{'B', INT_MAX, false, 0, {0}},
          {'P', INT_MAX / 2, false, 0, {49}},
          {'P', INT_MAX, true, 0, {1}}}},  // the position wraps negative
    };
    for (const Case& c : kCases) {
        Recorder p;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            // Clearing first ties the reports to one step. With a total of 200, position 1 is 0
            // percent and is raised to 1, position 2 is 1 percent and stays silent, 198 gives 99,
            // and 200 is held at 99.
            p.Reports().clear();
            int16_t r = 0;
            switch (s.op) {
            case 'B':
                // Begin on a range that is still open closes that one first, which is why "Begin
                // twice" expects 100 followed by 0.
                r = p.Begin(s.value);
                break;
            case 'E':
                r = p.End();
                break;
            case 'R':
                r = p.SetRange(s.value, s.relative);
                break;
            case 'P':
                r = p.SetPos(s.value, s.relative);
                break;
            }
            EXPECT_EQ(r, s.result) << c.name << " step " << i;
            EXPECT_EQ(p.Reports(), s.reports) << c.name << " step " << i;
        }
    }
}

TEST(OvkZProgress, FailedCallsChangeNothing)
{
    using namespace ovkz_progress_test;
    Recorder p;
    EXPECT_EQ(p.SetPos(5, false), -1);
    EXPECT_EQ(p.SetRange(9, false), -1);
    EXPECT_EQ(p.GetPos(), 0);
    EXPECT_EQ(p.GetTotal(), 0);
    EXPECT_EQ(p.GetPercent(), 0);
    EXPECT_TRUE(p.Reports().empty());
}

TEST(OvkZProgress, CancelIsOnlyTheSubclassesDecision)
{
    using namespace ovkz_progress_test;
    Recorder p;
    EXPECT_FALSE(p.IsCancelled());
    p.Begin(10);
    p.SetPos(10, false);
    EXPECT_FALSE(p.IsCancelled());
    p.Cancel();
    EXPECT_TRUE(p.IsCancelled());
    EXPECT_EQ(p.SetPos(1, true), 0);  // the object keeps counting; the worker stops
}

TEST(OvkZProgress, DestroyingAnActiveRangeDoesNotCallTheSubclass)
{
    using namespace ovkz_progress_test;
    // The sink lives outside the inner scope so it can be read after destruction; a trailing 100
    // in it would mean the destructor had closed the range through the handler.
    std::vector<int> reports;
    {
        Recorder p(&reports);
        p.Begin(4);
        p.SetPos(2, false);
    }
    EXPECT_EQ(reports, (std::vector<int>{0, 50}));
}
