/*
 * Checks how a text style becomes a GDI font record and how the cache measures a styled text by
 * rendering it into a metafile. The render count is the probe: a request with the same text,
 * style, vertical flag and scale as the last one must not raise it, a changed one must. Whether
 * sizes are taken as given or times ten is a switch outside the cache object, so the measuring
 * tests set it first.
 */
#include "OvkYStyledTextCache.h"

#include <gtest/gtest.h>

namespace {
namespace ovky_styled_text_cache_test {

OvkZTextStyle Style(const char* face, int size, bool bold = false)
{
    OvkZTextStyle s;
    s.SetFaceName(face);
    s.SetSize(size);
    s.SetBold(bold ? 1 : 0);
    s.SetValue1(200);
    s.SetValue2(10);
    s.SetValue3(20);
    return s;
}

}  // namespace ovky_styled_text_cache_test
}  // namespace

TEST(OvkYStyledTextCache, FontRecordFollowsTheStyle)
{
    using namespace ovky_styled_text_cache_test;
    OvkZTextStyle s = Style("DejaVu Sans", 3, true);
    s.SetItalic(1);
    LOGFONTA lf;
    OvkYStyledTextCache::MakeLogFont(s, &lf, false);
    EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans");
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(lf.lfWidth, 0);
    EXPECT_EQ(lf.lfEscapement, 0);
    OvkYStyledTextCache::MakeLogFont(s, &lf, true);
    EXPECT_STREQ(lf.lfFaceName, "@DejaVu Sans");
    // Ten times the size until the engine has fixed a text; then as given.
    if (!OvkYIsStyledTextSizeAsGiven()) {
        // Size 3 gives 3 * 10 = 30 until the switch is set. Nothing here sets it back, so this
        // branch runs only when no earlier code in the process has set it, and the order of the
        // tests matters to it.
        EXPECT_EQ(lf.lfHeight, 30);
        OvkYSetStyledTextSizeAsGiven();
    }
    OvkYStyledTextCache::MakeLogFont(s, &lf, true);
    EXPECT_EQ(lf.lfHeight, 3);
}

TEST(OvkYStyledTextCache, SizesComeFromTheMetafileAndAreCached)
{
    using namespace ovky_styled_text_cache_test;
    OvkYSetStyledTextSizeAsGiven();
    OvkZTextStyle s = Style("DejaVu Sans", 40);
    OvkYStyledTextCache cache;
    SIZE size = cache.GetSize("Photo", s, false, 1.0);
    SIZE extent = cache.GetExtent("Photo", s, false, 1.0);
    EXPECT_EQ(cache.GetRenderCount(), 1);  // same inputs: rendered once
    ASSERT_NE(cache.GetMetafile(), nullptr);

    // The text box in that font, as the drawing measures it.
    LOGFONTA lf;
    OvkYStyledTextCache::MakeLogFont(s, &lf, false);
    HFONT font = CreateFontIndirectA(&lf);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE box;
    GetTextExtentPoint32A(dc, "Photo", 5, &box);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    // The font has to leave the context before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    EXPECT_EQ(extent.cx, box.cx);
    EXPECT_EQ(extent.cy, box.cy);
    EXPECT_EQ(size.cx, box.cx);
    // GetExtent answers the whole box, GetSize the part down to the baseline: the height less the
    // descent.
    EXPECT_EQ(size.cy, box.cy - tm.tmDescent);

    SIZE half = cache.GetExtent("Photo", s, false, 0.5);
    EXPECT_EQ(cache.GetRenderCount(), 2);
    EXPECT_EQ(half.cx, box.cx / 2);  // truncated
    EXPECT_EQ(half.cy, box.cy / 2);

    SIZE vertical = cache.GetExtent("Photo", s, true, 1.0);
    EXPECT_EQ(cache.GetRenderCount(), 3);
    EXPECT_GT(vertical.cy, vertical.cx);  // turned a quarter

    // Any changed input renders again; the same inputs do not.
    cache.GetSize("Photo", s, true, 1.0);
    // GetSize after GetExtent with the same inputs shares the one rendering.
    EXPECT_EQ(cache.GetRenderCount(), 3);
    OvkZTextStyle bold = s;
    bold.SetBold(1);
    cache.GetSize("Photo", bold, true, 1.0);
    EXPECT_EQ(cache.GetRenderCount(), 4);
    cache.GetSize("Photos", bold, true, 1.0);
    EXPECT_EQ(cache.GetRenderCount(), 5);

    cache.Clear();
    EXPECT_EQ(cache.GetMetafile(), nullptr);
    cache.GetSize("Photos", bold, true, 1.0);
    EXPECT_EQ(cache.GetRenderCount(), 6);
}

TEST(OvkYStyledTextCache, EmptyTextIsCachedToo)
{
    using namespace ovky_styled_text_cache_test;
    OvkYSetStyledTextSizeAsGiven();
    OvkZTextStyle s = Style("DejaVu Sans", 20);
    OvkYStyledTextCache cache;
    SIZE e = cache.GetExtent("", s, false, 1.0);
    EXPECT_EQ(e.cx, 0);
    EXPECT_GT(e.cy, 0);  // the height of an "a"
    cache.GetExtent(nullptr, s, false, 1.0);
    // Null counts as the empty text. Its width of 0 must not be taken as a sign that nothing is
    // cached.
    EXPECT_EQ(cache.GetRenderCount(), 1);
}
