// The develop parameter block: its defaults, the copy (curves as point
// lists, the defect list with its row index) and what the pipeline reports
// of it.
#include <gtest/gtest.h>
#include <string.h>

#include "OvkFDevelop.h"

// Checks a parameter block through its whole life: fresh from the constructor, dirtied and reset,
// then duplicated into a block that already holds data of its own. The reset and the copy are
// static functions of OvkFDevelop working on caller-owned blocks, while the size report and the
// default query need an instance. Each test dirties fields first, so that a call which does
// nothing cannot pass.
TEST(OvkFDevelopParamBlock, Defaults)
{
    OvkFDevelopParamBlock b;
    EXPECT_FALSE(b.curves.HasCurves());
    EXPECT_EQ(b.curves.scale, 100.0);
    EXPECT_EQ(b.curves.maxLevel, 65535.0);
    EXPECT_EQ(b.pointScaleB, 65535);
    EXPECT_EQ(b.pointCount, 0);
    EXPECT_EQ(b.tmcParams.tmcMode, 3);
    EXPECT_EQ(b.tmcParams.tmcCoefficient, 0);
    EXPECT_EQ(b.shadingParams.shadingCentreX, -100000.0);
    EXPECT_EQ(b.shadingParams.shadingCountR, 0);
    EXPECT_EQ(b.preSharpStrength, 30);
    EXPECT_EQ(b.demosaicThreshold, 100);
    EXPECT_EQ(b.sp0FlatThreshold, 200);
    EXPECT_EQ(b.nrLevel, 3);
    // Compared as raw bytes, so the nine values must match in order and in their 32-bit width.
    const int32_t sharp[9] = {0, 9, -1, 112, 0, 0, 0, -1, 0};
    EXPECT_EQ(memcmp(b.sharpParams, sharp, sizeof sharp), 0);
    EXPECT_EQ(b.sharpOnLuma, 1);
    EXPECT_EQ(b.noiseCut2, 30);
    EXPECT_EQ(b.noiseCut3, 128);
    EXPECT_EQ(b.noiseCut4, 255);
    EXPECT_EQ(b.noiseCut5, 30);
    EXPECT_EQ(b.gammaG, 1.8);
    EXPECT_EQ(b.highlightSoftClip, 1);
    EXPECT_EQ(b.reduction, 1);

    // SetDefaultParamBlock resets every field but the defect list.
    b.nrLevel = 0;
    // A single entry far into the third table shows whether the reset reaches beyond the start of
    // the array.
    b.outCurves[2][4087] = 7;
    b.tmcParams.tmcCoefficient = 9;
    b.shadingParams.shadingCentreY = 5.0;
    ASSERT_EQ(b.defectList.Init(100, 100, 4), kOvkOk);
    ASSERT_EQ(b.defectList.AddPoint(3, 4), kOvkOk);
    const OvkZPointW line[2] = {{0, 0}, {1, 1}};
    ASSERT_EQ(b.curves.curve[2].SetPoints(line, 2, false), kOvkOk);
    OvkFDevelop::SetDefaultParamBlock(&b);
    EXPECT_EQ(b.nrLevel, 3);
    EXPECT_EQ(b.outCurves[2][4087], 0);
    EXPECT_EQ(b.tmcParams.tmcCoefficient, 0);
    EXPECT_EQ(b.shadingParams.shadingCentreY, -100000.0);
    EXPECT_FALSE(b.curves.HasCurves());
    EXPECT_EQ(b.defectList.GetCount(), 1);

    OvkFDevelop d;
    int32_t info[2] = {};
    EXPECT_EQ(d.GetParamInfo(info), kOvkOk);
    EXPECT_EQ(info[0], 1);
    EXPECT_EQ(info[1], int32_t(sizeof(OvkFDevelopParamBlock)));
    // The reset above left nrLevel at 3, so it is moved off the default again; otherwise the last
    // check would hold even if GetDefaultParameter wrote nothing.
    b.nrLevel = 1;
    EXPECT_EQ(d.GetDefaultParameter(&b), kOvkOk);
    EXPECT_EQ(b.nrLevel, 3);
}

TEST(OvkFDevelopParamBlock, CopyIsDeep)
{
    OvkFDevelopParamBlock a;
    // Points out of order stay so: the copy does not sort.
    const OvkZPointW unsorted[3] = {{0.5, 0.2}, {0.0, 0.0}, {1.0, 1.0}};
    ASSERT_EQ(a.curves.curve[0].SetPoints(unsorted, 3, false), kOvkOk);
    a.curves.maxLevel = 4000.0;
    a.matrixCount = 2;
    a.colorMatrices[1][2][0] = 0.25;
    a.outCurves[1][17] = 99;
    a.reserved[255] = 0x5A;
    ASSERT_EQ(a.defectList.Init(10, 10, 8), kOvkOk);
    ASSERT_EQ(a.defectList.AddPoint(1, 2), kOvkOk);
    ASSERT_EQ(a.defectList.AddPoint(4, 2), kOvkOk);
    ASSERT_EQ(a.defectList.AddPoint(0, 7), kOvkOk);  // not finished: no row index yet

    OvkFDevelopParamBlock b;
    // Curve 1 is filled only in the target, so the copy has to empty it rather than skip the
    // source's empty curve.
    const OvkZPointW line[2] = {{0, 0}, {1, 1}};
    ASSERT_EQ(b.curves.curve[1].SetPoints(line, 2, false), kOvkOk);
    ASSERT_EQ(OvkFDevelop::CopyParamBlock(&b, &a), kOvkOk);
    ASSERT_EQ(b.curves.curve[0].GetCount(), 3);
    // Different addresses mean separate storage; equal ones would leave both blocks tied to one
    // point list.
    EXPECT_NE(b.curves.curve[0].GetPoints(), a.curves.curve[0].GetPoints());
    EXPECT_EQ(b.curves.curve[0].GetPoints()[0].x, 0.5);
    EXPECT_EQ(b.curves.curve[1].GetCount(), 0);  // the source's empty curve
    EXPECT_EQ(b.curves.maxLevel, 4000.0);
    EXPECT_EQ(b.colorMatrices[1][2][0], 0.25);
    EXPECT_EQ(b.outCurves[1][17], 99);
    EXPECT_EQ(b.reserved[255], 0x5A);
    ASSERT_EQ(b.defectList.GetCount(), 3);
    const auto& rows = b.defectList.GetRows();
    // Ten rows give eleven entries, and the assertion stops the test before the indexing below
    // could run past a shorter list. The second coordinate picks the row: (1, 2) and (4, 2) count
    // in row 2, (0, 7) in row 7.
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[2].count, 2u);
    EXPECT_EQ(rows[7].count, 1u);
    EXPECT_EQ(rows[3].count, 0u);

    // The copy owns its points: the source can go.
    a.curves.curve[0].RemoveAll();
    EXPECT_EQ(b.curves.curve[0].Interpolate(1.0), 1.0);
    // Source and target may be the same block; a null target gives -1.
    EXPECT_EQ(OvkFDevelop::CopyParamBlock(&b, &b), kOvkOk);
    EXPECT_EQ(OvkFDevelop::CopyParamBlock(nullptr, &b), -1);
}
