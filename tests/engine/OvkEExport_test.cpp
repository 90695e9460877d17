/*
 * Calls the exported creation functions directly and checks the state of the objects they hand
 * back. Text objects are built from a list of lines, a shared style and an opacity, then examined
 * through their document, limits, picture buffer and opacity tables. The picture view is checked
 * field by field, including the order of some members in memory. The caller owns what it receives:
 * texts are held in a unique_ptr, and the view goes back through its own delete function.
 */
#include "OvkEExport.h"

#include "EngineTestSupport.h"
#include "OvkXTccbPicView.h"
#include "OvkYStyledText.h"
#include "OvkYStyledTextCache.h"
#include "OvkZBSStyledText.h"
#include "OvkZLookUpTable.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
namespace ovke_export_test {

// One style for both text tests, so that they differ in their lines and in the opacity passed.
OvkZTextStyle Style()
{
    OvkZTextStyle s;
    s.SetFaceName("DejaVu Sans");
    s.SetSize(30);
    return s;
}

}  // namespace ovke_export_test
}  // namespace

TEST(OvkEExport, CreateBSTextMakesATransparentTextOfTheLines)
{
    using namespace ovke_export_test;
    OvkZStringList lines;
    lines.AddTail("First line");
    lines.AddTail("Second");
    std::unique_ptr<OvkZBSStyledText> text(Tal_OvkE_CreateBSText(lines, Style(), 255));
    ASSERT_TRUE(text);
    EXPECT_TRUE(OvkYIsStyledTextMetafileCache());
    EXPECT_EQ(text->GetKind(), OvkZBSStyledText::kKind);
    EXPECT_TRUE(text->IsVisible());
    EXPECT_TRUE(text->IsTransparent());
    EXPECT_TRUE(text->IsUpdating());
    EXPECT_EQ(text->GetRenderMode(), 2);
    // Holds both limits in turn: the second call overwrites the pair, so the check after it reads
    // the tracking limit and not the size limit.
    OvkZIntPair limit;
    ASSERT_EQ(text->GetSizeLimit(&limit), kOvkOk);
    EXPECT_EQ(limit.first, 1000);
    EXPECT_EQ(limit.second, 1000);
    ASSERT_EQ(text->GetTrackingSizeLimit(&limit), kOvkOk);
    EXPECT_EQ(limit.first, 1000);
    ASSERT_NE(text->GetPictureTccb(), nullptr);
    EXPECT_EQ(text->GetPictureTccb()->GetSection(), OvkEGetDefaultSection());
    OvkZStyledTextDocument* doc = text->GetDocument();
    ASSERT_EQ(doc->GetLineCount(), 2);
    // The cast gives null for a run of another class, so this proves which class the runs are made
    // of, not merely that a run exists.
    EXPECT_NE(dynamic_cast<OvkYStyledText*>(doc->GetLine(0)->GetRun(0)), nullptr);
    const OvkZRect extent = text->GetSourceRect();
    // Lower bounds only, because the exact extent depends on the font the host supplies. At size
    // 30, a height above 40 needs more than a single line's size.
    EXPECT_GT(extent.Width(), 60);
    EXPECT_GT(extent.Height(), 40);
    // Opaque: no blend tables.
    EXPECT_EQ(text->GetOpacity()->PeekSet(), nullptr);
}

TEST(OvkEExport, CreateBSTextWithAlphaKeepsOpacityTables)
{
    using namespace ovke_export_test;
    OvkZStringList lines;
    lines.AddTail("Half");
    std::unique_ptr<OvkZBSStyledText> text(Tal_OvkE_CreateBSText(lines, Style(), 128));
    ASSERT_TRUE(text);
    // The set exists only for a text that is not opaque; at 255 the same call gives null. It is
    // tested before its mode is read.
    OvkZLookUpTableSet* set = text->GetOpacity()->PeekSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetMode(), static_cast<uint32_t>(OvkZBSOpacity::kModeOpacity));
    EXPECT_EQ(text->GetOpacity()->GetOpacity(), 128);
}

TEST(OvkEExport, NewPictureViewStartsWithTheDisplayDefaults)
{
    OvkXTccbPicView* view = Tal_New_OvkXTccbPicView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->displaySetting, 50);
    EXPECT_EQ(view->displayMode, 2);
    // Arrays are walked in full, so one element left uninitialised is enough to fail.
    for (int32_t value : view->displayExtra)
        EXPECT_EQ(value, 0);
    EXPECT_EQ(view->displayCount, 256);
    EXPECT_EQ(view->displayLater, 0);
    for (intptr_t value : view->displayTrailing)
        EXPECT_EQ(value, 0);
    EXPECT_EQ(view->layerDisplay, nullptr);
    EXPECT_EQ(view->movedCallback, nullptr);
    EXPECT_EQ(view->movedData, nullptr);
    EXPECT_EQ(view->window, nullptr);
    // The key latch is the record's last member, after the display fields.
    EXPECT_GT(reinterpret_cast<const char*>(&view->keys), reinterpret_cast<const char*>(&view->displayTrailing[3]));
    // Comparing member addresses pins the order of the record's fields; moving a member past
    // another fails here even when every value is right.
    EXPECT_GT(reinterpret_cast<const char*>(&view->layerDisplay), reinterpret_cast<const char*>(&view->displayLater));
    // The latch works: a key that is not down reads as up.
    EXPECT_EQ(view->keys.GetKeyState(VK_F24) & 0x8000, 0);
    // The view is released by the function paired with its creator, and the null call after it
    // must be harmless.
    Tal_Delete_OvkXTccbPicView(view);
    Tal_Delete_OvkXTccbPicView(nullptr);
}
