#include "OvkZTccb.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "OvkZMemAlloc.h"
#include "OvkZObjRef.h"
#include "OvkZTccbSequential.h"
#include "OvkZTccbRaster.h"
#include "TccbTestSupport.h"

using tccb_test::PixelOf;
using tccb_test::ReadsPicture;
using tccb_test::SectionFixture;
using tccb_test::SeedPixel;
using tccb_test::WritePicture;

namespace {
namespace ovkz_tccb_test {

const int kPixelSizes[] = {1, 2, 4, 8, 16};

// The fill byte at pixel (x, y), byte k, of a buffer made with a pattern:
// the pattern runs on over the tile's bytes whatever the pixel size.
uint8_t FillByte(const OvkZTccb* b, const std::vector<uint8_t>& pattern, int32_t x, int32_t y, int k)
{
    const OvkZPoint t = b->GetTileIndex(x, y);
    const int64_t inTile = (static_cast<int64_t>(y) - static_cast<int64_t>(t.y) * b->GetTileHeight()) *
                               b->GetTileWidth() +
                           (static_cast<int64_t>(x) - static_cast<int64_t>(t.x) * b->GetTileWidth());
    return pattern[(inTile * b->GetPixelSize() + k) % pattern.size()];
}

TEST(OvkZTccb, GeometryFollowsThePixelSize)
{
    SectionFixture f;
    const struct {
        int size, width, height;
    } kCases[] = {{1, 64, 64}, {2, 64, 32}, {4, 32, 32}, {8, 32, 16}, {16, 16, 16}};
    for (const auto& c : kCases) {
        OvkZTccb* b = f.section->CreateTccb(c.size, nullptr, 0);
        ASSERT_NE(b, nullptr) << c.size;
        EXPECT_EQ(b->GetTileWidth(), c.width);
        EXPECT_EQ(b->GetTileHeight(), c.height);
        EXPECT_EQ(b->GetTileWidth() * b->GetTileHeight() * c.size, 4096);
    }
    for (int bad : {0, 3, 5, 12, 32, -4}) {
        OvkZTccb b(f.section, 0, nullptr);
        EXPECT_EQ(b.Init(bad, nullptr, 0), kOvkErrTccbPixelSize) << bad;
    }
    EXPECT_EQ(f.section->CreateTccb(3, nullptr, 0), nullptr);
    EXPECT_EQ(f.section->GetCount(), 5);
}

TEST(OvkZTccb, TileIndexesAndRectanglesUseFloorDivision)
{
    SectionFixture f;
    OvkZTccb* b = f.section->CreateTccb(8, nullptr, 0);  // tiles of 32 x 16
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetTileIndex(-1, -1), OvkZPoint(-1, -1));
    EXPECT_EQ(b->GetTileIndex(31, 15), OvkZPoint(0, 0));
    EXPECT_EQ(b->GetTileIndex(32, 16), OvkZPoint(1, 1));
    EXPECT_EQ(b->GetTileIndex(-32, -16), OvkZPoint(-1, -1));
    EXPECT_EQ(b->GetTileIndex(-33, -17), OvkZPoint(-2, -2));
    EXPECT_EQ(b->GetTileIndex(INT32_MIN, INT32_MAX), OvkZPoint(INT32_MIN / 32, INT32_MAX / 16));

    const struct {
        OvkZRect pixels, tiles, inner;
    } kCases[] = {
        {{0, 0, 32, 16}, {0, 0, 1, 1}, {0, 0, 1, 1}},       {{1, 1, 32, 16}, {0, 0, 1, 1}, {1, 1, 1, 1}},
        {{-1, -1, 1, 1}, {-1, -1, 1, 1}, {0, 0, 0, 0}},     {{-33, -17, 33, 17}, {-2, -2, 2, 2}, {-1, -1, 1, 1}},
        {{-64, -32, 0, 0}, {-2, -2, 0, 0}, {-2, -2, 0, 0}}, {{5, 5, 5, 5}, {0, 0, 1, 1}, {1, 1, 0, 0}},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(b->GetTileRect(c.pixels), c.tiles) << tccb_test::Describe(c.pixels);
        EXPECT_EQ(b->GetInnerTileRect(c.pixels), c.inner) << tccb_test::Describe(c.pixels);
    }
    EXPECT_EQ(b->TileRectToPixels(OvkZRect(-2, -1, 3, 4)), OvkZRect(-64, -16, 96, 64));
    // Tile edges beyond the 32-bit range saturate instead of wrapping.
    const OvkZRect farRect = b->TileRectToPixels(b->GetTileRect(OvkZRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX)));
    EXPECT_EQ(farRect, OvkZRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
}

TEST(OvkZTccb, ANewBufferReadsItsFillPatternEverywhere)
{
    SectionFixture f;
    const std::vector<std::vector<uint8_t>> kPatterns = {
        {0x00, 0x00, 0x00, 0xFF}, {0x11, 0x22, 0x33}, {0x5A}, {1, 2, 3, 4, 5, 6, 7}, {}};
    const int32_t kPoints[][2] = {{0, 0},
                                  {1, 0},
                                  {63, 63},
                                  {64, 64},
                                  {-1, -1},
                                  {-65, 17},
                                  {1000, -999},
                                  {INT32_MIN, INT32_MIN},
                                  {INT32_MAX, INT32_MAX},
                                  {INT32_MIN, INT32_MAX},
                                  {17, 31}};
    for (int size : kPixelSizes) {
        for (const auto& pattern : kPatterns) {
            OvkZTccb* b = f.section->CreateTccb(size, pattern.empty() ? nullptr : pattern.data(),
                                                static_cast<int32_t>(pattern.size()));
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 0, 0));
            EXPECT_EQ(b->GetRowCount(), 0);  // no tile exists
            const std::vector<uint8_t> zero = {0};
            const std::vector<uint8_t>& p = pattern.empty() ? zero : pattern;
            for (const auto& pt : kPoints) {
                const std::vector<uint8_t> got = PixelOf(b, pt[0], pt[1]);
                ASSERT_EQ(got.size(), static_cast<size_t>(size));
                for (int k = 0; k < size; ++k)
                    EXPECT_EQ(got[k], FillByte(b, p, pt[0], pt[1], k))
                        << "size " << size << " pattern " << pattern.size() << " at " << pt[0] << ", " << pt[1];
            }
            // A whole tile and its neighbours by rectangle, for the sizes
            // ReadRect serves.
            if (size == 4 || size == 8) {
                const OvkZRect r(-3, -5, b->GetTileWidth() + 3, b->GetTileHeight() + 2);
                std::vector<uint8_t> a(static_cast<size_t>(r.Width()) * r.Height() * size, 0xEE);
                ASSERT_EQ(b->ReadRect(r, OvkZRect(0, 0, r.Width(), r.Height()), a.data(),
                                      OvkZArraySize(r.Width(), r.Height())),
                          kOvkOk);
                size_t i = 0;
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x)
                        for (int k = 0; k < size; ++k, ++i)
                            ASSERT_EQ(a[i], FillByte(b, p, x, y, k)) << x << ", " << y;
            }
            ASSERT_EQ(f.section->DeleteTccb(b), kOvkOk);
        }
    }
    // A 4-byte pixel with the pattern 00 00 00 FF is opaque black; with a
    // 3-byte pattern pixel 1 starts with pattern byte 1.
    const uint8_t black[4] = {0, 0, 0, 0xFF};
    OvkZTccb* b4 = f.section->CreateTccb(4, black, 4);
    EXPECT_EQ(PixelOf(b4, 5, 7), std::vector<uint8_t>({0, 0, 0, 0xFF}));
    const uint8_t three[3] = {0x11, 0x22, 0x33};
    OvkZTccb* b3 = f.section->CreateTccb(4, three, 3);
    EXPECT_EQ(PixelOf(b3, 1, 0), std::vector<uint8_t>({0x22, 0x33, 0x11, 0x22}));
}

TEST(OvkZTccb, PixelMinusOneLiesAtTheEndOfTileMinusOne)
{
    SectionFixture f;
    for (int size : kPixelSizes) {
        OvkZTccb* b = f.section->CreateTccb(size, nullptr, 0);
        ASSERT_NE(b, nullptr);
        std::vector<uint8_t> pixel(size, 0);
        for (int k = 0; k < size; ++k)
            pixel[k] = static_cast<uint8_t>(0xA0 + k);
        ASSERT_EQ(b->WriteRect(OvkZRect(-1, -1, 0, 0), OvkZRect(0, 0, 1, 1), pixel.data(), OvkZArraySize(1, 1)),
                  kOvkOk);
        EXPECT_EQ(b->CountTiles(), 1);
        const int32_t block = b->GetTile(-1, -1);
        ASSERT_GE(block, 0) << size;
        const uint8_t* frame = f.vm->LockRead(block);
        ASSERT_NE(frame, nullptr);
        // The last pixel of the last row; every byte before it is the fill.
        EXPECT_EQ(memcmp(frame + 4096 - size, pixel.data(), size), 0) << size;
        for (int i = 0; i < 4096 - size; ++i)
            ASSERT_EQ(frame[i], 0) << size << " byte " << i;
        EXPECT_EQ(f.vm->UnlockRead(block), kOvkOk);
        EXPECT_EQ(b->GetRect(), OvkZRect(-1, -1, 0, 0));
        EXPECT_EQ(PixelOf(b, -1, -1), pixel);
    }
}

// Every pixel size, odd sizes and negative origins: written by rectangle and
// pixel by pixel, read back pixel by pixel and (4 and 8 bytes) by rectangle.
TEST(OvkZTccb, EveryPixelSizeRoundTripsThroughRectanglesAndPixels)
{
    SectionFixture f(512);
    const OvkZRect kRects[] = {{0, 0, 1, 1},         {-1, -1, 0, 0}, {-70, -37, 3, 5},  {13, -129, 94, -60},
                               {-200, 31, -131, 98}, {5, 5, 70, 6},  {-16, -16, 16, 16}};
    uint32_t seed = 1;
    for (int size : kPixelSizes) {
        for (const OvkZRect& r : kRects) {
            ++seed;
            const uint8_t fillByte = 0xC3;
            OvkZTccb* b = f.section->CreateTccb(size, &fillByte, 1);
            ASSERT_NE(b, nullptr);
            const int32_t fill = b->GetFillTile();
            // The caller's array is larger than the rectangle, which sits at
            // an odd place inside it.
            const int aw = r.Width() + 5, ah = r.Height() + 3;
            std::vector<uint8_t> array(static_cast<size_t>(aw) * ah * size, 0x77);
            for (int y = 0; y < r.Height(); ++y)
                for (int x = 0; x < r.Width(); ++x)
                    for (int k = 0; k < size; ++k)
                        array[((static_cast<size_t>(y) + 2) * aw + x + 3) * size + k] = tccb_test::PixelByte(
                            seed, r.left + x, r.top + y, k);
            ASSERT_EQ(
                b->WriteRect(r, OvkZRect(3, 2, 3 + r.Width(), 2 + r.Height()), array.data(), OvkZArraySize(aw, ah)),
                kOvkOk)
                << size << " " << tccb_test::Describe(r);
            EXPECT_EQ(b->GetRect(), r);
            EXPECT_TRUE(ReadsPicture(b, seed, r)) << size << " " << tccb_test::Describe(r);
            // Around the rectangle the fill is untouched.
            const std::vector<uint8_t> fillPixel(size, fillByte);
            for (int x = r.left - 1; x <= r.right; ++x) {
                EXPECT_EQ(PixelOf(b, x, r.top - 1), fillPixel);
                EXPECT_EQ(PixelOf(b, x, r.bottom), fillPixel);
            }
            for (int y = r.top; y < r.bottom; ++y) {
                EXPECT_EQ(PixelOf(b, r.left - 1, y), fillPixel);
                EXPECT_EQ(PixelOf(b, r.right, y), fillPixel);
            }
            // The fill tile itself was never written.
            EXPECT_EQ(b->GetFillTile(), fill);
            const uint8_t* frame = f.vm->LockRead(fill);
            ASSERT_NE(frame, nullptr);
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ(frame[i], fillByte);
            ASSERT_EQ(f.vm->UnlockRead(fill), kOvkOk);
            // One block per touched tile, no more.
            const OvkZRect tiles = b->GetTileRect(r);
            EXPECT_EQ(b->CountTiles(), tiles.Width() * tiles.Height());

            if (size == 4 || size == 8) {
                std::vector<uint8_t> back(array.size(), 0x77);
                ASSERT_EQ(
                    b->ReadRect(r, OvkZRect(3, 2, 3 + r.Width(), 2 + r.Height()), back.data(), OvkZArraySize(aw, ah)),
                    kOvkOk);
                EXPECT_EQ(back, array) << size << " " << tccb_test::Describe(r);
            } else {
                std::vector<uint8_t> back(array.size());
                EXPECT_EQ(b->ReadRect(r, r, back.data(), OvkZArraySize(r.Width(), r.Height())), kOvkErrTccbPixelSize);
            }

            // Pixel by pixel: a second picture over the same place, one 1 x 1
            // write at a time, read back by rectangle.
            ++seed;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    const std::vector<uint8_t> p = SeedPixel(seed, x, y, size);
                    ASSERT_EQ(
                        b->WriteRect(OvkZRect(x, y, x + 1, y + 1), OvkZRect(0, 0, 1, 1), p.data(), OvkZArraySize(1, 1)),
                        kOvkOk);
                }
            EXPECT_TRUE(ReadsPicture(b, seed, r));
            if (size == 4 || size == 8) {
                const std::vector<uint8_t> expected = tccb_test::MakePixels(seed, r, size);
                std::vector<uint8_t> back(expected.size());
                ASSERT_EQ(b->ReadRect(r, OvkZRect(0, 0, r.Width(), r.Height()), back.data(),
                                      OvkZArraySize(r.Width(), r.Height())),
                          kOvkOk);
                EXPECT_EQ(back, expected);
            }
            ASSERT_EQ(f.section->DeleteTccb(b), kOvkOk);
        }
    }
    EXPECT_EQ(f.vm->GetUsed(), 0);  // every block went back with its buffer
}

// A 1-byte tile is 64 pixels wide: moving 4-byte pixels there would write
// four times past the tile. Neighbouring blocks must keep their bytes.
TEST(OvkZTccb, NarrowPixelsNeverWritePastTheirTile)
{
    SectionFixture f;
    for (int size : {1, 2}) {
        OvkZTccb* b = f.section->CreateTccb(size, nullptr, 0);
        ASSERT_NE(b, nullptr);
        // Two guard blocks allocated around the tile's block.
        const int32_t before = f.vm->Alloc();
        const OvkZRect tile(0, 0, b->GetTileWidth(), b->GetTileHeight());
        ASSERT_EQ(WritePicture(b, 40 + size, tile), kOvkOk);
        const int32_t after = f.vm->Alloc();
        for (int32_t guard : {before, after}) {
            uint8_t* p = f.vm->LockWrite(guard, true);
            ASSERT_NE(p, nullptr);
            memset(p, 0x5C, 4096);
            int32_t g = guard;
            ASSERT_EQ(f.vm->UnlockWrite(&g, p, true), kOvkOk);
        }
        // Written again in full rows and at the tile's farRect edge.
        ASSERT_EQ(WritePicture(b, 50 + size, tile), kOvkOk);
        ASSERT_EQ(WritePicture(b, 60 + size, OvkZRect(tile.right - 3, tile.bottom - 2, tile.right, tile.bottom)),
                  kOvkOk);
        for (int32_t guard : {before, after}) {
            const uint8_t* p = f.vm->LockRead(guard);
            ASSERT_NE(p, nullptr);
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ(p[i], 0x5C) << "size " << size << " byte " << i;
            ASSERT_EQ(f.vm->UnlockRead(guard), kOvkOk);
        }
        EXPECT_TRUE(ReadsPicture(b, 50 + size, OvkZRect(0, 0, tile.right - 3, tile.bottom)));
        EXPECT_TRUE(ReadsPicture(b, 60 + size, OvkZRect(tile.right - 3, tile.bottom - 2, tile.right, tile.bottom)));
        EXPECT_EQ(b->CountTiles(), 1);
    }
}

TEST(OvkZTccb, RectangleSizesMustMatchAndNothingMovesOtherwise)
{
    SectionFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_NE(b, nullptr);
    std::vector<uint8_t> a(400, 0x99);
    EXPECT_EQ(b->ReadRect(OvkZRect(0, 0, 10, 10), OvkZRect(0, 0, 10, 9), a.data(), OvkZArraySize(10, 10)),
              kOvkErrTccbRectSize);
    EXPECT_EQ(b->WriteRect(OvkZRect(0, 0, 10, 10), OvkZRect(0, 0, 9, 10), a.data(), OvkZArraySize(10, 10)),
              kOvkErrTccbRectSize);
    for (uint8_t v : a)
        ASSERT_EQ(v, 0x99);
    EXPECT_EQ(b->CountTiles(), 0);
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 0, 0));
    // An empty rectangle writes nothing and leaves the image rectangle empty.
    EXPECT_EQ(b->WriteRect(OvkZRect(5, 5, 5, 9), OvkZRect(0, 0, 0, 4), a.data(), OvkZArraySize(10, 10)), kOvkOk);
    EXPECT_EQ(b->CountTiles(), 0);
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 0, 0));
}

TEST(OvkZTccb, TheImageRectangleOnlyGrows)
{
    SectionFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_NE(b, nullptr);
    b->ExtendRect(OvkZRect(0, 0, 10, 10));
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 10, 10));
    b->ExtendRect(-5, 3, 4, 20);
    EXPECT_EQ(b->GetRect(), OvkZRect(-5, 0, 10, 20));
    ASSERT_EQ(WritePicture(b, 3, OvkZRect(40, -2, 41, 1)), kOvkOk);
    EXPECT_EQ(b->GetRect(), OvkZRect(-5, -2, 41, 20));
}

TEST(OvkZTccb, WritingASharedTileGivesThisBufferItsOwnBlock)
{
    SectionFixture f;
    OvkZTccb* a = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_NE(a, nullptr);
    const OvkZRect tile(32, 32, 64, 64);
    ASSERT_EQ(WritePicture(a, 1, tile), kOvkOk);
    OvkZTccb* copy = f.section->DuplicateTccb(a);
    ASSERT_NE(copy, nullptr);
    const int32_t shared = a->GetTile(1, 1);
    ASSERT_EQ(copy->GetTile(1, 1), shared);
    EXPECT_EQ(f.vm->GetRefCount(shared), 2);

    ASSERT_EQ(WritePicture(a, 2, tile), kOvkOk);  // whole and aligned
    EXPECT_NE(a->GetTile(1, 1), shared);
    EXPECT_EQ(copy->GetTile(1, 1), shared);
    EXPECT_EQ(f.vm->GetRefCount(shared), 1);
    EXPECT_TRUE(ReadsPicture(a, 2, tile));
    EXPECT_TRUE(ReadsPicture(copy, 1, tile));
}

TEST(OvkZTccb, CopyingARectangleSharesTilesAndClearsTheOutside)
{
    SectionFixture f;
    const uint8_t fillByte = 0x42;
    OvkZTccb* s = f.section->CreateTccb(4, &fillByte, 1);
    ASSERT_NE(s, nullptr);
    const OvkZRect picture(-40, -40, 100, 70);
    ASSERT_EQ(WritePicture(s, 9, picture), kOvkOk);

    // A rectangle that misses the picture: an empty buffer.
    OvkZTccb* miss = f.section->CopyTccbRect(OvkZRect(200, 200, 300, 300), s, true);
    ASSERT_NE(miss, nullptr);
    EXPECT_EQ(miss->GetRect(), OvkZRect(0, 0, 0, 0));
    EXPECT_EQ(miss->GetRowCount(), 0);
    EXPECT_EQ(miss->GetFillTile(), s->GetFillTile());

    // Tile-aligned with the clear flag: every tile stays shared.
    const OvkZRect aligned(-32, -32, 64, 64);
    OvkZTccb* same = f.section->CopyTccbRect(aligned, s, true);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->GetRect(), aligned);
    for (int r = -1; r < 2; ++r)
        for (int c = -1; c < 2; ++c)
            EXPECT_EQ(same->GetTile(c, r), s->GetTile(c, r));
    EXPECT_EQ(same->GetTile(2, 0), -1);

    // Not aligned: inside reads the source, the rest of the border tiles
    // reads the fill, and the source keeps its pixels.
    const OvkZRect cut(-7, 5, 41, 67);
    for (bool clear : {false, true}) {
        OvkZTccb* part = f.section->CopyTccbRect(cut, s, clear);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->GetRect(), OvkZRect(-7, 5, 41, 67));
        EXPECT_TRUE(ReadsPicture(part, 9, cut));
        const OvkZRect tiles = part->GetTileRect(cut);
        const OvkZRect area = part->TileRectToPixels(tiles);
        const std::vector<uint8_t> fillPixel(4, fillByte);
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) {
                const bool inside = x >= cut.left && x < cut.right && y >= cut.top && y < cut.bottom;
                const bool inPicture = x >= picture.left && x < picture.right && y >= picture.top && y < picture.bottom;
                if (inside)
                    continue;
                const std::vector<uint8_t> expected = clear || !inPicture ? fillPixel : SeedPixel(9, x, y, 4);
                ASSERT_EQ(PixelOf(part, x, y), expected) << clear << " at " << x << ", " << y;
            }
        EXPECT_TRUE(ReadsPicture(s, 9, picture));
    }
}

TEST(OvkZTccb, DuplicateIsABlankBufferOfTheSameKind)
{
    SectionFixture f;
    const uint8_t fillByte = 0x10;
    OvkZTccb* s = f.section->CreateTccb(8, &fillByte, 1, -1, 7, "source");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(WritePicture(s, 4, OvkZRect(0, 0, 50, 50)), kOvkOk);
    OvkZTccb* d = s->Duplicate();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetPixelSize(), 8);
    EXPECT_EQ(d->GetKind(), 7);
    EXPECT_STREQ(d->GetName(), "source");
    EXPECT_EQ(d->GetFillTile(), s->GetFillTile());
    EXPECT_EQ(d->GetRowCount(), 0);
    EXPECT_EQ(d->GetRect(), OvkZRect(0, 0, 0, 0));
    EXPECT_EQ(PixelOf(d, 3, 3), std::vector<uint8_t>(8, fillByte));
    OvkZTccb* e = s->Duplicate(0, 3, "other");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetKind(), 3);
    EXPECT_STREQ(e->GetName(), "other");
    EXPECT_EQ(f.section->GetAt(0), e);
}

TEST(OvkZTccb, SerialNumbersRiseAndNamesAreCopied)
{
    SectionFixture f;
    char name[] = "picture";
    OvkZTccb* a = f.section->CreateTccb(4, nullptr, 0, -1, 1, name);
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0, -1, 1, "");
    ASSERT_TRUE(a && b);
    name[0] = 'X';
    EXPECT_STREQ(a->GetName(), "picture");
    EXPECT_EQ(b->GetName(), nullptr);
    EXPECT_GT(b->GetSerialNumber(), a->GetSerialNumber());
    const uint32_t next = OvkZTccb::NextSerialNumber();
    EXPECT_GT(next, b->GetSerialNumber());
    a->Restamp();
    EXPECT_GT(a->GetSerialNumber(), next);
}

TEST(OvkZTccb, TheLastReferenceHandsTheBufferBackToItsSection)
{
    SectionFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(WritePicture(b, 1, OvkZRect(0, 0, 40, 40)), kOvkOk);
    const int used = f.vm->GetUsed();
    EXPECT_GT(used, 1);
    {
        OvkZObjRef first(b);
        OvkZObjRef second = first;
        EXPECT_EQ(b->GetRefCount(), 2);
        EXPECT_EQ(second.GetAs<OvkZTccb>(), b);
        first.Release();
        EXPECT_EQ(f.section->GetCount(), 1);
    }
    // Unlisted and deleted once; its blocks went back.
    EXPECT_EQ(f.section->GetCount(), 0);
    EXPECT_EQ(f.vm->GetUsed(), 0);

    // A buffer its section does not list is left alone.
    OvkZTccb loose(f.section, 0, nullptr);
    EXPECT_FALSE(loose.Dispose());
}

// Pictures several times larger than the real memory: tiles leave for the
// swap file and come back, written row by row (each row touches tiles that
// were evicted in between) and read back whole.
TEST(OvkZTccb, PicturesLargerThanTheBudgetSurviveEviction)
{
    const int kFrames = 16;
    SectionFixture f(kFrames, 4096ull * 4096);
    const struct {
        int size, width, height;
    } kCases[] = {{1, 401, 399}, {2, 283, 285}, {4, 199, 203}, {8, 141, 139}, {16, 101, 97}};
    uint32_t seed = 900;
    for (const auto& c : kCases) {
        ++seed;
        OvkZTccb* b = f.section->CreateTccb(c.size, nullptr, 0);
        ASSERT_NE(b, nullptr);
        const OvkZRect r(-37, -29, -37 + c.width, -29 + c.height);
        for (int y = r.top; y < r.bottom; ++y)
            ASSERT_EQ(WritePicture(b, seed, OvkZRect(r.left, y, r.right, y + 1)), kOvkOk) << c.size << " row " << y;
        EXPECT_GT(b->CountTiles(), 2 * kFrames) << c.size;
        EXPECT_EQ(f.manager.GetRealMemory().GetPool().GetCapacity(), kFrames);
        EXPECT_LE(f.manager.GetRealMemory().GetResidentCount(), kFrames);
        EXPECT_EQ(b->GetRect(), r);
        EXPECT_TRUE(ReadsPicture(b, seed, r)) << c.size;
        if (c.size == 4 || c.size == 8) {
            const std::vector<uint8_t> expected = tccb_test::MakePixels(seed, r, c.size);
            std::vector<uint8_t> back(expected.size());
            ASSERT_EQ(b->ReadRect(r, OvkZRect(0, 0, r.Width(), r.Height()), back.data(),
                                  OvkZArraySize(r.Width(), r.Height())),
                      kOvkOk);
            EXPECT_EQ(back, expected) << c.size;
        }
        ASSERT_EQ(f.section->DeleteTccb(b), kOvkOk);
    }
    EXPECT_GT(f.vm->GetCount(), kFrames);  // the swap file grew to hold them
    EXPECT_EQ(f.vm->GetUsed(), 0);
}

// Frames given back stay committed and go to the next buffers (a viewer
// drops one picture for the next). Wherever the new buffer's writer does not
// overwrite a frame, the frame comes cleared: no tile of the new buffer holds
// a byte of the picture whose frames it took, whichever way it is written.
TEST(OvkZTccb, RecycledFramesNeverShowTheOldPicture)
{
    OvkYMemAlloc alloc;  // outlives the fixture's pool
    alloc.SetReserveFactor(-1.0);
    alloc.SetReserveLimit(4 << 20);
    SectionFixture f(64, 4096ull * 4096, &alloc);
    OvkZMemVirtualManager& real = f.manager.GetRealMemory();
    real.SetKeepCommitted(64);
    const OvkZBlockPool& pool = real.GetPool();
    const uint8_t kOld = 0xA7;
    const OvkZRect area(0, 0, 96, 64);  // 3 x 2 tiles of 4-byte pixels
    const std::vector<uint8_t> old(static_cast<size_t>(area.Width()) * area.Height() * 4, kOld);
    const std::vector<uint8_t> row(static_cast<size_t>(area.Width()) * 4, 0x11);
    // Writes the old picture over the area and drops it; its frames are kept.
    const auto dropOldPicture = [&]() {
        OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->WriteRect(area, area, old.data(), OvkZArraySize(area.Width(), area.Height())), kOvkOk);
        ASSERT_EQ(f.section->DeleteTccb(b), kOvkOk);
    };
    // The bytes equal to kOld in every tile of the buffer, its fill tile too.
    const auto oldBytes = [&](OvkZTccb* b) {
        int found = 0;
        std::vector<int32_t> blocks{b->GetFillTile()};
        for (int32_t r = 0; r < 2; ++r)
            for (int32_t c = 0; c < 3; ++c)
                blocks.push_back(b->GetTile(c, r));
        for (int32_t block : blocks) {
            if (block < 0)
                continue;
            const uint8_t* frame = f.vm->LockRead(block);
            EXPECT_NE(frame, nullptr);
            for (int i = 0; frame != nullptr && i < 4096; ++i)
                found += frame[i] == kOld;
            (void)f.vm->UnlockRead(block);
        }
        return found;
    };
    struct Case {
        const char* what;
        void (*write)(OvkZTccb* b, const std::vector<uint8_t>& row);
    };
    const Case kCases[] = {
        {"part of a tile written",
         [](OvkZTccb* b, const std::vector<uint8_t>& row) {
             EXPECT_EQ(b->WriteRect(OvkZRect(5, 7, 20, 8), OvkZRect(0, 0, 15, 1), row.data(), OvkZArraySize(96, 1)),
                       kOvkOk);
         }},
        {"a tile locked without a copy, part of it written",
         [](OvkZTccb* b, const std::vector<uint8_t>& row) {
             OvkZTccbTileWrite lock;
             ASSERT_EQ(b->LockTileWrite(1, 1, true, &lock), kOvkOk);
             memcpy(lock.frame, row.data(), 32 * 4);
             EXPECT_EQ(b->UnlockTileWrite(&lock, true), kOvkOk);
         }},
        {"rows through a row writer over part of the tiles",
         [](OvkZTccb* b, const std::vector<uint8_t>& row) {
             OvkZTccbSequential* w = b->CreateSequential(OvkZRect(3, 3, 70, 41), true, 0, false, kOvkChannelAll,
                                                         nullptr, nullptr);
             ASSERT_NE(w, nullptr);
             for (int y = 3; y < 41; ++y)
                 EXPECT_EQ(w->WriteLine(row.data()), kOvkOk);
             EXPECT_EQ(b->DeleteSequential(w), kOvkOk);
         }},
    };
    dropOldPicture();
    const int64_t commits = pool.GetCommits();
    for (const Case& c : kCases) {
        dropOldPicture();
        OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
        ASSERT_NE(b, nullptr);
        c.write(b, row);
        EXPECT_GT(b->CountTiles(), 0) << c.what;
        EXPECT_EQ(oldBytes(b), 0) << c.what;
        EXPECT_EQ(f.section->DeleteTccb(b), kOvkOk);
    }
    // A block allocated and read before any write reads as zeros.
    dropOldPicture();
    const int32_t block = f.vm->Alloc();
    ASSERT_GE(block, 0);
    const uint8_t* frame = f.vm->LockRead(block);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(std::count(frame, frame + 4096, 0), 4096);
    (void)f.vm->UnlockRead(block);
    EXPECT_EQ(f.vm->Free(block), kOvkOk);
    // Every frame came from the kept ones: none was committed anew.
    EXPECT_EQ(pool.GetCommits(), commits);
}

// A tile row locked at once, its frames reused from a dropped picture: a tile
// overwritten whole holds what was written; one the overwritten rectangle
// covers in part (the picture's right or bottom edge) reads zeros outside
// what was written; a row let go unmodified (a file cut short) leaves its
// cells empty; a cell that holds a block already is locked as it is. No
// tile ever shows a byte of the dropped picture.
TEST(OvkZTccb, ATileRowLockedAtOnceNeverShowsAnotherBlocksBytes)
{
    OvkYMemAlloc alloc;  // outlives the fixture's pool
    alloc.SetReserveFactor(-1.0);
    alloc.SetReserveLimit(4 << 20);
    SectionFixture f(64, 4096ull * 4096, &alloc);
    f.manager.GetRealMemory().SetKeepCommitted(64);
    const uint8_t kOld = 0xA7;
    const OvkZRect area(0, 0, 96, 64);  // 3 x 2 tiles of 4-byte pixels
    const std::vector<uint8_t> old(static_cast<size_t>(area.Width()) * area.Height() * 4, kOld);
    struct Case {
        const char* what;
        OvkZRect overwritten;  // as told to the lock, tile row 1 being rows 32-63
        OvkZRect written;      // what the writer then writes
        bool modified;
        bool before;  // tile (1, 1) holds seed 5's pixels before the lock
    };
    const Case kCases[] = {
        {"whole tiles overwritten", OvkZRect(0, 32, 96, 64), OvkZRect(0, 32, 96, 64), true, false},
        {"the right edge inside a tile", OvkZRect(0, 32, 80, 64), OvkZRect(0, 32, 80, 64), true, false},
        {"the bottom edge inside the tile row", OvkZRect(0, 30, 96, 50), OvkZRect(0, 32, 96, 50), true, false},
        {"a part rectangle starting inside a tile", OvkZRect(40, 32, 96, 64), OvkZRect(40, 32, 96, 64), true, false},
        {"cut short: let go unmodified", OvkZRect(0, 32, 96, 64), OvkZRect(0, 32, 96, 40), false, false},
        {"a cell that holds a block", OvkZRect(0, 32, 96, 64), OvkZRect(0, 32, 96, 64), true, true},
    };
    for (const Case& c : kCases) {
        OvkZTccb* dropped = f.section->CreateTccb(4, nullptr, 0);
        ASSERT_NE(dropped, nullptr);
        ASSERT_EQ(dropped->WriteRect(area, area, old.data(), OvkZArraySize(area.Width(), area.Height())), kOvkOk);
        ASSERT_EQ(f.section->DeleteTccb(dropped), kOvkOk);
        OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
        ASSERT_NE(b, nullptr);
        std::vector<uint8_t> want(static_cast<size_t>(area.Width()) * area.Height() * 4, 0);
        const auto put = [&](uint32_t seed, const OvkZRect& r) {
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left; x < r.right; ++x)
                    for (int k = 0; k < 4; ++k)
                        want[(static_cast<size_t>(y) * area.Width() + x) * 4 + k] = tccb_test::PixelByte(seed, x, y, k);
        };
        if (c.before) {
            ASSERT_EQ(WritePicture(b, 5, OvkZRect(32, 32, 64, 64)), kOvkOk);
            put(5, OvkZRect(32, 32, 64, 64));
        }
        OvkZTccbTileWrite locks[3];
        ASSERT_EQ(b->LockTileRowWrite(0, 1, 3, c.overwritten, locks), kOvkOk) << c.what;
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(locks[i].frame, nullptr) << c.what;
            EXPECT_EQ(locks[i].column, i);
            EXPECT_EQ(locks[i].row, 1);
            EXPECT_EQ(locks[i].wasEmpty, !(c.before && i == 1)) << c.what;
        }
        for (int32_t y = c.written.top; y < c.written.bottom; ++y)
            for (int32_t x = c.written.left; x < c.written.right; ++x)
                for (int k = 0; k < 4; ++k)
                    locks[x / 32].frame[((y - 32) * 32 + x % 32) * 4 + k] = tccb_test::PixelByte(7, x, y, k);
        for (OvkZTccbTileWrite& lock : locks)
            EXPECT_EQ(b->UnlockTileWrite(&lock, c.modified), kOvkOk) << c.what;
        if (c.modified)
            put(7, c.written);
        EXPECT_EQ(b->CountTiles(), c.modified ? 3 : (c.before ? 1 : 0)) << c.what;
        std::vector<uint8_t> back(want.size(), 0x55);
        ASSERT_EQ(b->ReadRect(area, area, back.data(), OvkZArraySize(area.Width(), area.Height())), kOvkOk);
        EXPECT_TRUE(back == want) << c.what;
        EXPECT_EQ(f.section->DeleteTccb(b), kOvkOk);
    }
    EXPECT_EQ(f.vm->GetUsed(), 0);
}

TEST(OvkZTccbRaster, AlphaTestsLookAtEveryAlphaByte)
{
    std::vector<uint32_t> tile(32 * 32, 0xFF102030u);
    EXPECT_TRUE(OvkZTccbRaster::IsAllOpaque(32, 32, tile.data()));
    EXPECT_FALSE(OvkZTccbRaster::IsAllTransparent(32, 32, tile.data()));
    for (size_t at : {size_t(0), size_t(7), size_t(517), tile.size() - 1}) {
        std::vector<uint32_t> t = tile;
        t[at] = 0xFE102030u;
        EXPECT_FALSE(OvkZTccbRaster::IsAllOpaque(32, 32, t.data())) << at;
    }
    std::vector<uint32_t> clear(16 * 16, 0x00FFFFFFu);
    EXPECT_TRUE(OvkZTccbRaster::IsAllTransparent(16, 16, clear.data()));
    EXPECT_FALSE(OvkZTccbRaster::IsAllOpaque(16, 16, clear.data()));
    clear[200] = 0x01FFFFFFu;
    EXPECT_FALSE(OvkZTccbRaster::IsAllTransparent(16, 16, clear.data()));
    // Widths that are no multiple of eight: the pixels past the last group
    // count too, and nothing past the last pixel is read.
    std::vector<uint32_t> odd(5 * 3 + 1, 0xFFFFFFFFu);
    odd.back() = 0;  // one beyond the pixels given
    EXPECT_TRUE(OvkZTccbRaster::IsAllOpaque(5, 3, odd.data()));
    odd[14] = 0x7FFFFFFFu;
    EXPECT_FALSE(OvkZTccbRaster::IsAllOpaque(5, 3, odd.data()));
    EXPECT_TRUE(OvkZTccbRaster::IsAllOpaque(0, 3, nullptr));
    EXPECT_TRUE(OvkZTccbRaster::IsAllTransparent(7, 0, nullptr));
}

}  // namespace ovkz_tccb_test
}  // namespace
