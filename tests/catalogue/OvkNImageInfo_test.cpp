// The flat settings record: its defaults, the default brightness block and
// the measured colour correction; the automatic correction of buffers.
#include "OvkNImageInfo.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "CatalogueTestSupport.h"
#include "OvkFAutoCorrect.h"
#include "OvkFCMY3.h"
#include "OvkFPGE7.h"

using namespace catalogue_test;

namespace {
namespace ovkn_image_info_test {

// Tests build small pictures in the fixture's section through the helpers here and hand them back
// with Delete once they are done. The helpers return buffers or vectors, so they check with
// EXPECT: the ASSERT macros return from a void function and would not compile in them.
class ImageInfoRecordTest : public ServicesFixture {
protected:
    // The buffer is created without a size and gets its rectangle from the write. The caller owns
    // it and has to Delete it. The seed fixes the pixels, so two calls with the same arguments are
    // meant to give the same picture.
    OvkZTccb* Picture(uint32_t seed, int width, int height)
    {
        OvkZTccb* b = fx.section->CreateTccb(4, nullptr, 0);
        EXPECT_EQ(tccb_test::WritePicture(b, seed, OvkZRect(0, 0, width, height)), kOvkOk);
        return b;
    }
    // A dim picture with a blue cast: blue 40..103, green 20..67, red
    // 10..41 across a w x h gradient, opaque.
    OvkZTccb* DimBluePicture(int w, int h)
    {
        OvkZTccb* b = fx.section->CreateTccb(4, nullptr, 0);
        // The cast comes before the multiplication, so the product is formed in size_t and not in
        // int.
        std::vector<uint32_t> px(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The channels are joined with shifts and are not masked, so each value has to
                // stay under 256; blue allows widths up to 216. In a 64 x 48 picture the last
                // pixel, x 63 and y 47, gets blue 40 + 63 = 103, green 20 + 110 / 2 = 75 and red
                // 10 + 47 / 2 = 33.
                const uint32_t blue = 40 + x, green = 20 + (x + y) / 2, red = 10 + y / 2;
                px[static_cast<size_t>(y) * w + x] = blue | (green << 8) | (red << 16) | 0xFF000000u;
            }
        EXPECT_EQ(b->WriteRect(OvkZRect(0, 0, w, h), OvkZRect(0, 0, w, h), px.data(), OvkZArraySize(w, h)), kOvkOk);
        return b;
    }
    // Copies the pixels out, so the vector keeps its contents after the buffer is changed in place
    // or deleted. Tests rely on this for their before and after pictures.
    std::vector<uint32_t> Pixels(OvkZTccb* b)
    {
        const OvkZRect r = b->GetRect();
        std::vector<uint32_t> px(static_cast<size_t>(r.Width()) * r.Height());
        // The source rectangle is in the buffer's own coordinates, the target one starts at 0, 0
        // in the array, so a buffer whose rectangle starts elsewhere would still fill the vector
        // from its first element.
        EXPECT_EQ(
            b->ReadRect(r, OvkZRect(0, 0, r.Width(), r.Height()), px.data(), OvkZArraySize(r.Width(), r.Height())),
            kOvkOk);
        return px;
    }
    // Mean of one channel (0 blue, 1 green, 2 red).
    static double Mean(const std::vector<uint32_t>& px, int channel)
    {
        double sum = 0;
        for (uint32_t p : px)
            sum += (p >> (8 * channel)) & 0xFF;
        // An empty vector answers 0; without the test the division would be 0.0 / 0, which is not
        // a number and fails every ordered comparison.
        return px.empty() ? 0 : sum / px.size();
    }
};

// The record starts out full of a non-default pattern, so a field that the reset leaves alone
// shows up as a wrong value. The raw rotation is the one field expected to survive.
TEST_F(ImageInfoRecordTest, ResetGivesTheDefaultsAndKeepsTheRawRotation)
{
    OvkNImageInfo info;
    memset(&info, 0x5A, sizeof info);
    // Set after the fill and before the reset. 12.5 has an exact binary form, so it can be
    // compared with plain equality further down.
    info.rawRotation = 12.5;
    OvkNResetImageInfo(&info);
    // The order is cyan, magenta, yellow, brightness, contrast. A contrast of 256 stands for a
    // factor of one, which is why it is the one entry that is not zero.
    const int32_t colour[5] = {0, 0, 0, 0, 256};
    EXPECT_EQ(memcmp(info.colour, colour, sizeof colour), 0);
    EXPECT_EQ(info.colourCenter, 2043);
    EXPECT_EQ(info.saturation, 0);
    EXPECT_EQ(info.brightOffset, 0);
    for (int v : info.autoColour)
        EXPECT_EQ(v, 0);
    EXPECT_EQ(info.autoEnabled, 0);
    EXPECT_EQ(info.autoPresent, 0);
    EXPECT_EQ(info.rotation, 0);
    EXPECT_EQ(info.effect, -1);
    EXPECT_EQ(info.sharpness, 0);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.height, 0);
    EXPECT_EQ(info.skin[0], 0);
    EXPECT_EQ(info.skin[1], 0);
    EXPECT_EQ(info.skin[2], 25);
    EXPECT_EQ(info.skinSize[0], 0);
    EXPECT_EQ(info.skinSize[1], 0);
    EXPECT_EQ(info.skinEnabled, 0);
    for (int v : info.brightness)
        EXPECT_EQ(v, 0);
    EXPECT_EQ(info.brightnessEnabled, 0);
    EXPECT_EQ(info.brightnessPresent, 0);
    EXPECT_EQ(info.userIndex[0], -1);
    EXPECT_EQ(info.userIndex[1], -1);
    EXPECT_EQ(info.noiseCut[0], 128);
    EXPECT_EQ(info.noiseCut[1], 30);
    EXPECT_EQ(info.noiseCut[2], 128);
    EXPECT_EQ(info.noiseCut[3], 0);
    EXPECT_EQ(info.userData, nullptr);
    EXPECT_EQ(info.userRange[0], -1);
    EXPECT_EQ(info.userRange[1], -1);
    EXPECT_EQ(info.userState, 0);
    EXPECT_EQ(info.rawRotation, 12.5);
    OvkNResetImageInfo(nullptr);  // nothing happens
}

// Taking the default strengths marks the brightness block as present but leaves it disabled, so a
// caller who wants it applied has to enable it separately. A null buffer or record answers 0.
TEST_F(ImageInfoRecordTest, DefaultBrightnessIsTheFiltersDefaultStrengths)
{
    OvkZTccb* b = Picture(3, 8, 8);
    OvkNImageInfo info;
    OvkNResetImageInfo(&info);
    EXPECT_EQ(OvkNSetDefaultBrightness(b, &info), 1);
    // The strengths are stored as seven 16-bit values and compared as 14 raw bytes, so the element
    // type here has to match the record's.
    const int16_t expected[7] = {255, 0, 0, 255, 255, 255, 255};
    EXPECT_EQ(memcmp(info.brightness, expected, sizeof expected), 0);
    EXPECT_EQ(info.brightnessPresent, 1);
    EXPECT_EQ(info.brightnessEnabled, 0);
    EXPECT_EQ(OvkNSetDefaultBrightness(nullptr, &info), 0);
    EXPECT_EQ(OvkNSetDefaultBrightness(b, nullptr), 0);
    Delete(b);
}

// Measuring is checked against the same prescan run by hand on the same unchanged picture. The
// call fills the measured block and marks it present, and it does not enable it.
TEST_F(ImageInfoRecordTest, MeasuredColourIsTheAnalysisResultInTheRecordsOrder)
{
    OvkZTccb* b = Picture(7, 96, 64);
    OvkNImageInfo info;
    OvkNResetImageInfo(&info);
    ASSERT_EQ(OvkNMeasureColour(b, &info), 1);
    EXPECT_EQ(info.autoPresent, 1);
    EXPECT_EQ(info.autoEnabled, 0);

    // The same analysis run directly.
    OvkFCMY3Block block;
    // The block is set to its defaults first; the prescan then writes its findings into the same
    // block, which the comparisons below read.
    ASSERT_EQ(OvkFCMY3::InitBlock(&block), kOvkOk);
    OvkFCMY3 filter;
    // The runner receives the addresses of the two tables, so they are declared before it and are
    // destroyed after it.
    const OvkFGamma8to12 toLinear;
    const OvkFGamma12to8 toEncoded;
    OvkFAutoCorrect runner(&toLinear, &toEncoded);
    ASSERT_EQ(runner.PreScanFilter(b, &filter, &block, nullptr), kOvkOk);
    EXPECT_EQ(info.autoColour[0], block.cyan);
    EXPECT_EQ(info.autoColour[1], block.magenta);
    EXPECT_EQ(info.autoColour[2], block.yellow);
    // The measured block keeps contrast at index 3 and brightness at index 4, the reverse of the
    // record's second colour block. Copying one array straight into the other would swap the two.
    EXPECT_EQ(info.autoColour[3], block.contrast);
    EXPECT_EQ(info.autoColour[4], block.brightness);
    // Measuring also replaces the record's centre, which the reset had set to 2043, so it writes
    // outside the measured block.
    EXPECT_EQ(info.colourCenter, block.contrastCenter);
    // The second colour block is not touched.
    EXPECT_EQ(info.colour[4], 256);

    EXPECT_EQ(OvkNMeasureColour(nullptr, &info), 0);
    EXPECT_EQ(OvkNMeasureColour(b, nullptr), 0);
    Delete(b);
}

// The block handed out is the filter's default block with the seven strengths replaced; the
// remaining fields do not depend on the record.
TEST_F(ImageInfoRecordTest, BrightnessBlockIsTheFiltersDefaultsWithTheRecordsStrengths)
{
    OvkNImageInfo info;
    OvkNResetImageInfo(&info);
    // The values pin down that strengths pass through unchanged: 300 is not cut to 255, and the 0
    // at index 3 is not taken as unset, although the default there is 255.
    const int16_t strengths[7] = {1, 2, 300, 0, 255, 7, 9};
    memcpy(info.brightness, strengths, sizeof strengths);
    OvkFPGE7Block block;
    // The pattern makes a field that the call does not write fail the comparison of the whole
    // block.
    memset(&block, 0x5A, sizeof block);
    ASSERT_EQ(OvkNGetBrightnessParameters(&info, &block), 1);
    OvkFPGE7Block want;
    OvkFPGE7 filter;
    ASSERT_EQ(filter.GetDefaultParameter(&want), kOvkOk);
    for (int i = 0; i < 7; ++i)
        want.strength[i] = static_cast<uint16_t>(strengths[i]);
    EXPECT_EQ(memcmp(&block, &want, sizeof block), 0);
    EXPECT_EQ(OvkNGetBrightnessParameters(nullptr, &block), 0);
    EXPECT_EQ(OvkNGetBrightnessParameters(&info, nullptr), 0);
}

// The second colour block is the base. The measured block is added to it when both flags are set;
// with one flag alone the second block goes through unchanged.
TEST_F(ImageInfoRecordTest, ColourBlockAddsTheMeasuredBlockWhenPresentAndEnabled)
{
    // The two input arrays list brightness and contrast in opposite orders, as the record does, so
    // 100 in a measured row is a contrast and 7 a brightness.
    struct Case {
        int present, enabled;
        int32_t second[5];    // cyan, magenta, yellow, brightness, contrast
        int32_t measured[5];  // cyan, magenta, yellow, contrast, brightness
        int32_t want[5];      // the block's cyan, magenta, yellow, brightness, contrast
    };
    // In the fourth row cyan is 10 + 5 = 15, magenta -20 + 5 = -15, yellow 30 + 5 = 35 and
    // brightness 40 + 7 = 47. Contrasts are combined as angles, where 256 is pi / 4 and changes
    // nothing. A measured 0 needs its own case: put through the formula with a second contrast of
    // 256 it would give tan(pi / 8) x 256 = 106, not 256.
    const Case kCases[] = {
        {0, 0, {0, 0, 0, 0, 256}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 256}},
        {1, 0, {10, -20, 30, 40, 300}, {5, 5, 5, 100, 7}, {10, -20, 30, 40, 300}},
        {0, 1, {10, -20, 30, 40, 300}, {5, 5, 5, 100, 7}, {10, -20, 30, 40, 300}},
        // tan(atan(300 / 256) + (atan(100 / 256) - pi / 4) / 2) x 256 = 197.8
        {1, 1, {10, -20, 30, 40, 300}, {5, 5, 5, 100, 7}, {15, -15, 35, 47, 197}},
        // A measured contrast of 0 leaves the contrast; -10.1 truncates to -10.
        {1, 1, {0, 0, 0, 0, 256}, {-1, -2, -3, 0, -4}, {-1, -2, -3, -4, 256}},
        {1, 1, {0, 0, 0, 0, 256}, {0, 0, 0, -300, 0}, {0, 0, 0, 0, -10}},
    };
    for (const Case& c : kCases) {
        // A fresh record for every row, so no flag or value carries over from the row before.
        OvkNImageInfo info;
        OvkNResetImageInfo(&info);
        info.autoPresent = c.present;
        info.autoEnabled = static_cast<uint8_t>(c.enabled);
        memcpy(info.colour, c.second, sizeof c.second);
        memcpy(info.autoColour, c.measured, sizeof c.measured);
        info.colourCenter = 1500;  // the record's constant is not the block's
        OvkFCMY3Block block;
        // As with the brightness block, the fill exposes fields left unwritten by the call.
        memset(&block, 0x5A, sizeof block);
        ASSERT_EQ(OvkNGetColourParameters(&info, &block), 1);
        OvkFCMY3Block want;
        // The expected block keeps the centre that InitBlock gives it, so the 1500 placed in the
        // record above must not appear in the result.
        ASSERT_EQ(OvkFCMY3::InitBlock(&want), kOvkOk);
        want.cyan = c.want[0];
        want.magenta = c.want[1];
        want.yellow = c.want[2];
        want.brightness = c.want[3];
        want.contrast = c.want[4];
        EXPECT_EQ(memcmp(&block, &want, sizeof block), 0)
            << c.present << c.enabled << ": " << block.cyan << " " << block.magenta << " " << block.yellow << " "
            << block.brightness << " " << block.contrast << " " << block.contrastCenter;
    }
    OvkFCMY3Block block;
    OvkNImageInfo info;
    OvkNResetImageInfo(&info);
    EXPECT_EQ(OvkNGetColourParameters(nullptr, &block), 0);
    EXPECT_EQ(OvkNGetColourParameters(&info, nullptr), 0);
}

// The comparison answers -1, 0 or 1 and works on the records' bytes, so its order is not the
// numeric order of the fields. A caller can use it to detect a difference, not to rank settings.
TEST_F(ImageInfoRecordTest, RecordsCompareByteForByte)
{
    // A reset keeps the raw rotation: both records start from zeros.
    OvkNImageInfo a, b;
    // The zeros also cover any padding between fields, which a comparison of raw bytes would
    // otherwise see as random differences.
    memset(&a, 0, sizeof a);
    memset(&b, 0, sizeof b);
    OvkNResetImageInfo(&a);
    OvkNResetImageInfo(&b);
    EXPECT_EQ(OvkNCompareImageInfo(&a, &b), 0);
    // The first differing byte decides, as an unsigned byte: the low byte
    // of a little-endian value comes first, and 0x80 is above 0x01.
    a.colour[0] = 0x0100;
    // In memory a holds 00 01 00 00 and b holds 01 00 00 00. The first byte decides, so a comes
    // before b although 256 is greater than 1.
    b.colour[0] = 0x0001;
    EXPECT_EQ(OvkNCompareImageInfo(&a, &b), -1);
    EXPECT_EQ(OvkNCompareImageInfo(&b, &a), 1);
    // Read as a signed byte, 0x80 would be -128 and a would come first; the expected 1 fixes the
    // unsigned reading.
    a.colour[0] = 0x80;
    EXPECT_EQ(OvkNCompareImageInfo(&a, &b), 1);
    // Every field counts, the last ones too.
    b = a;
    EXPECT_EQ(OvkNCompareImageInfo(&a, &b), 0);
    b.userState = 1;
    EXPECT_EQ(OvkNCompareImageInfo(&a, &b), -1);
    b.userState = 0;
    // The rotation left out of the reset still takes part in the comparison: two records that
    // differ in nothing else are unequal.
    b.rawRotation = 90.0;
    EXPECT_NE(OvkNCompareImageInfo(&a, &b), 0);
    // Two nulls are equal, and a null comes before a record on either side.
    EXPECT_EQ(OvkNCompareImageInfo(nullptr, nullptr), 0);
    EXPECT_EQ(OvkNCompareImageInfo(nullptr, &a), -1);
    EXPECT_EQ(OvkNCompareImageInfo(&a, nullptr), 1);
}

// The answer depends on particular fields and not on whether the record differs from its defaults:
// a measured cyan or yellow, the present flag and the saturation do not count.
TEST_F(ImageInfoRecordTest, ColourChangeFromEitherBlockOrTheConstant)
{
    struct Case {
        const char* what;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        void (*change)(OvkNImageInfo*);
        int want;
    };
    // The enabled flag counts even with no measured block present, while the present flag alone
    // does not. A measured contrast of 9 counts because its default is 0, a second contrast of 255
    // because its default is 256.
    const Case kCases[] = {
        {"defaults", [](OvkNImageInfo*) {}, 0},
        {"first block enabled", [](OvkNImageInfo* i) { i->autoEnabled = 1; }, 1},
        {"first block present", [](OvkNImageInfo* i) { i->autoPresent = 1; }, 0},
        {"measured cyan", [](OvkNImageInfo* i) { i->autoColour[0] = 9; }, 0},
        {"measured yellow", [](OvkNImageInfo* i) { i->autoColour[2] = 9; }, 0},
        {"measured contrast", [](OvkNImageInfo* i) { i->autoColour[3] = 9; }, 1},
        {"measured brightness", [](OvkNImageInfo* i) { i->autoColour[4] = -9; }, 1},
        {"second cyan", [](OvkNImageInfo* i) { i->colour[0] = 1; }, 1},
        {"second brightness", [](OvkNImageInfo* i) { i->colour[3] = -1; }, 1},
        {"second contrast", [](OvkNImageInfo* i) { i->colour[4] = 255; }, 1},
        {"constant", [](OvkNImageInfo* i) { i->colourCenter = 2042; }, 1},
        {"saturation", [](OvkNImageInfo* i) { i->saturation = 50; }, 0},
    };
    for (const Case& c : kCases) {
        OvkNImageInfo info;
        // Reset for every row, so an answer comes from that row's single change.
        OvkNResetImageInfo(&info);
        c.change(&info);
        EXPECT_EQ(OvkNHasColourChange(&info), c.want) << c.what;
    }
    EXPECT_EQ(OvkNHasColourChange(nullptr), 0);
}

// The correction of a whole buffer is the colour filter's analysis over the
// shared tables followed by that filter with the block it found: the same
// pixels as the two steps run by hand over tables of gamma 1.8, white 255.
// A dim picture comes out brighter.
TEST_F(ImageInfoRecordTest, AutoCorrectionIsTheAnalysisThenTheFilterOverTheWholeBuffer)
{
    // Two equal pictures are needed because the correction overwrites its buffer; the second one
    // goes through the two steps by hand.
    OvkZTccb* corrected = DimBluePicture(64, 48);
    OvkZTccb* byHand = DimBluePicture(64, 48);
    const std::vector<uint32_t> before = Pixels(corrected);
    OvkFCMY3Block found;
    memset(&found, 0, sizeof found);
    // The last argument asks for the analysis, and the block it finds is handed back through the
    // second. The zeros put there before do not serve as settings.
    ASSERT_TRUE(OvkNAutoCorrectImage(corrected, &found, 1));
    const std::vector<uint32_t> after = Pixels(corrected);
    EXPECT_EQ(corrected->GetRect(), OvkZRect(0, 0, 64, 48));

    OvkFCMY3Block block;
    ASSERT_EQ(OvkFCMY3::InitBlock(&block), kOvkOk);
    const OvkFGamma8to12 toLinear;
    const OvkFGamma12to8 toEncoded;
    OvkFAutoCorrect runner(&toLinear, &toEncoded);
    {
        // The analysis has its own filter object, gone before the correcting filter is made, so
        // the block is what links the two passes and no state inside a filter can.
        OvkFCMY3 analysis;
        ASSERT_EQ(runner.PreScanFilter(byHand, &analysis, &block, nullptr), kOvkOk);
    }
    EXPECT_EQ(memcmp(&found, &block, sizeof block), 0) << "the block handed back is the analysis' own";
    OvkFCMY3 filter;
    // Uses the block exactly as the prescan left it and writes the result back into the same
    // buffer.
    ASSERT_EQ(runner.RunFilter(byHand, &filter, &block, nullptr, nullptr, nullptr, 1, nullptr, false, nullptr), kOvkOk);
    EXPECT_EQ(after, Pixels(byHand));

    // A plain sum of the three channel means, without weights. The margin of 10 is therefore
    // shared by three channels, a little over 3 levels each.
    const double luma0 = Mean(before, 0) + Mean(before, 1) + Mean(before, 2);
    const double luma1 = Mean(after, 0) + Mean(after, 1) + Mean(after, 2);
    EXPECT_GT(luma1, luma0 + 10);
    Delete(corrected);
    Delete(byHand);
}

// A block given without analysis is applied as it stands: the neutral
// colour block changes nothing; the wider form also takes the hue filter's
// block. Bad buffers answer false.
TEST_F(ImageInfoRecordTest, AutoCorrectionWithGivenBlocksAndBadBuffers)
{
    OvkZTccb* b = DimBluePicture(40, 30);
    const std::vector<uint32_t> before = Pixels(b);
    OvkFCMY3Block neutral;
    ASSERT_EQ(OvkFCMY3::InitBlock(&neutral), kOvkOk);
    // With 0 in the last place the given block is used unchanged. The comparison after it is
    // exact, so not even a rounding of one level is allowed on the way through the filter.
    ASSERT_TRUE(OvkNAutoCorrectImage(b, &neutral, 0));
    EXPECT_EQ(Pixels(b), before);
    OvkFPGE7Block hue;
    OvkFPGE7 pge;
    ASSERT_EQ(pge.GetDefaultParameter(&hue), kOvkOk);
    // The hue block holds the default strengths, several of them 255, so pixels may change here.
    // What is checked is that the call succeeds and the rectangle stays.
    ASSERT_TRUE(OvkNAutoCorrectImageEx(b, &neutral, 0, &hue, 0));
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 40, 30));

    EXPECT_FALSE(OvkNAutoCorrectImage(nullptr, nullptr, 1));
    // A buffer that was created and not written has an empty rectangle; the call answers false and
    // leaves it empty.
    OvkZTccb* empty = fx.section->CreateTccb(4, nullptr, 0);
    EXPECT_FALSE(OvkNAutoCorrectImage(empty, nullptr, 1));
    EXPECT_TRUE(empty->GetRect().IsEmpty());
    // Eight bytes a pixel instead of four. The write succeeds, so the buffer is valid and the
    // refusal comes from its pixel size.
    OvkZTccb* wide = fx.section->CreateTccb(8, nullptr, 0);
    std::vector<uint64_t> px(16 * 16, 0x1000200030004000ull);
    ASSERT_EQ(wide->WriteRect(OvkZRect(0, 0, 16, 16), OvkZRect(0, 0, 16, 16), px.data(), OvkZArraySize(16, 16)),
              kOvkOk);
    EXPECT_FALSE(OvkNAutoCorrectImage(wide, nullptr, 1));
    Delete(b);
    Delete(empty);
    Delete(wide);
}

}  // namespace ovkn_image_info_test
}  // namespace
