#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../base/EngineHost.h"
#include "AppTestApp.h"
#include "AppTestPictures.h"
#include "CAppDisplay1View.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBCT_View.h"
#include "CBrowseFrame.h"
#include "CBrowsePanes.h"
#include "CMainFrame.h"
#include "OvkNFileData.h"
#include "PictureReaders.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_app_windows_test {

// Records the routed key messages it receives.
class KeyTarget : public CWnd {
public:
    std::vector<std::pair<UINT, LPARAM>> keys;
    WPARAM lastKey = 0;

protected:
    afx_msg LRESULT OnKeyDownAt(WPARAM key, LPARAM point)
    {
        keys.push_back({WM_USER + 124, point});
        lastKey = key;
        return 1;
    }
    afx_msg LRESULT OnKeyUpAt(WPARAM key, LPARAM point)
    {
        keys.push_back({WM_USER + 158, point});
        lastKey = key;
        return 1;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(KeyTarget, CWnd)
ON_MESSAGE(WM_USER + 124, OnKeyDownAt)
ON_MESSAGE(WM_USER + 158, OnKeyUpAt)
END_MESSAGE_MAP()

// A capture frame that refuses to close.
class StubbornFrame : public CWnd {
protected:
    afx_msg void OnClose() { }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(StubbornFrame, CWnd)
ON_WM_CLOSE()
END_MESSAGE_MAP()

DWORD ReadOptionMode()
{
    CString key;
    TestApp().GetCommonFolderPath(7, key);
    DWORD value = 0xDEAD, size = sizeof(value);
    RegGetValueA(HKEY_CURRENT_USER, key + "\\Resident", "OptionMode", RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
}

void WriteOptionMode(DWORD value)
{
    CString key;
    TestApp().GetCommonFolderPath(7, key);
    HKEY resident = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key + "\\Resident", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &resident,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(resident, "OptionMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(resident);
}

// The firmware module's record beside the test program.
std::string FirmwareRecordPath()
{
    return BesideTests("FirmUpDunt.txt");
}

std::string ReadRecord()
{
    std::vector<uint8_t> bytes;
    if (!corvane_test::ReadWholeFile(FirmwareRecordPath(), &bytes))
        return std::string();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace cbct_app_windows_test
}  // namespace

TEST(AppWindows, KeyReachesTheWindowUnderTheCursorWithItsPoint)
{
    AppTestApp& app = TestApp();
    cbct_app_windows_test::KeyTarget target;
    ASSERT_TRUE(
        target.CreateEx(WS_EX_TOPMOST, nullptr, "keys", WS_POPUP | WS_VISIBLE, 200, 150, 120, 90, nullptr, nullptr));
    corvane_test::PumpUntil([] { return false; }, 100);
    ASSERT_TRUE(SetCursorPos(230, 170));
    corvane_test::PumpUntil([] { return false; }, 50);
    POINT cursor;
    GetCursorPos(&cursor);
    ASSERT_EQ(WindowFromPoint(cursor), target.GetSafeHwnd()) << "the cursor lies over the window";

    MSG down = {target.GetSafeHwnd(), WM_KEYDOWN, 'G', 0, 0, {}};
    EXPECT_TRUE(app.PreTranslateMessage(&down));
    MSG up = {nullptr, WM_SYSKEYUP, VK_F2, 0, 0, {}};
    EXPECT_TRUE(app.PreTranslateMessage(&up));
    MSG character = {target.GetSafeHwnd(), WM_CHAR, 'g', 0, 0, {}};
    EXPECT_FALSE(app.PreTranslateMessage(&character));
    ASSERT_EQ(target.keys.size(), 2u);
    EXPECT_EQ(target.keys[0].first, static_cast<UINT>(WM_USER + 124));
    EXPECT_EQ(LOWORD(target.keys[0].second), cursor.x - 200);
    EXPECT_EQ(HIWORD(target.keys[0].second), cursor.y - 150);
    EXPECT_EQ(target.keys[1].first, static_cast<UINT>(WM_USER + 158));
    EXPECT_EQ(target.lastKey, static_cast<WPARAM>(VK_F2));
    target.DestroyWindow();
}

TEST(AppWindows, BrowseFrameOpensOnceAndRestoresWhenMinimised)
{
    AppTestApp& app = TestApp();
    // "Max" 0: a normal window.
    HKEY position = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, CBrowseFrame::GetPositionKey(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &position, nullptr),
              ERROR_SUCCESS);
    DWORD zero = 0;
    RegSetValueExA(position, "Max", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof(zero));
    RegCloseKey(position);
    // The engine with the picture readers, so that the grid shows real
    // thumbnails in the screenshot.
    EngineHost engine;
    ASSERT_TRUE(engine.Ready());
    corvane_test::PictureReaders pictureIO;
    pictureIO.Start();
    struct StopReaders {
        corvane_test::PictureReaders& io;
        ~StopReaders() { io.Stop(); }
    } stopReaders{pictureIO};
    // The window opens on the last folder: the tree, made on the way, does
    // not put a folder of its own in its place.
    corvane_test::TempFolder first;
    const unsigned char colours[5][3] = {{220, 40, 40}, {40, 180, 60}, {50, 80, 220}, {240, 200, 40}, {150, 60, 190}};
    int colour = 0;
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
        app_test::WriteBmp(first.File(name), 64 + 16 * colour, 48, colours[colour][0], colours[colour][1],
                           colours[colour][2]);
        ++colour;
    }
    // A second folder, there before the tree reads the disk, is picked in
    // the tree later.
    corvane_test::TempFolder pictures;
    for (const char* name : {"one.bmp", "two.bmp"}) {
        app_test::WriteBmp(pictures.File(name), 48, 64, colours[colour][0], colours[colour][1], colours[colour][2]);
        ++colour;
    }
    const CString lastDir = app.m_strLastDir;
    app.m_strLastDir = first.Path().c_str();
    app.m_bShortCutEnable = 1;
    ASSERT_EQ(app.CreateBrowseFrameWnd(), 1);
    app.m_bShortCutEnable = 0;
    ASSERT_TRUE(app.IsEnableBrowseWnd());
    CWnd* frame = app.GetBrowseWnd();
    EXPECT_FALSE(IsZoomed(frame->GetSafeHwnd()));
    EXPECT_EQ(app.GetBrowseStatus(0), 0x601);
    char title[64] = "";
    GetWindowTextA(frame->GetSafeHwnd(), title, sizeof(title));
    EXPECT_STREQ(title, "TALVORN Studio");
    // The full editions' program icon as the small icon; the viewer's is
    // there too.
    EXPECT_NE(frame->SendMessage(WM_GETICON, ICON_SMALL, 0), 0);
    HANDLE viewerIcon = LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(143), IMAGE_ICON, 24, 24, 0);
    EXPECT_NE(viewerIcon, nullptr);
    if (viewerIcon)
        DestroyIcon(static_cast<HICON>(viewerIcon));
    corvane_test::PumpUntil([] { return false; }, 100);
    // The application view stands left of the grid; a folder picked in its
    // tree fills the grid.
    CBrowseFrame* browse = dynamic_cast<CBrowseFrame*>(frame);
    ASSERT_NE(browse, nullptr);
    CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(browse->GetAppView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(app.GetAppView(), static_cast<CWnd*>(view));
    EXPECT_TRUE(IsWindowVisible(view->GetFileTree().GetSafeHwnd()));
    EXPECT_TRUE(corvane_test::PumpUntil([&] { return browse->GetDisplayGrid()->GetFileCount() == 3; }, 10000));
    corvane_test::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(app.m_strLastDir.CompareNoCase(first.Path().c_str()), 0) << app.m_strLastDir;
    EXPECT_EQ(browse->GetDisplayGrid()->GetFileCount(), 3);
    EXPECT_TRUE(view->GetFileTree().SetDispFolder(pictures.Path().c_str(), nullptr));
    EXPECT_TRUE(corvane_test::PumpUntil([&] { return browse->GetDisplayGrid()->GetFileCount() == 2; }, 10000));
    EXPECT_EQ(app.m_strLastDir.CompareNoCase(pictures.Path().c_str()), 0) << app.m_strLastDir;
    // The thumbnails are made before the picture is taken.
    CBCT_ThumbnailWnd* shown = browse->GetDisplayGrid();
    corvane_test::PumpUntil(
        [&] {
            shown->LockList();
            int done = 0;
            for (int i = 0; i < shown->GetFileCount(); ++i)
                done += shown->GetFileData(i) != nullptr && shown->GetFileData(i)->m_pThumbnail != nullptr;
            shown->UnlockList();
            return done == 2;
        },
        10000);
    frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    corvane_test::PumpUntil([] { return false; }, 200);
    corvane_test::SaveWindowPng(frame->GetSafeHwnd(), "app-browse-frame");
    // The single picture and the light box, as the program shows them: the
    // picture of "one.bmp" (its colour, 240 200 40) fills a good part of the
    // window in each, not an empty pane.
    const std::string one = pictures.File("one.bmp");
    auto pictureShown = [&](const char* name) {
        frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        corvane_test::PumpUntil([] { return false; }, 200);
        corvane_test::SaveWindowPng(frame->GetSafeHwnd(), name);
        const corvane_test::WindowPicture picture = corvane_test::CaptureWindow(frame->GetSafeHwnd());
        int count = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const unsigned c = picture.At(x, y);
                count += std::abs(static_cast<int>(c >> 16) - 240) < 16 &&
                         std::abs(static_cast<int>((c >> 8) & 0xFF) - 200) < 16 &&
                         std::abs(static_cast<int>(c & 0xFF) - 40) < 16;
            }
        return count;
    };
    CStringArray selected;
    selected.Add(one.c_str());
    shown->SetSelectedFiles(&selected, TRUE);
    app.SetBrowseStatus(0x202);
    view->DisplayImage(4, one.c_str(), nullptr);
    EXPECT_TRUE(corvane_test::PumpUntil([&] { return view->GetPaneTccb(4) != nullptr; }, 10000));
    EXPECT_GT(pictureShown("app-browse-frame-single"), 10000) << "the single picture shows";
    app.SetBrowseStatus(0x204);
    view->DisplayImage(0, one.c_str(), nullptr);
    EXPECT_TRUE(corvane_test::PumpUntil([&] { return view->GetPaneTccb(0) != nullptr; }, 10000));
    EXPECT_GT(pictureShown("app-browse-frame-lightbox"), 10000) << "the light box's first pane shows its picture";
    app.SetBrowseStatus(0x201);
    corvane_test::PumpUntil([] { return false; }, 100);
    app.m_strLastDir = lastDir;

    ShowWindow(frame->GetSafeHwnd(), SW_MINIMIZE);
    ASSERT_EQ(app.CreateBrowseFrameWnd(), 1);
    EXPECT_EQ(app.GetBrowseWnd(), frame) << "no second frame";
    EXPECT_FALSE(IsIconic(frame->GetSafeHwnd()));

    // Closing it reports its end: with no window left the main window is
    // asked to close (there is none here).
    frame->SendMessage(WM_CLOSE);
    EXPECT_EQ(app.GetBrowseWnd(), nullptr);
    // Its normal rectangle went to the registry with "Max" 0.
    DWORD right = 0, size = sizeof(right);
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, CBrowseFrame::GetPositionKey(), "Right", RRF_RT_REG_DWORD, nullptr,
                           &right, &size),
              ERROR_SUCCESS);
    EXPECT_GT(right, 0u);
}

TEST(AppWindows, FirmwareUpdateRunsWithoutTheCameraLibrary)
{
    using namespace cbct_app_windows_test;
    AppTestApp& app = TestApp();
    ASSERT_TRUE(app.LoadZinthLibraly()) << "Zinth.dll beside the test program";
    WriteOptionMode(5);
    DeleteFileA(FirmwareRecordPath().c_str());
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(app.FirmwareUpdate(&owner), 7);
    std::string record = ReadRecord();
    EXPECT_NE(record.find("zinth=0"), std::string::npos) << record;
    EXPECT_NE(record.find("optionmode=0"), std::string::npos) << record;
    CString key;
    app.GetCommonFolderPath(7, key);
    EXPECT_NE(record.find(std::string("subkey=") + static_cast<const char*>(key)), std::string::npos) << record;
    EXPECT_EQ(ReadOptionMode(), 5u);
    EXPECT_NE(app.GetZinthModule(), nullptr) << "loaded again";
    EXPECT_EQ(app.IsFWUpdate(), 0);
    EXPECT_EQ(app.FirmwareUpdate(nullptr), 0);
    owner.DestroyWindow();
    DeleteFileA(FirmwareRecordPath().c_str());
}

TEST(AppWindows, CaptureFrameRefusingToCloseStopsTheUpdate)
{
    using namespace cbct_app_windows_test;
    AppTestApp& app = TestApp();
    WriteOptionMode(3);
    DeleteFileA(FirmwareRecordPath().c_str());
    StubbornFrame capture;
    ASSERT_TRUE(capture.CreateEx(0, nullptr, "capture", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    app.SetCaptureWnd(&capture, 0);
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(app.FirmwareUpdate(&owner), 0);
    EXPECT_FALSE(corvane_test::PathExists(FirmwareRecordPath())) << "the module was not run";
    EXPECT_EQ(ReadOptionMode(), 3u) << "the mode comes back";
    EXPECT_EQ(app.IsFWUpdate(), 0);
    app.SetCaptureWnd(nullptr, 0);
    capture.DestroyWindow();
    owner.DestroyWindow();
}

TEST(AppWindows, UpdateRequestRunsOnlyWhenThisProcessAskedForIt)
{
    using namespace cbct_app_windows_test;
    AppTestApp& app = TestApp();
    DeleteFileA(FirmwareRecordPath().c_str());
    CMainFrame* main = new CMainFrame;
    ASSERT_TRUE(main->LoadFrame(IDR_BCT_MAINFRAME, 0, nullptr, nullptr));
    EXPECT_FALSE(IsWindowVisible(main->GetSafeHwnd()));
    app.m_pMainWnd = main;
    // A request from outside: nothing runs.
    PostMessageA(main->GetSafeHwnd(), WM_BCT_FIRMWAREUPDATE, 0, 0);
    corvane_test::PumpUntil([] { return false; }, 200);
    EXPECT_FALSE(corvane_test::PathExists(FirmwareRecordPath()));

    // This process's own request, during which the capture window may not open.
    int captureCalls = 0;
    static int* s_calls = &captureCalls;
    app.SetFrameEntries(nullptr, [](CBCT_ApplicationApp* a) {
        ++*s_calls;
        return a->IsFWUpdate() ? -1 : 1;
    });
    EXPECT_EQ(app.PreFirmwareUpdate(nullptr), 1);
    ASSERT_TRUE(app.IsEnableBrowseWnd()) << "the browse window was opened for it";
    corvane_test::PumpUntil([] { return corvane_test::PathExists(FirmwareRecordPath()); }, 3000);
    EXPECT_TRUE(corvane_test::PathExists(FirmwareRecordPath()));
    EXPECT_EQ(app.CreateCaptureFrameWnd(), 1);
    EXPECT_EQ(captureCalls, 1);
    app.SetFWEnable(1);
    EXPECT_EQ(app.CreateCaptureFrameWnd(), 0) << "no capture window during an update";
    app.SetFWEnable(0);
    app.SetFrameEntries(nullptr, nullptr);

    // The hidden frame takes the browse window with it.
    CWnd* browse = app.GetBrowseWnd();
    HWND browseWindow = browse->GetSafeHwnd();
    app.m_pMainWnd = nullptr;
    main->DestroyWindow();
    EXPECT_FALSE(IsWindow(browseWindow));
    EXPECT_EQ(app.GetBrowseWnd(), nullptr);
    DeleteFileA(FirmwareRecordPath().c_str());
}

// A new browse frame, before any message is pumped: the property pane has
// recorded its shown width for the status's layout (when the mode word
// shows it), and the form view's bar is laid out for the status. A new
// frame always opens on the thumbnail list (0x201); the other layouts are
// reached by a status change, which records the width in the same way.
TEST(AppWindows, NewFrameRecordsThePropertyWidthAndLaysOutTheBar)
{
    CORVANE_REQUIRE_DISPLAY();
    EngineHost engine;
    ASSERT_TRUE(engine.Ready());
    AppTestApp& app = TestApp();
    app.ResetSettingsForTest();
    corvane_test::TempFolder folder;
    app_test::WriteBmp(folder.File("a.bmp"), 16, 12, 90, 90, 90);
    const CString lastDir = app.m_strLastDir;
    app.m_strLastDir = folder.Path().c_str();
    // The layouts record the collection area's width too (not a setting):
    // each case starts from the widths of a first start, and the program's
    // are given back at the end.
    int collectionWidths[3], folderWidths[3];
    std::copy(app.m_nCollectionWidth, app.m_nCollectionWidth + 3, collectionWidths);
    std::copy(app.m_nFolderWidth, app.m_nFolderWidth + 3, folderWidths);
    struct Case {
        int status;  // the status switched to after the frame opened (0x201: none)
        int slot;    // the width slot and mode word of that status
        int mode, start, extra;
    };
    // The width kept is the pane's client width and its frame: 6 when the
    // pane fills its column, 7 beside a splitter bar of its own (beside the
    // collection area or in the light box). A width the frame cannot give
    // (5,000) is replaced by the pane's real one; one it can give (300)
    // comes back unchanged, the pane being exactly that much narrower.
    // Mode word 0xFE hides the pane: nothing is recorded.
    const Case cases[] = {
        {0x201, 0, 0xFF, 5000, 6}, {0x201, 0, 0xFF, 300, 6}, {0x201, 0, 0xFE, 250, -1}, {0x301, 0, 0xFF, 5000, 7},
        {0x301, 0, 0xFF, 300, 7},  {2, 1, 0xFF, 5000, 6},    {2, 1, 0xFF, 300, 6},      {2, 1, 0xFE, 250, -1},
        {0x204, 2, 0xFF, 5000, 7}, {0x204, 2, 0xFF, 300, 7}, {0x204, 2, 0xFE, 250, -1},
    };
    for (const Case& c : cases) {
        app.ResetSettingsForTest();
        for (int slot = 0; slot < 3; ++slot)
            app.SetModeForTest(slot, c.mode);
        for (int& width : app.m_nPropWidth)
            width = c.start;
        const int firstCollectionWidths[3] = {180, 0, 180};
        std::copy(firstCollectionWidths, firstCollectionWidths + 3, app.m_nCollectionWidth);
        std::fill(app.m_nFolderWidth, app.m_nFolderWidth + 3, 250);
        ASSERT_EQ(app.CreateBrowseFrameWnd(), 1);
        CBrowseFrame* frame = dynamic_cast<CBrowseFrame*>(app.GetBrowseWnd());
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->GetPropertyView(), nullptr);
        ASSERT_EQ(app.GetBrowseStatus(0), 0x201) << "a new frame opens on the thumbnail list";
        {
            // The bar's update button stands 5 pixels right of the display
            // pane's left edge, the new-folder button 5 right of the view's.
            CBCT_View* form = frame->GetBCTView();
            ASSERT_NE(form, nullptr);
            auto leftIn = [&](CWnd* wnd) {
                CRect rect;
                wnd->GetWindowRect(&rect);
                form->ScreenToClient(&rect);
                return rect.left;
            };
            EXPECT_EQ(leftIn(&form->m_btnUpdate), leftIn(frame->GetDisplay1View()) + 5);
            EXPECT_EQ(leftIn(&form->m_btnNewFolder), leftIn(frame->GetAppView()) + 5);
            EXPECT_TRUE(form->m_btnUpdate.IsWindowVisible());
            EXPECT_FALSE(form->m_btnNext.IsWindowVisible());
        }
        if (c.status != 0x201) {
            for (int& width : app.m_nPropWidth)
                width = c.start;
            app.SetBrowseStatus(c.status);
            ASSERT_EQ(app.GetBrowseStatus(0), c.status);
        }
        CRect client;
        frame->GetPropertyView()->GetClientRect(&client);
        const int expected = c.extra < 0 ? c.start : client.Width() + c.extra;
        EXPECT_EQ(app.m_nPropWidth[c.slot], expected)
            << std::hex << c.status << std::dec << " start " << c.start << ", client " << client.Width();
        if (c.extra >= 0 && c.start == 5000) {
            EXPECT_NE(app.m_nPropWidth[c.slot], c.start) << std::hex << c.status;
        }
        if (c.extra >= 0 && c.start == 300) {
            EXPECT_EQ(client.Width(), c.start - c.extra) << std::hex << c.status;
        }
        if (c.extra < 0) {
            EXPECT_FALSE(frame->GetPropertyView()->IsWindowVisible()) << std::hex << c.status;
        }
        for (int slot = 0; slot < 3; ++slot)
            if (slot != c.slot) {
                EXPECT_EQ(app.m_nPropWidth[slot], c.start) << "other layouts keep theirs: " << slot;
            }
        frame->SendMessage(WM_CLOSE);
        ASSERT_EQ(app.GetBrowseWnd(), nullptr);
    }
    std::copy(collectionWidths, collectionWidths + 3, app.m_nCollectionWidth);
    std::copy(folderWidths, folderWidths + 3, app.m_nFolderWidth);
    app.m_strLastDir = lastDir;
    app.ResetSettingsForTest();
}
