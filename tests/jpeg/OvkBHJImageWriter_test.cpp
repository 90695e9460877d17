// The image writers on planes made here: MCUs into image-buffer tiles
// (picture edges, empty tiles, MCUs that cross tiles), bands through row
// access, 24-bit rows and Y, Cb, Cr records.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>

#include "JpegTestSupport.h"
#include "OvkBHJImageWriter.h"

using namespace jpeg_test;

namespace {
namespace ovkbhj_image_writer_test {

OvkBHJHeaderInfo Header(int width, int height, int components, int kind = 0)
{
    OvkBHJHeaderInfo h;
    h.width = width;
    h.height = height;
    h.componentCount = components;
    h.colourKind = kind;
    for (int c = 0; c < components; ++c) {
        h.components[c].id = c + 1;
        h.components[c].hUpsample = c == 0 ? 1 : 2;
        h.components[c].vUpsample = c == 0 ? 1 : 2;
    }
    return h;
}

// Planes of w x h samples: component c at (x, y) is f(c, x, y).
struct Planes {
    Planes(int w, int h, int32_t (*f)(int, int, int)) : width(w)
    {
        for (int c = 0; c < 3; ++c) {
            data[c].resize(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    data[c][static_cast<size_t>(y) * w + x] = f(c, x, y);
            rows[c] = data[c].data();
        }
    }
    int width;
    std::vector<int32_t> data[3];
    const int32_t* rows[3];
};

int32_t Grey(int c, int x, int y)
{
    return c == 0 ? 4 * (x + 10 * y) - 500 : 0;
}

uint32_t PixelAt(OvkZTccb* b, int x, int y)
{
    uint32_t p = 0;
    EXPECT_EQ(b->GetPixel(x, y, &p), kOvkOk);
    return p;
}

TEST(OvkBHJTccbWriter, GreyMcusAtThePicturesRightEdge)
{
    Buffers buffers;
    OvkZTccb* b = buffers.Create(0xAA000000u);  // alpha 0xAA in the fill
    OvkBHJHeaderInfo h = Header(17, 9, 1);
    OvkZRect written;
    {
        OvkBHJTccbWriter writer(&h, b, "pic");
        EXPECT_TRUE(writer.hasName);
        EXPECT_EQ(h.colourKind, kOvkBHJColourGrey);  // settled by the writer
        const Planes p(16, 16, Grey);
        writer.PutBlock(0, 0, 16, 16, p.rows);
        writer.PutBlock(16, 0, 16, 16, p.rows);  // one column of it is in the picture
        written = writer.Finish();
    }
    EXPECT_EQ(written, OvkZRect(0, 0, 17, 9));
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 17, 9));
    // Blue, green and red at the level s / 4 + 128, clamped; the alpha byte
    // is the fill's.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x) {
            const int32_t s = Grey(0, x % 16, y);
            const uint32_t level = OvkBHJConvert::Level(s);
            ASSERT_EQ(PixelAt(b, x, y), 0xAA000000u | level << 16 | level << 8 | level) << x << "," << y;
        }
    // Tiles that were empty got blocks of their own; the rest stays empty.
    EXPECT_GE(b->GetTile(0, 0), 0);
    EXPECT_EQ(b->GetTile(1, 0), -1);
    EXPECT_EQ(PixelAt(b, 20, 3), 0xAA000000u);
    (void)buffers.section->DeleteTccb(b);
}

TEST(OvkBHJTccbWriter, McusThatCrossTilesAndBandsThroughRowAccess)
{
    Buffers buffers;
    OvkZTccb* b = buffers.Create();
    OvkBHJHeaderInfo h = Header(70, 40, 3);
    const Planes p(24, 16, [](int c, int x, int y) { return c == 0 ? 8 * x - 4 * y : (c == 1 ? 40 : -40); });
    OvkZRect written;
    {
        OvkBHJTccbWriter writer(&h, b, nullptr);
        // A 24-pixel MCU from x = 24 crosses the tile edge at 32. The written
        // rectangle is its union with the rectangle as it stood (all 0 at first).
        writer.PutBlock(24, 16, 24, 16, p.rows);
        written = writer.Finish();
        EXPECT_EQ(written, OvkZRect(0, 0, 48, 32));
        // A band over several tiles goes through row access and replaces the
        // written rectangle.
        writer.PutRows(40, 20, 24, 16, p.rows);
        EXPECT_EQ(writer.Finish(), OvkZRect(40, 20, 64, 36));
    }
    uint8_t expected[4];
    for (int y = 16; y < 32; ++y)
        for (int x = 24; x < 40; ++x) {
            const int i = (y - 16) * 24 + (x - 24);
            OvkBHJConvert::VectorBGRA(&p.data[0][i], &p.data[1][i], &p.data[2][i], expected, 1);
            uint32_t e;
            memcpy(&e, expected, 4);
            ASSERT_EQ(PixelAt(b, x, y), e) << x << "," << y;
        }
    EXPECT_EQ(b->GetRect(), OvkZRect(0, 0, 64, 36));
    (void)buffers.section->DeleteTccb(b);
}

TEST(OvkBHJTccbWriter, BandRowsTakeTheVectorUnitThePerPixelArithmeticAndTheTables)
{
    if (!OvkBHJVectorPath::Available())
        GTEST_SKIP() << "no vector unit";
    // Negative samples, where the three conversions part: the vector unit
    // rounds its products down, the per-pixel arithmetic toward zero, the
    // tables have their own sums.
    const Planes p(16, 8,
                   [](int c, int x, int y) { return c == 0 ? -3 - 4 * (x + y) : (c == 1 ? -1 - 13 * x : 7 - 9 * y); });
    auto pixel = [&](void (*convert)(const int32_t*, const int32_t*, const int32_t*, uint8_t*, int32_t), int i) {
        uint8_t bgra[4];
        convert(&p.data[0][i], &p.data[1][i], &p.data[2][i], bgra, 1);
        uint32_t v;
        memcpy(&v, bgra, 4);
        return v;
    };
    struct Case {
        int pictureWidth;  // the band is 12 or 16 samples wide
        int x, w;
        bool vector;
    };
    // A band at the left edge and one across the tile edge at 32 (row access).
    const Case kCases[] = {
        {12, 0, 12, true}, {60, 28, 12, true}, {12, 0, 16, true}, {40, 28, 16, true}, {12, 0, 12, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.w) + " " + std::to_string(c.pictureWidth));
        Buffers buffers;
        OvkZTccb* b = buffers.Create();
        OvkBHJHeaderInfo h = Header(c.pictureWidth, 8, 3, kOvkBHJColourYCbCr);
        const int cw = std::min(c.w, c.pictureWidth - c.x);
        {
            OvkBHJTccbWriter writer(&h, b, nullptr);
            writer.UseVectorPath(c.vector);
            writer.PutRows(c.x, 0, c.w, 8, p.rows);
        }
        int parted = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < cw; ++x) {
                const int i = y * c.w + x;
                // A whole row: eight a step by the vector unit and the rest
                // by the per-pixel arithmetic; a row cut by the picture's
                // edge, or no vector unit: the tables.
                const bool whole = c.vector && cw == c.w;
                const uint32_t want = !whole           ? pixel(OvkBHJConvert::TableBGRA, i)
                                      : x < (c.w & ~7) ? pixel(OvkBHJConvert::VectorBGRAPortable, i)
                                                       : pixel(OvkBHJConvert::ArithmeticBGRA, i);
                ASSERT_EQ(PixelAt(b, c.x + x, y), want) << x << "," << y;
                const uint32_t others[3] = {pixel(OvkBHJConvert::TableBGRA, i),
                                            pixel(OvkBHJConvert::VectorBGRAPortable, i),
                                            pixel(OvkBHJConvert::ArithmeticBGRA, i)};
                parted += (others[0] != others[1]) + (others[1] != others[2]) + (others[0] != others[2]) == 3;
            }
        EXPECT_GT(parted, 8);  // the samples tell the three apart
        (void)buffers.section->DeleteTccb(b);
    }
}

TEST(OvkBHJTccbWriter, RefusesWhatItCannotWrite)
{
    Buffers buffers;
    OvkBHJHeaderInfo h = Header(8, 8, 1);
    auto code = [&](OvkBHJHeaderInfo* header, OvkZTccb* target) {
        try {
            OvkBHJTccbWriter writer(header, target, nullptr);
        } catch (const OvkBHError& e) {
            return e.code;
        }
        return 0;
    };
    EXPECT_EQ(code(nullptr, buffers.Create()), kOvkBHErrTableClass);
    EXPECT_EQ(code(&h, nullptr), kOvkBHErrTableClass);
    // Pixels of two bytes would be written past the tiles.
    const uint16_t fill = 0;
    OvkZTccb* narrow = buffers.section->CreateTccb(2, &fill, 2);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(code(&h, narrow), kOvkBHErrTableClass);
}

TEST(OvkBHJDIBWriter, RowsOfTheBand)
{
    OvkBHJHeaderInfo h = Header(20, 5, 1);
    OvkBHJDIBWriter writer(&h);
    uint8_t row[60];
    EXPECT_FALSE(writer.HasLine());
    EXPECT_FALSE(writer.GetLine(row));
    const Planes p(16, 8, Grey);
    writer.PutBlock(0, 0, 16, 8, p.rows);
    writer.PutBlock(16, 0, 16, 8, p.rows);
    for (int y = 0; y < 5; ++y) {
        ASSERT_TRUE(writer.GetLine(row));
        for (int x = 0; x < 20; ++x) {
            const uint8_t level = OvkBHJConvert::Level(Grey(0, x % 16, y));
            ASSERT_EQ(row[3 * x], level);
            ASSERT_EQ(row[3 * x + 1], level);
            ASSERT_EQ(row[3 * x + 2], level);
        }
    }
    EXPECT_FALSE(writer.GetLine(row));  // the picture has five rows

    // A block taller than the band (a one-eighth picture at once) grows it.
    OvkBHJHeaderInfo tall = Header(4, 40, 1);
    OvkBHJDIBWriter tallWriter(&tall);
    const Planes t(4, 40, Grey);
    tallWriter.PutRows(0, 0, 4, 40, t.rows);
    int rows = 0;
    while (tallWriter.GetLine(row))
        ++rows;
    EXPECT_EQ(rows, 40);
}

TEST(OvkBHJDIBWriter, RgbComponentsAndTheVectorPath)
{
    // Ids 'R', 'G', 'B': the samples are red, green and blue.
    OvkBHJHeaderInfo h = Header(8, 1, 3);
    h.components[0].id = 'R';
    h.components[1].id = 'G';
    h.components[2].id = 'B';
    OvkBHJDIBWriter writer(&h);
    EXPECT_EQ(h.colourKind, kOvkBHJColourRGB);
    const Planes p(8, 1, [](int c, int x, int) { return 4 * (10 * c + x) - 512; });
    writer.PutBlock(0, 0, 8, 1, p.rows);
    uint8_t row[24];
    ASSERT_TRUE(writer.GetLine(row));
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(row[3 * x + 2], 10 * 0 + x);  // red
        EXPECT_EQ(row[3 * x + 1], 10 * 1 + x);
        EXPECT_EQ(row[3 * x], 10 * 2 + x);
    }
    // YCbCr rows: the vector path gives the vector arithmetic, the table
    // path the tables.
    OvkBHJHeaderInfo y = Header(8, 1, 3);
    const Planes q(8, 1,
                   [](int c, int x, int) { return c == 0 ? 37 * x - 100 : (c == 1 ? 300 - 90 * x : 77 * x - 250); });
    for (int vector = 0; vector < 2; ++vector) {
        OvkBHJDIBWriter w(&y);
        w.UseVectorPath(vector != 0);
        w.PutBlock(0, 0, 8, 1, q.rows);
        uint8_t got[24], want[24];
        ASSERT_TRUE(w.GetLine(got));
        if (vector)
            OvkBHJConvert::VectorBGRPortable(q.rows[0], q.rows[1], q.rows[2], want, 8);
        else
            OvkBHJConvert::TableBGR(q.rows[0], q.rows[1], q.rows[2], want, 8);
        EXPECT_EQ(memcmp(got, want, 24), 0) << vector;
    }
}

TEST(OvkBHJYCbCrWriter, RecordsOfYCbAndCr)
{
    OvkBHJHeaderInfo h = Header(20, 4, 3, kOvkBHJColourYCbCr);  // chroma steps 2 x 2
    OvkBHJYCbCrWriter writer(&h);
    EXPECT_EQ(writer.GetRecordBytes(), 32 + 16 + 16);
    const Planes p(32, 4, [](int c, int x, int y) { return 4 * (c * 50 + x + y) - 512; });
    writer.PutBlock(0, 0, 32, 4, p.rows);
    std::vector<uint8_t> record(static_cast<size_t>(writer.GetRecordBytes()));
    ASSERT_TRUE(writer.GetLine(record.data()));  // row 0 carries chroma
    EXPECT_EQ(record[5], 5);
    EXPECT_EQ(record[32 + 3], 50 + 6);  // Cb of pixels 6 and 7, from sample 6
    EXPECT_EQ(record[48 + 3], 100 + 6);
    ASSERT_TRUE(writer.GetLine(record.data()));  // row 1 carries luma only
    EXPECT_EQ(record[5], 6);
}

TEST(OvkBHJImageWriter, McuGrid)
{
    OvkBHJHeaderInfo h = Header(8, 8, 1);
    OvkBHJDIBWriter writer(&h);
    EXPECT_EQ(writer.mcuWidth, -1);
    writer.SetMcuGrid(3, 2, 2, 1);
    EXPECT_EQ(writer.mcuColumns, 3);
    EXPECT_EQ(writer.mcuRows, 2);
    EXPECT_EQ(writer.mcuWidth, 16);
    EXPECT_EQ(writer.mcuHeight, 8);
}

}  // namespace ovkbhj_image_writer_test
}  // namespace
