/*
 * Supplies the sending side of OLE clipboard and drag-and-drop transfers, plus a COM message
 * filter. COleDataSource owns a list of global blocks, and its embedded XDataObject answers
 * requests with copies of them. DoDragDrop first lets COleDropSource wait for the mouse to leave a
 * start rectangle, then runs OLE's own loop, which calls back into both objects. The embedded COM
 * objects reach their state through m_pOwner, so the owner has to outlive their use by OLE.
 * COleMessageFilter takes the place of the thread's filter between Register and Revoke.
 */
#include "afxole.h"

#include <shlobj.h>

#include <cstring>

namespace {
namespace afx_ole_source {

// Returns an independent block owned by the caller, or null on failure with nothing left locked or
// allocated.
HGLOBAL CopyGlobal(HGLOBAL source)
{
    SIZE_T size = ::GlobalSize(source);
    // A movable block of size 0 is created discarded and cannot be locked, so an empty source gets
    // a block of 1 byte.
    HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size != 0 ? size : 1);
    if (copy == nullptr)
        return nullptr;
    void* from = ::GlobalLock(source);
    void* to = ::GlobalLock(copy);
    if (from == nullptr || to == nullptr) {
        if (from != nullptr)
            ::GlobalUnlock(source);
        if (to != nullptr)
            ::GlobalUnlock(copy);
        ::GlobalFree(copy);
        return nullptr;
    }
    std::memcpy(to, from, size);
    ::GlobalUnlock(copy);
    ::GlobalUnlock(source);
    return copy;
}

}  // namespace afx_ole_source
}  // namespace

// ---------------------------------------------------------------------------
// COleDataObject::AttachClipboard

BOOL COleDataObject::AttachClipboard()
{
    IDataObject* data = nullptr;
    if (FAILED(::OleGetClipboard(&data)) || data == nullptr)
        return FALSE;
    // OleGetClipboard returned a counted reference; TRUE makes this object release it. Whatever
    // was attached before is let go first.
    Attach(data, TRUE);
    return TRUE;
}

// ---------------------------------------------------------------------------
// COleDataSource

COleDataSource::COleDataSource() : m_xDataObject(this) { }

COleDataSource::~COleDataSource()
{
    // The clipboard keeps a reference to the interface: hand it rendered
    // copies before the source goes.
    if (::OleIsCurrentClipboard(&m_xDataObject) == S_OK)
        ::OleFlushClipboard();
    // Has to follow the flush, which fetches its copies through GetData from these very blocks.
    Empty();
}

// Takes ownership of global, so the caller must not free it afterwards. A matching entry is
// replaced instead of doubled, which frees its old block.
void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL global, FORMATETC* formatEtc)
{
    FORMATETC etc = {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    if (formatEtc != nullptr)
        etc = *formatEtc;
    // These two override what formatEtc says: the entry is filed under the format argument and
    // described as the global block it really is.
    etc.cfFormat = format;
    etc.tymed = TYMED_HGLOBAL;
    if (Entry* old = Find(&etc)) {
        ::GlobalFree(old->global);
        old->global = global;
        return;
    }
    m_formats.push_back(Entry{etc, global});
}

void COleDataSource::Empty()
{
    for (Entry& e : m_formats)
        ::GlobalFree(e.global);
    m_formats.clear();
}

void COleDataSource::SetClipboard()
{
    ::OleSetClipboard(&m_xDataObject);
}

// Returns the first match. The pointer goes into the vector, so it must not be kept across a
// CacheGlobalData or Empty call.
COleDataSource::Entry* COleDataSource::Find(const FORMATETC* format)
{
    if (format == nullptr)
        return nullptr;
    for (Entry& e : m_formats) {
        // The medium is tested as a bit: a request for TYMED_HGLOBAL | TYMED_ISTREAM (1 | 4 = 5)
        // matches because bit 1 is set. An aspect of 0 and an index of -1 act as wildcards.
        if (e.etc.cfFormat == format->cfFormat && (format->tymed & TYMED_HGLOBAL) != 0 &&
            (format->dwAspect == 0 || format->dwAspect == e.etc.dwAspect) &&
            (format->lindex == -1 || format->lindex == e.etc.lindex))
            return &e;
    }
    return nullptr;
}

// Blocks until the drag is over and returns the effect only for a real drop; a drag that never
// began, was cancelled or failed gives DROPEFFECT_NONE. The thread must have OLE initialised.
DROPEFFECT COleDataSource::DoDragDrop(DWORD effects, LPCRECT startRect, COleDropSource* dropSource)
{
    COleDropSource local;
    COleDropSource* source = dropSource != nullptr ? dropSource : &local;
    source->m_bDragStarted = FALSE;
    // The rectangle is reset for each drag, as a caller's drop source may be reused. Without
    // startRect it stays empty, which OnBeginDrag takes as "start at once".
    source->m_rectStartDrag.SetRectEmpty();
    if (startRect != nullptr)
        source->m_rectStartDrag = *startRect;
    if (!source->OnBeginDrag(CWnd::FromHandle(::GetCapture())))
        return DROPEFFECT_NONE;
    DWORD effect = DROPEFFECT_NONE;
    HRESULT hr = ::DoDragDrop(&m_xDataObject, source->GetInterface(), effects, &effect);
    return hr == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

HRESULT STDMETHODCALLTYPE COleDataSource::XDataObject::QueryInterface(REFIID iid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
        *out = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE COleDataSource::XDataObject::AddRef()
{
    // The extra 1 stands for the owner itself: with m_refs at 0, AddRef returns 2 and the matching
    // Release returns 1. Release deletes nothing; the C++ owner decides the lifetime.
    return static_cast<ULONG>(::InterlockedIncrement(&m_pOwner->m_refs)) + 1;
}

ULONG STDMETHODCALLTYPE COleDataSource::XDataObject::Release()
{
    return static_cast<ULONG>(::InterlockedDecrement(&m_pOwner->m_refs)) + 1;
}

HRESULT STDMETHODCALLTYPE COleDataSource::XDataObject::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    if (format == nullptr || medium == nullptr)
        return E_INVALIDARG;
    Entry* e = m_pOwner->Find(format);
    if (e == nullptr)
        return DV_E_FORMATETC;
    HGLOBAL copy = afx_ole_source::CopyGlobal(e->global);
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    // A null pUnkForRelease tells the receiver that the block is its own to free, which is why it
    // gets a copy and not the cached handle.
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE COleDataSource::XDataObject::GetDataHere(FORMATETC*, STGMEDIUM*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE COleDataSource::XDataObject::QueryGetData(FORMATETC* format)
{
    return m_pOwner->Find(format) != nullptr ? S_OK : DV_E_FORMATETC;
}

HRESULT STDMETHODCALLTYPE COleDataSource::XDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out)
{
    if (out != nullptr)
        out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT STDMETHODCALLTYPE COleDataSource::XDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release)
{
    // The shell reports what it did ("Performed DropEffect" and the like)
    // through SetData: keep global blocks, refuse the rest.
    if (format == nullptr || medium == nullptr || medium->tymed != TYMED_HGLOBAL || medium->hGlobal == nullptr)
        return E_NOTIMPL;
    // With release set, the caller gives the block away and it is cached as it is; otherwise it
    // stays the caller's and a copy is cached.
    HGLOBAL block = release ? medium->hGlobal : afx_ole_source::CopyGlobal(medium->hGlobal);
    if (block == nullptr)
        return E_OUTOFMEMORY;
    m_pOwner->CacheGlobalData(format->cfFormat, block, format);
    if (release && medium->pUnkForRelease != nullptr)
        medium->pUnkForRelease->Release();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE COleDataSource::XDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (direction != DATADIR_GET)
        return E_NOTIMPL;
    // The entries hold a handle beside each format, so the formats are gathered into the plain
    // array that the shell's enumerator expects.
    std::vector<FORMATETC> list;
    for (const Entry& e : m_pOwner->m_formats)
        list.push_back(e.etc);
    return ::SHCreateStdEnumFmtEtc(static_cast<UINT>(list.size()), list.empty() ? nullptr : list.data(), out);
}

HRESULT STDMETHODCALLTYPE COleDataSource::XDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT STDMETHODCALLTYPE COleDataSource::XDataObject::DUnadvise(DWORD)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT STDMETHODCALLTYPE COleDataSource::XDataObject::EnumDAdvise(IEnumSTATDATA**)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

// ---------------------------------------------------------------------------
// COleDropSource

COleDropSource::COleDropSource() : m_xDropSource(this) { }

// OLE asks this whenever keys or buttons change. In a left-button drag, keyState 1 (MK_LBUTTON)
// continues, 3 (both buttons) cancels and 0 drops. Cancel is tested first, so pressing the other
// button wins over letting go of the drop button.
SCODE COleDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState)
{
    if (escapePressed || (keyState & m_dwButtonCancel) != 0)
        return DRAGDROP_S_CANCEL;
    if ((keyState & m_dwButtonDrop) == 0)
        return m_bDragStarted ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
    return S_OK;
}

SCODE COleDropSource::GiveFeedback(DROPEFFECT)
{
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

// Returns TRUE once the mouse leaves m_rectStartDrag, or at once if that is empty. Until then it
// pumps messages itself, and button release, Escape or WM_CANCELMODE ends the wait with FALSE.
BOOL COleDropSource::OnBeginDrag(CWnd* window)
{
    // The button held now is the one that drops; the other cancels.
    BOOL right = (::GetKeyState(VK_RBUTTON) & 0x8000) != 0 && (::GetKeyState(VK_LBUTTON) & 0x8000) == 0;
    m_dwButtonDrop = right ? MK_RBUTTON : MK_LBUTTON;
    m_dwButtonCancel = right ? MK_LBUTTON : MK_RBUTTON;
    if (m_rectStartDrag.IsRectEmpty()) {
        m_bDragStarted = TRUE;
        return TRUE;
    }
    HWND capture = window != nullptr ? window->m_hWnd : nullptr;
    if (capture != nullptr)
        ::SetCapture(capture);
    BOOL started = FALSE;
    for (;;) {
        MSG msg;
        if (!::GetMessageA(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_MOUSEMOVE) {
            // msg.pt is in screen coordinates, so the start rectangle must be as well.
            POINT p = msg.pt;
            if (!m_rectStartDrag.PtInRect(p)) {
                started = TRUE;
                break;
            }
            continue;
        }
        if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONUP ||
            (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_CANCELMODE)
            break;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    // Dispatched messages may have moved the capture elsewhere; it is released only if this window
    // still has it.
    if (capture != nullptr && ::GetCapture() == capture)
        ::ReleaseCapture();
    m_bDragStarted = started;
    return started;
}

HRESULT STDMETHODCALLTYPE COleDropSource::XDropSource::QueryInterface(REFIID iid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropSource)) {
        *out = static_cast<IDropSource*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE COleDropSource::XDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState)
{
    return m_pOwner->QueryContinueDrag(escapePressed, keyState);
}

HRESULT STDMETHODCALLTYPE COleDropSource::XDropSource::GiveFeedback(DWORD effect)
{
    return m_pOwner->GiveFeedback(effect);
}

// ---------------------------------------------------------------------------
// COleMessageFilter

COleMessageFilter::COleMessageFilter() : m_xMessageFilter(this) { }

COleMessageFilter::~COleMessageFilter()
{
    Revoke();
}

BOOL COleMessageFilter::Register()
{
    if (m_bRegistered)
        return TRUE;
    if (FAILED(::CoRegisterMessageFilter(&m_xMessageFilter, &m_pPrevious)))
        return FALSE;
    m_bRegistered = TRUE;
    return TRUE;
}

// Puts the earlier filter back. COM keeps one filter per thread, so this has to run on the thread
// that called Register.
void COleMessageFilter::Revoke()
{
    if (!m_bRegistered)
        return;
    IMessageFilter* ours = nullptr;
    ::CoRegisterMessageFilter(m_pPrevious, &ours);
    // Gives up the reference received in Register, after COM has taken the filter back.
    if (m_pPrevious != nullptr)
        m_pPrevious->Release();
    m_pPrevious = nullptr;
    m_bRegistered = FALSE;
}

HRESULT STDMETHODCALLTYPE COleMessageFilter::XMessageFilter::QueryInterface(REFIID iid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMessageFilter)) {
        *out = static_cast<IMessageFilter*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

DWORD STDMETHODCALLTYPE COleMessageFilter::XMessageFilter::HandleInComingCall(DWORD type, HTASK, DWORD, LPINTERFACEINFO)
{
    // While busy, calls from outside wait; calls that are part of a call
    // this thread made are always taken.
    if (m_pOwner->m_nBusyCount == 0 || type == CALLTYPE_TOPLEVEL_CALLPENDING || type == CALLTYPE_ASYNC_CALLPENDING)
        return SERVERCALL_ISHANDLED;
    return SERVERCALL_RETRYLATER;
}

DWORD STDMETHODCALLTYPE COleMessageFilter::XMessageFilter::RetryRejectedCall(HTASK, DWORD tick, DWORD rejectType)
{
    if (rejectType == SERVERCALL_REJECTED)
        return static_cast<DWORD>(-1);
    // COM reads -1 as giving up and 100 as retrying after 100 ms. With m_nTimeout at 8000, an
    // elapsed tick of 7999 still retries and 8000 ends the call.
    return tick < m_pOwner->m_nTimeout ? 100 : static_cast<DWORD>(-1);
}

DWORD STDMETHODCALLTYPE COleMessageFilter::XMessageFilter::MessagePending(HTASK, DWORD, DWORD)
{
    // Keep painting and timers going while OLE waits.
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE) ||
           ::PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
        ::DispatchMessageA(&msg);
    return PENDINGMSG_WAITDEFPROCESS;
}
