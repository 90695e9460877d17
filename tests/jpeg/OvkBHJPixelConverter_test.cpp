// Colour conversion: the lookup tables' values and their one-time build
// across threads, the vector arithmetic in SSE2 against its portable form
// and the fast decoder's over every pair of samples, flat pictures through
// every decode that uses it, the per-pixel arithmetic, and the per-pixel
// converter of grey and RGB pictures.
#include <gtest/gtest.h>

#include <atomic>
#include <math.h>
#include <random>
#include <string.h>
#include <thread>
#include <vector>

#include "JpegTestSupport.h"
#include "OvkBHJImageWriter.h"
#include "OvkBHJYCbCr422Decoder.h"
#include "OvkBHJpegTools.h"
#include "OvkZStorage.h"

using namespace jpeg_test;

namespace {
namespace ovkbhj_pixel_converter_test {

TEST(OvkBHJColorTables, EntriesAsGiven)
{
    const OvkBHJColorTables& t = OvkBHJColorTables::Get();
    struct Row {
        const int32_t* table;
        int32_t k, a, b;
    };
    const Row kRows[] = {
        {t.y, 16384, 8380416, -25182208},   {t.cbToG, -5637, -2818, 11547394},  {t.crToG, -11699, -5849, 23965401},
        {t.crToR, 22970, 11485, -47054045}, {t.cbToB, 29032, 14516, -59472052},
    };
    for (const Row& r : kRows) {
        EXPECT_EQ(r.table[0], r.a);
        EXPECT_EQ(r.table[1], r.a + r.k);
        EXPECT_EQ(r.table[2047], r.a + 2047 * r.k);
        EXPECT_EQ(r.table[2048], r.b);
        EXPECT_EQ(r.table[4095], r.b + 2047 * r.k);
    }
}

TEST(OvkBHJColorTables, CompleteForEveryThreadOfAFirstDecode)
{
    std::atomic<int> ready(0);
    std::atomic<int> bad(0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < 8) {
            }
            OvkBHJPixelConverter::BuildTables();
            const OvkBHJColorTables& t = OvkBHJColorTables::Get();
            for (int n = 0; n < 4096; ++n)
                if (t.cbToB[n] != (n < 2048 ? 14516 + n * 29032 : -59472052 + (n - 2048) * 29032))
                    ++bad;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(OvkBHJConvert, TableConversion)
{
    // Sample 0: (8,380,416 + 14,516) >> 16 = 128 blue, (8,380,416 - 2,818 -
    // 5,849) >> 16 = 127 green, 128 red; clamping at both ends.
    const int32_t y[3] = {0, 4 * 200, -4 * 200};
    const int32_t cb[3] = {0, 0, 0};
    const int32_t cr[3] = {0, 0, 0};
    uint8_t out[12];
    OvkBHJConvert::TableBGRA(y, cb, cr, out, 3);
    const uint8_t kExpected[12] = {128, 127, 128, 255, 255, 255, 255, 255, 0, 0, 0, 255};
    EXPECT_EQ(memcmp(out, kExpected, 12), 0);
}

TEST(OvkBHJConvert, VectorArithmetic)
{
    // base = (y >> 2) + 128; blue + (cb x 29032) >> 16; products round down.
    const int32_t y[2] = {-3, 0};
    const int32_t cb[2] = {-1, 100};
    const int32_t cr[2] = {0, -100};
    uint8_t out[6];
    OvkBHJConvert::VectorBGRPortable(y, cb, cr, out, 2);
    EXPECT_EQ(out[0], 127 - 1);  // (-3 >> 2) + 128 = 127, (-29032 >> 16) = -1
    EXPECT_EQ(out[1], 127 + 1);  // 127 - (-5638 >> 16)
    EXPECT_EQ(out[2], 127);
    EXPECT_EQ(out[3], 128 + (100 * 29032 >> 16));
    // Green takes both its products off: 128 - 8 - (-18), where products of
    // the negated constants would round the other way (128 - 9 + 17).
    EXPECT_EQ(out[4], 138);
    EXPECT_EQ(out[5], 128 + ((-100 * 22970) >> 16));
}

TEST(OvkBHJConvert, PerPixelArithmeticTruncatesTowardZero)
{
    struct Case {
        int32_t y, cb, cr;
        uint8_t bgr[3];
    };
    const Case kCases[] = {
        {-3, -1, 0, {128, 128, 128}},                 // -3 / 4 and -29032 / 65536 truncate to 0
        {0, 100, -100, {172, 137, 93}},               // 128 + 44; 128 - 8 + 17; 128 - 35
        {-5, -100, 100, {83, 118, 162}},              // 127 - 44; 127 + 8 - 17; 127 + 35
        {4 * 200, 0, 0, {255, 255, 255}},             // clamped above
        {-4 * 200, 0, 0, {0, 0, 0}},                  // and below
        {0, 2000000000, -2000000000, {255, 255, 0}},  // damaged samples: no overflow
    };
    for (const Case& c : kCases) {
        uint8_t out[8] = {};
        OvkBHJConvert::ArithmeticBGRA(&c.y, &c.cb, &c.cr, out, 1);
        EXPECT_EQ(out[0], c.bgr[0]) << c.y << " " << c.cb << " " << c.cr;
        EXPECT_EQ(out[1], c.bgr[1]) << c.y << " " << c.cb << " " << c.cr;
        EXPECT_EQ(out[2], c.bgr[2]) << c.y << " " << c.cb << " " << c.cr;
        EXPECT_EQ(out[3], 255);
        EXPECT_EQ(out[4], 0);  // one pixel written
    }
}

// The vector arithmetic done here from its constants: each term the
// product divided by 65,536 rounding down, green taking its two off.
int Term(int s, int k)
{
    return static_cast<int>(std::floor(s * static_cast<double>(k) / 65536.0));
}

uint8_t Level(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void ReferenceVector(int y, int cb, int cr, uint8_t* bgr)
{
    const int base = static_cast<int>(std::floor(y / 4.0)) + 128;
    bgr[0] = Level(base + Term(cb, 29032));
    bgr[1] = Level(base - Term(cb, 5638) - Term(cr, 11700));
    bgr[2] = Level(base + Term(cr, 22970));
}

TEST(OvkBHJConvert, VectorFormsOverEveryPairOfTwelveBitSamples)
{
    // Every pair of 12-bit Y and Cb samples, and of Cb and Cr samples, the
    // third running through other values: the image writers' SSE2 and
    // portable forms and the fast decoder's vector conversion against the
    // arithmetic above, so that both decoders give the same pixels.
    const int kN = 4096;
    std::vector<int32_t> y(kN), cb(kN), cr(kN);
    std::vector<int16_t> y16(kN), cb16(kN), cr16(kN);
    std::vector<uint8_t> want(3 * kN), vector(4 * kN), portable(4 * kN), fast(3 * kN + 8);
    const bool sse2 = OvkBHJVectorPath::Available();
    // The reference's parts for every 12-bit sample.
    std::vector<int> base(kN), blue(kN), greenCb(kN), greenCr(kN), red(kN);
    for (int i = 0; i < kN; ++i) {
        base[i] = static_cast<int>(std::floor((i - 2048) / 4.0)) + 128;
        blue[i] = Term(i - 2048, 29032);
        greenCb[i] = Term(i - 2048, 5638);
        greenCr[i] = Term(i - 2048, 11700);
        red[i] = Term(i - 2048, 22970);
    }
    for (int pass = 0; pass < 2; ++pass)
        for (int row = 0; row < kN; ++row) {
            for (int i = 0; i < kN; ++i) {
                const int other = ((row * 1237 + i * 7) & 4095) - 2048;
                y[i] = pass == 0 ? i - 2048 : other;
                cb[i] = row - 2048;
                cr[i] = pass == 0 ? other : i - 2048;
                y16[i] = static_cast<int16_t>(y[i]);
                cb16[i] = static_cast<int16_t>(cb[i]);
                cr16[i] = static_cast<int16_t>(cr[i]);
                const int b = base[y[i] + 2048];
                want[3 * i] = Level(b + blue[cb[i] + 2048]);
                want[3 * i + 1] = Level(b - greenCb[cb[i] + 2048] - greenCr[cr[i] + 2048]);
                want[3 * i + 2] = Level(b + red[cr[i] + 2048]);
            }
            OvkBHJConvert::VectorBGRA(y.data(), cb.data(), cr.data(), vector.data(), kN);
            OvkBHJConvert::VectorBGRAPortable(y.data(), cb.data(), cr.data(), portable.data(), kN);
            OvkBHJYCbCr422Decoder::ConvertVector(y16.data(), cb16.data(), cr16.data(), kN, 1, 3, fast.data(), sse2);
            for (int i = 0; i < kN; ++i)
                for (int c = 0; c < 3; ++c) {
                    const uint8_t w = want[3 * i + c];
                    if (vector[4 * i + c] != w || portable[4 * i + c] != w || fast[3 * i + c] != w)
                        FAIL() << "y " << y[i] << " cb " << cb[i] << " cr " << cr[i] << " channel " << c << ": want "
                               << int(w) << ", vector " << int(vector[4 * i + c]) << ", portable "
                               << int(portable[4 * i + c]) << ", fast " << int(fast[3 * i + c]);
                }
        }
}

TEST(OvkBHJConvert, Sse2EqualsThePortableForm)
{
    if (!OvkBHJVectorPath::Available())
        GTEST_SKIP() << "no vector unit";
    std::mt19937 random(77);
    for (int n = 0; n <= 40; ++n)
        for (int round = 0; round < 50; ++round) {
            std::vector<int32_t> y(n), cb(n), cr(n);
            for (int i = 0; i < n; ++i) {
                // Samples of pictures, and of damaged data beyond 16 bits.
                const bool wild = random() % 8 == 0;
                y[i] = wild ? static_cast<int32_t>(random()) : static_cast<int32_t>(random() % 4096) - 2048;
                cb[i] = wild ? -static_cast<int32_t>(random()) : static_cast<int32_t>(random() % 4096) - 2048;
                cr[i] = static_cast<int32_t>(random() % 4096) - 2048;
            }
            std::vector<uint8_t> a(4 * n + 4), b(4 * n + 4);
            OvkBHJConvert::VectorBGRA(y.data(), cb.data(), cr.data(), a.data(), n);
            OvkBHJConvert::VectorBGRAPortable(y.data(), cb.data(), cr.data(), b.data(), n);
            ASSERT_EQ(a, b) << n;
            // Streamed to an aligned destination and to others (the plain
            // stores), the same bytes, none past the n pixels.
            for (const size_t offset : {0, 4, 8, 16}) {
                std::vector<uint8_t> c(4 * n + 64, 0x5A);
                uint8_t* at = c.data() + ((16 - reinterpret_cast<uintptr_t>(c.data()) % 16) % 16) + offset;
                OvkBHJConvert::VectorBGRAStreaming(y.data(), cb.data(), cr.data(), at, n);
                OvkBHJConvert::EndStreaming();
                ASSERT_EQ(memcmp(at, b.data(), 4 * n), 0) << n << " at " << offset;
                ASSERT_EQ(at[4 * n], 0x5A) << n << " at " << offset;
            }
            OvkBHJConvert::VectorBGR(y.data(), cb.data(), cr.data(), a.data(), n);
            OvkBHJConvert::VectorBGRPortable(y.data(), cb.data(), cr.data(), b.data(), n);
            ASSERT_EQ(memcmp(a.data(), b.data(), 3 * n), 0) << n;
        }
}

// Blocks of rows (the row writer's MCUs) as the portable form gives each
// row: widths of a block, of a cut block, of a wide one; row strides longer
// than the rows.
TEST(OvkBHJConvert, RowsOfABlockAsThePortableFormGivesEachRow)
{
    std::mt19937 random(78);
    struct Shape {
        int32_t n, h, inStride, outStride;
    };
    const Shape kShapes[] = {{16, 16, 16, 51}, {16, 8, 16, 48}, {5, 16, 16, 20}, {8, 8, 8, 24},
                             {32, 8, 32, 97},  {1, 1, 8, 3},    {13, 3, 16, 40}};
    for (const Shape& shape : kShapes) {
        std::vector<int32_t> y(shape.inStride * shape.h), cb(y.size()), cr(y.size());
        for (size_t i = 0; i < y.size(); ++i) {
            const bool wild = random() % 8 == 0;
            y[i] = wild ? static_cast<int32_t>(random()) : static_cast<int32_t>(random() % 4096) - 2048;
            cb[i] = static_cast<int32_t>(random() % 4096) - 2048;
            cr[i] = wild ? -static_cast<int32_t>(random()) : static_cast<int32_t>(random() % 4096) - 2048;
        }
        std::vector<uint8_t> a(static_cast<size_t>(shape.outStride) * shape.h + 8, 0x5A), b = a;
        OvkBHJConvert::VectorBGRRows(y.data(), cb.data(), cr.data(), shape.inStride, a.data(), shape.outStride, shape.n,
                                     shape.h);
        for (int32_t r = 0; r < shape.h; ++r)
            OvkBHJConvert::VectorBGRPortable(y.data() + r * shape.inStride, cb.data() + r * shape.inStride,
                                             cr.data() + r * shape.inStride, b.data() + r * shape.outStride, shape.n);
        EXPECT_EQ(a, b) << shape.n << " x " << shape.h;
        // The same rows as 4-byte pixels streamed in one call (an aligned
        // destination and others) against the portable form row by row.
        const int32_t quadStride = 4 * shape.outStride;
        for (const size_t offset : {0, 4, 12}) {
            std::vector<uint8_t> c(static_cast<size_t>(quadStride) * shape.h + 64, 0x5A), d = c;
            uint8_t* at = c.data() + ((16 - reinterpret_cast<uintptr_t>(c.data()) % 16) % 16) + offset;
            uint8_t* want = d.data() + (at - c.data());
            OvkBHJConvert::VectorBGRAStreamingRows(y.data(), cb.data(), cr.data(), shape.inStride, at, quadStride,
                                                   shape.n, shape.h);
            OvkBHJConvert::EndStreaming();
            for (int32_t r = 0; r < shape.h; ++r)
                OvkBHJConvert::VectorBGRAPortable(y.data() + r * shape.inStride, cb.data() + r * shape.inStride,
                                                  cr.data() + r * shape.inStride, want + r * quadStride, shape.n);
            EXPECT_EQ(c, d) << shape.n << " x " << shape.h << " at " << offset;
        }
    }
}

// Pictures of flat blocks through every decode that converts by the vector
// arithmetic: the whole picture into an image buffer, one eighth, row by
// row, from memory through the tools, and after a lossless half turn.
TEST(OvkBHJConvert, FlatBlocksDecodeToTheVectorLevels)
{
    if (!OvkBHJVectorPath::Available())
        GTEST_SKIP() << "no vector unit";
    // Quantiser 2: a DC value d gives the sample d. Blocks A (100, 30, 40)
    // and B (40, 30, 110) by turns; the first picture is two blocks wide,
    // the second nine, so that one eighth of it is eight pixels and more.
    const std::vector<DcMcu> two = {{100, 30, 40}, {-60, 0, 70}};
    std::vector<DcMcu> nine = two;
    for (int i = 2; i < 9; ++i)
        nine.push_back(i % 2 == 0 ? DcMcu{60, 0, -70} : DcMcu{-60, 0, 70});
    uint8_t a[3], b[3];
    ReferenceVector(100, 30, 40, a);
    ReferenceVector(40, 30, 110, b);
    const uint8_t kA[3] = {166, 144, 167};  // blue, green, red
    ASSERT_EQ(memcmp(a, kA, 3), 0);
    // The block of each pixel: RGB triples of a picture of width pixels,
    // block x / step.
    auto check = [&](const char* how, const std::vector<uint8_t>& rgb, int width, int height, int step) {
        ASSERT_EQ(rgb.size(), static_cast<size_t>(width) * height * 3) << how;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* want = (x / step) % 2 == 0 ? a : b;
                const uint8_t* got = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                ASSERT_TRUE(got[0] == want[2] && got[1] == want[1] && got[2] == want[0])
                    << how << " at " << x << "," << y << ": " << int(got[0]) << " " << int(got[1]) << " "
                    << int(got[2]);
            }
    };
    Buffers buffers;
    const std::vector<DcMcu>* pictures[2] = {&two, &nine};
    for (const std::vector<DcMcu>* mcus : pictures) {
        const std::vector<uint8_t> jpeg = DcOnlyStream(*mcus, 2);
        const int width = 8 * static_cast<int>(mcus->size());
        SCOPED_TRACE(width);
        const Decoded full = DecodeToBuffer(buffers, jpeg);
        ASSERT_TRUE(full.ok);
        check("whole", full.rgb, width, 8, 8);
        const Decoded eighth = DecodeToBuffer(buffers, jpeg, true);
        ASSERT_TRUE(eighth.ok);
        check("one eighth", eighth.rgb, width / 8, 1, 1);
        const Decoded lines = DecodeLines(jpeg);
        ASSERT_TRUE(lines.ok);
        check("lines", lines.rgb, width, 8, 8);
        OvkZTccb* target = buffers.Create();
        ASSERT_EQ(OvkBHJpegTools::DecodeMemoryToTccb(jpeg.data(), static_cast<int32_t>(jpeg.size()), target, false), 0);
        check("tools", ReadRgb(target, width, 8), width, 8, 8);
        (void)buffers.section->DeleteTccb(target);
        // The half turn swaps the two blocks of the narrow picture.
        if (width == 16) {
            OvkZStorageMemBrowse in(jpeg.data(), static_cast<int>(jpeg.size()));
            OvkZStorageMemoryWrite out;
            ASSERT_EQ(OvkBHJpegTools::RotateLossless(&in, &out, 180, nullptr, false, nullptr, nullptr, false, false, 0),
                      0);
            const Decoded turned = DecodeToBuffer(buffers,
                                                  std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetLength()));
            ASSERT_TRUE(turned.ok);
            std::vector<uint8_t> back(turned.rgb.size());
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 16; ++x)
                    memcpy(&back[(static_cast<size_t>(y) * 16 + x) * 3],
                           &turned.rgb[(static_cast<size_t>(7 - y) * 16 + 15 - x) * 3], 3);
            check("turned", back, width, 8, 8);
        }
    }
}

TEST(OvkBHJPixelConverter, ColourKindsAndLevels)
{
    // Grey and RGB samples are at the sinks' scale: s stands for s / 4 + 128.
    EXPECT_EQ(OvkBHJConvert::Level(80), 148);  // DC 10, quantiser 16
    EXPECT_EQ(OvkBHJConvert::Level(-3), 128);  // truncation toward zero
    EXPECT_EQ(OvkBHJConvert::Level(-5), 127);
    EXPECT_EQ(OvkBHJConvert::Level(600), 255);
    EXPECT_EQ(OvkBHJConvert::Level(-600), 0);

    struct Case {
        int components;
        int ids[3];
        int kind;
    };
    const Case kCases[] = {
        {1, {1, 0, 0}, kOvkBHJColourGrey},  {3, {'R', 'G', 'B'}, kOvkBHJColourRGB}, {3, {1, 2, 3}, kOvkBHJColourYCbCr},
        {3, {0, 1, 2}, kOvkBHJColourYCbCr}, {2, {1, 2, 0}, kOvkBHJColourOther},
    };
    for (const Case& c : kCases) {
        OvkBHJHeaderInfo h;
        h.componentCount = c.components;
        for (int i = 0; i < 3; ++i)
            h.components[i].id = c.ids[i];
        OvkBHJPixelConverter converter;
        converter.Init(&h);
        EXPECT_EQ(h.colourKind, c.kind);
    }

    OvkBHJHeaderInfo rgb;
    rgb.colourKind = kOvkBHJColourRGB;
    OvkBHJPixelConverter converter;
    converter.Init(&rgb);
    const int32_t r[1] = {4 * 10}, g[1] = {4 * 20}, b[1] = {-4 * 30};
    const int32_t* rows[3] = {r, g, b};
    converter.Convert(rows);
    EXPECT_EQ(converter.red, 138);
    EXPECT_EQ(converter.green, 148);
    EXPECT_EQ(converter.blue, 98);
    EXPECT_EQ(rows[0], r + 1);  // the rows advance
}

}  // namespace ovkbhj_pixel_converter_test
}  // namespace
