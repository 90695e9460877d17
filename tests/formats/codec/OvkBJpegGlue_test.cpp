// The libjpeg glue: decodes that equal djpeg's, the bitmap information,
// warnings in strict and tolerant use, short writes, the compressor's
// 24- and 32-bit rows and densities, and the transcoder's layout.
#include "OvkBJpegGlue.h"

#include "JpegGlueTestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace jpeg_glue_test;

namespace {
namespace ovkb_jpeg_glue_test {

struct HostFile {
    const char* name;
    const char* cjpeg;  // options of cjpeg over the sample picture
};

// Each row varies one thing in the stream: chroma sampling, a single component, progressive scans,
// restart markers or optimized tables. The name grey.jpg is compared below to select the 8-bit
// expectations.
const HostFile kHostFiles[] = {
    {"plain.jpg", "-quality 85"},
    {"h1v1.jpg", "-quality 92 -sample 1x1"},
    {"h2v1.jpg", "-quality 70 -sample 2x1"},
    {"grey.jpg", "-grayscale"},
    {"progressive.jpg", "-progressive"},
    {"restart.jpg", "-restart 1 -quality 60"},
    {"optimized.jpg", "-optimize -quality 40"},
};

BITMAPINFOHEADER Header(const GlueDecode& d)
{
    // The header stays all zero when the information is too short, as after a failed open, so the
    // field checks then fail instead of reading past the buffer. The copy also avoids any demand
    // on the vector's alignment.
    BITMAPINFOHEADER h = {};
    if (d.info.size() >= sizeof h)
        memcpy(&h, d.info.data(), sizeof h);
    return h;
}

}  // namespace ovkb_jpeg_glue_test
}  // namespace

TEST(OvkB_JpegDecompress, RowsEqualDjpegByteForByte)
{
    using namespace ovkb_jpeg_glue_test;
    if (!corvane_test::HostToolAvailable("cjpeg") || !corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "libjpeg's tools or ImageMagick are not installed";
    corvane_test::TempFolder folder;
    // Odd sizes put partial blocks and MCUs at the right and bottom edges.
    std::string script = "convert -size 45x29 gradient:red-blue -swirl 120 in.ppm || exit 1; ";
    // Each command ends the script when it fails, so a missing input shows up as a failed script
    // and not as a confusing decode error.
    for (const HostFile& f : kHostFiles)
        script += std::string("cjpeg ") + f.cjpeg + " in.ppm > " + f.name + " || exit 1; ";
    ASSERT_EQ(RunIn(folder, script), 0);
    for (const HostFile& f : kHostFiles) {
        const GlueDecode d = Decompress(ReadFile(folder, f.name));
        ASSERT_EQ(d.open, 0) << f.name;
        // Fatal, because the conversion to RGB below needs every row to be there.
        ASSERT_EQ(d.rowsRead, d.height) << f.name;
        const Rgb ours = ToRgb(d);
        const Rgb theirs = DjpegRgb(folder, f.name);
        // The width djpeg reports is checked against the known 45 first; otherwise a failed djpeg
        // run could be taken for a fault of the glue.
        ASSERT_EQ(theirs.width, 45) << f.name;
        EXPECT_EQ(ours.width, theirs.width) << f.name;
        EXPECT_EQ(ours.height, theirs.height) << f.name;
        // Comparing inside EXPECT_TRUE keeps a failure from printing both pixel arrays.
        EXPECT_TRUE(ours.pixels == theirs.pixels) << f.name;
        EXPECT_EQ(d.warnings, 0) << f.name;
        const BITMAPINFOHEADER h = Header(d);
        const bool grey = std::string(f.name) == "grey.jpg";
        EXPECT_EQ(h.biBitCount, grey ? 8 : 24) << f.name;
        // A negative height marks a top-down bitmap, the order in which JPEG rows are decoded.
        EXPECT_EQ(h.biHeight, -29) << f.name;
        EXPECT_EQ(h.biClrUsed, grey ? 256u : 0u) << f.name;
        // The grey form has 256 palette entries of four bytes, 1024 in all, after the 40-byte
        // header.
        EXPECT_EQ(d.info.size(), grey ? 40u + 1024u : 40u) << f.name;
        // Rows are padded to four bytes: 45 grey bytes become 48, and 45 x 3 = 135 become 136. The
        // image size is then 48 x 29 = 1392 or 136 x 29 = 3944.
        EXPECT_EQ(d.rowBytes, grey ? 48 : 136) << f.name;
        EXPECT_EQ(static_cast<int>(h.biSizeImage), d.rowBytes * 29) << f.name;
        if (grey) {  // the grey ramp palette
            // Entry 200 starts at 40 + 800, and the added 1 picks its green byte, which in a grey
            // ramp equals the index.
            EXPECT_EQ(d.info[40 + 4 * 200 + 1], 200) << f.name;
        }
    }
}

TEST(OvkB_JpegDecompress, CmykOutputKeepsFourBytes)
{
    using namespace ovkb_jpeg_glue_test;
    if (!corvane_test::HostToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    corvane_test::TempFolder folder;
    ASSERT_EQ(RunIn(folder, "convert -size 19x11 gradient:cyan-yellow -colorspace CMYK cmyk.jpg"), 0);
    const GlueDecode d = Decompress(ReadFile(folder, "cmyk.jpg"));
    ASSERT_EQ(d.open, 0);
    const BITMAPINFOHEADER h = Header(d);
    EXPECT_EQ(h.biBitCount, 32);
    // The value differs from BI_RGB, which is 0, so these 32-bit rows are not announced as plain
    // RGB.
    EXPECT_EQ(h.biCompression, 4u);
    EXPECT_EQ(d.components, 4);
    // Four bytes for each of 19 pixels make 76, already a multiple of four, so no padding follows.
    EXPECT_EQ(d.rowBytes, 76);
    EXPECT_EQ(d.rowsRead, 11);
}

TEST(OvkB_JpegDecompress, EmptyAndBrokenInputFail)
{
    // Three ways to have no header: no bytes at all, a start marker with nothing behind it, and
    // bytes that do not begin with a start marker.
    EXPECT_EQ(Decompress({}).open, -1);
    EXPECT_EQ(Decompress({0xFF, 0xD8, 0xFF}).open, -1);
    EXPECT_EQ(Decompress(std::vector<uint8_t>(5000, 0x41)).open, -1);
    // The stream is closed after a failed open as after a good one.
    MemoryStream in;
    {
        // The inner block makes the object's destruction part of the test: the counts after it
        // must show one close in total, neither none nor two. Row calls after the failed open must
        // fail without touching the null row.
        OvkB_JpegDecompress j(&in);
        EXPECT_EQ(j.Open(), -1);
        EXPECT_EQ(j.ReadRow(nullptr), nullptr);
        EXPECT_EQ(j.StartRows(), -1);
    }
    EXPECT_EQ(in.opens, 1);
    EXPECT_EQ(in.closes, 1);
    // Without a stream both Open and Close answer -1, whereas Close on an opened object answers 0.
    OvkB_JpegDecompress none(nullptr);
    EXPECT_EQ(none.Open(), -1);
    EXPECT_EQ(none.Close(), -1);
}

TEST(OvkB_JpegDecompress, TruncatedFileStrictFailsTolerantKeepsRows)
{
    int rowBytes = 0;
    const std::vector<uint8_t> rows = SampleRows(120, 200, 24, &rowBytes);
    std::vector<uint8_t> jpeg = Compress(rows, 120, 200, 24, 90);
    // The size guarantees that half of the file still contains the complete header, so that the
    // cut falls into the compressed rows.
    ASSERT_GT(jpeg.size(), 6000u);
    jpeg.resize(jpeg.size() / 2);

    const GlueDecode tolerant = Decompress(jpeg, false);
    ASSERT_EQ(tolerant.open, 0);
    // Tolerant use delivers the full 200 rows although half the data is gone; only the warning
    // count tells that the lower part was not in the file.
    EXPECT_EQ(tolerant.rowsRead, 200);
    EXPECT_GE(tolerant.warnings, 1);
    // The rows before the cut are the picture's: compare with a whole decode.
    const GlueDecode whole = Decompress(Compress(rows, 120, 200, 24, 90));
    ASSERT_EQ(whole.rowsRead, 200);
    // Only the first 40 rows are compared, 40 x 360 = 14400 bytes, since the rows after the cut
    // cannot match. The compressor gives the same file for the same input, so the whole decode may
    // start from a fresh one.
    EXPECT_TRUE(std::equal(whole.rows.begin(), whole.rows.begin() + 40 * whole.rowBytes, tolerant.rows.begin()));

    const GlueDecode strict = Decompress(jpeg, true);
    EXPECT_EQ(strict.open, 0);  // the header is whole
    // Strict use gives up during the rows, so the caller learns of the damage from the row count
    // and not from Open.
    EXPECT_LT(strict.rowsRead, 200);
}

TEST(OvkB_JpegDecompress, FinishBeforeTheLastRowDoesNothing)
{
    int rowBytes = 0;
    const std::vector<uint8_t> rows = SampleRows(16, 16, 24, &rowBytes);
    MemoryStream in(Compress(rows, 16, 16, 24, 75));
    OvkB_JpegDecompress j(&in);
    ASSERT_EQ(j.Open(), 0);
    ASSERT_EQ(j.StartRows(), 0);
    std::vector<uint8_t> row(static_cast<size_t>(j.GetRowBytes()));
    ASSERT_NE(j.ReadRow(row.data()), nullptr);
    // libjpeg treats finishing before the last scanline as an error that would end the decode.
    // FinishRows answers 0 without passing the call on, so the row count stays at 1 and reading
    // can go on.
    EXPECT_EQ(j.FinishRows(), 0);
    EXPECT_EQ(j.GetRowsRead(), 1);
    // Rows still come after it.
    EXPECT_NE(j.ReadRow(row.data()), nullptr);
    // Fourteen of the sixteen rows are still unread here, and closing must succeed all the same.
    EXPECT_EQ(j.Close(), 0);
}

TEST(OvkB_JpegCompress, DensitiesReachTheBitmapInformation)
{
    using namespace ovkb_jpeg_glue_test;
    int rowBytes = 0;
    const std::vector<uint8_t> rows = SampleRows(8, 8, 24, &rowBytes);
    struct Case {
        int x, y, unit;
        LONG pelsX, pelsY;
        int jfifUnit;
    };
    // Dots per inch are truncated: 150 x 39.37 = 5905.5 gives 5905. Dots per metre lose precision
    // in the file, since JFIF holds whole dots per centimetre: 3960 becomes 39.6, is rounded to 40
    // and comes back as 4000, while 3940 becomes 39 and comes back as 3900.
    const Case kCases[] = {
        {72, 72, 1, 2834, 2834, 1},      // 72 x 39.37007874015748 truncated
        {300, 150, 1, 11811, 5905, 1},   //
        {2835, 3937, 2, 2800, 3900, 2},  // dots per metre -> JFIF dots per centimetre, rounded
        {3960, 3940, 2, 4000, 3900, 2},  //
        {72, 72, 0, 0, 0, 0},            // no unit
    };
    for (const Case& c : kCases) {
        const std::vector<uint8_t> jpeg = Compress(rows, 8, 8, 24, 75, c.x, c.y, c.unit);
        ASSERT_GT(jpeg.size(), 20u);
        // Offset 13 follows the start marker (2 bytes), the APP0 marker (2), the length (2), the
        // JFIF name with its zero (5) and the version (2).
        EXPECT_EQ(jpeg[13], c.jfifUnit) << c.x;  // the JFIF header's unit byte
        const BITMAPINFOHEADER h = Header(Decompress(jpeg));
        EXPECT_EQ(h.biXPelsPerMeter, c.pelsX) << c.x << " unit " << c.unit;
        EXPECT_EQ(h.biYPelsPerMeter, c.pelsY) << c.y << " unit " << c.unit;
    }
}

TEST(OvkB_JpegCompress, ThirtyTwoBitRowsGiveTheSameFile)
{
    int rowBytes24 = 0, rowBytes32 = 0;
    const std::vector<uint8_t> rows24 = SampleRows(37, 23, 24, &rowBytes24);
    const std::vector<uint8_t> rows32 = SampleRows(37, 23, 32, &rowBytes32);
    // 37 x 3 = 111 is padded to 112, while 37 x 4 = 148 needs no padding, so the two inputs differ
    // in stride as well as in pixel size.
    EXPECT_EQ(rowBytes24, 112);
    EXPECT_EQ(rowBytes32, 148);
    const std::vector<uint8_t> a = Compress(rows24, 37, 23, 24, 80);
    const std::vector<uint8_t> b = Compress(rows32, 37, 23, 32, 80);
    // Two failed compressions would both be empty and compare equal, so at least one file must
    // have content.
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b);
}

TEST(OvkB_JpegCompress, SizesQualitiesAndShortWrites)
{
    MemoryStream out;
    OvkB_JpegCompress c(&out);
    ASSERT_EQ(c.Open(), 0);
    // Only 24 and 32 bits are accepted, and a width of zero is refused. None of the refusals
    // spoils the object: a valid size is taken right after them, and may be replaced by another
    // before Start.
    EXPECT_EQ(c.SetSize(10, 10, 16), -1);
    EXPECT_EQ(c.SetSize(10, 10, 8), -1);
    EXPECT_EQ(c.SetSize(0, 10, 24), -1);
    EXPECT_EQ(c.SetSize(10, 10, 24), 0);
    // Ten pixels take 30 bytes at 24 bits and are padded to 32; at 32 bits they take exactly 40.
    EXPECT_EQ(c.GetRowBytes(), 32);
    EXPECT_EQ(c.SetSize(10, 10, 32), 0);
    EXPECT_EQ(c.GetRowBytes(), 40);
    EXPECT_EQ(c.Close(), 0);

    // Quality 0 is 1, 500 is 100: compare with the files at 1 and 100.
    int rowBytes = 0;
    const std::vector<uint8_t> rows = SampleRows(24, 24, 24, &rowBytes);
    EXPECT_TRUE(Compress(rows, 24, 24, 24, 0) == Compress(rows, 24, 24, 24, 1));
    EXPECT_TRUE(Compress(rows, 24, 24, 24, 500) == Compress(rows, 24, 24, 24, 100));

    // A stream that takes fewer bytes than offered fails the operation that
    // writes: a block during the rows, or the rest at the finish.
    for (int limit : {100, 4096 + 10}) {
        MemoryStream shortOut;
        shortOut.writeLimit = limit;
        OvkB_JpegCompress s(&shortOut);
        ASSERT_EQ(s.Open(), 0);
        ASSERT_EQ(s.SetSize(200, 200, 24), 0);
        s.SetQuality(95);
        ASSERT_EQ(s.Start(), 0);
        const std::vector<uint8_t> big = SampleRows(200, 200, 24, &rowBytes);
        // The failure may surface at any row or only at the end, depending on when the buffered
        // output is written. The loop therefore stops at the first error, and Finish is tried only
        // if all the rows went through.
        int failed = 0;
        for (int y = 0; y < 200 && failed == 0; ++y)
            failed = s.WriteRow(&big[static_cast<size_t>(y) * rowBytes]);
        if (failed == 0)
            failed = s.Finish();
        EXPECT_EQ(failed, -1) << limit;
        EXPECT_EQ(s.WriteRow(big.data()), -1) << limit;  // the object is gone
        // Close still answers 0 after the failure, so cleaning up needs no special case.
        EXPECT_EQ(s.Close(), 0);
    }
}

TEST(OvkB_JpegTranscoder, CopiesWithTheSegmentAndWithoutOtherAppSegments)
{
    int rowBytes = 0;
    const std::vector<uint8_t> rows = SampleRows(33, 17, 24, &rowBytes);
    std::vector<uint8_t> source = Compress(rows, 33, 17, 24, 85, 300, 300, 1);
    ASSERT_FALSE(source.empty());
    // An Exif APP1 right after SOI.
    const std::vector<uint8_t> app1 = {0xFF, 0xE1, 0x00, 0x0C, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42};
    // Offset 2 is just behind the two-byte SOI marker.
    source.insert(source.begin() + 2, app1.begin(), app1.end());

    MemoryStream in(source), out;
    const uint8_t payload[] = {'T', 'E', 'S', 'T', 0, 1, 2, 3};
    OvkB_JpegTranscoder t(&out, &in, payload, sizeof payload);
    ASSERT_EQ(t.CopyWithApp0(), 0);
    EXPECT_EQ(in.closes, 1);
    EXPECT_EQ(out.closes, 1);

    const std::vector<Segment> s = Segments(out.data);
    // Fatal, since the first two segments are taken by index below.
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[0].marker, 0xE0);
    // Five bytes are compared, so the zero that ends the name is included. In this payload, which
    // starts after the length field, the version is at 5 and 6, the unit at 7 and the horizontal
    // density at 8 and 9, high byte first.
    EXPECT_EQ(memcmp(s[0].payload.data(), "JFIF", 5), 0);
    EXPECT_EQ(s[0].payload[5], 1);
    EXPECT_EQ(s[0].payload[6], 2);
    EXPECT_EQ(s[0].payload[7], 1);   // the source's density came along
    EXPECT_EQ(s[0].payload[9], 44);  // 300 = 0x012C
    // The given bytes follow directly behind the JFIF segment, as an APP0 segment of their own
    // with nothing added to them.
    EXPECT_EQ(s[1].marker, 0xE0);
    EXPECT_TRUE(std::vector<uint8_t>(payload, payload + sizeof payload) == s[1].payload);
    EXPECT_EQ(CountMarker(s, 0xE1), 0);

    // Same coefficients: the two decode to the same rows.
    const GlueDecode a = Decompress(source);
    const GlueDecode b = Decompress(out.data);
    EXPECT_TRUE(a.rows == b.rows);

    // A broken source: -1, both streams closed.
    MemoryStream bad(std::vector<uint8_t>(100, 0x11)), sink;
    OvkB_JpegTranscoder broken(&sink, &bad, payload, sizeof payload);
    EXPECT_EQ(broken.CopyWithApp0(), -1);
    EXPECT_EQ(bad.closes, 1);
    EXPECT_EQ(sink.closes, 1);
}
