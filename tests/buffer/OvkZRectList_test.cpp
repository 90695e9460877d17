/*
 * Checks the cutting of one rectangle by another and the ordered list of rectangles that works
 * with such cuts. SubtractPieces leaves up to four pieces, Subtract and SubtractRect cut the
 * entries of a list, and Include adds just the parts of a rectangle that the list does not cover
 * yet. The small cases compare exact pieces and their order, while the last test compares covered
 * points on a grid. Rectangles are half-open: right and bottom lie outside.
 */
#include "OvkZRectList.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace {
namespace ovkz_rect_list_test {

typedef std::vector<OvkZRect> Rects;

// Copies the rectangles out in list order without removing them, so a test can go on using the
// list.
Rects Contents(OvkZRectList& list)
{
    Rects out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(list.GetAt(i));
    return out;
}

// Appends in the given order to whatever the list already holds and hands back the same list.
OvkZRectList* Fill(OvkZRectList* list, const Rects& rects)
{
    for (const OvkZRect& r : rects)
        list->AddTail(r);
    return list;
}

// Area covered by a list, counted on a small grid: a region check that does
// not depend on how it is cut into pieces.
std::vector<int> Coverage(const Rects& rects, int lo, int hi)
{
    // Each cell counts the rectangles that cover it, so an overlap shows as 2 or more. Points
    // outside lo to hi are dropped.
    std::vector<int> grid((hi - lo) * (hi - lo), 0);
    for (const OvkZRect& r : rects)
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (x >= lo && x < hi && y >= lo && y < hi)
                    ++grid[(y - lo) * (hi - lo) + (x - lo)];
    return grid;
}

}  // namespace ovkz_rect_list_test
}  // namespace

// Stands outside the unnamed namespace so that gtest finds it through the rectangle's type and
// prints coordinates when a comparison fails.
std::ostream& operator<<(std::ostream& os, const OvkZRect& r)
{
    return os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

TEST(OvkZRect, SubtractPiecesInOrder)
{
    struct Case {
        const char* name;
        OvkZRect a, b;
        ovkz_rect_list_test::Rects pieces;
    };
    // Pieces come in the order top, left, right, bottom. Top and bottom take the full width, left
    // and right just the height of the overlap, so no point is in two pieces: the 3 x 3 hole
    // leaves 30 + 9 + 12 + 40 = 91 of 100 points.
    const Case kCases[] = {
        {"hole in the middle: four pieces",
         {0, 0, 10, 10},
         {3, 3, 6, 6},
         {{0, 0, 10, 3}, {0, 3, 3, 6}, {6, 3, 10, 6}, {0, 6, 10, 10}}},
        {"right half cut away", {0, 0, 10, 10}, {5, -5, 15, 15}, {{0, 0, 5, 10}}},
        {"covered", {0, 0, 10, 10}, {0, 0, 10, 10}, {}},
        {"covered by a larger one", {2, 2, 4, 4}, {0, 0, 10, 10}, {}},
        {"apart", {0, 0, 10, 10}, {20, 20, 30, 30}, {{0, 0, 10, 10}}},
        {"touching edges do not overlap", {0, 0, 10, 10}, {10, 0, 20, 10}, {{0, 0, 10, 10}}},
        {"corner overlap", {0, 0, 10, 10}, {6, 7, 12, 12}, {{0, 0, 10, 7}, {0, 7, 6, 10}}},
        {"top band", {0, 0, 10, 10}, {-1, -1, 11, 4}, {{0, 4, 10, 10}}},
        {"vertical bar through", {0, 0, 10, 10}, {4, -3, 5, 13}, {{0, 0, 4, 10}, {5, 0, 10, 10}}},
        {"empty a stays", {5, 5, 5, 9}, {0, 0, 10, 10}, {{5, 5, 5, 9}}},
        {"empty b cuts nothing", {0, 0, 10, 10}, {3, 3, 3, 6}, {{0, 0, 10, 10}}},
        {"one pixel out of one pixel", {4, 4, 5, 5}, {4, 4, 5, 5}, {}},
    };
    for (const Case& c : kCases) {
        // Room for four is enough, one piece for each side of the hole. The returned count is 0
        // when a is covered.
        OvkZRect out[4];
        const int n = OvkZRect::SubtractPieces(out, c.a, c.b);
        EXPECT_EQ(ovkz_rect_list_test::Rects(out, out + n), c.pieces) << c.name;
    }
}

TEST(OvkZRect, Offset)
{
    EXPECT_EQ(OvkZRect(1, 2, 3, 4).Offset(OvkZPoint(10, -5)), OvkZRect(11, -3, 13, -1));
}

TEST(OvkZRectList, AccessAndRemoval)
{
    using namespace ovkz_rect_list_test;
    OvkZRectList list;
    // An empty list answers with a default rectangle instead of failing, as do the indices -1 and
    // 3 further down.
    EXPECT_EQ(list.RemoveHead(), OvkZRect());
    EXPECT_EQ(list.GetAt(0), OvkZRect());
    Fill(&list, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}});
    EXPECT_EQ(list.GetAt(-1), OvkZRect());
    EXPECT_EQ(list.GetAt(3), OvkZRect());
    // Leaves the remembered position on the last entry, which the removal of the head then shifts
    // from index 2 to 1.
    EXPECT_EQ(list.GetAt(2), OvkZRect(5, 5, 6, 6));
    EXPECT_EQ(list.RemoveHead(), OvkZRect(1, 1, 2, 2));
    EXPECT_EQ(list.GetAt(1), OvkZRect(5, 5, 6, 6));  // the remembered position moved with the head
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    OvkZRectList one(OvkZRect(7, 8, 9, 10));
    EXPECT_EQ(Contents(one), (Rects{{7, 8, 9, 10}}));
}

TEST(OvkZRectList, AddListMovesEverything)
{
    using namespace ovkz_rect_list_test;
    OvkZRectList a, b;
    Fill(&a, {{0, 0, 1, 1}});
    Fill(&b, {{2, 2, 3, 3}, {4, 4, 5, 5}});
    // The entries are appended in their order and b is left empty but still usable.
    a.AddList(b);
    EXPECT_EQ(Contents(a), (Rects{{0, 0, 1, 1}, {2, 2, 3, 3}, {4, 4, 5, 5}}));
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(b.RemoveHead(), OvkZRect());
    // Adding a list to itself must neither lose nor double its entries.
    a.AddList(a);
    EXPECT_EQ(a.GetCount(), 3);
}

TEST(OvkZRectList, SubtractKeepsOrderOfSurvivors)
{
    using namespace ovkz_rect_list_test;
    struct Case {
        const char* name;
        Rects list;
        Rects minus;
        Rects result;
    };
    // In the first case (25, 5, 45, 20) cuts two entries: one keeps its top and left parts, the
    // next its top and right parts, and the pieces stand where the entry stood. An empty rectangle
    // survives even where the cut covers its position.
    const Case kCases[] = {
        {"each replaced by its pieces in place of order",
         {{0, 0, 10, 10}, {20, 0, 30, 10}, {40, 0, 50, 10}},
         {{25, 5, 45, 20}},
         {{0, 0, 10, 10}, {20, 0, 30, 5}, {20, 5, 25, 10}, {40, 0, 50, 5}, {45, 5, 50, 10}}},
        {"empty rectangles stay", {{3, 3, 3, 3}, {0, 0, 4, 4}}, {{0, 0, 4, 4}}, {{3, 3, 3, 3}}},
        {"two in turn", {{0, 0, 10, 10}}, {{0, 0, 10, 2}, {0, 8, 10, 10}}, {{0, 2, 10, 8}}},
        {"nothing left", {{0, 0, 2, 2}, {2, 0, 4, 2}}, {{0, 0, 4, 2}}, {}},
        {"empty list", {}, {{0, 0, 4, 2}}, {}},
    };
    for (const Case& c : kCases) {
        OvkZRectList list, minus;
        Fill(&list, c.list);
        Fill(&minus, c.minus);
        list.Subtract(minus);
        EXPECT_EQ(Contents(list), c.result) << c.name;
        // The subtracted list keeps its entries, unlike the argument of AddList.
        EXPECT_EQ(minus.GetCount(), static_cast<int>(c.minus.size())) << c.name;
    }
    OvkZRectList self;
    Fill(&self, {{0, 0, 5, 5}, {5, 0, 9, 5}});
    // The list is cut by entries that it holds itself, and still has to end up empty.
    self.Subtract(self);
    EXPECT_EQ(self.GetCount(), 0);
}

TEST(OvkZRectList, IncludeAddsOnlyUncoveredParts)
{
    OvkZRectList list(OvkZRect(5, 5, 15, 15));
    // The entry already present stays whole and first; the new rectangle is cut instead. It loses
    // (5, 5, 10, 10) and adds its top and left parts.
    list.Include(OvkZRect(0, 0, 10, 10));
    EXPECT_EQ(ovkz_rect_list_test::Contents(list),
              (ovkz_rect_list_test::Rects{{5, 5, 15, 15}, {0, 0, 10, 5}, {0, 5, 5, 10}}));
    list.Include(OvkZRect(6, 6, 8, 8));  // already covered
    EXPECT_EQ(list.GetCount(), 3);
}

// Building a region with Include from overlapping rectangles covers each
// point exactly once; subtracting a rectangle clears exactly its points.
TEST(OvkZRectList, RegionsStayDisjoint)
{
    using namespace ovkz_rect_list_test;
    // The last rectangle repeats the first and must add nothing. Keep new ones within the grid
    // from -5 to 25, since points outside it are not compared.
    const Rects adds = {{0, 0, 8, 8}, {4, 4, 12, 12}, {2, 6, 14, 7}, {-3, 10, 5, 20}, {9, -2, 11, 19}, {0, 0, 8, 8}};
    OvkZRectList region;
    Rects plain;
    for (const OvkZRect& r : adds) {
        region.Include(r);
        plain.push_back(r);
        std::vector<int> want = Coverage(plain, -5, 25);
        // The plain list counts overlaps, so its cells are reduced to 0 or 1. The region's counts
        // are compared as they are, and a point covered twice fails the test.
        for (int& v : want)
            v = v ? 1 : 0;
        EXPECT_EQ(Coverage(Contents(region), -5, 25), want) << "after " << r;
    }
    std::vector<int> before = Coverage(Contents(region), -5, 25);
    const OvkZRect cut(3, 3, 10, 15);
    region.SubtractRect(cut);
    const std::vector<int> hole = Coverage({cut}, -5, 25);
    // Points inside the cut drop to 0 and the others keep their value, so both a missed point and
    // one removed too many show up.
    for (size_t i = 0; i < before.size(); ++i)
        before[i] = hole[i] ? 0 : before[i];
    EXPECT_EQ(Coverage(Contents(region), -5, 25), before);
}
