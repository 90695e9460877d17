// NEF source: packed strips (odd widths within the row, rows past the strip
// table refused), padded packing told from compressed data by its single
// strip's size, compressed rows through the Nikon decompressor, the CFA
// shifts, refusals of the sub-IFD's values, and a mutation corpus.
#include <gtest/gtest.h>

#include <random>

#include "CameraRawTestSupport.h"
#include "OvkRawSourceCamera.h"
#include "TestSupport.h"

namespace {

using namespace camera_raw_test;
namespace ovk_raw_source_nef_test {

// What one test file should contain. The defaults describe a valid packed file with an odd width
// and two strips, of four and two rows; a test changes just the fields it is about.
struct NefPlan {
    int width = 7, height = 6, rowsPerStrip = 4;
    int compression = 1;  // 1, 34713 or 0 for none given
    int phase = -1;       // no CFA pattern
    const char* version = "0200";
    int bits = 12;
    int stripCount = -1;      // -1: as the rows need
    int byteCounts = 1;       // values of tag 279 when compressed
    bool paddedSize = false;  // compressed: the byte count of padded packing
};

std::vector<int> Samples(int width, int height, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<int> v(static_cast<size_t>(width) * height);
    for (int& x : v)
        x = static_cast<int>(random() % 4096);
    return v;
}

// Writes the samples in one of three forms: Nikon-coded, packed in strips, or packed with a pad
// byte after every 15. The padded form goes with compression 34713, so apart from the maker note's
// version the byte count is what tells it from coded data.
Bytes NefFile(const NefPlan& p, const std::vector<int>& samples)
{
    RawTiffPlan plan;
    TiffBytes t(false);
    // 12 bits per sample, rounded up to whole bytes: 7 samples take 11 bytes.
    const int readLength = (3 * p.width + 1) / 2;
    // A padded row takes 16 bytes for each begun group of 15. Width 10 packs into 15 bytes and is
    // stored in 16; width 40 packs into 60 and is stored in 64.
    const int padded = 16 * ((readLength + 14) / 15);
    std::vector<uint32_t> offsets;
    uint32_t byteCount = 0;
    if (p.compression == 34713 && !p.paddedSize) {
        plan.data = EncodeNikon(samples, p.width, p.height);
        offsets.push_back(kDataOffset);
        byteCount = static_cast<uint32_t>(plan.data.size());
    } else {
        const int stored = p.paddedSize ? padded : readLength;
        for (int y = 0; y < p.height; ++y) {
            if (y % p.rowsPerStrip == 0)
                offsets.push_back(kDataOffset + static_cast<uint32_t>(plan.data.size()));
            const std::vector<int> row(samples.begin() + static_cast<long>(y) * p.width,
                                       samples.begin() + static_cast<long>(y + 1) * p.width);
            Bytes packed = Pack12(row);
            if (p.paddedSize) {
                Bytes withPads;
                for (size_t i = 0; i < packed.size(); ++i) {
                    // The pad goes in just before the next data byte, so a row that ends on a full
                    // group gets its last byte from the resize below, as 0 and not 0xEE.
                    if (withPads.size() % 16 == 15)
                        withPads.push_back(0xEE);
                    withPads.push_back(packed[i]);
                }
                packed = withPads;
            }
            packed.resize(static_cast<size_t>(stored), 0);
            plan.data.insert(plan.data.end(), packed.begin(), packed.end());
        }
        // Counts all rows, not one strip; five padded rows of width 10 make 80 bytes.
        byteCount = static_cast<uint32_t>(plan.data.size());
    }
    // Cuts the table short or fills it up with copies of the first offset, while the data stays as
    // written.
    if (p.stripCount >= 0)
        offsets.resize(static_cast<size_t>(p.stripCount), kDataOffset);
    plan.ifd0 = {t.Ascii(271, "NIKON CORPORATION")};
    plan.subIfd = {t.Long(256, {static_cast<uint32_t>(p.width)}),        t.Long(257, {static_cast<uint32_t>(p.height)}),
                   t.Short(258, {static_cast<uint16_t>(p.bits)}),        t.Short(277, {1}),
                   t.Long(278, {static_cast<uint32_t>(p.rowsPerStrip)}), t.Long(273, offsets)};
    if (p.compression != 0)
        plan.subIfd.push_back(t.Short(259, {static_cast<uint16_t>(p.compression)}));
    // With byteCounts above 1 the same count is repeated.
    if (p.compression == 34713)
        plan.subIfd.push_back(t.Long(279, std::vector<uint32_t>(static_cast<size_t>(p.byteCounts), byteCount)));
    plan.withNote = true;
    // The version is stored as four characters without a terminator.
    plan.note = {t.Bytes(0x0001, 7, Bytes(p.version, p.version + 4))};
    if (p.phase >= 0)
        plan.exif = {CfaPattern(t, PatternOfPhase(p.phase))};
    return BuildRawTiff(plan);
}

// The delivered rows for a phase: the picture moved down and right as the
// phase asks, freed places 0; scale 4 for compressed data. Packed rows keep
// their last column 0 when the width is odd.
int Expected(const std::vector<int>& s, int width, int x, int y, int phase, int scale, bool packed)
{
    // Phases 2 and 3 move the picture down, 1 and 3 move it right. In phase 3 with width 8, column
    // 3 of row 2 holds s[1 * 8 + 2] = s[10].
    const int down = phase == 2 || phase == 3 ? 1 : 0, right = phase == 1 || phase == 3 ? 1 : 0;
    const int sy = y - down, sx = x - right;
    if (sy < 0 || sx < 0)
        return 0;
    // Packed pairs are written while they start before the last column.
    if (packed && (width - right) % 2 == 1 && x == width - 1)
        return 0;
    return s[static_cast<size_t>(sy) * width + sx] * scale;
}

// The ASSERT macros need a function that returns void, and they leave just this helper: after a
// mismatch the calling test goes on.
void ExpectRows(OvkRawSourceNef* source, const std::vector<int>& s, int width, int height, int phase, int scale,
                bool packed)
{
    for (int y = 0; y < height; ++y) {
        const uint16_t* row = source->ReadRow();
        ASSERT_NE(row, nullptr) << y;
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(row[x], Expected(s, width, x, y, phase, scale, packed)) << x << "," << y;
    }
}

TEST(OvkRawSourceNef, PackedStripsOddWidthAndTheStripTable)
{
    NefPlan p;
    const std::vector<int> s = Samples(p.width, p.height, 1);
    FileStream file(NefFile(p, s));
    OvkRawSourceNef source;
    // left and top start at 9 so that the zeros expected below must have been written by Open.
    int w = 0, h = 0, left = 9, top = 9;
    ASSERT_EQ(source.Open(file.Get(), &w, &h, nullptr, &left, &top), kOvkOk);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(source.GetLayout(), 1);
    EXPECT_EQ(source.GetKind(), 22);
    ExpectRows(&source, s, p.width, p.height, 0, 1, true);
    EXPECT_EQ(source.ReadRow(), nullptr);  // past the last row
    EXPECT_EQ(source.Close(), kOvkOk);

    // One strip listed for rows in two: the rows of the missing strip fail.
    p.stripCount = 1;
    FileStream shortTable(NefFile(p, s));
    // Open accepts the short table. The missing strip is noticed when row 4, the first one in it,
    // is asked for.
    ASSERT_EQ(source.Open(shortTable.Get(), &w, &h, nullptr, nullptr, nullptr), kOvkOk);
    for (int y = 0; y < 4; ++y)
        EXPECT_NE(source.ReadRow(), nullptr) << y;
    EXPECT_EQ(source.ReadRow(), nullptr);
}

TEST(OvkRawSourceNef, CfaPhasesMoveThePicture)
{
    for (int phase = 0; phase < 4; ++phase) {
        SCOPED_TRACE(phase);
        NefPlan p;
        // An even width, so a last column of 0 comes from the shift in phases 1 and 3 and not from
        // the width.
        p.width = 8;
        p.phase = phase;
        const std::vector<int> s = Samples(p.width, p.height, 2);
        FileStream file(NefFile(p, s));
        OvkRawSourceNef source;
        ASSERT_EQ(source.Open(file.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), kOvkOk);
        EXPECT_EQ(source.GetCfaPhase(), phase);
        ExpectRows(&source, s, p.width, p.height, phase, 1, true);
    }
}

TEST(OvkRawSourceNef, CompressedRowsAndPaddedPackingByItsSize)
{
    NefPlan p;
    p.width = 10;
    p.height = 5;
    // One strip for the whole picture, which the choice between coded and padded data relies on.
    p.rowsPerStrip = 5;
    p.compression = 34713;
    for (int phase : {0, 3}) {
        p.phase = phase;
        const std::vector<int> s = Samples(p.width, p.height, 3);
        FileStream file(NefFile(p, s));
        OvkRawSourceNef source;
        ASSERT_EQ(source.Open(file.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), kOvkOk);
        EXPECT_EQ(source.GetLayout(), 34713);
        // Coded samples come out four times as large, 12 bits raised to 14, and the last column is
        // filled.
        ExpectRows(&source, s, p.width, p.height, phase, 4, false);
    }

    p.phase = -1;
    p.paddedSize = true;
    const std::vector<int> s = Samples(p.width, p.height, 4);
    FileStream padded(NefFile(p, s));
    OvkRawSourceNef source;
    ASSERT_EQ(source.Open(padded.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), kOvkOk);
    // The file still names compression 34713. The source reports 34714 because the strip has
    // exactly the size of padded rows, and then delivers the samples unscaled.
    EXPECT_EQ(source.GetLayout(), 34714);
    ExpectRows(&source, s, p.width, p.height, 0, 1, true);

    // The same size with a maker note before version 200 is compressed data.
    p.version = "0110";
    FileStream older(NefFile(p, s));
    ASSERT_EQ(source.Open(older.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), kOvkOk);
    // Just the choice of layout is checked. The data is still packed, so its rows would mean
    // nothing to the decompressor.
    EXPECT_EQ(source.GetLayout(), 34713);
}

TEST(OvkRawSourceNef, RefusesWhatItCannotRead)
{
    const std::vector<int> s = Samples(7, 6, 5);
    struct Case {
        const char* name;
        NefPlan plan;
    };
    std::vector<Case> cases;
    NefPlan p;
    p.compression = 34713;
    p.byteCounts = 2;
    cases.push_back({"two byte counts", p});
    // Starting again from the defaults leaves one unusual value in each case, so a refusal points
    // at that value.
    p = NefPlan();
    p.bits = 14;
    cases.push_back({"14 bits", p});
    p = NefPlan();
    // Two real offsets and 255 copies of the first.
    p.stripCount = 257;
    cases.push_back({"257 strips", p});
    p = NefPlan();
    p.compression = 7;
    cases.push_back({"another compression", p});
    for (const Case& c : cases) {
        FileStream file(NefFile(c.plan, s));
        OvkRawSourceNef source;
        EXPECT_EQ(source.Open(file.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), kOvkFailed) << c.name;
        EXPECT_FALSE(source.IsOpen()) << c.name;
    }
    // A crop is refused at once.
    FileStream file(NefFile(NefPlan(), s));
    OvkRawSourceNef source;
    // The crop lies well inside the 7 x 6 picture, so the refusal is about crops as such and not
    // this one's bounds.
    const OvkRawCropRect crop = {0, 0, 4, 4};
    EXPECT_EQ(source.Open(file.Get(), nullptr, nullptr, &crop, nullptr, nullptr), kOvkFailed);
}

TEST(OvkRawSourceNef, MutationCorpusOpensAndReadsOrFailsCleanly)
{
    for (int compression : {1, 34713}) {
        NefPlan p;
        p.width = 16;
        p.height = 8;
        p.compression = compression;
        // Packed data gets strips of 3, 3 and 2 rows, so the corpus also reaches the change of
        // strips; coded data needs its single strip.
        p.rowsPerStrip = compression == 1 ? 3 : 8;
        p.phase = 1;
        const Bytes good = NefFile(p, Samples(p.width, p.height, 6));
        EXPECT_GT(OpenAndReadCorpus<OvkRawSourceNef>(corvane_test::MakeMutationCorpus(good, 40, 160)), 0);
    }
}

TEST(OvkRawSourceNef, DevelopsEndToEndAndDamagedFilesFailCleanly)
{
    NefPlan p;
    p.width = 40;
    p.height = 30;
    p.rowsPerStrip = 30;
    p.compression = 34713;
    p.phase = 3;
    const Bytes good = NefFile(p, Samples(p.width, p.height, 8));
    // Kind 22 is what GetKind reports for this source.
    const Developed d = DevelopFile(good, 22);
    ASSERT_EQ(d.result, kOvkOk);
    EXPECT_EQ(d.width, 40);
    EXPECT_EQ(d.height, 30);
    EXPECT_EQ(d.rows, 30);
    // Through the whole developer: every damaged copy develops or fails.
    for (const Bytes& bad : corvane_test::MakeMutationCorpus(good, 10, 30)) {
        const Developed damaged = DevelopFile(bad, 22);
        if (damaged.result == kOvkOk) {
            // A damaged file may develop with fewer rows than its height but never with more. Its
            // width and height may differ from the good file's, so they aren't compared.
            EXPECT_LE(damaged.rows, damaged.height);
        }
    }
}

}  // namespace ovk_raw_source_nef_test
}  // namespace
