/*
 * Checks a rectangle fill on bitmaps against a slow pixel-by-pixel model, and the rectangle
 * intersection by itself. Each fill case paints the bitmap with a known byte, works out the
 * expected picture from it, runs the fill and compares all row bytes, so writes to padding or
 * neighbouring pixels show up. The model has to be built before the fill, because it starts from
 * the bitmap's present contents.
 */
#include "OvkFillDIBRect.h"

#include "OvkZDIB.h"

#include <gtest/gtest.h>

#include <string.h>
#include <vector>

namespace {
namespace ovk_fill_dib_rect_test {

// A bitmap whose every byte (padding included) starts as 0xAA.
void MakeDib(OvkZDIB* dib, int w, int h, int bits)
{
    // A failed assertion leaves only this helper, not the calling test. The 0xAA pattern differs
    // from every colour byte the tests use, so a stray write cannot hide.
    ASSERT_TRUE(dib->Create(w, h, bits));
    memset(dib->GetBits(), 0xAA, dib->GetImageBytes());
}

// Expected bytes after a fill: every byte of the picture's rows (top-down
// order), padding included.
std::vector<uint8_t> Snapshot(const OvkZDIB& dib)
{
    // Rows are fetched by number, not by walking the buffer, so bottom-up and top-down bitmaps
    // give the same layout and one expected result serves both.
    std::vector<uint8_t> out;
    for (int y = 0; y < dib.GetAbsHeight(); ++y) {
        const uint8_t* row = dib.GetRowPtr(y);
        out.insert(out.end(), row, row + dib.GetRowBytes());
    }
    return out;
}

std::vector<uint8_t> Expected(const OvkZDIB& dib, const OvkZRect& r, const uint8_t colour[4], uint32_t mask)
{
    // Byte k of a pixel changes when byte k of the mask has a bit set, even a single one:
    // 0x00FF00FF selects bytes 0 and 2, 0x01000000 byte 3 alone. With 24 bits k stops at 2, so the
    // mask's top byte has no effect. With 32-byte rows, pixel (2, 3) at 3 bytes each starts at 3 *
    // 32 + 2 * 3 = 102.
    std::vector<uint8_t> out = Snapshot(dib);
    int px = dib.GetBitCount() == 24 ? 3 : 4;
    for (int y = 0; y < dib.GetAbsHeight(); ++y)
        for (int x = 0; x < dib.GetWidth(); ++x)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                for (int k = 0; k < px; ++k)
                    if ((mask >> (8 * k)) & 0xFF)
                        out[y * dib.GetRowBytes() + x * px + k] = colour[k];
    return out;
}

}  // namespace ovk_fill_dib_rect_test
}  // namespace

TEST(OvkFillDIBRect, FillsTheClippedRectangleChannelByChannel)
{
    using namespace ovk_fill_dib_rect_test;
    const uint8_t colour[4] = {10, 20, 30, 40};
    struct Case {
        int w, h, bits;
        OvkZRect rect;
        uint32_t mask;
        OvkZRect expectRect;
    };
    // expectRect is the clipped rectangle written out by hand, so the model does not lean on the
    // clipping under test. {8, 8, 20, 20} on a 10 x 10 picture leaves {8, 8, 10, 10}, four pixels.
    const Case kCases[] = {
        {10, 10, 24, {2, 3, 7, 8}, 0xFFFFFFFFu, {2, 3, 7, 8}},      // padding bytes stay
        {10, -10, 24, {2, 3, 7, 8}, 0xFFFFFFFFu, {2, 3, 7, 8}},     // top-down
        {10, 10, 32, {0, 0, 10, 10}, 0x00FF00FFu, {0, 0, 10, 10}},  // blue and red only
        {10, 10, 32, {1, 1, 4, 4}, 0x01000000u, {1, 1, 4, 4}},      // alpha alone, byte of 1
        {10, 10, 32, {-5, -5, 3, 2}, 0xFFFFFFFFu, {0, 0, 3, 2}},    // the two top rows
        {10, -10, 32, {-5, -5, 3, 2}, 0xFFFFFFFFu, {0, 0, 3, 2}},
        {10, 10, 24, {8, 8, 20, 20}, 0x00000100u, {8, 8, 10, 10}},  // green, clipped right and bottom
        {10, 10, 24, {4, 4, 4, 9}, 0xFFFFFFFFu, {0, 0, 0, 0}},      // zero width
        {10, 10, 24, {6, 4, 3, 9}, 0xFFFFFFFFu, {0, 0, 0, 0}},      // right < left
        {10, 10, 24, {20, 20, 30, 30}, 0xFFFFFFFFu, {0, 0, 0, 0}},  // outside
        {1, 1, 32, {0, 0, 1, 1}, 0xFFFFFFFFu, {0, 0, 1, 1}},
    };
    for (const Case& c : kCases) {
        OvkZDIB dib;
        MakeDib(&dib, c.w, c.h, c.bits);
        std::vector<uint8_t> expected = Expected(dib, c.expectRect, colour, c.mask);
        EXPECT_EQ(OvkFillDIBRect(&dib, c.rect, colour, c.mask), 0);
        EXPECT_EQ(Snapshot(dib), expected) << c.w << "x" << c.h << "x" << c.bits << " mask " << std::hex << c.mask;
    }
}

TEST(OvkFillDIBRect, RefusalsChangeNothing)
{
    using namespace ovk_fill_dib_rect_test;
    const uint8_t colour[4] = {1, 2, 3, 4};
    OvkZDIB none;
    // The same empty bitmap gives an error with a full mask and 0 with an empty one, which fixes
    // the order: the mask is looked at before the bitmap.
    EXPECT_EQ(OvkFillDIBRect(&none, OvkZRect(0, 0, 5, 5), colour, 0xFFFFFFFFu), -10001);
    EXPECT_EQ(OvkFillDIBRect(&none, OvkZRect(0, 0, 5, 5), colour, 0), 0);  // mask 0: nothing looked at
    struct Case {
        int bits;
        uint32_t mask;
        int result;
    };
    // An unsupported depth is an error, while a mask that selects no byte of the pixel is a
    // success that writes nothing.
    const Case kCases[] = {
        {8, 0xFFFFFFFFu, -10002},
        {16, 0xFFFFFFFFu, -10002},
        {48, 0xFFFFFFFFu, -10002},
        {24, 0xFF000000u, 0},  // alpha alone on a picture without alpha
        {24, 0, 0},
    };
    for (const Case& c : kCases) {
        OvkZDIB dib;
        MakeDib(&dib, 6, 4, c.bits);
        std::vector<uint8_t> before = Snapshot(dib);
        EXPECT_EQ(OvkFillDIBRect(&dib, OvkZRect(0, 0, 6, 4), colour, c.mask), c.result) << c.bits;
        EXPECT_EQ(Snapshot(dib), before) << c.bits;
    }
}

TEST(OvkZRect, IntersectRect)
{
    // The start value 9 shows that each call overwrites the result, also when it fails. Left and
    // top take the larger value, right and bottom the smaller. Rectangles that only touch still
    // count as meeting, with zero width; the result is false and all zero once left passes right,
    // as with 11 against 10.
    OvkZRect r(9, 9, 9, 9);
    EXPECT_TRUE(r.IntersectRect(OvkZRect(0, 0, 10, 10), OvkZRect(5, -3, 20, 4)));
    EXPECT_EQ(r, OvkZRect(5, 0, 10, 4));
    EXPECT_TRUE(r.IntersectRect(OvkZRect(0, 0, 10, 10), OvkZRect(10, 0, 20, 10)));  // zero width
    EXPECT_EQ(r, OvkZRect(10, 0, 10, 10));
    EXPECT_FALSE(r.IntersectRect(OvkZRect(0, 0, 10, 10), OvkZRect(11, 0, 20, 10)));
    EXPECT_EQ(r, OvkZRect(0, 0, 0, 0));
}
