#include "OvkZBSBitmap.h"

#include "OvkZLayer.h"
#include "OvkZRectList.h"
#include "OvkZTccb.h"

#include "../buffer/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdint.h>
#include <vector>

namespace {

using raster_test::GetPx;
using raster_test::Px;
using raster_test::SetPx;

uint8_t Over(int s, int sa, int d)
{
    return uint8_t((s * sa + d * (255 - sa)) / 255);
}

std::vector<OvkZRect> Rects(OvkZRectList& list)
{
    std::vector<OvkZRect> v;
    for (int i = 0; i < list.GetCount(); ++i)
        v.push_back(list.GetAt(i));
    return v;
}

class BitmapTest : public raster_test::SectionFixture {
protected:
    // A buffer whose pixels all hold the value over the rectangle.
    OvkZTccb* Picture(const OvkZRect& r, uint32_t value)
    {
        OvkZTccb* b = Make(4);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                SetPx(b, x, y, value);
        return b;
    }

    OvkZBSBitmap* Insert(OvkZBSBitmap* b)
    {
        EXPECT_EQ(layer.InsertObject(b, OvkZLayer::kLast, nullptr, nullptr, false, nullptr), kOvkOk);
        return b;
    }

    OvkZLayer layer;
};

}  // namespace

// A transparent bitmap over an opaque one, both placed and partly outside
// the area: the rendering equals the hand blend inside their overlap, the
// lower picture alone beside it and nothing outside both.
TEST_F(BitmapTest, TransparentOverOpaqueEqualsHandBlend)
{
    OvkZTccb* lowerPixels = Make(4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x)
            SetPx(lowerPixels, x, y, Px(uint8_t(x * 30), uint8_t(y * 40), 90, 255));
    OvkZTccb* upperPixels = Make(4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            SetPx(upperPixels, x, y, Px(240, uint8_t(x * 50), 5, uint8_t(40 * x + 30 * y)));
    OvkZBSBitmap* lower = Insert(new OvkZBSBitmap(lowerPixels));
    OvkZBSBitmap* upper = Insert(new OvkZBSBitmap(upperPixels));
    upper->SetTransparent(true);
    ASSERT_EQ(upper->SetPosition(OvkZPointW(5, 3)), kOvkOk);
    ASSERT_EQ(lower->SetPosition(OvkZPointW(1, 0)), kOvkOk);
    OvkZTccb* target = Make(4, Px(7, 7, 7, 7));
    ASSERT_EQ(OvkZLayer::RenderToTccb(target, OvkZRect(0, 0, 12, 9), &layer, nullptr, false, 0), kOvkOk);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool inLower = x >= 1 && x < 8 && y < 6;
            const bool inUpper = x >= 5 && x < 9 && y >= 3 && y < 7;
            uint32_t want = Px(7, 7, 7, 7);
            const int lx = x - 1, ux = x - 5, uy = y - 3;
            const int sa = 40 * ux + 30 * uy;
            if (inLower && inUpper)
                want = Px(Over(240, sa, lx * 30), Over(ux * 50, sa, y * 40), Over(5, sa, 90), 255);
            else if (inLower)
                want = Px(uint8_t(lx * 30), uint8_t(y * 40), 90, 255);
            else if (inUpper)
                want = Px(240, uint8_t(ux * 50), 5, uint8_t(sa));  // over an empty result: copied
            ASSERT_EQ(GetPx(target, x, y), want) << x << "," << y;
        }
    }
}

// Rendering a transparent bitmap over another puts both into one element.
TEST_F(BitmapTest, TransparentObjectsShareResultElements)
{
    Insert(new OvkZBSBitmap(Picture(OvkZRect(0, 0, 4, 4), Px(1, 1, 1, 255))));
    OvkZBSBitmap* upper = Insert(new OvkZBSBitmap(Picture(OvkZRect(0, 0, 4, 4), Px(2, 2, 2, 128))));
    upper->SetTransparent(true);
    OvkZList results;
    ASSERT_EQ(upper->Render(&results, OvkZRect(0, 0, 4, 4), nullptr, 1000), kOvkOk);
    ASSERT_EQ(results.GetCount(), 1);
    auto* e = static_cast<OvkZBSRenderingResultElement*>(results.GetHead());
    EXPECT_EQ(e->GetCount(), 2);
    EXPECT_EQ(e->GetOpacity(0), nullptr);
    EXPECT_EQ(e->GetOpacity(1), upper->GetOpacity());
    results.DeleteAll();
}

// A 65th transparent object composed into a full element is not added.
TEST_F(BitmapTest, FullElementTakesNoMoreEntries)
{
    OvkZTccb* shared = Picture(OvkZRect(0, 0, 2, 2), Px(3, 3, 3, 255));
    Insert(new OvkZBSBitmap(shared));
    OvkZBSBitmap* top = nullptr;
    for (int i = 1; i < 65; ++i) {
        OvkZTccb* p = Picture(OvkZRect(0, 0, 2, 2), Px(uint8_t(i), 0, 0, 100));
        top = Insert(new OvkZBSBitmap(p));
        top->SetTransparent(true);
    }
    OvkZList results;
    ASSERT_EQ(top->Render(&results, OvkZRect(0, 0, 2, 2), nullptr, 1000), kOvkOk);
    ASSERT_EQ(results.GetCount(), 1);
    auto* e = static_cast<OvkZBSRenderingResultElement*>(results.GetHead());
    EXPECT_EQ(e->GetCount(), 64);
    EXPECT_EQ(e->GetPicture(63), static_cast<OvkZBSBitmap*>(layer.GetObjectAt(63))->GetTccb());
    results.DeleteAll();
}

TEST_F(BitmapTest, CoveredRegions)
{
    OvkZBSBitmap* lower = Insert(new OvkZBSBitmap(Picture(OvkZRect(0, 0, 10, 10), Px(0, 0, 0, 255))));
    OvkZBSBitmap* upper = Insert(new OvkZBSBitmap(Picture(OvkZRect(0, 0, 4, 4), Px(0, 0, 0, 255))));
    ASSERT_EQ(upper->SetPosition(OvkZPointW(2, 2)), kOvkOk);
    OvkZAreaScale twice;
    twice.scale = 2.0;
    // The opaque upper object covers (4, 4)-(12, 12) in a view at twice the size.
    OvkZRectList list(OvkZRect(0, 0, 16, 16));
    ASSERT_EQ(lower->SubtractCovered(&list, &twice), kOvkOk);
    // The lower object covers everything of the list.
    EXPECT_TRUE(list.IsEmpty());
    OvkZRectList list2(OvkZRect(0, 0, 16, 16));
    ASSERT_EQ(upper->SubtractCovered(&list2, &twice), kOvkOk);
    int area = 0;
    for (const OvkZRect& r : Rects(list2)) {
        area += r.Width() * r.Height();
        EXPECT_TRUE(r.right <= 4 || r.left >= 12 || r.bottom <= 4 || r.top >= 12);
    }
    EXPECT_EQ(area, 16 * 16 - 8 * 8);
    // A transparent object covers nothing.
    upper->SetTransparent(true);
    OvkZRectList list3(OvkZRect(0, 0, 16, 16));
    ASSERT_EQ(upper->SubtractCovered(&list3, &twice), kOvkOk);
    EXPECT_EQ(list3.GetCount(), 1);
}

TEST_F(BitmapTest, HitTests)
{
    Insert(new OvkZBSBitmap(Picture(OvkZRect(0, 0, 10, 10), Px(0, 0, 0, 255))));
    OvkZTccb* p = Picture(OvkZRect(0, 0, 4, 4), Px(0, 0, 0, 255));
    SetPx(p, 1, 1, Px(0, 0, 0, 0));
    SetPx(p, 2, 1, Px(0, 0, 0, 99));
    OvkZBSBitmap* upper = Insert(new OvkZBSBitmap(p));
    upper->SetTransparent(true);
    struct Case {
        OvkZRect rect;
        int alphaTest;
        std::vector<int32_t> want;
    };
    const Case kCases[] = {
        {OvkZRect(1, 1, 2, 2), 1, {0}},     // alpha 0: the lower object only
        {OvkZRect(2, 1, 3, 2), 1, {1, 0}},  // alpha 99: mixed, both
        {OvkZRect(0, 0, 1, 1), 1, {1}},     // alpha 255: the upper hides the lower
        {OvkZRect(1, 1, 2, 2), 0, {1}},     // no alpha test: opaque
        {OvkZRect(6, 6, 8, 8), 1, {0}},     // outside the upper object
        {OvkZRect(20, 20, 30, 30), 1, {}},  // outside both
    };
    for (const Case& c : kCases) {
        OvkZRectList list(c.rect);
        int32_t indices[4] = {-7, -7, -7, -7};
        int count = 0;
        ASSERT_EQ(upper->HitTest(indices, &count, &list, c.alphaTest, nullptr, nullptr), kOvkOk);
        EXPECT_EQ(std::vector<int32_t>(indices, indices + count), c.want)
            << c.rect.left << "," << c.rect.top << " alpha test " << c.alphaTest;
    }
    // A margin widens the object.
    OvkZRectList list(OvkZRect(5, 1, 6, 2));
    int32_t indices[4] = {};
    int count = 0;
    const OvkZRect margin(0, 0, 2, 0);
    ASSERT_EQ(upper->HitTest(indices, &count, &list, 0, nullptr, &margin), kOvkOk);
    ASSERT_GE(count, 1);
    EXPECT_EQ(indices[0], 1);
}

TEST_F(BitmapTest, SecondBufferAndFlags)
{
    OvkZBSBitmap* b = Insert(new OvkZBSBitmap(Picture(OvkZRect(0, 0, 6, 5), Px(0, 0, 0, 255))));
    EXPECT_FALSE(b->HasSecond());
    b->SetSecondActive(true);
    // An empty second buffer leaves the first's rectangle.
    EXPECT_EQ(b->GetSourceRect(), OvkZRect(0, 0, 6, 5));
    EXPECT_EQ(b->GetOpacity(), OvkZBlendHolder::GetDefault());
    EXPECT_TRUE(b->IsTransparent());  // the second buffer's flag
    SetPx(b->GetTccb(1), 8, 8, Px(1, 1, 1, 1));
    EXPECT_TRUE(b->HasSecond());
    EXPECT_EQ(b->GetSourceRect().right, 9);
    b->SetVisible(false);
    EXPECT_EQ(b->GetSourceRect(), OvkZRect(0, 0, 6, 5));
    b->SetSecondActive(false);
    EXPECT_TRUE(b->IsVisible());
    EXPECT_FALSE(b->IsTransparent());
    EXPECT_EQ(b->GetKind(), 1);
    EXPECT_TRUE(b->CanDispose());

    // Clones share the elements.
    std::unique_ptr<OvkZBSBase> c(b->Clone());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(static_cast<OvkZBSBitmap*>(c.get())->GetTccb(0), b->GetTccb(0));
    EXPECT_EQ(c->GetCreateNo(), b->GetCreateNo());
}

TEST_F(BitmapTest, ElementOperationAnswersItsResult)
{
    OvkZBSBitmap none(nullptr);
    EXPECT_EQ(none.SetElementOperation(nullptr, 0), kOvkFailed);
    EXPECT_EQ(none.GetTccb(), nullptr);
    OvkZBSBitmap* b = Insert(new OvkZBSBitmap(Picture(OvkZRect(0, 0, 2, 2), Px(0, 0, 0, 255))));
    EXPECT_EQ(b->SetElementOperation(nullptr, 0), kOvkOk);
}
