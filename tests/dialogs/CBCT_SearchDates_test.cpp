// The search's date workers: answers in the order of the queue whatever
// order the workers finish in, numbers of queued names, and a stop that lets
// no worker start another file.
#include "CBCT_SearchDates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {
namespace cbct_search_dates_test {

std::string Name(int i)
{
    return "C:\\tree\\d" + std::to_string(i % 7) + "\\IMG_" + std::to_string(i) + ".jpg";
}

bool KeptName(const std::string& path)
{
    // Kept: numbers whose digit sum is even (no pattern the queue's order follows).
    int sum = 0;
    for (char c : path.substr(path.rfind('_')))
        if (c >= '0' && c <= '9')
            sum += c - '0';
    return sum % 2 == 0;
}

}  // namespace cbct_search_dates_test
}  // namespace

TEST(CBCT_SearchDates, AnswersComeInTheQueuesOrderOnAnyNumberOfWorkers)
{
    using namespace cbct_search_dates_test;
    const int kFiles = 600;
    for (int threads : {1, 2, 5, 0}) {
        std::atomic<int> tested(0);
        CBCT_SearchDates dates(
            [&tested](const std::string& path, const std::vector<uint8_t>& head) {
                ++tested;
                // The head given with the path comes with it.
                if (head.size() != 1 || head[0] != static_cast<uint8_t>(path.size()))
                    return !KeptName(path);
                // Uneven work, so that workers finish out of order.
                volatile unsigned spin = 0;
                for (unsigned k = 0; k < static_cast<unsigned>(path.size()) * 300u * (path.back() == 'g' ? 1u : 0u) *
                                             (path[path.size() - 6] % 5u);
                     ++k)
                    spin = spin + k;
                return KeptName(path);
            },
            threads);
        for (int i = 0; i < kFiles; ++i)
            EXPECT_EQ(dates.Add(Name(i).c_str(), {static_cast<uint8_t>(Name(i).size())}), i);
        // A name queued twice keeps its first number.
        EXPECT_EQ(dates.Add(Name(3).c_str(), {static_cast<uint8_t>(Name(3).size())}), kFiles);
        EXPECT_EQ(dates.Find(Name(3).c_str()), 3);
        EXPECT_EQ(dates.Find("C:\\elsewhere.jpg"), -1);
        for (int i = 0; i < kFiles; ++i)
            ASSERT_EQ(dates.Wait(i, [] { return true; }), KeptName(Name(i)) ? 1 : 0) << i << " on " << threads;
        EXPECT_EQ(dates.Wait(kFiles, [] { return true; }), KeptName(Name(3)) ? 1 : 0);
        EXPECT_EQ(dates.Wait(kFiles + 1, [] { return true; }), -1);  // never queued
        EXPECT_EQ(tested.load(), kFiles + 1);
    }
}

TEST(CBCT_SearchDates, StopLetsNoWorkerStartAnotherFile)
{
    using namespace cbct_search_dates_test;
    const int kThreads = 4;
    std::mutex lock;
    std::condition_variable changed;
    int inHand = 0;
    bool open = false;
    std::atomic<int> tested(0);
    {
        CBCT_SearchDates dates(
            [&](const std::string&, const std::vector<uint8_t>&) {
                ++tested;
                std::unique_lock<std::mutex> guard(lock);
                ++inHand;
                changed.notify_all();
                changed.wait(guard, [&] { return open; });
                return true;
            },
            kThreads);
        for (int i = 0; i < 100; ++i)
            (void)dates.Add(Name(i).c_str(), {});
        {
            // Every worker holds a file.
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return inHand == kThreads; });
        }
        // A cancel while the run waits for an answer: the pump says stop.
        int pumped = 0;
        EXPECT_EQ(dates.Wait(50, [&pumped] { return ++pumped < 3; }), -1);
        EXPECT_EQ(pumped, 3);
        dates.Stop();
        {
            std::lock_guard<std::mutex> guard(lock);
            open = true;
        }
        changed.notify_all();
    }  // joined here
    EXPECT_EQ(tested.load(), kThreads);
}
