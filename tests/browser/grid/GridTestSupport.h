#ifndef CORVANE_GRIDTESTSUPPORT_H
#define CORVANE_GRIDTESTSUPPORT_H
// The thumbnail grid's test scene: a visible top-level parent that logs
// every notification (with the selection and counter records copied while
// they are valid), a grid made on it with a chosen client size, records
// with solid-colour thumbnails, small BMP files in a folder under the
// prefix's temp folder, and a worker that never takes a record.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../../catalogue/CatalogueTestSupport.h"
#include "../BrowserTestSupport.h"
#include "OvkBDLLAccess.h"
#include "OvkBGIOAccessAll.h"
#include "OvkNThumbThread.h"
#include "OvkNWholeImage.h"
#include "OvkNThumbnailWnd2.h"
#include "OvkZTccb.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace grid_test {

struct SelectionSnapshot {
    int added = 0, removed = 0, other = 0, selected = 0;
    std::vector<std::string> addedNames, removedNames;
};

struct ParentLog {
    std::vector<std::pair<WPARAM, LPARAM>> codes;
    std::vector<SelectionSnapshot> selections;  // one per code 6
    std::vector<std::string> currentPaths;      // folder + name of each code 3
    std::vector<OvkNFolderCount> counts;        // one per code 4
    int Count(WPARAM code) const
    {
        int n = 0;
        for (const auto& c : codes)
            n += c.first == code ? 1 : 0;
        return n;
    }
    void Clear()
    {
        codes.clear();
        selections.clear();
        currentPaths.clear();
        counts.clear();
    }
};

inline ParentLog*& CurrentLog()
{
    static ParentLog* log = nullptr;
    return log;
}

inline LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == OvkNGetNotifyMessage()) {
        ParentLog* log = CurrentLog();
        if (log != nullptr) {
            log->codes.emplace_back(wParam, lParam);
            if (wParam == kOvkNNotifySelection) {
                const OvkNMultiFile* m = reinterpret_cast<const OvkNMultiFile*>(lParam);
                SelectionSnapshot s;
                s.added = m->m_nAdded, s.removed = m->m_nRemoved, s.other = m->m_nOther, s.selected = m->m_nSelected;
                for (INT_PTR i = 0; i < m->GetSize(); ++i) {
                    const OvkNMultiFileData* d = m->GetData(static_cast<int>(i));
                    (d->m_nChange == 1 ? s.removedNames : s.addedNames).push_back(std::string(d->m_strName));
                }
                log->selections.push_back(s);
            } else if (wParam == kOvkNNotifyCurrent) {
                const OvkNFileData* d = reinterpret_cast<const OvkNFileData*>(lParam);
                log->currentPaths.push_back(std::string(d->m_strFolder) + std::string(d->m_strName));
            } else if (wParam == kOvkNNotifyFolderCount) {
                log->counts.push_back(*reinterpret_cast<const OvkNFolderCount*>(lParam));
            }
        }
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The process's default readers and writers for the time of a test.
class DefaultAccesses {
public:
    DefaultAccesses() { OvkNSetDefaultAccesses(&readers, &writers, &devices); }
    ~DefaultAccesses() { OvkNSetDefaultAccesses(nullptr, nullptr, nullptr); }
    DefaultAccesses(const DefaultAccesses&) = delete;
    DefaultAccesses& operator=(const DefaultAccesses&) = delete;

private:
    OvkBMDeviceAccess devices;
    OvkBGIORAccessAllNoExifDLL readers;
    OvkBGIOWAccessAllNoExifDLL writers;
};

// A worker whose runs take nothing: queued records keep their states.
class IdleWorker : public OvkNThumbThread {
public:
    int DoWork() override { return 0; }
};

// The grid with its protected state in reach of the tests.
class TestGrid : public OvkNThumbnailWnd2 {
public:
    explicit TestGrid(int margin = 8) : OvkNThumbnailWnd2(margin) { }
    using OvkNThumbnailWnd2::m_abSortAscending;
    using OvkNThumbnailWnd2::m_arrFiles;
    using OvkNThumbnailWnd2::m_bAutoCorrect;
    using OvkNThumbnailWnd2::m_bHideHidden;
    using OvkNThumbnailWnd2::m_bImageInfo;
    using OvkNThumbnailWnd2::m_bInternalKinds;
    using OvkNThumbnailWnd2::m_bPaused;
    using OvkNThumbnailWnd2::m_bShowSelectionAlways;
    using OvkNThumbnailWnd2::m_nAnchor;
    using OvkNThumbnailWnd2::m_nMouseState;
    using OvkNThumbnailWnd2::m_nSortKey;
    using OvkNThumbnailWnd2::m_strCurrentPath;
    using OvkNThumbnailWnd2::OnRDNotify;

    int BeginDrag() override
    {
        ++drags;
        return dragForReal ? OvkNThumbnailWnd2::BeginDrag() : 1;
    }
    void UpdateImageFiles(int selectNew) override
    {
        ++updates;
        OvkNThumbnailWnd2::UpdateImageFiles(selectNew);
    }
    void BeforeRemoveGone(OvkNFileData* record) override
    {
        if (onRemoveGone)
            onRemoveGone(record);
    }
    void DisplayKoma(int index, CRect clip, CDC* dc, int offscreen) override
    {
        if (!offscreen)
            cellsDrawn.push_back(index);
        OvkNThumbnailWnd2::DisplayKoma(index, clip, dc, offscreen);
    }
    std::vector<int> cellsDrawn;  // on screen, in drawing order
    int drags = 0;
    bool dragForReal = false;
    int updates = 0;
    std::function<void(OvkNFileData*)> onRemoveGone;
};

// The parent window and a grid on it.
class Scene {
public:
    // client: the grid's client size (a child without border).
    // Without worker the grid requests no thumbnails (its own worker is
    // stopped and deleted).
    Scene(int width, int height, DWORD style = WS_VSCROLL, bool worker = false, int margin = 8) : grid(margin)
    {
        if (!worker)
            grid.InstallThumbThread(nullptr);
        CurrentLog() = &log;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &ParentProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = "CorvaneGridTestParent";
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, wc.lpszClassName, "grid", WS_POPUP | WS_VISIBLE, 0, 0, width + 40, height + 40,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        parentWnd.m_hWnd = parent;
        grid.CreateGrid(style | WS_VISIBLE, CRect(0, 0, width, height), &parentWnd, 100);
    }
    ~Scene()
    {
        if (grid.m_hWnd != nullptr)
            grid.DestroyWindow();
        parentWnd.m_hWnd = nullptr;
        DestroyWindow(parent);
        CurrentLog() = nullptr;
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void Pump(DWORD ms = 50)
    {
        (void)corvane_test::PumpUntil([] { return false; }, ms);
    }
    // Lays the items out again and recomputes the visible range.
    void Layout()
    {
        grid.CheckSize();
        grid.UpdateVisibleRange();
    }
    // Lays out, paints the whole grid and reads its client area back.
    corvane_test::WindowPicture Drawn()
    {
        Layout();
        grid.Invalidate();
        grid.UpdateWindow();
        Pump();
        return corvane_test::CaptureWindow(grid.m_hWnd);
    }

    ParentLog log;
    HWND parent = nullptr;
    CWnd parentWnd;
    TestGrid grid;
};

// A solid picture of colour (0x00RRGGBB) in a new buffer of the section.
inline OvkZTccb* SolidPicture(OvkZTccbSection* section, int width, int height, unsigned colour)
{
    OvkZTccb* b = section->CreateTccb(4, nullptr, 0);
    if (b == nullptr)
        return nullptr;
    std::vector<uint32_t> px(static_cast<size_t>(width) * height, 0xFF000000u | colour);
    if (b->WriteRect(OvkZRect(0, 0, width, height), OvkZRect(0, 0, width, height), px.data(),
                     OvkZArraySize(width, height)) != kOvkOk) {
        (void)section->DeleteTccb(b);
        return nullptr;
    }
    return b;
}

// A record named name appended to the grid; with a section and colour it
// carries a thumbnail of w x h (state 1).
inline OvkNFileData* AddRecord(OvkNThumbnailWnd2& grid, const std::string& name, OvkZTccbSection* section = nullptr,
                               unsigned colour = 0, int w = 0, int h = 0, int quality = 0)
{
    OvkNFileData* r = grid.NewFileData();
    r->m_strName = name.c_str();
    r->m_strFolder = "c:\\pictures\\";
    r->m_strPath = ("c:\\pictures\\" + name).c_str();
    r->m_strShellPath = r->m_strPath;
    r->m_nIsImage = 1;
    if (section != nullptr) {
        r->m_pThumbnail = SolidPicture(section, w, h, colour);
        r->m_rcThumbnail = RECT{0, 0, w, h};
        r->m_nState = kOvkNStateDone;
        r->m_nQuality = quality;
    }
    grid.AppendFile(r);
    return r;
}

// A folder under the prefix's temp folder (drive c:), removed with its files.
class LocalFolder {
public:
    LocalFolder()
    {
        char temp[MAX_PATH] = {}, longName[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        GetLongPathNameA(temp, longName, MAX_PATH);
        static int serial = 0;
        char name[64];
        wsprintfA(name, "ovkngrid%lu_%d", GetCurrentProcessId(), ++serial);
        m_path = std::string(longName[0] != 0 ? longName : temp) + name;
        // Wine reuses process ids: a folder a killed run left goes first.
        RemoveTree(m_path);
        CreateDirectoryA(m_path.c_str(), nullptr);
    }
    ~LocalFolder() { RemoveTree(m_path); }
    LocalFolder(const LocalFolder&) = delete;
    LocalFolder& operator=(const LocalFolder&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "\\" + name; }
    // A small 24-bit BMP of one colour.
    bool WriteBmp(const std::string& name, int w, int h, unsigned colour = 0x336699) const
    {
        const int row = (w * 3 + 3) & ~3;
        const DWORD size = 54 + DWORD(row) * h;
        std::vector<unsigned char> b(size, 0);
        b[0] = 'B', b[1] = 'M';
        auto put32 = [&](size_t at, DWORD v) {
            for (int i = 0; i < 4; ++i)
                b[at + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        put32(2, size);
        put32(10, 54);
        put32(14, 40);
        put32(18, DWORD(w));
        put32(22, DWORD(h));
        b[26] = 1, b[28] = 24;
        put32(34, DWORD(row) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char* p = &b[54 + size_t(y) * row + size_t(x) * 3];
                p[0] = colour & 0xFF, p[1] = (colour >> 8) & 0xFF, p[2] = (colour >> 16) & 0xFF;
            }
        HANDLE f = CreateFileA(File(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        const BOOL ok = WriteFile(f, b.data(), size, &written, nullptr);
        CloseHandle(f);
        return ok && written == size;
    }
    static void RemoveTree(const std::string& path)
    {
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((path + "\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = found.cFileName;
                if (name == "." || name == "..")
                    continue;
                const std::string full = path + "\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(full);
                else {
                    SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileA(full.c_str());
                }
            } while (FindNextFileA(find, &found));
            FindClose(find);
        }
        RemoveDirectoryA(path.c_str());
    }

private:
    std::string m_path;
};

inline std::string LowerPath(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// The names of the grid's items in display order.
inline std::vector<std::string> Names(OvkNThumbnailWnd2& grid)
{
    std::vector<std::string> out;
    for (int i = 0; i < grid.GetFileCount(); ++i)
        out.push_back(std::string(grid.GetFileData(i)->m_strName));
    return out;
}

inline std::vector<int> SelectedIndexes(OvkNThumbnailWnd2& grid)
{
    std::vector<int> out;
    for (int i = 0; i < grid.GetFileCount(); ++i)
        if (grid.IsItemSelected(i))
            out.push_back(i);
    return out;
}

inline CPoint CentreOf(const CRect& r)
{
    return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

inline void Click(OvkNThumbnailWnd2& grid, CPoint p, WPARAM keys = 0)
{
    grid.SendMessage(WM_LBUTTONDOWN, keys | MK_LBUTTON, MAKELPARAM(p.x, p.y));
    grid.SendMessage(WM_LBUTTONUP, keys, MAKELPARAM(p.x, p.y));
}

}  // namespace grid_test

#endif
