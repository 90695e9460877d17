#include "OvkNEditWnd.h"

#include "OvkNCatalogueUtil.h"
#include "OvkNThread.h"
#include "OvkZString.h"

#include <string>

namespace {
namespace ovkn_edit_wnd {

// Shift-JIS texts: "名前の変更", the extension question, the refusal for
// scrambled images and the edit's font face.
const char kCaption[] = "\x96\xbc\x91\x4f\x82\xcc\x95\xcf\x8d\x58";
const char kQuestion[] =
    "\x8a\x67\x92\xa3\x8e\x71\x82\xf0\x95\xcf\x8d\x58\x82\xb7\x82\xe9\x82\xc6\x81\x41\xcc\xa7\xb2\xd9\x82\xaa\x8e\x67"
    "\x82\xa6\x82\xc8\x82\xad\x82\xc8\x82\xe9\x89\xc2\x94\x5c\x90\xab\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42"
    "\x0a\x0a\x95\xcf\x8d\x58\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x3f";
const char kScrambledRefusal[] =
    "\x83\x58\x83\x4e\x83\x89\x83\x93\x83\x75\x83\x8b\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xe9\x89\xe6\x91\x9c\x82\xcc"
    "\x8a\x67\x92\xa3\x8e\x71\x82\xcc\x95\xcf\x8d\x58\x82\xcd\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";
const char kFontFace[] = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";

// The class-wide caption and question (SetExtensionTexts).
CString& ExtensionCaption()
{
    static CString text(kCaption);
    return text;
}

CString& ExtensionQuestion()
{
    static CString text(kQuestion);
    return text;
}

const UINT kHideFlags = SWP_HIDEWINDOW | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;

}  // namespace ovkn_edit_wnd
}  // namespace

BEGIN_MESSAGE_MAP(OvkNEditWnd, CEdit)
ON_WM_CREATE()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

OvkNEditWnd::OvkNEditWnd()
{
    using namespace ovkn_edit_wnd;
    m_font.CreateFont(12, 0, 0, 0, 400, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, PROOF_QUALITY, 0, kFontFace);
}

OvkNEditWnd::~OvkNEditWnd()
{
    ReleaseEditCapture();
    m_font.DeleteObject();
}

void OvkNEditWnd::SetExtensionTexts(const CString& caption, const CString& question)
{
    ovkn_edit_wnd::ExtensionCaption() = caption;
    ovkn_edit_wnd::ExtensionQuestion() = question;
}

BOOL OvkNEditWnd::Create(int left, int top, int right, int bottom, const CString& name, CWnd* parent, UINT id)
{
    m_rcEdit[0] = left;
    m_rcEdit[1] = top;
    m_rcEdit[2] = right;
    m_rcEdit[3] = bottom;
    m_strFileName = name;
    m_pNotifyWnd = parent;
    RECT rect = {left, top, right, bottom};
    return CWnd::Create("EDIT", nullptr, WS_CHILD | ES_AUTOHSCROLL, rect, parent, id);
}

int OvkNEditWnd::OnCreate(LPCREATESTRUCTA)
{
    using namespace ovkn_edit_wnd;
    if (Default() == -1)
        return -1;
    ModifyStyle(0, WS_BORDER, SWP_FRAMECHANGED);
    SetFont(&m_font, TRUE);
    SetLimitText(255);
    std::string text = m_strFileName.GetString();
    if (text.size() > 255)
        text.resize(255);
    ::SetWindowTextA(m_hWnd, text.c_str());
    SetSel(0, -1);
    m_bCreated = TRUE;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, kHideFlags);
    return 0;
}

void OvkNEditWnd::SetFileName(int left, int top, int right, int bottom, const CString& name)
{
    m_bShortcut = OvkZMbcs::CompareNoCase(OvkNGetFileExt(name.GetString(), false).c_str(), "LNK") == 0;
    m_strFileName = m_bShortcut ? CString(name.GetString(), name.GetLength() - 4) : name;
    ::SetWindowTextA(m_hWnd, m_strFileName.GetString());
    SetSel(0, -1);
    m_rcEdit[0] = left;
    m_rcEdit[1] = top;
    m_rcEdit[2] = right;
    m_rcEdit[3] = bottom;
    ::SetWindowPos(m_hWnd, nullptr, left, top, right - left, 14, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
    TakeFocusAndCapture();
}

void OvkNEditWnd::TakeFocusAndCapture()
{
    ::SetFocus(m_hWnd);
    m_bCapture = TRUE;
    m_hWndPrevCapture = ::SetCapture(m_hWnd);
}

void OvkNEditWnd::ReleaseEditCapture()
{
    if (!m_bCapture)
        return;
    if (m_hWndPrevCapture != nullptr && ::IsWindow(m_hWndPrevCapture))
        ::SetCapture(m_hWndPrevCapture);
    else
        ::ReleaseCapture();
    m_hWndPrevCapture = nullptr;
    m_bCapture = FALSE;
}

void OvkNEditWnd::HideEdit()
{
    using namespace ovkn_edit_wnd;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, kHideFlags);
}

void OvkNEditWnd::Notify(UINT code, LPARAM value)
{
    if (m_pNotifyWnd != nullptr && m_pNotifyWnd->GetSafeHwnd() != nullptr)
        ::SendMessageA(m_pNotifyWnd->GetSafeHwnd(), OvkNGetNotifyMessage(), code, value);
}

BOOL OvkNEditWnd::Commit()
{
    using namespace ovkn_edit_wnd;
    ReleaseEditCapture();
    CString text;
    GetWindowText(text);
    if (m_bShortcut) {
        m_strFileName = text + ".lnk";
    } else {
        std::string typedExt = OvkNGetFileExt(text.GetString(), false);
        std::string oldExt = OvkNGetFileExt(m_strFileName.GetString(), false);
        if (OvkZMbcs::CompareNoCase(typedExt.c_str(), oldExt.c_str()) != 0) {
            if (m_bScrambledImage) {
                ::MessageBoxA(m_hWnd, kScrambledRefusal, kCaption, MB_OK);
                TakeFocusAndCapture();
                return FALSE;
            }
            if (m_bConfirmExtension &&
                ::MessageBoxA(m_hWnd, ExtensionQuestion(), ExtensionCaption(), MB_YESNO | MB_ICONEXCLAMATION) == IDNO) {
                TakeFocusAndCapture();
                return FALSE;
            }
        }
        m_strFileName = text;
    }
    HideEdit();
    Notify(kCodeRenamed, reinterpret_cast<LPARAM>(m_strFileName.GetString()));
    if (m_pNotifyWnd != nullptr && m_pNotifyWnd->GetSafeHwnd() != nullptr)
        ::SetFocus(m_pNotifyWnd->GetSafeHwnd());
    Notify(kCodeClosed, 0);
    return TRUE;
}

void OvkNEditWnd::Cancel()
{
    ReleaseEditCapture();
    HideEdit();
    Notify(kCodeRenamed, 0);
    if (m_pNotifyWnd != nullptr && m_pNotifyWnd->GetSafeHwnd() != nullptr)
        ::SetFocus(m_pNotifyWnd->GetSafeHwnd());
    Notify(kCodeClosed, 0);
}

void OvkNEditWnd::CancelIfOpen()
{
    if (m_bCapture)
        Cancel();
}

void OvkNEditWnd::ClickOutside(UINT message, UINT flags, CPoint point)
{
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    if (::PtInRect(&client, point)) {
        Default();
        return;
    }
    if (!Commit() || m_pNotifyWnd == nullptr || m_pNotifyWnd->GetSafeHwnd() == nullptr)
        return;
    // The click that ended the edit also acts on the owner.
    POINT p = point;
    ::ClientToScreen(m_hWnd, &p);
    ::ScreenToClient(m_pNotifyWnd->GetSafeHwnd(), &p);
    ::PostMessageA(m_pNotifyWnd->GetSafeHwnd(), message, flags, MAKELPARAM(p.x, p.y));
}

void OvkNEditWnd::OnLButtonDown(UINT flags, CPoint point)
{
    ClickOutside(WM_LBUTTONDOWN, flags, point);
}

void OvkNEditWnd::OnRButtonDown(UINT flags, CPoint point)
{
    ClickOutside(WM_RBUTTONDOWN, flags, point);
}

void OvkNEditWnd::OnLButtonUp(UINT, CPoint)
{
    Default();
}

void OvkNEditWnd::OnRButtonUp(UINT, CPoint)
{
    Default();
}

void OvkNEditWnd::DeleteNext()
{
    int start = 0;
    int end = 0;
    GetSel(start, end);
    if (start == end) {
        // One character after the caret: both bytes of a double-byte one.
        CString text;
        GetWindowText(text);
        // Positions count bytes in a double-byte code page's narrow edit;
        // some systems' edits count characters instead. The end of the text
        // tells which: fewer positions than bytes means characters.
        SetSel(0, -1, TRUE);
        int all = 0;
        int last = 0;
        GetSel(all, last);
        const bool characters = last < text.GetLength();
        if (characters) {
            end = start + 1;
            if (start >= last)
                end = start;
        } else {
            end = start;
            if (start < text.GetLength())
                end = start + (OvkZMbcs::IsLeadByte(text.GetString(), start) && start + 1 < text.GetLength() ? 2 : 1);
        }
        SetSel(start, end, TRUE);
        if (end == start)
            return;
    }
    SendMessage(WM_CLEAR);
}

BOOL OvkNEditWnd::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && msg->hwnd == m_hWnd) {
        const bool ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
        switch (msg->wParam) {
        case VK_RETURN:
            Commit();
            return TRUE;
        case VK_ESCAPE:
            Cancel();
            return TRUE;
        case VK_DELETE:
            DeleteNext();
            return TRUE;
        case 'A':
            if (ctrl) {
                SetSel(0, -1);
                return TRUE;
            }
            break;
        case 'C':
            if (ctrl) {
                SendMessage(WM_COPY);
                return TRUE;
            }
            break;
        case 'V':
            if (ctrl) {
                SendMessage(WM_PASTE);
                return TRUE;
            }
            break;
        case 'X':
            if (ctrl) {
                SendMessage(WM_CUT);
                return TRUE;
            }
            break;
        default:
            break;
        }
    }
    return CEdit::PreTranslateMessage(msg);
}
