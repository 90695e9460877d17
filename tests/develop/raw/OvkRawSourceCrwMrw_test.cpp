// CRW and MRW sources: a CRW built in the test (CIFF structure, Canon-coded
// data with and without low bits) decodes to the samples and to what dcraw
// -D -4 reads from the same file; the MRW rows with their zero last column
// and the CFA shifts; a CRW without decoder table is refused; mutation
// corpora.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <random>
#include <string>

#include "../../metadata/MakerNoteTestSupport.h"
#include "CameraRawTestSupport.h"
#include "OvkRawSourceCamera.h"
#include "TestSupport.h"

namespace {
namespace ovk_raw_source_crw_mrw_test {

using camera_raw_test::Bytes;
using camera_raw_test::Developed;
using camera_raw_test::DevelopFile;
using camera_raw_test::FileStream;

// Where a camera puts the coded data: 540 bytes into the file, the raw data
// record starting at 26 (offset 514 in the decoder table).
const int kStreamOffset = 514;

// One picture to be coded into a CRW. Both vectors run row by row, so the sample at column x of
// row y is entry y * width + x of each. With table false, CrwFile leaves out the 0x1835 record and
// changes nothing else, so a refused Open can be put down to that record.
struct CrwPicture {
    int width = 72, height = 48;
    bool lowBits = false;
    bool table = true;
    std::vector<int> values;  // 10 bits
    std::vector<int> low;     // 2 bits
};

// The low bits come from a generator started with the caller's seed, so a failing picture can be
// made again. Without low bits the vector still gets one zero per value, which keeps both vectors
// the same length.
CrwPicture MakePicture(int width, int height, bool lowBits, uint32_t seed)
{
    CrwPicture p;
    p.width = width;
    p.height = height;
    p.lowBits = lowBits;
    std::mt19937 random(seed);
    p.values = camera_raw_test::CanonValues(width, height, seed);
    p.low.assign(p.values.size(), 0);
    for (size_t i = 0; i < p.values.size() && lowBits; ++i)
        p.low[i] = static_cast<int>(random() % 4);
    if (lowBits) {
        // A 0xFF byte followed by a non-zero one tells the low bits apart.
        const int fields[8] = {3, 3, 3, 3, 1, 0, 0, 0};
        // CrwFile packs four fields to a byte, lowest first, and 2100 divides by 4, so these eight
        // fill two whole bytes: 3, 3, 3, 3 make byte 525 equal to 0xFF, and 1, 0, 0, 0 make byte
        // 526 equal to 0x01. This must come after the random fill, which would overwrite it.
        for (int k = 0; k < 8; ++k)
            p.low[static_cast<size_t>(2100 + k)] = fields[k];
    }
    return p;
}

// Builds the raw record first: packed low bits if there are any, then kStreamOffset zero bytes,
// then the coded values and zero padding. The size, model and decoder table records that describe
// it go into nested heaps written after it.
Bytes CrwFile(const CrwPicture& p)
{
    using namespace maker_note_test;
    Bytes raw;
    if (p.lowBits) {
        for (size_t i = 0; i < p.low.size(); i += 4) {
            uint8_t b = 0;
            // The first of the four samples takes the lowest two bits: fields 3, 1, 0, 2 give 3 +
            // 4 + 0 + 128 = 0x87.
            for (int k = 0; k < 4; ++k)
                b = static_cast<uint8_t>(b | p.low[i + static_cast<size_t>(k)] << (2 * k));
            raw.push_back(b);
        }
    }
    // The gap is added behind the low bits, not counted from the start of the record. For 72 x 48
    // samples the coded data therefore begins at 514 without low bits and at 864 + 514 = 1378 with
    // them.
    raw.resize(raw.size() + kStreamOffset, 0);
    const Bytes coded = camera_raw_test::EncodeCanon(p.values, p.width, p.height, 1);
    raw.insert(raw.end(), coded.begin(), coded.end());
    // The probe for low bits reads 16,384 bytes: in a camera's file they are
    // all raw data, never the directories after it.
    raw.resize(std::max<size_t>(raw.size() + 64, 17000), 0);
    // Make and model in one record, two strings one after the other, each with its own terminating
    // zero.
    Bytes makeModel = {'C', 'a', 'n', 'o', 'n', 0, 'C', 'a', 'n', 'o', 'n', ' ', 'E', 'O', 'S', ' ', 'D', '3', '0', 0};
    Bytes size(12, 0);
    OvkZByteOrder::PutUInt16(&size[2], static_cast<uint16_t>(p.width), false);
    OvkZByteOrder::PutUInt16(&size[4], static_cast<uint16_t>(p.height), false);
    // Little-endian like the rest of the file. The word at byte 8 holds kStreamOffset and has to
    // agree with the zero bytes put before the coded data above.
    Bytes table(16, 0);
    OvkZByteOrder::PutUInt32(&table[0], 1, false);
    OvkZByteOrder::PutUInt32(&table[8], kStreamOffset, false);
    std::vector<CiffEntry> sub = {Value(0x1031, size)};
    if (p.table)
        sub.push_back(Value(0x1835, table));
    return CiffFile(false, {Value(0x2005, raw), Heap(0x300A, {Value(0x080A, makeModel), Heap(0x300B, sub)})});
}

// The sample on a 12-bit scale. The 10-bit value moves up two bits in both cases, so 1023 gives
// 4092 without low bits and 4095 with low bits of 3.
int Expected(const CrwPicture& p, size_t i)
{
    return p.lowBits ? p.values[i] * 4 + p.low[i] : p.values[i] * 4;
}

TEST(OvkRawSourceCrw, DecodesTheCodedDataWithAndWithoutLowBits)
{
    for (bool lowBits : {false, true}) {
        SCOPED_TRACE(lowBits);
        const CrwPicture p = MakePicture(72, 48, lowBits, 9);
        FileStream file(CrwFile(p));
        OvkRawSourceCrw source;
        int w = 0, h = 0;
        ASSERT_EQ(source.Open(file.Get(), &w, &h, nullptr, nullptr, nullptr), kOvkOk);
        EXPECT_EQ(w, 72);
        EXPECT_EQ(h, 48);
        EXPECT_EQ(source.GetKind(), 220);
        for (int y = 0; y < h; ++y) {
            const uint16_t* row = source.ReadRow();
            ASSERT_NE(row, nullptr) << y;
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(row[x], Expected(p, static_cast<size_t>(y) * w + x)) << x << "," << y;
        }
        // After the last row the source reports the end with null, and Close still succeeds.
        EXPECT_EQ(source.ReadRow(), nullptr);
        EXPECT_EQ(source.Close(), kOvkOk);
    }
    CrwPicture p = MakePicture(72, 16, false, 10);
    // The same kind of picture as above but for the missing decoder table. Open has to fail and
    // must not leave the source half open.
    p.table = false;
    FileStream file(CrwFile(p));
    OvkRawSourceCrw source;
    EXPECT_NE(source.Open(file.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), kOvkOk);
    EXPECT_FALSE(source.IsOpen());
}

// dcraw reads the same file as a Canon camera's: its undemosaiced values
// are ours (without low bits ours are four times its 10-bit values).
TEST(OvkRawSourceCrw, AgreesWithDcraw)
{
    if (!corvane_test::HostToolAvailable("dcraw"))
        GTEST_SKIP() << "dcraw is not installed";
    corvane_test::TempFolder folder;
    for (bool lowBits : {false, true}) {
        SCOPED_TRACE(lowBits);
        const CrwPicture p = MakePicture(72, 48, lowBits, 11);
        const Bytes bytes = CrwFile(p);
        const std::string path = folder.File(lowBits ? "low.crw" : "plain.crw");
        // The bytes given to dcraw are the ones our source reads below, so a difference can't come
        // from the file.
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, bytes));
        std::string output;
        const std::string pgm = folder.File(lowBits ? "low.pgm" : "plain.pgm");
        // -D asks for the raw values without demosaicing or scaling, -4 for linear 16-bit output,
        // and -c sends the picture to standard output, which the shell redirects into the PGM.
        ASSERT_EQ(corvane_test::RunHostCommand("dcraw -D -4 -c '" + corvane_test::UnixPath(path) + "' > '" +
                                                   corvane_test::UnixPath(pgm) + "'",
                                               &output),
                  0)
            << output;
        Bytes image;
        ASSERT_TRUE(corvane_test::ReadWholeFile(pgm, &image));
        int w = 0, h = 0, maximum = 0, consumed = 0;
        // %n stores the number of characters read but doesn't count as a conversion, hence 3 and
        // not 4.
        ASSERT_EQ(sscanf(reinterpret_cast<const char*>(image.data()), "P5 %d %d %d%n", &w, &h, &maximum, &consumed), 3);
        ASSERT_EQ(w, p.width);
        ASSERT_EQ(h, p.height);
        // One whitespace byte separates the maximum from the samples, so they start one past the
        // consumed header.
        const uint8_t* pixels = image.data() + consumed + 1;
        ASSERT_GE(image.size(), static_cast<size_t>(consumed + 1 + 2 * w * h));

        FileStream file(bytes);
        OvkRawSourceCrw source;
        ASSERT_EQ(source.Open(file.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), kOvkOk);
        for (int y = 0; y < h; ++y) {
            const uint16_t* row = source.ReadRow();
            ASSERT_NE(row, nullptr);
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                // A PGM with 16-bit samples stores the high byte first: 0x03 0xFF reads as 1023.
                const int theirs = pixels[2 * i] << 8 | pixels[2 * i + 1];
                ASSERT_EQ(row[x], lowBits ? theirs : theirs * 4) << x << "," << y;
            }
        }
    }
}

TEST(OvkRawSourceCrw, MutationCorpusOpensAndReadsOrFailsCleanly)
{
    const Bytes good = CrwFile(MakePicture(64, 16, true, 12));
    EXPECT_GT(camera_raw_test::OpenAndReadCorpus<OvkRawSourceCrw>(corvane_test::MakeMutationCorpus(good, 40, 160)), 0);
}

// ---------------------------------------------------------------------------
// MRW

Bytes MrwFile(int width, int height, int phase, const std::vector<int>& s)
{
    metadata_test::TiffBytes t(true);
    camera_raw_test::RawTiffPlan plan;
    plan.big = true;
    plan.ifd0 = {t.Ascii(271, "MINOLTA")};
    plan.withExif = true;
    // A negative phase would leave the CFA pattern out.
    if (phase >= 0)
        plan.exif = {camera_raw_test::CfaPattern(t, camera_raw_test::PatternOfPhase(phase))};
    const Bytes tiff = camera_raw_test::BuildRawTiff(plan);
    Bytes mrw(48, 0);
    mrw[1] = 'M';
    mrw[2] = 'R';
    mrw[3] = 'M';
    // The header names the position of the first sample, past the TIFF and the filler, so it can
    // be computed only once the TIFF is built.
    const uint32_t offset = static_cast<uint32_t>(48 + tiff.size() + 10);
    OvkZByteOrder::PutUInt32(&mrw[4], offset, true);
    // Height comes before width here.
    OvkZByteOrder::PutUInt16(&mrw[24], static_cast<uint16_t>(height), true);
    OvkZByteOrder::PutUInt16(&mrw[26], static_cast<uint16_t>(width), true);
    mrw.insert(mrw.end(), tiff.begin(), tiff.end());
    // The filler isn't zero, so samples read from too early a position show up in the comparison.
    mrw.resize(offset, 0x5A);
    for (int v : s)
        camera_raw_test::AddWord(&mrw, static_cast<unsigned>(v), true);
    return mrw;
}

TEST(OvkRawSourceMrw, RowsKeepAZeroLastColumnAndFollowTheCfaShift)
{
    const int w = 6, h = 4;
    std::vector<int> s(w * h);
    // Every sample differs from the others and none is 0, so a zero in a row can't be mistaken for
    // a moved sample.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int>(100 + 11 * i);
    for (int phase : {0, 2, 3}) {
        SCOPED_TRACE(phase);
        FileStream file(MrwFile(w, h, phase, s));
        OvkRawSourceMrw source;
        int width = 0, height = 0;
        ASSERT_EQ(source.Open(file.Get(), &width, &height, nullptr, nullptr, nullptr), kOvkOk);
        ASSERT_EQ(width, w);
        ASSERT_EQ(height, h);
        EXPECT_EQ(source.GetKind(), 210);
        // Phases 2 and 3 move the picture down one row, and phase 3 also moves it right one
        // column.
        const int down = phase >= 2 ? 1 : 0, right = phase == 3 ? 1 : 0;
        for (int y = 0; y < h; ++y) {
            const uint16_t* row = source.ReadRow();
            ASSERT_NE(row, nullptr);
            for (int x = 0; x < w; ++x) {
                // Freed places and the last column stay 0. In phase 3, column 1 of row 1 is s[0] =
                // 100 and column 4 of row 3 is s[15] = 265. In phase 0, s[5] = 155 is lost to the
                // zero column.
                int expected = 0;
                if (y >= down && x >= right && x < w - 1)
                    expected = s[static_cast<size_t>(y - down) * w + x - right];
                ASSERT_EQ(row[x], expected) << x << "," << y;
            }
        }
    }
}

TEST(OvkRawSourceMrw, MutationCorpusOpensAndReadsOrFailsCleanly)
{
    std::vector<int> s(48);
    // The 48 samples of an 8 x 6 picture; the largest, 47 * 77 = 3619, still fits 12 bits.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int>(i * 77);
    const Bytes good = MrwFile(8, 6, 3, s);
    EXPECT_GT(camera_raw_test::OpenAndReadCorpus<OvkRawSourceMrw>(corvane_test::MakeMutationCorpus(good, 40, 160)), 0);
}

TEST(OvkRawSourceCrw, DevelopsEndToEnd)
{
    // The kind passed here is the one GetKind reports for an open CRW source.
    const Developed d = DevelopFile(CrwFile(MakePicture(72, 48, true, 13)), 220);
    ASSERT_EQ(d.result, kOvkOk);
    EXPECT_EQ(d.rows, 48);
}

}  // namespace ovk_raw_source_crw_mrw_test
}  // namespace
