// The browse frame's commands that open dialogs (search, print, mail,
// options, batch, raw development, import, convert, help and the web
// addresses), the clipboard commands and the commands that drive the image
// windows (full screen, zoom, mouse modes). Every modal dialog runs through
// CBCT_Calc::DoModal, which holds the modal lock while it runs.
#include "CBrowseFrame.h"

#include "CAppDisplay1View.h"
#include "CAppImagePaneHost.h"
#include "CAppImageWnd.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_Calc.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBCT_View.h"
#include "CBrowsePanes.h"
#include "CDlgAppFullscreen.h"
#include "CDlgAppMail.h"
#include "CDlgAppOption.h"
#include "CDlgAppPrint.h"
#include "CDlgAppSaveAs.h"
#include "CDlgAppSearch.h"
#include "CDlgCameraImport.h"
#include "CDlgEditBat.h"
#include "CDlgRawDevelop.h"
#include "CommandRes.h"

#include <shellapi.h>

namespace {
namespace cbrowse_frame_dialogs {

// A null owner gives a null window handle, so the address can be opened without a parent window.
void ShellOpen(CWnd* owner, const CString& address)
{
    ::ShellExecuteA(owner != nullptr ? owner->GetSafeHwnd() : nullptr, "open", address, nullptr, nullptr,
                    SW_SHOWNORMAL);
}

CBrowseFrame::UrlOpener g_urlOpener = nullptr;  // test seam; null: the shell

// A dialog of the frame run to its end inside the modal lock.
template <class Dialog> void RunModal(CWnd* parent)
{
    // The dialog lives on the stack, so it is destroyed when DoModal returns. This fits dialogs
    // that need no setup; DevelopRaw, ImportPictures and ConvertFiles build theirs by hand because
    // they pass data in first.
    Dialog dialog(parent);
    CBCT_Calc::DoModal(&dialog);
}

// The window centre for the zoom steps.
const CPoint kCentre(-1, -1);

}  // namespace cbrowse_frame_dialogs
}  // namespace

// ---- dialogs

void CBrowseFrame::OpenSearch()
{
    using namespace cbrowse_frame_dialogs;
    RunModal<CDlgAppSearch>(this);
}

void CBrowseFrame::OpenPrint()
{
    using namespace cbrowse_frame_dialogs;
    RunModal<CDlgAppPrint>(this);
}

void CBrowseFrame::OpenMail()
{
    using namespace cbrowse_frame_dialogs;
    RunModal<CDlgAppMail>(this);
}

void CBrowseFrame::OpenOptions()
{
    using namespace cbrowse_frame_dialogs;
    RunModal<CDlgAppOptionSetting>(this);
}

// Starts a fresh batch dialog each time: an open one is destroyed and replaced, not brought to the
// front.
void CBrowseFrame::OpenBatchDlg()
{
    if (IsBatchDlgOpen())
        ::DestroyWindow(m_hBatchDlg);  // the dialog deletes itself
    // Both members are cleared before the new dialog is created, so a failed Create leaves them
    // null instead of naming the dialog just destroyed.
    m_pBatchDlg = nullptr;
    m_hBatchDlg = nullptr;
    // Modeless: the dialog deletes itself when its window goes and posts
    // WM_BCT_BATCHCLOSED to its owner.
    CDlgEditBat* dialog = new CDlgEditBat(nullptr);
    dialog->SetParentWnd(this);
    dialog->SetEditMode(0);
    if (!dialog->Create(this)) {
        if (dialog->GetSafeHwnd() == nullptr)
            delete dialog;
        return;
    }
    CRect frame, rect;
    GetWindowRect(&frame);
    dialog->GetWindowRect(&rect);
    // Centres the dialog across the frame and lines it up with the frame's top edge. With a frame
    // at left 100, width 1000, and a dialog 600 wide, left is 100 + 400 / 2 = 300. A dialog wider
    // than the frame gives a negative difference and starts to the left of it.
    const int left = frame.left + (frame.Width() - rect.Width()) / 2;
    // SWP_NOSIZE makes the two zeros count for nothing, and SWP_NOZORDER does the same for the
    // null window.
    dialog->SetWindowPos(nullptr, left, frame.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    dialog->SetThumbnailName();
    dialog->ShowWindow(SW_SHOW);
    // Stored last, when the dialog has a window and is set up.
    m_pBatchDlg = dialog;
    m_hBatchDlg = dialog->GetSafeHwnd();
}

// All or nothing: the first selected path that fails a test brings up its message and ends the
// command, so the dialog opens only with a list in which every path passed.
void CBrowseFrame::DevelopRaw()
{
    CBCT_ThumbnailWnd* grid = GetCommandGrid();
    if (grid == nullptr || grid->GetSafeHwnd() == nullptr)
        return;
    CStringArray paths;
    grid->GetSelectedFiles(&paths);
    if (paths.GetSize() == 0)
        return;
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
        UINT refusal = 0;
        const DWORD attributes = ::GetFileAttributesA(paths[i]);
        const int dot = paths[i].ReverseFind('.');
        const int slash = paths[i].ReverseFind('\\');
        // A dot counts only after the last backslash, so a dot in a folder name is not taken for
        // an extension. For "C:\a.b\pic" dot is 4 and slash is 6, which gives an empty extension
        // and refusal 40092. A path with neither has -1 for both and is empty too.
        const CString extension = dot > slash ? paths[i].Mid(dot + 1) : CString();
        // Tested before the extension, so a folder named "x.trf" is refused with 40067 and does
        // not pass as a file.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
            refusal = 40067;
        else if (extension.CompareNoCase("trf") != 0)
            refusal = 40092;
        if (refusal != 0) {
            CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(refusal), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    CDlgRawDevelop dialog(this);
    dialog.SetRawFileList(paths);
    CBCT_Calc::DoModal(&dialog);
}

// Runs the import dialog, started either by the user or automatically when the application's
// m_nStartMode is not 0. One import runs at a time.
void CBrowseFrame::ImportPictures()
{
    if (m_pApp == nullptr)
        return;
    const int automatic = m_pApp->m_nStartMode != 0;
    // An automatic start is dropped, not queued, while an import or any
    // other modal dialog runs.
    if (automatic && (m_bImportRunning || CBCT_Calc::IsModalLocked()))
        return;
    if (m_bImportRunning)
        return;
    // The modal dialog keeps dispatching messages, so this command can arrive again while it is
    // up; the flag turns such a second call away.
    m_bImportRunning = 1;
    {
        // The inner block destroys the dialog before the start data is reset and the flag is
        // cleared, so no new import can begin while the old dialog still exists.
        CDlgCameraImport dialog(this);
        dialog.SetAutoStart(automatic);
        CBCT_Calc::DoModal(&dialog);
    }
    // The start mode and path serve one import. Left set, they would make the next import started
    // by hand run as an automatic one.
    m_pApp->m_nStartMode = 0;
    m_pApp->m_strStartPath.Empty();
    m_bImportRunning = 0;
}

void CBrowseFrame::ConvertFiles()
{
    // Declared before the dialog, which is given its address, so the array is destroyed after the
    // dialog. Keep this order.
    CStringArray paths;
    CDlgAppSaveAs dialog(this);
    dialog.SetPathArray(&paths);
    if (m_pApp != nullptr)
        dialog.SetSaveFolder(m_pApp->m_strLastDir);
    CBCT_Calc::DoModal(&dialog);
}

// The first matching test wins, so the order matters. Status 0x102 has both bit 2 and bit 0x100
// and gives 2210, because 0x300 is tested before 2; 0x101 gives 2040, because bit 1 comes first. A
// status with none of the bits, such as 0, falls to 2040 as well.
int CBrowseFrame::HelpTopic(int status)
{
    if (status & 1)
        return 2040;
    if (status & 4)
        return 2060;
    if (status & 0x300)
        return 2210;
    if (status & 2)
        return 2050;
    if (status & 0x18)
        return 2211;
    return 2040;
}

void CBrowseFrame::OpenHelp()
{
    if (m_pApp != nullptr)
        m_pApp->m_fnHelp(this, HelpTopic(m_pApp->GetBrowseStatus(0)));
}

CString CBrowseFrame::GetUpdateAddress(int edition)
{
    CString address;
    // Joins four string resources; only the last depends on the edition, 17005 for edition 0 and
    // 17003 for the others. Format takes plain character pointers for %s, hence GetString, and the
    // temporary strings live until the call is over.
    address.Format("%s%s%s%s", CBCT_ApplicationApp::LoadStringData(17000).GetString(),
                   CBCT_ApplicationApp::LoadStringData(17001).GetString(),
                   CBCT_ApplicationApp::LoadStringData(17002).GetString(),
                   CBCT_ApplicationApp::LoadStringData(edition == 0 ? 17005 : 17003).GetString());
    return address;
}

void CBrowseFrame::SetUrlOpenerForTest(UrlOpener opener)
{
    using namespace cbrowse_frame_dialogs;
    // The opener is shared by all browse frames, not held by one, and stays in force until it is
    // set again; null brings the shell back.
    g_urlOpener = opener;
}

void CBrowseFrame::OpenAddress(const CString& address)
{
    using namespace cbrowse_frame_dialogs;
    // An empty address opens nothing, neither through the shell nor through a set opener.
    if (address.IsEmpty())
        return;
    if (g_urlOpener != nullptr)
        g_urlOpener(this, address);
    else
        ShellOpen(this, address);
}

// ---- full screen, zoom and mouse modes

CDlgAppFullscreen* CBrowseFrame::GetVisibleFullscreen()
{
    CDlgAppFullscreen* window = nullptr;
    if (CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(GetAppView()))
        window = view->GetFullscreen();
    // One full-screen window exists at a time; without the application view
    // in the pane tree it is the one that is up.
    if (window == nullptr)
        window = CDlgAppFullscreen::GetShown();
    // A window that exists but is hidden counts as none, so the callers then act on the frame's
    // own panes.
    if (window == nullptr || !::IsWindow(window->GetSafeHwnd()) || !window->IsWindowVisible())
        return nullptr;
    return window;
}

// Works out from the browse status which pane number to hand to the pane host. Status 2 or 0x402
// gives 4; status 4 gives the current image while view 6 is current, else -1; 0x102 and 0x202 give
// -1.
void CBrowseFrame::ShowFullscreen()
{
    if (m_pApp == nullptr)
        return;
    CAppImagePaneHost* host = dynamic_cast<CAppImagePaneHost*>(GetAppView());
    if (host == nullptr)
        return;
    const int s = m_pApp->GetBrowseStatus(0);
    int pane = -1;
    if ((s & 0x19) || s == 0x102 || s == 0x202)
        pane = -1;
    else if (s & 4)
        pane = m_pApp->GetBCTCurrentView() == 6 ? host->GetCurrentImage() : -1;
    else if ((s & 2) && !(s & 0x300))
        pane = 4;  // the single image, also with the shortcut-area bit
    host->ShowFullscreen(pane);
}

// Finds the image window the four zoom commands act on: the visible full-screen picture first,
// then the main pane for status bit 2, then the light box's current pane for bit 4. Other statuses
// give null and the zoom commands do nothing.
CAppImageWnd* CBrowseFrame::GetZoomTarget()
{
    if (CDlgAppFullscreen* fullscreen = GetVisibleFullscreen())
        return &fullscreen->GetPictureWnd();
    if (m_pApp == nullptr)
        return nullptr;
    const int s = m_pApp->GetBrowseStatus(0);
    CAppImageWnd* target = nullptr;
    if (s & 2) {
        if (CAppDisplay1View* display = GetDisplay1View())
            target = display->GetMainPane();
    } else if (s & 4) {
        if (CAppImagePaneHost* host = dynamic_cast<CAppImagePaneHost*>(GetAppView()))
            target = host->GetLightBoxPane(host->GetCurrentImage());
    }
    // A pane whose window is not created yet is treated as no target, so the callers need to test
    // for null only.
    return target != nullptr && target->GetSafeHwnd() != nullptr ? target : nullptr;
}

void CBrowseFrame::ZoomIn()
{
    using namespace cbrowse_frame_dialogs;
    if (CAppImageWnd* target = GetZoomTarget())
        target->ZoomInPicture(kCentre);
}

void CBrowseFrame::ZoomOut()
{
    using namespace cbrowse_frame_dialogs;
    if (CAppImageWnd* target = GetZoomTarget())
        target->ZoomOutPicture(kCentre);
}

void CBrowseFrame::ZoomActual()
{
    using namespace cbrowse_frame_dialogs;
    if (CAppImageWnd* target = GetZoomTarget())
        target->ZoomPicture(kBCT_ZoomStepOne, kCentre, 1);
}

void CBrowseFrame::ZoomFit()
{
    using namespace cbrowse_frame_dialogs;
    // Passes -1 where ZoomActual passes a fixed zoom step.
    if (CAppImageWnd* target = GetZoomTarget())
        target->ZoomPicture(-1, kCentre, 1);
}

// Modes run from 0 to 3 and others are ignored. A visible full-screen window takes the mode alone;
// the panels in the frame are then left as they are.
void CBrowseFrame::SetMouseMode(int mode)
{
    if (mode < 0 || mode > 3)
        return;
    if (CDlgAppFullscreen* fullscreen = GetVisibleFullscreen()) {
        fullscreen->ChangeMouseMode(mode);
        return;
    }
    if (m_pApp == nullptr)
        return;
    const int s = m_pApp->GetBrowseStatus(0);
    if (s & 2) {
        if (m_pBCTView != nullptr && m_pBCTView->m_dlgZoom.GetSafeHwnd() != nullptr)
            m_pBCTView->m_dlgZoom.SetMouseMode(mode);
    } else if (s & 4) {
        // The light-box zoom panel sits in the display pane's mode bar with
        // the collection area, else in the folder pane's.
        CAppImagePaneHost* host = (s & 0x100) ? static_cast<CAppImagePaneHost*>(GetDisplay1View())
                                              : dynamic_cast<CAppImagePaneHost*>(GetAppView());
        // Either way of finding the host can give null, and the bar may exist without a window, so
        // both are tested before the mode is set.
        CDlgVLBMode* bar = host != nullptr ? host->GetVLBModeBar() : nullptr;
        if (bar != nullptr && bar->GetSafeHwnd() != nullptr)
            bar->SetMouseMode(mode);
    }
}

// ---- command handlers

void CBrowseFrame::OnAutoUpdate()
{
    // Without an application object the edition counts as 0, which selects string 17005.
    OpenAddress(GetUpdateAddress(m_pApp != nullptr ? m_pApp->GetEditionType() : 0));
}

void CBrowseFrame::OnWebPage()
{
    OpenAddress(CBCT_ApplicationApp::LoadStringData(17004));
}

void CBrowseFrame::OnFirmwareUpdate()
{
    if (m_pApp != nullptr)
        m_pApp->PreFirmwareUpdate(this);
}

void CBrowseFrame::OnVersion()
{
    if (m_pApp != nullptr)
        m_pApp->DisplayVersionDlg();
}

void CBrowseFrame::OnEditFrame()
{
    // Edition 0 has no edit frame, so the command does nothing there; OnCaptureFrame keeps the
    // same rule.
    if (m_pApp != nullptr && m_pApp->GetEditionType() != 0)
        m_pApp->CreateEditFrameWnd();
}

void CBrowseFrame::OnCaptureFrame()
{
    if (m_pApp != nullptr && m_pApp->GetEditionType() != 0)
        m_pApp->CreateCaptureFrameWnd();
}

void CBrowseFrame::OnSendApplication()
{
    CBCT_ThumbnailWnd* grid = GetCommandGrid();
    if (m_pApp == nullptr || grid == nullptr || grid->GetSafeHwnd() == nullptr)
        return;
    CStringArray paths;
    grid->GetSelectedFiles(&paths);
    if (paths.GetSize() > 0)
        m_pApp->SendApplication(&paths);
}

void CBrowseFrame::OnCut()
{
    // The argument 1 means cut and 0, in OnCopy, means copy. The key map makes the same calls for
    // Ctrl+X and Ctrl+C, so a change here belongs there too.
    if (m_pApp != nullptr)
        m_pApp->ThumbFileCopyToClipBoard(1);
}

void CBrowseFrame::OnCopy()
{
    if (m_pApp != nullptr)
        m_pApp->ThumbFileCopyToClipBoard(0);
}

void CBrowseFrame::OnCopyPicture()
{
    if (m_pApp != nullptr)
        m_pApp->ThumbFileDataCopyToClipBoard();
}

void CBrowseFrame::OnPaste()
{
    // Pasting is refused while HasSearchResultItem answers true; the Ctrl+V key applies the same
    // test.
    if (m_pApp != nullptr && !HasSearchResultItem())
        m_pApp->ThumbFilePasteForClipBoard();
}

void CBrowseFrame::OnSelectAll()
{
    CBCT_ThumbnailWnd* grid = GetCommandGrid();
    if (grid != nullptr && grid->GetSafeHwnd() != nullptr)
        grid->SelectAll();
}

void CBrowseFrame::OnMouseMode(UINT id)
{
    // The mode is the distance from ID_VIEW_MOUSE_NORMAL, so the command ids must follow one
    // another in mode order: that id plus 2 is mode 2. SetMouseMode drops results outside 0 to 3.
    SetMouseMode(static_cast<int>(id) - ID_VIEW_MOUSE_NORMAL);
}

void CBrowseFrame::OnRawOnly()
{
    if (m_pApp == nullptr)
        return;
    m_pApp->SetRawDisp(m_pApp->IsRawDisp() ? 0 : 1);
    UpdateThumbnail();
}

void CBrowseFrame::OnNarrowing()
{
    if (m_pApp == nullptr)
        return;
    const int on = m_pApp->GetClassPallet() ? 0 : 1;
    // The new state is kept in two places, this member and bit 0x20 of the mode status for
    // selectors 1, 2 and 4, and both must change together.
    m_pApp->m_bClassPallet = on;
    for (int selector : {1, 2, 4})
        m_pApp->SetModeStatus(selector, 0x20, on, 0, 1);
    // The browse status itself is unchanged; ChangeStatus is called again with it after the mode
    // bits have been written.
    ChangeStatus(m_pApp->GetBrowseStatus(0));
}

void CBrowseFrame::OnClassFilter(UINT id)
{
    static const int kBits[] = {1, 2, 4, 8};
    // The four ids from ID_VIEW_CLASS_ALL on must be consecutive, as they index the table: the
    // first gives 1, the fourth 8. The index is not checked here, so the handler must be mapped to
    // those four ids alone.
    if (m_pBCTView != nullptr && m_pBCTView->m_dlgColor.GetSafeHwnd() != nullptr)
        m_pBCTView->m_dlgColor.ChangeClassCheck(kBits[id - ID_VIEW_CLASS_ALL], TRUE);
}
