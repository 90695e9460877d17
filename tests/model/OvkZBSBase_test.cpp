/*
 * Checks how OvkZBSBase objects work together in a layer's list, and how render results are
 * gathered. Objects find their neighbours through an owner list, and rendering calls travel from
 * the object called down to the bottom one, which adds the result element. Further tests cover
 * placement through a view, copying, the reference count of shared buffers and the limit of
 * entries in a result element. The objects in a list belong to the Stack fixture, which deletes
 * them at the end of a test.
 */
#include "OvkZBSBase.h"

#include "OvkZRectList.h"
#include "OvkZTccbAppendix.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
namespace ovkzbs_base_test {

// Objects of a plain list, bottom first, as a layer keeps them.
class Stack {
public:
    explicit Stack(int n)
    {
        // Each object is told its list and also added to it. Both steps are needed, since an
        // object whose owner list doesn't contain it reports index -1 and no neighbours.
        for (int i = 0; i < n; ++i) {
            OvkZBSBase* o = new OvkZBSBase();
            o->SetOwnerList(&m_list);
            m_list.AddTail(o);
        }
    }
    ~Stack() { m_list.DeleteAll(); }
    OvkZBSBase* At(int i) { return static_cast<OvkZBSBase*>(m_list.GetAt(i)); }
    OvkZList* List() { return &m_list; }

private:
    OvkZList m_list;
};

// Compares the floating-point values as well as the fixed-point copies, where 65536 stands for
// 1.0, so a transform with just one of the two forms updated doesn't pass.
bool IsIdentity(const OvkZZoomTransform& t)
{
    return t.scale == 1.0 && t.originX == 0.0 && t.originY == 0.0 && t.fixedScale == 65536 &&
           t.fixedInvScale == 65536 && t.intOriginX == 0 && t.intOriginY == 0;
}

}  // namespace ovkzbs_base_test
}  // namespace

TEST(OvkZBSBase, NeighboursThroughTheOwnerList)
{
    using namespace ovkzbs_base_test;
    Stack s(3);
    EXPECT_EQ(s.At(0)->GetIndexInLayer(), 0);
    EXPECT_EQ(s.At(2)->GetIndexInLayer(), 2);
    EXPECT_EQ(s.At(1)->GetNextObject(), s.At(2));
    EXPECT_EQ(s.At(1)->GetPrevObject(), s.At(0));
    EXPECT_EQ(s.At(2)->GetNextObject(), nullptr);
    EXPECT_EQ(s.At(0)->GetPrevObject(), nullptr);
    OvkZBSBase free;
    EXPECT_EQ(free.GetIndexInLayer(), -1);
    EXPECT_EQ(free.GetNextObject(), nullptr);
    // An owner list that does not hold the object.
    free.SetOwnerList(s.List());
    EXPECT_EQ(free.GetIndexInLayer(), -1);
    EXPECT_EQ(free.GetPrevObject(), nullptr);
}

TEST(OvkZBSBase, RenderEndsInTheBottomObject)
{
    using namespace ovkzbs_base_test;
    Stack s(3);
    s.At(0)->SetRenderMode(7);
    s.At(0)->SetTrackingRenderMode(9);
    OvkZList results;
    const OvkZRect area(1, 2, 30, 40);
    // The call starts at the top object, but the single element describes the bottom one, with
    // that object's render mode 7 and its opacity.
    EXPECT_EQ(s.At(2)->Render(&results, area, nullptr, OvkZBSBase::kOwnRenderMode), 0);
    ASSERT_EQ(results.GetCount(), 1);
    OvkZBSRenderingResultElement* e = static_cast<OvkZBSRenderingResultElement*>(results.GetHead());
    EXPECT_EQ(e->GetRect(), area);
    EXPECT_EQ(e->GetCount(), 1);
    EXPECT_TRUE(IsIdentity(e->GetTransform(0)));
    EXPECT_EQ(e->GetPicture(0), nullptr);
    EXPECT_EQ(e->GetRenderMode(0), 7);  // the bottom object's own mode
    EXPECT_EQ(e->GetKind(0), 0);
    EXPECT_EQ(e->GetOpacity(0), s.At(0)->GetOpacity());

    // While a tracking render runs, 1000 means the tracking mode, unless the
    // object is pinned; another mode is used as given.
    ASSERT_EQ(s.At(2)->BeginRender(1), 0);
    EXPECT_EQ(s.At(2)->Render(&results, area, nullptr, OvkZBSBase::kOwnRenderMode), 0);
    // The pin has to be on the bottom object because that is where the mode is chosen. The results
    // at indexes 1 to 3 are then 9 for tracking, 7 for pinned and 3 as given.
    s.At(0)->Pin();
    EXPECT_EQ(s.At(2)->Render(&results, area, nullptr, OvkZBSBase::kOwnRenderMode), 0);
    EXPECT_EQ(s.At(2)->Render(&results, area, nullptr, 3), 0);
    ASSERT_EQ(results.GetCount(), 4);
    EXPECT_EQ(static_cast<OvkZBSRenderingResultElement*>(results.GetAt(1))->GetRenderMode(0), 9);
    EXPECT_EQ(static_cast<OvkZBSRenderingResultElement*>(results.GetAt(2))->GetRenderMode(0), 7);
    EXPECT_EQ(static_cast<OvkZBSRenderingResultElement*>(results.GetAt(3))->GetRenderMode(0), 3);
    results.DeleteAll();
    EXPECT_EQ(s.At(2)->EndRender(), 0);
}

TEST(OvkZBSBase, RenderBracketsMarkEveryObjectBelow)
{
    using namespace ovkzbs_base_test;
    Stack s(3);
    // Marks spread downwards from the object called, so the one above it stays unmarked.
    EXPECT_EQ(s.At(1)->BeginRender(0), 0);
    EXPECT_FALSE(s.At(2)->IsRendering());
    EXPECT_TRUE(s.At(1)->IsRendering());
    EXPECT_TRUE(s.At(0)->IsRendering());
    EXPECT_EQ(s.At(1)->BeginRender(0), -1);  // already marked: nothing changes
    // From the top, the call reaches the marked object below and reports it.
    EXPECT_EQ(s.At(2)->BeginRender(0), -1);
    // Marks are not counted: one end from the top clears the objects that were marked from the
    // middle as well.
    EXPECT_EQ(s.At(2)->EndRender(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(s.At(i)->IsRendering()) << i;
}

TEST(OvkZBSBase, PlacementThroughAView)
{
    using namespace ovkzbs_base_test;
    OvkZBSBase o;
    OvkZZoomTransform t;
    ASSERT_EQ(t.SetScaleW(2.0, 30.0, -10.0), 0);
    const OvkZAreaScale view{4.0, 100.0, 50.0};
    o.SetPlacement(t, &view);
    OvkZZoomTransform layer;
    o.GetPlacement(&layer, nullptr);
    // Going into the layer takes off the view's origin and divides by its scale: 2 / 4 = 0.5, (30
    // - 100) / 4 = -17.5 and (-10 - 50) / 4 = -15. Reading through the same view reverses this,
    // for example -17.5 * 4 + 100 = 30.
    EXPECT_DOUBLE_EQ(layer.scale, 0.5);
    EXPECT_DOUBLE_EQ(layer.originX, -17.5);
    EXPECT_DOUBLE_EQ(layer.originY, -15.0);
    EXPECT_EQ(layer.fixedScale, 32768);
    OvkZZoomTransform back;
    o.GetPlacement(&back, &view);
    EXPECT_DOUBLE_EQ(back.scale, 2.0);
    EXPECT_DOUBLE_EQ(back.originX, 30.0);
    EXPECT_DOUBLE_EQ(back.originY, -10.0);
    // A view of scale 0 gives the identity.
    const OvkZAreaScale flat{0.0, 1.0, 1.0};
    o.SetPlacement(t, &flat);
    o.GetPlacement(&layer, nullptr);
    EXPECT_TRUE(IsIdentity(layer));
}

TEST(OvkZBSBase, CopiesKeepTheirCreationNumberAndShareTheBuffers)
{
    OvkZTccbAppendix* shared = new OvkZTccbAppendix();
    {
        OvkZBSBase a;
        a.SetName("picture");
        a.SetOwnerTag(4);
        a.SetTransparent(true);
        a.GetOpacity()->SetOpacity(100);
        // Makes sure that a table set exists; with none on either side, the later comparison of
        // the two sets would compare null with null.
        ASSERT_NE(a.GetOpacity()->GetSet(), nullptr);
        EXPECT_EQ(a.SetSharedBuffers(shared), 0);
        // One reference belongs to the test and one to the object. The clone adds a third, and
        // leaving the block gives back the two held by objects.
        EXPECT_EQ(shared->GetRefCount(), 2);
        OvkZBSBase b;
        EXPECT_NE(b.GetCreateNo(), a.GetCreateNo());
        std::unique_ptr<OvkZBSBase> c(a.Clone());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetCreateNo(), a.GetCreateNo());
        EXPECT_STREQ(c->GetName(), "picture");
        EXPECT_NE(c->GetName(), a.GetName());
        EXPECT_EQ(c->GetOwnerTag(), 4);
        EXPECT_TRUE(c->IsTransparent());
        EXPECT_EQ(c->GetOpacity()->GetOpacity(), 100);
        EXPECT_NE(c->GetOpacity()->PeekSet(), a.GetOpacity()->PeekSet());
        EXPECT_EQ(c->GetSharedBuffers(), shared);
        EXPECT_EQ(shared->GetRefCount(), 3);
        int before = c->GetCreateNo();
        EXPECT_NE(c->NewCreateNo(), before);
        // An empty name is stored as no name, so GetName answers null and not an empty string.
        c->SetName("");
        EXPECT_EQ(c->GetName(), nullptr);
    }
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_EQ(shared->Release(), 0);
}

TEST(OvkZBSBase, HandingTheSameSetTwiceKeepsIt)
{
    OvkZTccbAppendix* shared = new OvkZTccbAppendix();
    OvkZBSBase o;
    ASSERT_EQ(o.SetSharedBuffers(shared), 0);
    // Release answers 0 here although one reference remains, so its result must not be taken for
    // the remaining count.
    ASSERT_EQ(shared->Release(), 0);  // the object holds the only reference
    EXPECT_EQ(shared->GetRefCount(), 1);
    // Releasing the old set before taking the new one would end the set's life here, as both are
    // the same object with a count of 1.
    EXPECT_EQ(o.SetSharedBuffers(shared), 0);
    EXPECT_EQ(o.GetSharedBuffers(), shared);
    EXPECT_EQ(shared->GetRefCount(), 1);
    // This gives up the only reference, so the shared pointer must not be used after it.
    EXPECT_EQ(o.SetSharedBuffers(nullptr), 0);
}

TEST(OvkZBSBase, BaseOperationsPassAlong)
{
    using namespace ovkzbs_base_test;
    Stack s(2);
    OvkZRectList list(OvkZRect(0, 0, 10, 10));
    int32_t hits[2] = {-7, -7};
    int n = 0;
    // Plain base objects claim no hit and cover nothing, so the count stays 0 and the rectangle
    // list passes through both calls unchanged.
    EXPECT_EQ(s.At(1)->HitTest(hits, &n, &list, 0, nullptr, nullptr), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(s.At(0)->SubtractCovered(&list, nullptr), 0);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(s.At(0)->ReleaseCache(), 1);
    EXPECT_EQ(s.At(0)->Optimize(s.At(1), 0, nullptr), 0);
    // Starts with other values to show that GetRect really writes the empty rectangle.
    OvkZRect r(1, 1, 1, 1);
    s.At(0)->GetRect(&r, nullptr);
    EXPECT_EQ(r, OvkZRect());
}

TEST(OvkZBSRenderingResultElement, HoldsUpToSixtyFourEntries)
{
    using namespace ovkzbs_base_test;
    OvkZList list;
    OvkZZoomTransform t;
    ASSERT_EQ(t.SetScaleW(0.25, 3.0, 4.0), 0);
    OvkZBSOpacity opacity;
    // A made-up address works because the element just stores and returns the pointer. Reading
    // through it or freeing it with the element would break this test.
    OvkZTccb* picture = reinterpret_cast<OvkZTccb*>(0x40);
    ASSERT_TRUE(OvkZBSRenderingResultElement::Append(&list, OvkZRect(0, 0, 8, 8), t, picture, 2, 1, &opacity));
    ASSERT_EQ(list.GetCount(), 1);
    OvkZBSRenderingResultElement* e = static_cast<OvkZBSRenderingResultElement*>(list.GetHead());
    EXPECT_EQ(e->GetCount(), 1);
    EXPECT_DOUBLE_EQ(e->GetTransform(0).scale, 0.25);
    EXPECT_EQ(e->GetPicture(0), picture);
    EXPECT_EQ(e->GetRenderMode(0), 2);
    EXPECT_EQ(e->GetKind(0), 1);
    EXPECT_EQ(e->GetOpacity(0), &opacity);
    // Slots beyond the count can be read as well and have to hold the identity until an entry
    // fills them.
    for (int i = 1; i < 64; ++i)
        EXPECT_TRUE(IsIdentity(e->GetTransform(i))) << i;
    // Append has already filled slot 0, so 63 more entries reach the limit of 64. The next one is
    // refused and leaves the count alone.
    for (int i = 1; i < 64; ++i)
        EXPECT_TRUE(e->AddEntry(t, nullptr, 1, 28, nullptr)) << i;
    EXPECT_EQ(e->GetCount(), 64);
    EXPECT_FALSE(e->AddEntry(t, nullptr, 1, 28, nullptr));
    EXPECT_EQ(e->GetCount(), 64);
    list.DeleteAll();
}

TEST(OvkZBSRenderingResultElement, AppendLinksAtTheEndOfTheList)
{
    OvkZList list;
    const OvkZZoomTransform t;
    // The rectangle and the render mode both depend on i, so elements in the wrong order would be
    // noticed.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(OvkZBSRenderingResultElement::Append(&list, OvkZRect(i, 0, i + 1, 1), t, nullptr, i, 28, nullptr));
    ASSERT_EQ(list.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        OvkZBSRenderingResultElement* e = static_cast<OvkZBSRenderingResultElement*>(list.GetAt(i));
        EXPECT_EQ(e->GetRect(), OvkZRect(i, 0, i + 1, 1));
        EXPECT_EQ(e->GetRenderMode(0), i);
        EXPECT_EQ(e->GetCount(), 1);
    }
    // Without a list there is nowhere to link the element, and Append reports this by answering
    // false.
    EXPECT_FALSE(OvkZBSRenderingResultElement::Append(nullptr, OvkZRect(), t, nullptr, 0, 0, nullptr));
    list.DeleteAll();
}
