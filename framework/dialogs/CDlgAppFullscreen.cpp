/*
 * Runs a popup window with one picture control filling its client area. CreateFullscreen must
 * succeed before a picture can appear; until then SetImageTCCB stores the record and path and
 * stops. Closing goes one way: the request destroys the window, OnDestroy posts the notice to the
 * owner, and PostNcDestroy deletes the object, so it must be made with new and not touched after
 * the close.
 */
#include "CDlgAppFullscreen.h"

#include "afxmsg.h"

BEGIN_MESSAGE_MAP(CDlgAppFullscreen, CWnd)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_MESSAGE(WM_BCT_CLOSEFULLSCREEN, OnCloseRequest)
END_MESSAGE_MAP()

BOOL CDlgAppFullscreen::CreateFullscreen(CWnd* owner, const RECT& rect)
{
    m_pOwner = owner;
    if (!CreateEx(WS_EX_TOOLWINDOW, AfxRegisterWndClass(CS_DBLCLKS), "", WS_POPUP | WS_CLIPCHILDREN, rect,
                  owner, 0))
        return FALSE;
    // SS_NOTIFY lets the static control receive mouse input, which it would otherwise pass through
    // to the popup.
    HWND picture = ::CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 0, 0,
                                     rect.right - rect.left, rect.bottom - rect.top, m_hWnd, nullptr, nullptr, nullptr);
    if (picture == nullptr)
        return FALSE;
    m_ImageWnd.SetImageNum(5);
    m_ImageWnd.SetParentWindow(owner);
    return m_ImageWnd.SubclassWindow(picture);
}

void CDlgAppFullscreen::SetImageTCCB(OvkYTccb* image, CBCT_FileData* record, const char* path)
{
    if (record != nullptr)
        m_FileData.CopyData(record);
    m_strPath = path != nullptr ? path : "";
    if (m_ImageWnd.GetSafeHwnd() == nullptr)
        return;
    if (image != nullptr)
        m_ImageWnd.LoadTccbImage(image, 1.0);
    else
        m_ImageWnd.InitDisplay();
}

void CDlgAppFullscreen::InitDisplay()
{
    m_strPath.Empty();
    m_FileData.InitData();
    if (m_ImageWnd.GetSafeHwnd() != nullptr)
        m_ImageWnd.InitDisplay();
}

void CDlgAppFullscreen::OnSize(UINT, int cx, int cy)
{
    if (m_ImageWnd.GetSafeHwnd() != nullptr)
        m_ImageWnd.MoveWindow(0, 0, cx, cy, TRUE);
}

LRESULT CDlgAppFullscreen::OnCloseRequest(WPARAM, LPARAM)
{
    DestroyWindow();
    return 0;
}

void CDlgAppFullscreen::OnDestroy()
{
    // Posted, not sent, so the owner handles the notice after this destruction has run its course.
    if (m_pOwner != nullptr && ::IsWindow(m_pOwner->GetSafeHwnd()))
        m_pOwner->PostMessage(WM_BCT_FULLSCREENCLOSED, 0, 0);
    Default();
}

void CDlgAppFullscreen::PostNcDestroy()
{
    // The owner forgets the window on the close notice; the object goes
    // with the window.
    delete this;
}
