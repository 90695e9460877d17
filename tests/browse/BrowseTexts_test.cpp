// The browse window's words: the menus of the frame in every edition (every
// popup, distinct accelerators), its tool bar's button names, and the
// panels and panes of each browse status (thumbnail list, single picture,
// light box) with the property rows: each label that belongs has words from
// the text library and each text fits its control. Pictures go to
// shots/texts_browse_*.png.
#include "BrowseFrameFixture.h"

#include "BrowseRes.h"
#include "CAppDisplay1View.h"
#include "CAppImageWnd.h"
#include "CBCTGeneralView.h"
#include "CBCT_PropertyMoveButton.h"
#include "WindowTextCheck.h"

namespace {
namespace browse_texts_test {

void Report(const std::vector<std::string>& problems)
{
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
}

// The property rows draw their names themselves, cut with an ellipsis.
void CheckRows(HWND window, std::vector<std::string>* problems)
{
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        CWnd* wnd = CWnd::FromHandlePermanent(child);
        if (CBCT_PropertyMoveButton* row = dynamic_cast<CBCT_PropertyMoveButton*>(wnd)) {
            CString text;
            row->GetWindowText(text);
            if (!text.IsEmpty() && row->IsWindowVisible()) {
                HDC dc = ::GetDC(child);
                HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(row->SendMessage(WM_GETFONT)));
                SIZE extent = {};
                ::GetTextExtentPoint32A(dc, text, text.GetLength(), &extent);
                ::SelectObject(dc, old);
                ::ReleaseDC(child, dc);
                if (corvane_test::IsTextPlaceholder(static_cast<const char*>(text)))
                    problems->push_back("property row \"" + std::string(text) + "\" is a placeholder");
                if (extent.cx > row->GetLeftRect().Width() - 4)
                    problems->push_back("property row \"" + std::string(text) + "\" is cut");
            }
        }
        CheckRows(child, problems);
    }
}

class BrowseTextsTest : public BrowseFrameTest { };

}  // namespace browse_texts_test
using browse_texts_test::BrowseTextsTest;
}  // namespace

TEST_F(BrowseTextsTest, TextsOfTheMenusAndBarsInEveryEdition)
{
    using namespace browse_texts_test;
    BrowseTestApp& app = TestApp();
    for (int edition : {0, 1, 2}) {
        SCOPED_TRACE(::testing::Message() << "edition " << edition);
        if (::IsWindow(frame->GetSafeHwnd()))
            frame->DestroyWindow();
        Pump();
        app.edition = edition;
        ASSERT_EQ(app.CreateBrowseFrameWnd(), 1);
        frame = DYNAMIC_DOWNCAST(CBrowseFrame, app.GetBrowseWnd());
        ASSERT_NE(frame, nullptr);
        Pump();
        const std::string name = "edition " + std::to_string(edition);
        Report(corvane_test::MenuTextProblems(frame->GetMenuBar()->GetMenuHandle(), name + " menu bar"));
        // The window with its menu bar, tool bar and title in this edition's
        // texts (checked as it is pictured), then each drop-down of the bar
        // as it opens, every entry measured as it is drawn.
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, 1000, 700, TRUE);
        Pump();
        corvane_test::SaveWindowPng(frame->GetSafeHwnd(), "texts_browse_frame_edition" + std::to_string(edition));
        CMenuBarEx* bar = frame->GetMenuBar();
        for (int i = 0; i < bar->GetItemCount(); ++i) {
            const CMenuBarButton* button = dynamic_cast<const CMenuBarButton*>(bar->GetItem(i));
            if (button == nullptr || button->IsHidden() || button->m_hSubMenu == nullptr)
                continue;
            bool opened = false;
            Report(corvane_test::ContextMenuProblems([&] { bar->TrackPopup(i); },
                                                     name + " menu " + static_cast<const char*>(button->m_strBtn),
                                                     &opened, frame->GetMenuDrawer()));
            EXPECT_TRUE(opened) << name << " menu " << i;
        }
        for (INT_PTR i = 0; i < frame->GetButtonTexts().GetSize(); ++i) {
            const std::string text = static_cast<const char*>(frame->GetButtonTexts()[i]);
            EXPECT_FALSE(text.empty() || corvane_test::IsTextPlaceholder(text)) << name << " button " << i;
        }
        CString title;
        frame->GetWindowText(title);
        EXPECT_FALSE(corvane_test::IsTextPlaceholder(static_cast<const char*>(title))) << title;
    }
}

TEST_F(BrowseTextsTest, TextsOfEveryStatusFit)
{
    using namespace browse_texts_test;
    BrowseTestApp& app = TestApp();
    app.m_CollectionA.RemoveAll();
    app.m_CollectionB.RemoveAll();
    struct Case {
        int status;
        const char* name;
        std::vector<int> templates;
    };
    const Case cases[] = {
        {1, "thumbnails", {IDD_BCT_VIEW, IDD_APP_PROPERTY, IDD_APP_COLA_VIEW, IDD_APP_COLB_VIEW}},
        {2, "single_picture", {IDD_APP_CTRL, IDD_APP_DISPLAY1, IDD_VIEW_ZOOM}},
        {4, "light_box", {IDD_VLB_THUMB, IDD_VLB_MODE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Status(c.status, 1);
        Pump();
        RedrawWindow(frame->GetSafeHwnd(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        corvane_test::PumpUntil([] { return false; }, 150);
        // The picture's texts are checked as it is taken.
        corvane_test::SaveWindowPng(frame->GetSafeHwnd(), std::string("texts_browse_") + c.name);
        std::vector<std::string> problems;
        CheckRows(frame->GetSafeHwnd(), &problems);
        Report(problems);
        for (int id : c.templates)
            corvane_test::TextWalk::Seen(id);
        if (c.status != 2)
            continue;
        // The display pane's menus: the information kinds and the picture's.
        CAppDisplay1View* display = frame->GetDisplay1View();
        ASSERT_NE(display, nullptr);
        bool opened = false;
        Report(corvane_test::ContextMenuProblems([&] { display->SendMessage(WM_BCT_POPUPTHUMBDATA); },
                                                 "display information menu", &opened));
        EXPECT_TRUE(opened);
        opened = false;
        Report(corvane_test::ContextMenuProblems(
            [&] { display->SendMessage(WM_BCT_IMAGEWND_RBUTTONDOWN, 4, MAKELPARAM(10, 10)); }, "display picture menu",
            &opened));
        EXPECT_TRUE(opened);
    }
}

TEST(BrowseTexts, ZEveryTemplateOfThisProgramWasOpened)
{
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextWalk::ExpectEveryTemplateOf("browse");
}
