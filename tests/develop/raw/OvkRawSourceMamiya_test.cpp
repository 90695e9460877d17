// Mamiya sources: kind 50's row black and clamp, kind 51's strips crossed
// after rows-per-strip rows and refused past the strip table, kind 52's
// clamp and crop.
#include <gtest/gtest.h>

#include "CameraRawTestSupport.h"
#include "OvkRawSourceCamera.h"
#include "RawSourceTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace camera_raw_test;
namespace ovk_raw_source_mamiya_test {

// The first three samples of the row, 90, 100 and 110, set its black level to 100. It is
// subtracted from the whole row, and the difference is held within 0 to 2047 and multiplied by 16.
TEST(OvkRawSourceMamiya50, RowBlackAndClamp)
{
    const int w = OvkRawSourceMamiya50::kWidth;
    Bytes file(OvkRawSourceMamiya50::kHeader, 0x33);
    // The samples not set below are 500 and come out as (500 - 100) * 16 = 6400.
    std::vector<int> first(static_cast<size_t>(w), 500);
    first[0] = 90;
    first[1] = 100;
    first[2] = 110;   // black 100
    first[3] = 50;    // below black: 0
    first[4] = 5000;  // more than 2,047 above: 32,752
    first[5] = 1100;  // 1000 x 16
    for (int v : first)
        AddWord(&file, static_cast<unsigned>(v), true);
    raw_source_test::PictureStream stream(file);
    OvkRawSourceMamiya50 source;
    int width = 0, height = 0;
    const OvkRawCropRect crop = {0, 0, 1, 1};
    EXPECT_EQ(source.Open(stream.Get(), &width, &height, &crop, nullptr, nullptr), kOvkFailed);
    ASSERT_EQ(source.Open(stream.Get(), &width, &height, nullptr, nullptr, nullptr), kOvkOk);
    EXPECT_EQ(width, 3072);
    EXPECT_EQ(height, 2048);
    EXPECT_EQ(source.GetKind(), -1);
    const uint16_t* row = source.ReadRow();
    ASSERT_NE(row, nullptr);
    // 90 lies below the black level it helped to set, so it is held at 0 and not wrapped round to
    // a large unsigned value.
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[2], 160);
    EXPECT_EQ(row[3], 0);
    // The limit applies before scaling: 4900 is cut to 2047, and 2047 * 16 = 32752.
    EXPECT_EQ(row[4], 32752);
    EXPECT_EQ(row[5], 16000);
    EXPECT_EQ(row[6], 6400);
    EXPECT_EQ(source.ReadRow(), nullptr);  // the file ends
}

// A little-endian TIFF whose strips don't follow each other directly. A strips value of 0 or more
// replaces the length of the offset table but not the data, and -1 keeps one entry per strip
// written.
Bytes Mamiya51File(int width, int height, int rowsPerStrip, int strips, int bits, const std::vector<int>& s)
{
    RawTiffPlan plan;
    TiffBytes t(false);
    std::vector<uint32_t> offsets;
    for (int y = 0; y < height; ++y) {
        if (y % rowsPerStrip == 0) {
            // With the gap, a reader that ran on from one strip into the next without looking up
            // its offset would deliver 0x7777 samples.
            plan.data.resize(plan.data.size() + 6, 0x77);  // a gap before every strip
            offsets.push_back(kDataOffset + static_cast<uint32_t>(plan.data.size()));
        }
        for (int x = 0; x < width; ++x)
            AddWord(&plan.data, static_cast<unsigned>(s[static_cast<size_t>(y) * width + x]), false);
    }
    // resize cuts the table short or extends it with zero offsets.
    if (strips >= 0)
        offsets.resize(static_cast<size_t>(strips));
    plan.ifd0 = {t.Long(256, {static_cast<uint32_t>(width)}),        t.Long(257, {static_cast<uint32_t>(height)}),
                 t.Short(258, {static_cast<uint16_t>(bits)}),        t.Short(277, {1}),
                 t.Long(278, {static_cast<uint32_t>(rowsPerStrip)}), t.Long(273, offsets)};
    plan.withNote = true;
    plan.noteHeader = {'T', 'A', 'L', 'V', 'O', 0, 1, 0};
    plan.note = {t.Short(0x1029, {1})};
    return BuildRawTiff(plan);
}

TEST(OvkRawSourceMamiya51, StripsCrossAfterRowsPerStripAndEndWithTheTable)
{
    const int w = 5, h = 7;
    std::vector<int> s(w * h);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int>(1000 + 37 * i);
    // Seven rows at three per strip need three strips, the last holding just row 6.
    FileStream file(Mamiya51File(w, h, 3, -1, 16, s));
    OvkRawSourceMamiya51 source;
    int width = 0, height = 0;
    ASSERT_EQ(source.Open(file.Get(), &width, &height, nullptr, nullptr, nullptr), kOvkOk);
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    EXPECT_EQ(source.GetKind(), 51);
    for (int y = 0; y < h; ++y) {
        const uint16_t* row = source.ReadRow();
        ASSERT_NE(row, nullptr) << y;
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(row[x], s[static_cast<size_t>(y) * w + x]) << x << "," << y;
    }
    // Three strips of three rows hold rows 0 to 8; the tenth has none.
    EXPECT_NE(source.ReadRow(), nullptr);
    // The limit here is the strip table, not the height of 7: rows 7 and 8 still belong to the
    // third strip.
    EXPECT_NE(source.ReadRow(), nullptr);
    EXPECT_EQ(source.ReadRow(), nullptr);

    FileStream twoStrips(Mamiya51File(w, h, 3, 2, 16, s));
    // The source is opened again on another file with no Close in between.
    ASSERT_EQ(source.Open(twoStrips.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), kOvkOk);
    // Six rows fill the two listed strips exactly. The skip succeeds, and the next row needs a
    // third entry that isn't there.
    EXPECT_EQ(source.SkipRows(6), kOvkOk);
    EXPECT_EQ(source.ReadRow(), nullptr);

    // 12 bits per sample are refused at Open, and so is the table of 3,073 strips below, of which
    // three are real.
    FileStream twelve(Mamiya51File(w, h, 3, -1, 12, s));
    EXPECT_EQ(source.Open(twelve.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), kOvkFailed);
    FileStream many(Mamiya51File(w, h, 3, 3073, 16, s));
    EXPECT_EQ(source.Open(many.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), kOvkFailed);
}

TEST(OvkRawSourceMamiya52, ClampAndCrop)
{
    const int w = OvkRawSourceMamiya52::kWidth;
    // Three rows of the picture are enough for a crop in them.
    Bytes file;
    // No header in front: the samples start with the picture. Column 5 is far above 12 bits in
    // each row to bring out the clamp.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < w; ++x)
            AddWord(&file, static_cast<unsigned>(x == 5 ? 60000 : (x + y * 100) % 4096), true);
    raw_source_test::PictureStream stream(file);
    OvkRawSourceMamiya52 source;
    // Left, top, right, bottom, with the last two exclusive: 8 - 4 = 4 columns and 3 - 1 = 2 rows.
    const OvkRawCropRect crop = {4, 1, 8, 3};
    int width = 0, height = 0, left = 0, top = 0;
    ASSERT_EQ(source.Open(stream.Get(), &width, &height, &crop, &left, &top), kOvkOk);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(left, 4);
    EXPECT_EQ(top, 1);
    int fw = 0, fh = 0;
    // The full size stays that of the whole picture while a crop is open.
    ASSERT_EQ(source.GetFullSize(&fw, &fh), kOvkOk);
    EXPECT_EQ(fw, 4008);
    EXPECT_EQ(fh, 5344);
    // Rows are counted in the picture, columns in the crop: column 1 is picture column 5, where
    // 60000 is held at 4095, and column 3 of row 2 is 7 + 200 = 207.
    for (int y = 1; y < 3; ++y) {
        const uint16_t* row = source.ReadRow();
        ASSERT_NE(row, nullptr);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(row[x], x == 1 ? 4095 : (4 + x + y * 100) % 4096) << x << "," << y;
    }
    EXPECT_EQ(source.ReadRow(), nullptr);
    // Its left edge, 5000, lies beyond the 4008 columns, so nothing of the picture is left.
    const OvkRawCropRect outside = {5000, 0, 6000, 10};
    EXPECT_EQ(source.Open(stream.Get(), nullptr, nullptr, &outside, nullptr, nullptr), kOvkFailed);
    ASSERT_EQ(source.Open(stream.Get(), &width, &height, nullptr, nullptr, nullptr), kOvkOk);
    EXPECT_EQ(width, 4008);
    EXPECT_EQ(height, 5344);
}

TEST(OvkRawSourceMamiya51, MutationCorpusOpensAndReadsOrFailsCleanly)
{
    // An 8 x 5 picture in strips of two rows, so the third strip is a short one. The largest
    // sample, 39 * 999 = 38961, uses the full 16 bits.
    std::vector<int> s(40);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int>(i * 999);
    const Bytes good = Mamiya51File(8, 5, 2, -1, 16, s);
    EXPECT_GT(camera_raw_test::OpenAndReadCorpus<OvkRawSourceMamiya51>(corvane_test::MakeMutationCorpus(good, 40, 160)),
              0);
}

}  // namespace ovk_raw_source_mamiya_test
}  // namespace
