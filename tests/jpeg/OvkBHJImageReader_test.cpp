// Pixel sources of the encoder: colour values, edge repetition, DIB
// orientations and depths, densities, and the image-buffer source in its
// direct and copy modes.
#include <string.h>

#include <gtest/gtest.h>

#include "JpegEncodeTestSupport.h"
#include "JpegTestSupport.h"
#include "OvkBHJImageReader.h"

using namespace jpeg_test;

namespace {
namespace ovkbhj_image_reader_test {

std::vector<int32_t> Block(OvkBHJImageReader& r, int x, int y, int w, int h, int c)
{
    std::vector<int32_t> out(static_cast<size_t>(w) * h, 12345);
    EXPECT_EQ(r.GetBlock(x, y, w, h, c, out.data()), 0);
    return out;
}

// Red-green-blue pixels as the image buffer's blue-green-red-x words.
std::vector<uint8_t> ToBgra(const std::vector<uint8_t>& rgb)
{
    std::vector<uint8_t> bgra(rgb.size() / 3 * 4);
    for (size_t i = 0; i < rgb.size() / 3; ++i) {
        bgra[i * 4] = rgb[i * 3 + 2];
        bgra[i * 4 + 1] = rgb[i * 3 + 1];
        bgra[i * 4 + 2] = rgb[i * 3];
        bgra[i * 4 + 3] = 0;
    }
    return bgra;
}

// A buffer of the section holding a w x h picture of blue-green-red-x
// words at the origin (x, y); null if it could not be made or written.
OvkZTccb* BufferAt(Buffers& buffers, int x, int y, int w, int h, const std::vector<uint8_t>& bgra)
{
    OvkZTccb* b = buffers.Create();
    if (b != nullptr &&
        b->WriteRect(OvkZRect(x, y, x + w, y + h), OvkZRect(0, 0, w, h), bgra.data(), OvkZArraySize(w, h)) != kOvkOk) {
        (void)buffers.section->DeleteTccb(b);
        b = nullptr;
    }
    return b;
}

}  // namespace ovkbhj_image_reader_test
}  // namespace

TEST(OvkBHJImageReader, WhiteAndBlackValues)
{
    using namespace ovkbhj_image_reader_test;
    struct Case {
        uint8_t v;
        int32_t y, cb, cr;
    };
    const Case cases[] = {{255, 32510, 1, 1}, {0, -32768, 0, 0}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> rgb(3, c.v);
        const Dib d = MakeDib(rgb, 1, 1);
        OvkBHJDIBReader r(&d.header, d.bits.data());
        EXPECT_EQ(Block(r, 0, 0, 1, 1, 0)[0], c.y);
        EXPECT_EQ(Block(r, 0, 0, 1, 1, 1)[0], c.cb);
        EXPECT_EQ(Block(r, 0, 0, 1, 1, 2)[0], c.cr);
    }
    // The tables are those of the conversion: trunc(x c 256) in single precision.
    const OvkBHJYccTables& t = OvkBHJYccTables::Get();
    EXPECT_EQ(t.Table(0)[255], static_cast<int32_t>(255.0f * 0.299f * 256.0f));
    EXPECT_EQ(t.Table(6)[200], static_cast<int32_t>(200.0f * -0.41869f * 256.0f));
    EXPECT_EQ(&OvkBHJYccTables::Get(), &t);
}

TEST(OvkBHJImageReader, EdgesRepeatTheLastColumnAndRow)
{
    using namespace ovkbhj_image_reader_test;
    const int w = 10, h = 3;
    const std::vector<uint8_t> rgb = MakePicture(w, h, 3);
    const Dib d = MakeDib(rgb, w, h);
    OvkBHJDIBReader r(&d.header, d.bits.data());
    const std::vector<int32_t> b = Block(r, 8, 0, 8, 8, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 2; x < 8; ++x)
            EXPECT_EQ(b[y * 8 + x], b[(y < h ? y : h - 1) * 8 + 1]) << x << "," << y;
    // A block wholly outside a 5-pixel-wide picture is 0.
    const Dib narrow = MakeDib(MakePicture(5, 3, 3), 5, 3);
    OvkBHJDIBReader n(&narrow.header, narrow.bits.data());
    for (int32_t v : Block(n, 8, 0, 8, 8, 0))
        EXPECT_EQ(v, 0);
}

TEST(OvkBHJImageReader, DibOrientationsAndDepthsGiveTheSameBlocks)
{
    using namespace ovkbhj_image_reader_test;
    const int w = 21, h = 13;
    const std::vector<uint8_t> rgb = MakePicture(w, h, 3);
    const Dib up = MakeDib(rgb, w, h, 24, false);
    const Dib down = MakeDib(rgb, w, h, 24, true);
    const Dib wide = MakeDib(rgb, w, h, 32, false);
    OvkBHJDIBReader a(&up.header, up.bits.data()), b(&down.header, down.bits.data()), c(&wide.header, wide.bits.data());
    for (int comp = 0; comp < 3; ++comp)
        for (int y = 0; y < 16; y += 8)
            for (int x = 0; x < 24; x += 8) {
                EXPECT_EQ(Block(a, x, y, 8, 8, comp), Block(b, x, y, 8, 8, comp));
                EXPECT_EQ(Block(a, x, y, 8, 8, comp), Block(c, x, y, 8, 8, comp));
            }
}

TEST(OvkBHJImageReader, DibRefusalsAndDensities)
{
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof(h);
    h.biWidth = 4;
    h.biHeight = 4;
    h.biCompression = BI_RGB;
    uint8_t bits[64] = {};
    struct Case {
        int bitCount;
        DWORD compression;
        int code;
    };
    const Case cases[] = {{16, BI_RGB, 4097}, {8, BI_RLE8, 4097}, {24, BI_BITFIELDS, 4097}, {24, BI_RGB, 0}};
    for (const Case& c : cases) {
        h.biBitCount = static_cast<WORD>(c.bitCount);
        h.biCompression = c.compression;
        EXPECT_EQ(ErrorOf([&] { OvkBHJDIBReader r(&h, bits); }), c.code) << c.bitCount;
    }
    EXPECT_EQ(ErrorOf([&] { OvkBHJDIBReader r(nullptr, bits); }), 4096);
    EXPECT_EQ(ErrorOf([&] { OvkBHJDIBReader r(&h, nullptr); }), 4096);
    h.biXPelsPerMeter = h.biYPelsPerMeter = 3780;
    OvkBHJDIBReader r(&h, bits);
    OvkBHJHeaderInfo info;
    ASSERT_TRUE(r.GetHeader(&info));
    EXPECT_EQ(info.xDensity, 96);
    EXPECT_EQ(info.yDensity, 96);
    EXPECT_EQ(info.componentCount, 3);
    EXPECT_EQ(info.components[1].hUpsample, 2);
    EXPECT_EQ(info.quantTables[0][0], 16);
    EXPECT_EQ(info.quantTables[1][63], 99);
    EXPECT_FALSE(r.GetHeader(nullptr));
}

TEST(OvkBHJImageReader, ImageBufferDirectAndCopyModesMatchTheDib)
{
    using namespace ovkbhj_image_reader_test;
    const int w = 70, h = 45;
    const std::vector<uint8_t> rgb = MakePicture(w, h, 3);
    const Dib dib = MakeDib(rgb, w, h);
    OvkBHJDIBReader reference(&dib.header, dib.bits.data());
    const std::vector<uint8_t> bgra = ToBgra(rgb);
    Buffers buffers;
    struct Origin {
        int x, y;
    };
    for (const Origin o : {Origin{0, 0}, Origin{5, 3}, Origin{32, 64}}) {
        OvkZTccb* b = BufferAt(buffers, o.x, o.y, w, h, bgra);
        ASSERT_NE(b, nullptr);
        {
            OvkBHJTccbReader r(b);
            OvkBHJHeaderInfo info;
            ASSERT_TRUE(r.GetHeader(&info));
            EXPECT_EQ(info.width, w);
            EXPECT_EQ(info.height, h);
            EXPECT_EQ(info.xDensity, 72);
            for (int comp = 0; comp < 3; ++comp)
                for (int y = 0; y < h + 8; y += 16)
                    for (int x = 0; x < w + 8; x += 16)
                        EXPECT_EQ(Block(r, x, y, 16, 16, comp), Block(reference, x, y, 16, 16, comp))
                            << o.x << "," << o.y << " at " << x << "," << y;
            EXPECT_EQ(r.Finish(), 0);
            if (o.x != 5) {
                EXPECT_EQ(r.Finish(), -10408);  // nothing in hand any more
            }
        }
        (void)buffers.section->DeleteTccb(b);
    }
    EXPECT_EQ(ErrorOf([&] { OvkBHJTccbReader r(nullptr); }), 4096);
}

// The SSE2 row conversion gives the tables' values: every value of every
// channel, then random rows of 3- and 4-byte pixels of every length up to
// 41 (group ends and tails), for each component. The row ends where an
// inaccessible page begins, so a read past the last pixel would fault.
TEST(OvkBHJImageReader, VectorRowConversionMatchesTheTables)
{
    const OvkBHJYccTables& t = OvkBHJYccTables::Get();
    for (int component = 0; component < 3; ++component) {
        const OvkBHJYccTables::Selector s = t.Select(component);
        for (int step : {3, 4}) {
            // Each channel alone through all 256 values, the others varying.
            std::vector<uint8_t> ramp(256 * static_cast<size_t>(step));
            for (int channel = 0; channel < 3; ++channel) {
                for (int x = 0; x < 256; ++x)
                    for (int k = 0; k < step; ++k)
                        ramp[x * step + k] = static_cast<uint8_t>(k == channel ? x : (x * 37 + k * 101) & 0xFF);
                std::vector<int32_t> a(256), b(256);
                OvkBHJYccTables::ConvertRowPortable(s, ramp.data(), step, 256, a.data());
                OvkBHJYccTables::ConvertRowSse2(s, ramp.data(), step, 256, b.data(), 256 * step);
                EXPECT_EQ(a, b) << component << " " << step << " " << channel;
            }
            uint32_t seed = 12345u + component * 7 + step;
            uint8_t* pages = static_cast<uint8_t*>(
                VirtualAlloc(nullptr, 8192, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
            ASSERT_NE(pages, nullptr);
            DWORD old = 0;
            ASSERT_TRUE(VirtualProtect(pages + 4096, 4096, PAGE_NOACCESS, &old));
            for (int count = 0; count <= 41; ++count) {
                uint8_t* row = pages + 4096 - count * step;
                for (int i = 0; i < count * step; ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    row[i] = static_cast<uint8_t>(seed >> 24);
                }
                std::vector<int32_t> a(count + 1, 7);
                OvkBHJYccTables::ConvertRowPortable(s, row, step, count, a.data());
                // Readable: the pixels alone, or every byte up to the page end
                // from a row that stops earlier.
                for (int shorter : {0, 1, 2, 5}) {
                    if (shorter > count)
                        continue;
                    std::vector<int32_t> b(count + 1, 7);
                    OvkBHJYccTables::ConvertRowSse2(s, row, step, count - shorter, b.data(), count * step);
                    std::vector<int32_t> expected(a.begin(), a.begin() + (count - shorter));
                    expected.resize(count + 1, 7);
                    EXPECT_EQ(expected, b) << component << " " << step << " " << count << " " << shorter;
                }
            }
            VirtualFree(pages, 0, MEM_RELEASE);
        }
    }
}

// The area form (every row of a block area in one call, the rows apart by a
// stride, the output rows by their own) gives the portable rows' values for
// 3-, 4- and 8-byte pixels, widths across the group ends, and leaves the
// output past each row's count alone.
TEST(OvkBHJImageReader, AreaConversionMatchesThePortableRows)
{
    const OvkBHJYccTables& t = OvkBHJYccTables::Get();
    uint32_t seed = 777u;
    for (int component = 0; component < 3; ++component) {
        const OvkBHJYccTables::Selector s = t.Select(component);
        for (int step : {3, 4, 8}) {
            for (int count : {1, 4, 7, 8, 13, 16}) {
                const int rows = 9, outStride = 17;
                const int64_t rowStride = static_cast<int64_t>(count) * step + 5;
                std::vector<uint8_t> pixels(static_cast<size_t>(rowStride) * rows);
                for (uint8_t& v : pixels) {
                    seed = seed * 1664525u + 1013904223u;
                    v = static_cast<uint8_t>(seed >> 24);
                }
                std::vector<int32_t> expected(static_cast<size_t>(outStride) * rows, -1), got(expected);
                for (int y = 0; y < rows; ++y)
                    OvkBHJYccTables::ConvertRowPortable(s, pixels.data() + y * rowStride, step, count,
                                                        expected.data() + y * outStride);
                OvkBHJYccTables::ConvertRows(s, pixels.data(), rowStride, step, count, rows, got.data(), outStride,
                                             rowStride);
                EXPECT_EQ(expected, got) << component << " " << step << " " << count;
            }
        }
    }
}

// The three-component conversion gives each component's own rows: the
// portable form for 3-, 4- and 8-byte pixels, the SSE2 form for 3- and
// 4-byte ones at every length up to 41 (group ends and tails), each row
// ending where an inaccessible page begins so that a read past the
// readable bytes would fault.
TEST(OvkBHJImageReader, ThreeComponentRowsMatchEachComponentsRows)
{
    const OvkBHJYccTables& t = OvkBHJYccTables::Get();
    uint8_t* pages = static_cast<uint8_t*>(VirtualAlloc(nullptr, 8192, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(pages + 4096, 4096, PAGE_NOACCESS, &old));
    uint32_t seed = 4242u;
    for (int step : {3, 4, 8})
        for (int count = 0; count <= 41; ++count) {
            const int rows = 3, outStride = 43;
            const int64_t rowStride = static_cast<int64_t>(count) * step;
            uint8_t* first = pages + 4096 - rows * rowStride;
            for (int64_t i = 0; i < rows * rowStride; ++i) {
                seed = seed * 1664525u + 1013904223u;
                first[i] = static_cast<uint8_t>(seed >> 24);
            }
            // The extremes of every channel in the first pixels.
            for (int i = 0; i < count && i < 8; ++i)
                for (int k = 0; k < 3; ++k)
                    first[i * step + k] = (i >> k) & 1 ? 255 : 0;
            std::vector<int32_t> expected[3];
            for (int k = 0; k < 3; ++k) {
                expected[k].assign(static_cast<size_t>(outStride) * rows, -7);
                for (int y = 0; y < rows; ++y)
                    OvkBHJYccTables::ConvertRowPortable(t.Select(k), first + y * rowStride, step, count,
                                                        expected[k].data() + y * outStride);
            }
            for (bool vector : {false, true}) {
                std::vector<int32_t> got[3];
                for (auto& g : got)
                    g.assign(static_cast<size_t>(outStride) * rows, -7);
                int32_t* const planes[3] = {got[0].data(), got[1].data(), got[2].data()};
                if (vector)
                    OvkBHJYccTables::ConvertRowsYcc(first, rowStride, step, count, rows, planes, outStride, rowStride);
                else
                    OvkBHJYccTables::ConvertRowsYccPortable(first, rowStride, step, count, rows, planes, outStride);
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(expected[k], got[k]) << step << " " << count << " " << k << " " << vector;
            }
        }
    VirtualFree(pages, 0, MEM_RELEASE);
}

// With a coding area set, both sources answer every block of every
// component exactly as without one (the area converted once for the three
// components): blocks walked in MCU order and out of it, at the picture's
// edges and past them, in every area shape the encoder uses; DIBs of both
// depths and orientations, image buffers in direct and copy modes; and a
// second area shape or the pixels changed in between are taken up.
TEST(OvkBHJImageReader, CodingAreasGiveTheBlocksOfOneComponentAtATime)
{
    using namespace ovkbhj_image_reader_test;
    const int w = 37, h = 21;
    std::vector<uint8_t> rgb = MakePicture(w, h, 3);
    struct Shape {
        int width, height;
    };
    const Shape shapes[] = {{8, 8}, {16, 8}, {16, 16}, {8, 16}};
    // Reads every block of the shape's MCUs (luma blocks of 8 x 8, chroma of
    // the whole area) and some blocks that cross areas or lie outside.
    auto compare = [&](OvkBHJImageReader& plain, OvkBHJImageReader& shared, const Shape& s, const char* what) {
        shared.SetCodingArea(s.width, s.height);
        for (int ay = 0; ay < h + s.height; ay += s.height)
            for (int ax = 0; ax < w + s.width; ax += s.width) {
                for (int by = 0; by < s.height; by += 8)
                    for (int bx = 0; bx < s.width; bx += 8)
                        EXPECT_EQ(Block(plain, ax + bx, ay + by, 8, 8, 0), Block(shared, ax + bx, ay + by, 8, 8, 0))
                            << what << " " << s.width << "x" << s.height << " at " << ax + bx << "," << ay + by;
                for (int comp : {1, 2})
                    EXPECT_EQ(Block(plain, ax, ay, s.width, s.height, comp),
                              Block(shared, ax, ay, s.width, s.height, comp))
                        << what << " " << comp << " " << s.width << "x" << s.height << " at " << ax << "," << ay;
            }
        for (int comp = 0; comp < 3; ++comp) {
            EXPECT_EQ(Block(plain, 4, 4, 8, 8, comp), Block(shared, 4, 4, 8, 8, comp)) << what;
            EXPECT_EQ(Block(plain, 8, 0, 16, 16, comp), Block(shared, 8, 0, 16, 16, comp)) << what;
            EXPECT_EQ(Block(plain, 32, 16, 8, 8, comp), Block(shared, 32, 16, 8, 8, comp)) << what;
        }
    };
    for (int bitCount : {24, 32})
        for (bool topDown : {false, true}) {
            Dib d = MakeDib(rgb, w, h, bitCount, topDown);
            OvkBHJDIBReader plain(&d.header, d.bits.data()), shared(&d.header, d.bits.data());
            for (const Shape& s : shapes)
                compare(plain, shared, s, "dib");
            // New pixels after a new shape are read again.
            for (size_t i = 0; i < d.bits.size(); ++i)
                d.bits[i] = static_cast<uint8_t>(d.bits[i] * 7 + 3);
            compare(plain, shared, shapes[2], "dib changed");
        }
    const std::vector<uint8_t> bgra = ToBgra(rgb);
    Buffers buffers;
    struct Origin {
        int x, y;
    };
    for (const Origin o : {Origin{0, 0}, Origin{5, 3}, Origin{32, 64}, Origin{-32, -64}}) {
        OvkZTccb* b = BufferAt(buffers, o.x, o.y, w, h, bgra);
        ASSERT_NE(b, nullptr);
        {
            OvkBHJTccbReader plain(b), shared(b);
            for (const Shape& s : shapes)
                compare(plain, shared, s, o.x == 5 ? "copy mode" : "direct mode");
            (void)plain.Finish();
            (void)shared.Finish();
        }
        (void)buffers.section->DeleteTccb(b);
    }
}

// The rows of coding areas a tiled source asks to be read together: the
// areas one tile is tall, when the buffer lies on the tile grid and the
// area divides the tiles; 1 in copy mode, without an area or for a DIB.
TEST(OvkBHJImageReader, AreaRowsTogetherAreTheAreasATileIsTall)
{
    const int w = 70, h = 45;
    const std::vector<uint8_t> bgra = ovkbhj_image_reader_test::ToBgra(MakePicture(w, h, 3));
    Buffers buffers;
    struct Case {
        int x, y;          // the buffer's origin
        int areaW, areaH;  // the coding area
        bool onGrid;       // direct mode with an area kept
    };
    const Case kCases[] = {
        {0, 0, 16, 8, true},    {0, 0, 16, 16, true}, {0, 0, 8, 8, true},  {32, 64, 16, 8, true},
        {-32, -64, 8, 8, true}, {5, 3, 16, 8, false}, {0, 0, 0, 0, false}, {0, 0, 12, 8, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " area " + std::to_string(c.areaW) + "x" +
                     std::to_string(c.areaH));
        OvkZTccb* b = ovkbhj_image_reader_test::BufferAt(buffers, c.x, c.y, w, h, bgra);
        ASSERT_NE(b, nullptr);
        {
            OvkBHJTccbReader r(b);
            r.SetCodingArea(c.areaW, c.areaH);
            const int want = c.onGrid ? b->GetTileHeight() / c.areaH : 1;
            EXPECT_EQ(r.AreaRowsTogether(), want > OvkBHJImageReader::kMaxAreaRowsTogether
                                                ? static_cast<int>(OvkBHJImageReader::kMaxAreaRowsTogether)
                                                : want);
            if (c.onGrid) {
                EXPECT_GT(r.AreaRowsTogether(), 1);
            }
        }
        (void)buffers.section->DeleteTccb(b);
    }
    const Dib dib = MakeDib(MakePicture(w, h, 3), w, h);
    OvkBHJDIBReader plain(&dib.header, dib.bits.data());
    plain.SetCodingArea(16, 8);
    EXPECT_EQ(plain.AreaRowsTogether(), 1);
}
