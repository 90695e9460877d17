// The filter runner: a filter over a rectangle of a buffer, the channels it
// may write, progress bands, refusals, and parameter objects.
#include "OvkFAutoCorrect.h"

#include <gtest/gtest.h>

#include <vector>

#include "../../buffer/TccbTestSupport.h"
#include "TestFilters.h"

using namespace test_filters;

namespace {

struct Bands {
    std::vector<OvkZRect> bands;
    static OvkZResult Report(void* context, const OvkZRect* band, const OvkZRect*)
    {
        static_cast<Bands*>(context)->bands.push_back(*band);
        return 0;
    }
};

}  // namespace

TEST(OvkFAutoCorrect, RunsAFilterOverARectangle)
{
    tccb_test::SectionFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    const OvkZRect area(0, 0, 50, 200);
    ASSERT_EQ(tccb_test::WritePicture(b, 3, area), kOvkOk);
    const std::vector<uint8_t> before = tccb_test::MakePixels(3, area, 4);
    XorFilter filter;
    uint8_t block[kTestBlockSize] = {0x55};
    const OvkZRect rect(10, 5, 40, 195);
    Bands bands;
    ASSERT_EQ(OvkFAutoCorrect::Shared().RunFilter(b, &filter, block, &rect, &bands, Bands::Report, 0, nullptr, false,
                                                  nullptr),
              kOvkOk);
    std::vector<uint8_t> after(before.size());
    ASSERT_EQ(b->ReadRect(area, OvkZRect(0, 0, 50, 200), after.data(), OvkZArraySize(50, 200)), kOvkOk);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 50; ++x)
            for (int c = 0; c < 4; ++c) {
                const size_t i = (size_t(y) * 50 + x) * 4 + c;
                const bool inside = x >= 10 && x < 40 && y >= 5 && y < 195 && c < 3;
                ASSERT_EQ(after[i], inside ? uint8_t(before[i] ^ 0x55) : before[i]) << x << "," << y << "," << c;
            }
    // Bands of 32 rows, the last one ending at the rectangle's bottom.
    ASSERT_GE(bands.bands.size(), 3u);
    EXPECT_EQ(bands.bands.front().top, 5);
    EXPECT_EQ(bands.bands.back().bottom, 195);
    for (size_t i = 1; i < bands.bands.size(); ++i)
        EXPECT_EQ(bands.bands[i].top, bands.bands[i - 1].bottom);

    // Alpha only: the XOR of colour bytes changes nothing then.
    ASSERT_EQ(
        OvkFAutoCorrect::Shared().RunFilter(b, &filter, block, nullptr, nullptr, nullptr, 2, nullptr, false, nullptr),
        kOvkOk);
    std::vector<uint8_t> again(before.size());
    ASSERT_EQ(b->ReadRect(area, OvkZRect(0, 0, 50, 200), again.data(), OvkZArraySize(50, 200)), kOvkOk);
    EXPECT_EQ(again, after);
}

TEST(OvkFAutoCorrect, RefusalsAndParameterObjects)
{
    Register();
    tccb_test::SectionFixture f;
    OvkZTccb* wide = f.section->CreateTccb(8, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(wide, 3, OvkZRect(0, 0, 8, 8)), kOvkOk);
    XorFilter filter;
    // A format the filter refuses, and masks this runner does not take.
    EXPECT_EQ(OvkFAutoCorrect::Shared().RunFilter(wide, &filter, nullptr, nullptr, nullptr, nullptr, 0, nullptr, false,
                                                  nullptr),
              kOvkFErrBitsPerPixel);
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(tccb_test::WritePicture(b, 3, OvkZRect(0, 0, 8, 8)), kOvkOk);
    EXPECT_EQ(OvkFAutoCorrect::Shared().RunFilter(b, &filter, nullptr, nullptr, nullptr, nullptr, 0, b, false, nullptr),
              kOvkFErrNotSupported);
    // A disabled object does nothing; an enabled one runs its filter.
    XorFilter::setups = 0;
    XorParam* off = XorParam::Make(1, false);
    EXPECT_EQ(OvkFAutoCorrect::ApplyParam(b, off, nullptr, nullptr, nullptr, 0, nullptr, false), kOvkOk);
    EXPECT_EQ(XorFilter::setups, 0);
    XorParam* on = XorParam::Make(1, true);
    EXPECT_EQ(OvkFAutoCorrect::ApplyParam(b, on, nullptr, nullptr, nullptr, 0, nullptr, false), kOvkOk);
    EXPECT_EQ(XorFilter::setups, 1);
    delete off;
    delete on;
}
