#ifndef CORVANE_CDLGBCTPROPERTY_H
#define CORVANE_CDLGBCTPROPERTY_H
// The property window of the browse side: the brightness histogram of the
// picture shown over a grey tone bar, and two tab pages with the selected
// file's data (the general panel and the Exif information list). Normally a
// child of the property pane, which owns it; with a nonzero dialog mode a
// floating window that deletes itself when it closes. It also carries the
// comment and shooting-date rewrites and follows renames.
#include "afx.h"
#include "afxtime.h"

#include <stdint.h>

#include "CBCT_FileData.h"
#include "CBCT_PropertyControls.h"
#include "CDlgBCTInfo.h"

class CBCT_ApplicationApp;
class CBCT_ThumbnailWnd;
class CBCTGeneralView;
class OvkZTccb;

// What the property window reads of the window that hosts it: the pane's
// property mode (0 in the normal browse layout). A host window that does
// not offer it counts as mode 1.
class CBCT_PropertyPaneLink {
public:
    virtual int GetPropertyMode() = 0;

protected:
    ~CBCT_PropertyPaneLink() { }
};

class CDlgBCTProperty : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    // Posted to the parent window (both parameters 0) when the window closes.
    enum : UINT { kClosedMessage = WM_USER + 106 };

    explicit CDlgBCTProperty(CWnd* parent = nullptr);
    ~CDlgBCTProperty() override;

    void SetParentWnd(CWnd* parent) { m_pParentView = parent; }
    CWnd* GetParentPropertyView() { return m_pParentView; }
    // The parent's property mode (1 without a property pane as parent).
    int GetParentPropertyMode();
    void SetDialogMode(int mode) { m_nDialogMode = mode; }
    int GetDialogMode() const { return m_nDialogMode; }
    CBCT_FileData* GetBCTFileData() { return &m_FileData; }

    // Clears the window, lets the record read its Exif data (not for an
    // empty path), shows it and the picture's histogram.
    void SetPropertyData(OvkZTccb* picture, CBCT_FileData* file, int readFlag);
    // The same with the histogram of the main pane's picture.
    void SetMainHistPropertyData(OvkZTccb* picture, CBCT_FileData* file, int readFlag);
    // The same without reading the record.
    void SetPropertyDataForReadFileParameter(OvkZTccb* picture, CBCT_FileData* file, int readFlag);
    // Histogram, then the record copied in and shown in both pages as it is.
    void SetPropertyDataForCEditRaw(OvkZTccb* picture, CBCT_FileData* file, int unused);
    // Counts and record reset; a nonzero flag redraws graph and pages.
    void InitPropertyData(int redisplay);
    void RevisionRefleshFileData() { DisplayFileData(nullptr); }
    // Counts the brightness levels of the buffer's image rectangle (every
    // fourth pixel of every fourth row above 1,024 pixels a side).
    void CreateHistData(OvkZTccb* picture);
    void DisplayHistgram();
    // Metadata rewrites of the current record's file; the window and the
    // browse grid follow.
    void ChangeComment(CString comment);
    void ChangeShootDate(COleDateTime* date);
    // The file on display got a new name.
    void ChangeFilePath(CString path);
    void ChangeItalic(int* flags, int unused);
    void ChangeItalic(int, int) { }

    const uint32_t* GetHistogram() const { return m_nHist; }
    uint32_t GetHistogramMax() const { return m_nHistMax; }
    int GetSampleCount() const { return m_nHistTotal; }
    CBCTGeneralView* GetGeneralView() { return m_pGeneralView; }
    CDlgBCTInfo* GetInfoPage() { return &m_InfoDlg; }
    CBCT_GraphStatic* GetGraph() { return &m_Graph; }
    CBCT_HistogramStatic* GetToneBar() { return &m_ToneBar; }
    CWnd* GetTab() { return &m_Tab; }
    // How often a record was shown in the pages (the equal-record test).
    int GetDisplayCount() const { return m_nDisplayCount; }

    CBCT_HistogramStatic m_ToneBar;
    CBCT_GraphStatic m_Graph;
    CWnd m_Tab;
    CBCT_ApplicationApp* m_pApp;  // not owned

protected:
    BOOL OnInitDialog() override;
    // Enter and Escape do not end a page of a modeless window.
    void OnOK() override { }
    void OnCancel() override { }
    void DoDataExchange(CDataExchange* dx) override;
    void PostNcDestroy() override;

    void DisplayFileData(CBCT_FileData* data);
    void SetMainHist(OvkZTccb* picture, CBCT_FileData* data);
    void ChangeTabSheet();
    void InitPosition();
    // The grid that shows the record: the display pane's or the folder
    // pane's by the browse status; null for none.
    CBCT_ThumbnailWnd* GetGridView();
    void ActivatePane();

    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnSelchangeTabInfo(NMHDR* header, LRESULT* result);
    afx_msg void OnClose();
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);

private:
    CWnd* m_pParentView = nullptr;  // not owned
    CDlgBCTInfo m_InfoDlg;
    int m_nHScroll = 0;
    int m_nDialogMode = 0;
    CBCTGeneralView* m_pGeneralView = nullptr;  // a child window; deletes itself with its window
    uint32_t m_nHist[256];
    uint32_t m_nHistMax = 0;
    int m_nHistTotal = 0;
    CBCT_FileData m_FileData;
    int m_nDisplayCount = 0;
    bool m_bClosing = false;
};

#endif
