// The older JPEG decoder as a whole and its marker layer: pictures from
// cjpeg judged by djpeg, and streams built bit by bit for the markers'
// rules.
#include "OvkBGJDecoder.h"

#include "../../NativeReaderTestSupport.h"
#include "JDecTestSupport.h"
#include "MiniJpegTestSupport.h"

#include <gtest/gtest.h>

using jdec_test::Decoded;
using jdec_test::DecodeJpeg;
using jdec_test::MiniJpeg;

namespace {
namespace j_dec_markers_test {

// The level of the block at block column bx, block row by of a decode.
int LevelAt(const Decoded& d, int bx, int by)
{
    return d.rgb.pixels.at((static_cast<size_t>(by * 8) * d.rgb.width + static_cast<size_t>(bx * 8)) * 3);
}

std::vector<int> Levels(int count, int seed)
{
    std::vector<int> v;
    for (int i = 0; i < count; ++i)
        v.push_back(16 + (i * 37 + seed * 11) % 220);
    return v;
}

}  // namespace j_dec_markers_test
}  // namespace

// Full-size decodes are judged against djpeg's float transform in RGB.
// At one eighth, djpeg decodes the chroma of 4:2:0 pictures with a 2 × 2
// transform (AC terms included) where this decoder replicates the DC value,
// so those are judged by luminance, which chroma leaves unchanged; the
// other layouts in RGB. Stated tolerance: no channel off by more than 3,
// and a mean difference of at most 1 at full size (1.5 at one eighth; for
// progressive pictures at one eighth 6 and 2, see below).
// Samples are kept at four times their scale and truncated, the colour
// tables round down where libjpeg rounds to nearest, and samples are not
// clamped before conversion (so colours whose quantised samples overshoot
// 0..255 in saturated areas can differ more; the one-eighth pictures of
// saturated sources are made from milder ones here).
TEST(JPEGDecoder, MatchesDjpegAtFullSizeAndOneEighth)
{
    if (!corvane_test::HostToolAvailable("cjpeg") || !corvane_test::HostToolAvailable("djpeg"))
        GTEST_SKIP() << "libjpeg-turbo's tools are not installed";
    corvane_test::TempFolder folder;
    struct Made {
        const char* name;
        const char* options;
        const char* source;
        bool chroma420;
        bool progressive;
    };
    const std::vector<Made> made = {
        {"base420.jpg", "-quality 85", "mild.ppm", true, false},
        {"base444.jpg", "-quality 90 -sample 1x1", "in.ppm", false, false},
        {"base422.jpg", "-quality 75 -sample 2x1", "odd.ppm", false, false},
        {"base411.jpg", "-quality 80 -sample 4x1", "in.ppm", false, false},
        {"grey.jpg", "-grayscale -quality 85", "odd.ppm", false, false},
        {"prog420.jpg", "-progressive -quality 85", "mild.ppm", true, true},
        {"prog444.jpg", "-progressive -sample 1x1 -quality 95", "odd.ppm", false, true},
        {"proggrey.jpg", "-progressive -grayscale", "in.ppm", false, true},
        {"restart.jpg", "-restart 1B -quality 70", "mild.ppm", true, false},
        {"restart-rows.jpg", "-restart 1 -progressive -sample 2x1", "mild.ppm", false, true},
        {"optimised.jpg", "-optimize -quality 60", "tiny.ppm", true, false},
    };
    std::string script = "convert -size 61x45 gradient:red-blue -swirl 120 -depth 8 in.ppm && "
                         "convert -size 33x19 plasma:fractal -seed 3 -depth 8 odd.ppm && "
                         "convert -size 53x37 'gradient:#a07050-#5080a0' -swirl 200 -depth 8 mild.ppm && "
                         "convert -size 3x2 xc:teal -depth 8 tiny.ppm || exit 1; ";
    for (const Made& m : made) {
        script += std::string("cjpeg ") + m.options + " " + m.source + " > " + m.name + " || exit 1; ";
        script += std::string("djpeg -dct float -nosmooth ") + m.name + " > " + m.name + ".full.pnm || exit 1; ";
        script += std::string("djpeg -dct float -nosmooth -scale 1/8 ") + m.name + " > " + m.name +
                  ".8.pnm || exit 1; ";
    }
    std::string output;
    ASSERT_EQ(native_reader_test::RunIn(folder, script, &output), 0) << output;
    for (const Made& m : made) {
        std::vector<uint8_t> jpeg, full, eighth;
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(m.name), &jpeg));
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(std::string(m.name) + ".full.pnm"), &full));
        ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(std::string(m.name) + ".8.pnm"), &eighth));
        for (bool reduced : {false, true}) {
            const std::string what = std::string(m.name) + (reduced ? " at one eighth" : " at full size");
            const Decoded d = DecodeJpeg(jpeg, reduced);
            ASSERT_TRUE(d.headerRead) << what;
            EXPECT_EQ(d.decodeError, -1) << what;
            EXPECT_TRUE(d.result) << what;
            jdec_test::Rgb ours = d.rgb, theirs = jdec_test::ParsePnm(reduced ? eighth : full);
            if (reduced && m.chroma420) {
                ours = jdec_test::Luminance(ours);
                theirs = jdec_test::Luminance(theirs);
            }
            const jdec_test::Difference diff = jdec_test::Compare(ours, theirs);
            // A progressive one-eighth decode ends at the first AC scan, before
            // the last bit of the DC values arrives.
            const bool lastBitMissing = reduced && m.progressive;
            EXPECT_LE(diff.largest, lastBitMissing ? 6 : 3) << what;
            EXPECT_LE(diff.mean, lastBitMissing ? 2.0 : reduced ? 1.5 : 1.0) << what;
        }
    }
}

TEST(JPEGDecoder, HeaderRecord)
{
    std::vector<uint8_t> f = MiniJpeg(16, 8, {100, 200});
    // A JFXX APP0 before a JFIF one: the second sets the densities; a
    // second JFIF after a recognised one is ignored.
    std::vector<uint8_t> app;
    jdec_test::Segment(app, 0xE0, {'J', 'F', 'X', 'X', 0, 0x10, 1, 2, 3});
    jdec_test::Segment(app, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 72, 1, 44, 0, 0});
    jdec_test::Segment(app, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 10, 0, 10, 0, 0});
    f.insert(f.begin() + 2, app.begin(), app.end());
    JHeaderInfo h = {};
    jdec_test::MemoryJpeg j(f);
    ASSERT_TRUE(j.ReadHeader(h));
    EXPECT_EQ(h.width, 16);
    EXPECT_EQ(h.height, 8);
    EXPECT_EQ(h.precision, 8);
    EXPECT_EQ(h.components, 1);
    EXPECT_EQ(h.densityX, 72);
    EXPECT_EQ(h.densityY, 300);
    EXPECT_EQ(h.colourType, kJColourUndecided);
    EXPECT_EQ(h.component[0].hScale, 1);

    // Dots per centimetre become dots per inch.
    std::vector<uint8_t> cm = MiniJpeg(8, 8, {50});
    std::vector<uint8_t> seg;
    jdec_test::Segment(seg, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 2, 0, 118, 0, 40, 0, 0});
    cm.insert(cm.begin() + 2, seg.begin(), seg.end());
    jdec_test::MemoryJpeg k(cm);
    ASSERT_TRUE(k.ReadHeader(h));
    EXPECT_EQ(h.densityX, 300);
    EXPECT_EQ(h.densityY, 102);
    // No JFIF: 96 both ways.
    jdec_test::MemoryJpeg plain(MiniJpeg(8, 8, {50}));
    ASSERT_TRUE(plain.ReadHeader(h));
    EXPECT_EQ(h.densityX, 96);
}

TEST(JPEGDecoder, DecodesBlocksAndProgress)
{
    const std::vector<int> levels = j_dec_markers_test::Levels(12, 1);
    const Decoded d = DecodeJpeg(MiniJpeg(32, 24, levels), false);
    ASSERT_TRUE(d.result);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(j_dec_markers_test::LevelAt(d, i % 4, i / 4), levels[static_cast<size_t>(i)]) << i;
    const Decoded e = DecodeJpeg(MiniJpeg(32, 24, levels), true);
    ASSERT_TRUE(e.result);
    ASSERT_EQ(e.rgb.width, 4);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(e.rgb.pixels.at(static_cast<size_t>(i) * 3), levels[static_cast<size_t>(i)]) << i;

    // Progress from 0 to 100; a false answer cancels.
    JHeaderInfo h = {};
    jdec_test::MemoryJpeg p(MiniJpeg(32, 24, levels, 2));
    p.ReadHeader(h);
    p.Rewind();
    BITMAPINFOHEADER info = {40, 32, 24, 1, 24};
    std::vector<uint8_t> bits(96 * 24);
    JDIBWriter w(h, info, bits.data());
    EXPECT_TRUE(p.Decode(&w, false));
    ASSERT_FALSE(p.percents.empty());
    EXPECT_EQ(p.percents.front(), 0);
    EXPECT_EQ(p.percents.back(), 100);
    jdec_test::MemoryJpeg c(MiniJpeg(32, 24, levels, 2));
    c.cancelAt = 1;
    try {
        c.Decode(&w, false);
        ADD_FAILURE() << "a cancel leaves Decode";
    } catch (const JXERR& e) {
        EXPECT_EQ(e.Code(), kJErrCancelled);
    }
}

TEST(JPEGDecoder, MarkerRules)
{
    // SOI beyond the first 1,024 bytes: ReadHeader throws 0, Decode writes nothing.
    std::vector<uint8_t> late(1100, 0x11);
    const std::vector<uint8_t> good = MiniJpeg(8, 8, {60});
    late.insert(late.end(), good.begin(), good.end());
    Decoded d = DecodeJpeg(late, false);
    EXPECT_EQ(d.headerError, kJErrNoJpeg);
    {
        jdec_test::MemoryJpeg j(late);
        JHeaderInfo h = {};
        BITMAPINFOHEADER info = {40, 8, 8, 1, 24};
        std::vector<uint8_t> bits(24 * 8, 0xEE);
        JDIBWriter w(h, info, bits.data());
        EXPECT_TRUE(j.Decode(&w, false));
        EXPECT_EQ(bits[0], 0xEE);
    }

    // Two frames: the decode stops at the second SOF after the first picture.
    std::vector<uint8_t> two = MiniJpeg(8, 8, {60});
    two.pop_back(), two.pop_back();  // no EOI
    const std::vector<uint8_t> second = MiniJpeg(8, 8, {200});
    two.insert(two.end(), second.begin() + 2, second.end());
    d = DecodeJpeg(two, false);
    EXPECT_TRUE(d.result);
    EXPECT_EQ(j_dec_markers_test::LevelAt(d, 0, 0), 60);

    // Lossless (SOF3) and arithmetic (SOF9) frames: Decode throws 1,
    // ReadHeader passes over them and runs out of data (0).
    for (int sof : {0xC3, 0xC9}) {
        std::vector<uint8_t> f = MiniJpeg(8, 8, {60});
        const size_t at = 2 + 4 + 65;  // SOI, DQT
        ASSERT_EQ(f[at + 1], 0xC0);
        f[at + 1] = static_cast<uint8_t>(sof);
        d = DecodeJpeg(f, false);
        EXPECT_EQ(d.headerError, kJErrNoJpeg) << sof;
        jdec_test::MemoryJpeg j(f);
        JHeaderInfo h = {};
        BITMAPINFOHEADER info = {40, 8, 8, 1, 24};
        std::vector<uint8_t> bits(24 * 8);
        JDIBWriter w(h, info, bits.data());
        try {
            j.Decode(&w, false);
            ADD_FAILURE() << sof;
        } catch (const JXERR& e) {
            EXPECT_EQ(e.Code(), kJErrUnsupported) << sof;
        }
    }

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int error;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> f = MiniJpeg(8, 8, {60});
        f[2 + 4] = 0x04;  // DQT table number 4
        cases.push_back({"DQT table 4", f, kJErrTableNumber});
        f[2 + 4] = 0x20;  // precision 2
        cases.push_back({"DQT precision 2", f, kJErrTableClass});
    }
    {
        jdec_test::MiniParts p = jdec_test::MiniJpegParts(8, 8, {60});
        p.head.back() = 3;  // the component uses quantisation table 3
        cases.push_back({"quantisation table 3", p.Whole(), kJErrUnsupported});
        p.head.back() = 0;
        p.head[p.head.size() - 2] = 0x01;  // sampling 0 × 1
        cases.push_back({"sampling factor 0", p.Whole(), kJErrUnsupported});
    }
    {
        // Two components, one of them 4 × 4: MCUs of 1,024 samples.
        jdec_test::MiniParts p = jdec_test::MiniJpegParts(8, 8, {60});
        p.head.resize(p.head.size() - 13);
        jdec_test::Segment(p.head, 0xC0, {8, 0, 8, 0, 8, 2, 1, 0x44, 0, 2, 0x11, 0});
        cases.push_back({"MCU beyond 640 samples", p.Whole(), kJErrUnsupported});
    }
    {
        // Huffman counts whose codes do not fit 16 bits: three 1-bit codes.
        jdec_test::MiniParts p = jdec_test::MiniJpegParts(8, 8, {60});
        p.tables.clear();
        jdec_test::Segment(p.tables, 0xC4, {0x00, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3});
        cases.push_back({"Huffman code space", p.Whole(), kJErrBadSegment});
        p.tables.clear();
        jdec_test::Segment(p.tables, 0xC4, {0x20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
        cases.push_back({"Huffman class 2", p.Whole(), kJErrTableClass});
        p.tables.clear();
        jdec_test::Segment(p.tables, 0xC4, {0x04, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
        cases.push_back({"Huffman table 4", p.Whole(), kJErrTableNumber});
    }
    {
        // A COM whose text holds FF C4: the byte-wise search takes it for a
        // DHT, here one whose length field is 2.
        jdec_test::MiniParts p = jdec_test::MiniJpegParts(8, 8, {60});
        std::vector<uint8_t> com;
        jdec_test::Segment(com, 0xFE, {'a', 0xFF, 0xC4, 0x00, 0x02, 'b'});
        p.tables.insert(p.tables.begin(), com.begin(), com.end());
        cases.push_back({"COM holding FF C4", p.Whole(), kJErrBadSegment});
    }
    for (const Case& c : cases) {
        d = DecodeJpeg(c.bytes, false);
        // The frame's own errors come from ReadHeader already.
        EXPECT_EQ(d.headerRead ? d.decodeError : d.headerError, c.error) << c.what;
    }

    // The same COM around a whole DHT segment decodes the picture as that DHT says.
    jdec_test::MiniParts p = jdec_test::MiniJpegParts(8, 8, {60});
    std::vector<uint8_t> com = {0xFF, 0xFE, 0x00, 0x00, 'x'};
    com.insert(com.end(), p.tables.begin(), p.tables.end());
    com[3] = static_cast<uint8_t>(com.size() - 2);
    p.tables = com;
    d = DecodeJpeg(p.Whole(), false);
    EXPECT_TRUE(d.result);
    EXPECT_EQ(j_dec_markers_test::LevelAt(d, 0, 0), 60);
}

TEST(JPEGDecoder, DamagedStreamsDecodeWhatTheyHold)
{
    using namespace j_dec_markers_test;
    const std::vector<int> levels = Levels(16, 2);
    const std::vector<uint8_t> whole = MiniJpeg(32, 32, levels);
    // Cut in the middle of the scan: the sink is finished, the blocks not
    // reached stay mid grey, and the result is true.
    std::vector<uint8_t> cut(whole.begin(), whole.end() - 6);
    Decoded d = DecodeJpeg(cut, false);
    EXPECT_EQ(d.decodeError, -1);
    EXPECT_TRUE(d.result);
    EXPECT_EQ(LevelAt(d, 0, 0), levels[0]);
    EXPECT_EQ(LevelAt(d, 3, 3), 128);

    // A scan of two of three components: a problem, the decode goes on.
    std::vector<uint8_t> f = {0xFF, 0xD8};
    std::vector<uint8_t> dqt(65, 1);
    dqt[0] = 0;
    jdec_test::Segment(f, 0xDB, dqt);
    jdec_test::Segment(f, 0xC0, {8, 0, 8, 0, 8, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
    jdec_test::Segment(f, 0xC4, jdec_test::MiniHuffmanTables());
    jdec_test::Segment(f, 0xDA, {2, 1, 0x00, 2, 0x00, 0, 63, 0});
    f.insert(f.end(), {0x00, 0x00, 0xFF, 0xD9});
    d = DecodeJpeg(f, false);
    EXPECT_EQ(d.decodeError, -1);
    EXPECT_FALSE(d.result);
    // A scan before any frame.
    std::vector<uint8_t> g = {0xFF, 0xD8};
    jdec_test::Segment(g, 0xDA, {1, 1, 0x00, 0, 63, 0});
    g.insert(g.end(), {0x12, 0xFF, 0xD9});
    jdec_test::MemoryJpeg j(g);
    JHeaderInfo h = {};
    BITMAPINFOHEADER info = {40, 8, 8, 1, 24};
    std::vector<uint8_t> bits(24 * 8);
    JDIBWriter w(h, info, bits.data());
    EXPECT_FALSE(j.Decode(&w, false));
}

TEST(JPEGDecoder, MutatedStreamsGiveResultsNotCrashes)
{
    std::vector<std::vector<uint8_t>> good = {MiniJpeg(24, 16, j_dec_markers_test::Levels(6, 3), 2)};
    if (corvane_test::HostToolAvailable("cjpeg")) {
        corvane_test::TempFolder folder;
        const std::string script = "convert -size 40x24 plasma:fractal -seed 5 -depth 8 in.ppm && "
                                   "cjpeg -quality 80 in.ppm > b.jpg && cjpeg -progressive in.ppm > p.jpg && "
                                   "cjpeg -restart 1B -sample 1x1 in.ppm > r.jpg || exit 1";
        std::string output;
        ASSERT_EQ(native_reader_test::RunIn(folder, script, &output), 0) << output;
        for (const char* n : {"b.jpg", "p.jpg", "r.jpg"}) {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File(n), &bytes));
            good.push_back(bytes);
        }
    }
    int decoded = 0;
    for (const auto& file : good)
        for (bool reduced : {false, true})
            for (const auto& bad : corvane_test::MakeMutationCorpus(file, 80, 420)) {
                const Decoded d = DecodeJpeg(bad, reduced, 1 << 16);
                if (d.decodeError == -1 && d.headerRead)
                    ++decoded;
            }
    EXPECT_GT(decoded, 0);
}
