/*
 * Wraps a received IDataObject for reading and turns OLE's drop callbacks into overridable
 * methods. COleDropTarget registers its embedded XDropTarget for a window; OLE calls that object,
 * which wraps the data in a temporary COleDataObject, converts the point and calls the owner's
 * On... method. DragEnter keeps a reference in m_pDragData because DragOver receives no data
 * object, and DragLeave, Drop or Revoke gives it up. Register must succeed first, since m_hWnd
 * supplies both the window and the coordinate origin.
 */
#include "afxole.h"

#include <shlobj.h>

// ---------------------------------------------------------------------------
// COleDataObject

void COleDataObject::Attach(IDataObject* data, BOOL autoRelease)
{
    Release();
    m_lpDataObject = data;
    // No reference is added here: with TRUE, the caller's own reference passes to this object and
    // is released by Release.
    m_bAutoRelease = autoRelease;
}

// The reference is handed back unreleased, even when autoRelease was set.
IDataObject* COleDataObject::Detach()
{
    IDataObject* data = m_lpDataObject;
    m_lpDataObject = nullptr;
    return data;
}

void COleDataObject::Release()
{
    if (m_lpDataObject != nullptr && m_bAutoRelease)
        m_lpDataObject->Release();
    m_lpDataObject = nullptr;
}

namespace {
namespace afx_ole {

// A given FORMATETC wins outright, and format is then ignored. The default asks for the whole
// content (lindex -1) in a global block.
FORMATETC DefaultFormat(CLIPFORMAT format, const FORMATETC* given)
{
    if (given != nullptr)
        return *given;
    FORMATETC etc = {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return etc;
}

}  // namespace afx_ole
}  // namespace

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format, FORMATETC* formatEtc)
{
    if (m_lpDataObject == nullptr)
        return FALSE;
    FORMATETC etc = afx_ole::DefaultFormat(format, formatEtc);
    return m_lpDataObject->QueryGetData(&etc) == S_OK;
}

BOOL COleDataObject::GetData(CLIPFORMAT format, STGMEDIUM* medium, FORMATETC* formatEtc)
{
    if (m_lpDataObject == nullptr || medium == nullptr)
        return FALSE;
    FORMATETC etc = afx_ole::DefaultFormat(format, formatEtc);
    *medium = STGMEDIUM();
    return SUCCEEDED(m_lpDataObject->GetData(&etc, medium));
}

// The caller owns the returned block in both cases, whether it came straight from the source or is
// a copy, and must free it with GlobalFree. Other media are released and give null.
HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format, FORMATETC* formatEtc)
{
    STGMEDIUM medium;
    if (!GetData(format, &medium, formatEtc))
        return nullptr;
    if (medium.tymed != TYMED_HGLOBAL) {
        ReleaseStgMedium(&medium);
        return nullptr;
    }
    if (medium.pUnkForRelease == nullptr)
        return medium.hGlobal;  // ours now
    // The object keeps its storage: copy it.
    SIZE_T size = GlobalSize(medium.hGlobal);
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    void* from = GlobalLock(medium.hGlobal);
    void* to = copy != nullptr ? GlobalLock(copy) : nullptr;
    if (from != nullptr && to != nullptr)
        memcpy(to, from, size);
    if (to != nullptr)
        GlobalUnlock(copy);
    if (from != nullptr)
        GlobalUnlock(medium.hGlobal);
    // This may end the life of the source block, so it has to come after the copy and the unlock.
    ReleaseStgMedium(&medium);
    return copy;
}

// ---------------------------------------------------------------------------
// COleDropTarget

COleDropTarget::COleDropTarget() : m_xDropTarget(this) { }

COleDropTarget::~COleDropTarget()
{
    Revoke();
}

BOOL COleDropTarget::Register(CWnd* window)
{
    if (window == nullptr || window->GetSafeHwnd() == nullptr)
        return FALSE;
    // Lets go of any earlier window first, so one object serves one window at a time.
    Revoke();
    if (!m_bOleStarted) {
        HRESULT started = OleInitialize(nullptr);
        if (FAILED(started))
            return FALSE;
        // Set before registering: if RegisterDragDrop fails, the next Revoke, at the latest from
        // the destructor, still balances OleInitialize.
        m_bOleStarted = TRUE;
    }
    if (FAILED(RegisterDragDrop(window->GetSafeHwnd(), &m_xDropTarget)))
        return FALSE;
    m_hWnd = window->GetSafeHwnd();
    return TRUE;
}

void COleDropTarget::Revoke()
{
    if (m_hWnd != nullptr) {
        RevokeDragDrop(m_hWnd);
        m_hWnd = nullptr;
    }
    if (m_pDragData != nullptr) {
        m_pDragData->Release();
        m_pDragData = nullptr;
    }
    // OLE is closed last, because the registration and the data object above still depend on it.
    // The flag keeps the calls paired and makes a repeated Revoke harmless.
    if (m_bOleStarted) {
        OleUninitialize();
        m_bOleStarted = FALSE;
    }
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint)
{
    return DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint)
{
    return DROPEFFECT_NONE;
}

BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint)
{
    return FALSE;
}

// The value -1 means "not handled" and sends Drop on to OnDrop; an override returning anything
// else, DROPEFFECT_NONE included, ends the drop there.
DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint)
{
    return static_cast<DROPEFFECT>(-1);
}

void COleDropTarget::OnDragLeave(CWnd*) { }

DROPEFFECT COleDropTarget::OnDragScroll(CWnd*, DWORD, CPoint)
{
    return DROPEFFECT_NONE;
}

// OLE reports screen coordinates, while the On... methods get them relative to the registered
// window.
CPoint COleDropTarget::ClientPoint(POINTL point) const
{
    POINT p = {point.x, point.y};
    ::ScreenToClient(m_hWnd, &p);
    return CPoint(p.x, p.y);
}

// Masks the target's answer with the source's offer: copy or move (1 | 2) against an offer of move
// (2) leaves 2, and copy alone against that offer leaves DROPEFFECT_NONE.
DROPEFFECT COleDropTarget::Allowed(DROPEFFECT wanted, DWORD offered) const
{
    // The source decides what it allows; scrolling is always allowed.
    return wanted & (offered | DROPEFFECT_SCROLL);
}

HRESULT STDMETHODCALLTYPE COleDropTarget::XDropTarget::QueryInterface(REFIID iid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
        *out = static_cast<IDropTarget*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE COleDropTarget::XDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point,
                                                                 DWORD* effect)
{
    COleDropTarget* t = m_pOwner;
    if (effect == nullptr)
        return E_INVALIDARG;
    if (t->m_pDragData != nullptr)
        t->m_pDragData->Release();
    t->m_pDragData = data;
    if (data != nullptr)
        data->AddRef();
    COleDataObject wrapped;
    // FALSE because the wrapper only borrows the pointer; the reference that lasts through the
    // drag is the one in m_pDragData.
    wrapped.Attach(data, FALSE);
    DROPEFFECT result = t->OnDragEnter(CWnd::FromHandle(t->m_hWnd), &wrapped, keyState, t->ClientPoint(point));
    *effect = t->Allowed(result, *effect);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE COleDropTarget::XDropTarget::DragOver(DWORD keyState, POINTL point, DWORD* effect)
{
    COleDropTarget* t = m_pOwner;
    if (effect == nullptr)
        return E_INVALIDARG;
    COleDataObject wrapped;
    wrapped.Attach(t->m_pDragData, FALSE);
    DROPEFFECT result = t->OnDragOver(CWnd::FromHandle(t->m_hWnd), &wrapped, keyState, t->ClientPoint(point));
    *effect = t->Allowed(result, *effect);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE COleDropTarget::XDropTarget::DragLeave()
{
    COleDropTarget* t = m_pOwner;
    t->OnDragLeave(CWnd::FromHandle(t->m_hWnd));
    if (t->m_pDragData != nullptr) {
        t->m_pDragData->Release();
        t->m_pDragData = nullptr;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE COleDropTarget::XDropTarget::Drop(IDataObject* data, DWORD keyState, POINTL point,
                                                            DWORD* effect)
{
    COleDropTarget* t = m_pOwner;
    if (effect == nullptr)
        return E_INVALIDARG;
    COleDataObject wrapped;
    wrapped.Attach(data, FALSE);
    CWnd* window = CWnd::FromHandle(t->m_hWnd);
    CPoint client = t->ClientPoint(point);
    // The effect the target would answer here, as at a drag over.
    DROPEFFECT wanted = t->Allowed(t->OnDragOver(window, &wrapped, keyState, client), *effect);
    // *effect still holds the source's offer here. It is overwritten only after both handlers have
    // had their turn, since the mask above and OnDropEx need the offer.
    DROPEFFECT done = t->OnDropEx(window, &wrapped, wanted, *effect, client);
    if (done == static_cast<DROPEFFECT>(-1))
        done = t->OnDrop(window, &wrapped, wanted, client) ? wanted : DROPEFFECT_NONE;
    *effect = done;
    // OLE sends no DragLeave after a Drop, so the reference taken in DragEnter is given up here.
    if (t->m_pDragData != nullptr) {
        t->m_pDragData->Release();
        t->m_pDragData = nullptr;
    }
    return S_OK;
}
