// Photo CD decoder and the library binding, over the test stand-in of
// PcdLib32.dll: missing and incomplete libraries, levels, the transform of
// each rotation, the blocks asked for and the rows delivered.
#include "OvkBGCodecPcd.h"
#include "OvkBGCodecRegistry.h"
#include "OvkBGPcd.h"
#include "OvkBMPathName.h"

#include "../PhotoCdTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace photocd_test;

// Runs first in its own right: the library is found once and then kept.
TEST(PhotoCdLibrary, MissingOrIncompleteLibrary)
{
    // Either binding or the module itself may already hold the library. Once it is in the process
    // the failures expected below cannot happen, so the test is skipped instead of failing.
    if (PhotoCdLibrary::IsLoaded(kPhotoCdDecoderBinding) || PhotoCdLibrary::IsLoaded(kPhotoCdReaderBinding) ||
        GetModuleHandleA("PcdLib32.dll"))
        GTEST_SKIP() << "the library was loaded before this test";
    corvane_test::TempFolder folder;
    const std::string path = folder.File("a.pcd");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, Pack(0x1F, 7, 0)));
    {
        OvkBGDpcd d(path.c_str());
        // The file at path is a good pack, so kOvkBGNoSource comes from the library alone. A
        // decoder built with a null path answers the same code, so callers cannot tell the two
        // cases apart by it.
        EXPECT_EQ(d.Open(), kOvkBGNoSource);
        EXPECT_FALSE(d.IsFormat());
        OvkBGDecodeNoExifDLL registry;
        EXPECT_EQ(registry.Open(path.c_str(), 0), kOvkBGNoSource);
        OvkBGIOR_PCD reader;
        const OvkBMPathName name(path.c_str());
        EXPECT_EQ(reader.Open(&name, nullptr, 0), -1);
    }
    {
        DllFolder dll(StandInFolder("nocount"));
        // LoadModule names the cause, kOvkBGLibraryFailure, but Open on a decoder still answers
        // kOvkBGNoSource and the reader -1, just as with no library at all.
        EXPECT_EQ(PhotoCdLibrary::LoadModule(kPhotoCdDecoderBinding), kOvkBGLibraryFailure);
        OvkBGDpcd d(path.c_str());
        EXPECT_EQ(d.Open(), kOvkBGNoSource);
        OvkBGIOR_PCD reader;
        const OvkBMPathName name(path.c_str());
        EXPECT_EQ(reader.Open(&name, nullptr, 0), -1);
        EXPECT_FALSE(PhotoCdLibrary::IsLoaded(kPhotoCdDecoderBinding));
        EXPECT_FALSE(PhotoCdLibrary::IsLoaded(kPhotoCdReaderBinding));
        EXPECT_EQ(GetModuleHandleA("PcdLib32.dll"), nullptr);  // let go again
    }
}

TEST(OvkBGDpcd, LevelsRowsAndTransforms)
{
    DllFolder dll(StandInFolder("whole"));
    corvane_test::TempFolder folder;
    const std::string path = folder.File("a.pcd");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, Pack(0x1F, 7, 0)));  // codes 0..4
    OvkBGDpcd d(path.c_str());
    // Checked after construction and before Open, so the binding is in place without Open having
    // run.
    ASSERT_TRUE(PhotoCdLibrary::IsLoaded(kPhotoCdDecoderBinding));
    EXPECT_TRUE(d.IsFormat());
    ASSERT_EQ(d.Open(), 0);
    EXPECT_EQ(d.Open(), kOvkBGAlreadyOpen);
    EXPECT_EQ(d.GetLevelCount(0), 5);
    // An image index past the only picture gives a count of 0 here, while GetImageInfo below
    // answers kOvkBGBadArgument for the same index.
    EXPECT_EQ(d.GetLevelCount(1), 0);
    struct Level {
        int level, width, height;
    };
    // Levels from 0 up start at the smallest size and double each time, so level 2 is 96 × 4 = 384
    // wide. Negative levels are picks: -1 the default, -2 the smallest, -3 the largest. Valid
    // values thus run from -3 to 4, and 5 and -4 below are the first ones outside.
    for (const Level& l : {Level{-1, 768, 512}, Level{-2, 96, 64}, Level{-3, 1536, 1024}, Level{0, 96, 64},
                           Level{2, 384, 256}, Level{4, 1536, 1024}}) {
        int w = 0, h = 0, r = 0, bits = 0;
        ASSERT_EQ(d.GetImageInfo(&w, &h, &r, &bits, nullptr, 0, l.level), 0) << l.level;
        EXPECT_EQ(w, l.width) << l.level;
        EXPECT_EQ(h, l.height) << l.level;
        EXPECT_EQ(r, l.width * 3) << l.level;
        EXPECT_EQ(bits, 24);
    }
    EXPECT_EQ(d.GetImageInfo(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 5), kOvkBGBadArgument);
    EXPECT_EQ(d.GetImageInfo(nullptr, nullptr, nullptr, nullptr, nullptr, 0, -4), kOvkBGBadArgument);
    EXPECT_EQ(d.GetImageInfo(nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0), kOvkBGBadArgument);

    // The default level (768 × 512): first block top 511, bottom 512.
    Blocks();
    ASSERT_EQ(d.BeginRead(0, -1), 0);
    // The refused second call must leave the running read alone: the resolution is still 3 and the
    // rows below still start at row 0.
    EXPECT_EQ(d.BeginRead(0, -1), kOvkBGAlreadyReading);
    EXPECT_EQ(LastResolution(), 3);
    std::vector<uint8_t> row(768 * 3);
    for (int y = 0; y < 512; ++y) {
        ASSERT_EQ(d.ReadLine(row.data()), 0) << y;
        if (y == 0 || y == 300 || y == 511) {
            EXPECT_EQ(row, ExpectedRow(768, y, 3)) << y;
        }
    }
    EXPECT_EQ(d.ReadLine(row.data()), kOvkBGPastLastRow);
    // The null pointer is reported even though the rows are used up, so the argument is checked
    // before the row position.
    EXPECT_EQ(d.ReadLine(nullptr), kOvkBGBadArgument);
    // One block per delivered row, asked for from the far end: row y takes top 511 - y and bottom
    // 512 - y, so row 300 is block 211 to 212. The two failed reads above add none, which keeps
    // the count at exactly 512.
    const std::vector<Block> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 512u);
    EXPECT_EQ(blocks[0], (Block{511, 512}));
    EXPECT_EQ(blocks[511], (Block{0, 1}));
    EXPECT_EQ(d.EndRead(), 0);
    EXPECT_EQ(d.EndRead(), kOvkBGNotReading);

    // Another level on the same open decoder: the smallest.
    ASSERT_EQ(d.BeginRead(0, -2), 0);
    EXPECT_EQ(LastResolution(), 0);
    std::vector<uint8_t> small(96 * 3);
    ASSERT_EQ(d.ReadLine(small.data()), 0);
    EXPECT_EQ(small, ExpectedRow(96, 0, 0));
    EXPECT_EQ(d.Close(), 0);  // ends the read
    EXPECT_EQ(d.Close(), kOvkBGNotOpen);

    // Rotation codes 0..7 give transforms 1, 0, 3, 2, 1, 0, 3, 2.
    const int transforms[] = {1, 0, 3, 2, 1, 0, 3, 2};
    // Only the low two bits of the code matter, and the transform is those bits with the lowest
    // one flipped: code 6 has low bits 2 and gives 3. A decoder keeps the path it was built with,
    // hence a new one for each file.
    for (int rotation = 0; rotation < 8; ++rotation) {
        const std::string p = folder.File("r" + std::to_string(rotation) + ".pcd");
        ASSERT_TRUE(corvane_test::WriteWholeFile(p, Pack(0x08, 7, rotation)));
        OvkBGDpcd r(p.c_str());
        ASSERT_EQ(r.Open(), 0);
        ASSERT_EQ(r.BeginRead(0, -1), 0);
        EXPECT_EQ(LastTransform(), transforms[rotation]) << rotation;
        EXPECT_EQ(r.Close(), 0);
    }

    // Not a pack, a missing file, no path.
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("no.pcd"), std::vector<uint8_t>(40, 1)));
    OvkBGDpcd bad(folder.File("no.pcd").c_str());
    EXPECT_FALSE(bad.IsFormat());
    EXPECT_EQ(bad.Open(), kOvkBGCannotOpen);
    OvkBGDpcd none(nullptr);
    EXPECT_EQ(none.Open(), kOvkBGNoSource);
    // A pack without resolutions is refused.
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("empty.pcd"), Pack(0, 7, 0)));
    OvkBGDpcd empty(folder.File("empty.pcd").c_str());
    EXPECT_NE(empty.Open(), 0);
    EXPECT_FALSE(empty.IsOpen());

    // Through the registry, by extension and by code.
    OvkBGDecodeNoExifDLL registry;
    // The pack at path still has its five levels, and the code and level count show that the
    // registry handed the file to this decoder.
    ASSERT_EQ(registry.Open(path.c_str(), 0), 0);
    EXPECT_EQ(registry.GetCode(), kOvkBGDecPcd);
    EXPECT_EQ(registry.GetLevelCount(0), 5);
    EXPECT_EQ(registry.Close(), 0);
}
