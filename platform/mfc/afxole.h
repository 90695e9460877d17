#ifndef CORVANE_AFXOLE_H
#define CORVANE_AFXOLE_H
// OLE drag and drop of the class layer: COleDataObject wraps the data
// object a drag carries, COleDropTarget registers a window as a drop target
// and turns the system's IDropTarget calls into virtual functions with the
// point in the window's client coordinates.
#include "afxwin.h"

#include <ole2.h>

// The effect of a drag (DROPEFFECT_NONE, _COPY, _MOVE, _LINK, _SCROLL).
typedef DWORD DROPEFFECT;

class COleDataObject {
public:
    COleDataObject() = default;
    ~COleDataObject() { Release(); }
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;

    // Takes the object; with autoRelease it is released with this wrapper.
    void Attach(IDataObject* data, BOOL autoRelease = TRUE);
    IDataObject* Detach();
    void Release();

    BOOL IsDataAvailable(CLIPFORMAT format, FORMATETC* formatEtc = nullptr);
    // The data of the format in global memory; the caller frees it (the
    // medium's own storage is given away, or a copy is made). Null when the
    // object does not offer it so.
    HGLOBAL GetGlobalData(CLIPFORMAT format, FORMATETC* formatEtc = nullptr);
    // The medium of the format; the caller releases it (ReleaseStgMedium).
    BOOL GetData(CLIPFORMAT format, STGMEDIUM* medium, FORMATETC* formatEtc = nullptr);

    IDataObject* m_lpDataObject = nullptr;
    BOOL m_bAutoRelease = TRUE;
};

class COleDropTarget : public CCmdTarget {
public:
    COleDropTarget();
    ~COleDropTarget() override;  // revokes a registration still in force
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;

    // Registers the window (OLE is started on the thread when needed);
    // FALSE when the system refuses.
    BOOL Register(CWnd* window);
    void Revoke();

    virtual DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point);
    virtual BOOL OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT dropEffect, CPoint point);
    // (DROPEFFECT)-1 lets OnDrop run.
    virtual DROPEFFECT OnDropEx(CWnd* window, COleDataObject* data, DROPEFFECT dropDefault, DROPEFFECT dropList,
                                CPoint point);
    virtual void OnDragLeave(CWnd* window);
    virtual DROPEFFECT OnDragScroll(CWnd* window, DWORD keyState, CPoint point);

    // The interface registered with the system (not add-referenced).
    IDropTarget* GetInterface() { return &m_xDropTarget; }
    HWND GetRegisteredWindow() const { return m_hWnd; }

private:
    // The system's view of the target: every call goes to the object.
    class XDropTarget : public IDropTarget {
    public:
        explicit XDropTarget(COleDropTarget* owner) : m_pOwner(owner) { }
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }  // lives with its owner
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
        HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
        HRESULT STDMETHODCALLTYPE DragLeave() override;
        HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

    private:
        COleDropTarget* m_pOwner;  // not owned
    };
    CPoint ClientPoint(POINTL point) const;
    DROPEFFECT Allowed(DROPEFFECT wanted, DWORD offered) const;

    XDropTarget m_xDropTarget;
    HWND m_hWnd = nullptr;
    IDataObject* m_pDragData = nullptr;  // the current drag's data, add-referenced
    BOOL m_bOleStarted = FALSE;
};

#endif
