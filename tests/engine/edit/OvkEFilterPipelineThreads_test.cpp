// The filter pipeline and the engine image build on several threads at
// once: every thread's pictures come out, each equal to what one thread
// makes of the same input. The pictures are small and many, so that the
// threads meet in the section and the block pool as often as they can.
#include "OvkEFilterPipeline.h"

#include "../EngineTestSupport.h"
#include "OvkETalvornParams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using engine_test::MakeImage;
using engine_test::PatternPicture;
using engine_test::PatternServer;
using engine_test::Picture;
using engine_test::ReadRows;

namespace {
namespace ovke_filter_pipeline_threads_test {

struct Job {
    int32_t width, height;
    int longSide;  // 0: the engine image is only built, not filtered
};

const Job kJobs[] = {{90, 60, 45}, {60, 90, 45}, {97, 31, 50}, {300, 200, 150}, {90, 60, 0}, {257, 129, 0}};

// What one job makes: the filtered picture, or the built one; empty rect
// with a note on failure.
struct Made {
    Picture picture;
    std::string failure;
};

Made RunJob(const Job& job)
{
    Made made;
    const OvkZRect bounds(0, 0, job.width, job.height);
    if (job.longSide == 0) {
        // A picture built from a computed source through the section.
        PatternServer source(32, bounds, 255);
        OvkEImageServerTccb built;
        if (built.Build(&source, &bounds, true, nullptr, false, 1, false) != kOvkOk)
            made.failure = "build";
        else if (!ReadRows(&built, &made.picture))
            made.failure = "read of the built picture";
        return made;
    }
    auto image = MakeImage(PatternPicture(bounds));
    if (image == nullptr) {
        made.failure = "image";
        return made;
    }
    OvkETalvornFilterParameter p;
    if (p.SetResize(1, job.longSide) != kOvkOk) {
        made.failure = "parameter";
        return made;
    }
    std::unique_ptr<OvkEImageServerTccb> out(OvkEFilterPipeline(image.get(), p, 0));
    if (out == nullptr)
        made.failure = "filter";
    else if (!ReadRows(out.get(), &made.picture))
        made.failure = "read of the filtered picture";
    return made;
}

}  // namespace ovke_filter_pipeline_threads_test
}  // namespace

TEST(OvkEFilterPipelineThreads, ManyThreadsMakeWhatOneThreadMakes)
{
    using namespace ovke_filter_pipeline_threads_test;
    const size_t jobCount = sizeof kJobs / sizeof kJobs[0];
    std::vector<Picture> expected;
    for (const Job& job : kJobs) {
        Made one = RunJob(job);
        ASSERT_TRUE(one.failure.empty()) << one.failure << " " << job.width << "x" << job.height;
        expected.push_back(one.picture);
    }

    const int kThreads = 8;
    const int kRounds = 60;
    std::atomic<int> failures{0};
    std::vector<std::string> notes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Each thread walks the jobs from its own start, so that
                // builds and filters overlap in every mix.
                const size_t j = static_cast<size_t>(t + round) % jobCount;
                const Made made = RunJob(kJobs[j]);
                const bool same = made.failure.empty() && made.picture.rect == expected[j].rect &&
                                  made.picture.pixelSize == expected[j].pixelSize &&
                                  made.picture.bytes == expected[j].bytes;
                if (!same) {
                    if (failures.fetch_add(1) == 0 || notes[t].empty())
                        notes[t] = "round " + std::to_string(round) + " job " + std::to_string(j) + ": " +
                                   (made.failure.empty() ? std::string("pixels differ") : made.failure);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(notes[t].empty()) << "thread " << t << ": " << notes[t];
}
