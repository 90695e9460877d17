// The decoder against libjpeg-turbo's tools: files made by cjpeg and
// ImageMagick decode to djpeg -nosmooth's pixels within a small tolerance,
// row by row as well as into an image buffer, at full size and at one eighth;
// damaged, truncated and resynchronised streams; a mutation corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <string.h>

#include "JpegTestSupport.h"
#include "OvkBHJImageWriter.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkZDIB.h"

using namespace jpeg_test;

namespace {
namespace ovkbhjpeg_decoder_test {

// Our inverse DCT is the AAN factorisation with multipliers of 4-bit
// precision (22/16 for the square root of 2 ...), and the vector colour
// conversion rounds down; djpeg's accurate integer transform differs from it
// by a level or two, at sharp edges up to 8.
const int kMaxDifference = 10;
const double kMeanDifference = 1.5;

struct ToolCase {
    const char* name;
    const char* make;  // the command that writes <name>.jpg (the input is pic.ppm / pic.pgm)
};

const ToolCase kCases[] = {
    {"base420", "cjpeg -quality 90 -outfile base420.jpg pic.ppm"},
    {"prog", "cjpeg -quality 90 -progressive -outfile prog.jpg pic.ppm"},
    {"restart", "cjpeg -quality 90 -restart 1 -outfile restart.jpg pic.ppm"},
    {"restartB", "cjpeg -quality 75 -restart 3B -outfile restartB.jpg pic.ppm"},
    {"grey", "cjpeg -quality 90 -grayscale -outfile grey.jpg pic.ppm"},
    {"greyprog", "cjpeg -quality 90 -progressive -outfile greyprog.jpg pic.pgm"},
    {"s444", "cjpeg -quality 90 -sample 1x1 -outfile s444.jpg pic.ppm"},
    {"s422", "cjpeg -quality 90 -sample 2x1 -outfile s422.jpg pic.ppm"},
    {"s440", "cjpeg -quality 90 -sample 1x2 -outfile s440.jpg pic.ppm"},
    {"rgb", "cjpeg -quality 90 -rgb -outfile rgb.jpg pic.ppm"},
    {"lowq", "cjpeg -quality 3 -baseline -outfile lowq.jpg pic.ppm"},
    {"im", "convert pic.ppm -quality 85 -sampling-factor 2x2 im.jpg"},
    {"improg", "convert pic.ppm -quality 92 -interlace JPEG -sampling-factor 1x1 improg.jpg"},
};

const int kWidth = 77;
const int kHeight = 53;

class JpegFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new corvane_test::TempFolder();
        const std::vector<uint8_t> rgb = MakePicture(kWidth, kHeight, 3);
        const std::vector<uint8_t> grey = MakePicture(kWidth, kHeight, 1);
        ASSERT_TRUE(WritePnm(s_folder->File("pic.ppm"), kWidth, kHeight, 3, rgb));
        ASSERT_TRUE(WritePnm(s_folder->File("pic.pgm"), kWidth, kHeight, 1, grey));
        std::string script;
        for (const ToolCase& c : kCases) {
            const std::string n = c.name;
            script += std::string(c.make) + " && djpeg -nosmooth -outfile " + n + ".pnm " + n + ".jpg" +
                      " && djpeg -nosmooth -scale 1/8 -outfile " + n + "8.pnm " + n + ".jpg && ";
        }
        // Exif densities: IFD0 300 x 200 after a JFIF header of 11 x 12; an
        // Exif block without resolution tags.
        script += "exiftool -q -o exif.jpg -IFD0:XResolution=300 -IFD0:YResolution=200 -JFIF:XResolution=11 "
                  "-JFIF:YResolution=12 -Orientation#=6 base420.jpg && "
                  "exiftool -q -o exifnores.jpg -Orientation#=6 -IFD0:XResolution= -IFD0:YResolution= base420.jpg";
        std::string output;
        const int status = corvane_test::RunHostCommand(
            "cd '" + corvane_test::UnixPath(s_folder->Path()) + "' && " + script, &output);
        ASSERT_EQ(status, 0) << output;
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    static std::vector<uint8_t> Jpeg(const std::string& name)
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(corvane_test::ReadWholeFile(s_folder->File(name + ".jpg"), &bytes)) << name;
        return bytes;
    }
    static Pnm Reference(const std::string& name)
    {
        Pnm p;
        EXPECT_TRUE(ReadPnm(s_folder->File(name + ".pnm"), &p)) << name;
        return p;
    }

    static corvane_test::TempFolder* s_folder;
    Buffers m_buffers;
};

corvane_test::TempFolder* JpegFiles::s_folder = nullptr;

TEST_F(JpegFiles, DecodesLikeDjpegIntoImageBufferAndRows)
{
    for (const ToolCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> jpeg = Jpeg(c.name);
        const Pnm ref = Reference(c.name);
        ASSERT_EQ(ref.width, kWidth);
        for (int memory = 0; memory < 2; ++memory) {
            const Decoded d = DecodeToBuffer(m_buffers, jpeg, false, memory != 0);
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.written.right, kWidth);
            const Difference diff = Compare(d.rgb, kWidth, ref.rgb, ref.width, kWidth, kHeight);
            EXPECT_LE(diff.maximum, kMaxDifference);
            EXPECT_LE(diff.mean, kMeanDifference);
            // Row by row: the very same pixels, but in the last MCU column of
            // a progressive picture, whose bands reach past the picture.
            const Decoded lines = DecodeLines(jpeg, memory != 0);
            ASSERT_TRUE(lines.ok);
            const int whole = d.header.frameMarker == 0xC2 ? WholeMcuColumns(d.header) : kWidth;
            EXPECT_EQ(Compare(lines.rgb, kWidth, d.rgb, kWidth, whole, kHeight).maximum, 0);
            EXPECT_LE(Compare(lines.rgb, kWidth, d.rgb, kWidth, kWidth, kHeight, 0, whole).maximum, 3);
        }
    }
}

TEST_F(JpegFiles, TablePathAndVectorPathAgreeWithinThreeLevels)
{
    const std::vector<uint8_t> jpeg = Jpeg("base420");
    const Decoded vector = DecodeToBuffer(m_buffers, jpeg, false, false, true);
    const Decoded table = DecodeToBuffer(m_buffers, jpeg, false, false, false);
    ASSERT_TRUE(vector.ok && table.ok);
    // The vector arithmetic rounds the level and each product down, the
    // tables round their sum: blue and red come out up to two levels
    // lower, green (two products taken off) up to three higher.
    const Difference diff = Compare(vector.rgb, kWidth, table.rgb, kWidth, kWidth, kHeight);
    EXPECT_LE(diff.maximum, 3);
    EXPECT_LE(diff.mean, 0.7);
    for (size_t i = 0; i < vector.rgb.size(); ++i) {
        const int d = vector.rgb[i] - table.rgb[i];
        if (i % 3 == 1)
            ASSERT_TRUE(d >= -1 && d <= 3) << i / 3 << " green " << d;
        else
            ASSERT_TRUE(d >= -3 && d <= 1) << i / 3 << " blue or red " << d;
    }
}

// Luma of an RGB picture.
std::vector<int> Luma(const std::vector<uint8_t>& rgb)
{
    std::vector<int> y(rgb.size() / 3);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = (77 * rgb[3 * i] + 150 * rgb[3 * i + 1] + 29 * rgb[3 * i + 2]) >> 8;
    return y;
}

TEST_F(JpegFiles, OneEighthMatchesDjpegScale)
{
    for (const char* name : {"base420", "prog", "grey", "s444", "rgb"}) {
        SCOPED_TRACE(name);
        const Decoded d = DecodeToBuffer(m_buffers, Jpeg(name), true);
        ASSERT_TRUE(d.ok);
        Pnm ref;
        ASSERT_TRUE(ReadPnm(s_folder->File(std::string(name) + "8.pnm"), &ref));
        ASSERT_EQ(ref.width, d.width);
        ASSERT_EQ(ref.height, d.height);
        // Luma comes from the DC coefficient in both. djpeg computes chroma
        // of subsampled pictures from a 2 x 2 transform where this decoder
        // replicates the chroma DC, so colours agree on average only.
        const std::vector<int> a = Luma(d.rgb);
        const std::vector<int> b = Luma(ref.rgb);
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(a[i] - b[i]));
        EXPECT_LE(worst, 4);
        if (std::string(name) != "base420" && std::string(name) != "prog") {
            EXPECT_LE(Compare(d.rgb, d.width, ref.rgb, ref.width, ref.width, ref.height).maximum, 4);
        }
    }
}

TEST_F(JpegFiles, DecodeToTargetGivesNearlyTheDecodePixels)
{
    for (const char* name : {"base420", "grey", "restart"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> jpeg = Jpeg(name);
        const Decoded d = DecodeToBuffer(m_buffers, jpeg);
        for (int memory = 0; memory < 2; ++memory) {
            JpegStream stream(jpeg, memory != 0);
            OvkBHJpegReadStorage reader;
            ASSERT_TRUE(reader.Open(stream.Get()));
            OvkZTccb* b = m_buffers.Create();
            ASSERT_TRUE(reader.DecodeToTarget(8, nullptr, b, 1, false));
            // The fast decoder's transform rounds down where Decode's
            // truncates: a level or two apart.
            EXPECT_LE(Compare(ReadRgb(b, kWidth, kHeight), kWidth, d.rgb, kWidth, kWidth, kHeight).maximum, 3);
            EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, kWidth, kHeight));
            (void)m_buffers.section->DeleteTccb(b);
        }
    }
    // A progressive frame is not taken there.
    JpegStream stream(Jpeg("prog"), false);
    OvkBHJpegReadStorage reader;
    ASSERT_TRUE(reader.Open(stream.Get()));
    OvkZTccb* b = m_buffers.Create();
    EXPECT_FALSE(reader.DecodeToTarget(8, nullptr, b, 1, false));
    (void)m_buffers.section->DeleteTccb(b);
}

TEST_F(JpegFiles, HeaderRecord)
{
    struct Expect {
        const char* name;
        int marker;
        int components;
        int kind;
    };
    const Expect kExpect[] = {
        {"base420", 0xC0, 3, kOvkBHJColourYCbCr},
        {"prog", 0xC2, 3, kOvkBHJColourYCbCr},
        {"grey", 0xC0, 1, kOvkBHJColourGrey},
        {"rgb", 0xC0, 3, kOvkBHJColourRGB},
    };
    for (const Expect& e : kExpect) {
        SCOPED_TRACE(e.name);
        JpegStream stream(Jpeg(e.name), false);
        OvkBHJpegReadStorage reader;
        ASSERT_TRUE(reader.Open(stream.Get()));
        OvkBHJHeaderInfo h;
        ASSERT_TRUE(reader.ReadHeader(&h, true)) << e.name;
        EXPECT_EQ(h.frameMarker, e.marker);
        EXPECT_EQ(h.width, kWidth);
        EXPECT_EQ(h.height, kHeight);
        EXPECT_EQ(h.precision, 8);
        EXPECT_EQ(h.componentCount, e.components);
        EXPECT_EQ(h.colourKind, e.kind);
        // cjpeg's JFIF header: aspect ratio 1:1; an RGB file has no JFIF
        // header and keeps the default.
        EXPECT_EQ(h.xDensity, e.kind == kOvkBHJColourRGB ? 72 : 1);
        EXPECT_EQ(h.yDensity, e.kind == kOvkBHJColourRGB ? 72 : 1);
        EXPECT_NE(h.quantTables[0][0], 0);
    }
}

TEST_F(JpegFiles, JfifDotsPerCentimetre)
{
    std::vector<uint8_t> jpeg = Jpeg("base420");
    const size_t app0 = FindMarker(jpeg, 0xE0);
    ASSERT_NE(app0, std::string::npos);
    // Units at data offset 7, Xdensity at 8, Ydensity at 10 (data after the length).
    uint8_t* d = &jpeg[app0 + 4];
    d[7] = 2;
    d[8] = 0;
    d[9] = 118;
    d[10] = 0;
    d[11] = 50;
    JpegStream stream(jpeg, false);
    OvkBHJpegReadStorage reader;
    ASSERT_TRUE(reader.Open(stream.Get()));
    OvkBHJHeaderInfo h;
    ASSERT_TRUE(reader.ReadHeader(&h, false));
    EXPECT_EQ(h.xDensity, 300);
    EXPECT_EQ(h.yDensity, 300);
    // Units 1 take both values as stored.
    d[7] = 1;
    d[9] = 300 & 0xFF;
    d[8] = 300 >> 8;
    d[11] = 150;
    JpegStream again(jpeg, false);
    OvkBHJpegReadStorage reader2;
    ASSERT_TRUE(reader2.Open(again.Get()));
    ASSERT_TRUE(reader2.ReadHeader(&h, false));
    EXPECT_EQ(h.xDensity, 300);
    EXPECT_EQ(h.yDensity, 150);
}

TEST_F(JpegFiles, JunkBeforeStartOfImage)
{
    const std::vector<uint8_t> jpeg = Jpeg("grey");
    for (int junk : {0, 1, 1022, 1023}) {
        SCOPED_TRACE(junk);
        std::vector<uint8_t> bytes(static_cast<size_t>(junk), 0x5A);
        bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
        JpegStream stream(bytes, false);
        OvkBHJpegReadStorage reader;
        ASSERT_TRUE(reader.Open(stream.Get()));
        OvkBHJHeaderInfo h;
        EXPECT_EQ(reader.ReadHeader(&h, false), junk <= 1022);
        reader.Rewind();
        OvkZTccb* b = m_buffers.Create();
        OvkBHJTccbWriter writer(&h, b, nullptr);
        EXPECT_EQ(reader.Decode(&writer, false, false), junk <= 1022);
        (void)writer.Finish();
        (void)m_buffers.section->DeleteTccb(b);
    }
}

TEST_F(JpegFiles, FramesTheDecoderDoesNotTake)
{
    // The same file announced as extended sequential: the header is read,
    // the decode is refused.
    std::vector<uint8_t> jpeg = Jpeg("base420");
    const size_t sof = FindMarker(jpeg, 0xC0);
    ASSERT_NE(sof, std::string::npos);
    jpeg[sof + 1] = 0xC1;
    JpegStream stream(jpeg, false);
    OvkBHJpegReadStorage reader;
    ASSERT_TRUE(reader.Open(stream.Get()));
    OvkBHJHeaderInfo h;
    ASSERT_TRUE(reader.ReadHeader(&h, false));
    EXPECT_EQ(h.frameMarker, 0xC1);
    EXPECT_EQ(h.width, kWidth);
    reader.Rewind();
    OvkZTccb* b = m_buffers.Create();
    {
        OvkBHJTccbWriter writer(&h, b, nullptr);
        EXPECT_FALSE(reader.Decode(&writer, false, false));
        EXPECT_EQ(reader.GetState(), kOvkBHJStateFailed);
    }
    (void)m_buffers.section->DeleteTccb(b);
}

TEST_F(JpegFiles, ProgressiveOneEighthStopsAtTheSecondScan)
{
    // The file cut just after the second scan's header: one eighth needs the
    // first (DC) scan only, the full size fails for want of data.
    std::vector<uint8_t> jpeg = Jpeg("prog");
    const size_t second = FindMarker(jpeg, 0xDA, FindMarker(jpeg, 0xDA) + 2);
    ASSERT_NE(second, std::string::npos);
    jpeg.resize(second + 2 + (jpeg[second + 2] << 8) + jpeg[second + 3] + 4);
    const Decoded eighth = DecodeToBuffer(m_buffers, jpeg, true);
    EXPECT_TRUE(eighth.ok);
    const Decoded full = DecodeToBuffer(m_buffers, jpeg, false);
    EXPECT_FALSE(full.ok);
}

TEST_F(JpegFiles, TruncatedFileKeepsTheRowsDecodedSoFar)
{
    const std::vector<uint8_t> jpeg = Jpeg("base420");
    const Pnm ref = Reference("base420");
    const size_t sos = FindMarker(jpeg, 0xDA);
    ASSERT_NE(sos, std::string::npos);
    // Cut three quarters into the scan.
    const size_t cut = sos + (jpeg.size() - sos) * 3 / 4;
    const std::vector<uint8_t> cutJpeg(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(cut));
    const Decoded d = DecodeToBuffer(m_buffers, cutJpeg);
    EXPECT_FALSE(d.ok);
    // At least the first MCU row (16 rows) came through and equals the
    // whole file's decode.
    const Decoded whole = DecodeToBuffer(m_buffers, jpeg);
    EXPECT_EQ(Compare(d.rgb, kWidth, whole.rgb, kWidth, kWidth, 16).maximum, 0);
    // Line by line the same rows arrive before the reads fail.
    int rows = 0;
    const Decoded lines = DecodeLines(cutJpeg, false, &rows);
    EXPECT_FALSE(lines.ok);
    EXPECT_GE(rows, 16);
    EXPECT_EQ(Compare(lines.rgb, kWidth, whole.rgb, kWidth, kWidth, 16).maximum, 0);
}

TEST_F(JpegFiles, ALineReadThatMeetsTheEndOfTheDataAnswersFalse)
{
    // Files without their end of image (their last two bytes): every byte
    // of the scans is there, yet the data end before the picture does. The
    // whole-picture decode refuses them; line by line, the read that meets
    // the end answers false, and the rows before it are the whole file's.
    for (const char* name : {"base420", "s444", "grey", "restart", "prog"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> whole = Jpeg(name);
        ASSERT_GE(whole.size(), 2u);
        ASSERT_EQ(whole[whole.size() - 2], 0xFF);
        ASSERT_EQ(whole[whole.size() - 1], 0xD9);
        const std::vector<uint8_t> cut(whole.begin(), whole.end() - 2);
        EXPECT_FALSE(DecodeToBuffer(m_buffers, cut).ok);
        const Decoded all = DecodeLines(whole);
        ASSERT_TRUE(all.ok);
        for (bool memory : {false, true}) {
            int rows = 0;
            const Decoded lines = DecodeLines(cut, memory, &rows);
            EXPECT_FALSE(lines.ok);
            EXPECT_LT(rows, kHeight);
            EXPECT_EQ(Compare(lines.rgb, kWidth, all.rgb, kWidth, kWidth, rows).maximum, 0);
        }
    }
}

TEST_F(JpegFiles, DamagedScanFollowedByEndOfImage)
{
    std::vector<uint8_t> jpeg = Jpeg("base420");
    const size_t sos = FindMarker(jpeg, 0xDA);
    ASSERT_NE(sos, std::string::npos);
    // The scan cut after a few hundred bytes and the end of image put there.
    const size_t cut = sos + 200;
    jpeg.resize(cut);
    jpeg.push_back(0xFF);
    jpeg.push_back(0xD9);
    const Decoded d = DecodeToBuffer(m_buffers, jpeg);
    EXPECT_TRUE(d.ok);
    // Row by row the damaged rows come as the whole-picture decode gives
    // them, and every row is delivered.
    const Decoded lines = DecodeLines(jpeg);
    EXPECT_TRUE(lines.ok);
    EXPECT_EQ(Compare(lines.rgb, kWidth, d.rgb, kWidth, kWidth, 16).maximum, 0);
}

// The Huffman table segments (FF C4) of a stream before its scan.
std::vector<size_t> HuffmanSegments(const std::vector<uint8_t>& jpeg)
{
    std::vector<size_t> at;
    const size_t sos = FindMarker(jpeg, 0xDA);
    for (size_t i = FindMarker(jpeg, 0xC4); i < sos; i = FindMarker(jpeg, 0xC4, i + 2))
        at.push_back(i);
    return at;
}

TEST_F(JpegFiles, ScanNamingATableNeverDefined)
{
    // cjpeg's grey file: one DHT segment per table, DC 0 then AC 0.
    const std::vector<uint8_t> good = Jpeg("grey");
    const size_t sos = FindMarker(good, 0xDA);
    const std::vector<size_t> dht = HuffmanSegments(good);
    ASSERT_NE(sos, std::string::npos);
    ASSERT_EQ(dht.size(), 2u);
    ASSERT_EQ(good[dht[1] + 4], 0x10);
    ASSERT_EQ(good[sos + 6], 0x00);

    struct Case {
        const char* what;
        std::vector<uint8_t> jpeg;
    };
    std::vector<Case> cases;
    // Tables 1 named while only tables 0 exist.
    cases.push_back({"table 1 of one", good});
    cases.back().jpeg[sos + 6] = 0x11;
    // The AC table's segment taken out: no AC table defined at all.
    cases.push_back({"no AC table", good});
    {
        const size_t length = (good[dht[1] + 2] << 8) | good[dht[1] + 3];
        std::vector<uint8_t>& j = cases.back().jpeg;
        j.erase(j.begin() + static_cast<std::ptrdiff_t>(dht[1]),
                j.begin() + static_cast<std::ptrdiff_t>(dht[1] + 2 + length));
    }
    // The AC table defined as table 3: tables 0 to 2 counted, never defined.
    cases.push_back({"AC table 3 only", good});
    cases.back().jpeg[dht[1] + 4] = 0x13;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scan is passed over as damaged data; the end of image still
        // delivers the picture, and no block routine reads a missing table.
        const Decoded d = DecodeToBuffer(m_buffers, c.jpeg, false, false, true, false);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.header.width, kWidth);
        const Decoded reduced = DecodeToBuffer(m_buffers, c.jpeg, true, false, true, false);
        EXPECT_TRUE(reduced.ok);
        int rows = 0;
        (void)DecodeLines(c.jpeg, false, &rows);
        EXPECT_EQ(rows, kHeight);
    }
}

// The offsets of the restart markers of a stream's scan.
std::vector<size_t> RestartMarkers(const std::vector<uint8_t>& jpeg)
{
    std::vector<size_t> at;
    for (size_t i = FindMarker(jpeg, 0xDA); i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7)
            at.push_back(i);
    return at;
}

TEST_F(JpegFiles, RestartMarkerLostOrRepeatedResynchronises)
{
    // One interval per MCU row (16 rows of the picture each).
    const std::vector<uint8_t> jpeg = Jpeg("restart");
    const Decoded whole = DecodeToBuffer(m_buffers, jpeg);
    ASSERT_TRUE(whole.ok);
    const std::vector<size_t> markers = RestartMarkers(jpeg);
    ASSERT_GE(markers.size(), 3u);

    // RST1 deleted: interval 2's data are passed over while the marker is
    // looked for; interval 3 lands at its own place.
    std::vector<uint8_t> lost = jpeg;
    lost.erase(lost.begin() + static_cast<std::ptrdiff_t>(markers[1]),
               lost.begin() + static_cast<std::ptrdiff_t>(markers[1] + 2));
    const Decoded d = DecodeToBuffer(m_buffers, lost);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(Compare(d.rgb, kWidth, whole.rgb, kWidth, kWidth, 32).maximum, 0);
    EXPECT_EQ(Compare(d.rgb, kWidth, whole.rgb, kWidth, kWidth, kHeight, 48).maximum, 0);

    // RST0 written twice: decoding goes on at interval 1.
    std::vector<uint8_t> repeated = jpeg;
    repeated.insert(repeated.begin() + static_cast<std::ptrdiff_t>(markers[0]), jpeg[markers[0]]);
    repeated.insert(repeated.begin() + static_cast<std::ptrdiff_t>(markers[0] + 1), jpeg[markers[0] + 1]);
    const Decoded r = DecodeToBuffer(m_buffers, repeated);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(Compare(r.rgb, kWidth, whole.rgb, kWidth, kWidth, kHeight).maximum, 0);
}

TEST_F(JpegFiles, FindSegment)
{
    const std::vector<uint8_t> jpeg = Jpeg("base420");
    JpegStream stream(jpeg, false);
    OvkBHJpegReadStorage reader;
    ASSERT_TRUE(reader.Open(stream.Get()));
    OvkZTypedBuffer<uint8_t> out;
    ASSERT_TRUE(reader.FindSegment(0xE0, &out, "JFIF"));
    ASSERT_GE(out.GetCount(), 5);
    EXPECT_EQ(memcmp(out.GetData(), "JFIF", 5), 0);
    reader.Rewind();
    EXPECT_FALSE(reader.FindSegment(0xE0, &out, "JFXX"));
    reader.Rewind();
    EXPECT_FALSE(reader.FindSegment(0xE1, &out, nullptr));  // none before the scan
}

class CancelAt : public OvkBHJpegReadStorage {
public:
    bool Progress(int32_t percent) override
    {
        seen.push_back(percent);
        return percent < stopAt;
    }
    int stopAt = 1000;
    std::vector<int> seen;
};

TEST_F(JpegFiles, ProgressAndCancel)
{
    const std::vector<uint8_t> jpeg = Jpeg("restart");
    for (int stop : {1000, 0, 100}) {
        SCOPED_TRACE(stop);
        JpegStream stream(jpeg, false);
        CancelAt reader;
        reader.stopAt = stop;
        ASSERT_TRUE(reader.Open(stream.Get()));
        OvkBHJHeaderInfo h;
        ASSERT_TRUE(reader.ReadHeader(&h, false));
        reader.Rewind();
        OvkZTccb* b = m_buffers.Create();
        {
            OvkBHJTccbWriter writer(&h, b, nullptr);
            EXPECT_EQ(reader.Decode(&writer, false, false), stop == 1000);
        }
        ASSERT_FALSE(reader.seen.empty());
        EXPECT_EQ(reader.seen.front(), 0);
        if (stop == 1000) {
            EXPECT_EQ(reader.seen.back(), 100);
        }
        (void)m_buffers.section->DeleteTccb(b);
    }
}

TEST_F(JpegFiles, ReadLineEnds)
{
    const std::vector<uint8_t> jpeg = Jpeg("prog");
    JpegStream stream(jpeg, false);
    OvkBHJpegReadStorage reader;
    ASSERT_TRUE(reader.Open(stream.Get()));
    OvkBHJHeaderInfo h;
    ASSERT_TRUE(reader.ReadHeader(&h, false));
    reader.Rewind();
    OvkBHJDIBWriter writer(&h);
    std::vector<uint8_t> line(static_cast<size_t>(kWidth) * 3);
    EXPECT_FALSE(reader.ReadLine(line.data()));  // no line writer yet
    reader.lineWriter = &writer;
    for (int y = 0; y < kHeight; ++y)
        ASSERT_TRUE(reader.ReadLine(line.data())) << y;
    EXPECT_FALSE(reader.ReadLine(line.data()));
}

TEST_F(JpegFiles, ExifDensities)
{
    struct Expect {
        const char* name;
        int x, y;
    };
    for (const Expect& e :
         {Expect{"exif", 300, 200}, Expect{"exifnores", kOvkBHJMissingInteger, kOvkBHJMissingInteger}}) {
        SCOPED_TRACE(e.name);
        JpegStream stream(Jpeg(e.name), false);
        OvkBHJpegReadStorage reader;
        ASSERT_TRUE(reader.Open(stream.Get()));
        OvkBHJHeaderInfo h;
        ASSERT_TRUE(reader.ReadHeader(&h, false));
        EXPECT_EQ(h.xDensity, e.x);
        EXPECT_EQ(h.yDensity, e.y);
        // The decoder's own record has them too; the picture decodes.
        reader.Rewind();
        OvkZTccb* b = m_buffers.Create();
        {
            OvkBHJTccbWriter writer(&h, b, nullptr);
            EXPECT_TRUE(reader.Decode(&writer, false, false));
        }
        EXPECT_EQ(reader.GetFrame().xDensity, e.x);
        EXPECT_EQ(reader.GetFrame().yDensity, e.y);
        (void)m_buffers.section->DeleteTccb(b);
    }
}

// Copies of a stream with hostile values written over the fields of its
// marker segments up to the first scan's data (lengths, sizes, counts,
// factors, table numbers), as bytes, 16-bit and 32-bit big-endian values.
std::vector<std::vector<uint8_t>> HostileHeaders(const std::vector<uint8_t>& good, size_t fieldsPerSegment)
{
    std::vector<std::vector<uint8_t>> out;
    const uint32_t kBytes[] = {0, 1, 0x7F, 0x80, 0xFF};
    const uint32_t kWords[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF};
    const uint32_t kLongs[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    size_t at = 2;
    while (at + 4 <= good.size() && good[at] == 0xFF) {
        const int marker = good[at + 1];
        const size_t length = (static_cast<size_t>(good[at + 2]) << 8) | good[at + 3];
        const size_t fields = std::min(length, fieldsPerSegment);
        for (size_t f = 0; f < fields; ++f) {
            const size_t p = at + 2 + f;
            for (uint32_t v : kBytes) {
                out.push_back(good);
                out.back()[p] = static_cast<uint8_t>(v);
            }
            for (uint32_t v : kWords) {
                if (p + 2 > good.size())
                    break;
                out.push_back(good);
                out.back()[p] = static_cast<uint8_t>(v >> 8);
                out.back()[p + 1] = static_cast<uint8_t>(v);
            }
            for (uint32_t v : kLongs) {
                if (p + 4 > good.size())
                    break;
                out.push_back(good);
                for (int i = 0; i < 4; ++i)
                    out.back()[p + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
            }
        }
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    return out;
}

TEST_F(JpegFiles, MutationCorpusDecodesWithoutCrashHangOrUnboundedMemory)
{
    struct Source {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Source> sources;
    for (const char* name : {"base420", "prog", "restart", "grey", "s422", "exif"})
        sources.push_back({name, Jpeg(name)});
    {
        const LosslessCase c = {8, 4, 0, 2, 2, 255};
        std::vector<std::vector<int>> planes(2);
        for (int comp = 0; comp < 2; ++comp)
            for (int i = 0; i < 29 * 17; ++i)
                planes[comp].push_back((i * 13 + comp * 50) % 256);
        sources.push_back({"lossless", EncodeLossless(c, 29, 17, planes)});
    }
    int cases = 0;
    double slowest = 0;
    std::string slowestName;
    const DWORD start = GetTickCount();
    uint32_t seed = 100;
    for (const Source& source : sources) {
        std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(source.bytes, 50, 200, seed++);
        const std::vector<std::vector<uint8_t>> hostile = HostileHeaders(source.bytes, 5);
        corpus.insert(corpus.end(), hostile.begin(), hostile.end());
        for (const std::vector<uint8_t>& bytes : corpus) {
            const DWORD t0 = GetTickCount();
            switch (cases % 4) {
            case 0:
                (void)DecodeToBuffer(m_buffers, bytes, false, false, true, false);
                break;
            case 1:
                (void)DecodeToBuffer(m_buffers, bytes, true, true, true, false);
                break;
            case 2:
                (void)DecodeLines(bytes, false, nullptr, 48);
                break;
            default: {
                JpegStream stream(bytes, true);
                OvkBHJpegReadStorage reader;
                ASSERT_TRUE(reader.Open(stream.Get()));
                // Every scale of the fast decoder, into both targets.
                const int scale = 1 << ((cases / 4) % 4);
                if ((cases / 16) % 2 != 0) {
                    OvkZDIB dib;
                    (void)reader.DecodeToTarget(8, &dib, nullptr, scale, false);
                    break;
                }
                OvkZTccb* b = m_buffers.Create();
                (void)reader.DecodeToTarget(8, nullptr, b, scale, false);
                (void)m_buffers.section->DeleteTccb(b);
                break;
            }
            }
            const double seconds = (GetTickCount() - t0) / 1000.0;
            if (seconds > slowest) {
                slowest = seconds;
                slowestName = source.name + " case " + std::to_string(cases);
            }
            ++cases;
        }
    }
    printf("mutation corpus: %d cases in %.1f s, slowest %.2f s (%s)\n", cases, (GetTickCount() - start) / 1000.0,
           slowest, slowestName.c_str());
    EXPECT_GE(cases, 3000);
    // No case may take long, nor hold much memory: damaged data must not make
    // the decoder work through (or allocate) a picture its data do not hold.
    // The sanitizers' native build runs many times slower.
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(slowest, 30.0);
#else
    EXPECT_LT(slowest, 5.0);
#endif
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters));
    printf("peak working set %.0f MB\n", counters.PeakWorkingSetSize / 1048576.0);
    EXPECT_LT(counters.PeakWorkingSetSize, size_t(768) << 20);
}

}  // namespace ovkbhjpeg_decoder_test
}  // namespace
