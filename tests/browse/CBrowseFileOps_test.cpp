// The browse frame's file commands on a real window: Rotate Right (the
// context menu's and the key's command) on a camera JPEG in both option
// modes turns the file, makes its thumbnail again standing as the file now
// stands, and keeps the selection.
#include "BrowseFrameFixture.h"

#include "CBCT_Calc.h"
#include "CommandRes.h"
#include "OvkNFileData.h"
#include "OvkZTccb.h"

#include <string>

namespace {
namespace cbrowse_file_ops_test {

class BrowseFileOpsTest : public BrowseFrameTest {
protected:
    void TearDown() override
    {
        TestApp().GetOptionData().m_nExifRotate = 0;
        BrowseFrameTest::TearDown();
    }
    // A 160 x 120 camera JPEG (Exif, orientation 1, a thumbnail), left half
    // red and right half blue.
    bool MakeCameraJpeg(const std::string& name)
    {
        return corvane_test::RunHostCommand(
                   "cd '" + corvane_test::UnixPath(folder->Path()) +
                   "' && convert -size 160x120 xc:blue -fill red -draw 'rectangle 0,0 79,119' -quality 92 '" + name +
                   "' && convert '" + name +
                   "' -resize 80x60 t.jpg && exiftool -q -overwrite_original -n "
                   "-Make=Cam -Model=Testcam -Orientation=1 '-ThumbnailImage<=t.jpg' '" +
                   name + "' && rm t.jpg") == 0;
    }
    // The item of the file's name in the grid, -1 when none.
    static int IndexOf(CBCT_ThumbnailWnd* grid, const char* name)
    {
        int found = -1;
        grid->LockList();
        for (int i = 0; i < grid->GetFileCount(); ++i)
            if (grid->GetFileData(i)->m_strPath.Find(name) >= 0)
                found = i;
        grid->UnlockList();
        return found;
    }
    // Width and height of the item's thumbnail; 0 x 0 without one.
    static CSize ThumbnailSize(CBCT_ThumbnailWnd* grid, int index)
    {
        CSize size(0, 0);
        grid->LockList();
        if (const OvkZTccb* t = grid->GetFileData(index)->m_pThumbnail)
            size = CSize(t->GetRect().Width(), t->GetRect().Height());
        grid->UnlockList();
        return size;
    }
    // Whether the thumbnail's top row is red (left half of the picture)
    // and its bottom row blue: the picture turned clockwise stands so.
    static bool RedAboveBlue(CBCT_ThumbnailWnd* grid, int index)
    {
        bool turned = false;
        grid->LockList();
        if (OvkZTccb* t = grid->GetFileData(index)->m_pThumbnail) {
            const OvkZRect r = t->GetRect();
            uint32_t top = 0, bottom = 0;
            const int x = r.left + r.Width() / 2;
            if (t->ReadRect(OvkZRect(x, r.top + 1, x + 1, r.top + 2), OvkZRect(0, 0, 1, 1), &top,
                            OvkZArraySize(1, 1)) == 0 &&
                t->ReadRect(OvkZRect(x, r.bottom - 2, x + 1, r.bottom - 1), OvkZRect(0, 0, 1, 1), &bottom,
                            OvkZArraySize(1, 1)) == 0)
                turned = ((top >> 16) & 255) > 200 && (top & 255) < 60 && ((bottom >> 16) & 255) < 60 &&
                         (bottom & 255) > 200;
        }
        grid->UnlockList();
        return turned;
    }
};

TEST_F(BrowseFileOpsTest, RotateRightShowsTheTurnedThumbnailAndKeepsTheSelection)
{
    if (!corvane_test::HostToolAvailable("convert") || !corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "ImageMagick or exiftool is missing";
    BrowseTestApp& app = TestApp();
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "the orientation tag" : "the picture data");
        app.GetOptionData().m_nExifRotate = mode;
        const std::string name = "turn" + std::to_string(mode) + ".jpg";
        ASSERT_TRUE(MakeCameraJpeg(name));
        Status(1, 0);
        app.SetBCTCurrentView(1);
        CBCT_ThumbnailWnd* grid = frame->GetDisplayGrid();
        CStringArray paths;
        paths.Add(folder->File(name).c_str());
        grid->AddFiles(&paths, 1);
        const int index = IndexOf(grid, name.c_str());
        ASSERT_GE(index, 0);
        ASSERT_TRUE(corvane_test::PumpUntil([&]() { return ThumbnailSize(grid, index).cx > 0; }, 20000));
        const CSize before = ThumbnailSize(grid, index);
        EXPECT_GT(before.cx, before.cy);
        grid->SetSelectedFiles(&paths, TRUE);
        ASSERT_TRUE(grid->IsItemSelected(index));
        const int finished = grid->GetFinishedThumbnails();

        frame->SendMessage(WM_COMMAND, ID_EDIT_ROTATE_RIGHT, 0);

        // Within a few seconds the thumbnail stands turned: taller than
        // wide, the picture's left half on top.
        EXPECT_TRUE(corvane_test::PumpUntil(
            [&]() {
                const CSize now = ThumbnailSize(grid, index);
                return grid->GetFinishedThumbnails() > finished && now.cx > 0 && now.cx < now.cy &&
                       RedAboveBlue(grid, index);
            },
            10000));
        EXPECT_EQ(IndexOf(grid, name.c_str()), index);
        EXPECT_TRUE(grid->IsItemSelected(index));
        CStringArray selected;
        grid->GetSelectedFiles(&selected);
        ASSERT_EQ(selected.GetSize(), 1);
        EXPECT_EQ(selected[0].CompareNoCase(folder->File(name).c_str()), 0);
        grid->DeleteFiles(nullptr, 0);
    }
}

}  // namespace cbrowse_file_ops_test
}  // namespace
