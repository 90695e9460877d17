// The JPEG encoder end to end: every mode decoded by djpeg and by the
// library's own decoder against the source picture, the written layouts
// byte by byte where they are fixed, the Exif layout read by exiftool, and
// the failures (thumbnail size, storage and file writes, bad arguments, a
// pixel source that fails).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdio.h>
#include <string.h>

#include <gtest/gtest.h>

#include "JpegEncodeTestSupport.h"
#include "JpegTestSupport.h"
#include "OvkBHJPEGEncoder.h"
#include "OvkZJpegAppSegments.h"

using namespace jpeg_test;

namespace {
namespace ovkbhjpeg_encoder_test {

const int kW = 77;
const int kH = 53;

struct ModeCase {
    const char* name;
    int w, h;
    int scanMode;
    int restartRows;
    int sampling;
    bool standard;
    bool average;
    double minPsnr;  // against the source, both decoders
};

// The test picture is hard (noise and sharp colour edges): cjpeg -quality 90
// reaches 27.6 dB at 4:2:0 and 31.9 dB at 4:4:4 on it, and so do this
// encoder's files decoded by djpeg.

const ModeCase kModes[] = {
    {"baseline", kW, kH, kOvkBHJScanSequential, 0, kOvkBHJSamplingSource, true, true, 25},
    {"optimal", kW, kH, kOvkBHJScanSequential, 0, kOvkBHJSamplingSource, false, true, 25},
    {"spectral", kW, kH, kOvkBHJScanSpectral, 0, kOvkBHJSamplingSource, false, true, 25},
    {"successive", kW, kH, kOvkBHJScanSuccessive, 0, kOvkBHJSamplingSource, false, true, 25},
    // The standard-tables flag with progressive scans gets optimal tables.
    {"spectral-std", kW, kH, kOvkBHJScanSpectral, 0, kOvkBHJSamplingSource, true, true, 25},
    {"successive-std", kW, kH, kOvkBHJScanSuccessive, 0, kOvkBHJSamplingSource, true, true, 25},
    {"restart", kW, kH, kOvkBHJScanSequential, 1, kOvkBHJSamplingSource, true, true, 25},
    {"restart-optimal", kW, kH, kOvkBHJScanSequential, 2, kOvkBHJSampling420, false, true, 25},
    {"restart-successive", kW, kH, kOvkBHJScanSuccessive, 1, kOvkBHJSampling420, false, true, 25},
    {"s420", kW, kH, kOvkBHJScanSequential, 0, kOvkBHJSampling420, true, true, 25},
    {"s422", kW, kH, kOvkBHJScanSequential, 0, kOvkBHJSampling422, true, true, 25.5},
    {"s444", kW, kH, kOvkBHJScanSequential, 0, kOvkBHJSampling444, true, true, 28},
    {"s420-every-second", kW, kH, kOvkBHJScanSequential, 0, kOvkBHJSampling420, true, false, 24},
    {"bare", kW, kH, kOvkBHJScanSequential, 0, kOvkBHJSamplingBare422, true, true, 25.5},
    {"1x1", 1, 1, kOvkBHJScanSequential, 0, kOvkBHJSamplingSource, true, true, 25},
    {"1x1-successive", 1, 1, kOvkBHJScanSuccessive, 1, kOvkBHJSamplingSource, true, true, 25},
    {"17x9-spectral", 17, 9, kOvkBHJScanSpectral, 1, kOvkBHJSampling422, true, true, 25},
    {"5x300-successive", 5, 300, kOvkBHJScanSuccessive, 3, kOvkBHJSampling444, false, true, 25},
};

// The encoder's settings of a mode case.
EncodeOptions OptionsOf(const ModeCase& c)
{
    EncodeOptions o;
    o.scanMode = c.scanMode;
    o.restartRows = c.restartRows;
    o.sampling = c.sampling;
    o.standardTables = c.standard;
    o.average = c.average;
    return o;
}

// A set holding an Exif block (IFD0 with the orientation, IFD1 with the
// thumbnail) and an APP2 payload.
std::vector<uint8_t> MakeTiff(uint16_t orientation, const std::vector<uint8_t>& thumbnail)
{
    std::vector<uint8_t> t = {'M', 'M', 0, 42, 0, 0, 0, 8};
    auto u16 = [&](uint32_t v) {
        t.push_back(static_cast<uint8_t>(v >> 8));
        t.push_back(static_cast<uint8_t>(v));
    };
    auto u32 = [&](uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    };
    // IFD0 at 8: one entry, next IFD at 8 + 2 + 12 + 4 = 26.
    u16(1);
    u16(0x0112), u16(3), u32(1), u16(orientation), u16(0);
    u32(26);
    // IFD1 at 26: three entries, no next; the thumbnail at 26 + 2 + 36 + 4.
    const uint32_t at = 26 + 2 + 36 + 4;
    u16(3);
    u16(0x0103), u16(3), u32(1), u16(6), u16(0);
    u16(0x0201), u16(4), u32(1), u32(at);
    u16(0x0202), u16(4), u32(1), u32(static_cast<uint32_t>(thumbnail.size()));
    u32(0);
    t.insert(t.end(), thumbnail.begin(), thumbnail.end());
    return t;
}

int16_t ReadBe16(const std::vector<uint8_t>& v, size_t at)
{
    return static_cast<int16_t>((v[at] << 8) | v[at + 1]);
}

// The markers of a stream in order (entropy-coded data skipped).
std::vector<int> Markers(const std::vector<uint8_t>& jpeg)
{
    std::vector<int> out;
    size_t i = 0;
    while (i + 1 < jpeg.size()) {
        if (jpeg[i] != 0xFF || jpeg[i + 1] == 0x00 || jpeg[i + 1] == 0xFF) {
            ++i;
            continue;
        }
        const int m = jpeg[i + 1];
        out.push_back(m);
        if (m == 0xD8 || m == 0xD9 || (m >= 0xD0 && m <= 0xD7)) {
            i += 2;
            continue;
        }
        i += 2 + static_cast<uint16_t>(ReadBe16(jpeg, i + 2));
    }
    return out;
}

// A source whose blocks fail after a number of calls.
class FailingSource : public OvkBHJImageReader {
public:
    explicit FailingSource(int goodCalls) : m_left(goodCalls) { }
    int32_t GetBlock(int32_t, int32_t, int32_t w, int32_t h, int32_t, int32_t* out) override
    {
        memset(out, 0, sizeof(int32_t) * w * h);
        return m_left-- > 0 ? 0 : -10403;
    }
    bool GetHeader(OvkBHJHeaderInfo* header) override
    {
        const std::vector<uint8_t> rgb(48 * 3, 0);
        const Dib d = MakeDib(rgb, 8, 6);
        OvkBHJDIBReader dib(&d.header, d.bits.data());
        return dib.GetHeader(header);
    }

private:
    int m_left;
};

}  // namespace ovkbhjpeg_encoder_test
}  // namespace

TEST(OvkBHJPEGEncoder, EveryModeDecodesByDjpegAndOurDecoder)
{
    using namespace ovkbhjpeg_encoder_test;
    std::vector<std::vector<uint8_t>> files;
    std::vector<std::vector<uint8_t>> sources;
    for (const ModeCase& c : kModes) {
        sources.push_back(MakePicture(c.w, c.h, 3));
        EncodeOptions o = OptionsOf(c);
        const Encoded e = EncodeRgb(sources.back(), c.w, c.h, o);
        ASSERT_TRUE(e.ok) << c.name << " " << e.errorCode;
        files.push_back(e.jpeg);
    }
    const std::vector<Pnm> viaDjpeg = DjpegAll(files);
    Buffers buffers;
    for (size_t i = 0; i < files.size(); ++i) {
        const ModeCase& c = kModes[i];
        ASSERT_EQ(viaDjpeg[i].width, c.w) << c.name;
        ASSERT_EQ(viaDjpeg[i].height, c.h) << c.name;
        const double djpegPsnr = Psnr(viaDjpeg[i].rgb, sources[i]);
        EXPECT_GT(djpegPsnr, c.minPsnr) << c.name;
        const Decoded ours = DecodeToBuffer(buffers, files[i]);
        ASSERT_TRUE(ours.ok) << c.name;
        const double ourPsnr = Psnr(ours.rgb, sources[i]);
        EXPECT_GT(ourPsnr, c.minPsnr) << c.name;
        // The two decoders agree closely on our streams; less so where the
        // chroma was taken at every second sample without averaging: its
        // aliased detail survives the quantiser, and djpeg's smooth chroma
        // upsampling and ours differ most there.
        EXPECT_GT(Psnr(ours.rgb, viaDjpeg[i].rgb), c.average ? 33 : 30) << c.name;
    }
}

// The written bytes of every mode, also through a 32-bit and a bottom-up
// DIB, pinned: a faster stage must give the same file.
TEST(OvkBHJPEGEncoder, EveryModeWritesThePinnedBytes)
{
    using namespace ovkbhjpeg_encoder_test;
    const uint64_t kPinned[] = {
        0xe0f76e68d72c9c65ull, 0x5423c973c328bccdull, 0x1c876b79ce1840e5ull, 0x29c26a154b5e2965ull,
        0x1c876b79ce1840e5ull, 0x29c26a154b5e2965ull, 0x15462d32108cb75ull,  0x1ff1d1146fa48e25ull,
        0xb61caf6ac1b31f71ull, 0xe0f76e68d72c9c65ull, 0x9eda2bb8e62534d1ull, 0xfb0fe1aa54a28bc5ull,
        0x676b48faf554b3b9ull, 0xe30a1bda4a090fcdull, 0x743159b2deeca59ull,  0x6f31dbf0843695c1ull,
        0xd6ad5c1a100a88a5ull, 0x20840f8c4aaa9205ull,
    };
    static_assert(sizeof(kPinned) / sizeof(kPinned[0]) == sizeof(kModes) / sizeof(kModes[0]), "one per mode");
    for (size_t i = 0; i < sizeof(kModes) / sizeof(kModes[0]); ++i) {
        const ModeCase& c = kModes[i];
        const std::vector<uint8_t> rgb = MakePicture(c.w, c.h, 3);
        EncodeOptions o = OptionsOf(c);
        uint64_t hash = 14695981039346656037ull;
        for (int bitCount : {24, 32})
            for (bool topDown : {false, true}) {
                const Dib d = MakeDib(rgb, c.w, c.h, bitCount, topDown);
                OvkBHJDIBReader source(&d.header, d.bits.data());
                const Encoded e = EncodeSource(&source, o);
                ASSERT_TRUE(e.ok) << c.name << " " << e.errorCode;
                for (uint8_t b : e.jpeg)
                    hash = (hash ^ b) * 1099511628211ull;
            }
        EXPECT_EQ(hash, kPinned[i]) << c.name << " 0x" << std::hex << hash;
    }
    // A larger picture at quality 98 fills the write buffer many times over
    // with bytes that need stuffing.
    struct Large {
        int scanMode;
        bool standard;
        uint64_t pinned;
    };
    const Large kLarge[] = {
        {kOvkBHJScanSequential, true, 0xa99f1c4089ed48a3ull},
        {kOvkBHJScanSequential, false, 0xd8e87839c8aeaee7ull},
        {kOvkBHJScanSuccessive, false, 0x6f889622585d891full},
    };
    const std::vector<uint8_t> rgb = MakePicture(640, 480, 3);
    for (const Large& c : kLarge) {
        EncodeOptions o;
        o.quality = 98;
        o.scanMode = c.scanMode;
        o.standardTables = c.standard;
        const Encoded e = EncodeRgb(rgb, 640, 480, o);
        ASSERT_TRUE(e.ok);
        uint64_t hash = 14695981039346656037ull;
        for (uint8_t b : e.jpeg)
            hash = (hash ^ b) * 1099511628211ull;
        EXPECT_EQ(hash, c.pinned) << c.scanMode << " " << c.standard << " 0x" << std::hex << hash;
    }
}

// A source that hands every block request to another one and never passes
// on the coding area: each block converted one component at a time.
class OneComponentAtATime : public OvkBHJImageReader {
public:
    explicit OneComponentAtATime(OvkBHJImageReader* inner) : m_inner(inner) { }
    int32_t GetBlock(int32_t x, int32_t y, int32_t w, int32_t h, int32_t c, int32_t* out) override
    {
        return m_inner->GetBlock(x, y, w, h, c, out);
    }
    bool GetHeader(OvkBHJHeaderInfo* header) override { return m_inner->GetHeader(header); }

private:
    OvkBHJImageReader* m_inner;
};

// The sources' MCU planes (all three components converted at once) write
// the same files as one component at a time: every mode, sizes with
// partial MCUs, a DIB and an image buffer at 4:2:2, the save's settings.
TEST(OvkBHJPEGEncoder, SharedMcuPlanesWriteTheSameBytes)
{
    using namespace ovkbhjpeg_encoder_test;
    Buffers buffers;
    for (const ModeCase& c : kModes)
        for (int size : {0, 1}) {
            const int w = size == 0 ? c.w : c.w + 41, h = size == 0 ? c.h : c.h + 22;
            const std::vector<uint8_t> rgb = MakePicture(w, h, 3);
            EncodeOptions o = OptionsOf(c);
            o.quality = 75;
            const Dib d = MakeDib(rgb, w, h, 32, true);
            OvkBHJDIBReader dib(&d.header, d.bits.data());
            OneComponentAtATime plain(&dib);
            const Encoded want = EncodeSource(&plain, o);
            ASSERT_TRUE(want.ok) << c.name;
            const Encoded got = EncodeSource(&dib, o);
            ASSERT_TRUE(got.ok) << c.name;
            EXPECT_TRUE(want.jpeg == got.jpeg) << c.name << " " << w << "x" << h;
            // The same picture in an image buffer, read through its tiles.
            OvkZTccb* b = buffers.Create();
            ASSERT_NE(b, nullptr);
            ASSERT_EQ(b->WriteRect(OvkZRect(0, 0, w, h), OvkZRect(0, 0, w, h), d.bits.data(), OvkZArraySize(w, h)),
                      kOvkOk);
            {
                OvkBHJTccbReader tiles(b);
                const Encoded fromTiles = EncodeSource(&tiles, o);
                ASSERT_TRUE(fromTiles.ok) << c.name;
                (void)tiles.Finish();
                // The image buffer's header differs in its densities only.
                OvkBHJTccbReader other(b);
                OneComponentAtATime plainTiles(&other);
                const Encoded wantTiles = EncodeSource(&plainTiles, o);
                (void)other.Finish();
                EXPECT_TRUE(wantTiles.jpeg == fromTiles.jpeg) << c.name << " " << w << "x" << h;
            }
            (void)buffers.section->DeleteTccb(b);
        }
}

// Blocks computed ahead by worker threads give the one-thread file: sizes
// with partial MCUs and as few as two MCU rows, every sampling, restart
// intervals, standard and optimal tables (whose statistics pass walks the
// blocks once before the coding pass), from a DIB and from an image
// buffer's tiles.
TEST(OvkBHJPEGEncoder, WorkerThreadsWriteTheSameBytes)
{
    struct Case {
        int w, h;
        int sampling;
        int restartRows;
        bool standard;
    };
    const Case kCases[] = {
        {640, 480, kOvkBHJSampling422, 0, true},   {641, 479, kOvkBHJSampling420, 1, true},
        {333, 97, kOvkBHJSampling444, 3, false},   {1001, 17, kOvkBHJSamplingSource, 0, false},
        {9, 300, kOvkBHJSamplingBare422, 0, true}, {250, 17, kOvkBHJSampling420, 1, false},
        {77, 53, kOvkBHJSampling422, 2, true},
    };
    Buffers buffers;
    for (const Case& c : kCases) {
        const std::vector<uint8_t> rgb = MakePicture(c.w, c.h, 3);
        EncodeOptions o;
        o.quality = 75;
        o.sampling = c.sampling;
        o.restartRows = c.restartRows;
        o.standardTables = c.standard;
        const Dib d = MakeDib(rgb, c.w, c.h, 32, true);
        OvkBHJDIBReader dib(&d.header, d.bits.data());
        o.workers = 0;
        const Encoded want = EncodeSource(&dib, o);
        ASSERT_TRUE(want.ok) << c.w << "x" << c.h;
        EXPECT_EQ(want.workers, 0);
        for (int workers : {1, 3, 8}) {
            o.workers = workers;
            const Encoded got = EncodeSource(&dib, o);
            ASSERT_TRUE(got.ok) << c.w << "x" << c.h << " " << workers;
            EXPECT_EQ(got.workers, workers) << c.w << "x" << c.h;
            EXPECT_TRUE(got.jpeg == want.jpeg) << c.w << "x" << c.h << " " << workers;
        }
        OvkZTccb* b = buffers.Create();
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(
            b->WriteRect(OvkZRect(0, 0, c.w, c.h), OvkZRect(0, 0, c.w, c.h), d.bits.data(), OvkZArraySize(c.w, c.h)),
            kOvkOk);
        {
            OvkBHJTccbReader tiles(b);
            o.workers = 0;
            const Encoded wantTiles = EncodeSource(&tiles, o);
            o.workers = 3;
            const Encoded gotTiles = EncodeSource(&tiles, o);
            (void)tiles.Finish();
            ASSERT_TRUE(wantTiles.ok && gotTiles.ok) << c.w << "x" << c.h;
            EXPECT_EQ(gotTiles.workers, 3);
            EXPECT_TRUE(gotTiles.jpeg == wantTiles.jpeg) << c.w << "x" << c.h;
        }
        (void)buffers.section->DeleteTccb(b);
    }
}

TEST(OvkBHJPEGEncoder, JfifLayoutAndComment)
{
    using namespace ovkbhjpeg_encoder_test;
    const std::vector<uint8_t> rgb = MakePicture(kW, kH, 3);
    const Encoded e = EncodeRgb(rgb, kW, kH, EncodeOptions());
    ASSERT_TRUE(e.ok);
    const std::vector<int> markers = Markers(e.jpeg);
    const std::vector<int> expected = {0xD8, 0xE0, 0xFE, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9};
    EXPECT_EQ(markers, expected);
    // APP0 JFIF 1.01 in dots per inch; the DIB's 2,835 pixels per metre are 72.
    const uint8_t app0[] = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 72, 0, 72, 0, 0};
    EXPECT_EQ(0, memcmp(e.jpeg.data() + 2, app0, sizeof(app0)));
    const size_t com = FindMarker(e.jpeg, 0xFE);
    ASSERT_NE(com, std::string::npos);
    const uint8_t comment[] = {0xFF, 0xFE, 0x00, 0x11, 'O', 'V', 'K', ' ', 'J', 'p',
                               'e',  'g',  'L',  'i',  'b', 'r', 'a', 'r', 'y'};
    EXPECT_EQ(0, memcmp(e.jpeg.data() + com, comment, sizeof(comment)));
}

TEST(OvkBHJPEGEncoder, BareAndExifLayouts)
{
    using namespace ovkbhjpeg_encoder_test;
    const std::vector<uint8_t> rgb = MakePicture(40, 24, 3);
    EncodeOptions bare;
    bare.sampling = kOvkBHJSamplingBare422;
    bare.restartRows = 1;  // no DRI in this layout, so no restarts either
    const Encoded b = EncodeRgb(rgb, 40, 24, bare);
    ASSERT_TRUE(b.ok);
    const uint8_t start[] = {0xFF, 0xD8, 0xFF, 0xDB};
    EXPECT_EQ(0, memcmp(b.jpeg.data(), start, 4));
    EXPECT_EQ(Markers(b.jpeg), (std::vector<int>{0xD8, 0xDB, 0xC4, 0xC0, 0xDA, 0xD9}));

    OvkZJpegAppSegments set;
    const std::vector<uint8_t> tiff = MakeTiff(6, b.jpeg);
    ASSERT_EQ(set.SetExifData(tiff.data(), static_cast<int>(tiff.size())), kOvkOk);
    const uint8_t icc[] = {1, 2, 3};
    ASSERT_EQ(set.SetSegmentData(3, icc, 3), kOvkOk);
    EncodeOptions exif;
    exif.sampling = kOvkBHJSamplingExif422;
    exif.segments = &set;
    exif.restartRows = 1;
    const Encoded x = EncodeRgb(rgb, 40, 24, exif);
    ASSERT_TRUE(x.ok);
    const std::vector<int> all = Markers(x.jpeg);
    EXPECT_EQ(all.size(), 9u + 3u);  // 3 RST after the 3 MCU rows
    const std::vector<int> head(all.begin(), all.begin() + 8);
    EXPECT_EQ(head, (std::vector<int>{0xD8, 0xE1, 0xE3, 0xDD, 0xDB, 0xC4, 0xC0, 0xDA}));

    // A JFIF kind drops the set's Exif segment but keeps APP3.
    exif.sampling = kOvkBHJSampling422;
    const Encoded j = EncodeRgb(rgb, 40, 24, exif);
    ASSERT_TRUE(j.ok);
    const std::vector<int> m = Markers(j.jpeg);
    EXPECT_EQ(std::count(m.begin(), m.end(), 0xE1), 0);
    EXPECT_EQ(std::count(m.begin(), m.end(), 0xE3), 1);

    // exiftool reads the orientation and the thumbnail we wrote.
    corvane_test::TempFolder folder;
    ASSERT_TRUE(corvane_test::WriteWholeFile(folder.File("x.jpg"), x.jpeg));
    std::string out;
    ASSERT_EQ(corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) +
                                               "' && exiftool -s -s -s -n -Orientation -ThumbnailLength x.jpg && "
                                               "exiftool -b -ThumbnailImage x.jpg > t.jpg && djpeg t.jpg > t.ppm",
                                           &out),
              0)
        << out;
    EXPECT_EQ(out.substr(0, out.find('\n')), "6");
    EXPECT_NE(out.find(std::to_string(b.jpeg.size())), std::string::npos) << out;
    std::vector<uint8_t> thumb;
    ASSERT_TRUE(corvane_test::ReadWholeFile(folder.File("t.jpg"), &thumb));
    EXPECT_EQ(thumb, b.jpeg);

    // The Exif layout with a set without segment 1 writes no APP segment.
    OvkZJpegAppSegments only3;
    ASSERT_EQ(only3.SetSegmentData(3, icc, 3), kOvkOk);
    exif.sampling = kOvkBHJSamplingExif420;
    exif.segments = &only3;
    exif.restartRows = 0;
    const Encoded n = EncodeRgb(rgb, 40, 24, exif);
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(Markers(n.jpeg), (std::vector<int>{0xD8, 0xDB, 0xC4, 0xC0, 0xDA, 0xD9}));
}

TEST(OvkBHJPEGEncoder, FrameMarkersAndScanTables)
{
    using namespace ovkbhjpeg_encoder_test;
    const std::vector<uint8_t> rgb = MakePicture(33, 20, 3);
    EncodeOptions o;
    o.scanMode = kOvkBHJScanSpectral;
    EXPECT_NE(FindMarker(EncodeRgb(rgb, 33, 20, o).jpeg, 0xC2), std::string::npos);
    o.scanMode = kOvkBHJScanSuccessive;
    const Encoded s = EncodeRgb(rgb, 33, 20, o);
    EXPECT_NE(FindMarker(s.jpeg, 0xC2), std::string::npos);
    // The DC refinement scan (the seventh) has no DHT before its SOS.
    const std::vector<int> m = Markers(s.jpeg);
    int sos = 0;
    for (size_t i = 0; i < m.size(); ++i)
        if (m[i] == 0xDA && ++sos == 7) {
            EXPECT_NE(m[i - 1], 0xC4);
        }
    EXPECT_EQ(sos, 10);

    // Four quantisation tables copied from a request give SOF1.
    std::vector<uint8_t> src = MakePicture(16, 16, 3);
    const Dib d = MakeDib(src, 16, 16);
    OvkBHJDIBReader source(&d.header, d.bits.data());
    OvkBHJHeaderInfo header;
    ASSERT_TRUE(source.GetHeader(&header));
    header.components[2].quantTable = 3;
    OvkBHJQuantTables q;
    ASSERT_TRUE(q.CopyFrom(header));
    for (int k = 0; k < 64; ++k)
        q.tables[2][k] = q.tables[3][k] = 20;
    OvkZStorageMemoryWrite memory;
    OvkBHJpegWriteStorage w(&source);
    ASSERT_TRUE(w.Open(&memory));
    ASSERT_TRUE(w.EncodeWithApp(q, 1, true, 0, -1, nullptr, nullptr, true, true));
    const std::vector<uint8_t> four(memory.GetData(), memory.GetData() + memory.GetLength());
    EXPECT_NE(FindMarker(four, 0xC1), std::string::npos);
    EXPECT_EQ(FindMarker(four, 0xC0), std::string::npos);
    EXPECT_EQ(DjpegAll({four})[0].width, 16);
}

TEST(OvkBHJPEGEncoder, RestartMarkersEndTheLastInterval)
{
    using namespace ovkbhjpeg_encoder_test;
    // 16 x 48 at 4:2:0: three MCU rows of one MCU each.
    const std::vector<uint8_t> rgb = MakePicture(16, 48, 3);
    EncodeOptions o;
    o.restartRows = 1;
    const Encoded e = EncodeRgb(rgb, 16, 48, o);
    ASSERT_TRUE(e.ok);
    const std::vector<int> m = Markers(e.jpeg);
    ASSERT_GE(m.size(), 4u);
    EXPECT_EQ(std::vector<int>(m.end() - 4, m.end()), (std::vector<int>{0xD0, 0xD1, 0xD2, 0xD9}));
    const size_t dri = FindMarker(e.jpeg, 0xDD);
    ASSERT_NE(dri, std::string::npos);
    EXPECT_EQ(ReadBe16(e.jpeg, dri + 4), 1);
    // Interval 0: neither DRI nor RST.
    o.restartRows = 0;
    const std::vector<int> none = Markers(EncodeRgb(rgb, 16, 48, o).jpeg);
    EXPECT_EQ(std::count(none.begin(), none.end(), 0xDD), 0);
    EXPECT_EQ(std::count(none.begin(), none.end(), 0xD0), 0);
}

TEST(OvkBHJPEGEncoder, ThumbnailBlockLimit)
{
    const std::vector<uint8_t> rgb = MakePicture(8, 8, 3);
    std::vector<uint8_t> block(64001, 0x55);
    OvkBHJThumbnailBlock t{block.data(), 64001};
    EncodeOptions o;
    o.thumbnail = &t;
    const Encoded tooLong = EncodeRgb(rgb, 8, 8, o);
    EXPECT_FALSE(tooLong.ok);
    EXPECT_EQ(tooLong.errorCode, -1000);
    EXPECT_TRUE(tooLong.jpeg.empty());
    // 64,000 bytes: a JFXX segment of length 64,008 after APP0 JFIF.
    t.length = 64000;
    const Encoded fits = EncodeRgb(rgb, 8, 8, o);
    ASSERT_TRUE(fits.ok);
    const uint8_t jfxx[] = {0xFF, 0xE0, 0xFA, 0x08, 'J', 'F', 'X', 'X', 0, 0x10, 0x55};
    EXPECT_EQ(0, memcmp(fits.jpeg.data() + 20, jfxx, sizeof(jfxx)));
}

TEST(OvkBHJPEGEncoder, BadArgumentsAreErrors)
{
    const std::vector<uint8_t> rgb = MakePicture(8, 8, 3);
    struct Case {
        int quality, scanMode, sampling;
        bool withSet;
        int16_t code;
    };
    const Case cases[] = {
        {90, 1, 3, false, -1004},   // no such sampling kind
        {90, 1, 64, false, -1004},  // no such sampling kind
        {90, 3, -1, false, -1004},  // no such scan mode
        {90, 1, 4, false, -1004},   // Exif layout without a set
        {90, 1, 32, false, -1004},  // Exif layout without a set
    };
    for (const Case& c : cases) {
        EncodeOptions o;
        o.quality = c.quality;
        o.scanMode = c.scanMode;
        o.sampling = c.sampling;
        const Encoded e = EncodeRgb(rgb, 8, 8, o);
        EXPECT_FALSE(e.ok) << c.sampling;
        EXPECT_EQ(e.errorCode, c.code) << c.sampling << " " << c.scanMode;
        EXPECT_TRUE(e.jpeg.empty());
    }
    // A mode-2 request of another component count is refused with -1001.
    const Dib d = MakeDib(rgb, 8, 8);
    OvkBHJDIBReader source(&d.header, d.bits.data());
    OvkBHJHeaderInfo header;
    ASSERT_TRUE(source.GetHeader(&header));
    header.componentCount = 1;
    OvkBHJQuantTables q;
    ASSERT_TRUE(q.CopyFrom(header));
    OvkZStorageMemoryWrite memory;
    OvkBHJpegWriteStorage w(&source);
    ASSERT_TRUE(w.Open(&memory));
    EXPECT_FALSE(w.EncodeWithApp(q, 1, true, 0, -1, nullptr, nullptr, true, true));
    EXPECT_EQ(w.errorCode, -1001);
    q.mode = 7;
    EXPECT_FALSE(w.EncodeWithApp(q, 1, true, 0, -1, nullptr, nullptr, true, true));
    EXPECT_EQ(w.errorCode, -1001);
}

TEST(OvkBHJPEGEncoder, PixelSourceFailureReachesTheCaller)
{
    using namespace ovkbhjpeg_encoder_test;
    for (int good : {0, 3}) {
        FailingSource source(good);
        OvkZStorageMemoryWrite memory;
        OvkBHJpegWriteStorage w(&source);
        ASSERT_TRUE(w.Open(&memory));
        OvkBHJQuantTables q;
        ASSERT_TRUE(q.Init(75));
        EXPECT_FALSE(w.EncodeWithApp(q, 1, true, 0, -1, nullptr, nullptr, true, true));
        EXPECT_EQ(w.errorCode, -10403);
        EXPECT_EQ(memory.GetLength(), 0);
        EXPECT_FALSE(w.WritePrepared());
    }
}

// A DIB source whose blocks fail after a number of calls.
class LateFailingSource : public OvkBHJDIBReader {
public:
    LateFailingSource(const Dib& d, int goodCalls) : OvkBHJDIBReader(&d.header, d.bits.data()), m_left(goodCalls) { }
    int32_t GetBlock(int32_t x, int32_t y, int32_t w, int32_t h, int32_t c, int32_t* out) override
    {
        const int32_t r = OvkBHJDIBReader::GetBlock(x, y, w, h, c, out);
        return m_left-- > 0 ? r : -10403;
    }

private:
    int m_left;
};

// A source that fails after the first bytes reached the storage: the encode
// fails with the source's code and the storage keeps only what it held.
TEST(OvkBHJPEGEncoder, SourceFailureAfterOutputTakesTheBytesBack)
{
    const std::vector<uint8_t> rgb = MakePicture(256, 256, 3);
    const Dib d = MakeDib(rgb, 256, 256);
    for (int scanMode : {kOvkBHJScanSequential, kOvkBHJScanSuccessive})
        for (bool standard : {true, false}) {
            LateFailingSource source(d, 1200);
            OvkZStorageMemoryWrite memory;
            int moved = 5;
            ASSERT_EQ(memory.Write("ABCDE", &moved), kOvkOk);
            OvkBHJpegWriteStorage w(&source);
            ASSERT_TRUE(w.Open(&memory));
            OvkBHJQuantTables q;
            ASSERT_TRUE(q.Init(98));
            EXPECT_FALSE(w.EncodeWithApp(q, scanMode, true, 0, -1, nullptr, nullptr, true, standard));
            EXPECT_EQ(w.errorCode, -10403);
            ASSERT_EQ(memory.GetLength(), 5) << scanMode << standard;
            EXPECT_EQ(memory.GetPosition(), 5);
            EXPECT_EQ(0, memcmp(memory.GetData(), "ABCDE", 5));
        }
    // A written single-scan file can be written again from the source.
    OvkBHJDIBReader source(&d.header, d.bits.data());
    OvkZStorageMemoryWrite first, second;
    OvkBHJpegWriteStorage w(&source);
    ASSERT_TRUE(w.Open(&first));
    OvkBHJQuantTables q;
    ASSERT_TRUE(q.Init(80));
    ASSERT_TRUE(w.EncodeWithApp(q, kOvkBHJScanSequential, true, 0, -1, nullptr, nullptr, true, false));
    ASSERT_TRUE(w.Close());
    ASSERT_TRUE(w.Open(&second));
    ASSERT_TRUE(w.WritePrepared());
    ASSERT_EQ(first.GetLength(), second.GetLength());
    EXPECT_EQ(0, memcmp(first.GetData(), second.GetData(), first.GetLength()));
}

// A storage that counts its writes.
class CountingStorage : public OvkZStorageMemoryWrite {
public:
    OvkZResult Write(const void* data, int* count) override
    {
        ++writes;
        return OvkZStorageMemoryWrite::Write(data, count);
    }
    int writes = 0;
};

// The output end gets a file in 64 KB pieces, not in 1 KB ones: a file
// write costs a system call whatever its size.
TEST(OvkBHJPEGEncoder, OutputReachesTheStorageInLargePieces)
{
    const std::vector<uint8_t> rgb = MakePicture(640, 480, 3);
    const Dib d = MakeDib(rgb, 640, 480);
    OvkBHJDIBReader source(&d.header, d.bits.data());
    CountingStorage storage;
    OvkBHJpegWriteStorage w(&source);
    ASSERT_TRUE(w.Open(&storage));
    OvkBHJQuantTables q;
    ASSERT_TRUE(q.Init(98));
    ASSERT_TRUE(w.EncodeWithApp(q, kOvkBHJScanSequential, true, 0, -1, nullptr, nullptr, true, true));
    ASSERT_GT(storage.GetLength(), 2 * 65536);
    EXPECT_EQ(storage.writes, (storage.GetLength() + 65535) / 65536);
}

// A storage whose writes fail after some bytes.
class RefusingStorage : public OvkZStorageMemoryWrite {
public:
    explicit RefusingStorage(int allowed) : m_allowed(allowed) { }
    OvkZResult Write(const void* data, int* count) override
    {
        if (m_allowed < *count) {
            *count = 0;
            return -10601;
        }
        m_allowed -= *count;
        return OvkZStorageMemoryWrite::Write(data, count);
    }

private:
    int m_allowed;
};

TEST(OvkBHJPEGEncoder, FailedStorageWriteKeepsTheStorageCode)
{
    const std::vector<uint8_t> rgb = MakePicture(64, 64, 3);
    const Dib d = MakeDib(rgb, 64, 64);
    OvkBHJDIBReader source(&d.header, d.bits.data());
    for (int allowed : {0, 1024, 2048}) {
        RefusingStorage storage(allowed);
        OvkBHJpegWriteStorage w(&source);
        ASSERT_TRUE(w.Open(&storage));
        OvkBHJQuantTables q;
        ASSERT_TRUE(q.Init(95));
        EXPECT_FALSE(w.EncodeWithApp(q, 1, true, 0, -1, nullptr, nullptr, true, true)) << allowed;
        EXPECT_EQ(w.errorCode, -10601) << allowed;
        // The next encoding into a good storage starts clean.
        OvkZStorageMemoryWrite memory;
        ASSERT_TRUE(w.Close());
        ASSERT_TRUE(w.Open(&memory));
        ASSERT_TRUE(w.EncodeWithApp(q, 1, true, 0, -1, nullptr, nullptr, true, true));
        EXPECT_EQ(memory.GetData()[0], 0xFF);
        EXPECT_EQ(memory.GetData()[2], 0xFF);
        EXPECT_EQ(memory.GetData()[3], 0xE0);
    }
}

// What a family of partnered sources shares: the sources alive, the block
// calls in progress, and the picture row from which blocks fail.
struct SourceFamily {
    std::atomic<int> live{0};
    std::atomic<int> inside{0};
    int failFromY = 1 << 30;
};

// A DIB source with partners that all fail from a row on.
class PartneredSource : public OvkBHJDIBReader {
public:
    PartneredSource(const Dib& d, SourceFamily* family)
        : OvkBHJDIBReader(&d.header, d.bits.data()), m_dib(d), m_family(family)
    {
        ++m_family->live;
    }
    ~PartneredSource() override { --m_family->live; }
    int32_t GetBlock(int32_t x, int32_t y, int32_t w, int32_t h, int32_t c, int32_t* out) override
    {
        ++m_family->inside;
        int32_t r = OvkBHJDIBReader::GetBlock(x, y, w, h, c, out);
        if (y >= m_family->failFromY)
            r = -10403;
        --m_family->inside;
        return r;
    }
    OvkBHJImageReader* NewPartner() const override { return new PartneredSource(m_dib, m_family); }

private:
    const Dib& m_dib;
    SourceFamily* m_family;
};

// A storage output end whose progress callback cancels (throws) at a percent.
class CancellingOutput : public OvkBHJpegWriteStorage {
public:
    CancellingOutput(OvkBHJImageReader* source, int32_t at) : OvkBHJpegWriteStorage(source), m_at(at) { }
    void Progress(int32_t percent) override
    {
        if (percent >= m_at) {
            errorCode = -2;
            throw OvkBHJXPROBLEM(kOvkBHProbWriteRefused);
        }
    }

private:
    int32_t m_at;
};

// Every way out of a threaded encoding (a source failing half-way, a full
// storage, a cancel from the progress callback) joins the workers before
// the call returns: their sources are gone and none is inside a block
// call; the source's or the storage's code is reported and the storage
// keeps only what it held. The same source then encodes the picture whole.
TEST(OvkBHJPEGEncoder, WorkerThreadFailuresJoinBeforeReturning)
{
    const std::vector<uint8_t> rgb = MakePicture(640, 480, 3);
    const Dib d = MakeDib(rgb, 640, 480);
    enum Way { kSource, kStorage, kCancel };
    for (Way way : {kSource, kStorage, kCancel})
        for (int restartRows : {0, 2}) {
            SourceFamily family;
            family.failFromY = way == kSource ? 240 : 1 << 30;
            PartneredSource source(d, &family);
            RefusingStorage full(65536);
            OvkZStorageMemoryWrite memory;
            int moved = 5;
            ASSERT_EQ(memory.Write("ABCDE", &moved), kOvkOk);
            CancellingOutput w(&source, way == kCancel ? 20 : 1000);
            w.SetWorkers(3);
            ASSERT_TRUE(w.Open(way == kStorage ? static_cast<OvkZStorage*>(&full) : &memory));
            OvkBHJQuantTables q;
            ASSERT_TRUE(q.Init(98));
            EXPECT_FALSE(w.EncodeWithApp(q, kOvkBHJScanSequential, true, restartRows, -1, nullptr, nullptr, true, true))
                << way;
            EXPECT_EQ(w.LastWorkers(), 3) << way;
            EXPECT_EQ(w.errorCode, way == kStorage ? -10601 : (way == kCancel ? -2 : -10403)) << way;
            EXPECT_EQ(family.live.load(), 1) << way;
            EXPECT_EQ(family.inside.load(), 0) << way;
            EXPECT_EQ(memory.GetLength(), 5) << way;
            ASSERT_TRUE(w.Close());
            family.failFromY = 1 << 30;
            OvkZStorageMemoryWrite again;
            CancellingOutput whole(&source, 1000);
            whole.SetWorkers(3);
            ASSERT_TRUE(whole.Open(&again));
            EXPECT_TRUE(
                whole.EncodeWithApp(q, kOvkBHJScanSequential, true, restartRows, -1, nullptr, nullptr, true, true));
            EXPECT_EQ(family.live.load(), 1);
            EXPECT_GT(again.GetLength(), 65536);
        }
}

TEST(OvkBHJPEGEncoder, FileOutputReplacesTheTargetOnlyWhenComplete)
{
    corvane_test::TempFolder folder;
    const std::string target = folder.File("out.jpg");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    ASSERT_TRUE(corvane_test::WriteWholeFile(target, old));
    const std::vector<uint8_t> rgb = MakePicture(30, 20, 3);
    const Dib d = MakeDib(rgb, 30, 20);
    OvkBHJDIBReader source(&d.header, d.bits.data());
    OvkBHJQuantTables q;
    ASSERT_TRUE(q.Init(80));
    {
        // A failed encoding leaves the old file.
        OvkBHJpegWrite w(&source);
        ASSERT_TRUE(w.Open(target.c_str()));
        EXPECT_FALSE(w.Open(target.c_str()));
        EXPECT_FALSE(w.EncodeWithApp(q, 1, true, 0, 77, nullptr, nullptr, true, true));
        EXPECT_FALSE(w.Close());
    }
    std::vector<uint8_t> now;
    ASSERT_TRUE(corvane_test::ReadWholeFile(target, &now));
    EXPECT_EQ(now, old);
    {
        OvkBHJpegWrite w(&source);
        ASSERT_TRUE(w.Open(target.c_str()));
        ASSERT_TRUE(w.EncodeWithApp(q, 1, true, 0, -1, nullptr, nullptr, true, true));
        EXPECT_TRUE(w.Close());
        EXPECT_FALSE(w.Close());
    }
    ASSERT_TRUE(corvane_test::ReadWholeFile(target, &now));
    ASSERT_GT(now.size(), 100u);
    EXPECT_EQ(now[0], 0xFF);
    EXPECT_EQ(now[now.size() - 1], 0xD9);
    // A folder that does not exist: Open fails and nothing is written.
    OvkBHJpegWrite w(&source);
    EXPECT_FALSE(w.Open(folder.File("no\\such\\out.jpg").c_str()));
    EXPECT_FALSE(w.EncodeWithApp(q, 1, true, 0, -1, nullptr, nullptr, true, true));
    EXPECT_EQ(w.errorCode, -1);
    EXPECT_TRUE(w.Close());
    // The bare encoder has no output of its own.
    OvkBHJPEGEncoder bareEncoder(&source);
    EXPECT_FALSE(bareEncoder.EncodeWithApp(q, 1, true, 0, -1, nullptr, nullptr, true, true));
    EXPECT_EQ(bareEncoder.errorCode, -1);
}

TEST(OvkBHJPEGEncoder, PreparedCoefficientsAreWrittenLater)
{
    const std::vector<uint8_t> rgb = MakePicture(24, 24, 3);
    const Dib d = MakeDib(rgb, 24, 24);
    OvkBHJDIBReader source(&d.header, d.bits.data());
    OvkBHJQuantTables q;
    ASSERT_TRUE(q.Init(85));
    OvkZStorageMemoryWrite now, later;
    {
        OvkBHJpegWriteStorage w(&source);
        ASSERT_TRUE(w.Open(&now));
        ASSERT_TRUE(w.EncodeWithApp(q, 2, true, 0, 2, nullptr, nullptr, true, false));
    }
    OvkBHJpegWriteStorage w(&source);
    EXPECT_FALSE(w.WritePrepared());
    ASSERT_TRUE(w.Open(&later));
    ASSERT_TRUE(w.EncodeWithApp(q, 2, false, 0, 2, nullptr, nullptr, true, false));
    EXPECT_EQ(later.GetLength(), 0);
    ASSERT_TRUE(w.WritePrepared());
    ASSERT_EQ(now.GetLength(), later.GetLength());
    EXPECT_EQ(0, memcmp(now.GetData(), later.GetData(), now.GetLength()));
}

TEST(OvkBHJPEGEncoder, PreparedCoefficientsDecodeLikeTheWrittenFile)
{
    const int w = 45, h = 29;
    const std::vector<uint8_t> rgb = MakePicture(w, h, 3);
    const Dib d = MakeDib(rgb, w, h);
    OvkBHJDIBReader source(&d.header, d.bits.data());
    OvkBHJQuantTables q;
    ASSERT_TRUE(q.Init(90));
    OvkZStorageMemoryWrite memory;
    OvkBHJpegWriteStorage w1(&source);
    ASSERT_TRUE(w1.Open(&memory));
    EXPECT_FALSE(w1.DecodePrepared(nullptr));
    ASSERT_TRUE(w1.EncodeWithApp(q, 1, false, 0, kOvkBHJSampling422, nullptr, nullptr, true, true));
    Buffers buffers;
    OvkZTccb* b = buffers.Create();
    ASSERT_NE(b, nullptr);
    OvkBHJHeaderInfo header = w1.Coding();
    {
        OvkBHJTccbWriter writer(&header, b, nullptr);
        ASSERT_TRUE(w1.DecodePrepared(&writer));
        writer.Finish();
    }
    const std::vector<uint8_t> prepared = ReadRgb(b, w, h);
    ASSERT_TRUE(w1.WritePrepared());
    const std::vector<uint8_t> jpeg(memory.GetData(), memory.GetData() + memory.GetLength());
    const Decoded written = DecodeToBuffer(buffers, jpeg);
    ASSERT_TRUE(written.ok);
    EXPECT_GT(Psnr(prepared, written.rgb), 45);
    EXPECT_GT(Psnr(prepared, rgb), 25);
    (void)buffers.section->DeleteTccb(b);
}

// A flat grey area comes back at its own level: the DC coefficient is the
// one nearest the area's mean, so the level is off by at most half a step
// of the DC table entry (q / 16 levels) and the errors are not biased. A
// quantiser that truncated toward zero pulled every level toward mid grey
// by up to a whole step.
TEST(OvkBHJPEGEncoder, FlatAreasKeepTheirLevel)
{
    Buffers buffers;
    for (const int quality : {30, 50}) {
        EncodeOptions o;
        o.quality = quality;
        int16_t dc = 0;
        double worst = 0, towardGrey = 0;
        for (int level = 0; level < 256; ++level) {
            const std::vector<uint8_t> rgb(16 * 16 * 3, static_cast<uint8_t>(level));
            const Encoded e = EncodeRgb(rgb, 16, 16, o);
            ASSERT_TRUE(e.ok);
            if (level == 0) {
                const Dib d = MakeDib(rgb, 16, 16);
                OvkBHJDIBReader source(&d.header, d.bits.data());
                OvkBHJpegWriteStorage w(&source);
                OvkBHJQuantTables q;
                ASSERT_TRUE(q.Init(quality));
                ASSERT_TRUE(w.EncodeWithApp(q, 1, false, 0, -1, nullptr, nullptr, true, true));
                dc = w.Coding().quant[0][0];
            }
            const Decoded back = DecodeToBuffer(buffers, e.jpeg);
            ASSERT_TRUE(back.ok);
            const double error = static_cast<double>(back.rgb[0]) - level;
            worst = std::max(worst, std::fabs(error));
            if (level != 128)
                towardGrey += level > 128 ? -error : error;
        }
        // Half a step, and one more for the decoder's own rounding.
        EXPECT_LE(worst, dc / 16.0 + 1) << quality;
        EXPECT_LT(std::fabs(towardGrey / 255), 0.35) << quality << " (dc " << dc << ")";
    }
}

// A picture saved again at the same quality stays the picture it was: the
// coefficients found the second time are the ones of the first file, so
// the generations differ by little and keep their contrast. A truncating
// quantiser shrank the coefficients with every save.
TEST(OvkBHJPEGEncoder, SavingAgainAtTheSameQualityKeepsThePicture)
{
    const int w = 96, h = 64;
    Buffers buffers;
    auto contrast = [](const std::vector<uint8_t>& rgb) {
        double sum = 0, squares = 0;
        for (uint8_t v : rgb) {
            sum += v;
            squares += static_cast<double>(v) * v;
        }
        const double mean = sum / rgb.size();
        return std::sqrt(squares / rgb.size() - mean * mean);
    };
    for (const int quality : {50, 75, 90}) {
        // Full chroma, so that only the quantiser can change the picture.
        EncodeOptions o;
        o.quality = quality;
        o.sampling = kOvkBHJSampling444;
        std::vector<uint8_t> picture = MakePicture(w, h, 3);
        std::vector<std::vector<uint8_t>> generations;
        for (int g = 0; g < 5; ++g) {
            const Encoded e = EncodeRgb(picture, w, h, o);
            ASSERT_TRUE(e.ok);
            const Decoded back = DecodeToBuffer(buffers, e.jpeg);
            ASSERT_TRUE(back.ok);
            picture = back.rgb;
            generations.push_back(picture);
        }
        // Rounding: 30 to 36 dB and 97 to 100 % of the contrast after four
        // more saves; truncating: 25 to 29 dB and 84 to 94 %.
        EXPECT_GT(Psnr(generations[4], generations[0]), 29.5) << quality;
        EXPECT_GT(contrast(generations[4]) / contrast(generations[0]), 0.96) << quality;
    }
}
