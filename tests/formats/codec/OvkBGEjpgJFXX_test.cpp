// The JFXX writer and its codec adapter: the thumbnail sizes, the written
// layout judged by djpeg and exiftool, quality lowering, and refusals.
#include "OvkBGCodecJpeg.h"

#include "JpegGlueTestSupport.h"
#include "OvkBGFio.h"

#include <gtest/gtest.h>

using namespace jpeg_glue_test;

namespace {
namespace ovkbg_ejpg_jfxx_test {

// The defaults ask for a thumbnail fitted into 160 by 160 at quality 75; a test changes just the
// fields it is about.
struct Settings {
    int boxWidth = 160;
    int boxHeight = 160;
    // With fit set, the whole thumbnail stays inside the box and the canvas shrinks to it. Without
    // it the canvas is the box: border centres the whole thumbnail on it, and no border makes the
    // thumbnail cover it and be cropped.
    bool fit = true;
    bool border = false;
    int thumbQuality = 75;
    bool noise = false;  // rows of noise, which code large
};

std::vector<uint8_t> NoiseRows(int width, int height, int* rowBytes)
{
    *rowBytes = (3 * width + 3) & ~3;
    std::vector<uint8_t> rows(static_cast<size_t>(*rowBytes) * height);
    // The fixed seed makes each call with the same size return the same bytes. The quality test
    // relies on this when it generates the picture a second time to compress it on its own.
    uint32_t seed = 99u;
    for (uint8_t& b : rows) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte of the state, because the low bits of such a generator repeat after
        // short periods.
        b = static_cast<uint8_t>(seed >> 24);
    }
    return rows;
}

// Writes a picture through OvkBGEjpgJFXX into a file of the folder (quality
// 85, 300 dots per inch); the first failing step's answer, or 0.
int Write(const corvane_test::TempFolder& folder, const std::string& name, int width, int height, const Settings& s)
{
    OvkBGFio file;
    // -100 and -101 mark failures of the file itself, apart from the encoder's own answers.
    if (file.Create(folder.File(name).c_str()) != 0)
        return -100;
    int r = 0;
    {
        OvkBGEjpgJFXX e(&file);
        r = e.Open(0);
        if (r == 0)
            r = e.SetImageInfo(width, height, 24, 0);
        // The settings are made even after a failed step, and their answers are not looked at; r
        // keeps the first failure.
        e.SetQuality(85);
        e.SetThumbnailBox(s.boxWidth, s.boxHeight);
        e.SetThumbnailFit(s.fit);
        e.SetThumbnailBackground(s.border, 255, 0, 0);
        e.SetThumbnailQuality(s.thumbQuality);
        e.SetDensity(300, 300, 1);
        int rowBytes = 0;
        const std::vector<uint8_t> rows = s.noise ? NoiseRows(width, height, &rowBytes)
                                                  : SampleRows(width, height, 24, &rowBytes);
        if (r == 0)
            r = e.BeginWrite(0);
        for (int y = 0; r == 0 && y < height; ++y)
            r = e.WriteLine(&rows[static_cast<size_t>(y) * rowBytes]);
        if (r == 0)
            r = e.EndWrite();
        // Close runs after a failure too, but its answer counts only when all steps before it
        // succeeded. This is how a thumbnail that cannot be made small enough reaches the caller.
        const int closed = e.Close();
        if (r == 0)
            r = closed;
    }
    if (file.Close() != 0 && r == 0)
        r = -101;
    return r;
}

// The thumbnail JPEG inside a file's JFXX segment; empty without one.
std::vector<uint8_t> JfxxThumbnail(const std::vector<uint8_t>& f)
{
    // The size test comes first so that reading payload[5] stays in range. Five bytes are compared
    // to include the zero that ends the identifier; the next byte, 0x10, says that the thumbnail
    // is coded as JPEG, and its data starts at offset 6.
    for (const Segment& s : Segments(f))
        if (s.marker == 0xE0 && s.payload.size() > 6 && memcmp(s.payload.data(), "JFXX", 5) == 0 &&
            s.payload[5] == 0x10)
            return std::vector<uint8_t>(s.payload.begin() + 6, s.payload.end());
    return {};
}

}  // namespace ovkbg_ejpg_jfxx_test
}  // namespace

TEST(OvkB_EjpgJFXX, ThumbnailSizes)
{
    // The box and picture sizes go in, then the two switches; tw and th are the expected thumbnail
    // size, cw and ch the expected canvas.
    struct Case {
        int bw, bh, w, h;
        bool fit, border;
        int tw, th, cw, ch;
    };
    const Case kCases[] = {
        {160, 160, 4000, 3000, true, false, 160, 120, 160, 120},   // width ratio 25 used
        {160, 160, 3000, 4000, true, false, 120, 160, 120, 160},   // height ratio 25 fits
        {160, 160, 100, 80, true, false, 100, 80, 100, 80},        // never enlarged
        {160, 160, 4000, 3000, false, true, 160, 120, 160, 160},   // centred on the box
        {160, 160, 4000, 3000, false, false, 213, 160, 160, 160},  // covers the box, cropped
        {160, 160, 3000, 4000, false, false, 160, 213, 160, 160},
        {0, 0, 4000, 3000, true, false, 0, 0, 0, 0},  // no thumbnail
        {160, 160, 1, 5000, true, false, 0, 160, 0, 160},
    };
    // For 4000x3000 in a 160 box the ratios are 25 and 18.75. Fitting and the border use the
    // larger: 4000 / 25 = 160 and 3000 / 25 = 120. Covering uses the smaller: 4000 / 18.75 is 213
    // after cutting, and 3000 / 18.75 = 160. In the last case the ratio is 31.25, so a width of 1
    // becomes 0.
    for (const Case& c : kCases) {
        int tw = -1, th = -1, cw = -1, ch = -1;
        OvkB_EjpgJFXX::SizeThumbnail(c.bw, c.bh, c.w, c.h, c.fit, c.border, &tw, &th, &cw, &ch);
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " fit " + std::to_string(c.fit) +
                                 " border " + std::to_string(c.border);
        EXPECT_EQ(tw, c.tw) << what;
        EXPECT_EQ(th, c.th) << what;
        EXPECT_EQ(cw, c.cw) << what;
        EXPECT_EQ(ch, c.ch) << what;
    }
}

TEST(OvkB_EjpgJFXX, LargePictureCarriesAThumbnailThatToolsRead)
{
    using namespace ovkbg_ejpg_jfxx_test;
    corvane_test::TempFolder folder;
    ASSERT_EQ(Write(folder, "big.jpg", 4000, 3000, Settings()), 0);
    const std::vector<uint8_t> f = ReadFile(folder, "big.jpg");
    const std::vector<Segment> s = Segments(f);
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[0].marker, 0xE0);
    // The comparison covers seven bytes, past the zero inside the identifier, and so includes
    // version 1.02.
    EXPECT_EQ(memcmp(s[0].payload.data(), "JFIF\0\x01\x02", 7), 0);
    EXPECT_EQ(s[0].payload[7], 1);   // the picture's density
    // The density is stored high byte first: 300 is 0x012C, and 0x2C is 44.
    EXPECT_EQ(s[0].payload[9], 44);  // 300
    const std::vector<uint8_t> thumb = JfxxThumbnail(f);
    ASSERT_FALSE(thumb.empty());
    EXPECT_EQ(s[1].marker, 0xE0);
    // A segment's length field holds at most 65535 and counts its own two bytes, the five of the
    // identifier and the extension code, which leaves 65527 for the thumbnail. The limit tested
    // stays just below that.
    EXPECT_LE(thumb.size(), 65525u);
    const GlueDecode t = Decompress(thumb);
    EXPECT_EQ(t.width, 160);
    EXPECT_EQ(t.height, 120);
    EXPECT_EQ(CountMarker(Segments(thumb), 0xE0), 1);  // the thumbnail has its own JFIF header

    // The checks above need no outside program; without both tools just the rest is skipped.
    if (!corvane_test::HostToolAvailable("djpeg") || !corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "djpeg or exiftool is not installed";
    std::string listing;
    // The second command sends its output to thumb.jpg, so listing holds the text of the first.
    // Joined by &&, both must succeed for the answer 0.
    ASSERT_EQ(RunIn(folder,
                    "exiftool -s -JFIFVersion -ThumbnailImage -ImageSize big.jpg && "
                    "exiftool -b -ThumbnailImage big.jpg > thumb.jpg",
                    &listing),
              0);
    EXPECT_NE(listing.find("JFIFVersion"), std::string::npos) << listing;
    EXPECT_NE(listing.find("1.02"), std::string::npos) << listing;
    EXPECT_NE(listing.find("ThumbnailImage"), std::string::npos) << listing;
    EXPECT_NE(listing.find("4000x3000"), std::string::npos) << listing;
    const Rgb judged = DjpegRgb(folder, "thumb.jpg");
    EXPECT_EQ(judged.width, 160);
    EXPECT_EQ(judged.height, 120);
    // djpeg on the extracted thumbnail and the library's own decoder on the same segment must
    // agree on each pixel.
    EXPECT_TRUE(judged.pixels == ToRgb(t).pixels);
    // One eighth of 4000x3000 is 500x375, which keeps the decoded picture small.
    const Rgb picture = DjpegRgb(folder, "big.jpg", "-scale 1/8");
    EXPECT_EQ(picture.width, 500);
    EXPECT_EQ(picture.height, 375);
}

TEST(OvkB_EjpgJFXX, BorderAndCropShapeTheCanvas)
{
    using namespace ovkbg_ejpg_jfxx_test;
    corvane_test::TempFolder folder;
    Settings border;
    border.fit = false;
    border.border = true;
    ASSERT_EQ(Write(folder, "border.jpg", 400, 300, border), 0);
    // 400x300 has the ratio 2.5 and becomes 160x120, leaving (160 - 120) / 2 = 20 rows on each
    // side.
    const GlueDecode b = Decompress(JfxxThumbnail(ReadFile(folder, "border.jpg")));
    ASSERT_EQ(b.width, 160);
    ASSERT_EQ(b.height, 160);
    // Twenty rows of the border colour (red) above and below the thumbnail.
    const Rgb rgb = ToRgb(b);
    // Rows 0 to 19 and 140 to 159 are border. The samples are taken in column 80, and the loose
    // limits allow for JPEG's loss.
    for (int y : {0, 10, 150, 159}) {
        const uint8_t* p = &rgb.pixels[(static_cast<size_t>(y) * 160 + 80) * 3];
        EXPECT_GT(p[0], 230) << y;
        EXPECT_LT(p[1], 25) << y;
        EXPECT_LT(p[2], 25) << y;
    }
    Settings cover;
    // With border left off, the thumbnail is 213x160 before its sides are cropped to the 160-wide
    // canvas.
    cover.fit = false;
    ASSERT_EQ(Write(folder, "cover.jpg", 400, 300, cover), 0);
    const GlueDecode c = Decompress(JfxxThumbnail(ReadFile(folder, "cover.jpg")));
    EXPECT_EQ(c.width, 160);
    EXPECT_EQ(c.height, 160);
}

TEST(OvkB_EjpgJFXX, NoBoxWritesThePictureUnchanged)
{
    using namespace ovkbg_ejpg_jfxx_test;
    corvane_test::TempFolder folder;
    Settings none;
    none.boxWidth = none.boxHeight = 0;
    ASSERT_EQ(Write(folder, "plain.jpg", 64, 48, none), 0);
    const std::vector<uint8_t> f = ReadFile(folder, "plain.jpg");
    EXPECT_TRUE(JfxxThumbnail(f).empty());
    int rowBytes = 0;
    const std::vector<uint8_t> rows = SampleRows(64, 48, 24, &rowBytes);
    // The whole file must equal a plain compression of the same rows with the quality and density
    // that Write sets, so turning the thumbnail off adds no byte.
    EXPECT_TRUE(f == Compress(rows, 64, 48, 24, 85, 300, 300, 1));
}

TEST(OvkB_EjpgJFXX, LargeThumbnailsLoseQualityUntilTheyFit)
{
    using namespace ovkbg_ejpg_jfxx_test;
    corvane_test::TempFolder folder;
    Settings big;
    // The box equals the picture, so the noise is not scaled down, which would smooth it and make
    // it smaller when coded.
    big.boxWidth = big.boxHeight = 400;
    big.noise = true;
    big.thumbQuality = 95;
    ASSERT_EQ(Write(folder, "noise.jpg", 400, 400, big), 0);
    const std::vector<uint8_t> thumb = JfxxThumbnail(ReadFile(folder, "noise.jpg"));
    ASSERT_FALSE(thumb.empty());
    EXPECT_LE(thumb.size(), 65525u);
    EXPECT_EQ(Decompress(thumb).width, 400);

    // At the default 75 the thumbnail is lowered in steps of 20 (55, 35,
    // 15, then 0, libjpeg's 1) to the first quality at which it fits.
    OvkZStorageMemoryWrite memory;
    // The writer is used directly here, because Write does not hand out the object whose final
    // quality is read below.
    OvkB_EjpgJFXX w(&memory);
    ASSERT_EQ(w.Open(), 0);
    ASSERT_EQ(w.SetImageInfo(500, 500, 24, 0), 0);
    w.SetThumbnailBox(500, 500);
    ASSERT_EQ(w.BeginWrite(), 0);
    int rowBytes = 0;
    const std::vector<uint8_t> rows = NoiseRows(500, 500, &rowBytes);
    for (int y = 0; y < 500; ++y)
        ASSERT_EQ(w.WriteLine(&rows[static_cast<size_t>(y) * rowBytes]), 0);
    ASSERT_EQ(w.EndWrite(), 0);
    ASSERT_EQ(w.Close(), 0);
    const int used = w.GetThumbnailQualityUsed();
    // 75 is not among the accepted answers, so at least one lowering must have happened.
    EXPECT_TRUE(used == 55 || used == 35 || used == 15 || used == 0) << used;
    const std::vector<uint8_t> written(memory.GetData(), memory.GetData() + memory.GetLength());
    const std::vector<uint8_t> t = JfxxThumbnail(written);
    EXPECT_LE(t.size(), 65525u);
    // One step better would not have fitted.
    int thumbRowBytes = 0;
    // The thumbnail is as large as the picture, so compressing the same noise directly gives a
    // comparable size. If 35 was used, 55 must come out above the limit.
    const std::vector<uint8_t> better = Compress(NoiseRows(500, 500, &thumbRowBytes), 500, 500, 24, used + 20);
    EXPECT_GT(better.size(), 65525u);

    // Even quality 1 cannot make this one fit: -4 at Close.
    Settings huge;
    huge.boxWidth = huge.boxHeight = 2000;
    huge.noise = true;
    EXPECT_EQ(Write(folder, "huge.jpg", 2000, 2000, huge), kOvkBJfxxThumbnailTooBig);
}

TEST(OvkB_EjpgJFXX, StatesAndRefusals)
{
    OvkZStorageMemoryWrite out;
    OvkB_EjpgJFXX w(&out);
    // Before Open, these calls answer -1 and leave the writer able to open normally.
    EXPECT_EQ(w.Close(), -1);
    EXPECT_EQ(w.SetImageInfo(10, 10, 24, 0), -1);
    EXPECT_EQ(w.BeginWrite(), -1);
    ASSERT_EQ(w.Open(), 0);
    EXPECT_EQ(w.Open(), -1);
    EXPECT_EQ(w.SetImageInfo(10, 10, 32, 0), kOvkBJfxxBadImageInfo);
    EXPECT_EQ(w.SetImageInfo(10, 10, 24, 3), kOvkBJfxxBadImageInfo);
    EXPECT_EQ(w.SetImageInfo(10, 10, 24, 0), 0);
    // Ten pixels take 30 bytes, padded to 32.
    EXPECT_EQ(w.GetRowBytes(), 32);
    // Describing the picture is not enough: rows and the end are refused until BeginWrite has
    // succeeded.
    EXPECT_EQ(w.WriteLine(nullptr), -1);
    EXPECT_EQ(w.EndWrite(), -1);
    ASSERT_EQ(w.BeginWrite(), 0);
    EXPECT_EQ(w.BeginWrite(), -1);
    // Closed before the rows were finished: nothing is written.
    EXPECT_EQ(w.Close(), -1);
    EXPECT_EQ(out.GetLength(), 0);

    // 32-bit rows (declared, answered -2) are read four bytes apart: the
    // result equals the 24-bit one.
    OvkZStorageMemoryWrite a, b;
    for (int bits : {24, 32}) {
        OvkB_EjpgJFXX x(bits == 24 ? &a : &b);
        ASSERT_EQ(x.Open(), 0);
        (void)x.SetImageInfo(50, 40, bits, 0);
        ASSERT_EQ(x.BeginWrite(), 0);
        int rowBytes = 0;
        // The row step follows the depth: 152 bytes for 24 bits (150 padded) and 200 for 32.
        const std::vector<uint8_t> rows = SampleRows(50, 40, bits, &rowBytes);
        for (int y = 0; y < 40; ++y)
            ASSERT_EQ(x.WriteLine(&rows[static_cast<size_t>(y) * rowBytes]), 0);
        ASSERT_EQ(x.EndWrite(), 0);
        ASSERT_EQ(x.Close(), 0);
    }
    // Keeps two empty outputs from passing as equal.
    ASSERT_GT(a.GetLength(), 0);
    EXPECT_EQ(a.GetLength(), b.GetLength());
    EXPECT_EQ(memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetLength())), 0);
}

TEST(OvkBGEjpgJFXX, AdapterAttributes)
{
    std::vector<uint8_t> block(16);
    OvkBGFioMem file(block.data(), static_cast<unsigned int>(block.size()));
    OvkBGEjpgJFXX e(&file);
    EXPECT_FALSE(e.IsListedByExtension());
    EXPECT_EQ(e.SetAttribute(5, nullptr, 0, 0, 0), -1);
    // A value to recognise: the call answers 0 but must leave the structure alone.
    OvkBGResolution r;
    r.unit = 7;
    EXPECT_EQ(e.GetAttribute(kOvkBGCodecResolution, &r, 0, 0, 0), 0);
    EXPECT_EQ(r.unit, 7);  // nothing written
    char text[32] = {};
    EXPECT_EQ(e.GetAttribute(kOvkBGCodecExtension, text, 0, 0, 0), 0);
    EXPECT_STREQ(text, "jpg");
    EXPECT_EQ(e.GetAttribute(12, text, 0, 0, 0), -1);
    // The adapter opens with 7 here and with 0 in Write, while the plain encoder OvkBGEjpgv6
    // refuses 0.
    EXPECT_EQ(e.Open(7), 0);
    EXPECT_TRUE(e.IsOpen());
    EXPECT_EQ(e.SetImageInfo(10, 10, 24, 1), -1);
}
