/*
 * Edits the index sheet settings: grid, file name and shooting date, their fonts, and the header
 * and footer. Opening loads the controls from the shared print layout record. Later changes go
 * through the print dialog's setters, or straight into the record followed by UpdatePrintLayout.
 * The print dialog's layout lock is raised during opening, because the page runs its own change
 * handlers while it sets itself up.
 */
#include "CDlgPrintPages.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CDlgAppPrint.h"
#include "PrintPageSupport.h"
#include "PrintRes.h"

using namespace print_page;

BEGIN_MESSAGE_MAP(CDlgPrintIndex, CDialog)
ON_EN_CHANGE(IDC_ED_PRINT_ROWS, OnChangeGrid)
ON_EN_CHANGE(IDC_ED_PRINT_COLUMNS, OnChangeGrid)
ON_BN_CLICKED(IDC_CHK_PRINT_FILE_NAME, OnChkTexts)
ON_BN_CLICKED(IDC_CHK_PRINT_SHOOT_DATE, OnChkTexts)
ON_BN_CLICKED(IDC_CHK_PRINT_HEADER, OnChkHeader)
ON_BN_CLICKED(IDC_BTN_PRINT_HEADER_ITEMS, OnBtnItems)
ON_BN_CLICKED(IDC_BTN_PRINT_FONT, OnBtnFont)
ON_BN_CLICKED(IDC_BTN_PRINT_HEADER_FONT, OnBtnHeaderFont)
ON_WM_SIZE()
END_MESSAGE_MAP()

CDlgPrintIndex::CDlgPrintIndex() : m_pApp(CBCT_ApplicationApp::GetApp())
{
    m_lpszTemplateName = MAKEINTRESOURCEA(IDD_PRINT_INDEX);
    if (m_pApp)
        m_pRecord = &m_pApp->m_PrintLayoutData;
}

BOOL CDlgPrintIndex::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The ranges come before the positions because an up-down control clamps a position to its
    // range: a stored 15 would show as 12.
    SendDlgItemMessage(IDC_SPN_PRINT_ROWS, UDM_SETRANGE32, 1, 12);
    SendDlgItemMessage(IDC_SPN_PRINT_COLUMNS, UDM_SETRANGE32, 1, 12);
    // The lock is a counter, so this increment needs its matching decrement before the method
    // returns.
    if (m_pPrintDlg)
        ++m_pPrintDlg->m_nLayoutLock;
    if (m_pRecord) {
        SendDlgItemMessage(IDC_SPN_PRINT_ROWS, UDM_SETPOS32, 0, m_pRecord->m_nIndexRows);
        SendDlgItemMessage(IDC_SPN_PRINT_COLUMNS, UDM_SETPOS32, 0, m_pRecord->m_nIndexColumns);
        SetChecked(m_hWnd, IDC_CHK_PRINT_FILE_NAME, m_pRecord->m_nIndexFileName != 0);
        SetChecked(m_hWnd, IDC_CHK_PRINT_SHOOT_DATE, m_pRecord->m_nIndexShootingDate != 0);
        SetChecked(m_hWnd, IDC_CHK_PRINT_HEADER, m_pRecord->m_nIndexHeaderFooter != 0);
    }
    SetText(m_hWnd, IDC_GRP_PRINT_LAYOUT, 10046);
    SetText(m_hWnd, IDC_ST_PRINT_ROWS, 10221, true);
    SetText(m_hWnd, IDC_ST_PRINT_COLUMNS, 10222, true);
    SetText(m_hWnd, IDC_GRP_PRINT_INFO, 10639);
    SetText(m_hWnd, IDC_CHK_PRINT_FILE_NAME, 10538);
    SetText(m_hWnd, IDC_CHK_PRINT_SHOOT_DATE, 10637);
    SetText(m_hWnd, IDC_BTN_PRINT_FONT, 10387);
    SetText(m_hWnd, IDC_CHK_PRINT_HEADER, 10539);
    SetText(m_hWnd, IDC_BTN_PRINT_HEADER_ITEMS, 10386);
    SetText(m_hWnd, IDC_BTN_PRINT_HEADER_FONT, 10388);
    // The arguments are ignored, so zeros will do; the texts must be set by now because the boxes
    // are fitted to them.
    OnSize(0, 0, 0);
    // Brings the two header buttons in line with the loaded check mark.
    OnChkHeader();
    if (m_pPrintDlg)
        --m_pPrintDlg->m_nLayoutLock;
    return TRUE;
}

void CDlgPrintIndex::OnSize(UINT, int, int)
{
    for (int id : {IDC_CHK_PRINT_FILE_NAME, IDC_CHK_PRINT_SHOOT_DATE, IDC_CHK_PRINT_HEADER})
        FitToText(m_hWnd, id);
}

void CDlgPrintIndex::OnChangeGrid()
{
    int rows = 0, columns = 0;
    // Nothing is passed on while GridAgrees refuses the fields.
    if (GridAgrees(m_hWnd, &rows, &columns) && m_pPrintDlg)
        m_pPrintDlg->SetIndexGrid(rows, columns);
}

void CDlgPrintIndex::OnChkTexts()
{
    if (m_pPrintDlg)
        m_pPrintDlg->SetIndexTexts(Checked(m_hWnd, IDC_CHK_PRINT_FILE_NAME) ? 1 : 0,
                                   Checked(m_hWnd, IDC_CHK_PRINT_SHOOT_DATE) ? 1 : 0);
}

void CDlgPrintIndex::OnChkHeader()
{
    const bool on = Checked(m_hWnd, IDC_CHK_PRINT_HEADER);
    if (m_pRecord)
        m_pRecord->m_nIndexHeaderFooter = on ? 1 : 0;
    Enable(m_hWnd, IDC_BTN_PRINT_HEADER_FONT, on);
    Enable(m_hWnd, IDC_BTN_PRINT_HEADER_ITEMS, on);
    if (m_pPrintDlg)
        m_pPrintDlg->UpdatePrintLayout(FALSE);
}

void CDlgPrintIndex::OnBtnItems()
{
    CDlgPrintHeaderFooter items(this);
    // Must precede DoModal, since the dialog picks its texts by kind while opening; the default of
    // -1 would select the contact sheet's.
    items.m_nKind = kPrintKindIndex;
    // The item dialog has already written the record on OK, so just the layout needs renewing;
    // Cancel changes nothing.
    if (CBCT_Calc::DoModal(&items) == IDOK && m_pPrintDlg)
        m_pPrintDlg->UpdatePrintLayout(FALSE);
}

void CDlgPrintIndex::OnBtnFont()
{
    // The font dialog works directly on the record's font and colour, so the layout update below
    // already finds the new choice.
    if (!m_pRecord || !ChoosePrintFont(this, &m_pRecord->m_lfIndexText, &m_pRecord->m_crIndexText))
        return;
    if (m_pPrintDlg)
        m_pPrintDlg->UpdatePrintLayout(FALSE);
}

void CDlgPrintIndex::OnBtnHeaderFont()
{
    if (!m_pRecord || !ChoosePrintFont(this, &m_pRecord->m_lfIndexHeader, &m_pRecord->m_crIndexHeader))
        return;
    if (m_pPrintDlg)
        m_pPrintDlg->UpdatePrintLayout(FALSE);
}
