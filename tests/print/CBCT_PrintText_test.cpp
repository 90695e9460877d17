#include "CBCT_PrintText.h"

#include <gtest/gtest.h>

TEST(PrintText, MeasuresWithOverhangs)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    LOGFONTA font{};
    font.lfHeight = -40;
    lstrcpynA(font.lfFaceName, "Arial", LF_FACESIZE);
    HFONT handle = ::CreateFontIndirectA(&font);
    HGDIOBJ previous = ::SelectObject(dc.GetSafeHdc(), handle);

    EXPECT_TRUE(g_fnCalcTextRect(&dc, "").IsRectNull()) << "an empty text is an empty rectangle";
    CRect one = g_fnCalcTextRect(&dc, "Hello");
    CRect plain(0, 0, 0, 0);
    ::DrawTextA(dc.GetSafeHdc(), "Hello", 5, &plain, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_GE(one.Width(), plain.Width() - 2);
    EXPECT_GE(one.Height(), plain.Height());
    // Two lines are measured as a block: taller than one, as wide as the longer.
    CRect two = g_fnCalcTextRect(&dc, "Hello\r\n\r\nlonger line");
    EXPECT_GT(two.Height(), one.Height());
    EXPECT_GT(two.Width(), one.Width());
    ::SelectObject(dc.GetSafeHdc(), previous);
    ::DeleteObject(handle);
}

TEST(PrintText, PhotoDateBox)
{
    EXPECT_EQ(PhotoDateBox(CRect(0, 0, 1000, 800), 200, false), CRect(780, 0, 980, 784));
    EXPECT_EQ(PhotoDateBox(CRect(0, 0, 1000, 800), 200, true), CRect(750, 0, 950, 760));
    // A text wider than the box keeps the whole box.
    EXPECT_EQ(PhotoDateBox(CRect(10, 10, 110, 60), 500, false), CRect(10, 10, 108, 59));
}

TEST(PrintText, HeaderAndFooterTexts)
{
    CBCT_PrintLayoutData r;
    r.SetDefault();
    r.m_nIndexSlot[0] = 3;
    r.m_nIndexSlot[1] = 2;
    r.m_nIndexSlot[2] = 5;  // text 1 of slot 2
    r.m_nIndexSlot[3] = 4;  // text 0 of slot 3, which has none
    r.m_aIndexSlotText[2].Add("zero");
    r.m_aIndexSlotText[2].Add("one");
    EXPECT_EQ(HeaderFooterText(r, kPrintKindIndex, 0, 1, 5), CString("2 / 5"));
    EXPECT_EQ(HeaderFooterText(r, kPrintKindIndex, 1, 1, 5), CString("2"));
    EXPECT_EQ(HeaderFooterText(r, kPrintKindIndex, 2, 1, 5), CString("one"));
    EXPECT_TRUE(HeaderFooterText(r, kPrintKindIndex, 3, 1, 5).IsEmpty()) << "a code without its text prints nothing";
    EXPECT_TRUE(HeaderFooterText(r, kPrintKindIndex, 4, 1, 5).IsEmpty());
    r.m_nContactSlot[5] = 1;
    EXPECT_FALSE(HeaderFooterText(r, kPrintKindContact, 5, 0, 1).IsEmpty());
}

TEST(PrintText, ContactLinesOfTheMask)
{
    CBCT_PrintPicture p;
    p.infoLines = {"name.jpg", "---", "camera"};
    std::vector<CString> lines = p.ContactLines(0x7);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], CString(" "));
    EXPECT_EQ(p.ContactLines(0x4)[0], CString("camera"));
    EXPECT_EQ(p.ContactLines(0x10)[0], CString(" ")) << "an item the record lacks reads as a blank";
}
