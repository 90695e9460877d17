#ifndef CORVANE_RASTERTESTSUPPORT_H
#define CORVANE_RASTERTESTSUPPORT_H
// A buffer manager with one section for the row-access and raster tests,
// and helpers that fill and read whole rectangles through the buffer's own
// rectangle reads and writes.
#include <stdint.h>
#include <string.h>
#include <vector>

#include <gtest/gtest.h>

#include "../common/TestSupport.h"
#include "OvkTccbScanAccess.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "TccbTestSupport.h"

namespace raster_test {

// One manager (8 MiB of real memory) and one section in a temporary folder.
class SectionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(manager.InitRealMem(8 << 20, nullptr), kOvkOk);
        // Room for every block in real memory, as the image host arranges:
        // writers then find no reason to write blocks to the swap file.
        manager.GetRealMemory().SetAutoExpandLimit((8 << 20) / 4096);
        section = manager.CreateSection(1 << 20, "raster", folder.Path().c_str(), nullptr, 256u << 20);
        ASSERT_NE(section, nullptr);
    }
    // The sections go in the destructor, not in TearDown: a derived fixture's
    // members (a layer whose objects hold buffers of the section) are
    // destroyed before this body runs, and they give their buffers back to
    // a section that must still exist.
    ~SectionFixture() override { (void)manager.DeleteAllSections(); }

    // A buffer of the pixel size filled with the 4-byte pattern (repeated).
    OvkZTccb* Make(int32_t pixelSize, uint32_t fill = 0)
    {
        uint8_t pattern[4];
        memcpy(pattern, &fill, 4);
        OvkZTccb* b = section->CreateTccb(pixelSize, pattern, 4);
        EXPECT_NE(b, nullptr);
        return b;
    }
    // A buffer of 4-byte pixels holding the value over the rectangle.
    OvkZTccb* MakeFilled(const OvkZRect& r, uint32_t value);

    corvane_test::TempFolder folder;
    OvkZTccbManager manager;
    OvkZTccbSection* section = nullptr;
};

// The pixels of rect of a test picture, rows contiguous: every pixel of
// every picture differs from its neighbours, and seeds give different
// pictures.
inline std::vector<uint8_t> Picture(uint32_t seed, const OvkZRect& rect, int32_t pixelSize)
{
    return tccb_test::MakePixels(seed, rect, pixelSize);
}

// 4-byte pixels go in through the buffer's rectangle write; other sizes
// line by line through a straight scan (the rectangle write moves 4-byte
// pixels).
inline void Write(OvkZTccb* b, const OvkZRect& rect, const std::vector<uint8_t>& pixels)
{
    if (b->GetPixelSize() == 4) {
        ASSERT_EQ(b->WriteRect(rect, OvkZRect(0, 0, rect.Width(), rect.Height()), pixels.data(),
                               OvkZArraySize(rect.Width(), rect.Height())),
                  kOvkOk);
        return;
    }
    OvkTccbScanAccess scan;
    ASSERT_EQ(scan.Open(b, 1, true, &rect), kOvkOk);
    const size_t rowBytes = static_cast<size_t>(rect.Width()) * b->GetPixelSize();
    for (int32_t y = 0; y < rect.Height(); ++y)
        ASSERT_EQ(scan.WriteLine(pixels.data() + y * rowBytes), kOvkOk);
    ASSERT_EQ(scan.Flush(), kOvkOk);
}

inline std::vector<uint8_t> Read(OvkZTccb* b, const OvkZRect& rect)
{
    std::vector<uint8_t> v(static_cast<size_t>(rect.Width()) * rect.Height() * b->GetPixelSize(), 0xCD);
    EXPECT_EQ(b->ReadRect(rect, OvkZRect(0, 0, rect.Width(), rect.Height()), v.data(),
                          OvkZArraySize(rect.Width(), rect.Height())),
              kOvkOk);
    return v;
}

// A 4-byte pixel as a word (byte 0 lowest).
inline uint32_t Px(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t a)
{
    return static_cast<uint32_t>(b0) | static_cast<uint32_t>(b1) << 8 | static_cast<uint32_t>(b2) << 16 |
           static_cast<uint32_t>(a) << 24;
}

inline uint32_t GetPx(OvkZTccb* b, int32_t x, int32_t y)
{
    uint32_t v = 0xDEADBEEF;
    EXPECT_EQ(b->GetPixel(x, y, &v), kOvkOk);
    return v;
}

inline void SetPx(OvkZTccb* b, int32_t x, int32_t y, uint32_t v)
{
    ASSERT_EQ(b->GetPixelSize(), 4);
    ASSERT_EQ(b->WriteRect(OvkZRect(x, y, x + 1, y + 1), OvkZRect(0, 0, 1, 1), &v, OvkZArraySize(1, 1)), kOvkOk);
}

inline OvkZTccb* SectionFixture::MakeFilled(const OvkZRect& r, uint32_t value)
{
    OvkZTccb* b = Make(4);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            SetPx(b, x, y, value);
    return b;
}

}  // namespace raster_test

#endif
