/*
 * Runs the contact sheet page of the print dialog: grid size, information items, text placement,
 * header and fonts. The controls are filled once from the application's layout record, and later
 * changes go mostly through the setters of the owning print dialog, while the header switch is
 * written to the record directly. The owner pointer may be null, but must be set before the window
 * is created for the layout lock to cover the filling. Item k of the check list stands for bit k
 * of the item mask throughout.
 */
#include "CDlgPrintPages.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CDlgAppPrint.h"
#include "PrintPageSupport.h"
#include "PrintRes.h"

using namespace print_page;

namespace {
namespace cdlg_print_contact {

// The information items in mask order (bit k, item k).
const UINT kItemTexts[CDlgPrintContact::kItemCount] = {10092, 10096, 10097, 10098, 10099, 10100, 10101, 10103, 10108,
                                                       10104, 10256, 10257, 10258, 10259, 10260, 10106, 10102, 10107,
                                                       10109, 10110, 10111, 10112, 10144, 10114, 10093};
// The check list's control id (the placeholder keeps its own).
constexpr UINT kItemListId = 26004;
// CCheckListBox's check-mark notification.
constexpr UINT kCheckChange = 40;

}  // namespace cdlg_print_contact
}  // namespace

// The check list is missing here because its check-mark notification is caught in OnCommand.
BEGIN_MESSAGE_MAP(CDlgPrintContact, CDialog)
ON_EN_CHANGE(IDC_ED_PRINT_ROWS, OnChangeGrid)
ON_EN_CHANGE(IDC_ED_PRINT_COLUMNS, OnChangeGrid)
ON_BN_CLICKED(IDC_RD_PRINT_RIGHT, OnRadioPlacement)
ON_BN_CLICKED(IDC_RD_PRINT_BELOW, OnRadioPlacement)
ON_BN_CLICKED(IDC_CHK_PRINT_HEADER, OnChkHeader)
ON_BN_CLICKED(IDC_BTN_PRINT_HEADER_ITEMS, OnBtnItems)
ON_BN_CLICKED(IDC_BTN_PRINT_FONT, OnBtnFont)
ON_BN_CLICKED(IDC_BTN_PRINT_HEADER_FONT, OnBtnHeaderFont)
ON_WM_SIZE()
END_MESSAGE_MAP()

CDlgPrintContact::CDlgPrintContact() : m_pApp(CBCT_ApplicationApp::GetApp())
{
    m_lpszTemplateName = MAKEINTRESOURCEA(IDD_PRINT_CONTACT);
    // Points at the application's own layout data, not a copy, so writes through m_pRecord change
    // it at once.
    if (m_pApp)
        m_pRecord = &m_pApp->m_PrintLayoutData;
}

// Lays the check list over the hidden placeholder, so the dialog template decides its place.
// WM_SIZE can arrive before the list has been created, hence the early return.
void CDlgPrintContact::PlaceList()
{
    HWND holder = ::GetDlgItem(m_hWnd, IDC_ST_PRINT_ITEM_LIST);
    if (holder == nullptr || !m_lstItems.GetSafeHwnd())
        return;
    // The placeholder's screen rectangle is converted to client coordinates, both corners in one
    // call. Inserting the list directly behind the placeholder also gives it that place in the tab
    // order.
    RECT r;
    ::GetWindowRect(holder, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    ::SetWindowPos(m_lstItems.GetSafeHwnd(), holder, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
}

BOOL CDlgPrintContact::OnInitDialog()
{
    using namespace cdlg_print_contact;
    CDialog::OnInitDialog();
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_ST_PRINT_ITEM_LIST), SW_HIDE);
    // The 10 x 10 rectangle is provisional; PlaceList sets the real one. LBS_SORT must stay out,
    // as the items are found by their position.
    m_lstItems.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_MULTIPLESEL |
                          LBS_HASSTRINGS,
                      CRect(0, 0, 10, 10), this, kItemListId);
    if (m_lstItems.GetSafeHwnd())
        m_lstItems.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    PlaceList();
    SetText(m_hWnd, IDC_GRP_PRINT_LAYOUT, 10046);
    SetText(m_hWnd, IDC_ST_PRINT_ROWS, 10221, true);
    SetText(m_hWnd, IDC_ST_PRINT_COLUMNS, 10222, true);
    SetText(m_hWnd, IDC_GRP_PRINT_INFO, 10639);
    SetText(m_hWnd, IDC_ST_PRINT_ITEMS, 10219);
    SetText(m_hWnd, IDC_ST_PRINT_PLACEMENT, 10640, true);
    SetText(m_hWnd, IDC_RD_PRINT_RIGHT, 10062);
    SetText(m_hWnd, IDC_RD_PRINT_BELOW, 10063);
    SetText(m_hWnd, IDC_BTN_PRINT_FONT, 10387);
    SetText(m_hWnd, IDC_CHK_PRINT_HEADER, 10539);
    SetText(m_hWnd, IDC_BTN_PRINT_HEADER_ITEMS, 10386);
    SetText(m_hWnd, IDC_BTN_PRINT_HEADER_FONT, 10388);
    // Inserted at index k to keep list position and mask bit the same. If the list could not be
    // created, the loop ends at once.
    for (int k = 0; k < kItemCount && m_lstItems.GetSafeHwnd(); ++k)
        m_lstItems.SendMessage(
            LB_INSERTSTRING, k,
            reinterpret_cast<LPARAM>(static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(kItemTexts[k]))));
    for (int id : {IDC_RD_PRINT_RIGHT, IDC_RD_PRINT_BELOW, IDC_CHK_PRINT_HEADER})
        FitToText(m_hWnd, id);
    SendDlgItemMessage(IDC_SPN_PRINT_ROWS, UDM_SETRANGE32, 1, 12);
    SendDlgItemMessage(IDC_SPN_PRINT_COLUMNS, UDM_SETRANGE32, 1, 12);
    // Setting the spins can change their edit fields and so fire OnChangeGrid while the page is
    // half filled. The lock is a counter, so this increment needs its matching decrement below.
    if (m_pPrintDlg)
        ++m_pPrintDlg->m_nLayoutLock;
    if (m_pRecord) {
        SendDlgItemMessage(IDC_SPN_PRINT_ROWS, UDM_SETPOS32, 0, m_pRecord->m_nContactRows);
        SendDlgItemMessage(IDC_SPN_PRINT_COLUMNS, UDM_SETPOS32, 0, m_pRecord->m_nContactColumns);
        SetItemChecks(m_pRecord->m_dwContactItems);
        // Any non-zero placement counts as below the image, so exactly one of the two radio
        // buttons gets checked.
        m_nPlacement = m_pRecord->m_nTextPlacement ? 1 : 0;
        SetChecked(m_hWnd, IDC_RD_PRINT_RIGHT, m_nPlacement == 0);
        SetChecked(m_hWnd, IDC_RD_PRINT_BELOW, m_nPlacement == 1);
        SetChecked(m_hWnd, IDC_CHK_PRINT_HEADER, m_pRecord->m_nContactHeaderFooter != 0);
    }
    // Called by hand because setting a check mark by code sends no click. It brings the two header
    // buttons in line with the check box, still under the lock.
    OnChkHeader();
    if (m_pPrintDlg)
        --m_pPrintDlg->m_nLayoutLock;
    return TRUE;
}

void CDlgPrintContact::OnSize(UINT, int, int)
{
    PlaceList();
}

// Mask 5 checks items 0 and 2 and clears the rest. Bits from kItemCount upwards are ignored.
void CDlgPrintContact::SetItemChecks(DWORD mask)
{
    if (!m_lstItems.GetSafeHwnd())
        return;
    for (int k = 0; k < kItemCount; ++k)
        m_lstItems.SetCheck(k, (mask >> k) & 1);
    m_lstItems.Invalidate();
}

// The reverse of SetItemChecks. Without a list window the result is 0, which reads the same as no
// item chosen.
DWORD CDlgPrintContact::GetItemMask() const
{
    DWORD mask = 0;
    for (int k = 0; k < kItemCount && m_lstItems.GetSafeHwnd(); ++k) {
        if (m_lstItems.GetCheck(k))
            mask |= 1u << k;
    }
    return mask;
}

// Both the notification code and the sender must match, since another control could send the same
// code. An unchanged mask is not passed on, and without a print dialog the record is written here.
// The base class still gets every command, or the message map would stop working.
BOOL CDlgPrintContact::OnCommand(WPARAM wParam, LPARAM lParam)
{
    using namespace cdlg_print_contact;
    if (HIWORD(wParam) == kCheckChange && reinterpret_cast<HWND>(lParam) == m_lstItems.GetSafeHwnd()) {
        const DWORD mask = GetItemMask();
        if (m_pRecord && mask != m_pRecord->m_dwContactItems && m_pPrintDlg)
            m_pPrintDlg->SetContactItems(mask);
        else if (m_pRecord && !m_pPrintDlg)
            m_pRecord->m_dwContactItems = mask;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgPrintContact::OnChangeGrid()
{
    int rows = 0, columns = 0;
    // Rows and columns are passed on only when GridAgrees accepts the fields, so an edit it
    // rejects leaves the layout alone.
    if (GridAgrees(m_hWnd, &rows, &columns) && m_pPrintDlg)
        m_pPrintDlg->SetContactGrid(rows, columns);
}

void CDlgPrintContact::OnRadioPlacement()
{
    // The stored value is 1 for below and 0 for right of the image, the same coding OnInitDialog
    // reads.
    m_nPlacement = Checked(m_hWnd, IDC_RD_PRINT_BELOW) ? 1 : 0;
    if (m_pPrintDlg)
        m_pPrintDlg->SetContactTextPlacement(m_nPlacement);
}

// Serves both the click and the first filling. The record is updated before the layout call, so
// the layout is worked out with the new setting.
void CDlgPrintContact::OnChkHeader()
{
    const bool on = Checked(m_hWnd, IDC_CHK_PRINT_HEADER);
    if (m_pRecord)
        m_pRecord->m_nContactHeaderFooter = on ? 1 : 0;
    Enable(m_hWnd, IDC_BTN_PRINT_HEADER_FONT, on);
    Enable(m_hWnd, IDC_BTN_PRINT_HEADER_ITEMS, on);
    if (m_pPrintDlg)
        m_pPrintDlg->UpdatePrintLayout(FALSE);
}

void CDlgPrintContact::OnBtnItems()
{
    CDlgPrintHeaderFooter items(this);
    items.m_nKind = kPrintKindContact;
    // Cancel leaves the layout as it is; only OK has it worked out again.
    if (CBCT_Calc::DoModal(&items) == IDOK && m_pPrintDlg)
        m_pPrintDlg->UpdatePrintLayout(FALSE);
}

void CDlgPrintContact::OnBtnFont()
{
    if (!m_pRecord)
        return;
    // The chooser works on copies, so cancelling leaves the record untouched. A choice takes
    // effect only through the print dialog and is dropped when there is none.
    LOGFONTA font = m_pRecord->m_lfContactText;
    COLORREF colour = m_pRecord->m_crContactText;
    if (ChoosePrintFont(this, &font, &colour) && m_pPrintDlg)
        m_pPrintDlg->SetContactInfoFont(font, colour);
}

void CDlgPrintContact::OnBtnHeaderFont()
{
    if (!m_pRecord)
        return;
    // Copies again, this time of the header's font and colour, which are kept apart from those of
    // the information texts.
    LOGFONTA font = m_pRecord->m_lfContactHeader;
    COLORREF colour = m_pRecord->m_crContactHeader;
    if (ChoosePrintFont(this, &font, &colour) && m_pPrintDlg)
        m_pPrintDlg->SetContactHeaderFont(font, colour);
}
