// The defective-pixel list: bounds, capacity, rectangles and the row index.
#include <gtest/gtest.h>

#include "OvkZPixelDefectList.h"

namespace {
namespace ovkz_pixel_defect_list_test {

TEST(OvkZPixelDefectList, InitRefusesMaximaOutsideSixteenBits)
{
    OvkZPixelDefectList list;
    EXPECT_EQ(list.Init(65535, 65535, 4), kOvkOk);
    EXPECT_EQ(list.Init(65536, 10, 4), -1);
    EXPECT_EQ(list.Init(10, -1, 4), -1);
    EXPECT_EQ(list.Init(10, 10, -1), -1);
    // A refused Init leaves an empty list that takes nothing.
    EXPECT_EQ(list.AddPoint(0, 0), -1);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(OvkZPixelDefectList, PointsAndRectanglesWithinBoundsAndCapacity)
{
    OvkZPixelDefectList list;
    ASSERT_EQ(list.Init(9, 4, 8), kOvkOk);
    EXPECT_EQ(list.AddPoint(9, 4), kOvkOk);
    EXPECT_EQ(list.AddPoint(10, 0), -1);
    EXPECT_EQ(list.AddPoint(0, 5), -1);
    EXPECT_EQ(list.AddPoint(-1, 0), -1);
    // Row by row; the first point that does not fit ends it.
    EXPECT_EQ(list.AddRect(OvkZRect(8, 0, 11, 1)), -1);
    EXPECT_EQ(list.GetCount(), 3);                                   // (9, 4), (8, 0), (9, 0)
    EXPECT_EQ(list.AddRect(OvkZRect(5, 5, 5, 0x7FFFFFFF)), kOvkOk);  // empty
    EXPECT_EQ(list.AddRect(OvkZRect(0, 1, 2, 3)), kOvkOk);
    EXPECT_EQ(list.GetCount(), 7);
    EXPECT_EQ(list.AddRect(OvkZRect(0, 3, 3, 4)), -1);  // the eighth fits, the ninth does not
    EXPECT_EQ(list.GetCount(), 8);
}

TEST(OvkZPixelDefectList, FinishSortsByRowAndIndexesEveryRow)
{
    OvkZPixelDefectList list;
    ASSERT_EQ(list.Init(99, 3, 16), kOvkOk);
    const int points[][2] = {{50, 2}, {7, 0}, {3, 2}, {99, 3}, {1, 0}};
    for (const auto& p : points)
        ASSERT_EQ(list.AddPoint(p[0], p[1]), kOvkOk);
    list.Finish();
    const int sorted[][2] = {{1, 0}, {7, 0}, {3, 2}, {50, 2}, {99, 3}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list.GetAt(i).x, sorted[i][0]);
        EXPECT_EQ(list.GetAt(i).y, sorted[i][1]);
    }
    const auto& rows = list.GetRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].count, 2u);
    EXPECT_EQ(rows[0].first, 0u);
    EXPECT_EQ(rows[1].count, 0u);
    EXPECT_EQ(rows[2].count, 2u);
    EXPECT_EQ(rows[2].first, 2u);
    EXPECT_EQ(rows[3].first, 4u);
}

}  // namespace ovkz_pixel_defect_list_test
}  // namespace
