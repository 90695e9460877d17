// The strip hands the selected picture to the browse frame's property panel
// while the strip is the current pane (5), and leaves the panel alone
// otherwise.
#include "BrowseFrameFixture.h"

#include "CDlgBCTProperty.h"
#include "CDlgVLBThumb.h"
#include "OvkNThread.h"

namespace {

class StripPropertyTest : public BrowseFrameTest { };

TEST_F(StripPropertyTest, SelectionReachesThePropertyPanelOnlyWhileTheStripIsCurrent)
{
    const std::string a = folder->File("a.jpg"), b = folder->File("b.jpg");
    WriteJpeg(a);
    WriteJpeg(b);
    PaneParent host(420, 260);
    CDlgVLBThumb strip;
    strip.SetPaneHost(&host);
    ASSERT_TRUE(strip.CreatePanel(&host));
    CBCT_ThumbnailWnd* grid = strip.GetGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return grid->GetFileCount() >= 2; }));
    // An item still waiting for its thumbnail has nothing to hand over.
    ASSERT_TRUE(corvane_test::PumpUntil([&] { return grid->GetFinishedThumbnails() >= 2; }, 10000));
    CDlgBCTProperty* dialog = frame->GetPropertyView()->GetDialog();
    ASSERT_NE(dialog->GetSafeHwnd(), nullptr);
    TestApp().SetVLBSelectCheck(0);
    struct Case {
        int current, item;
        bool reaches;
    };
    const Case kCases[] = {{0, 1, false}, {5, 1, true}, {5, 0, true}, {1, 0, false}};
    for (const Case& c : kCases) {
        TestApp().SetBCTCurrentView(c.current);
        dialog->InitPropertyData(0);
        dialog->GetBCTFileData()->SetPath("");
        CBCT_FileData record;
        grid->GetBCTFileData(&record, c.item);
        grid->SelectIndex(c.item, 1);
        strip.SendMessage(OvkNGetNotifyMessage(), 6, 0);
        Pump();
        const CString shown = dialog->GetBCTFileData()->GetPath();
        EXPECT_EQ(shown.CompareNoCase(record.GetPath()) == 0, c.reaches)
            << "pane " << c.current << " item " << c.item << ": " << std::string(shown);
    }
    TestApp().SetBCTCurrentView(0);
}

}  // namespace
