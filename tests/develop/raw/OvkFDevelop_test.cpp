// The development pipeline's chain: which stages each block builds, in what
// order rows flow through them, what each is given, the size reduction,
// failures that leave nothing built, and the analysis passes. Probe stages
// (DevelopTestSupport.h) stand in for the stage classes.
#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <vector>

#include "DevelopTestSupport.h"
#include "OvkFDevelop.h"

using develop_test::Description;
using develop_test::Mosaic;
using develop_test::PlainBlock;
using develop_test::ProbeLog;
using develop_test::ProbeStages;
using develop_test::RowSource;
using S = OvkFDevelopStage;

namespace {
namespace ovkf_develop_test {

// A pipeline over probes, built from block over a picture of w x h
// (developed size), delivering 16-bit rows.
struct Probed {
    ProbeLog log;
    ProbeStages stages{&log};
    std::unique_ptr<OvkFDevelop> pipeline{new OvkFDevelop};
    RowSource source;
    int width = 0;

    OvkZResult Build(const OvkFDevelopParamBlock* block, int w, int h,
                     OvkFDevelopDefectParamBlock* calibration = nullptr, const OvkFDevelopShotInfo* shot = nullptr)
    {
        width = w;
        const int n = block != nullptr ? block->reduction : 1;
        if (source.rows.empty())
            source.rows = Mosaic(w * n, h * n, 100, 200, 300).rows;
        pipeline->SetStages(&stages);
        const OvkFImageDescription d = Description(48, w, h);
        (void)pipeline->GetParamInfo(nullptr);
        return pipeline->BuildPipeline(&d, nullptr, RowSource::Pull, block, calibration, shot);
    }
    OvkZResult Row(std::vector<uint16_t>* out = nullptr)
    {
        std::vector<uint16_t> row(size_t(width) * 4);
        const OvkZResult r = pipeline->ProcessRow16(&source, row.data());
        if (out != nullptr)
            *out = row;
        return r;
    }
};

}  // namespace ovkf_develop_test
}  // namespace

TEST(OvkFDevelop, DefaultBlockChain)
{
    ovkf_develop_test::Probed p;
    ASSERT_EQ(p.Build(nullptr, 8, 4), kOvkOk);
    // Created: the demosaic stage before its direction pass.
    EXPECT_EQ(p.log.created, (std::vector<S>{S::PreSharp, S::RD, S::RDDirection, S::NR}));
    ASSERT_EQ(p.Row(), kOvkOk);
    EXPECT_EQ(p.log.flow, (std::vector<S>{S::PreSharp, S::RDDirection, S::RD, S::NR}));
    EXPECT_FALSE(p.pipeline->IsLumaChroma());
    // Row formats each stage was given.
    EXPECT_EQ(p.log.SetupOf(S::PreSharp)->description.bitsPerPixel, 48);
    EXPECT_EQ(p.log.SetupOf(S::RDDirection)->description.bitsPerPixel, 48);
    EXPECT_EQ(p.log.SetupOf(S::RD)->description.bitsPerPixel, 112);
    EXPECT_EQ(p.log.SetupOf(S::NR)->description.bitsPerPixel, 112);
    EXPECT_EQ(p.log.SetupOf(S::NR)->block->nrLevel, 3);
    EXPECT_EQ(p.log.SetupOf(S::NR)->block, &p.pipeline->GetBlock());
    EXPECT_EQ(p.pipeline->End(), kOvkOk);
    EXPECT_EQ(p.log.deleted, 4);
}

TEST(OvkFDevelop, EveryStageInDataFlowOrder)
{
    OvkFDevelopParamBlock b;
    b.tmcParams.tmcCoefficient = 5;
    ASSERT_EQ(b.defectList.Init(100, 100, 4), kOvkOk);
    ASSERT_EQ(b.defectList.AddPoint(1, 1), kOvkOk);
    b.defectList.Finish();
    b.shadingParams.shadingCountG = 2;
    b.blueScale = 1.0 + 1e-9;
    b.demosaicMethod = 4;
    b.refinePasses = 2;
    b.olNoiseCut = 1;
    b.noiseCutLevel = 1;
    b.colorConvert = 1;
    b.sharpParams[0] = 10;
    b.sharpParams[2] = 5;
    b.dgcOn = 1;
    ovkf_develop_test::Probed p;
    ASSERT_EQ(p.Build(&b, 6, 4), kOvkOk);
    EXPECT_EQ(p.log.created, (std::vector<S>{S::TMC, S::DefectOVK, S::Shading, S::Rescale, S::PreSharp, S::SP0,
                                             S::SP0Direction, S::Refine, S::Refine, S::NR, S::OLNoiseCut, S::NoiseCut,
                                             S::CC, S::SmartSharp, S::DGC, S::AVGC}));
    ASSERT_EQ(p.Row(), kOvkOk);
    EXPECT_EQ(p.log.flow, (std::vector<S>{S::TMC, S::DefectOVK, S::Shading, S::Rescale, S::PreSharp, S::SP0Direction,
                                          S::SP0, S::Refine, S::Refine, S::NR, S::OLNoiseCut, S::NoiseCut, S::CC,
                                          S::SmartSharp, S::DGC, S::AVGC}));
    // Formats and the sharpening's luma mode.
    EXPECT_EQ(p.log.SetupOf(S::TMC)->description.width, 6);
    EXPECT_EQ(p.log.SetupOf(S::OLNoiseCut)->description.bitsPerPixel, 64);
    EXPECT_EQ(p.log.SetupOf(S::SmartSharp)->description.channelMode, 5);
    EXPECT_EQ(p.log.SetupOf(S::DGC)->description.bitsPerPixel, 64);
    EXPECT_EQ(p.log.SetupOf(S::AVGC)->description.bitsPerPixel, 80);
    EXPECT_TRUE(p.pipeline->IsLumaChroma());
    EXPECT_EQ(p.pipeline->GetRefineCount(), 2);
}

TEST(OvkFDevelop, StagePresenceByBlock)
{
    struct Case {
        const char* name;
        void (*change)(OvkFDevelopParamBlock*);
        std::vector<S> created;
    };
    const Case kCases[] = {
        {"refine 7 gives 5",
         [](OvkFDevelopParamBlock* b) { b->refinePasses = 7; },
         {S::PreSharp, S::RD, S::RDDirection, S::Refine, S::Refine, S::Refine, S::Refine, S::Refine, S::NR}},
        {"refine -2",
         [](OvkFDevelopParamBlock* b) { b->refinePasses = -2; },
         {S::PreSharp, S::RD, S::RDDirection, S::NR}},
        {"red scale 1 + 1e-11",
         [](OvkFDevelopParamBlock* b) { b->redScale = 1.0 + 1e-11; },
         {S::PreSharp, S::RD, S::RDDirection, S::NR}},
        {"red scale 1 + 1e-9",
         [](OvkFDevelopParamBlock* b) { b->redScale = 1.0 + 1e-9; },
         {S::Rescale, S::PreSharp, S::RD, S::RDDirection, S::NR}},
        {"method 2",
         [](OvkFDevelopParamBlock* b) { b->demosaicMethod = 2; },
         {S::PreSharp, S::BL, S::RDDirection, S::NR}},
        {"method 3", [](OvkFDevelopParamBlock* b) { b->demosaicMethod = 3; }, {S::PreSharp, S::NN, S::NR}},
        {"method 99",
         [](OvkFDevelopParamBlock* b) { b->demosaicMethod = 99; },
         {S::PreSharp, S::BL, S::RDDirection, S::NR}},
        {"shading count 1",
         [](OvkFDevelopParamBlock* b) { b->shadingParams.shadingCountR = 1; },
         {S::PreSharp, S::RD, S::RDDirection, S::NR}},
        {"smoothing",
         [](OvkFDevelopParamBlock* b) { b->sharpParams[0] = -4; },
         {S::PreSharp, S::RD, S::RDDirection, S::NR, S::Sharp}},
        {"plain sharpening",
         [](OvkFDevelopParamBlock* b) { b->sharpParams[0] = 4; },
         {S::PreSharp, S::RD, S::RDDirection, S::NR, S::Sharp}},
        {"no stages", PlainBlock, {S::NN}},
        {"TMC only at full size",
         [](OvkFDevelopParamBlock* b) {
             PlainBlock(b);
             b->tmcParams.tmcCoefficient = 3;
             b->reduction = 2;
         },
         {S::NN}},
    };
    for (const Case& c : kCases) {
        OvkFDevelopParamBlock b;
        c.change(&b);
        ovkf_develop_test::Probed p;
        ASSERT_EQ(p.Build(&b, 4, 4), kOvkOk) << c.name;
        EXPECT_EQ(p.log.created, c.created) << c.name;
        EXPECT_EQ(p.pipeline->GetRefineCount(), p.log.Count(S::Refine)) << c.name;
        EXPECT_EQ(p.Row(), kOvkOk) << c.name;
    }
}

TEST(OvkFDevelop, CalibrationTakesPrecedenceOverTheList)
{
    OvkFDevelopParamBlock b;
    PlainBlock(&b);
    ASSERT_EQ(b.defectList.Init(10, 10, 2), kOvkOk);
    ASSERT_EQ(b.defectList.AddPoint(2, 3), kOvkOk);
    b.defectList.Finish();
    OvkFDevelopDefectParamBlock* calibration = reinterpret_cast<OvkFDevelopDefectParamBlock*>(&b.reserved[0]);
    OvkFDevelopShotInfo shot = {};
    shot.exposureTime = 0.5;
    ovkf_develop_test::Probed p;
    ASSERT_EQ(p.Build(&b, 4, 4, calibration, &shot), kOvkOk);
    EXPECT_EQ(p.log.created, (std::vector<S>{S::Defect, S::NN}));
    const auto* setup = p.log.SetupOf(S::Defect);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->calibration, calibration);
    EXPECT_TRUE(setup->shotInfo);
    ASSERT_EQ(p.Row(), kOvkOk);
    EXPECT_EQ(p.log.flow.front(), S::Defect);

    // GetParamInfo forgets the calibration block; without one the list's stage.
    ovkf_develop_test::Probed q;
    ASSERT_EQ(q.Build(&b, 4, 4), kOvkOk);
    EXPECT_EQ(q.log.created, (std::vector<S>{S::DefectOVK, S::NN}));
    EXPECT_FALSE(q.log.SetupOf(S::DefectOVK)->shotInfo);
}

TEST(OvkFDevelop, ReductionTakesTheTopLeftCell)
{
    // A 4 x 2 raw picture at reduction 2: one row of two pixels, each from
    // one 2 x 2 cell: red top-left, blue bottom-right, green the mean.
    OvkFDevelopParamBlock b;
    PlainBlock(&b);
    b.reduction = 2;
    b.outputMode = 6;
    ovkf_develop_test::Probed p;
    p.source.rows = {{1600, 1600, 1600, 321, 322, 323, 3200, 3200, 3200, 645, 646, 647},
                     {331, 332, 333, 800, 801, 802, 663, 664, 665, 1440, 1441, 1442}};
    ASSERT_EQ(p.Build(&b, 2, 1), kOvkOk);
    std::vector<uint8_t> row(8);
    ASSERT_EQ(p.pipeline->ProcessRow(&p.source, row.data()), kOvkOk);
    EXPECT_EQ(row[2], 1600 / 16);             // red: channel 2 of raw (0, 0)
    EXPECT_EQ(row[1], (322 + 332) / 2 / 16);  // green: channel 1 of (1, 0) and (0, 1)
    EXPECT_EQ(row[0], 800 / 16);              // blue: channel 0 of (1, 1)
    EXPECT_EQ(row[6], 3200 / 16);
    EXPECT_EQ(row[5], (646 + 664) / 2 / 16);
    EXPECT_EQ(row[4], 1440 / 16);
    EXPECT_EQ(p.source.pulls, 2);

    // The developed row at 16 bits: levelled (identity here), no demosaic.
    b.outputMode = 0;
    ovkf_develop_test::Probed q;
    q.source.rows = p.source.rows;
    ASSERT_EQ(q.Build(&b, 2, 1), kOvkOk);
    std::vector<uint16_t> out;
    ASSERT_EQ(q.Row(&out), kOvkOk);
    EXPECT_EQ(out[0], uint16_t(floor(800 * 65535.0 / 4087 + 0.5)));
    EXPECT_EQ(out[1], uint16_t(floor((322 + 332) / 2 * 65535.0 / 4087 + 0.5)));
    EXPECT_EQ(out[2], uint16_t(floor(1600 * 65535.0 / 4087 + 0.5)));
    EXPECT_TRUE(q.log.flow.empty());  // the nearest-neighbour stage took no part
}

TEST(OvkFDevelop, ReductionBypassesTheFullSizeStages)
{
    OvkFDevelopParamBlock b;
    b.reduction = 3;
    b.dgcOn = 1;
    b.colorConvert = 1;
    b.sharpParams[0] = 5;
    b.shadingParams.shadingCountB = 4;
    ASSERT_EQ(b.defectList.Init(100, 100, 2), kOvkOk);
    ASSERT_EQ(b.defectList.AddPoint(1, 1), kOvkOk);
    b.defectList.Finish();
    ovkf_develop_test::Probed p;
    ASSERT_EQ(p.Build(&b, 3, 2), kOvkOk);
    EXPECT_TRUE(p.log.Has(S::DGC));
    EXPECT_TRUE(p.log.Has(S::AVGC));
    ASSERT_EQ(p.Row(), kOvkOk);
    ASSERT_EQ(p.Row(), kOvkOk);
    // Only the list's stage runs, once per raw row: 3 per output row.
    EXPECT_EQ(p.log.flow, std::vector<S>(6, S::DefectOVK));
    EXPECT_EQ(p.source.pulls, 6);
    EXPECT_EQ(p.Row(), -4321);  // a seventh raw row does not exist
}

TEST(OvkFDevelop, FailuresLeaveNothingBuilt)
{
    using namespace ovkf_develop_test;
    // A stage failing in its set-up: its error, every stage deleted.
    for (S failing : {S::PreSharp, S::RDDirection, S::NR}) {
        Probed p;
        p.stages.failKind = failing;
        EXPECT_EQ(p.Build(nullptr, 4, 4), -777);
        EXPECT_EQ(p.log.deleted, int(p.log.created.size()));
        EXPECT_EQ(p.pipeline->End(), kOvkOk);
        EXPECT_EQ(p.Row(), -1);
    }
    // A refinement pass failing drops the passes made so far.
    OvkFDevelopParamBlock b;
    b.refinePasses = 3;
    Probed r;
    r.stages.failKind = S::Refine;
    EXPECT_EQ(r.Build(&b, 4, 4), -777);
    EXPECT_EQ(r.pipeline->GetRefineCount(), 0);
    EXPECT_EQ(r.log.deleted, int(r.log.created.size()));

    // A stage this build does not hold: 35534.
    Probed m;
    m.stages.missing = {S::NR};
    EXPECT_EQ(m.Build(nullptr, 4, 4), kOvkFErrNotSupported);
    EXPECT_EQ(m.log.deleted, int(m.log.created.size()));
    // The library's own table holds every stage of the default chain
    // (sharpening before the RD demosaic).
    OvkFDevelop library;
    OvkFImageDescription d = Description(48, 4, 4);
    EXPECT_EQ(library.BuildPipeline(&d, nullptr, RowSource::Pull, nullptr, nullptr, nullptr), kOvkOk);
    EXPECT_EQ(library.End(), kOvkOk);

    // Descriptions and sizes that cannot be built.
    d.reservedFlag = 1;
    EXPECT_EQ(library.BuildPipeline(&d, nullptr, RowSource::Pull, nullptr, nullptr, nullptr), kOvkFErrReservedFlag);
    d.reservedFlag = 0;
    d.bitsPerPixel = 64;
    EXPECT_EQ(library.Setup(&d, nullptr, RowSource::Pull, nullptr), kOvkFErrBitsPerPixel);
    EXPECT_EQ(library.CheckBitsPerPixel(48), kOvkOk);
    d.bitsPerPixel = 48;
    OvkFDevelopParamBlock plain;
    PlainBlock(&plain);
    struct Size {
        int w, h, reduction;
    };
    for (const Size& s : {Size{0, 4, 1}, Size{4, 0, 1}, Size{4, 4, 0}, Size{4, 4, -2}, Size{200000000, 1, 1},
                          Size{1000, 1000, 3000000}}) {
        d.width = s.w;
        d.height = s.h;
        plain.reduction = s.reduction;
        EXPECT_EQ(library.BuildPipeline(&d, nullptr, RowSource::Pull, &plain, nullptr, nullptr), -1)
            << s.w << " " << s.h << " " << s.reduction;
    }
    EXPECT_EQ(library.BuildPipeline(nullptr, nullptr, RowSource::Pull, &plain, nullptr, nullptr), -1);
}

TEST(OvkFDevelop, PullErrorsComeBackUnchanged)
{
    ovkf_develop_test::Probed p;
    p.source.failAt = 1;
    p.source.failCode = -555;
    ASSERT_EQ(p.Build(nullptr, 4, 4), kOvkOk);
    EXPECT_EQ(p.Row(), kOvkOk);
    EXPECT_EQ(p.Row(), -555);
    EXPECT_EQ(p.pipeline->GetOutputRow(), 2);  // 16-bit rows count every call
}

TEST(OvkFDevelop, AnalysisPasses)
{
    // PreScan needs the caller's block for the factors.
    ovkf_develop_test::Probed p;
    p.pipeline->SetStages(&p.stages);
    p.source = Mosaic(4, 4, 1, 2, 3);
    OvkFImageDescription d = Description(48, 4, 4);
    EXPECT_EQ(p.pipeline->PreScan(&d, RowSource::Pull, &p.source, nullptr, 0), -1);
    OvkFDevelopParamBlock b;
    EXPECT_EQ(p.pipeline->PreScan(&d, RowSource::Pull, &p.source, &b, 0), kOvkOk);
    EXPECT_EQ(b.redScale, 1.5);
    EXPECT_EQ(b.blueScale, 0.75);
    EXPECT_EQ(p.log.deleted, 1);  // the temporary stage
    p.stages.missing = {S::Rescale};
    EXPECT_EQ(p.pipeline->PreScan(&d, RowSource::Pull, &p.source, &b, 0), kOvkFErrNotSupported);

    // ScanDefects runs a temporary calibration stage's scan.
    EXPECT_EQ(p.pipeline->ScanDefects(&d, RowSource::Pull, &p.source, nullptr, 1, nullptr), kOvkOk);
    EXPECT_EQ(p.log.scans, 1);
    EXPECT_EQ(p.source.pulls, 1);
    p.source.failAt = 1;
    EXPECT_EQ(p.pipeline->ScanDefects(&d, RowSource::Pull, &p.source, nullptr, 1, nullptr), -1234);
    OvkFDevelop library;
    // The library's calibration scan refuses a missing calibration block.
    EXPECT_EQ(library.ScanDefects(&d, RowSource::Pull, &p.source, nullptr, 1, nullptr), kOvkFErrGeneral);
    // The library's table holds the rescaling stage: its measurement runs
    // and passes a pull's error on.
    EXPECT_EQ(library.PreScan(&d, RowSource::Pull, &p.source, &b, 0), -4321);
    RowSource grey = develop_test::Mosaic(d.width, d.height, 1000, 1000, 1000);
    EXPECT_EQ(library.PreScan(&d, RowSource::Pull, &grey, &b, 0), kOvkOk);
}

TEST(OvkFDevelop, RebuildAndLevelTables)
{
    // A second build replaces the first; the level tables follow the block.
    OvkFDevelopParamBlock b;
    PlainBlock(&b);
    ovkf_develop_test::Probed p;
    ASSERT_EQ(p.Build(&b, 4, 4), kOvkOk);
    EXPECT_EQ(p.pipeline->GetLevelTable(1)[5000], 4087);
    b.blackG = 100;
    b.demosaicMethod = 2;
    ASSERT_EQ(p.Build(&b, 4, 4), kOvkOk);
    EXPECT_EQ(p.log.deleted, 1);
    EXPECT_EQ(p.pipeline->GetLevelTable(1)[100], 0);
    EXPECT_EQ(p.pipeline->GetBlock().demosaicMethod, 2);
    p.pipeline->End();
    EXPECT_EQ(p.pipeline->GetLevelTable(0), nullptr);
}

TEST(OvkFDevelop, PreGammaBeforeTheDemosaicStep)
{
    // Pre-gamma 2.2 maps the CFA rows through the inverse power tables.
    OvkFDevelopParamBlock b;
    PlainBlock(&b);
    b.preGamma = 2.2;
    b.outputMode = 0;
    ovkf_develop_test::Probed p;
    p.source = Mosaic(4, 2, 1000, 1000, 1000);
    ASSERT_EQ(p.Build(&b, 4, 2), kOvkOk);
    std::vector<uint16_t> out;
    ASSERT_EQ(p.Row(&out), kOvkOk);
    OvkFGamma12to12 g;
    g.SetInverse(2.2, 2.2, 2.2, 255, 255, 255);
    EXPECT_EQ(out[1], uint16_t(floor(g.Lookup(1, 1000) * 65535.0 / 4087 + 0.5)));
}
