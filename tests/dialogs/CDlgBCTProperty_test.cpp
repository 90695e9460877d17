// The property window under the virtual display, as a floating window on a
// test pane: tabs and pages, the layout, clearing, equal records, the
// histogram's sampling, the close message, renames, and a picture of both
// tabs.
#include "../base/BufferHost.h"
#include "CBCTGeneralView.h"
#include "CBCT_Calc.h"
#include "CDlgBCTProperty.h"
#include "DialogsTestApp.h"
#include "ExifJpegFixture.h"
#include "OvkEImageServer.h"
#include "OvkXTccbHost.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "WindowTestSupport.h"
#include "WindowTextCheck.h"

#include <commctrl.h>

#include <memory>

using namespace dialogs_test;

namespace {
namespace cdlg_bct_property_test {

// The window that hosts the property window, with its property mode; it
// counts the close messages it receives.
class TestPane : public CWnd, public CBCT_PropertyPaneLink {
    // The map is needed because the close notice arrives as a posted window message, and MFC
    // delivers that to OnClosed only through this table.
    DECLARE_MESSAGE_MAP()
public:
    int GetPropertyMode() override { return mode; }
    afx_msg LRESULT OnClosed(WPARAM, LPARAM)
    {
        ++closed;
        return 0;
    }
    // Tests write this directly and GetPropertyMode hands it out, so a test switches the layout by
    // changing it before the step that asks for it.
    int mode = 0;
    int closed = 0;
};

// The protected display step, for the equal-record test.
class ExposedProperty : public CDlgBCTProperty {
public:
    using CDlgBCTProperty::CDlgBCTProperty;
    // Goes straight to the display step without the clearing that the public setters can do first,
    // so the equal-record check stays observable through GetDisplayCount.
    void Show(CBCT_FileData* data) { DisplayFileData(data); }
};

BEGIN_MESSAGE_MAP(TestPane, CWnd)
ON_MESSAGE(WM_USER + 106, OnClosed)
END_MESSAGE_MAP()

struct Window {
    // The pane has to exist first, since it is the dialog's parent and the receiver of its close
    // message. A failed Create leaves created false, which each test asserts before it uses the
    // property window.
    Window()
    {
        pane.CreateEx(0, "STATIC", "pane", WS_POPUP | WS_VISIBLE, 0, 0, 420, 700, nullptr, 0);
        property = new ExposedProperty(&pane);
        property->SetParentWnd(&pane);
        property->SetDialogMode(1);
        created = property->Create(293, &pane) != FALSE;
        if (created) {
            property->MoveWindow(0, 0, 400, 660);
            property->ShowWindow(SW_SHOW);
        }
    }
    // Destroys the property window before its pane. The property object deletes itself with its
    // window, so a test that has already closed it must set created to false. The first condition
    // then stops the destructor before it reaches the dead pointer through hwnd().
    ~Window()
    {
        if (created && IsWindow(hwnd()))
            property->DestroyWindow();  // floating: deletes itself
        pane.DestroyWindow();
    }
    HWND hwnd() const { return created ? property->GetSafeHwnd() : nullptr; }
    TestPane pane;
    ExposedProperty* property = nullptr;
    bool created = false;
};

// Gives the child's rectangle in the parent's client coordinates. Going by way of the screen works
// at any nesting depth, so controls and pages can be compared with each other whatever window
// directly holds them.
CRect ChildRect(CWnd* parent, CWnd* child)
{
    CRect r;
    child->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
}

// Makes a w by h buffer in the default section with each pixel set to the same value, or returns
// null when creating or writing fails. The caller releases the result with DeleteTccb on that
// section.
OvkZTccb* Filled(int w, int h, uint32_t pixel)
{
    OvkZTccb* b = OvkEGetDefaultSection()->CreateTccb(4, nullptr, 0);
    if (b == nullptr)
        return nullptr;
    // The cast makes the multiplication run in size_t rather than int.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, pixel);
    OvkZRect r(0, 0, w, h);
    if (b->WriteRect(r, r, pixels.data(), OvkZArraySize(w, h)) != kOvkOk)
        return nullptr;
    return b;
}

}  // namespace cdlg_bct_property_test
}  // namespace

// Checks positions against the client area, then drives the tab the way a user would and watches
// which page is visible and which view the application holds as current.
TEST(CDlgBCTProperty, LayoutTabsAndPages)
{
    using namespace cdlg_bct_property_test;
    CORVANE_REQUIRE_DISPLAY();
    // Declared ahead of the window so that it is in force while the window is built; the caption
    // then reads as the text's number, 10022, instead of its wording.
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    Window w;
    ASSERT_TRUE(w.created);
    CDlgBCTProperty* p = w.property;
    CRect client;
    p->GetClientRect(&client);
    // The graph is 100 pixels high and the tone bar 10, both at fixed heights. The width follows
    // the client area with a margin of 10 on each side, and only the tab also stretches downwards,
    // to 10 above the bottom.
    EXPECT_EQ(ChildRect(p, p->GetGraph()), CRect(10, 35, client.right - 10, 135));
    EXPECT_EQ(ChildRect(p, p->GetToneBar()), CRect(10, 152, client.right - 10, 162));
    EXPECT_EQ(ChildRect(p, p->GetTab()), CRect(10, 165, client.right - 10, client.bottom - 10));
    EXPECT_EQ(p->GetTab()->SendMessage(TCM_GETITEMCOUNT), 2);
    char text[64] = "";
    GetWindowTextA(w.hwnd(), text, sizeof(text));
    EXPECT_STREQ(text, "Text 10022");
    ASSERT_NE(p->GetGeneralView(), nullptr);
    EXPECT_TRUE(p->GetGeneralView()->IsWindowVisible());
    EXPECT_FALSE(p->GetInfoPage()->IsWindowVisible());
    // Both pages fill the tab's display area.
    EXPECT_EQ(ChildRect(p, p->GetGeneralView()), ChildRect(p, p->GetInfoPage()));
    // Choosing tab 1 shows the Exif page and makes the pane current.
    TestApp().SetBCTCurrentView(0);
    // TCM_SETCURSEL changes the selection without sending TCN_SELCHANGE, so the notification has
    // to be sent by hand afterwards. The current view was set to 0 before this, so the 4 found
    // below can only come from handling the change.
    p->GetTab()->SendMessage(TCM_SETCURSEL, 1);
    NMHDR n = {p->GetTab()->GetSafeHwnd(), 1693, static_cast<UINT>(TCN_SELCHANGE)};
    p->SendMessage(WM_NOTIFY, 1693, reinterpret_cast<LPARAM>(&n));
    EXPECT_FALSE(p->GetGeneralView()->IsWindowVisible());
    EXPECT_TRUE(p->GetInfoPage()->IsWindowVisible());
    EXPECT_EQ(TestApp().GetBCTCurrentView(), 4);
    // A pane in another property mode is not made current.
    w.pane.mode = 1;
    TestApp().SetBCTCurrentView(0);
    p->GetTab()->SendMessage(TCM_SETCURSEL, 0);
    // The same notification serves for both directions, because it carries no tab index; the page
    // shown depends on the selection made just before.
    p->SendMessage(WM_NOTIFY, 1693, reinterpret_cast<LPARAM>(&n));
    EXPECT_TRUE(p->GetGeneralView()->IsWindowVisible());
    EXPECT_EQ(TestApp().GetBCTCurrentView(), 0);
}

TEST(CDlgBCTProperty, RecordsClearingAndEqualRecords)
{
    using namespace cdlg_bct_property_test;
    CORVANE_REQUIRE_DISPLAY();
    if (BaseJpeg().empty())
        GTEST_SKIP() << "ImageMagick is missing";
    corvane_test::TempFolder folder;
    const std::string path = folder.Path() + "\\shown.jpg";
    // The make value is built with an explicit length of 5, since a std::string made from the
    // literal alone would stop before the terminating zero that belongs to the tag's text.
    ASSERT_TRUE(
        WriteExifJpeg(path, {R(kIfd0, 0x0112, 3, {6}), FixtureTag{kIfd0, 0x010F, 2, {}, std::string("Make\0", 5)},
                             R(kExif, 0x829A, 5, {1, 250})}));
    Window w;
    ASSERT_TRUE(w.created);
    CDlgBCTProperty* p = w.property;
    CBCT_FileData data(path.c_str());
    p->SetPropertyData(nullptr, &data, 1);
    EXPECT_GT(p->GetInfoPage()->GetItemCount(), 2);
    EXPECT_GT(p->GetGeneralView()->GetRowCount(), 0);
    // A record equal to the one on display is not shown again.
    CBCT_FileData same(*p->GetBCTFileData());
    // The later counts are relative to this one, so the test does not depend on how many displays
    // the first SetPropertyData caused.
    const int shown = p->GetDisplayCount();
    w.property->Show(&same);
    EXPECT_EQ(p->GetDisplayCount(), shown);
    w.property->Show(nullptr);  // no record: the current one again
    EXPECT_EQ(p->GetDisplayCount(), shown + 1);
    CBCT_FileData copy(data);
    p->SetPropertyDataForReadFileParameter(nullptr, &copy, 0);
    EXPECT_EQ(p->GetDisplayCount(), shown + 2);  // cleared first, so shown again
    // Clearing with redisplay empties both pages and the counts.
    p->InitPropertyData(1);
    EXPECT_EQ(p->GetInfoPage()->GetItemCount(), 0);
    // Clearing replaces the record as well as the pages, so the window no longer remembers the
    // file it showed.
    EXPECT_TRUE(p->GetBCTFileData()->GetPath().IsEmpty());
    EXPECT_EQ(p->GetHistogramMax(), 0u);
    EXPECT_EQ(p->GetSampleCount(), 0);
    // A record with an empty path is shown without reading.
    CBCT_FileData empty;
    p->SetPropertyData(nullptr, &empty, 1);
    EXPECT_EQ(p->GetInfoPage()->GetItemCount(), 0);
    // A rename shows the new name and path.
    p->ChangeFilePath("C:\\pictures\\renamed.jpg");
    // The record on display has an empty path at this point and the test creates no such file, so
    // both the path and the name in slot 0 must come from the string passed in.
    EXPECT_STREQ(p->GetBCTFileData()->GetPath(), "C:\\pictures\\renamed.jpg");
    EXPECT_STREQ(p->GetBCTFileData()->GetExifInfo(0), "renamed.jpg");
}

// An edit-parameter file's development values join the record only while
// the pane shows the browse layout (property mode 0).
TEST(CDlgBCTProperty, EditParameterFileValuesOnlyInTheBrowseLayout)
{
    using namespace cdlg_bct_property_test;
    CORVANE_REQUIRE_DISPLAY();
    if (BaseJpeg().empty())
        GTEST_SKIP() << "ImageMagick is missing";
    corvane_test::TempFolder folder;
    const std::string path = folder.Path() + "\\settings.TEF";
    // The content is an ordinary JPEG with one tag; it is the name ending in TEF that makes this
    // an edit-parameter file.
    ASSERT_TRUE(WriteExifJpeg(path, {R(kIfd0, 0x0112, 3, {1})}));
    CBCT_FileData data(path.c_str());
    CBCT_FileData developed(data);
    (void)CBCT_Calc::GetRawTagParam(path.c_str(), &developed);
    bool differs = false;
    for (int item = 9; item <= 13; ++item)
        differs = differs || strcmp(developed.GetExifInfo(item), data.GetExifInfo(item)) != 0;
    // If the development values equalled the plain ones, the comparison below would pass in both
    // modes and prove nothing.
    ASSERT_TRUE(differs);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Window w;
        ASSERT_TRUE(w.created);
        // The mode must be set before Show, because the values are joined while the record is
        // being displayed. A new window for each mode also keeps the equal-record check from
        // skipping the second display.
        w.pane.mode = mode;
        w.property->Show(&data);
        for (int item = 9; item <= 13; ++item)
            EXPECT_STREQ(w.property->GetBCTFileData()->GetExifInfo(item),
                         (mode == 0 ? developed : data).GetExifInfo(item))
                << item;
    }
}

TEST(CDlgBCTProperty, HistogramSampling)
{
    using namespace cdlg_bct_property_test;
    CORVANE_REQUIRE_DISPLAY();
    // Locals are destroyed in reverse order, so the host declared here outlives the window that is
    // handed its buffers.
    BufferHost host;
    ASSERT_NE(OvkEGetDefaultSection(), nullptr);
    Window w;
    ASSERT_TRUE(w.created);
    CDlgBCTProperty* p = w.property;
    struct Case {
        int w, h;
        uint32_t pixel;
        int bin;
        uint32_t counted;
        int samples;
    };
    // The first case counts each of its 1048576 pixels. In the second, 771 is 257 columns times 3
    // rows, which is what taking every fourth column (0 to 1024) and every fourth row (0, 4, 8)
    // gives, while 640 is 10250 / 16 rounded down. The sample count is therefore not the sum of
    // the bins there. The third case is small enough for all 6 pixels to count.
    const Case cases[] = {{1024, 1024, 0xFFFFFFFFu, 255, 1024u * 1024, 1024 * 1024},
                          {1025, 10, 0xFF000000u, 0, 771, 640},
                          {3, 2, 0xFF808080u, 128, 6, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        OvkZTccb* b = Filled(c.w, c.h, c.pixel);
        ASSERT_NE(b, nullptr);
        p->CreateHistData(b);
        EXPECT_EQ(p->GetHistogram()[c.bin], c.counted);
        // The same window serves all the cases, so this also shows that the maximum starts afresh:
        // 771 could not follow 1048576 if the old value were kept.
        EXPECT_EQ(p->GetHistogramMax(), c.counted);
        EXPECT_EQ(p->GetSampleCount(), c.samples);
        ASSERT_NE(w.property->GetGraph()->GetPoints(), nullptr);
        // The graph receives the raw counts, not values scaled to its height.
        EXPECT_EQ(w.property->GetGraph()->GetPoints()[c.bin], c.counted);
        (void)OvkEGetDefaultSection()->DeleteTccb(b);
    }
}

TEST(CDlgBCTProperty, FloatingWindowPostsItsCloseAndGoes)
{
    using namespace cdlg_bct_property_test;
    CORVANE_REQUIRE_DISPLAY();
    Window w;
    ASSERT_TRUE(w.created);
    // Kept in a local because the object, and with it GetSafeHwnd, is gone once WM_CLOSE has been
    // handled.
    const HWND hwnd = w.hwnd();
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    // The notice is posted rather than sent, so it reaches the pane only when messages are pumped;
    // the wait ends early as soon as the counter moves.
    corvane_test::PumpUntil([&] { return w.pane.closed > 0; }, 1000);
    EXPECT_EQ(w.pane.closed, 1);
    w.created = false;  // deleted itself
    // Destroyed otherwise, it also tells its pane once.
    Window v;
    ASSERT_TRUE(v.created);
    // This route skips WM_CLOSE. The second Window has a pane of its own, so its counter starts at
    // 0 and must still end at exactly 1.
    v.property->DestroyWindow();
    v.created = false;
    corvane_test::PumpUntil([&] { return v.pane.closed > 0; }, 1000);
    EXPECT_EQ(v.pane.closed, 1);
}

TEST(CDlgBCTProperty, PictureOfBothTabs)
{
    using namespace cdlg_bct_property_test;
    CORVANE_REQUIRE_DISPLAY();
    if (BaseJpeg().empty())
        GTEST_SKIP() << "ImageMagick is missing";
    BufferHost host;
    corvane_test::TempFolder folder;
    const std::string path = folder.Path() + "\\shot.jpg";
    // Rationals are written as numerator and denominator: 1/250 for the exposure time, 28/10 for
    // an aperture of 2.8, and 2/3 for the exposure bias, which uses the signed type 10.
    ASSERT_TRUE(WriteExifJpeg(path, {R(kIfd0, 0x0112, 3, {1}), R(kExif, 0x829A, 5, {1, 250}),
                                     R(kExif, 0x829D, 5, {28, 10}), R(kExif, 0x9204, 10, {2, 3})}));
    Window w;
    ASSERT_TRUE(w.created);
    OvkZTccb* b = OvkEGetDefaultSection()->CreateTccb(4, nullptr, 0);
    ASSERT_NE(b, nullptr);
    std::vector<uint32_t> ramp(256 * 64);
    for (size_t i = 0; i < ramp.size(); ++i) {
        // The buffer is 256 wide, so the remainder is the column: pixel 300 lies in column 44 and
        // becomes 0xFF2C2C2C. Each grey level thus occurs 64 times, once per row.
        const uint32_t v = static_cast<uint32_t>(i % 256);
        ramp[i] = 0xFF000000u | v << 16 | v << 8 | v;
    }
    OvkZRect r(0, 0, 256, 64);
    ASSERT_EQ(b->WriteRect(r, r, ramp.data(), OvkZArraySize(256, 64)), kOvkOk);
    CBCT_FileData data(path.c_str());
    w.property->SetPropertyData(b, &data, 1);
    auto shot = [&](const char* name) {
        RedrawWindow(w.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        // The condition is never true, so this pumps messages for the whole interval and lets
        // posted painting finish before the picture is taken.
        corvane_test::PumpUntil([] { return false; }, 150);
        return corvane_test::SaveWindowPng(w.hwnd(), name);
    };
    EXPECT_FALSE(shot("property_general").empty());
    w.property->GetTab()->SendMessage(TCM_SETCURSEL, 1);
    NMHDR n = {w.property->GetTab()->GetSafeHwnd(), 1693, static_cast<UINT>(TCN_SELCHANGE)};
    w.property->SendMessage(WM_NOTIFY, 1693, reinterpret_cast<LPARAM>(&n));
    EXPECT_FALSE(shot("property_exif").empty());
    // The tone bar: black ring, first inner column black, white at its end.
    const corvane_test::WindowPicture pic = corvane_test::CaptureWindow(w.hwnd());
    // ChildRect's result is relative to the property window, and the picture is indexed with the
    // same coordinates.
    const CRect tone = ChildRect(w.property, w.property->GetToneBar());
    EXPECT_EQ(pic.At(tone.left, tone.top + 5), 0x000000u);
    EXPECT_EQ(pic.At(tone.left + 1, tone.top + 5), 0x000000u);
    // The right edge is exclusive, so right - 1 is the ring and right - 2 the last inner column.
    // Comparing with 0xF0 leaves room for a gradient that does not quite reach 255 there.
    EXPECT_GT(pic.At(tone.right - 2, tone.top + 5) & 0xFF, 0xF0u);
    // The graph's frame and its markers.
    const CRect graph = ChildRect(w.property, w.property->GetGraph());
    // Grey levels per pixel, leaving out the one-pixel frame on both sides. For a graph 380 wide
    // this is 256 / 378, about 0.677, which puts the marker for level 15 at 22 pixels from the
    // left; the row 50 down is half the graph's height.
    const double s = 256.0 / (graph.Width() - 2);
    EXPECT_EQ(pic.At(graph.left + static_cast<int>(15 / s), graph.top + 50), 0xFF0000u);
    (void)OvkEGetDefaultSection()->DeleteTccb(b);
}

// At the property pane's width in the browse window (320 pixels) and wider,
// the general panel shows the shooting date whole beside its label, and the
// date and comment buttons lie within the panel with their texts whole;
// nothing needs the panel scrolled sideways.
TEST(CDlgBCTProperty, NothingOfTheGeneralPanelIsCutAtThePanesWidth)
{
    using namespace cdlg_bct_property_test;
    CORVANE_REQUIRE_DISPLAY();
    if (BaseJpeg().empty())
        GTEST_SKIP() << "ImageMagick is missing";
    corvane_test::TempFolder folder;
    const std::string path = folder.Path() + "\\dated.jpg";
    // The length of 20 covers the 19 characters of the date text and its terminating zero.
    ASSERT_TRUE(WriteExifJpeg(path, {R(kIfd0, 0x0112, 3, {1}), R(kExif, 0x829A, 5, {1, 250}),
                                     B(kExif, 0x9003, 2, std::string("2026:06:15 10:20:30\0", 20)),
                                     B(kExif, 0x9004, 2, std::string("2026:06:15 10:20:30\0", 20))}));
    for (const int width : {320, 420, 640}) {
        SCOPED_TRACE(width);
        Window w;
        ASSERT_TRUE(w.created);
        w.property->MoveWindow(0, 0, width, 660);
        CBCT_FileData data(path.c_str());
        w.property->SetPropertyData(nullptr, &data, 1);
        CBCTGeneralView* view = w.property->GetGeneralView();
        ASSERT_NE(view, nullptr);
        RedrawWindow(w.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        corvane_test::PumpUntil([] { return false; }, 100);
        // The picture has one fixed name, so it is taken only at the narrowest width, where
        // cutting is most likely.
        if (width == 320) {
            EXPECT_FALSE(corvane_test::SaveWindowPng(w.hwnd(), "property_general_pane_width").empty());
        }
        CRect client;
        view->GetClientRect(&client);
        // Every label whole in its column.
        for (int i = 0; i < CBCTGeneralView::kRows; ++i) {
            CBCT_PropertyMoveButton* r = view->GetRow(i);
            if (!r->IsWindowVisible())
                continue;
            // A new device context starts with the system font, so the row's own font has to be
            // selected before measuring. The old one goes back in before the context is released.
            CClientDC rowDc(r);
            CFont* f = r->GetFont();
            CFont* was = f != nullptr ? rowDc.SelectObject(f) : nullptr;
            const int label = rowDc.GetTextExtent(r->GetLabelText()).cx;
            if (was != nullptr)
                rowDc.SelectObject(was);
            // The 10 pixels are room beside the text: a label 90 wide needs a column of at least
            // 100.
            EXPECT_LE(label + 10, r->GetLeftRect().Width()) << static_cast<const char*>(r->GetLabelText());
        }
        // The date: its value beside the label, whole at the row's font.
        const int dateRow = view->GetItemRow(3, 6);
        // A negative row means the item is not shown; stopping here keeps it from being used as an
        // index in GetRow.
        ASSERT_GE(dateRow, 0);
        CBCT_PropertyMoveButton* row = view->GetRow(dateRow);
        const CString date = w.property->GetBCTFileData()->GetExifInfo(23);
        // An empty date would measure 0 wide and pass the width check below, so the text must
        // first be shown to hold the year.
        ASSERT_NE(date.Find("2026"), -1) << static_cast<const char*>(date);
        CClientDC dc(row);
        CFont* font = row->GetFont();
        CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
        const CSize text = dc.GetTextExtent(date);
        if (old != nullptr)
            dc.SelectObject(old);
        EXPECT_LE(text.cx + 10, row->GetRightRect().Width()) << static_cast<const char*>(date);
        CRect rowRect;
        row->GetWindowRect(&rowRect);
        view->ScreenToClient(&rowRect);
        EXPECT_LE(rowRect.right, client.right);
        // The buttons: within the panel, their texts whole.
        for (CWnd* button : {static_cast<CWnd*>(&view->m_BtnShootDate), static_cast<CWnd*>(&view->m_BtnComment)}) {
            EXPECT_TRUE(button->IsWindowVisible());
            CRect r;
            button->GetWindowRect(&r);
            view->ScreenToClient(&r);
            EXPECT_GE(r.left, client.left);
            EXPECT_LE(r.right, client.right);
        }
        // Windows keeps this style bit set while a window has a horizontal scroll bar, so its
        // absence shows that the content fits the width.
        EXPECT_EQ(view->GetStyle() & WS_HSCROLL, 0u);
        const std::vector<std::string> problems = corvane_test::WindowTextProblems(w.hwnd(), "property");
        // The streamed part is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(problems.empty()) << problems.front();
    }
}
