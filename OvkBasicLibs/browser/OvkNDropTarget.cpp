#include "OvkNDrop.h"

#include "OvkNCatalogueUtil.h"
#include "OvkNShellItem.h"
#include "OvkZString.h"
#include "afxframe.h"

#include <cstring>
#include <string>

namespace {
namespace ovkn_drop_target {

const DWORD kLinkKeys = MK_CONTROL | MK_SHIFT;

BOOL IsSingleEffect(DWORD e)
{
    return e == DROPEFFECT_COPY || e == DROPEFFECT_MOVE || e == DROPEFFECT_LINK;
}

// A folder path lower-cased with double-byte characters kept whole; empty
// unless it starts with a drive letter and ':'.
std::string DriveOf(const char* path)
{
    std::string text = path != nullptr ? path : "";
    if (text.size() < 2 || text[1] != ':')
        return std::string();
    OvkZMbcs::MakeLower(&text[0]);
    return text.substr(0, 1);
}

// Right-button drop menu texts (Shift-JIS).
const char kMoveHere[] = "\x82\xb1\x82\xb1\x82\xc9\x88\xda\x93\xae(&M)";
const char kCopyHere[] = "\x82\xb1\x82\xb1\x82\xc9\xba\xcb\xdf\xb0(&C)";
const char kLinkHere[] = "\xbc\xae\xb0\xc4\xb6\xaf\xc4\x82\xf0\x82\xb1\x82\xb1\x82\xc9\x8d\xec\x90\xac(&S)";
const char kCancel[] = "\xb7\xac\xdd\xbe\xd9";

}  // namespace ovkn_drop_target
}  // namespace

OvkNDropFilename::~OvkNDropFilename()
{
    ClearFeedbackState();
    delete[] userData;
}

void OvkNDropFilename::ClearFeedbackState()
{
    if (dragImage != nullptr) {
        ::ImageList_EndDrag();
        delete dragImage;
        dragImage = nullptr;
    }
    delete[] rects;
    rects = nullptr;
    rectCount = 0;
    delete lastPoint;
    lastPoint = nullptr;
    inDrag = FALSE;
}

BOOL OvkNDropFilename::ReadDropData(COleDataObject* data)
{
    files.RemoveAll();
    BOOL read = OvkNGetDropFiles(data, &files, &itemEffects);
    if (!read)
        itemEffects = 0;
    extendedEffects = itemEffects;
    DWORD items = 0;
    DWORD extra = 0;
    if (HGLOBAL block = OvkNGetDropEffectData(data, &items, &extra)) {
        itemEffects = items;
        extendedEffects |= extra;
        OvkNFreeDropBlock(block);
    }
    if (read)
        return TRUE;
    return data != nullptr &&
           data->IsDataAvailable(static_cast<CLIPFORMAT>(::RegisterClipboardFormatA(OVKN_CF_USERDEFINED)));
}

BOOL OvkNDropFilename::CheckDropFiles()
{
    if (fileCheckProc == nullptr)
        return TRUE;
    if (files.GetSize() == 0)
        return fileCheckProc(owner, CString(""));
    for (INT_PTR i = 0; i < files.GetSize(); ++i)
        if (!fileCheckProc(owner, files[i]))
            return FALSE;
    return TRUE;
}

BOOL OvkNDropFilename::IsSameDrive(CPoint point)
{
    if (files.GetSize() == 0 || targetFolderProc == nullptr)
        return FALSE;
    CString folder = targetFolderProc(owner, point.x, point.y, nullptr, nullptr);
    std::string drive = ovkn_drop_target::DriveOf(folder.GetString());
    if (drive.empty())
        return FALSE;
    for (INT_PTR i = 0; i < files.GetSize(); ++i) {
        if (ovkn_drop_target::DriveOf(OvkNGetFolder(files[i].GetString()).c_str()) != drive)
            return FALSE;
    }
    return TRUE;
}

BOOL OvkNDropFilename::IsSameFolder(CPoint point)
{
    if (files.GetSize() == 0)
        return FALSE;
    if (targetFolderProc == nullptr)
        return TRUE;
    std::string folder = targetFolderProc(owner, point.x, point.y, nullptr, nullptr).GetString();
    if (folder.size() >= 2) {
        int last = static_cast<int>(folder.size()) - 1;
        if (folder[last] != '\\' || OvkZMbcs::IsTrailByte(folder.c_str(), last))
            folder += '\\';
    }
    for (INT_PTR i = 0; i < files.GetSize(); ++i) {
        if (OvkZMbcs::CompareNoCase(OvkNGetFolder(files[i].GetString()).c_str(), folder.c_str()) == 0)
            return TRUE;
    }
    return FALSE;
}

DROPEFFECT OvkNDropFilename::OnDragEnter(CWnd* window, COleDataObject* data, DWORD keys, CPoint point)
{
    keyState = keys;
    inDrag = TRUE;
    userDataName = "";
    if (enterProc != nullptr)
        enterProc(owner);

    // Feedback, the first that applies: a drag image of this process, the
    // drag's serialised image, its rectangles.
    delete[] rects;
    rects = nullptr;
    rectCount = 0;
    ::SetRectEmpty(&bounds);
    POINT hotSpot = {0, 0};
    POINT screen = point;
    if (window != nullptr)
        ::ClientToScreen(window->GetSafeHwnd(), &screen);
    IMAGEINFO info = {};
    if (HIMAGELIST active = window != nullptr ? ::ImageList_GetDragImage(nullptr, &hotSpot) : nullptr) {
        ::ImageList_DragShowNolock(FALSE);
        ::ImageList_DragLeave(nullptr);
        ::ImageList_DragEnter(window->GetSafeHwnd(), point.x, point.y);
        if (::ImageList_GetImageInfo(active, 0, &info)) {
            bounds = info.rcImage;
            ::OffsetRect(&bounds, -hotSpot.x, -hotSpot.y);
        }
    } else if (CImageList* image = OvkNReadDragImage(data, &hotSpot)) {
        if (dragImage != nullptr) {
            ::ImageList_EndDrag();
            delete dragImage;
        }
        dragImage = image;
        ::ImageList_BeginDrag(image->GetSafeHandle(), 0, hotSpot.x, hotSpot.y);
        ::ImageList_DragShowNolock(FALSE);
        HWND lockWindow = window != nullptr ? window->GetSafeHwnd() : ::GetDesktopWindow();
        ::ImageList_DragEnter(lockWindow, window != nullptr ? point.x : screen.x,
                              window != nullptr ? point.y : screen.y);
        if (image->GetImageInfo(0, &info)) {
            bounds = info.rcImage;
            ::OffsetRect(&bounds, -hotSpot.x, -hotSpot.y);
        }
    } else {
        RECT* given = nullptr;
        int count = 0;
        if (HGLOBAL block = OvkNGetDropRectArray(data, &given, &count)) {
            if (count > 0) {
                rects = new RECT[count];
                std::memcpy(rects, given, sizeof(RECT) * count);
                rectCount = count;
                bounds = rects[0];
                for (int i = 1; i < count; ++i)
                    ::UnionRect(&bounds, &bounds, &rects[i]);
            }
            OvkNFreeDropBlock(block);
        }
    }

    BYTE* bytes = nullptr;
    int length = 0;
    CString name;
    if (HGLOBAL block = OvkNGetUserDefinedData(data, &bytes, &length, &name)) {
        userDataName = name;
        if (length > 0) {
            delete[] userData;
            userData = new BYTE[length];
            std::memcpy(userData, bytes, length);
            userDataLength = length;
        }
        OvkNFreeDropBlock(block);
    }

    accept = TRUE;
    BOOL ownerWindow = window != nullptr && owner != nullptr &&
                       window->GetSafeHwnd() == static_cast<CWnd*>(owner)->GetSafeHwnd();
    BOOL read = ReadDropData(data);
    BOOL checked = CheckDropFiles();
    if (!ownerWindow || !read || !checked)
        accept = FALSE;
    ShowDragFeedback(TRUE, window);
    return OnDragOver(window, data, keys, point);
}

DROPEFFECT OvkNDropFilename::OnDragOver(CWnd* window, COleDataObject*, DWORD keys, CPoint point)
{
    using namespace ovkn_drop_target;
    DWORD result = accept;
    ::ImageList_DragMove(point.x, point.y);
    BOOL hid = rectCount > 0 && ShowDragFeedback(FALSE, window);
    DWORD allowed = DROPEFFECT_SCROLL | DROPEFFECT_LINK | DROPEFFECT_MOVE | DROPEFFECT_COPY;
    if (dragOverProc != nullptr) {
        allowed = dragOverProc(owner, point.x, point.y);
        if (allowed == 0)
            result = 0;
    }
    if (lastPoint == nullptr)
        lastPoint = new POINT();
    *lastPoint = point;
    if (window != nullptr) {
        ::ClientToScreen(window->GetSafeHwnd(), lastPoint);
        ::ScreenToClient(FeedbackWindow(window), lastPoint);
    }
    if (hid)
        ShowDragFeedback(TRUE, window);

    if (result == 0)
        return DROPEFFECT_NONE;
    if ((keys & kLinkKeys) == kLinkKeys && (itemEffects & allowed & DROPEFFECT_LINK) != 0)
        return DROPEFFECT_LINK;
    if ((keys & kLinkKeys) == MK_SHIFT && !dragFromOwner)
        result = DROPEFFECT_MOVE;
    if ((itemEffects & allowed) == 0 && (extendedEffects & allowed) != 0 && IsSingleEffect(allowed))
        return allowed;
    allowed &= extendedEffects;
    if (IsSingleEffect(allowed))
        return allowed;
    if (result != DROPEFFECT_MOVE && (keys & MK_CONTROL) == 0 && (allowed & DROPEFFECT_MOVE) != 0 && IsSameDrive(point))
        return DROPEFFECT_MOVE;
    DWORD e = allowed & itemEffects;
    if (IsSingleEffect(e))
        return e;
    return result & allowed;
}

void OvkNDropFilename::OnDragLeave(CWnd* window)
{
    ShowDragFeedback(FALSE, window);
    ::ImageList_DragLeave(window != nullptr ? window->GetSafeHwnd() : nullptr);
    ClearFeedbackState();
    if (leaveProc != nullptr)
        leaveProc(owner);
}

DROPEFFECT OvkNDropFilename::OnDropEx(CWnd* window, COleDataObject* data, DROPEFFECT dropDefault, DROPEFFECT dropList,
                                      CPoint point)
{
    ShowDragFeedback(FALSE, window);
    ::ImageList_DragLeave(window != nullptr ? window->GetSafeHwnd() : nullptr);
    ::ImageList_EndDrag();
    ClearFeedbackState();
    DROPEFFECT result = DROPEFFECT_NONE;
    BOOL ownerWindow = window != nullptr && owner != nullptr &&
                       window->GetSafeHwnd() == static_cast<CWnd*>(owner)->GetSafeHwnd();
    if (ownerWindow) {
        if (dropProc != nullptr) {
            if (ReadDropData(data))
                result = dropProc(owner, dropDefault, dropList, point.x, point.y, &files, data, keyState);
        } else {
            result = DropToShellFolder(data, dropDefault, dropList, point.x, point.y, keyState);
        }
    }
    dragFromOwner = FALSE;
    if (leaveProc != nullptr)
        leaveProc(owner);
    // Never -1: the base class's OnDrop is not wanted.
    return result == static_cast<DROPEFFECT>(-1) ? DROPEFFECT_NONE : result;
}

HWND OvkNDropFilename::FeedbackWindow(CWnd* window) const
{
    if (feedbackFrame != nullptr && feedbackFrame->GetSafeHwnd() != nullptr)
        return feedbackFrame->GetSafeHwnd();
    HWND hwnd = window != nullptr ? window->GetSafeHwnd() : nullptr;
    return hwnd != nullptr ? ::GetAncestor(hwnd, GA_ROOT) : nullptr;
}

BOOL OvkNDropFilename::ShowDragFeedback(BOOL show, CWnd* window)
{
    show = show ? TRUE : FALSE;
    if (show == feedbackShown)
        return FALSE;
    feedbackShown = show;
    if (!inDrag)
        return FALSE;
    POINT hotSpot;
    if (::ImageList_GetDragImage(nullptr, &hotSpot) != nullptr) {
        ::ImageList_DragShowNolock(show);
        return TRUE;
    }
    return DrawDragRects(window);
}

BOOL OvkNDropFilename::DrawDragRects(CWnd* window)
{
    if (rectCount == 0 || rects == nullptr)
        return FALSE;
    HWND frame = FeedbackWindow(window);
    if (frame == nullptr)
        return FALSE;
    HDC dc = ::GetWindowDC(frame);
    BOOL drawn = FALSE;
    if (dc != nullptr) {
        // DrawFocusRect is an exclusive-or: a second drawing erases the first.
        if (lastPoint != nullptr) {
            for (int i = 0; i < rectCount; ++i) {
                RECT r = rects[i];
                ::OffsetRect(&r, lastPoint->x, lastPoint->y);
                ::DrawFocusRect(dc, &r);
            }
        }
        ::ReleaseDC(frame, dc);
        drawn = TRUE;
    }
    ::UpdateWindow(frame);
    ::GdiFlush();
    return drawn;
}

DROPEFFECT OvkNDropFilename::DropToShellFolder(COleDataObject* data, DROPEFFECT dropDefault, DROPEFFECT dropList, int x,
                                               int y, DWORD keys)
{
    using namespace ovkn_drop_target;
    if (!ReadDropData(data))
        return DROPEFFECT_NONE;
    dropList &= extendedEffects;
    if (IsSameFolder(CPoint(x, y)))
        dropList &= ~DROPEFFECT_MOVE;
    if (targetFolderProc == nullptr)
        return DROPEFFECT_NONE;
    IShellFolder* parent = nullptr;
    LPITEMIDLIST item = nullptr;
    CString folder = targetFolderProc(owner, x, y, &parent, &item);
    HWND ownerWindow = owner != nullptr ? static_cast<CWnd*>(owner)->GetSafeHwnd() : nullptr;

    DROPEFFECT effect = dropDefault;
    if ((keys & MK_RBUTTON) != 0) {
        HMENU menu = ::CreatePopupMenu();
        struct Item {
            DWORD effect;
            const char* text;
        };
        const Item items[] = {{DROPEFFECT_MOVE, kMoveHere}, {DROPEFFECT_COPY, kCopyHere}, {DROPEFFECT_LINK, kLinkHere}};
        for (const Item& it : items) {
            if ((dropList & it.effect) == 0)
                continue;
            ::AppendMenuA(menu, MF_STRING, it.effect, it.text);
            if (it.effect == dropDefault)
                ::SetMenuDefaultItem(menu, it.effect, FALSE);
        }
        ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuA(menu, MF_STRING, 0, kCancel);
        POINT at = {x, y};
        ::ClientToScreen(ownerWindow, &at);
        // Only a command the menu offered comes back; 0 is Cancel or a
        // dismissed menu.
        effect = static_cast<DROPEFFECT>(
            ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, ownerWindow, nullptr));
        ::DestroyMenu(menu);
        if ((effect & dropList) != effect)
            effect = DROPEFFECT_NONE;
    }

    DROPEFFECT result = DROPEFFECT_NONE;
    if (effect != DROPEFFECT_NONE && parent != nullptr && item != nullptr && data != nullptr) {
        IDataObject* detached = data->Detach();
        POINT screen = {x, y};
        ::ClientToScreen(ownerWindow, &screen);
        DWORD performed = 0;
        LPCITEMIDLIST child = item;
        if (OvkNShellDrop(detached, parent, &child, ownerWindow, effect, 0, screen.x, screen.y, &performed))
            result = performed;
        // The wrapper no longer holds it: release our reference here.
        if (detached != nullptr && data->m_bAutoRelease)
            detached->Release();
    }
    if (parent != nullptr)
        parent->Release();
    if (item != nullptr)
        ::CoTaskMemFree(item);
    (void)folder;
    return result;
}

// ---------------------------------------------------------------------------
// The drag start

SCODE OvkNOleDropSource::GiveFeedback(DROPEFFECT)
{
    return m_bDragStarted ? DRAGDROP_S_USEDEFAULTCURSORS : S_OK;
}

DROPEFFECT OvkNOleDataSource::DoDragDropEx(CWnd* ownerWindow, DROPEFFECT effects, LPCRECT startRect,
                                           COleDropSource* dropSource)
{
    OvkNOleDropSource local;
    COleDropSource* source = dropSource;
    bool imageShown = false;
    RECT shownRect = {0, 0, 0, 0};  // where the image was put on the screen
    if (source == nullptr) {
        source = &local;
        // An image dragged in this process follows the cursor over any window.
        POINT position;
        POINT hotSpot;
        if (HIMAGELIST dragged = ::ImageList_GetDragImage(&position, &hotSpot)) {
            if (ownerWindow != nullptr)
                ::ClientToScreen(ownerWindow->GetSafeHwnd(), &position);
            const int x = position.x - hotSpot.x, y = position.y - hotSpot.y;
            imageShown = ::ImageList_DragEnter(nullptr, x, y) != FALSE;
            int cx = 0, cy = 0;
            ::ImageList_GetIconSize(dragged, &cx, &cy);
            shownRect = RECT{x, y, x + cx, y + cy};
        }
    }
    COleMessageFilter filter;
    filter.BeginBusyState();
    filter.EnableNotRespondingDialog(FALSE);
    filter.SetMessagePendingDelay(60000);
    filter.Register();
    DROPEFFECT effect = DoDragDrop(effects | DROPEFFECT_SCROLL, startRect, source);
    filter.Revoke();
    // A drag that ends where no drop target took the image over (released
    // over a window that takes no drops, or at once) leaves it drawn on the
    // screen: it is taken away here, before the caller ends the drag. The
    // windows it was drawn over paint their part again: hiding it puts back
    // the ground the image list kept, which it could not read from the
    // screen under Wine (the first drop target hid it that way too).
    if (imageShown) {
        ::ImageList_DragLeave(nullptr);
        ::InflateRect(&shownRect, 32, 32);
        ::RedrawWindow(::GetDesktopWindow(), &shownRect, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    return effect;
}
