// Developing in bands on several threads: the library's stages over a
// textured mosaic, every stage switched on, give the same bytes on several
// threads as on the caller's thread alone, for 8- and 16-bit rows, several
// blocks and thread counts, an area inside a larger picture, a slow pull
// and a pull that fails part way.
#include <gtest/gtest.h>
#include <stdint.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "DevelopTestSupport.h"
#include "OvkFDevelop.h"

using develop_test::RowSource;

namespace {
namespace ovkf_develop_bands_test {

// A photograph-like mosaic (48-bit rows, the raw value in all three
// channels): gradients, edges, fine texture, noise and a few hot pixels.
RowSource TexturedMosaic(int width, int height)
{
    RowSource s;
    uint32_t h = 98;
    for (int y = 0; y < height; ++y) {
        std::vector<uint16_t> row(size_t(width) * 3);
        for (int x = 0; x < width; ++x) {
            h = h * 1664525u + 1013904223u;
            const int channel = (y & 1) == 0 && (x & 1) == 0 ? 2 : (y & 1) == 1 && (x & 1) == 1 ? 0 : 1;
            const int edge = ((x / 23) + (y / 17)) % 2 ? 900 : 0;
            const int texture = ((x / 3) % 2) * 120;
            int v = (x * (channel + 1) * 7 + y * (3 - channel) * 5) % 2400 + edge + texture + int(h >> 25) - 64;
            if ((h >> 8) % 997 == 0)
                v = 4095;
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = uint16_t(v < 0 ? 0 : v > 4095 ? 4095 : v);
        }
        s.rows.push_back(row);
    }
    return s;
}

// Every stage of the library's table on (the bench's development), with the
// variations a case asks for.
struct Block {
    const char* name;
    int32_t demosaicMethod;
    int32_t refinePasses;
    int32_t sharp0, sharp1, sharp2;  // sharpParams[0 .. 2]
    uint8_t sharpOnLuma;
    uint8_t outCurvesOn;
};

void Fill(OvkFDevelopParamBlock* b, const Block& c, int width, int height)
{
    OvkFDevelop::SetDefaultParamBlock(b);
    b->tmcParams.tmcCoefficient = 8;
    ASSERT_EQ(b->defectList.Init(width - 1, height - 1, 40), kOvkOk);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(b->defectList.AddPoint((i * 7919) % width, (i * 104729) % height), kOvkOk);
    b->defectList.Finish();
    b->shadingParams.shadingCountB = b->shadingParams.shadingCountG = b->shadingParams.shadingCountR = 3;
    for (int ch = 0; ch < 3; ++ch) {
        b->shadingParams.Points(ch)[0] = {0.0, 1.0};
        b->shadingParams.Points(ch)[1] = {0.6, 1.1};
        b->shadingParams.Points(ch)[2] = {1.0, 1.4};
    }
    b->preSharpStrength = 30;
    // Factors that move rows by up to three rows at the picture's top and
    // bottom, so that the rescaling's vertical step is seen.
    b->redScale = 1.012;
    b->blueScale = 0.99;
    b->demosaicMethod = c.demosaicMethod;
    b->refinePasses = c.refinePasses;
    b->nrLevel = 3;
    b->olNoiseCut = 1;
    b->noiseCutLevel = 128;
    b->colorConvert = 1;
    b->sharpParams[0] = c.sharp0;
    b->sharpParams[1] = c.sharp1;
    b->sharpParams[2] = c.sharp2;
    b->sharpOnLuma = c.sharpOnLuma;
    b->dgcOn = 1;
    b->dgcParam = 128;
    b->outCurvesOn = c.outCurvesOn;
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < OvkFDevelopParamBlock::kCurveSize; ++i)
            b->outCurves[ch][i] = uint16_t(4087 - (4087 - i * 4087 / (OvkFDevelopParamBlock::kCurveSize - 1)) * 9 / 10);
}

// Develops the source's rows (a copy) on threads; answers every output row
// one after the other and the result of the first failing row (its row
// count in *rows).
OvkZResult Develop(const OvkFDevelopParamBlock& block, const OvkFImageDescription& d, RowSource source, int threads,
                   bool wide, std::vector<uint8_t>* out, int32_t* rows, int32_t* bands)
{
    std::unique_ptr<OvkFDevelop> p(new OvkFDevelop);
    p->SetThreadCount(threads);
    EXPECT_EQ(p->GetParamInfo(nullptr), kOvkOk);
    OvkZResult r = p->BuildPipeline(&d, nullptr, RowSource::Pull, &block, nullptr, nullptr);
    EXPECT_EQ(r, kOvkOk);
    *bands = p->GetBandCount();
    const size_t rowBytes = size_t(d.width) * (wide ? 8 : 4);
    out->assign(rowBytes * d.height, 0xCD);
    *rows = 0;
    for (int32_t y = 0; r == kOvkOk && y < d.height; ++y) {
        r = wide ? p->ProcessRow16(&source, out->data() + y * rowBytes)
                 : p->ProcessRow(&source, out->data() + y * rowBytes);
        if (r == kOvkOk)
            ++*rows;
    }
    EXPECT_EQ(p->End(), kOvkOk);
    return r;
}

OvkFImageDescription Area(int width, int height)
{
    OvkFImageDescription d = develop_test::Description(48, width, height);
    return d;
}

TEST(OvkFDevelopBands, SameBytesAsOneThread)
{
    // A width that is no multiple of the vector forms' eight pixels, and a
    // height that gives bands of odd heights (rounded to even starts).
    const int width = 150, height = 602;
    const RowSource source = TexturedMosaic(width, height);
    const Block kBlocks[] = {
        {"everything, RD, edge-adaptive sharpening on luma", 0, 0, 64, 9, 32, 1, 0},
        {"SP0, five refinement passes, output curves", 4, 5, 64, 9, 32, 1, 1},
        {"bilinear, plain 21 x 21 sharpening on colour", 1, 2, 40, 21, -1, 0, 0},
        {"nearest, plain smoothing", 3, 0, -30, 9, -1, 1, 0},
    };
    for (const Block& c : kBlocks) {
        std::unique_ptr<OvkFDevelopParamBlock> block(new OvkFDevelopParamBlock);
        Fill(block.get(), c, width, height);
        const OvkFImageDescription d = Area(width, height);
        for (const bool wide : {false, true}) {
            std::vector<uint8_t> alone;
            int32_t rows = 0, bands = -1;
            ASSERT_EQ(Develop(*block, d, source, 1, wide, &alone, &rows, &bands), kOvkOk) << c.name;
            EXPECT_EQ(bands, 0);
            for (const int threads : {2, 3, 5, 8}) {
                std::vector<uint8_t> banded;
                ASSERT_EQ(Develop(*block, d, source, threads, wide, &banded, &rows, &bands), kOvkOk) << c.name;
                EXPECT_EQ(bands, threads) << c.name;
                ASSERT_EQ(banded.size(), alone.size());
                size_t first = 0;
                while (first < alone.size() && banded[first] == alone[first])
                    ++first;
                EXPECT_EQ(first, alone.size())
                    << c.name << ", " << threads << " threads, " << (wide ? 16 : 8)
                    << "-bit rows: first difference in row " << first / (size_t(width) * (wide ? 8 : 4));
            }
        }
    }
}

TEST(OvkFDevelopBands, AreaInsideALargerPicture)
{
    // The rows 100 .. 499 of a 620-row picture (shading about the picture's
    // centre, the defect list in picture rows, rescaling about the area's).
    const int width = 96, height = 400;
    const RowSource source = TexturedMosaic(width, height);
    std::unique_ptr<OvkFDevelopParamBlock> block(new OvkFDevelopParamBlock);
    Fill(block.get(), {"area", 0, 1, 64, 9, 32, 1, 0}, width, 620);
    OvkFImageDescription d = Area(width, height);
    d.top = 100;
    d.imageHeight = 620;
    std::vector<uint8_t> alone, banded;
    int32_t rows = 0, bands = 0;
    ASSERT_EQ(Develop(*block, d, source, 1, false, &alone, &rows, &bands), kOvkOk);
    ASSERT_EQ(Develop(*block, d, source, 4, false, &banded, &rows, &bands), kOvkOk);
    EXPECT_EQ(bands, 4);
    EXPECT_TRUE(banded == alone);
}

TEST(OvkFDevelopBands, WhenBandsApply)
{
    std::unique_ptr<OvkFDevelopParamBlock> block(new OvkFDevelopParamBlock);
    OvkFDevelop::SetDefaultParamBlock(block.get());
    std::unique_ptr<OvkFDevelop> p(new OvkFDevelop);
    p->SetThreadCount(8);
    ASSERT_EQ(p->GetParamInfo(nullptr), kOvkOk);
    struct Case {
        int height;
        int32_t outputMode, reduction;
        int32_t bands;
    };
    const Case kCases[] = {
        {1000, 0, 1, 8},  // 8 bands of 124 or 126 rows
        {300, 0, 1, 4},   // no band below 64 rows
        {127, 0, 1, 0},   // room for one band only
        {1000, 2, 1, 0},  // an inspection view
        {500, 0, 2, 0},   // a reduced development
    };
    for (const Case& c : kCases) {
        block->outputMode = c.outputMode;
        block->reduction = c.reduction;
        const OvkFImageDescription d = Area(16, c.height);
        ASSERT_EQ(p->BuildPipeline(&d, nullptr, RowSource::Pull, block.get(), nullptr, nullptr), kOvkOk);
        EXPECT_EQ(p->GetBandCount(), c.bands) << c.height << " " << c.outputMode << " " << c.reduction;
    }
    // Thread counts are held in 1 .. kMaxThreads.
    block->outputMode = 0;
    block->reduction = 1;
    const OvkFImageDescription tall = Area(16, 64 * 100);
    p->SetThreadCount(0);
    ASSERT_EQ(p->BuildPipeline(&tall, nullptr, RowSource::Pull, block.get(), nullptr, nullptr), kOvkOk);
    EXPECT_EQ(p->GetBandCount(), 0);
    p->SetThreadCount(1000);
    ASSERT_EQ(p->BuildPipeline(&tall, nullptr, RowSource::Pull, block.get(), nullptr, nullptr), kOvkOk);
    EXPECT_EQ(p->GetBandCount(), int32_t(OvkFDevelop::kMaxThreads));
    EXPECT_EQ(p->End(), kOvkOk);
    EXPECT_EQ(p->GetBandCount(), 0);
}

// A raw pull of a millisecond a row, as a file's may be.
OvkZResult SlowPull(void* context, void* row)
{
    Sleep(1);
    return RowSource::Pull(context, row);
}

TEST(OvkFDevelopBands, ARowCallReturnsOnceItsRowIsThere)
{
    // The first row call returns once the first band's first row is
    // developed, long before the last raw row is pulled (which takes a
    // second or more here), so that a caller can show its progress and stop
    // between rows; the other calls go on pulling, and the rows are the
    // single run's.
    const int width = 150, height = 512;
    std::unique_ptr<OvkFDevelopParamBlock> block(new OvkFDevelopParamBlock);
    Fill(block.get(), {"slow pull", 0, 0, 64, 9, 32, 1, 0}, width, height);
    const OvkFImageDescription d = Area(width, height);
    std::vector<uint8_t> alone;
    int32_t rows = 0, bands = 0;
    ASSERT_EQ(Develop(*block, d, TexturedMosaic(width, height), 1, false, &alone, &rows, &bands), kOvkOk);

    RowSource source = TexturedMosaic(width, height);
    std::unique_ptr<OvkFDevelop> p(new OvkFDevelop);
    p->SetThreadCount(4);
    ASSERT_EQ(p->GetParamInfo(nullptr), kOvkOk);
    ASSERT_EQ(p->BuildPipeline(&d, nullptr, SlowPull, block.get(), nullptr, nullptr), kOvkOk);
    ASSERT_EQ(p->GetBandCount(), 4);
    const size_t rowBytes = size_t(width) * 4;
    std::vector<uint8_t> banded(rowBytes * height);
    ASSERT_EQ(p->ProcessRow(&source, banded.data()), kOvkOk);
    EXPECT_LT(source.pulls, height / 2);
    for (int y = 1; y < height; ++y)
        ASSERT_EQ(p->ProcessRow(&source, banded.data() + y * rowBytes), kOvkOk) << "row " << y;
    EXPECT_EQ(source.pulls, height);
    EXPECT_EQ(p->End(), kOvkOk);
    EXPECT_TRUE(banded == alone);
}

TEST(OvkFDevelopBands, PullFailurePartWay)
{
    // The raw pull fails at row 300: the rows before the first failing row
    // are the single run's, and the failure is the pull's own code.
    const int width = 150, height = 512;
    RowSource source = TexturedMosaic(width, height);
    source.failAt = 300;
    source.failCode = -777;
    std::unique_ptr<OvkFDevelopParamBlock> block(new OvkFDevelopParamBlock);
    Fill(block.get(), {"failing pull", 0, 0, 64, 9, 32, 1, 0}, width, height);
    const OvkFImageDescription d = Area(width, height);
    std::vector<uint8_t> alone, banded;
    int32_t aloneRows = 0, bandedRows = 0, bands = 0;
    EXPECT_EQ(Develop(*block, d, source, 1, false, &alone, &aloneRows, &bands), -777);
    EXPECT_EQ(Develop(*block, d, source, 6, false, &banded, &bandedRows, &bands), -777);
    EXPECT_EQ(bands, 6);
    EXPECT_GT(aloneRows, 250);
    EXPECT_EQ(bandedRows, aloneRows);
    const size_t bytes = size_t(aloneRows) * width * 4;
    EXPECT_TRUE(std::equal(alone.begin(), alone.begin() + bytes, banded.begin()));

    // A pipeline ended (or destroyed) part way stops its threads.
    RowSource whole = TexturedMosaic(width, height);
    std::unique_ptr<OvkFDevelop> p(new OvkFDevelop);
    p->SetThreadCount(4);
    ASSERT_EQ(p->GetParamInfo(nullptr), kOvkOk);
    ASSERT_EQ(p->BuildPipeline(&d, nullptr, RowSource::Pull, block.get(), nullptr, nullptr), kOvkOk);
    std::vector<uint8_t> row(size_t(width) * 4);
    ASSERT_EQ(p->ProcessRow(&whole, row.data()), kOvkOk);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), alone.begin()));
    // A 16-bit row in an 8-bit run is refused.
    std::vector<uint8_t> wide(size_t(width) * 8);
    EXPECT_EQ(p->ProcessRow16(&whole, wide.data()), kOvkFErrGeneral);
    p.reset();
}

}  // namespace ovkf_develop_bands_test
}  // namespace
