#ifndef CORVANE_CDLGAPPFULLSCREEN_H
#define CORVANE_CDLGAPPFULLSCREEN_H
// The full-screen window: one picture over a whole monitor, owned by the
// application view. This is the least the view needs of it (the picture,
// its record and number, and the close notice to the owner); the palette
// and the slide show belong to the window's own area.
#include "CAppImageWnd.h"
#include "CBCT_FileData.h"

#include "afx.h"

class OvkYTccb;

// Posted to the owner when the window is destroyed.
#define WM_BCT_FULLSCREENCLOSED (WM_USER + 110)
// Sent or posted to a full-screen window: close it.
#define WM_BCT_CLOSEFULLSCREEN (WM_USER + 159)

class CDlgAppFullscreen : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    CDlgAppFullscreen() = default;
    ~CDlgAppFullscreen() override = default;

    // Makes the (hidden) popup window over the rectangle; FALSE on failure.
    BOOL CreateFullscreen(CWnd* owner, const RECT& rect);

    void SetParentWnd(CWnd* owner) { m_pOwner = owner; }
    void SetThumbFeather(int role) { m_nThumbFeather = role; }
    int GetThumbFeather() const { return m_nThumbFeather; }
    BOOL IsAutoPlay() const { return FALSE; }
    BOOL GetAutoPlay() const { return FALSE; }
    void SetFilePath(const char* path) { m_strPath = path; }
    void GetFilePath(CString& path) const { path = m_strPath; }
    CString GetFilePath() const { return m_strPath; }
    // Shows the picture (not owned: the view keeps it) with its record.
    void SetImageTCCB(OvkYTccb* image, CBCT_FileData* record, const char* path);
    void SetPictNum(int number, int count)
    {
        m_nPictNum = number;
        m_nPictCount = count;
    }
    int GetPictNum() const { return m_nPictNum; }
    int GetPictCount() const { return m_nPictCount; }
    // Empties the picture.
    void InitDisplay();
    CBCT_FileData* GetFileData() { return &m_FileData; }
    CAppImageWnd* GetImageWnd() { return &m_ImageWnd; }

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnCloseRequest(WPARAM, LPARAM);
    void PostNcDestroy() override;

    CAppImageWnd m_ImageWnd;
    CBCT_FileData m_FileData;
    CString m_strPath;
    CWnd* m_pOwner = nullptr;  // not owned
    int m_nThumbFeather = -1;
    int m_nPictNum = -1;
    int m_nPictCount = 0;
};

#endif
