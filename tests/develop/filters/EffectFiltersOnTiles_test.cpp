// The effect filters run by the runner over image buffers: a rectangle that
// cuts tiles, grown by each filter's margins, comes out as the same pixels
// of the whole picture filtered at once, and nothing outside it changes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "../../buffer/RasterTestSupport.h"
#include "OvkFAutoCorrect.h"
#include "OvkFKaiga.h"
#include "OvkFNxN.h"
#include "OvkFPointFilter.h"

namespace {
namespace effect_filters_on_tiles_test {

struct FilterCase {
    const char* name;
    std::function<OvkFBase*()> make;
    std::function<void(void*)> fill;  // the block (from the defaults)
    size_t blockSize;
    int32_t channels;  // the runner's channels: 0 every channel, 1 colour only
};

}  // namespace effect_filters_on_tiles_test
}  // namespace

TEST(EffectFiltersOnTiles, TileCuttingRectanglesMatchTheWholePicture)
{
    const std::vector<effect_filters_on_tiles_test::FilterCase> cases = {
        {"sharpen 9x9", [] { return new OvkFSharp; }, [](void* b) { static_cast<OvkFSharpBlock*>(b)->fixedSize = 9; },
         sizeof(OvkFSharpBlock), 0},
        {"smooth", [] { return new OvkFSharp; },
         [](void* b) {
             static_cast<OvkFSharpBlock*>(b)->sharpen = 0;
             static_cast<OvkFSharpBlock*>(b)->fixedSize = 7;
         },
         sizeof(OvkFSharpBlock), 0},
        // smooth 50 takes no edges into account: the edge of a record at
        // the read area's left border does not matter.
        {"skin", [] { return new OvkFSkin; },
         [](void* b) {
             static_cast<OvkFSkinBlock*>(b)->smooth = 50;
             static_cast<OvkFSkinBlock*>(b)->amount = 2000;
             static_cast<OvkFSkinBlock*>(b)->tone = 20;
         },
         sizeof(OvkFSkinBlock), 0},
        {"metal", [] { return new OvkFMetal; }, [](void*) {}, sizeof(OvkFMetal::Block), 0},
        {"painting", [] { return new OvkFKaiga; }, [](void* b) { static_cast<OvkFKaigaBlock*>(b)->windowSize = 7; },
         sizeof(OvkFKaigaBlock), 1}  // 48-bit rows: colour only,
    };
    const OvkZRect area(0, 0, 100, 80);   // tiles of 32 x 32
    const OvkZRect rect(40, 10, 70, 50);  // cuts tile columns 1 and 2, rows 0 and 1
    for (const effect_filters_on_tiles_test::FilterCase& c : cases) {
        tccb_test::SectionFixture f;
        OvkZTccb* whole = f.section->CreateTccb(4, nullptr, 0);
        OvkZTccb* part = f.section->CreateTccb(4, nullptr, 0);
        ASSERT_EQ(tccb_test::WritePicture(whole, 12, area), kOvkOk);
        ASSERT_EQ(tccb_test::WritePicture(part, 12, area), kOvkOk);
        const std::vector<uint8_t> before = raster_test::Read(part, area);
        std::unique_ptr<OvkFBase> filter(c.make());
        std::vector<uint8_t> block(c.blockSize);
        ASSERT_EQ(filter->GetDefaultParameter(block.data()), kOvkOk);
        c.fill(block.data());
        ASSERT_EQ(OvkFAutoCorrect::Shared().RunFilter(whole, filter.get(), block.data(), &area, nullptr, nullptr,
                                                      c.channels, nullptr, true, nullptr),
                  kOvkOk)
            << c.name;
        ASSERT_EQ(OvkFAutoCorrect::Shared().RunFilter(part, filter.get(), block.data(), &rect, nullptr, nullptr,
                                                      c.channels, nullptr, true, nullptr),
                  kOvkOk)
            << c.name;
        const std::vector<uint8_t> all = raster_test::Read(whole, area);
        const std::vector<uint8_t> cut = raster_test::Read(part, area);
        EXPECT_NE(all, before) << c.name;
        int inside = 0;
        for (int32_t y = 0; y < area.bottom; ++y)
            for (int32_t x = 0; x < area.right; ++x) {
                const size_t i = (size_t(y) * area.right + x) * 4;
                const bool in = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(cut[i + k], in ? all[i + k] : before[i + k]) << c.name << " " << x << "," << y;
                inside += in && cut[i] != before[i];
            }
        EXPECT_GT(inside, 0) << c.name;
    }
}
