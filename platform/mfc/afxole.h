#ifndef CORVANE_AFXOLE_H
#define CORVANE_AFXOLE_H
// OLE drag and drop of the class layer: COleDataObject wraps the data
// object a drag carries, COleDropTarget registers a window as a drop target
// and turns the system's IDropTarget calls into virtual functions with the
// point in the window's client coordinates.
#include "afxwin.h"

#include <ole2.h>

#include <vector>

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
    // Attaches the clipboard's data object (OleGetClipboard); FALSE when
    // there is none.
    BOOL AttachClipboard();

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

// A data object offered to a drag or to the clipboard: every format is a
// block of global memory cached by the source, which owns it and hands out
// copies. The object is the source's own (its reference count only guards
// the system's use; the code that made the source deletes it).
class COleDataSource : public CCmdTarget {
public:
    COleDataSource();
    ~COleDataSource() override;  // flushes the clipboard when it still offers this source
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // Takes the block (the source frees it); a format cached twice keeps the
    // newer block.
    void CacheGlobalData(CLIPFORMAT format, HGLOBAL global, FORMATETC* formatEtc = nullptr);
    void Empty();
    // Puts the source on the clipboard (OleSetClipboard).
    void SetClipboard();
    // Runs a drag from this source; the effect the target reported, or
    // DROPEFFECT_NONE when cancelled. An all-zero start rectangle starts the
    // drag at once; otherwise it starts when the cursor leaves the rectangle.
    DROPEFFECT DoDragDrop(DWORD effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          LPCRECT startRect = nullptr, class COleDropSource* dropSource = nullptr);

    IDataObject* GetInterface() { return &m_xDataObject; }
    int GetFormatCount() const { return static_cast<int>(m_formats.size()); }

private:
    class XDataObject : public IDataObject {
    public:
        explicit XDataObject(COleDataSource* owner) : m_pOwner(owner) { }
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
        HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
        HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
        HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
        HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
        HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
        HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override;
        HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override;
        HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override;

    private:
        COleDataSource* m_pOwner;  // not owned
    };
    struct Entry {
        FORMATETC etc;
        HGLOBAL global;  // owned
    };
    Entry* Find(const FORMATETC* format);

    XDataObject m_xDataObject;
    LONG m_refs = 0;  // the system's references, for the record only
    std::vector<Entry> m_formats;
};

// Drives a drag for COleDataSource::DoDragDrop: the drag starts once the
// cursor leaves the start rectangle (or at once for an empty one), Escape
// cancels it and releasing the button that started it drops.
class COleDropSource : public CCmdTarget {
public:
    COleDropSource();
    ~COleDropSource() override = default;
    COleDropSource(const COleDropSource&) = delete;
    COleDropSource& operator=(const COleDropSource&) = delete;

    virtual SCODE QueryContinueDrag(BOOL escapePressed, DWORD keyState);
    virtual SCODE GiveFeedback(DROPEFFECT effect);
    // Waits until the cursor leaves the start rectangle; FALSE when the
    // button was released or Escape pressed first.
    virtual BOOL OnBeginDrag(CWnd* window);

    IDropSource* GetInterface() { return &m_xDropSource; }

    BOOL m_bDragStarted = FALSE;
    DWORD m_dwButtonCancel = 0;
    DWORD m_dwButtonDrop = 0;
    CRect m_rectStartDrag;

private:
    class XDropSource : public IDropSource {
    public:
        explicit XDropSource(COleDropSource* owner) : m_pOwner(owner) { }
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }  // lives with its owner
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
        HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;

    private:
        COleDropSource* m_pOwner;  // not owned
    };
    XDropSource m_xDropSource;
};

// Keeps the interface thread dispatching while OLE waits on a call or a
// drag: registered for the thread between Register and Revoke.
class COleMessageFilter : public CCmdTarget {
public:
    COleMessageFilter();
    ~COleMessageFilter() override;  // revokes a registration still in force
    COleMessageFilter(const COleMessageFilter&) = delete;
    COleMessageFilter& operator=(const COleMessageFilter&) = delete;

    BOOL Register();
    void Revoke();
    void BeginBusyState() { ++m_nBusyCount; }
    void EndBusyState()
    {
        if (m_nBusyCount > 0)
            --m_nBusyCount;
    }
    void EnableNotRespondingDialog(BOOL enable) { m_bEnableNotResponding = enable; }
    void EnableBusyDialog(BOOL enable) { m_bEnableBusy = enable; }
    void SetMessagePendingDelay(DWORD milliseconds) { m_nTimeout = milliseconds; }

    int m_nBusyCount = 0;
    BOOL m_bEnableNotResponding = TRUE;
    BOOL m_bEnableBusy = TRUE;
    DWORD m_nTimeout = 8000;

private:
    class XMessageFilter : public IMessageFilter {
    public:
        explicit XMessageFilter(COleMessageFilter* owner) : m_pOwner(owner) { }
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD type, HTASK caller, DWORD tick, LPINTERFACEINFO info) override;
        DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK callee, DWORD tick, DWORD rejectType) override;
        DWORD STDMETHODCALLTYPE MessagePending(HTASK callee, DWORD tick, DWORD pendingType) override;

    private:
        COleMessageFilter* m_pOwner;  // not owned
    };
    XMessageFilter m_xMessageFilter;
    IMessageFilter* m_pPrevious = nullptr;
    BOOL m_bRegistered = FALSE;
};

#endif
