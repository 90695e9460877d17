// Files made by ImageMagick, exiftool and tiffcp, read by the container and
// compared with what exiftool reports: every tag of every directory (number,
// type, count, value position and value bytes from `exiftool -v3`), the IPTC
// data sets, the ICC profile and the IFD1 thumbnail, in both byte orders.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <sstream>

#include "ExiftoolTestSupport.h"
#include "MetadataTestSupport.h"
#include "OvkZIptc.h"
#include "OvkZTiffExif.h"
#include "TestSupport.h"

namespace metadata_test {

namespace {
namespace metadata_fixtures_test {

// The generator: one host command makes every fixture and every dump.
const char kGenerator[] = R"SH(set -e
tag() {
  exiftool -q -q -m -overwrite_original "$@" \
    -Make=TestMake "-Model=Test Model 1" -Orientation#=6 -ExposureTime=1/125 -FNumber=5.6 -ISO=200 \
    -ExposureProgram#=2 -ExposureCompensation=-0.7 -FocalLength=35 "-DateTimeOriginal=2024:05:06 07:08:09" \
    -GPSLatitude=35.6586 -GPSLatitudeRef=N -GPSLongitude=139.7454 -GPSLongitudeRef=E -GPSAltitude=42.5 \
    -IPTC:Keywords=alpha -IPTC:Keywords=beta "-IPTC:Caption-Abstract=A caption" "-ICC_Profile<=icc.bin"
}
convert -size 64x48 gradient:red-blue -depth 8 -quality 90 base.jpg
convert -size 32x24 gradient:green-yellow -depth 8 thumb.jpg
cp base.jpg exif_mm.jpg
tag "-ThumbnailImage<=thumb.jpg" -InteropIndex=R98 exif_mm.jpg
cp base.jpg exif_ii.jpg
exiftool -q -q -overwrite_original -all= exif_ii.jpg
tag -ExifByteOrder=II "-ThumbnailImage<=thumb.jpg" -InteropIndex=R98 exif_ii.jpg
convert -size 64x48 gradient:red-blue -size 20x10 gradient:green-yellow -type TrueColor -depth 8 \
  -compress none -define tiff:rows-per-strip=3 two.tif
tiffcp -B two.tif tiff_be.tif
tiffcp -L two.tif tiff_le.tif
tag tiff_be.tif
tag tiff_le.tif
convert -size 16x8 gradient:red-blue -depth 16 -compress none tiff16.tif
for f in exif_mm.jpg exif_ii.jpg tiff_be.tif tiff_le.tif tiff16.tif; do
  exiftool -v3 "$f" > "$f.v3"
  exiftool -b -ICC_Profile "$f" > "$f.icc" || true
  exiftool -b -ThumbnailImage "$f" > "$f.thumb" || true
done
for f in tiff_be.tif tiff_le.tif; do convert "$f[1]" -depth 8 "rgb:$f.p1.rgb"; done
for c in RLE None; do
  convert -size 33x17 gradient:red-blue -depth 8 -compress $c rgb_$c.psd
  convert -size 33x17 gradient:red-blue -depth 8 -colorspace CMYK -compress $c cmyk_$c.psd
done
exiftool -q -q -overwrite_original -IPTC:Keywords=psdword "-IPTC:Caption-Abstract=PSD caption" rgb_RLE.psd
exiftool -v3 rgb_RLE.psd > rgb_RLE.psd.v3
for c in RLE None; do
  convert "rgb_$c.psd[0]" -depth 8 "rgb:rgb_$c.psd.dec"
  convert "cmyk_$c.psd[0]" -depth 8 "cmyk:cmyk_$c.psd.dec"
done
echo made
)SH";

}  // namespace metadata_fixtures_test
}  // namespace

// The bytes are the same on every call, so one function supplies both the icc.bin that the
// generator embeds and the value the test later expects back from each tagged file.
std::vector<uint8_t> MakeIccProfile()
{
    // A monitor profile header (RGB data, XYZ connection space, "acsp"), an
    // empty tag table and some bytes: enough for exiftool to take it.
    std::vector<uint8_t> p(256, 0);
    // The size field has to equal the length of the whole profile, here 256. ICC numbers are
    // big-endian whatever the byte order of the file that carries them, hence true in each call.
    OvkZByteOrder::PutUInt32(&p[0], static_cast<uint32_t>(p.size()), true);
    memcpy(&p[4], "none", 4);
    OvkZByteOrder::PutUInt32(&p[8], 0x02100000u, true);
    memcpy(&p[12], "mntr", 4);
    memcpy(&p[16], "RGB ", 4);
    memcpy(&p[20], "XYZ ", 4);
    OvkZByteOrder::PutUInt16(&p[24], 2024, true);
    OvkZByteOrder::PutUInt16(&p[26], 1, true);
    OvkZByteOrder::PutUInt16(&p[28], 2, true);
    memcpy(&p[36], "acsp", 4);
    memcpy(&p[40], "MSFT", 4);
    // The illuminant in 16.16 fixed point: 63190 / 65536 = 0.9642, then 1.0 and 0.8249, the D50
    // white of the ICC connection space.
    OvkZByteOrder::PutUInt32(&p[68], 63190, true);
    OvkZByteOrder::PutUInt32(&p[72], 65536, true);
    OvkZByteOrder::PutUInt32(&p[76], 54061, true);
    // Starts after the 128-byte header and the four zero bytes of the tag count. The values vary,
    // so a shifted or shortened copy shows: byte 132 is 924 mod 256 = 156.
    for (size_t i = 132; i < p.size(); ++i)
        p[i] = static_cast<uint8_t>(i * 7);
    return p;
}

// Builds the fixtures on the first call and hands out the same object afterwards, success or
// failure. Tests reach it through SetUp, FixturePath and FixtureBytes, so whichever runs first
// pays for the generator.
const Fixtures& GetFixtures()
{
    using namespace metadata_fixtures_test;
    static corvane_test::TempFolder folder;
    static Fixtures fixtures;
    static bool made = false;
    if (made)
        return fixtures;
    // Set before the first step that can fail: a failed attempt is remembered with its error and
    // not repeated for every test.
    made = true;
    fixtures.folder = folder.Path();
    for (const char* tool : {"convert", "exiftool", "tiffcp"}) {
        if (!corvane_test::HostToolAvailable(tool)) {
            fixtures.error = std::string("missing tool: ") + tool;
            return fixtures;
        }
    }
    const std::vector<uint8_t> icc = MakeIccProfile();
    // Both files must be there before the script runs, because its tag function reads icc.bin. The
    // size less one leaves the string's terminating zero out of the script.
    if (!corvane_test::WriteWholeFile(folder.File("icc.bin"), icc) ||
        !corvane_test::WriteWholeFile(folder.File("gen.sh"), kGenerator, sizeof kGenerator - 1)) {
        fixtures.error = "cannot write the generator";
        return fixtures;
    }
    std::string output;
    const std::string dir = corvane_test::UnixPath(folder.Path());
    // The script uses bare file names, so it has to run inside the folder. Its set -e turns a
    // failing command into a non-zero status, except for the ICC and thumbnail extractions, which
    // end in "|| true" because a file may hold neither.
    const int status = corvane_test::RunHostCommand("cd '" + dir + "' && sh ./gen.sh", &output);
    if (status != 0) {
        fixtures.error = "fixture generator failed: " + output;
        return fixtures;
    }
    // These names must stay in step with the script. Each file in exifFiles has its listing,
    // profile and thumbnail beside it as name.v3, name.icc and name.thumb.
    fixtures.exifFiles = {"exif_mm.jpg", "exif_ii.jpg", "tiff_be.tif", "tiff_le.tif", "tiff16.tif"};
    fixtures.psdFiles = {"rgb_RLE.psd", "rgb_None.psd", "cmyk_RLE.psd", "cmyk_None.psd"};
    // Reached only when the tools, the written files and the script were all in order; SetUp looks
    // at this flag.
    fixtures.ok = true;
    return fixtures;
}

std::string FixturePath(const std::string& name)
{
    return GetFixtures().folder + corvane_test::TempFolder::kSeparator + name;
}

// The result of the read is not passed on, so a caller that depends on the content checks the
// bytes. An empty .icc file is a normal case: the shell creates it even when exiftool prints
// nothing.
std::vector<uint8_t> FixtureBytes(const std::string& name)
{
    std::vector<uint8_t> bytes;
    corvane_test::ReadWholeFile(FixturePath(name), &bytes);
    return bytes;
}

namespace {
namespace metadata_fixtures_test {

// Maps exiftool's directory name to ours. For "IFD1" the number in the name selects the directory
// and index is ignored; "SubIFD" does not begin with "IFD", so it gets past the first test and
// uses index. Any other name gives null.
const OvkZTiffExifIFD* OurDirectory(const OvkZTiffExif& exif, const std::string& name, int index)
{
    if (name.compare(0, 3, "IFD") == 0)
        return exif.GetIfdPointer(nullptr, atoi(name.c_str() + 3));
    if (name == "SubIFD")
        return exif.GetSubIfdPointer(nullptr, index);
    if (name == "GPS")
        return exif.GetGpsIfdPointer(nullptr, index);
    return nullptr;
}

// The Exif and interoperability families have no pointer getter: a copy.
bool CopyDirectory(const OvkZTiffExif& exif, const std::string& name, int index, OvkZTiffExifIFD* out)
{
    if (name == "ExifIFD")
        return exif.GetExifIfd(out, index) == kOvkOk;
    if (name == "InteropIFD")
        return exif.GetInteropIfd(out, index) == kOvkOk;
    const OvkZTiffExifIFD* p = OurDirectory(exif, name, index);
    if (!p)
        return false;
    *out = *p;
    return true;
}

// Keeps the comparison to directories the container can be asked for by name. Other parts of the
// listing, such as IPTC, are passed over here; IPTC has its own loop in CompareWithTool.
bool IsTiffDirectory(const std::string& name)
{
    return name.compare(0, 3, "IFD") == 0 || name == "ExifIFD" || name == "GPS" || name == "InteropIFD" ||
           name == "SubIFD";
}

// Counts what was really compared, so the caller can tell a full match from a listing in which
// nothing was found.
struct Compared {
    int directories = 0;
    int tags = 0;
    int iptc = 0;
};

// Every TIFF tag exiftool lists must be ours with the same number, type,
// count, position and bytes; every directory must have as many entries.
Compared CompareWithTool(const std::string& file, const OvkZTiffExif& exif, const ToolDump& dump)
{
    Compared compared;
    // exiftool shows the bytes as they stand in the file, so our values must be serialized in the
    // file's own order to be comparable.
    const int order = exif.GetByteOrder();
    for (const ToolDir& dir : dump.dirs) {
        if (!IsTiffDirectory(dir.name))
            continue;
        OvkZTiffExifIFD ifd;
        if (!CopyDirectory(exif, dir.name, dir.index, &ifd)) {
            ADD_FAILURE() << file << ": no directory " << dir.name << " #" << dir.index;
            continue;
        }
        EXPECT_EQ(ifd.GetTagCount(), dir.entries) << file << " " << dir.name;
        ++compared.directories;
    }
    for (const ToolTag& t : dump.tags) {
        if (!IsTiffDirectory(t.dir))
            continue;
        OvkZTiffExifIFD ifd;
        // Silent, because the loop over the directories above is where a missing one is reported.
        if (!CopyDirectory(exif, t.dir, t.dirIndex, &ifd))
            continue;
        const std::string where = file + " " + t.dir + " tag " + std::to_string(t.number);
        const OvkZTiffExifTag* tag = ifd.FindTagPointer(t.number);
        if (!tag) {
            ADD_FAILURE() << where << ": missing";
            continue;
        }
        EXPECT_EQ(tag->GetType(), FieldType(t.format)) << where << " " << t.format;
        EXPECT_EQ(tag->GetCount(), t.count) << where;
        // Our offset counts from the TIFF header, exiftool's address from the start of the file.
        // With the header at 12, an offset of 100 must be listed as 112.
        EXPECT_EQ(exif.GetTiffHeaderPosition() + tag->GetValueOffset(), t.address) << where;
        // The first call has no buffer and only asks for the size; the second fills the buffer.
        uint32_t padded = 0;
        EXPECT_TRUE(tag->SerializeValues(nullptr, &padded, order) == kOvkOk) << where;
        // The extra byte keeps the vector from being empty when a value has no bytes, so data() is
        // never null in the call below.
        std::vector<uint8_t> bytes(padded + 1);
        EXPECT_EQ(tag->SerializeValues(bytes.data(), nullptr, order), kOvkOk) << where;
        EXPECT_EQ(t.byteCount, tag->GetValueByteSize()) << where;
        // Must come before std::equal, which takes its length from the shown bytes alone and would
        // read past a shorter buffer.
        if (t.shown.size() > bytes.size()) {
            ADD_FAILURE() << where << ": exiftool shows more bytes than we hold";
            continue;
        }
        EXPECT_TRUE(std::equal(t.shown.begin(), t.shown.end(), bytes.begin())) << where;
        // A long value is cut short in the listing. Then only its beginning is compared, and the
        // full length rests on the byteCount check above.
        if (!t.snipped) {
            EXPECT_EQ(t.shown.size(), static_cast<size_t>(tag->GetValueByteSize())) << where;
        }
        ++compared.tags;
    }
    // IPTC data sets in order.
    std::unique_ptr<OvkZIptcRecord> records(exif.GetIptc());
    // Position among the IPTC entries of the listing. It ends as their total, which the check
    // after the loop uses to catch data sets that we hold and exiftool does not list.
    int k = 0;
    for (const ToolTag& t : dump.tags) {
        if (t.dir != "IPTC")
            continue;
        const OvkZIptcElem* elem = records ? records->GetElem(k) : nullptr;
        ++k;
        if (!elem) {
            ADD_FAILURE() << file << ": IPTC data set " << k << " missing";
            continue;
        }
        EXPECT_EQ(elem->GetRecord(), t.iptcRecord) << file;
        EXPECT_EQ(elem->GetDataSet(), t.number) << file;
        EXPECT_EQ(static_cast<uint32_t>(elem->GetLength()), t.byteCount) << file;
        EXPECT_TRUE(std::equal(t.shown.begin(), t.shown.end(), elem->GetData())) << file;
        ++compared.iptc;
    }
    if (records) {
        EXPECT_EQ(records->GetNumContainers(), k) << file;
    }
    return compared;
}

// A skip in SetUp keeps the test body from running, so a host without the tools reports skipped
// tests with the reason instead of failures.
class ToolFixtures : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Fixtures& f = GetFixtures();
        if (!f.ok)
            GTEST_SKIP() << f.error;
    }
};

TEST_F(ToolFixtures, EveryTagIptcIccAndThumbnailMatchExiftool)
{
    for (const std::string& name : GetFixtures().exifFiles) {
        SCOPED_TRACE(name);
        OvkZTiffExif exif;
        // Has to precede ReadFile: thumbnails are loaded during the read, and only when this flag
        // is on.
        ASSERT_EQ(exif.SetReadThumbnail(1), kOvkOk);
        const std::string path = FixturePath(name);
        ASSERT_EQ(exif.ReadFile(path.c_str()), kOvkOk);

        std::vector<uint8_t> text = FixtureBytes(name + ".v3");
        const ToolDump dump = ParseVerbose(std::string(text.begin(), text.end()));
        const Compared c = CompareWithTool(name, exif, dump);
        // Lower bounds, since a listing that parsed to nothing would otherwise pass every
        // comparison.
        EXPECT_GE(c.directories, 1);
        EXPECT_GE(c.tags, 10);
        printf("[ exiftool ] %s: %d directories, %d tags, %d IPTC data sets compared\n", name.c_str(), c.directories,
               c.tags, c.iptc);

        const bool jpeg = name.find(".jpg") != std::string::npos;
        EXPECT_EQ(exif.IsTiffStream(), jpeg ? 0 : 1);
        // 1 stands for big-endian. exif_mm.jpg gets no ExifByteOrder option in the script, so this
        // also relies on exiftool creating big-endian Exif by default.
        EXPECT_EQ(exif.GetByteOrder(), (name == "exif_mm.jpg" || name == "tiff_be.tif") ? 1 : 0);
        EXPECT_EQ(exif.GetMagic(), 42);

        const std::vector<uint8_t> icc = FixtureBytes(name + ".icc");
        const OvkZTypedBuffer<uint8_t>* ours = exif.GetIccProfile();
        // tiff16.tif is the one file that does not go through the script's tag function, so no
        // profile is put into it.
        if (icc.empty()) {
            EXPECT_EQ(ours, nullptr);
        } else {
            ASSERT_NE(ours, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(ours->GetData(), ours->GetData() + ours->GetCount()), icc);
            // Ties exiftool's extraction to the bytes that went in, so the check above does not
            // rest on two readers merely agreeing.
            EXPECT_EQ(icc, MakeIccProfile());
        }
        const std::vector<uint8_t> thumb = FixtureBytes(name + ".thumb");
        // The script embeds thumb.jpg in the two JPEG files only, which gives them their IFD1. The
        // second page of the TIFF files is covered by the next test.
        if (jpeg) {
            ASSERT_FALSE(thumb.empty());
            EXPECT_TRUE(exif.HasJpegThumbnail());
            OvkZTypedBuffer<uint8_t> bytes;
            ASSERT_EQ(exif.GetThumbnail(&bytes), kOvkOk);
            EXPECT_EQ(std::vector<uint8_t>(bytes.GetData(), bytes.GetData() + bytes.GetCount()), thumb);
            EXPECT_EQ(exif.GetIfdCount(), 2);
            EXPECT_EQ(exif.GetExifIfdCount(), 1);
            EXPECT_EQ(exif.GetInteropIfdCount(), 1);
            EXPECT_EQ(exif.GetGpsIfdCount(), 1);
        }
        EXPECT_EQ(exif.GetColorTransform()->GetMaxValue(), name == "tiff16.tif" ? 65535.0 : 255.0);
    }
}

// The second page of the TIFF files is a plain 20x10 RGB image, so IFD1 serves as an uncompressed
// thumbnail. Its strips are joined and compared with ImageMagick's raw decode, 20 * 10 * 3 = 600
// bytes.
TEST_F(ToolFixtures, UncompressedIfd1ThumbnailEqualsImageMagickDecode)
{
    for (const char* name : {"tiff_be.tif", "tiff_le.tif"}) {
        SCOPED_TRACE(name);
        OvkZTiffExif exif;
        ASSERT_EQ(exif.SetReadThumbnail(1), kOvkOk);
        ASSERT_EQ(exif.ReadFile(FixturePath(name).c_str()), kOvkOk);
        ASSERT_TRUE(exif.HasRgbThumbnail());
        OvkZTypedBuffer<uint8_t> rgb;
        int w = 0, h = 0;
        ASSERT_EQ(exif.GetRgbThumbnail(&rgb, &w, &h), kOvkOk);
        EXPECT_EQ(w, 20);
        EXPECT_EQ(h, 10);  // rows per strip 3: the last strip holds one row
        const std::vector<uint8_t> expected = FixtureBytes(std::string(name) + ".p1.rgb");
        EXPECT_EQ(std::vector<uint8_t>(rgb.GetData(), rgb.GetData() + rgb.GetCount()), expected);

        // Without the flag nothing is loaded, whatever IFD1 says.
        OvkZTiffExif plain;
        ASSERT_EQ(plain.ReadFile(FixturePath(name).c_str()), kOvkOk);
        EXPECT_EQ(plain.GetThumbnailSize(), 0);
        EXPECT_FALSE(plain.HasThumbnail());
    }
}

TEST_F(ToolFixtures, JpegSegmentsAreLocated)
{
    const std::vector<uint8_t> jpeg = FixtureBytes("exif_mm.jpg");
    OvkZTiffExif exif;
    ASSERT_EQ(ReadFromBytes(&exif, jpeg), kOvkOk);
    EXPECT_EQ(exif.GetSoiPosition(), 0);
    const int app1 = exif.GetApp1Position();
    ASSERT_GT(app1, 0);
    // Fatal, because the lines below index the file at this position.
    ASSERT_LT(app1 + 10, static_cast<int>(jpeg.size()));
    EXPECT_EQ(jpeg[app1], 0xFF);
    EXPECT_EQ(jpeg[app1 + 1], 0xE1);
    // The stored length counts its own two bytes but not the marker, hence the 2. Length bytes 01
    // 20 mean 288, and a segment of 290.
    EXPECT_EQ(exif.GetApp1Length(), ((jpeg[app1 + 2] << 8) | jpeg[app1 + 3]) + 2);
    // Two bytes of marker, two of length and the six of "Exif" with its two zeros come before the
    // TIFF header.
    EXPECT_EQ(exif.GetTiffHeaderPosition(), static_cast<uint32_t>(app1) + 10);
}

}  // namespace metadata_fixtures_test
}  // namespace

}  // namespace metadata_test
