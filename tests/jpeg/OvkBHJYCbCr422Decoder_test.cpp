// The fast decoder through OvkBHJPEGDecoder::DecodeToTarget: every layout
// into both targets at every scale, against Decode and against djpeg -scale;
// output sizes, spans, refused frames and tables, restart intervals, a
// progress object that stops, and a mutation corpus at every scale.
#include <gtest/gtest.h>

#include <functional>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "JpegTestSupport.h"
#include "OvkBHJImageWriter.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkBHJYCbCr422Decoder.h"
#include "OvkZDIB.h"
#include "OvkZMemVirtual.h"

using namespace jpeg_test;

namespace {
namespace ovkbhjy_cb_cr422_decoder_test {

const int kWidth = 101;
const int kHeight = 75;

struct LayoutCase {
    const char* name;
    const char* make;  // writes <name>.jpg from pic.ppm / pic.pgm
    int layout;
};

const LayoutCase kLayouts[] = {
    {"h2v1", "cjpeg -quality 90 -sample 2x1 -outfile h2v1.jpg pic.ppm", kOvkBHJLayoutH2V1},
    {"h1v2", "cjpeg -quality 90 -sample 1x2 -outfile h1v2.jpg pic.ppm", kOvkBHJLayoutH1V2},
    {"h2v2", "cjpeg -quality 90 -sample 2x2 -outfile h2v2.jpg pic.ppm", kOvkBHJLayoutH2V2},
    {"h1v1", "cjpeg -quality 90 -sample 1x1 -outfile h1v1.jpg pic.ppm", kOvkBHJLayoutH1V1},
    {"grey", "cjpeg -quality 90 -outfile grey.jpg pic.pgm", kOvkBHJLayoutGrey},
};

const int kScales[] = {1, 2, 4, 8};

// A decode through DecodeToTarget, as RGB triples of the output size.
struct Target {
    bool ok = false;
    int width = 0;
    int height = 0;
    OvkZRect written;
    std::vector<uint8_t> rgb;
};

// A reader whose progress stops once the percentage passes a value.
class StoppingReader : public OvkBHJpegReadStorage {
public:
    bool Progress(int32_t percent) override
    {
        ++calls;
        return percent <= stopAfter;
    }
    int stopAfter = 1000;
    int calls = 0;
};

class FastDecoder : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new corvane_test::TempFolder();
        ASSERT_TRUE(WritePnm(s_folder->File("pic.ppm"), kWidth, kHeight, 3, MakePicture(kWidth, kHeight, 3)));
        ASSERT_TRUE(WritePnm(s_folder->File("pic.pgm"), kWidth, kHeight, 1, MakePicture(kWidth, kHeight, 1)));
        std::string script;
        for (const LayoutCase& c : kLayouts) {
            const std::string n = c.name;
            script += std::string(c.make) + " && ";
            for (int s : kScales)
                script += "djpeg -nosmooth -dct int -scale 1/" + std::to_string(s) + " -outfile " + n +
                          std::to_string(s) + ".pnm " + n + ".jpg && ";
        }
        script += "cjpeg -quality 90 -sample 2x2 -restart 1 -outfile h2v2r.jpg pic.ppm && "
                  "cjpeg -quality 90 -rgb -outfile rgb.jpg pic.ppm";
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
    void TearDown() override { OvkBHJVectorPath::SetDisabled(false); }

    static std::vector<uint8_t> Jpeg(const std::string& name)
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(corvane_test::ReadWholeFile(s_folder->File(name + ".jpg"), &bytes)) << name;
        return bytes;
    }

    // DecodeToTarget into a DIB or a new image buffer.
    Target Decode(const std::vector<uint8_t>& jpeg, bool dib, int scale, int span = 8, bool force = false,
                  OvkBHJpegReadStorage* reader = nullptr)
    {
        Target t;
        JpegStream stream(jpeg, true);
        OvkBHJpegReadStorage own;
        OvkBHJpegReadStorage* r = reader != nullptr ? reader : &own;
        EXPECT_TRUE(r->Open(stream.Get()));
        if (dib) {
            OvkZDIB d;
            t.ok = r->DecodeToTarget(span, &d, nullptr, scale, force);
            if (d.IsValid()) {
                t.width = d.GetWidth();
                int left, top, right, bottom;
                d.GetBorder(&left, &top, &right, &bottom);
                t.width -= right;
                t.height = d.GetAbsHeight();
                t.rgb.resize(static_cast<size_t>(t.width) * t.height * 3);
                for (int y = 0; y < t.height; ++y) {
                    const uint8_t* row = d.GetRowPtr(y);
                    for (int x = 0; x < t.width; ++x)
                        for (int c = 0; c < 3; ++c)
                            t.rgb[(static_cast<size_t>(y) * t.width + x) * 3 + c] = row[3 * x + 2 - c];
                }
            }
        } else {
            OvkZTccb* b = m_buffers.Create();
            if (b == nullptr)
                return t;
            t.ok = r->DecodeToTarget(span, nullptr, b, scale, force);
            t.written = b->GetRect();
            t.width = t.written.right;
            t.height = t.written.bottom;
            t.rgb = ReadRgb(b, t.width, t.height);
            (void)m_buffers.section->DeleteTccb(b);
        }
        return t;
    }

    static double Psnr(const std::vector<uint8_t>& a, int aw, const std::vector<uint8_t>& b, int bw, int w, int h)
    {
        double sum = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x) {
                const double d = static_cast<double>(a[static_cast<size_t>(y) * aw * 3 + x]) -
                                 b[static_cast<size_t>(y) * bw * 3 + x];
                sum += d * d;
            }
        const double mse = sum / (static_cast<double>(w) * h * 3);
        return mse == 0 ? 99.0 : 10.0 * log10(255.0 * 255.0 / mse);
    }

    static corvane_test::TempFolder* s_folder;
    Buffers m_buffers;
};

corvane_test::TempFolder* FastDecoder::s_folder = nullptr;

TEST_F(FastDecoder, FullSizeMatchesDecodeInBothTargets)
{
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> jpeg = Jpeg(c.name);
        for (int vector = 0; vector < 2; ++vector) {
            OvkBHJVectorPath::SetDisabled(vector == 0);
            const Decoded general = DecodeToBuffer(m_buffers, jpeg, false, true, vector != 0);
            ASSERT_TRUE(general.ok);
            const Target tccb = Decode(jpeg, false, 1);
            const Target dib = Decode(jpeg, true, 1);
            ASSERT_TRUE(tccb.ok);
            ASSERT_TRUE(dib.ok);
            EXPECT_EQ(tccb.written, OvkZRect(0, 0, kWidth, kHeight));
            ASSERT_EQ(dib.width, kWidth);
            ASSERT_EQ(dib.height, kHeight);
            // Both targets take the same arithmetic.
            EXPECT_EQ(Compare(tccb.rgb, kWidth, dib.rgb, kWidth, kWidth, kHeight).maximum, 0);
            // The transform rounds down where the general one truncates: a
            // level or two.
            const Difference d = Compare(tccb.rgb, kWidth, general.rgb, kWidth, kWidth, kHeight);
            EXPECT_LE(d.maximum, 6);
            EXPECT_LT(d.mean, 1.0);
        }
    }
}

TEST_F(FastDecoder, ReducedSizesStayCloseToDjpegScale)
{
    // PSNR floors by scale against djpeg -scale 1/N (its scaled transforms
    // see every coefficient; 1/4 here reads the upper half of each footprint).
    const double kFloor[] = {40.0, 27.0, 25.0, 26.0};
    for (const LayoutCase& c : kLayouts) {
        const std::vector<uint8_t> jpeg = Jpeg(c.name);
        for (int si = 0; si < 4; ++si) {
            const int s = kScales[si];
            SCOPED_TRACE(std::string(c.name) + " 1/" + std::to_string(s));
            Pnm ref;
            ASSERT_TRUE(ReadPnm(s_folder->File(c.name + std::to_string(s) + ".pnm"), &ref));
            const int w = s == 8 ? (kWidth + 7) / 8 : kWidth / s;
            const int h = s == 8 ? (kHeight + 7) / 8 : kHeight / s;
            for (int dib = 0; dib < 2; ++dib) {
                const Target t = Decode(jpeg, dib != 0, s);
                ASSERT_TRUE(t.ok);
                ASSERT_EQ(t.width, w);
                ASSERT_EQ(t.height, h);
                const double psnr = Psnr(t.rgb, w, ref.rgb, ref.width, w, h);
                EXPECT_GE(psnr, kFloor[si]);
                if (dib == 0)
                    printf("%s 1/%d: %.1f dB\n", c.name, s, psnr);
            }
        }
    }
}

TEST_F(FastDecoder, TargetsAgreeAtEveryScaleOnTheTablePath)
{
    // Without the vector unit every member takes the table path: the DIB
    // and the image buffer then hold the same pixels.
    OvkBHJVectorPath::SetDisabled(true);
    for (const LayoutCase& c : kLayouts) {
        const std::vector<uint8_t> jpeg = Jpeg(c.name);
        for (int s : kScales) {
            SCOPED_TRACE(std::string(c.name) + " 1/" + std::to_string(s));
            const Target a = Decode(jpeg, false, s);
            const Target b = Decode(jpeg, true, s);
            ASSERT_TRUE(a.ok && b.ok);
            ASSERT_EQ(a.width, b.width);
            ASSERT_EQ(a.height, b.height);
            EXPECT_EQ(a.rgb, b.rgb);
        }
    }
}

TEST_F(FastDecoder, VectorUnitGivesThePortablePixels)
{
    // The SSE2 transforms and conversions against the portable forms, on
    // whole pictures of every layout (and one with a restart interval after
    // every MCU row) at every scale, into both targets. The pictures are
    // 101 x 75: MCUs and tiles cut at the right and bottom edges.
    struct Picture {
        const char* name;
        int layout;
    };
    std::vector<Picture> pictures;
    for (const LayoutCase& c : kLayouts)
        pictures.push_back({c.name, c.layout});
    pictures.push_back({"h2v2r", kOvkBHJLayoutH2V2});
    for (const Picture& c : pictures) {
        const std::vector<uint8_t> jpeg = Jpeg(c.name);
        for (int s : kScales)
            for (bool dib : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + " 1/" + std::to_string(s) + (dib ? " DIB" : " buffer"));
                OvkBHJVectorPath::SetDisabled(false);
                const Target vector = Decode(jpeg, dib, s);
                OvkBHJVectorPath::SetDisabled(true);
                const Target portable = Decode(jpeg, dib, s);
                ASSERT_TRUE(vector.ok && portable.ok);
                ASSERT_EQ(vector.width, portable.width);
                ASSERT_EQ(vector.height, portable.height);
                // H2V1 changes its formula with the vector unit at full size
                // (and at 1/2 and 1/4 into a DIB); every other member gives
                // identical bytes.
                if (!(c.layout == kOvkBHJLayoutH2V1 && (s == 1 || (dib && s < 8)))) {
                    EXPECT_EQ(vector.rgb, portable.rgb);
                }
            }
    }
}

TEST_F(FastDecoder, OutputSizesAndWrittenRectangles)
{
    const std::vector<uint8_t> jpeg = Jpeg("h2v1");
    struct Case {
        int scale, span, width, height;
    };
    const Case cases[] = {
        {1, 8, 101, 75}, {2, 8, 50, 37}, {4, 8, 25, 18}, {8, 8, 13, 10}, {2, 0, 13, 10}, {1, 6, 101, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + "/" + std::to_string(c.span));
        const Target t = Decode(jpeg, false, c.scale, c.span);
        ASSERT_TRUE(t.ok);
        EXPECT_EQ(t.written, OvkZRect(0, 0, c.width, c.height));
        const Target d = Decode(jpeg, true, c.scale, c.span);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
    }
}

TEST_F(FastDecoder, SpansTradeQualityForSpeed)
{
    const std::vector<uint8_t> jpeg = Jpeg("h2v2");
    const Target full = Decode(jpeg, false, 1, 8);
    ASSERT_TRUE(full.ok);
    double last = 99.0;
    for (int span : {6, 4, 2}) {
        SCOPED_TRACE(span);
        const Target t = Decode(jpeg, false, 1, span);
        ASSERT_TRUE(t.ok);
        const double psnr = Psnr(t.rgb, kWidth, full.rgb, kWidth, kWidth, kHeight);
        EXPECT_GT(psnr, 18.0);
        EXPECT_LT(psnr, last);
        last = psnr;
    }
    // Odd spans and spans above 8 are refused; so are other scales.
    EXPECT_FALSE(Decode(jpeg, false, 1, 3).ok);
    EXPECT_FALSE(Decode(jpeg, false, 1, 10).ok);
    EXPECT_FALSE(Decode(jpeg, false, 3, 8).ok);
    EXPECT_FALSE(Decode(jpeg, true, 16, 8).ok);
    // Scale 8 decodes the DC alone whatever the span.
    EXPECT_EQ(Decode(jpeg, false, 8, 8).rgb, Decode(jpeg, false, 8, 0).rgb);
}

TEST_F(FastDecoder, RestartIntervalsGiveTheSamePicture)
{
    for (int s : kScales) {
        SCOPED_TRACE(s);
        const Target plain = Decode(Jpeg("h2v2"), false, s);
        const Target restart = Decode(Jpeg("h2v2r"), false, s);
        ASSERT_TRUE(plain.ok && restart.ok);
        EXPECT_EQ(plain.rgb, restart.rgb);
    }
}

TEST_F(FastDecoder, RgbFramesNeedTheForceFlag)
{
    const std::vector<uint8_t> jpeg = Jpeg("rgb");
    EXPECT_FALSE(Decode(jpeg, false, 1).ok);
    const Target forced = Decode(jpeg, false, 1, 8, true);
    EXPECT_TRUE(forced.ok);
    EXPECT_EQ(forced.written, OvkZRect(0, 0, kWidth, kHeight));
}

TEST_F(FastDecoder, ScanWithUndefinedTablesIsRefused)
{
    // Without any DHT segment the counts are 0, which lets any table number
    // through the count test: the tables were never built.
    std::vector<uint8_t> jpeg = Jpeg("h2v2");
    for (size_t at = FindMarker(jpeg, 0xC4); at != std::string::npos; at = FindMarker(jpeg, 0xC4)) {
        const size_t length = (static_cast<size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(at),
                   jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
    }
    for (int s : kScales) {
        const Target t = Decode(jpeg, false, s);
        EXPECT_FALSE(t.ok);
        EXPECT_EQ(t.written, OvkZRect());
    }
}

TEST_F(FastDecoder, ProgressThatStopsEndsWithFalse)
{
    const std::vector<uint8_t> jpeg = Jpeg("h2v2");
    for (int dib = 0; dib < 2; ++dib) {
        StoppingReader reader;
        reader.stopAfter = 0;  // stop after the first MCU row
        const Target t = Decode(jpeg, dib != 0, 1, 8, false, &reader);
        EXPECT_FALSE(t.ok);
        EXPECT_GE(reader.calls, 1);
        if (dib == 0) {
            // Only the first MCU row was written.
            EXPECT_EQ(t.written, OvkZRect(0, 0, kWidth, 16));
        }
    }
}

TEST_F(FastDecoder, StrayEndOfImageInsideTheData)
{
    // FF D9 in place of two data bytes: the window reads zeros up to it, the
    // next extra bits pass over it and decoding goes on after it; the MCUs
    // around it fail and the answer is false, but the picture is complete.
    std::vector<uint8_t> jpeg = Jpeg("h1v1");
    const size_t sos = FindMarker(jpeg, 0xDA);
    ASSERT_NE(sos, std::string::npos);
    const size_t data = sos + 2 + ((static_cast<size_t>(jpeg[sos + 2]) << 8) | jpeg[sos + 3]);
    const size_t at = data + (jpeg.size() - data) / 2;
    ASSERT_NE(jpeg[at - 1], 0xFF);
    jpeg[at] = 0xFF;
    jpeg[at + 1] = 0xD9;
    const Target t = Decode(jpeg, false, 1);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.written.bottom, kHeight);
}

TEST_F(FastDecoder, TruncatedDataKeepsTheRowsDecoded)
{
    const std::vector<uint8_t> whole = Jpeg("h2v2");
    const Target good = Decode(whole, false, 1);
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 2 / 3));
    for (int dib = 0; dib < 2; ++dib) {
        for (int s : kScales) {
            SCOPED_TRACE(std::to_string(dib) + " " + std::to_string(s));
            const Target t = Decode(cut, dib != 0, s);
            EXPECT_FALSE(t.ok);
        }
    }
    const Target t = Decode(cut, false, 1);
    ASSERT_GE(t.height, 16);
    EXPECT_EQ(Compare(t.rgb, t.width, good.rgb, kWidth, t.width, 16).maximum, 0);
}

// The tiles of a decode into an image buffer, every cell of the table over
// tiles (-1, -1) to (5, 4): its bytes, or nothing for an empty cell.
std::vector<uint8_t> TileContents(OvkZTccb* b)
{
    std::vector<uint8_t> all;
    OvkZMemVirtual* vm = b->GetVirtualMemory();
    for (int row = -1; row < 4; ++row)
        for (int column = -1; column < 5; ++column) {
            const int32_t block = b->GetTile(column, row);
            all.push_back(block < 0 ? 0 : 1);
            if (block < 0)
                continue;
            const uint8_t* frame = vm->LockRead(block);
            EXPECT_NE(frame, nullptr);
            if (frame == nullptr)
                continue;
            all.insert(all.end(), frame, frame + OvkZTccb::kTileBytes);
            (void)vm->UnlockRead(block);
        }
    return all;
}

TEST_F(FastDecoder, TileContentsDoNotDependOnTheFramesReused)
{
    // The tiles a tile row takes at once come uncleared where the MCUs
    // overwrite them whole; an MCU that is never written (a cut-short or
    // damaged stream) must read as zeros there, as in a cleared tile, and
    // a tile no MCU reached stays empty. Each case decodes twice, after the
    // section's frames held two different patterns.
    struct Case {
        const char* name;
        size_t keepPerMille;  // of the stream; 1000 whole
        size_t flip;          // a byte of the data inverted, per mille (0 none)
    };
    const Case kCases[] = {{"h2v2", 1000, 0}, {"h2v2", 400, 0},    {"h2v1", 700, 0},   {"h1v1", 550, 0},
                           {"grey", 500, 0},  {"h2v1", 1000, 600}, {"h1v2", 1000, 450}};
    const uint32_t kPatterns[] = {0x5A5A5A5Au, 0xA5C3A5C3u};
    for (const Case& c : kCases) {
        std::vector<uint8_t> jpeg = Jpeg(c.name);
        if (c.flip != 0)
            jpeg[jpeg.size() * c.flip / 1000] ^= 0xFF;
        jpeg.resize(jpeg.size() * c.keepPerMille / 1000);
        for (int s : {1, 2, 4}) {
            SCOPED_TRACE(std::string(c.name) + " kept " + std::to_string(c.keepPerMille) + " flipped " +
                         std::to_string(c.flip) + " scale 1/" + std::to_string(s));
            std::vector<uint8_t> contents[2];
            for (int p = 0; p < 2; ++p) {
                // Frames that held another buffer's bytes, given back.
                OvkZTccb* dirty = m_buffers.Create(kPatterns[p]);
                ASSERT_NE(dirty, nullptr);
                std::vector<uint32_t> pixels(256 * 256, kPatterns[p]);
                ASSERT_EQ(dirty->WriteRect(OvkZRect(0, 0, 256, 256), OvkZRect(0, 0, 256, 256), pixels.data(),
                                           OvkZArraySize(256, 256)),
                          kOvkOk);
                (void)m_buffers.section->DeleteTccb(dirty);

                OvkZTccb* b = m_buffers.Create();
                ASSERT_NE(b, nullptr);
                JpegStream stream(jpeg, true);
                OvkBHJpegReadStorage reader;
                if (reader.Open(stream.Get()))
                    (void)reader.DecodeToTarget(8, nullptr, b, s, false);
                contents[p] = TileContents(b);
                (void)m_buffers.section->DeleteTccb(b);
                for (size_t i = 0; i + 4 <= contents[p].size(); i += 4)
                    if (memcmp(&contents[p][i], &kPatterns[p], 4) == 0)
                        ADD_FAILURE() << "a reused frame's bytes at " << i;
            }
            EXPECT_TRUE(contents[0] == contents[1]);
        }
    }
}

TEST_F(FastDecoder, SplitDecodeGivesTheOneThreadTiles)
{
    // The same stream decoded on one thread and split over the helper
    // thread (with the smallest ring, whose records go round it many times,
    // and the default one) gives the same tiles, written rectangle and
    // answer: whole pictures of every layout and restart intervals, cut
    // short, damaged, a restart marker turned into another marker (the
    // decode ends with a thrown marker), and a progress object that stops.
    struct Case {
        const char* name;
        size_t keepPerMille;  // of the stream; 1000 whole
        size_t flip;          // a byte of the data inverted, per mille (0 none)
        bool endAtRestart;    // a restart marker past the middle made an end of image
        int stopAfter;        // the progress stops past this percentage (1000 never)
    };
    const Case kCases[] = {
        {"h2v1", 1000, 0, false, 1000},    {"h1v2", 1000, 0, false, 1000},   {"h2v2", 1000, 0, false, 1000},
        {"h1v1", 1000, 0, false, 1000},    {"grey", 1000, 0, false, 1000},   {"h2v2r", 1000, 0, false, 1000},
        {"h2v2", 600, 0, false, 1000},     {"h1v1", 450, 0, false, 1000},    {"h2v1", 1000, 550, false, 1000},
        {"h2v2r", 1000, 700, false, 1000}, {"grey", 1000, 300, false, 1000}, {"h2v2r", 1000, 0, true, 1000},
        {"h2v2", 1000, 0, false, 40},      {"h1v1", 1000, 0, false, 0},
    };
    struct Way {
        int64_t minPixels;
        int32_t ringBytes;
    };
    const Way kWays[] = {{-1, 0}, {0, 1}, {0, 0}};
    for (const Case& c : kCases) {
        std::vector<uint8_t> jpeg = Jpeg(c.name);
        const size_t sos = FindMarker(jpeg, 0xDA);
        ASSERT_NE(sos, std::string::npos);
        const size_t data = sos + 2 + ((static_cast<size_t>(jpeg[sos + 2]) << 8) | jpeg[sos + 3]);
        if (c.flip != 0)
            jpeg[data + (jpeg.size() - data) * c.flip / 1000] ^= 0xFF;
        if (c.endAtRestart) {
            size_t at = data + (jpeg.size() - data) / 2;
            while (at + 1 < jpeg.size() && !(jpeg[at] == 0xFF && jpeg[at + 1] >= 0xD0 && jpeg[at + 1] <= 0xD7))
                ++at;
            ASSERT_LT(at + 1, jpeg.size());
            jpeg[at + 1] = 0xD9;
        }
        jpeg.resize(jpeg.size() * c.keepPerMille / 1000);
        SCOPED_TRACE(std::string(c.name) + " kept " + std::to_string(c.keepPerMille) + " flipped " +
                     std::to_string(c.flip) + (c.endAtRestart ? " ended at a restart" : "") + " stop after " +
                     std::to_string(c.stopAfter));
        std::vector<uint8_t> contents[3];
        bool ok[3] = {};
        OvkZRect written[3];
        for (int w = 0; w < 3; ++w) {
            OvkBHJYCbCr422Decoder::SetPipelineLimits(kWays[w].minPixels, kWays[w].ringBytes);
            const int64_t runs = OvkBHJYCbCr422Decoder::GetPipelinedRuns();
            OvkZTccb* b = m_buffers.Create();
            ASSERT_NE(b, nullptr);
            JpegStream stream(jpeg, true);
            StoppingReader reader;
            reader.stopAfter = c.stopAfter;
            if (reader.Open(stream.Get()))
                ok[w] = reader.DecodeToTarget(8, nullptr, b, 1, false);
            EXPECT_EQ(OvkBHJYCbCr422Decoder::GetPipelinedRuns() - runs, kWays[w].minPixels < 0 ? 0 : 1) << w;
            written[w] = b->GetRect();
            contents[w] = TileContents(b);
            (void)m_buffers.section->DeleteTccb(b);
        }
        OvkBHJYCbCr422Decoder::SetPipelineLimits(OvkBHJYCbCr422Decoder::kPipelineMinPixels, 0);
        for (int w = 1; w < 3; ++w) {
            EXPECT_EQ(ok[w], ok[0]) << w;
            EXPECT_EQ(written[w], written[0]) << w;
            EXPECT_TRUE(contents[w] == contents[0]) << w;
        }
        if (c.keepPerMille == 1000 && c.flip == 0 && !c.endAtRestart && c.stopAfter == 1000) {
            EXPECT_TRUE(ok[0]);
        }
        if (c.endAtRestart || c.stopAfter < 1000 || c.keepPerMille < 1000) {
            EXPECT_FALSE(ok[0]);
        }
    }
}

TEST_F(FastDecoder, MutationCorpusAtEveryScale)
{
    int cases = 0;
    uint32_t seed = 300;
    const DWORD start = GetTickCount();
    for (const LayoutCase& c : kLayouts) {
        const std::vector<uint8_t> good = Jpeg(c.name);
        const std::vector<std::vector<uint8_t>> corpus = corvane_test::MakeMutationCorpus(good, 24, 64, seed++);
        for (const std::vector<uint8_t>& bytes : corpus) {
            const int s = kScales[cases % 4];
            const bool dib = (cases / 4) % 2 != 0;
            (void)Decode(bytes, dib, s, (cases / 8) % 2 != 0 ? 4 : 8);
            ++cases;
        }
    }
    printf("fast decoder mutation corpus: %d cases in %.1f s\n", cases, (GetTickCount() - start) / 1000.0);
    EXPECT_GE(cases, 400);
}

// ---------------------------------------------------------------- block decoding

// A grey baseline picture of width x 8 with a quantiser of 1 everywhere.
std::vector<uint8_t> GreyStream(int width, const std::function<void(BitWriter&)>& data)
{
    std::vector<uint8_t> j{0xFF, 0xD8};
    std::vector<uint8_t> dqt{0x00};
    dqt.resize(65, 1);
    Segment(&j, 0xDB, dqt);
    Segment(&j, 0xC0, {8, 0, 8, static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 1, 1, 0x11, 0});
    Segment(&j, 0xC4, kDc.Segment(0));
    Segment(&j, 0xC4, kAc.Segment(1));
    Segment(&j, 0xDA, {1, 1, 0x00, 0, 63, 0});
    BitWriter w(&j);
    data(w);
    w.Flush();
    j.push_back(0xFF);
    j.push_back(0xD9);
    return j;
}

// The grey levels the blocks give through the span-8 transform.
std::vector<uint8_t> ExpectedGrey(const std::vector<std::vector<int16_t>>& blocks)
{
    OvkBHJIDCT idct;
    uint16_t ones[64];
    for (uint16_t& q : ones)
        q = 1;
    idct.SetQuantTable(ones);
    const int width = 8 * static_cast<int>(blocks.size());
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * 8 * 3);
    for (size_t b = 0; b < blocks.size(); ++b) {
        int16_t samples[64];
        OvkBHJYCbCr422Decoder::Idct8Portable(idct.scaledQuant, blocks[b].data(), samples);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[(static_cast<size_t>(y) * width + b * 8 + x) * 3 + c] = OvkBHJYCbCr422Decoder::GreyFull(
                        samples[y * 8 + x]);
    }
    return rgb;
}

TEST_F(FastDecoder, RunsThatEndAtOrPassTheLastPosition)
{
    // Three ZRLs take k to 49; run 13 stores at 62 and run 0 at 63, which
    // ends the block without an end-of-block code.
    const std::vector<uint8_t> exact = GreyStream(8, [](BitWriter& w) {
        PutCoefficient(w, kDc, 0, 5);
        for (int i = 0; i < 3; ++i)
            kAc.Put(w, 0xF0);
        PutCoefficient(w, kAc, 13, 1);
        PutCoefficient(w, kAc, 0, -1);
    });
    std::vector<int16_t> block(64, 0);
    block[0] = 5;
    block[kOvkBHJNaturalOrder[62]] = 1;
    block[kOvkBHJNaturalOrder[63]] = -1;
    const Target t = Decode(exact, false, 1);
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.rgb, ExpectedGrey({block}));

    // Run 15 from 49 passes 63: refused in a keeping loop, passed over in a
    // skipping one (span 4, and the DC alone at 1/8).
    const std::vector<uint8_t> past = GreyStream(8, [](BitWriter& w) {
        PutCoefficient(w, kDc, 0, 5);
        for (int i = 0; i < 3; ++i)
            kAc.Put(w, 0xF0);
        PutCoefficient(w, kAc, 15, 1);
    });
    EXPECT_FALSE(Decode(past, false, 1, 8).ok);
    EXPECT_TRUE(Decode(past, false, 1, 4).ok);
    EXPECT_TRUE(Decode(past, false, 8).ok);
}

TEST_F(FastDecoder, DcCategoriesInOneLookAheadOrTwoSteps)
{
    // Category 2 and its bits fit the 11-bit look-ahead, category 11 does
    // not, category 8 with all-ones bits makes a stuffed FF 00 byte.
    const int diffs[3] = {-3, 1500, 255};
    const std::vector<uint8_t> jpeg = GreyStream(24, [&diffs](BitWriter& w) {
        for (int d : diffs) {
            PutCoefficient(w, kDc, 0, d);
            kAc.Put(w, 0x00);
        }
    });
    bool stuffed = false;
    for (size_t i = FindMarker(jpeg, 0xDA) + 10; i + 1 < jpeg.size(); ++i)
        stuffed = stuffed || (jpeg[i] == 0xFF && jpeg[i + 1] == 0x00);
    ASSERT_TRUE(stuffed);
    std::vector<std::vector<int16_t>> blocks(3, std::vector<int16_t>(64, 0));
    int prediction = 0;
    for (int b = 0; b < 3; ++b) {
        prediction += diffs[b];
        blocks[b][0] = static_cast<int16_t>(prediction);
    }
    const Target t = Decode(jpeg, false, 1);
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.rgb, ExpectedGrey(blocks));
}

// ---------------------------------------------------------------- arithmetic

TEST(FastDecoderArithmetic, ConversionsOfSingleSamples)
{
    struct Case {
        int y;
        uint8_t table[3];  // B, G, R
        uint8_t vector[3];
    };
    const Case cases[] = {
        {0, {128, 127, 128}, {128, 128, 128}},
        {-4, {126, 126, 126}, {127, 127, 127}},
        {508, {255, 254, 255}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        uint8_t t[3], v[3];
        OvkBHJYCbCr422Decoder::TablePixel(c.y, 0, 0, t);
        OvkBHJYCbCr422Decoder::VectorPixel(c.y, 0, 0, v);
        EXPECT_EQ(0, memcmp(t, c.table, 3));
        EXPECT_EQ(0, memcmp(v, c.vector, 3));
    }
    EXPECT_EQ(OvkBHJYCbCr422Decoder::GreyFull(-1), 128);
    EXPECT_EQ(OvkBHJYCbCr422Decoder::GreyFull(-2), 128);
    EXPECT_EQ(OvkBHJYCbCr422Decoder::GreyFull(-3), 128);
    EXPECT_EQ(OvkBHJYCbCr422Decoder::GreyFull(-4), 127);
    EXPECT_EQ(OvkBHJYCbCr422Decoder::GreyFull(508), 255);
    EXPECT_EQ(OvkBHJYCbCr422Decoder::GreyFull(2000), 255);
    EXPECT_EQ(OvkBHJYCbCr422Decoder::GreyEighth(-513), 0);
    EXPECT_EQ(OvkBHJYCbCr422Decoder::GreyEighth(-512), 0);
    EXPECT_EQ(OvkBHJYCbCr422Decoder::GreyEighth(511), 255);
    EXPECT_EQ(OvkBHJYCbCr422Decoder::GreyEighth(512), 255);
}

TEST(FastDecoderArithmetic, Sse2ConversionsEqualThePortableOnes)
{
    // Every sample value through both conversions, with samples outside
    // the 12-bit range that wrap in the table index.
    uint32_t seed = 1;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int16_t>(seed >> 16);
    };
    std::vector<int16_t> y(65536 + 64), cb(65536 + 64), cr(65536 + 64);
    for (size_t i = 0; i < y.size(); ++i) {
        y[i] = static_cast<int16_t>(i);
        cb[i] = (i & 1) ? next() : static_cast<int16_t>(next() % 2100);
        cr[i] = (i & 2) ? next() : static_cast<int16_t>(next() % 2100);
    }
    const int n = static_cast<int>(y.size()) - 5;  // a tail after the last eight
    for (int bpp : {3, 4})
        for (int rep : {1, 2}) {
            SCOPED_TRACE(std::to_string(bpp) + " " + std::to_string(rep));
            std::vector<uint8_t> a(static_cast<size_t>(n) * bpp + 8), b(a.size());
            OvkBHJYCbCr422Decoder::ConvertTable(y.data(), cb.data(), cr.data(), n, rep, bpp, a.data(), false);
            OvkBHJYCbCr422Decoder::ConvertTable(y.data(), cb.data(), cr.data(), n, rep, bpp, b.data(), true);
            EXPECT_EQ(a, b);
            OvkBHJYCbCr422Decoder::ConvertVector(y.data(), cb.data(), cr.data(), n, rep, bpp, a.data(), false);
            OvkBHJYCbCr422Decoder::ConvertVector(y.data(), cb.data(), cr.data(), n, rep, bpp, b.data(), true);
            EXPECT_EQ(a, b);
        }
    // Short rows, as the reduced MCUs give (eight pixels at 1/2, four at
    // 1/4): every length up to forty, each with its own tail.
    for (int length = 1; length <= 40; ++length)
        for (int bpp : {3, 4})
            for (int rep : {1, 2}) {
                SCOPED_TRACE(std::to_string(length) + " " + std::to_string(bpp) + " " + std::to_string(rep));
                std::vector<uint8_t> a(static_cast<size_t>(length) * bpp + 8, 7), b(a);
                OvkBHJYCbCr422Decoder::ConvertTable(y.data() + 300, cb.data() + 77, cr.data() + 5, length, rep, bpp,
                                                    a.data(), false);
                OvkBHJYCbCr422Decoder::ConvertTable(y.data() + 300, cb.data() + 77, cr.data() + 5, length, rep, bpp,
                                                    b.data(), true);
                EXPECT_EQ(a, b);
            }
    // The table path equals the image writers' table conversion.
    std::vector<int32_t> y32(y.begin(), y.begin() + 4096), cb32(cb.begin(), cb.begin() + 4096),
        cr32(cr.begin(), cr.begin() + 4096);
    std::vector<uint8_t> writer(4096 * 3), fast(4096 * 3);
    OvkBHJConvert::TableBGR(y32.data(), cb32.data(), cr32.data(), writer.data(), 4096);
    OvkBHJYCbCr422Decoder::ConvertTable(y.data(), cb.data(), cr.data(), 4096, 1, 3, fast.data(), true);
    EXPECT_EQ(writer, fast);
}

TEST(FastDecoderArithmetic, Sse2TableConversionForEveryLevelAndChroma)
{
    // The vector unit's table path sums in 16-bit lanes: every 12-bit
    // luminance level against every 12-bit chroma value (Cr another value
    // for each Cb), for both pixel sizes and chroma shared by one or two.
    std::vector<int16_t> y(4096), cb(4096), cr(4096);
    for (int i = 0; i < 4096; ++i)
        y[i] = static_cast<int16_t>(i - 2048);
    for (int c = 0; c < 4096; ++c) {
        for (int i = 0; i < 4096; ++i) {
            cb[i] = static_cast<int16_t>(c - 2048);
            cr[i] = static_cast<int16_t>(((c * 1237 + i * 7) & 4095) - 2048);
        }
        const int bpp = c % 2 == 0 ? 4 : 3;
        const int rep = c % 4 < 2 ? 1 : 2;
        std::vector<uint8_t> a(4096 * 4), b(4096 * 4);
        OvkBHJYCbCr422Decoder::ConvertTable(y.data(), cb.data(), cr.data(), 4096, rep, bpp, a.data(), false);
        OvkBHJYCbCr422Decoder::ConvertTable(y.data(), cb.data(), cr.data(), 4096, rep, bpp, b.data(), true);
        ASSERT_EQ(a, b) << "cb " << c - 2048;
    }
}

TEST(FastDecoderArithmetic, ReducedTransforms)
{
    OvkBHJIDCT idct;
    uint16_t q[64];
    for (int i = 0; i < 64; ++i)
        q[i] = static_cast<uint16_t>(2 + (i * 7) % 40);
    idct.SetQuantTable(q);
    const int32_t* quant = idct.scaledQuant;
    ASSERT_TRUE(idct.quantFits16);
    int16_t quant16[64];
    for (int i = 0; i < 64; ++i)
        quant16[i] = static_cast<int16_t>(quant[i]);
    typedef void (*Idct)(const int32_t*, const int16_t*, int16_t*);
    const Idct vectorForms[4] = {OvkBHJYCbCr422Decoder::Idct8, OvkBHJYCbCr422Decoder::Idct6,
                                 OvkBHJYCbCr422Decoder::Idct4, OvkBHJYCbCr422Decoder::Idct2};
    const Idct portableForms[4] = {OvkBHJYCbCr422Decoder::Idct8Portable, OvkBHJYCbCr422Decoder::Idct6Portable,
                                   OvkBHJYCbCr422Decoder::Idct4Portable, OvkBHJYCbCr422Decoder::Idct2Portable};
    uint32_t seed = 9;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 4000; ++round) {
        int16_t coef[64];
        const bool wild = round % 5 == 0;  // values far outside real data wrap alike
        // Coefficients anywhere, or only in the upper rows, the left
        // columns or the upper-left quarter, which take shorter passes.
        const int shape = round % 4;
        for (int i = 0; i < 64; ++i) {
            coef[i] = static_cast<int16_t>(wild ? next()
                                                : (next() % 7 == 0 ? static_cast<int>(next() % 512) - 256 : 0));
            if (((shape & 1) != 0 && i / 8 >= 4) || ((shape & 2) != 0 && i % 8 >= 4))
                coef[i] = 0;
        }
        for (int f = 0; f < 4; ++f) {
            int16_t a[64], b[64], c[64];
            vectorForms[f](quant, coef, a);
            portableForms[f](quant, coef, b);
            ASSERT_EQ(0, memcmp(a, b, sizeof a)) << "form " << f << " round " << round;
            // The same table as 16-bit entries, on the vector unit and off it.
            for (int disabled = 0; disabled < 2; ++disabled) {
                OvkBHJVectorPath::SetDisabled(disabled != 0);
                OvkBHJYCbCr422Decoder::IdctNarrow(8 - 2 * f, quant16, coef, c);
                OvkBHJVectorPath::SetDisabled(false);
                ASSERT_EQ(0, memcmp(c, b, sizeof c)) << "narrow form " << f << " round " << round;
            }
        }
        // Coefficients in the top-left 2 x 2 square alone: Idct2 equals Idct8.
        int16_t small[64] = {};
        small[0] = coef[0];
        small[1] = coef[1];
        small[8] = coef[8];
        small[9] = coef[9];
        int16_t a[64], b[64];
        OvkBHJYCbCr422Decoder::Idct2Portable(quant, small, a);
        OvkBHJYCbCr422Decoder::Idct8Portable(quant, small, b);
        ASSERT_EQ(0, memcmp(a, b, sizeof a)) << round;
    }
    // A table past 16 bits (large 16-bit quantisers) takes the 32-bit
    // products, which wrap alike in both forms.
    OvkBHJIDCT big;
    uint16_t bq[64];
    for (int i = 0; i < 64; ++i)
        bq[i] = static_cast<uint16_t>(100 + (i * 977) % 65000);
    big.SetQuantTable(bq);
    ASSERT_FALSE(big.quantFits16);
    for (int round = 0; round < 1000; ++round) {
        int16_t coef[64];
        for (int i = 0; i < 64; ++i)
            coef[i] = static_cast<int16_t>(next() % 5 == 0 ? next() : 0);
        for (int f = 0; f < 4; ++f) {
            int16_t a[64], b[64];
            vectorForms[f](big.scaledQuant, coef, a);
            portableForms[f](big.scaledQuant, coef, b);
            ASSERT_EQ(0, memcmp(a, b, sizeof a)) << "wide form " << f << " round " << round;
        }
    }
    // A DC alone gives 64 equal samples: the dequantised DC >> 8.
    int16_t coef[64] = {};
    coef[0] = -37;
    int16_t out[64];
    OvkBHJYCbCr422Decoder::Idct8(quant, coef, out);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(out[i], (-37 * quant[0]) >> 8);
}

}  // namespace ovkbhjy_cb_cr422_decoder_test
}  // namespace
