// The strip hands the selected picture to the browse frame's property panel
// while the strip is the current pane (5), and leaves the panel alone
// otherwise.
#include "BrowseFrameFixture.h"

#include "CDlgBCTProperty.h"
#include "CDlgVLBThumb.h"
#include "OvkNFileData.h"
#include "OvkNThread.h"

namespace {
namespace cdlg_vlb_thumb_property_test {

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

}  // namespace cdlg_vlb_thumb_property_test
}  // namespace

namespace {
namespace cdlg_vlb_thumb_property_test {

// Each item's path, size and last-write time, in the grid's order.
std::vector<std::string> Items(CBCT_ThumbnailWnd* grid)
{
    std::vector<std::string> out;
    grid->LockList();
    for (int i = 0; i < grid->GetFileCount(); ++i)
        if (OvkNFileData* item = grid->GetFileData(i))
            out.push_back(std::string(item->m_strPath) + " " + std::to_string(item->m_nFileSize) + " " +
                          std::to_string(item->m_timeModified));
    grid->UnlockList();
    return out;
}

class StripListingTest : public BrowseFrameTest { };

// The strip made over the folder the display pane's grid has just listed
// takes that grid's entries: the same items, no second reading of the
// folder, and a list of its own that the display grid's next listing does
// not touch. A folder changed since, or one the display grid does not
// show, is read by the strip itself.
TEST_F(StripListingTest, StripTakesTheDisplayGridsListingOnlyWhileItHolds)
{
    const struct Case {
        const char* name;
        bool changeAfter;  // a picture written after the display grid listed the folder
        bool otherShown;   // the display grid shows another folder
        bool taken;
    } kCases[] = {
        {"unchanged", false, false, true},
        {"changed after the listing", true, false, false},
        {"another folder shown", false, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        corvane_test::TempFolder pictures, other;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            WriteJpeg(pictures.File(name));
        ASSERT_TRUE(::CreateDirectoryA(pictures.File("inner").c_str(), nullptr));
        WriteJpeg(other.File("x.jpg"));
        TestApp().m_strLastDir = pictures.Path().c_str();
        CBCT_ThumbnailWnd* display = frame->GetDisplayGrid();
        ASSERT_NE(display, nullptr);
        display->SetFolderInfo(pictures.Path().c_str(), 0);
        const std::vector<std::string> listed = Items(display);
        ASSERT_EQ(display->GetFolderCount().images, 3);
        if (c.otherShown)
            display->SetFolderInfo(other.Path().c_str(), 0);
        if (c.changeAfter) {
            // Past the file system's time step, so that the folder's time
            // tells the change.
            FILETIME t0;
            ::GetSystemTimeAsFileTime(&t0);
            ASSERT_TRUE(corvane_test::PumpUntil([&] {
                FILETIME t;
                ::GetSystemTimeAsFileTime(&t);
                return CompareFileTime(&t, &t0) > 0 &&
                       (ULARGE_INTEGER{{t.dwLowDateTime, t.dwHighDateTime}}.QuadPart -
                        ULARGE_INTEGER{{t0.dwLowDateTime, t0.dwHighDateTime}}.QuadPart) > 500000;
            }));
            WriteJpeg(pictures.File("d.jpg"));
        }
        const int displayReads = display->GetFolderReads();
        PaneParent host(420, 260);
        {
            CDlgVLBThumb strip;
            strip.SetPaneHost(&host);
            ASSERT_TRUE(strip.CreatePanel(&host));
            CBCT_ThumbnailWnd* grid = strip.GetGrid();
            ASSERT_NE(grid, nullptr);
            EXPECT_EQ(display->GetFolderReads(), displayReads);
            EXPECT_EQ(grid->GetFolderReads(), c.taken ? 0 : 1);
            EXPECT_EQ(grid->GetFolderCount().folders, 1);
            EXPECT_EQ(grid->GetFolderCount().images, c.changeAfter ? 4 : 3);
            if (!c.changeAfter) {
                EXPECT_EQ(Items(grid), listed);
            }
            // The strip's list is its own: the display grid listing another
            // folder leaves it as it was.
            const std::vector<std::string> before = Items(grid);
            display->SetFolderInfo(other.Path().c_str(), 0);
            EXPECT_EQ(display->GetFolderCount().images, 1);
            EXPECT_EQ(Items(grid), before);
            // Its thumbnails come as from a listing of its own.
            EXPECT_TRUE(corvane_test::PumpUntil(
                [&] { return grid->GetFinishedThumbnails() >= grid->GetFolderCount().images; }, 10000));
        }
        // The display grid lets go of the folder before it is deleted.
        display->SetFolderInfo(CString(), 0);
        Pump();
    }
}

}  // namespace cdlg_vlb_thumb_property_test
}  // namespace
