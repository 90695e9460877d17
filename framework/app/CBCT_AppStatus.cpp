// The browse window's status words, the current pane and the pane getters.
// Every pane operation goes through the browse frame's getters and does
// nothing while a pane is missing.
#include "CBCT_ApplicationApp.h"

#include "CAppDisplay1View.h"
#include "CBCT_View.h"
#include "CBrowseFrame.h"
#include "CBrowsePanes.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_ThumbnailWnd.h"
#include "CDlgAppCol.h"
#include "CDlgBCTProperty.h"

namespace {
namespace cbct_app_status {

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

// A grid that has its window, else null.
CBCT_ThumbnailWnd* Live(CBCT_ThumbnailWnd* grid)
{
    return grid != nullptr && ::IsWindow(grid->GetSafeHwnd()) ? grid : nullptr;
}

// The display pane's grid.
CBCT_ThumbnailWnd* DisplayGrid(CBrowseFrame* frame)
{
    return frame != nullptr ? Live(frame->GetDisplayGrid()) : nullptr;
}

// The application view's main grid (single picture and light box).
CBCT_ThumbnailWnd* MainGrid(CBrowseFrame* frame)
{
    CBrowseFolderPane* pane = frame != nullptr ? dynamic_cast<CBrowseFolderPane*>(frame->GetAppView()) : nullptr;
    return pane != nullptr ? Live(pane->GetFolderGrid()) : nullptr;
}

// The grid of collection pane A (0) or B (1).
CBCT_ThumbnailWnd* CollectionGrid(CBrowseFrame* frame, int which)
{
    CDlgAppColA* dialog = frame != nullptr ? CDlgAppColA::GetPaneWindow(which) : nullptr;
    return dialog != nullptr ? Live(dialog->GetThumbWnd()) : nullptr;
}

void UpdateFrame(CBCT_ThumbnailWnd* grid)
{
    if (grid != nullptr)
        grid->UpdateFrame();
}

void UseFolders(CBCT_ThumbnailWnd* grid, int word)
{
    if (grid != nullptr)
        grid->EnableUseFolder((word & 0x40) ? 1 : 0);
}

// The mode word of a status selector: browse (bit 1), view (bit 2) or VLB
// (bit 4), the lowest bit first; -1 for none.
int ModeIndex(int selector)
{
    return (selector & 1) ? 0 : (selector & 2) ? 1 : (selector & 4) ? 2 : -1;
}

}  // namespace cbct_app_status
}  // namespace

void CBCT_ApplicationApp::SetBrowseStatus(int status)
{
    using namespace cbct_app_status;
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
        // The light box's grid lists folders by mode word 3.
        CBCT_ThumbnailWnd* main = MainGrid(frame);
        UseFolders(main, m_nModeStatus[2]);
        UpdateFrame(main);
    } else if (m_nBrowseStatus & 2) {
        // The single picture's grid by mode word 2; the view keeps no
        // collection grids for 0x100 and 0x200.
        if (!(m_nBrowseStatus & 0x300)) {
            CBCT_ThumbnailWnd* main = MainGrid(frame);
            UseFolders(main, m_nModeStatus[1]);
            UpdateFrame(main);
        }
    } else if (m_nBrowseStatus & 8) {
        UpdateFrame(CollectionGrid(frame, 0));
    } else if (m_nBrowseStatus & 0x10) {
        UpdateFrame(CollectionGrid(frame, 1));
    }
    m_nCurrentView = CorrectCurrentPane(m_nCurrentView, m_nBrowseStatus, GetModeStatus(m_nBrowseStatus));
    if (frame)
        frame->ChangeStatus(m_nBrowseStatus);
    m_nLastBrowseStatus = m_nBrowseStatus;
}

int CBCT_ApplicationApp::GetBrowseStatus(int collection)
{
    if (collection == 0)
        return m_nBrowseStatus;
    // While a collection fills the browse window its pane answers the
    // status it took over from (the layout the grids keep drawing for).
    const int state = BrowseBaseState(m_nBrowseStatus);
    if (state != 8 && state != 0x10)
        return m_nBrowseStatus;
    CDlgAppColA* pane = CDlgAppColA::GetPaneWindow(state == 8 ? 0 : 1);
    return pane != nullptr && ::IsWindow(pane->GetSafeHwnd()) ? pane->GetBeforeStatus() : m_nBrowseStatus;
}

int CBCT_ApplicationApp::GetModeStatus(int selector) const
{
    const int index = cbct_app_status::ModeIndex(selector);
    return index < 0 ? 0 : m_nModeStatus[index];
}

void CBCT_ApplicationApp::SetModeStatus(int which, int bits, int add, int replace, int redraw)
{
    using namespace cbct_app_status;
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
    CBrowseFrame* frame = BrowseFrameOf(m_pBrowseFrame);
    // Word 1 drives the display pane's grid, words 2 and 3 the application
    // view's main grid (the view keeps no collection grids of its own).
    CBCT_ThumbnailWnd* grid = index == 0 ? DisplayGrid(frame) : MainGrid(frame);
    if (bits & 0x40)
        UseFolders(grid, word);
    if (redraw) {
        if (index != 1 || !(which & 0x300))
            UpdateFrame(grid);
        if (index != 1) {
            UpdateFrame(CollectionGrid(frame, 0));
            UpdateFrame(CollectionGrid(frame, 1));
        }
    }
    if ((bits == 1 || bits == 0x80) && frame)
        frame->ChangeStatus(m_nBrowseStatus);
    Redraw(GetBCTView());
}

void CBCT_ApplicationApp::SetClassStatus(int status, int filter)
{
    using namespace cbct_app_status;
    m_nClassStatus = filter;
    CBrowseFrame* frame = BrowseFrameOf(m_pBrowseFrame);
    for (CBCT_ThumbnailWnd* grid : {DisplayGrid(frame), MainGrid(frame)})
        if (grid != nullptr)
            grid->UpdateFiles(1);
    // The single picture may no longer pass the filter; the collection
    // panels of the single-picture layout keep theirs.
    if ((status & 2) && (status & 0x300))
        return;
    if (CBCT_ApplicationView* view = frame ? dynamic_cast<CBCT_ApplicationView*>(frame->GetAppView()) : nullptr)
        view->ClearImage(4, 0);
}

void CBCT_ApplicationApp::SetClassStatusNoUpdate(int filter)
{
    m_nClassStatus = filter;
    // The bars show the word without filtering again (apply 0).
    if (CAppCtrlView* ctrl = dynamic_cast<CAppCtrlView*>(GetCtrlView()))
        if (::IsWindow(ctrl->GetColorBar()->GetSafeHwnd()))
            ctrl->GetColorBar()->ChangeClassCheck(filter, 0);
}

CWnd* CBCT_ApplicationApp::PaneWindow(int pane, bool focusTarget)
{
    using namespace cbct_app_status;
    CBrowseFrame* frame = BrowseFrameOf(m_pBrowseFrame);
    if (frame == nullptr)
        return nullptr;
    CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(frame->GetAppView());
    CAppDisplay1View* display = frame->GetDisplay1View();
    switch (pane) {
    case 0:
        return focusTarget && view != nullptr ? &view->GetFileTree() : nullptr;
    case 1:
        return focusTarget ? static_cast<CWnd*>(DisplayGrid(frame)) : display;
    case 2:
    case 3:
        // The application view keeps no collection panels: the panes serve.
        if (focusTarget)
            return CollectionGrid(frame, pane - 2);
        return pane == 2 ? frame->GetColAView() : frame->GetColBView();
    case 4: {
        CAppPropertyView* property = frame->GetPropertyView();
        if (!focusTarget)
            return property;
        return property != nullptr ? property->GetDialog() : nullptr;
    }
    case 5:
        return focusTarget ? static_cast<CWnd*>(MainGrid(frame)) : frame->GetAppView();
    case 6:
        return focusTarget || !(m_nBrowseStatus & 0x100) ? nullptr : display;
    case 7:
        if (display == nullptr)
            return nullptr;
        return focusTarget ? static_cast<CWnd*>(display->GetMainPane()) : display;
    default:
        return nullptr;
    }
}

void CBCT_ApplicationApp::SetBCTCurrentView(int pane)
{
    using namespace cbct_app_status;
    if (m_nCurrentView == pane)
        return;
    Redraw(PaneWindow(m_nCurrentView, false));
    m_nCurrentView = pane;
    if (CWnd* target = PaneWindow(pane, true))
        if (::IsWindow(target->GetSafeHwnd()))
            target->SetFocus();
    Redraw(PaneWindow(pane, false));
    if (GetModeStatus(m_nBrowseStatus) & 1)
        ShowCurrentPropertyData();
    if (!((m_nBrowseStatus & 2) || ((m_nBrowseStatus & 4) && (m_nBrowseStatus & 0x100))))
        Redraw(GetAppView());
    // A visible folder tree repaints, at once: hidden and shown again it
    // would stay blank until the thread is free, and a folder listed now
    // keeps it busy.
    if (CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(GetAppView()))
        view->RepaintFileTree();
}

void CBCT_ApplicationApp::ShowCurrentPropertyData()
{
    CAppPropertyView* property = dynamic_cast<CAppPropertyView*>(GetPropertyView());
    CDlgBCTProperty* dialog = property != nullptr ? property->GetDialog() : nullptr;
    if (dialog == nullptr || !::IsWindow(dialog->GetSafeHwnd()))
        return;
    CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(GetAppView());
    switch (m_nCurrentView) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
        if (CBCT_ThumbnailWnd* grid = dynamic_cast<CBCT_ThumbnailWnd*>(GetDefaultThumbWnd()))
            grid->DisplayPropertyData();
        break;
    case 4:
        break;
    case 6:
        if (view != nullptr)
            view->UpdatePropertyData(view->GetCurrentImage());
        break;
    case 7:
        if (view != nullptr)
            view->UpdatePropertyData(4);
        break;
    default:
        dialog->InitPropertyData(1);
        break;
    }
}

CWnd* CBCT_ApplicationApp::GetDefaultThumbWnd()
{
    using namespace cbct_app_status;
    // The grids belong to the panes; without all four panes there is none.
    CBrowseFrame* frame = BrowseFrameOf(m_pBrowseFrame);
    if (frame == nullptr || !GetAppView() || !GetDisplay1View() || !GetColAView() || !GetColBView())
        return nullptr;
    const int status = m_nBrowseStatus, pane = m_nCurrentView;
    if (status & 1) {
        if ((status & 0x100) && (pane == 2 || pane == 3))
            return CollectionGrid(frame, pane - 2);
        return DisplayGrid(frame);
    }
    if (status == 2)
        return MainGrid(frame);
    if (status & 4)
        return pane == 2 || pane == 3 ? CollectionGrid(frame, pane - 2) : MainGrid(frame);
    if (status & 8)
        return CollectionGrid(frame, 0);
    if (status & 0x10)
        return CollectionGrid(frame, 1);
    // In these two words the application view shows its own collection
    // window A or B.
    if (status == 0x102 || status == 0x202) {
        CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(frame->GetAppView());
        if (view == nullptr)
            return nullptr;
        CDlgAppColA& window = status == 0x102 ? view->GetCollectionA() : view->GetCollectionB();
        return ::IsWindow(window.GetSafeHwnd()) ? Live(window.GetThumbWnd()) : nullptr;
    }
    return nullptr;
}

int CBCT_ApplicationApp::IsSelectedFile(int index)
{
    CBCT_ThumbnailWnd* grid = dynamic_cast<CBCT_ThumbnailWnd*>(GetDefaultThumbWnd());
    return grid != nullptr && index >= 0 && index < grid->GetFileCount() && grid->IsSelected(index) ? 1 : 0;
}

void CBCT_ApplicationApp::SetThumbSort(int type, int direction)
{
    m_nSortType = type;
    m_nSortWay = direction;
    // The grids that show a folder take the new order at once: the
    // application view's main grid and the display pane's.
    if (CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(GetAppView()))
        if (CBCT_ThumbnailWnd* grid = view->GetMainGrid())
            if (grid->GetSafeHwnd() != nullptr)
                grid->UpdateSort();
    if (CAppDisplay1View* display = dynamic_cast<CAppDisplay1View*>(GetDisplay1View()))
        if (display->GetSafeHwnd() != nullptr && display->GetGrid()->GetSafeHwnd() != nullptr)
            display->GetGrid()->UpdateSort();
}

void CBCT_ApplicationApp::ChangeRotateDirection(int direction)
{
    m_OptionData.m_nRotateDirection = direction;
}

void CBCT_ApplicationApp::ChangeBrowseMode(CString folder)
{
    if (cbct_app_status::BrowseFrameOf(m_pBrowseFrame)) {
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
    if (CBrowseFrame* frame = cbct_app_status::BrowseFrameOf(m_pBrowseFrame)) {
        m_strLastDir = folder;
        frame->ShowFolderInTitle(folder);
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
        CBrowseFrame* frame = cbct_app_status::BrowseFrameOf(m_pBrowseFrame);                                          \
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
