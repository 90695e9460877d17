// TIFF readers: files made by ImageMagick and libtiff's tools compared with
// ImageMagick's decode (1-bit in both photometric values, RGB, 16-bit in both
// byte orders, rows per strip from tiffcp), files written in code for what
// the tools will not make (no photometric tag, no RowsPerStrip, cut strip
// tables, hostile sizes), the scale factors, and the refusals (LZW, the
// maker's reduced-resolution pictures).
#include <gtest/gtest.h>

#include "../../formats/HostileFiles.h"
#include "OvkESourceReader.h"
#include "ReaderTestSupport.h"

namespace {

using namespace reader_test;
namespace ovke_tiff_ifd_reader_test {

bool ToolsThere()
{
    return corvane_test::HostToolAvailable("convert") && corvane_test::HostToolAvailable("tiffcp");
}

// Reads the file with the TIFF reader into RGB bytes; the pixel format and
// the rows' status through the outputs.
Bytes ReadTiffRgb(const std::string& path, int32_t* format = nullptr, OvkZResult* status = nullptr)
{
    OvkZObjRef ref = OpenReader<OvkETiffReader>(path, -2, status);
    if (ref.IsEmpty())
        return Bytes();
    OvkETiffReader* reader = ref.GetAs<OvkETiffReader>();
    if (format != nullptr)
        *format = reader->GetPixelFormat();
    Picture p;
    if (!ReadAll(reader, &p))
        return Bytes();
    if (reader->GetPixelFormat() == 64) {
        Bytes rgb;  // the high bytes, as ImageMagick's 8-bit decode rounds
        const uint16_t* v = reinterpret_cast<const uint16_t*>(p.bytes.data());
        for (size_t i = 0; i + 3 < p.bytes.size() / 2; i += 4) {
            for (int k : {2, 1, 0})
                rgb.push_back(static_cast<uint8_t>((v[i + k] * 255u + 32767u) / 65535u));
        }
        return rgb;
    }
    return ToRgb(p);
}

TEST(OvkETiffReader, FilesOfImageMagickAndTiffcpDecodeAsImageMagickDoes)
{
    if (!ToolsThere())
        GTEST_SKIP() << "ImageMagick or libtiff's tools are missing";
    corvane_test::TempFolder folder;
    const int w = 37, h = 11;
    ASSERT_TRUE(WritePpm(folder.File("in.ppm"), RgbPattern(w, h), w, h));
    struct Case {
        const char* name;
        const char* script;
        int32_t format;
    };
    const Case kCases[] = {
        {"rgb.tif", "convert in.ppm -compress none rgb.tif", 32},
        {"white1.tif",
         "convert in.ppm -threshold 50% -type bilevel -compress none -define tiff:photometric=min-is-white white1.tif",
         32},
        {"black1.tif",
         "convert in.ppm -threshold 50% -type bilevel -compress none -define tiff:photometric=min-is-black black1.tif",
         32},
        {"grey.tif", "convert in.ppm -colorspace gray -type grayscale -compress none grey.tif", 32},
        {"lsb16.tif", "convert in.ppm -depth 16 -endian LSB -compress none lsb16.tif", 64},
        {"msb16.tif", "convert in.ppm -depth 16 -endian MSB -compress none msb16.tif", 64},
        {"strips3.tif", "convert in.ppm -compress none big.tif && tiffcp -r 3 big.tif strips3.tif", 32},
    };
    for (const Case& c : kCases) {
        ASSERT_EQ(RunTool(folder, c.script), 0) << c.name;
        int32_t format = 0;
        const Bytes ours = ReadTiffRgb(folder.File(c.name), &format);
        const Bytes theirs = MagickRgb(folder, c.name);
        ASSERT_FALSE(ours.empty()) << c.name;
        EXPECT_EQ(format, c.format) << c.name;
        // 16-bit samples meet ImageMagick's rounding to 8 bits.
        EXPECT_LE(MaxDifference(ours, theirs), c.format == 64 ? 1 : 0) << c.name;
    }
}

TEST(OvkETiffReader, CompressedAndReducedResolutionFilesAreRefused)
{
    if (!ToolsThere())
        GTEST_SKIP() << "ImageMagick or libtiff's tools are missing";
    corvane_test::TempFolder folder;
    ASSERT_TRUE(WritePpm(folder.File("in.ppm"), RgbPattern(9, 5), 9, 5));
    ASSERT_EQ(RunTool(folder, "convert in.ppm -compress lzw lzw.tif && "
                              "convert in.ppm -compress none -interlace plane planar.tif && "
                              "convert in.ppm -compress none -type palette palette.tif"),
              0);
    OvkZResult status = 0;
    for (const char* name : {"lzw.tif", "planar.tif", "palette.tif"}) {
        EXPECT_TRUE(OpenReader<OvkETiffReader>(folder.File(name), -2, &status).IsEmpty()) << name;
        EXPECT_EQ(status, -1) << name;
    }

    TiffPlan p;
    p.pixels = Bytes(20, 7);
    p.newSubfileType = 1;
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("reduced.tif"), BuildTiff(p)));
    EXPECT_TRUE(OpenReader<OvkETalvornTiffReader>(folder.File("reduced.tif"), -2, &status).IsEmpty());
    EXPECT_EQ(status, -1);
    // The plain reader reads it, and the maker's reader a full-size picture.
    EXPECT_FALSE(OpenReader<OvkETiffReader>(folder.File("reduced.tif")).IsEmpty());
    p.newSubfileType = 0;
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("full.tif"), BuildTiff(p)));
    EXPECT_FALSE(OpenReader<OvkETalvornTiffReader>(folder.File("full.tif")).IsEmpty());
}

TEST(OvkETiffReader, OldStyleJpegStripsOutsideTheirStreamAreRefused)
{
    corvane_test::TempFolder folder;
    // Old-style JPEG strips each coded on their own after the stream's
    // header: read as one stream, the rows after the first strip would be
    // bands. The same stream kept whole in one strip reads.
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("multi.tif"), hostile_files::OjpegTiff(false)));
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("one.tif"), hostile_files::OjpegTiff(true)));
    OvkZResult status = 0;
    EXPECT_TRUE(OpenReader<OvkETiffReader>(folder.File("multi.tif"), -2, &status).IsEmpty());
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(OpenReader<OvkETalvornTiffReader>(folder.File("multi.tif"), -2, &status).IsEmpty());
    const Bytes one = ReadTiffRgb(folder.File("one.tif"));
    ASSERT_EQ(one.size(), size_t(hostile_files::kOjpegWidth) * hostile_files::kOjpegHeight * 3);
    if (!corvane_test::HostToolAvailable("tiff2rgba") || !corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "libtiff's tools or ImageMagick are missing";
    // libtiff reads both files as the same picture, the one we read from the
    // whole stream (our transform rounds a level or two apart from libjpeg's).
    ASSERT_EQ(RunTool(folder, "for f in multi one; do tiff2rgba -c none $f.tif $f.rgba.tif && "
                              "convert $f.rgba.tif -alpha off -depth 8 rgb:$f.rgb || exit 1; done"),
              0);
    Bytes multiLibtiff, oneLibtiff;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("multi.rgb"), &multiLibtiff));
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("one.rgb"), &oneLibtiff));
    EXPECT_EQ(multiLibtiff, oneLibtiff);
    ASSERT_EQ(oneLibtiff.size(), one.size());
    EXPECT_LE(MaxDifference(one, oneLibtiff), 16);
}

TEST(OvkETiffReader, LayoutsWrittenInCode)
{
    corvane_test::TempFolder folder;
    // 5 x 4 grey, values 10 * y + x.
    Bytes grey;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            grey.push_back(static_cast<uint8_t>(10 * y + x));
    struct Case {
        const char* what;
        int photometric, rowsPerStrip, stripCount;
        bool big;
        bool inverted;  // expected: 255 - v
        bool opens;
        bool rowsRead;
    };
    const Case kCases[] = {
        {"black is zero", 1, 2, -1, false, false, true, true},
        {"white is zero", 0, 2, -1, true, true, true, true},
        {"no photometric is shown inverted", -1, 2, -1, false, true, true, true},
        {"no RowsPerStrip: one strip", 1, 0, -1, false, false, true, true},
        {"strip table cut short", 1, 1, 2, false, false, true, false},
        {"no strips", 1, 2, 0, false, false, false, false},
        {"photometric 2 with one sample", 2, 2, -1, false, false, false, false},
    };
    for (const Case& c : kCases) {
        TiffPlan p;
        p.pixels = grey;
        p.photometric = c.photometric;
        p.rowsPerStrip = c.rowsPerStrip;
        p.stripCount = c.stripCount;
        p.big = c.big;
        const std::string path = folder.File("case.tif");
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, BuildTiff(p)));
        OvkZObjRef ref = OpenReader<OvkETiffReader>(path);
        ASSERT_EQ(!ref.IsEmpty(), c.opens) << c.what;
        if (ref.IsEmpty())
            continue;
        Picture out;
        ASSERT_EQ(ReadAll(ref.GetAs<OvkEImageServer>(), &out), c.rowsRead) << c.what;
        if (!c.rowsRead)
            continue;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const uint8_t v = static_cast<uint8_t>(10 * y + x);
                const uint8_t* px = out.At(x, y);
                EXPECT_EQ(px[0], c.inverted ? 255 - v : v) << c.what << " " << x << "," << y;
                EXPECT_EQ(px[1], px[0]);
                EXPECT_EQ(px[3], 255);
            }
    }
}

TEST(OvkETiffReader, RowsPerStripDefaultsToWholeStripsOfTheHeight)
{
    corvane_test::TempFolder folder;
    TiffPlan p;
    p.rowsPerStrip = 0;
    p.pixels = Bytes(20, 1);
    const std::string path = folder.File("a.tif");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, BuildTiff(p)));
    OvkZObjRef ref = OpenReader<OvkETiffReader>(path);
    ASSERT_FALSE(ref.IsEmpty());
    EXPECT_EQ(ref.GetAs<OvkETiffReader>()->GetRowsPerStrip(), 4);  // (1 + 4 - 1) / 1
}

TEST(OvkETiffReader, SixteenBitSamplesInBothByteOrders)
{
    corvane_test::TempFolder folder;
    for (bool big : {false, true}) {
        TiffPlan p;
        p.width = 3;
        p.height = 2;
        p.bits = 16;
        p.samples = 3;
        p.photometric = 2;
        p.big = big;
        for (int i = 0; i < 18; ++i) {
            const uint16_t v = static_cast<uint16_t>(0x0102 * (i + 1) + 0x8000);
            p.pixels.push_back(static_cast<uint8_t>(big ? v >> 8 : v));
            p.pixels.push_back(static_cast<uint8_t>(big ? v : v >> 8));
        }
        ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.tif"), BuildTiff(p)));
        OvkZObjRef ref = OpenReader<OvkETiffReader>(folder.File("a.tif"));
        ASSERT_FALSE(ref.IsEmpty());
        OvkELevels white;
        ref.GetAs<OvkEImageServer>()->GetWhiteLevels(&white);
        EXPECT_EQ(white, OvkELevels::All(65535));
        Picture out;
        ASSERT_TRUE(ReadAll(ref.GetAs<OvkEImageServer>(), &out));
        const uint16_t* v = reinterpret_cast<const uint16_t*>(out.bytes.data());
        for (int px = 0; px < 6; ++px)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(v[4 * px + (2 - k)], 0x0102 * (3 * px + k + 1) + 0x8000) << big;
    }
}

TEST(OvkETiffReader, ScaleFactorTwoSamplesRgbAndRefusesGreyRows)
{
    corvane_test::TempFolder folder;
    const int w = 7, h = 5;
    TiffPlan p;
    p.width = w;
    p.height = h;
    p.samples = 3;
    p.photometric = 2;
    p.pixels = RgbPattern(w, h);
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("rgb.tif"), BuildTiff(p)));
    OvkZObjRef ref(new OvkETiffReader);
    OvkETiffReader* reader = ref.GetAs<OvkETiffReader>();
    ASSERT_EQ(reader->SetScaleFactor(2), kOvkOk);
    ASSERT_EQ(reader->OpenPath(folder.File("rgb.tif").c_str(), -2), kOvkOk);
    EXPECT_EQ(reader->SetScaleFactor(1), -1);  // not while open
    Picture out;
    ASSERT_TRUE(ReadAll(reader, &out));
    EXPECT_EQ(out.rect, OvkZRect(0, 0, 3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* src = &p.pixels[(static_cast<size_t>(2 * y) * w + 2 * x) * 3];
            EXPECT_EQ(out.At(x, y)[2], src[0]);
            EXPECT_EQ(out.At(x, y)[1], src[1]);
            EXPECT_EQ(out.At(x, y)[0], src[2]);
        }
    (void)reader->ClosePath();

    TiffPlan g;
    g.pixels = Bytes(20, 9);
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("grey.tif"), BuildTiff(g)));
    OvkZObjRef greyRef(new OvkETiffReader);
    OvkETiffReader* grey = greyRef.GetAs<OvkETiffReader>();
    ASSERT_EQ(grey->SetScaleFactor(2), kOvkOk);
    ASSERT_EQ(grey->OpenPath(folder.File("grey.tif").c_str(), -2), kOvkOk);
    ASSERT_EQ(grey->BeginRows(nullptr, nullptr), kOvkOk);
    uint8_t row[16];
    EXPECT_EQ(grey->NextRow(row), -1);
    (void)grey->EndRows();
}

TEST(OvkETiffReader, RowProtocolEdges)
{
    corvane_test::TempFolder folder;
    TiffPlan p;
    p.pixels = Bytes(20, 50);
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.tif"), BuildTiff(p)));
    OvkZObjRef ref = OpenReader<OvkETiffReader>(folder.File("a.tif"));
    ASSERT_FALSE(ref.IsEmpty());
    OvkEImageServer* r = ref.GetAs<OvkEImageServer>();
    uint8_t row[5 * 4];
    // A rectangle that misses the bounds reads nothing.
    const OvkZRect away(10, 10, 20, 20);
    ASSERT_EQ(r->BeginRows(&away, nullptr), kOvkOk);
    EXPECT_EQ(r->NextRow(row), -1);
    (void)r->EndRows();
    // Past the bottom the row is cleared and -1 answered.
    const OvkZRect last(1, 3, 4, 4);
    ASSERT_EQ(r->BeginRows(&last, nullptr), kOvkOk);
    EXPECT_EQ(r->NextRow(row), kOvkOk);
    EXPECT_EQ(row[0], 50);
    memset(row, 0xAB, sizeof row);
    EXPECT_EQ(r->NextRow(row), -1);
    EXPECT_EQ(row[0], 0);
    (void)r->EndRows();
}

// Rows come from the file in runs of the rows lying one behind the other:
// strips stored last first break the runs at every strip, and pictures of
// more rows than a run holds need several runs. Every layout reads as the
// pixels written, whole and through a rectangle that cuts it.
TEST(OvkETiffReader, RowsReadInRunsMatchThePixelsInAnyStripOrder)
{
    corvane_test::TempFolder folder;
    struct Case {
        int width, height, samples, rowsPerStrip;
        bool reverse;
    };
    const Case kCases[] = {
        {37, 11, 3, 3, false},   {37, 11, 3, 3, true},   {37, 11, 1, 1, true},      {23, 9, 1, 4, false},
        {9000, 70, 3, 1, false}, {9000, 70, 3, 8, true}, {30000, 40, 1, 40, false},
    };
    for (const Case& c : kCases) {
        TiffPlan p;
        p.width = c.width;
        p.height = c.height;
        p.samples = c.samples;
        p.photometric = c.samples == 3 ? 2 : 1;
        p.rowsPerStrip = c.rowsPerStrip;
        p.reverseStrips = c.reverse;
        const Bytes rgb = RgbPattern(c.width, c.height);
        if (c.samples == 3) {
            p.pixels = rgb;
        } else {
            for (size_t i = 0; i < rgb.size(); i += 3)
                p.pixels.push_back(rgb[i + 2]);
        }
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " strips of " +
                                 std::to_string(c.rowsPerStrip) + (c.reverse ? " reversed" : "");
        ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("runs.tif"), BuildTiff(p))) << what;
        OvkZObjRef ref = OpenReader<OvkETiffReader>(folder.File("runs.tif"));
        ASSERT_FALSE(ref.IsEmpty()) << what;
        OvkEImageServer* reader = ref.GetAs<OvkEImageServer>();
        auto expected = [&](int x, int y, int k) {
            return c.samples == 3 ? p.pixels[(static_cast<size_t>(y) * c.width + x) * 3 + (2 - k)]
                                  : p.pixels[static_cast<size_t>(y) * c.width + x];
        };
        Picture whole;
        ASSERT_TRUE(ReadAll(reader, &whole)) << what;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(whole.At(x, y)[k], expected(x, y, k)) << what << " " << x << "," << y << " " << k;
        // A rectangle starting inside a strip, rows and columns cut.
        const OvkZRect part(c.width / 3, c.height / 2, c.width - 1, c.height);
        ASSERT_EQ(reader->BeginRows(&part, nullptr), kOvkOk);
        std::vector<uint8_t> row(static_cast<size_t>(part.Width()) * 4);
        for (int y = part.top; y < part.bottom; ++y) {
            ASSERT_EQ(reader->NextRow(row.data()), kOvkOk) << what << " row " << y;
            for (int x = part.left; x < part.right; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(row[static_cast<size_t>(x - part.left) * 4 + k], expected(x, y, k))
                        << what << " " << x << "," << y;
        }
        (void)reader->EndRows();
    }
}

// A strip table pointing past the pixels: the rows the file holds read (the
// bytes there, whatever they are), the first row it does not hold fails
// alone, not the rows of its run before it.
TEST(OvkETiffReader, RowsPastTheFilesEndFailOneByOne)
{
    corvane_test::TempFolder folder;
    TiffPlan p;
    p.width = 100;
    p.height = 12;  // the strip table covers 12 rows; the file holds 4 and the directory after them
    p.rowsPerStrip = 4;
    p.pixels = Bytes(400, 33);
    const Bytes file = BuildTiff(p);
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("short.tif"), file));
    OvkZObjRef ref = OpenReader<OvkETiffReader>(folder.File("short.tif"));
    ASSERT_FALSE(ref.IsEmpty());
    OvkEImageServer* reader = ref.GetAs<OvkEImageServer>();
    ASSERT_EQ(reader->BeginRows(nullptr, nullptr), kOvkOk);
    std::vector<uint8_t> row(100 * 4);
    int read = 0;
    while (read < 12 && reader->NextRow(row.data()) == kOvkOk)
        ++read;
    (void)reader->EndRows();
    // Rows of 100 bytes from offset 8; the last whole row the file holds.
    EXPECT_EQ(read, static_cast<int>((file.size() - 8) / 100));
    EXPECT_GE(read, 5);
    EXPECT_LT(read, 12);
    // A rectangle of the columns the file still holds in the first row it
    // does not hold whole reads that row.
    const int cut = read;
    const int64_t held = static_cast<int64_t>(file.size()) - 8 - cut * 100;
    ASSERT_GT(held, 0);
    const OvkZRect tail(0, cut, static_cast<int32_t>(held), cut + 1);
    ASSERT_EQ(reader->BeginRows(&tail, nullptr), kOvkOk);
    EXPECT_EQ(reader->NextRow(row.data()), kOvkOk);
    EXPECT_EQ(row[0], file[8 + static_cast<size_t>(cut) * 100]);
    (void)reader->EndRows();
}

// The SSE2 row conversions against their portable forms, byte for byte, at
// every length around the vector steps and from unaligned sources; the bytes
// behind the row stay untouched.
TEST(OvkETiffReader, VectorRowConversionsEqualThePortableOnes)
{
    std::vector<uint8_t> source(3 * 80 + 16);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
    const int kGuard = 16;
    for (int64_t n = 0; n <= 70; ++n)
        for (int from = 0; from < 3; ++from)
            for (uint8_t fourth : {uint8_t(0), uint8_t(255), uint8_t(0x5A)}) {
                std::vector<uint8_t> vector(static_cast<size_t>(n) * 4 + kGuard, 0xEE);
                std::vector<uint8_t> portable = vector;
                OvkETiffIfdReader::RgbRowToBgra(source.data() + from, vector.data(), n, fourth);
                OvkETiffIfdReader::RgbRowToBgraPortable(source.data() + from, portable.data(), n, fourth);
                ASSERT_EQ(vector, portable) << "RGB " << n << " from " << from;
                for (uint8_t flip : {uint8_t(0), uint8_t(0xFF)}) {
                    std::fill(vector.begin(), vector.end(), 0xEE);
                    std::fill(portable.begin(), portable.end(), 0xEE);
                    OvkETiffIfdReader::GreyRowToBgra(source.data() + from, vector.data(), n, flip, fourth);
                    OvkETiffIfdReader::GreyRowToBgraPortable(source.data() + from, portable.data(), n, flip, fourth);
                    ASSERT_EQ(vector, portable) << "grey " << n << " from " << from << " flip " << int(flip);
                }
            }
    // The portable forms' figures.
    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    uint8_t out[8];
    OvkETiffIfdReader::RgbRowToBgraPortable(rgb, out, 2, 9);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>({3, 2, 1, 9, 6, 5, 4, 9}));
    OvkETiffIfdReader::GreyRowToBgraPortable(rgb, out, 2, 0xFF, 7);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>({254, 254, 254, 7, 253, 253, 253, 7}));
}

TEST(OvkETiffReader, HostileDirectoryValuesAreRefused)
{
    corvane_test::TempFolder folder;
    for (int64_t width : {int64_t(0), int64_t(0x7FFFFFFF), int64_t(0x80000000), int64_t(0xFFFFFFFF), int64_t(70000)}) {
        TiffPlan p;
        p.pixels = Bytes(20, 1);
        p.widthTag = width;
        ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("a.tif"), BuildTiff(p)));
        EXPECT_TRUE(OpenReader<OvkETiffReader>(folder.File("a.tif")).IsEmpty()) << width;
    }
    // A strip offset past the end of the file: opening works, the row fails.
    TiffPlan p;
    p.pixels = Bytes(20, 1);
    Bytes file = BuildTiff(p);
    file.resize(10);  // the pixels are cut away; the directory goes too
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("cut.tif"), file));
    EXPECT_TRUE(OpenReader<OvkETiffReader>(folder.File("cut.tif")).IsEmpty());
}

}  // namespace ovke_tiff_ifd_reader_test
}  // namespace
