#include "OvkZBSBitmap.h"

#include "OvkZImageFileIO.h"
#include "OvkZKeyTable.h"
#include "OvkZLayer.h"
#include "OvkZRectList.h"
#include "OvkZTccb.h"

#include "../buffer/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdint.h>
#include <vector>

namespace {
namespace ovkzbs_bitmap_test {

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
    OvkZBSBitmap* Insert(OvkZBSBitmap* b)
    {
        EXPECT_EQ(layer.InsertObject(b, OvkZLayer::kLast, nullptr, nullptr, false, nullptr), kOvkOk);
        return b;
    }

    OvkZLayer layer;
};

}  // namespace ovkzbs_bitmap_test
using ovkzbs_bitmap_test::BitmapTest;
}  // namespace

// A transparent bitmap over an opaque one, both placed and partly outside
// the area: the rendering equals the hand blend inside their overlap, the
// lower picture alone beside it and nothing outside both.
TEST_F(BitmapTest, TransparentOverOpaqueEqualsHandBlend)
{
    using namespace ovkzbs_bitmap_test;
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
    using namespace ovkzbs_bitmap_test;
    Insert(new OvkZBSBitmap(MakeFilled(OvkZRect(0, 0, 4, 4), Px(1, 1, 1, 255))));
    OvkZBSBitmap* upper = Insert(new OvkZBSBitmap(MakeFilled(OvkZRect(0, 0, 4, 4), Px(2, 2, 2, 128))));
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
    using namespace ovkzbs_bitmap_test;
    OvkZTccb* shared = MakeFilled(OvkZRect(0, 0, 2, 2), Px(3, 3, 3, 255));
    Insert(new OvkZBSBitmap(shared));
    OvkZBSBitmap* top = nullptr;
    for (int i = 1; i < 65; ++i) {
        OvkZTccb* p = MakeFilled(OvkZRect(0, 0, 2, 2), Px(uint8_t(i), 0, 0, 100));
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
    using namespace ovkzbs_bitmap_test;
    OvkZBSBitmap* lower = Insert(new OvkZBSBitmap(MakeFilled(OvkZRect(0, 0, 10, 10), Px(0, 0, 0, 255))));
    OvkZBSBitmap* upper = Insert(new OvkZBSBitmap(MakeFilled(OvkZRect(0, 0, 4, 4), Px(0, 0, 0, 255))));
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
    using namespace ovkzbs_bitmap_test;
    Insert(new OvkZBSBitmap(MakeFilled(OvkZRect(0, 0, 10, 10), Px(0, 0, 0, 255))));
    OvkZTccb* p = MakeFilled(OvkZRect(0, 0, 4, 4), Px(0, 0, 0, 255));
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

// Rectangles larger than a point are judged by the alpha classes of the
// tiles they touch: all transparent, all opaque, or mixed. The picture is
// placed at 2:1, so the rectangles are mapped back before the tiles are
// looked up.
TEST_F(BitmapTest, HitTestsOverRectanglesClassifyTiles)
{
    using namespace ovkzbs_bitmap_test;
    Insert(new OvkZBSBitmap(MakeFilled(OvkZRect(0, 0, 300, 300), Px(0, 0, 0, 255))));
    OvkZTccb* p = Make(4);
    const int32_t tile = p->GetTileWidth();
    ASSERT_GT(tile, 2);
    for (int y = 0; y < p->GetTileHeight(); ++y)
        for (int x = 0; x < 3 * tile; ++x)
            SetPx(p, x, y, Px(5, 5, 5, x < tile ? 0 : x < 2 * tile ? 255 : uint8_t(x)));
    OvkZBSBitmap* upper = Insert(new OvkZBSBitmap(p));
    upper->SetTransparent(true);
    ASSERT_EQ(upper->SetScale(2.0), kOvkOk);
    const int32_t t2 = 2 * tile;
    struct Case {
        std::vector<OvkZRect> rects;
        std::vector<int32_t> want;
    };
    const Case kCases[] = {
        {{OvkZRect(2, 2, 10, 10)}, {0}},                                   // a transparent tile only
        {{OvkZRect(t2 + 4, 2, t2 + 12, 10)}, {1}},                         // an opaque tile hides the lower
        {{OvkZRect(2, 2, t2 + 12, 10)}, {1, 0}},                           // both kinds: mixed
        {{OvkZRect(2 * t2 + 4, 2, 2 * t2 + 12, 10)}, {1, 0}},              // a mixed tile
        {{OvkZRect(2, 2, 6, 6), OvkZRect(t2 + 2, 2, t2 + 6, 6)}, {1, 0}},  // rectangles that differ
    };
    for (const Case& c : kCases) {
        OvkZRectList list;
        for (const OvkZRect& r : c.rects)
            list.AddTail(r);
        int32_t indices[4] = {-7, -7, -7, -7};
        int count = 0;
        ASSERT_EQ(upper->HitTest(indices, &count, &list, 1, nullptr, nullptr), kOvkOk);
        EXPECT_EQ(std::vector<int32_t>(indices, indices + count), c.want) << c.rects[0].left << " " << c.rects.size();
    }
    // Classes follow changes of the pixels: the transparent tile made opaque.
    for (int y = 0; y < p->GetTileHeight(); ++y)
        for (int x = 0; x < tile; ++x)
            SetPx(p, x, y, Px(5, 5, 5, 255));
    OvkZRectList list(OvkZRect(2, 2, 10, 10));
    int32_t indices[4] = {-7, -7, -7, -7};
    int count = 0;
    ASSERT_EQ(upper->HitTest(indices, &count, &list, 1, nullptr, nullptr), kOvkOk);
    EXPECT_EQ(std::vector<int32_t>(indices, indices + count), std::vector<int32_t>{1});
}

TEST_F(BitmapTest, SecondBufferAndFlags)
{
    using namespace ovkzbs_bitmap_test;
    OvkZBSBitmap* b = Insert(new OvkZBSBitmap(MakeFilled(OvkZRect(0, 0, 6, 5), Px(0, 0, 0, 255))));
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
    using namespace ovkzbs_bitmap_test;
    OvkZBSBitmap none(nullptr);
    EXPECT_EQ(none.SetElementOperation(nullptr, 0), kOvkFailed);
    EXPECT_EQ(none.GetTccb(), nullptr);
    OvkZBSBitmap* b = Insert(new OvkZBSBitmap(MakeFilled(OvkZRect(0, 0, 2, 2), Px(0, 0, 0, 255))));
    EXPECT_EQ(b->SetElementOperation(nullptr, 0), kOvkOk);
}

// At 2:1 inside an update bracket the picture is drawn from a cache whose
// filled region is the visible part widened to 128-pixel squares; the
// composed pixels equal those drawn without the cache. At 1:1 no cache is
// made.
TEST_F(BitmapTest, DrawingCacheAlignsTo128)
{
    using namespace ovkzbs_bitmap_test;
    OvkZTccb* pixels = Make(4);
    for (int y = 0; y < 50; ++y)
        for (int x = -10; x < 100; ++x)
            SetPx(pixels, x, y, Px(uint8_t(x * 2), uint8_t(y * 5), uint8_t(x ^ y), 255));
    OvkZBSBitmap* b = Insert(new OvkZBSBitmap(pixels));
    const OvkZRect area(-5, 0, 130, 40);
    OvkZTccb* plain = Make(4);
    ASSERT_EQ(b->SetScale(2.0), kOvkOk);
    ASSERT_EQ(b->SetPosition(OvkZPointW(-20, 0)), kOvkOk);  // the origin stays at 0
    ASSERT_EQ(OvkZLayer::RenderToTccb(plain, area, &layer, nullptr, false, 0), kOvkOk);
    EXPECT_EQ(b->GetCacheTccb(), nullptr);  // outside an update bracket

    b->BeginUpdate();
    OvkZTccb* viaCache = Make(4);
    ASSERT_EQ(OvkZLayer::RenderToTccb(viaCache, area, &layer, nullptr, false, 0), kOvkOk);
    ASSERT_NE(b->GetCacheTccb(), nullptr);
    OvkZRectList& region = const_cast<OvkZRectList&>(b->GetCacheRegion());
    ASSERT_EQ(region.GetCount(), 1);
    EXPECT_EQ(region.GetAt(0), OvkZRect(-128, 0, 256, 128));
    EXPECT_EQ(b->GetCacheTransform().scale, 2.0);
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            ASSERT_EQ(GetPx(viaCache, x, y), GetPx(plain, x, y)) << x << "," << y;
    for (int y = 0; y < 40; ++y)
        for (int x = -5; x < 130; ++x)
            ASSERT_EQ(GetPx(viaCache, x, y), x < 200 ? GetPx(pixels, (x >= 0 ? x : x - 1) / 2, y / 2) : 0u);

    // The dispose request drops the cache; other buffers are refused.
    OvkZTccb* cache = b->GetCacheTccb();
    EXPECT_EQ(b->DisposeRequestFunc(plain), 1);
    EXPECT_FALSE(cache->GetCallback()(cache->GetCallbackData(), cache));
    EXPECT_EQ(b->GetCacheTccb(), nullptr);
    EXPECT_TRUE(b->GetCacheRegion().IsEmpty());

    ASSERT_EQ(b->SetScale(1.0), kOvkOk);
    ASSERT_EQ(OvkZLayer::RenderToTccb(viaCache, area, &layer, nullptr, false, 0), kOvkOk);
    EXPECT_EQ(b->GetCacheTccb(), nullptr);
    EXPECT_EQ(b->EndUpdate(), 1);
}

// A render bracket keeps the cache in use: Update refuses to drop it until
// EndRender, which drops it outside an update bracket.
TEST_F(BitmapTest, CacheInUseSurvivesUpdateUntilEndRender)
{
    using namespace ovkzbs_bitmap_test;
    OvkZTccb* pixels = MakeFilled(OvkZRect(0, 0, 40, 30), Px(1, 2, 3, 255));
    OvkZBSBitmap* b = Insert(new OvkZBSBitmap(pixels));
    ASSERT_EQ(b->SetScale(1.5), kOvkOk);
    b->BeginUpdate();
    OvkZList results;
    ASSERT_EQ(b->BeginRender(0), kOvkOk);
    ASSERT_EQ(b->Render(&results, OvkZRect(0, 0, 60, 45), nullptr, 1), kOvkOk);
    ASSERT_NE(b->GetCacheTccb(), nullptr);
    EXPECT_EQ(b->Update(), 1);
    EXPECT_NE(b->GetCacheTccb(), nullptr);
    std::unique_ptr<OvkZBSBase> copy(b->Clone());
    auto* copied = static_cast<OvkZBSBitmap*>(copy.get());
    EXPECT_NE(copied->GetCacheTccb(), b->GetCacheTccb());
    EXPECT_EQ(copied->GetCacheTccb()->GetCallbackData(), copied);
    results.DeleteAll();
    ASSERT_EQ(b->EndRender(), kOvkOk);
    EXPECT_NE(b->GetCacheTccb(), nullptr);  // still inside the update bracket
    EXPECT_EQ(b->EndUpdate(), 0);
    EXPECT_EQ(b->GetCacheTccb(), nullptr);
}

TEST_F(BitmapTest, PositionAndScaleFollowTheSourceCorner)
{
    using namespace ovkzbs_bitmap_test;
    OvkZBSBitmap* b = Insert(new OvkZBSBitmap(MakeFilled(OvkZRect(5, 6, 25, 16), Px(1, 1, 1, 255))));
    EXPECT_EQ(b->GetPosition().x, 5.0);
    EXPECT_EQ(b->GetPosition().y, 6.0);
    ASSERT_EQ(b->SetPosition(OvkZPointW(100, 50)), kOvkOk);
    EXPECT_EQ(b->GetPosition().x, 100.0);
    EXPECT_EQ(b->GetPosition().y, 50.0);
    ASSERT_EQ(b->SetScale(3.0), kOvkOk);
    EXPECT_DOUBLE_EQ(b->GetPosition().x, 100.0);
    EXPECT_DOUBLE_EQ(b->GetPosition().y, 50.0);
    OvkZRect r;
    b->GetRect(&r, nullptr);
    EXPECT_EQ(r, OvkZRect(100, 50, 160, 80));
    for (double bad : {0.0, -1.0}) {
        EXPECT_EQ(b->SetScale(bad), kOvkErrBadArgument);
        EXPECT_EQ(b->GetScale(), 3.0);
    }
}

TEST_F(BitmapTest, LayerInfoMarksJpegDataForEncodingAgain)
{
    using namespace ovkzbs_bitmap_test;
    OvkZBSBitmap b(MakeFilled(OvkZRect(0, 0, 4, 4), Px(1, 1, 1, 255)));
    auto info = [](int32_t quality) {
        auto* i = new OvkZImageFileIOLayerInfo();
        EXPECT_EQ(i->SetExtraData(OvkZImageFileIOLayerInfo::kQualitySlot, &quality, 4), kOvkOk);
        return std::unique_ptr<OvkZImageFileIOLayerInfo>(i);
    };
    EXPECT_EQ(b.SetLayerInfo(OvkZBSBase::kJpegStorage, info(90).get()), kOvkOk);
    EXPECT_TRUE(b.NeedsReencode());  // not stored as JPEG before
    EXPECT_EQ(b.SetLayerInfo(1, nullptr), kOvkOk);
    EXPECT_FALSE(b.NeedsReencode());
    // Once marked, the data stays marked until it is stored otherwise.
    EXPECT_EQ(b.SetLayerInfo(OvkZBSBase::kJpegStorage, info(90).get()), kOvkOk);
    EXPECT_EQ(b.SetLayerInfo(OvkZBSBase::kJpegStorage, info(95).get()), kOvkOk);
    EXPECT_TRUE(b.NeedsReencode());
}

TEST_F(BitmapTest, BlockCountAndSharingOfEqualPictures)
{
    using namespace ovkzbs_bitmap_test;
    OvkZTccb* one = MakeFilled(OvkZRect(0, 0, 40, 30), Px(9, 8, 7, 255));
    OvkZTccb* two = MakeFilled(OvkZRect(0, 0, 40, 30), Px(9, 8, 7, 255));
    OvkZBSBitmap* a = Insert(new OvkZBSBitmap(one));
    OvkZBSBitmap* b = Insert(new OvkZBSBitmap(two));
    EXPECT_EQ(a->GetBlockCount(), one->CountTiles());
    EXPECT_GT(a->GetBlockCount(), 0);
    EXPECT_NE(a->GetTccb(0), b->GetTccb(0));
    OvkZTccbElementSaveTable table;
    EXPECT_EQ(b->Optimize(a, 0, &table), kOvkOk);
    EXPECT_EQ(a->GetTccb(0), b->GetTccb(0));
    // A picture that differs is kept.
    OvkZBSBitmap* c = Insert(new OvkZBSBitmap(MakeFilled(OvkZRect(0, 0, 40, 30), Px(9, 8, 6, 255))));
    OvkZTccb* own = c->GetTccb(0);
    EXPECT_EQ(c->Optimize(a, 0, &table), kOvkOk);
    EXPECT_EQ(c->GetTccb(0), own);
}

// A buffer about to be changed is made private to the object first (its
// copies keep theirs), and the drawing cache of the old pixels goes.
TEST_F(BitmapTest, BufferForModifyIsPrivateAndDropsTheCache)
{
    using namespace ovkzbs_bitmap_test;
    OvkZTccb* pixels = MakeFilled(OvkZRect(0, 0, 40, 30), Px(10, 20, 30, 255));
    OvkZBSBitmap* b = Insert(new OvkZBSBitmap(pixels));
    std::unique_ptr<OvkZBSBase> copy(b->Clone());
    auto* other = static_cast<OvkZBSBitmap*>(copy.get());
    ASSERT_EQ(other->GetTccb(0), pixels);  // shared element

    ASSERT_EQ(b->SetScale(2.0), kOvkOk);
    b->BeginUpdate();
    OvkZTccb* target = Make(4);
    ASSERT_EQ(OvkZLayer::RenderToTccb(target, OvkZRect(0, 0, 80, 60), &layer, nullptr, false, 0), kOvkOk);
    ASSERT_NE(b->GetCacheTccb(), nullptr);

    OvkZTccb* mine = b->GetTccbForModify();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(b->GetCacheTccb(), nullptr);
    EXPECT_NE(mine, pixels);
    EXPECT_EQ(b->GetTccb(0), mine);
    SetPx(mine, 1, 1, Px(99, 99, 99, 255));
    EXPECT_EQ(GetPx(other->GetTccb(0), 1, 1), Px(10, 20, 30, 255));
    // The only holder changes its own buffer.
    EXPECT_EQ(b->GetTccbForModify(), mine);
    EXPECT_EQ(b->ResetModified(0), kOvkOk);
    EXPECT_EQ(b->OptimizeBuffers(0), kOvkOk);
    EXPECT_EQ(GetPx(b->GetTccb(0), 1, 1), Px(99, 99, 99, 255));
    EXPECT_EQ(b->EndUpdate(), 1);
}
