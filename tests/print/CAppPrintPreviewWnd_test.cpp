/*
 * Runs the print preview window with a real parent window and checks it by the pixels it paints
 * and by the order of the dialog's picture list. The fixture joins one layout record, a dialog and
 * the preview, and fills the dialog with flat pictures whose colours tell them apart. A test sets
 * fields of the record and calls ApplyLayout, which gives the preview its scale and cells; cell
 * positions and drops are meaningful after that call. Drops are tried first with memory blocks
 * handed straight to the window, then with real mouse input.
 */
#include "CAppPrintPreviewWnd.h"

#include "CDlgAppPrint.h"
#include "WindowTestSupport.h"

#include "afxole.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
namespace capp_print_preview_wnd_test {

CBCT_PrintMetrics Sheet()
{
    CBCT_PrintMetrics m;
    m.physicalWidth = 4200;
    m.physicalHeight = 6300;
    m.physicalOffsetX = 100;
    m.physicalOffsetY = 120;
    m.horzRes = 4000;
    m.vertRes = 6000;
    m.logPixelsX = m.logPixelsY = 600;
    return m;
}

// A flat picture of one colour (0x00RRGGBB), 40 x 30 pixels, bottom-up.
std::unique_ptr<CBCT_PrintPicture> Flat(unsigned colour, const char* name)
{
    auto p = std::make_unique<CBCT_PrintPicture>();
    p->info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    p->info.bmiHeader.biWidth = 40;
    p->info.bmiHeader.biHeight = 30;
    p->info.bmiHeader.biPlanes = 1;
    p->info.bmiHeader.biBitCount = 32;
    p->info.bmiHeader.biCompression = BI_RGB;
    // At 32 bits a row is 40 * 4 = 160 bytes, already a multiple of four, so the rows need no
    // padding.
    p->pixels.resize(40 * 30 * 4);
    for (size_t i = 0; i < p->pixels.size(); i += 4) {
        // A DIB stores blue first: 0x2060C0 becomes the bytes C0, 60, 20. The fourth byte stays
        // zero from the resize.
        p->pixels[i] = static_cast<BYTE>(colour);
        p->pixels[i + 1] = static_cast<BYTE>(colour >> 8);
        p->pixels[i + 2] = static_cast<BYTE>(colour >> 16);
    }
    p->fileName = name;
    return p;
}

// The fixture shared by the preview tests. The record is declared first because the dialog and the
// preview are built with its address, and members are destroyed in reverse order, so it outlives
// both.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        record.SetDefault();
        // The grey parent stands out from the white sheet.
        const char* grey = AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        ASSERT_TRUE(
            parent.CreateEx(0, grey, "print preview", WS_POPUP | WS_VISIBLE, 10, 10, 460, 680, nullptr, nullptr));
        // No background brush: Windows does not fill this window by itself, so any white found in
        // it was painted by the preview's own code.
        const char* plain = AfxRegisterWndClass(0, nullptr, nullptr);
        ASSERT_TRUE(preview.CreateEx(0, plain, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 410, 610), &parent, 1297));
        // Dialog and preview point at each other. Layouts made by the dialog appear in the
        // preview, and drops on the preview change the dialog's lists. The dialog itself gets no
        // window here.
        dialog.m_pPreview = &preview;
        dialog.m_rcPreviewArea = CRect(0, 0, 460, 680);
        preview.m_pPrintDlg = &dialog;
        const unsigned colours[4] = {0x2060C0, 0xE0A020, 0x30B040, 0x9020A0};
        for (int k = 0; k < 4; ++k) {
            CString name;
            name.Format("picture%d.jpg", k);
            pictures.push_back(Flat(colours[k], name));
            dialog.m_aPaths.Add(name);
            // The three lists run in step, one entry per picture in each. The dialog gets a plain
            // pointer while the pictures vector owns the object; growth of the vector moves the
            // owners, not the pictures, so the pointers stay good.
            dialog.m_aImages.Add(pictures.back().get());
            dialog.m_aFileData.Add(nullptr);
        }
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped early, so the parent may have no window.
        // Destroying the parent destroys the preview's window with it.
        if (parent.GetSafeHwnd())
            parent.DestroyWindow();
    }
    corvane_test::WindowPicture Shot()
    {
        // Invalidate marks the whole window and UpdateWindow paints it at once, without waiting
        // for the message loop, so the capture shows the present state.
        preview.Invalidate(TRUE);
        preview.UpdateWindow();
        return corvane_test::CaptureWindow(preview.GetSafeHwnd());
    }
    // In client coordinates of the preview. The argument is a cell's place on the shown page, not
    // a picture index.
    CPoint Centre(int cell) { return preview.PictureCell(cell).CenterPoint(); }

    CBCT_PrintLayoutData record;
    CDlgAppPrint dialog{&record};
    CAppPrintPreviewWnd preview{&record};
    CWnd parent;
    std::vector<std::unique_ptr<CBCT_PrintPicture>> pictures;
};

}  // namespace capp_print_preview_wnd_test
using capp_print_preview_wnd_test::PreviewTest;
}  // namespace

TEST_F(PreviewTest, PlainWhiteBeforeTheFirstLayout)
{
    corvane_test::WindowPicture shot = Shot();
    ASSERT_GT(shot.width, 0);
    for (int y = 0; y < shot.height; y += 7)
        for (int x = 0; x < shot.width; x += 7)
            ASSERT_EQ(shot.At(x, y), 0xFFFFFFu) << x << "," << y;
}

TEST_F(PreviewTest, PhotoPageOfTwoCopies)
{
    // Four cells and two copies make two pictures a page, so the four pictures fill two pages.
    record.m_nPhotoRows = record.m_nPhotoColumns = 2;
    record.m_nCopiesPerPicture = 2;
    dialog.ApplyLayout(capp_print_preview_wnd_test::Sheet(), CBCT_PrintLineHeights(), TRUE);
    ASSERT_GT(preview.Scale(), 0.0);
    ASSERT_EQ(preview.PictureCellCount(), 4);
    EXPECT_EQ(preview.PictureCount(), 2) << "one DIB per distinct picture";
    EXPECT_EQ(dialog.m_strPageCounter, CString("1 / 2"));
    corvane_test::WindowPicture shot = Shot();
    corvane_test::SaveWindowPng(preview.GetSafeHwnd(), "print_preview_photo");
    // Copies lie side by side: cells 0 and 1 show picture 0, cells 2 and 3 picture 1.
    const unsigned expected[4] = {0x2060C0, 0x2060C0, 0xE0A020, 0xE0A020};
    for (int i = 0; i < 4; ++i) {
        CPoint c = Centre(i);
        EXPECT_EQ(shot.At(c.x, c.y), expected[i]) << "cell " << i;
        CRect cell = preview.PictureCell(i);
        EXPECT_EQ(shot.At(cell.left, c.y), 0xFF0000u) << "red outline of cell " << i;
    }
    // The printable area is outlined in black.
    dialog.ShowPreviewPage(1);
    // Pages are counted from zero, so page 1 is the second one and holds pictures 2 and 3.
    shot = Shot();
    EXPECT_EQ(shot.At(Centre(0).x, Centre(0).y), 0x30B040u);
    EXPECT_EQ(shot.At(Centre(3).x, Centre(3).y), 0x9020A0u);
}

TEST_F(PreviewTest, SmallFontsAreMadeAtHeightEight)
{
    dialog.ApplyLayout(capp_print_preview_wnd_test::Sheet(), CBCT_PrintLineHeights(), TRUE);
    // The 4200-pixel sheet is shown in a 400-pixel window, a scale of around a tenth. 60 * 0.5
    // then gives about 3 pixels, and the lower limit of 8 applies.
    preview.m_dFontFactor[0] = 0.5;
    EXPECT_EQ(preview.PreviewFontHeight(60, 0), 8);
    // A factor this large lifts the height well over the limit, so the plain product, cut to a
    // whole number, comes back.
    preview.m_dFontFactor[0] = 100.0;
    EXPECT_EQ(preview.PreviewFontHeight(200, 0), static_cast<int>(200 * 100.0 * preview.Scale()));
}

TEST_F(PreviewTest, DragBlocksAndDrops)
{
    // The drag text travels as a DROPFILES block and back.
    HGLOBAL block = g_fnCreateDropFiles("RectIndex:3\\PictIndex:5");
    ASSERT_NE(block, nullptr);
    // The text has 23 characters (11 + 1 + 11), and the list of names in a DROPFILES block ends
    // with two null bytes.
    EXPECT_GE(::GlobalSize(block), sizeof(DROPFILES) + 23 + 2);
    CString text;
    ASSERT_TRUE(ReadDropFilesName(block, &text));
    // Starting at -1 shows that the parser really wrote both numbers.
    int cell = -1, picture = -1;
    ASSERT_TRUE(ParsePictureDragText(text, &cell, &picture));
    EXPECT_EQ(cell, 3);
    EXPECT_EQ(picture, 5);
    ::GlobalFree(block);

    record.m_nPhotoRows = record.m_nPhotoColumns = 2;
    record.m_nCopiesPerPicture = 2;
    dialog.ApplyLayout(capp_print_preview_wnd_test::Sheet(), CBCT_PrintLineHeights(), TRUE);
    // Joins the names into one string so that the order of the whole list can be compared at once;
    // "picture0.jpg" contributes "picture00 ".
    auto paths = [&] {
        CString all;
        for (int k = 0; k < dialog.m_aPaths.GetSize(); ++k)
            all += dialog.m_aPaths[k].Left(8) + CString(dialog.m_aPaths[k].Mid(7, 1)) + " ";
        return all;
    };
    const CString before = paths();

    // Cell 2 shows picture 1, as cell 3 does: no exchange.
    block = preview.MakeDragBlock(Centre(2));
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(ReadDropFilesName(block, &text));
    EXPECT_EQ(text, CString("RectIndex:2\\PictIndex:1"));
    // True means that the drop was accepted, not that something moved: dropping a picture on its
    // own copy is a valid drop without effect.
    EXPECT_TRUE(preview.OnDrop(CAppPrintPreviewWnd::ClipboardFormat(), block, kPreviewDropMove, Centre(3)));
    EXPECT_EQ(paths(), before);
    // Plain files, a copy instead of a move, or a point outside the cells are refused.
    EXPECT_FALSE(preview.OnDrop(CF_HDROP, block, kPreviewDropMove, Centre(0)));
    // The block stays with the caller: the same one serves every drop below and is freed by the
    // test at the end.
    EXPECT_FALSE(preview.OnDrop(CAppPrintPreviewWnd::ClipboardFormat(), block, 1, Centre(0)));
    EXPECT_FALSE(preview.OnDrop(CAppPrintPreviewWnd::ClipboardFormat(), block, kPreviewDropMove, CPoint(1, 1)));
    EXPECT_EQ(paths(), before);
    // Onto cell 0 (picture 0): the two pictures change places.
    EXPECT_TRUE(preview.OnDrop(CAppPrintPreviewWnd::ClipboardFormat(), block, kPreviewDropMove, Centre(0)));
    ::GlobalFree(block);
    EXPECT_EQ(dialog.m_aPaths[0], CString("picture1.jpg"));
    EXPECT_EQ(dialog.m_aPaths[1], CString("picture0.jpg"));
}

TEST_F(PreviewTest, ForgedBlocksChangeNothing)
{
    record.m_nPhotoRows = record.m_nPhotoColumns = 2;
    dialog.ApplyLayout(capp_print_preview_wnd_test::Sheet(), CBCT_PrintLineHeights(), TRUE);
    const CString first = dialog.m_aPaths[0];
    // A name offset far past the block, a block shorter than its header,
    // a wide name, and indexes outside the lists.
    HGLOBAL offset = g_fnCreateDropFiles("RectIndex:1\\PictIndex:0");
    // pFiles is the distance in bytes from the start of the block to the first name, so this one
    // points far outside the allocation.
    static_cast<DROPFILES*>(::GlobalLock(offset))->pFiles = 0x7FFFFFFF;
    ::GlobalUnlock(offset);
    // DROPFILES takes 20 bytes, so 8 cannot hold even the header.
    HGLOBAL tiny = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8);
    HGLOBAL wide = g_fnCreateDropFiles("RectIndex:1\\PictIndex:0");
    static_cast<DROPFILES*>(::GlobalLock(wide))->fWide = TRUE;
    ::GlobalUnlock(wide);
    HGLOBAL unterminated = g_fnCreateDropFiles("RectIndex:1\\PictIndex:0");
    {
        auto* bytes = static_cast<char*>(::GlobalLock(unterminated));
        // Fills up to GlobalSize, which can be more than was asked for, so that no null byte is
        // left after the header to end the name.
        memset(bytes + sizeof(DROPFILES), 'x', ::GlobalSize(unterminated) - sizeof(DROPFILES));
        ::GlobalUnlock(unterminated);
    }
    HGLOBAL negative = g_fnCreateDropFiles("RectIndex:1\\PictIndex:-4");
    HGLOBAL beyondCell = g_fnCreateDropFiles("RectIndex:99\\PictIndex:2");
    HGLOBAL noKeys = g_fnCreateDropFiles("C:\\some\\file.jpg");
    for (HGLOBAL block : {offset, tiny, wide, unterminated, negative, beyondCell, noKeys}) {
        preview.OnDropPicture(block, Centre(0).x, Centre(0).y);
        EXPECT_EQ(dialog.m_aPaths[0], first);
        ::GlobalFree(block);
    }
    preview.OnDropPicture(nullptr, Centre(0).x, Centre(0).y);
    // A picture index beyond the list reaches the dialog, which ignores it.
    HGLOBAL beyond = g_fnCreateDropFiles("RectIndex:1\\PictIndex:400");
    // This text is well formed, so the bound that matters is the length of the dialog's lists,
    // which hold four pictures.
    preview.OnDropPicture(beyond, Centre(0).x, Centre(0).y);
    ::GlobalFree(beyond);
    EXPECT_EQ(dialog.m_aPaths[0], first);
}

TEST_F(PreviewTest, IndexAndContactPagesWithTheirTexts)
{
    using namespace capp_print_preview_wnd_test;
    // An index sheet of 2 x 2 with file names, dates and a header "%d / %d"
    // and a right-hand footer text; five pictures give two pages.
    dialog.m_aPaths.Add("picture4.jpg");
    // The fifth picture goes into all three lists, like those of SetUp.
    pictures.push_back(Flat(0x10C0C0, "picture4.jpg"));
    dialog.m_aImages.Add(pictures.back().get());
    dialog.m_aFileData.Add(nullptr);
    record.m_nPrintKind = kPrintKindIndex;
    record.m_nIndexRows = record.m_nIndexColumns = 2;
    record.m_nIndexFileName = record.m_nIndexShootingDate = 1;
    record.m_nIndexHeaderFooter = 1;
    record.m_nIndexSlot[1] = 3;
    record.m_nIndexSlot[5] = 4;
    record.m_aIndexSlotText[5].Add("right-hand footer");
    CBCT_PrintLineHeights lines;
    lines.indexText = 90;
    lines.indexHeader = 100;
    dialog.ApplyLayout(Sheet(), lines, TRUE);
    ASSERT_EQ(dialog.m_aTextCells.GetSize(), 4);
    dialog.ShowPreviewPage(1);
    EXPECT_EQ(dialog.m_strPageCounter, CString("2 / 2"));
    // Picture 4 is alone on the second page, so the preview holds one DIB although the page has
    // four cells.
    EXPECT_EQ(preview.PictureCount(), 1);
    corvane_test::WindowPicture shot = Shot();
    corvane_test::SaveWindowPng(preview.GetSafeHwnd(), "print_preview_index");
    EXPECT_EQ(shot.At(Centre(0).x, Centre(0).y), 0x10C0C0u);
    EXPECT_EQ(shot.At(Centre(1).x, Centre(1).y), 0xFFFFFFu) << "no picture in the second cell";
    // Some text was drawn in the header line above the cells.
    CRect top = preview.PictureCell(0);
    // Counts pixels that are not white, stopping above the first cell so that the picture itself
    // does not count.
    int dark = 0;
    for (int y = 0; y < top.top; ++y)
        for (int x = 0; x < shot.width; ++x)
            dark += shot.At(x, y) != 0xFFFFFFu ? 1 : 0;
    EXPECT_GT(dark, 0);

    // A contact sheet with three information lines to the right.
    record.m_nPrintKind = kPrintKindContact;
    record.m_nContactRows = record.m_nContactColumns = 2;
    // Each set bit asks for one line; 0x7 has three, matching the three infoLines given to each
    // picture.
    record.m_dwContactItems = 0x7;
    for (auto& p : pictures)
        p->infoLines = {p->fileName, "---", "camera"};
    lines.contactText = 120;
    dialog.ApplyLayout(Sheet(), lines, TRUE);
    ASSERT_EQ(dialog.m_aTextCells.GetSize(), 4);
    EXPECT_EQ(dialog.m_nContactLineHeight, 120);
    shot = Shot();
    corvane_test::SaveWindowPng(preview.GetSafeHwnd(), "print_preview_contact");
    // The second index page was showing before; after ApplyLayout the first page is up again, with
    // picture 0 in cell 0 and picture 3 in cell 3.
    EXPECT_EQ(shot.At(Centre(0).x, Centre(0).y), 0x2060C0u);
    EXPECT_EQ(shot.At(Centre(3).x, Centre(3).y), 0x9020A0u);
}

namespace {
namespace capp_print_preview_wnd_test {

// Real mouse input at a screen point (the virtual display's one screen).
void MouseAt(CPoint screen, DWORD flags)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    // Absolute mouse positions run from 0 to 65535 across the screen whatever its size. Dividing
    // by the width less one sends the last pixel to exactly 65535: on a screen 1024 wide, x =
    // 1023.
    in.mi.dx = static_cast<LONG>(screen.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1));
    in.mi.dy = static_cast<LONG>(screen.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1));
    in.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | flags;
    SendInput(1, &in, sizeof in);
}

void EscapeKey()
{
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = VK_ESCAPE;
    // The second event lets the key go; without it Escape would stay down for whatever runs next.
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof in[0]);
}

}  // namespace capp_print_preview_wnd_test
}  // namespace

TEST_F(PreviewTest, AMouseDragOntoAnotherCellExchangesThePictures)
{
    using namespace capp_print_preview_wnd_test;
    record.m_nPhotoRows = record.m_nPhotoColumns = 2;
    dialog.ApplyLayout(Sheet(), CBCT_PrintLineHeights(), TRUE);
    // The drag goes through OLE, which delivers a drop to registered windows, so this has to come
    // before the button goes down.
    ASSERT_TRUE(preview.RegisterDropTarget());
    CPoint from = Centre(0), to = Centre(3);
    // SendInput works on the screen, while the cell centres are relative to the preview.
    preview.ClientToScreen(&from);
    preview.ClientToScreen(&to);
    MouseAt(from, 0);
    // The condition is never true, so this simply runs the message loop for 100 ms and lets the
    // window see the pointer arrive.
    corvane_test::PumpUntil([] { return false; }, 100);
    // The button goes down here; the rest of the drag comes from timers
    // inside the drag loop that the press starts. Escape ends a drag that
    // would not finish.
    corvane_test::RunLater(150, [from] { MouseAt(CPoint(from.x + 6, from.y + 6), 0); });
    // The moves and the release are 150 ms apart, so the drag loop can handle each one before the
    // next; the button goes up after the pointer has reached the target.
    corvane_test::RunLater(300, [to] { MouseAt(CPoint(to.x - 4, to.y - 4), 0); });
    corvane_test::RunLater(450, [to] { MouseAt(to, 0); });
    corvane_test::RunLater(600, [to] { MouseAt(to, MOUSEEVENTF_LEFTUP); });
    corvane_test::RunLater(2500, [] { EscapeKey(); });
    // The press comes last because the timers must already be set when the drag loop takes over
    // the thread.
    MouseAt(from, MOUSEEVENTF_LEFTDOWN);
    EXPECT_TRUE(corvane_test::PumpUntil([&] { return dialog.m_aPaths[0] == CString("picture3.jpg"); }, 6000))
        << "the drag from cell 0 onto cell 3 exchanges pictures 0 and 3";
    EXPECT_EQ(dialog.m_aPaths[3], CString("picture0.jpg"));
    EXPECT_EQ(dialog.m_aPaths[1], CString("picture1.jpg"));
    // Longer than the 2500 ms of the Escape timer, so the key is sent within this test even if the
    // exchange was immediate.
    corvane_test::PumpUntil([] { return false; }, 2700);  // the safety key goes before the next test
}
