/*
 * Drives a drop target through the IDropTarget interface it hands to the system, using a real
 * window and a file list object in place of a mouse drag. One test sets no callbacks and expects
 * every offer to be refused. The other installs two plain functions that store their arguments in
 * a shared global, then compares the returned effects and the stored keys, points and paths. That
 * global is cleared before the drag calls of the test that reads it.
 */
#include "CBCT_DropTarget.h"

#include "BatchTestApp.h"
#include "FileListData.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

using batch_test::FileListData;

namespace {
namespace cbct_drop_target_test {

// What the callbacks saw.
struct Seen {
    std::vector<DWORD> overKeys;
    std::vector<CPoint> overPoints;
    std::vector<DWORD> dropKeys;
    std::vector<std::string> dropped;
    CWnd* owner = nullptr;
};
// The callbacks get no context argument, so their record has to be global. It keeps old entries
// until a test assigns a fresh Seen.
Seen g_seen;

// Records the call before deciding, so refused positions are listed too. With the points used
// below, x 20 and 40 give copy and x 150 gives none.
DROPEFFECT CALLBACK DragOver(COleDataObject* data, DWORD keyState, CPoint point, CWnd* owner)
{
    g_seen.overKeys.push_back(keyState);
    g_seen.overPoints.push_back(point);
    g_seen.owner = owner;
    // Accepts only the left half of the window, and only file lists.
    return point.x < 100 && data->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

BOOL CALLBACK Drop(COleDataObject* data, DROPEFFECT, DWORD keyState, CPoint, CWnd* owner)
{
    g_seen.dropKeys.push_back(keyState);
    g_seen.owner = owner;
    // The block returned here belongs to the caller, hence the GlobalFree once the last path has
    // been read.
    HGLOBAL memory = data->GetGlobalData(CF_HDROP);
    if (memory == nullptr)
        return FALSE;
    HDROP drop = static_cast<HDROP>(memory);
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Read whole, whatever the length.
        UINT length = DragQueryFileA(drop, i, nullptr, 0);
        // The length leaves out the terminating zero, so the buffer gets one char more and the
        // resize cuts it off again. A fixed MAX_PATH buffer would truncate the 300-character
        // folder used below.
        std::string path(length + 1, '\0');
        DragQueryFileA(drop, i, &path[0], length + 1);
        path.resize(length);
        g_seen.dropped.push_back(path);
    }
    GlobalFree(memory);
    return TRUE;
}

// A popup without a border, so its client area is the full 200 by 100 and x below 100 is the left
// half.
class DropWindow : public CWnd {
public:
    DropWindow() { CreateEx(0, "Static", "drop", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr, nullptr); }
    ~DropWindow() override { DestroyWindow(); }
};

// IDropTarget takes screen coordinates. With the window at 100,100, client point 20,30 becomes
// 120,130.
POINTL Screen(HWND hwnd, int x, int y)
{
    POINT p = {x, y};
    ClientToScreen(hwnd, &p);
    return POINTL{p.x, p.y};
}

}  // namespace cbct_drop_target_test
}  // namespace

TEST(DropTarget, WithoutCallbacksRefusesEverything)
{
    using namespace cbct_drop_target_test;
    DropWindow window;
    CBCT_DropTarget target;
    ASSERT_TRUE(target.Register(&window));
    // The system holds the registration.
    EXPECT_EQ(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(window.GetSafeHwnd(), target.GetInterface()));
    FileListData data({"C:\\a.jpg"}, false);
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    IDropTarget* drop = target.GetInterface();
    ASSERT_EQ(S_OK, drop->DragEnter(&data, MK_LBUTTON, Screen(window.GetSafeHwnd(), 10, 10), &effect));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), effect);
    // DragEnter has set the effect to none. Without offering copy again, the check after Drop
    // would pass even if Drop left the value alone.
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(S_OK, drop->Drop(&data, MK_LBUTTON, Screen(window.GetSafeHwnd(), 10, 10), &effect));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), effect);
    COleDataObject wrapped;
    // FALSE keeps the wrapper from releasing data, which lives on the stack.
    wrapped.Attach(&data, FALSE);
    EXPECT_FALSE(target.OnDrop(&window, &wrapped, DROPEFFECT_COPY, CPoint(1, 1)));
    target.Revoke();
    // Registering again succeeds only if Revoke removed the first registration. This one was made
    // by hand and is undone by hand.
    EXPECT_EQ(S_OK, RegisterDragDrop(window.GetSafeHwnd(), target.GetInterface()));
    RevokeDragDrop(window.GetSafeHwnd());
}

TEST(DropTarget, CallbacksDecideAndTheDropSeesTheKeysOfTheEnter)
{
    using namespace cbct_drop_target_test;
    g_seen = Seen();
    DropWindow window;
    CWnd owner;
    CBCT_DropTarget target;
    ASSERT_TRUE(target.Register(&window));
    target.SetCallBack(&owner, DragOver, Drop);
    std::string longPath = "C:\\" + std::string(300, 'x') + "\\picture.jpg";
    FileListData data({"C:\\pics\\one.jpg", longPath}, false);
    IDropTarget* drop = target.GetInterface();
    HWND hwnd = window.GetSafeHwnd();

    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    drop->DragEnter(&data, MK_LBUTTON | MK_CONTROL, Screen(hwnd, 20, 30), &effect);
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);
    // The effect is both input and output, so the allowed effects are offered anew before each
    // call.
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    drop->DragOver(MK_LBUTTON, Screen(hwnd, 150, 30), &effect);  // outside the accepted half
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), effect);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    drop->DragOver(MK_LBUTTON | MK_SHIFT, Screen(hwnd, 40, 30), &effect);
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    // Only Shift is passed here, yet dropKeys must hold the left button and Ctrl of the DragEnter:
    // the button is normally up by the time of a drop, so the remembered state is the useful one.
    drop->Drop(&data, MK_SHIFT, Screen(hwnd, 40, 30), &effect);
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);

    // A lower bound, because the target may ask the callback more often than the one enter and two
    // overs sent here.
    ASSERT_GE(g_seen.overKeys.size(), 3u);
    EXPECT_EQ(static_cast<DWORD>(MK_LBUTTON | MK_CONTROL), g_seen.overKeys[0]);
    EXPECT_EQ(CPoint(20, 30), g_seen.overPoints[0]);  // client coordinates
    ASSERT_EQ(1u, g_seen.dropKeys.size());
    EXPECT_EQ(static_cast<DWORD>(MK_LBUTTON | MK_CONTROL), g_seen.dropKeys[0]);
    EXPECT_EQ(&owner, g_seen.owner);
    ASSERT_EQ(2u, g_seen.dropped.size());
    EXPECT_EQ(longPath, g_seen.dropped[1]);
    EXPECT_EQ(static_cast<DWORD>(MK_LBUTTON | MK_CONTROL), target.GetEnterKeyState());
}
