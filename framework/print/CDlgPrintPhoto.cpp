// The photo page: paper, grid, copies per picture, rotation, filling,
// margins and the date; the print size lives in CDlgPrintPhotoSize.cpp.
#include "CDlgPrintPages.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_PrinterAccess.h"
#include "CDlgAppPrint.h"
#include "PrintPageSupport.h"
#include "PrintRes.h"

using namespace print_page;

// Several controls share a handler, such as the rotate box with its list and the date box with its
// two radio buttons. Those handlers read the state of the controls afresh, so it does not matter
// which one sent the message.
BEGIN_MESSAGE_MAP(CDlgPrintPhoto, CDialog)
ON_BN_CLICKED(IDC_RD_PRINT_PLAIN, OnRadioPaper)
ON_BN_CLICKED(IDC_RD_PRINT_PRECUT, OnRadioPaper)
ON_CBN_SELCHANGE(IDC_CMB_PRINT_PRECUT, OnSelChangePrecut)
ON_EN_CHANGE(IDC_ED_PRINT_ROWS, OnChangeGrid)
ON_EN_CHANGE(IDC_ED_PRINT_COLUMNS, OnChangeGrid)
ON_EN_CHANGE(IDC_ED_PRINT_PER_PICTURE, OnChangeCopies)
ON_BN_CLICKED(IDC_CHK_PRINT_SIZE, OnChkPrintSize)
ON_BN_CLICKED(IDC_CHK_PRINT_NO_MARGIN, OnChkNoMargin)
ON_BN_CLICKED(IDC_CHK_PRINT_ASPECT, OnChkKeepAspect)
ON_CBN_SELCHANGE(IDC_CMB_PRINT_UNIT, OnSelchangeUnit)
ON_BN_CLICKED(IDC_CHK_PRINT_ROTATE, OnChkRotate)
ON_CBN_SELCHANGE(IDC_CMB_PRINT_ROTATE, OnChkRotate)
ON_BN_CLICKED(IDC_CHK_PRINT_FILL, OnChkFill)
ON_BN_CLICKED(IDC_CHK_PRINT_DATE, OnChkDate)
ON_BN_CLICKED(IDC_RD_PRINT_DATE_ONLY, OnChkDate)
ON_BN_CLICKED(IDC_RD_PRINT_DATE_TIME, OnChkDate)
ON_BN_CLICKED(IDC_CHK_PRINT_SHADOW, OnChkShadow)
ON_BN_CLICKED(IDC_BTN_PRINT_FONT, OnBtnFont)
ON_EN_CHANGE(IDC_ED_PRINT_WIDTH, OnChangeWidth)
ON_EN_CHANGE(IDC_ED_PRINT_HEIGHT, OnChangeHeight)
ON_EN_KILLFOCUS(IDC_ED_PRINT_WIDTH, OnKillFocusWidth)
ON_EN_KILLFOCUS(IDC_ED_PRINT_HEIGHT, OnKillFocusHeight)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPN_PRINT_WIDTH, OnDeltaPosWidth)
ON_NOTIFY(UDN_DELTAPOS, IDC_SPN_PRINT_HEIGHT, OnDeltaPosHeight)
ON_MESSAGE(WM_PRINT_SPIN_STEP, OnSpinStepMessage)
ON_WM_TIMER()
ON_WM_SIZE()
END_MESSAGE_MAP()

CDlgPrintPhoto::CDlgPrintPhoto() : m_pApp(CBCT_ApplicationApp::GetApp())
{
    m_lpszTemplateName = MAKEINTRESOURCEA(IDD_PRINT_PHOTO);
    if (m_pApp)
        m_pRecord = &m_pApp->m_PrintLayoutData;
}

bool CDlgPrintPhoto::Checked(int id) const
{
    // Answers false while the page has no window. The qualifier is needed because this member
    // hides the helper of the same name.
    return GetSafeHwnd() && print_page::Checked(m_hWnd, id);
}

void CDlgPrintPhoto::SetChecked(int id, bool on)
{
    print_page::SetChecked(m_hWnd, id, on);
}

void CDlgPrintPhoto::Enable(int id, BOOL on)
{
    print_page::Enable(m_hWnd, id, on);
}

void CDlgPrintPhoto::SetText(int id, UINT text, bool label)
{
    print_page::SetText(m_hWnd, id, text, label);
}

BOOL CDlgPrintPhoto::OnInitDialog()
{
    // Stays false until the end of this method, which keeps OnChangeCopies from storing start
    // values and OnSize from fitting controls that have no text yet.
    m_bInit = false;
    CDialog::OnInitDialog();
    SendDlgItemMessage(IDC_SPN_PRINT_ROWS, UDM_SETRANGE32, 1, 4);
    SendDlgItemMessage(IDC_SPN_PRINT_COLUMNS, UDM_SETRANGE32, 1, 4);
    SendDlgItemMessage(IDC_SPN_PRINT_PER_PICTURE, UDM_SETRANGE32, 1, 99);
    // A start value for a page without a record; LoadFromRecord replaces it otherwise.
    SendDlgItemMessage(IDC_SPN_PRINT_PER_PICTURE, UDM_SETPOS32, 0, 1);
    SetText(IDC_GRP_PRINT_LAYOUT, 10046);
    SetText(IDC_RD_PRINT_PLAIN, 10047);
    SetText(IDC_RD_PRINT_PRECUT, 10048);
    SetText(IDC_ST_PRINT_ROWS, 10221, true);
    SetText(IDC_ST_PRINT_COLUMNS, 10222, true);
    SetText(IDC_CHK_PRINT_SIZE, 10049);
    SetText(IDC_CHK_PRINT_ASPECT, 10050);
    SetText(IDC_ST_PRINT_UNIT, 10246, true);
    SetText(IDC_ST_PRINT_PER_PICTURE, 10237, true);
    SetText(IDC_CHK_PRINT_ROTATE, 10119);
    SetText(IDC_CHK_PRINT_FILL, 10054);
    SetText(IDC_CHK_PRINT_NO_MARGIN, 10055);
    SetText(IDC_CHK_PRINT_DATE, 10238, true);
    SetText(IDC_RD_PRINT_DATE_ONLY, 10636);
    SetText(IDC_RD_PRINT_DATE_TIME, 10052);
    SetText(IDC_BTN_PRINT_FONT, 10387);
    SetText(IDC_CHK_PRINT_SHADOW, 10393);
    // Position in the pair becomes the list index, and LoadFromRecord relies on it: for the unit
    // list, index 1 has to be inches, matching kPrintUnitInch.
    const struct {
        int id;
        UINT texts[2];
    } lists[] = {{IDC_CMB_PRINT_PRECUT, {10120, 10121}},
                 {IDC_CMB_PRINT_UNIT, {10267, 10268}},
                 {IDC_CMB_PRINT_ROTATE, {10115, 10116}}};
    for (const auto& list : lists) {
        for (UINT text : list.texts)
            SendDlgItemMessage(
                list.id, CB_ADDSTRING, 0,
                reinterpret_cast<LPARAM>(static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(text))));
        SendDlgItemMessage(list.id, CB_SETCURSEL, 0);
    }
    // Comes after the texts because the controls are sized to them.
    LayoutButtons();
    SendDlgItemMessage(IDC_ED_PRINT_WIDTH, EM_LIMITTEXT, 5);
    SendDlgItemMessage(IDC_ED_PRINT_HEIGHT, EM_LIMITTEXT, 5);
    // The size spins count printer pixels, not millimetres or inches, so the upper bound is simply
    // the largest int.
    SendDlgItemMessage(IDC_SPN_PRINT_WIDTH, UDM_SETRANGE32, 1, 2147483647);
    SendDlgItemMessage(IDC_SPN_PRINT_HEIGHT, UDM_SETRANGE32, 1, 2147483647);
    Enable(IDC_CMB_PRINT_ROTATE, FALSE);

    // Raised because the handlers called below go through to the print dialog, which they would
    // otherwise ask for a layout while the page is half set up.
    if (m_pPrintDlg)
        ++m_pPrintDlg->m_nLayoutLock;
    // The controls are loaded first since the three handlers read them. OnRadioPaper comes last
    // because precut paper has to disable size controls that OnChkPrintSize may just have enabled.
    LoadFromRecord();
    OnChkPrintSize();
    OnChkDate();
    OnRadioPaper();
    CDC printer;
    if (CreateDefaultPrinterDC(&printer, m_pRecord ? m_pRecord->m_nOrientation : 1)) {
        const int resolution = CBCT_PrinterAccess::Get()->Metrics(&printer).logPixelsX;
        // Without a printer or a usable resolution the defaults stay: 96 pixels per inch with
        // steps of 9 and 4, the latter from 96 / 25.4 = 3.78 rounded.
        if (resolution > 0) {
            m_nResolution = resolution;
            m_nInchStep = PrintUnitStep(kPrintUnitInch, resolution);
            m_nMillimetreStep = PrintUnitStep(kPrintUnitMillimetre, resolution);
        }
        // A stored side below 10 printer pixels counts as no usable size, and both spins are then
        // set from the field texts, even if just one side is too small. This has to follow the
        // resolution above: 100 mm at 600 pixels per inch gives 600 x 100 / 25.4 = 2362 pixels.
        if (m_pRecord && (m_pRecord->m_nPrintSizePortrait < 10 || m_pRecord->m_nPrintSizeLandscape < 10)) {
            CString text;
            GetDlgItemText(IDC_ED_PRINT_WIDTH, text);
            SetPos(IDC_SPN_PRINT_WIDTH, ToPrinterPixels(atof(text)));
            GetDlgItemText(IDC_ED_PRINT_HEIGHT, text);
            SetPos(IDC_SPN_PRINT_HEIGHT, ToPrinterPixels(atof(text)));
        }
    }
    if (m_pPrintDlg)
        --m_pPrintDlg->m_nLayoutLock;
    m_bInit = true;
    return TRUE;
}

void CDlgPrintPhoto::LoadFromRecord()
{
    // The controls must exist, so a call before the window is created changes nothing.
    if (!m_pRecord || !GetSafeHwnd())
        return;
    const CBCT_PrintLayoutData& r = *m_pRecord;
    SetPos(IDC_SPN_PRINT_ROWS, r.m_nPhotoRows);
    SetPos(IDC_SPN_PRINT_COLUMNS, r.m_nPhotoColumns);
    // Read back from the spins rather than from the record, so the kept grid is the one the
    // controls accepted within their range of 1 to 4. OnRadioPaper later writes it into the record
    // for plain paper.
    m_nSavedRows = Pos(IDC_SPN_PRINT_ROWS);
    m_nSavedColumns = Pos(IDC_SPN_PRINT_COLUMNS);
    // Any nonzero value counts as precut, which keeps m_nPaper at 0 or 1 for the comparisons
    // below.
    m_nPaper = r.m_nPaper ? 1 : 0;
    SetChecked(IDC_RD_PRINT_PLAIN, m_nPaper == 0);
    SetChecked(IDC_RD_PRINT_PRECUT, m_nPaper == 1);
    SendDlgItemMessage(IDC_CMB_PRINT_PRECUT, CB_SETCURSEL, r.m_nPrecutType ? 1 : 0);
    SetChecked(IDC_CHK_PRINT_SIZE, r.m_nSelectPrintSize != 0);
    SendDlgItemMessage(IDC_CMB_PRINT_UNIT, CB_SETCURSEL, r.m_nUnit == kPrintUnitInch ? 1 : 0);
    // The portrait field feeds the width and the landscape field the height, both in printer
    // pixels; the page's orientation plays no part here.
    SetPos(IDC_SPN_PRINT_WIDTH, r.m_nPrintSizePortrait);
    SetPos(IDC_SPN_PRINT_HEIGHT, r.m_nPrintSizeLandscape);
    SetChecked(IDC_CHK_PRINT_ASPECT, r.m_nMaintainAspect != 0);
    SetPos(IDC_SPN_PRINT_PER_PICTURE, r.m_nCopiesPerPicture);
    SetChecked(IDC_CHK_PRINT_ROTATE, r.m_nAutoRotate != 0);
    SendDlgItemMessage(IDC_CMB_PRINT_ROTATE, CB_SETCURSEL, r.m_nAutoRotateType ? 1 : 0);
    SetChecked(IDC_CHK_PRINT_FILL, r.m_nPrintEntireArea != 0);
    SetChecked(IDC_CHK_PRINT_NO_MARGIN, r.m_nArrangeWithoutMargins != 0);
    SetChecked(IDC_CHK_PRINT_DATE, r.m_nPrintDate != 0);
    m_nDateFormat = r.m_nDateFormat ? 1 : 0;
    SetChecked(IDC_RD_PRINT_DATE_ONLY, m_nDateFormat == 0);
    SetChecked(IDC_RD_PRINT_DATE_TIME, m_nDateFormat == 1);
    SetChecked(IDC_CHK_PRINT_SHADOW, r.m_nDateShadow != 0);
}

void CDlgPrintPhoto::LayoutButtons()
{
    for (int id :
         {IDC_CHK_PRINT_SIZE, IDC_CHK_PRINT_ASPECT, IDC_CHK_PRINT_ROTATE, IDC_CHK_PRINT_FILL, IDC_CHK_PRINT_NO_MARGIN,
          IDC_CHK_PRINT_DATE, IDC_CHK_PRINT_SHADOW, IDC_RD_PRINT_PLAIN, IDC_RD_PRINT_DATE_ONLY, IDC_RD_PRINT_DATE_TIME})
        FitToText(m_hWnd, id);
    FitToText(m_hWnd, IDC_RD_PRINT_PRECUT, true);
}

void CDlgPrintPhoto::OnSize(UINT, int, int)
{
    // A size message can arrive before OnInitDialog has set the texts; that method fits the
    // controls itself once they are ready.
    if (m_bInit)
        LayoutButtons();
}

BOOL CDlgPrintPhoto::PreTranslateMessage(MSG* msg)
{
    // Enter in a size field commits it at once and goes no further.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        // The key message is addressed to the edit control itself, hence the comparison with its
        // window. Returning TRUE ends the handling here; otherwise Enter would go on to the
        // dialog's usual key processing.
        if (msg->hwnd == ::GetDlgItem(m_hWnd, IDC_ED_PRINT_WIDTH)) {
            CommitWidth();
            return TRUE;
        }
        if (msg->hwnd == ::GetDlgItem(m_hWnd, IDC_ED_PRINT_HEIGHT)) {
            CommitHeight();
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

void CDlgPrintPhoto::EnableSizeControls(BOOL enable)
{
    // The unit label and unit list are not part of this set; OnChkPrintSize switches them itself.
    for (int id : {IDC_ED_PRINT_WIDTH, IDC_SPN_PRINT_WIDTH, IDC_ED_PRINT_HEIGHT, IDC_SPN_PRINT_HEIGHT, IDC_ST_PRINT_X,
                   IDC_CHK_PRINT_ASPECT})
        Enable(id, enable);
}

// Switches the page, and some controls of the print dialog, between plain and precut paper. Grid
// and print size can be edited on plain paper alone, while the precut list is enabled just for
// precut paper. The print dialog hears of the change last, when controls and record already agree.
void CDlgPrintPhoto::OnRadioPaper()
{
    m_nPaper = Checked(IDC_RD_PRINT_PRECUT) ? 1 : 0;
    const BOOL plain = m_nPaper == 0;
    for (int id : {IDC_ST_PRINT_ROWS, IDC_ST_PRINT_COLUMNS, IDC_ED_PRINT_ROWS, IDC_ED_PRINT_COLUMNS, IDC_SPN_PRINT_ROWS,
                   IDC_SPN_PRINT_COLUMNS})
        Enable(id, plain);
    Enable(IDC_CMB_PRINT_PRECUT, !plain);
    HWND dialog = m_pPrintDlg ? m_pPrintDlg->GetSafeHwnd() : nullptr;
    // While entry 2 of the print dialog's cell shape list is selected, plain paper allows no
    // rotation: the mark is cleared and both rotation controls are disabled. Precut paper makes
    // the check box available again.
    if (dialog && ::SendDlgItemMessageA(dialog, IDC_CMB_PRINT_CELL_SHAPE, CB_GETCURSEL, 0, 0) == 2) {
        if (!plain) {
            Enable(IDC_CHK_PRINT_ROTATE, TRUE);
        } else {
            SetChecked(IDC_CHK_PRINT_ROTATE, false);
            Enable(IDC_CHK_PRINT_ROTATE, FALSE);
            Enable(IDC_CMB_PRINT_ROTATE, FALSE);
        }
    }
    if (!plain) {
        // A simulated click clears the mark and also notifies the print dialog as a user's click
        // would; changing the check state alone would send no notification.
        if (dialog && print_page::Checked(dialog, IDC_CHK_PRINT_UNIFORM))
            ::SendDlgItemMessageA(dialog, IDC_CHK_PRINT_UNIFORM, BM_CLICK, 0, 0);
        Enable(IDC_CHK_PRINT_SIZE, FALSE);
        EnableSizeControls(FALSE);
    } else {
        Enable(IDC_CHK_PRINT_SIZE, TRUE);
        // Enables the size controls according to the check box, so returning to plain paper does
        // not open them when no print size is chosen.
        OnChkPrintSize();
        // The record takes the plain paper grid from the saved values, which OnChangeGrid leaves
        // alone while precut paper is chosen.
        if (m_pRecord) {
            m_pRecord->m_nPhotoRows = m_nSavedRows;
            m_pRecord->m_nPhotoColumns = m_nSavedColumns;
        }
        SetPos(IDC_SPN_PRINT_ROWS, m_nSavedRows);
        SetPos(IDC_SPN_PRINT_COLUMNS, m_nSavedColumns);
    }
    if (dialog) {
        print_page::Enable(dialog, IDC_CHK_PRINT_UNIFORM, plain);
        print_page::Enable(dialog, IDC_CMB_PRINT_CELL_SHAPE, plain);
        print_page::Enable(dialog, IDC_ST_PRINT_CELL_SHAPE, plain);
    }
    if (m_pPrintDlg)
        m_pPrintDlg->SetPaper(m_nPaper, static_cast<int>(SendDlgItemMessage(IDC_CMB_PRINT_PRECUT, CB_GETCURSEL)));
}

void CDlgPrintPhoto::OnSelChangePrecut()
{
    if (m_pPrintDlg)
        m_pPrintDlg->SetPaper(m_nPaper, static_cast<int>(SendDlgItemMessage(IDC_CMB_PRINT_PRECUT, CB_GETCURSEL)));
}

void CDlgPrintPhoto::OnChangeGrid()
{
    int rows = 0, columns = 0;
    // Leaves the saved grid and the print dialog as they are while GridAgrees refuses the fields.
    if (!GridAgrees(m_hWnd, &rows, &columns))
        return;
    // Precut paper sets its own grid into the spins: only plain paper's
    // typed grid is the one to come back to.
    if (!Checked(IDC_RD_PRINT_PRECUT)) {
        m_nSavedRows = rows;
        m_nSavedColumns = columns;
    }
    if (m_pPrintDlg)
        m_pPrintDlg->SetPhotoGrid(rows, columns);
}

void CDlgPrintPhoto::OnChangeCopies()
{
    // Two digits are enough for the spin's upper limit of 99.
    SendDlgItemMessage(IDC_ED_PRINT_PER_PICTURE, EM_LIMITTEXT, 2);
    // The field's start value and the record's own value come in while the
    // page opens: neither is a choice to store (the start value would
    // replace the saved count at every opening).
    if (!m_bInit)
        return;
    const int typed = FieldNumber(m_hWnd, IDC_ED_PRINT_PER_PICTURE);
    const int pos = Pos(IDC_SPN_PRINT_PER_PICTURE);
    // A number that differs from the spin's position is not stored. A typed 0, for example, lies
    // outside the range 1 to 99, so the position is set again instead.
    if (typed != pos) {
        SetPos(IDC_SPN_PRINT_PER_PICTURE, pos);
        return;
    }
    if (m_pPrintDlg)
        m_pPrintDlg->SetCopiesPerPicture(typed);
}

void CDlgPrintPhoto::OnChkPrintSize()
{
    const bool on = Checked(IDC_CHK_PRINT_SIZE);
    EnableSizeControls(on);
    Enable(IDC_ST_PRINT_UNIT, on);
    Enable(IDC_CMB_PRINT_UNIT, on);
    // A chosen print size and an arrangement without margins exclude each other, so the record and
    // the check box are both cleared here; OnChkNoMargin does the reverse.
    if (on) {
        if (m_pRecord)
            m_pRecord->m_nArrangeWithoutMargins = 0;
        SetChecked(IDC_CHK_PRINT_NO_MARGIN, false);
    }
    // The record must hold the new choice before UpdatePrintLayout runs below.
    if (m_pRecord)
        m_pRecord->m_nSelectPrintSize = on ? 1 : 0;
    if (m_pPrintDlg)
        m_pPrintDlg->UpdatePrintLayout(FALSE);
}

void CDlgPrintPhoto::OnChkNoMargin()
{
    const bool on = Checked(IDC_CHK_PRINT_NO_MARGIN);
    // Switching the option off again restores neither the print size choice nor the aspect mark;
    // the user has to set them anew.
    if (on) {
        SetChecked(IDC_CHK_PRINT_SIZE, false);
        SetChecked(IDC_CHK_PRINT_ASPECT, false);
        EnableSizeControls(FALSE);
        Enable(IDC_ST_PRINT_UNIT, FALSE);
        // The size flags go straight into the record ahead of the setter call, so the print dialog
        // does not meet both options switched on.
        if (m_pRecord) {
            m_pRecord->m_nSelectPrintSize = 0;
            m_pRecord->m_nMaintainAspect = 0;
        }
    }
    if (m_pPrintDlg)
        m_pPrintDlg->SetArrangeWithoutMargins(on ? 1 : 0);
}

void CDlgPrintPhoto::OnChkRotate()
{
    const bool on = Checked(IDC_CHK_PRINT_ROTATE);
    Enable(IDC_CMB_PRINT_ROTATE, on);
    // The list's index is passed even when rotation is off, so the setter gets the switch and the
    // kind together.
    if (m_pPrintDlg)
        m_pPrintDlg->SetAutoRotate(on ? 1 : 0,
                                   static_cast<int>(SendDlgItemMessage(IDC_CMB_PRINT_ROTATE, CB_GETCURSEL)));
}

void CDlgPrintPhoto::OnChkFill()
{
    if (m_pPrintDlg)
        m_pPrintDlg->SetPrintEntireArea(Checked(IDC_CHK_PRINT_FILL) ? 1 : 0);
}

void CDlgPrintPhoto::OnChkDate()
{
    const bool on = Checked(IDC_CHK_PRINT_DATE);
    for (int id : {IDC_RD_PRINT_DATE_ONLY, IDC_RD_PRINT_DATE_TIME, IDC_BTN_PRINT_FONT, IDC_CHK_PRINT_SHADOW})
        Enable(id, on);
    // Two formats exist: 1 for date with time, and 0 for whatever else the radio buttons show.
    m_nDateFormat = Checked(IDC_RD_PRINT_DATE_TIME) ? 1 : 0;
    if (m_pPrintDlg)
        m_pPrintDlg->SetPrintDate(on ? 1 : 0, m_nDateFormat);
}

void CDlgPrintPhoto::OnChkShadow()
{
    // The shadow flag is written directly, and the preview is merely repainted; no new layout is
    // requested, unlike for the print size.
    if (m_pRecord)
        m_pRecord->m_nDateShadow = Checked(IDC_CHK_PRINT_SHADOW) ? 1 : 0;
    if (m_pPrintDlg)
        m_pPrintDlg->InvalidatePreviewArea();
}

void CDlgPrintPhoto::OnBtnFont()
{
    if (!m_pRecord)
        return;
    // The font dialog works on copies, so the record keeps its font and colour when the choice is
    // cancelled. After OK both are stored before the preview is repainted with them.
    LOGFONTA font = m_pRecord->m_lfPhotoDate;
    COLORREF colour = m_pRecord->m_crPhotoDate;
    if (!ChoosePrintFont(this, &font, &colour))
        return;
    m_pRecord->m_lfPhotoDate = font;
    m_pRecord->m_crPhotoDate = colour;
    if (m_pPrintDlg)
        m_pPrintDlg->InvalidatePreviewArea();
}
