// IFD1 thumbnails and the metadata built for pictures being written: the
// tags each builder sets and removes, real JPEG and TIFF files made with
// them and judged by exiftool, ImageMagick and libtiff's tools.
#include "OvkZTiffExif.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>

#include "ExifWriteTestSupport.h"
#include "MetadataTestSupport.h"
#include "OvkZJpegAppSegments.h"
#include "OvkZStorage.h"
#include "TestSupport.h"

namespace {
namespace ovkz_tiff_exif_thumbnail_test {

using exif_write_test::Block;
using exif_write_test::Bytes;
using metadata_test::ReadFromBytes;
using metadata_test::TiffBytes;

// The copy is skipped for an empty vector, whose data() may be null; memcpy does not accept a null
// pointer even for a length of zero.
OvkZTypedBuffer<uint8_t> Buffer(const Bytes& b)
{
    OvkZTypedBuffer<uint8_t> out(static_cast<int>(b.size()), 1);
    if (!b.empty())
        memcpy(out.GetData(), b.data(), b.size());
    return out;
}

// Bytes rise by 7 modulo 256, for example 5, 12, 19 for seed 5. As 7 is odd, 256 bytes in a row
// are all different, so a shifted or lost byte shows up in a comparison. Different seeds keep the
// pixels and the thumbnail of one file apart.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// A container with IFD0 only (Make and Orientation).
std::unique_ptr<OvkZTiffExif> OneDirectory(bool big)
{
    // The TIFF header takes 8 bytes, so the directory follows it at offset 8.
    TiffBytes t(big);
    t.Header(8);
    t.Ifd({t.Ascii(271, "Maker"), t.Short(274, {1})});
    std::unique_ptr<OvkZTiffExif> exif(new OvkZTiffExif());
    // A read failure is returned as null, since ASSERT cannot be used in a function that returns a
    // value. The callers assert on the pointer.
    if (ReadFromBytes(exif.get(), t.Bytes()) != kOvkOk)
        return nullptr;
    return exif;
}

// Family 0 reads from the IFDs and 1 from the Exif directories; another family leaves r at -1. A
// failed read gives -12345, which matches none of the expected values, so the caller's EXPECT
// reports it.
int Integer(const OvkZTiffExif& exif, int family, int d, uint16_t number)
{
    int v = -12345;
    OvkZResult r = -1;
    if (family == 0)
        r = exif.GetTagInteger(&v, d, number);
    if (family == 1)
        r = exif.GetExifTagInteger(&v, d, number);
    return r == kOvkOk ? v : -12345;
}

// Here a family other than 0 means the Exif directories, unlike in Integer. A failed read gives
// -12345 as well.
double Real(const OvkZTiffExif& exif, int family, int d, uint16_t number)
{
    double v = -1;
    OvkZResult r = family == 0 ? exif.GetTagReal(&v, d, number) : exif.GetExifTagReal(&v, d, number);
    return r == kOvkOk ? v : -12345.0;
}

TEST(OvkZTiffExifThumbnail, JpegThumbnailCreatesIfd1)
{
    for (bool big : {false, true}) {
        auto exif = OneDirectory(big);
        ASSERT_TRUE(exif);
        OvkZTypedBuffer<uint8_t> bytes = Buffer(Pattern(1234, 5));
        // The horizontal and vertical resolutions differ so that a swap of the two would show in
        // tags 282 and 283 below.
        ASSERT_EQ(exif->SetJpegThumbnail(&bytes, 96, 120), kOvkOk);
        ASSERT_EQ(exif->GetIfdCount(), 2);
        EXPECT_TRUE(exif->HasJpegThumbnail());
        // Compression 6 is the TIFF code for JPEG data in the old style, and 2 in tag 296 below
        // gives the resolutions in inches.
        EXPECT_EQ(Integer(*exif, 0, 1, 259), 6);
        EXPECT_EQ(Real(*exif, 0, 1, 282), 96.0);
        EXPECT_EQ(Real(*exif, 0, 1, 283), 120.0);
        EXPECT_EQ(Integer(*exif, 0, 1, 296), 2);
        EXPECT_EQ(exif->GetJpegInterchangeFormatLength(1), 1234);
        // Through a written block the same bytes come back.
        OvkZTiffExif back;
        (void)back.SetReadThumbnail(1);
        ASSERT_EQ(ReadFromBytes(&back, Block(exif.get())), kOvkOk);
        OvkZTypedBuffer<uint8_t> got;
        ASSERT_EQ(back.GetThumbnail(&got), kOvkOk);
        EXPECT_TRUE(Bytes(got.GetData(), got.GetData() + got.GetCount()) == Pattern(1234, 5));
        // No bytes: the thumbnail goes, IFD1 stays.
        ASSERT_EQ(exif->SetJpegThumbnail(nullptr, 72, 72), kOvkOk);
        EXPECT_FALSE(exif->HasThumbnail());
        EXPECT_EQ(exif->GetIfdCount(), 2);
    }
    // With no IFD0 both setters refuse with -1, since the thumbnail belongs in the second
    // directory and there is no first one.
    OvkZTiffExif empty;
    OvkZTypedBuffer<uint8_t> bytes = Buffer(Pattern(10, 1));
    EXPECT_EQ(empty.SetJpegThumbnail(&bytes, 72, 72), -1);
    EXPECT_EQ(empty.SetRgbThumbnail(&bytes, 1, 1, 72, 72), -1);
}

TEST(OvkZTiffExifThumbnail, RgbThumbnailMustBeTheRows)
{
    struct Case {
        int w, h, bytes;
        OvkZResult result;
    };
    // The byte count has to be exactly width * height * 3 with both sizes above zero: 5 x 4 needs
    // 60, so 59 and 61 fail, and 7 x 3 needs 63, so 60 fails. The rows with a zero or negative
    // size pass a buffer that is not empty, so the size alone has to cause the refusal.
    const Case cases[] = {{5, 4, 60, 0},  {5, 4, 59, -1},  {5, 4, 61, -1}, {1, 1, 3, 0},  {0, 4, 12, -1},
                          {5, 0, 15, -1}, {-5, 4, 60, -1}, {3, 7, 63, 0},  {7, 3, 60, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.bytes);
        auto exif = OneDirectory(false);
        ASSERT_TRUE(exif);
        OvkZTypedBuffer<uint8_t> bytes = Buffer(Pattern(static_cast<size_t>(c.bytes), 3));
        ASSERT_EQ(exif->SetRgbThumbnail(&bytes, c.w, c.h, -1, -1), c.result);
        if (c.result != kOvkOk) {
            // A refused thumbnail must leave the container as it was, without an IFD1 added on the
            // way.
            EXPECT_EQ(exif->GetIfdCount(), 1);
            EXPECT_FALSE(exif->HasThumbnail());
            continue;
        }
        EXPECT_TRUE(exif->HasRgbThumbnail());
        EXPECT_EQ(exif->GetImageWidth(1), c.w);
        // One row per strip makes as many strips as rows: 5 x 4 gives four strips of 15 bytes. The
        // last count is the one checked below, after the number of strips is known to be right.
        EXPECT_EQ(exif->GetRowsPerStrip(1), 1);
        EXPECT_EQ(Real(*exif, 0, 1, 282), 72.0);  // no resolution given and none there
        OvkZTypedBuffer<uint32_t> counts;
        ASSERT_EQ(exif->GetStripByteCounts(&counts, 1), kOvkOk);
        ASSERT_EQ(counts.GetCount(), c.h);
        EXPECT_EQ(counts[c.h - 1], static_cast<uint32_t>(c.w * 3));
        OvkZTiffExif back;
        (void)back.SetReadThumbnail(1);
        ASSERT_EQ(ReadFromBytes(&back, Block(exif.get())), kOvkOk);
        OvkZTypedBuffer<uint8_t> got;
        int w = 0, h = 0;
        ASSERT_EQ(back.GetRgbThumbnail(&got, &w, &h), kOvkOk);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_TRUE(Bytes(got.GetData(), got.GetData() + got.GetCount()) == Pattern(static_cast<size_t>(c.bytes), 3));
    }
    // Resolutions given replace those of IFD1; negative ones keep them.
    auto exif = OneDirectory(true);
    OvkZTypedBuffer<uint8_t> bytes = Buffer(Pattern(12, 3));
    ASSERT_EQ(exif->SetRgbThumbnail(&bytes, 2, 2, 300, 200), kOvkOk);
    // One negative value keeps both old resolutions: the 5 passed for the vertical one is not
    // used, and 300 and 200 remain.
    ASSERT_EQ(exif->SetRgbThumbnail(&bytes, 2, 2, -1, 5), kOvkOk);
    EXPECT_EQ(Real(*exif, 0, 1, 282), 300.0);
    EXPECT_EQ(Real(*exif, 0, 1, 283), 200.0);
}

TEST(OvkZTiffExifThumbnail, BuildStandardIfdsTags)
{
    struct Case {
        uint8_t adobe;
        int version;
        int colorSpace;
        bool gamma;
        const char* interop;
    };
    // Without the Adobe flag the colour space is 1 and the interoperability index R98. With it the
    // colour space is 0xFFFF, and the gamma tag and R03 appear for version 0x221 but not for
    // 0x220.
    const Case cases[] = {{0, 0x220, 1, false, "R98"},
                          {1, 0x220, 0xFFFF, false, ""},
                          {1, 0x221, 0xFFFF, true, "R03"},
                          {0, 0x230, 1, false, "R98"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "adobe " << static_cast<int>(c.adobe) << " version " << c.version);
        TiffBytes t(true);
        t.Header(8);
        // Receives the place of each entry's value in the bytes, by tag number, so that a value
        // can be filled in later.
        std::map<uint16_t, uint32_t> fields;
        // The Exif pointer 34665 is written as 0 for now, because the offset of the Exif directory
        // is not known until that directory has been laid down after this one.
        t.Ifd({t.Short(256, {4000}), t.Short(257, {3000}), t.Short(259, {1}), t.Ascii(271, "Source maker"),
               t.Short(273, {8}), t.Long(34665, {0}), t.Bytes(34675, 7, {1, 2, 3, 4, 5, 6})},
              0, &fields);
        // Writes the Exif directory and puts its offset into the pointer left at 0 above. The
        // directory carries a CFA pattern (41730) and a gamma (42240) so that their removal can be
        // seen, and an exposure time that must survive.
        t.Put32At(fields[34665], t.Ifd({t.Bytes(41730, 7, {2, 0, 2, 0, 0, 1, 1, 2}), t.Rational(42240, {1, 1}),
                                        t.Rational(33434, {1, 30})}));
        OvkZTiffExif source;
        ASSERT_EQ(ReadFromBytes(&source, t.Bytes()), kOvkOk);
        // The builder returns a new container that the caller owns. The width of -1 means not
        // given, while the height of 480 is.
        std::unique_ptr<OvkZTiffExif> out(
            source.BuildStandardIfds(-1, 480, 150, 150, 0, 0, nullptr, 1, 1, c.adobe, 2, c.version));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->IsTiffStream(), 0);
        EXPECT_EQ(out->GetMagic(), 42);
        // These tags describe how the source stored its pixels, or hold its ICC profile, and would
        // be untrue of the new picture.
        for (uint16_t gone : {256, 257, 259, 273, 34675})
            EXPECT_EQ(out->FindTag(nullptr, 0, gone, nullptr), -1) << gone;
        OvkZString make;
        ASSERT_EQ(out->GetMake(&make, 0), kOvkOk);
        EXPECT_STREQ(make, "Source maker");  // kept
        // The same string variable is used again, now for the model, which the source does not
        // have.
        ASSERT_EQ(out->GetModel(&make, 0), kOvkOk);
        EXPECT_STREQ(make, " ");  // added
        EXPECT_EQ(out->GetOrientation(0), 1);
        EXPECT_EQ(Integer(*out, 0, 0, 531), 2);
        EXPECT_EQ(out->GetXResolution(0), 150.0);
        EXPECT_EQ(out->GetPixelXDimension(), 4000);  // negative width: IFD0's
        EXPECT_EQ(out->GetPixelYDimension(), 480);
        EXPECT_EQ(out->GetColorSpace(), c.colorSpace);
        // The source has a gamma of its own, so -1 here proves that the builder removes it and
        // does not just refrain from adding one.
        EXPECT_EQ(out->FindExifTag(nullptr, 0, 42240, nullptr), c.gamma ? 0 : -1);
        EXPECT_EQ(out->FindExifTag(nullptr, 0, 41730, nullptr), -1);
        EXPECT_STREQ(out->GetInteropIndex(), c.interop);
        EXPECT_EQ(out->GetInteropIfdCount(), c.interop[0] ? 1 : 0);
        // The source has no date. The 19 characters are the length of "YYYY:MM:DD HH:MM:SS", so
        // the builder must have supplied one.
        EXPECT_EQ(out->GetDateTimeOriginal().GetLength(), 19);
        EXPECT_EQ(out->GetExposureTime(), 1.0 / 30);
        char version[8];
        // The hexadecimal digits of the number are the version text: 0x220 becomes "0220".
        snprintf(version, sizeof version, "%04x", c.version);
        EXPECT_STREQ(out->GetExifVersion(), version);
        EXPECT_EQ(out->FindTag(nullptr, 0, 318, nullptr), c.gamma ? 0 : -1);  // white point with Adobe RGB from 0x221
        EXPECT_EQ(out->GetColorSpaceKind(), c.adobe ? -1 : 1);
        // The source is left as it was.
        EXPECT_EQ(source.GetImageWidth(0), 4000);
        EXPECT_EQ(source.GetInteropIfdCount(), 0);
        EXPECT_TRUE(source.GetIccProfile());
        // The ICC profile goes to APP2, not into the APP1 block.
        const Bytes block = Block(out.get());
        OvkZTiffExif back;
        ASSERT_EQ(ReadFromBytes(&back, block), kOvkOk);
        EXPECT_EQ(back.FindTag(nullptr, 0, 34675, nullptr), -1);
        EXPECT_FALSE(back.GetIccProfile());
    }
}

// The block of BuildStandardIfds as the APP1 segment of a real JPEG:
// exiftool shows what the container holds, and the thumbnail comes out
// byte for byte.
TEST(OvkZTiffExifThumbnail, StandardIfdsInARealJpeg)
{
    const metadata_test::Fixtures& fx = metadata_test::GetFixtures();
    ASSERT_TRUE(fx.ok) << fx.error;
    corvane_test::TempFolder tmp;
    const std::string dir = corvane_test::UnixPath(tmp.Path());
    // The -strip option removes metadata from both pictures, so the Exif values that exiftool
    // reports later come from the inserted block.
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + dir +
                                           "' && convert -size 40x30 gradient:red-blue -strip plain.jpg && "
                                           "convert -size 16x12 gradient:yellow-green -strip thumb.jpg"),
              0);
    Bytes plain, thumb;
    ASSERT_TRUE(corvane_test::ReadWholeFile(tmp.File("plain.jpg"), &plain));
    ASSERT_TRUE(corvane_test::ReadWholeFile(tmp.File("thumb.jpg"), &thumb));
    struct Case {
        const char* source;
        uint8_t adobe;
        int version;
    };
    const Case cases[] = {{"exif_ii.jpg", 0, 0x220}, {"exif_mm.jpg", 1, 0x221}, {"tiff_le.tif", 0, 0x230}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        OvkZTiffExif source;
        ASSERT_EQ(ReadFromBytes(&source, metadata_test::FixtureBytes(c.source)), kOvkOk);
        OvkZTypedBuffer<uint8_t> thumbnail = Buffer(thumb);
        std::unique_ptr<OvkZTiffExif> out(
            source.BuildStandardIfds(40, 30, 72, 72, 16, 12, &thumbnail, 1, 1, c.adobe, 1, c.version));
        ASSERT_TRUE(out);
        OvkZJpegAppSegments set;
        // The block takes the way of a real file: the container goes into the set of segments, and
        // the payload of APP1 is taken out again.
        ASSERT_EQ(set.SetExif(out.get()), kOvkOk);
        OvkZTypedBuffer<uint8_t> payload;
        ASSERT_EQ(set.GetSegment(1, &payload), kOvkOk);
        // Skips the six bytes "Exif" and two NULs in front of the TIFF header. Offsets in the
        // block count from that header.
        const Bytes block(payload.GetData() + 6, payload.GetData() + payload.GetCount());
        const std::string name = std::string("out_") + c.source + ".jpg";
        ASSERT_TRUE(corvane_test::WriteWholeFile(tmp.File(name), exif_write_test::JpegWithApp1(plain, block)));

        std::string out1;
        // djpeg decodes the whole picture first, so a broken JPEG ends the chain before exiftool
        // runs. The extracted thumbnail goes to a file, which leaves just the tag list in out1. A
        // warning would add a line to that list and fail the comparison below.
        ASSERT_EQ(corvane_test::RunHostCommand("cd '" + dir + "' && djpeg -outfile /dev/null " + name +
                                                   " && exiftool -S -n -ColorSpace -InteropIndex -ThumbnailLength "
                                                   "-ExifImageWidth -ExifImageHeight -Orientation -Warning " +
                                                   name + " && exiftool -b -ThumbnailImage " + name + " > " + name +
                                                   ".thumb",
                                               &out1),
                  0)
            << out1;
        char expected[256];
        // exiftool prints no line for a tag that is absent, so the InteropIndex line is left out
        // when the index is empty. The temporary string behind c_str() lives until the call to
        // snprintf is over.
        snprintf(
            expected, sizeof expected,
            "ColorSpace: %d\n%sThumbnailLength: %d\nExifImageWidth: %d\nExifImageHeight: %d\nOrientation: %d\n",
            out->GetColorSpace(),
            out->GetInteropIndex().IsEmpty()
                ? ""
                : (std::string("InteropIndex: ") + static_cast<const char*>(out->GetInteropIndex()) + "\n").c_str(),
            out->GetJpegInterchangeFormatLength(1), out->GetPixelXDimension(), out->GetPixelYDimension(),
            out->GetOrientation(0));
        EXPECT_EQ(out1, expected);
        // The text above was built from the container's own getters, so these checks against fixed
        // numbers and the real thumbnail size are what ties the values to the input.
        EXPECT_EQ(out->GetPixelXDimension(), 40);
        EXPECT_EQ(out->GetJpegInterchangeFormatLength(1), static_cast<int>(thumb.size()));
        Bytes extracted;
        ASSERT_TRUE(corvane_test::ReadWholeFile(tmp.File(name + ".thumb"), &extracted));
        EXPECT_TRUE(extracted == thumb) << extracted.size() << " " << thumb.size();
    }
}

TEST(OvkZTiffExifThumbnail, BuildTiffIfdsOfOneStripPerRow)
{
    auto source = OneDirectory(false);
    ASSERT_TRUE(source);
    // Levels from 0 to 255 are the full range of 8 bits and say nothing new, so the builder writes
    // no tags 280, 281 or 532 for them.
    const uint16_t zero[3] = {0, 0, 0}, full[3] = {255, 255, 255};
    std::unique_ptr<OvkZTiffExif> out(
        source->BuildTiffIfds(100, 2, 8, 3, zero, full, 300, 300, 0, 0, nullptr, 0, 0, 0, 0x220));
    ASSERT_TRUE(out);
    for (uint16_t gone : {280, 281, 532})
        EXPECT_EQ(out->FindTag(nullptr, 0, gone, nullptr), -1) << gone;
    OvkZTypedBuffer<uint32_t> offsets, counts;
    // A row of 100 pixels with 3 samples of 8 bits takes 300 bytes, and each of the two rows is a
    // strip of its own.
    ASSERT_EQ(out->GetStripByteCounts(&counts, 0), kOvkOk);
    ASSERT_EQ(out->GetStripOffsets(&offsets, 0), kOvkOk);
    ASSERT_EQ(counts.GetCount(), 2);
    EXPECT_EQ(counts[0], 300u);
    EXPECT_EQ(counts[1], 300u);
    // The returned value is where the pixel rows start, right after the block: the first strip
    // lies at p and the second at p + 300. The offsets were fetched before this call and still
    // have to agree with it.
    const int p = out->PrepareForWrite();
    EXPECT_EQ(offsets[0], static_cast<uint32_t>(p));
    EXPECT_EQ(offsets[1], static_cast<uint32_t>(p) + 300);
    EXPECT_EQ(out->IsTiffStream(), 1);
    EXPECT_EQ(out->GetOrientation(0), 1);
    // The call passed 0 for the Exif output, so no Exif directory is made; the calls below that
    // pass 1 get one.
    EXPECT_EQ(out->GetExifIfdCount(), 0);

    // No rows: no metadata.
    EXPECT_EQ(source->BuildTiffIfds(100, 0, 8, 3, nullptr, nullptr, -1, -1, 0, 0, nullptr, 0, 0, 0, 0x220), nullptr);

    // Sample levels: stored third value first; Exif output as ReferenceBlackWhite.
    const uint16_t low[3] = {1, 2, 3}, high[3] = {250, 251, 252};
    // reset frees the container of the step before. The three levels differ from one another so
    // that their order can be checked: {1, 2, 3} must come back as 3, 2, 1.
    out.reset(source->BuildTiffIfds(4, 4, 8, 3, low, high, -1, -1, 0, 0, nullptr, 0, 0, 0, 0x220));
    ASSERT_TRUE(out);
    OvkZTypedBuffer<uint16_t> levels;
    ASSERT_EQ(out->GetMinSampleValue(&levels, 0), kOvkOk);
    EXPECT_EQ(levels[0], 3);
    EXPECT_EQ(levels[2], 1);
    ASSERT_EQ(out->GetMaxSampleValue(&levels, 0), kOvkOk);
    EXPECT_EQ(levels[0], 252);
    // With Exif output the levels leave tags 280 and 281 and become pairs of black and white,
    // again with the third value first: 3 and 252, 2 and 251, 1 and 250.
    out.reset(source->BuildTiffIfds(4, 4, 16, 3, low, high, -1, -1, 0, 0, nullptr, 0, 1, 1, 0x221));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->FindTag(nullptr, 0, 280, nullptr), -1);
    OvkZTypedBuffer<uint32_t> reference;
    ASSERT_EQ(out->GetReferenceBlackWhite(&reference, 0), kOvkOk);
    // The count has to be 6 before the memcmp below, which reads 24 bytes from the buffer.
    ASSERT_EQ(reference.GetCount(), 6);
    const uint32_t expected[6] = {3, 252, 2, 251, 1, 250};
    EXPECT_EQ(memcmp(reference.GetData(), expected, sizeof expected), 0);
    EXPECT_EQ(out->GetColorSpace(), 0xFFFF);
    EXPECT_EQ(out->FindExifTag(nullptr, 0, 42240, nullptr), 0);
    EXPECT_EQ(out->GetExifVersion(), OvkZString("0221"));
    // BuildStandardIfds gives R03 for this version and colour space, but a TIFF file gets no
    // interoperability directory.
    EXPECT_EQ(out->GetInteropIfdCount(), 0);
    EXPECT_EQ(out->GetXResolution(0), 72.0);  // none given, none in the source
    // Full-scale values of 16 bits are not written.
    const uint16_t full16[3] = {65535, 65535, 65535};
    // The full scale depends on the bit depth: 65535 is the top for 16 bits, as 255 was for 8 bits
    // above.
    out.reset(source->BuildTiffIfds(4, 4, 16, 3, zero, full16, -1, -1, 0, 0, nullptr, 0, 1, 0, 0x220));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->FindTag(nullptr, 0, 532, nullptr), -1);
}

// A TIFF file made of the block and the pixel rows after it: ImageMagick
// reads the pixels and the uncompressed thumbnail, tiffinfo reads it clean.
TEST(OvkZTiffExifThumbnail, BuiltTiffIsARealTiff)
{
    const metadata_test::Fixtures& fx = metadata_test::GetFixtures();
    ASSERT_TRUE(fx.ok) << fx.error;
    corvane_test::TempFolder tmp;
    for (const char* name : {"exif_ii.jpg", "tiff_be.tif"}) {
        SCOPED_TRACE(name);
        OvkZTiffExif source;
        ASSERT_EQ(ReadFromBytes(&source, metadata_test::FixtureBytes(name)), kOvkOk);
        const int w = 7, h = 5, tw = 3, th = 2;
        // The main picture takes 7 * 5 * 3 = 105 bytes and the thumbnail 3 * 2 * 3 = 18. The odd
        // width also shows that rows follow one another without padding.
        const Bytes pixels = Pattern(static_cast<size_t>(w) * h * 3, 11),
                    thumbPixels = Pattern(static_cast<size_t>(tw) * th * 3, 99);
        OvkZTypedBuffer<uint8_t> thumbnail = Buffer(thumbPixels);
        std::unique_ptr<OvkZTiffExif> out(
            source.BuildTiffIfds(w, h, 8, 3, nullptr, nullptr, 200, 200, tw, th, &thumbnail, 0, 1, 0, 0x230));
        ASSERT_TRUE(out);
        Bytes file = Block(out.get());
        OvkZTypedBuffer<uint32_t> offsets;
        ASSERT_EQ(out->GetStripOffsets(&offsets, 0), kOvkOk);
        // The rows are appended directly behind the block, so the first strip offset has to equal
        // the block's size before they are added. Otherwise readers would take the pixels from the
        // wrong place.
        ASSERT_EQ(offsets[0], file.size());
        file.insert(file.end(), pixels.begin(), pixels.end());
        const std::string path = tmp.File(std::string("out_") + name + ".tif");
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, file));
        const std::string unix = corvane_test::UnixPath(path);
        std::string report;
        // [0] and [1] pick the first and second directory, the picture and its thumbnail, and each
        // is written as bare RGB bytes. As the other tools write to files or to /dev/null, report
        // holds the three lines of exiftool.
        ASSERT_EQ(corvane_test::RunHostCommand("tiffinfo '" + unix + "' >/dev/null && convert '" + unix +
                                                   "[0]' -depth 8 'rgb:" + unix + ".rgb' && convert '" + unix +
                                                   "[1]' -depth 8 'rgb:" + unix +
                                                   ".thumb.rgb' && exiftool -S -n "
                                                   "-ColorSpace -ImageWidth -Orientation '" +
                                                   unix + "'",
                                               &report),
                  0)
            << report;
        EXPECT_EQ(report, "ColorSpace: 1\nImageWidth: 7\nOrientation: 1\n");
        Bytes decoded, decodedThumb;
        ASSERT_TRUE(corvane_test::ReadWholeFile(path + ".rgb", &decoded));
        ASSERT_TRUE(corvane_test::ReadWholeFile(path + ".thumb.rgb", &decodedThumb));
        // Nothing is compressed on the way, so the bytes must be equal and not merely similar.
        EXPECT_TRUE(decoded == pixels);
        EXPECT_TRUE(decodedThumb == thumbPixels);
    }
}

}  // namespace ovkz_tiff_exif_thumbnail_test
}  // namespace

namespace {
namespace ovkz_tiff_exif_thumbnail_test {

// A TIFF file with a JPEG thumbnail: IFD1 describes the JPEG bytes as the
// one strip of a reduced-resolution image (size, samples, photometric and
// subsampling from the JPEG's frame), so that libtiff reads the second
// directory and exiftool validates the file without a warning.
TEST(OvkZTiffExifThumbnail, JpegThumbnailInATiffIsAnImageDirectory)
{
    const metadata_test::Fixtures& fx = metadata_test::GetFixtures();
    ASSERT_TRUE(fx.ok) << fx.error;
    corvane_test::TempFolder tmp;
    const std::string dir = corvane_test::UnixPath(tmp.Path());
    struct Case {
        const char* name;
        const char* options;
        int samples;
        int photometric;
        const char* subsampling;  // tiffinfo's "YCbCr Subsampling" line, empty for grey
    };
    // The sampling factors give one chroma sample for four pixels, for two and for one.
    // Photometric 6 is YCbCr; the grey JPEG has one sample per pixel and photometric 1, where zero
    // is black.
    const Case cases[] = {
        {"t420.jpg", "-sampling-factor 2x2", 3, 6, "2, 2"},
        {"t422.jpg", "-sampling-factor 2x1", 3, 6, "2, 1"},
        {"t444.jpg", "-sampling-factor 1x1", 3, 6, "1, 1"},
        {"tgrey.jpg", "-colorspace gray", 1, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With 2x2 sampling a JPEG is coded in blocks of 16 x 16, so 17 x 11 occupies 32 x 16.
        // IFD1 has to give the true size and not the padded one.
        ASSERT_EQ(corvane_test::RunHostCommand("cd '" + dir + "' && convert -size 17x11 gradient:yellow-green " +
                                               c.options + " -strip " + c.name),
                  0);
        Bytes thumb;
        ASSERT_TRUE(corvane_test::ReadWholeFile(tmp.File(c.name), &thumb));
        // A source of IFD0 alone, then two real files (their own GPS, IPTC
        // and profile entries give exiftool things to say about IFD0 and the
        // GPS directory, never about IFD1).
        for (const char* sourceName : {"", "exif_ii.jpg", "tiff_be.tif"}) {
            SCOPED_TRACE(sourceName);
            const bool plain = *sourceName == 0;
            std::unique_ptr<OvkZTiffExif> owned = plain ? OneDirectory(false) : std::make_unique<OvkZTiffExif>();
            ASSERT_TRUE(owned);
            OvkZTiffExif& source = *owned;
            if (!plain) {
                ASSERT_EQ(ReadFromBytes(&source, metadata_test::FixtureBytes(sourceName)), kOvkOk);
            }
            const int w = 7, h = 5;
            const Bytes pixels = Pattern(static_cast<size_t>(w) * h * 3, 5);
            OvkZTypedBuffer<uint8_t> thumbnail = Buffer(thumb);
            // The thumbnail size passed is 1 x 1, while the checks below expect 17 x 11. The size
            // therefore has to come from the JPEG's own frame header.
            std::unique_ptr<OvkZTiffExif> out(
                source.BuildTiffIfds(w, h, 8, 3, nullptr, nullptr, 72, 72, 1, 1, &thumbnail, 1, 1, 0, 0x220));
            ASSERT_TRUE(out);
            EXPECT_EQ(out->GetImageWidth(1), 17);
            EXPECT_EQ(out->GetImageLength(1), 11);
            EXPECT_EQ(out->GetCompression(1), 6);
            Bytes file = Block(out.get());
            OvkZTypedBuffer<uint32_t> offsets;
            // As in the uncompressed case, the strip offset must equal the size of the block
            // before the pixel rows are added.
            ASSERT_EQ(out->GetStripOffsets(&offsets, 0), kOvkOk);
            ASSERT_EQ(offsets[0], file.size());
            file.insert(file.end(), pixels.begin(), pixels.end());
            // The strip and the interchange format point at the same bytes,
            // which are the thumbnail.
            OvkZTiffExif back;
            back.SetReadThumbnail(1);
            ASSERT_EQ(ReadFromBytes(&back, file), kOvkOk);
            OvkZTypedBuffer<uint32_t> strip;
            ASSERT_EQ(back.GetStripOffsets(&strip, 1), kOvkOk);
            ASSERT_EQ(strip.GetCount(), 1);
            EXPECT_EQ(static_cast<int>(strip[0]), back.GetJpegInterchangeFormat(1));
            // Makes sure that the range compared next lies inside the file; iterators past its end
            // would be undefined behaviour.
            ASSERT_LE(strip[0] + thumb.size(), file.size());
            EXPECT_TRUE(Bytes(file.begin() + strip[0], file.begin() + strip[0] + thumb.size()) == thumb);

            // The thumbnail and the source both go into the name, since all source files for the
            // four thumbnails share one folder.
            const std::string name = std::string("out_") + c.name + "_" + (plain ? "plain" : sourceName) + ".tif";
            ASSERT_TRUE(corvane_test::WriteWholeFile(tmp.File(name), file));
            std::string info, tags;
            // libtiff reports its complaints on the error stream and tiffinfo may still exit with
            // 0, so that stream is merged into info and searched for the words below.
            ASSERT_EQ(corvane_test::RunHostCommand("cd '" + dir + "' && tiffinfo " + name + " 2>&1", &info), 0) << info;
            EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
            EXPECT_EQ(info.find("Error"), std::string::npos) << info;
            EXPECT_EQ(info.find("Missing"), std::string::npos) << info;
            // The main picture is 7 x 5, so this size can only come from the second directory.
            EXPECT_NE(info.find("Image Width: 17 Image Length: 11"), std::string::npos) << info;
            EXPECT_NE(info.find("Subfile Type: reduced-resolution image"), std::string::npos) << info;
            EXPECT_NE(info.find("Samples/Pixel: " + std::to_string(c.samples)), std::string::npos) << info;
            // A grey JPEG has no chroma, so there is no subsampling line to look for.
            if (*c.subsampling != 0) {
                EXPECT_NE(info.find(std::string("YCbCr Subsampling: ") + c.subsampling), std::string::npos) << info;
            }
            // -a shows all warnings and not just one of the same name. The three values are asked
            // for last, so that they end the output and whatever the validation says stands before
            // them.
            ASSERT_EQ(corvane_test::RunHostCommand("cd '" + dir + "' && exiftool -validate -warning -a -S -n " +
                                                       "-IFD1:ImageWidth -IFD1:PhotometricInterpretation " +
                                                       "-ThumbnailLength " + name + " 2>&1",
                                                   &tags),
                      0)
                << tags;
            const std::string values = "ImageWidth: 17\nPhotometricInterpretation: " + std::to_string(c.photometric) +
                                       "\nThumbnailLength: " + std::to_string(thumb.size()) + "\n";
            if (plain) {
                // The three zeros are the counts of errors, warnings and minor warnings. The bare
                // source allows the whole output to be compared.
                EXPECT_EQ(tags, "Validate: 0 0 0\n" + values);
            } else {
                // The group names of the requested tags are not printed, so "IFD1" could get into
                // the text only through a warning.
                EXPECT_EQ(tags.find("IFD1"), std::string::npos) << tags;
                // Leaving out the first letter finds the word with a capital or a small t. Its
                // first place must be the one inside ThumbnailLength; a warning about the
                // thumbnail would come earlier and move it.
                EXPECT_EQ(tags.find("humbnail"), tags.find("ThumbnailLength") + 1) << tags;
                // The subtraction below is unsigned: with a shorter output it would wrap around
                // and substr would throw.
                ASSERT_GE(tags.size(), values.size());
                EXPECT_EQ(tags.substr(tags.size() - values.size()), values);
            }
        }
    }
}

}  // namespace ovkz_tiff_exif_thumbnail_test
}  // namespace
