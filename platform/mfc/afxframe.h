#ifndef CORVANE_AFXFRAME_H
#define CORVANE_AFXFRAME_H
// Frame windows, the command line record and the recent-file list.
// A frame is made with new and deletes itself when its window is gone; the
// application's main frame going away ends the message loop.
#include "afxapp.h"
#include "afxcoll.h"
#include "afxstring.h"
#include "afxwin.h"

// Frame styles beside the window styles (the caption gets the document name).
#define FWS_ADDTOTITLE 0x00008000L
#define FWS_PREFIXTITLE 0x00040000L

class CCreateContext {
public:
    CRuntimeClass* m_pNewViewClass = nullptr;
};

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
    DECLARE_MESSAGE_MAP()
public:
    CFrameWnd() = default;

    // Creates the frame window: its caption the string resource of the id
    // (the text before the first '\n'), its menu and large icon the menu and
    // icon of the id when the resource module has them. FALSE when the
    // window cannot be made.
    virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                           CCreateContext* context = nullptr);
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    // The frame deletes itself; the main frame posts WM_QUIT first.
    void PostNcDestroy() override;
    // Places the control bars along their edges (afxbars.h) and gives the
    // rest of the client area to the pane window (AFX_IDW_PANE_FIRST).
    virtual void RecalcLayout(BOOL notify = TRUE);
    // The frame commands and menus act for: itself (an MDI frame's active child).
    virtual CWnd* GetActiveFrame() { return this; }
    // The document the frame shows (not owned); null unless one was set.
    virtual CDocument* GetActiveDocument() { return m_pActiveDocument; }
    void SetActiveDocument(CDocument* document) { m_pActiveDocument = document; }
    // Sends the idle command-user-interface update to the control bars.
    void SendIdleUpdate(BOOL disableIfNoHandler = TRUE);
    // The docking state of the frame's control bars (docked side, floating
    // position, shown or hidden) in the application's profile: section
    // "<profile>-Summary" (value "Bars") and one section "<profile>-Bar<n>"
    // per bar ("BarID", "Visible", "Docking", "Floating", "XPos", "YPos").
    // Loading applies what it finds to the bars of those ids and ignores the
    // rest; a missing or damaged state leaves the bars as they are.
    void SaveBarState(const char* profileName) const;
    void LoadBarState(const char* profileName);

    CString m_strTitle;
    UINT m_nIDHelp = 0;

protected:
    afx_msg void OnClose();
    afx_msg void OnSize(UINT type, int cx, int cy);

private:
    CDocument* m_pActiveDocument = nullptr;  // not owned
};

// What the command line asks for.
class CCommandLineInfo {
public:
    enum { FileNew = 0, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };
    virtual ~CCommandLineInfo() = default;
    // One word of the command line (flag TRUE when it began with '/' or '-',
    // which is then dropped); last TRUE for the final word.
    virtual void ParseParam(const char* param, BOOL flag, BOOL last);

    int m_nShellCommand = FileNew;
    CString m_strFileName;
    BOOL m_bShowSplash = TRUE;
};

// A list of recent files kept in the application's profile: entry n under
// the section's key made from the format and n + 1.
class CRecentFileList {
public:
    // start: number of the first menu entry; size: entries kept (at most 16).
    CRecentFileList(UINT start, const char* section, const char* entryFormat, int size, int maxDisplayLength = 260);
    virtual ~CRecentFileList() = default;

    int GetSize() const { return m_nSize; }
    CString& operator[](int index) { return m_arrNames[index]; }
    // Puts the path first (an existing equal entry, letter case ignored,
    // moves up rather than being doubled).
    virtual void Add(const char* path);
    virtual void Remove(int index);
    virtual void ReadList();
    virtual void WriteList();

    UINT m_nStart;
    CString m_strSectionName;
    CString m_strEntryFormat;
    int m_nMaxDisplayLength;

private:
    void Transfer(bool write);
    int m_nSize;
    CString m_arrNames[16];
};

#endif
