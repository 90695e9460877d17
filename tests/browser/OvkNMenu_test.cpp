/*
 * Checks an owner-drawn popup from measuring to the command it runs. One part asks the menu for
 * item sizes through its message window and lets it draw into a memory bitmap whose pixels are
 * then read back. The other puts shortcuts into the user's Send To folder, lets the builder refill
 * the matching submenu of a shell-like popup, and invokes items by id through a context menu
 * object. Item ids follow the positions in the rebuilt submenu, so the tests look an item up by
 * label first and add its position to 4096. The fixture supplies OLE and a hidden owner window,
 * which must exist before a menu is built.
 */
#include "OvkNMenu.h"

#include "OvkNShellItem.h"

#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {
namespace ovkn_menu_test {

// A popup is matched by the text of its submenu item: the test that labels the submenu "Send &To"
// gets null back.
const char kSendToText[] = "\x91\x97\x82\xe9(&N)";  // "送る(&N)"
// The literal is split because a hex escape takes as many hex digits as follow. Joined up, "\x83b"
// would read as one escape with the digits 83b, not as byte 0x83 and the letter b.
const char kMenuFace[] = "\x82l\x82r\x81@\x82o\x83S\x83V\x83"
                         "b\x83N";

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SUCCEEDED also accepts S_FALSE, the answer when the thread was initialized before. That
        // call still counts and needs its OleUninitialize in TearDown.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        OvkNSetShellErrorReporting(FALSE);
        m_hwnd = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(m_hwnd, nullptr);
        // MFC owns this wrapper, so no test deletes it; TearDown destroys the window handle alone.
        m_owner = CWnd::FromHandle(m_hwnd);
    }
    void TearDown() override
    {
        DestroyWindow(m_hwnd);
        OleUninitialize();
    }
    HWND m_hwnd = nullptr;
    CWnd* m_owner = nullptr;
};

// Measures the label independently of the menu, with a 12-high font of the same face. DT_CALCRECT
// draws nothing and only extends the rectangle, so starting from zeros the right edge is the text
// width.
int LabelWidth(const char* label)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH, kMenuFace);
    HGDIOBJ old = SelectObject(dc, font);
    RECT r = {0, 0, 0, 0};
    DrawTextA(dc, label, -1, &r, DT_CALCRECT);
    // The font has to leave the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return r.right - r.left;
}

// The record is allocated here and handed to AppendItem; the tests never delete it themselves.
OvkNMenuItem* Record(const char* label)
{
    OvkNMenuItem* record = new OvkNMenuItem;
    record->label = label;
    record->iconIndex = 3;  // a system icon
    return record;
}

TEST_F(MenuTest, MeasureGivesTwentyHighAndWidestLabelPlusThirty)
{
    OvkNMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(menu.CreateMsgWnd(m_owner));
    HDC dc = GetDC(m_hwnd);
    menu.AppendItem(MF_STRING, 10, Record("a"));
    // A one-letter label plus 30 stays below 100, so this shows the lower limit and not the
    // label's own width.
    menu.GrowWidth(dc, "a");
    EXPECT_EQ(menu.width, 100);  // the smallest width
    const char* wide = "a much longer label than the others in this menu";
    menu.AppendItem(MF_STRING, 11, Record(wide));
    menu.GrowWidth(dc, wide);
    ReleaseDC(m_hwnd, dc);
    // GrowWidth keeps the larger value: the long label now sets the width, and the check above 100
    // proves that the lower limit no longer hides the sum.
    EXPECT_EQ(menu.width, LabelWidth(wide) + 30);
    EXPECT_GT(menu.width, 100);

    // Through the message window, as the tracked popup asks.
    MEASUREITEMSTRUCT measure = {ODT_MENU, 0, 10, 0, 0, 0};
    // The structure carries the id 10 and no item data, so the answer has to come from looking the
    // id up in the menu.
    menu.msgWnd.SendMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
    EXPECT_EQ(measure.itemHeight, 20u);
    EXPECT_EQ(measure.itemWidth, UINT(menu.width));
    MEASUREITEMSTRUCT other = {ODT_MENU, 0, 99, 0, 0, 0};
    menu.msgWnd.SendMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&other));
    // Id 99 was never appended, so the width keeps the zero it was initialized with.
    EXPECT_EQ(other.itemWidth, 0u);  // not its item
}

TEST_F(MenuTest, DrawItemFillsLabelsAndIconIntoAMemoryDc)
{
    OvkNMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    OvkNMenuItem* record = Record("Item");
    record->iconIndex = -1;
    record->path = "C:\\windows\\notepad.exe";  // its own icon, looked up as drawn
    ASSERT_TRUE(menu.AppendItem(MF_STRING, 10, record));

    const int w = 160, h = 20;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so pixel (x, y) lies at index y * w + x.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    auto pixel = [&](int x, int y) {
        // A 32-bit DIB pixel holds red in bits 16 to 23, a COLORREF in the lowest byte. Red is
        // 0x00FF0000 in the bitmap and becomes 0x000000FF, comparable with GetSysColor.
        DWORD v = static_cast<DWORD*>(bits)[y * w + x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    };
    // Counts the pixels that differ from c in the columns x0 up to but not including x1, over the
    // full height.
    auto count = [&](int x0, int x1, COLORREF c) {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = x0; x < x1; ++x)
                n += pixel(x, y) != c;
        return n;
    };

    struct Case {
        UINT state;
        int background;
    };
    // A selected item takes the caption colour, but a selected item that is also disabled keeps
    // the menu background.
    const Case kCases[] = {
        {0, COLOR_MENU}, {ODS_SELECTED, COLOR_ACTIVECAPTION}, {ODS_SELECTED | ODS_DISABLED, COLOR_MENU}};
    for (const Case& c : kCases) {
        // For a menu item hwndItem carries the menu handle, and itemData the record.
        DRAWITEMSTRUCT draw = {ODT_MENU,
                               0,
                               10,
                               ODA_DRAWENTIRE,
                               c.state,
                               reinterpret_cast<HWND>(menu.GetSafeHmenu()),
                               dc,
                               {0, 0, w, h},
                               reinterpret_cast<ULONG_PTR>(record)};
        menu.DrawItem(&draw);
        // GDI may batch its drawing, so it must be flushed before the bits are read directly.
        GdiFlush();
        const COLORREF back = GetSysColor(c.background);
        EXPECT_EQ(pixel(w - 1, 0), back) << c.state;
        EXPECT_EQ(pixel(2, h / 2), back) << c.state;
        // The icon is looked for in columns 5 to 20, 16 pixels wide, and the label from column 30
        // on, which fits the 30 added to the label width.
        EXPECT_GT(count(5, 21, back), 10) << "icon " << c.state;
        EXPECT_GT(count(30, w, back), 5) << "label " << c.state;
        EXPECT_EQ(count(21, 30, back), 0) << c.state;  // the band between icon and label
    }
    // An item of another menu is not drawn here.
    RECT all = {0, 0, w, h};
    // On a black ground a single drawn pixel would show. Id and record are the same as before;
    // only the menu handle differs.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HMENU otherMenu = CreatePopupMenu();
    DRAWITEMSTRUCT foreign = {ODT_MENU,
                              0,
                              10,
                              ODA_DRAWENTIRE,
                              0,
                              reinterpret_cast<HWND>(otherMenu),
                              dc,
                              all,
                              reinterpret_cast<ULONG_PTR>(record)};
    menu.DrawItem(&foreign);
    GdiFlush();
    EXPECT_EQ(count(0, w, RGB(0, 0, 0)), 0);
    DestroyMenu(otherMenu);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// Test shortcuts in the prefix's Send To folder, removed when it goes.
class SendToShortcuts {
public:
    // The flag creates the folder when it does not exist. If the call fails, folder stays empty,
    // which the test checks before it adds anything.
    explicit SendToShortcuts(HWND owner)
    {
        char path[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathA(owner, CSIDL_SENDTO | CSIDL_FLAG_CREATE, nullptr, 0, path)))
            folder = path;
    }
    ~SendToShortcuts()
    {
        for (const std::string& f : m_made)
            DeleteFileA(f.c_str());
    }
    // Only a shortcut that was really saved is remembered for deletion; the link is released on
    // both outcomes.
    bool Add(const std::string& name, const std::string& target)
    {
        std::string shortcut = folder + "\\" + name + ".lnk";
        IShellLinkA* link = OvkNNewShellLink();
        if (link == nullptr)
            return false;
        int saved = OvkNSaveShellLink(link, target.c_str(), shortcut.c_str(), name.c_str());
        link->Release();
        if (saved == 1)
            m_made.push_back(shortcut);
        return saved == 1;
    }
    std::string folder;

private:
    std::vector<std::string> m_made;
};

// Returns a position, not an id, or -1. The rfind from 0 tests for a prefix, so whatever follows
// it in the label does not matter; items without a record are passed over.
int FindLabel(OvkNMenu* menu, const std::string& prefix)
{
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        OvkNMenuItem* record = menu->FindItem(menu->GetMenuItemID(i));
        if (record != nullptr && std::string(record->label.GetString()).rfind(prefix, 0) == 0)
            return i;
    }
    return -1;
}

TEST_F(MenuTest, SendToRebuiltFromTheFolderAndItemCopiesOntoItsTarget)
{
    corvane_test::TempFolder a, b, source;
    SendToShortcuts sendTo(m_hwnd);
    ASSERT_FALSE(sendTo.folder.empty());
    ASSERT_TRUE(sendTo.Add("OvkTest Copy A", a.Path()));
    ASSERT_TRUE(sendTo.Add("OvkTest Copy B", b.Path()));
    ASSERT_TRUE(sendTo.Add("OvkTest Broken", a.File("gone")));
    const std::string file = source.File("pic.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(file, "jpeg", 4));

    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING, 1, "Open");
    HMENU shellSendTo = CreatePopupMenu();
    AppendMenuA(shellSendTo, MF_STRING, 77, "placeholder");
    AppendMenuA(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(shellSendTo), kSendToText);
    AppendMenuA(popup, MF_STRING, 2, "Properties");
    OvkNMenu* menu = OvkNBuildSendToMenu(m_owner, popup);
    ASSERT_NE(menu, nullptr);
    // The builder refills the submenu in place: the handle already hanging in the popup is the one
    // the returned object wraps.
    EXPECT_EQ(menu->GetSafeHmenu(), shellSendTo);
    EXPECT_EQ(GetMenuState(shellSendTo, 77, MF_BYCOMMAND), UINT(-1));  // the shell's items went
    const int n = menu->GetMenuItemCount();
    // The folder may hold other shortcuts too, so the count is a lower bound and the positions are
    // searched for.
    ASSERT_GE(n, 3);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(menu->GetMenuItemID(i), UINT(4096 + i));
        EXPECT_TRUE(GetMenuState(shellSendTo, i, MF_BYPOSITION) & MF_OWNERDRAW);
    }
    const int toA = FindLabel(menu, "OvkTest Copy A");
    const int toB = FindLabel(menu, "OvkTest Copy B");
    ASSERT_GE(toA, 0);
    ASSERT_GE(toB, 0);
    OvkNMenuItem* recordA = menu->FindItem(4096 + toA);
    EXPECT_TRUE(recordA->attributes & SFGAO_LINK);
    EXPECT_NE(recordA->folder, nullptr);
    EXPECT_GE(menu->width, 100);

    OvkNContextMenu context(nullptr, popup, menu, nullptr, nullptr, 0);
    IShellFolder* parent = nullptr;
    LPITEMIDLIST child = nullptr;
    ASSERT_EQ(OvkNBindToParent(m_hwnd, file.c_str(), nullptr, &parent, &child), 1);
    LPCITEMIDLIST items[1] = {child};
    context.folder = parent;
    // The extra reference goes with context.folder; the test's own is released at the end.
    parent->AddRef();
    // The context gets a pointer to this local array, so the array and child must outlive the last
    // InvokeMenuCommand.
    context.items = items;
    context.itemCount = 1;
    EXPECT_EQ(context.InvokeMenuCommand(UINT(4096 + toB), m_owner), 1);
    EXPECT_TRUE(corvane_test::PathExists(b.File("pic.jpg")));
    EXPECT_FALSE(corvane_test::PathExists(a.File("pic.jpg")));
    EXPECT_TRUE(corvane_test::PathExists(file));                       // copied, not moved
    EXPECT_EQ(context.InvokeMenuCommand(UINT(4096 + n), m_owner), 0);  // past the last item
    // A shortcut whose target is gone makes nothing.
    const int broken = FindLabel(menu, "OvkTest Broken");
    ASSERT_GE(broken, 0);
    EXPECT_EQ(context.InvokeMenuCommand(UINT(4096 + broken), m_owner), 0);
    EXPECT_FALSE(corvane_test::PathExists(a.File("gone")));
    CoTaskMemFree(child);
    parent->Release();
}

TEST_F(MenuTest, PopupWithoutSendToStaysAsItIs)
{
    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING, 1, "Open");
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 5, "x");
    AppendMenuA(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Send &To");
    EXPECT_EQ(OvkNBuildSendToMenu(m_owner, popup), nullptr);
    EXPECT_EQ(GetMenuItemCount(sub), 1);
    EXPECT_EQ(OvkNBuildSendToMenu(m_owner, nullptr), nullptr);
    // Destroying the popup destroys its submenu as well.
    DestroyMenu(popup);
}

}  // namespace ovkn_menu_test
}  // namespace
