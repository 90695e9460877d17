/*
 * Writes a seeded picture into a buffer of 4-byte pixels, then moves a tile cursor over it and
 * compares the bytes it points at with the picture. Position picks the tile first; PixelAddress
 * then answers only for pixels in that tile.
 */
#include "OvkZTccb.h"

#include "TccbTestSupport.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {
namespace ovkz_tccb_tile_cursor_test {

using tccb_test::SectionFixture;

TEST(OvkZTccbTileCursor, ReadsPixelsByTileAndFloorsNegativeCoordinates)
{
    SectionFixture f;
    const uint8_t fill[4] = {1, 2, 3, 4};
    // The pattern is as long as one pixel, so every unwritten pixel reads 1, 2, 3, 4 wherever it
    // lies.
    OvkZTccb* b = f.section->CreateTccb(4, fill, 4);
    ASSERT_NE(b, nullptr);
    const OvkZRect rect(-40, -3, 70, 50);
    ASSERT_EQ(tccb_test::WritePicture(b, 7, rect), kOvkOk);
    OvkZTccbTileCursor cursor(b);
    EXPECT_EQ(cursor.GetBytesPerPixel(), 4);
    const int32_t tw = b->GetTileWidth(), th = b->GetTileHeight();
    struct Case {
        int32_t x, y;
    };
    const Case kCases[] = {{0, 0}, {-1, 0}, {-1, -1}, {69, 49}, {-40, -3}, {tw, th}, {tw - 1, 0}};
    for (const Case& c : kCases) {
        ASSERT_EQ(cursor.Position(c.x, c.y), kOvkOk) << c.x << "," << c.y;
        const OvkZRect& t = cursor.GetTileRect();
        // The tile that holds the pixel, by division toward minus infinity.
        const int32_t column = c.x >= 0 ? c.x / tw : -((-c.x + tw - 1) / tw);
        // With 32-pixel tiles, x = -40 gives -((40 + 31) / 32) = -2, so left is -64; truncating
        // division would give -1.
        EXPECT_EQ(t.left, column * tw) << c.x;
        EXPECT_TRUE(t.Contains(c.x, c.y));
        const uint8_t* p = cursor.PixelAddress(c.x, c.y);
        ASSERT_NE(p, nullptr);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(p[k], tccb_test::PixelByte(7, c.x, c.y, k)) << c.x << "," << c.y;
        EXPECT_EQ(cursor.PixelAddress(t.right, c.y), nullptr);  // outside the held tile
    }
    // Far outside the buffer's tiles: the fill tile.
    ASSERT_EQ(cursor.Position(-100000, 100000), kOvkOk);
    const uint8_t* p = cursor.PixelAddress(-100000, 100000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memcmp(p, fill, 4), 0);
    // After detaching, the pixel just read has no address and Position fails.
    cursor.Detach();
    EXPECT_EQ(cursor.PixelAddress(-100000, 100000), nullptr);
    EXPECT_NE(cursor.Position(0, 0), kOvkOk);
    EXPECT_EQ(f.section->DeleteTccb(b), kOvkOk);
}

}  // namespace ovkz_tccb_tile_cursor_test
}  // namespace
