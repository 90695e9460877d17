/*
 * Checks how the owner-drawn menu measures and paints its entries, without opening a menu on
 * screen. Where a test needs texts, OnInitMenuPopup gives each entry an index into Texts() as its
 * item data, and that number is what MeasureItem and DrawItem receive. DrawEntry passes such a
 * number by hand, paints into a white bitmap and returns the picture, whose pixels are compared
 * with the system colours. Positions are reckoned from BoxSize, so the checks follow the user's
 * menu metrics.
 */
#include "CBCT_Menu.h"

#include <gtest/gtest.h>

#include "BaseTestApp.h"
#include "CommandRes.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_menu_test {

// A COLORREF keeps red in its lowest byte, while the pictures are compared as 0xRRGGBB, so red and
// blue change places: 0x00C08040 becomes 0x4080C0.
unsigned Rgb(int colourIndex)
{
    COLORREF c = ::GetSysColor(colourIndex);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// Draws one entry into a memory DC of width x height and answers its picture.
corvane_test::WindowPicture DrawEntry(CBCT_Menu& menu, UINT id, ULONG_PTR data, UINT state, int width, int height)
{
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    unsigned* bits = nullptr;
    HBITMAP dib = corvane_test::CreateTopDownDib(screen, width, height, &bits);
    HGDIOBJ old = ::SelectObject(dc, dib);
    // The bitmap starts out white, so a pixel that DrawItem leaves alone still reads 0xFFFFFF. The
    // separator test relies on this for its insets.
    RECT all = {0, 0, width, height};
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof(metrics);
    ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    // A new memory DC holds the system font, so the user's menu font is selected before the entry
    // is drawn.
    HFONT font = ::CreateFontIndirectA(&metrics.lfMenuFont);
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_MENU;
    item.itemID = id;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = state;
    item.hDC = dc;
    item.rcItem = all;
    item.itemData = data;
    menu.DrawItem(&item);
    ::GdiFlush();
    // The picture is taken while the bitmap is still selected, after GdiFlush has carried out the
    // batched drawing. The old font and bitmap then go back first, because GDI does not delete a
    // bitmap that is selected into a DC.
    corvane_test::WindowPicture picture = corvane_test::CaptureDC(dc, all);
    ::SelectObject(dc, oldFont);
    ::DeleteObject(font);
    ::SelectObject(dc, old);
    ::DeleteObject(dib);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
    return picture;
}

// Counts over the full height in columns x0 up to but not including x1, cut off at the picture's
// right edge. Count(p, c, x, x + 1) therefore tests a single column. x0 must not be negative.
int Count(const corvane_test::WindowPicture& p, unsigned colour, int x0, int x1)
{
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = x0; x < x1 && x < p.width; ++x)
            n += p.At(x, y) == colour;
    return n;
}

// Side of the icon box, taken from the same system metric on each call: a menu height of 19 gives
// 21.
int BoxSize()
{
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof(metrics);
    ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    return metrics.iMenuHeight + 2;
}

// Looks the entry up by position, not by command, since separators have no command of their own.
// MIIM_TYPE is asked for as well so that the owner-draw flag can be checked.
ULONG_PTR DataOf(HMENU menu, UINT pos)
{
    MENUITEMINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_TYPE | MIIM_DATA;
    ::GetMenuItemInfoA(menu, pos, TRUE, &info);
    EXPECT_NE(info.fType & MFT_OWNERDRAW, 0u) << "entry " << pos;
    return info.dwItemData;  // what WM_DRAWITEM hands back
}

}  // namespace cbct_menu_test
}  // namespace

// Entries 0 and 1 have the same text and share index 0. "&open" differs only in case and still
// gets index 1, so the comparison is case-sensitive. The separator and the empty text get -1.
// Opening the popup again must neither add texts nor move an index.
TEST(CBCT_Menu, EqualTextsShareASlotAndReopeningKeepsThem)
{
    using namespace cbct_menu_test;
    TestApp();
    CBCT_Menu owner;
    CMenu popup;
    popup.CreatePopupMenu();
    popup.AppendMenu(MF_STRING, ID_FILE_OPEN_PICTURE, "&Open\tCtrl+O");
    popup.AppendMenu(MF_STRING, 40001, "&Open\tCtrl+O");
    popup.AppendMenu(MF_STRING, 40002, "&open\tCtrl+O");
    popup.AppendMenu(MF_SEPARATOR, 0, nullptr);
    popup.AppendMenu(MF_STRING, 40003, "");
    owner.OnInitMenuPopup(&popup);
    ASSERT_EQ(owner.Texts().size(), 2u);
    EXPECT_EQ(DataOf(popup, 0), 0u);
    EXPECT_EQ(DataOf(popup, 1), 0u);
    EXPECT_EQ(DataOf(popup, 2), 1u);
    // Item data is unsigned, so it is cast to a signed type before the comparison with -1.
    EXPECT_EQ(static_cast<INT_PTR>(DataOf(popup, 3)), -1);
    EXPECT_EQ(static_cast<INT_PTR>(DataOf(popup, 4)), -1);
    owner.OnInitMenuPopup(&popup);  // the popup opened a second time
    EXPECT_EQ(owner.Texts().size(), 2u);
    EXPECT_EQ(DataOf(popup, 2), 1u);

    MEASUREITEMSTRUCT measure = {};
    measure.CtlType = ODT_MENU;
    // Command 0 is measured as a separator: as wide as the box and half as high.
    measure.itemID = 0;
    owner.MeasureItem(&measure);
    EXPECT_EQ(static_cast<int>(measure.itemWidth), BoxSize());
    EXPECT_EQ(static_cast<int>(measure.itemHeight), BoxSize() / 2);
    measure.itemID = ID_FILE_OPEN_PICTURE;
    measure.itemData = 0;
    owner.MeasureItem(&measure);
    EXPECT_EQ(static_cast<int>(measure.itemHeight), BoxSize());
    // 20 is the fixed 15 + 5 that an entry without text has beside its box (see the last check),
    // so anything above it comes from the text.
    EXPECT_GT(static_cast<int>(measure.itemWidth), BoxSize() + 20);
    measure.itemData = 99;  // out of range: no text
    owner.MeasureItem(&measure);
    EXPECT_EQ(static_cast<int>(measure.itemWidth), 15 + 5 + BoxSize());
}

// Asking twice for the same command must return the same handle, and a command without an icon
// answers null. MenuIconResource is static and maps a command to its resource number without
// needing a menu object.
TEST(CBCT_Menu, CommandIconsLoadOnceAndUnknownCommandsHaveNone)
{
    TestApp();
    CBCT_Menu owner;
    HICON open = owner.LoadMenuIcon(ID_FILE_OPEN_PICTURE);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(owner.LoadMenuIcon(ID_FILE_OPEN_PICTURE), open);
    EXPECT_EQ(owner.LoadMenuIcon(12345), nullptr);
    EXPECT_EQ(CBCT_Menu::MenuIconResource(ID_EDIT_RAW_DEVELOP), 908u);
    EXPECT_EQ(CBCT_Menu::MenuIconResource(ID_VIEW_CLASS_3), 877u);
    EXPECT_EQ(CBCT_Menu::MenuIconResource(ID_TOOLS_IMPORT), 1014u);
}

// Command 12345 has no icon and 99 is no valid text index, so whatever appears in the picture
// comes from the tick, its box or the background.
TEST(CBCT_Menu, TickWithoutIconInASunkenBox)
{
    using namespace cbct_menu_test;
    TestApp();
    CBCT_Menu owner;
    const int box = BoxSize();
    corvane_test::WindowPicture p = DrawEntry(owner, 12345, 99, ODS_CHECKED, 200, box);
    ASSERT_EQ(p.width, 200);
    // Dark at the top left and light at the bottom right is what makes the box look sunken.
    EXPECT_EQ(p.At(0, 0), Rgb(COLOR_3DSHADOW));
    EXPECT_EQ(p.At(box - 1, box - 1), Rgb(COLOR_3DHIGHLIGHT));
    // The checkerboard in the box and the black tick over it.
    EXPECT_EQ(p.At(2, 1), Rgb(COLOR_3DHIGHLIGHT));
    // Columns 1 to box - 2 leave out the left and right borders, so the black pixels found belong
    // to the tick.
    EXPECT_GT(Count(p, 0x000000, 1, box - 1), 6);
    // Unticked and without an icon no box is drawn.
    corvane_test::WindowPicture plain = DrawEntry(owner, 12345, 99, 0, 200, box);
    EXPECT_EQ(plain.At(0, 0), Rgb(COLOR_MENU));
    EXPECT_EQ(Count(plain, 0x000000, 1, box - 1), 0);
}

TEST(CBCT_Menu, ShortcutRightAlignedAndGreyedTextEngraved)
{
    using namespace cbct_menu_test;
    TestApp();
    CBCT_Menu owner;
    CMenu popup;
    popup.CreatePopupMenu();
    popup.AppendMenu(MF_STRING, 40010, "Plain\tMM");
    popup.AppendMenu(MF_STRING, 40011, "\tTabFirst");
    // Gives the two texts the indices 0 and 1, which the DrawEntry calls below pass as item data.
    // A new entry placed before them would shift these numbers.
    owner.OnInitMenuPopup(&popup);
    const int box = BoxSize();
    const int width = 260;
    const unsigned text = Rgb(COLOR_MENUTEXT);
    corvane_test::WindowPicture p = DrawEntry(owner, 40010, 0, 0, width, box);
    // Walks the columns from left to right and keeps the last one holding the text colour. At a
    // width of 260 it has to lie between 241 and 244: the shortcut ends 15 pixels before the edge,
    // with up to 4 columns of tolerance.
    int rightmost = -1;
    for (int x = 0; x < width; ++x)
        if (Count(p, text, x, x + 1))
            rightmost = x;
    EXPECT_LT(rightmost, width - 15);
    EXPECT_GE(rightmost, width - 15 - 4);
    // The part before the tab starts after the box.
    EXPECT_GT(Count(p, text, box + 5, box + 40), 0);

    // A text that starts with a tab is drawn whole at the left.
    corvane_test::WindowPicture q = DrawEntry(owner, 40011, 1, 0, width, box);
    EXPECT_GT(Count(q, text, box + 5, box + 60), 0);
    // Had the text been split at its leading tab, "TabFirst" would stand at the right as a
    // shortcut. The last 60 columns must hold none of it.
    EXPECT_EQ(Count(q, text, width - 60, width), 0);

    // Engraved text is drawn twice, once in the highlight colour and once in grey, so both colours
    // must turn up in the text area.
    corvane_test::WindowPicture g = DrawEntry(owner, 40010, 0, ODS_GRAYED, width, box);
    EXPECT_GT(Count(g, Rgb(COLOR_3DHIGHLIGHT), box + 5, width - 15), 5);
    EXPECT_GT(Count(g, Rgb(COLOR_GRAYTEXT), box + 5, width - 15), 5);
    // Greyed and selected: no engraved copy.
    corvane_test::WindowPicture gs = DrawEntry(owner, 40010, 0, ODS_GRAYED | ODS_SELECTED, width, box);
    EXPECT_EQ(Count(gs, Rgb(COLOR_3DHIGHLIGHT), box + 5, width - 15), 0);
    EXPECT_EQ(gs.At(width - 2, 1), Rgb(COLOR_HIGHLIGHT));
}

TEST(CBCT_Menu, SeparatorIsAnEtchedLineInsetByHalfAnIcon)
{
    using namespace cbct_menu_test;
    TestApp();
    CBCT_Menu owner;
    const int height = 8;
    // Item data -1 marks a separator. With a height of 8 the dark line lies in row 4 and the light
    // one in row 5, while columns 4 and 95 fall in the insets and keep the white of the bitmap.
    corvane_test::WindowPicture p = DrawEntry(owner, 0, static_cast<ULONG_PTR>(-1), 0, 100, height);
    EXPECT_EQ(p.At(4, height / 2), 0xFFFFFFu);  // the inset stays as it was
    EXPECT_EQ(p.At(50, height / 2), Rgb(COLOR_3DSHADOW));
    EXPECT_EQ(p.At(50, height / 2 + 1), Rgb(COLOR_3DHIGHLIGHT));
    EXPECT_EQ(p.At(95, height / 2), 0xFFFFFFu);
}
