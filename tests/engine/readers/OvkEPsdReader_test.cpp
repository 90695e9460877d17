// Photoshop reader: ImageMagick's RGB and CMYK files (no ink gives white, full
// magenta and yellow give red) and an IPTC record written by exiftool that
// reaches the metadata.
#include <gtest/gtest.h>

#include "OvkEImageSettings.h"
#include "OvkESourceReader.h"
#include "OvkZIptc.h"
#include "OvkZTiffExif.h"
#include "ReaderTestSupport.h"

namespace {

using namespace reader_test;
namespace ovke_psd_reader_test {

// Going from PPM to PSD loses nothing here, so the RGB half demands a difference of 0 rather than
// a tolerance. The CMYK half uses only pure red and pure white, colours whose expected bytes are
// exactly 0 or 255.
TEST(OvkEPsdReader, RgbAndCmykFilesOfImageMagick)
{
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is missing";
    corvane_test::TempFolder folder;
    const int w = 21, h = 9;
    const Bytes rgb = RgbPattern(w, h);
    ASSERT_TRUE(WritePpm(folder.File("in.ppm"), rgb, w, h));
    ASSERT_EQ(RunTool(folder, "convert in.ppm rgb.psd"), 0);
    OvkZObjRef ref = OpenReader<OvkEPsdReader>(folder.File("rgb.psd"));
    ASSERT_FALSE(ref.IsEmpty());
    Picture out;
    ASSERT_TRUE(ReadAll(ref.GetAs<OvkEImageServer>(), &out));
    EXPECT_EQ(out.rect, OvkZRect(0, 0, w, h));
    EXPECT_EQ(MaxDifference(ToRgb(out), rgb), 0);
    // Byte 3 is the fourth byte of the first pixel. The PPM had no such channel, so the reader has
    // to fill in 255 itself.
    EXPECT_EQ(out.bytes[3], 255);

    // Left half red, right half white, in CMYK.
    ASSERT_EQ(RunTool(folder, "convert -size 4x2 xc:red -size 4x2 xc:white +append -colorspace cmyk -depth 8 cmyk.psd"),
              0);
    ref = OpenReader<OvkEPsdReader>(folder.File("cmyk.psd"));
    ASSERT_FALSE(ref.IsEmpty());
    ASSERT_TRUE(ReadAll(ref.GetAs<OvkEImageServer>(), &out));
    // The two 4 x 2 tiles joined side by side give a picture 8 wide, with the colour changing
    // between x = 3 and x = 4. Bytes lie in blue, green, red order: x = 3 must read 0, 0, 255 and
    // x = 4 must read 255, 255, 255.
    for (int x = 0; x < 8; ++x) {
        const uint8_t* px = out.At(x, 1);
        EXPECT_EQ(px[2], 255) << x;              // red
        EXPECT_EQ(px[1], x < 4 ? 0 : 255) << x;  // green
        EXPECT_EQ(px[0], x < 4 ? 0 : 255) << x;  // blue
    }
}

TEST(OvkEPsdReader, IptcResourceReachesTheMetadata)
{
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "ImageMagick or exiftool is missing";
    corvane_test::TempFolder folder;
    // Joining the commands with && gives one exit code for both, so a failed convert can't pass
    // unnoticed.
    ASSERT_EQ(RunTool(folder, "convert -size 6x4 xc:navy -depth 8 a.psd && "
                              "exiftool -q -overwrite_original -IPTC:Keywords=corvane -IPTC:City=Tallinn a.psd"),
              0);
    OvkZObjRef ref = OpenReader<OvkEPsdReader>(folder.File("a.psd"));
    ASSERT_FALSE(ref.IsEmpty());
    OvkEImageSettings* settings = ref.GetAs<OvkEImageServer>()->GetSettings();
    // Fatal on null, since the next line calls through this pointer.
    ASSERT_NE(settings->GetMetadata(), nullptr);
    // The caller owns the record GetIptc returns, hence the unique_ptr.
    std::unique_ptr<OvkZIptcRecord> iptc(settings->GetMetadata()->GetIptc());
    EXPECT_NE(iptc, nullptr);
    EXPECT_EQ(settings->GetFormatRequest(), 25);

    // Without the resource there is no record.
    ASSERT_EQ(RunTool(folder, "convert -size 6x4 xc:navy -depth 8 b.psd"), 0);
    ref = OpenReader<OvkEPsdReader>(folder.File("b.psd"));
    ASSERT_FALSE(ref.IsEmpty());
    const OvkZTiffExif* plain = ref.GetAs<OvkEImageServer>()->GetSettings()->GetMetadata();
    // Null metadata and metadata without an IPTC record both count as "no record", so either one
    // passes.
    std::unique_ptr<OvkZIptcRecord> none(plain != nullptr ? plain->GetIptc() : nullptr);
    EXPECT_EQ(none, nullptr);
}

TEST(OvkEPsdReader, RefusesOtherFilesAndFormats)
{
    corvane_test::TempFolder folder;
    // A TIFF under a .psd name: the extension alone must not get a file accepted.
    TiffPlan p;
    p.pixels = Bytes(20, 1);
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.psd"), BuildTiff(p)));
    EXPECT_TRUE(OpenReader<OvkEPsdReader>(folder.File("a.psd")).IsEmpty());
    // Returns instead of skipping, because the TIFF check above needs no tool and has already run.
    if (!corvane_test::HostToolAvailable("convert"))
        return;
    ASSERT_EQ(RunTool(folder, "convert -size 6x4 xc:navy -depth 8 b.psd"), 0);
    // Starts at 0 so that the -1 expected below can only have been set by the failed open.
    OvkZResult status = 0;
    EXPECT_TRUE(OpenReader<OvkEPsdReader>(folder.File("b.psd"), 64, &status).IsEmpty());
    EXPECT_EQ(status, -1);
}

}  // namespace ovke_psd_reader_test
}  // namespace
