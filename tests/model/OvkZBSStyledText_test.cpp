#include "OvkZBSStyledText.h"

#include "OvkYStyledText.h"
#include "OvkYStyledTextCache.h"
#include "OvkZBSBitmap.h"
#include "OvkZLayer.h"
#include "OvkZRectList.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

#include "../buffer/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <vector>

namespace {
namespace ovkzbs_styled_text_test {

using raster_test::GetPx;
using raster_test::Px;
using raster_test::SetPx;

// Counts the drawings of the document into a buffer.
class CountingText : public OvkZBSStyledText {
public:
    using OvkZBSStyledText::OvkZBSStyledText;
    OvkZResult RenderText(OvkZTccb* target, const OvkZRect& cacheRect, const OvkZZoomTransform& toCache) override
    {
        ++draws;
        return OvkZBSStyledText::RenderText(target, cacheRect, toCache);
    }
    int draws = 0;
};

class StyledTextObjectTest : public raster_test::SectionFixture {
protected:
    void SetUp() override
    {
        raster_test::SectionFixture::SetUp();
        OvkYSetStyledTextSizeAsGiven();
    }

    // A text object over a new cache buffer showing text in a 40-point face.
    CountingText* MakeText(const char* text, int size = 40)
    {
        auto* t = new CountingText(Make(4));
        OvkYStyledText::InstallFactories(t->GetDocument());
        OvkZTextStyle style;
        style.SetFaceName("DejaVu Sans");
        style.SetSize(size);
        t->GetDocument()->SetCaret(OvkZStyledTextPos(0, 0, 1), &style);
        t->GetDocument()->InsertText(text);
        return t;
    }

    template <class T> T* Insert(T* object)
    {
        EXPECT_EQ(layer.InsertObject(object, OvkZLayer::kLast, nullptr, nullptr, false, nullptr), kOvkOk);
        return object;
    }

    // Renders the layer's top object for the area inside a render bracket
    // and answers the cache-to-view scale of the first entry of the text.
    double RenderScale(OvkZBSBase* top, const OvkZRect& area, const OvkZAreaScale* view, int32_t mode)
    {
        OvkZList results;
        EXPECT_EQ(top->BeginRender(0), kOvkOk);
        EXPECT_EQ(top->Render(&results, area, view, mode), kOvkOk);
        double k = -1;
        for (OvkZListElement* e = results.GetHead(); e != nullptr && k < 0; e = e->GetNext()) {
            auto* r = static_cast<OvkZBSRenderingResultElement*>(e);
            for (int i = 0; i < r->GetCount(); ++i) {
                if (r->GetKind(i) == OvkZBSStyledText::kKind)
                    k = r->GetTransform(i).scale;
            }
        }
        EXPECT_EQ(top->EndRender(), kOvkOk);
        results.DeleteAll();
        return k;
    }

    OvkZLayer layer;
};

}  // namespace ovkzbs_styled_text_test
using ovkzbs_styled_text_test::StyledTextObjectTest;
}  // namespace

TEST_F(StyledTextObjectTest, SourceRectIsTheMeasuredDocumentAndNothingIsStored)
{
    ovkzbs_styled_text_test::CountingText* text = Insert(MakeText("Photo"));
    const OvkZRect source = text->GetSourceRect();
    EXPECT_EQ(source.left, 0);
    EXPECT_EQ(source.top, 0);
    EXPECT_GT(source.Width(), 40);
    EXPECT_GT(source.Height(), 20);
    ASSERT_EQ(text->SetPosition(OvkZPointW(10, 20)), kOvkOk);
    OvkZRect placed;
    text->GetRect(&placed, nullptr);
    EXPECT_EQ(placed, source.Offset(OvkZPoint(10, 20)));
    EXPECT_EQ(text->GetKind(), 28);
    EXPECT_TRUE(text->IsUpdating());
    // Text objects stay out of layer documents: neither call touches a stream.
    EXPECT_EQ(text->WriteTo(nullptr, -1, nullptr, nullptr, nullptr, true), kOvkOk);
    EXPECT_EQ(text->ReadFrom(nullptr, nullptr, nullptr, false), kOvkOk);
}

// k follows the factor unless the text at that factor passes the size
// limit: then the cache is reduced to the limit.
TEST_F(StyledTextObjectTest, CacheScaleFollowsFactorAndSizeLimit)
{
    ovkzbs_styled_text_test::CountingText* text = Insert(MakeText("Photo"));
    const OvkZRect source = text->GetSourceRect();
    struct Case {
        double factor;
        int limit;
        double viewScale;
    };
    const Case cases[] = {{1.0, 1000, 1.0}, {2.0, 30000, 1.0}, {1.0, 1000, 1600.0 / source.Width()}, {1.0, 128, 1.0}};
    for (const Case& c : cases) {
        ASSERT_EQ(text->SetFactor(c.factor), kOvkOk);
        ASSERT_EQ(text->SetSizeLimit(c.limit, c.limit), kOvkOk);
        OvkZAreaScale view;
        view.scale = c.viewScale;
        OvkZRect rect;
        text->GetRect(&rect, &view);
        const double w = rect.Width() * c.factor / c.limit;
        const double h = rect.Height() * c.factor / c.limit;
        double expected = 1.0 / c.factor;
        if (w > 1.0 || h > 1.0)
            expected = w > h ? w : h;
        EXPECT_DOUBLE_EQ(RenderScale(text, rect, &view, 2), expected)
            << c.factor << " " << c.limit << " " << c.viewScale;
        // The cache is drawn at the view scale divided by k.
        EXPECT_NEAR(text->GetCacheTransform().scale, c.viewScale / expected, 1e-9);
    }
}

TEST_F(StyledTextObjectTest, SecondRenderAtTheSameTransformReusesTheCache)
{
    ovkzbs_styled_text_test::CountingText* text = Insert(MakeText("Photo"));
    OvkZRect rect;
    text->GetRect(&rect, nullptr);
    EXPECT_DOUBLE_EQ(RenderScale(text, rect, nullptr, 2), 1.0);
    EXPECT_EQ(text->draws, 1);
    EXPECT_DOUBLE_EQ(RenderScale(text, rect, nullptr, 2), 1.0);
    EXPECT_EQ(text->draws, 1);
    // The region is the rectangle widened to 128-pixel squares.
    OvkZRectList& region = const_cast<OvkZRectList&>(text->GetCacheRegion());
    ASSERT_EQ(region.GetCount(), 1);
    EXPECT_EQ(region.GetAt(0), OvkZRect(0, 0, 128 * ((rect.right + 127) / 128), 128 * ((rect.bottom + 127) / 128)));
    // Another scale draws again into a new cache.
    OvkZAreaScale view;
    view.scale = 0.5;
    OvkZRect half;
    text->GetRect(&half, &view);
    EXPECT_DOUBLE_EQ(RenderScale(text, half, &view, 2), 1.0);
    EXPECT_EQ(text->draws, 2);
}

// The dispose request drops the drawn text, not while a render uses it, and
// refuses buffers that are not the cache.
TEST_F(StyledTextObjectTest, DisposeRequestDropsTheCacheUnlessInUse)
{
    ovkzbs_styled_text_test::CountingText* text = Insert(MakeText("Photo"));
    OvkZTccb* other = Make(4);
    OvkZRect rect;
    text->GetRect(&rect, nullptr);
    ASSERT_EQ(text->BeginRender(0), kOvkOk);
    OvkZList results;
    ASSERT_EQ(text->Render(&results, rect, nullptr, 2), kOvkOk);
    OvkZTccb* cache = text->GetPictureTccb();
    EXPECT_EQ(cache->GetCallbackData(), text);
    EXPECT_EQ(text->DisposeRequestFunc(cache), 1);  // in use
    ASSERT_EQ(text->EndRender(), kOvkOk);
    results.DeleteAll();
    EXPECT_EQ(text->DisposeRequestFunc(other), 1);
    EXPECT_FALSE(text->GetCacheRegion().IsEmpty());
    EXPECT_FALSE(cache->GetCallback()(cache->GetCallbackData(), cache));  // stops the round
    EXPECT_TRUE(text->GetCacheRegion().IsEmpty());
    ASSERT_NE(text->GetPictureTccb(), nullptr);
    EXPECT_TRUE(text->GetPictureTccb()->GetRect().IsEmpty());
    EXPECT_EQ(text->DisposeRequestFunc(text->GetPictureTccb()), 1);  // already empty
    // Outside an update bracket the cache goes with the render.
    EXPECT_EQ(text->EndUpdate(), 1);
    EXPECT_DOUBLE_EQ(RenderScale(text, rect, nullptr, 2), 1.0);
    EXPECT_TRUE(text->GetCacheRegion().IsEmpty());
}

TEST_F(StyledTextObjectTest, CopyHasItsOwnCacheAndDocument)
{
    using namespace ovkzbs_styled_text_test;
    CountingText* text = Insert(MakeText("Photo"));
    OvkZRect rect;
    text->GetRect(&rect, nullptr);
    RenderScale(text, rect, nullptr, 2);
    const int buffers = section->GetCount();
    OvkZBSBase* copy = text->Clone();
    ASSERT_NE(copy, nullptr);
    auto* copied = static_cast<OvkZBSStyledText*>(copy);
    EXPECT_EQ(section->GetCount(), buffers + 1);
    EXPECT_NE(copied->GetPictureTccb(), text->GetPictureTccb());
    EXPECT_EQ(copied->GetPictureTccb()->GetCallbackData(), copied);
    EXPECT_EQ(copied->GetSourceRect(), text->GetSourceRect());
    EXPECT_EQ(copied->GetCacheRegion().GetCount(), 1);
    EXPECT_EQ(GetPx(copied->GetPictureTccb(), 5, 20), GetPx(text->GetPictureTccb(), 5, 20));
    delete copy;
    EXPECT_EQ(section->GetCount(), buffers);
}

// A transparent text over an opaque picture: glyph pixels show the text,
// the gaps between them the picture.
TEST_F(StyledTextObjectTest, TransparentTextOverPictureComposes)
{
    using namespace ovkzbs_styled_text_test;
    OvkZTccb* pixels = Make(4);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x)
            SetPx(pixels, x, y, Px(uint8_t(x), uint8_t(y * 3), 200, 255));
    Insert(new OvkZBSBitmap(pixels));
    CountingText* text = Insert(MakeText("I I"));
    text->SetTransparent(true);
    text->SetRenderMode(2);
    ASSERT_EQ(text->SetPosition(OvkZPointW(3, 4)), kOvkOk);
    OvkZTccb* target = Make(4, Px(9, 9, 9, 9));
    const OvkZRect area(0, 0, 200, 80);
    ASSERT_EQ(OvkZLayer::RenderToTccb(target, area, &layer, nullptr, false, 0), kOvkOk);
    OvkZTccb* cache = text->GetPictureTccb();
    int ink = 0;
    int gaps = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 200; ++x) {
            uint32_t glyph = 0;
            if (x >= 3 && y >= 4)
                glyph = GetPx(cache, x - 3, y - 4);
            const uint32_t got = GetPx(target, x, y);
            if ((glyph >> 24) == 255) {
                ++ink;
                EXPECT_EQ(got, glyph) << x << "," << y;
            } else {
                ++gaps;
                EXPECT_EQ(got, Px(uint8_t(x), uint8_t(y * 3), 200, 255)) << x << "," << y;
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
    EXPECT_GT(ink, 50);
    EXPECT_GT(gaps, 50);
}

// A 1x1 hit between two letters of a transparent text reaches the picture
// below without reporting the text; on a glyph both are reported. Both the
// drawn cache and a text not drawn yet are asked.
TEST_F(StyledTextObjectTest, HitTestBetweenLettersPassesBelow)
{
    using namespace ovkzbs_styled_text_test;
    OvkZTccb* pixels = Make(4);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x)
            SetPx(pixels, x, y, Px(1, 2, 3, 255));
    Insert(new OvkZBSBitmap(pixels));
    CountingText* text = Insert(MakeText("I    I"));
    text->SetTransparent(true);
    OvkZRect rect;
    text->GetRect(&rect, nullptr);

    // Find a gap and a glyph pixel on the middle row from a drawn copy.
    OvkZTccb* probe = Make(4);
    ASSERT_EQ(text->RenderText(probe, rect, OvkZZoomTransform()), kOvkOk);
    const int y = rect.Height() / 2;
    int gap = -1;
    int glyph = -1;
    for (int x = rect.Width() / 3; x < rect.Width() * 2 / 3 && gap < 0; ++x)
        if ((GetPx(probe, x, y) >> 24) == 0)
            gap = x;
    for (int x = 0; x < rect.Width() && glyph < 0; ++x)
        if ((GetPx(probe, x, y) >> 24) == 255)
            glyph = x;
    ASSERT_GE(gap, 0);
    ASSERT_GE(glyph, 0);

    for (int drawn = 0; drawn < 2; ++drawn) {
        if (drawn == 1)
            RenderScale(text, rect, nullptr, 2);
        const int draws = text->draws;
        struct Case {
            int x;
            std::vector<int32_t> expected;
        };
        const Case cases[] = {{gap, {0}}, {glyph, {1, 0}}};
        for (const Case& c : cases) {
            OvkZRectList list(OvkZRect(c.x, y, c.x + 1, y + 1));
            int32_t indices[4] = {-1, -1, -1, -1};
            int count = 0;
            ASSERT_EQ(text->HitTest(indices, &count, &list, 1, nullptr, nullptr), kOvkOk);
            EXPECT_EQ(std::vector<int32_t>(indices, indices + count), c.expected) << c.x << " drawn " << drawn;
        }
        // The drawn cache answers without drawing again.
        if (drawn == 1) {
            EXPECT_EQ(text->draws, draws);
        }
    }
    // Without the alpha test the text hides what it covers.
    OvkZRectList list(OvkZRect(gap, y, gap + 1, y + 1));
    int32_t indices[4] = {-1, -1, -1, -1};
    int count = 0;
    ASSERT_EQ(text->HitTest(indices, &count, &list, 0, nullptr, nullptr), kOvkOk);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(indices[0], 1);
}
