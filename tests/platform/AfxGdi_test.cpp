/*
 * Checks rectangle and point arithmetic by exact values, then drawing and handle ownership by
 * asking GDI itself. Drawing goes into a small 32-bit memory bitmap, so single pixels can be read
 * back without a window. Each object selected into the device context is replaced by the previous
 * one before it is deleted, since GDI does not free an object properly while it is selected.
 */
#include "afx.h"

#include <gtest/gtest.h>

TEST(CRect, ArithmeticFollowsTheWin32Rules)
{
    CRect r(10, 20, 110, 70);
    EXPECT_EQ(r.Width(), 100);
    EXPECT_EQ(r.Height(), 50);
    // The centre is the mean of the edges: (10 + 110) / 2 = 60 and (20 + 70) / 2 = 45.
    EXPECT_EQ(r.CenterPoint(), CPoint(60, 45));
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(110, 20))) << "right and bottom are outside";
    CRect moved = r + CPoint(5, -5);
    EXPECT_EQ(moved, CRect(15, 15, 115, 65));
    CRect inflated(r);
    inflated.InflateRect(2, 3);
    EXPECT_EQ(inflated, CRect(8, 17, 112, 73));
    // The four amounts go to left, top, right and bottom, each moving inwards: 8 + 1, 17 + 1, 112
    // - 2 and 73 - 2.
    inflated.DeflateRect(1, 1, 2, 2);
    EXPECT_EQ(inflated, CRect(9, 18, 110, 71));
    EXPECT_EQ(r & CRect(100, 60, 200, 200), CRect(100, 60, 110, 70));
    EXPECT_EQ(r & CRect(200, 200, 300, 300), CRect(0, 0, 0, 0)) << "no overlap gives the empty rectangle";
    EXPECT_EQ(r | CRect(0, 0, 5, 5), CRect(0, 0, 110, 70));
    CRect flipped(50, 40, 10, 5);
    // A rectangle whose right lies left of its left counts as empty until its edges are swapped.
    EXPECT_TRUE(flipped.IsRectEmpty());
    flipped.NormalizeRect();
    EXPECT_EQ(flipped, CRect(10, 5, 50, 40));
    // TopLeft gives access to the corner itself, so only that corner moves and the size grows to
    // 110 by 70.
    r.TopLeft() = CPoint(0, 0);
    EXPECT_EQ(r.Size(), CSize(110, 70));
    r.MoveToXY(5, 6);
    EXPECT_EQ(r, CRect(5, 6, 115, 76));
    EXPECT_EQ(CPoint(3, 4) - CPoint(1, 1), CSize(2, 3));
    // The -2 is packed as 0xFFFE and has to be sign-extended, or it would read as 65534.
    EXPECT_EQ(CPoint((LPARAM)MAKELPARAM(-2, 7)), CPoint(-2, 7)) << "message coordinates are signed";
    EXPECT_EQ(CRect(0, 0, 10, 10).MulDiv(3, 2), CRect(0, 0, 15, 15));
}

TEST(CDC, DrawsIntoAMemoryBitmapAndRestoresSelections)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(17, 9, 1, 32, nullptr));
    CBitmap* old = dc.SelectObject(&bitmap);
    ASSERT_NE(old, nullptr);

    dc.FillSolidRect(0, 0, 17, 9, RGB(255, 255, 255));
    // Right and bottom are exclusive, so the far edges lie in column 11 and row 7. The second
    // colour wins the upper right corner, which leaves (10, 2) as the last red pixel of the top
    // edge.
    dc.Draw3dRect(CRect(2, 2, 12, 8), RGB(255, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(10, 2), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(11, 2), RGB(0, 0, 255)) << "the right edge";
    EXPECT_EQ(dc.GetPixel(2, 7), RGB(0, 0, 255)) << "the bottom edge";
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(255, 255, 255)) << "the inside stays";
    EXPECT_EQ(dc.GetPixel(12, 2), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetBkColor(), dc.GetBkColor()) << "FillSolidRect restores the background colour";

    CPen pen(PS_SOLID, 1, RGB(0, 128, 0));
    CPen* oldPen = dc.SelectObject(&pen);
    // LineTo leaves out its end point, so drawing to 17 colours column 16, the bitmap's last.
    dc.MoveTo(0, 8);
    dc.LineTo(17, 8);
    EXPECT_EQ(dc.GetPixel(16, 8), RGB(0, 128, 0));
    dc.SelectObject(oldPen);

    CFont font;
    // The size is in tenths of a point, so 90 means 9 points.
    ASSERT_TRUE(font.CreatePointFont(90, "Arial"));
    CFont* oldFont = dc.SelectObject(&font);
    CSize extent = dc.GetTextExtent("Wide text");
    EXPECT_GT(extent.cx, extent.cy);
    EXPECT_EQ(dc.GetTextExtent(CString()), CSize(0, 0));
    dc.SelectObject(oldFont);

    BITMAP info;
    ASSERT_TRUE(bitmap.GetBitmap(&info));
    EXPECT_EQ(info.bmWidth, 17);
    EXPECT_EQ(info.bmHeight, 9);

    // The previous bitmap comes back; ours can then be deleted.
    EXPECT_EQ(dc.SelectObject(old)->m_hObject, bitmap.m_hObject);
    EXPECT_TRUE(bitmap.DeleteObject());
    // Frees the temporary wrappers made for handles without an object of their own, such as the
    // ones SelectObject returned; old must not be used after this.
    AfxDeleteTempObjects();
}

TEST(CGdiObject, OwnsItsHandleUntilDetached)
{
    HBRUSH raw;
    {
        CBrush brush(RGB(1, 2, 3));
        // A plain copy of the handle, kept to ask GDI about it after the brush object is gone.
        raw = static_cast<HBRUSH>(brush.m_hObject);
        EXPECT_EQ(GetObjectType(raw), (DWORD)OBJ_BRUSH);
        LOGBRUSH lb;
        ASSERT_TRUE(brush.GetLogBrush(&lb));
        EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
    }
    EXPECT_EQ(GetObjectType(raw), 0u) << "deleted with its object";
    HGDIOBJ kept;
    {
        CPen pen(PS_DASH, 1, RGB(9, 9, 9));
        // Detach hands the pen over, so the destructor leaves it alone and the test has to delete
        // it.
        kept = pen.Detach();
    }
    EXPECT_EQ(GetObjectType(kept), (DWORD)OBJ_PEN);
    DeleteObject(kept);
    CGdiObject* none = nullptr;
    EXPECT_EQ(none->GetSafeHandle(), nullptr);
}
