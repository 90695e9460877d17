/*
 * Builds whole picture files for two raw layouts in memory and checks what their sources deliver.
 * A formula gives each stored sample from its column and row, so the tests can work out the
 * expected value at a position without keeping a second picture. Both layouts begin their data
 * with a row that must be skipped, and both sources deliver samples one column to the right of
 * where they are stored. The kind-70 file also carries a header, from which the shot record is
 * filled. A source has to be opened before rows are skipped or read or the shot record is asked
 * for, and after Close it can be opened again.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "OvkRawSource.h"
#include "RawSourceTestSupport.h"
#include "TestSupport.h"

using namespace raw_source_test;

namespace {
namespace ovk_raw_source_kyocera_test {

// Neighbouring columns differ by 5 and neighbouring rows by 11, so a shift by one either way
// changes the value. The result stays within 12 bits: column 0 of row 2045 is 22495 % 4096 = 2015.
unsigned Stored(int k, int y)
{
    return unsigned(k * 5 + y * 11) % 4096u;
}

// Writes the text back to front without a terminator, as the header stores it: "six-ch" becomes
// "hc-xis". The size must be the length of the text.
void PutReversed(uint8_t* p, const char* text, int size)
{
    for (int i = 0; i < size; ++i)
        p[size - 1 - i] = uint8_t(text[i]);
}

// A kind-70 file: header, a skipped row of 0xFF, then the rows.
std::vector<uint8_t> Kyocera70File()
{
    const int rowBytes = OvkRawSourceKyocera70::kRowBytes;
    // 2048 header bytes, then 2046 picture rows and the one row before them.
    std::vector<uint8_t> file(2048 + size_t(rowBytes) * (1 + 2046), 0);
    uint8_t* h = file.data();
    // The first four texts lie end to end, at 0, 10, 21 and 32, and fill 52 bytes. None has room
    // for a terminating zero, so the reader has to add it.
    PutReversed(h + 0, "ABCDEFGHIJ", 10);
    PutReversed(h + 10, "model-name1", 11);
    PutReversed(h + 21, "0123456789x", 11);
    PutReversed(h + 32, "2026:12:13 04:20:00x", 20);
    h[55] = 7;
    h[59] = 112;           // 2^(112 / 8) / 16384 = 1 s
    PutBE16(h + 62, 128);  // red level 2.0
    PutBE16(h + 66, 64);   // green level 1.0
    PutBE16(h + 74, 96);   // blue level 1.5
    h[79] = 2;
    h[83] = 9;
    h[87] = 10;
    // Four pairs of big-endian numerator and denominator: 1/4, -3/2, 10/4 and 9/3. The negative
    // one shows that the numerator is read as signed.
    PutBE32(h + 88, 1);
    PutBE32(h + 92, 4);
    PutBE32(h + 96, uint32_t(-3));
    PutBE32(h + 100, 2);
    PutBE32(h + 104, 10);
    PutBE32(h + 108, 4);
    PutBE32(h + 112, 9);
    PutBE32(h + 116, 3);
    // Unlike the other texts, this one is stored in reading order.
    memcpy(h + 120, "fifteen-letters", 15);
    PutReversed(h + 135, "six-ch", 6);
    // Read by mistake, this row would give 4095 in every sample, which doesn't match row 0.
    memset(file.data() + 2048, 0xFF, size_t(rowBytes));
    for (int y = 0; y < 2046; ++y) {
        // y + 1 steps over the skipped row.
        uint8_t* row = file.data() + 2048 + size_t(rowBytes) * (y + 1);
        // Two 12-bit samples share three bytes, so 1536 pairs make the 3072 columns in 4608 bytes.
        for (int k = 0; k < 1536; ++k)
            PutPacked12(row + 3 * k, Stored(2 * k, y), Stored(2 * k + 1, y));
    }
    return file;
}

std::vector<uint8_t> Kyocera72File()
{
    // No header here: the skipped row comes first, and its 0xEEEE words (61166) lie far above the
    // largest picture sample, 1000 + 4095 = 5095.
    std::vector<uint8_t> file(size_t(4920) * (1 + 1638), 0xEE);
    for (int y = 0; y < 1638; ++y) {
        uint8_t* row = file.data() + size_t(4920) * (y + 1);
        for (int k = 0; k < 2460; ++k)
            PutLE16(row + 2 * k, 1000 + Stored(k, y));
    }
    return file;
}

}  // namespace ovk_raw_source_kyocera_test
}  // namespace

TEST(OvkRawSourceKyocera70, RowsShiftOneColumnAndDropTheLastStoredPair)
{
    using namespace ovk_raw_source_kyocera_test;
    PictureStream stream(Kyocera70File());
    OvkRawSourceKyocera70 source;
    int width = 0, height = 0;
    ASSERT_EQ(source.Open(stream.Get(), &width, &height, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(width, 3072);
    EXPECT_EQ(height, 2046);
    EXPECT_EQ(source.GetKind(), 70);
    for (int y = 0; y < 2046; ++y) {
        const uint16_t* row = source.ReadRow();
        ASSERT_NE(row, nullptr);
        // Rows can be read only in order, so all are fetched, but comparing the first and the last
        // is enough to catch a wrong start or row length.
        if (y != 0 && y != 2045)
            continue;
        EXPECT_EQ(row[1], Stored(0, y));
        EXPECT_EQ(row[2], Stored(1, y));
        // Column 0 has no stored sample after the shift and takes the value two columns on, which
        // in a mosaic with a two-column period has the same colour.
        EXPECT_EQ(row[0], row[2]);
        EXPECT_EQ(row[3070], Stored(3069, y));
        // The last column is filled in the same way from the left. Stored samples 3070 and 3071
        // are therefore never seen: 3070 would belong here, and 3071 past the edge.
        EXPECT_EQ(row[3071], row[3069]);
    }
    EXPECT_EQ(source.ReadRow(), nullptr);
    EXPECT_EQ(source.Close(), 0);
    // Close has to put the stream back at the start of the picture, not leave it behind the last
    // row.
    EXPECT_EQ(stream.Get()->GetPosition(), kBase);
}

TEST(OvkRawSourceKyocera70, SkipRowsSeeksAndStopsAtTheEnd)
{
    PictureStream stream(ovk_raw_source_kyocera_test::Kyocera70File());
    OvkRawSourceKyocera70 source;
    // Not open yet, so even a short skip fails.
    EXPECT_EQ(source.SkipRows(1), -1);
    ASSERT_EQ(source.Open(stream.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(source.SkipRows(0), 0);
    EXPECT_EQ(source.SkipRows(100), 0);
    const uint16_t* row = source.ReadRow();
    ASSERT_NE(row, nullptr);
    // Rows 0 to 99 were skipped, so this is row 100: 100 * 11 = 1100.
    EXPECT_EQ(row[1], ovk_raw_source_kyocera_test::Stored(0, 100));
    // 101 rows are used up and 1945 remain, so a skip of 2046 goes past the end.
    EXPECT_EQ(source.SkipRows(2046), -1);
}

TEST(OvkRawSourceKyocera70, ShotRecordFromTheHeader)
{
    PictureStream stream(ovk_raw_source_kyocera_test::Kyocera70File());
    OvkRawSourceKyocera70 source;
    OvkFDevelopShotInfo info = {};
    // Without an open file there is no header to read from.
    EXPECT_EQ(source.ReadShotInfo(&info), -1);
    ASSERT_EQ(source.Open(stream.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(source.ReadShotInfo(&info), 0);
    EXPECT_STREQ(info.text1, "ABCDEFGHIJ");
    EXPECT_STREQ(info.text2, "model-name1");
    EXPECT_STREQ(info.text3, "0123456789x");
    EXPECT_STREQ(info.text4, "2026:12:13 04:20:00x");
    EXPECT_EQ(info.sensitivityCode, 7);
    EXPECT_DOUBLE_EQ(info.exposureTime, 1.0);
    EXPECT_DOUBLE_EQ(info.redGain, 2.0);
    EXPECT_DOUBLE_EQ(info.blueGain, 1.5);
    EXPECT_DOUBLE_EQ(info.greenLevel, 1.0);
    EXPECT_EQ(info.curveCode, 2);
    EXPECT_EQ(info.code2, 9);
    EXPECT_EQ(info.code3, 10);
    EXPECT_DOUBLE_EQ(info.value1, 0.25);
    EXPECT_DOUBLE_EQ(info.value2, -1.5);
    EXPECT_DOUBLE_EQ(info.value3, 2.5);
    EXPECT_DOUBLE_EQ(info.value4, 3.0);
    EXPECT_STREQ(info.text5, "fifteen-letters");
    EXPECT_STREQ(info.text6, "six-ch");
}

TEST(OvkRawSourceKyocera70, ZeroGreenAndExtremeExposureCodes)
{
    std::vector<uint8_t> file = ovk_raw_source_kyocera_test::Kyocera70File();
    // A zero green level can't serve as a divisor. All three values then fall back to 1.0,
    // although the red and blue levels in the file are still 128 and 96.
    PutBE16(file.data() + 66, 0);
    // The lowest exposure code: 2^(0 / 8) / 16384.
    file[59] = 0;
    PictureStream stream(file);
    OvkRawSourceKyocera70 source;
    ASSERT_EQ(source.Open(stream.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    OvkFDevelopShotInfo info = {};
    ASSERT_EQ(source.ReadShotInfo(&info), 0);
    EXPECT_DOUBLE_EQ(info.redGain, 1.0);
    EXPECT_DOUBLE_EQ(info.blueGain, 1.0);
    EXPECT_DOUBLE_EQ(info.greenLevel, 1.0);
    EXPECT_DOUBLE_EQ(info.exposureTime, 1.0 / 16384.0);
}

TEST(OvkRawSourceKyocera72, SkipsTheFirstRowAndShiftsOneColumn)
{
    using namespace ovk_raw_source_kyocera_test;
    PictureStream stream(Kyocera72File());
    OvkRawSourceKyocera72 source;
    // Even an empty crop is refused, as the pointer is not null. The same source must still open
    // without one afterwards.
    const OvkRawCropRect crop = {};
    EXPECT_EQ(source.Open(stream.Get(), nullptr, nullptr, &crop, nullptr, nullptr), -1);
    int width = 0, height = 0;
    ASSERT_EQ(source.Open(stream.Get(), &width, &height, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(width, 2460);
    EXPECT_EQ(height, 1638);
    EXPECT_EQ(source.GetKind(), -1);
    for (int y = 0; y < 1638; ++y) {
        const uint16_t* row = source.ReadRow();
        ASSERT_NE(row, nullptr);
        if (y != 0 && y != 1637)
            continue;
        EXPECT_EQ(row[1], 1000 + Stored(0, y));
        EXPECT_EQ(row[0], row[2]);
        EXPECT_EQ(row[2458], 1000 + Stored(2457, y));
        // As in kind 70, the edge column repeats the sample two to the left, here stored sample
        // 2456.
        EXPECT_EQ(row[2459], row[2457]);
    }
    EXPECT_EQ(source.ReadRow(), nullptr);
}

TEST(OvkRawSourceKyocera, MutatedFilesReadOrFailCleanly)
{
    std::vector<uint8_t> good70 = ovk_raw_source_kyocera_test::Kyocera70File();
    // Open may refuse a damaged file. Once it has accepted one, the shot record must be readable,
    // its first text must end within its field, and the rows must come to an end.
    const auto read70 = [](const std::vector<uint8_t>& bad) {
        PictureStream stream(bad);
        OvkRawSourceKyocera70 source;
        if (source.Open(stream.Get(), nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
            return;
        OvkFDevelopShotInfo info = {};
        EXPECT_EQ(source.ReadShotInfo(&info), 0);
        EXPECT_EQ(info.text1[10], '\0');
        int rows = 0;
        // The limit lets the loop reach 2047 rows, one too many, so a source that never ends fails
        // the check below instead of hanging the test.
        while (rows <= 2046 && source.ReadRow() != nullptr)
            ++rows;
        EXPECT_LE(rows, 2046);
    };
    corvane_test::ForEachMutation(good70, 8, 8, read70);
    // Hostile header numbers at the levels and rationals.
    for (uint32_t value : {0u, 1u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u}) {
        std::vector<uint8_t> bad = good70;
        // A 32-bit write at 60, 64 and 72 also covers the 16-bit levels at 62, 66 and 74. The
        // other offsets are parts of the rationals; with value 0 the denominators at 92, 100 and
        // 116 become zero together.
        for (int offset : {60, 64, 72, 88, 92, 96, 100, 116})
            PutBE32(bad.data() + offset, value);
        read70(bad);
    }
    corvane_test::ForEachMutation(ovk_raw_source_kyocera_test::Kyocera72File(), 8, 4,
                                  [](const std::vector<uint8_t>& bad) {
                                      PictureStream stream(bad);
                                      OvkRawSourceKyocera72 source;
                                      if (source.Open(stream.Get(), nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
                                          return;
                                      int rows = 0;
                                      while (rows <= 1638 && source.ReadRow() != nullptr)
                                          ++rows;
                                      EXPECT_LE(rows, 1638);
                                  });
}

// Both sources go back to where the picture began on Close, so the developer
// can open them again for a second pass; skipping to the last row works and
// skipping past it fails, by seeking (kind 70) or by reading (kind 72).
TEST(OvkRawSourceKyocera, ReopenAfterCloseAndSkipToTheEnd)
{
    using namespace ovk_raw_source_kyocera_test;
    struct Case {
        std::vector<uint8_t> file;
        std::unique_ptr<OvkRawSource> source;
        int height;
        unsigned lastFirstSample;  // column 1 of the last row
    };
    Case cases[2];
    cases[0] = {Kyocera70File(), std::make_unique<OvkRawSourceKyocera70>(), 2046, Stored(0, 2045)};
    cases[1] = {Kyocera72File(), std::make_unique<OvkRawSourceKyocera72>(), 1638, 1000 + Stored(0, 1637)};
    // By reference, since a Case owns its source through a unique_ptr and can't be copied.
    for (Case& c : cases) {
        PictureStream stream(c.file);
        OvkRawSource& source = *c.source;
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_EQ(source.Open(stream.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), 0) << c.height;
            EXPECT_EQ(source.SkipRows(0), 0);
            // Leaves exactly one row to read, so the sample compared below comes from the last row
            // and the next skip has nothing left.
            ASSERT_EQ(source.SkipRows(c.height - 1), 0) << c.height;
            const uint16_t* row = source.ReadRow();
            ASSERT_NE(row, nullptr) << c.height;
            EXPECT_EQ(row[1], c.lastFirstSample) << c.height;
            EXPECT_EQ(source.SkipRows(1), -1) << c.height;
            EXPECT_EQ(source.Close(), 0);
            EXPECT_EQ(stream.Get()->GetPosition(), kBase) << c.height;
            // A closed source gives neither rows nor a size, though its object lives on for the
            // second pass.
            EXPECT_EQ(source.ReadRow(), nullptr);
            EXPECT_EQ(source.GetSize(nullptr, nullptr), -1);
        }
    }
}
