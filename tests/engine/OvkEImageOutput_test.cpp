// The output bases: their settings, the thumbnail pictures, and the TIFF and
// JPEG writing of the library's own metadata layer, read back with libtiff's
// tools, exiftool and djpeg.
#include "OvkEImageOutput.h"

#include <memory>
#include <string>
#include <vector>

#include "OutputTestSupport.h"
#include "OvkEImageSettings.h"
#include "OvkTccbScanAccess.h"
#include "OvkZTccb.h"

using namespace engine_test;

namespace {
namespace ovke_image_output_test {

// The pixels of a buffer of 4-byte pixels.
std::vector<uint8_t> BufferPixels(OvkZTccb* b)
{
    // Width and height come from the rectangle, which need not start at 0,0. The result is packed,
    // with no padding between rows, so pixel x of row y starts at (y * width + x) * 4.
    const OvkZRect r = b->GetRect();
    std::vector<uint8_t> out(static_cast<size_t>(r.Width()) * r.Height() * 4);
    OvkTccbScanAccess scan;
    EXPECT_EQ(scan.Open(b, 1, false, &r), kOvkOk);
    // ReadLine takes no row number: each call delivers the next row, so the loop must run from the
    // top without skipping.
    for (int32_t y = 0; y < r.Height(); ++y)
        EXPECT_EQ(scan.ReadLine(&out[static_cast<size_t>(y) * r.Width() * 4]), kOvkOk);
    return out;
}

// The bytes of a file, empty when it cannot be read.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    (void)corvane_test::ReadWholeFile(path, &bytes);
    return bytes;
}

// Tells whether a segment with this marker, whose data begin with the prefix, stands before the
// image data. The prefix is compared without its terminating zero.
bool HasSegment(const std::vector<uint8_t>& jpeg, uint8_t marker, const char* prefix)
{
    // The first two bytes are the start-of-image marker, which has no length field.
    size_t at = 2;
    // A segment header is four bytes: 0xFF, the marker and a 16-bit length. The walk ends at 0xDA,
    // start of scan, because compressed data follow and no longer form a chain of segments.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const size_t length = (static_cast<size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (jpeg[at + 1] == marker && at + 4 + strlen(prefix) <= jpeg.size() &&
            memcmp(&jpeg[at + 4], prefix, strlen(prefix)) == 0)
            return true;
        // The length counts its own two bytes but not the marker's. A segment at 2 with length 16
        // therefore leads to 2 + 2 + 16 = 20.
        at += 2 + length;
    }
    return false;
}

}  // namespace ovke_image_output_test
}  // namespace

TEST(OvkEImageOutput, SettersRefuseWhatTheyCannotKeep)
{
    OvkEImageOutputJpeg out;
    // A refused code must leave the former one in place, here the initial 544.
    EXPECT_EQ(out.SetCode(546), -1);
    EXPECT_EQ(out.GetCode(), 544);
    EXPECT_EQ(out.SetCode(545), kOvkOk);
    EXPECT_EQ(out.GetCode(), 545);
    // The return value tells the cause: -2 for type 2, -3 for a quality outside 0 to 100, -1 for
    // type 3. After all four refusals the quality is still 75.
    EXPECT_EQ(out.SetQuality(80, 2), -2);
    EXPECT_EQ(out.SetQuality(101, 0), -3);
    EXPECT_EQ(out.SetQuality(-1, 1), -3);
    EXPECT_EQ(out.SetQuality(80, 3), -1);
    EXPECT_EQ(out.GetQuality(), 75);
    EXPECT_EQ(out.SetQuality(80, 1), kOvkOk);
    EXPECT_EQ(out.GetQuality(), 80);
    EXPECT_EQ(out.GetQualityType(), 1);

    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(out.SetProfileMode(2, bytes, 4), kOvkOk);
    ASSERT_EQ(out.GetStoredProfile().GetCount(), 4);
    // The source here is the output's own stored profile. A shorter length over that buffer is
    // refused, while the next call, with the same pointer and the full 4 bytes, is accepted.
    EXPECT_EQ(out.SetProfileMode(2, out.GetStoredProfile().GetData(), 3), -1);
    EXPECT_EQ(out.SetProfileMode(3, out.GetStoredProfile().GetData(), 4), kOvkOk);
    OvkZTiffExif metadata;
    EXPECT_EQ(out.GetProfileToEmbed(&metadata), &out.GetStoredProfile());  // mode 3 without a profile of its own
    const std::vector<uint8_t> icc = SmallIccProfile(1);
    ASSERT_EQ(metadata.SetIccProfileBytes(icc.data(), static_cast<int>(icc.size())), kOvkOk);
    // Now that the metadata have a profile, mode 3 prefers it to the stored bytes, which served
    // only as the fallback.
    EXPECT_EQ(out.GetProfileToEmbed(&metadata), metadata.GetIccProfile());
    EXPECT_EQ(out.SetProfileMode(1, nullptr, 0), kOvkOk);
    EXPECT_EQ(out.GetProfileToEmbed(nullptr), nullptr);
    // Mode 2 with null data empties the stored profile, so the earlier 4 bytes do not linger.
    EXPECT_EQ(out.SetProfileMode(2, nullptr, 0), kOvkOk);
    EXPECT_EQ(out.GetStoredProfile().GetCount(), 0);
    // Mode 0 embeds nothing, even though the metadata still hold a profile.
    EXPECT_EQ(out.SetProfileMode(0, nullptr, 0), kOvkOk);
    EXPECT_EQ(out.GetProfileToEmbed(&metadata), nullptr);
}

TEST(OvkEImageOutput, WritingNeedsAStartedWriterAndAKindItKnows)
{
    corvane_test::TempFolder folder;
    // Declared before the writers, which get its raw pointer, so that it is destroyed after them.
    std::unique_ptr<OvkEImageServerTccb> image = MakeImage(SmoothPicture(20, 10));
    ASSERT_TRUE(image);
    OvkEImageOutputTiff tiff;
    EXPECT_EQ(tiff.Write(nullptr, nullptr), -1);
    EXPECT_EQ(tiff.Open(folder.File("none.tif").c_str()), -1);  // no image
    ASSERT_EQ(tiff.SetImage(image.get()), kOvkOk);
    // The setter accepts a kind this writer cannot produce; the refusal comes from Open, which
    // also leaves the writer not started.
    ASSERT_EQ(tiff.SetPixelKind(29), kOvkOk);
    EXPECT_EQ(tiff.Open(folder.File("k.tif").c_str()), -1);  // a JPEG kind
    EXPECT_FALSE(tiff.IsStarted());
    OvkEImageOutputJpeg jpeg;
    ASSERT_EQ(jpeg.SetImage(image.get()), kOvkOk);
    ASSERT_EQ(jpeg.SetPixelKind(49), kOvkOk);
    EXPECT_EQ(jpeg.Open(folder.File("k.jpg").c_str()), -1);
    // Kinds by depth.
    int32_t bits = 0;
    // The depth is an output parameter. With -2 it follows the picture, 8 bits here, while 49 asks
    // for 16 whatever the picture has.
    EXPECT_EQ(tiff.CheckKind(image.get(), -2, &bits), kOvkOk);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(tiff.CheckKind(image.get(), 49, &bits), kOvkOk);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(tiff.CheckKind(image.get(), 25, &bits), kOvkOk);
    // -3 takes the kind from the image's settings. With 49 stored there, TIFF answers 16 bits and
    // JPEG refuses, just as it refused 49 set directly.
    image->GetSettings()->SetFormatRequest(49);
    EXPECT_EQ(tiff.CheckKind(image.get(), -3, &bits), kOvkOk);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(jpeg.CheckKind(image.get(), -3), -1);
    for (int32_t k : {28, 29, 30, -2})
        EXPECT_EQ(jpeg.CheckKind(image.get(), k), kOvkOk) << k;
    EXPECT_EQ(jpeg.CheckKind(image.get(), 31), -1);
}

TEST(OvkEImageOutput, MakeThumbnailFollowsTheBox)
{
    std::unique_ptr<OvkEImageServerTccb> big = MakeImage(SmoothPicture(3000, 2000));
    ASSERT_TRUE(big);
    OvkEImageOutputJpeg out;
    // A side of 0 is left to follow the proportions: 2000 * 200 / 3000 = 133.3, cut to 133. With
    // only the height given, 3000 * 100 / 2000 = 150. With both 0 there is no size to work from
    // and the result is null.
    OvkZTccb* t = out.MakeThumbnail(big.get(), nullptr, 200, 0, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetRect(), OvkZRect(0, 0, 200, 133));
    OvkEFreeBuffer(t);
    t = out.MakeThumbnail(big.get(), nullptr, 0, 100, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetRect(), OvkZRect(0, 0, 150, 100));
    OvkEFreeBuffer(t);
    EXPECT_EQ(out.MakeThumbnail(big.get(), nullptr, 0, 0, nullptr, nullptr), nullptr);

    // A portrait picture in a landscape box: black bands left and right.
    std::unique_ptr<OvkEImageServerTccb> portrait = MakeImage(SmoothPicture(100, 200));
    ASSERT_TRUE(portrait);
    int32_t orientation = 1;
    OvkZRect covered;
    // With both sides given the result has the full box size and the covered rectangle tells where
    // the picture lies. 100 x 200 is scaled by 120 / 200 to 60 x 120, which leaves (160 - 60) / 2
    // = 50 columns on each side, so it spans 50 to 110.
    t = out.MakeThumbnail(portrait.get(), nullptr, 160, 120, &covered, &orientation);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(orientation, 1);
    EXPECT_EQ(t->GetRect(), OvkZRect(0, 0, 160, 120));
    EXPECT_EQ(covered, OvkZRect(50, 0, 110, 120));
    const std::vector<uint8_t> px = ovke_image_output_test::BufferPixels(t);
    for (int32_t y : {0, 60, 119})
        for (int32_t x : {0, 20, 49, 110, 159}) {
            const uint8_t* p = &px[(static_cast<size_t>(y) * 160 + x) * 4];
            // The OR is 0 only when all three colour bytes are 0. The bands are black but opaque,
            // hence the separate check of the fourth byte.
            EXPECT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
            EXPECT_EQ(p[3], 255);
        }
    const uint8_t* mid = &px[(static_cast<size_t>(60) * 160 + 80) * 4];
    EXPECT_GT(mid[0] + mid[1] + mid[2], 100);
    OvkEFreeBuffer(t);
    // -1 turns it a quarter to fill the box better; the box turns with it.
    orientation = -1;
    t = out.MakeThumbnail(portrait.get(), nullptr, 160, 120, nullptr, &orientation);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(orientation, 6);
    EXPECT_EQ(t->GetRect(), OvkZRect(0, 0, 160, 120));
    OvkEFreeBuffer(t);
    // 16-bit pictures are narrowed first.
    Picture wide;
    wide.rect = OvkZRect(0, 0, 40, 20);
    // Eight bytes per pixel are four 16-bit samples; the result must have 4 bytes per pixel.
    wide.pixelSize = 8;
    wide.bytes.assign(40 * 20 * 8, 0x80);
    std::unique_ptr<OvkEImageServerTccb> deep = MakeImage(wide);
    ASSERT_TRUE(deep);
    t = out.MakeThumbnail(deep.get(), nullptr, 20, 0, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetPixelSize(), 4);
    EXPECT_EQ(t->GetRect(), OvkZRect(0, 0, 20, 10));
    OvkEFreeBuffer(t);
}

TEST(OvkEImageOutputTiff, Kind49WidensEverySampleAndModeThreeKeepsTwoDirectories)
{
    using namespace ovke_image_output_test;
    corvane_test::TempFolder folder;
    // Odd sides, so that a row length wrongly rounded to an even number would shift the pixels and
    // show in the comparison.
    const Picture p = SmoothPicture(33, 17);
    std::unique_ptr<OvkEImageServerTccb> image = MakeImage(p);
    ASSERT_TRUE(image);
    // Metadata with four image directories.
    OvkZTiffExif metadata;
    // More directories than mode 3 keeps, so that the count of 2 below proves the others were
    // dropped.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(metadata.InsertIfd(OvkZTiffExifIFD(), -1), kOvkOk);
    ASSERT_EQ(metadata.SetMake("Maker", 0), kOvkOk);
    ASSERT_EQ(image->SetMetadata(&metadata), kOvkOk);

    OvkEImageOutputTiff out;
    // Image, kind and Exif mode are set before Open, which checks them. Close must come before the
    // tools run, since they read the finished file from disk.
    ASSERT_EQ(out.SetImage(image.get()), kOvkOk);
    ASSERT_EQ(out.SetPixelKind(49), kOvkOk);
    ASSERT_EQ(out.SetExifMode(3), kOvkOk);
    ASSERT_EQ(out.Open(folder.File("w.tif").c_str()), kOvkOk);
    ASSERT_EQ(out.Write(nullptr, nullptr), kOvkOk);
    ASSERT_EQ(out.Close(), kOvkOk);

    std::string listing;
    // The [0] restricts convert to the first directory, so w.raw holds one picture even though the
    // file has two directories.
    ASSERT_EQ(RunIn(folder,
                    "tiffinfo w.tif > info.txt 2>&1; convert 'w.tif[0]' -depth 16 rgb:w.raw && "
                    "tiffdump w.tif | grep -c '^Directory' > dirs.txt; cat info.txt",
                    &listing),
              0)
        << listing;
    EXPECT_NE(listing.find("Bits/Sample: 16"), std::string::npos) << listing;
    EXPECT_NE(listing.find("RGB color"), std::string::npos) << listing;
    EXPECT_EQ(atoi(ReadText(folder.File("dirs.txt")).c_str()), 2);
    const std::vector<uint8_t> raw = FileBytes(folder.File("w.raw"));
    // Three samples of two bytes for each pixel: 33 * 17 * 6 = 3366. This also guards the indexing
    // in the loop below.
    ASSERT_EQ(raw.size(), 33u * 17 * 6);
    for (size_t i = 0; i < 33u * 17; ++i)
        for (int k = 0; k < 3; ++k) {
            // ImageMagick writes 16-bit raw samples big-endian.
            const unsigned v = (raw[i * 6 + k * 2] << 8) | raw[i * 6 + k * 2 + 1];
            // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 200
            // becomes 51400, or 0xC8C8. The source stores blue, green, red and the raw file red,
            // green, blue, hence 2 - k.
            ASSERT_EQ(v, p.bytes[i * 4 + (2 - k)] * 257u) << i;
        }
}

TEST(OvkEImageOutputJpeg, SamplingCodesFollowTheExifMode)
{
    using namespace ovke_image_output_test;
    corvane_test::TempFolder folder;
    std::unique_ptr<OvkEImageServerTccb> image = MakeImage(SmoothPicture(48, 32));
    ASSERT_TRUE(image);
    // The same picture and kind are written in both modes, into separate files, so the differences
    // in segments come from the Exif mode and the thumbnail setting that goes with it.
    for (int mode : {0, 3}) {
        SCOPED_TRACE(mode);
        const std::string name = "s" + std::to_string(mode) + ".jpg";
        OvkEImageOutputJpeg out;
        ASSERT_EQ(out.SetImage(image.get()), kOvkOk);
        ASSERT_EQ(out.SetPixelKind(29), kOvkOk);
        ASSERT_EQ(out.SetExifMode(mode), kOvkOk);
        // A thumbnail is asked for only together with Exif; mode 0 passes 0 and writes none.
        ASSERT_EQ(out.SetThumbnail(mode == 3 ? 2 : 0, 160, 120), kOvkOk);
        ASSERT_EQ(out.Open(folder.File(name).c_str()), kOvkOk);
        ASSERT_EQ(out.Write(nullptr, nullptr), kOvkOk);
        ASSERT_EQ(out.Close(), kOvkOk);
        const std::vector<uint8_t> bytes = FileBytes(folder.File(name));
        // Code 1 is JFIF 4:2:2, code 4 the Exif layout.
        EXPECT_EQ(HasSegment(bytes, 0xE0, "JFIF"), mode == 0);
        // Comparing with the condition also checks absence: mode 0 must have no Exif segment and
        // mode 3 no JFIF segment.
        EXPECT_EQ(HasSegment(bytes, 0xE1, "Exif"), mode == 3);
        std::string out_text;
        // djpeg decodes the whole file first and its failure stops the chain, so a damaged picture
        // gives a non-zero result before identify is asked.
        ASSERT_EQ(RunIn(folder,
                        "djpeg -pnm " + name + " > /dev/null && identify -format '%[jpeg:sampling-factor]' " + name,
                        &out_text),
                  0)
            << out_text;
        // 2x1 for the first component and 1x1 for the others halve the colour horizontally only,
        // and both modes must give this layout.
        EXPECT_NE(out_text.find("2x1,1x1,1x1"), std::string::npos) << out_text;
    }
}
