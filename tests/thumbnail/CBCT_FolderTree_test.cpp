// The plain folder tree and the drive list in a real window over temporary
// folders: what the tree lists, fresh reads on every expansion, path
// selection and its refusals, and how the drive list draws its entries.
#include "CBCT_FolderTree.h"

#include "ThumbTestSupport.h"

#include "../browser/tree/TreeTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

using tree_test::LocalFolder;

namespace {
namespace cbct_folder_tree_test {

std::string Lower(std::string s)
{
    // The cast matters for bytes above 127: char may be signed, and tolower accepts only unsigned
    // char values and EOF.
    for (char& c : s)
        c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

// A framework window hosting the controls (it passes their notifications
// back to them).
class FolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        TestApp();
        // The borderless window measures 320 by 400, the size MakeTree gives the tree, so the tree
        // fills it. A fatal failure here keeps the test body from running, so the tests use host
        // without checking it.
        ASSERT_TRUE(host.CreateEx(0, nullptr, "folders", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                  CRect(20, 20, 340, 420), nullptr, 0));
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp failed, so the window may not exist.
        if (host.GetSafeHwnd() != nullptr)
            host.DestroyWindow();
    }
    bool MakeTree(CBCT_FolderTree& tree)
    {
        // TVS_EDITLABELS is passed on purpose: the first test checks that DisplayTree takes it
        // away. UserToggle repeats the control id 1001, so the two must change together.
        return tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS,
                           CRect(0, 0, 320, 400), &host, 1001) != FALSE;
    }
    static std::vector<std::string> Labels(CBCT_FolderTree& tree, HTREEITEM parent)
    {
        // Reads direct children only. An empty vector means no child at all, while a vector
        // holding one empty string means a placeholder; the tests rely on that difference.
        std::vector<std::string> out;
        for (HTREEITEM i = tree.GetChildItem(parent); i != nullptr; i = tree.GetNextSiblingItem(i))
            out.push_back(static_cast<const char*>(tree.GetItemText(i)));
        return out;
    }
    // Returns nullptr when no label matches, ignoring case. The handle is good only until the
    // level it belongs to is read again.
    static HTREEITEM Child(CBCT_FolderTree& tree, HTREEITEM parent, const char* label)
    {
        for (HTREEITEM i = tree.GetChildItem(parent); i != nullptr; i = tree.GetNextSiblingItem(i))
            if (_stricmp(tree.GetItemText(i), label) == 0)
                return i;
        return nullptr;
    }
    // Expands or collapses the item and hands the host the control's
    // notification of it, as a user's click makes the control do.
    void UserToggle(CBCT_FolderTree& tree, HTREEITEM item, bool expand)
    {
        // A tree view stops sending expansion notifications for programmatic expansions of an item
        // it has already expanded once, so the notification is built by hand for both directions.
        tree.Expand(item, expand ? TVE_EXPAND : TVE_COLLAPSE);
        NMTREEVIEWA view = {};
        view.hdr.hwndFrom = tree.GetSafeHwnd();
        view.hdr.idFrom = 1001;
        view.hdr.code = TVN_ITEMEXPANDEDA;
        view.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
        view.itemNew.hItem = item;
        view.itemNew.mask = TVIF_HANDLE;
        // MFC finds the control through hwndFrom and reflects the message to it. SendMessage
        // returns after the handler has run, so callers can check the children at once.
        host.SendMessage(WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&view));
    }

    // Parent of every control here. The controls are locals of the test bodies and so are gone
    // before TearDown destroys this window.
    CWnd host;
};

void Touch(const std::string& path)
{
    // CREATE_ALWAYS leaves an empty file, which is enough because only names are listed. The
    // handle is closed at once so that it cannot block removal of the folder.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    CloseHandle(file);
}

}  // namespace cbct_folder_tree_test
using cbct_folder_tree_test::FolderTreeTest;
}  // namespace

TEST_F(FolderTreeTest, RootFolderListsSortedVisibleFoldersWithPlaceholdersAndFilesWhenAsked)
{
    using namespace cbct_folder_tree_test;
    LocalFolder temp;
    // Folders and files are made out of alphabetical order, so a listing in creation order would
    // not match the expected one.
    ASSERT_TRUE(temp.MakeFolder("beta"));
    ASSERT_TRUE(temp.MakeFolder("Alpha"));
    ASSERT_TRUE(temp.MakeFolder("gamma"));
    ASSERT_TRUE(temp.MakeFolder("Alpha\\inner"));
    ASSERT_TRUE(temp.MakeFolder("secret"));
    SetFileAttributesA(temp.File("secret").c_str(), FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(temp.MakeFolder("onlyhidden"));
    ASSERT_TRUE(temp.MakeFolder("onlyhidden\\h"));
    SetFileAttributesA(temp.File("onlyhidden\\h").c_str(), FILE_ATTRIBUTE_HIDDEN);
    Touch(temp.File("zfile.txt"));
    Touch(temp.File("afile.txt"));

    CBCT_FolderTree tree;
    ASSERT_TRUE(MakeTree(tree));
    ASSERT_EQ(tree.DisplayTree(temp.Path().c_str(), 0), 1) << tree.GetLastError().GetString();
    // MakeTree created the control with this style, so a zero here shows that DisplayTree removed
    // it.
    EXPECT_EQ(tree.GetStyle() & TVS_EDITLABELS, 0u);
    const HTREEITEM root = tree.GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(tree.GetNextSiblingItem(root), nullptr);
    EXPECT_EQ(Lower(static_cast<const char*>(tree.GetItemText(root))), Lower(temp.Path()));
    EXPECT_EQ(Labels(tree, root), (std::vector<std::string>{"Alpha", "beta", "gamma", "onlyhidden"}));
    // A placeholder under a folder with folders; a folder whose only folder
    // is hidden still shows its button.
    EXPECT_EQ(Labels(tree, Child(tree, root, "Alpha")), std::vector<std::string>{""});
    EXPECT_EQ(Labels(tree, Child(tree, root, "onlyhidden")), std::vector<std::string>{""});
    // With no folder inside, "beta" gets no placeholder and therefore no expand button.
    EXPECT_TRUE(Labels(tree, Child(tree, root, "beta")).empty());
    EXPECT_EQ(Lower(static_cast<const char*>(tree.GetItemPath(Child(tree, root, "Alpha")))), Lower(temp.File("Alpha")));

    // A second argument of 1 adds files after the folders, each group sorted by itself:
    // "afile.txt" would precede "Alpha" in one mixed list. The tree is rebuilt, so the root handle
    // is fetched again.
    ASSERT_EQ(tree.DisplayTree(temp.Path().c_str(), 1), 1);
    const HTREEITEM again = tree.GetRootItem();
    EXPECT_EQ(Labels(tree, again),
              (std::vector<std::string>{"Alpha", "beta", "gamma", "onlyhidden", "afile.txt", "zfile.txt"}));

    // Expanded by the user, the hidden-only folder holds nothing.
    tree.DisplayTree(temp.Path().c_str(), 0);
    const HTREEITEM hiddenOnly = Child(tree, tree.GetRootItem(), "onlyhidden");
    UserToggle(tree, hiddenOnly, true);
    EXPECT_TRUE(Labels(tree, hiddenOnly).empty());
}

TEST_F(FolderTreeTest, EveryExpansionReadsTheDiskAgain)
{
    LocalFolder temp;
    ASSERT_TRUE(temp.MakeFolder("top"));
    ASSERT_TRUE(temp.MakeFolder("top\\one"));
    CBCT_FolderTree tree;
    ASSERT_TRUE(MakeTree(tree));
    ASSERT_EQ(tree.DisplayTree(temp.Path().c_str(), 0), 1);
    const HTREEITEM top = Child(tree, tree.GetRootItem(), "top");
    ASSERT_NE(top, nullptr);
    UserToggle(tree, top, true);
    EXPECT_EQ(Labels(tree, top), std::vector<std::string>{"one"});
    UserToggle(tree, top, false);
    // Collapsing drops "one" and puts the placeholder back, leaving nothing of the old listing for
    // the next expansion to reuse.
    EXPECT_EQ(Labels(tree, top), std::vector<std::string>{""});
    ASSERT_TRUE(temp.MakeFolder("top\\two"));
    UserToggle(tree, top, true);
    EXPECT_EQ(Labels(tree, top), (std::vector<std::string>{"one", "two"}));
    // SelectPath reads an expanded level afresh too.
    ASSERT_TRUE(temp.MakeFolder("top\\three"));
    // "three" was made while "top" stood expanded with "one" and "two", so it can be found only if
    // the level is read again.
    ASSERT_EQ(tree.SelectPath(temp.File("top\\three").c_str()), 1);
    // Its levels were read again: the item of "top" is a new one.
    EXPECT_EQ(Labels(tree, Child(tree, tree.GetRootItem(), "top")), (std::vector<std::string>{"one", "three", "two"}));
}

TEST_F(FolderTreeTest, SelectPathSelectsExistingFoldersOnlyBelowARoot)
{
    using namespace cbct_folder_tree_test;
    LocalFolder temp;
    ASSERT_TRUE(temp.MakeFolder("a"));
    ASSERT_TRUE(temp.MakeFolder("a\\b"));
    ASSERT_TRUE(temp.MakeFolder("gone"));
    CBCT_FolderTree tree;
    ASSERT_TRUE(MakeTree(tree));
    ASSERT_EQ(tree.DisplayTree(temp.Path().c_str(), 0), 1);
    // Removed only after DisplayTree has listed it, so the tree still shows an item for a folder
    // the disk no longer has.
    ASSERT_TRUE(RemoveDirectoryA(temp.File("gone").c_str()));
    struct Case {
        const char* what;
        std::string path;
        int answer;
    };
    // Both rows answering 1 name the same folder, and the loop compares against "a\\b" alone; a
    // row for another folder would need its own expected path.
    const Case cases[] = {
        {"deep folder", temp.File("a\\b"), 1},
        {"upper case with trailing backslash", temp.File("A\\B\\"), 1},
        {"missing folder", temp.File("a\\nothing"), 0},
        {"vanished folder", temp.File("gone"), 0},
        {"path outside the root", "Q:\\elsewhere", 0},
        {"network path", "\\\\server\\share", 0},
        {"empty path", "", 0},
    };
    for (const Case& c : cases) {
        // Clearing the selection first keeps one row's result from passing for the next, and lets
        // a refusal be seen as no selection.
        tree.SelectItem(nullptr);
        EXPECT_EQ(tree.SelectPath(c.path.c_str()), c.answer) << c.what;
        const HTREEITEM selected = tree.GetSelectedItem();
        if (c.answer == 1) {
            ASSERT_NE(selected, nullptr) << c.what;
            EXPECT_EQ(Lower(static_cast<const char*>(tree.GetItemPath(selected))), Lower(temp.File("a\\b")));
        } else {
            EXPECT_EQ(selected, nullptr) << c.what;
        }
    }
}

TEST_F(FolderTreeTest, DrivesAreTheRootsWithoutARootFolder)
{
    using namespace cbct_folder_tree_test;
    CBCT_FolderTree tree;
    ASSERT_TRUE(MakeTree(tree));
    ASSERT_EQ(tree.DisplayTree("", 0), 1);
    std::vector<std::string> roots;
    for (HTREEITEM i = tree.GetRootItem(); i != nullptr; i = tree.GetNextSiblingItem(i))
        roots.push_back(Lower(static_cast<const char*>(tree.GetItemText(i))));
    // The buffer receives strings such as "C:\\", each with its own terminator, then one more.
    // Twenty-six drives need 26 * 4 + 1 = 105 bytes, so 128 is enough.
    char drives[128] = {};
    GetLogicalDriveStringsA(sizeof(drives), drives);
    std::vector<std::string> expected;
    for (const char* d = drives; *d != '\0'; d += strlen(d) + 1)
        expected.push_back(Lower(std::string(d, 2)));
    // Drives the shell knows no icon for (a drive without a medium) are
    // left out; the others come in the system's order.
    size_t at = 0;
    // The index never moves back, which checks order as well as membership. With a:, c:, d:, e:
    // expected, roots c:, e: stop at 1 and 3; roots e:, c: run to 4, the end, and fail.
    for (const std::string& root : roots) {
        while (at < expected.size() && expected[at] != root)
            ++at;
        EXPECT_LT(at, expected.size()) << root;
    }
    // The loop above passes for an empty list, so one drive is required by name.
    EXPECT_NE(std::find(roots.begin(), roots.end(), "c:"), roots.end());
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    EXPECT_EQ(tree.SelectPath(windows), 1) << windows;
    EXPECT_EQ(Lower(static_cast<const char*>(tree.GetItemPath(tree.GetSelectedItem()))), Lower(windows));
}

TEST_F(FolderTreeTest, DriveListDrawsTheIconOfTheEntrysIndexBesideItsText)
{
    CBCT_DriveCombo combo;
    // CBS_HASSTRINGS makes the owner-drawn box keep the text given to AddString; without it the
    // pointer would be stored as item data.
    HWND hwnd = CreateWindowExA(0, "COMBOBOX", "",
                                WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 0, 0,
                                200, 200, host.GetSafeHwnd(), HMENU(1002), GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(combo.SubclassWindow(hwnd));
    HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(32516));  // the information icon
    ASSERT_NE(icon, nullptr);
    ASSERT_GE(combo.GetImageList().Add(icon), 0);
    combo.AddString("C:");
    combo.AddString("D:");  // no image of its own

    MEASUREITEMSTRUCT measure = {};
    combo.MeasureItem(&measure);
    EXPECT_EQ(measure.itemHeight, 16u);

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    unsigned* bits = nullptr;
    HBITMAP bitmap = corvane_test::CreateTopDownDib(dc, 120, 16, &bits);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // COLORREF keeps red in the low byte, while a 32-bit DIB pixel keeps blue there, so the
    // channels are swapped: 0x0000FF becomes 0xFF0000.
    const unsigned background = (GetRValue(window) << 16) | (GetGValue(window) << 8) | GetBValue(window);
    auto draw = [&](UINT index) {
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_COMBOBOX;
        item.itemID = index;
        item.itemAction = ODA_DRAWENTIRE;
        item.hDC = dc;
        item.rcItem = {0, 0, 120, 16};
        combo.DrawItem(&item);
        // GDI may batch drawing calls; the flush completes them before the pixels are read
        // straight from memory.
        GdiFlush();
    };
    // Counts pixels from left up to but not including right that differ from the window colour.
    // The mask drops the unused top byte.
    auto changedIn = [&](int left, int right) {
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = left; x < right; ++x)
                n += (bits[y * 120 + x] & 0xFFFFFF) != background ? 1 : 0;
        return n;
    };
    draw(0);
    EXPECT_GT(changedIn(3, 19), 0);   // the icon
    EXPECT_GT(changedIn(25, 60), 0);  // the text
    EXPECT_EQ(changedIn(0, 3), 0);
    // The bitmap is not cleared between draws, so this also shows that an entry paints its own
    // background: otherwise the first entry's icon would still be counted.
    draw(1);
    EXPECT_EQ(changedIn(0, 25), 0);  // no image of index 1: no icon
    EXPECT_GT(changedIn(25, 60), 0);

    combo.ResetImageList();
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(combo.GetImageList().GetImageCount(), 0);
    // A bitmap cannot be deleted while selected into a device context, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    // Detaches the object before the window goes, leaving its destructor no window to destroy.
    combo.UnsubclassWindow();
    DestroyWindow(hwnd);
}
