// The browse window's status words, the current pane and the pane getters.
// Every pane operation goes through the browse frame's getters and does
// nothing while a pane is missing.
#include "CBCT_ApplicationApp.h"

#include "CAppDisplay1View.h"
#include "CBCT_View.h"
#include "CBrowseFrame.h"
#include "CBrowsePanes.h"
#include "CDlgAppCol.h"
#include "CAppImagePaneHost.h"

namespace {

CBrowseFrame* BrowseFrameOf(CWnd* frame)
{
    return frame && ::IsWindow(frame->GetSafeHwnd()) ? DYNAMIC_DOWNCAST(CBrowseFrame, frame) : nullptr;
}

void Redraw(CWnd* window)
{
    if (window && ::IsWindow(window->GetSafeHwnd()))
        ::InvalidateRect(window->GetSafeHwnd(), nullptr, TRUE);
}

// The new current pane after a change of the browse status (the mode word
// is the one of the new status).
int CorrectCurrentPane(int pane, int status, int mode)
{
    const bool state1 = status & 1, state2 = !state1 && (status & 2);
    switch (pane) {
    case 0:
    case 1:
        return state1 ? pane : state2 ? 7 : 5;
    case 2:
    case 3:
        if (state1)
            return (status & 0x200) ? 0 : pane;
        return state2 ? 7 : pane;
    case 4:
        if (mode & 1)
            return pane;
        return state1 ? 0 : state2 ? 7 : 5;
    case 5:
        return state1 ? 0 : pane;
    case 6:
        return state1 ? 0 : state2 ? 5 : pane;
    case 7:
        return state1 ? 0 : (status & 4) ? 5 : pane;
    default:
        return pane;
    }
}

// The mode word of a status selector: browse (bit 1), view (bit 2) or VLB
// (bit 4), the lowest bit first; -1 for none.
int ModeIndex(int selector)
{
    return (selector & 1) ? 0 : (selector & 2) ? 1 : (selector & 4) ? 2 : -1;
}

}  // namespace

void CBCT_ApplicationApp::SetBrowseStatus(int status)
{
    if (m_nBrowseStatus == status || m_nBrowseStatus == (status | m_nBrowseSubBits) ||
        m_nBrowseStatus == (status | m_nVLBSubBits))
        return;
    if (status == 0x400)
        m_nBrowseStatus ^= 0x400;
    else
        m_nBrowseStatus = status;
    CBrowseFrame* frame = BrowseFrameOf(m_pBrowseFrame);
    if (m_nBrowseStatus & 1) {
        if (m_nBrowseStatus == 1)
            m_nBrowseStatus |= m_nBrowseSubBits;
        else
            m_nBrowseSubBits = m_nBrowseStatus - 1;
        if (status == 0x400) {
            // The shortcut area: only the folder pane and the form view lay
            // themselves out again.
            Redraw(GetAppView());
            Redraw(GetBCTView());
            return;
        }
    } else if (m_nBrowseStatus & 4) {
        if (m_nBrowseStatus == 4)
            m_nBrowseStatus |= m_nVLBSubBits;
        else
            m_nVLBSubBits = m_nBrowseStatus - 4;
    }
    m_nCurrentView = CorrectCurrentPane(m_nCurrentView, m_nBrowseStatus, GetModeStatus(m_nBrowseStatus));
    if (frame)
        frame->ChangeStatus(m_nBrowseStatus);
    m_nLastBrowseStatus = m_nBrowseStatus;
}

int CBCT_ApplicationApp::GetBrowseStatus(int collection)
{
    // The collection panes keep no status of their own yet: the word.
    (void)collection;
    return m_nBrowseStatus;
}

int CBCT_ApplicationApp::GetModeStatus(int selector) const
{
    const int index = ModeIndex(selector);
    return index < 0 ? 0 : m_nModeStatus[index];
}

void CBCT_ApplicationApp::SetModeStatus(int which, int bits, int add, int replace, int redraw)
{
    const int index = ModeIndex(which);
    if (index < 0)
        return;
    int& word = m_nModeStatus[index];
    if (replace)
        word = bits;
    else if (add)
        word |= bits;
    else if (word & bits)
        word &= ~bits;
    (void)redraw;
    if (bits == 1 || bits == 0x80) {
        if (CBrowseFrame* frame = BrowseFrameOf(m_pBrowseFrame))
            frame->ChangeStatus(m_nBrowseStatus);
    }
    Redraw(GetBCTView());
}

void CBCT_ApplicationApp::SetClassStatus(int status, int filter)
{
    (void)status;
    m_nClassStatus = filter;
}

void CBCT_ApplicationApp::SetClassStatusNoUpdate(int filter)
{
    m_nClassStatus = filter;
}

void CBCT_ApplicationApp::SetBCTCurrentView(int pane)
{
    if (m_nCurrentView == pane)
        return;
    m_nCurrentView = pane;
    if (!((m_nBrowseStatus & 2) || ((m_nBrowseStatus & 4) && (m_nBrowseStatus & 0x100))))
        Redraw(GetAppView());
}

CWnd* CBCT_ApplicationApp::GetDefaultThumbWnd()
{
    // The grids belong to the panes; without all four panes there is none.
    CBrowseFrame* frame = BrowseFrameOf(m_pBrowseFrame);
    if (frame == nullptr || !GetAppView() || !GetDisplay1View() || !GetColAView() || !GetColBView())
        return nullptr;
    auto live = [](CBCT_ThumbnailWnd* grid) -> CWnd* {
        return grid != nullptr && ::IsWindow(grid->GetSafeHwnd()) ? grid : nullptr;
    };
    auto collection = [&](int which) -> CWnd* {
        CDlgAppColA* pane = which == 0 ? CDlgAppColA::FromPane(GetColAView()) : CDlgAppColB::FromPane(GetColBView());
        return pane != nullptr ? live(pane->GetThumbWnd()) : nullptr;
    };
    CAppImagePaneHost* host = dynamic_cast<CAppImagePaneHost*>(GetAppView());
    CWnd* main = host != nullptr ? live(host->GetMainGrid()) : nullptr;
    const int status = m_nBrowseStatus, pane = m_nCurrentView;
    if (status & 1) {
        if ((status & 0x100) && (pane == 2 || pane == 3))
            return collection(pane - 2);
        return live(frame->GetDisplayGrid());
    }
    if (status == 2)
        return main;
    if (status & 4)
        return pane == 2 || pane == 3 ? collection(pane - 2) : main;
    if (status & 8)
        return collection(0);
    if (status & 0x10)
        return collection(1);
    // The application view shows a collection beside the view image in
    // these two words; its grids are the collection panes' own.
    if (status == 0x102)
        return collection(0);
    if (status == 0x202)
        return collection(1);
    return nullptr;
}

int CBCT_ApplicationApp::IsSelectedFile(int)
{
    return 0;
}

void CBCT_ApplicationApp::SetThumbSort(int type, int direction)
{
    m_nSortType = type;
    m_nSortWay = direction;
}

void CBCT_ApplicationApp::ChangeRotateDirection(int direction)
{
    m_OptionData.m_nRotateDirection = direction;
}

void CBCT_ApplicationApp::ChangeBrowseMode(CString folder)
{
    if (BrowseFrameOf(m_pBrowseFrame)) {
        SetBrowseStatus(1);
        return;
    }
    m_nPendingSwitch = 1;
    m_strPendingFolder = folder;
    m_strPendingFile.Empty();
    CreateBrowseFrameWnd();
}

void CBCT_ApplicationApp::ChangeViewMode(CString folder, CString file)
{
    if (BrowseFrameOf(m_pBrowseFrame)) {
        m_strLastDir = folder;
        SetBrowseStatus(2);
        return;
    }
    m_nPendingSwitch = 2;
    m_strPendingFolder = folder;
    m_strPendingFile = file;
    CreateBrowseFrameWnd();
}

#define BCT_PANE_GETTER(name)                                                                                          \
    CWnd* CBCT_ApplicationApp::name()                                                                                  \
    {                                                                                                                  \
        CBrowseFrame* frame = BrowseFrameOf(m_pBrowseFrame);                                                           \
        return frame ? frame->name() : nullptr;                                                                        \
    }
BCT_PANE_GETTER(GetAppView)
BCT_PANE_GETTER(GetAppMainWnd)
BCT_PANE_GETTER(GetDisplay1View)
BCT_PANE_GETTER(GetDisplay2View)
BCT_PANE_GETTER(GetCtrlView)
BCT_PANE_GETTER(GetCollectionView)
BCT_PANE_GETTER(GetPropertyView)
BCT_PANE_GETTER(GetColAView)
BCT_PANE_GETTER(GetColBView)
BCT_PANE_GETTER(GetBCTView)
#undef BCT_PANE_GETTER
