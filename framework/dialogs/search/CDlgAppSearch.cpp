// The search dialog: criteria, the folder walk and the filters. Stages of
// one search: class entries of the selected class folders (name test) and
// the folder walk give paths with class numbers in step; the date and the
// comment filters then drop results, each with its class number.
#include "CDlgAppSearch.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_ApplicationView.h"
#include "CBCT_Calc.h"
#include "CBCT_ClassFile.h"
#include "CBCT_DialogSetup.h"
#include "CBCT_FileData.h"
#include "CBCT_FileTree.h"
#include "CBCT_SearchDates.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBrowseFrame.h"
#include "CDlgAppColSelect.h"
#include "CDlgBCTMessage.h"
#include "DialogsRes.h"

#include <commctrl.h>
#include <string.h>

namespace {
namespace cdlg_app_search {

const int kHelpTopic = 2380;
const int kUnclassified = 128;
// The wait dialog's queue is looked at once in this many milliseconds of a
// search, not at every step: under Wine each look at an empty queue is a
// call to the wine server (and a read of the display's events), which at
// every folder entry and every result made a 2,000-picture search with the
// dialog up half as long again as the same search without it (0.63 s
// against 0.43 s, load 9).
const ULONGLONG kPumpMs = 10;

CDlgAppSearch::StepHook g_stepHook = nullptr;

CString Text(UINT number)
{
    return CBCT_ApplicationApp::LoadStringData(number);
}

CString Extension(const CString& name)
{
    const int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString WithBackslash(CString folder)
{
    if (!CBCT_Calc::CheckBackSlash(folder))
        folder += '\\';
    return folder;
}

// A date and time as one number that orders like the time, in seconds.
__int64 SecondsKey(const SYSTEMTIME& t)
{
    return ((((static_cast<__int64>(t.wYear) * 12 + t.wMonth) * 31 + t.wDay) * 24 + t.wHour) * 60 + t.wMinute) * 60 +
           t.wSecond;
}

// Whether the picture at path, of which head was read (ReadHead below), was
// shot inside [from, to] (SecondsKey): its shooting date alone is read. Runs
// on the date workers too: it touches nothing but its own record.
bool ShotInRange(const char* path, const std::vector<uint8_t>& head, __int64 from, __int64 to)
{
    SYSTEMTIME shot = {};
    if (!CBCT_FileData::ReadShootTime(path, head, &shot))
        return false;
    const __int64 key = SecondsKey(shot);
    return key >= from && key <= to;
}

// The stage clock of a search that times its stages: each Lap adds the time
// since the last lap (or the start) to one stage. Without stage times it
// reads no clock.
class StageClock {
public:
    typedef double CDlgAppSearch::StageTimes::*Stage;
    explicit StageClock(CDlgAppSearch::StageTimes* times) : m_times(times) { Restart(); }
    void Restart()
    {
        if (m_times != nullptr)
            m_last = Ticks();
    }
    void Lap(Stage stage)
    {
        if (m_times == nullptr)
            return;
        const LONGLONG now = Ticks();
        m_times->*stage += static_cast<double>(now - m_last) / Frequency();
        m_last = now;
    }

private:
    static LONGLONG Ticks()
    {
        LARGE_INTEGER t;
        ::QueryPerformanceCounter(&t);
        return t.QuadPart;
    }
    static double Frequency()
    {
        static const double frequency = [] {
            LARGE_INTEGER f;
            ::QueryPerformanceFrequency(&f);
            return static_cast<double>(f.QuadPart);
        }();
        return frequency;
    }
    CDlgAppSearch::StageTimes* m_times;  // not owned
    LONGLONG m_last = 0;
};

// Whether a name is a JPEG's (.jpg, .jpeg, letter case ignored): only a
// JPEG's date is read from its head in memory. Any other picture (a TIFF, a
// raw file) is read by the metadata library itself, whose open would follow
// ours: the head is not read for it.
bool JpegName(const char* path)
{
    const char* dot = strrchr(path, '.');
    return dot != nullptr && (_stricmp(dot, ".jpg") == 0 || _stricmp(dot, ".jpeg") == 0);
}

// The head of a picture as CBCT_FileData::ReadHead reads it (one open, one
// read, two for a long JPEG head; empty when it cannot be opened, and for a
// picture that is no JPEG by its name), with the open and the read timed
// apart (clock may be null). Under Wine these are three server calls a
// picture, the least a read of a file takes: the open, the handle's first
// use (the reply brings the file itself) and the close; the read's bytes
// cost next to nothing beside them.
void ReadHead(const char* path, std::vector<uint8_t>* head, StageClock* clock)
{
    head->clear();
    if (!JpegName(path))
        return;
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (clock != nullptr)
        clock->Lap(&CDlgAppSearch::StageTimes::open);
    if (file != INVALID_HANDLE_VALUE) {
        CBCT_FileData::ReadHead(file, head);
        ::CloseHandle(file);
    }
    if (clock != nullptr)
        clock->Lap(&CDlgAppSearch::StageTimes::read);
}

// Date workers that read each file's head themselves (one buffer a worker)
// and test its date against [from, to].
CBCT_SearchDates* NewDateWorkers(__int64 from, __int64 to, int threads)
{
    return new CBCT_SearchDates(
        [from, to](const std::string& path, const std::vector<uint8_t>&) {
            thread_local std::vector<uint8_t> head;
            ReadHead(path.c_str(), &head, nullptr);
            return ShotInRange(path.c_str(), head, from, to);
        },
        threads);
}

// Removes the results marked dropped, each path with the class number of its
// place where there is one, in one pass; the others keep their order.
void DropResults(const std::vector<char>& dropped, CStringArray* paths, CArray<int, int>* classes)
{
    const INT_PTR count = static_cast<INT_PTR>(dropped.size());
    INT_PTR kept = 0;
    for (INT_PTR i = 0; i < paths->GetSize(); ++i) {
        if (i < count && dropped[static_cast<size_t>(i)])
            continue;
        if (kept != i)
            (*paths)[kept] = paths->GetAt(i);
        ++kept;
    }
    paths->SetSize(kept);
    kept = 0;
    for (INT_PTR i = 0; i < classes->GetSize(); ++i) {
        if (i < count && dropped[static_cast<size_t>(i)])
            continue;
        if (kept != i)
            (*classes)[kept] = classes->GetAt(i);
        ++kept;
    }
    classes->SetSize(kept);
}

int FindNoCase(const CStringArray& list, const CString& path)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        if (list[i].CompareNoCase(path) == 0)
            return static_cast<int>(i);
    return -1;
}

}  // namespace cdlg_app_search
}  // namespace

BEGIN_MESSAGE_MAP(CDlgAppSearch, CDialog)
ON_BN_CLICKED(IDC_CHK_SEARCH_NAME, OnChkName)
ON_BN_CLICKED(IDC_CHK_SEARCH_DATE, OnChkDate)
ON_BN_CLICKED(IDC_CHK_SEARCH_COMMENT, OnChkComment)
ON_BN_CLICKED(IDC_CHK_SEARCH_CLASS, OnChkClass)
ON_BN_CLICKED(IDC_BTN_SEARCH_REFERENCE, OnBtnReference)
ON_BN_CLICKED(IDC_BTN_HELP, OnBtnHelp)
ON_WM_HELPINFO()
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_DTP_SEARCH_FROM, OnDateTimeChangeFrom)
END_MESSAGE_MAP()

CDlgAppSearch::CDlgAppSearch(CWnd* parent) : CDialog(IDD_APP_SEARCH, parent), m_pApp(CBCT_ApplicationApp::GetApp()) { }

CDlgAppSearch::~CDlgAppSearch() = default;

void CDlgAppSearch::SetStepHookForTest(StepHook hook)
{
    using namespace cdlg_app_search;
    g_stepHook = hook;
}

void CDlgAppSearch::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_BTN_HELP, m_btnHelp);
    DDX_Control(dx, IDC_ST_SEARCH_DATE_ICON, m_stDateIcon);
    DDX_Control(dx, IDC_DTP_SEARCH_TO, m_dtpTo);
    DDX_Control(dx, IDC_DTP_SEARCH_FROM, m_dtpFrom);
    DDX_Control(dx, IDC_CHK_SEARCH_NONE, m_chkNone);
    DDX_Control(dx, IDC_CHK_SEARCH_CLASS2, m_chkClass2);
    DDX_Control(dx, IDC_CHK_SEARCH_CLASS1, m_chkClass1);
    DDX_Control(dx, IDC_CHK_SEARCH_CLASS3, m_chkClass3);
    DDX_Control(dx, IDC_GRP_SEARCH_CRITERIA, m_grpCriteria);
    DDX_Control(dx, IDOK, m_btnStart);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_GRP_SEARCH_FOLDER, m_grpFolder);
    DDX_Control(dx, IDC_ED_SEARCH_FOLDER, m_edFolder);
    DDX_Control(dx, IDC_ED_SEARCH_NAME, m_edName);
    DDX_Control(dx, IDC_ED_SEARCH_COMMENT, m_edComment);
    DDX_Control(dx, IDC_CHK_SEARCH_NAME, m_chkByName);
    DDX_Control(dx, IDC_CHK_SEARCH_DATE, m_chkByDate);
    DDX_Control(dx, IDC_CHK_SEARCH_COMMENT, m_chkByComment);
    DDX_Control(dx, IDC_CHK_SEARCH_CLASS, m_chkByClass);
    DDX_Control(dx, IDC_BTN_SEARCH_REFERENCE, m_btnReference);
}

INT_PTR CDlgAppSearch::DoModal()
{
    return CBCT_DialogSetup::DoModal(this, m_pApp);
}

BOOL CDlgAppSearch::OnInitDialog()
{
    using namespace cdlg_app_search;
    CDialog::OnInitDialog();
    SetWindowText(Text(10068));
    m_btnHelp.SetWindowText(Text(10137));
    m_grpCriteria.SetWindowText(Text(10072));
    m_btnStart.SetWindowText(Text(10073));
    m_btnCancel.SetWindowText(Text(10014));
    m_grpFolder.SetWindowText(Text(10242));
    m_chkByName.SetWindowText(Text(18040));
    m_chkByDate.SetWindowText(Text(10031));
    m_chkByComment.SetWindowText(Text(10541));
    m_chkByClass.SetWindowText(Text(10069));
    m_btnReference.SetWindowText(Text(10523));
    m_hDateIcon = static_cast<HICON>(
        LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_SEARCH_DATE), IMAGE_ICON, 16, 16, LR_SHARED));
    if (m_hDateIcon != nullptr)
        m_stDateIcon.SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(m_hDateIcon), 0);

    ArrangeControls();
    for (CWnd* control : {static_cast<CWnd*>(&m_edName), &m_dtpFrom, &m_dtpTo, static_cast<CWnd*>(&m_edComment),
                          static_cast<CWnd*>(&m_chkClass1), static_cast<CWnd*>(&m_chkClass2),
                          static_cast<CWnd*>(&m_chkClass3), static_cast<CWnd*>(&m_chkNone)})
        control->EnableWindow(FALSE);

    if (m_pApp != nullptr) {
        CBCT_OptionData& options = m_pApp->GetOptionData();
        CBCT_ClassButton* buttons[3] = {&m_chkClass1, &m_chkClass2, &m_chkClass3};
        for (int i = 0; i < 3; ++i) {
            if (options.m_nClassType == 0) {
                COLORREF colour = 0;
                if (options.GetClassColor(i, &colour))
                    buttons[i]->ChangeColorButton(colour);
            } else if (options.m_nClassType == 1) {
                buttons[i]->ChangeBMPButton(options.GetClassIconFile(i));
            } else if (options.m_nClassType == 2) {
                buttons[i]->ChangeTextButton(options.m_strClassText[i]);
            }
        }
        m_edFolder.SetWindowText(m_pApp->m_strLastDir);
    }
    EnableStart();
    // The grid in use writes its class file now, so that the search sees the
    // classes as they are shown.
    if (m_pApp != nullptr && (m_pApp->GetBrowseStatus(0) & 1)) {
        CBrowseFrame* frame = DYNAMIC_DOWNCAST(CBrowseFrame, m_pApp->GetBrowseWnd());
        if (frame != nullptr && ::IsWindow(frame->GetSafeHwnd()) && frame->GetDisplayGrid() != nullptr)
            frame->GetDisplayGrid()->CreateClassDataFile("");
    }
    SYSTEMTIME range[2] = {};
    range[0].wYear = 1970, range[0].wMonth = 1, range[0].wDay = 1;
    range[1].wYear = 2999, range[1].wMonth = 12, range[1].wDay = 31;
    range[1].wHour = 23, range[1].wMinute = 59, range[1].wSecond = 59;
    m_dtpFrom.SendMessage(DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
    SetToRange();
    return TRUE;
}

void CDlgAppSearch::ArrangeControls()
{
    RECT square = {0, 0, 13, 13};
    ::MapDialogRect(m_hWnd, &square);
    HDC dc = ::GetDC(m_hWnd);
    if (dc == nullptr)
        return;
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
    for (CWnd* box : {&m_chkByName, &m_chkByDate, &m_chkByComment, &m_chkByClass}) {
        CString text;
        box->GetWindowText(text);
        SIZE extent = {0, 0};
        ::GetTextExtentPoint32A(dc, text, text.GetLength(), &extent);
        CRect r;
        box->GetWindowRect(&r);
        ScreenToClient(&r);
        const int height = square.bottom > extent.cy ? square.bottom : extent.cy;
        box->MoveWindow(r.left, r.top, square.right + extent.cx, height);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    CRect box;
    m_chkByClass.GetWindowRect(&box);
    ScreenToClient(&box);
    const int hb = box.Height();
    CWnd* buttons[4] = {&m_chkClass1, &m_chkClass2, &m_chkClass3, &m_chkNone};
    for (int i = 0; i < 4; ++i)
        buttons[i]->MoveWindow(box.left + hb + 29 * i, box.bottom + hb / 3, 21, 21);
}

BOOL CDlgAppSearch::IsSearchEnabled()
{
    return m_chkByName.GetCheck() == BST_CHECKED || m_chkByDate.GetCheck() == BST_CHECKED ||
           m_chkByComment.GetCheck() == BST_CHECKED || m_chkByClass.GetCheck() == BST_CHECKED;
}

void CDlgAppSearch::EnableStart()
{
    m_btnStart.EnableWindow(IsSearchEnabled());
}

void CDlgAppSearch::OnChkName()
{
    m_edName.EnableWindow(m_chkByName.GetCheck() == BST_CHECKED);
    EnableStart();
}

void CDlgAppSearch::OnChkDate()
{
    const BOOL on = m_chkByDate.GetCheck() == BST_CHECKED;
    m_dtpFrom.EnableWindow(on);
    m_dtpTo.EnableWindow(on);
    EnableStart();
}

void CDlgAppSearch::OnChkComment()
{
    m_edComment.EnableWindow(m_chkByComment.GetCheck() == BST_CHECKED);
    EnableStart();
}

void CDlgAppSearch::OnChkClass()
{
    const BOOL on = m_chkByClass.GetCheck() == BST_CHECKED;
    for (CWnd* button : {&m_chkClass1, &m_chkClass2, &m_chkClass3, &m_chkNone})
        button->EnableWindow(on);
    EnableStart();
}

SYSTEMTIME CDlgAppSearch::GetPickerDate(int id)
{
    SYSTEMTIME t = {};
    ::SendDlgItemMessageA(m_hWnd, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&t));
    return t;
}

void CDlgAppSearch::SetToRange()
{
    SYSTEMTIME range[2] = {};
    range[0] = GetPickerDate(IDC_DTP_SEARCH_FROM);
    range[1].wYear = 2999, range[1].wMonth = 12, range[1].wDay = 31;
    range[1].wHour = 23, range[1].wMinute = 59, range[1].wSecond = 59;
    m_dtpTo.SendMessage(DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
}

void CDlgAppSearch::OnDateTimeChangeFrom(NMHDR*, LRESULT* result)
{
    SetToRange();
    *result = 0;
}

void CDlgAppSearch::OnBtnReference()
{
    CString folder;
    m_edFolder.GetWindowText(folder);
    CDlgAppColSelect chooser(this);
    chooser.SetDlgMode(4);
    chooser.SetSelectedFolder(CBCT_Calc::IsDirectory(folder) ? folder : CString());
    if (CBCT_Calc::DoModal(&chooser) == IDOK)
        m_edFolder.SetWindowText(chooser.GetSelectedFolder());
}

void CDlgAppSearch::OnBtnHelp()
{
    using namespace cdlg_app_search;
    if (m_pApp != nullptr)
        m_pApp->m_fnHelp(this, kHelpTopic);
}

BOOL CDlgAppSearch::OnHelpInfo(HELPINFO*)
{
    OnBtnHelp();
    return TRUE;
}

// ---- tests of names and folders

BOOL CDlgAppSearch::IsMatchName(const CString& pattern, const CString& name)
{
    if (pattern == "*.*")
        return TRUE;
    if (!pattern.IsEmpty() && pattern[0] == '*')
        return cdlg_app_search::Extension(name).CompareNoCase(cdlg_app_search::Extension(pattern)) == 0;
    CString lowerName = name, lowerPattern = pattern;
    lowerName.MakeLower();
    lowerPattern.MakeLower();
    return lowerName.Find(lowerPattern) >= 0;
}

BOOL CDlgAppSearch::IsMatchName(const CString& name) const
{
    return !m_bByName || IsMatchName(m_strPattern, name);
}

BOOL CDlgAppSearch::IsUnderFolder(const CString& classFolder, const CString& start)
{
    using namespace cdlg_app_search;
    // Both end in a backslash, so "C:\Photo\" selects "C:\Photo\..." but not
    // "C:\Photos\".
    const CString folder = WithBackslash(classFolder), prefix = WithBackslash(start);
    return folder.GetLength() >= prefix.GetLength() && folder.Left(prefix.GetLength()).CompareNoCase(prefix) == 0;
}

void CDlgAppSearch::ReadClassEntries(const CString& start, std::vector<ClassEntry>* entries)
{
    if (m_pApp == nullptr)
        return;
    CStringArray folders;
    m_pApp->CopyClassFolderArray(&folders);
    for (INT_PTR i = 0; i < folders.GetSize(); ++i) {
        if (PumpMessages())
            return;
        if (!IsUnderFolder(folders[i], start))
            continue;
        const CString folder = CBCT_ClassFile::TrimFolder(folders[i]);
        if (!CBCT_Calc::IsDirectory(folder))
            continue;
        // The lines as the grid writes them: the name before the last blank
        // (names may hold blanks), the class number after it. Broken lines
        // and lines without a class are passed over.
        std::vector<CBCT_ClassLine> lines;
        if (!CBCT_ClassFile::Read(CBCT_ClassFile::GetPath(folder), &lines))
            continue;
        for (const CBCT_ClassLine& line : lines) {
            if (line.name.IsEmpty() || line.classNo <= 0 || !IsMatchName(line.name))
                continue;
            ClassEntry entry;
            entry.path.Format("%s\\%s", static_cast<const char*>(folder), static_cast<const char*>(line.name));
            entry.classNo = line.classNo;
            entries->push_back(entry);
        }
    }
}

// ---- the search

int CDlgAppSearch::PumpMessages()
{
    using namespace cdlg_app_search;
    if (m_pMessageDlg != nullptr && m_pMessageDlg->GetSafeHwnd() != nullptr) {
        const HWND wait = m_pMessageDlg->GetSafeHwnd();
        const ULONGLONG now = ::GetTickCount64();
        if (m_nLastPump == 0 || now - m_nLastPump >= kPumpMs) {
            m_nLastPump = now;
            MSG msg;
            while (::IsWindow(wait) && ::PeekMessageA(&msg, wait, 0, 0, PM_REMOVE)) {
                if (!::IsDialogMessageA(wait, &msg)) {
                    ::TranslateMessage(&msg);
                    ::DispatchMessageA(&msg);
                }
            }
        }
        if (g_stepHook != nullptr)
            g_stepHook(this);
        m_bCancelled = m_pMessageDlg->IsCanceled();
    }
    return m_bCancelled;
}

void CDlgAppSearch::FindFiles(CString folder, CStringArray* paths)
{
    m_pDates.reset();
    if (m_bByDate && m_nDateThreads > 1) {
        // The date workers start with the walk: each picture found is read
        // on them while the walk goes on.
        GetDateKeys(&m_nDatesFrom, &m_nDatesTo);
        m_pDates.reset(cdlg_app_search::NewDateWorkers(m_nDatesFrom, m_nDatesTo, m_nDateThreads));
    }
    WalkFolder(folder, paths);
}

void CDlgAppSearch::WalkFolder(const CString& start, CStringArray* paths)
{
    using namespace cdlg_app_search;
    if (m_bCancelled)
        return;
    StageClock clock(m_pStageTimes);
    const CString folder = WithBackslash(start);
    WIN32_FIND_DATAA data;
    // (FindFirstFileEx with the basic information and the large fetch walked
    // 2,000 pictures in 200 folders no faster under Wine: 0.07-0.14 s both.)
    HANDLE find = ::FindFirstFileA(folder + "*.*", &data);
    if (find == INVALID_HANDLE_VALUE)
        return;  // an unreadable folder is passed over
    do {
        if (PumpMessages())
            break;
        clock.Lap(&StageTimes::walk);
        const char* name = data.cFileName;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            WalkFolder(folder + name, paths);
            clock.Restart();
        } else if (CBCT_Calc::CheckFileFormat(name) && IsMatchName(name)) {
            clock.Lap(&StageTimes::names);
            const INT_PTR n = paths->Add(folder + name);
            clock.Lap(&StageTimes::paths);
            if (m_pDates) {
                // Read and parsed on a worker.
                (void)m_pDates->Add(paths->GetAt(n), std::vector<uint8_t>());
                clock.Lap(&StageTimes::dates);
            }
        } else {
            clock.Lap(&StageTimes::names);
        }
    } while (::FindNextFileA(find, &data));
    ::FindClose(find);
    clock.Lap(&StageTimes::walk);
}

void CDlgAppSearch::SearchFolder(CString folder, CStringArray* paths, CArray<int, int>* classes)
{
    using namespace cdlg_app_search;
    std::vector<ClassEntry> entries;
    ReadClassEntries(folder, &entries);
    const INT_PTR first = paths->GetSize();
    FindFiles(folder, paths);
    for (INT_PTR i = first; i < paths->GetSize(); ++i) {
        if (PumpMessages())
            break;
        int classNo = kUnclassified;
        for (size_t k = 0; k < entries.size(); ++k) {
            if (entries[k].path.CompareNoCase(paths->GetAt(i)) == 0) {
                classNo = entries[k].classNo;
                entries.erase(entries.begin() + k);
                break;
            }
        }
        classes->Add(classNo);
    }
    // A cancelled walk leaves the lists in step.
    while (classes->GetSize() < paths->GetSize())
        classes->Add(kUnclassified);
    if (m_bByDate)
        FilterDate(paths, classes);
    if (m_bByComment)
        FilterComment(paths, classes);
}

void CDlgAppSearch::SearchClass(CString folder, CStringArray* paths, CArray<int, int>* classes)
{
    using namespace cdlg_app_search;
    int mask = 0;
    // The class buttons are drawn by the framework and keep their own state.
    if (m_chkClass1.GetBCTCheck())
        mask |= 2;
    if (m_chkClass2.GetBCTCheck())
        mask |= 4;
    if (m_chkClass3.GetBCTCheck())
        mask |= 8;
    if (m_chkNone.GetBCTCheck())
        mask |= kUnclassified;
    std::vector<ClassEntry> entries;
    ReadClassEntries(folder, &entries);
    if (!(mask & kUnclassified)) {
        for (size_t k = 0; k < entries.size(); ++k) {
            if (entries[k].classNo & mask) {
                paths->Add(entries[k].path);
                classes->Add(entries[k].classNo);
            }
        }
        if (m_bByDate)
            FilterDate(paths, classes);
        if (m_bByComment)
            FilterComment(paths, classes);
        return;
    }
    CStringArray excluded;
    for (size_t k = 0; k < entries.size(); ++k)
        if (!(entries[k].classNo & mask))
            excluded.Add(entries[k].path);
    const INT_PTR first = paths->GetSize();
    SearchFolder(folder, paths, classes);
    for (INT_PTR i = paths->GetSize() - 1; i >= first; --i) {
        if (FindNoCase(excluded, paths->GetAt(i)) >= 0) {
            paths->RemoveAt(i);
            classes->RemoveAt(i);
        }
    }
}

void CDlgAppSearch::GetDateKeys(__int64* from, __int64* to) const
{
    SYSTEMTIME start = m_dateFrom, end = m_dateTo;
    start.wHour = start.wMinute = start.wSecond = 0;
    end.wHour = 23, end.wMinute = 59, end.wSecond = 59;
    *from = cdlg_app_search::SecondsKey(start);
    *to = cdlg_app_search::SecondsKey(end);
}

void CDlgAppSearch::FilterDate(CStringArray* paths, CArray<int, int>* classes)
{
    using namespace cdlg_app_search;
    __int64 from = 0, to = 0;
    GetDateKeys(&from, &to);
    // The walk's workers, when they test this range; they stop (each after
    // the file in hand) when this returns, a cancel too.
    std::unique_ptr<CBCT_SearchDates> dates(m_pDates.release());
    if (dates && (m_nDatesFrom != from || m_nDatesTo != to))
        dates.reset();
    if (!dates && m_nDateThreads > 1 && paths->GetSize() > 1)
        dates.reset(NewDateWorkers(from, to, m_nDateThreads));
    // Every result's number among the workers' files, in the results' order;
    // a file the walk did not queue is queued now.
    StageClock clock(m_pStageTimes);
    std::vector<int> numbers;
    if (dates) {
        numbers.resize(static_cast<size_t>(paths->GetSize()));
        for (INT_PTR i = 0; i < paths->GetSize(); ++i) {
            int n = dates->Find(paths->GetAt(i));
            if (n < 0)
                n = dates->Add(paths->GetAt(i), std::vector<uint8_t>());
            numbers[static_cast<size_t>(i)] = n;
            clock.Lap(&StageTimes::dates);
        }
    }
    const auto pump = [this] { return !PumpMessages(); };
    // The results out of the range go in one pass at the end, after a cancel
    // too (one removal at a time moved every later result: quadratic in the
    // results of a large search).
    const INT_PTR count = paths->GetSize();
    std::vector<char> dropped(static_cast<size_t>(count), 0);
    std::vector<uint8_t> head;  // one buffer for every picture's head
    for (INT_PTR i = 0; i < count; ++i) {
        if (PumpMessages())
            break;
        clock.Lap(&StageTimes::walk);
        if (!dates)
            ReadHead(paths->GetAt(i), &head, &clock);
        const int keep = dates ? dates->Wait(numbers[static_cast<size_t>(i)], pump)
                               : (ShotInRange(paths->GetAt(i), head, from, to) ? 1 : 0);
        clock.Lap(&StageTimes::dates);
        if (keep < 0)
            break;  // cancelled while a file was read
        dropped[static_cast<size_t>(i)] = keep == 0;
    }
    DropResults(dropped, paths, classes);
    clock.Lap(&StageTimes::results);
}

void CDlgAppSearch::FilterComment(CStringArray* paths, CArray<int, int>* classes)
{
    for (INT_PTR i = 0; i < paths->GetSize();) {
        if (PumpMessages())
            return;
        CBCT_FileData record(paths->GetAt(i));
        record.ReadExifData(1);  // the full read brings the comment
        const CString comment = record.GetExifInfo(24);
        // An empty comment field is no comment.
        if (comment != "---" && !comment.IsEmpty() && comment.Find(m_strComment) >= 0) {
            ++i;
        } else {
            paths->RemoveAt(i);
            if (i < classes->GetSize())
                classes->RemoveAt(i);
        }
    }
}

void CDlgAppSearch::OnOK()
{
    using namespace cdlg_app_search;
    if (!IsSearchEnabled())
        return;
    m_bByName = m_chkByName.GetCheck() == BST_CHECKED;
    m_bByDate = m_chkByDate.GetCheck() == BST_CHECKED;
    m_bByComment = m_chkByComment.GetCheck() == BST_CHECKED;
    const BOOL byClass = m_chkByClass.GetCheck() == BST_CHECKED;
    m_edName.GetWindowText(m_strPattern);
    m_edComment.GetWindowText(m_strComment);
    m_dateFrom = GetPickerDate(IDC_DTP_SEARCH_FROM);
    m_dateTo = GetPickerDate(IDC_DTP_SEARCH_TO);
    if (m_bByName && m_strPattern.IsEmpty()) {
        CBCT_Calc::BCT_MessageBox(this, Text(40001), MB_ICONEXCLAMATION);
        return;
    }
    CString folder;
    m_edFolder.GetWindowText(folder);
    if (folder.IsEmpty()) {
        CBCT_Calc::BCT_MessageBox(this, Text(40002), MB_ICONEXCLAMATION);
        return;
    }
    CStringArray roots;
    if (folder.CompareNoCase(CBCT_FileTree::GetMyComputerName()) == 0) {
        CBCT_Calc::GetEnableDrives(&roots);
    } else if (CBCT_Calc::IsDirectory(folder)) {
        roots.Add(folder);
    } else {
        CBCT_Calc::BCT_MessageBox(this, Text(40002), MB_ICONEXCLAMATION);
        return;
    }

    m_bCancelled = 0;
    m_nLastPump = 0;  // the wait dialog's first look at its queue shows it
    m_pMessageDlg = new CDlgBCTMessage(nullptr);
    m_pMessageDlg->SetStartingCursor(1);
    m_pMessageDlg->InitDlg(this, Text(10645));
    if (m_pMessageDlg->Create(IDD_BCT_MESSAGE, this)) {
        m_pMessageDlg->ShowWindow(SW_SHOW);
        PumpMessages();
    } else {
        delete m_pMessageDlg;  // no window: PostNcDestroy never runs
        m_pMessageDlg = nullptr;
    }

    CStringArray paths;
    CArray<int, int> classes;
    for (INT_PTR i = 0; i < roots.GetSize() && !m_bCancelled; ++i) {
        if (byClass)
            SearchClass(roots[i], &paths, &classes);
        else
            SearchFolder(roots[i], &paths, &classes);
    }
    if (m_pMessageDlg != nullptr) {
        m_pMessageDlg->DestroyWindow();  // deletes itself
        m_pMessageDlg = nullptr;
    }
    if (m_bCancelled) {
        m_bCancelled = 0;
        return;
    }
    if (paths.IsEmpty()) {
        CBCT_Calc::BCT_MessageBox(this, Text(40031), MB_ICONEXCLAMATION);
        return;
    }
    m_arrLastPaths.RemoveAll();
    m_arrLastPaths.Append(paths);
    m_arrLastClasses.RemoveAll();
    m_arrLastClasses.Append(classes);

    CBCT_ThumbnailWnd* grid = nullptr;
    if (m_pApp != nullptr) {
        // The folder tree shows the result as an item of its own; the grid
        // that takes it is the display pane's in the thumbnail list, else
        // the application view's, whose strip names it instead of a folder.
        CBCT_ApplicationView* view = dynamic_cast<CBCT_ApplicationView*>(m_pApp->GetAppView());
        if (view != nullptr)
            view->GetFileTree().AddSearchResult();
        if (m_pApp->GetBrowseStatus(0) & 1) {
            CBrowseFrame* frame = DYNAMIC_DOWNCAST(CBrowseFrame, m_pApp->GetBrowseWnd());
            if (frame != nullptr && ::IsWindow(frame->GetSafeHwnd()))
                grid = frame->GetDisplayGrid();
        } else if (view != nullptr) {
            grid = view->GetMainGrid();
            view->SetStripFolderText(Text(10220));
        }
        if (m_pApp->GetClassStatus(0xFF) != 1)
            m_pApp->SetClassStatusNoUpdate(1);
    }
    if (grid != nullptr && grid->GetSafeHwnd() != nullptr) {
        grid->SetFolderInfo("", 0);
        grid->AddFiles(&paths, 0);
        grid->UpdateSort();
        if (paths.GetSize() == classes.GetSize())
            for (INT_PTR i = 0; i < paths.GetSize(); ++i)
                grid->SetClassData(paths[i], classes[i]);
        grid->Invalidate();
    }
    EndDialog(IDOK);
}
