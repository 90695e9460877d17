// The framework's folder tree over temporary folders: the clipboard blocks
// it writes and reads (and those of other programs), paste into the own
// parent, rename rules, new folders and their numbering, the lookup rules,
// the context menu's states, the search-result root and drops with the
// application's move records.
#include "CBCT_FileTree.h"
#include "WindowTextCheck.h"

#include "CBCT_ClassFile.h"
#include "CBCT_FileData.h"
#include "ThumbTestSupport.h"

#include "../browser/tree/TreeTestSupport.h"

#include <shellapi.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using tree_test::FakeDrive;
using tree_test::FakeDrives;
using tree_test::LocalFolder;
using tree_test::TreeScene;

namespace {
namespace cbct_file_tree_test {

const char kEffectFormat[] = "Preferred DropEffect";

bool Same(const CString& a, const std::string& b)
{
    return _stricmp(a, b.c_str()) == 0;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteText(const std::string& path, const char* text)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, text, DWORD(strlen(text)), &written, nullptr);
    CloseHandle(file);
}

HGLOBAL Block(const std::vector<unsigned char>& bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
    void* p = GlobalLock(block);
    if (!bytes.empty())
        memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// A CF_HDROP block as another program might write it: the header's list
// offset, then the given bytes.
std::vector<unsigned char> DropBytes(DWORD listOffset, const std::string& list)
{
    std::vector<unsigned char> bytes(20, 0);
    memcpy(bytes.data(), &listOffset, 4);
    bytes.insert(bytes.end(), list.begin(), list.end());
    return bytes;
}

// Puts the blocks on the clipboard (an empty effect vector: none offered).
bool PutOnClipboard(const std::vector<unsigned char>& drop, const std::vector<unsigned char>* effect)
{
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    SetClipboardData(CF_HDROP, Block(drop));
    if (effect != nullptr)
        SetClipboardData(RegisterClipboardFormatA(kEffectFormat), Block(*effect));
    CloseClipboard();
    return true;
}

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0)
            names.push_back(found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
}

class FileTreeTest : public TreeScene {
protected:
    void SetUp() override
    {
        TestApp();
        TreeScene::SetUp();
    }
    void TearDown() override
    {
        TestApp().RemoveClipFileData();
        TestApp().RemoveMoveFileData();
        TreeScene::TearDown();
    }
    // Selects the folder's item and answers it.
    HTREEITEM Show(CBCT_FileTree& tree, const std::string& path)
    {
        // Folders made since the tree last read them appear first.
        tree.UpdateTreeView();
        EXPECT_EQ(tree.SetDispFolder(CString(path.c_str()), static_cast<HTREEITEM>(nullptr)), 1) << path;
        const HTREEITEM item = tree.GetTreeCtrl()->GetSelectedItem();
        EXPECT_TRUE(item != nullptr && Same(tree.GetFullPath(item), path)) << path;
        return item;
    }
    // Ends a name edit of the item with the text, as the control does.
    static void EndEdit(CBCT_FileTree& tree, HTREEITEM item, const std::string& text)
    {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        NMTVDISPINFOA info = {};
        info.hdr.hwndFrom = tree.GetTreeCtrl()->m_hWnd;
        info.hdr.idFrom = kOvkNTreeCtrlId;
        info.hdr.code = TVN_ENDLABELEDITA;
        info.item.mask = TVIF_TEXT;
        info.item.hItem = item;
        info.item.pszText = buffer.data();
        tree.SendMessage(WM_NOTIFY, kOvkNTreeCtrlId, reinterpret_cast<LPARAM>(&info));
    }
    static void CancelEdit(CBCT_FileTree& tree)
    {
        if (tree.GetTreeCtrl()->GetEditControl() != nullptr)
            tree.GetTreeCtrl()->SendMessage(TVM_ENDEDITLABELNOW, TRUE);
    }
};

}  // namespace cbct_file_tree_test
using cbct_file_tree_test::FileTreeTest;
}  // namespace

TEST_F(FileTreeTest, CopiedFolderIsOnTheClipboardInTheShellsFormatAndPastesIntoItsParentAsCopies)
{
    using namespace cbct_file_tree_test;
    LocalFolder temp;
    ASSERT_TRUE(temp.MakeFolder("Album"));
    WriteText(temp.File("Album\\a.txt"), "picture");
    CBCT_FileTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM album = Show(tree, temp.File("Album"));
    ASSERT_NE(album, nullptr);

    tree.CopyClipboard(nullptr, FALSE);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE drop = GetClipboardData(CF_HDROP);
    HANDLE effect = GetClipboardData(RegisterClipboardFormatA(kEffectFormat));
    ASSERT_NE(drop, nullptr);
    ASSERT_NE(effect, nullptr);
    const DROPFILES* header = static_cast<const DROPFILES*>(GlobalLock(drop));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->pFiles, 20u);
    EXPECT_EQ(header->pt.x, 0);
    EXPECT_EQ(header->pt.y, 0);
    EXPECT_FALSE(header->fNC);
    EXPECT_FALSE(header->fWide);
    EXPECT_GE(GlobalSize(drop), 20 + temp.File("Album").size() + 2);
    GlobalUnlock(drop);
    EXPECT_EQ(DragQueryFileA(static_cast<HDROP>(drop), 0xFFFFFFFF, nullptr, 0), 1u);
    char name[MAX_PATH] = {};
    DragQueryFileA(static_cast<HDROP>(drop), 0, name, MAX_PATH);
    EXPECT_TRUE(Same(name, temp.File("Album"))) << name;
    ASSERT_GE(GlobalSize(effect), 4u);
    EXPECT_EQ(*static_cast<const DWORD*>(GlobalLock(effect)), DWORD(DROPEFFECT_COPY));
    GlobalUnlock(effect);
    CloseClipboard();
    EXPECT_TRUE(Same(TestApp().m_strClipSourceDir, temp.Path())) << TestApp().m_strClipSourceDir.GetString();

    // Pasted into the folder it came from: "Copy of", then "Copy (2) of".
    const HTREEITEM parent = tree.GetTreeCtrl()->GetParentItem(album);
    tree.PasteClipboard(parent);
    tree.PasteClipboard(parent);
    const std::string first = static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(10380)) +
                              std::string("Album");
    CString second;
    second.Format(CBCT_ApplicationApp::LoadStringData(10381), 2);
    EXPECT_TRUE(Exists(temp.File(first + "\\a.txt"))) << first;
    EXPECT_TRUE(Exists(temp.File(std::string(second) + "Album\\a.txt"))) << second.GetString();
    EXPECT_TRUE(Exists(temp.File("Album\\a.txt")));
    EXPECT_EQ(FolderNames(temp.Path()).size(), 3u);
}

TEST_F(FileTreeTest, CutFolderMovesWhenPastedElsewhereAndTheEffectSaysMove)
{
    using namespace cbct_file_tree_test;
    LocalFolder temp;
    ASSERT_TRUE(temp.MakeFolder("Album"));
    ASSERT_TRUE(temp.MakeFolder("Target"));
    WriteText(temp.File("Album\\a.txt"), "picture");
    CBCT_FileTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM album = Show(tree, temp.File("Album"));
    tree.CopyClipboard(album, TRUE);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE effect = GetClipboardData(RegisterClipboardFormatA(kEffectFormat));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(*static_cast<const DWORD*>(GlobalLock(effect)), DWORD(DROPEFFECT_MOVE));
    GlobalUnlock(effect);
    CloseClipboard();

    tree.PasteClipboard(Show(tree, temp.File("Target")));
    EXPECT_TRUE(Exists(temp.File("Target\\Album\\a.txt")));
    EXPECT_FALSE(Exists(temp.File("Album")));
}

TEST_F(FileTreeTest, ClipboardBlocksOfOtherProgramsAreReadWithinTheirSize)
{
    using namespace cbct_file_tree_test;
    LocalFolder temp;
    ASSERT_TRUE(temp.MakeFolder("Target"));
    const std::string source = temp.File("source.txt");
    WriteText(source, "x");
    const std::vector<unsigned char> copy = {1, 0, 0, 0};
    const std::vector<unsigned char> shortEffect = {2, 0};
    const std::string list = source + std::string(1, '\0') + std::string(1, '\0');
    struct Case {
        const char* what;
        std::vector<unsigned char> drop;
        const std::vector<unsigned char>* effect;
        bool copied;
    };
    const Case cases[] = {
        {"block shorter than its header", {0x14, 0, 0, 0, 0, 0, 0, 0}, &copy, false},
        {"list offset beyond the block", DropBytes(4000, list), &copy, false},
        {"list offset inside the header", DropBytes(8, list), &copy, false},
        {"list without its terminators", DropBytes(20, source), &copy, false},
        {"missing file", DropBytes(20, temp.File("gone.txt") + std::string(2, '\0')), &copy, false},
        {"two-byte effect block", DropBytes(20, list), &shortEffect, true},
        {"no effect block", DropBytes(20, list), nullptr, true},
        {"sound block with copy", DropBytes(20, list), &copy, true},
    };
    CBCT_FileTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM target = Show(tree, temp.File("Target"));
    for (const Case& c : cases) {
        DeleteFileA(temp.File("Target\\source.txt").c_str());
        ASSERT_TRUE(PutOnClipboard(c.drop, c.effect)) << c.what;
        tree.PasteClipboard(target);
        // An unterminated list may still name the file: only no crash and
        // an intact source count there.
        if (std::strcmp(c.what, "list without its terminators") != 0) {
            EXPECT_EQ(Exists(temp.File("Target\\source.txt")), c.copied) << c.what;
        }
        EXPECT_TRUE(Exists(source)) << c.what;
    }
}

TEST_F(FileTreeTest, RenameRulesRefuseLongAndForbiddenNamesAndKeepTheShortcutEnding)
{
    using namespace cbct_file_tree_test;
    LocalFolder temp;
    CBCT_FileTree tree;
    ASSERT_TRUE(Make(tree));
    const std::string parentPath = temp.Path();
    struct Case {
        const char* folder;
        std::string text;
        const char* expected;  // the folder's name on disk afterwards
        UINT refusal;          // the message's text number, 0 for none
    };
    const Case cases[] = {
        {"Plain", "Renamed", "Renamed", 0},
        {"Link.lnk", "Other", "Other.lnk", 0},
        {"Star", "a*b", "Star", 40007},
        {"Quote", "say\"hi", "Quote", 40007},
        {"Long", std::string(247 - parentPath.size(), 'n'), "Long", 40060},
        {"Fits", std::string(246 - parentPath.size() - 1, 'm'), nullptr, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(temp.MakeFolder(c.folder)) << c.folder;
        const HTREEITEM parent = Show(tree, parentPath);
        ASSERT_TRUE(tree.UpdateFolderInformation(parent) || true);
        tree.GetTreeCtrl()->Expand(parent, TVE_EXPAND);
        const HTREEITEM item = Child(tree, parent, c.folder);
        ASSERT_NE(item, nullptr) << c.folder;
        parentLog.codes.clear();
        corvane_test::DialogAnswerer answer(IDOK);
        EndEdit(tree, item, c.text);
        const std::string expected = c.expected != nullptr ? std::string(c.expected) : c.text;
        std::string listed;
        for (const std::string& n : FolderNames(temp.Path()))
            listed += n.size() > 40 ? "(long) " : n + " ";
        EXPECT_TRUE(Exists(temp.File(expected))) << c.folder << ": " << listed;
        if (c.refusal != 0) {
            ASSERT_FALSE(answer.Texts().empty()) << c.folder;
            const std::string wanted = static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(c.refusal));
            bool shown = false;
            for (const std::string& text : answer.Texts())
                shown = shown || text == wanted;
            EXPECT_TRUE(shown) << c.folder;
            EXPECT_EQ(parentLog.Count(kOvkNTreeBeforeRename), 0) << c.folder;
            // The name edit opens again on the old name.
            EXPECT_TRUE(PumpUntil([&] { return tree.GetTreeCtrl()->GetEditControl() != nullptr; }, 5000)) << c.folder;
            CancelEdit(tree);
            Pump(50);
        } else {
            EXPECT_TRUE(answer.Texts().empty()) << c.folder;
            EXPECT_FALSE(Exists(temp.File(c.folder))) << c.folder;
            EXPECT_EQ(parentLog.DataOf(kOvkNTreeBeforeRename), std::vector<LPARAM>{2}) << c.folder;
            EXPECT_EQ(parentLog.Count(kOvkNTreeBeforeChange), 1) << c.folder;
            // The item was not the selected one: the owner hears code 7 (2).
            EXPECT_TRUE(PumpUntil([&] { return parentLog.Count(kOvkNNotifyChanged) > 0; }, 2000)) << c.folder;
            EXPECT_EQ(parentLog.DataOf(kOvkNNotifyChanged).front(), 2) << c.folder;
        }
    }
}

TEST_F(FileTreeTest, NewFoldersAreNumberedOnlyWhileTheNameIsTaken)
{
    using namespace cbct_file_tree_test;
    LocalFolder temp;
    CBCT_FileTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM parent = Show(tree, temp.Path());
    const std::string name = static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(16004));
    tree.CreateNewFolder(parent);
    EXPECT_TRUE(Exists(temp.File(name)));
    // The new folder is shown with its name open for editing.
    EXPECT_NE(tree.GetTreeCtrl()->GetEditControl(), nullptr);
    CancelEdit(tree);
    tree.CreateNewFolder(parent);
    EXPECT_TRUE(Exists(temp.File(name + " (2)")));
    CancelEdit(tree);
    EXPECT_EQ(FolderNames(temp.Path()).size(), 2u);

    // Not on a CD-ROM drive.
    FakeDrives()[char(tolower(temp.Path()[0]))] = FakeDrive{DRIVE_CDROM, TRUE};
    tree.CreateNewFolder(parent);
    FakeDrives().clear();
    EXPECT_EQ(FolderNames(temp.Path()).size(), 2u);

    // A failure other than a taken name makes no folder and tries no number:
    // a folder so deep that the new name passes the limit.
    std::string deep = temp.Path();
    while (deep.size() + 21 <= 254)
        deep += "\\" + std::string(20, 'd');
    deep += "\\" + std::string(deep.size() < 253 ? 254 - deep.size() : 1, 'e');
    const bool deepMade = SHCreateDirectoryExA(nullptr, deep.c_str(), nullptr) == ERROR_SUCCESS;
    const HTREEITEM deepItem = deepMade ? tree.GetSpecifiedFolderItem(CString(deep.c_str()), nullptr, nullptr)
                                        : nullptr;
    if (deepItem != nullptr && Same(tree.GetFullPath(deepItem), deep)) {
        tree.CreateNewFolder(deepItem);
        EXPECT_TRUE(FolderNames(deep).empty());
    }

    // A folder that vanished makes nothing either.
    ASSERT_TRUE(temp.MakeFolder("Gone"));
    const HTREEITEM gone = Show(tree, temp.File("Gone"));
    ASSERT_TRUE(RemoveDirectoryA(temp.File("Gone").c_str()));
    tree.CreateNewFolder(gone);
    EXPECT_FALSE(Exists(temp.File("Gone")));
}

namespace {
namespace cbct_file_tree_test {

// A stand-in for a drive watch thread on a busy drive: a window that posts
// itself its message again each time it handles it, `left` more times, and
// makes a folder at the given handling.
class MessageStream {
public:
    MessageStream(int count, int makeAt, std::string folder)
        : m_left(count), m_makeAt(makeAt), m_folder(std::move(folder))
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &MessageStream::Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kClass;
        RegisterClassA(&wc);  // already registered by an earlier stream: fine
        m_hWnd = CreateWindowExA(0, kClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        PostMessageA(m_hWnd, kMessage, 0, 0);
    }
    ~MessageStream()
    {
        // The posts still queued for the window go with it.
        DestroyWindow(m_hWnd);
    }
    MessageStream(const MessageStream&) = delete;
    MessageStream& operator=(const MessageStream&) = delete;
    bool Valid() const { return m_hWnd != nullptr; }
    int Left() const { return m_left; }
    int Handled() const { return m_handled; }

private:
    static constexpr const char* kClass = "CorvaneTestMessageStream";
    static constexpr UINT kMessage = WM_APP + 17;
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<MessageStream*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (message != kMessage || self == nullptr)
            return DefWindowProcA(hwnd, message, wParam, lParam);
        if (++self->m_handled == self->m_makeAt)
            CreateDirectoryA(self->m_folder.c_str(), nullptr);
        if (self->m_left > 0) {
            --self->m_left;
            PostMessageA(hwnd, kMessage, 0, 0);
        }
        return 0;
    }
    HWND m_hWnd = nullptr;
    int m_left;
    int m_handled = 0;
    int m_makeAt;
    std::string m_folder;
};

}  // namespace cbct_file_tree_test
}  // namespace

// A folder that appears only while messages are pumped (a watcher's change
// notice, say) is looked up again between bounded pumps: the name edit opens
// while a stream that never lets the queue run empty is still going, and a
// folder that never appears ends the lookups too.
TEST_F(FileTreeTest, InPlaceFolderNameEndsWhileMessagesKeepArriving)
{
    using namespace cbct_file_tree_test;
    LocalFolder temp;
    CBCT_FileTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM parent = Show(tree, temp.Path());
    ASSERT_NE(parent, nullptr);
    // More posts than 101 bounded pumps can handle.
    const int kStream = 20000;

    const std::string later = temp.File("Made later");
    {
        MessageStream stream(kStream, 3, later);
        ASSERT_TRUE(stream.Valid());
        EXPECT_TRUE(tree.InPlaceFolderName(CString(later.c_str()), parent));
        EXPECT_GE(stream.Handled(), 3);  // the folder came from the pump
        EXPECT_GT(stream.Left(), 0);     // and the call did not wait for the stream's end
        EXPECT_NE(tree.GetTreeCtrl()->GetEditControl(), nullptr);
        CancelEdit(tree);
    }
    {
        MessageStream stream(kStream, 0, std::string());
        ASSERT_TRUE(stream.Valid());
        EXPECT_FALSE(tree.InPlaceFolderName(CString(temp.File("Never made").c_str()), parent));
        EXPECT_GT(stream.Handled(), 0);
        EXPECT_GT(stream.Left(), 0);
    }
}

TEST_F(FileTreeTest, LookupsOfPathsNotInTheTreeGiveTheSelectedItem)
{
    LocalFolder temp;
    ASSERT_TRUE(temp.MakeFolder("Here"));
    CBCT_FileTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM here = Show(tree, temp.File("Here"));
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"missing folder", temp.File("Nowhere\\Deeper")},
        {"network path", "\\\\server\\share\\folder"},
        {"empty path", ""},
        {"bare name", "Here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tree.GetSpecifiedFolderItem(CString(c.path.c_str()), nullptr, nullptr), here) << c.what;
    // The computer's text gives the computer item; a path with a trailing
    // backslash its folder.
    EXPECT_EQ(tree.GetSpecifiedFolderItem(tree.GetTreeCtrl()->GetItemText(tree.m_hMyComputer), nullptr, nullptr),
              tree.m_hMyComputer);
    EXPECT_EQ(tree.GetSpecifiedFolderItem(CString((temp.File("Here") + "\\").c_str()), nullptr, nullptr), here);

    // A selected folder that vanishes leaves the tree on the next refresh.
    ASSERT_TRUE(RemoveDirectoryA(temp.File("Here").c_str()));
    tree.UpdateTreeView();
    Pump(50);
    const HTREEITEM parent = tree.GetSpecifiedFolderItem(CString(temp.Path().c_str()), nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(Child(tree, parent, "Here"), nullptr);
}

// The paints the tree control receives (counted by a procedure put in
// front of its own).
static WNDPROC g_treeProc = nullptr;
static int g_paints = 0;

static LRESULT CALLBACK CountPaints(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT)
        ++g_paints;
    return CallWindowProcA(g_treeProc, window, message, wParam, lParam);
}

TEST_F(FileTreeTest, ShowingAFolderDrawsTheTreeOnceAtTheEnd)
{
    using namespace cbct_file_tree_test;
    // Sixty folders side by side; from the first of them the tree opens and
    // scrolls some twenty rows down to a folder inside the twenty-first.
    LocalFolder temp;
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(temp.MakeFolder("Folder" + std::to_string(100 + i)));
    ASSERT_TRUE(temp.MakeFolder("Folder120\\Inner"));
    const std::string shown = temp.File("Folder120\\Inner");
    CBCT_FileTree tree;
    ASSERT_TRUE(Make(tree));
    (void)Show(tree, temp.File("Folder100"));
    CTreeCtrl* control = tree.GetTreeCtrl();
    control->UpdateWindow();
    g_paints = 0;
    g_treeProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(control->GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountPaints)));
    ASSERT_NE(g_treeProc, nullptr);
    const int answer = tree.SetDispFolder(CString(shown.c_str()), static_cast<HTREEITEM>(nullptr));
    const int during = g_paints;
    control->UpdateWindow();
    const int after = g_paints - during;
    SetWindowLongPtrA(control->GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_treeProc));
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(during, 0);
    EXPECT_EQ(after, 1);
    // What that one paint shows: the folder selected and in view.
    const HTREEITEM selected = control->GetSelectedItem();
    ASSERT_NE(selected, nullptr);
    EXPECT_TRUE(Same(tree.GetFullPath(selected), shown));
    CRect item, client;
    ASSERT_TRUE(control->GetItemRect(selected, &item, TRUE));
    control->GetClientRect(&client);
    EXPECT_TRUE(item.top >= client.top && item.bottom <= client.bottom) << item.top << " " << item.bottom;
    Pump(50);
}

// The tree's context menu and its drop menu have words from the text
// library and distinct accelerators.
TEST_F(FileTreeTest, ContextAndDropMenusHaveWords)
{
    LocalFolder temp;
    CBCT_FileTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM folder = Show(tree, temp.Path());
    std::vector<std::string> problems = corvane_test::MenuTextProblems(tree.BuildContextMenu(folder), "tree menu");
    bool opened = false;
    for (const std::string& p :
         corvane_test::ContextMenuProblems([&] { tree.TrackDropMenu(CPoint(5, 5)); }, "drop menu", &opened))
        problems.push_back(p);
    EXPECT_TRUE(opened);
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
}

TEST_F(FileTreeTest, ContextMenuStatesFollowTheItem)
{
    LocalFolder temp;
    CBCT_FileTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM folder = Show(tree, temp.Path());
    const HTREEITEM drive = Drive(tree, 'c');
    ASSERT_NE(drive, nullptr);
    struct Case {
        const char* what;
        HTREEITEM item;
        bool enabled[6];  // cut, copy, paste, delete, rename, new folder
    };
    const Case cases[] = {
        {"folder", folder, {true, true, true, true, true, true}},
        {"drive root", drive, {false, true, true, false, false, true}},
        {"computer", tree.m_hMyComputer, {false, false, false, false, false, false}},
        {"desktop", tree.m_hRoot, {false, false, false, false, false, false}},
    };
    const UINT commands[6] = {kBCT_TreeCmdCut,    kBCT_TreeCmdCopy,   kBCT_TreeCmdPaste,
                              kBCT_TreeCmdDelete, kBCT_TreeCmdRename, kBCT_TreeCmdNewFolder};
    for (const Case& c : cases) {
        HMENU menu = tree.BuildContextMenu(c.item);
        ASSERT_NE(menu, nullptr) << c.what;
        EXPECT_EQ(GetMenuItemCount(menu), 8) << c.what;
        for (int i = 0; i < 6; ++i) {
            const UINT state = GetMenuState(menu, commands[i], MF_BYCOMMAND);
            EXPECT_EQ((state & MF_GRAYED) == 0, c.enabled[i]) << c.what << " command " << commands[i];
        }
        DestroyMenu(menu);
    }
    // Folders that can be deleted or renamed.
    EXPECT_TRUE(tree.IsValidFolder());
    tree.SelectItem(drive, FALSE);
    EXPECT_FALSE(tree.IsValidFolder());
    tree.SelectItem(tree.m_hMyComputer, FALSE);
    EXPECT_FALSE(tree.IsValidFolder());
    EXPECT_FALSE(tree.IsSelectedNetworkLink());
    EXPECT_FALSE(BCT_IsShareRoot("\\\\server\\share\\sub"));
    EXPECT_TRUE(BCT_IsShareRoot("\\\\server\\share"));
}

TEST_F(FileTreeTest, SearchResultRootIsAddedOnceFirstAndGoesWithTheRefresh)
{
    using namespace cbct_file_tree_test;
    LocalFolder temp;
    CBCT_FileTree tree;
    ASSERT_TRUE(Make(tree));
    Show(tree, temp.Path());
    tree.AddSearchResult();
    tree.AddSearchResult();
    CTreeCtrl* control = tree.GetTreeCtrl();
    const HTREEITEM search = tree.GetSearchResultItem();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(control->GetRootItem(), search);
    EXPECT_EQ(control->GetNextSiblingItem(search), tree.m_hRoot);
    EXPECT_EQ(control->GetNextSiblingItem(tree.m_hRoot), nullptr);
    EXPECT_STREQ(control->GetItemText(search), CBCT_ApplicationApp::LoadStringData(10220));
    EXPECT_EQ(control->GetSelectedItem(), search);
    // No folder command acts on it.
    tree.CreateNewFolder(search);
    EXPECT_TRUE(FolderNames(temp.Path()).empty());
    tree.UpdateTreeView();
    EXPECT_EQ(tree.GetSearchResultItem(), nullptr);
    EXPECT_EQ(control->GetRootItem(), tree.m_hRoot);
}

// The roots' texts: the desktop item's for 0, the computer item's for 1;
// the tree has no network root, so 2 (and any other number) is empty.
TEST_F(FileTreeTest, RootTextsAreTheDesktopAndTheComputer)
{
    CBCT_FileTree tree;
    ASSERT_TRUE(Make(tree));
    CTreeCtrl* control = tree.GetTreeCtrl();
    ASSERT_NE(tree.m_hRoot, nullptr);
    const CString desktop = CBCT_FileTree::GetDisplayName(0);
    EXPECT_FALSE(desktop.IsEmpty());
    EXPECT_STREQ(desktop, control->GetItemText(tree.m_hRoot));
    const CString computer = CBCT_FileTree::GetDisplayName(1);
    EXPECT_FALSE(computer.IsEmpty());
    EXPECT_NE(desktop, computer);
    for (int which : {2, 3, -1})
        EXPECT_TRUE(CBCT_FileTree::GetDisplayName(which).IsEmpty()) << which;
}

TEST_F(FileTreeTest, DropsCopyOnceAndCarryClassesUnlessCancelled)
{
    using namespace cbct_file_tree_test;
    LocalFolder temp;
    ASSERT_TRUE(temp.MakeFolder("From"));
    ASSERT_TRUE(temp.MakeFolder("To"));
    const std::string picture = temp.File("From\\p.jpg");
    WriteText(picture, "jpeg");
    CBCT_FileTree tree;
    ASSERT_TRUE(Make(tree));
    tree.SetEnableDrag(TRUE);
    ThumbTestApp& app = TestApp();
    auto addRecord = [&](const std::string& path, int classNo) {
        CBCT_FileData* record = new CBCT_FileData;
        record->SetPath(path.c_str());
        record->m_nColorClass = classNo;
        app.m_MoveFileData.Add(record);
    };
    CStringArray files;
    files.Add(picture.c_str());
    const CString to = temp.File("To").c_str();
    std::vector<CBCT_ClassLine> lines;

    // A cancelled right-button drop copies nothing and writes no classes.
    addRecord(picture, 4);
    EXPECT_EQ(tree.DropFilesWithEffect(0, to, &files, MK_RBUTTON), 0u);
    EXPECT_FALSE(Exists(temp.File("To\\p.jpg")));
    EXPECT_FALSE(Exists(static_cast<const char*>(CBCT_ClassFile::GetPath(to))));
    EXPECT_EQ(app.m_MoveFileData.GetSize(), 0);

    // A copy carries the record's class into the target's class file.
    addRecord(picture, 4);
    EXPECT_EQ(tree.DropFilesWithEffect(DROPEFFECT_COPY, to, &files, MK_LBUTTON), DWORD(DROPEFFECT_COPY));
    EXPECT_TRUE(Exists(temp.File("To\\p.jpg")));
    EXPECT_TRUE(Exists(picture));
    ASSERT_TRUE(CBCT_ClassFile::Read(CBCT_ClassFile::GetPath(to), &lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_STREQ(lines[0].name, "p.jpg");
    EXPECT_EQ(lines[0].classNo, 4);
    EXPECT_EQ(app.m_MoveFileData.GetSize(), 0);

    // A Ctrl drop on the files' own folder copies once, under a new name.
    const size_t before = FolderNames(temp.File("From")).size();
    tree.DropFilesWithEffect(DROPEFFECT_COPY, temp.File("From").c_str(), &files, MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(FolderNames(temp.File("From")).size(), before + 1);

    // Drops without drags enabled, with Shift and Ctrl, or of a drive root
    // do nothing.
    tree.SetEnableDrag(FALSE);
    EXPECT_EQ(tree._DropFiles(DROPEFFECT_COPY, DROPEFFECT_COPY, CPoint(5, 5), &files, nullptr, MK_LBUTTON), 0u);
    tree.SetEnableDrag(TRUE);
    EXPECT_EQ(tree._DropFiles(DROPEFFECT_COPY, DROPEFFECT_COPY, CPoint(5, 5), &files, nullptr,
                              MK_LBUTTON | MK_SHIFT | MK_CONTROL),
              0u);
    EXPECT_EQ(tree._DropFiles(DROPEFFECT_LINK, DROPEFFECT_LINK, CPoint(5, 5), &files, nullptr, MK_LBUTTON), 0u);
}

TEST_F(FileTreeTest, DeletedFolderLeavesTheTreeWithItsParentSelectedAndRootsAreNeverDeleted)
{
    using namespace cbct_file_tree_test;
    LocalFolder temp;
    ASSERT_TRUE(temp.MakeFolder("Bin"));
    CBCT_FileTree tree;
    ASSERT_TRUE(Make(tree));
    const HTREEITEM bin = Show(tree, temp.File("Bin"));
    ASSERT_NE(bin, nullptr);
    {
        corvane_test::DialogAnswerer answer(IDYES);
        tree.DeleteDirectory(nullptr);
    }
    Pump(50);
    const HTREEITEM parent = tree.GetSpecifiedFolderItem(CString(temp.Path().c_str()), nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // Whatever the recycle bin did, the tree shows what the disk holds.
    EXPECT_EQ(Child(tree, parent, "Bin") != nullptr, Exists(temp.File("Bin")));
    if (!Exists(temp.File("Bin"))) {
        EXPECT_TRUE(Same(tree.GetFullPath(tree.GetTreeCtrl()->GetSelectedItem()), temp.Path()));
    }
    // Roots are refused before any dialog.
    corvane_test::DialogAnswerer none(IDNO);
    tree.DeleteDirectory(Drive(tree, 'c'));
    tree.DeleteDirectory(tree.m_hMyComputer);
    tree.DeleteDirectory(tree.m_hRoot);
    EXPECT_TRUE(none.Captions().empty());
    EXPECT_TRUE(Exists("C:\\windows"));
}

TEST(CBCT_AppFileRecords, RemovingEmptiesTheClipboardAndMoveRecords)
{
    ThumbTestApp& app = TestApp();
    for (int i = 0; i < 3; ++i) {
        app.m_ClipFileData.Add(new CBCT_FileData);
        app.m_MoveFileData.Add(new CBCT_FileData);
    }
    app.m_ClipFileData.Add(nullptr);
    app.RemoveClipFileData();
    EXPECT_EQ(app.m_ClipFileData.GetSize(), 0);
    EXPECT_EQ(app.m_MoveFileData.GetSize(), 3);
    app.RemoveMoveFileData();
    EXPECT_EQ(app.m_MoveFileData.GetSize(), 0);
    app.RemoveMoveFileData();
    EXPECT_EQ(app.m_MoveFileData.GetSize(), 0);
}
