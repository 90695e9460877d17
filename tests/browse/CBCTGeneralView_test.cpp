// The general property view: sections, rows, buttons, folding, stripes,
// marks and the shared delimiter.
#include "BrowseTestSupport.h"

#include "CBCTGeneralView.h"

namespace {
namespace cbct_general_view_test {

// Exercises the general property view in a real window: each test feeds it a record, then reads
// back rows, rectangles, fonts or pixels. SetUp builds a fresh parent and view for each test, and
// the view's rows must be initialised before a record is set. Row windows have fixed ranges, 0-3
// for section 1, 4-20 for section 2 and 21-28 for section 3, and shown items are packed from the
// start of their range. So a row number names a place on screen, while GetItemRow finds where an
// item landed.
class GeneralViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        parent.reset(new PaneParent(420, 700));
        // Held as a plain pointer because the window owns the object; deleting it here as well
        // would free it twice.
        view = new CBCTGeneralView;  // deletes itself with its window
        ASSERT_TRUE(view->CreateView(parent.get(), 812));
        view->MoveWindow(0, 0, 420, 700);
        view->InitPropertyItems();
        parent->Pump();
    }
    // Destroying the parent takes the child view with it, so the view pointer must not be used
    // afterwards.
    void TearDown() override { parent.reset(); }

    // Builds a record whose texts are either "value 0", "value 1" and so on, or "---", which the
    // view treats as nothing to show.
    static CBCT_FileData Record(const char* path, bool all)
    {
        CBCT_FileData d;
        d.SetPath(path);
        for (int i = 0; i < CBCT_FileData::kDisplayItems; ++i) {
            CString v;
            v.Format("value %d", i);
            d.m_strDisplay[i] = all ? v : CString("---");
        }
        return d;
    }
    // Reads the window's own style bit, not IsWindowVisible, which would also depend on the
    // ancestors being shown.
    bool Visible(CWnd* w) const { return w->GetSafeHwnd() != nullptr && (w->GetStyle() & WS_VISIBLE) != 0; }
    int VisibleRows(int first, int count)
    {
        int n = 0;
        for (int i = first; i < first + count; ++i)
            n += Visible(view->GetRow(i));
        return n;
    }
    // Client coordinates make rectangles of rows, headers and buttons directly comparable.
    CRect RectOf(CWnd* w)
    {
        CRect r;
        w->GetWindowRect(&r);
        view->ScreenToClient(&r);
        return r;
    }

    std::unique_ptr<PaneParent> parent;
    CBCTGeneralView* view = nullptr;
};

TEST_F(GeneralViewTest, EmptyRecordShowsOnlyTheHeaders)
{
    CBCT_FileData d = Record("", false);
    view->SetPropertyData(&d);
    EXPECT_EQ(VisibleRows(0, CBCTGeneralView::kRows), 0);
    EXPECT_FALSE(Visible(&view->m_BtnShootDate));
    EXPECT_FALSE(Visible(&view->m_BtnComment));
    const int h = view->GetRowHeight();
    EXPECT_GT(h, 0);
    // Three headers, each a row height plus 3 pixels, remain without any rows: with h = 20 that is
    // 69.
    EXPECT_EQ(view->GetTotalSize().cy, 3 * (h + 3));
    EXPECT_GE(view->GetButtonWidth(), 100);
    // A null record changes nothing.
    view->SetPropertyData(nullptr);
    EXPECT_EQ(view->GetRowCount(), 0);
}

TEST_F(GeneralViewTest, FolderOnlyGivesThreeRowsInSectionThree)
{
    CBCT_FileData d = Record("C:\\pictures\\a.jpg", false);
    // The line break is dropped and the ampersand doubled, so that the control draws it instead of
    // underlining the next letter.
    d.m_strDisplay[24] = "first\r\nsecond & third";
    view->SetPropertyData(&d);
    EXPECT_EQ(VisibleRows(0, 21), 0);
    // A path alone is enough for the folder, date and comment rows, although the date text is
    // still "---".
    EXPECT_EQ(VisibleRows(21, 8), 3);
    EXPECT_EQ(view->GetItemRow(3, 5), 21);
    EXPECT_EQ(view->GetItemRow(3, 6), 22);
    EXPECT_EQ(view->GetItemRow(3, 7), 23);
    ASSERT_EQ(view->GetRowCount(), 3);
    EXPECT_STREQ(view->GetRowText(0, 1), "C:\\pictures");
    EXPECT_STREQ(view->GetRowText(2, 1), "firstsecond && third");
    EXPECT_TRUE(Visible(&view->m_BtnShootDate));
    EXPECT_TRUE(Visible(&view->m_BtnComment));
    // The buttons sit beside the date and comment rows.
    EXPECT_EQ(RectOf(&view->m_BtnShootDate).top, RectOf(view->GetRow(22)).top);
    EXPECT_EQ(RectOf(&view->m_BtnComment).top, RectOf(view->GetRow(23)).top);
    EXPECT_LE(RectOf(view->GetRow(22)).right, RectOf(&view->m_BtnShootDate).left);
}

TEST_F(GeneralViewTest, FewerItemsLeaveNoEarlierRowAndFoldingStays)
{
    CBCT_FileData all = Record("C:\\pictures\\a.jpg", true);
    view->SetPropertyData(&all);
    EXPECT_EQ(VisibleRows(0, 4), 4);
    EXPECT_EQ(VisibleRows(4, 17), 17);
    EXPECT_EQ(VisibleRows(21, 8), 8);
    const int h = view->GetRowHeight();
    // With h = 20 this is 69 for the headers plus 580 for the 29 rows, 649 in all.
    EXPECT_EQ(view->GetTotalSize().cy, 3 * (h + 3) + h * 29);

    // Set over the full record on purpose: rows left from it would show up in the counts below.
    CBCT_FileData few = Record("", false);
    few.m_strDisplay[2] = "camera id";
    few.m_strDisplay[9] = "flash";
    view->SetPropertyData(&few);
    EXPECT_EQ(VisibleRows(0, 4), 1);
    EXPECT_EQ(view->GetItemRow(1, 2), 0);  // the first row of its section
    EXPECT_EQ(VisibleRows(4, 17), 1);
    EXPECT_EQ(view->GetItemRow(2, 6), 4);
    EXPECT_EQ(VisibleRows(21, 8), 0);
    EXPECT_EQ(view->GetTotalSize().cy, 3 * (h + 3) + h * 2);

    // Folding section 1 hides its row and moves header 2 up.
    const int header2 = RectOf(&view->m_BtnSection2).top;
    // Sent, not posted, so the fold is finished before the checks that follow.
    view->SendMessage(WM_COMMAND, MAKEWPARAM(1175, BN_CLICKED),
                      reinterpret_cast<LPARAM>(view->m_BtnSection1.GetSafeHwnd()));
    EXPECT_FALSE(view->IsExpanded(1));
    EXPECT_EQ(VisibleRows(0, 4), 0);
    // Only one row was showing in section 1, so the header rises by exactly one row height.
    EXPECT_EQ(RectOf(&view->m_BtnSection2).top, header2 - h);
    EXPECT_EQ(view->GetTotalSize().cy, 3 * (h + 3) + h);
    view->SetPropertyData(&all);
    EXPECT_EQ(VisibleRows(0, 4), 0);  // stays folded
    // Folding section 3 hides its buttons too.
    view->SendMessage(WM_COMMAND, MAKEWPARAM(2309, BN_CLICKED),
                      reinterpret_cast<LPARAM>(view->m_BtnSection3.GetSafeHwnd()));
    EXPECT_EQ(VisibleRows(21, 8), 0);
    EXPECT_FALSE(Visible(&view->m_BtnShootDate));
    EXPECT_FALSE(Visible(&view->m_BtnComment));
}

TEST_F(GeneralViewTest, NarrowClientScrollsAndStripesAlternate)
{
    CBCT_FileData all = Record("C:\\pictures\\a.jpg", true);
    view->SetPropertyData(&all);
    view->MoveWindow(0, 0, 150, 300);
    parent->Pump();
    // Too narrow for the buttons beside their rows: each takes the line
    // under its row, and the panel is laid out as wide as the shooting
    // date needs (and the buttons at least), scrolling sideways.
    EXPECT_GT(view->GetTotalSize().cx, 150);
    EXPECT_GE(view->GetTotalSize().cx, view->GetButtonWidth() + 10);
    EXPECT_TRUE(view->GetStyle() & WS_HSCROLL);
    const int dateRow = view->GetItemRow(3, 6);
    ASSERT_GE(dateRow, 0);
    EXPECT_EQ(RectOf(&view->m_BtnShootDate).top, RectOf(view->GetRow(dateRow)).bottom);
    {
        CBCT_PropertyMoveButton* row = view->GetRow(dateRow);
        CClientDC dc(row);
        // The text must be measured in the row's own font; a new device context starts with the
        // system font.
        CFont* old = dc.SelectObject(row->GetFont());
        EXPECT_LE(dc.GetTextExtent(row->GetValueText()).cx + 10, row->GetRightRect().Width());
        // The row's font has to be out of the device context before that is released at the end of
        // the block.
        dc.SelectObject(old);
    }
    view->MoveWindow(0, 0, 420, 700);
    // Paints the view and its children at once, so the capture does not catch the old narrow
    // layout.
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    parent->Pump();
    const corvane_test::WindowPicture shot = corvane_test::CaptureWindow(view->GetSafeHwnd());
    struct Case {
        int row;
        unsigned rgb;
    };
    // Stripes restart in each section: row 21 is odd yet has the darker shade of rows 0 and 4,
    // being first in its section.
    const Case kCases[] = {{0, 0xD4D0C8}, {1, 0xE5E3DE}, {4, 0xD4D0C8}, {5, 0xE5E3DE}, {21, 0xD4D0C8}};
    for (const Case& c : kCases) {
        // One pixel inside the corner samples the background, clear of the text and the
        // neighbouring row.
        const CRect r = RectOf(view->GetRow(c.row));
        EXPECT_EQ(shot.At(r.left + 1, r.top + 1), c.rgb) << c.row;
    }
    // The picture shows the whole panel (every row of the record and both
    // buttons), taller than the panel it scrolls in above.
    CRect frame;
    parent->GetWindowRect(&frame);
    parent->MoveWindow(frame.left, frame.top, frame.Width(), frame.Height() + 120);
    view->MoveWindow(0, 0, 420, 820);
    parent->Pump();
    corvane_test::SaveWindowPng(view->GetSafeHwnd(), "general_property_view");
}

TEST_F(GeneralViewTest, ItalicMarksAndSharedDelimiter)
{
    CBCT_FileData all = Record("C:\\pictures\\a.jpg", true);
    view->SetPropertyData(&all);
    // Flags follow their own numbering, not row numbers: flag 27 marks row 4.
    int flags[28] = {};
    flags[1] = 1;   // section 1 item 1
    flags[27] = 1;  // section 2 item 0
    view->ChangeItalic(flags);
    auto weight = [&](int row, BYTE* italic) {
        LOGFONTA lf = {};
        // Asks the control for the font it really uses, so the check covers what is drawn.
        HFONT f = reinterpret_cast<HFONT>(view->GetRow(row)->SendMessage(WM_GETFONT));
        GetObjectA(f, sizeof lf, &lf);
        *italic = lf.lfItalic;
        return lf.lfWeight;
    };
    BYTE italic = 0;
    EXPECT_EQ(weight(1, &italic), FW_BOLD);
    EXPECT_TRUE(italic);
    EXPECT_EQ(weight(4, &italic), FW_BOLD);
    EXPECT_TRUE(italic);
    EXPECT_EQ(weight(0, &italic), FW_NORMAL);
    EXPECT_FALSE(italic);
    int none[28] = {};
    view->ChangeItalic(none);
    // Samples all three sections, including the first and last row, to show that zero flags remove
    // earlier marks.
    for (int row : {0, 1, 4, 10, 21, 28}) {
        EXPECT_EQ(weight(row, &italic), FW_NORMAL) << row;
        EXPECT_FALSE(italic) << row;
    }
    view->ChangeItalic(nullptr);

    view->SendMessage(WM_BCT_MOVEDELIMIT, 140, 0);
    // Compares the rows of sections 1 and 2 with row 0 rather than with 140, so it checks that
    // they agree, not the exact position.
    for (int row = 0; row < 21; ++row)
        EXPECT_EQ(view->GetRow(row)->GetDelimitPos(), view->GetRow(0)->GetDelimitPos()) << row;
}

}  // namespace cbct_general_view_test
}  // namespace
