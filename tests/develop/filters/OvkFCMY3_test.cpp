// The colour correction filter: its block and defaults, the tone function
// against a plain reference on 48- and 64-bit rows, the byte tables, and the
// analysis of pictures built in code, whose findings and log lines were
// worked out apart from the filter (the Japanese words judged by iconv's
// code page 932); small pictures, sampling steps that leave blocks empty,
// failing pulls and refused formats.
#include "OvkFCMY3.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "OvkFGamma.h"
#include "FilterTestSupport.h"
#include "TestSupport.h"

using filter_test::RowDescription;

namespace {
namespace ovkf_cmy3_test {

// Channels in the order they have in a row. The analysis logs c0 as B, c1 as G and c2 as R, and
// the tone function corrects them with yellow, magenta and cyan in that order.
struct Sample {
    uint16_t c0, c1, c2;
};

// A picture of width x height pixels given by a function, pulled from the
// top in rows of 48 or 64 bits; a pull of row failAt answers -7.
struct Picture {
    int32_t width, height, bits = 64;
    std::function<Sample(int32_t x, int32_t y)> pixel;
    // next counts every pull and doubles as the row number; copied counts only the rows really
    // filled. With failAt at -1 no pull fails, since next starts at 0 and only grows.
    int32_t next = 0, copied = 0, failAt = -1;

    OvkFImageDescription Describe() const
    {
        OvkFImageDescription d;
        d.Init();
        d.width = d.imageWidth = width;
        d.height = d.imageHeight = height;
        d.bitsPerPixel = bits;
        return d;
    }
    static OvkZResult Pull(void* context, void* row)
    {
        Picture* p = static_cast<Picture*>(context);
        // The counter moves on before the failure check, so a failed pull uses up its row and the
        // next pull gets the row after it.
        const int32_t y = p->next++;
        if (y == p->failAt)
            return -7;
        // A null row asks for a row to be passed over: it counts in next but not in copied.
        if (row == nullptr)
            return kOvkOk;
        ++p->copied;
        // Words per pixel: 3 at 48 bits, 4 at 64 bits, where the fourth is alpha.
        const int step = p->bits / 16;
        uint16_t* out = static_cast<uint16_t*>(row);
        for (int32_t x = 0; x < p->width; ++x, out += step) {
            const Sample s = p->pixel(x, y);
            out[0] = s.c0, out[1] = s.c1, out[2] = s.c2;
            if (step == 4)
                out[3] = 4087;
        }
        return kOvkOk;
    }
};

OvkFCMY3Block Defaults()
{
    OvkFCMY3Block b;
    EXPECT_EQ(OvkFCMY3::InitBlock(&b), kOvkOk);
    return b;
}

// The tone function written out from its definition, in 64 bits.
int64_t RefMap(const OvkFCMY3Block& p, int64_t v, int c)
{
    const int64_t yc[3] = {p.yellow, p.magenta, p.cyan};
    // One shift per channel: the brightness less that channel's own colour correction, so a
    // positive yellow lowers channel 0.
    const int64_t d = int64_t(p.brightness) - yc[c];
    const int64_t i = v > 4095 ? 4095 : v;
    // The shift is applied in full from 1024 to 3071 and fades to nothing at 0 and 4095, which
    // keeps black and white in place. With d = 300, level 2000 gains 300 and level 512 gains 300 x
    // 512 / 1024 = 150. Levels above 4095 count as 4095 and gain nothing.
    const int64_t offset = i <= 1023 ? d * i / 1024 : i <= 3071 ? d : d * (4095 - i) / 1024;
    int64_t y = v + offset;
    // Clamping comes before levelOffset is added. With d = -2000, level 1000 falls to -953 and is
    // set to 0, so an offset of 50 gives 50 and not -903.
    if (y < 1)
        y = 0;
    y += p.levelOffset;
    // Only the choice of gain uses the clamped level j. The contrast below works on y itself, so
    // levels beyond 4095 keep their distance from the centre.
    const int64_t j = y < 0 ? 0 : y > 4095 ? 4095 : y;
    const int64_t k = p.contrast - 256;
    // The gain has the same shape as the shift: full contrast from 1024 to 3071, easing to 256,
    // which is 1.0, at both ends.
    const int64_t gain = j <= 1023 ? k * j / 1024 + 256 : j <= 3071 ? p.contrast : k * (4095 - j) / 1024 + 256;
    // At a gain of 256 this gives y back whatever the centre is, so contrastCenter matters only
    // when the contrast is not 256.
    int64_t g = p.contrastCenter + gain * (y - p.contrastCenter) / 256;
    // midLift and highLift do nothing while blackContrast is 0. Otherwise the lift runs in
    // straight lines from 0 at black through blackContrast at 512, midLift at 1536 and highLift at
    // 2560 back to 0 at 4095. With 400, 284 and 168, level 1024 gains 400 - 116 x 512 / 1024 =
    // 342.
    if (p.blackContrast != 0) {
        if (g <= 511)
            g += g * p.blackContrast / 512;
        else if (g <= 1535)
            g += p.blackContrast + int64_t(p.midLift - p.blackContrast) * (g - 512) / 1024;
        else if (g <= 2559)
            g += p.midLift + int64_t(p.highLift - p.midLift) * (g - 1536) / 1024;
        else if (g <= 4094)
            g += (4095 - g) * p.highLift / 1535;
    }
    // The upper bound is that of the 16-bit word, not 4095, so levels brighter than white survive
    // the function.
    return g < 0 ? 0 : g > 65535 ? 65535 : g;
}

// Arguments come as cyan, magenta, yellow, the reverse of the channel order in a row. Starting
// from the defaults fills the fields not named here, so the result can be compared with memcmp.
OvkFCMY3Block Block(int32_t cyan, int32_t magenta, int32_t yellow, int32_t brightness, int32_t contrast, int32_t center,
                    int32_t levelOffset = 0, int32_t black = 0, int32_t mid = 0, int32_t high = 0)
{
    OvkFCMY3Block b = Defaults();
    b.cyan = cyan, b.magenta = magenta, b.yellow = yellow, b.brightness = brightness;
    b.contrast = contrast, b.contrastCenter = center, b.levelOffset = levelOffset;
    b.blackContrast = black, b.midLift = mid, b.highLift = high;
    return b;
}

// Log lines as the filter writes them in UTF-8, turned into code page 932
// by iconv in one run; one text per log.
std::vector<std::string> ToCodePage932(const std::vector<std::string>& logs)
{
    // A separator line follows each log, so one run of iconv serves them all. It is plain ASCII,
    // which the conversion leaves as it is, and no second byte of a code page 932 character can be
    // an equals sign.
    std::string input;
    for (const std::string& log : logs)
        input += log + "=====\n";
    corvane_test::TempFolder folder;
    EXPECT_TRUE(corvane_test::WriteWholeFile(folder.File("logs.txt"), input.data(), input.size()));
    const std::string dir = corvane_test::UnixPath(folder.Path());
    std::string output;
    EXPECT_EQ(corvane_test::RunHostCommand("iconv -f UTF-8 -t CP932 '" + dir + "/logs.txt' > '" + dir + "/sjis.txt'",
                                           &output),
              0)
        << output;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(corvane_test::ReadWholeFile(folder.File("sjis.txt"), &bytes));
    std::vector<std::string> out;
    const std::string all(bytes.begin(), bytes.end());
    size_t at = 0;
    // Six is the length of the separator with its newline, so the next search starts at the first
    // byte of the following log.
    for (size_t end; (end = all.find("=====\n", at)) != std::string::npos; at = end + 6)
        out.push_back(all.substr(at, end - at));
    EXPECT_EQ(out.size(), logs.size());
    return out;
}

}  // namespace ovkf_cmy3_test
}  // namespace

TEST(OvkFCMY3, BlockAndDefaults)
{
    using namespace ovkf_cmy3_test;
    OvkFCMY3 f;
    int32_t info[2] = {};
    ASSERT_EQ(f.GetParamInfo(info), kOvkOk);
    EXPECT_EQ(info[0], 1);
    EXPECT_EQ(info[1], 280);
    OvkFCMY3Block b;
    // Filled with 0xCC first, so that any byte GetDefaultParameter fails to write shows up in the
    // comparison.
    memset(&b, 0xCC, sizeof b);
    ASSERT_EQ(f.GetDefaultParameter(&b), kOvkOk);
    const OvkFCMY3Block want = Block(0, 0, 0, 0, 256, 2043);
    EXPECT_EQ(memcmp(&b, &want, sizeof b), 0);
    // The wanted block was itself started by InitBlock, so the memcmp above cannot show whether
    // the reserved bytes are zero. They are looked at one by one here.
    for (size_t i = 0; i < sizeof b.reserved; ++i)
        ASSERT_EQ(b.reserved[i], 0);
    EXPECT_EQ(f.GetDefaultParameter(nullptr), kOvkFErrGeneral);

    struct Case {
        OvkFCMY3Block block;
        bool effect;
    };
    // The first three rows hold the neutral values apart from the contrast centre and the shadow
    // lift, which do not count as an effect by themselves. The others each move a single setting
    // by a small amount.
    const Case cases[] = {
        {Block(0, 0, 0, 0, 256, 2043), false},
        {Block(0, 0, 0, 0, 256, 1000), false},
        {Block(0, 0, 0, 0, 256, 2043, 0, 300, 200, 100), false},
        {Block(1, 0, 0, 0, 256, 2043), true},
        {Block(0, -1, 0, 0, 256, 2043), true},
        {Block(0, 0, 1, 0, 256, 2043), true},
        {Block(0, 0, 0, 5, 256, 2043), true},
        {Block(0, 0, 0, 0, 257, 2043), true},
        {Block(0, 0, 0, 0, 256, 2043, 3), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OvkFCMY3::HasEffect(&c.block), c.effect) << c.block.contrastCenter << " " << c.block.blackContrast;

    EXPECT_EQ(f.CheckBitsPerPixel(48), kOvkOk);
    EXPECT_EQ(f.CheckBitsPerPixel(64), kOvkOk);
    for (int32_t bits : {0, 24, 32, 96})
        EXPECT_EQ(f.CheckBitsPerPixel(bits), kOvkFErrBitsPerPixel) << bits;
    EXPECT_TRUE(f.IsPointFilter());
}

TEST(OvkFCMY3, ToneFunctionOnRows)
{
    using namespace ovkf_cmy3_test;
    const OvkFCMY3Block blocks[] = {
        Block(0, 0, 0, 0, 512, 2043),                      // contrast doubled about the middle
        Block(-66, -116, 184, 597, 313, 1634),             // an analysis result
        Block(100, 0, -100, -800, 128, 3000, 50),          // darker, flatter, offset
        Block(0, 0, 0, 300, 256, 2043, 0, 400, 284, 168),  // brightness with a shadow lift
        Block(0, 0, 0, 0, 256, 2043, -200, -50, 30, 10),   // a negative lift, levels shifted down
        Block(3000, -3000, 0, 2043, 700, 100, 5000),       // far outside the analysis's ranges
    };
    // The values sit on both sides of the points where the tone function changes its formula, such
    // as 511 and 512 or 3071 and 3072, and go on past 4095 to the largest word.
    const int32_t levels[] = {0,    1,    7,    511,  512,  1023, 1024, 1535, 1536,  2043, 2559,
                              2560, 3071, 3072, 4087, 4094, 4095, 4096, 5000, 40000, 65535};
    for (const OvkFCMY3Block& block : blocks) {
        for (int32_t bits : {48, 64}) {
            OvkFCMY3 f;
            ASSERT_EQ(f.GetParamInfo(nullptr), kOvkOk);
            OvkFImageDescription d = RowDescription(bits, 1);
            // Setup takes a pointer to a block that may be written to, so it gets a copy and the
            // table of cases stays const.
            OvkFCMY3Block copy = block;
            ASSERT_EQ(f.Setup(&d, nullptr, nullptr, &copy), kOvkOk);
            EXPECT_TRUE(f.IsActive());
            // Every level up to 4200 is compared, which covers all the bends in the function, then
            // every 97th. That walk ends at 65504; the rows below add 65535.
            for (int32_t c = 0; c < 3; ++c)
                for (int32_t v = 0; v <= 65535; v += v < 4200 ? 1 : 97)
                    ASSERT_EQ(f.MapLevel(v, c), RefMap(block, v, c)) << v << " " << c;
            // Rows of every level in every channel; alpha stays.
            const int step = bits / 16;
            const int32_t n = int32_t(sizeof levels / sizeof levels[0]);
            std::vector<uint16_t> row(size_t(n) * step);
            // Each channel starts one level further along the list than the one before it. Over n
            // pixels every channel meets every level, while the channels of one pixel differ, so
            // mixed-up channels are noticed.
            for (int32_t i = 0; i < n; ++i)
                for (int k = 0; k < step; ++k)
                    row[size_t(i) * step + k] = uint16_t(levels[(i + k) % n]);
            const std::vector<uint16_t> before = row;
            ASSERT_EQ(f.ProcessRowInPlace(row.data(), n), kOvkOk);
            for (int32_t i = 0; i < n; ++i)
                for (int k = 0; k < step; ++k) {
                    const uint16_t old = before[size_t(i) * step + k];
                    const int64_t want = k < 3 ? RefMap(block, old, k) : old;
                    ASSERT_EQ(row[size_t(i) * step + k], want) << bits << " " << i << " " << k;
                }
        }
    }

    // Contrast 512: mid-tones twice as far from 2043, the gain easing to 1.0
    // toward black and white.
    OvkFCMY3 f;
    OvkFImageDescription d = RowDescription(64, 1);
    OvkFCMY3Block twice = Block(0, 0, 0, 0, 512, 2043);
    ASSERT_EQ(f.Setup(&d, nullptr, nullptr, &twice), kOvkOk);
    // 100 above the centre becomes 200 above it: 2043 + 512 x 100 / 256 = 2243.
    EXPECT_EQ(f.MapLevel(2143, 0), 2243);
    EXPECT_EQ(f.MapLevel(1543, 1), 1043);
    EXPECT_EQ(f.MapLevel(0, 2), 0);
    EXPECT_EQ(f.MapLevel(4095, 2), 4095);
    EXPECT_EQ(f.MapLevel(3500, 0), 2043 + 404 * (3500 - 2043) / 256);  // gain 256 + 256 x 595 / 1024
    // The gain at 1000 is 256 + 256 x 1000 / 1024 = 506, which gives 2043 - 506 x 1043 / 256 = -18
    // before the clamp.
    EXPECT_EQ(f.MapLevel(1000, 1), 0);                                 // pushed below black
    // Above 4095: the level plus levelOffset, clamped.
    OvkFCMY3Block offset = Block(0, 0, 0, 0, 256, 2043, 900);
    ASSERT_EQ(f.Setup(&d, nullptr, nullptr, &offset), kOvkOk);
    EXPECT_EQ(f.MapLevel(5000, 0), 5900);
    EXPECT_EQ(f.MapLevel(65000, 1), 65535);
    offset.levelOffset = -2000;  // brought below 4095: the contrast sees it again
    // Setup may be called again on the same object; the new block replaces the old one completely.
    ASSERT_EQ(f.Setup(&d, nullptr, nullptr, &offset), kOvkOk);
    EXPECT_EQ(f.MapLevel(5000, 0), 3000);
    EXPECT_EQ(f.MapLevel(5000, 7), 5000);  // no such channel
}

TEST(OvkFCMY3, BlocksThatChangeNothing)
{
    using namespace ovkf_cmy3_test;
    // A neutral block, one with only the shadow lift set and one with only the contrast centre
    // moved. Setup accepts all three but leaves the filter inactive.
    for (const OvkFCMY3Block& block :
         {Block(0, 0, 0, 0, 256, 2043), Block(0, 0, 0, 0, 256, 2043, 0, 500, 300, 200), Block(0, 0, 0, 0, 256, 10)}) {
        OvkFCMY3 f;
        OvkFImageDescription d = RowDescription(48, 4);
        OvkFCMY3Block copy = block;
        ASSERT_EQ(f.Setup(&d, nullptr, nullptr, &copy), kOvkOk);
        EXPECT_FALSE(f.IsActive());
        // Four pixels of three words. Levels above 4095 are included because they too must come
        // through without a clamp or any other change.
        uint16_t row[12] = {0, 100, 4087, 2000, 3000, 4095, 5000, 65535, 1, 2, 3, 4};
        uint16_t before[12];
        memcpy(before, row, sizeof row);
        ASSERT_EQ(f.ProcessRowInPlace(row, 4), kOvkOk);
        EXPECT_EQ(memcmp(row, before, sizeof row), 0);
    }
    // End stops the change; a null block sets up the defaults.
    OvkFCMY3 f;
    OvkFImageDescription d = RowDescription(64, 1);
    OvkFCMY3Block bright = Block(0, 0, 0, 500, 256, 2043);
    ASSERT_EQ(f.Setup(&d, nullptr, nullptr, &bright), kOvkOk);
    ASSERT_EQ(f.End(), kOvkOk);
    uint16_t px[4] = {2000, 2000, 2000, 7};
    // After End the call still answers success but leaves the pixels as they are; with the block
    // active, 2000 would have risen by 500.
    ASSERT_EQ(f.ApplyToPixels(px, 1), kOvkOk);
    EXPECT_EQ(px[0], 2000);
    ASSERT_EQ(f.Setup(&d, nullptr, nullptr, nullptr), kOvkOk);
    EXPECT_FALSE(f.IsActive());
    // Formats refused by Setup keep nothing.
    d.bitsPerPixel = 32;
    EXPECT_EQ(f.Setup(&d, nullptr, nullptr, &bright), kOvkFErrBitsPerPixel);
}

TEST(OvkFCMY3, ByteTables)
{
    using namespace ovkf_cmy3_test;
    OvkFGamma8to12 toLinear;
    OvkFGamma12to8 toEncoded;
    // A different gamma and white value for each channel, so using one channel's table for another
    // would show in the result.
    toLinear.Set(1.8, 2.0, 2.2, 255, 250, 245, false);
    toEncoded.Set(1.8, 2.0, 2.2, 255, 250, 245, false);
    OvkFCMY3 f;
    OvkFImageDescription d = RowDescription(64, 1);
    OvkFCMY3Block block = Block(-150, 80, 200, 600, 400, 1800);
    ASSERT_EQ(f.Setup(&d, nullptr, nullptr, &block), kOvkOk);
    uint8_t out[3][256];
    memset(out, 0xEE, sizeof out);
    // Without the first output table the call succeeds and does nothing. Once that table is given,
    // a missing second one is an error, as the last line of this test checks.
    ASSERT_EQ(f.BuildByteTables(nullptr, out[1], out[2], toLinear.GetTable(0), toEncoded.GetTable(0)), kOvkOk);
    EXPECT_EQ(out[1][0], 0xEE);  // nothing written without the first table
    // Only the table of channel 0 is passed in each direction, yet all three channels are compared
    // below, so the filter has to reach the tables of channels 1 and 2 from that pointer.
    ASSERT_EQ(f.BuildByteTables(out[0], out[1], out[2], toLinear.GetTable(0), toEncoded.GetTable(0)), kOvkOk);
    int bright = 0;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            // The expected byte takes the same way as a pixel: through the gamma to a linear
            // level, through the tone function, then back to a byte. Results above 4087 do not
            // reach the second lookup and become 255.
            const int64_t v = RefMap(block, toLinear.Lookup(c, uint8_t(i)), c);
            const uint8_t want = v <= 4087 ? toEncoded.Lookup(c, int(v)) : 255;
            ASSERT_EQ(out[c][i], want) << c << " " << i;
            bright += v > 4087;
        }
    EXPECT_GT(bright, 0);  // the clamp at white was reached
    EXPECT_EQ(f.BuildByteTables(out[0], nullptr, out[2], toLinear.GetTable(0), toEncoded.GetTable(0)), kOvkFErrGeneral);
}

TEST(OvkFCMY3, Log)
{
    OvkFCMY3 f;
    EXPECT_EQ(f.GetLog(), nullptr);
    // Empty text does not create a log, and later it does not disturb an existing one.
    f.AppendLog("");
    EXPECT_EQ(f.GetLog(), nullptr);
    f.AppendLog("one\n");
    f.AppendLog("");
    f.AppendLog("two\n");
    ASSERT_NE(f.GetLog(), nullptr);
    EXPECT_STREQ(f.GetLog(), "one\ntwo\n");
    // A null text throws the log away instead of adding to it. Abort further down has the same
    // effect on the log.
    f.AppendLog(nullptr);
    EXPECT_EQ(f.GetLog(), nullptr);
    f.AppendLog("three");
    ASSERT_EQ(f.Abort(), kOvkOk);
    EXPECT_EQ(f.GetLog(), nullptr);
}

// Pictures of blocks of known colours through the analysis: every finding
// and every log line, worked out apart from the filter.
TEST(OvkFCMY3, AnalysisOfPictures)
{
    using namespace ovkf_cmy3_test;
    struct Case {
        const char* name;
        std::function<Sample(int32_t, int32_t)> pixel;
        OvkFCMY3Block found;
        std::string log;  // UTF-8
    };
    const std::vector<Case> cases = {
        {"cast: bright blue-yellow highlights over neutral shadows",
         [](int32_t, int32_t y) {
             // The blocks form a 15 x 15 grid, 20 pixels to a side here. Eight bright rows of them
             // are the 120 selected blocks, with a channel mean of (3500 + 3200 + 3250) / 3 =
             // 3316. The corrections are the distances from it: yellow 184, magenta -116, cyan
             // -66.
             return y * 15 / 300 < 8 ? Sample{3500, 3200, 3250} : Sample{1000, 1000, 1000};
         },
         Block(-66, -116, 184, 597, 313, 1634),
         "Color Correct PreScan: B:3500 G:3200 R:3250\n"
         "Brightness Correct(1st:Up): Brightness=597\n"
         "Brightness Correct(2nd:白飛び抑制): Brightness=597\n"
         "Brightness Correct(Final): Brightness=597\n"
         "Contrast Correct(1st): diff=2210, contrast=138\n"
         "Contrast Correct(2nd:Up): contrast=313\n"
         "Contrast Correct(Final): contrast=313\n"
         "Contrast Center: contrast_center=1634\n"
         "Color Correct: Selected block count=120/225\n"
         "Color Correct: Selected block avarage=(B:3500 G:3200 R:3250)\n"
         "Color Correct: (C:-66 M:-116 Y:184)\n"
         "Black Contrast: 無効\n"},
        {"dark: busy red highlights cap the brightness",
         [](int32_t x, int32_t y) {
             // Alternating columns make these blocks busy while their averages stay at 3300, 3400
             // and 3500. Three rows of 15 blocks give the 45 selected ones; below them the colour
             // changes from block to block.
             if (y * 15 / 300 < 3)
                 return x % 2 == 0 ? Sample{3400, 3500, 3600} : Sample{3200, 3300, 3400};
             return (x / 20) % 2 ? Sample{600, 500, 400} : Sample{300, 300, 300};
         },
         Block(100, 0, -100, 411, 256, 1378),
         "Color Correct PreScan: B:3300 G:3400 R:3500\n"
         "Brightness Correct(1st:Up): Brightness=650\n"
         "Brightness Correct(2nd:白飛び抑制): Brightness=411\n"
         "Brightness Correct(Final): Brightness=411\n"
         "Contrast Correct(1st): diff=3417, contrast=214\n"
         "Contrast Correct(Final): contrast=256\n"
         "Contrast Center: contrast_center=1378\n"
         "Color Correct: Selected block count=45/225\n"
         "Color Correct: Selected block avarage=(B:3300 G:3400 R:3500)\n"
         "Color Correct: (C:100 M:0 Y:-100)\n"
         "Black Contrast: 無効\n"},
        {"bright: neutral, lowered",
         [](int32_t, int32_t y) {
             // Thirteen rows of 15 blocks make the 195 selected ones. Their channels are equal, so
             // all three colour corrections are 0 and only brightness and contrast move.
             return y * 15 / 300 < 13 ? Sample{3700, 3700, 3700} : Sample{2000, 2000, 2000};
         },
         Block(0, 0, 0, -408, 353, 3226),
         "Color Correct PreScan: B:3700 G:3700 R:3700\n"
         "Brightness Correct(1st:Down): Brightness=-408\n"
         "Brightness Correct(Final): Brightness=-408\n"
         "Contrast Correct(1st): diff=1951, contrast=122\n"
         "Contrast Correct(2nd:Up): contrast=353\n"
         "Contrast Correct(Final): contrast=353\n"
         "Contrast Center: contrast_center=3226\n"
         "Color Correct: Selected block count=195/225\n"
         "Color Correct: Selected block avarage=(B:3700 G:3700 R:3700)\n"
         "Color Correct: (C:0 M:0 Y:0)\n"
         "Black Contrast: 無効\n"},
        {"grey 300 x 300",
         [](int32_t, int32_t) {
             // A picture without any variation gives the analysis nothing to act on: the block
             // stays at the defaults and the log has just two lines.
             return Sample{2000, 2000, 2000};
         },
         Block(0, 0, 0, 0, 256, 2043),
         "Color Correct PreScan: 無効\n"
         "Correct: 無効\n"},
    };
    std::vector<std::string> utf8;
    for (const Case& c : cases)
        utf8.push_back(c.log);
    const std::vector<std::string> sjis = ToCodePage932(utf8);
    ASSERT_EQ(sjis.size(), cases.size());

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        for (int32_t bits : {64, 48}) {
            OvkFCMY3 f;
            ASSERT_EQ(f.GetParamInfo(nullptr), kOvkOk);
            // Negative steps ask the filter to work them out from its window. At 300 x 300 that
            // comes to 1, so all 300 rows are copied.
            f.stepX = f.stepY = -1;
            Picture p{300, 300, bits, c.pixel};
            const OvkFImageDescription d = p.Describe();
            OvkFCMY3Block found;
            // The filler lets the memcmp below catch a byte that PreScan left unwritten. The
            // fields are also compared singly, so that a failure names the one that differs.
            memset(&found, 0xCC, sizeof found);
            ASSERT_EQ(f.PreScan(&d, Picture::Pull, &p, &found, 0), kOvkOk) << c.name;
            EXPECT_EQ(p.next, 300);
            EXPECT_EQ(p.copied, 300);  // step 1 from the window
            EXPECT_EQ(found.cyan, c.found.cyan) << c.name;
            EXPECT_EQ(found.magenta, c.found.magenta) << c.name;
            EXPECT_EQ(found.yellow, c.found.yellow) << c.name;
            EXPECT_EQ(found.brightness, c.found.brightness) << c.name;
            EXPECT_EQ(found.contrast, c.found.contrast) << c.name;
            EXPECT_EQ(found.contrastCenter, c.found.contrastCenter) << c.name;
            EXPECT_EQ(memcmp(&found, &c.found, sizeof found), 0) << c.name;
            ASSERT_NE(f.GetLog(), nullptr);
            EXPECT_EQ(std::string(f.GetLog()), sjis[i]) << c.name;
        }
    }
}

TEST(OvkFCMY3, ShadowLift)
{
    using namespace ovkf_cmy3_test;
    OvkFCMY3 f;
    ASSERT_EQ(f.GetParamInfo(nullptr), kOvkOk);
    OvkFCMY3PreScanParams q;
    ASSERT_EQ(f.SetPreScanParams(nullptr), kOvkOk);
    // The defaults, as read back from a fresh set.
    memset(&q, 0, sizeof q);
    q.rangeThreshold = 127, q.darkTarget = 1634, q.brightTarget = 3065, q.brightnessMin = -2043;
    q.brightnessMax = 2043, q.brightnessGain = 256, q.contrastLow = 170, q.contrastHigh = 219;
    q.contrastMin = 128, q.contrastMax = 512, q.contrastGain = 256, q.minSelectedPercent = 5;
    q.chromaLimit = 583, q.brightnessLimit = 2724, q.colorGain = 256, q.activityWeight = 192;
    q.chromaWeight = 64, q.highlightScoreFraction = 64, q.activityDivisor = 256, q.midLiftPercent = 71;
    q.highLiftPercent = 42;
    // A maximum above 0 switches the shadow lift on. The share of dark blocks is scaled between
    // the two percentages, from no lift at 10 to the full 400 at 60.
    q.blackContrastMax = 400, q.blackPercentLow = 10, q.blackPercentHigh = 60;
    ASSERT_EQ(f.SetPreScanParams(&q), kOvkOk);
    Picture p{300, 300, 64, [](int32_t x, int32_t y) {
                  if (y * 15 / 300 < 3)
                      return x % 2 == 0 ? Sample{3400, 3500, 3600} : Sample{3200, 3300, 3400};
                  return (x / 20) % 2 ? Sample{600, 500, 400} : Sample{300, 300, 300};
              }};
    const OvkFImageDescription d = p.Describe();
    OvkFCMY3Block found;
    ASSERT_EQ(f.PreScan(&d, Picture::Pull, &p, &found, 0), kOvkOk);
    // 96 of 225 blocks below 512: 42 %, (42 - 10) x 400 / 50 = 256.
    EXPECT_EQ(found.blackContrast, 256);
    EXPECT_EQ(found.midLift, 181);
    EXPECT_EQ(found.highLift, 107);
    const std::string log = f.GetLog();
    EXPECT_NE(log.find("Brightness Correct(Final): Brightness=411\n"), std::string::npos);
    // This line and the brightness line are pure ASCII, so they can be compared without going
    // through iconv. rfind takes the last line of the log, where the shadow lift is reported.
    EXPECT_EQ(log.substr(log.rfind("Black")), "Black Contrast: (Percent=42, black_contrast=256)\n");
    // GetParamInfo restores the defaults: the lift is off again.
    ASSERT_EQ(f.GetParamInfo(nullptr), kOvkOk);
    // The first analysis used up all 300 rows, so the counter goes back to 0 to pull the picture
    // again from its top.
    p.next = 0;
    ASSERT_EQ(f.PreScan(&d, Picture::Pull, &p, &found, 0), kOvkOk);
    EXPECT_EQ(found.blackContrast, 0);
}

TEST(OvkFCMY3, PictureSizesAndSteps)
{
    using namespace ovkf_cmy3_test;
    const auto grey = [](int32_t x, int32_t y) { return Sample{uint16_t(x * 7 % 4000), uint16_t(y * 5 % 4000), 900}; };
    // 29 in either direction: the defaults, nothing read, nothing logged.
    for (const auto& size : {std::pair<int32_t, int32_t>{29, 100}, {100, 29}, {0, 0}, {-5, 300}}) {
        OvkFCMY3 f;
        ASSERT_EQ(f.GetParamInfo(nullptr), kOvkOk);
        // Puts a log in place first, so the null found afterwards shows that PreScan drops the old
        // log even for a picture it does not analyse.
        f.AppendLog("old\n");
        Picture p{size.first, size.second, 64, grey};
        const OvkFImageDescription d = p.Describe();
        OvkFCMY3Block found;
        memset(&found, 0xCC, sizeof found);
        ASSERT_EQ(f.PreScan(&d, Picture::Pull, &p, &found, 0), kOvkOk);
        const OvkFCMY3Block want = Defaults();
        EXPECT_EQ(memcmp(&found, &want, sizeof found), 0) << size.first << " x " << size.second;
        EXPECT_EQ(f.GetLog(), nullptr);
        EXPECT_EQ(p.next, 0);
    }
    // 30 x 30 is analysed: each block 2 x 2 samples.
    {
        // The smallest size accepted: 30 pixels over 15 blocks leave 2 in each direction, hence 4
        // samples in every block at step 1.
        OvkFCMY3 f;
        ASSERT_EQ(f.GetParamInfo(nullptr), kOvkOk);
        Picture p{30, 30, 48, grey};
        const OvkFImageDescription d = p.Describe();
        OvkFCMY3Block found;
        ASSERT_EQ(f.PreScan(&d, Picture::Pull, &p, &found, 0), kOvkOk);
        EXPECT_NE(f.GetLog(), nullptr);
        for (int32_t b = 0; b < OvkFCMY3::kBlocks; ++b)
            ASSERT_EQ(f.GetBlockStat(b).count, 4) << b;
    }
    // Steps from the window: 600 x 900 in a 300 x 300 window is 2 x 3;
    // every row is pulled, only the sampled ones copied.
    struct StepCase {
        int32_t width, height, stepX, stepY, windowWidth, windowHeight;
        int32_t block0Samples, copied;
    };
    // First row: blocks of 40 x 60 pixels at steps 2 and 3 give 20 x 20 samples and 900 / 3 = 300
    // copied rows. At 9000 wide the step would be 30 but stops at 16, so a block of 600 has 38
    // samples across. The limit holds only for steps taken from the window: 1000 from the caller
    // is used as it is and leaves a single sample in the whole picture.
    const StepCase steps[] = {
        {600, 900, -1, -1, 300, 300, 20 * 20, 300}, {600, 900, 0, 0, 300, 300, 20 * 20, 300},
        {600, 900, 4, 1, 300, 300, 10 * 60, 900},   {9000, 40, -1, -1, 300, 300, 38 * 3, 40},  // at most 16 across
        {300, 300, -1, -1, 0, -3, 2 * 2, 19},    // a window below 1: the largest step
        {300, 300, 1000, 1000, 300, 300, 1, 1},  // caller's steps leave blocks empty
        {300, 300, 40, 40, 300, 300, 1, 8},
    };
    for (const StepCase& s : steps) {
        OvkFCMY3 f;
        ASSERT_EQ(f.GetParamInfo(nullptr), kOvkOk);
        f.stepX = s.stepX, f.stepY = s.stepY, f.windowWidth = s.windowWidth, f.windowHeight = s.windowHeight;
        Picture p{s.width, s.height, 64, [](int32_t x, int32_t y) {
                      return (x + y) % 3 ? Sample{3300, 3000, 3100} : Sample{400, 500, 600};
                  }};
        const OvkFImageDescription d = p.Describe();
        OvkFCMY3Block found;
        ASSERT_EQ(f.PreScan(&d, Picture::Pull, &p, &found, 0), kOvkOk) << s.width << " " << s.stepX;
        EXPECT_EQ(f.GetBlockStat(0).count, s.block0Samples) << s.width << " " << s.stepX;
        EXPECT_EQ(p.copied, s.copied) << s.width << " " << s.stepX;
        // Rows between the sampled ones are still pulled, so the source ends at its last row
        // whatever the step is.
        EXPECT_EQ(p.next, s.height);
        ASSERT_NE(f.GetLog(), nullptr);
        // The contrast has to stay between these bounds even when most blocks received no sample
        // at all.
        EXPECT_GE(found.contrast, 128);
        EXPECT_LE(found.contrast, 512);
    }
}

TEST(OvkFCMY3, FailuresAndRefusals)
{
    using namespace ovkf_cmy3_test;
    const auto pixel = [](int32_t x, int32_t) { return x < 150 ? Sample{3500, 3400, 3300} : Sample{200, 200, 200}; };
    // A pull that fails (a sampled row and a skipped row): its code, the
    // caller's block untouched.
    for (int32_t failAt : {0, 2, 151, 299}) {
        OvkFCMY3 f;
        ASSERT_EQ(f.GetParamInfo(nullptr), kOvkOk);
        // With a vertical step of 2, rows 0 and 2 are sampled while 151 and 299 are passed over,
        // so both kinds of pull get to fail. Row 299 is the last one, so the result may not be
        // written before every row has arrived.
        f.stepY = 2;
        Picture p{300, 300, 64, pixel};
        p.failAt = failAt;
        const OvkFImageDescription d = p.Describe();
        OvkFCMY3Block found;
        memset(&found, 0xCC, sizeof found);
        EXPECT_EQ(f.PreScan(&d, Picture::Pull, &p, &found, 0), -7) << failAt;
        EXPECT_EQ(found.contrast, int32_t(0xCCCCCCCC));
    }
    // ProcessRow passes a failing pull on and leaves the row alone.
    {
        OvkFCMY3 f;
        Picture p{4, 1, 64, pixel};
        p.failAt = 0;
        OvkFImageDescription d = p.Describe();
        OvkFCMY3Block block = Block(0, 0, 0, 400, 256, 2043);
        // Setup receives the pull function only; its context comes with each ProcessRow call.
        ASSERT_EQ(f.Setup(&d, nullptr, Picture::Pull, &block), kOvkOk);
        uint16_t row[16] = {};
        EXPECT_EQ(f.ProcessRow(&p, row), -7);
        EXPECT_EQ(row[0], 0);
        // The failed pull used up row 0, so this one asks for row 1. The pixel function ignores
        // the row number, which makes the values the same: 3500 in channel 0.
        ASSERT_EQ(f.ProcessRow(&p, row), kOvkOk);
        EXPECT_EQ(row[0], RefMap(block, 3500, 0));
    }
    // Other formats: refused after the log is freed.
    OvkFCMY3 f;
    f.AppendLog("earlier\n");
    Picture p{300, 300, 32, pixel};
    const OvkFImageDescription d = p.Describe();
    OvkFCMY3Block found;
    EXPECT_EQ(f.PreScan(&d, Picture::Pull, &p, &found, 0), kOvkFErrBitsPerPixel);
    EXPECT_EQ(f.GetLog(), nullptr);
    // The format is checked before the first pull, so the source has not moved and can still be
    // used.
    EXPECT_EQ(p.next, 0);
    p.bits = 64;
    // A new description is needed because Describe copies the depth: changing p.bits leaves d at
    // 32.
    const OvkFImageDescription d64 = p.Describe();
    EXPECT_EQ(f.PreScan(&d64, Picture::Pull, &p, nullptr, 0), kOvkFErrGeneral);
    EXPECT_EQ(f.PreScan(&d64, nullptr, &p, &found, 0), kOvkFErrGeneral);
    EXPECT_EQ(f.PreScan(nullptr, Picture::Pull, &p, &found, 0), kOvkFErrGeneral);
}

// Analysis settings from a caller that would divide by zero.
TEST(OvkFCMY3, HostileAnalysisSettings)
{
    using namespace ovkf_cmy3_test;
    OvkFCMY3PreScanParams q;
    for (int32_t fill : {0, -1, INT32_MAX, INT32_MIN}) {
        // Writes the same value over the settings as a plain run of 32-bit words. Zero turns
        // divisors into 0, and the two extremes push sums and products out of the 32-bit range.
        for (int32_t i = 0; i < 89; ++i)
            reinterpret_cast<int32_t*>(&q)[i] = fill;
        OvkFCMY3 f;
        ASSERT_EQ(f.GetParamInfo(nullptr), kOvkOk);
        ASSERT_EQ(f.SetPreScanParams(&q), kOvkOk);
        Picture p{200, 120, 64, [](int32_t x, int32_t y) {
                      return Sample{uint16_t(x * 20), uint16_t(y * 30), uint16_t((x + y) * 10 % 4088)};
                  }};
        const OvkFImageDescription d = p.Describe();
        OvkFCMY3Block found;
        // No particular finding is expected, only that the analysis finishes and answers success
        // with such settings.
        EXPECT_EQ(f.PreScan(&d, Picture::Pull, &p, &found, 0), kOvkOk) << fill;
        // Whatever was found sets up and runs.
        OvkFImageDescription row = RowDescription(64, 2);
        ASSERT_EQ(f.Setup(&row, nullptr, nullptr, &found), kOvkOk);
        uint16_t px[8] = {0, 2000, 4095, 9, 65535, 4096, 1, 9};
        ASSERT_EQ(f.ProcessRowInPlace(px, 2), kOvkOk);
        // The fourth word of each pixel is alpha, which stays 9 however extreme the block that was
        // found.
        EXPECT_EQ(px[3], 9);
        EXPECT_EQ(px[7], 9);
    }
}
