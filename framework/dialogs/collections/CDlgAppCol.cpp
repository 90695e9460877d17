// The collection windows A and B: the summary field, the add, show/return
// and save buttons and the grid of the collection's files; adding and
// removing files, and copying or moving the whole collection into a folder.
#include "CDlgAppCol.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBrowseFrame.h"
#include "CDlgAppColSelect.h"
#include "CommandRes.h"
#include "DialogsRes.h"
#include "OvkNFileData.h"
#include "OvkNThread.h"

#include <new>

IMPLEMENT_DYNAMIC(CDlgAppColA, CDialog)
IMPLEMENT_DYNAMIC(CDlgAppColB, CDlgAppColA)

namespace {
namespace cdlg_app_col {

// The message map keeps the address of this variable and reads the number at dispatch, since a
// registered message has no fixed value at compile time. It must stay a variable with static
// lifetime.
UINT g_ColNotifyMessage = OvkNGetNotifyMessage();

const UINT WM_BCT_POPUP_THUMBDATA = WM_USER + 126;
// The two summary kinds are at the same time the command ids of the popup menu's lines, so
// OnCmdMsg can store a chosen id in m_nThumbDataKind without translating it.
const UINT kKindCount = 50000;
const UINT kKindSize = 50001;

// The windows of each collection while they exist (not owned).
CDlgAppColA* g_paneWindows[2] = {nullptr, nullptr};
// OnInitDialog enters a window here when m_nViewMode is set and in g_paneWindows otherwise, under
// its collection number 0 or 1. OnDestroy and the destructor take it out, so a pointer read from
// the tables belongs to a live object.
CDlgAppColA* g_stripWindows[2] = {nullptr, nullptr};

CString Text(UINT number)
{
    return CBCT_ApplicationApp::LoadStringData(number);
}

CString Label(UINT number)
{
    CString label;
    // String 35000 is the format around the caption, so it has to hold one %s and no other
    // conversion. The cast hands the variable arguments a plain character pointer instead of a
    // CString object.
    label.Format(Text(35000), static_cast<const char*>(Text(number)));
    return label;
}

// The browse window's main thumbnail grid; null without a browse window.
CBCT_ThumbnailWnd* MainGrid(CBCT_ApplicationApp* app)
{
    if (app == nullptr)
        return nullptr;
    CBrowseFrame* frame = DYNAMIC_DOWNCAST(CBrowseFrame, app->GetBrowseWnd());
    return frame != nullptr && ::IsWindow(frame->GetSafeHwnd()) ? frame->GetDisplayGrid() : nullptr;
}

// The application view's grid; null while the application has none.
CBCT_ThumbnailWnd* AppViewGrid(CBCT_ApplicationApp* app)
{
    return app != nullptr ? dynamic_cast<CBCT_ThumbnailWnd*>(app->GetDefaultThumbWnd()) : nullptr;
}

int FindNoCase(const CStringArray& list, const CString& path)
{
    // Case is ignored but the spelling is not resolved: "C:\P\A.jpg" matches "c:\p\a.JPG", while a
    // short or relative name of the same file counts as another one.
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        if (list[i].CompareNoCase(path) == 0)
            return static_cast<int>(i);
    return -1;
}

// The file's size from its attributes (never an open, which fails while a
// thumbnail worker reads the file); -1 when it cannot be read.
__int64 FileSize(const CString& path)
{
    WIN32_FILE_ATTRIBUTE_DATA info = {};
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return (static_cast<__int64>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

void DeleteRecords(CPtrArray& records)
{
    for (INT_PTR i = 0; i < records.GetSize(); ++i)
        delete static_cast<CBCT_FileData*>(records[i]);
    records.RemoveAll();
}

// Copies of the records of the paths from a grid (plain records for paths
// the grid does not hold); the caller deletes them.
void CopyRecords(CBCT_ThumbnailWnd* grid, const CStringArray& paths, CPtrArray* records)
{
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
        CBCT_FileData* record = new (std::nothrow) CBCT_FileData;
        if (record == nullptr)
            continue;
        if (grid == nullptr || !grid->GetBCTFileData(record, paths[i])) {
            record->SetPath(paths[i]);
            record->m_strFileName = CBCT_Calc::GetFileNameExt(paths[i]);
        }
        records->Add(record);
    }
}

}  // namespace cdlg_app_col
}  // namespace

BEGIN_MESSAGE_MAP(CDlgAppColA, CDialog)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_BTN_COL_ADD, OnBtnTitle)
ON_BN_CLICKED(IDC_BTN_COL_SHOW, OnBtnAuthentication)
ON_CBN_DROPDOWN(IDC_CMB_COL_DATA, OnDropdownCmbData)
ON_BN_CLICKED(IDC_BTN_COL_SAVE, OnBtnOk)
ON_MESSAGE(cdlg_app_col::WM_BCT_POPUP_THUMBDATA, OnPopupThumbData)
ON_REGISTERED_MESSAGE(cdlg_app_col::g_ColNotifyMessage, OnRDNotify)
END_MESSAGE_MAP()

CDlgAppColA::CDlgAppColA(CWnd* parent) : CDlgAppColA(IDD_APP_COL_A, 0, parent) { }

CDlgAppColA::CDlgAppColA(UINT templateId, int which, CWnd* parent)
    : CDialog(templateId, parent), m_pApp(CBCT_ApplicationApp::GetApp()), m_nWhich(which)
{ }

CDlgAppColA::~CDlgAppColA()
{
    using namespace cdlg_app_col;
    // A window deleted without passing through OnDestroy is still taken out. The comparison with
    // this leaves an entry alone that a newer window has taken over.
    for (CDlgAppColA*& window : g_paneWindows)
        if (window == this)
            window = nullptr;
    for (CDlgAppColA*& window : g_stripWindows)
        if (window == this)
            window = nullptr;
    if (m_hThumbDataMenu != nullptr)
        DestroyMenu(m_hThumbDataMenu);
    // OnDestroy destroys the grid's window but keeps the object; it is freed here, and the pointer
    // may be null when the grid was never made.
    delete m_pThumbWnd;
}

CDlgAppColB::CDlgAppColB(CWnd* parent) : CDlgAppColA(IDD_APP_COL_B, 1, parent) { }

CDlgAppColA* CDlgAppColA::GetPaneWindow(int which)
{
    using namespace cdlg_app_col;
    return which == 0 || which == 1 ? g_paneWindows[which] : nullptr;
}

CDlgAppColA* CDlgAppColA::GetStripWindow(int which)
{
    using namespace cdlg_app_col;
    return which == 0 || which == 1 ? g_stripWindows[which] : nullptr;
}

namespace {
namespace cdlg_app_col {

CObject* FindInPane(CWnd* pane, CRuntimeClass* cls, CRuntimeClass* notCls)
{
    if (!pane || !pane->GetSafeHwnd())
        return nullptr;
    // The second class is shut out because IsKindOf accepts derived classes: a CDlgAppColB window
    // is a kind of CDlgAppColA and would answer a search for A.
    auto fits = [&](CWnd* wnd) { return wnd && wnd->IsKindOf(cls) && !(notCls && wnd->IsKindOf(notCls)); };
    CWnd* self = CWnd::FromHandlePermanent(pane->GetSafeHwnd());
    if (fits(self))
        return self;
    for (HWND child = ::GetWindow(pane->GetSafeHwnd(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        CWnd* wnd = CWnd::FromHandlePermanent(child);
        if (fits(wnd))
            return wnd;
    }
    return nullptr;
}

}  // namespace cdlg_app_col
}  // namespace

CDlgAppColA* CDlgAppColA::FromPane(CWnd* pane)
{
    return static_cast<CDlgAppColA*>(
        cdlg_app_col::FindInPane(pane, RUNTIME_CLASS(CDlgAppColA), RUNTIME_CLASS(CDlgAppColB)));
}

CDlgAppColB* CDlgAppColB::FromPane(CWnd* pane)
{
    return static_cast<CDlgAppColB*>(cdlg_app_col::FindInPane(pane, RUNTIME_CLASS(CDlgAppColB), nullptr));
}

CStringArray& CDlgAppColA::Collection() const
{
    // The result is a reference to the application's own list, so adding or removing through it
    // changes the collection itself. Without an application both windows share this one static
    // list, which saves the callers a null check.
    static CStringArray none;
    return m_pApp != nullptr ? m_pApp->GetCollection(m_nWhich) : none;
}

CBCT_ThumbnailWnd* CDlgAppColA::GetOtherPaneGrid() const
{
    CDlgAppColA* other = GetPaneWindow(1 - m_nWhich);
    return other != nullptr && other != this ? other->GetThumbWnd() : nullptr;
}

void CDlgAppColA::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_CMB_COL_DATA, m_cmbData);
    DDX_Control(dx, IDC_BTN_COL_SHOW, m_btnAuthentication);
    DDX_Control(dx, IDC_BTN_COL_ADD, m_btnTitle);
    DDX_Control(dx, IDC_BTN_COL_SAVE, m_btnOK);
}

BOOL CDlgAppColA::OnInitDialog()
{
    using namespace cdlg_app_col;
    // The base call runs DoDataExchange, which ties m_cmbData and the buttons to their controls.
    // Before it they have no window, and the calls below would fail.
    CDialog::OnInitDialog();
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    if (HWND edit = ::GetWindow(m_cmbData.GetSafeHwnd(), GW_CHILD)) {
        ::EnableWindow(edit, TRUE);
        ::SendMessageA(edit, EM_SETREADONLY, TRUE, 0);
    }
    if (m_nViewMode)
        m_btnAuthentication.ShowWindow(SW_HIDE);
    m_btnOK.SetWindowText(Text(10247));
    m_btnAuthentication.SetWindowText(Text(10199));
    const UINT normal = m_nWhich == 0 ? IDI_COL_A : IDI_COL_B;
    const UINT hot = m_nWhich == 0 ? IDI_COL_A_HOT : IDI_COL_B_HOT;
    HINSTANCE module = AfxGetResourceHandle();
    // LR_SHARED icons belong to the system's cache, so nothing here destroys them.
    m_hIcon = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(normal), IMAGE_ICON, 24, 24, LR_SHARED));
    m_hHotIcon = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(hot), IMAGE_ICON, 24, 24, LR_SHARED));
    m_btnTitle.SetIcon(m_hIcon, CSize(24, 24));
    m_btnTitle.SetHotIcon(m_hHotIcon);
    m_btnTitle.SetNotMouseOver(1);

    m_pThumbWnd = new (std::nothrow) CBCT_ThumbnailWnd;
    if (m_pThumbWnd != nullptr && m_pThumbWnd->CreateGrid(this, IDC_COL_THUMB, FALSE)) {
        m_pThumbWnd->SetThumbnailMode(0);
        m_pThumbWnd->SetBCTThumbSize(0, 0);
        m_pThumbWnd->SetThumbFeather(m_nWhich == 0 ? 2 : 3);
        m_pThumbWnd->InitNormalThumb();
    } else {
        // A failed grid does not stop the dialog: the pointer is reset to null, and the other
        // methods test it and fall back on the collection list or skip the grid.
        delete m_pThumbWnd;
        m_pThumbWnd = nullptr;
    }
    (m_nViewMode ? g_stripWindows : g_paneWindows)[m_nWhich] = this;
    InitPosition();
    DisplayThumbData();
    return TRUE;
}

void CDlgAppColA::OnDestroy()
{
    using namespace cdlg_app_col;
    for (CDlgAppColA*& window : g_paneWindows)
        if (window == this)
            window = nullptr;
    for (CDlgAppColA*& window : g_stripWindows)
        if (window == this)
            window = nullptr;
    // The thumbnails are stopped while the grid still has its window. The tables are cleared
    // before that, so no lookup finds a window that is being taken down.
    if (m_pThumbWnd != nullptr) {
        m_pThumbWnd->StopThumbnails();
        m_pThumbWnd->DestroyWindow();
    }
    CDialog::OnDestroy();
}

void CDlgAppColA::GetAllFiles(CStringArray* paths) const
{
    if (paths == nullptr)
        return;
    // The output is emptied first, so the caller must not pass the collection's own list: without
    // a grid it would be copied from after being cleared.
    paths->RemoveAll();
    if (m_pThumbWnd == nullptr) {
        paths->Append(Collection());
        return;
    }
    // The walk holds the list lock, so no return may be put between here and UnlockList. Items
    // with flag 0x20 are left out, and a record's path wins over the item's own when it has one.
    m_pThumbWnd->LockList();
    for (int i = 0; i < m_pThumbWnd->GetFileCount(); ++i) {
        OvkNFileData* item = m_pThumbWnd->GetFileData(i);
        if (item == nullptr || (item->m_dwFlags & 0x20))
            continue;
        const CBCT_FileData* data = dynamic_cast<const CBCT_FileData*>(item->m_pAttached);
        paths->Add(data != nullptr && !data->GetPath().IsEmpty() ? data->GetPath() : item->m_strPath);
    }
    m_pThumbWnd->UnlockList();
}

// ---- adding and removing

void CDlgAppColA::AddThumbnails()
{
    using namespace cdlg_app_col;
    if (m_pApp == nullptr)
        return;
    const int status = m_pApp->GetBrowseStatus(0);
    CBCT_ThumbnailWnd* source = nullptr;
    CStringArray paths;
    // Value 1 takes the selection of the main grid, 2 or 4 that of the application view: status 4
    // gives 4 & 1 = 0, then 4 & 6 = 4. With none of these bits paths stays empty and the method
    // ends at the check of added.
    if (status & 1) {
        source = MainGrid(m_pApp);
        if (source != nullptr)
            source->GetSelectedFiles(&paths);
    } else if (status & 6) {
        source = AppViewGrid(m_pApp);
        if (source != nullptr)
            source->GetSelectedFiles(&paths);
    }
    CStringArray added;
    CStringArray& list = Collection();
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
        if (FindNoCase(list, paths[i]) >= 0 || FindNoCase(added, paths[i]) >= 0)
            continue;
        added.Add(paths[i]);
        list.Add(paths[i]);
    }
    if (added.IsEmpty())
        return;
    // What the source grid knows of the files is copied and the mark bit is set in the copies,
    // which are then handed to this window's grid for its new items.
    CPtrArray records;
    CopyRecords(source, added, &records);
    for (INT_PTR i = 0; i < records.GetSize(); ++i)
        static_cast<CBCT_FileData*>(records[i])->m_nCollection |= GetMarkBit();
    if (m_pThumbWnd != nullptr) {
        m_pThumbWnd->AddFiles(&added, 1);
        for (INT_PTR i = 0; i < records.GetSize(); ++i)
            m_pThumbWnd->SetBCTFileData(added[i], static_cast<CBCT_FileData*>(records[i]), 1);
    }
    if (m_nViewMode == 0) {
        if (CBCT_ThumbnailWnd* other = GetOtherPaneGrid())
            for (INT_PTR i = 0; i < added.GetSize(); ++i)
                other->AddCollection(added[i], GetMarkBit());
    }
    DeleteRecords(records);
}

void CDlgAppColA::AddThumbnails(CStringArray* paths)
{
    using namespace cdlg_app_col;
    if (paths == nullptr)
        return;
    CStringArray added;
    CStringArray& list = Collection();
    for (INT_PTR i = 0; i < paths->GetSize(); ++i) {
        const CString& path = paths->GetAt(i);
        if (path.IsEmpty() || FindNoCase(list, path) >= 0 || FindNoCase(added, path) >= 0)
            continue;
        added.Add(path);
        list.Add(path);
    }
    if (added.IsEmpty())
        return;
    CBCT_ThumbnailWnd* source = nullptr;
    if (m_pApp != nullptr)
        source = (m_pApp->GetBrowseStatus(1) & 1) ? MainGrid(m_pApp) : AppViewGrid(m_pApp);
    CPtrArray records;
    CopyRecords(source, added, &records);
    for (INT_PTR i = 0; i < records.GetSize(); ++i)
        static_cast<CBCT_FileData*>(records[i])->m_nCollection |= GetMarkBit();
    if (m_pThumbWnd != nullptr) {
        m_pThumbWnd->AddFiles(&added, 1);
        for (INT_PTR i = 0; i < records.GetSize(); ++i)
            m_pThumbWnd->SetBCTFileData(added[i], static_cast<CBCT_FileData*>(records[i]), 1);
    }
    if (CBCT_ThumbnailWnd* other = GetOtherPaneGrid())
        for (INT_PTR i = 0; i < added.GetSize(); ++i)
            other->AddCollection(added[i], GetMarkBit());
    // Both grids get the mark, not only the one the records came from, as either can show the same
    // file. DeleteThumbnails takes the bit away again with DeleteCollection.
    for (CBCT_ThumbnailWnd* grid : {MainGrid(m_pApp), AppViewGrid(m_pApp)})
        if (grid != nullptr)
            for (INT_PTR i = 0; i < added.GetSize(); ++i)
                grid->AddCollection(added[i], GetMarkBit());
    DeleteRecords(records);
}

void CDlgAppColA::DeleteThumbnails(CStringArray* paths)
{
    using namespace cdlg_app_col;
    if (paths == nullptr)
        return;
    CStringArray& list = Collection();
    CStringArray held;
    // Paths are matched against what the window holds, not against the list, and removed keeps the
    // held spelling. With a and b held, the request a, A removes a at index 0; A then finds
    // nothing, so removed has one entry.
    GetAllFiles(&held);
    CStringArray removed;
    for (INT_PTR i = 0; i < paths->GetSize(); ++i) {
        const int at = FindNoCase(held, paths->GetAt(i));
        if (at < 0)
            continue;
        removed.Add(held[at]);
        held.RemoveAt(at);  // each file matches once
    }
    if (CBCT_ThumbnailWnd* other = GetOtherPaneGrid())
        for (INT_PTR i = 0; i < removed.GetSize(); ++i)
            other->DeleteCollection(removed[i], GetMarkBit());
    if (removed.IsEmpty())
        return;
    for (INT_PTR i = 0; i < removed.GetSize(); ++i) {
        // A file the grid holds need not be in the list; such a one is skipped here and still
        // handed to the grid's DeleteFiles below.
        const int at = FindNoCase(list, removed[i]);
        if (at >= 0)
            list.RemoveAt(at);
    }
    if (m_pThumbWnd != nullptr)
        m_pThumbWnd->DeleteFiles(&removed, 0);
    for (CBCT_ThumbnailWnd* grid : {AppViewGrid(m_pApp), MainGrid(m_pApp)})
        if (grid != nullptr)
            for (INT_PTR i = 0; i < removed.GetSize(); ++i)
                grid->DeleteCollection(removed[i], GetMarkBit());
}

// ---- summary and buttons

void CDlgAppColA::CalcThumbData(int kind)
{
    using namespace cdlg_app_col;
    CStringArray files;
    GetAllFiles(&files);
    const int count = static_cast<int>(files.GetSize());
    // Saving needs at least one file. The handle test lets the method run before the controls
    // exist.
    if (m_btnOK.GetSafeHwnd() != nullptr)
        m_btnOK.EnableWindow(count > 0);
    m_fnChangeReturnBtn();
    if (kind == static_cast<int>(kKindCount)) {
        m_strThumbData.Format("%s %d %s", static_cast<const char*>(Label(10223)), count,
                              static_cast<const char*>(Text(10196)));
    } else {
        // Sizes come from the files' attributes and add up in 64 bits; a file
        // whose size cannot be read counts 0.
        __int64 total = 0;
        for (INT_PTR i = 0; i < files.GetSize(); ++i) {
            const __int64 size = FileSize(files[i]);
            if (size > 0)
                total += size;
        }
        // 1048576 bytes make one unit: 3670016 bytes read as 3.5. A kind other than kKindCount
        // ends up here.
        m_strThumbData.Format("%s %.1f %s", static_cast<const char*>(Label(10194)),
                              static_cast<double>(total) / 1048576.0, static_cast<const char*>(Text(10197)));
    }
    if (m_cmbData.GetSafeHwnd() != nullptr)
        m_cmbData.SetWindowText(m_strThumbData);
}

void CDlgAppColA::m_fnChangeReturnBtn()
{
    if (m_btnAuthentication.GetSafeHwnd() == nullptr)
        return;
    // The button is also the way back, so it stays enabled while the collection is shown even if
    // its last file has gone: shown TRUE with filled FALSE still enables it.
    const BOOL shown = m_pApp != nullptr && (m_pApp->GetBrowseStatus(0) & GetShowStatusBit()) != 0;
    BOOL filled = FALSE;
    if (m_pThumbWnd != nullptr)
        filled = m_pThumbWnd->GetFileCount() > 0;
    else
        filled = Collection().GetSize() > 0;
    m_btnAuthentication.EnableWindow(shown || filled);
}

void CDlgAppColA::SetZoomDisplay(int zoomed)
{
    using namespace cdlg_app_col;
    if (m_btnAuthentication.GetSafeHwnd() != nullptr)
        m_btnAuthentication.SetWindowText(Text(zoomed ? 10384 : 10199));
}

void CDlgAppColA::OnBtnTitle()
{
    AddThumbnails();
}

void CDlgAppColA::OnBtnAuthentication()
{
    if (m_pApp != nullptr) {
        const int status = m_pApp->GetBrowseStatus(0);
        // Pressed in a status without the show bit, this keeps that status in m_nBeforeStatus and
        // switches to the show bit; pressed again, it finds the bit set and goes back to the kept
        // status.
        if (status & GetShowStatusBit()) {
            m_pApp->SetBrowseStatus(m_nBeforeStatus);
        } else {
            m_nBeforeStatus = status;
            m_pApp->SetBrowseStatus(GetShowStatusBit());
        }
    }
    DisplayThumbData();
}

void CDlgAppColA::OnDropdownCmbData()
{
    // The list is just opening when this notice comes, so the menu is posted for later; the posted
    // handler can then close the list first.
    PostMessage(cdlg_app_col::WM_BCT_POPUP_THUMBDATA, 0, 0);
}

LRESULT CDlgAppColA::OnPopupThumbData(WPARAM, LPARAM)
{
    using namespace cdlg_app_col;
    m_cmbData.SendMessage(CB_SHOWDROPDOWN, FALSE, 0);
    // The last menu is destroyed on the next opening, or in the destructor, and not straight after
    // TrackPopupMenu, whose command arrives later as a message of its own.
    if (m_hThumbDataMenu != nullptr) {
        DestroyMenu(m_hThumbDataMenu);
        m_hThumbDataMenu = nullptr;
    }
    m_hThumbDataMenu = CreatePopupMenu();
    if (m_hThumbDataMenu == nullptr)
        return 0;
    AppendMenuA(m_hThumbDataMenu, MF_STRING | (m_nThumbDataKind == static_cast<int>(kKindCount) ? MF_CHECKED : 0),
                kKindCount, Label(10223));
    AppendMenuA(m_hThumbDataMenu, MF_STRING | (m_nThumbDataKind == static_cast<int>(kKindSize) ? MF_CHECKED : 0),
                kKindSize, Label(10194));
    CRect field;
    m_cmbData.GetWindowRect(&field);
    TrackPopupMenu(m_hThumbDataMenu, TPM_LEFTALIGN | TPM_TOPALIGN, field.right, field.top, 0, m_hWnd, nullptr);
    return 0;
}

BOOL CDlgAppColA::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    using namespace cdlg_app_col;
    // MFC also routes queries and state updates through here. CN_COMMAND with a null handlerInfo
    // means a command to carry out; everything else goes to the base class.
    if (code == CN_COMMAND && extra == nullptr && handlerInfo == nullptr && (id == kKindCount || id == kKindSize)) {
        m_nThumbDataKind = static_cast<int>(id);
        DisplayThumbData();
        return TRUE;
    }
    return CDialog::OnCmdMsg(id, code, extra, handlerInfo);
}

// ---- copy or move into a folder

void CDlgAppColA::OnBtnOk()
{
    using namespace cdlg_app_col;
    if (m_pApp == nullptr)
        return;
    CString& remembered = m_nWhich == 0 ? m_pApp->m_strSavePath_CollectionA : m_pApp->m_strSavePath_CollectionB;
    CDlgAppColSelect chooser(this);
    chooser.SetDlgMode(3);
    chooser.SetSelectedFolder(remembered);
    if (CBCT_Calc::DoModal(&chooser) != IDOK)
        return;
    CString folder = chooser.GetSelectedFolder();
    // Stored before the backslash is added, so the chooser gets the folder back next time as it
    // gave it; the joined target paths below need the backslash.
    remembered = folder;
    const BOOL move = chooser.GetRdState() == 1;
    if (!CBCT_Calc::CheckBackSlash(folder))
        folder += '\\';

    CStringArray files;
    GetAllFiles(&files);
    if (files.IsEmpty())
        return;
    CPtrArray records;
    // The records are copies because the loop points them at the new files, while the grid's own
    // records must keep the source paths until DeleteThumbnails.
    CopyRecords(m_pThumbWnd, files, &records);

    CPtrArray pairs;
    CBCT_Calc::CopyFiles(&files, folder, 1, 1, 0, &pairs);

    const CStringArray& other = m_pApp->GetCollection(1 - m_nWhich);
    CStringArray done;
    CPtrArray copied;  // records of the copies made (not owned: in records)
    for (INT_PTR i = 0; i < pairs.GetSize(); ++i) {
        CBCT_CopyFilePair* pair = static_cast<CBCT_CopyFilePair*>(pairs[i]);
        const CString source = pair->m_strSource;
        const CString target = folder + pair->m_strDestName;
        const int index = FindNoCase(files, source);
        CBCT_FileData* record = index >= 0 ? static_cast<CBCT_FileData*>(records[index]) : nullptr;
        delete pair;
        // A copy counts only when it is there whole: same size as its source.
        const __int64 sourceSize = FileSize(source), targetSize = FileSize(target);
        // The test for a negative target size comes first because two unreadable files both give
        // -1 and would compare equal. A file skipped here keeps its source and its place in the
        // collection.
        if (targetSize < 0 || targetSize != sourceSize)
            continue;
        if (record != nullptr) {
            record->m_strFileName = CBCT_Calc::GetFileNameExt(target);
            record->SetPath(target);
            // Only real classes travel: a record whose class was never read
            // (-1) would leave a line without meaning in the class file.
            const int classNo = record->m_nColorClass;
            if (classNo == 2 || classNo == 4 || classNo == 8)
                copied.Add(record);
        }
        if (!move) {
            // Copied files leave the collection as moved ones do: everything in done goes to
            // DeleteThumbnails.
            done.Add(source);
            continue;
        }
        const DWORD attributes = GetFileAttributesA(target);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            CBCT_Calc::BCT_MessageBox(this, Text(40069), MB_ICONEXCLAMATION);
        if (FindNoCase(other, source) >= 0) {
            done.Add(source);  // copied; the source stays for the other collection
        } else if (DeleteFileA(source)) {
            done.Add(source);
        }
        // A source that could not be deleted (read-only, in use) stays in
        // place and in the collection.
    }
    pairs.RemoveAll();
    DeleteThumbnails(&done);
    // copied points into records, so this has to run before DeleteRecords.
    if (!copied.IsEmpty())
        m_pApp->SaveRandClassData(&copied);
    // Posted, so the refresh runs after this handler has finished its own changes.
    if (CWnd* frame = m_pApp->GetBrowseWnd())
        if (::IsWindow(frame->GetSafeHwnd()))
            frame->PostMessage(WM_COMMAND, ID_VIEW_REFRESH, 0);
    DeleteRecords(records);
}

// ---- grid notifications

LRESULT CDlgAppColA::OnRDNotify(WPARAM code, LPARAM data)
{
    using namespace cdlg_app_col;
    switch (code) {
    case kOvkNNotifySelection:
        ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
        return 0;
    case kOvkNNotifyListChanged:
        CDlgAppColAdd::SetCountOfAll(m_nWhich, m_pThumbWnd != nullptr ? m_pThumbWnd->GetFileCount()
                                                                      : static_cast<int>(Collection().GetSize()));
        DisplayThumbData();
        return 0;
    case kOvkNNotifyRotate: {
        if (m_pThumbWnd == nullptr)
            return 0;
        CStringArray selected;
        m_pThumbWnd->GetSelectedFiles(&selected);
        if (selected.IsEmpty())
            return 0;
        // data 1 means 270 degrees and any other value 90; the option swaps them, so data 1 with
        // m_nRotateDirection set turns by 90.
        int angle = data == 1 ? 270 : 90;
        if (m_pApp != nullptr && m_pApp->GetOptionData().m_nRotateDirection)
            angle = angle == 270 ? 90 : 270;
        HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
        CArray<int, int> results;
        CBCT_Calc::RotateFile(&selected, angle, &results, this);
        // swaps goes along with selected entry by entry, so it is passed on only when RotateFile
        // gave as many results as there are files; otherwise the grids get null.
        const int* swaps = results.GetSize() == selected.GetSize() ? results.GetData() : nullptr;
        m_pThumbWnd->UpdateThumbnails(&selected, swaps);
        for (CBCT_ThumbnailWnd* grid : {MainGrid(m_pApp), GetOtherPaneGrid()})
            if (grid != nullptr)
                grid->UpdateThumbnails(&selected, swaps);
        ::SetCursor(old);
        return 0;
    }
    case kOvkNNotifyOpenRequest: {
        if (m_nViewMode != 0 || m_pThumbWnd == nullptr)
            return 0;
        CDlgAppColA* strip = GetStripWindow(m_nWhich);
        if (strip == nullptr || strip->GetThumbWnd() == nullptr)
            return 0;
        // Kept before SetBrowseStatus below changes it, so the strip's button can return to the
        // status the user came from.
        if (m_pApp != nullptr)
            strip->SetBeforeStatus(m_pApp->GetBrowseStatus(0));
        CBCT_ThumbnailWnd* target = strip->GetThumbWnd();
        target->DeleteFiles(nullptr, 0);
        CStringArray files;
        GetAllFiles(&files);
        target->AddFiles(&files, 0);
        CPtrArray records;
        CopyRecords(m_pThumbWnd, files, &records);
        for (INT_PTR i = 0; i < records.GetSize(); ++i)
            target->SetBCTFileData(files[i], static_cast<CBCT_FileData*>(records[i]), 0);
        DeleteRecords(records);
        if (m_pApp != nullptr)
            m_pApp->SetBrowseStatus(GetStripStatus());
        // The same files in the same order: the selection goes over by index.
        const int count = target->GetFileCount() < m_pThumbWnd->GetFileCount() ? target->GetFileCount()
                                                                               : m_pThumbWnd->GetFileCount();
        // count is the smaller of the two, so no index runs past either grid: with 5 items here
        // and 4 there, 0 to 3 are carried over.
        for (int i = 0; i < count; ++i)
            target->SetSelected(i, m_pThumbWnd->IsSelected(i));
        target->SetFocusItem(m_pThumbWnd->GetFocusItem());
        target->Invalidate(FALSE);
        return 0;
    }
    default:
        return 0;
    }
}

// ---- layout and drawing

void CDlgAppColA::InitPosition()
{
    // WM_SIZE can arrive before OnInitDialog has made the grid; the layout then waits for the call
    // from OnInitDialog.
    if (m_pThumbWnd == nullptr || m_pThumbWnd->GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    CRect add, save, data, show;
    m_btnTitle.GetWindowRect(&add);
    ScreenToClient(&add);
    m_btnOK.GetWindowRect(&save);
    ScreenToClient(&save);
    m_cmbData.GetWindowRect(&data);
    ScreenToClient(&data);
    m_btnAuthentication.GetWindowRect(&show);
    ScreenToClient(&show);

    m_btnTitle.MoveWindow(3, add.top, add.Width(), add.Height());
    // The save button gets its text's width plus 8, so a longer caption widens it and narrows the
    // summary field.
    int saveWidth = 8;
    {
        CString text;
        m_btnOK.GetWindowText(text);
        HDC dc = ::GetDC(m_hWnd);
        if (dc != nullptr) {
            HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
            SIZE extent = {0, 0};
            ::GetTextExtentPoint32A(dc, text, text.GetLength(), &extent);
            ::SelectObject(dc, old);
            ::ReleaseDC(m_hWnd, dc);
            saveWidth += extent.cx;
        }
    }
    const int dataLeft = add.Width() + 6;
    int dataWidth;
    // With an add button 32 wide and saveWidth 68 the limit is 68 + 32 + 14 = 114. A client 300
    // wide puts the save button at 300 - 5 - 68 = 227 and leaves the field 227 - 3 - 38 = 186; a
    // client 100 wide hides the button and leaves 100 - 3 - 38 = 59.
    if (client.Width() < saveWidth + add.Width() + 6 + 8) {
        m_btnOK.ShowWindow(SW_HIDE);
        dataWidth = client.Width() - 3 - dataLeft;
    } else {
        const int saveLeft = client.right - 5 - saveWidth;
        m_btnOK.MoveWindow(saveLeft, save.top, saveWidth, save.Height());
        m_btnOK.ShowWindow(SW_SHOW);
        dataWidth = saveLeft - 3 - dataLeft;
    }
    // A field narrower than its drop arrow plus 4 pixels would have no room for text, so it is
    // hidden.
    if (dataWidth < ::GetSystemMetrics(SM_CXVSCROLL) + 4) {
        m_cmbData.ShowWindow(SW_HIDE);
    } else {
        m_cmbData.SetWindowPos(nullptr, dataLeft, data.top, dataWidth, data.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        m_cmbData.ShowWindow(SW_SHOW);
    }
    const int showTop = client.bottom - 4 - show.Height();
    m_btnAuthentication.MoveWindow(client.right - 5 - show.Width(), showTop, show.Width(), show.Height());
    const int gridTop = save.Height() + 10;
    // The show button is hidden in a strip window, so its grid runs down to 4 pixels above the
    // bottom. With buttons 24 high and a client 200 high, the pane's grid goes from 34 to 168, the
    // strip's from 34 to 196. A client too low gives height 0 instead of a negative one.
    const int gridBottom = m_nViewMode ? client.bottom - 4 : showTop - 4;
    m_pThumbWnd->MoveWindow(5, gridTop, client.Width() - 10, gridBottom > gridTop ? gridBottom - gridTop : 0);
    Invalidate();
}

void CDlgAppColA::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    InitPosition();
}

void CDlgAppColA::DrawFrame(CDC* dc, BOOL active)
{
    if (m_pThumbWnd == nullptr || m_pThumbWnd->GetSafeHwnd() == nullptr)
        return;
    CRect grid;
    m_pThumbWnd->GetWindowRect(&grid);
    ScreenToClient(&grid);
    // Three pixels outward puts the bars on the dialog's own surface around the grid, where the
    // child window does not cover them.
    grid.InflateRect(3, 3);
    HBRUSH brush = ::CreateSolidBrush(active ? RGB(0, 0, 255) : RGB(0, 0, 0));
    if (brush == nullptr)
        return;
    const RECT sides[4] = {{grid.left, grid.top, grid.right, grid.top + 3},
                           {grid.left, grid.bottom - 3, grid.right, grid.bottom},
                           {grid.left, grid.top, grid.left + 3, grid.bottom},
                           {grid.right - 3, grid.top, grid.right, grid.bottom}};
    for (const RECT& side : sides)
        ::FillRect(dc->GetSafeHdc(), &side, brush);
    ::DeleteObject(brush);
}

void CDlgAppColA::OnPaint()
{
    CPaintDC dc(this);
    DrawFrame(&dc, m_pApp != nullptr && m_pApp->GetBCTCurrentView() == GetPaneNumber());
}

void CDlgAppColA::DrawCurrentView(int active)
{
    if (m_hWnd == nullptr)
        return;
    // Painted at once, without waiting for WM_PAINT. OnPaint later takes the state from
    // GetBCTCurrentView, so active has to agree with it or the next repaint changes the colour
    // back.
    CClientDC dc(this);
    DrawFrame(&dc, active);
}

BOOL CDlgAppColA::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    // Saving the device context lets RestoreDC drop the excluded area again; otherwise the clip
    // would still hold for later drawing with the same context. Leaving the grid out keeps it from
    // flickering.
    const int saved = ::SaveDC(dc->GetSafeHdc());
    if (m_pThumbWnd != nullptr && m_pThumbWnd->GetSafeHwnd() != nullptr) {
        CRect grid;
        m_pThumbWnd->GetWindowRect(&grid);
        ScreenToClient(&grid);
        ::ExcludeClipRect(dc->GetSafeHdc(), grid.left, grid.top, grid.right, grid.bottom);
    }
    ::FillRect(dc->GetSafeHdc(), &client, ::GetSysColorBrush(COLOR_BTNFACE));
    ::RestoreDC(dc->GetSafeHdc(), saved);
    return TRUE;
}

BOOL CDlgAppColA::ShowWindow(int show)
{
    if (m_pThumbWnd != nullptr && m_pThumbWnd->GetSafeHwnd() != nullptr)
        m_pThumbWnd->ShowWindow(show);
    return CDialog::ShowWindow(show);
}
