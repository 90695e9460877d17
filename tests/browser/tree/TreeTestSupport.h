/*
 * Builds the surroundings a folder tree needs and lets tests inspect what it does. SetUp points a
 * static log pointer at the fixture's ParentLog, because the plain window procedure has no other
 * way to reach the running test, and installs FakeProbe, which consults a static map of drives. A
 * test then calls Make, changes folders or fake drives, and runs Pump or PumpUntil so that posted
 * messages are delivered before it checks logs or items. TearDown clears the shared pointer, probe
 * and map again, so that nothing leaks into the next test.
 */
#ifndef CORVANE_TREETESTSUPPORT_H
#define CORVANE_TREETESTSUPPORT_H
// The folder tree's test scene: a visible top-level parent window and a
// message-only owner window that both log every notification code, a tree
// made on them, a temporary folder tree under the prefix's temp folder, and
// a replaceable drive probe.
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../BrowserTestSupport.h"
#include "OvkNFileTree.h"
#include "OvkNShellItem.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace tree_test {

// Notifications the parent window received (sent and posted alike).
struct ParentLog {
    std::vector<std::pair<WPARAM, LPARAM>> codes;
    int Count(WPARAM code) const
    {
        int n = 0;
        for (const auto& c : codes)
            n += c.first == code ? 1 : 0;
        return n;
    }
    // Keeps the order of arrival and any repeats; the result is empty when the code never came.
    std::vector<LPARAM> DataOf(WPARAM code) const
    {
        std::vector<LPARAM> out;
        for (const auto& c : codes)
            if (c.first == code)
                out.push_back(c.second);
        return out;
    }
};

// Returns a reference to the pointer itself, so SetUp and TearDown can assign through the call.
// The pointer does not own the log.
inline ParentLog*& CurrentParentLog()
{
    static ParentLog* log = nullptr;
    return log;
}

inline LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message number comes from a call at run time, so it cannot be a case label.
    if (message == OvkNGetNotifyMessage()) {
        // Null outside a running test, for instance while TearDown destroys the window; the
        // notification is then dropped.
        if (CurrentParentLog() != nullptr)
            CurrentParentLog()->codes.emplace_back(wParam, lParam);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A folder under the prefix's temp folder (drive c:), removed with its tree.
class LocalFolder {
public:
    LocalFolder()
    {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        char longName[MAX_PATH] = {};
        // The temp path may hold short 8.3 names, which would not match the long names a folder
        // listing gives. If the call fails, longName stays empty and the path is used as it came.
        GetLongPathNameA(temp, longName, MAX_PATH);
        static int serial = 0;
        char name[64];
        // The process id separates programs running at once and the serial separates folders
        // within one: the second folder of process 1234 is named ovkntree1234_2. GetTempPathA ends
        // its result with a backslash, so the name is appended directly.
        wsprintfA(name, "ovkntree%lu_%d", GetCurrentProcessId(), ++serial);
        m_path = std::string(longName[0] != 0 ? longName : temp) + name;
        CreateDirectoryA(m_path.c_str(), nullptr);
    }
    ~LocalFolder() { RemoveTree(m_path); }
    // A copy would remove the same folder a second time on destruction, possibly while the other
    // object still uses it.
    LocalFolder(const LocalFolder&) = delete;
    LocalFolder& operator=(const LocalFolder&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "\\" + name; }
    // Creates one level only, and answers false if the folder exists already or its parent does
    // not.
    bool MakeFolder(const std::string& name) const { return CreateDirectoryA(File(name).c_str(), nullptr) != 0; }

    // Works depth first, because RemoveDirectoryA only removes an empty folder. A path that does
    // not exist passes through without effect.
    static void RemoveTree(const std::string& path)
    {
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((path + "\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = found.cFileName;
                // Following these two entries would recurse into the folder itself without end, or
                // climb into its parent.
                if (name == "." || name == "..")
                    continue;
                const std::string full = path + "\\" + name;
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                    RemoveTree(full);
                else {
                    // DeleteFileA refuses read-only files, which would leave the folder non-empty.
                    SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileA(full.c_str());
                }
            } while (FindNextFileA(find, &found));
            // An open search handle keeps the folder in use, so it is closed before the folder is
            // removed.
            FindClose(find);
        }
        RemoveDirectoryA(path.c_str());
    }

private:
    std::string m_path;
};

inline std::string LowerText(std::string s)
{
    for (char& c : s)
        c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Drive probe the tests control: drives listed here answer the given type
// and medium; others ask the system.
struct FakeDrive {
    UINT type;
    BOOL medium;
};
// Keys must be lower-case letters, since FakeProbe lowers the root's letter before the lookup.
// Entries may be added or changed while a tree exists.
inline std::map<char, FakeDrive>& FakeDrives()
{
    static std::map<char, FakeDrive> drives;
    return drives;
}
inline UINT FakeProbe(const char* root, BOOL* medium)
{
    // The second character is read only after the first proved not to be the terminator.
    if (root != nullptr && root[0] != 0 && root[1] == ':') {
        auto it = FakeDrives().find(char(tolower(static_cast<unsigned char>(root[0]))));
        if (it != FakeDrives().end()) {
            if (medium != nullptr)
                *medium = it->second.medium;
            return it->second.type;
        }
    }
    // A volume query that succeeds counts as a medium being present; none of the volume's details
    // are wanted, so every output is null.
    if (medium != nullptr)
        *medium = GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
    return GetDriveTypeA(root);
}

// The tree's parent (visible, logging) and owner (message-only, logging).
class TreeScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        OvkNSetShellErrorReporting(FALSE);
        FakeDrives().clear();
        OvkNSetDriveProbe(&FakeProbe);
        CurrentParentLog() = &parentLog;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "OvkNFileTreeTestParent";
        // From the second test in a process on, this fails because the class is still registered.
        // The result is therefore ignored, and the window creation below is what gets checked.
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, wc.lpszClassName, "tree", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 30,
                                 30, 360, 480, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(parent, nullptr);
        ASSERT_TRUE(parentWnd.Attach(parent));
    }
    void TearDown() override
    {
        CurrentParentLog() = nullptr;
        if (parent != nullptr) {
            // Detached first, so the wrapper holds no handle to a destroyed window and does not
            // destroy it again.
            parentWnd.Detach();
            DestroyWindow(parent);
        }
        OvkNSetDriveProbe(nullptr);
        FakeDrives().clear();
        OleUninitialize();
    }
    // Creates the tree on the parent, fills the parent's client area, and
    // makes the logging owner the receiver of the folder notifications.
    bool Make(OvkNFileTree2& tree)
    {
        if (!tree.Create(&parentWnd, kOvkNTreeCtrlId))
            return false;
        // Assigned only after Create has succeeded; a failed Create leaves the pointer untouched.
        tree.m_pNotifyWnd = owner.Owner();
        RECT client = {};
        GetClientRect(parent, &client);
        tree.MoveWindow(0, 0, client.right, client.bottom, TRUE);
        tree.ShowWindow(SW_SHOW);
        Pump(50);
        return true;
    }
    void Pump(DWORD ms) { owner.PumpFor(ms); }
    bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000) { return owner.PumpUntil(done, ms); }

    // Searches direct children only, ignoring case, and returns the first match. Null can also
    // mean that the parent has not been expanded yet.
    static HTREEITEM Child(OvkNFileTree2& tree, HTREEITEM parentItem, const std::string& label)
    {
        CTreeCtrl* c = tree.GetTreeCtrl();
        for (HTREEITEM i = c->GetChildItem(parentItem); i != nullptr; i = c->GetNextSiblingItem(i))
            if (_stricmp(c->GetItemText(i), label.c_str()) == 0)
                return i;
        return nullptr;
    }
    static std::vector<std::string> Labels(OvkNFileTree2& tree, HTREEITEM parentItem)
    {
        std::vector<std::string> out;
        CTreeCtrl* c = tree.GetTreeCtrl();
        for (HTREEITEM i = c->GetChildItem(parentItem); i != nullptr; i = c->GetNextSiblingItem(i))
            out.push_back(static_cast<const char*>(c->GetItemText(i)));
        return out;
    }
    // The item of a drive ("c:") under My Computer.
    static HTREEITEM Drive(OvkNFileTree2& tree, char letter)
    {
        CTreeCtrl* c = tree.GetTreeCtrl();
        for (HTREEITEM i = c->GetChildItem(tree.m_hMyComputer); i != nullptr; i = c->GetNextSiblingItem(i)) {
            // Goes by path because the label of a drive can change, for instance when its medium
            // is missing. The length check keeps short or empty paths of other items from being
            // indexed.
            const CString path = tree.GetFullPath(i);
            if (path.GetLength() >= 2 && tolower(path[0]) == letter && path[1] == ':')
                return i;
        }
        return nullptr;
    }
    // The drive slot of a drive letter; -1 when the tree has none.
    static int Slot(OvkNFileTree2& tree, char letter)
    {
        for (INT_PTR i = 0; i < tree.m_arrDriveRoots.GetSize(); ++i)
            if (tree.m_arrDriveRoots[i][0] == letter)
                return int(i);
        return -1;
    }

    ParentLog parentLog;
    browser_test::NotifyWindow owner;
    // Stays null if SetUp stops before creating the window, which TearDown checks.
    HWND parent = nullptr;
    CWnd parentWnd;
};

}  // namespace tree_test

#endif
