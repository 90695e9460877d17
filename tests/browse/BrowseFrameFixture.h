#ifndef CORVANE_BROWSEFRAMEFIXTURE_H
#define CORVANE_BROWSEFRAMEFIXTURE_H
// The browse frame on a real window for the frame's tests: a 1000-wide pane
// tree over a temporary folder, HKCU keys cleared before and after, and the
// status set as the application sets it.
#include "BrowseTestSupport.h"

#include "CAppDisplay1View.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBCT_View.h"
#include "CBrowseFrame.h"
#include "CBrowsePanes.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

inline bool Shown(CWnd* w)
{
    return w != nullptr && w->GetSafeHwnd() != nullptr && (w->GetStyle() & WS_VISIBLE);
}

inline int Column0(CBCT_Splitter* splitter)
{
    int ideal = 0, minimum = 0;
    splitter->GetColumnInfo(0, ideal, minimum);
    return ideal;
}

inline int ClientWidth(CWnd* w)
{
    CRect r;
    w->GetClientRect(&r);
    return r.Width();
}

inline CRect RectIn(CWnd* w, CWnd* in)
{
    CRect r;
    w->GetWindowRect(&r);
    in->ScreenToClient(&r);
    return r;
}

// A small real JPEG (made once by ImageMagick) written at the path: grids
// read the Exif block of every file they list.
inline void WriteJpeg(const std::string& path)
{
    static std::string bytes;
    if (bytes.empty()) {
        corvane_test::TempFolder temp;
        const std::string made = temp.File("made.jpg");
        if (corvane_test::RunHostCommand("convert -size 16x12 xc:red '" + corvane_test::UnixPath(made) + "'") == 0) {
            std::ifstream in(made, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

class BrowseFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        BrowseTestApp& app = TestApp();
        ClearBrowseFrameKeys();
        app.m_CollectionA.RemoveAll();
        app.m_CollectionB.RemoveAll();
        app.m_bCloseRequest = 0;
        app.m_nPropWidth[0] = app.m_nPropWidth[1] = app.m_nPropWidth[2] = 320;
        app.m_nCollectionWidth[0] = app.m_nCollectionWidth[2] = 180;
        app.m_nFolderWidth[0] = app.m_nFolderWidth[1] = app.m_nFolderWidth[2] = 250;
        app.m_nCollectionLayoutCount = -1;
        for (int selector : {1, 2, 4})
            app.SetModeStatus(selector, 0, 0, 1, 0);
        folder = std::make_unique<corvane_test::TempFolder>();
        app.m_strLastDir = folder->Path().c_str();
        ASSERT_EQ(app.CreateBrowseFrameWnd(), 1);
        frame = DYNAMIC_DOWNCAST(CBrowseFrame, app.GetBrowseWnd());
        ASSERT_NE(frame, nullptr);
        // A normal window whose client is 1002 wide: the view's border
        // leaves the pane tree 1000.
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, 1100, 800, TRUE);
        CRect client;
        frame->GetClientRect(&client);
        frame->MoveWindow(0, 0, 1100 + (1002 - client.Width()), 800, TRUE);
        ASSERT_TRUE(corvane_test::PumpUntil([&]() {
            return frame->GetPropertyView() != nullptr && frame->GetPropertyView()->GetDialog()->GetSafeHwnd() &&
                   frame->GetDisplayGrid() != nullptr && frame->GetDisplayGrid()->GetSafeHwnd();
        }));
        Pump();
        // The view's frame is the platform's: size the window so that the
        // pane tree is exactly 1000 wide.
        const int extra = ClientWidth(ViewWnd()) - 1000;
        CRect window;
        frame->GetWindowRect(&window);
        frame->MoveWindow(0, 0, window.Width() - extra, window.Height(), TRUE);
        Pump();
    }
    void TearDown() override
    {
        BrowseTestApp& app = TestApp();
        app.m_CollectionA.RemoveAll();
        app.m_CollectionB.RemoveAll();
        if (frame != nullptr && ::IsWindow(frame->GetSafeHwnd()))
            frame->DestroyWindow();
        Pump();
        app.SetStatusForTest(1);
        app.edition = 2;
        ClearBrowseFrameKeys();
    }
    void Pump()
    {
        MSG msg;
        for (int round = 0; round < 3; ++round)
            while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
    }
    // The status as the application sets it: the previous one stays the
    // last status until the panes have been laid out.
    void Status(int status, int prop)
    {
        BrowseTestApp& app = TestApp();
        if (status & 7)
            app.SetModeStatus(status, prop ? 1 : 0, 0, 1, 0);
        app.SetStatusKeepLast(status);
        frame->ChangeStatus(status);
        app.SetStatusForTest(status);
        Pump();
    }
    CBCT_ViewWnd* ViewWnd() { return frame->GetBCTView()->GetViewWnd(); }
    // Closes the frame and stores the window state the next one starts in
    // (the position key's "Max").
    void CloseWithSavedMax(DWORD max)
    {
        frame->DestroyWindow();
        Pump();
        const CString key = CBrowseFrame::GetPositionKey();
        HKEY hkey = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_WRITE, nullptr, &hkey, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExA(hkey, "Max", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&max), sizeof(max));
        ::RegCloseKey(hkey);
    }

    std::unique_ptr<corvane_test::TempFolder> folder;
    CBrowseFrame* frame = nullptr;
};

}  // namespace

#endif
