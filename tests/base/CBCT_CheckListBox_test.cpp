/*
 * Clicks a check list box with synthetic mouse messages and checks two effects: the item's state
 * toggles, and a click message is posted to the window given by SetParentWindow. Being the
 * window's real parent is not enough to receive it. Posted messages arrive when the queue is
 * pumped, so the counts are read after pumping.
 */
#include <gtest/gtest.h>

#include "BaseTestApp.h"
#include "CBCT_SmallCtrls.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_check_list_box_test {

class ClickLog : public CWnd {
public:
    int clicks = 0;

protected:
    afx_msg LRESULT OnClick(WPARAM, LPARAM)
    {
        ++clicks;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ClickLog, CWnd)
ON_MESSAGE(WM_BCT_CHECKLIST_CLICK, OnClick)
END_MESSAGE_MAP()

}  // namespace cbct_check_list_box_test
}  // namespace

TEST(CBCT_CheckListBox, ClickPostsToTheParentWindowThenToggles)
{
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    cbct_check_list_box_test::ClickLog parent;
    parent.CreateEx(0, nullptr, "check list host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr);
    CBCT_CheckListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(5, 5, 200, 150), &parent, 7));
    list.AddString("first");
    list.AddString("second");
    list.SetCheck(1, 1);
    EXPECT_EQ(list.GetCheck(0), 0);
    EXPECT_EQ(list.GetCheck(1), 1);

    // Without a window to tell, nothing is posted.
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    // The condition stays false, so the queue runs for the full 50 ms and a wrongly posted message
    // would have time to arrive.
    corvane_test::PumpUntil([] { return false; }, 50);
    EXPECT_EQ(parent.clicks, 0);
    EXPECT_EQ(list.GetCheck(0), 1);  // the box of the first item was hit

    list.SetParentWindow(&parent);
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(corvane_test::PumpUntil([&] { return parent.clicks == 1; }, 2000));
    EXPECT_EQ(list.GetCheck(0), 0);
    // Item 0 is now clear and item 1 still checked, so after the deletion index 0 must report the
    // checked state.
    list.DeleteString(0);
    EXPECT_EQ(list.GetCheck(0), 1);  // the states follow the items
    parent.DestroyWindow();
}
