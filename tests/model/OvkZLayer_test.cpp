/*
 * Checks how a layer keeps its objects in order from bottom to top, and what follows from that
 * order: which areas need repainting, what a probe hits, and what a copy contains. Test objects
 * carry an id and a rectangle, so that an expected stack can be written as a list of ids.
 * Positions are given either as an index or as a code: -1 for the current object, -2 for the last
 * and -3 for the place after the current one. An object that was inserted belongs to the layer and
 * dies with it; a refused one stays with the caller.
 */
#include "OvkZLayer.h"

#include "../buffer/LayerTestSupport.h"
#include "OvkZRectList.h"
#include "OvkZTccbAppendix.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace {
namespace ovkz_layer_test {

// Counts destroyed boxes across all tests in the program, so a test that reads it has to reset it
// first.
int g_deleted = 0;

// A drawing object with a rectangle (see CoveringObject).
class Box : public layer_test::CoveringObject {
public:
    Box(int id, OvkZRect rect, bool opaque = true) : m_id(id), m_rect(rect) { SetTransparent(!opaque); }
    // m_failClone and m_offered are left at their defaults on purpose: a clone starts with an
    // empty list, so that what it records are the offers made to the clone itself.
    Box(const Box& other)
        : layer_test::CoveringObject(other), m_id(other.m_id), m_rect(other.m_rect), m_share(other.m_share)
    { }
    ~Box() override { ++g_deleted; }

    // Returning null imitates an object that cannot be copied, which the layer has to cope with.
    OvkZBSBase* Clone() const override { return m_failClone ? nullptr : new Box(*this); }
    void GetRect(OvkZRect* out, const OvkZAreaScale* view) const override
    {
        *out = m_rect;
        // Scales first and then adds the origin, cutting off fractions.
        if (view != nullptr)
            *out = OvkZRect(
                int(m_rect.left * view->scale + view->originX), int(m_rect.top * view->scale + view->originY),
                int(m_rect.right * view->scale + view->originX), int(m_rect.bottom * view->scale + view->originY));
    }
    // Notes the id before answering, so an offer that is refused shows up in the list as well. The
    // cast requires every object in the layer to be a Box.
    OvkZResult Optimize(OvkZBSBase* other, int, OvkZTccbElementSaveTable*) override
    {
        m_offered.push_back(static_cast<Box*>(other)->m_id);
        return m_share;
    }

    int m_id;
    OvkZRect m_rect;
    OvkZResult m_share = 0;
    bool m_failClone = false;
    std::vector<int> m_offered;
};

// Index 0 is the bottom object, so the result reads from bottom to top.
std::vector<int> Ids(OvkZLayer& layer)
{
    std::vector<int> ids;
    for (int i = 0; i < layer.GetCount(); ++i)
        ids.push_back(static_cast<Box*>(layer.GetObjectAt(i))->m_id);
    return ids;
}

std::vector<OvkZRect> LayerRects(OvkZRectList& list)
{
    std::vector<OvkZRect> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(list.GetAt(i));
    return out;
}

// A layer of n boxes with ids 0..n-1, all at (0, 0, 10, 10).
void Fill(OvkZLayer* layer, int n)
{
    // A failing ASSERT leaves only this helper, not the test that called it, so the test would go
    // on with fewer boxes.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(
            layer->InsertObject(new Box(i, OvkZRect(0, 0, 10, 10)), OvkZLayer::kLast, nullptr, nullptr, false, nullptr),
            0);
}

}  // namespace ovkz_layer_test
}  // namespace

// Runs each position code against empty and filled layers. When inserting, the count itself is a
// valid index and appends, while one more is refused. With no current object, "after current"
// works out as -1 + 1 = 0, the bottom, but "at current" has no place to go and is refused.
TEST(OvkZLayer, InsertionPositions)
{
    using namespace ovkz_layer_test;
    struct Case {
        const char* what;
        int count, current, code;
        int result;
        std::vector<int> ids;
    };
    const Case kCases[] = {
        {"empty, after current", 0, -1, -3, 0, {9}},
        {"empty, last", 0, -1, -2, 0, {9}},
        {"empty, 0", 0, -1, 0, 0, {9}},
        {"empty, current refused", 0, -1, -1, -21000, {}},
        {"after current 2 of 5", 5, 2, -3, 0, {0, 1, 2, 9, 3, 4}},
        {"at current 2 of 5", 5, 2, -1, 0, {0, 1, 9, 2, 3, 4}},
        {"after current, none: bottom", 5, -1, -3, 0, {9, 0, 1, 2, 3, 4}},
        {"last", 5, 2, -2, 0, {0, 1, 2, 3, 4, 9}},
        {"position count appends", 5, -1, 5, 0, {0, 1, 2, 3, 4, 9}},
        {"above the count refused", 5, -1, 6, -21000, {0, 1, 2, 3, 4}},
        {"unknown code refused", 5, -1, -4, -21000, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : kCases) {
        OvkZLayer layer;
        Fill(&layer, c.count);
        // -1 means no current object and is accepted even by an empty layer.
        ASSERT_TRUE(layer.SetCurrent(c.current));
        Box* box = new Box(9, OvkZRect(0, 0, 1, 1));
        OvkZResult r = layer.InsertObject(box, c.code, nullptr, nullptr, false, nullptr);
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(Ids(layer), c.ids) << c.what;
        // What stays is the number, not the object: after inserting at current 2, position 2 holds
        // box 9 and the former current object has moved to 3.
        EXPECT_EQ(layer.GetCurrent(), c.current) << c.what;  // insertion keeps the current position
        if (r != 0) {
            EXPECT_EQ(box->GetOwnerList(), nullptr) << c.what;
            // The layer did not take the refused box, so the test has to free it.
            delete box;
        } else {
            EXPECT_EQ(box->GetOwnerList(), layer.GetObjectList()) << c.what;
        }
    }
}

// Resolves a code to the position of an existing object, with -1 for none. This is stricter than
// insertion: with four objects, index 4 and "after current" at position 3 both give -1, though an
// object could be inserted there.
TEST(OvkZLayer, ResolveIndex)
{
    using namespace ovkz_layer_test;
    OvkZLayer layer;
    EXPECT_EQ(layer.ResolveIndex(-2), -1);
    EXPECT_EQ(layer.ResolveIndex(-3), -1);
    EXPECT_EQ(layer.ResolveIndex(0), -1);
    Fill(&layer, 4);
    struct Case {
        int current, code, position;
    };
    const Case kCases[] = {
        {-1, -1, -1}, {-1, -3, -1}, {-1, -2, 3}, {-1, 0, 0}, {-1, 3, 3},
        {-1, 4, -1},  {-1, -7, -1}, {1, -1, 1},  {1, -3, 2}, {3, -3, -1},
    };
    for (const Case& c : kCases) {
        ASSERT_TRUE(layer.SetCurrent(c.current));
        EXPECT_EQ(layer.ResolveIndex(c.code), c.position) << c.current << " " << c.code;
    }
    EXPECT_FALSE(layer.SetCurrent(4));
    EXPECT_FALSE(layer.SetCurrent(-2));
    // A refused position leaves the current one as the last table case set it.
    EXPECT_EQ(layer.GetCurrent(), 3);
}

// Inserting an object adds to the caller's list only those parts of its rectangle that can be
// seen, that is, what opaque objects above it do not cover.
TEST(OvkZLayer, RepaintRectanglesAfterInsertion)
{
    using namespace ovkz_layer_test;
    struct Case {
        const char* what;
        std::vector<OvkZRect> above;
        std::vector<bool> opaque;
        OvkZRect inserted;
        std::vector<OvkZRect> repaint;
    };
    // In the last case the cover (5, 0, 10, 10) first leaves (0, 0, 5, 10), and the cover (0, 0,
    // 10, 4) then cuts this down to (0, 4, 5, 10).
    const Case kCases[] = {
        {"nothing above", {}, {}, {0, 0, 10, 10}, {{0, 0, 10, 10}}},
        {"under an opaque cover", {{-5, -5, 20, 20}}, {true}, {0, 0, 10, 10}, {}},
        {"under a transparent cover", {{-5, -5, 20, 20}}, {false}, {0, 0, 10, 10}, {{0, 0, 10, 10}}},
        {"right half covered", {{5, -5, 20, 20}}, {true}, {0, 0, 10, 10}, {{0, 0, 5, 10}}},
        {"two covers", {{5, 0, 10, 10}, {0, 0, 10, 4}}, {true, true}, {0, 0, 10, 10}, {{0, 4, 5, 10}}},
    };
    for (const Case& c : kCases) {
        OvkZLayer layer;
        // A large opaque object at the bottom: it lies under the inserted box and must not reduce
        // the repaint area.
        ASSERT_EQ(layer.InsertObject(new Box(0, OvkZRect(-50, -50, 50, 50)), -2, nullptr, nullptr, false, nullptr), 0);
        for (size_t i = 0; i < c.above.size(); ++i)
            ASSERT_EQ(
                layer.InsertObject(new Box(int(i) + 1, c.above[i], c.opaque[i]), -2, nullptr, nullptr, false, nullptr),
                0);
        OvkZRectList repaint;
        repaint.AddTail(OvkZRect(100, 100, 101, 101));  // what the caller had gathered stays first
        // Position 1 puts the box directly above the background and under all the covers.
        ASSERT_EQ(layer.InsertObject(new Box(9, c.inserted), 1, &repaint, nullptr, false, nullptr), 0) << c.what;
        std::vector<OvkZRect> expected = {OvkZRect(100, 100, 101, 101)};
        expected.insert(expected.end(), c.repaint.begin(), c.repaint.end());
        EXPECT_EQ(LayerRects(repaint), expected) << c.what;
    }
    // In the view's coordinates.
    OvkZLayer layer;
    // The box (1, 1, 3, 3) becomes left 1 * 2 + 10 = 12, top 1 * 2 = 2, right 3 * 2 + 10 = 16 and
    // bottom 3 * 2 = 6.
    const OvkZAreaScale view{2.0, 10.0, 0.0};
    OvkZRectList repaint;
    ASSERT_EQ(layer.InsertObject(new Box(0, OvkZRect(1, 1, 3, 3)), -2, &repaint, &view, false, nullptr), 0);
    EXPECT_EQ(LayerRects(repaint), std::vector<OvkZRect>{OvkZRect(12, 2, 16, 6)});
}

TEST(OvkZLayer, TotalAndGroupRectangles)
{
    using namespace ovkz_layer_test;
    OvkZLayer layer;
    EXPECT_EQ(layer.GetTotalRect(nullptr), OvkZRect());
    // Left equals right, so it has height but no area and must not widen a union.
    Box* a = new Box(0, OvkZRect(5, 5, 5, 9));  // empty
    ASSERT_EQ(layer.InsertObject(a, -2, nullptr, nullptr, false, nullptr), 0);
    EXPECT_EQ(layer.GetTotalRect(nullptr), OvkZRect());
    Box* b = new Box(1, OvkZRect(-3, 4, 2, 6));
    Box* c = new Box(2, OvkZRect(10, -1, 12, 3));
    b->SetOwnerTag(7);
    a->SetOwnerTag(7);
    ASSERT_EQ(layer.InsertObject(b, -2, nullptr, nullptr, false, nullptr), 0);
    ASSERT_EQ(layer.InsertObject(c, -2, nullptr, nullptr, false, nullptr), 0);
    // The union of b and c alone; had the empty box counted, the bottom would be 9 instead of 6.
    EXPECT_EQ(layer.GetTotalRect(nullptr), OvkZRect(-3, -1, 12, 6));
    // Both a and b carry tag 7, but the empty a adds nothing, so the group has the rectangle of b.
    EXPECT_EQ(layer.GetGroupRect(7, nullptr), OvkZRect(-3, 4, 2, 6));
    EXPECT_EQ(layer.GetGroupRect(8, nullptr), OvkZRect());
    EXPECT_EQ(layer.GetObjectRect(nullptr, 1), OvkZRect(-3, 4, 2, 6));
    EXPECT_EQ(layer.GetObjectRect(nullptr, -2), OvkZRect(10, -1, 12, 3));
    EXPECT_EQ(layer.GetObjectRect(nullptr, -1), OvkZRect());  // no current object
    EXPECT_EQ(layer.GetObjectRectAt(nullptr, 5), OvkZRect());
}

// Asks two questions about a probe: whether an object other than the given one shows there, and
// whether one above it does. Covering counts: at (15, 15) the picture lies under the probe too,
// but the opaque box 2 hides it, so for box 2 both answers are false.
TEST(OvkZLayer, HitTests)
{
    using namespace ovkz_layer_test;
    // Bottom to top: 0 big picture, 1 small box at the right, 2 box at the left.
    OvkZLayer layer;
    ASSERT_EQ(layer.InsertObject(new Box(0, OvkZRect(0, 0, 100, 100)), -2, nullptr, nullptr, false, nullptr), 0);
    ASSERT_EQ(layer.InsertObject(new Box(1, OvkZRect(60, 60, 70, 70)), -2, nullptr, nullptr, false, nullptr), 0);
    ASSERT_EQ(layer.InsertObject(new Box(2, OvkZRect(10, 10, 30, 30)), -2, nullptr, nullptr, false, nullptr), 0);
    struct Case {
        OvkZRect probe;
        int code;
        bool byOther, above;
    };
    const Case kCases[] = {
        {{15, 15, 16, 16}, 0, true, true},    // only box 2 shows there (it covers the picture)
        {{15, 15, 16, 16}, 2, false, false},  // box 2 itself
        {{40, 40, 41, 41}, 0, false, false},  // only the picture
        {{40, 40, 41, 41}, 1, true, false},   // the picture lies below box 1
        {{25, 25, 65, 65}, 1, true, true},    // boxes 1 and 2 and the picture
        {{200, 200, 210, 210}, 0, false, false}, {{15, 15, 16, 16}, -2, false, false},  // the last object is box 2
    };
    for (const Case& c : kCases) {
        // Each call gets a list of its own, so nothing one call does to its list can affect the
        // other.
        OvkZRectList l1(c.probe), l2(c.probe);
        EXPECT_EQ(layer.IsHitByOther(&l1, 0, c.code, nullptr), c.byOther) << c.code;
        EXPECT_EQ(layer.IsHitAbove(&l2, 0, c.code, nullptr), c.above) << c.code;
    }
    // With no objects both calls answer false, whatever the code.
    OvkZLayer empty;
    OvkZRectList l(OvkZRect(0, 0, 5, 5));
    EXPECT_FALSE(empty.IsHitByOther(&l, 0, 0, nullptr));
    EXPECT_FALSE(empty.IsHitAbove(&l, 0, -1, nullptr));
}

// With the sharing flag set, the new object is offered the existing ones from bottom to top, and
// it is inserted only if it accepts them. A refusal becomes the result of the insertion.
TEST(OvkZLayer, SharingIsOfferedBeforeInsertion)
{
    using namespace ovkz_layer_test;
    OvkZLayer layer;
    Fill(&layer, 3);
    Box* b = new Box(9, OvkZRect(0, 0, 1, 1));
    EXPECT_EQ(layer.InsertObject(b, -2, nullptr, nullptr, true, nullptr), 0);
    EXPECT_EQ(b->m_offered, (std::vector<int>{0, 1, 2}));
    Box* refused = new Box(8, OvkZRect(0, 0, 1, 1));
    refused->m_share = -10003;
    EXPECT_EQ(layer.InsertObject(refused, 0, nullptr, nullptr, true, nullptr), -10003);
    EXPECT_EQ(refused->m_offered, (std::vector<int>{0}));  // the first refusal ends it
    // The three filled boxes and b; the refused one was never added.
    EXPECT_EQ(layer.GetCount(), 4);
    EXPECT_EQ(refused->GetOwnerList(), nullptr);
    delete refused;
}

TEST(OvkZLayer, CopiesShareTheAppendixAndCloneEveryObject)
{
    using namespace ovkz_layer_test;
    OvkZTccbAppendix* appendix = new OvkZTccbAppendix();
    // Boxes destroyed by other tests have been counted too, so the count starts afresh here.
    g_deleted = 0;
    {
        OvkZLayer layer("base");
        Fill(&layer, 3);
        ASSERT_TRUE(layer.SetCurrent(1));
        layer.SetValue(42);
        layer.SetRenderLevel(3);
        ASSERT_EQ(layer.SetAppendix(appendix), 0);
        ASSERT_EQ(appendix->Release(), 0);  // the layer and its objects hold it now
        // One reference for the layer and one for each of its three objects; the test has given up
        // its own.
        EXPECT_EQ(appendix->GetRefCount(), 4);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(layer.GetObjectAt(i)->GetSharedBuffers(), appendix);

        std::unique_ptr<OvkZLayer> copy(layer.Clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(Ids(*copy), (std::vector<int>{0, 1, 2}));
        // Equal ids but different objects: the boxes are cloned, while the appendix further down
        // is the same one.
        EXPECT_NE(copy->GetObjectAt(0), layer.GetObjectAt(0));
        EXPECT_EQ(copy->GetObjectAt(2)->GetOwnerList(), copy->GetObjectList());
        // The clones were offered to one another on the way in.
        EXPECT_EQ(static_cast<Box*>(copy->GetObjectAt(2))->m_offered, (std::vector<int>{0, 1}));
        EXPECT_EQ(copy->GetCurrent(), 1);
        EXPECT_EQ(copy->GetValue(), 42);
        EXPECT_EQ(copy->GetRenderLevel(), 3);
        EXPECT_STREQ(copy->GetName(), "base");
        EXPECT_EQ(copy->GetAppendix(), appendix);
        EXPECT_EQ(appendix->GetRefCount(), 8);  // the copy and its three clones
        copy.reset();
        // Destroying the copy gives back its four references and deletes its three clones, leaving
        // the original as it was.
        EXPECT_EQ(appendix->GetRefCount(), 4);
        EXPECT_EQ(g_deleted, 3);

        // Setting the appendix the layer already holds keeps it.
        EXPECT_EQ(layer.SetAppendix(appendix), 0);
        EXPECT_EQ(appendix->GetRefCount(), 4);

        // A copy that cannot clone an object is incomplete and not handed out.
        static_cast<Box*>(layer.GetObjectAt(1))->m_failClone = true;
        // Copying goes on past the object that cannot be cloned, so boxes 0 and 2 are still there
        // and only IsComplete tells of the gap.
        OvkZLayer partial(layer);
        EXPECT_FALSE(partial.IsComplete());
        EXPECT_EQ(Ids(partial), (std::vector<int>{0, 2}));
        // Clone makes the same incomplete copy but destroys it again, which accounts for two of
        // the deletions counted at the end.
        EXPECT_EQ(layer.Clone(), nullptr);
    }
    // The refused clone's two, the partial copy's two, the layer's three.
    EXPECT_EQ(g_deleted, 3 + 2 + 2 + 3);
}

// Null and the empty string both mean no name, in the constructor and in the setter, and both read
// back as null.
TEST(OvkZLayer, Names)
{
    OvkZLayer unnamed("");
    EXPECT_EQ(unnamed.GetName(), nullptr);
    OvkZLayer layer("one");
    EXPECT_STREQ(layer.GetName(), "one");
    layer.SetName("");
    EXPECT_EQ(layer.GetName(), nullptr);
    layer.SetName("two");
    EXPECT_STREQ(layer.GetName(), "two");
    layer.SetName(nullptr);
    EXPECT_EQ(layer.GetName(), nullptr);
}

// Looks objects up by the same codes. Unlike ResolveIndex, "after current" without a current
// object gives the bottom one here. Past the last object, or for an unknown code, the answer is
// null.
TEST(OvkZLayer, ObjectsByPositionCode)
{
    using namespace ovkz_layer_test;
    OvkZLayer layer;
    EXPECT_EQ(layer.GetObjectAt(OvkZLayer::kAfterCurrent), nullptr);
    Fill(&layer, 3);
    struct Case {
        int current, code, id;  // id -1: none
    };
    const Case kCases[] = {
        {-1, -3, 0}, {0, -3, 1}, {2, -3, -1}, {1, -1, 1},   {-1, -1, -1},
        {-1, -2, 2}, {-1, 2, 2}, {-1, 3, -1}, {-1, -4, -1},
    };
    for (const Case& c : kCases) {
        ASSERT_TRUE(layer.SetCurrent(c.current));
        OvkZBSBase* o = layer.GetObjectAt(c.code);
        EXPECT_EQ(o != nullptr ? static_cast<Box*>(o)->m_id : -1, c.id) << c.current << " " << c.code;
    }
}

TEST(OvkZLayer, TheObjectAfterAPositionOccludes)
{
    using namespace ovkz_layer_test;
    OvkZLayer layer;
    ASSERT_EQ(
        layer.InsertObject(new Box(0, OvkZRect(0, 0, 20, 20)), OvkZLayer::kLast, nullptr, nullptr, false, nullptr), 0);
    ASSERT_EQ(
        layer.InsertObject(new Box(1, OvkZRect(0, 0, 10, 20)), OvkZLayer::kLast, nullptr, nullptr, false, nullptr), 0);
    OvkZRectList list;
    list.AddTail(OvkZRect(0, 0, 20, 20));
    // After object 0 lies object 1, which covers the left half.
    EXPECT_EQ(layer.OccludeAfter(0, &list, nullptr), 0);
    ASSERT_EQ(list.GetCount(), 1);
    // The left half is taken away by the opaque object 1; object 0 itself does not count, though
    // it covers the whole rectangle.
    EXPECT_EQ(list.GetAt(0), OvkZRect(10, 0, 20, 20));
    // At the last object nothing lies after it; an invalid code is refused.
    EXPECT_EQ(layer.OccludeAfter(OvkZLayer::kLast, &list, nullptr), 0);
    // The rectangle from the first call is still there, as nothing lay above to cut it.
    EXPECT_EQ(list.GetCount(), 1);
    // Only the low 16 bits are compared: -21000, the code a refused insertion gives, becomes 65536
    // - 21000 = 44536.
    EXPECT_EQ(layer.OccludeAfter(5, &list, nullptr) & 0xFFFF, 44536);
}
