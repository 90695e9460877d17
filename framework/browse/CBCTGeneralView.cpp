#include "CBCTGeneralView.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CDlgAppComment.h"
#include "CDlgBCTProperty.h"
#include "DialogsRes.h"

#include <commctrl.h>
#include <string.h>

BEGIN_MESSAGE_MAP(CBCTGeneralView, CDialog)
ON_WM_SIZE()
ON_BN_CLICKED(IDC_BTN_SHOOTDATE, OnBtnShootDate)
ON_BN_CLICKED(IDC_BTN_COMMENT, OnBtnComment)
END_MESSAGE_MAP()

namespace {

// Label text and display item of each row, in the panel's order.
struct Row {
    UINT label;
    int item;
};
const Row kRows[] = {{10092, 0},  {10096, 1},  {10097, 2},  {10098, 3},  {10099, 27}, {10187, 4},  {10100, 5},
                     {10101, 6},  {10103, 7},  {10108, 8},  {10104, 9},  {10256, 10}, {10257, 11}, {10258, 12},
                     {10259, 13}, {10260, 14}, {10106, 15}, {10261, 16}, {10107, 17}, {10109, 18}, {10110, 19},
                     {10192, 20}, {10112, 21}, {10193, 25}, {10194, 26}, {10195, 22}, {10113, 23}, {10093, 24}};

}  // namespace

CBCTGeneralView::CBCTGeneralView() : CDialog(IDD_BCT_GENERAL, nullptr)
{
    memset(m_nItalic, 0, sizeof(m_nItalic));
    memset(m_nRowItem, 0xFF, sizeof(m_nRowItem));
}

BOOL CBCTGeneralView::CreateView(CWnd* parent, UINT id)
{
    if (!Create(IDD_BCT_GENERAL, parent))
        return FALSE;
    ::SetWindowLongPtrA(GetSafeHwnd(), GWLP_ID, static_cast<LONG_PTR>(id));
    ModifyStyle(0, WS_VISIBLE | WS_BORDER);
    return TRUE;
}

BOOL CBCTGeneralView::OnInitDialog()
{
    CDialog::OnInitDialog();
    (void)m_List.SubclassDlgItem(IDC_LST_GENERAL, this);
    return TRUE;
}

void CBCTGeneralView::InitPropertyItems()
{
    SetDlgItemText(IDC_BTN_SHOOTDATE, CBCT_ApplicationApp::LoadStringData(10023));
    SetDlgItemText(IDC_BTN_COMMENT, CBCT_ApplicationApp::LoadStringData(10643));
    if (m_List.GetSafeHwnd() == nullptr)
        return;
    m_List.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    for (int i = 0; i < 2; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = i == 0 ? 110 : 200;
        column.iSubItem = i;
        m_List.SendMessage(LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    GetDlgItem(IDC_BTN_SHOOTDATE)->EnableWindow(FALSE);
    GetDlgItem(IDC_BTN_COMMENT)->EnableWindow(FALSE);
    Layout();
}

void CBCTGeneralView::SetPropertyData(CBCT_FileData* data)
{
    if (data == nullptr || m_List.GetSafeHwnd() == nullptr)
        return;
    m_List.SendMessage(LVM_DELETEALLITEMS);
    memset(m_nRowItem, 0xFF, sizeof(m_nRowItem));
    int row = 0;
    for (const Row& r : kRows) {
        CString value = data->GetExifInfo(r.item);
        if (value == "---")
            continue;
        CString label = CBCT_ApplicationApp::LoadStringData(r.label);
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<char*>(static_cast<const char*>(label));
        const int index = static_cast<int>(m_List.SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        if (index < 0)
            continue;
        item.iSubItem = 1;
        item.pszText = const_cast<char*>(static_cast<const char*>(value));
        m_List.SendMessage(LVM_SETITEMTEXTA, index, reinterpret_cast<LPARAM>(&item));
        m_nRowItem[row++] = r.item;
    }
    const int type = data->m_nFileType;
    const bool dated = type == 1 || type == 2 || type == 8 || type == 64 || type == 512;
    GetDlgItem(IDC_BTN_SHOOTDATE)->EnableWindow(dated && data->m_nHasShootDate != 0);
    GetDlgItem(IDC_BTN_COMMENT)->EnableWindow(type == 1 || type == 2 || type == 64 || type == 512);
}

void CBCTGeneralView::ChangeItalic(int* flags)
{
    if (flags == nullptr)
        return;
    memcpy(m_nItalic, flags, sizeof(m_nItalic));
    if (m_List.GetSafeHwnd() != nullptr)
        m_List.Invalidate();
}

int CBCTGeneralView::GetRowCount() const
{
    return m_List.GetSafeHwnd() != nullptr ? static_cast<int>(m_List.SendMessage(LVM_GETITEMCOUNT)) : 0;
}

CString CBCTGeneralView::GetRowText(int row, int column) const
{
    char text[1024] = "";
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    if (m_List.GetSafeHwnd() != nullptr)
        m_List.SendMessage(LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return CString(text);
}

void CBCTGeneralView::Layout()
{
    CWnd* date = GetDlgItem(IDC_BTN_SHOOTDATE);
    CWnd* comment = GetDlgItem(IDC_BTN_COMMENT);
    if (m_List.GetSafeHwnd() == nullptr || date == nullptr || comment == nullptr)
        return;
    CRect rect;
    GetClientRect(&rect);
    const int buttonHeight = 24;
    const int half = rect.Width() / 2;
    m_List.MoveWindow(0, 0, rect.Width(), rect.Height() > buttonHeight ? rect.Height() - buttonHeight : 0);
    date->MoveWindow(2, rect.Height() - buttonHeight + 2, half - 4, buttonHeight - 4);
    comment->MoveWindow(half + 2, rect.Height() - buttonHeight + 2, half - 4, buttonHeight - 4);
}

void CBCTGeneralView::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout();
}

void CBCTGeneralView::OnBtnShootDate()
{
    CDlgAppShootDate::RunFor(m_pDlgProperty, this);
}

void CBCTGeneralView::OnBtnComment()
{
    CDlgAppComment::RunFor(m_pDlgProperty, this);
}
