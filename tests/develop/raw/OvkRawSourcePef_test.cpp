// PEF source: a crop across a strip boundary, the camera values of the
// Pentax maker note, refusals of files without ISO speed, colour space or a
// whole tone table, rows past the strip table, and a mutation corpus.
#include <gtest/gtest.h>

#include <random>

#include "CameraRawTestSupport.h"
#include "OvkRawSourceCamera.h"
#include "TestSupport.h"

namespace {

using namespace camera_raw_test;
namespace ovk_raw_source_pef_test {

// The defaults give a file that opens: 8 x 6 samples, so each test that keeps them passes 48
// values, in strips of four and two rows. A test switches off one flag to get a single refusal.
// strips at -1 keeps the whole strip table, and shortTone has an effect only while toneTable is
// set.
struct PefPlan {
    int width = 8, height = 6, rowsPerStrip = 4;
    bool iso = true, colorSpace = true, toneTable = true, shortTone = false;
    int strips = -1;
    bool big = true;
};

// Builds the file in memory from a plan and samples in row order; s must hold at least width x
// height values. The strip offsets are collected while the samples are appended, because
// BuildRawTiff gets the data and the directories as separate parts of one plan.
Bytes PefFile(const PefPlan& p, const std::vector<int>& s)
{
    RawTiffPlan plan;
    plan.big = p.big;
    TiffBytes t(p.big);
    std::vector<uint32_t> offsets;
    for (int y = 0; y < p.height; ++y) {
        // A strip starts at each multiple of rowsPerStrip. With the default plan, rows 0 and 4 add
        // an offset, the second one 4 x 8 x 2 = 64 bytes after the first.
        if (y % p.rowsPerStrip == 0)
            offsets.push_back(kDataOffset + static_cast<uint32_t>(plan.data.size()));
        // The samples go in as big-endian words whatever p.big says; that flag sets only the order
        // of the tags and of the note.
        for (int x = 0; x < p.width; ++x)
            AddWord(&plan.data, static_cast<unsigned>(s[static_cast<size_t>(y) * p.width + x]), true);
    }
    // Shortens the table but leaves the sample data and the height alone, so the picture claims
    // rows that no listed strip covers.
    if (p.strips >= 0)
        offsets.resize(static_cast<size_t>(p.strips));
    plan.ifd0 = {t.Long(256, {static_cast<uint32_t>(p.width)}),
                 t.Long(257, {static_cast<uint32_t>(p.height)}),
                 t.Short(258, {12}),
                 t.Short(277, {1}),
                 t.Long(278, {static_cast<uint32_t>(p.rowsPerStrip)}),
                 t.Long(273, offsets)};
    plan.withNote = true;
    // The two bytes after "AOC" and its zero repeat the byte order mark of TIFF, MM or II, and
    // must agree with the order in which t writes the note's entries.
    plan.noteHeader = {
        'A', 'O', 'C', 0, static_cast<uint8_t>(p.big ? 'M' : 'I'), static_cast<uint8_t>(p.big ? 'M' : 'I')};
    // R, G1, G2, B: green scale (G1 + G2) / 16384 = 1, red 2, blue 1.5.
    plan.note = {t.Short(0x0201, {16384, 8192, 8192, 12288}),
                 t.Short(0x0200, {1, 2, 3, 4}),
                 t.Short(0x001F, {2}),
                 t.Short(0x0021, {1}),
                 t.Short(0x003D, {16384}),
                 t.Short(0x020D, {8192, 4096, 4096, 8192})};
    if (p.colorSpace)
        plan.note.push_back(t.Short(0x0037, {1}));
    if (p.toneTable) {
        // Entry i holds i / 16, so 4096 entries climb from 0 to 255 in steps of 16 equal values.
        // The short table lacks just the last entry, the smallest possible shortfall.
        Bytes table(p.shortTone ? 4095 : 4096);
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = static_cast<uint8_t>(i / 16);
        plan.note.push_back(t.Bytes(0x0402, 1, table));
    }
    if (p.iso)
        plan.exif = {t.Short(34855, {800})};
    // The directory is written even without the ISO entry, so that case tests a missing tag and
    // not a missing directory.
    plan.withExif = true;
    return BuildRawTiff(plan);
}

// A fixed seed and a plain modulo give the same 12-bit values on every run and platform, since the
// output of std::mt19937 is set by the standard.
std::vector<int> Samples(int count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<int> v(static_cast<size_t>(count));
    for (int& x : v)
        x = static_cast<int>(random() % 4096);
    return v;
}

TEST(OvkRawSourcePef, CropAcrossAStripBoundaryAndTheWholePicture)
{
    PefPlan p;
    const std::vector<int> s = Samples(p.width * p.height, 1);
    FileStream file(PefFile(p, s));
    OvkRawSourcePef source;
    // Right and bottom are exclusive: 7 - 3 = 4 columns and 6 - 2 = 4 rows.
    const OvkRawCropRect crop = {3, 2, 7, 6};
    int w = 0, h = 0, left = 0, top = 0;
    ASSERT_EQ(source.Open(file.Get(), &w, &h, &crop, &left, &top), kOvkOk);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(left, 3);
    EXPECT_EQ(top, 2);
    EXPECT_EQ(source.GetKind(), 42);
    for (int y = 2; y < 6; ++y) {  // rows 3 and 4 lie in different strips
        const uint16_t* row = source.ReadRow();
        ASSERT_NE(row, nullptr) << y;
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(row[x], s[static_cast<size_t>(y) * 8 + 3 + x]) << x << "," << y;
    }
    // The crop's bottom is also the picture's, so a fifth read has no row left to give.
    EXPECT_EQ(source.ReadRow(), nullptr);

    // The source is opened again without a Close in between; the new Open must drop the crop and
    // start at the first row.
    ASSERT_EQ(source.Open(file.Get(), &w, &h, nullptr, &left, &top), kOvkOk);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    const OvkRawCameraValues& c = source.GetCamera();
    EXPECT_DOUBLE_EQ(c.red, 2.0);
    EXPECT_DOUBLE_EQ(c.blue, 1.5);
    EXPECT_DOUBLE_EQ(c.green, 2.0);  // times the develop gain 16384 / 8192
    // A preset is ordered red, blue, green. From {8192, 4096, 4096, 8192}, red is 8192 / 4096 = 2,
    // and green is (4096 + 4096) / 16384 = 0.5 before the gain.
    EXPECT_DOUBLE_EQ(c.presets[0][0], 2.0);
    EXPECT_DOUBLE_EQ(c.presets[0][2], 1.0);  // 0.5 x 2
    EXPECT_EQ(c.iso, 800);
    EXPECT_EQ(c.colorSpace, 1);
    EXPECT_EQ(c.saturation, 2);
    EXPECT_EQ(c.sharpness, 1);
    EXPECT_EQ(c.black[3], 4);
    ASSERT_NE(c.toneTable, nullptr);
    EXPECT_EQ(c.toneTable[4095], 255);

    // No part of this crop lies in the 8 x 6 picture. The failed Open must also end the state left
    // by the successful one before it.
    const OvkRawCropRect outside = {20, 20, 30, 30};
    EXPECT_EQ(source.Open(file.Get(), nullptr, nullptr, &outside, nullptr, nullptr), kOvkFailed);
    EXPECT_FALSE(source.IsOpen());
}

TEST(OvkRawSourcePef, RefusesMissingCameraValuesAndRowsPastTheStripTable)
{
    const std::vector<int> s = Samples(48, 2);
    struct Case {
        const char* name;
        PefPlan plan;
    };
    std::vector<Case> cases(3);
    cases[0].name = "no ISO speed";
    cases[0].plan.iso = false;
    cases[1].name = "no colour space";
    cases[1].plan.colorSpace = false;
    cases[2].name = "short tone table";
    cases[2].plan.shortTone = true;
    for (const Case& c : cases) {
        FileStream file(PefFile(c.plan, s));
        OvkRawSourcePef source;
        EXPECT_EQ(source.Open(file.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), kOvkFailed) << c.name;
    }
    // One listed strip covers rows 0 to 3. Open still succeeds, and the missing strip shows only
    // when row 4 is asked for.
    PefPlan p;
    p.strips = 1;
    FileStream file(PefFile(p, s));
    OvkRawSourcePef source;
    ASSERT_EQ(source.Open(file.Get(), nullptr, nullptr, nullptr, nullptr, nullptr), kOvkOk);
    for (int y = 0; y < 4; ++y)
        EXPECT_NE(source.ReadRow(), nullptr);
    EXPECT_EQ(source.ReadRow(), nullptr);
}

TEST(OvkRawSourcePef, MutationCorpusOpensAndReadsOrFailsCleanly)
{
    PefPlan p;
    const Bytes good = PefFile(p, Samples(48, 3));
    EXPECT_GT(camera_raw_test::OpenAndReadCorpus<OvkRawSourcePef>(corvane_test::MakeMutationCorpus(good, 40, 160)), 0);
}

TEST(OvkRawSourcePef, DevelopsEndToEnd)
{
    PefPlan p;
    p.width = 32;
    p.height = 24;
    // 24 rows in strips of five make four full strips and a last one of four rows.
    p.rowsPerStrip = 5;
    const Developed d = DevelopFile(PefFile(p, Samples(32 * 24, 4)), 42);
    ASSERT_EQ(d.result, kOvkOk);
    EXPECT_EQ(d.rows, 24);
}

}  // namespace ovk_raw_source_pef_test
}  // namespace
