// The native Photo CD reader over the stand-in library: sizes and selectors,
// rotated packs, bands of 512 rows, cancellation and the attributes.
#include "OvkBGPcd.h"

#include "OvkBGAttr.h"
#include "OvkBGCodecPcd.h"
#include "OvkBMPathName.h"

#include "PhotoCdTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace photocd_test;

namespace {
namespace ovkbg_pcd_reader_test {

// Stops after a number of steps.
class StopAfter : public OvkBProgress {
public:
    // The number of steps that are let through before the first refusal.
    explicit StopAfter(int steps) : m_left(steps) { }
    // The count drops before it is tested: with 100, calls 1 to 100 leave 99 down to 0 and return
    // 0, and call 101 reaches -1 and returns 1. Later calls go on returning 1, so a cancelled job
    // stays cancelled.
    OvkBResult Step(int) override { return --m_left < 0 ? 1 : 0; }

private:
    int m_left;
};

// Each bit of the mask puts one size number in the pack: 0x1F gives numbers 0 to 4, 0x10 number 4
// alone. The returned path is valid only while the caller's folder object lives.
std::string WritePack(const corvane_test::TempFolder& folder, const char* name, uint32_t mask, int rotation)
{
    const std::string path = folder.File(name);
    corvane_test::WriteWholeFile(path, Pack(mask, 7, rotation));
    return path;
}

}  // namespace ovkbg_pcd_reader_test
}  // namespace

TEST(OvkBGIOR_PCD, SizesSelectorsAndBands)
{
    // Locals are destroyed in reverse order, so the library folder and the temporary folder
    // declared here outlive the reader that works with them.
    DllFolder dll(StandInFolder("whole"));
    corvane_test::TempFolder folder;
    const std::string path = ovkbg_pcd_reader_test::WritePack(folder, "a.pcd", 0x1F, 0);  // numbers 0..4
    OvkBGIOR_PCD reader;
    char name[64];
    ASSERT_EQ(reader.GetName(name), 0);
    EXPECT_STREQ(name, "OvkBRPCD.dll");
    EXPECT_EQ(reader.GetName(nullptr), kOvkBNullDestination);
    const OvkBMPathName p(path.c_str());
    ASSERT_EQ(reader.Open(&p, nullptr, 0), 0);
    ASSERT_EQ(reader.LoadImage(0), 0);
    EXPECT_EQ(reader.GetSizeCount(), 5);
    int w = 0, h = 0;
    // Negative selectors are named choices, not size numbers: -3 gives the largest size of this
    // pack and -2 the 96 × 64 one.
    ASSERT_EQ(reader.GetImageDimensions(&w, &h, -3), 0);
    EXPECT_EQ(w, 1536);
    EXPECT_EQ(h, 1024);
    ASSERT_EQ(reader.GetImageDimensions(&w, &h, -2), 0);
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 64);
    ASSERT_EQ(reader.GetImageDimensions(&w, &h, -1), 0);  // no number 5: the largest
    EXPECT_EQ(w, 1536);
    // This pack has numbers 0 to 4. Asking for 5 directly is an error, unlike selector -1, which
    // falls back when number 5 is absent. -4 lies below the named selectors.
    EXPECT_EQ(reader.GetImageDimensions(&w, &h, 5), kOvkBBadArgument);
    EXPECT_EQ(reader.GetImageDimensions(&w, &h, -4), kOvkBBadArgument);
    EXPECT_EQ(reader.GetImageDimensions(nullptr, &h, 0), kOvkBNullDestination);
    // The default applied at load is the largest here.
    EXPECT_EQ(reader.GetWidth(), 1536);
    EXPECT_EQ(reader.GetHeight(), 1024);
    // The output size must be one the pack holds; there is no scaling to other sizes.
    EXPECT_EQ(reader.SetOutputSize(100, 100), kOvkBBadArgument);

    // 1,024 rows come in two bands of 512, top row first.
    Blocks();
    ASSERT_EQ(reader.BeginDecode(), 0);
    EXPECT_EQ(LastTransform(), 1);  // rotation 0, lowest bit inverted for top-down rows
    // A row takes 1536 * 3 = 4608 bytes, already a multiple of 4, so rows follow each other
    // without padding. All 1024 need 4,718,592 bytes.
    std::vector<uint8_t> rows(static_cast<size_t>(1536 * 3) * 1024);
    int done = 0;
    ASSERT_NE(reader.ReadLines(1024, &done, rows.data()), nullptr);
    EXPECT_EQ(done, 1024);
    const std::vector<Block> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    // Rows 0 to 511 of the output come from block 512 to 1024, and rows 512 to 1023 from block 0
    // to 512. The library's row numbers run against the reader's, which is why the higher block is
    // fetched first.
    EXPECT_EQ(blocks[0], (Block{512, 1024}));
    EXPECT_EQ(blocks[1], (Block{0, 512}));
    // The rows checked are both ends of the picture and the two on either side of the band
    // boundary, 511 and 512, where a wrong band offset would show.
    for (int y : {0, 1, 511, 512, 1023}) {
        const std::vector<uint8_t> expected = ExpectedRow(1536, y, 4);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), rows.begin() + static_cast<size_t>(y) * 1536 * 3))
            << y;
    }
    // All 1024 rows have been delivered, so a further read returns null.
    EXPECT_EQ(reader.ReadLines(1, &done, nullptr), nullptr);
    EXPECT_EQ(reader.EndDecode(), 0);

    // A smaller size, rows without a destination.
    ASSERT_EQ(reader.SetOutputSize(192, 128), 0);
    EXPECT_EQ(LastResolution(), 1);
    ASSERT_EQ(reader.BeginDecode(), 0);
    // With no destination the reader returns a buffer of its own. Rows are 192 * 3 = 576 bytes
    // apart, so the third begins at byte 1152.
    const uint8_t* got = static_cast<const uint8_t*>(reader.ReadLines(3, &done, nullptr));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(done, 3);
    const std::vector<uint8_t> third = ExpectedRow(192, 2, 1);
    EXPECT_TRUE(std::equal(third.begin(), third.end(), got + 2 * 192 * 3));
    EXPECT_EQ(reader.EndDecode(), 0);
    unsigned char header[40];
    ASSERT_EQ(reader.CopyBitmapInfo(header), 0);
    // A negative height marks rows stored top row first, in line with the order ReadLines
    // delivers.
    EXPECT_EQ(reinterpret_cast<BITMAPINFOHEADER*>(header)->biHeight, -128);
    EXPECT_EQ(reader.CopyBitmapInfo(nullptr), kOvkBNullDestination);
    EXPECT_EQ(reader.UnloadImage(), 0);
    // A second unload finds no image and reports an error, yet Close still succeeds afterwards.
    EXPECT_EQ(reader.UnloadImage(), kOvkBNotOpen);
    EXPECT_EQ(reader.Close(), 0);
}

// In a pack turned a quarter, the reader reports width and height swapped: number 3 is 512 × 768
// here rather than 768 × 512.
TEST(OvkBGIOR_PCD, RotatedPacksDefaultSizeAndAttributes)
{
    DllFolder dll(StandInFolder("whole"));
    corvane_test::TempFolder folder;
    const std::string path = ovkbg_pcd_reader_test::WritePack(folder, "r.pcd", 0x7F,
                                                              4);  // every number, turned a quarter
    OvkBGIOR_PCD reader;
    const OvkBMPathName p(path.c_str());
    ASSERT_EQ(reader.Open(&p, nullptr, 0), 0);
    ASSERT_EQ(reader.LoadImage(0), 0);
    int w = 0, h = 0;
    ASSERT_EQ(reader.GetImageDimensions(&w, &h, 3), 0);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 768);
    // This pack does hold number 5, so selector -1 takes it and does not fall back to the largest
    // size as in the test above.
    ASSERT_EQ(reader.GetImageDimensions(&w, &h, -1), 0);  // number 5
    EXPECT_EQ(w, 2048);
    EXPECT_EQ(h, 3072);
    EXPECT_EQ(reader.SetOutputSize(512, 768), 0);
    // The size is accepted either way round. The unturned 768 × 512 selects the same number 3, and
    // the reported size stays 512 × 768.
    EXPECT_EQ(reader.SetOutputSize(768, 512), 0);
    EXPECT_EQ(reader.GetWidth(), 512);
    EXPECT_EQ(reader.GetHeight(), 768);
    ASSERT_EQ(reader.BeginDecode(), 0);
    // Rotation 4 with its lowest bit inverted gives 5, by the same rule that turns 0 into 1 for an
    // unturned pack.
    EXPECT_EQ(LastTransform(), 5);
    std::vector<uint8_t> row(512 * 3);
    int done = 0;
    ASSERT_NE(reader.ReadLines(1, &done, row.data()), nullptr);
    EXPECT_EQ(row, ExpectedRow(512, 0, 3));
    EXPECT_EQ(reader.EndDecode(), 0);

    OvkBGAttrValue value;
    ASSERT_EQ(reader.GetAttribute(kOvkBGAttrPhotoCdOptions, &value), 0);
    // Starts at -1 so that the value 4 can only have come from the attribute.
    int32_t rotation = -1;
    ASSERT_EQ(value.GetLong(&rotation), 0);
    EXPECT_EQ(rotation, 4);
    ASSERT_EQ(value.SetLong(0, kOvkBGAttrPhotoCdOptions), 0);
    EXPECT_EQ(reader.SetAttribute(kOvkBGAttrPhotoCdOptions, &value), 0);
    // The value is the one just accepted; only the attribute asked for differs, so the refusal
    // with -10 comes from the identifier.
    EXPECT_EQ(reader.SetAttribute(kOvkBGAttrExtension, &value), -10);
    EXPECT_EQ(reader.SetAttribute(kOvkBGAttrPhotoCdOptions, nullptr), kOvkBNullDestination);
    // The same number stored as a short is refused: the value's type has to be long, not merely
    // convertible to it.
    ASSERT_EQ(value.SetShort(0, kOvkBGAttrPhotoCdOptions), 0);
    EXPECT_EQ(reader.SetAttribute(kOvkBGAttrPhotoCdOptions, &value), -1);
    char text[64];
    ASSERT_EQ(reader.GetInfoText(1, &value), 0);
    ASSERT_EQ(value.GetString(text, sizeof text), 0);
    EXPECT_STREQ(text, "PhotoCD Images[*.pcd]");
    EXPECT_EQ(reader.GetInfoText(3, &value), -1);
    EXPECT_EQ(reader.Close(), 0);
}

// A progress object that asks to stop must make ReadLines return null, and the reader must still
// end the decode and close normally.
TEST(OvkBGIOR_PCD, CancellingDuringABandFetch)
{
    using namespace ovkbg_pcd_reader_test;
    DllFolder dll(StandInFolder("whole"));
    corvane_test::TempFolder folder;
    const std::string path = WritePack(folder, "c.pcd", 0x10, 0);  // 1536 × 1024 only
    OvkBGIOR_PCD reader;
    // Let through are 100 steps; the 101st is refused. Open, LoadImage and BeginDecode are
    // asserted to succeed with the object already set, so the refusal has to fall inside
    // ReadLines.
    StopAfter stop(100);
    reader.SetProgress(&stop);
    const OvkBMPathName p(path.c_str());
    ASSERT_EQ(reader.Open(&p, nullptr, 0), 0);
    ASSERT_EQ(reader.LoadImage(0), 0);
    ASSERT_EQ(reader.BeginDecode(), 0);
    std::vector<uint8_t> rows(static_cast<size_t>(1536 * 3) * 1024);
    // Set to 7, which is neither accepted result, so the check below proves that ReadLines writes
    // done on cancellation as well.
    int done = 7;
    EXPECT_EQ(reader.ReadLines(1024, &done, rows.data()), nullptr);
    EXPECT_TRUE(done == 0 || done == -4) << done;
    EXPECT_EQ(reader.EndDecode(), 0);
    EXPECT_EQ(reader.Close(), 0);

    // Not a pack: Open fails and nothing stays open.
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("x.pcd"), std::vector<uint8_t>(10, 0)));
    OvkBGIOR_PCD other;
    const OvkBMPathName x(folder.File("x.pcd").c_str());
    EXPECT_EQ(other.Open(&x, nullptr, 0), -1);
    EXPECT_FALSE(other.IsOpen());
}
