/*
 * Draws small stacks of objects into pixel buffers and compares the outcome with pixels worked out
 * by hand. The layer hands the area to its top object; a transparent one first lets the object
 * below produce result elements and then adds its own picture to them, so the order of insertion
 * decides what is blended over what. A render runs inside a begin/end bracket on the objects, and
 * the tests check that it is closed again. The last test leaves layers aside and copies between
 * two buffers directly, through a shift and an enlargement.
 */
#include "OvkZBSBase.h"

#include "OvkFZoom.h"
#include "OvkZLayer.h"
#include "OvkZRectList.h"
#include "OvkZTccb.h"

#include "../buffer/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <stdint.h>

namespace {
namespace ovkzbs_render_test {

using raster_test::GetPx;
using raster_test::Px;
using raster_test::SetPx;

// A drawing object showing a buffer at the identity placement, composed as
// the bitmap object composes: over the results of the objects below when
// transparent, as a result element of its own otherwise.
class PictureObject : public OvkZBSBase {
public:
    explicit PictureObject(OvkZTccb* picture) : m_picture(picture) { }
    int32_t GetKind() const override { return 1; }
    // Recurses down the stack while objects are transparent and stops at the first opaque one, or
    // at the bottom object, which starts a fresh element. On the way back up each transparent
    // object adds its picture as a further entry, so entries run from bottom to top.
    OvkZResult Render(OvkZList* results, const OvkZRect& area, const OvkZAreaScale* view, int32_t renderMode) override
    {
        // Resolved for this object alone: the recursion below passes the unresolved renderMode on,
        // so that each object below can still pick its own mode.
        int32_t mode = renderMode == kOwnRenderMode ? GetRenderMode() : renderMode;
        OvkZBSBase* below = GetPrevObject();
        if (IsTransparent() && below != nullptr) {
            // A separate list keeps this picture off elements that results already held before the
            // call; only what the object below has just produced gets the new entry.
            OvkZList local;
            OvkZResult r = below->Render(&local, area, view, renderMode);
            // The list is drained even when the object below failed: its elements still move to
            // results, in the same order, but without an entry for this picture.
            while (OvkZListElement* e = local.RemoveHead()) {
                if (r == kOvkOk)
                    static_cast<OvkZBSRenderingResultElement*>(e)->AddEntry(OvkZZoomTransform(), m_picture, mode,
                                                                            GetKind(), GetOpacity());
                results->AddTail(e);
            }
            return r;
        }
        return OvkZBSRenderingResultElement::Append(results, area, OvkZZoomTransform(), m_picture, mode, GetKind(),
                                                    nullptr)
                   ? kOvkOk
                   : kOvkErrNoMemory;
    }

private:
    OvkZTccb* m_picture;  // not owned
};

// Lays component s with alpha sa over d in integer arithmetic, rounding down. With s = 250, sa =
// 30 and d = 20 this is (7500 + 4500) / 255 = 47. sa must lie in 0..255, or the weight of d turns
// negative.
uint8_t Over(int s, int sa, int d)
{
    return uint8_t((s * sa + d * (255 - sa)) / 255);
}

class RenderTest : public raster_test::SectionFixture { };

}  // namespace ovkzbs_render_test
using ovkzbs_render_test::RenderTest;
}  // namespace

// An opaque picture under a transparent one: the result equals the upper
// picture laid over the lower one by its alpha, computed here by hand.
TEST_F(RenderTest, TransparentOverOpaqueEqualsHandBlend)
{
    using namespace ovkzbs_render_test;
    // The size keeps every computed component within a byte: at the last pixel (8, 4) the alpha is
    // 8 * 30 + 4 = 244, while a tenth column would give 270 and wrap.
    const OvkZRect area(0, 0, 9, 5);
    OvkZTccb* lower = Make(4);
    OvkZTccb* upper = Make(4);
    OvkZTccb* target = Make(4, Px(1, 2, 3, 0));
    for (int y = 0; y < area.bottom; ++y) {
        for (int x = 0; x < area.right; ++x) {
            SetPx(lower, x, y, Px(uint8_t(x * 20), uint8_t(y * 40), 200, 255));
            SetPx(upper, x, y, Px(250, uint8_t(x * 9), 10, uint8_t(x * 30 + y)));
        }
    }
    OvkZLayer layer;
    PictureObject* a = new PictureObject(lower);
    PictureObject* b = new PictureObject(upper);
    b->SetTransparent(true);
    // The lower picture has to go in first: b finds the object to blend over through
    // GetPrevObject, which is a only in this order.
    ASSERT_EQ(layer.InsertObject(a, OvkZLayer::kLast, nullptr, nullptr, false, nullptr), kOvkOk);
    ASSERT_EQ(layer.InsertObject(b, OvkZLayer::kLast, nullptr, nullptr, false, nullptr), kOvkOk);
    ASSERT_EQ(OvkZLayer::RenderToTccb(target, area, &layer, nullptr, false, 0), kOvkOk);
    EXPECT_FALSE(a->IsRendering());
    EXPECT_FALSE(b->IsRendering());
    for (int y = 0; y < area.bottom; ++y) {
        for (int x = 0; x < area.right; ++x) {
            const int sa = x * 30 + y;
            // At (2, 1) the alpha is 61, so the first component is (250 * 61 + 40 * 194) / 255 =
            // 90. The match is exact, so the renderer has to round down just as Over does.
            const uint32_t want = Px(Over(250, sa, x * 20), Over(x * 9, sa, y * 40), Over(10, sa, 200), 255);
            ASSERT_EQ(GetPx(target, x, y), want) << x << "," << y;
        }
    }
}

// An opaque object alone is copied and made opaque whatever its alpha; the
// pixels outside the area stay as they were.
TEST_F(RenderTest, OpaqueObjectIsCopiedWithFullAlpha)
{
    using namespace ovkzbs_render_test;
    OvkZTccb* picture = Make(4, Px(10, 20, 30, 7));
    OvkZTccb* target = Make(4, Px(1, 2, 3, 4));
    OvkZLayer layer;
    ASSERT_EQ(layer.InsertObject(new PictureObject(picture), OvkZLayer::kLast, nullptr, nullptr, false, nullptr),
              kOvkOk);
    // Right and bottom are exclusive: (4, 2) is the last pixel drawn, (5, 2) lies just right of
    // the area and (2, 0) just above it.
    ASSERT_EQ(OvkZLayer::RenderToTccb(target, OvkZRect(2, 1, 5, 3), &layer, nullptr, false, 0), kOvkOk);
    EXPECT_EQ(GetPx(target, 2, 1), Px(10, 20, 30, 255));
    EXPECT_EQ(GetPx(target, 4, 2), Px(10, 20, 30, 255));
    EXPECT_EQ(GetPx(target, 5, 2), Px(1, 2, 3, 4));
    EXPECT_EQ(GetPx(target, 2, 0), Px(1, 2, 3, 4));
}

// A transparent object whose opacity has tables blends through them: at
// opacity 0 nothing of it shows.
TEST_F(RenderTest, OpacityTablesSteerTheBlend)
{
    using namespace ovkzbs_render_test;
    OvkZTccb* lower = Make(4, Px(100, 100, 100, 255));
    // Fully opaque pixels, so without the opacity value the upper picture would replace the lower
    // one completely.
    OvkZTccb* upper = Make(4, Px(200, 0, 50, 255));
    OvkZTccb* target = Make(4);
    OvkZLayer layer;
    PictureObject* b = new PictureObject(upper);
    b->SetTransparent(true);
    b->SetOpacityValue(0);
    ASSERT_EQ(layer.InsertObject(new PictureObject(lower), OvkZLayer::kLast, nullptr, nullptr, false, nullptr), kOvkOk);
    ASSERT_EQ(layer.InsertObject(b, OvkZLayer::kLast, nullptr, nullptr, false, nullptr), kOvkOk);
    ASSERT_EQ(OvkZLayer::RenderToTccb(target, OvkZRect(0, 0, 4, 4), &layer, nullptr, false, 0), kOvkOk);
    EXPECT_EQ(GetPx(target, 3, 3), Px(100, 100, 100, 255));
}

// An empty layer is a valid thing to render and draws nothing, whereas a null layer is an argument
// error.
TEST_F(RenderTest, EmptyLayersAndRegions)
{
    using namespace ovkzbs_render_test;
    OvkZTccb* target = Make(4, Px(9, 9, 9, 9));
    OvkZLayer layer;
    // No objects: one element without picture, nothing drawn.
    ASSERT_EQ(OvkZLayer::RenderToTccb(target, OvkZRect(0, 0, 3, 3), &layer, nullptr, true, 0), kOvkOk);
    EXPECT_EQ(GetPx(target, 1, 1), Px(9, 9, 9, 9));
    EXPECT_EQ(OvkZLayer::RenderToTccb(target, OvkZRect(0, 0, 3, 3), nullptr, nullptr, true, 0), kOvkErrBadArgument);

    OvkZRectList rects;
    rects.AddTail(OvkZRect(0, 0, 2, 2));
    rects.AddTail(OvkZRect(5, 5, 9, 9));
    OvkZList results;
    // Yields one element per rectangle in list order, even without objects, so index 1 belongs to
    // the second rectangle.
    ASSERT_EQ(layer.RenderRegions(&results, &rects, nullptr, 0), kOvkOk);
    ASSERT_EQ(results.GetCount(), 2);
    auto* second = static_cast<OvkZBSRenderingResultElement*>(results.GetAt(1));
    EXPECT_EQ(second->GetRect(), OvkZRect(5, 5, 9, 9));
    EXPECT_EQ(second->GetPicture(0), nullptr);
    // The same list is filled again below, where a count of 2 is expected once more.
    results.DeleteAll();

    // With objects every rectangle goes through the top object.
    OvkZTccb* picture = Make(4);
    ASSERT_EQ(layer.InsertObject(new PictureObject(picture), OvkZLayer::kLast, nullptr, nullptr, false, nullptr),
              kOvkOk);
    ASSERT_EQ(layer.RenderRegions(&results, &rects, nullptr, 1000), kOvkOk);
    ASSERT_EQ(results.GetCount(), 2);
    EXPECT_EQ(static_cast<OvkZBSRenderingResultElement*>(results.GetAt(0))->GetPicture(0), picture);
    results.DeleteAll();
}

// A render already running keeps its bracket and is answered -1.
TEST_F(RenderTest, RunningRenderIsNotEnded)
{
    using namespace ovkzbs_render_test;
    OvkZTccb* target = Make(4);
    OvkZTccb* picture = Make(4);
    OvkZLayer layer;
    PictureObject* a = new PictureObject(picture);
    ASSERT_EQ(layer.InsertObject(a, OvkZLayer::kLast, nullptr, nullptr, false, nullptr), kOvkOk);
    // Opened by hand, so that the layer's own attempt to start a render on this object fails.
    ASSERT_EQ(a->BeginRender(0), kOvkOk);
    EXPECT_EQ(OvkZLayer::RenderToTccb(target, OvkZRect(0, 0, 2, 2), &layer, nullptr, false, 0), kOvkFailed);
    EXPECT_TRUE(a->IsRendering());
    // Closes the bracket opened above; the refused render left that to whoever began it.
    ASSERT_EQ(a->EndRender(), kOvkOk);
}

// Three paths of the buffer copy: an empty area, a pure shift, and an enlargement. Alpha is
// carried over as it is, unlike in the layer render above, which makes the result opaque.
TEST_F(RenderTest, ZoomTccbCopyPaths)
{
    using namespace ovkzbs_render_test;
    OvkZTccb* source = Make(4, Px(1, 2, 3, 4));
    OvkZTccb* target = Make(4, Px(0, 0, 0, 0));
    // Left equals right, so the area is empty: the call succeeds without writing a pixel.
    EXPECT_EQ(OvkFZoom::ZoomTccb(source, target, OvkZRect(3, 3, 3, 9), nullptr, 0, 2, nullptr), kOvkOk);
    EXPECT_EQ(GetPx(target, 3, 3), Px(0, 0, 0, 0));
    OvkZZoomTransform shift;
    // Scale 1 with an offset of 2 in x: source pixel (0, 0) lands on target pixel (2, 0).
    ASSERT_EQ(shift.SetScaleW(1.0, 2.0, 0.0), kOvkOk);
    SetPx(source, 0, 0, Px(50, 60, 70, 80));
    ASSERT_EQ(OvkFZoom::ZoomTccb(source, target, OvkZRect(0, 0, 4, 4), &shift, 0, 3, nullptr), kOvkOk);
    EXPECT_EQ(GetPx(target, 2, 0), Px(50, 60, 70, 80));
    // Nearest-pixel enlargement through quality 1.
    OvkZZoomTransform twice;
    ASSERT_EQ(twice.SetScaleW(2.0, 0.0, 0.0), kOvkOk);
    ASSERT_EQ(OvkFZoom::ZoomTccb(source, target, OvkZRect(0, 0, 4, 4), &twice, 0, 1, nullptr), kOvkOk);
    EXPECT_EQ(GetPx(target, 1, 1), Px(50, 60, 70, 80));
    // At scale 2 source pixel (0, 0) fills target pixels 0 and 1 in both directions; (2, 1)
    // already comes from source pixel (1, 0), which has the background colour.
    EXPECT_EQ(GetPx(target, 2, 1), Px(1, 2, 3, 4));
}
