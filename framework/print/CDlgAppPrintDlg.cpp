// The print dialog's window: opening with the selected pictures, the tab of
// pages, orientation, copies, cell shape, the printer setup, shortcut keys,
// painting, the setters the pages call, and Print with its checks and the
// hand-over to the print job.
#include "CDlgAppPrint.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CBCT_PrintText.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBCT_View.h"
#include "PrintPageSupport.h"
#include "PrintRes.h"
#include "afxole.h"

#include <commdlg.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>
#include <cstdio>
#include <cstdlib>

namespace {
namespace cdlg_app_print_dlg {

// Longest side of a picture read for the dialog. At 4 bytes a pixel this bounds one picture's
// pixels to 350 x 350 x 4 = 490,000 bytes.
constexpr int kPreviewSide = 350;

// The record the dialog edits when there is no application object.
CBCT_PrintLayoutData& FallbackRecord()
{
    // One record for the whole process, so settings made in one dialog are still there when the
    // next one opens without an application object.
    static CBCT_PrintLayoutData record;
    // The initialiser of a local static runs once, so the defaults are set on the first call and
    // later calls do not overwrite edits.
    static const bool ready = (record.SetDefault(), true);
    (void)ready;
    return record;
}

HWND Item(HWND dialog, int id)
{
    return ::GetDlgItem(dialog, id);
}

// A square icon of the library; shared icons stay the module's (the
// controls only borrow them).
HICON SharedIcon(UINT id, int side)
{
    return static_cast<HICON>(
        ::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id), IMAGE_ICON, side, side, LR_SHARED));
}

}  // namespace cdlg_app_print_dlg
}  // namespace

BEGIN_MESSAGE_MAP(CDlgAppPrint, CDialog)
ON_NOTIFY(TCN_SELCHANGE, IDC_TAB_PRINT, OnSelChangeTab)
ON_WM_PAINT()
ON_BN_CLICKED(IDC_BTN_PRINT_SETUP, OnBtnSetting)
ON_BN_CLICKED(IDC_RD_PRINT_PORTRAIT, OnOrientation)
ON_BN_CLICKED(IDC_RD_PRINT_LANDSCAPE, OnOrientation)
ON_BN_CLICKED(IDC_BTN_PRINT_NEXT, OnNextPage)
ON_BN_CLICKED(IDC_BTN_PRINT_PREV, OnPrevPage)
ON_CBN_SELCHANGE(IDC_CMB_PRINT_CELL_SHAPE, OnSelChangeCellShape)
ON_BN_CLICKED(IDC_CHK_PRINT_UNIFORM, OnMarginUniform)
ON_EN_CHANGE(IDC_ED_PRINT_COPIES, OnChangeCopies)
ON_BN_CLICKED(IDC_BTN_HELP, OnBtnHelp)
ON_MESSAGE(WM_HELP, OnHelpInfo)
ON_MESSAGE(WM_PRINT_SHORTCUT, OnShortcutKey)
END_MESSAGE_MAP()

CDlgAppPrint::CDlgAppPrint(CWnd* parent)
    : CDialog(IDD_APP_PRINT, parent),
      m_pRecord(CBCT_ApplicationApp::GetApp() ? &CBCT_ApplicationApp::GetApp()->m_PrintLayoutData
                                              : &cdlg_app_print_dlg::FallbackRecord()),
      m_pApp(CBCT_ApplicationApp::GetApp()), m_wndPreview(m_pRecord), m_bOwnsPictures(true)
{
    // The three pages edit the same record as the dialog. The initialiser of m_wndPreview reads
    // m_pRecord, which works because m_pRecord is declared earlier in the class; members are
    // initialised in declaration order.
    m_dlgPhoto.m_pRecord = m_dlgIndex.m_pRecord = m_dlgContact.m_pRecord = m_pRecord;
}

// m_bOwnsPictures stays false here, so pointers put into the lists remain the caller's to delete.
CDlgAppPrint::CDlgAppPrint(CBCT_PrintLayoutData* record) : m_pRecord(record), m_wndPreview(record)
{
    m_dlgPhoto.m_pRecord = m_dlgIndex.m_pRecord = m_dlgContact.m_pRecord = m_pRecord;
}

CDlgAppPrint::~CDlgAppPrint()
{
    FreePictures();
}

// The lists hold void pointers, so entries are cast back to their types for the right destructors
// to run. Without ownership the pointers are just dropped. The lists end empty, which lets
// LoadPictures call this before a new load and the destructor call it again.
void CDlgAppPrint::FreePictures()
{
    if (m_bOwnsPictures) {
        for (INT_PTR k = 0; k < m_aFileData.GetSize(); ++k)
            delete static_cast<CBCT_FileData*>(m_aFileData[k]);
        for (INT_PTR k = 0; k < m_aImages.GetSize(); ++k)
            delete static_cast<CBCT_PrintPicture*>(m_aImages[k]);
    }
    m_aFileData.RemoveAll();
    m_aImages.RemoveAll();
    m_aPaths.RemoveAll();
}

INT_PTR CDlgAppPrint::DoModal()
{
    // The flag is remembered and put back after the modal loop, whichever button ended it.
    const int motion = m_pApp ? m_pApp->GetKeyMotion() : 0;
    if (m_pApp)
        m_pApp->SetKeyMotion(0);
    INT_PTR result = CDialog::DoModal();
    if (m_pApp)
        m_pApp->SetKeyMotion(motion);
    return result;
}

// ---------------------------------------------------------------------------
// Opening

BOOL CDlgAppPrint::OnInitDialog()
{
    using namespace cdlg_app_print_dlg;
    CDialog::OnInitDialog();
    CString device, port;
    DEVMODEA* mode = nullptr;
    // Without a default printer the dialog reports it and leaves before building pages or reading
    // pictures; m_nOrientation stays -1. WM_CLOSE is posted, so it is handled after this function
    // has returned.
    if (!CBCT_PrinterAccess::Get()->GetDefaults(&device, &port, &mode)) {
        CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(40057), MB_OK | MB_ICONEXCLAMATION);
        PostMessage(WM_CLOSE);
        return TRUE;
    }
    m_nOrientation = mode->dmOrientation == DMORIENT_PORTRAIT ? 0 : 1;
    m_pRecord->m_nOrientation = m_nOrientation;
    // The driver's copy count is brought into the spin's range: 0 becomes 1, and 20000 becomes
    // 9999.
    m_pRecord->m_nCopies = std::min(std::max<int>(mode->dmCopies, 1), 9999);
    SendDlgItemMessage(IDC_SPN_PRINT_COPIES, UDM_SETRANGE32, 1, 9999);
    SendDlgItemMessage(IDC_SPN_PRINT_COPIES, UDM_SETPOS32, 0, m_pRecord->m_nCopies);
    // Four digits are enough for the upper limit of 9999.
    SendDlgItemMessage(IDC_ED_PRINT_COPIES, EM_LIMITTEXT, 4);

    HCURSOR previousCursor = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    // The lock stays up until the controls are filled. ChangeTabSheet and notifications from
    // controls would otherwise lay out a half-built dialog; one pass follows when it is lowered.
    ++m_nLayoutLock;
    ::GetWindowRect(Item(m_hWnd, IDC_ST_PRINT_PREVIEW_AREA), &m_rcPreviewArea);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&m_rcPreviewArea), 2);
    // If subclassing fails, m_pPreview stays null and the layout code goes on without a preview.
    if (m_wndPreview.SubclassDlgItem(IDC_ST_PRINT_PREVIEW, this)) {
        m_wndPreview.m_pPrintDlg = this;
        m_pPreview = &m_wndPreview;
        m_wndPreview.ShowWindow(SW_SHOW);
        m_wndPreview.RegisterDropTarget();
    }

    const UINT tabTexts[3] = {10045, 10057, 10061};
    // The tab positions double as print kinds: ChangeTabSheet stores the index in m_nPrintKind, so
    // the order photo, index, contact must match the kind values.
    for (int t = 0; t < 3; ++t) {
        CString text = CBCT_ApplicationApp::LoadStringData(tabTexts[t]);
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        // The message takes a non-const pointer, but inserting an item just reads the text.
        item.pszText = const_cast<char*>(static_cast<const char*>(text));
        SendDlgItemMessage(IDC_TAB_PRINT, TCM_INSERTITEMA, t, reinterpret_cast<LPARAM>(&item));
    }
    // Set before Create, because creating a dialog runs its initialisation, where a page may
    // already call back.
    m_dlgPhoto.m_pPrintDlg = m_dlgIndex.m_pPrintDlg = m_dlgContact.m_pPrintDlg = this;
    m_dlgPhoto.Create(IDD_PRINT_PHOTO, this);
    m_dlgIndex.Create(IDD_PRINT_INDEX, this);
    m_dlgContact.Create(IDD_PRINT_CONTACT, this);
    // The pages and the tab control are siblings, so the pages are raised to the top of the order
    // to lie above it. Size and position are left for LayoutControls.
    for (CDialog* page :
         {static_cast<CDialog*>(&m_dlgPhoto), static_cast<CDialog*>(&m_dlgIndex), static_cast<CDialog*>(&m_dlgContact)})
        if (page->GetSafeHwnd())
            ::SetWindowPos(page->GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // Has to come before the closing pass, which counts the pages from m_aPaths.
    LoadPictures();

    print_page::SetChecked(m_hWnd, IDC_RD_PRINT_PORTRAIT, m_nOrientation == 0);
    print_page::SetChecked(m_hWnd, IDC_RD_PRINT_LANDSCAPE, m_nOrientation == 1);
    SetControlTexts();
    LayoutControls();

    // Opens on the photo page and sets the print kind to 0. The layout request inside it is held
    // back by the lock.
    ChangeTabSheet(0);
    SetOrientationIcon();
    // Selected after SetControlTexts has filled the list. ApplyLayout reads the selection back
    // into m_nAreaType, so the two must agree before the first pass.
    SendDlgItemMessage(IDC_CMB_PRINT_CELL_SHAPE, CB_SETCURSEL, std::min(std::max(m_pRecord->m_nAreaType, 0), 2));
    print_page::SetChecked(m_hWnd, IDC_CHK_PRINT_UNIFORM, m_pRecord->m_nMakeMarginsUniform != 0);
    // Shape 2 is the square cell, which has no longer side to turn a picture to; rotation is
    // switched off here as in OnSelChangeCellShape.
    if (m_pRecord->m_nAreaType == 2) {
        print_page::SetChecked(m_dlgPhoto.GetSafeHwnd(), IDC_CHK_PRINT_ROTATE, false);
        print_page::Enable(m_dlgPhoto.GetSafeHwnd(), IDC_CHK_PRINT_ROTATE, FALSE);
        print_page::Enable(m_dlgPhoto.GetSafeHwnd(), IDC_CMB_PRINT_ROTATE, FALSE);
        m_pRecord->m_nAutoRotate = 0;
    }
    --m_nLayoutLock;
    // The single pass of the opening, now that the lock is down and the pictures, texts and
    // selections are in place.
    UpdatePrintLayout(FALSE);
    ::SetCursor(previousCursor);
    return TRUE;
}

// Builds the job in three stages: collect the paths, prepare the records on this thread, then read
// the files and append the readable ones to the member lists.
void CDlgAppPrint::LoadPictures()
{
    using namespace cdlg_app_print_dlg;
    // Releases the pictures of an earlier load before the lists are filled again.
    FreePictures();
    CStringArray selected;
    CBCT_ThumbnailWnd* grid = nullptr;
    if (m_pApp)
        grid = dynamic_cast<CBCT_ThumbnailWnd*>(m_pApp->GetDefaultThumbWnd());
    if (grid) {
        // The grid answers folders too: only files are printed.
        CStringArray items;
        grid->GetSelectedFiles(&items);
        for (INT_PTR k = 0; k < items.GetSize(); ++k) {
            // A failed query answers a value with the directory bit set as well, so it is tested
            // first. Such a path stays selected and drops out later if it cannot be read.
            const DWORD attributes = ::GetFileAttributesA(items[k]);
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                selected.Add(items[k]);
        }
    } else {
        for (INT_PTR k = 0; k < m_aSelectedPaths.GetSize(); ++k)
            selected.Add(m_aSelectedPaths[k]);
    }
    // The grid's records are asked here, on the user-interface thread; the
    // files are read by workers, one per core, each picture into its own
    // slot, so the lists come out in the grid's order whatever the timing.
    const int count = static_cast<int>(selected.GetSize());
    // Sized up front and not resized afterwards, so workers can write to different slots without a
    // lock.
    std::vector<std::unique_ptr<CBCT_FileData>> records(static_cast<size_t>(count));
    std::vector<std::unique_ptr<CBCT_PrintPicture>> pictures(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        records[k] = std::make_unique<CBCT_FileData>(selected[k]);
        if (grid)
            grid->GetBCTFileData(records[k].get(), selected[k]);
        // Runs after the grid has filled the record, so the record ends up with the selected path.
        records[k]->SetPath(selected[k]);
    }
    // Shared counter that gives each index to one worker. With 3 pictures and two workers, 0 and 1
    // go out first, then 2; the next value is 3 and a worker stops.
    std::atomic<int> next{0};
    // Captures the local lists and the counter by reference, so the threads must be joined before
    // this function leaves.
    auto work = [&] {
        for (int k = next++; k < count; k = next++) {
            auto picture = std::make_unique<CBCT_PrintPicture>();
            // Missing or unreadable: left out of the job.
            if (!ReadPrintPicture(selected[k], kPreviewSide, picture.get()))
                continue;
            // The shooting data is read before the texts are set, since the texts are taken from
            // the record.
            records[k]->ReadExifData(1);
            SetPrintPictureTexts(*records[k], picture.get());
            pictures[k] = std::move(picture);
        }
    };
    // hardware_concurrency may answer 0, which counts as one core. Three pictures on eight cores
    // start three workers, and an empty selection gives one.
    const int workers = std::min<int>(std::max(1u, std::thread::hardware_concurrency()), std::max(count, 1));
    if (m_nReadThreads == 1 || workers <= 1 || count <= 1) {
        work();
    } else {
        std::vector<std::thread> threads;
        for (int t = 0; t < workers; ++t)
            threads.emplace_back(work);
        // Joining also makes the workers' writes visible here, so the slots can be read without
        // further synchronisation.
        for (std::thread& thread : threads)
            thread.join();
    }
    // Failed slots are skipped in the three lists alike, which keeps them parallel. If the second
    // of three files failed, the third becomes picture 1. Released pointers now belong to the
    // dialog; records left behind are deleted with the vector.
    for (int k = 0; k < count; ++k) {
        if (!pictures[k])
            continue;
        m_aPaths.Add(selected[k]);
        m_aFileData.Add(records[k].release());
        m_aImages.Add(pictures[k].release());
    }
}

void CDlgAppPrint::SetControlTexts()
{
    using namespace cdlg_app_print_dlg;
    using print_page::SetText;
    SetWindowText(CBCT_ApplicationApp::LoadStringData(10041));
    SetText(m_hWnd, IDC_ST_PRINT_PREVIEW_LABEL, 10042);
    SetText(m_hWnd, IDC_CHK_PRINT_UNIFORM, 10043);
    SetText(m_hWnd, IDC_ST_PRINT_COPIES, 10239, true);
    SetText(m_hWnd, IDOK, 10537);
    SetText(m_hWnd, IDCANCEL, 10014);
    SetText(m_hWnd, IDC_BTN_PRINT_SETUP, 10044);
    SetText(m_hWnd, IDC_BTN_HELP, 10137);
    SetText(m_hWnd, IDC_ST_PRINT_CELL_SHAPE, 10209);
    SetText(m_hWnd, IDC_GRP_PRINT_ORIENTATION, 10212);
    SetText(m_hWnd, IDC_RD_PRINT_PORTRAIT, 10248);
    SetText(m_hWnd, IDC_RD_PRINT_LANDSCAPE, 10249);
    struct PageButton {
        CBCT_MouseOverButton* button;
        int id;
        UINT icon, hot;
    };
    for (const PageButton& b : {PageButton{&m_btnPrevPage, IDC_BTN_PRINT_PREV, 940, 870},
                                PageButton{&m_btnNextPage, IDC_BTN_PRINT_NEXT, 966, 897}}) {
        // A button is subclassed once, so a second call just sets its icons again; one missing
        // from the template is skipped.
        if (b.button->GetSafeHwnd() == nullptr && !b.button->SubclassDlgItem(b.id, this))
            continue;
        b.button->SetIcon(SharedIcon(b.icon, 16), CSize(16, 16));
        b.button->SetHotIcon(SharedIcon(b.hot, 16));
    }
    // Landscape 4:3, portrait 3:4 and square, each with its picture.
    if (m_cmbCellShape.GetSafeHwnd() == nullptr)
        m_cmbCellShape.SubclassDlgItem(IDC_CMB_PRINT_CELL_SHAPE, this);
    // Emptied first, so filling the list again does not double the shapes.
    while (m_cmbCellShape.GetCount() > 0)
        m_cmbCellShape.DeleteBCTItem(0);
    // The position in this table becomes the list index and through it m_nAreaType: 0 landscape, 1
    // portrait, 2 square. Reordering the rows would change the meaning of stored records.
    const UINT shapes[3][2] = {{10210, 1026}, {10211, 1027}, {10269, 1028}};
    for (const UINT* shape : shapes) {
        // Without its picture (resources built without them) the shape
        // stays in the list as text.
        HICON icon = SharedIcon(shape[1], 16);
        const CString text = CBCT_ApplicationApp::LoadStringData(shape[0]);
        // The text is added alone both when the icon is missing and when AddIcon fails, so later
        // shapes keep their index.
        if (icon == nullptr || m_cmbCellShape.AddIcon(icon, text) < 0)
            m_cmbCellShape.AddString(text);
    }
}

void CDlgAppPrint::LayoutControls()
{
    using namespace cdlg_app_print_dlg;
    // Needs the final captions, so OnInitDialog calls this function after SetControlTexts.
    for (int id : {IDC_BTN_PRINT_SETUP, IDC_CHK_PRINT_UNIFORM, IDC_RD_PRINT_PORTRAIT, IDC_RD_PRINT_LANDSCAPE})
        print_page::FitToText(m_hWnd, id);
    RECT area;
    ::GetWindowRect(Item(m_hWnd, IDC_TAB_PRINT), &area);
    // With FALSE the message turns the tab control's window rectangle into the display area below
    // the tabs. The rectangle is still in screen coordinates and is mapped to the dialog
    // afterwards for MoveWindow.
    SendDlgItemMessage(IDC_TAB_PRINT, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&area), 2);
    for (CDialog* page :
         {static_cast<CDialog*>(&m_dlgPhoto), static_cast<CDialog*>(&m_dlgIndex), static_cast<CDialog*>(&m_dlgContact)})
        if (page->GetSafeHwnd())
            ::MoveWindow(page->GetSafeHwnd(), area.left, area.top, area.right - area.left, area.bottom - area.top,
                         FALSE);
}

void CDlgAppPrint::SetOrientationIcon()
{
    using namespace cdlg_app_print_dlg;
    // 1044 the landscape page, 1045 the portrait one.
    SendDlgItemMessage(IDC_ST_PRINT_ORIENT_ICON, STM_SETICON,
                       reinterpret_cast<WPARAM>(SharedIcon(m_nOrientation == 1 ? 1044 : 1045, 32)));
    ::InvalidateRect(Item(m_hWnd, IDC_ST_PRINT_ORIENT_ICON), nullptr, TRUE);
}

void CDlgAppPrint::SetPageCounterText()
{
    // The engine keeps the counter text in m_strPageCounter even without a window to show it.
    if (GetSafeHwnd())
        SetDlgItemText(IDC_ST_PRINT_PAGE, m_strPageCounter);
}

int CDlgAppPrint::CopiesFromSpin() const
{
    return static_cast<int>(SendDlgItemMessage(IDC_SPN_PRINT_COPIES, UDM_GETPOS32, 0, 0));
}

// ---------------------------------------------------------------------------
// Controls

void CDlgAppPrint::OnSelChangeTab(NMHDR*, LRESULT* result)
{
    // The notification comes after the selection has changed, so the control already answers the
    // new tab.
    ChangeTabSheet(static_cast<int>(SendDlgItemMessage(IDC_TAB_PRINT, TCM_GETCURSEL)));
    *result = 0;
}

void CDlgAppPrint::ChangeTabSheet(int tab)
{
    using namespace cdlg_app_print_dlg;
    // An index outside the tabs, such as the -1 of a control without a selection, falls back to
    // the photo page.
    if (tab < 0 || tab > 2)
        tab = 0;
    m_dlgPhoto.KillTimers();
    // Setting the selection by message does not raise TCN_SELCHANGE, so this does not call back
    // into the function.
    if (SendDlgItemMessage(IDC_TAB_PRINT, TCM_GETCURSEL) != tab)
        SendDlgItemMessage(IDC_TAB_PRINT, TCM_SETCURSEL, tab);
    CDialog* pages[3] = {&m_dlgPhoto, &m_dlgIndex, &m_dlgContact};
    for (int p = 0; p < 3; ++p)
        if (pages[p]->GetSafeHwnd())
            pages[p]->ShowWindow(p == tab ? SW_SHOW : SW_HIDE);
    // Focus stays on the tab control when the user is moving along the tabs with the keyboard;
    // otherwise it goes to the shown page.
    if (::GetFocus() != Item(m_hWnd, IDC_TAB_PRINT) && pages[tab]->GetSafeHwnd())
        ::SetFocus(pages[tab]->GetSafeHwnd());
    UpdateData(TRUE);
    // Stored before the pass because the grid and the page count depend on the kind. The pass
    // starts at the first page, since the old page number belonged to another grid.
    m_pRecord->m_nPrintKind = tab;
    UpdatePrintLayout(TRUE);
}

// Runs the system's printer setup on a copy of the current settings and, when confirmed, makes the
// choice the new default and lays out for it.
void CDlgAppPrint::OnBtnSetting()
{
    CString device, port;
    DEVMODEA* mode = nullptr;
    PRINTDLGA setup{};
    setup.lStructSize = sizeof setup;
    setup.hwndOwner = m_hWnd;
    setup.Flags = PD_PRINTSETUP | PD_RETURNDC;
    if (CBCT_PrinterAccess::Get()->GetDefaults(&device, &port, &mode)) {
        // A DEVMODE is followed by the driver's private bytes, so both parts are copied; the
        // structure alone would lose driver settings.
        const size_t bytes = static_cast<size_t>(mode->dmSize) + mode->dmDriverExtra;
        // The setup dialog may free or replace this handle, so it gets its own movable block. If
        // the allocation fails the handle is null and the dialog starts from the system's default
        // printer.
        setup.hDevMode = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (setup.hDevMode) {
            memcpy(::GlobalLock(setup.hDevMode), mode, bytes);
            ::GlobalUnlock(setup.hDevMode);
        }
    }
    CWnd* previous = CBCT_Calc::DoModalLock(this);
    const BOOL ok = ::PrintDlgA(&setup);
    CBCT_Calc::DoModalUnLock(previous);
    if (ok && setup.hDevMode) {
        auto* chosen = static_cast<DEVMODEA*>(::GlobalLock(setup.hDevMode));
        // The previous names stay in use when the dialog answers no device names.
        CString chosenDevice = device, chosenPort = port;
        if (setup.hDevNames) {
            auto* names = static_cast<DEVNAMES*>(::GlobalLock(setup.hDevNames));
            // The offsets count characters from the start of the block, and in the ANSI version a
            // character is one byte. The text is copied into the strings before the block is
            // unlocked.
            chosenDevice = reinterpret_cast<const char*>(names) + names->wDeviceOffset;
            chosenPort = reinterpret_cast<const char*>(names) + names->wOutputOffset;
            ::GlobalUnlock(setup.hDevNames);
        }
        if (chosen) {
            // Comes before the layout, because UpdatePrintLayout opens whatever printer is the
            // default by then.
            CBCT_PrinterAccess::Get()->SetDefaults(chosen, chosenDevice, chosenPort);
            m_nOrientation = chosen->dmOrientation == DMORIENT_PORTRAIT ? 0 : 1;
            m_pRecord->m_nOrientation = m_nOrientation;
            m_pRecord->m_nCopies = std::min(std::max<int>(chosen->dmCopies, 1), 9999);
            SendDlgItemMessage(IDC_SPN_PRINT_COPIES, UDM_SETPOS32, 0, m_pRecord->m_nCopies);
        }
        ::GlobalUnlock(setup.hDevMode);
        print_page::SetChecked(m_hWnd, IDC_RD_PRINT_PORTRAIT, m_nOrientation == 0);
        print_page::SetChecked(m_hWnd, IDC_RD_PRINT_LANDSCAPE, m_nOrientation == 1);
        SetOrientationIcon();
        // PD_RETURNDC has the setup answer a context for the chosen printer, which saves opening
        // another one.
        if (setup.hDC) {
            CDC printer;
            printer.Attach(setup.hDC);
            // The CDC owns the context after Attach and deletes it at the end of the block;
            // clearing the field keeps the clean-up below from deleting it twice.
            setup.hDC = nullptr;
            DrawPrintLayout(&printer, FALSE);
        } else {
            UpdatePrintLayout(FALSE);
        }
    }
    // Reached after a cancel too, when the block allocated above still has to be freed.
    if (setup.hDC)
        ::DeleteDC(setup.hDC);
    if (setup.hDevMode)
        ::GlobalFree(setup.hDevMode);
    if (setup.hDevNames)
        ::GlobalFree(setup.hDevNames);
}

void CDlgAppPrint::OnOrientation()
{
    DEVMODEA* mode = nullptr;
    // Without a default printer the record keeps its orientation.
    if (!CBCT_PrinterAccess::Get()->GetDefaults(nullptr, nullptr, &mode))
        return;
    m_nOrientation = print_page::Checked(m_hWnd, IDC_RD_PRINT_LANDSCAPE) ? 1 : 0;
    // The printer settings, the record and m_nOrientation receive the same value, so the pass
    // below asks for a context in the orientation just chosen.
    mode->dmOrientation = static_cast<short>(m_nOrientation == 0 ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE);
    m_pRecord->m_nOrientation = m_nOrientation;
    SetOrientationIcon();
    UpdatePrintLayout(FALSE);
}

void CDlgAppPrint::OnNextPage()
{
    // On the last page, for example index 2 of 3, the test 3 < 3 fails and the page stays.
    if (m_nCurrentPage + 1 < m_nPageCount)
        ShowPreviewPage(m_nCurrentPage + 1);
    InvalidatePreviewArea();
}

void CDlgAppPrint::OnPrevPage()
{
    if (m_nCurrentPage - 1 >= 0)
        ShowPreviewPage(m_nCurrentPage - 1);
    InvalidatePreviewArea();
}

void CDlgAppPrint::OnSelChangeCellShape()
{
    HWND photo = m_dlgPhoto.GetSafeHwnd();
    // The new shape is not stored here: ApplyLayout reads it from the list during the pass below.
    if (SendDlgItemMessage(IDC_CMB_PRINT_CELL_SHAPE, CB_GETCURSEL) == 2) {
        print_page::SetChecked(photo, IDC_CHK_PRINT_ROTATE, false);
        print_page::Enable(photo, IDC_CHK_PRINT_ROTATE, FALSE);
        print_page::Enable(photo, IDC_CMB_PRINT_ROTATE, FALSE);
        m_pRecord->m_nAutoRotate = 0;
    } else {
        // Leaving the square shape makes the check box available again but does not restore an
        // earlier tick. The direction list follows the box.
        print_page::Enable(photo, IDC_CHK_PRINT_ROTATE, TRUE);
        print_page::Enable(photo, IDC_CMB_PRINT_ROTATE, print_page::Checked(photo, IDC_CHK_PRINT_ROTATE));
    }
    UpdatePrintLayout(FALSE);
}

void CDlgAppPrint::OnMarginUniform()
{
    // ApplyLayout reads the check box itself, so a pass is enough to take the change over.
    UpdatePrintLayout(FALSE);
}

void CDlgAppPrint::OnChangeCopies()
{
    char text[32] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_ED_PRINT_COPIES, text, sizeof text);
    // Empty or non-numeric text reads as 0, which lies outside the spin's range of 1 to 9999.
    const int typed = atoi(text);
    const int position = LOWORD(SendDlgItemMessage(IDC_SPN_PRINT_COPIES, UDM_GETPOS32, 0, 0));
    // When the typed number and the spin disagree, the spin's position is set again and the
    // printer settings are left alone.
    if (typed != position) {
        SendDlgItemMessage(IDC_SPN_PRINT_COPIES, UDM_SETPOS32, 0, position);
        return;
    }
    DEVMODEA* mode = nullptr;
    if (CBCT_PrinterAccess::Get()->GetDefaults(nullptr, nullptr, &mode))
        mode->dmCopies = static_cast<short>(typed);
}

LRESULT CDlgAppPrint::OnShortcutKey(WPARAM key, LPARAM)
{
    using namespace cdlg_app_print_dlg;
    // Virtual-key codes of letters equal their capitals, so one case serves both states of Shift.
    // Most commands click the button by message and so run the same handler as the mouse; C and Y
    // just move the focus.
    switch (key) {
    case 'C':
        ::SetFocus(Item(m_hWnd, IDC_ED_PRINT_COPIES));
        break;
    case 'K':
        SendDlgItemMessage(IDC_CHK_PRINT_UNIFORM, BM_CLICK);
        break;
    case 'L':
        SendDlgItemMessage(IDC_RD_PRINT_LANDSCAPE, BM_CLICK);
        break;
    case 'O':
        SendDlgItemMessage(IDC_RD_PRINT_PORTRAIT, BM_CLICK);
        break;
    case 'P':
        SendDlgItemMessage(IDOK, BM_CLICK);
        break;
    case 'S':
        SendDlgItemMessage(IDC_BTN_PRINT_SETUP, BM_CLICK);
        break;
    case 'Y':
        ::SetFocus(Item(m_hWnd, IDC_CMB_PRINT_CELL_SHAPE));
        break;
    default:
        break;
    }
    return 0;
}

void CDlgAppPrint::OnPaint()
{
    CPaintDC dc(this);
    HDC hdc = dc.GetSafeHdc();
    if (m_pPreview && m_pPreview->GetSafeHwnd()) {
        RECT preview;
        ::GetWindowRect(m_pPreview->GetSafeHwnd(), &preview);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&preview), 2);
        CPen pen(PS_SOLID, 3, RGB(0, 0, 0));
        CBCT_Calc::DrawRectangle(&dc, &pen, CRect(preview));
    }
    // The sunken frame has dark left and top edges and light right and bottom ones. Right and
    // bottom of a rectangle lie just outside it, hence the - 1: an area 400 wide from 0 has its
    // last column at 399.
    const CRect& a = m_rcPreviewArea;
    HPEN dark = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_3DDKSHADOW));
    HPEN light = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_3DHILIGHT));
    HGDIOBJ previous = ::SelectObject(hdc, dark);
    ::MoveToEx(hdc, a.left, a.bottom - 1, nullptr);
    ::LineTo(hdc, a.left, a.top);
    ::LineTo(hdc, a.right - 1, a.top);
    ::SelectObject(hdc, light);
    ::LineTo(hdc, a.right - 1, a.bottom - 1);
    ::LineTo(hdc, a.left, a.bottom - 1);
    ::SelectObject(hdc, previous);
    ::DeleteObject(dark);
    ::DeleteObject(light);
}

void CDlgAppPrint::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    CDialog::OnActivate(state, other, minimized);
    // Activation by a mouse click arrives as WA_CLICKACTIVE and does not repaint here.
    if (state == WA_ACTIVE)
        Invalidate(TRUE);
}

void CDlgAppPrint::OnBtnHelp()
{
    // In the order of the print kinds; the kind is clamped to 0 to 2 so that a record value
    // outside it cannot index past the table.
    const int topics[3] = {2430, 2440, 2450};
    const int kind = std::min(std::max(m_pRecord->m_nPrintKind, 0), 2);
    if (m_pApp)
        m_pApp->m_fnHelp(this, topics[kind]);
}

LRESULT CDlgAppPrint::OnHelpInfo(WPARAM, LPARAM)
{
    OnBtnHelp();
    return TRUE;
}

void CDlgAppPrint::InvalidatePreviewArea()
{
    // The dialog's part is repainted without erasing the background, while the preview window
    // erases its own.
    if (GetSafeHwnd())
        ::InvalidateRect(m_hWnd, &m_rcPreviewArea, FALSE);
    if (m_pPreview && m_pPreview->GetSafeHwnd())
        m_pPreview->Invalidate(TRUE);
}

// ---------------------------------------------------------------------------
// Setters of the pages

void CDlgAppPrint::SetPhotoGrid(int rows, int columns)
{
    rows = std::min(std::max(rows, 1), kPrintMaxPhotoGrid);
    columns = std::min(std::max(columns, 1), kPrintMaxPhotoGrid);
    // Compared after clamping: a request for 0 rows on a grid that already has 1 counts as
    // unchanged, so the pass runs but the shown page stays.
    const BOOL changed = rows != m_pRecord->m_nPhotoRows || columns != m_pRecord->m_nPhotoColumns;
    m_pRecord->m_nPhotoRows = rows;
    m_pRecord->m_nPhotoColumns = columns;
    UpdatePrintLayout(changed);
}

void CDlgAppPrint::SetPaper(int paper, int precutType)
{
    m_pRecord->m_nPaper = paper ? 1 : 0;
    m_pRecord->m_nPrecutType = precutType > 0 ? 1 : 0;
    // Returns to the first page even when the paper is the same as before.
    UpdatePrintLayout(TRUE);
}

void CDlgAppPrint::SetArrangeWithoutMargins(int on)
{
    m_pRecord->m_nArrangeWithoutMargins = on ? 1 : 0;
    // Switching this on clears the chosen print size and the kept aspect. Switching it off does
    // not bring them back.
    if (on) {
        m_pRecord->m_nSelectPrintSize = 0;
        m_pRecord->m_nMaintainAspect = 0;
    }
    UpdatePrintLayout(FALSE);
}

void CDlgAppPrint::SetCopiesPerPicture(int count)
{
    m_pRecord->m_nCopiesPerPicture = std::min(std::max(count, 1), kPrintMaxCopiesPerPicture);
    // Copies change the number of pages but not the cells, so the page is recounted from the first
    // one without a layout pass.
    ShowPreviewPage(0);
    InvalidatePreviewArea();
}

void CDlgAppPrint::SetAutoRotate(int on, int direction)
{
    m_pRecord->m_nAutoRotate = on ? 1 : 0;
    m_pRecord->m_nAutoRotateType = direction > 0 ? 1 : 0;
    // The cells stay as they are; the current page's pictures are just handed to the preview
    // again.
    ShowPreviewPage(m_nCurrentPage);
    InvalidatePreviewArea();
}

void CDlgAppPrint::SetPrintDate(int on, int format)
{
    m_pRecord->m_nPrintDate = on ? 1 : 0;
    m_pRecord->m_nDateFormat = format > 0 ? 1 : 0;
    // Neither cells nor page count are recomputed here, so a repaint is enough.
    InvalidatePreviewArea();
}

void CDlgAppPrint::SetPrintEntireArea(int on)
{
    m_pRecord->m_nPrintEntireArea = on ? 1 : 0;
    InvalidatePreviewArea();
}

void CDlgAppPrint::SetIndexGrid(int rows, int columns)
{
    rows = std::min(std::max(rows, 1), kPrintMaxSheetGrid);
    columns = std::min(std::max(columns, 1), kPrintMaxSheetGrid);
    const BOOL changed = rows != m_pRecord->m_nIndexRows || columns != m_pRecord->m_nIndexColumns;
    m_pRecord->m_nIndexRows = rows;
    m_pRecord->m_nIndexColumns = columns;
    // A pass is made even for an unchanged grid; just the return to the first page depends on the
    // change.
    UpdatePrintLayout(changed);
}

void CDlgAppPrint::SetIndexTexts(int fileName, int shootingDate)
{
    m_pRecord->m_nIndexFileName = fileName ? 1 : 0;
    m_pRecord->m_nIndexShootingDate = shootingDate ? 1 : 0;
    // Goes through a full pass, since Layout works from the record these two flags were written
    // to.
    UpdatePrintLayout(FALSE);
}

void CDlgAppPrint::SetContactGrid(int rows, int columns)
{
    // Unlike the other grids, an unchanged request makes no pass at all.
    if (rows == m_pRecord->m_nContactRows && columns == m_pRecord->m_nContactColumns)
        return;
    rows = std::min(std::max(rows, 1), kPrintMaxSheetGrid);
    columns = std::min(std::max(columns, 1), kPrintMaxSheetGrid);
    // Can still be false after the test above, which saw the values before clamping: 0 rows
    // against a stored 1 becomes 1 again, and the pass keeps the current page.
    const BOOL changed = rows != m_pRecord->m_nContactRows || columns != m_pRecord->m_nContactColumns;
    m_pRecord->m_nContactRows = rows;
    m_pRecord->m_nContactColumns = columns;
    UpdatePrintLayout(changed);
}

void CDlgAppPrint::SetContactItems(DWORD mask)
{
    // The mask keeps the low 25 bits, one for each information line of a contact sheet.
    m_pRecord->m_dwContactItems = mask & 0x1FFFFFF;
    UpdatePrintLayout(FALSE);
}

void CDlgAppPrint::SetContactTextPlacement(int placement)
{
    m_pRecord->m_nTextPlacement = placement ? 1 : 0;
    UpdatePrintLayout(FALSE);
}

void CDlgAppPrint::SetContactHeaderFont(const LOGFONTA& font, COLORREF colour)
{
    m_pRecord->m_lfContactHeader = font;
    m_pRecord->m_crContactHeader = colour;
    // The new font has to be measured on the printer, so a full pass runs; MeasureFonts reads it
    // from the record.
    UpdatePrintLayout(FALSE);
}

void CDlgAppPrint::SetContactInfoFont(const LOGFONTA& font, COLORREF colour)
{
    m_pRecord->m_lfContactText = font;
    m_pRecord->m_crContactText = colour;
    // As with the header font, the line height of the contact texts is measured again by this
    // pass.
    UpdatePrintLayout(FALSE);
}
