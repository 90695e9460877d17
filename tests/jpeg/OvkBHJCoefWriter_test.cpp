// Coefficient sinks with a writer that records what it is handed: MCU
// rectangles, chroma replication, the one-eighth picture, the row buffer's
// clearing and the whole-picture output with and without a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>
#include <string.h>

#include "OvkBHJCoefWriter.h"
#include "OvkBHJImageWriter.h"

namespace {
namespace ovkbhj_coef_writer_test {

// Records every band: its rectangle and the samples of components 0 and 1.
class RecordingWriter : public OvkBHJImageWriter {
public:
    struct Band {
        int32_t x, y, w, h;
        bool block;
        std::vector<int32_t> c0, c1, c2;
    };
    void PutRows(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows) override
    {
        Keep(x, y, w, h, rows, false);
    }
    void PutBlock(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows) override
    {
        Keep(x, y, w, h, rows, true);
    }

    std::vector<Band> bands;

private:
    void Keep(int32_t x, int32_t y, int32_t w, int32_t h, const int32_t* const* rows, bool block)
    {
        Band b = {x, y, w, h, block, {}, {}, {}};
        b.c0.assign(rows[0], rows[0] + w * h);
        b.c1.assign(rows[1], rows[1] + w * h);
        b.c2.assign(rows[2], rows[2] + w * h);
        bands.push_back(b);
    }
};

// A frame record of the size with component factors {H, V} (ids 1, 2, 3).
OvkBHJFrameInfo Frame(int width, int height, const std::vector<std::pair<int, int>>& factors)
{
    OvkBHJFrameInfo f;
    f.width = width;
    f.height = height;
    f.componentCount = static_cast<int32_t>(factors.size());
    f.maxH = f.maxV = 1;
    for (size_t c = 0; c < factors.size(); ++c) {
        f.components[c].id = static_cast<int32_t>(c + 1);
        f.h[c] = factors[c].first;
        f.v[c] = factors[c].second;
        f.hv[c] = f.h[c] * f.v[c];
        f.blocksPerMcu += f.hv[c];
        f.maxH = std::max(f.maxH, f.h[c]);
        f.maxV = std::max(f.maxV, f.v[c]);
    }
    for (size_t c = 0; c < factors.size(); ++c) {
        f.components[c].hUpsample = f.maxH / f.h[c];
        f.components[c].vUpsample = f.maxV / f.v[c];
    }
    f.mcusPerRow = (width - 1) / (8 * f.maxH) + 1;
    f.mcuRows = (height - 1) / (8 * f.maxV) + 1;
    f.colourKind = factors.size() == 3 ? kOvkBHJColourYCbCr : kOvkBHJColourGrey;
    return f;
}

const uint16_t kOnes[64] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};

void SetTables(OvkBHJCoefWriterBase* sink, int components)
{
    for (int c = 0; c < components; ++c)
        sink->SetQuantTable(c, kOnes);
}

TEST(OvkBHJCoefWriteLineBuffer, ChromaReplicationAndRowClearing)
{
    // 4:2:0 and 4:2:2: the chroma block of an MCU covers 16 x 16 and 16 x 8.
    for (int v : {2, 1}) {
        SCOPED_TRACE(v);
        const OvkBHJFrameInfo f = Frame(32, 16, {{2, v}, {1, 1}, {1, 1}});
        RecordingWriter writer;
        OvkBHJCoefWriteLineBuffer sink(&f, &writer);
        SetTables(&sink, 3);
        OvkBHJScanGeometry g;
        g.Set(f, 7);
        int16_t* blocks[10];
        sink.GetMcuBlocks(g, 0, blocks);
        const int luma = 2 * v;
        blocks[luma][0] = 8;  // Cb DC of MCU 0: 8 x 1 / 2 = 4 in every sample
        blocks[0][0] = 2;     // first luma block: 1 in every sample
        sink.Flush(nullptr);
        ASSERT_EQ(writer.bands.size(), 2u);
        const RecordingWriter::Band& b = writer.bands[0];
        EXPECT_TRUE(b.block);
        EXPECT_EQ(b.w, 16);
        EXPECT_EQ(b.h, 8 * v);
        for (int i = 0; i < b.w * b.h; ++i)
            ASSERT_EQ(b.c1[i], 4) << i;
        EXPECT_EQ(b.c0[0], 1);
        EXPECT_EQ(b.c0[8], 0);  // the second luma block is empty
        EXPECT_EQ(writer.bands[1].x, 16);
        // The row was cleared: the next flush writes zeros at the next row.
        writer.bands.clear();
        sink.Flush(nullptr);
        ASSERT_EQ(writer.bands.size(), 2u);
        EXPECT_EQ(writer.bands[0].y, 8 * v);
        for (int32_t s : writer.bands[0].c1)
            ASSERT_EQ(s, 0);
    }
}

// The vector replication of 2 x 1 and 2 x 2 chroma against the portable
// one, into planes of MCU widths (stride) with guard samples around.
TEST(OvkBHJCoefWriter, VectorUpsamplingEqualsThePortableForm)
{
    alignas(16) int32_t samples[64];
    for (int i = 0; i < 64; ++i)
        samples[i] = (i * 7919) ^ (i % 3 == 0 ? -1 : 0x12345);
    struct Case {
        int32_t vf, stride;
    };
    const Case kCases[] = {{1, 16}, {2, 16}, {1, 32}, {2, 32}, {2, 24}};
    for (const Case& c : kCases) {
        std::vector<int32_t> a(static_cast<size_t>(c.stride) * 8 * c.vf + 8, 77), b = a;
        OvkBHJCoefWriter::UpsampleVector(samples, a.data() + 4, c.vf, c.stride);
        OvkBHJCoefWriter::UpsamplePortable(samples, b.data() + 4, 2, c.vf, c.stride);
        EXPECT_EQ(a, b) << c.vf << " " << c.stride;
    }
}

// The MCUs of a row buffer transformed by the vector path (the transform
// inlined, chroma placed twice across as it leaves it) and by the portable
// transform with the portable replication: the same samples in every plane,
// for every sampling layout, over random, sparse and extreme coefficients
// and tables that need 32 bits.
TEST(OvkBHJCoefWriteLineBuffer, VectorMcusEqualThePortableForm)
{
    if (!OvkBHJVectorPath::Available())
        GTEST_SKIP() << "no vector unit";
    const std::vector<std::pair<int, int>> kLayouts[] = {
        {{2, 2}, {1, 1}, {1, 1}}, {{2, 1}, {1, 1}, {1, 1}}, {{1, 1}, {1, 1}, {1, 1}},
        {{4, 1}, {1, 1}, {1, 1}}, {{1, 2}, {1, 1}, {1, 1}}, {{2, 2}, {2, 1}, {1, 1}},
    };
    std::mt19937 random(2024);
    uint16_t tables[3][64];
    for (int i = 0; i < 64; ++i) {
        tables[0][i] = static_cast<uint16_t>(1 + random() % 24);
        tables[1][i] = static_cast<uint16_t>(1 + random() % 255);  // some need 32 bits
        tables[2][i] = static_cast<uint16_t>(random());            // 16-bit DQT values
    }
    for (const auto& layout : kLayouts)
        for (int t = 0; t < 3; ++t) {
            SCOPED_TRACE(::testing::Message() << layout[0].first << "x" << layout[0].second << " table " << t);
            const OvkBHJFrameInfo f = Frame(64, 32, layout);
            OvkBHJScanGeometry g;
            g.Set(f, 7);
            std::vector<RecordingWriter::Band> results[2];
            const uint32_t seed = static_cast<uint32_t>(random());
            for (int portable = 0; portable < 2; ++portable) {
                OvkBHJVectorPath::SetDisabled(portable != 0);
                std::mt19937 fill(seed);
                RecordingWriter writer;
                OvkBHJCoefWriteLineBuffer sink(&f, &writer);
                for (int c = 0; c < 3; ++c)
                    sink.SetQuantTable(c, tables[(t + c) % 3]);
                for (int row = 0; row < f.mcuRows; ++row) {
                    for (int mcu = 0; mcu < f.mcusPerRow; ++mcu) {
                        int16_t* blocks[10];
                        sink.GetMcuBlocks(g, mcu, blocks);
                        for (int k = 0; k < g.BlocksPerMcu(); ++k) {
                            const int kind = static_cast<int>(fill() % 5);
                            for (int i = 0; i < 64; ++i) {
                                if (kind == 0 && i > 0)
                                    break;  // DC only
                                if (kind == 1 && i >= 8)
                                    break;  // row 0 only
                                if (kind == 2 && fill() % 6 != 0)
                                    continue;  // sparse
                                blocks[k][i] = kind == 4 ? static_cast<int16_t>(fill())  // damaged data
                                                         : static_cast<int16_t>(static_cast<int>(fill() % 257) - 128);
                            }
                            if (kind == 4 && k % 2 == 0)
                                blocks[k][0] = (k % 4 == 0) ? INT16_MIN : INT16_MAX;
                        }
                    }
                    sink.Flush(nullptr);
                }
                results[portable] = writer.bands;
            }
            OvkBHJVectorPath::SetDisabled(false);
            ASSERT_EQ(results[0].size(), results[1].size());
            ASSERT_FALSE(results[0].empty());
            for (size_t i = 0; i < results[0].size(); ++i) {
                ASSERT_EQ(results[0][i].c0, results[1][i].c0) << "band " << i;
                ASSERT_EQ(results[0][i].c1, results[1][i].c1) << "band " << i;
                ASSERT_EQ(results[0][i].c2, results[1][i].c2) << "band " << i;
            }
        }
}

TEST(OvkBHJCoefWriteShrinkBuffer, OneEighthOfA17By17Picture)
{
    const OvkBHJFrameInfo f = Frame(17, 17, {{2, 2}, {1, 1}, {1, 1}});
    RecordingWriter writer;
    OvkBHJCoefWriteShrinkBuffer sink(&f, &writer);
    uint16_t quant[64];
    for (int i = 0; i < 64; ++i)
        quant[i] = 6;
    for (int c = 0; c < 3; ++c)
        sink.SetQuantTable(c, quant);
    OvkBHJScanGeometry g;
    g.Set(f, 7);
    ASSERT_EQ(g.TotalMcus(), 4);
    for (int mcu = 0; mcu < 4; ++mcu) {
        int16_t* cells[10];
        sink.GetMcuBlocks(g, mcu, cells);
        for (int k = 0; k < 4; ++k)
            *cells[k] = static_cast<int16_t>(10 * mcu + k);  // luma
        *cells[4] = static_cast<int16_t>(100 + mcu);         // Cb
        *cells[5] = 0;
    }
    sink.Flush(nullptr);
    ASSERT_EQ(writer.bands.size(), 1u);
    const RecordingWriter::Band& b = writer.bands[0];
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.w, 4);  // two MCUs each way, maxH = maxV = 2
    EXPECT_EQ(b.h, 4);
    // Luma of MCU 1 (top right): cells 10..13 at (2, 0), (3, 0), (2, 1), (3, 1).
    EXPECT_EQ(b.c0[2], 6 * 10 / 2);
    EXPECT_EQ(b.c0[3], 6 * 11 / 2);
    EXPECT_EQ(b.c0[4 + 2], 6 * 12 / 2);
    // Chroma replicated 2 x 2: MCU 2 (bottom left) covers (0..1, 2..3).
    for (int y = 2; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(b.c1[y * 4 + x], 6 * 102 / 2);
}

TEST(OvkBHJCoefWriteBuffer, WholePictureInOrderOrTurnedByAKey)
{
    const OvkBHJFrameInfo f = Frame(32, 16, {{1, 1}});
    RecordingWriter writer;
    OvkBHJCoefWriteBuffer sink(&f, &writer);
    SetTables(&sink, 1);
    OvkBHJScanGeometry g;
    g.Set(f, 1);
    ASSERT_EQ(g.TotalMcus(), 8);
    for (int mcu = 0; mcu < 8; ++mcu) {
        int16_t* blocks[10];
        sink.GetMcuBlocks(g, mcu, blocks);
        blocks[0][0] = static_cast<int16_t>(2 * (mcu + 1));  // sample value mcu + 1
        blocks[0][1] = 16;                                   // a horizontal cosine the turns change
    }
    sink.Flush(nullptr);
    ASSERT_EQ(writer.bands.size(), 8u);
    for (int mcu = 0; mcu < 8; ++mcu) {
        EXPECT_FALSE(writer.bands[mcu].block);
        EXPECT_EQ(writer.bands[mcu].x, 8 * (mcu % 4));
        EXPECT_EQ(writer.bands[mcu].y, 8 * (mcu / 4));
    }
    std::vector<std::vector<int32_t>> plain;
    for (const RecordingWriter::Band& b : writer.bands)
        plain.push_back(b.c0);

    // With a key every MCU goes to its place in the permutation with its
    // block turned: the places are all different, each MCU keeps its mean
    // (the DC coefficient), and turned blocks change their samples.
    writer.bands.clear();
    ASSERT_TRUE(sink.EmitMcus("key text", 0, -1));
    ASSERT_EQ(writer.bands.size(), 8u);
    std::set<std::pair<int, int>> places;
    int changed = 0;
    for (const RecordingWriter::Band& b : writer.bands) {
        places.insert({b.x, b.y});
        int64_t sum = 0;
        for (int32_t s : b.c0)
            sum += s;
        const int mean = static_cast<int>((sum + 32) / 64);
        ASSERT_GE(mean, 1);
        ASSERT_LE(mean, 8);
        changed += b.c0 != plain[mean - 1];
    }
    EXPECT_EQ(places.size(), 8u);
    EXPECT_GT(changed, 0);
}

TEST(OvkBHJScanGeometry, OneComponentScanOnItsOwnBlockGrid)
{
    const OvkBHJFrameInfo f = Frame(33, 17, {{2, 2}, {1, 1}, {1, 1}});
    OvkBHJScanGeometry all;
    all.Set(f, 7);
    EXPECT_EQ(all.mcusPerRow, 3);
    EXPECT_EQ(all.mcuRows, 2);
    EXPECT_EQ(all.BlocksPerMcu(), 6);
    OvkBHJScanGeometry luma;
    luma.Set(f, 1);
    EXPECT_EQ(luma.mcusPerRow, 5);  // ceil(33 / 8)
    EXPECT_EQ(luma.mcuRows, 3);
    EXPECT_EQ(luma.BlocksPerMcu(), 1);
    OvkBHJScanGeometry cb;
    cb.Set(f, 2);
    EXPECT_EQ(cb.mcusPerRow, 3);  // ceil(33 / 16)
    EXPECT_EQ(cb.mcuRows, 2);
}

}  // namespace ovkbhj_coef_writer_test
}  // namespace
