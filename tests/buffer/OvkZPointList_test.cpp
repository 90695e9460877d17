/*
 * Exercises a bounded list of points that is read back row by row. Init sets the inclusive maxima
 * and the capacity, Add and AddRect append points, and Sort orders them by y, then x, and builds
 * the index behind GetRow and GetRowCount. The order of calls matters: row reads before the first
 * Sort answer -1, and points added later show up after the next Sort.
 */
#include "OvkZPointList.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {
namespace ovkz_point_list_test {

// A row that cannot be read comes back as {-999}, which matches no expected row. The spare element
// gives an empty row a real array to pass along with capacity 0.
std::vector<int32_t> Row(const OvkZPointList& list, int32_t y)
{
    const int n = list.GetRowCount(y);
    if (n < 0)
        return {-999};
    std::vector<int32_t> xs(static_cast<size_t>(n) + 1, -7);
    const int got = list.GetRow(y, xs.data(), n);
    EXPECT_EQ(got, n);
    xs.resize(static_cast<size_t>(n));
    return xs;
}

TEST(OvkZPointList, SortedRowsReadBackInOrder)
{
    OvkZPointList list;
    ASSERT_EQ(list.Init(10, 2, 8), 0);
    EXPECT_EQ(list.Add(5, 2), 0);
    EXPECT_EQ(list.Add(1, 2), 0);
    EXPECT_EQ(list.Add(3, 0), 0);
    ASSERT_EQ(list.Sort(), 0);
    EXPECT_EQ(Row(list, 0), std::vector<int32_t>({3}));
    EXPECT_EQ(Row(list, 1), std::vector<int32_t>());
    EXPECT_EQ(Row(list, 2), std::vector<int32_t>({1, 5}));
    EXPECT_EQ(list.GetRow(3, nullptr, 0), -1);
    EXPECT_EQ(list.GetRow(-1, nullptr, 0), -1);
}

TEST(OvkZPointList, ManyPointsInReverseOrderAreSortedWithDuplicates)
{
    OvkZPointList list;
    ASSERT_EQ(list.Init(99, 49, 5001), 0);
    // Both coordinates repeat every 100 steps of i, so the 5000 points fall on 100 places, 50
    // times each. The extra point below takes the last of the 5001 slots.
    for (int i = 5000; i >= 1; --i)
        ASSERT_EQ(list.Add((i * 37) % 100, (i * 11) % 50), 0) << i;
    ASSERT_EQ(list.Add(37, 11), 0);  // a duplicate of i = 1
    ASSERT_EQ(list.Sort(), 0);
    const OvkZPointListPoint* p = list.GetPoints();
    for (int k = 1; k < list.GetCount(); ++k)
        ASSERT_TRUE(p[k - 1].y < p[k].y || (p[k - 1].y == p[k].y && p[k - 1].x <= p[k].x)) << k;
    int total = 0;
    for (int y = 0; y < 50; ++y)
        total += list.GetRowCount(y);
    EXPECT_EQ(total, 5001);
    const std::vector<int32_t> row11 = Row(list, 11);
    EXPECT_GE(std::count(row11.begin(), row11.end(), 37), 2);
}

TEST(OvkZPointList, RangesAndCapacityAreGuarded)
{
    OvkZPointList list;
    ASSERT_EQ(list.Init(7, 3, 4), 0);
    EXPECT_EQ(list.Add(7, 3), 0);
    EXPECT_EQ(list.Add(8, 0), -1);
    EXPECT_EQ(list.Add(0, 4), -1);
    EXPECT_EQ(list.Add(-1, 0), -1);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetRow(0, nullptr, 0), -1) << "no index before sorting";

    // A rectangle larger than what is left fills the list to capacity.
    EXPECT_EQ(list.AddRect(OvkZRect(0, 0, 2, 2)), -1);
    // (7, 3) holds one of four slots, so (0, 0), (1, 0) and (0, 1) still fit and (1, 1) does not.
    // The rows read below show this order.
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.Add(1, 1), -1);
    EXPECT_EQ(list.AddRect(OvkZRect(3, 3, 3, 5)), 0) << "an empty rectangle adds nothing";
    ASSERT_EQ(list.Sort(), 0);
    EXPECT_EQ(Row(list, 0), std::vector<int32_t>({0, 1}));
    EXPECT_EQ(Row(list, 1), std::vector<int32_t>({0}));
    EXPECT_EQ(Row(list, 3), std::vector<int32_t>({7}));

    // The caller's array is never written past its capacity.
    int32_t xs[3] = {-5, -5, -5};
    // Row 0 holds two points; with room for one the call refuses outright instead of writing the
    // first.
    EXPECT_EQ(list.GetRow(0, xs, 1), -1);
    EXPECT_EQ(xs[0], -5);
    EXPECT_EQ(list.GetRow(0, xs, 2), 2);
    EXPECT_EQ(xs[2], -5);
}

TEST(OvkZPointList, InitRefusesOversizedMaximaAndEmpties)
{
    OvkZPointList list;
    ASSERT_EQ(list.Init(65535, 65535, 2), 0);
    EXPECT_EQ(list.Add(65535, 65535), 0);
    // A refused Init also drops what the list held before: capacity and count both fall to 0.
    EXPECT_EQ(list.Init(65536, 10, 5), -1);
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.Add(0, 0), -1);
    EXPECT_EQ(list.Init(10, 65536, 5), -1);
    EXPECT_EQ(list.Init(10, 10, -1), -1);

    // Without capacity there is nothing to index.
    ASSERT_EQ(list.Init(10, 10, 0), 0);
    EXPECT_EQ(list.Sort(), 0);
    EXPECT_EQ(list.GetRowCount(0), -1);
}

TEST(OvkZPointList, AddingAfterSortingNeedsANewIndex)
{
    OvkZPointList list;
    ASSERT_EQ(list.Init(9, 9, 4), 0);
    ASSERT_EQ(list.Add(4, 4), 0);
    ASSERT_EQ(list.Sort(), 0);
    ASSERT_EQ(list.Add(2, 4), 0);
    EXPECT_EQ(Row(list, 4), std::vector<int32_t>({4})) << "the index describes the old order";
    ASSERT_EQ(list.Sort(), 0);
    EXPECT_EQ(Row(list, 4), std::vector<int32_t>({2, 4}));
}

}  // namespace ovkz_point_list_test
}  // namespace
