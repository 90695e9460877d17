/*
 * Extends the standard file dialog with a tool bar button that jumps to shortcut folders, a child
 * template holding a quality list and a check box, and a file name whose extension follows the
 * chosen type. The tool bar and type list belong to the system's dialog, so a thread hook set in
 * OnInitDialog watches their messages and passes the useful ones to the child window as commands,
 * which OnCmdMsg routes. A second hook, set once the button is added, keeps the tool bar
 * stretched. The hook procedures get no object pointer and work on static members, so one such
 * dialog can run at a time; DoModal clears them when it ends.
 */
#include "CDlgEditCustomFile.h"

#include "BatchRes.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"

#include <commctrl.h>

namespace {
namespace cdlg_edit_custom_file {

// Sent by Hooker with the menu's screen position, x in wParam and y in lParam, just before the
// shortcut command.
const UINT kMsgSetPopupPos = 0x8100;
const UINT kMsgFindToolbar = 0x8101;        // posted at start: the tool bar is changed once the dialog stands
const int kFileTypeCombo = 1136;            // cmb1 of the file dialog
const int kFileNameEdits[] = {1152, 1148};  // edt1, or the name combo cmb13
const int kComboListId = 1000;              // a combo box's drop-down list

// Tries the plain edit before the combo, since the kind of name field depends on the dialog's
// style. Callers must accept null when neither control exists.
HWND FileNameField(HWND fileDialog)
{
    for (int id : kFileNameEdits) {
        HWND field = ::GetDlgItem(fileDialog, id);
        if (field != nullptr)
            return field;
    }
    return nullptr;
}

// Lower case lets Hooker compare with plain literals whatever the case of the registered class
// name. If the call fails the buffer stays empty and matches none of them.
CString ClassNameLower(HWND window)
{
    char name[64] = "";
    ::GetClassNameA(window, name, sizeof(name));
    CharLowerA(name);
    return CString(name);
}

// Draws the icon on the button face colour into a bitmap of the tool bar's
// button picture size and adds it to the tool bar's bitmaps; the new
// picture's index, or -1.
int AddIconBitmap(HWND toolbar, HICON icon)
{
    int width = 16;
    int height = 16;
    HDC screen = ::GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ::ReleaseDC(nullptr, screen);
    // The face colour goes down first because DrawIconEx leaves the icon's transparent pixels
    // untouched. The bitmap has to be selected out of the device context again before the tool bar
    // can use it.
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    DrawIconEx(dc, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
    SelectObject(dc, old);
    DeleteDC(dc);
    // With a null instance, TBADDBITMAP takes its second member as a bitmap handle instead of a
    // resource number.
    TBADDBITMAP add = {nullptr, reinterpret_cast<UINT_PTR>(bitmap)};
    int index = static_cast<int>(::SendMessageA(toolbar, TB_ADDBITMAP, 1, reinterpret_cast<LPARAM>(&add)));
    // The tool bar keeps using the bitmap; it goes with the dialog's process
    // resources (one small bitmap per dialog opened).
    return index;
}

}  // namespace cdlg_edit_custom_file
}  // namespace

HWND CDlgEditCustomFile::m_hWndToolbar = nullptr;
HHOOK CDlgEditCustomFile::m_hProc = nullptr;
HHOOK CDlgEditCustomFile::s_hHooker = nullptr;
HWND CDlgEditCustomFile::s_hChild = nullptr;
HWND CDlgEditCustomFile::s_hLastToolbar = nullptr;
// 1 while the tool bar still has to be changed, 0 once the button is in. Hooker, OnFindToolbar and
// HideToolbarBtns all test it, and the constructor sets it back for the next dialog.
int CDlgEditCustomFile::s_nOnce = 1;

BEGIN_MESSAGE_MAP(CDlgEditCustomFile, CFileDialog)
ON_BN_CLICKED(IDC_CHK_OPEN_APPLICATION, OnChkSaveOpenApplication)
ON_COMMAND(ID_CUSTOM_FILE_SHORTCUT, OnShortCut)
ON_CBN_SELCHANGE(cdlg_edit_custom_file::kFileTypeCombo, OnCmbSelChange)
ON_MESSAGE(cdlg_edit_custom_file::kMsgSetPopupPos, OnSetPopupPos)
ON_MESSAGE(cdlg_edit_custom_file::kMsgFindToolbar, OnFindToolbar)
END_MESSAGE_MAP()

CDlgEditCustomFile::CDlgEditCustomFile(BOOL openFileDialog, const char* defaultExt, const char* fileName, DWORD flags,
                                       const char* filter, CWnd* parent, int noTemplate)
    : CFileDialog(openFileDialog, defaultExt, fileName, flags, filter, parent), m_nNoTemplate(noTemplate)
{
    // The template flags must be in m_ofn before DoModal hands it to the system. With a nonzero
    // noTemplate the child has no quality list or check box, so later code tests m_nNoTemplate
    // before touching them.
    if (noTemplate == 0) {
        m_ofn.Flags |= OFN_ENABLETEMPLATE;
        m_ofn.hInstance = AfxGetResourceHandle();
        m_ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_CUSTOM_FILE);
    }
    m_hShortcutMenu = nullptr;
    // The handles are dropped without unhooking, so constructing a second object while a dialog is
    // running would lose that dialog's hooks.
    s_hHooker = nullptr;
    m_hProc = nullptr;
    s_nOnce = 1;
}

// Repeats the clean-up of DoModal for an object that goes away without DoModal having finished it;
// the null tests make the second pass do nothing.
CDlgEditCustomFile::~CDlgEditCustomFile()
{
    if (s_hHooker != nullptr) {
        UnhookWindowsHookEx(s_hHooker);
        s_hHooker = nullptr;
    }
    if (m_hProc != nullptr) {
        UnhookWindowsHookEx(m_hProc);
        m_hProc = nullptr;
    }
    if (m_hShortcutMenu != nullptr)
        DestroyMenu(m_hShortcutMenu);
}

// The hooks serve the whole thread, so they are removed as soon as the dialog closes instead of
// waiting for the destructor. The window handles are cleared after that, or the next dialog's hook
// could start from a tool bar that no longer exists.
INT_PTR CDlgEditCustomFile::DoModal()
{
    INT_PTR result = CFileDialog::DoModal();
    if (s_hHooker != nullptr) {
        UnhookWindowsHookEx(s_hHooker);
        s_hHooker = nullptr;
    }
    if (m_hShortcutMenu != nullptr) {
        DestroyMenu(m_hShortcutMenu);
        m_hShortcutMenu = nullptr;
    }
    if (m_hProc != nullptr) {
        UnhookWindowsHookEx(m_hProc);
        m_hProc = nullptr;
    }
    m_hWndToolbar = nullptr;
    s_hLastToolbar = nullptr;
    s_hChild = nullptr;
    return result;
}

BOOL CDlgEditCustomFile::OnInitDialog()
{
    using namespace cdlg_edit_custom_file;
    CFileDialog::OnInitDialog();
    // Hooker forwards nothing until this is set, so it comes before the hook is installed.
    s_hChild = m_hWnd;
    CWnd* fileDialog = GetParent();
    m_hFont = fileDialog != nullptr ? reinterpret_cast<HFONT>(fileDialog->SendMessage(WM_GETFONT)) : nullptr;
    s_hHooker = SetWindowsHookExA(WH_CALLWNDPROC, &CDlgEditCustomFile::Hooker, nullptr, GetCurrentThreadId());
    // A file list that is filled before the hook stands sends it nothing
    // more until the user acts: the tool bar is also looked for once the
    // dialog has been laid out.
    PostMessage(kMsgFindToolbar);
    // Leaving here still gives a dialog without the template its shortcut button, since the hook
    // and the posted message are already in place.
    if (m_nNoTemplate != 0)
        return TRUE;

    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    HWND button = ::GetDlgItem(m_hWnd, IDC_BTN_SHORTCUT);
    if (app != nullptr)
        ::SendMessageA(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(app->GetShortCutIcon()));
    const int fontControls[] = {IDC_BTN_SHORTCUT, IDC_CHK_OPEN_APPLICATION, IDC_CMB_QUALITY, IDC_ST_QUALITY};
    for (int id : fontControls)
        SendDlgItemMessage(id, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), TRUE);
    m_quality.SubclassDlgItem(IDC_CMB_QUALITY, this);
    m_openApplication.SubclassDlgItem(IDC_CHK_OPEN_APPLICATION, this);
    // nFilterIndex counts from 1, so 1 and 2 are the entries 0 and 1 that FollowFileType tests
    // later.
    m_quality.EnableWindow(m_ofn.nFilterIndex == 1 || m_ofn.nFilterIndex == 2);
    CString label;
    label.Format(CBCT_ApplicationApp::LoadStringData(35000),
                 static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(10148)));
    SetDlgItemText(IDC_ST_QUALITY, label);
    const UINT qualityTexts[] = {20046, 10149, 10150};
    for (UINT text : qualityTexts)
        m_quality.AddString(CBCT_ApplicationApp::LoadStringData(text));
    m_quality.SetCurSel(0);
    CString check = CBCT_ApplicationApp::LoadStringData(20188);
    m_openApplication.SetWindowText(check);

    // As wide as the file dialog; the check box as wide as its text.
    RECT child = {};
    GetWindowRect(&child);
    RECT whole = {};
    if (fileDialog != nullptr)
        fileDialog->GetWindowRect(&whole);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, whole.right - whole.left, child.bottom - child.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Dialog units are turned into pixels to leave room for the check mark beside the text and to
    // set a least height. With base units of 8 by 16 pixels, 13 units give 26 by 26, so a text 100
    // wide and 16 high makes a control of 126 by 26.
    RECT units = {0, 0, 13, 13};
    MapDialogRect(m_hWnd, &units);
    HDC dc = ::GetDC(m_openApplication.GetSafeHwnd());
    // The text must be measured in the font the check box was given above; a fresh device context
    // would measure with the system font.
    HGDIOBJ old = ::SelectObject(dc, m_hFont);
    SIZE text = {};
    GetTextExtentPoint32A(dc, check, check.GetLength(), &text);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_openApplication.GetSafeHwnd(), dc);
    ::SetWindowPos(m_openApplication.GetSafeHwnd(), nullptr, 0, 0, text.cx + units.right,
                   text.cy > units.bottom ? text.cy : units.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_nOpenApplication = 0;
    m_nQuality = 0;
    return TRUE;
}

// Goes straight to CWnd's routing, which hands the command to OnCmdMsg, where the shortcut folders
// and the forwarded type change are picked out.
BOOL CDlgEditCustomFile::OnCommand(WPARAM wParam, LPARAM lParam)
{
    return CWnd::OnCommand(wParam, lParam);
}

void CDlgEditCustomFile::OnChkSaveOpenApplication()
{
    m_nOpenApplication = m_openApplication.GetCheck();
}

// Handles the message posted by OnInitDialog. If Hooker has already changed the tool bar, s_nOnce
// is 0 and nothing happens.
LRESULT CDlgEditCustomFile::OnFindToolbar(WPARAM, LPARAM)
{
    CWnd* fileDialog = GetParent();
    HWND toolbar = fileDialog != nullptr
                       ? ::FindWindowExA(fileDialog->GetSafeHwnd(), nullptr, TOOLBARCLASSNAMEA, nullptr)
                       : nullptr;
    if (toolbar != nullptr && s_nOnce == 1) {
        s_hLastToolbar = toolbar;
        HideToolbarBtns(toolbar);
        m_hWndToolbar = toolbar;
    }
    return 0;
}

LRESULT CDlgEditCustomFile::OnSetPopupPos(WPARAM wParam, LPARAM lParam)
{
    m_nPopupX = static_cast<int>(wParam);
    m_nPopupY = static_cast<int>(lParam);
    return 0;
}

// Runs after OnSetPopupPos has stored the position, because Hooker sends that message first. Each
// entry's command number is the first folder number plus its index, which OnCmdMsg turns back into
// the index.
void CDlgEditCustomFile::OnShortCut()
{
    if (m_hShortcutMenu != nullptr) {
        // The button toggles the menu.
        DestroyMenu(m_hShortcutMenu);
        m_hShortcutMenu = nullptr;
        return;
    }
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    if (app == nullptr || app->m_ShortCuts.empty())
        return;
    m_hShortcutMenu = CreatePopupMenu();
    for (size_t i = 0; i < app->m_ShortCuts.size(); ++i)
        AppendMenuA(m_hShortcutMenu, MF_STRING, ID_CUSTOM_FILE_FIRST_FOLDER + static_cast<UINT>(i),
                    app->m_ShortCuts[i].m_strName);
    TrackPopupMenu(m_hShortcutMenu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, m_nPopupX, m_nPopupY, 0, m_hWnd, nullptr);
}

// Opens the folder by putting its path in the name field and pressing the dialog's OK for the
// user, then puts back the typed name and selection. The index must be valid for m_ShortCuts;
// OnCmdMsg checks it. Redrawing is off meanwhile so the path doesn't flash up in the field.
void CDlgEditCustomFile::GoToShortcut(int index)
{
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    CWnd* fileDialog = GetParent();
    HWND field = fileDialog != nullptr ? cdlg_edit_custom_file::FileNameField(fileDialog->GetSafeHwnd()) : nullptr;
    if (app == nullptr || field == nullptr)
        return;
    CString previous;
    CWnd::FromHandle(field)->GetWindowText(previous);
    // The start is in the low word and the end in the high word: 0x00050002 means characters 2 to
    // 5. It is read before the text changes, which would reset it.
    DWORD selection = static_cast<DWORD>(::SendMessageA(field, EM_GETSEL, 0, 0));
    ::SetFocus(field);
    ::SendMessageA(field, WM_SETREDRAW, FALSE, 0);
    const CString& folder = app->m_ShortCuts[index].m_strPath;
    // A path that is missing and one that names a file are both refused, as OK on a file name
    // would choose that file and close the dialog.
    DWORD attributes = GetFileAttributesA(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::SendMessageA(field, WM_SETREDRAW, TRUE, 0);
        CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(40056), MB_ICONEXCLAMATION | MB_OK);
        ::SendMessageA(field, WM_SETREDRAW, FALSE, 0);
    } else {
        ::SetWindowTextA(field, folder);
        // Sent, not posted, so the dialog has dealt with the path before the old name is written
        // back.
        fileDialog->SendMessage(WM_COMMAND, IDOK, 0);  // opens the folder
    }
    ::SetWindowTextA(field, previous);
    ::SendMessageA(field, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(field, nullptr, TRUE);
    ::SendMessageA(field, EM_SETSEL, LOWORD(selection), HIWORD(selection));
    ::SendMessageA(field, EM_SCROLLCARET, 0, 0);
    if (m_hShortcutMenu != nullptr) {
        DestroyMenu(m_hShortcutMenu);
        m_hShortcutMenu = nullptr;
    }
}

// Finds the extension by comparing the entry's whole text with the loaded type names, so the
// filter given to the constructor must use the same strings. The entry counts from 0. No selection
// (-1) makes the length query fail and gives an empty string, as does a type not in the table.
CString CDlgEditCustomFile::GetFileExt(int typeEntry)
{
    using namespace cdlg_edit_custom_file;
    CWnd* fileDialog = GetParent();
    if (fileDialog == nullptr)
        return CString();
    HWND combo = ::GetDlgItem(fileDialog->GetSafeHwnd(), kFileTypeCombo);
    int length = static_cast<int>(::SendMessageA(combo, CB_GETLBTEXTLEN, typeEntry, 0));
    if (length <= 0)
        return CString();
    CString text;
    ::SendMessageA(combo, CB_GETLBTEXT, typeEntry, reinterpret_cast<LPARAM>(text.GetBuffer(length + 1)));
    text.ReleaseBuffer(length);
    struct Kind {
        UINT text;
        const char* extension;
    };
    static const Kind kKinds[] = {{15000, ".jpg"}, {15010, ".jpg"}, {15001, ".tif"}, {15018, ".tif"},
                                  {15019, ".tif"}, {15006, ".bmp"}, {15021, ".trf"}, {15022, ".tef"}};
    for (const Kind& kind : kKinds)
        if (text == CBCT_ApplicationApp::LoadStringData(kind.text))
            return CString(kind.extension);
    return CString();
}

// Reached through the command Hooker posts, by which time the combo box reports the new selection.
void CDlgEditCustomFile::FollowFileType()
{
    using namespace cdlg_edit_custom_file;
    CWnd* fileDialog = GetParent();
    if (fileDialog == nullptr)
        return;
    HWND combo = ::GetDlgItem(fileDialog->GetSafeHwnd(), kFileTypeCombo);
    int entry = static_cast<int>(::SendMessageA(combo, CB_GETCURSEL, 0, 0));
    CString extension = GetFileExt(entry);
    HWND field = FileNameField(fileDialog->GetSafeHwnd());
    // A type without an extension of its own leaves the name as typed.
    if (field != nullptr && !extension.IsEmpty()) {
        CString name;
        CWnd::FromHandle(field)->GetWindowText(name);
        if (!name.IsEmpty()) {
            // A recognised extension is replaced and anything else is kept: with .tif chosen,
            // "a.jpg" becomes "a.tif", while a name CheckFileFormat doesn't accept, such as "a",
            // becomes "a.tif" by appending.
            if (CBCT_Calc::CheckFileFormat(name))
                name = name.Left(name.ReverseFind('.')) + extension;
            else
                name += extension;
            ::SetWindowTextA(field, name);
        }
    }
    if (m_nNoTemplate == 0) {
        m_nQuality = m_quality.GetCurSel();
        m_quality.EnableWindow(entry == 0 || entry == 1);
    }
}

BOOL CDlgEditCustomFile::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    using namespace cdlg_edit_custom_file;
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    int shortcuts = app != nullptr ? static_cast<int>(app->m_ShortCuts.size()) : 0;
    // The lower bound is tested first because the subtraction is unsigned. With three shortcuts,
    // the first number plus 2 gives index 2, and plus 3 falls through to the base class.
    if (id >= ID_CUSTOM_FILE_FIRST_FOLDER && static_cast<int>(id - ID_CUSTOM_FILE_FIRST_FOLDER) < shortcuts) {
        // CWnd's routing first asks with an update code whether the command is enabled. That query
        // is answered TRUE without acting, so the folder is opened once, by the real command.
        if (code == CN_COMMAND && extra == nullptr)
            GoToShortcut(static_cast<int>(id - ID_CUSTOM_FILE_FIRST_FOLDER));
        return TRUE;
    }
    if (id == kComboListId && code == CN_COMMAND)
        FollowFileType();
    return CFileDialog::OnCmdMsg(id, code, extra, handlerInfo);
}

// Called from Hooker or OnFindToolbar, whichever finds the tool bar first.
void CDlgEditCustomFile::HideToolbarBtns(HWND toolbar)
{
    if (s_nOnce != 1 || toolbar == nullptr)
        return;
    int count = static_cast<int>(::SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0));
    int separators = 0;
    for (int i = 0; i < count && separators < 3; ++i) {
        TBBUTTON button = {};
        if (::SendMessageA(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button)) && (button.fsStyle & BTNS_SEP))
            ++separators;
    }
    for (int k = 0; k < separators; ++k)
        ::SendMessageA(toolbar, TB_DELETEBUTTON, k, 0);
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    HICON icon = app != nullptr ? app->GetShortCutIcon() : nullptr;
    if (icon == nullptr)
        icon = LoadIcon(nullptr, IDI_APPLICATION);
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(::SendMessageA(toolbar, TB_GETIMAGELIST, 0, 0));
    int image = -1;
    // The icon is first added to the tool bar's own image list, which gives the index the new
    // button needs.
    if (images != nullptr) {
        image = ImageList_AddIcon(images, icon);
        if (image >= 0)
            ::SendMessageA(toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    }
    if (image < 0) {
        // A tool bar whose pictures came as bitmaps (Wine's) has no image
        // list that takes an icon: the icon joins its bitmaps instead.
        image = cdlg_edit_custom_file::AddIconBitmap(toolbar, icon);
    }
    if (image < 0)
        return;  // the next file-list message tries again
    // Set only once a picture exists, so a failure leaves the change open. From here on no second
    // button is added and m_hProc is not overwritten by another hook, which would leave the first
    // one impossible to remove.
    s_nOnce = 0;
    TBBUTTON added = {};
    added.iBitmap = image;
    // Hooker recognises the click by this number and also uses it to ask for the button's
    // rectangle.
    added.idCommand = ID_CUSTOM_FILE_SHORTCUT;
    added.fsState = TBSTATE_ENABLED;
    added.fsStyle = BTNS_BUTTON;
    ::SendMessageA(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    ::SendMessageA(toolbar, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&added));
    m_hProc = SetWindowsHookExA(WH_CALLWNDPROC, &CDlgEditCustomFile::CallWndProc, nullptr, GetCurrentThreadId());
}

// Sees each message sent to a window of this thread before the window does. It remembers the tool
// bar as it gets messages and changes it when the file list gets its first one after that.
LRESULT CALLBACK CDlgEditCustomFile::Hooker(int code, WPARAM wParam, LPARAM lParam)
{
    using namespace cdlg_edit_custom_file;
    if (code == HC_ACTION) {
        const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        CString name = ClassNameLower(call->hwnd);
        if (name == "toolbarwindow32")
            s_hLastToolbar = call->hwnd;
        if (name == "syslistview32" && s_hLastToolbar != nullptr && s_nOnce == 1) {
            HideToolbarBtns(s_hLastToolbar);
            m_hWndToolbar = s_hLastToolbar;
        }
        // Commands to the child itself are left out, because the ones sent below pass through this
        // hook too and would be forwarded without end.
        if (call->message == WM_COMMAND && call->hwnd != s_hChild && s_hChild != nullptr) {
            if (LOWORD(call->wParam) == ID_CUSTOM_FILE_SHORTCUT && HIWORD(call->wParam) == 0 &&
                m_hWndToolbar != nullptr) {
                // TB_GETRECT answers in tool bar coordinates, so the bar's screen corner is added:
                // a button at left 200 on a bar at 100 puts the menu at x 300, and its bottom edge
                // gives the y.
                RECT button = {};
                if (::SendMessageA(m_hWndToolbar, TB_GETRECT, ID_CUSTOM_FILE_SHORTCUT,
                                   reinterpret_cast<LPARAM>(&button))) {
                    RECT bar = {};
                    ::GetWindowRect(m_hWndToolbar, &bar);
                    ::SendMessageA(s_hChild, kMsgSetPopupPos, button.left + bar.left, button.bottom + bar.top);
                }
                ::SendMessageA(s_hChild, WM_COMMAND, call->wParam, call->lParam);
            } else if (name == "combobox" && HIWORD(call->wParam) == 1) {
                // The drop-down list's selection change reaches its combo box
                // before the combo box takes it: the child hears of it once
                // the combo box has.
                ::PostMessageA(s_hChild, WM_COMMAND, MAKEWPARAM(kComboListId, 0), 0);
            }
        }
    }
    return CallNextHookEx(s_hHooker, code, wParam, lParam);
}

// Keeps the tool bar reaching to 4 pixels before the right edge of its parent whenever another
// window of the thread has moved or changed size. It does nothing until m_hWndToolbar is set,
// which happens just after the hook is installed.
LRESULT CALLBACK CDlgEditCustomFile::CallWndProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        HWND parent = m_hWndToolbar != nullptr ? ::GetParent(m_hWndToolbar) : nullptr;
        // The tool bar's own position changes are skipped, as the resize below causes one.
        if (call->message == WM_WINDOWPOSCHANGED && parent != nullptr && call->hwnd != m_hWndToolbar) {
            RECT client = {};
            ::GetClientRect(parent, &client);
            RECT bar = {};
            ::GetWindowRect(m_hWndToolbar, &bar);
            POINT corner = {bar.left, bar.top};
            ::ScreenToClient(parent, &corner);
            // In a client area 600 wide with the bar starting at 400, the width becomes 196. A bar
            // already that wide is left alone, and so is one starting too far right to leave a
            // positive width.
            int width = client.right - 4 - corner.x;
            if (width > 0 && width != bar.right - bar.left)
                ::SetWindowPos(m_hWndToolbar, nullptr, 0, 0, width, bar.bottom - bar.top,
                               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return CallNextHookEx(m_hProc, code, wParam, lParam);
}
