#ifndef OVKNTHUMBNAILWND_H
#define OVKNTHUMBNAILWND_H
// The earlier thumbnail grid: OvkNThumbnailWnd2's code with the earlier
// behaviour switched on (records of paths only, a fixed 2-pixel margin, a
// Ctrl+click applied on the press, a double click on a folder reporting its
// path, drops always into the shown folder, renaming by the shell's file
// operation) and hover tips in a pop-up window of its own (timer 4664).
// Like the later grid it runs on the interface thread only.
#include "OvkNThumbnailWnd2.h"
#include "OvkYToolTip.h"

// The hover timer of the earlier grid's tips.
enum : UINT_PTR { kOvkNTipTimer = 4664 };

class OvkNThumbnailWnd : public OvkNThumbnailWnd2 {
public:
    OvkNThumbnailWnd();
    ~OvkNThumbnailWnd() override;

    // The update without argument: it forgets and rebuilds the folder's
    // shell identity from its path, then merges the folder's contents as
    // the later grid does (nothing is selected afterwards). Nothing while
    // the folder is shell-enumerated. One nesting count is shared by every
    // window of this class.
    void UpdateImageFiles();
    void UpdateImageFiles(int selectNew) override;
    // Admits an entry by its path: a drive root when GetDriveTypeA knows
    // listedPath, else its file status must be readable. Null when refused.
    OvkNFileData* AddFiles(CString name, CString path, CString listedPath);
    OvkNFileData* AddFiles(CString name, CString path, CString listedPath, DWORD shellAttributes) override;

    // ---- tips: the item under the cursor gets its text in m_wndToolTip,
    // below the cursor, while the cursor stays in its cell (5 s at most).
    virtual void ShowToolTip();
    // Hides the tip; with reset the last tip item is forgotten too.
    void HideToolTip(BOOL reset);
    void KillToolTipTimer();
    int GetTipItem() const { return m_nTipItem; }
    int GetTipCandidate() const { return m_nTipCandidate; }
    int GetTipDelay() const { return m_nTipDelay; }
    BOOL IsTipTimerRunning() const { return m_bTipTimer; }
    BOOL AreTipsEnabled() const { return m_bTipsEnabled; }
    OvkYToolTipWnd& GetToolTipWnd() { return m_wndToolTip; }

    // -1 idle, 0 a press on an item armed a drag (either button), 1 dragging.
    int GetMouseState() const;

    // ---- the later grid's operations with the earlier behaviour
    DWORD GetDropEffectAt(int x, int y) override;
    int Scroll(int pos) override;
    int ScrollHorz(int pos) override;
    void PopupMenu(int index, CPoint point) override;
    int BeginDrag() override;
    OvkNFileData* CreateFileData() final;
    void DeleteOvkNFileData(OvkNFileData* record) final;
    void AfterListing() final { }
    CString GetFileKindText(OvkNFileData* record) final;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFOA* info) const override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // The drop-folder answer: always the shown folder (its parent shell
    // folder with a reference, a copy of its relative item ID list, its path).
    CString GetShownDropFolder(IShellFolder** folder, LPITEMIDLIST* pidl);

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnLButtonDown(UINT keys, CPoint point);
    afx_msg void OnRButtonDown(UINT keys, CPoint point);
    afx_msg void OnLButtonUp(UINT keys, CPoint point);
    afx_msg void OnRButtonUp(UINT keys, CPoint point);
    afx_msg void OnMouseMove(UINT keys, CPoint point);
    afx_msg LRESULT OnRButtonDblClkDefault(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRDNotify(WPARAM code, LPARAM data);
    DECLARE_MESSAGE_MAP()

    // The hover rules of a mouse move without buttons, band or armed press.
    void TrackHover(UINT keys, CPoint point);
    // Code 51: the touched record is made again only when a cache holds it.
    void OnFileTouched(OvkNFileData* record);

    OvkYToolTipWnd m_wndToolTip;
    int m_nTipItem = -1;
    int m_nTipCandidate = -1;
    BOOL m_bTipTimer = 0;
    int m_nTipDelay = 500;
    BOOL m_bTipsEnabled = 1;
    // A failed rename reopened the edit during its own notification: the
    // focus goes back to the edit when the edit reports its end (code 56).
    BOOL m_bEditReopened = 0;
};

#endif
