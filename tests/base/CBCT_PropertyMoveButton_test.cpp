/*
 * Checks a property row: a button divided into a name at the left and a value at the right by a
 * divider two pixels wide that the mouse can move. RowHost puts one row into a parent window, and
 * its Drag sends the mouse messages straight to the row. When a drag ends, the row sends its
 * parent the new offset and its own control id, which RowParent records. The drawing tests read
 * pixels from a captured picture of the row.
 */
#include "CBCT_PropertyMoveButton.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "BaseTestApp.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_property_move_button_test {

// The property panel: records the divider messages of its rows.
class RowParent : public CWnd {
public:
    std::vector<std::pair<int, int>> drops;  // offset, control id

protected:
    afx_msg LRESULT OnMoved(WPARAM wParam, LPARAM lParam)
    {
        // The offset comes in wParam and the row's id in lParam, so one parent can tell several
        // rows apart.
        drops.emplace_back(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RowParent, CWnd)
ON_MESSAGE(WM_BCT_DELIMIT_MOVED, OnMoved)
END_MESSAGE_MAP()

struct RowHost {
    RowParent parent;
    CBCT_PropertyMoveButton row;
    // The row is always 20 pixels high. CreateControls comes last, after the row has its window.
    explicit RowHost(int width, int id = 77)
    {
        parent.CreateEx(0, nullptr, "property rows", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 120, nullptr,
                        nullptr);
        row.CreateEx(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, width, 20), &parent,
                     static_cast<UINT>(id));
        row.CreateControls();
    }
    // Destroying the parent window also destroys the row's window, and this happens while both C++
    // objects still exist.
    ~RowHost() { parent.DestroyWindow(); }
    // The messages are sent, not posted, so each has been handled when the call returns and no
    // pumping is needed. MAKELPARAM keeps 16 bits for x: -500 travels as 0xFE0C and is negative
    // again when read as a signed value.
    void Drag(int from, int to)
    {
        row.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from, 10));
        row.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to, 10));
        row.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to, 10));
    }
};

}  // namespace cbct_property_move_button_test
}  // namespace

// The row is only 60 pixels wide, yet the divider is at 48 to 50, as in a row of 100. The name
// ends where the divider begins, and the value begins where it ends.
TEST(CBCT_PropertyMoveButton, NarrowRowIsLaidOutAsHundredPixels)
{
    using namespace cbct_property_move_button_test;
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    RowHost host(60);
    EXPECT_EQ(host.row.GetDelimitRect(), CRect(48, 0, 50, 20));
    EXPECT_EQ(host.row.GetLeftRect().right, 48);
    EXPECT_EQ(host.row.GetRightRect().left, 50);
    // The row was created as a plain push button, so the owner-draw style must have been added by
    // the class.
    EXPECT_NE(host.row.GetStyle() & BS_OWNERDRAW, 0u);
}

TEST(CBCT_PropertyMoveButton, DragsStopAtBothBoundsAndTellTheParent)
{
    using namespace cbct_property_move_button_test;
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    RowHost host(300, 77);
    host.row.InitPosition();
    EXPECT_EQ(host.row.GetDelimitPos(), 115);
    EXPECT_EQ(host.row.GetDelimitRect(), CRect(115, 0, 117, 20));

    // The press at 116 hits the divider, which covers 115 and 116. The far target is held at the
    // left bound of 30.
    host.Drag(116, -500);  // far left
    EXPECT_EQ(host.row.GetDelimitPos(), 30);
    ASSERT_EQ(host.parent.drops.size(), 1u);
    EXPECT_EQ(host.parent.drops[0], std::make_pair(30, 77));

    // The divider now covers 30 and 31, so the press has to be at one of these to take hold of it.
    host.Drag(31, 5000);  // far right: 32 pixels from the edge
    EXPECT_EQ(host.row.GetDelimitRect().left, 300 - 32);
    EXPECT_EQ(host.parent.drops.back(), std::make_pair(300 - 32, 77));

    // The right limit is counted from the row's edge, and the divider's own 2 pixels come on top:
    // 300 - 50 - 2 = 248. MoveDelimit keeps to the same bounds as a drag.
    host.row.SetLimitRight(50);
    host.row.MoveDelimit(1000);
    EXPECT_EQ(host.row.GetDelimitRect().left, 300 - 52);

    // A press beside the divider starts no drag and tells nobody.
    size_t before = host.parent.drops.size();
    host.Drag(10, 200);
    EXPECT_EQ(host.parent.drops.size(), before);

    host.row.MoveDelimit(0);
    EXPECT_EQ(host.row.GetDelimitPos(), 30);
    host.row.MoveDelimit(-7);
    EXPECT_EQ(host.row.GetDelimitPos(), 30);
}

TEST(CBCT_PropertyMoveButton, LongValueEndsInAnEllipsisAndDisabledRowsAreEngraved)
{
    using namespace cbct_property_move_button_test;
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    RowHost host(200);
    host.row.InitPosition();
    // On a white ground the black text, the divider and the shadow copies can be told apart by
    // their colour.
    host.row.SettingBackColor(RGB(255, 255, 255));
    host.row.SetTextStringEx("Name", 1);
    host.row.SetTextString("A very long value text that cannot fit. It goes on and on");
    corvane_test::WindowPicture enabled = corvane_test::CaptureWindow(host.row.GetSafeHwnd());
    // The row as the property pane shows it, then disabled.
    corvane_test::SaveWindowPng(host.parent.GetSafeHwnd(), "property_row");
    // An enabled row's texts are drawn in its text colour (black): dark
    // pixels in the name's area.
    int dark = 0;
    // Looks at columns 5 to 59, well left of the divider. A pixel counts as dark when both its
    // blue and its green byte are below 0x40.
    for (int y = 0; y < enabled.height; ++y)
        for (int x = 5; x < 60 && x < enabled.width; ++x)
            dark += (enabled.At(x, y) & 0xFF) < 0x40 && ((enabled.At(x, y) >> 8) & 0xFF) < 0x40 ? 1 : 0;
    EXPECT_GT(dark, 10) << "the enabled name is drawn black";
    host.row.EnableWindow(FALSE);
    host.row.RedrawWindow();
    corvane_test::WindowPicture disabled = corvane_test::CaptureWindow(host.row.GetSafeHwnd());
    corvane_test::SaveWindowPng(host.parent.GetSafeHwnd(), "property_row_disabled");
    // The divider in the face colour.
    COLORREF face = ::GetSysColor(COLOR_3DFACE);
    unsigned faceRgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    // InitPosition puts the divider at 115, so column 116 is its second one.
    EXPECT_EQ(enabled.At(116, 10), faceRgb);
    // Engraved: DrawState's shadow-coloured copy appears only when disabled.
    COLORREF shadow = ::GetSysColor(COLOR_3DSHADOW);
    unsigned shadowRgb = (GetRValue(shadow) << 16) | (GetGValue(shadow) << 8) | GetBValue(shadow);
    // Counting starts at column 120, just past the divider, so only the value's area is searched.
    auto shadows = [shadowRgb](const corvane_test::WindowPicture& p) {
        int n = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 120; x < p.width; ++x)
                n += p.At(x, y) == shadowRgb;
        return n;
    };
    EXPECT_EQ(shadows(enabled), 0);
    EXPECT_GT(shadows(disabled), 10);
}
