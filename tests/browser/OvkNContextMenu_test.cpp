/*
 * Exercises the browser's shell context menu wrapper: cutting a popup down to chosen verbs,
 * finding and invoking entries by id, and its own handling of paste. A fake IContextMenu fills a
 * popup, MakeMenu wraps both in an OvkNContextMenu, and the fake records the command offsets that
 * come back through InvokeCommand. Parsed ID lists belong to the fixture until TearDown, so a test
 * deletes its menus first. The last test uses the real shell menu of a temporary file instead of
 * the fake.
 */
#include "OvkNMenu.h"

#include "afxole.h"
#include "OvkNDrop.h"
#include "OvkNShellItem.h"

#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {
namespace ovkn_context_menu_test {

// "送る(&N)" in the system code page.
const char kSendToText[] = "\x91\x97\x82\xe9(&N)";

// A shell context menu that fills the popup with the given entries: a verb
// makes a string item, "-" a separator, ">" a submenu. It answers each
// verb by command offset and records what it was asked to carry out.
class FakeContextMenu : public IContextMenu {
public:
    explicit FakeContextMenu(std::vector<std::string> entries) : m_entries(std::move(entries)) { }

    // Only the two base interfaces are answered; a request for IContextMenu2 or later gets
    // E_NOINTERFACE and a null pointer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IContextMenu) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }  // lives on the test's stack

    HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU menu, UINT index, UINT first, UINT, UINT) override
    {
        // The offset advances for separators and submenus too, so an entry's command offset is its
        // index in m_entries. With first = 1, "delete" in {"open", "-", "delete"} gets id 3 and
        // offset 2.
        UINT offset = 0;
        for (const std::string& e : m_entries) {
            if (e == "-") {
                InsertMenuA(menu, index++, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
            } else if (e == ">") {
                // Once inserted, the submenu belongs to the popup and is destroyed along with it.
                HMENU sub = CreatePopupMenu();
                AppendMenuA(sub, MF_STRING, first + 900, "placeholder");
                InsertMenuA(menu, index++, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), kSendToText);
            } else {
                InsertMenuA(menu, index++, MF_BYPOSITION | MF_STRING, first + offset, e.c_str());
            }
            ++offset;
        }
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, offset);
    }
    HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO* info) override
    {
        invokedSize = info->cbSize;
        // A command chosen by offset travels as a small integer in the lpVerb pointer, so it is
        // cast back here and never read as a string.
        invoked.push_back(static_cast<UINT>(reinterpret_cast<UINT_PTR>(info->lpVerb)));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR offset, UINT type, UINT*, LPSTR name, UINT max) override
    {
        if (type != GCS_VERBA || offset >= m_entries.size())
            return E_INVALIDARG;
        const std::string& e = m_entries[offset];
        // Separators and submenus have no verb; failing here keeps the "-" and ">" markers from
        // being taken for one.
        if (e == "-" || e == ">" || e.empty())
            return E_FAIL;
        lstrcpynA(name, e.c_str(), static_cast<int>(max));
        return S_OK;
    }

    std::vector<UINT> invoked;
    DWORD invokedSize = 0;

private:
    std::vector<std::string> m_entries;
    // Starts at one for the test itself. Release never deletes, so the count cannot end the fake's
    // life.
    ULONG m_refs = 1;
};

// Reads a menu back in the notation of the fake's entries, so expected results can be written the
// same way. An invalid menu has an item count of -1 and gives an empty list.
std::vector<std::string> Labels(HMENU menu)
{
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[256] = {};
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
        GetMenuItemInfoA(menu, i, TRUE, &info);
        if (info.fType & MFT_SEPARATOR) {
            out.push_back("-");
        } else if (info.hSubMenu != nullptr) {
            out.push_back(">");
        } else {
            GetMenuStringA(menu, i, text, sizeof(text), MF_BYPOSITION);
            out.push_back(text);
        }
    }
    return out;
}

// Gives each test OLE, an owner window and the desktop folder, and owns the ID lists that MakeMenu
// parses.
class ContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        OvkNSetShellErrorReporting(FALSE);
        m_hwnd = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(m_hwnd, nullptr);
        // FromHandle gives a wrapper that does not own the window, so TearDown destroys the window
        // by its handle.
        m_owner = CWnd::FromHandle(m_hwnd);
        m_desktop = OvkNGetDesktopFolder();
        ASSERT_NE(m_desktop, nullptr);
    }
    // Runs even when an assertion in SetUp failed, hence the test of m_desktop. The lists and the
    // folder go before OLE is shut down.
    void TearDown() override
    {
        for (LPITEMIDLIST list : m_lists)
            CoTaskMemFree(list);
        if (m_desktop != nullptr)
            m_desktop->Release();
        DestroyWindow(m_hwnd);
        OleUninitialize();
    }
    // A context menu over the fake, for the items (absolute lists under the
    // desktop) of the given paths.
    OvkNContextMenu* MakeMenu(FakeContextMenu* fake, const std::vector<std::string>& paths)
    {
        for (const std::string& p : paths) {
            LPITEMIDLIST list = nullptr;
            ULONG eaten = 0;
            // Each byte becomes one wide character, so the paths have to be ASCII.
            std::wstring wide(p.begin(), p.end());
            EXPECT_TRUE(SUCCEEDED(m_desktop->ParseDisplayName(nullptr, nullptr, &wide[0], &eaten, &list, nullptr)))
                << p;
            m_lists.push_back(list);
        }
        HMENU popup = CreatePopupMenu();
        // Ids start at 1, which leaves 0 free to mean that nothing was chosen; an id minus 1 is
        // the fake's command offset.
        fake->QueryContextMenu(popup, 0, 1, 4095, CMF_NORMAL);
        fake->AddRef();
        OvkNMenu* sendTo = OvkNBuildSendToMenu(m_owner, popup);
        return new OvkNContextMenu(fake, popup, sendTo, m_desktop, const_cast<LPCITEMIDLIST*>(m_lists.data()),
                                   static_cast<int>(m_lists.size()));
    }

    HWND m_hwnd = nullptr;
    CWnd* m_owner = nullptr;
    IShellFolder* m_desktop = nullptr;
    std::vector<LPITEMIDLIST> m_lists;
};

TEST_F(ContextMenuTest, KeepKnownVerbsLeavesOpenOneSeparatorAndProperties)
{
    // The unknown "frobnicate", the submenu and the second "Open" all have to go, and the two
    // neighbouring separators become one.
    FakeContextMenu fake({"open", "-", "-", ">", "properties", "frobnicate", "Open"});
    OvkNContextMenu* menu = MakeMenu(&fake, {});
    ASSERT_NE(menu->sendTo, nullptr);
    OvkNKeepKnownVerbs(menu);
    EXPECT_EQ(Labels(menu->GetSafeHmenu()), (std::vector<std::string>{"open", "-", "properties"}));
    EXPECT_EQ(menu->sendTo, nullptr);  // the Send To submenu went with its records
    EXPECT_EQ(menu->subMenus.GetSize(), 0);
    delete menu;
}

TEST_F(ContextMenuTest, RemoveVerbsAndSendToAndFindVerb)
{
    // The ids run from 1, so "copy" has id 6 but position and offset 5, and FindVerb answers 5.
    FakeContextMenu fake({"open", "-", "delete", "-", ">", "copy"});
    OvkNContextMenu* menu = MakeMenu(&fake, {});
    EXPECT_EQ(menu->FindVerb("copy"), 5);
    EXPECT_EQ(menu->FindVerb("paste"), -1);
    EXPECT_STREQ(menu->GetItemVerb(3, 0), "delete");  // by command id (offset 2)
    // Position 1 is a separator: an item without a verb gives an empty string, not null.
    EXPECT_STREQ(menu->GetItemVerb(1, MF_BYPOSITION), "");
    CStringArray verbs;
    verbs.Add("delete");
    // With "delete" and the submenu gone, two separators meet; one of them is left before "copy".
    EXPECT_EQ(OvkNRemoveMenuVerbs(menu, &verbs, TRUE), 1);
    EXPECT_EQ(Labels(menu->GetSafeHmenu()), (std::vector<std::string>{"open", "-", "copy"}));
    delete menu;
}

TEST_F(ContextMenuTest, TidySeparatorsTable)
{
    struct Case {
        std::vector<std::string> in, out;
    };
    // Separators at either end go and a run of them shrinks to one, so a menu of nothing but
    // separators ends up empty.
    const Case kCases[] = {
        {{"-", "a", "-", "-", "b", "-"}, {"a", "-", "b"}},
        {{"-", "-"}, {}},
        {{"a"}, {"a"}},
        {{}, {}},
        {{"a", "-", "b", "-", "-", "-", "c"}, {"a", "-", "b", "-", "c"}},
    };
    for (const Case& c : kCases) {
        CMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        // The items can share id 1 because Labels looks only at type and text.
        for (const std::string& e : c.in) {
            if (e == "-")
                menu.AppendMenu(MF_SEPARATOR);
            else
                menu.AppendMenu(MF_STRING, 1, e.c_str());
        }
        // The answer is 1 also for an empty or already tidy menu, so it is no count of removed
        // items; a null menu gives 0.
        EXPECT_EQ(OvkNTidyMenuSeparators(&menu), 1);
        EXPECT_EQ(Labels(menu), c.out);
    }
    EXPECT_EQ(OvkNTidyMenuSeparators(nullptr), 0);
}

TEST_F(ContextMenuTest, InvokePassesTheOffsetWithNativeSize)
{
    corvane_test::TempFolder folder;
    FakeContextMenu fake({"open", "copy"});
    OvkNContextMenu* menu = MakeMenu(&fake, {folder.Path()});
    EXPECT_EQ(menu->InvokeMenuCommand(0, m_owner), 0);
    EXPECT_EQ(menu->InvokeMenuCommand(2, m_owner), 1);
    // A single record shows that id 0 never reached the fake; id 2 arrived as offset 1, which is
    // "copy".
    ASSERT_EQ(fake.invoked.size(), 1u);
    EXPECT_EQ(fake.invoked[0], 1u);
    EXPECT_EQ(fake.invokedSize, sizeof(CMINVOKECOMMANDINFO));
    // Without a Send To menu the ids above the shell's range do nothing.
    EXPECT_EQ(menu->InvokeMenuCommand(4096, m_owner), 0);
    delete menu;
}

// Puts files on the clipboard as the shell's cut does: a file drop and a
// preferred effect of move. The source stays the clipboard's until it goes.
std::unique_ptr<OvkNOleDataSource> CutToClipboard(const std::vector<std::string>& files)
{
    CStringArray names;
    for (const std::string& f : files)
        names.Add(f.c_str());
    std::unique_ptr<OvkNOleDataSource> source(OvkNDropFilename::CreateFileDropSource(names, FALSE));
    if (source == nullptr)
        return source;
    HGLOBAL preferred = GlobalAlloc(GMEM_MOVEABLE, 4);
    *static_cast<DWORD*>(GlobalLock(preferred)) = DROPEFFECT_MOVE;
    GlobalUnlock(preferred);
    // The source takes over the memory block, so it is not freed here.
    source->CacheGlobalData(static_cast<CLIPFORMAT>(RegisterClipboardFormatA(CFSTR_PREFERREDDROPEFFECT)), preferred);
    source->SetClipboard();
    return source;
}

TEST_F(ContextMenuTest, PasteOfFilesCutFromTheTargetOnlyEmptiesTheClipboard)
{
    corvane_test::TempFolder folder;
    corvane_test::TempFolder other;
    const std::string file = folder.File("a.txt");
    ASSERT_TRUE(corvane_test::WriteWholeFile(file, "x", 1));
    FakeContextMenu fake({"paste"});

    auto source = CutToClipboard({file});
    ASSERT_NE(source, nullptr);
    OvkNContextMenu* menu = MakeMenu(&fake, {folder.Path()});
    // The file already lies in the target folder, so the wrapper answers 0 without asking the
    // fake, leaves the file alone and takes the file drop off the clipboard.
    EXPECT_EQ(menu->InvokeMenuCommand(1, m_owner), 0);
    EXPECT_TRUE(fake.invoked.empty());
    EXPECT_TRUE(corvane_test::PathExists(file));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
    delete menu;
    source.reset();

    // Into another folder the shell's paste runs.
    source = CutToClipboard({file});
    menu = MakeMenu(&fake, {other.Path()});
    // One call in total, since the first paste left the record empty.
    EXPECT_EQ(menu->InvokeMenuCommand(1, m_owner), 1);
    EXPECT_EQ(fake.invoked.size(), 1u);
    delete menu;
    source.reset();
    // Clears the clipboard so that no later test finds this file drop there.
    OleSetClipboard(nullptr);
}

TEST_F(ContextMenuTest, RealShellMenuOfAFileAndAMissingVerb)
{
    corvane_test::TempFolder folder;
    const std::string file = folder.File("b.txt");
    ASSERT_TRUE(corvane_test::WriteWholeFile(file, "y", 1));
    IShellFolder* parent = nullptr;
    LPITEMIDLIST child = nullptr;
    // The test owns both results: the folder is released and the child list freed at the end.
    ASSERT_EQ(OvkNBindToParent(m_hwnd, file.c_str(), nullptr, &parent, &child), 1);
    LPCITEMIDLIST items[1] = {child};
    OvkNContextMenu* menu = OvkNCreateShellContextMenu(m_owner, parent, items, 1);
    ASSERT_NE(menu, nullptr);
    EXPECT_GT(menu->GetMenuItemCount(), 0);
    delete menu;
    // A verb the menu does not have runs nothing and answers 0, and the file is still there
    // afterwards.
    EXPECT_EQ(OvkNRunShellContextMenu(m_owner, parent, items, 1, 0, 0, "no-such-verb"), 0);
    EXPECT_TRUE(corvane_test::PathExists(file));
    EXPECT_EQ(OvkNCreateShellContextMenu(m_owner, parent, items, 0), nullptr);
    CoTaskMemFree(child);
    parent->Release();
}

}  // namespace ovkn_context_menu_test
}  // namespace
