// The header and footer item dialog: typed texts against the fixed items
// and the five texts each place keeps.
#include "CDlgPrintPages.h"

#include "CBCT_ApplicationApp.h"
#include "PrintRes.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {
namespace cdlg_print_header_footer_test {

// The record belongs to the application object, so it outlives each test; the reference lets tests
// prepare it and read back what the dialog stored.
CBCT_PrintLayoutData& Record()
{
    return CBCT_ApplicationApp::GetApp()->m_PrintLayoutData;
}

std::string Entry(HWND list, int i)
{
    // CB_GETLBTEXT takes no buffer size, so an entry read here must fit 256 bytes with its
    // terminator.
    char text[256] = "";
    ::SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    return text;
}

class HeaderFooterFixture : public ::testing::Test {
protected:
    void SetUp() override { Record().SetDefault(); }
    void TearDown() override
    {
        // SetUp creates no window, so a test that ends before Open has no handle to destroy.
        if (dialog.GetSafeHwnd())
            dialog.DestroyWindow();
    }
    void Open(int kind)
    {
        // The kind picks which half of the record the dialog works on, so it is set before the
        // window exists.
        dialog.m_nKind = kind;
        ASSERT_TRUE(dialog.Create(IDD_PRINT_HEADER_FOOTER, nullptr));
    }
    HWND List(int slot) { return ::GetDlgItem(dialog.GetSafeHwnd(), CDlgPrintHeaderFooter::kSlotLists[slot]); }
    void Type(int slot, const std::string& text) { ::SetWindowTextA(List(slot), text.c_str()); }
    // SendMessage returns only after the command is handled, so the record can be checked straight
    // afterwards.
    void Ok() { ::SendMessageA(dialog.GetSafeHwnd(), WM_COMMAND, IDOK, 0); }

    CDlgPrintHeaderFooter dialog;
};

}  // namespace cdlg_print_header_footer_test
using cdlg_print_header_footer_test::HeaderFooterFixture;
}  // namespace

TEST_F(HeaderFooterFixture, FixedItemTextSelectsItsCode)
{
    using namespace cdlg_print_header_footer_test;
    CORVANE_REQUIRE_DISPLAY();
    Open(kPrintKindIndex);
    // The fixed items' texts come from the text library; distinct stand-ins
    // where it has none.
    const char* fixed[3] = {"Today", "Page", "Page of pages"};
    // List positions double as stored codes: 0 is the empty place, 1 to 3 the fixed items, and
    // kept texts start at 4.
    for (int code = 1; code <= 3; ++code) {
        // Deleting and inserting at the same index leaves the other codes where they were.
        if (Entry(List(0), code).empty()) {
            ::SendMessageA(List(0), CB_DELETESTRING, code, 0);
            ::SendMessageA(List(0), CB_INSERTSTRING, code, reinterpret_cast<LPARAM>(fixed[code - 1]));
        }
    }
    for (int code = 1; code <= 3; ++code) {
        Type(0, Entry(List(0), code));
        dialog.CommitSlotText(0);
        EXPECT_EQ(::SendMessageA(List(0), CB_GETCURSEL, 0, 0), code);
        // 4 is the empty entry plus three fixed items; a typed text taken as new would make it 5.
        EXPECT_EQ(::SendMessageA(List(0), CB_GETCOUNT, 0, 0), 4) << "no new text";
    }
}

TEST_F(HeaderFooterFixture, SixthTextDropsTheOldestAndOkStoresNewestFirst)
{
    using namespace cdlg_print_header_footer_test;
    CORVANE_REQUIRE_DISPLAY();
    Open(kPrintKindContact);
    // Six texts compete for five places, so "text 1" falls out when "text 6" is committed.
    for (int k = 1; k <= 6; ++k) {
        Type(2, "text " + std::to_string(k));
        dialog.CommitSlotText(2);
    }
    // Case matters: "TEXT 6" is another text.
    Type(2, "text 6");
    // Repeating the newest text must add nothing. The count would be 9 either way, 4 + 5, but a
    // duplicate would push out "text 2", which the loop over the stored texts would reveal.
    dialog.CommitSlotText(2);
    EXPECT_EQ(::SendMessageA(List(2), CB_GETCOUNT, 0, 0), 9);
    // Typed and never dropped down: still taken at OK.
    Type(4, "footer words");
    Type(5, "");
    Ok();
    const CStringArray& texts = Record().m_aContactSlotText[2];
    ASSERT_EQ(texts.GetSize(), 5);
    // j = 0 expects "text 6" and j = 4 expects "text 2".
    for (int j = 0; j < 5; ++j)
        EXPECT_STREQ(texts[j], ("text " + std::to_string(6 - j)).c_str());
    // The selected text is the newest, so its code is the first one after the fixed items.
    EXPECT_EQ(Record().m_nContactSlot[2], 4);
    ASSERT_EQ(Record().m_aContactSlotText[4].GetSize(), 1);
    EXPECT_STREQ(Record().m_aContactSlotText[4][0], "footer words");
    EXPECT_EQ(Record().m_nContactSlot[4], 4);
    EXPECT_EQ(Record().m_nContactSlot[5], 0) << "an empty place stores 0";
    EXPECT_EQ(Record().m_aIndexSlotText[2].GetSize(), 0) << "index sheets untouched";
}

TEST_F(HeaderFooterFixture, OpensOnTheRecordAndShowsItsPage)
{
    using namespace cdlg_print_header_footer_test;
    CORVANE_REQUIRE_DISPLAY();
    // The record is filled before Open, since the lists are expected to show it as soon as the
    // window is created.
    Record().m_aIndexSlotText[3].Add("left words");
    Record().m_nIndexSlot[3] = 4;
    Record().m_nIndexSlot[1] = 3;
    Open(kPrintKindIndex);
    EXPECT_EQ(::SendMessageA(List(3), CB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(Entry(List(3), 4), "left words");
    EXPECT_EQ(::SendMessageA(List(1), CB_GETCURSEL, 0, 0), 3);
    dialog.ShowWindow(SW_SHOW);
    ::RedrawWindow(dialog.GetSafeHwnd(), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // The predicate never holds, so pumping runs to its limit before the picture is taken.
    corvane_test::PumpUntil([] { return false; }, 200);
    EXPECT_FALSE(corvane_test::SaveWindowPng(dialog.GetSafeHwnd(), "print_header_footer").empty());
}
