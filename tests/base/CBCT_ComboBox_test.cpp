// The owner-drawn combo box under the virtual display: records parallel to
// the entries, colour swatches, icons, bitmap and picture entries painted
// and read back, entries without a selection, and hostile bitmap files.
#include "CBCT_ComboBox.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "BaseTestApp.h"
#include "BmpFiles.h"
#include "EngineHost.h"
#include "ControlPaint.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_combo_box_test {

using corvane_test::TempFolder;

// A 24-bit BMP of one colour (0xRRGGBB).
std::vector<uint8_t> SolidBmp(int width, int height, unsigned colour)
{
    return MakeBmp(width, height, [colour](int, int) { return colour; });
}

// An 8-bit BMP, grey palette, rows padded to 4 bytes.
std::vector<uint8_t> GreyBmp(int width, int height)
{
    // Rounds the row up to a multiple of four bytes, as the format demands: a width of 9 gives 12.
    const int stride = (width + 3) / 4 * 4;
    // Two headers of 14 and 40 bytes, then 256 palette entries of four bytes, put the first pixel
    // at 1078.
    const size_t offBits = 54 + 256 * 4;
    std::vector<uint8_t> file(offBits + static_cast<size_t>(stride) * height, 0);
    // Padding bytes get the same index as the pixels, so a widened row shows no seam.
    for (size_t i = offBits; i < file.size(); ++i)
        file[i] = 0x40;
    file[0] = 'B';
    file[1] = 'M';
    Put(file, 2, static_cast<unsigned>(file.size()), 4);
    Put(file, 10, static_cast<unsigned>(offBits), 4);
    Put(file, 14, 40, 4);
    Put(file, 18, static_cast<unsigned>(width), 4);
    Put(file, 22, static_cast<unsigned>(height), 4);
    Put(file, 26, 1, 2);
    Put(file, 28, 8, 2);
    // Entry i has red, green and blue all equal to i, so the pixel index 0x40 stands for the grey
    // 0x404040.
    for (int i = 0; i < 256; ++i)
        Put(file, 54 + 4 * i, 0x010101u * static_cast<unsigned>(i), 4);
    return file;
}

// Gives each test a visible parent window with an owner-drawn combo box in it. The engine host is
// the first member, so it is constructed before the windows and the temporary folder and destroyed
// after them. TearDown destroys the combo before its parent.
class ComboWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so the tests may rely on the
        // host and both windows.
        ASSERT_TRUE(m_host.Ready());
        ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "combo", WS_POPUP | WS_VISIBLE, 10, 10, 320, 200,
                                    nullptr, nullptr));
        ASSERT_TRUE(combo.Create("COMBOBOX", "",
                                 CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_VISIBLE,
                                 CRect(10, 10, 210, 200), &parent, 1201));
    }
    void TearDown() override
    {
        combo.DestroyWindow();
        parent.DestroyWindow();
    }
    // Calls DrawItem directly with a prepared item structure. Size, state and action are thus
    // chosen by the test and do not depend on how the window would be laid out.
    ControlPaint Paint(int index, UINT state = 0, UINT action = ODA_DRAWENTIRE, int width = 40, int height = 18)
    {
        return PaintItem(combo.m_hWnd, ODT_COMBOBOX, index, action, state, width, height,
                         [&](DRAWITEMSTRUCT* item) { combo.DrawItem(item); });
    }

    EngineHost m_host;
    CWnd parent;
    CBCT_ComboBox combo;
    TempFolder dir;
};

TEST_F(ComboWindow, RecordsFollowTheEntries)
{
    EXPECT_EQ(combo.AddString("one"), 0);
    EXPECT_EQ(combo.AddColor(RGB(1, 2, 3)), 1);
    // Inserting shifts the records along with the entries. The order becomes "zero", the colour
    // 9,9,9, "one" and the colour 1,2,3, which the checks below read back by index.
    EXPECT_EQ(combo.InsertString(0, "zero"), 0);
    EXPECT_EQ(combo.InsertColor(1, RGB(9, 9, 9)), 1);
    ASSERT_EQ(combo.GetCount(), 4);
    EXPECT_EQ(combo.GetBCTItem(0)->m_nKind, CBCT_ComboItem::kString);
    EXPECT_EQ(std::string(combo.GetBCTItem(0)->m_strText), "zero");
    EXPECT_EQ(combo.GetBCTItem(1)->m_crColor, RGB(9, 9, 9));
    EXPECT_EQ(std::string(combo.GetBCTItem(2)->m_strText), "one");
    EXPECT_EQ(combo.GetBCTItem(3)->m_nKind, CBCT_ComboItem::kColor);
    CString text;
    combo.GetLBText(3, text);
    EXPECT_TRUE(text.IsEmpty());  // a colour entry's string is empty
    EXPECT_EQ(combo.GetBCTItem(-1), nullptr);
    EXPECT_EQ(combo.GetBCTItem(4), nullptr);
    // A null handle, a value that is no icon and a missing file are all refused with -1. None may
    // leave a record behind, so the count is still 4 afterwards.
    EXPECT_EQ(combo.AddIcon(nullptr, "none"), -1);
    EXPECT_EQ(combo.AddIcon(reinterpret_cast<HICON>(1), "none"), -1);
    EXPECT_EQ(combo.AddIcon(CString(dir.File("none.ico").c_str())), -1);
    EXPECT_EQ(combo.GetCount(), 4);
    // Returns the number of entries left, not the index removed.
    EXPECT_EQ(combo.DeleteBCTItem(1), 3);
    EXPECT_EQ(std::string(combo.GetBCTItem(1)->m_strText), "one");
    EXPECT_EQ(combo.SelectBCTItem(2), 2);
    EXPECT_EQ(combo.GetCurSel(), 2);
    // Deleting outside the entries removes nothing.
    EXPECT_EQ(combo.DeleteBCTItem(7), CB_ERR);
    EXPECT_EQ(combo.GetCount(), 3);
}

TEST_F(ComboWindow, ColourSwatchIsInsetThreeInABlackFrame)
{
    ASSERT_EQ(combo.AddColor(RGB(200, 20, 40)), 0);
    const ControlPaint p = Paint(0);
    const unsigned window = Rgb(GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(p.At(2, 2), window);
    // In a 40 x 18 item an inset of three puts the frame at columns 3 to 36 and rows 3 to 14, and
    // the colour one pixel further in, at 4 to 35 and 4 to 13.
    EXPECT_EQ(p.At(3, 3), 0u);  // frame
    EXPECT_EQ(p.At(36, 14), 0u);
    EXPECT_EQ(p.At(37, 15), window);
    // A COLORREF keeps red in its lowest byte, while the painted pixels are read as 0xRRGGBB;
    // RGB(200, 20, 40) therefore appears as 0xC81428.
    EXPECT_EQ(p.At(4, 4), 0xC81428u);
    EXPECT_EQ(p.At(35, 13), 0xC81428u);
    // Selected: the highlight around, the swatch still framed.
    const ControlPaint s = Paint(0, ODS_SELECTED);
    EXPECT_EQ(s.At(1, 1), Rgb(GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_EQ(s.At(3, 3), 0u);
}

TEST_F(ComboWindow, FileIconIsCentredWithoutText)
{
    char self[MAX_PATH] = "";
    GetSystemDirectoryA(self, sizeof self);
    strcat(self, "\\shell32.dll");
    ASSERT_EQ(combo.AddIcon(CString(self)), 0);
    EXPECT_TRUE(combo.GetBCTItem(0)->m_strText.IsEmpty());
    EXPECT_EQ(std::string(combo.GetBCTItem(0)->m_strPath), self);
    // The item data holds the icon handle, which the test destroys at its end.
    EXPECT_NE(combo.GetItemData(0), 0u);
    const unsigned window = Rgb(GetSysColor(COLOR_WINDOW));
    const ControlPaint p = Paint(0, 0, ODA_DRAWENTIRE, 60, 20);
    // The icon lies in columns 22 .. 37 (centred in 2 .. 57); nothing left or
    // right of it.
    int inside = 0, outside = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool icon = x >= 22 && x < 38;
            (icon ? inside : outside) += p.At(x, y) != window;
        }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
    // A disabled combo draws nothing for an icon entry.
    combo.EnableWindow(FALSE);
    const ControlPaint d = Paint(0, 0, ODA_DRAWENTIRE, 60, 20);
    // All 1200 pixels still have 0x010203, the colour that shows where DrawItem has painted
    // nothing, not even a background.
    EXPECT_EQ(d.Count(0x010203), 60 * 20);
    DestroyIcon(reinterpret_cast<HICON>(combo.GetItemData(0)));
}

TEST_F(ComboWindow, PicturesNeedASelection)
{
    const std::string bmp = dir.File("a.bmp");
    ASSERT_TRUE(corvane_test::WriteWholeFile(bmp, SolidBmp(10, 6, 0x30A050)));
    const std::string png = dir.File("b.png");
    // The picture is made by the ImageMagick convert program on the host, so it must be installed
    // there. A non-zero exit code fails the test.
    ASSERT_EQ(
        corvane_test::RunHostCommand("convert -size 40x40 xc:'rgb(200,100,50)' '" + corvane_test::UnixPath(png) + "'"),
        0);
    ASSERT_EQ(combo.AddBMP(bmp.c_str()), 0);
    ASSERT_EQ(combo.AddTiff(png.c_str()), 1);
    EXPECT_TRUE(combo.GetBCTItem(0)->HasPicture());
    EXPECT_TRUE(combo.GetBCTItem(1)->HasPicture());
    // The pictures are loaded, as HasPicture has just shown, but painting leaves them out while no
    // entry is selected.
    combo.SetCurSel(-1);
    EXPECT_EQ(Paint(0).Count(0x30A050), 0);
    EXPECT_EQ(Paint(1).Count(0xC86432), 0);
    combo.SetCurSel(1);
    // The small bitmap at its own size in the 16 x 16 box centred in 40 x 18;
    // the larger picture covers the box.
    const ControlPaint a = Paint(0);
    // The bitmap is not stretched, so 10 * 6 = 60 pixels have its colour. The box starts at (40 -
    // 16) / 2 = 12 across and (18 - 16) / 2 = 1 down, and the bitmap sits in its top left corner.
    EXPECT_EQ(a.Count(0x30A050), 60);
    EXPECT_EQ(a.At(12, 1), 0x30A050u);
    const ControlPaint b = Paint(1);
    // The 40 x 40 picture is reduced to fill the box of 16 * 16 = 256 pixels.
    EXPECT_EQ(b.Count(0xC86432), 256);
    EXPECT_EQ(b.At(12, 1), 0xC86432u);
}

TEST_F(ComboWindow, EightBitBitmapIsWidenedToItsStoredRows)
{
    const std::string bmp = dir.File("g.bmp");
    ASSERT_TRUE(corvane_test::WriteWholeFile(bmp, GreyBmp(9, 5)));
    ASSERT_EQ(combo.AddBMP(bmp.c_str()), 0);
    ASSERT_TRUE(combo.GetBCTItem(0)->HasPicture());
    // The file says 9 pixels, but each row is stored in 12 bytes, and at one byte per pixel the
    // header takes that stored width.
    EXPECT_EQ(combo.GetBCTItem(0)->m_pInfoHeader->biWidth, 12);
}

TEST_F(ComboWindow, HostileBitmapsGiveEntriesWithoutPicturesAndPaintSafely)
{
    const std::vector<uint8_t> goods[] = {SolidBmp(7, 5, 0x123456), GreyBmp(9, 3)};
    combo.AddString("keep");
    // "keep" holds index 0. Every round adds one entry at index 1 and deletes it again, so the
    // index stays the same and the deletion reports one entry left.
    int index = 1;
    for (const std::vector<uint8_t>& good : goods) {
        for (const std::vector<uint8_t>& m : corvane_test::MakeMutationCorpus(good, 25, 60)) {
            const std::string path = dir.File("m.bmp");
            ASSERT_TRUE(corvane_test::WriteWholeFile(path, m));
            // A damaged file still gets an entry; whether it also has a picture is left open, and
            // painting must cope with both cases.
            ASSERT_EQ(combo.AddBMP(path.c_str()), index);
            combo.SetCurSel(index);
            const ControlPaint p = Paint(index);
            EXPECT_EQ(p.width, 40);
            EXPECT_EQ(combo.DeleteBCTItem(index), 1);
        }
    }
    // A zero height is refused (the 8-bit widening divides by it).
    std::vector<uint8_t> flat = GreyBmp(9, 3);
    // Offset 22 is the height field; the rest of the file stays as it was.
    Put(flat, 22, 0, 4);
    const std::string path = dir.File("flat.bmp");
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, flat));
    ASSERT_EQ(combo.AddBMP(path.c_str()), 1);
    EXPECT_FALSE(combo.GetBCTItem(1)->HasPicture());
    EXPECT_EQ(combo.GetBCTItem(1)->m_nKind, CBCT_ComboItem::kBitmapFile);
}

TEST_F(ComboWindow, NormalComboTakesTheGuiFont)
{
    CBCT_NormalComboBox normal;
    ASSERT_TRUE(normal.Create("COMBOBOX", "", CBS_DROPDOWNLIST | WS_VISIBLE, CRect(10, 60, 200, 160), &parent, 1202));
    normal.SendMessage(WM_SETFONT, 0, FALSE);
    HWND raw = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 50, 50, parent.m_hWnd,
                               reinterpret_cast<HMENU>(1203), nullptr, nullptr);
    CBCT_NormalComboBox subclassed;
    // The window was created without the class, so the font has to be set when the object attaches
    // to it. A plain combo box reports no font until it is given one.
    ASSERT_TRUE(subclassed.SubclassWindow(raw));
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(subclassed.SendMessage(WM_GETFONT)), GetStockObject(DEFAULT_GUI_FONT));
    subclassed.DestroyWindow();
    normal.DestroyWindow();
}

}  // namespace cbct_combo_box_test
}  // namespace
