#ifndef CORVANE_OVKNDROP_H
#define CORVANE_OVKNDROP_H
// Drag and drop and the clipboard of the browser's grids and trees: the drop
// target each of them owns, the builders of the blocks they offer, the drag
// start, and readers that take the same blocks out of any data object.
//
// Blocks are wire formats between windows and processes (32-bit
// little-endian numbers):
//   file drop ("CF_HDROP" or "OVK HDROP"): pFiles 20, pt.x, pt.y, fNC 0,
//     fWide, then the names each terminated and one more terminator;
//   ID-list array ("Shell IDList Array" or "OVK ItemIDList"): cidl, cidl + 1
//     offsets, then the parent's absolute list and the items' relative lists;
//   "Shell Object Offsets": POINTs, 8 bytes each;
//   "OVK DROPEFFECT": item effects, extra effects;
//   "OVK RECT Array": count n, then n RECTs relative to the cursor;
//   "OVK USERDEFINED": a 32-byte zero-filled name, length n, n bytes.
// Every reader checks counts and offsets against the block's size; a block
// that fails is treated as absent.
#include "afxcmn.h"
#include "afxcoll.h"
#include "afxole.h"
#include "afxstring.h"
#include "OvkNFileHelpers.h"

#include <windows.h>
#include <shlobj.h>

// Private format names (registered at each use).
#define OVKN_CF_HDROP "OVK HDROP"
#define OVKN_CF_ITEMIDLIST "OVK ItemIDList"
#define OVKN_CF_DROPEFFECT "OVK DROPEFFECT"
#define OVKN_CF_RECTARRAY "OVK RECT Array"
#define OVKN_CF_DRAGIMAGE "OVK Drag Image"
#define OVKN_CF_USERDEFINED "OVK USERDEFINED"

class CFrameWnd;
class OvkNOleDropSource;

// Holds what a builder gives; the code that starts the drag deletes it.
class OvkNOleDataSource : public COleDataSource {
public:
    // Runs the drag (the message filter keeps the thread dispatching); the
    // effect the target reported, 0 when cancelled. owner may be null; an
    // all-zero start rectangle starts at once; dropSource null uses a local one.
    DROPEFFECT DoDragDropEx(CWnd* owner, DROPEFFECT effects, LPCRECT startRect, COleDropSource* dropSource);
};

// Leaves the cursor alone until the drag has really started.
class OvkNOleDropSource : public COleDropSource {
public:
    SCODE GiveFeedback(DROPEFFECT effect) override;
};

// Callbacks of a drop target; each receives the owner first, x and y are
// client coordinates of the window dragged over.
typedef DROPEFFECT (*OvkNDragOverProc)(void* owner, int x, int y);
// The folder under the point ("" when none); with the out-arguments, the
// folder's parent (caller releases) and its relative ID (caller frees).
typedef CString (*OvkNTargetFolderProc)(void* owner, int x, int y, IShellFolder** parent, LPITEMIDLIST* item);
typedef BOOL (*OvkNFileCheckProc)(void* owner, CString path);
typedef void (*OvkNLeaveProc)(void* owner);
typedef void (*OvkNEnterProc)(void* owner);
typedef DROPEFFECT (*OvkNDropProc)(void* owner, DROPEFFECT dropDefault, DROPEFFECT dropList, int x, int y,
                                   CStringArray* files, COleDataObject* data, DWORD keyState);

class OvkNDropFilename : public COleDropTarget {
public:
    OvkNDropFilename() = default;
    ~OvkNDropFilename() override;

    DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDropEx(CWnd* window, COleDataObject* data, DROPEFFECT dropDefault, DROPEFFECT dropList,
                        CPoint point) override;
    void OnDragLeave(CWnd* window) override;

    // Builders: each Add takes a data source or null (a new one is made)
    // and answers the source now carrying the format, or null when the
    // format cannot be registered or the block cannot be made.
    static OvkNOleDataSource* CreateFileDropSource(const CStringArray& files, BOOL privateFormat);
    static OvkNOleDataSource* AddItemIDListData(LPCITEMIDLIST* lists, int count, OvkNOleDataSource* source,
                                                BOOL privateFormat);
    static OvkNOleDataSource* AddObjectOffsetsData(const POINT* points, int count, OvkNOleDataSource* source);
    static OvkNOleDataSource* AddDropEffectData(DWORD itemEffects, DWORD extraEffects, OvkNOleDataSource* source);
    static OvkNOleDataSource* AddRectArrayData(const RECT* rects, int count, OvkNOleDataSource* source);
    // The list (image 0 is the one dragged) serialised after its hot spot.
    static OvkNOleDataSource* AddDragImageData(CImageList* list, int hotX, int hotY, OvkNOleDataSource* source);
    static OvkNOleDataSource* AddUserDefinedData(const char* name, const void* data, int length,
                                                 OvkNOleDataSource* source);

    // Hides (0) or shows (1) the drag feedback; 1 when the screen changed.
    BOOL ShowDragFeedback(BOOL show, CWnd* window);
    // The default drop into the shell folder under the point.
    DROPEFFECT DropToShellFolder(COleDataObject* data, DROPEFFECT dropDefault, DROPEFFECT dropList, int x, int y,
                                 DWORD keyState);

    BOOL ReadDropData(COleDataObject* data);
    BOOL CheckDropFiles();
    BOOL IsSameDrive(CPoint point);
    BOOL IsSameFolder(CPoint point);

    BOOL dragFromOwner = FALSE;
    CStringArray files;
    void* owner = nullptr;  // not owned
    OvkNDragOverProc dragOverProc = nullptr;
    OvkNTargetFolderProc targetFolderProc = nullptr;
    OvkNFileCheckProc fileCheckProc = nullptr;
    OvkNLeaveProc leaveProc = nullptr;
    OvkNEnterProc enterProc = nullptr;
    OvkNDropProc dropProc = nullptr;
    DWORD keyState = 0;
    BOOL accept = FALSE;
    DWORD itemEffects = 0;
    RECT* rects = nullptr;  // owned
    int rectCount = 0;
    POINT* lastPoint = nullptr;  // owned
    BOOL inDrag = FALSE;
    RECT bounds = {0, 0, 0, 0};
    BOOL feedbackShown = FALSE;
    DWORD extendedEffects = 0;
    CFrameWnd* feedbackFrame = nullptr;  // not owned
    BYTE* userData = nullptr;            // owned
    CImageList* dragImage = nullptr;     // owned: rebuilt from "OVK Drag Image"
    int userDataLength = 0;
    CString userDataName;

private:
    BOOL DrawDragRects(CWnd* window);
    HWND FeedbackWindow(CWnd* window) const;
    void ClearFeedbackState();
};

// Name lists are built by OvkNMakeFileList (OvkNFileHelpers.h).
// Appends every name of a double-terminated list of at most `size` bytes.
void OvkNSplitFileList(const void* list, SIZE_T size, CStringArray* out, BOOL wide);
void OvkNInitDropFiles();
BOOL OvkNDropFilesWide();

// Readers. The ones answering HGLOBAL give the locked block (the caller
// unlocks and frees it with OvkNFreeDropBlock), null when absent or unsound.
BOOL OvkNGetDropFiles(COleDataObject* data, CStringArray* out, DWORD* effects);
// A new image list rebuilt from "OVK Drag Image" (the caller deletes it) and
// its hot spot; null when absent or unsound.
CImageList* OvkNReadDragImage(COleDataObject* data, POINT* hotSpot);
HGLOBAL OvkNGetDropItemIDList(COleDataObject* data, IShellFolder** folder, LPCITEMIDLIST** items, UINT* count);
HGLOBAL OvkNGetDropObjectOffsets(COleDataObject* data, POINT** points, UINT* count);
DWORD OvkNGetPreferredDropEffect(COleDataObject* data);
HGLOBAL OvkNGetDropRectArray(COleDataObject* data, RECT** rects, int* count);
HGLOBAL OvkNGetDropEffectData(COleDataObject* data, DWORD* itemEffects, DWORD* extraEffects);
HGLOBAL OvkNGetUserDefinedData(COleDataObject* data, BYTE** bytes, int* length, CString* name);
void OvkNFreeDropBlock(HGLOBAL block);

#endif
