#ifndef CORVANE_JOURNEYS_BROWSETESTSUPPORT_H
#define CORVANE_JOURNEYS_BROWSETESTSUPPORT_H
// The browse window's parts as a person finds them: the thumbnails and the
// large picture by their colours, the controls by their places among the
// program's windows, the tool bar's buttons and the folder tree's shown
// folder asked of the controls themselves (through a buffer in the
// program's own memory: the controls answer into their process).
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "HostStart.h"
#include "ProgramTestSupport.h"
#include "RemoteBuffer.h"
#include "ScreenTestSupport.h"

namespace journeys_test {

// A visible child window (any level) of one of the program's windows with
// that control number (and, when given, that class).
inline HWND FindControl(const Program& program, int id, const std::string& className = std::string())
{
    for (const TopWindow& w : program.Windows())
        for (HWND child : VisibleChildren(w.hwnd))
            if (GetDlgCtrlID(child) == id && (className.empty() || ClassOf(child) == className))
                return child;
    return nullptr;
}

// Calls fn until it answers true or the limit passes.
inline bool WaitFor(const std::function<bool()>& fn, DWORD limitMs = 10000)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (fn())
            return true;
        if (GetTickCount64() - start > limitMs)
            return false;
        Sleep(50);
    }
}

// A buffer in the program's memory for the common controls' answers
// through a pointer.
using corvane_test::RemoteBuffer;

// Clicks, as a person does, the tab of that index of the program's tab
// control with that control number; the tab control, or null when it is
// not shown or the tab's place cannot be read.
inline HWND ClickTab(const Program& program, int tabsId, int index)
{
    const HWND tabs = FindControl(program, tabsId);
    if (tabs == nullptr)
        return nullptr;
    RemoteBuffer buffer(tabs, sizeof(RECT));
    RECT tab = {};
    if (!SendMessageA(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), buffer.Address()) ||
        !buffer.Read(&tab, sizeof(tab)))
        return nullptr;
    MapWindowPoints(tabs, nullptr, reinterpret_cast<POINT*>(&tab), 2);
    return Click(CentreOf(tab)) ? tabs : nullptr;
}

// Where the tool bar button of a command is on the screen (empty when the
// browse window shows none).
inline RECT ToolButtonRect(HWND browse, int command)
{
    for (HWND bar : VisibleChildren(browse)) {
        if (ClassOf(bar) != TOOLBARCLASSNAMEA)
            continue;
        const LRESULT index = SendMessageA(bar, TB_COMMANDTOINDEX, static_cast<WPARAM>(command), 0);
        if (index < 0)
            continue;
        RemoteBuffer buffer(bar, sizeof(RECT));
        RECT rect = {};
        if (buffer.ok() && SendMessageA(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), buffer.Address()) &&
            buffer.Read(&rect, sizeof(rect))) {
            MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&rect), 2);
            return rect;
        }
    }
    return RECT{};
}

// The folder tree's selected folder: its text and where it is on the screen.
struct TreeSelection {
    HWND tree = nullptr;
    std::string text;
    RECT rect = {};  // the item's text, screen coordinates; empty when it is scrolled away
    bool InView() const
    {
        RECT client;
        GetClientRect(tree, &client);
        MapWindowPoints(tree, nullptr, reinterpret_cast<POINT*>(&client), 2);
        return rect.right > rect.left && rect.left >= client.left && rect.top >= client.top &&
               rect.bottom <= client.bottom && rect.left < client.right;
    }
};

inline TreeSelection TreeSelectionOf(const Program& program)
{
    TreeSelection found;
    for (const TopWindow& w : program.Windows())
        for (HWND child : VisibleChildren(w.hwnd))
            if (ClassOf(child) == WC_TREEVIEWA)
                found.tree = child;
    if (found.tree == nullptr)
        return found;
    const LRESULT item = SendMessageA(found.tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    if (item == 0)
        return found;
    // One buffer: the item record, then its text.
    RemoteBuffer buffer(found.tree, sizeof(TVITEMA) + 512);
    TVITEMA record = {};
    record.mask = TVIF_TEXT | TVIF_HANDLE;
    record.hItem = reinterpret_cast<HTREEITEM>(item);
    record.pszText = reinterpret_cast<char*>(buffer.AddressAt(sizeof(TVITEMA)));
    record.cchTextMax = 511;
    char text[512] = "";
    if (buffer.Write(&record, sizeof(record)) && SendMessageA(found.tree, TVM_GETITEMA, 0, buffer.Address()) &&
        buffer.Read(text, sizeof(text) - 1, sizeof(TVITEMA)))
        found.text = text;
    RECT rect = {};
    *reinterpret_cast<HTREEITEM*>(&rect) = reinterpret_cast<HTREEITEM>(item);
    if (buffer.Write(&rect, sizeof(rect)) && SendMessageA(found.tree, TVM_GETITEMRECT, TRUE, buffer.Address()) &&
        buffer.Read(&rect, sizeof(rect))) {
        MapWindowPoints(found.tree, nullptr, reinterpret_cast<POINT*>(&rect), 2);
        found.rect = rect;
    }
    return found;
}

// The last part of a path ("C:\a\b" is "b").
inline std::string LeafOf(const std::string& path)
{
    std::string p = path;
    while (!p.empty() && (p.back() == '\\' || p.back() == '/'))
        p.pop_back();
    const size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Whether every one of the pictures shows a thumbnail in the window.
inline bool AllShown(const Shot& shot, HWND window, const std::vector<const Picture*>& pictures)
{
    for (const Picture* p : pictures)
        if (!PictureOn(shot, window, *p).Found())
            return false;
    return true;
}

// Whether the cell around a thumbnail shows the selected fill, whichever
// way the thumbnail stands (LooksSelected reads beside a landscape's
// colour, where a picture standing upright by its orientation has its
// band).
inline bool CellLooksSelected(const Shot& shot, HWND window, const Picture& picture)
{
    const Blob blob = PictureOn(shot, window, picture);
    const RECT around = {blob.left - 30, blob.top - 10, blob.right + 30, blob.bottom + 10};
    return blob.Found() && CountNear(shot, around, 0x3A6EA5, 12) > 200;
}

// Waits until the browse window shows a thumbnail of each picture (*shot:
// the last picture of the screen taken); a fatal failure when they do not
// come. Use with ASSERT_NO_FATAL_FAILURE.
inline void WaitThumbnails(HWND browse, const std::vector<const Picture*>& pictures, Shot* shot)
{
    *shot = WaitShot([&](const Shot& s) { return AllShown(s, browse, pictures); }, 60000);
    ASSERT_TRUE(AllShown(*shot, browse, pictures)) << "the thumbnails did not come";
}

// A picture's patch is a thumbnail (not the large view): smaller than a
// quarter of the window.
inline bool IsThumbnail(const Blob& blob, HWND window)
{
    const RECT r = RectOf(window);
    return blob.Found() && blob.Height() * 4 < r.bottom - r.top;
}

// Does something a person does until the screen shows its effect: once more
// when the first try was not taken (the program may still be busy with its
// start, its folder tree taking the keys); the last picture taken.
inline Shot DoUntilShown(const std::function<bool()>& action, const std::function<bool(const Shot&)>& shows,
                         int tries = 3)
{
    Shot shot;
    for (int i = 0; i < tries; ++i) {
        if (!action())
            break;
        shot = WaitShot(shows, 15000);
        if (shows(shot))
            break;
    }
    return shot;
}

// Opens a picture by a double click on its thumbnail (at): the picture
// view shows it large. The last picture of the screen taken.
inline Shot OpenByDoubleClick(HWND browse, const Picture& picture, POINT at)
{
    return DoUntilShown([&] { return Click(at, 2); },
                        [&](const Shot& s) {
                            const Blob b = PictureOn(s, browse, picture);
                            return b.Found() && !IsThumbnail(b, browse);
                        });
}

// What exiftool reads of a written JPEG: its orientation tag (a number)
// and the size of its Exif thumbnail as ImageMagick reads it ("160x120").
struct ExifTurn {
    std::string orientation, thumbnail;
};

inline ExifTurn ReadExifTurn(const std::string& path)
{
    ExifTurn t;
    const std::string file = Quoted(corvane_test::UnixPath(path));
    std::string out;
    corvane_test::RunHostCommand("exiftool -n -s3 -Orientation " + file, &out);
    t.orientation = out.substr(0, out.find_first_of("\r\n"));
    out.clear();
    corvane_test::RunHostCommand("exiftool -b -ThumbnailImage " + file + " | identify -format '%wx%h' -", &out);
    t.thumbnail = out;
    return t;
}

// Copies kept pictures into a folder made inside the given one.
inline bool AddSubfolder(const PictureFolder& pictures, const std::string& name,
                         const std::vector<const Picture*>& chosen)
{
    const std::string& kept = KeptPictures();
    const std::string folder = pictures.Path() + "\\" + name;
    if (kept.empty() || !CreateDirectoryA(folder.c_str(), nullptr))
        return false;
    for (const Picture* p : chosen)
        if (!CopyFileA((kept + "\\" + p->name).c_str(), (folder + "\\" + p->name).c_str(), FALSE))
            return false;
    return true;
}

// The browse window's line of the files shown ("Files: 8").
inline std::string FileCountLine(const Program& program)
{
    std::string label = Text(35000);
    const size_t at = label.find("%s");
    label = at == std::string::npos ? Text(10223) : label.replace(at, 2, Text(10223));
    for (const TopWindow& w : program.Windows())
        for (HWND child : VisibleChildren(w.hwnd))
            if (ClassOf(child) == "ComboBox") {
                const std::string text = TextOf(child);
                if (text.compare(0, label.size(), label) == 0)
                    return text;
            }
    return std::string();
}

// The number the line of the files shown gives (-1 when there is none).
inline int FileCount(const Program& program)
{
    const std::string line = FileCountLine(program);
    const size_t digit = line.find_first_of("0123456789");
    return digit == std::string::npos ? -1 : atoi(line.c_str() + digit);
}

// The rows of an area of the screen that hold the three colour-class marks
// side by side as the grid draws them by default (within 16 of each
// colour: the screen's depth may round them).
inline int ClassMarkRows(const Shot& shot, const RECT& area)
{
    return corvane_test::ClassMarkRows(shot, area, 16);
}

}  // namespace journeys_test

#endif
