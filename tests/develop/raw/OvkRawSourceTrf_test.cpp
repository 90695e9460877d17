// .trf source: two interleaved fields at 12 and 16 bits in a BGGR file, the
// crop with its even left edge, the significant-bit shift and the defaults
// of a file without them, rows past the strip table, and a mutation corpus.
#include <gtest/gtest.h>

#include <random>

#include "CameraRawTestSupport.h"
#include "OvkRawSourceCamera.h"
#include "TestSupport.h"

namespace {

using namespace camera_raw_test;
namespace ovk_raw_source_trf_test {

// The defaults describe a BGGR file of two fields. A zero in fields, significant or iso leaves out
// the tag, which lets a test reach the source's own default. Phase 0 is the layout whose samples
// are delivered unshifted.
struct TrfPlan {
    int width = 6, height = 4, bits = 12;
    int fields = 2;        // 0: no tag
    int significant = 12;  // 0: no tag
    int phase = 3;
    bool big = false;
    int iso = 400;    // 0: no tag
    int strips = -1;  // -1: one strip a row
};

// Writes the rows field by field, not from top to bottom. With four rows and two fields the strips
// hold rows 0, 2, 1, 3, so field 1 starts at strip 4 x 1 / 2 = 2 and row 3 is strip 2 + 1 = 3.
Bytes TrfFile(const TrfPlan& p, const std::vector<int>& s)
{
    RawTiffPlan plan;
    plan.big = p.big;
    TiffBytes t(p.big);
    // One row a strip; the rows of field f follow each other from strip
    // (count x f) / F on.
    const int f = p.fields < 1 ? 1 : p.fields;
    std::vector<uint32_t> offsets;
    for (int field = 0; field < f; ++field) {
        for (int y = field; y < p.height; y += f) {
            offsets.push_back(kDataOffset + static_cast<uint32_t>(plan.data.size()));
            const std::vector<int> row(s.begin() + static_cast<long>(y) * p.width,
                                       s.begin() + static_cast<long>(y + 1) * p.width);
            if (p.bits == 12) {
                Bytes packed = Pack12(row);
                // Rows are cut to whole bytes: six samples take (72 + 7) / 8 = 9 bytes. The 12-bit
                // packing is the same for both byte orders; only the 16-bit words below follow
                // p.big.
                packed.resize(static_cast<size_t>((p.width * 12 + 7) / 8));
                plan.data.insert(plan.data.end(), packed.begin(), packed.end());
            } else {
                for (int v : row)
                    AddWord(&plan.data, static_cast<unsigned>(v), p.big);
            }
        }
    }
    // Applied after all rows are stored, so a short table leaves the data and the declared height
    // as they were.
    if (p.strips >= 0)
        offsets.resize(static_cast<size_t>(p.strips));
    plan.ifd0 = {t.Long(256, {static_cast<uint32_t>(p.width)}),
                 t.Long(257, {static_cast<uint32_t>(p.height)}),
                 t.Short(258, {static_cast<uint16_t>(p.bits)}),
                 t.Short(277, {1}),
                 t.Long(278, {1}),
                 t.Long(273, offsets)};
    plan.withNote = true;
    // These eight bytes are the same in both byte orders, so nothing in the note's head tells
    // which order its entries use.
    plan.noteHeader = {'T', 'A', 'L', 'V', 'O', 0, 1, 0};
    plan.note = {t.Short(0x1017, {512, 96}), t.Short(0x1018, {384, 64}), t.Short(0x1012, {10, 20, 30, 40})};
    if (p.fields > 0)
        plan.note.push_back(t.Short(0x103F, {static_cast<uint16_t>(p.fields)}));
    if (p.significant > 0)
        plan.note.push_back(t.Short(0x102C, {static_cast<uint16_t>(p.significant)}));
    // The colour pattern is written for every plan, so the directory is never empty, even when the
    // ISO speed is left out.
    plan.exif = {CfaPattern(t, PatternOfPhase(p.phase))};
    if (p.iso > 0)
        plan.exif.push_back(t.Short(34855, {static_cast<uint16_t>(p.iso)}));
    return BuildRawTiff(plan);
}

std::vector<int> Samples(int count, int maximum, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<int> v(static_cast<size_t>(count));
    // The maximum itself can occur, because the remainder is taken by maximum + 1: 65535 gives the
    // full 16-bit range.
    for (int& x : v)
        x = static_cast<int>(random() % static_cast<uint32_t>(maximum + 1));
    return v;
}

TEST(OvkRawSourceTrf, TwoFieldsBggrAt12And16Bits)
{
    for (int bits : {12, 16}) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, big " << big);
            TrfPlan p;
            p.bits = bits;
            p.big = big;
            p.significant = bits == 16 ? 12 : 12;
            const std::vector<int> s = Samples(p.width * p.height, bits == 16 ? 65535 : 4095, 7);
            FileStream file(TrfFile(p, s));
            OvkRawSourceTrf source;
            // Set to -1 so that a zero offset can only come from Open.
            int w = 0, h = 0, left = -1, top = -1;
            ASSERT_EQ(source.Open(file.Get(), &w, &h, nullptr, &left, &top), kOvkOk);
            EXPECT_EQ(w, 6);
            EXPECT_EQ(h, 4);
            EXPECT_EQ(source.GetKind(), 61);
            // The white level follows the significant bits and not the stored ones: 12 bits give
            // 4095 at both depths.
            EXPECT_EQ(source.GetCamera().white, 4095);
            EXPECT_EQ(source.GetCamera().iso, 400);
            // The note holds 512 for red and 384 for blue, which are 2.0 and 1.5 in units of 256.
            // Red is expected with a further factor of 1.5, blue without one.
            EXPECT_DOUBLE_EQ(source.GetCamera().red, 2.0 * 1.5);
            EXPECT_DOUBLE_EQ(source.GetCamera().blue, 1.5);
            // 16 stored bits less 12 significant ones leave a shift of 4; at 12 stored bits there
            // is nothing to shift.
            const int shift = bits == 16 ? 4 : 0;
            for (int y = 0; y < h; ++y) {
                const uint16_t* row = source.ReadRow();
                ASSERT_NE(row, nullptr) << y;
                for (int x = 0; x < w; ++x) {
                    // BGGR: a zero first row and column; 12-bit pairs stop
                    // before the last column.
                    int expected = 0;
                    // The picture moves down and right by one, so the file's first blue sample
                    // arrives at column 1 of row 1, where an RGGB picture has its blue. The size
                    // stays 6 x 4, so the last stored row and column drop out. At 12 bits the
                    // pairs fill columns 1 to 4, and column 5 stays zero.
                    if (y > 0 && x > 0 && (bits == 16 || x < w - 1))
                        expected = s[static_cast<size_t>(y - 1) * w + x - 1] >> shift;
                    ASSERT_EQ(row[x], expected) << x << "," << y;
                }
            }
            EXPECT_EQ(source.ReadRow(), nullptr);
        }
    }
}

TEST(OvkRawSourceTrf, CropsWithAnEvenLeftEdge)
{
    TrfPlan p;
    p.width = 10;
    p.height = 6;
    p.bits = 16;
    // Phase 0 and 16 significant bits rule out both the one-sample move and the shift, so the rows
    // must equal the stored samples.
    p.phase = 0;
    p.significant = 16;
    const std::vector<int> s = Samples(p.width * p.height, 65535, 8);
    FileStream file(TrfFile(p, s));
    OvkRawSourceTrf source;
    // This crop lies well inside the picture; the odd left edge alone is the reason for the
    // refusal.
    const OvkRawCropRect odd = {3, 0, 8, 4};
    EXPECT_EQ(source.Open(file.Get(), nullptr, nullptr, &odd, nullptr, nullptr), kOvkFailed);
    EXPECT_FALSE(source.IsOpen());
    const OvkRawCropRect outside = {20, 20, 30, 30};
    EXPECT_EQ(source.Open(file.Get(), nullptr, nullptr, &outside, nullptr, nullptr), kOvkFailed);
    // The right edge of 40 is cut back to the width of 10, which leaves 10 - 4 = 6 columns. The
    // top row 1 belongs to the second field, so reading begins at strip 6 x 1 / 2 = 3 and not at
    // strip 1.
    const OvkRawCropRect crop = {4, 1, 40, 5};
    int w = 0, h = 0, left = 0, top = 0;
    ASSERT_EQ(source.Open(file.Get(), &w, &h, &crop, &left, &top), kOvkOk);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(left, 4);
    EXPECT_EQ(top, 1);
    int fw = 0, fh = 0;
    // The full size stays that of the whole picture while a crop is open.
    ASSERT_EQ(source.GetFullSize(&fw, &fh), kOvkOk);
    EXPECT_EQ(fw, 10);
    EXPECT_EQ(fh, 6);
    for (int y = 1; y < 5; ++y) {
        const uint16_t* row = source.ReadRow();
        ASSERT_NE(row, nullptr);
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(row[x], s[static_cast<size_t>(y) * 10 + 4 + x]) << x << "," << y;
    }
    EXPECT_EQ(source.ReadRow(), nullptr);
}

TEST(OvkRawSourceTrf, DefaultsWithoutTagsAndRowsPastTheStripTable)
{
    TrfPlan p;
    p.fields = 0;
    p.significant = 0;
    p.iso = 0;
    p.phase = 0;
    const std::vector<int> s = Samples(p.width * p.height, 4095, 9);
    FileStream file(TrfFile(p, s));
    OvkRawSourceTrf source;
    ASSERT_EQ(source.Open(file.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), kOvkOk);
    // 1023 is the white level of 10 bits, used when the file does not give its significant bits,
    // although 12 are stored.
    EXPECT_EQ(source.GetCamera().white, 1023);
    EXPECT_EQ(source.GetCamera().iso, 100);
    EXPECT_EQ(source.GetCamera().toneCurveNumber, 1);

    p.strips = 2;  // four rows, two strips listed
    // With one field, row y is simply strip y, so exactly the first two rows can be found and the
    // third read fails.
    p.fields = 1;
    FileStream cut(TrfFile(p, s));
    // The same source goes over to another stream without a Close in between.
    ASSERT_EQ(source.Open(cut.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), kOvkOk);
    EXPECT_NE(source.ReadRow(), nullptr);
    EXPECT_NE(source.ReadRow(), nullptr);
    EXPECT_EQ(source.ReadRow(), nullptr);
}

TEST(OvkRawSourceTrf, MutationCorpusOpensAndReadsOrFailsCleanly)
{
    TrfPlan p;
    p.width = 12;
    p.height = 6;
    const Bytes good = TrfFile(p, Samples(p.width * p.height, 4095, 10));
    EXPECT_GT(camera_raw_test::OpenAndReadCorpus<OvkRawSourceTrf>(corvane_test::MakeMutationCorpus(good, 40, 160)), 0);
}

TEST(OvkRawSourceTrf, DevelopsEndToEnd)
{
    TrfPlan p;
    p.width = 32;
    p.height = 24;
    const Developed d = DevelopFile(TrfFile(p, Samples(p.width * p.height, 4095, 11)), 61);
    ASSERT_EQ(d.result, kOvkOk);
    EXPECT_EQ(d.rows, 24);
}

}  // namespace ovk_raw_source_trf_test
}  // namespace
