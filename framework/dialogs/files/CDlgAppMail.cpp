/*
 * Collects the files selected in the browse grid when the dialog opens and, on OK, hands them or
 * converted copies of them to the mail program. OnInitDialog fills the selection and takes the
 * aspect ratio and the width range from its first picture, so it has to run before the size
 * methods and OnOK mean anything. While the user types, OnSizeChange, the timer and CommitSize
 * keep the edit, the spin and the height in step, with SpinPos as the one place that limits the
 * number. OnOK then builds the attachment list file by file and sends it in one go.
 */
#include "CDlgAppMail.h"

#include <math.h>

#include <memory>

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_DialogSetup.h"
#include "CBCT_FileData.h"
#include "CBCT_MailSender.h"
#include "CBCT_ThumbnailWnd.h"
#include "DialogsRes.h"
#include "OvkEExport.h"
#include "OvkEImageServer.h"
#include "OvkZTccb.h"
#include "OvkETalvornParams.h"

#include <mapi.h>

namespace {
namespace cdlg_app_mail {

const int kHelpTopic = 2470;
const UINT_PTR kSizeTimer = 1;
// In the order of the combo box entries. OnOK turns the entry's index into a quality, so
// reordering these would change what each text stands for.
const UINT kQualityTexts[3] = {20046, 10149, 10150};

// Not owned. The list has to live until OnInitDialog has copied it.
const CStringArray* g_selectionForTest = nullptr;

CString Text(UINT number)
{
    return CBCT_ApplicationApp::LoadStringData(number);
}

// The extension is given without its dot, and case does not matter.
BOOL HasExtension(const CString& path, const char* extension)
{
    return CBCT_Calc::GetEXT(path).CompareNoCase(extension) == 0;
}

// The default mail program's name: the key's default value, read with its
// length and terminated here (a value stored without its zero).
CString MailProgramName()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Clients\\Mail", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return CString();
    char buffer[261] = "";
    DWORD type = 0;
    // Capacity going in, byte count coming out. With at most 260 bytes read into a buffer of 261,
    // the closing zero fits even after a full read.
    DWORD length = 260;
    CString name;
    // Values that are not text are ignored. A missing key or value gives an empty name, which
    // OnInitDialog takes as no mail program.
    if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &length) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && length <= 260) {
        buffer[length] = 0;
        name = buffer;
    }
    RegCloseKey(key);
    return name;
}

// Compares without regard to case, as Windows does with file names; otherwise "A.jpg" and "a.jpg"
// would pass as two different targets.
BOOL IsInList(const CStringArray& list, const CString& path)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        if (list[i].CompareNoCase(path) == 0)
            return TRUE;
    }
    return FALSE;
}

}  // namespace cdlg_app_mail
}  // namespace

BEGIN_MESSAGE_MAP(CDlgAppMail, CDialog)
ON_BN_CLICKED(IDC_CHK_MAIL_RESIZE, OnResize)
ON_BN_CLICKED(IDC_CHK_MAIL_JPEG, OnJpeg)
ON_BN_CLICKED(IDC_BTN_HELP, OnBtnHelp)
ON_EN_CHANGE(IDC_ED_MAIL_SIZE, OnSizeChange)
ON_WM_HELPINFO()
ON_WM_TIMER()
END_MESSAGE_MAP()

CDlgAppMail::CDlgAppMail(CWnd* parent) : CDialog(IDD_APP_MAIL, parent), m_pApp(CBCT_ApplicationApp::GetApp()) { }

CDlgAppMail::~CDlgAppMail() { }

void CDlgAppMail::SetSelectionForTest(const CStringArray* paths)
{
    using namespace cdlg_app_mail;
    g_selectionForTest = paths;
}

void CDlgAppMail::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SPN_MAIL_SIZE, m_spSize);
}

INT_PTR CDlgAppMail::DoModal()
{
    return CBCT_DialogSetup::DoModal(this, m_pApp);
}

BOOL CDlgAppMail::OnInitDialog()
{
    using namespace cdlg_app_mail;
    CDialog::OnInitDialog();
    SetWindowText(Text(10064));
    SetDlgItemText(IDC_CHK_MAIL_RESIZE, Text(10146));
    SetDlgItemText(IDC_CHK_MAIL_JPEG, Text(10066));
    SetDlgItemText(IDOK, Text(10013));
    SetDlgItemText(IDCANCEL, Text(10014));
    SetDlgItemText(IDC_BTN_HELP, Text(10137));
    SetDlgItemText(IDC_GRP_MAIL_SIZE, Text(10065));
    SetDlgItemText(IDC_ST_MAIL_UNIT, Text(10147));
    CString label;
    label.Format(Text(35000), static_cast<const char*>(Text(10540)));
    SetDlgItemText(IDC_ST_MAIL_QUALITY, label);
    label.Format(Text(35000), static_cast<const char*>(Text(10151)));
    SetDlgItemText(IDC_ST_MAIL_PROGRAM_LABEL, label);
    SetDlgItemText(IDC_ST_MAIL_NOTE, Text(40004));
    SetDlgItemText(IDC_ST_MAIL_SIGN, "\xD7");
    const CString program = MailProgramName();
    SetDlgItemText(IDC_ST_MAIL_PROGRAM, program);
    // Only noted here. The dialog still opens without a mail program, and OnOK is where the mail
    // is stopped.
    m_bMailProgram = program.IsEmpty() ? 0 : 1;

    // The two check boxes as wide as their texts plus the 13-unit box.
    RECT units = {13, 13, 0, 0};
    ::MapDialogRect(m_hWnd, &units);
    HDC dc = ::GetDC(m_hWnd);
    if (dc != nullptr) {
        HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
        const int boxes[2] = {IDC_CHK_MAIL_RESIZE, IDC_CHK_MAIL_JPEG};
        for (int id : boxes) {
            HWND item = ::GetDlgItem(m_hWnd, id);
            char text[256] = "";
            ::GetWindowTextA(item, text, sizeof text);
            // DT_CALCRECT draws nothing; it only grows this rectangle to the size of the text.
            RECT calc = {0, 0, 0, 0};
            ::DrawTextA(dc, text, -1, &calc, DT_CALCRECT | DT_SINGLELINE);
            // MoveWindow expects client coordinates, so the screen rectangle is mapped first. The
            // height becomes the larger of text and box, so neither is cut off.
            RECT r;
            ::GetWindowRect(item, &r);
            ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
            ::MoveWindow(item, r.left, r.top, calc.right + units.left,
                         calc.bottom > units.top ? calc.bottom : units.top, FALSE);
        }
        ::SelectObject(dc, old);
        ::ReleaseDC(m_hWnd, dc);
    }
    for (UINT text : kQualityTexts)
        ::SendDlgItemMessageA(m_hWnd, IDC_CMB_MAIL_QUALITY, CB_ADDSTRING, 0,
                              reinterpret_cast<LPARAM>(static_cast<const char*>(Text(text))));
    ::SendDlgItemMessageA(m_hWnd, IDC_CMB_MAIL_QUALITY, CB_SETCURSEL, 0, 0);

    // The selection: the grid commands act on, files only.
    m_Selection.RemoveAll();
    if (g_selectionForTest != nullptr) {
        m_Selection.Append(*g_selectionForTest);
    } else if (m_pApp != nullptr) {
        CBCT_ThumbnailWnd* grid = static_cast<CBCT_ThumbnailWnd*>(m_pApp->GetDefaultThumbWnd());
        if (grid != nullptr && grid->GetSafeHwnd() != nullptr) {
            CStringArray selected;
            grid->GetSelectedFiles(&selected);
            for (INT_PTR i = 0; i < selected.GetSize(); ++i) {
                if (!CBCT_Calc::IsDirectory(selected[i]))
                    m_Selection.Add(selected[i]);
            }
        }
    }

    // The first picture's size decides the offered widths.
    int width = 0, height = 0;
    if (m_Selection.GetSize() > 0) {
        const CString first = m_Selection[0];
        CBCT_FileData record(first);
        record.ReadExifData(1);
        // The size from the file's record is used when field 21 has a value other than "---".
        // Decoding the picture costs far more, so it is left for when the record gives no usable
        // width and height.
        if (record.GetExifInfo(21) != "---") {
            width = record.m_nWidth;
            height = record.m_nHeight;
        }
        if (width <= 0 || height <= 0) {
            std::unique_ptr<OvkEImageServerTccb> image(
                Tal_OvkETalvorn_Read(static_cast<const char*>(first), nullptr, 0, 1, -2, 0, nullptr));
            if (image && image->GetPicture() != nullptr) {
                const OvkZRect r = image->GetPicture()->GetRect();
                width = r.Width();
                height = r.Height();
            }
        }
    }
    m_spSize.SetBuddy(GetDlgItem(IDC_ED_MAIL_SIZE));
    if (width > 0 && height > 0) {
        m_dAspect = static_cast<double>(width) / height;
        m_nMaxWidth = width;
        // The lower limit lies above the aspect ratio, so the height never truncates to 0: 3000 x
        // 1000 has ratio 3 and limit 4, which gives height 1. The upper limit is the picture's own
        // width, so the first picture cannot be enlarged.
        m_spSize.SetRange32(static_cast<int>(m_dAspect + 1), width);
        m_spSize.SetPos32(width);
        SetDlgItemInt(IDC_ST_MAIL_HEIGHT, height, FALSE);
    } else {
        // No picture, or one whose size is unknown: nothing to resize.
        m_dAspect = 0;
        // With an aspect of 0 the height is shown as 0 instead of being divided out.
        m_spSize.SetRange32(0, 0);
        m_spSize.SetPos32(0);
        SetDlgItemInt(IDC_ST_MAIL_HEIGHT, 0, FALSE);
        if (m_Selection.GetSize() > 0)
            ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CHK_MAIL_RESIZE), FALSE);
    }
    // Filling the edit above can reach OnSizeChange and start the correction timer, so it is
    // stopped before the user begins.
    KillTimer(kSizeTimer);
    EnableSizeControls();
    CenterWindow();
    return TRUE;
}

// The five controls of the size line follow the resize box. Called once when the dialog opens and
// again on each click of the box.
void CDlgAppMail::EnableSizeControls()
{
    const BOOL on = IsDlgButtonChecked(IDC_CHK_MAIL_RESIZE) == BST_CHECKED;
    const int ids[5] = {IDC_ED_MAIL_SIZE, IDC_SPN_MAIL_SIZE, IDC_ST_MAIL_SIGN, IDC_ST_MAIL_HEIGHT, IDC_ST_MAIL_UNIT};
    for (int id : ids)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), on);
}

void CDlgAppMail::OnResize()
{
    EnableSizeControls();
}

// No other control depends on this box; OnOK reads its state.
void CDlgAppMail::OnJpeg() { }

// The position the spin takes from its buddy: the typed number held to the
// range (the last position while the field holds no number).
int CDlgAppMail::SpinPos() const
{
    int lower = 0, upper = 0;
    m_spSize.GetRange32(lower, upper);
    char text[32] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_ED_MAIL_SIZE, text, sizeof text);
    // With a range of 2 to 4000, "9000" gives 4000 and "1" gives 2. Text that is no number counts
    // as 0 and so gives the lower limit, while an empty field falls back to the spin's last
    // position.
    int pos = text[0] != 0 ? atoi(text) : (m_spSize.GetPos32() & 0xFFFF);
    if (pos < lower)
        pos = lower;
    if (pos > upper)
        pos = upper;
    return pos & 0xFFFF;
}

// With `always` the spin is written in any case, otherwise only when the typed number differs from
// the limited one. For a ratio of 1.5 and a width of 1000 the height shown is 666, truncated.
void CDlgAppMail::CommitSize(BOOL always)
{
    const int p = SpinPos();
    const int h = m_dAspect > 0 ? static_cast<int>(p / m_dAspect) : 0;
    char text[32] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_ED_MAIL_SIZE, text, sizeof text);
    if (always || atoi(text) != p)
        m_spSize.SetPos32(p);
    SetDlgItemInt(IDC_ST_MAIL_HEIGHT, h, FALSE);
}

void CDlgAppMail::OnSizeChange()
{
    using namespace cdlg_app_mail;
    // The edit can report a change before DoDataExchange has attached the spin.
    if (m_spSize.GetSafeHwnd() == nullptr)
        return;
    // Each change starts the wait afresh, so the correction comes after a pause in typing.
    KillTimer(kSizeTimer);
    const int p = SpinPos();
    char text[32] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_ED_MAIL_SIZE, text, sizeof text);
    const int typed = atoi(text);
    // Correcting at once would spoil typing: with a limit of 2, the "1" of "1200" would turn into
    // 2. An emptied field counts as 0 and waits too, then gets the last position back.
    if (typed < p) {
        // Below the smallest width: corrected a second after the last key.
        SetTimer(kSizeTimer, 1000, nullptr);
        return;
    }
    // A number above the range is corrected at once, since further digits could only make it
    // larger. Writing the spin changes the edit and may lead back here, but then both numbers
    // agree and it ends.
    if (typed != p)
        m_spSize.SetPos32(p);
    SetDlgItemInt(IDC_ST_MAIL_HEIGHT, m_dAspect > 0 ? static_cast<int>(p / m_dAspect) : 0, FALSE);
}

void CDlgAppMail::OnTimer(UINT_PTR id)
{
    using namespace cdlg_app_mail;
    if (id != kSizeTimer) {
        CDialog::OnTimer(id);
        return;
    }
    // A window timer repeats until it is stopped, and one correction is enough.
    KillTimer(kSizeTimer);
    CommitSize(FALSE);
}

void CDlgAppMail::OnBtnHelp()
{
    using namespace cdlg_app_mail;
    if (m_pApp != nullptr)
        m_pApp->m_fnHelp(this, kHelpTopic);
}

BOOL CDlgAppMail::OnHelpInfo(HELPINFO*)
{
    OnBtnHelp();
    return TRUE;
}

void CDlgAppMail::ShowMessage(UINT text)
{
    using namespace cdlg_app_mail;
    CBCT_Calc::BCT_MessageBox(this, Text(text), MB_ICONEXCLAMATION);
}

void CDlgAppMail::OnOK()
{
    using namespace cdlg_app_mail;
    if (!m_bMailProgram) {
        ShowMessage(40030);
        EndDialog(IDCANCEL);
        return;
    }
    const BOOL resize = IsDlgButtonChecked(IDC_CHK_MAIL_RESIZE) == BST_CHECKED;
    const BOOL jpeg = IsDlgButtonChecked(IDC_CHK_MAIL_JPEG) == BST_CHECKED;
    // Resizing alone keeps each file's format, and these four types are refused for that. A single
    // such file stops the whole mail, but the dialog stays open so the user can tick JPEG or clear
    // the resize box.
    if (resize && !jpeg) {
        for (INT_PTR i = 0; i < m_Selection.GetSize(); ++i) {
            const CString& path = m_Selection[i];
            if (HasExtension(path, "trf") || HasExtension(path, "tef") || HasExtension(path, "png") ||
                HasExtension(path, "psd")) {
                ShowMessage(40078);
                return;
            }
        }
    }
    // Every way out below has to put the old cursor back.
    HCURSOR oldCursor = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    std::unique_ptr<CBCT_MailSender> sender(new CBCT_MailSender);
    // A sender that reports a status other than 0 closes the dialog without a message.
    if (sender->GetLastStatus() != 0) {
        ::SetCursor(oldCursor);
        EndDialog(IDCANCEL);
        return;
    }
    if (!CBCT_MailSender::IsMailAvailable()) {
        ShowMessage(40030);
        ::SetCursor(oldCursor);
        EndDialog(IDCANCEL);
        return;
    }
    CString folder;
    // The folder is needed for copies only. Its trailing backslashes go because the target names
    // add their own. If it cannot be found or created, the loop below skips every file.
    if (resize || jpeg) {
        if (m_pApp == nullptr || !m_pApp->GetCommonFolderPath(3, folder))
            folder.Empty();
        while (!folder.IsEmpty() && CBCT_Calc::CheckBackSlash(folder))
            folder = folder.Left(folder.GetLength() - 1);
        if (!folder.IsEmpty() && !CBCT_Calc::IsDirectory(folder))
            CreateDirectoryA(folder, nullptr);
    }
    const int size = SpinPos();
    int qualityEntry = static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_CMB_MAIL_QUALITY, CB_GETCURSEL, 0, 0));
    const int quality = CBCT_JpegQualityOfEntry(qualityEntry, 99);
    OvkETalvornDevelopParameter develop;

    m_Attachments.RemoveAll();
    for (INT_PTR i = 0; i < m_Selection.GetSize(); ++i) {
        const CString source = m_Selection[i];
        // Without resizing or conversion the source files themselves are attached, and no folder
        // is needed.
        if (!resize && !jpeg) {
            m_Attachments.Add(source);
            continue;
        }
        if (folder.IsEmpty() || !CBCT_Calc::IsDirectory(folder))
            continue;  // nowhere to write copies
        std::unique_ptr<OvkEImageServerTccb> image;
        if (HasExtension(source, "trf"))
            image.reset(Tal_OvkETalvorn_ReadTRF(static_cast<const char*>(source), &develop, 0, 1, -2, 0, nullptr));
        else
            image.reset(Tal_OvkETalvorn_Read(static_cast<const char*>(source), nullptr, 0, 1, -2, 0, nullptr));
        if (!image)
            continue;  // unreadable: left out of the mail
        // 48 and 64 bits are three or four channels of 16 bits; they are brought down to 8 bits
        // per channel before saving. If that fails, the picture goes on as it is.
        const int bits = image->GetBitsPerPixel();
        if (bits == 48 || bits == 64) {
            std::unique_ptr<OvkEImageServerTccb> eight(Tal_OvkETalvorn_Convert08Channel(image.get()));
            if (eight)
                image = std::move(eight);
        }
        CBCT_FileData record(source);
        record.ReadExifData(1);
        const int type = record.m_nFileType != 0 ? record.m_nFileType : CBCT_Calc::CheckFileType(source);
        // The bit 4 is tested before 32, so a type of 36 gives format 7. Ticking JPEG replaces the
        // result with 3 further down.
        int format = (type & 4) ? 7 : ((type & 32) ? 8 : 4);
        if (resize) {
            OvkETalvornFilterParameter filter;
            const unsigned char on = 1;
            const int longSide = size;
            filter.SetResize(on, longSide);
            std::unique_ptr<OvkEImageServerTccb> smaller(Tal_OvkETalvorn_Filter(image.get(), filter, 0));
            // Without a result from the filter the picture goes on at its full size.
            if (smaller)
                image = std::move(smaller);
        }
        CString base, extension;
        if (jpeg) {
            base = CBCT_Calc::GetFileName(source);
            extension = "jpg";
            format = 3;
        } else {
            const CString name = CBCT_Calc::GetFileNameExt(source);
            base = CBCT_Calc::GetFileName(source);
            extension = CBCT_Calc::GetEXT(source);
            if (base.IsEmpty())
                base = name;
        }
        // A copy's name is used once per mail and never names a source.
        CString target;
        if (extension.IsEmpty())
            target.Format("%s\\%s", static_cast<const char*>(folder), static_cast<const char*>(base));
        else
            target.Format("%s\\%s.%s", static_cast<const char*>(folder), static_cast<const char*>(base),
                          static_cast<const char*>(extension));
        // Turning "a.png" and "a.psd" into JPEG gives "a.jpg" and "a_1.jpg". Each try numbers the
        // base name afresh, so the next is "a_2", not "a_1_2". Only the two lists are consulted,
        // not the files already in the folder.
        for (int n = 1; IsInList(m_Attachments, target) || IsInList(m_Selection, target); ++n) {
            CString numbered;
            numbered.Format("%s_%d", static_cast<const char*>(base), n);
            if (extension.IsEmpty())
                target.Format("%s\\%s", static_cast<const char*>(folder), static_cast<const char*>(numbered));
            else
                target.Format("%s\\%s.%s", static_cast<const char*>(folder), static_cast<const char*>(numbered),
                              static_cast<const char*>(extension));
        }
        // The chosen quality applies to formats 3 and 7; the others are saved with a fixed 75.
        const BOOL jpegFormat = format == 3 || format == 7;
        // A copy that could not be saved stays off the list, which also leaves its name free for
        // the next picture.
        if (g_fnSaveFile(target, image.get(), format, 1, jpegFormat ? 1 : 0, jpegFormat ? quality : 75))
            m_Attachments.Add(target);
    }
    for (INT_PTR i = 0; i < m_Attachments.GetSize(); ++i)
        sender->AddAttachment(m_Attachments[i], nullptr);
    // Send is called even when no copy could be made and the list is empty.
    const ULONG result = sender->Send(this, MAPI_LOGON_UI);
    // A user who cancels in the mail program gets no error message, and neither do results with
    // the top bit set.
    if (result != SUCCESS_SUCCESS && result != MAPI_USER_ABORT && static_cast<LONG>(result) >= 0)
        ShowMessage(40030);
    // EndDialog only marks the modal loop to end, so the window and the members still exist while
    // the sender is released.
    EndDialog(IDOK);
    sender.reset();
    ::SetCursor(oldCursor);
}
