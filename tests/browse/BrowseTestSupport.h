#ifndef CORVANE_BROWSETESTSUPPORT_H
#define CORVANE_BROWSETESTSUPPORT_H
// The browse-window tests' application object, the image host started once
// for the program, picture buffers made in code, and a plain parent window
// that stands in for the application view's light-box panes.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CAppImagePaneHost.h"
#include "CAppImageWnd.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_FileData.h"
#include "OvkXTccbHost.h"
#include "OvkYTccb.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

class BrowseTestApp : public CBCT_ApplicationApp {
public:
    int GetEditionType() override { return edition; }
    int edition = 2;  // 0 viewer, 1 and 2 full editions
    int PreInitInstance() override { return 1; }
    void SetStatusForTest(int status) { m_nBrowseStatus = m_nLastBrowseStatus = status; }
    void SetStatusKeepLast(int status) { m_nBrowseStatus = status; }
    void SetFileNameChangingForTest(int on) { m_bFileNameChanging = on; }
    // The help topics asked for (no help file is opened).
    void m_fnHelp(CWnd*, int topic) override { helpTopics.push_back(topic); }
    std::vector<int> helpTopics;
};

BrowseTestApp& TestApp();

// Deletes the browse frame's position and tool bar keys of both editions'
// registry roots (the viewer keeps its own): a size or layout stored under
// one edition does not reach a later test that opens that edition.
void ClearBrowseFrameKeys();

// A picture buffer of the default section: pixel (x, y) is
// (b, g, r, a) = (x & 255, y & 255, (x + y) & 255, 255); the caller deletes
// it with DeletePicture.
OvkYTccb* MakePicture(int width, int height);
// A buffer of the size only (its tiles read as the fill), for huge pictures.
OvkYTccb* MakeSizedPicture(int width, int height);
void DeletePicture(OvkYTccb* buffer);

// The image window with its protected operations open to the tests.
class ExposedPane : public CAppImageWnd {
public:
    using CAppImageWnd::GetLeavings;
    using CAppImageWnd::GetPerScrollPos;
    using CAppImageWnd::GetScrollNewPos;
    using CAppImageWnd::ModifyScroll;
    using CAppImageWnd::SetScrollPerPos;
    using CAppImageWnd::SetScrollPos;
    using CAppImageWnd::SyncScrollBar;
    using CAppImageWnd::TrackScrollBarPress;
};

// Real mouse input: the cursor to a client point of a window, and the
// left button down or up there.
void MouseTo(HWND hwnd, int x, int y);
void MouseButton(bool down);
// A key down or up (virtual key).
void Key(WORD vk, bool down);

// A top-level window of a client size under the virtual display that holds
// image windows and records what they post; it answers as the application
// view (light-box panes 0 to 3) and the display pane (small panes) would.
class PaneParent : public CWnd, public CAppImagePaneHost {
    DECLARE_MESSAGE_MAP()
public:
    PaneParent(int width, int height);
    ~PaneParent() override;

    // A child image window of the pane number at a client rectangle, with
    // this window as its parent window; its initial view has run.
    ExposedPane* AddPane(int pane, const RECT& rect, bool ownBars = false);

    struct Posted {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Posted> posted;
    // Dispatches pending messages (posted ones are recorded).
    void Pump();
    int Count(UINT message) const;

    // The panes' files (0..3) and pins, and what the host was asked.
    CString paths[4];
    BOOL pinned[4] = {};
    std::vector<std::pair<int, int>> swaps;
    std::vector<std::pair<int, std::string>> shown;
    std::vector<int> cleared;
    int currentImage = 0;
    CStringArray gridFiles;

    CAppImageWnd* GetLightBoxPane(int pane) override;
    BOOL IsPinned(int pane) override { return pane >= 0 && pane < 4 ? pinned[pane] : FALSE; }
    BOOL HasPicture(int pane) override;
    CString GetPanePath(int pane) override { return pane >= 0 && pane < 4 ? paths[pane] : CString(); }
    void SwapImages(int a, int b) override;
    void DisplayImage(int pane, const char* path, CBCT_FileData*) override;
    int GetGridFiles(CStringArray* files) override;
    CAppImageWnd* GetSmallPane(int index) override;
    void ClearImage(int pane, int) override { cleared.push_back(pane); }
    std::vector<int> reloaded;
    void ReloadImage(int pane) override { reloaded.push_back(pane); }
    int GetCurrentImage() override { return currentImage; }
    // The view's main grid (read-only folders refuse class changes).
    CBCT_ThumbnailWnd* mainGrid = nullptr;  // not owned
    CBCT_ThumbnailWnd* GetMainGrid() override { return mainGrid; }

    std::vector<std::unique_ptr<ExposedPane>> panes;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

#endif
