// Every raw-side and finishing stage over a flat picture: most give their
// input back; the low-pass raises a flat area by its weights' excess, the
// luma blend gives its curve's square, chroma smoothing gives the truncated
// luma. Each stage also joins a pipeline through the library's table.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "DevelopTestSupport.h"
#include "OvkFNxN.h"
#include "OvkFDevelop.h"
#include "OvkFDevelopFinishStages.h"
#include "OvkFDevelopRawStages.h"
#include "StageTestSupport.h"

using stage_test::Flat;
using stage_test::Row;
using stage_test::RunStage;

namespace {
namespace ovkf_develop_stages_test {

// One row of the table the flat-picture test walks: a stage to make, the flat input it gets, the
// settings laid over its defaults, and a function giving the pixel expected at each position. The
// expectation is a function because some stages treat the columns at the row ends differently from
// the inner ones.
struct FlatCase {
    const char* name;
    // Returns a new stage on each call, which the caller owns; the loop below hands it straight to
    // a unique_ptr.
    std::function<OvkFBase*()> make;
    // Bits per input pixel, 16 for each word of `pixel`: 48 for three words, 64 for four, 80 for
    // five, 112 for seven.
    int inBits;
    // 16-bit words per output pixel. It differs from the input's for DGC (4 in, 5 out) and AVGC (5
    // in, 4 out).
    int outWords;
    Row pixel;
    std::function<void(void*)> fill;  // the record (null: none)
    // The expected output pixel at (x, y) of a width x height run.
    std::function<Row(int x, int y, int width, int height)> expect;
};

// Expectation of the stages that must return a flat picture untouched, wherever the pixel lies.
Row Same(const Row& p)
{
    return p;
}

}  // namespace ovkf_develop_stages_test
}  // namespace

TEST(DevelopStagesTest, FlatPicturesGiveWhatEachStageDefines)
{
    using namespace ovkf_develop_stages_test;
    static OvkZPixelDefectList list;
    ASSERT_EQ(list.Init(100, 100, 8), kOvkOk);
    // Two neighbouring points inside the 16 x 12 picture, so the correction has a pixel to replace
    // whose neighbour is defective too; on flat grey the replacement must still come out as 3000.
    ASSERT_EQ(list.AddPoint(7, 5), kOvkOk);
    ASSERT_EQ(list.AddPoint(8, 5), kOvkOk);
    list.Finish();
    const Row grey48 = {3000, 3000, 3000};
    // The four words all differ, so a stage that swaps or mixes channels cannot pass by chance.
    const Row colour64 = {1000, 2000, 3000, 2345};
    const Row develop112 = {1500, 2500, 3500, 128 << 8,
                            128,  0,    0};  // interpolated 0, edge 0, direction 128, diagonal 128
    const int width = 16, height = 12;
    // The curve is read at the weighted mean of the three channels, weights 1 : 6 : 3 over 10. For
    // colour64 that is (1000 + 12000 + 9000) / 10 = 2200.
    const uint16_t curve = OvkFDevelopDGC::Curve()[(1000 + 6 * 2000 + 3 * 3000) / 10];
    const uint16_t k = uint16_t(curve * curve / 4087);
    // The exact sum is 897 + 1761 + 342 = 3000, but binary rounding may leave it just below, and
    // the cast then cuts it to 2999. Computing the expected value with the same kind of expression
    // avoids fixing either number here.
    const int32_t luma = static_cast<int32_t>(0.299 * 3000 + 0.587 * 3000 + 0.114 * 3000);
    // The expectations capture the locals above by reference, so those have to be declared before
    // the table and outlive it.
    const std::vector<FlatCase> cases = {
        {"TMC row above", [] { return new OvkFDevelopTMC; }, 48, 3, grey48,
         [](void* b) {
             static_cast<OvkFDevelopTMCParams*>(b)->tmcMode = 0,
             static_cast<OvkFDevelopTMCParams*>(b)->tmcCoefficient = 80;
         },
         [&](int, int, int, int) { return Same(grey48); }},
        {"TMC green balance", [] { return new OvkFDevelopTMC; }, 48, 3, grey48,
         [](void* b) {
             OvkFDevelopTMCParams* p = static_cast<OvkFDevelopTMCParams*>(b);
             p->tmcMode = 4, p->tmcCoefficient = 1, p->tmcRedCoefficient = p->tmcBlueCoefficient = 900;
         },
         [&](int, int, int, int) { return Same(grey48); }},
        {"DefectOVK", [] { return new OvkFDevelopDefectOVK; }, 48, 3, grey48, nullptr,
         [&](int, int, int, int) { return Same(grey48); }},
        {"Shading at gain 1", [] { return new OvkFDevelopST; }, 48, 3, grey48,
         [](void* b) {
             OvkFDevelopSTParams* p = static_cast<OvkFDevelopSTParams*>(b);
             // The count has to match the points filled in below. Both carry gain 1.0, at the
             // first position and at the last, so the stage has no gain change to apply.
             p->shadingCountG = 2;
             p->shadingPointsG[0] = {0.0, 1.0};
             p->shadingPointsG[1] = {1.0, 1.0};
         },
         [&](int, int, int, int) { return Same(grey48); }},
        {"Rescale at 1", [] { return new OvkFDevelopRS; }, 48, 3, grey48, nullptr,
         [&](int, int, int, int) { return Same(grey48); }},
        {"NR", [] { return new OvkFDevelopNR; }, 112, 7, develop112, nullptr,
         [&](int, int, int, int) { return Same(develop112); }},
        {"OL noise cut", [] { return new OvkFDevelopOLNoiseCut; }, 64, 4, Row{4000, 4000, 4000, 77}, nullptr,
         [](int x, int, int w, int) {
             // Five columns at each end keep their input. At width 16 the inner ones are 5 to 10,
             // where 4000 becomes 4024; the fourth word stays 77 throughout, and the row number
             // plays no part.
             const bool inner = x >= 5 && x < w - 5;
             return inner ? Row{4024, 4024, 4024, 77} : Row{4000, 4000, 4000, 77};
         }},
        {"Noise cut 48", [] { return new OvkFNoiseCut; }, 48, 3, grey48,
         [](void* b) { static_cast<OvkFNoiseCutParams*>(b)->strength = 255; },
         [&](int, int, int, int) { return Same(grey48); }},
        {"Noise cut 64 isolated", [] { return new OvkFNoiseCut; }, 64, 4, colour64,
         [](void* b) { static_cast<OvkFNoiseCutParams*>(b)->isolatedStrength = 200; },
         [&](int, int, int, int) { return Same(colour64); }},
        {"CC grey 64", [] { return new OvkFDevelopCC; }, 64, 4, Row{3000, 3000, 3000, 11}, nullptr,
         [&](int, int, int, int) {
             return Row{uint16_t(luma), uint16_t(luma), uint16_t(luma), 11};
         }},
        {"Smart sharp 48", [] { return new OvkFSmartSharp; }, 48, 3, grey48,
         [](void* b) { static_cast<OvkFSmartSharpParams*>(b)->sharpGain = 300; },
         [&](int, int, int, int) { return Same(grey48); }},
        {"Smart sharp 64", [] { return new OvkFSmartSharp; }, 64, 4, colour64, nullptr,
         [&](int, int, int, int) { return Same(colour64); }},
        {"DGC", [] { return new OvkFDevelopDGC; }, 64, 5, colour64, nullptr,
         [&](int x, int, int w, int) {
             Row p = colour64;
             // The added fifth word is the blend value k, except in the first and last column,
             // where it repeats the pixel's own fourth word, 2345.
             p.push_back(x == 0 || x == w - 1 ? colour64[3] : k);
             return p;
         }},
        {"AVGC", [] { return new OvkFDevelopAVGC; }, 80, 4, Row{1000, 2000, 3000, 2222, 2222}, nullptr,
         [](int, int, int, int) {
             // Five words go in and four come out. The last two inputs are both 2222, so the one
             // remaining luma word must be 2222 as well.
             return Row{1000, 2000, 3000, 2222};
         }},
    };
    for (const FlatCase& c : cases) {
        // A fresh stage for each case, so no state carries over; the unique_ptr also frees it when
        // an ASSERT leaves the test early.
        std::unique_ptr<OvkFBase> stage(c.make());
        // Zeroed storage for whichever parameter struct the stage uses. GetDefaultParameter and
        // `fill` both write to it through a plain pointer, so a struct larger than 4096 bytes
        // would overrun it.
        alignas(8) uint8_t record[4096] = {};
        void* block = nullptr;
        // This stage takes the defect list itself as its parameter block, so defaults and `fill`
        // are skipped. The choice hangs on the case's name: renaming the case in the table without
        // changing this line would send it down the other branch.
        if (std::string(c.name) == "DefectOVK") {
            block = &list;
        } else {
            // Defaults come first, because `fill` sets only the few fields its case is about.
            ASSERT_EQ(stage->GetDefaultParameter(record), kOvkOk) << c.name;
            block = record;
            if (c.fill)
                c.fill(record);
        }
        const std::vector<Row> out = RunStage(stage.get(), Flat(width, height, c.pixel), c.inBits, width, c.outWords,
                                              block);
        ASSERT_EQ(out.size(), size_t(height)) << c.name;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Cuts pixel x out of the row. With five output words, pixel 3 is words 15 to 19.
                const Row got(out[size_t(y)].begin() + x * c.outWords, out[size_t(y)].begin() + (x + 1) * c.outWords);
                ASSERT_EQ(got, c.expect(x, y, width, height)) << c.name << " at " << x << ", " << y;
            }
    }
}

TEST(DevelopStagesTest, EveryStageOfThisFamilyIsInTheLibraryTable)
{
    // The same eleven stages the flat cases cover; the two sharpening kinds have their own test
    // below.
    const OvkFDevelopStage kinds[] = {
        OvkFDevelopStage::TMC,      OvkFDevelopStage::DefectOVK, OvkFDevelopStage::Shading,
        OvkFDevelopStage::Rescale,  OvkFDevelopStage::NR,        OvkFDevelopStage::OLNoiseCut,
        OvkFDevelopStage::NoiseCut, OvkFDevelopStage::CC,        OvkFDevelopStage::SmartSharp,
        OvkFDevelopStage::DGC,      OvkFDevelopStage::AVGC};
    for (OvkFDevelopStage kind : kinds) {
        // Starts as null so that the delete below is harmless if Create fails without setting it.
        // EXPECT lets the loop go on and report each kind that is absent.
        OvkFBase* stage = nullptr;
        EXPECT_EQ(OvkFDevelopStages::Library().Create(kind, &stage), kOvkOk) << int(kind);
        delete stage;
    }
}

// A pipeline with every stage of this family switched on develops a flat
// grey mosaic, chroma smoothing included, to the end.
TEST(DevelopStagesTest, PipelineWithEveryStageDevelopsToTheEnd)
{
    std::unique_ptr<OvkFDevelop> develop(new OvkFDevelop);
    ASSERT_EQ(develop->GetParamInfo(nullptr), kOvkOk);
    std::unique_ptr<OvkFDevelopParamBlock> block(new OvkFDevelopParamBlock);
    OvkFDevelop::SetDefaultParamBlock(block.get());
    block->tmcParams.tmcCoefficient = 10;
    ASSERT_EQ(block->defectList.Init(64, 64, 4), kOvkOk);
    ASSERT_EQ(block->defectList.AddPoint(10, 10), kOvkOk);
    block->defectList.Finish();
    // Two points are needed: with a count of 1 the pipeline leaves the shading stage out.
    block->shadingParams.shadingCountG = 2;
    block->shadingParams.shadingPointsG[0] = {0.0, 1.0};
    block->shadingParams.shadingPointsG[1] = {1.0, 1.0};
    // Just far enough from 1 to bring in the rescaling stage, which is skipped for a difference as
    // small as 1e-11.
    block->redScale = 1.0005;
    block->preSharpStrength = 0;
    block->demosaicMethod = 3;  // nearest neighbour: no direction pass
    block->nrLevel = 3;
    block->olNoiseCut = 1;
    block->noiseCutLevel = 128;
    block->colorConvert = 1;
    block->sharpParams[0] = 64;
    // With this set besides the first value, the chain gets the smart sharpening; with the first
    // value alone it gets the plain sharpen filter.
    block->sharpParams[2] = 32;
    // Brings in two stages, DGC, which widens the pixel to 80 bits, and AVGC, which brings it back
    // to 64.
    block->dgcOn = 1;
    block->dgcParam = 128;
    const int width = 40, height = 24;
    develop_test::RowSource raw = develop_test::Mosaic(width, height, 2000, 2000, 2000);
    const OvkFImageDescription d = develop_test::Description(48, width, height);
    OvkZResult r = develop->BuildPipeline(&d, nullptr, develop_test::RowSource::Pull, block.get(), nullptr, nullptr);
    ASSERT_EQ(r, kOvkOk);
    std::vector<uint8_t> row(size_t(width) * 4);
    for (int y = 0; y < height; ++y)
        ASSERT_EQ(develop->ProcessRow(&raw, row.data()), kOvkOk) << y;
    EXPECT_EQ(develop->End(), kOvkOk);
}

// The sharpen filter joins the pipeline before the demosaic step and as the
// final sharpening or smoothing, each with the settings the block gives.
TEST(DevelopStagesTest, SharpenStagesTakeTheirSettingsFromTheBlock)
{
    for (OvkFDevelopStage kind : {OvkFDevelopStage::PreSharp, OvkFDevelopStage::Sharp}) {
        OvkFBase* made = nullptr;
        ASSERT_EQ(OvkFDevelopStages::Library().Create(kind, &made), kOvkOk);
        std::unique_ptr<OvkFBase> stage(made);
        // Both kinds must be the same class, since the cases below make an OvkFSharp themselves
        // and pass it to SetUp under either kind.
        ASSERT_NE(dynamic_cast<OvkFSharp*>(stage.get()), nullptr);
    }
    std::unique_ptr<OvkFDevelopParamBlock> block(new OvkFDevelopParamBlock);
    OvkFDevelop::SetDefaultParamBlock(block.get());
    const OvkFImageDescription d = develop_test::Description(48, 16, 8);
    // The sign of the first setting chooses between sharpening and smoothing and its size is the
    // strength: -40 smooths at 40. The second setting is the kernel size when sharpening (7),
    // while smoothing stays at 3. The pre-sharpening ignores both and takes its strength of 30
    // from the default block.
    struct Case {
        OvkFDevelopStage kind;
        int32_t s0, s1;
        int32_t strength, fixedSize;
        uint8_t sharpen;
    } cases[] = {{OvkFDevelopStage::PreSharp, 0, 0, 30, 3, 1},
                 {OvkFDevelopStage::Sharp, -40, 7, 40, 3, 0},
                 {OvkFDevelopStage::Sharp, 50, 7, 50, 7, 1}};
    for (const Case& c : cases) {
        block->sharpParams[0] = c.s0;
        block->sharpParams[1] = c.s1;
        block->sharpParams[2] = -1;
        std::unique_ptr<OvkFSharp> stage(new OvkFSharp);
        OvkFImageDescription input = d;
        // The final sharpening works on demosaiced 64-bit rows, the one before the demosaic step
        // on 48-bit raw rows.
        input.bitsPerPixel = c.kind == OvkFDevelopStage::Sharp ? 64 : 48;
        const OvkFDevelopStageRequest request = {c.kind,  block.get(), &input, develop_test::RowSource::Pull,
                                                 nullptr, nullptr};
        ASSERT_EQ(OvkFDevelopStages::Library().SetUp(stage.get(), request), kOvkOk);
        const OvkFSharpBlock& p = stage->GetParams();
        EXPECT_EQ(p.strength, c.strength) << c.s0;
        EXPECT_EQ(p.fixedSize, c.fixedSize) << c.s0;
        EXPECT_EQ(p.sharpen, c.sharpen) << c.s0;
        EXPECT_EQ(p.thinSharpen, 0);
        EXPECT_EQ(p.amount, 96);  // the rest are the filter's defaults
        if (c.sharpen == 0) {
            EXPECT_EQ(p.thinSmooth, 0);
        }
        EXPECT_EQ(stage->GetKernelSize(), c.fixedSize);
    }
}

// A flat grey mosaic develops alike with and without the sharpening stages
// (a flat area has nothing to sharpen or smooth).
TEST(DevelopStagesTest, PipelineWithSharpenStagesDevelopsToTheEnd)
{
    const int width = 24, height = 12;
    // Runs a whole development and returns its output rows joined together. Checks inside are
    // EXPECT because ASSERT returns without a value, which a lambda returning a vector does not
    // allow.
    auto develop = [&](int32_t preSharp, int32_t s0) {
        std::unique_ptr<OvkFDevelop> pipeline(new OvkFDevelop);
        EXPECT_EQ(pipeline->GetParamInfo(nullptr), kOvkOk);
        std::unique_ptr<OvkFDevelopParamBlock> block(new OvkFDevelopParamBlock);
        OvkFDevelop::SetDefaultParamBlock(block.get());
        block->preSharpStrength = preSharp;
        block->sharpParams[0] = s0;
        block->sharpParams[1] = 5;
        block->sharpParams[2] = -1;
        block->sharpOnLuma = 0;
        develop_test::RowSource raw = develop_test::Mosaic(width, height, 2000, 2000, 2000);
        const OvkFImageDescription d = develop_test::Description(48, width, height);
        std::vector<uint8_t> rows;
        const OvkZResult r = pipeline->BuildPipeline(&d, nullptr, develop_test::RowSource::Pull, block.get(), nullptr,
                                                     nullptr);
        EXPECT_EQ(r, kOvkOk);
        if (r != kOvkOk)
            return rows;
        std::vector<uint8_t> row(size_t(width) * 4);
        for (int y = 0; y < height; ++y) {
            EXPECT_EQ(pipeline->ProcessRow(&raw, row.data()), kOvkOk) << y;
            rows.insert(rows.end(), row.begin(), row.end());
        }
        EXPECT_EQ(pipeline->End(), kOvkOk);
        return rows;
    };
    const std::vector<uint8_t> plain = develop(0, 0);
    // Without this, a failed baseline would be empty and compare equal to other runs that failed
    // in the same way.
    ASSERT_FALSE(plain.empty());
    // In turn: pre-sharpening alone, then with final smoothing, then with final sharpening. Each
    // must match the baseline byte for byte.
    EXPECT_EQ(develop(30, 0), plain);
    EXPECT_EQ(develop(30, -40), plain);
    EXPECT_EQ(develop(30, 60), plain);
}
