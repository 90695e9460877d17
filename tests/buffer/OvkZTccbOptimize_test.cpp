#include "OvkZTccbSection.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

#include "OvkZKeyTable.h"
#include "TccbTestSupport.h"

using tccb_test::CellsOf;
using tccb_test::PixelOf;
using tccb_test::ReadsPicture;
using tccb_test::SectionFixture;
using tccb_test::WritePicture;

namespace {
namespace ovkz_tccb_optimize_test {

// Writes tiles 32 x 32 pixels of one colour, tile by tile, so that each gets
// a block of its own.
void WritePlainTiles(OvkZTccb* b, int columns, int rows, uint32_t colour)
{
    std::vector<uint32_t> tile(32 * 32, colour);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            ASSERT_EQ(b->WriteRect(OvkZRect(c * 32, r * 32, c * 32 + 32, r * 32 + 32), OvkZRect(0, 0, 32, 32),
                                   tile.data(), OvkZArraySize(32, 32)),
                      kOvkOk);
}

size_t Distinct(const std::vector<int32_t>& v)
{
    return std::set<int32_t>(v.begin(), v.end()).size();
}

bool AllRead(OvkZTccb* b, const OvkZRect& r, uint32_t colour)
{
    const uint8_t* c = reinterpret_cast<const uint8_t*>(&colour);
    const std::vector<uint8_t> want(c, c + 4);
    for (int y = r.top; y < r.bottom; y += 7)
        for (int x = r.left; x < r.right; x += 5)
            if (PixelOf(b, x, y) != want)
                return false;
    return true;
}

TEST(OvkZTccbOptimize, FortyWhiteTilesShareOneBlockAndAWriteUnsharesOnlyItsTile)
{
    SectionFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_NE(b, nullptr);
    WritePlainTiles(b, 8, 5, 0xFFFFFFFFu);
    ASSERT_EQ(Distinct(CellsOf(b)), 40u);
    const int usedBefore = f.vm->GetUsed();

    ASSERT_EQ(f.section->Optimize(b, nullptr, nullptr, true, false, nullptr, nullptr), kOvkOk);
    const std::vector<int32_t> cells = CellsOf(b);
    ASSERT_EQ(cells.size(), 40u);
    EXPECT_EQ(Distinct(cells), 1u);
    EXPECT_EQ(f.vm->GetRefCount(cells[0]), 40);
    EXPECT_EQ(f.vm->GetUsed(), usedBefore - 39);
    EXPECT_TRUE(AllRead(b, OvkZRect(0, 0, 256, 160), 0xFFFFFFFFu));

    // One pixel of tile (3, 2): that tile alone gets a block of its own.
    const uint32_t red = 0xFFFF0000u;
    ASSERT_EQ(b->WriteRect(OvkZRect(100, 70, 101, 71), OvkZRect(0, 0, 1, 1), &red, OvkZArraySize(1, 1)), kOvkOk);
    const int32_t own = b->GetTile(3, 2);
    EXPECT_NE(own, cells[0]);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 8; ++c)
            if (c != 3 || r != 2) {
                EXPECT_EQ(b->GetTile(c, r), cells[0]) << c << ", " << r;
            }
    EXPECT_EQ(f.vm->GetRefCount(cells[0]), 39);
    EXPECT_EQ(PixelOf(b, 100, 70), std::vector<uint8_t>({0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(PixelOf(b, 101, 70), std::vector<uint8_t>({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(AllRead(b, OvkZRect(0, 0, 96, 160), 0xFFFFFFFFu));
}

TEST(OvkZTccbOptimize, TwentyTilesMergePairByPairAndDifferentOnesStay)
{
    SectionFixture f;
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_NE(b, nullptr);
    WritePlainTiles(b, 5, 4, 0xFFFFFFFFu);
    // Three tiles differ: two grey ones and one with a single changed pixel.
    const std::vector<uint32_t> grey(32 * 32, 0xFF808080u);
    ASSERT_EQ(b->WriteRect(OvkZRect(0, 0, 32, 32), OvkZRect(0, 0, 32, 32), grey.data(), OvkZArraySize(32, 32)), kOvkOk);
    ASSERT_EQ(b->WriteRect(OvkZRect(128, 96, 160, 128), OvkZRect(0, 0, 32, 32), grey.data(), OvkZArraySize(32, 32)),
              kOvkOk);
    const uint32_t dot = 0xFFFFFFFEu;
    ASSERT_EQ(b->WriteRect(OvkZRect(40, 40, 41, 41), OvkZRect(0, 0, 1, 1), &dot, OvkZArraySize(1, 1)), kOvkOk);

    ASSERT_EQ(f.section->Optimize(b), kOvkOk);
    EXPECT_EQ(Distinct(CellsOf(b)), 3u);
    EXPECT_EQ(b->GetTile(0, 0), b->GetTile(4, 3));
    EXPECT_NE(b->GetTile(1, 1), b->GetTile(2, 1));
    EXPECT_EQ(b->GetTile(2, 1), b->GetTile(4, 0));
    EXPECT_TRUE(AllRead(b, OvkZRect(0, 0, 32, 32), 0xFF808080u));
    EXPECT_EQ(PixelOf(b, 40, 40), std::vector<uint8_t>({0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(AllRead(b, OvkZRect(64, 0, 128, 96), 0xFFFFFFFFu));
}

TEST(OvkZTccbOptimize, TwoEqualBuffersEndWithEveryPairSharing)
{
    SectionFixture f;
    const OvkZRect picture(-45, -20, 130, 75);
    OvkZTccb* a = f.section->CreateTccb(4, nullptr, 0);
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(WritePicture(a, 77, picture), kOvkOk);
    ASSERT_EQ(WritePicture(b, 77, picture), kOvkOk);
    const int used = f.vm->GetUsed();
    const int tiles = a->CountTiles();
    // A save table naming the blocks of both buffers.
    OvkZKeyTable saved;
    for (OvkZTccb* x : {a, b})
        for (int32_t block : CellsOf(x))
            ASSERT_EQ(saved.Add(block, 1000 + block), 0);

    ASSERT_EQ(f.section->Optimize(a, b, nullptr, false, false, nullptr, &saved), kOvkOk);
    EXPECT_EQ(CellsOf(a), CellsOf(b));
    EXPECT_EQ(f.vm->GetUsed(), used - tiles - 1);  // the fill tiles merged too
    EXPECT_EQ(a->GetFillTile(), b->GetFillTile());
    EXPECT_TRUE(ReadsPicture(a, 77, picture));
    EXPECT_TRUE(ReadsPicture(b, 77, picture));
    // The save table names only blocks that are still there.
    const std::vector<int32_t> cells = CellsOf(a);
    const std::set<int32_t> live(cells.begin(), cells.end());
    for (int i = 0; i < saved.GetCount(); ++i)
        EXPECT_EQ(live.count(saved.GetPairs()[i].key), 1u) << i;
}

TEST(OvkZTccbOptimize, WithoutLoadSwappedOutTilesStayAsTheyAre)
{
    SectionFixture f(8);  // room for 8 frames only
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_NE(b, nullptr);
    WritePlainTiles(b, 6, 4, 0xFF00FF00u);  // 24 tiles: most of them leave real memory
    const std::vector<int32_t> before = CellsOf(b);
    std::vector<bool> wasResident;
    int resident = 0;
    for (int32_t block : before) {
        wasResident.push_back(f.vm->IsResident(block));
        resident += wasResident.back();
    }
    ASSERT_LT(resident, 24);
    ASSERT_GT(resident, 1);

    ASSERT_EQ(f.section->Optimize(b, nullptr, nullptr, true, false, nullptr, nullptr), kOvkOk);
    const std::vector<int32_t> after = CellsOf(b);
    EXPECT_EQ(Distinct(after), static_cast<size_t>(24 - resident + 1));
    for (size_t i = 0; i < before.size(); ++i)
        if (!wasResident[i]) {
            EXPECT_EQ(after[i], before[i]);
        }

    // With load they all come back to be compared.
    ASSERT_EQ(f.section->Optimize(b, nullptr, nullptr, true, true, nullptr, nullptr), kOvkOk);
    EXPECT_EQ(Distinct(CellsOf(b)), 1u);
    EXPECT_TRUE(AllRead(b, OvkZRect(0, 0, 192, 128), 0xFF00FF00u));
}

TEST(OvkZTccbOptimize, AnOffsetAcrossTheGridMergesOnlyMatchingBytes)
{
    SectionFixture f;
    OvkZTccb* a = f.section->CreateTccb(4, nullptr, 0);
    OvkZTccb* b = f.section->CreateTccb(4, nullptr, 0);
    ASSERT_TRUE(a && b);
    // a: plain tiles; b: the same colour but shifted by 16 pixels, so only
    // b's tiles that lie wholly inside its plain area match.
    WritePlainTiles(a, 4, 2, 0xFF123456u);
    std::vector<uint32_t> plain(96 * 64, 0xFF123456u);
    ASSERT_EQ(b->WriteRect(OvkZRect(16, 0, 112, 64), OvkZRect(0, 0, 96, 64), plain.data(), OvkZArraySize(96, 64)),
              kOvkOk);
    const std::vector<int32_t> bBefore = CellsOf(b);
    // a's rectangle (0, 0, 128, 64) lies in b at (16, 0): a's tile column c
    // is compared with b's column c of the tiles of (16, 0, 144, 64), which
    // are shifted by half a tile against a's picture.
    const OvkZRect offset(16, 0, 144, 64);
    ASSERT_EQ(f.section->Optimize(a, b, nullptr, false, false, &offset, nullptr), kOvkOk);
    // b's columns 1 and 2 happen to be plain: they merged.
    for (int r = 0; r < 2; ++r)
        for (int c = 1; c < 3; ++c)
            EXPECT_EQ(b->GetTile(c, r), a->GetTile(c, r)) << c << ", " << r;
    // Columns 0 and 3 of b are half plain, half fill: unchanged.
    EXPECT_EQ(b->GetTile(0, 0), bBefore[0]);
    EXPECT_EQ(b->GetTile(3, 0), bBefore[3]);
    EXPECT_NE(b->GetTile(0, 0), a->GetTile(0, 0));
    EXPECT_EQ(Distinct(CellsOf(a)), 8u);
    EXPECT_TRUE(AllRead(a, OvkZRect(0, 0, 128, 64), 0xFF123456u));
    EXPECT_TRUE(AllRead(b, OvkZRect(16, 0, 112, 64), 0xFF123456u));
    EXPECT_EQ(PixelOf(b, 3, 3), std::vector<uint8_t>(4, 0));
}

TEST(OvkZTccbOptimize, BuffersOfAnotherSectionAreRefused)
{
    SectionFixture f;
    OvkZTccbSection* other = f.manager.CreateSection(4096, "Other", f.folder.Path().c_str(), nullptr, 4096 * 64);
    ASSERT_NE(other, nullptr);
    OvkZTccb* mine = f.section->CreateTccb(4, nullptr, 0);
    OvkZTccb* theirs = other->CreateTccb(4, nullptr, 0);
    ASSERT_TRUE(mine && theirs);
    WritePlainTiles(mine, 2, 1, 0xFFFFFFFFu);
    const std::vector<int32_t> before = CellsOf(mine);
    EXPECT_EQ(f.section->Optimize(theirs), kOvkErrTccbNotListed);
    EXPECT_EQ(f.section->Optimize(mine, theirs), kOvkErrTccbNotListed);
    EXPECT_EQ(CellsOf(mine), before);
    EXPECT_EQ(f.section->Optimize(nullptr), kOvkOk);
}

}  // namespace ovkz_tccb_optimize_test
}  // namespace
