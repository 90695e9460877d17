/*
 * Runs the window side of a dialog that steps through a list of raw pictures and shows each one
 * developed with the current settings. OnInitDialog fills the controls, creates the preview window
 * over a placeholder control and loads the first picture; the two navigation handlers then move
 * m_nCurrentIndex and load again. Layout works by differences: OnSize compares the new client size
 * with the last one recorded, shifts the controls and lets PlaceToolButtons follow the preview.
 * The settings gathered in m_EditData stay with the dialog until OnOK passes them, with the file
 * list, to the save dialog.
 */
#include "CDlgRawDevelop.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_RawEngine.h"
#include "OvkYTccb.h"
#include "CDlgRawDevelopSave.h"
#include "OvkEImageServer.h"
#include "RawDevelopFields.h"
#include "RawRes.h"

#include <commctrl.h>

// BN_CLICKED comes from clicks, not from CheckDlgButton or CheckRadioButton, so presetting the
// buttons in OnInitDialog runs none of these handlers. The sliders report through WM_HSCROLL while
// they move and through NM_RELEASEDCAPTURE when the mouse lets go.
BEGIN_MESSAGE_MAP(CDlgRawDevelop, CDialog)
ON_WM_GETMINMAXINFO()
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_HELPINFO()
ON_BN_CLICKED(IDC_RAW_BTN_HELP, OnBtnHelp)
ON_BN_CLICKED(IDC_RAW_BTN_NEXT, OnBtnNextPicture)
ON_BN_CLICKED(IDC_RAW_BTN_PREV, OnBtnPrevPicture)
ON_BN_CLICKED(IDC_RAW_BTN_ZOOM_REAL, OnBtnZoomReal)
ON_BN_CLICKED(IDC_RAW_BTN_ZOOM_FIT, OnBtnZoomFit)
ON_BN_CLICKED(IDC_RAW_BTN_MODE_ZOOMOUT, OnModeZoomOut)
ON_BN_CLICKED(IDC_RAW_BTN_MODE_ZOOMIN, OnModeZoomIn)
ON_BN_CLICKED(IDC_RAW_BTN_MODE_MOVE, OnModeMove)
ON_BN_CLICKED(IDC_RAW_BTN_GRAYPOINT, OnBtnGrayPoint)
ON_BN_CLICKED(IDC_RAW_CHK_WB_DEFAULT, OnChkWhiteBalanceDefault)
ON_BN_CLICKED(IDC_RAW_RD_WB_PRESET, OnRdWhiteBalancePreset)
ON_BN_CLICKED(IDC_RAW_RD_WB_GRAY, OnRdWhiteBalanceGray)
ON_CBN_SELCHANGE(IDC_RAW_CMB_WB_PRESET, OnSelchangeWhiteBalancePreset)
ON_BN_CLICKED(IDC_RAW_CHK_SAT_DEFAULT, OnChkSaturationDefault)
ON_BN_CLICKED(IDC_RAW_RD_SAT_LEVEL, ApplySaturationMode)
ON_BN_CLICKED(IDC_RAW_RD_SAT_PRESET, ApplySaturationMode)
ON_CBN_SELCHANGE(IDC_RAW_CMB_SAT_PRESET, OnSelchangeSaturationPreset)
ON_BN_CLICKED(IDC_RAW_CHK_CONTRAST_DEFAULT, ApplyContrast)
ON_BN_CLICKED(IDC_RAW_CHK_SHARP_DEFAULT, ApplySharpness)
ON_BN_CLICKED(IDC_RAW_CHK_COLORSPACE_DEFAULT, OnChkColorSpaceDefault)
ON_CBN_SELCHANGE(IDC_RAW_CMB_COLORSPACE, ApplyColorSpace)
ON_BN_CLICKED(IDC_RAW_CHK_NOISE_DEFAULT, OnChkNoiseDefault)
ON_BN_CLICKED(IDC_RAW_RD_NOISE_ON, OnRdNoise)
ON_BN_CLICKED(IDC_RAW_RD_NOISE_OFF, OnRdNoise)
ON_BN_CLICKED(IDC_RAW_RD_ENGINE1, ApplyDevelopEngine)
ON_BN_CLICKED(IDC_RAW_RD_ENGINE2, ApplyDevelopEngine)
ON_EN_UPDATE(IDC_RAW_ED_EXPOSURE, OnExposureUpdate)
ON_EN_KILLFOCUS(IDC_RAW_ED_EXPOSURE, OnExposureKillFocus)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_RAW_SLD_EXPOSURE, OnSliderReleased)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_RAW_SLD_STEP, OnSliderReleased)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_RAW_SLD_SAT, OnSliderReleased)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_RAW_SLD_CONTRAST, OnSliderReleased)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_RAW_SLD_SHARP, OnSliderReleased)
END_MESSAGE_MAP()

namespace {
namespace cdlg_raw_develop {

const int kHelpTopic = 2270;
const UINT kPresetStrip = 26004;  // bitmap of the preset lists' pictures

// Controls that keep their place when the dialog grows (none), move right
// with the right-hand column, or move right and down with the lower groups.
const int kMoveRight[] = {
    IDC_RAW_GRP_EXPOSURE,    IDC_RAW_SLD_EXPOSURE, IDC_RAW_ED_EXPOSURE,   IDC_RAW_GRP_WB,        IDC_RAW_CHK_WB_DEFAULT,
    IDC_RAW_ST_PICTURE_WB,   IDC_RAW_RD_WB_PRESET, IDC_RAW_CMB_WB_PRESET, IDC_RAW_ST_STEP_LABEL, IDC_RAW_SLD_STEP,
    IDC_RAW_ST_STEP_VALUE,   IDC_RAW_RD_WB_GRAY,   IDC_RAW_BTN_GRAYPOINT, IDC_RAW_ST_RGB,        IDC_RAW_GRP_SAT,
    IDC_RAW_CHK_SAT_DEFAULT, IDC_RAW_RD_SAT_LEVEL, IDC_RAW_SLD_SAT,       IDC_RAW_ST_SAT_VALUE,  IDC_RAW_RD_SAT_PRESET,
    IDC_RAW_CMB_SAT_PRESET,  IDC_RAW_GRP_ENGINE,   IDC_RAW_RD_ENGINE1,    IDC_RAW_RD_ENGINE2,
};
// OnSize walks both lists, so an identifier belongs in one of them only; in both it would move
// twice. The preview placeholder is in neither because it grows instead of moving, and the tool
// buttons are left to PlaceToolButtons.
const int kMoveRightDown[] = {
    IDC_RAW_GRP_CONTRAST,
    IDC_RAW_CHK_CONTRAST_DEFAULT,
    IDC_RAW_SLD_CONTRAST,
    IDC_RAW_ST_CONTRAST_VALUE,
    IDC_RAW_GRP_SHARP,
    IDC_RAW_CHK_SHARP_DEFAULT,
    IDC_RAW_SLD_SHARP,
    IDC_RAW_ST_SHARP_VALUE,
    IDC_RAW_GRP_NOISE,
    IDC_RAW_CHK_NOISE_DEFAULT,
    IDC_RAW_RD_NOISE_OFF,
    IDC_RAW_RD_NOISE_ON,
    IDC_RAW_GRP_COLORSPACE,
    IDC_RAW_CHK_COLORSPACE_DEFAULT,
    IDC_RAW_CMB_COLORSPACE,
    IDOK,
    IDCANCEL,
    IDC_RAW_BTN_HELP,
};

// Puts a text resource into the pattern of string 35000. The argument is cast to const char*
// because Format is variadic and needs a plain pointer for a string.
CString Label(UINT text)
{
    CString label;
    label.Format(CBCT_ApplicationApp::LoadStringData(35000),
                 static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(text)));
    return label;
}

// Answers a control's rectangle in the dialog's client coordinates, the ones SetWindowPos expects
// for a child. The two corners are mapped from the screen as two points. A missing control gives
// an empty rectangle at 0, 0.
RECT ChildRect(CWnd* dialog, int id)
{
    RECT rect = {0, 0, 0, 0};
    HWND child = ::GetDlgItem(dialog->GetSafeHwnd(), id);
    if (child == nullptr)
        return rect;
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, dialog->GetSafeHwnd(), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Shifts a control relative to where it stands now, so repeated calls add up. SWP_NOSIZE makes the
// zero width and height ignored.
void MoveChild(CWnd* dialog, int id, int dx, int dy)
{
    HWND child = ::GetDlgItem(dialog->GetSafeHwnd(), id);
    if (child == nullptr)
        return;
    RECT r = ChildRect(dialog, id);
    ::SetWindowPos(child, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Measures the text as a single line in the control's own font. Without selecting that font the DC
// would measure with its default one and the sizes in InitPosition would not fit. The former font
// goes back before the DC is released.
SIZE TextSize(HWND control, const CString& text)
{
    SIZE size = {0, 0};
    HDC dc = ::GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(control, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32A(dc, text, text.GetLength(), &size);
    SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return size;
}

}  // namespace cdlg_raw_develop
}  // namespace

CDlgRawDevelop::CDlgRawDevelop(CWnd* parent) : CDialog(IDD, parent)
{
    // The sliders and the extended combo boxes need their window classes registered before the
    // dialog template is created, or its creation fails. The constructor runs ahead of DoModal,
    // which makes it early enough.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_USEREX_CLASSES};
    InitCommonControlsEx(&controls);
    m_pApp = CBCT_ApplicationApp::GetApp();
    m_EditData.Init();
    m_DefaultData.Init();
    // Develop() dereferences this pointer, so it must point at the record before anything writes a
    // development parameter.
    m_pDevelop = &m_EditData.m_Develop;
    // The dialog starts on engine 1.
    SetDevelopEngine(1);
    m_nDevelopEngine = m_nWhiteBalance = m_nSaturation = m_nNoiseCancel = 0;
}

CDlgRawDevelop::~CDlgRawDevelop()
{
    delete m_pCurrentImage;
    m_pCurrentImage = nullptr;
    CBCT_GetRawEngine()->DeleteBlank(m_pBlank);
    m_pBlank = nullptr;
    m_pPreview.reset();
}

// A null argument goes back to the dialog's own record. Any other object is only borrowed and must
// outlive its use here.
void CDlgRawDevelop::SetDevelopParameter(OvkETalvornDevelopParameter* develop)
{
    m_pDevelop = develop != nullptr ? develop : &m_EditData.m_Develop;
}

// Replaces the former list. Paths without a raw extension are dropped silently, so the list can
// end up empty; OnInitDialog then disables OK. Duplicates are kept.
void CDlgRawDevelop::SetRawFileList(const CStringArray& files)
{
    m_Files.RemoveAll();
    for (INT_PTR i = 0; i < files.GetSize(); ++i)
        if (CBCT_IsRawExtension(files[i]))
            m_Files.Add(files[i]);
}

// The application's key motion is set to 0 while the dialog runs and put back to its former value
// afterwards, whatever the result was.
INT_PTR CDlgRawDevelop::DoModal()
{
    const int motion = m_pApp != nullptr ? m_pApp->GetKeyMotion() : 0;
    if (m_pApp != nullptr)
        m_pApp->SetKeyMotion(0);
    INT_PTR result = CDialog::DoModal();
    if (m_pApp != nullptr)
        m_pApp->SetKeyMotion(motion);
    return result;
}

void CDlgRawDevelop::Message(UINT text)
{
    CBCT_Calc::BCT_MessageBox(this, CBCT_ApplicationApp::LoadStringData(text), MB_ICONEXCLAMATION | MB_OK);
}

void CDlgRawDevelop::Enable(int id, bool enable)
{
    HWND child = ::GetDlgItem(GetSafeHwnd(), id);
    if (child != nullptr)
        ::EnableWindow(child, enable ? TRUE : FALSE);
}

// Only a full check counts: the indeterminate state of a three-state box reads as not checked.
BOOL CDlgRawDevelop::Checked(int id)
{
    return IsDlgButtonChecked(id) == BST_CHECKED;
}

// Must run before InitPosition, which measures the texts written here. The Default boxes all share
// text 20017.
void CDlgRawDevelop::InitString()
{
    using namespace cdlg_raw_develop;
    SetWindowText(CBCT_ApplicationApp::LoadStringData(18260));
    struct Text {
        int id;
        UINT text;
    };
    static const Text kTexts[] = {
        {IDC_RAW_BTN_HELP, 10137},
        {IDOK, 10392},
        {IDCANCEL, 10014},
        {IDC_RAW_GRP_NOISE, 20235},
        {IDC_RAW_RD_SAT_LEVEL, 20034},
        {IDC_RAW_RD_NOISE_ON, 20236},
        {IDC_RAW_RD_NOISE_OFF, 20237},
        {IDC_RAW_RD_SAT_PRESET, 20035},
        {IDC_RAW_RD_WB_GRAY, 20030},
        {IDC_RAW_RD_ENGINE2, 20246},
        {IDC_RAW_RD_WB_PRESET, 20020},
        {IDC_RAW_RD_ENGINE1, 20045},
        {IDC_RAW_CHK_NOISE_DEFAULT, 20017},
        {IDC_RAW_GRP_WB, 20019},
        {IDC_RAW_GRP_SHARP, 20012},
        {IDC_RAW_GRP_SAT, 20033},
        {IDC_RAW_GRP_ENGINE, 20044},
        {IDC_RAW_GRP_EXPOSURE, 10103},
        {IDC_RAW_GRP_CONTRAST, 20040},
        {IDC_RAW_GRP_COLORSPACE, 20128},
        {IDC_RAW_CHK_WB_DEFAULT, 20017},
        {IDC_RAW_CHK_SHARP_DEFAULT, 20017},
        {IDC_RAW_CHK_SAT_DEFAULT, 20017},
        {IDC_RAW_CHK_CONTRAST_DEFAULT, 20017},
        {IDC_RAW_CHK_COLORSPACE_DEFAULT, 20017},
        {IDC_RAW_BTN_GRAYPOINT, 20180},
    };
    for (const Text& t : kTexts)
        SetDlgItemText(t.id, CBCT_ApplicationApp::LoadStringData(t.text));
    SetDlgItemText(IDC_RAW_ST_STEP_LABEL, Label(20139));
    SetDlgItemText(IDC_RAW_ST_RGB, "R :    G :    B :    ");
}

// Fills the three drop-down lists and selects their starting entries. The entry positions matter,
// since the lists are addressed by index: position 8 of the Kelvin list is 5300K.
void CDlgRawDevelop::InitCombString()
{
    using namespace cdlg_raw_develop;
    // Both lists take their pictures from one strip of 16-pixel images on
    // magenta: light sources 0-5 for the Kelvin presets, 6-9 for saturation.
    for (CImageList* list : {&m_ImageListWhiteBalance, &m_ImageListSaturation})
        if (list->GetSafeHandle() == nullptr)
            list->Attach(::ImageList_LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kPresetStrip), 16, 0,
                                                RGB(255, 0, 255), IMAGE_BITMAP, LR_CREATEDIBSECTION));
    SendDlgItemMessage(IDC_RAW_CMB_WB_PRESET, CBEM_SETIMAGELIST, 0,
                       reinterpret_cast<LPARAM>(m_ImageListWhiteBalance.GetSafeHandle()));
    SendDlgItemMessage(IDC_RAW_CMB_SAT_PRESET, CBEM_SETIMAGELIST, 0,
                       reinterpret_cast<LPARAM>(m_ImageListSaturation.GetSafeHandle()));
    static const char* const kKelvin[12] = {"3000K", "3300K", "3600K", "3900K", "4000K", "4300K",
                                            "4500K", "4800K", "5300K", "6000K", "6600K", "7500K"};
    // Paired by position with kKelvin: 5300K at index 8 shows image 2, and 6000K at index 9 shows
    // image 3.
    static const int kKelvinImage[12] = {0, -1, 0, -1, 1, -1, 1, -1, 2, 3, 1, 4};
    for (int i = 0; i < 12; ++i) {
        COMBOBOXEXITEMA item = {};
        item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
        item.iItem = i;
        item.pszText = const_cast<char*>(kKelvin[i]);
        item.iImage = item.iSelectedImage = kKelvinImage[i];
        SendDlgItemMessage(IDC_RAW_CMB_WB_PRESET, CBEM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    SendDlgItemMessage(IDC_RAW_CMB_WB_PRESET, CB_SETCURSEL, 8, 0);
    const CString preset = CBCT_ApplicationApp::LoadStringData(30251);
    // The four entries are the preset text followed by 1 to 4, with images 6 to 9: i = 2 gives
    // number 3 and image 8.
    for (int i = 0; i < 4; ++i) {
        CString text;
        text.Format("%s%d", static_cast<const char*>(preset), i + 1);
        COMBOBOXEXITEMA item = {};
        item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
        item.iItem = i;
        // The item structure wants a writable char pointer, which GetBuffer supplies. The buffer
        // is given back only after the insert message has returned, because the control reads it
        // during that call.
        item.pszText = text.GetBuffer(text.GetLength() + 1);
        item.iImage = item.iSelectedImage = 6 + i;
        SendDlgItemMessage(IDC_RAW_CMB_SAT_PRESET, CBEM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        text.ReleaseBuffer();
    }
    SendDlgItemMessage(IDC_RAW_CMB_SAT_PRESET, CB_SETCURSEL, 0, 0);
    static const UINT kSpaces[3] = {20041, 20042, 20043};
    for (UINT text : kSpaces)
        SendDlgItemMessage(
            IDC_RAW_CMB_COLORSPACE, CB_ADDSTRING, 0,
            reinterpret_cast<LPARAM>(static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(text))));
    SendDlgItemMessage(IDC_RAW_CMB_COLORSPACE, CB_SETCURSEL, 0, 0);
}

void CDlgRawDevelop::InitButtonIcon()
{
    // The tool buttons show the library's 16 x 16 icons; shared icons stay
    // the module's, so nothing is destroyed with the dialog. The grey-point
    // picker draws its own icons (normal and hot); its text 20180 stays the
    // window text.
    struct Icon {
        int id;
        UINT icon;
    };
    static const Icon kIcons[] = {
        {IDC_RAW_BTN_MODE_MOVE, 985}, {IDC_RAW_BTN_MODE_ZOOMIN, 1001}, {IDC_RAW_BTN_MODE_ZOOMOUT, 993},
        {IDC_RAW_BTN_PREV, 940},      {IDC_RAW_BTN_NEXT, 966},         {IDC_RAW_BTN_ZOOM_REAL, 978},
        {IDC_RAW_BTN_ZOOM_FIT, 955},
    };
    for (const Icon& i : kIcons)
        SendDlgItemMessage(i.id, BM_SETIMAGE, IMAGE_ICON,
                           reinterpret_cast<LPARAM>(::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(i.icon),
                                                                 IMAGE_ICON, 16, 16, LR_SHARED)));
    auto icon16 = [](UINT id) {
        return static_cast<HICON>(
            ::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id), IMAGE_ICON, 16, 16, LR_SHARED));
    };
    // A window can be subclassed through this object only once, so a button that is already
    // attached is left alone.
    if (m_btnGrayPoint.GetSafeHwnd() == nullptr)
        (void)m_btnGrayPoint.SubclassDlgItem(IDC_RAW_BTN_GRAYPOINT, this);
    m_btnGrayPoint.SetIcon(icon16(973), CSize(16, 16));
    m_btnGrayPoint.SetHotIcon(icon16(904));
    SendMessage(WM_SETICON, ICON_SMALL,
                reinterpret_cast<LPARAM>(
                    ::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(128), IMAGE_ICON, 24, 24, LR_SHARED)));
}

// Turns each pair of radio buttons into 0 or 1 by testing one button of the pair. A pair with
// nothing checked therefore reads as 0, which stands for engine 1, white balance preset,
// saturation level and noise cancel off.
void CDlgRawDevelop::ReadRadios()
{
    m_nDevelopEngine = Checked(IDC_RAW_RD_ENGINE2) ? 1 : 0;
    m_nWhiteBalance = Checked(IDC_RAW_RD_WB_GRAY) ? 1 : 0;
    m_nSaturation = Checked(IDC_RAW_RD_SAT_PRESET) ? 1 : 0;
    m_nNoiseCancel = Checked(IDC_RAW_RD_NOISE_ON) ? 1 : 0;
}

// The order matters: texts and lists come first, then the starting states of the controls, then
// the preview window, and the picture last, because LoadPicture needs the preview to show its
// result in.
BOOL CDlgRawDevelop::OnInitDialog()
{
    CDialog::OnInitDialog();
    CBCT_Calc::SetDialogGDIFont(this);

    // Restricted pictures: the settings are confined for the dialog's life.
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // Every file in the list is asked, hence the wait cursor. Only zero or more than zero counts
    // afterwards: three restricted files among ten give one message and set the flag once. The
    // former cursor is back before the message box opens.
    int restricted = 0;
    for (INT_PTR i = 0; i < m_Files.GetSize(); ++i)
        if (CBCT_GetRawEngine()->ModelFlag(m_Files[i]) == 1)
            ++restricted;
    SetCursor(previous);
    if (restricted > 0) {
        Message(40062);
        m_nRestricted = 1;
    }

    InitString();
    InitButtonIcon();
    InitCombString();
    InitSlider();

    static const int kDefaults[] = {IDC_RAW_CHK_WB_DEFAULT,         IDC_RAW_CHK_SAT_DEFAULT,
                                    IDC_RAW_CHK_CONTRAST_DEFAULT,   IDC_RAW_CHK_SHARP_DEFAULT,
                                    IDC_RAW_CHK_COLORSPACE_DEFAULT, IDC_RAW_CHK_NOISE_DEFAULT};
    for (int id : kDefaults)
        CheckDlgButton(id, BST_CHECKED);
    // CheckRadioButton clears the buttons whose identifiers lie between the first two arguments
    // and checks the third. An identifier of another group must not fall inside such a range, or
    // that group would lose its choice.
    CheckRadioButton(IDC_RAW_RD_WB_PRESET, IDC_RAW_RD_WB_GRAY, IDC_RAW_RD_WB_PRESET);
    CheckRadioButton(IDC_RAW_RD_SAT_LEVEL, IDC_RAW_RD_SAT_PRESET, IDC_RAW_RD_SAT_LEVEL);
    CheckRadioButton(IDC_RAW_RD_NOISE_ON, IDC_RAW_RD_NOISE_OFF, IDC_RAW_RD_NOISE_OFF);
    CheckRadioButton(IDC_RAW_RD_ENGINE1, IDC_RAW_RD_ENGINE2, IDC_RAW_RD_ENGINE1);
    // These are the controls that a checked Default box overrules, so they start disabled to match
    // the six boxes checked above. Exposure and engine have no Default box and stay enabled.
    static const int kDisabled[] = {
        IDC_RAW_RD_WB_PRESET,   IDC_RAW_RD_WB_GRAY,        IDC_RAW_CMB_WB_PRESET, IDC_RAW_ST_STEP_LABEL,
        IDC_RAW_SLD_STEP,       IDC_RAW_ST_STEP_VALUE,     IDC_RAW_ST_RGB,        IDC_RAW_BTN_GRAYPOINT,
        IDC_RAW_RD_SAT_LEVEL,   IDC_RAW_RD_SAT_PRESET,     IDC_RAW_SLD_SAT,       IDC_RAW_ST_SAT_VALUE,
        IDC_RAW_CMB_SAT_PRESET, IDC_RAW_RD_NOISE_ON,       IDC_RAW_RD_NOISE_OFF,  IDC_RAW_CMB_COLORSPACE,
        IDC_RAW_SLD_CONTRAST,   IDC_RAW_ST_CONTRAST_VALUE, IDC_RAW_SLD_SHARP,     IDC_RAW_ST_SHARP_VALUE,
    };
    for (int id : kDisabled)
        Enable(id, false);

    // The browse window's image window; its set-up finishes on a message
    // it posts itself, which LoadPicture dispatches before the first show.
    m_pPreview.reset(new CAppImageWnd);
    m_pPreview->EnableBCTScrollBar(TRUE);
    m_pPreview->SetImageNum(9);
    m_pPreview->Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), this,
                       IDC_RAW_PREVIEW_WND);
    m_pPreview->SetParentWindow(this);
    m_pPreview->ShowWindow(SW_SHOW);
    // Kept as the smallest size the user may drag the window to; see OnGetMinMaxInfo.
    GetWindowRect(&m_rcInitialWindow);
    const RECT placeholder = cdlg_raw_develop::ChildRect(this, IDC_RAW_ST_PREVIEW);
    m_pPreview->MoveWindow(&placeholder);
    PlaceToolButtons();
    RECT client = {};
    GetClientRect(&client);
    // The starting point for the differences in OnSize. Earlier size messages returned there
    // without recording anything, so without these values the first resize would take the whole
    // client size as growth and push the controls out of the window.
    m_nLastClientWidth = client.right;
    m_nLastClientHeight = client.bottom;
    m_pPreview->EnableBCTScrollBar(1);

    // Edition type 0 offers no choice of engine: the group is hidden and engine 2 set. This comes
    // before LoadPicture, which already develops with the settings record.
    if (m_pApp != nullptr && m_pApp->GetEditionType() == 0) {
        static const int kEngine[] = {IDC_RAW_GRP_ENGINE, IDC_RAW_RD_ENGINE1, IDC_RAW_RD_ENGINE2};
        for (int id : kEngine)
            GetDlgItem(id)->ShowWindow(SW_HIDE);
        SetDevelopEngine(2);
    }

    // InitSlider runs a second time because LoadPicture has by then read the picture's own
    // defaults into m_DefaultData. With an empty list there is nothing to develop or save, so OK
    // is disabled and the preview stays empty.
    if (m_Files.GetSize() > 0) {
        LoadPicture(m_Files[m_nCurrentIndex]);
        InitPosition();
        InitSlider();
        SetCounter();
    } else {
        Enable(IDOK, false);
    }
    SetPreviewMouseMode(1);
    // Cleared last, so the flag covers the whole set-up, including the first picture.
    m_nInitializing = 0;
    return TRUE;
}

// Shows the position counted from 1: index 0 of 12 files gives "1 / 12". The size is cast to int
// because %d reads an int, while GetSize answers a pointer-sized integer.
void CDlgRawDevelop::SetCounter()
{
    CString counter;
    counter.Format("%d / %d", m_nCurrentIndex + 1, static_cast<int>(m_Files.GetSize()));
    SetDlgItemText(IDC_RAW_ST_COUNTER, counter);
}

// Shows an empty image in place of a picture whose file cannot be found. The dialog holds one
// blank at a time: the former one goes back to the engine here and the last one in the destructor.
// The static_cast is unchecked and relies on the engine's blank being an OvkYTccb.
void CDlgRawDevelop::ShowBlank()
{
    CBCT_RawEngine* engine = CBCT_GetRawEngine();
    engine->DeleteBlank(m_pBlank);
    m_pBlank = engine->CreateBlank();
    if (m_pPreview) {
        // The blank has no pixels: the window's white background shows.
        m_pPreview->ChangeBKColor(2);
        m_pPreview->LoadTccbZoomImageW(static_cast<OvkYTccb*>(m_pBlank), m_pPreview->GetDispZoom(), 1, OvkZRectW());
    }
}

// Stops at the last picture without wrapping round: with 12 files, index 11 stays. The index moves
// before the file is looked for, so a missing file still takes its place in the counter and the
// user can step past it.
void CDlgRawDevelop::OnBtnNextPicture()
{
    if (m_nCurrentIndex + 1 >= m_Files.GetSize())
        return;
    ++m_nCurrentIndex;
    if (GetFileAttributesA(m_Files[m_nCurrentIndex]) == INVALID_FILE_ATTRIBUTES) {
        Message(40067);
        SetCounter();
        ShowBlank();
        return;
    }
    LoadPicture(m_Files[m_nCurrentIndex]);
    SetCounter();
}

// The mirror of OnBtnNextPicture: it stops at index 0, and a missing file is stepped onto and
// shown as a blank in the same way.
void CDlgRawDevelop::OnBtnPrevPicture()
{
    if (m_nCurrentIndex <= 0)
        return;
    --m_nCurrentIndex;
    if (GetFileAttributesA(m_Files[m_nCurrentIndex]) == INVALID_FILE_ATTRIBUTES) {
        Message(40067);
        SetCounter();
        ShowBlank();
        return;
    }
    LoadPicture(m_Files[m_nCurrentIndex]);
    SetCounter();
}

// Sees messages from the queue before they are dispatched, which lets it take Enter from whichever
// control has the focus. A message delivered with SendMessage does not pass through here, so the
// pixel pick has to be posted to the dialog.
BOOL CDlgRawDevelop::PreTranslateMessage(MSG* msg)
{
    if ((msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) && msg->wParam == VK_RETURN) {
        // Enter never closes the dialog; in the exposure field it applies
        // the typed value.
        if (::GetFocus() == ::GetDlgItem(GetSafeHwnd(), IDC_RAW_ED_EXPOSURE))
            ApplyExposure();
        // Answering TRUE swallows the key, so Enter does not press a focused button either.
        // Alt+Enter arrives as WM_SYSKEYDOWN and is treated alike.
        return TRUE;
    }
    if (msg->message == WM_BCT_IMAGEWND_PIXELPICK && msg->hwnd == GetSafeHwnd()) {
        // Mouse mode 5 is the one OnBtnGrayPoint sets. A pick that arrives in another mode, for
        // example one still queued after picking was cancelled, is dropped.
        if (!m_pPreview || m_pPreview->GetMouseMode() != 5)
            return TRUE;
        // The pick is stored first because RedevelopPreview develops with the settings it changes.
        // RedevelopPreview also calls CancelGrayPoint, which releases the picker button and puts
        // the saved mouse mode back.
        PickGrayPoint(msg);
        RedevelopPreview();
    }
    return CDialog::PreTranslateMessage(msg);
}

// Fits the buttons to the texts loaded by InitString, in the font set before that. Only sizes
// change here; the positions stay as the template gives them.
void CDlgRawDevelop::InitPosition()
{
    using namespace cdlg_raw_develop;
    // MapDialogRect turns 13 by 13 dialog units into pixels. The width is added to the text as
    // room for the button's mark, and the height is the least a control gets: if it maps to 20 by
    // 21 pixels, a text of 60 by 13 gives a control of 80 by 21.
    RECT box = {0, 0, 13, 13};
    MapDialogRect(GetSafeHwnd(), &box);
    static const int kFit[] = {IDC_RAW_RD_WB_PRESET,   IDC_RAW_RD_WB_GRAY,   IDC_RAW_RD_SAT_LEVEL,
                               IDC_RAW_RD_SAT_PRESET,  IDC_RAW_RD_ENGINE1,   IDC_RAW_RD_ENGINE2,
                               IDC_RAW_RD_NOISE_ON,    IDC_RAW_RD_NOISE_OFF, IDC_RAW_CHK_WB_DEFAULT,
                               IDC_RAW_CHK_SAT_DEFAULT};
    for (int id : kFit) {
        HWND control = ::GetDlgItem(GetSafeHwnd(), id);
        if (control == nullptr)
            continue;
        CString text;
        GetDlgItemText(id, text);
        const SIZE size = TextSize(control, text);
        const RECT r = ChildRect(this, id);
        ::SetWindowPos(control, nullptr, 0, 0, size.cx + box.right, size.cy > box.bottom ? size.cy : box.bottom,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        (void)r;
    }
    // The Default boxes of the lower groups keep their width and take as
    // many lines as their text needs.
    static const int kWrap[] = {IDC_RAW_CHK_CONTRAST_DEFAULT, IDC_RAW_CHK_SHARP_DEFAULT, IDC_RAW_CHK_COLORSPACE_DEFAULT,
                                IDC_RAW_CHK_NOISE_DEFAULT};
    for (int id : kWrap) {
        HWND control = ::GetDlgItem(GetSafeHwnd(), id);
        if (control == nullptr)
            continue;
        CString text;
        GetDlgItemText(id, text);
        const SIZE size = TextSize(control, text);
        const RECT r = ChildRect(this, id);
        const int width = r.right - r.left;
        const int needed = size.cx + box.right;
        if (width > 0 && needed > width)
            ::SetWindowPos(control, nullptr, 0, 0, width, size.cy * (needed / width + 1),
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Lines the tool buttons up 10 pixels below the preview. It reads the preview's actual rectangle,
// so the preview must be moved before this is called.
void CDlgRawDevelop::PlaceToolButtons()
{
    if (!m_pPreview || m_pPreview->GetSafeHwnd() == nullptr)
        return;
    RECT preview = {};
    m_pPreview->GetWindowRect(&preview);
    ::MapWindowPoints(nullptr, GetSafeHwnd(), reinterpret_cast<POINT*>(&preview), 2);
    const int y = preview.bottom + 10;
    struct Place {
        int id;
        int x;
        int width;
    };
    // The counter is centred under the preview with the navigation buttons at its sides. For a
    // preview from 10 to 410 the middle is 210: the previous button starts at 160, the counter
    // covers 185 to 235 and the next button starts at 235.
    const int middle = (preview.left + preview.right) / 2;
    const Place places[] = {
        {IDC_RAW_BTN_ZOOM_FIT, preview.left + 10, 20},
        {IDC_RAW_BTN_ZOOM_REAL, preview.left + 35, 20},
        {IDC_RAW_BTN_MODE_ZOOMOUT, preview.left + 60, 20},
        {IDC_RAW_BTN_MODE_ZOOMIN, preview.left + 85, 20},
        {IDC_RAW_BTN_MODE_MOVE, preview.left + 110, 20},
        {IDC_RAW_ST_COUNTER, middle - 25, 50},
        {IDC_RAW_BTN_PREV, middle - 50, 20},
        {IDC_RAW_BTN_NEXT, middle + 25, 20},
    };
    for (const Place& p : places) {
        HWND control = ::GetDlgItem(GetSafeHwnd(), p.id);
        if (control != nullptr)
            ::SetWindowPos(control, nullptr, p.x, y, p.width, 20, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// This message can arrive while the window is still being created, before OnInitDialog has
// recorded its size. The rectangle is empty then, and the system's own limits are kept.
void CDlgRawDevelop::OnGetMinMaxInfo(MINMAXINFO* info)
{
    if (m_rcInitialWindow.right > m_rcInitialWindow.left) {
        info->ptMinTrackSize.x = m_rcInitialWindow.right - m_rcInitialWindow.left;
        info->ptMinTrackSize.y = m_rcInitialWindow.bottom - m_rcInitialWindow.top;
    }
}

// Works on the change since the last recorded client size. From 800 by 600 to 840 by 630 the
// preview grows by 40 and 30, the right column moves 40 to the right, and the lower groups move 40
// right and 30 down. Shrinking gives negative differences. A minimised window returns before the
// size is recorded; otherwise its zero size would drag every control away.
void CDlgRawDevelop::OnSize(UINT type, int cx, int cy)
{
    using namespace cdlg_raw_develop;
    CDialog::OnSize(type, cx, cy);
    if (!m_pPreview || m_pPreview->GetSafeHwnd() == nullptr || type == SIZE_MINIMIZED)
        return;
    const int dx = cx - m_nLastClientWidth;
    const int dy = cy - m_nLastClientHeight;
    if (dx != 0 || dy != 0) {
        HWND placeholder = ::GetDlgItem(GetSafeHwnd(), IDC_RAW_ST_PREVIEW);
        // The placeholder control carries the preview's rectangle: it is resized first and the
        // preview window is then laid over the same area.
        RECT r = ChildRect(this, IDC_RAW_ST_PREVIEW);
        r.right += dx;
        r.bottom += dy;
        if (placeholder != nullptr)
            ::SetWindowPos(placeholder, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        m_pPreview->MoveWindow(&r);
        for (int id : kMoveRight)
            MoveChild(this, id, dx, 0);
        for (int id : kMoveRightDown)
            MoveChild(this, id, dx, dy);
        PlaceToolButtons();
    }
    // Runs even when the size has not changed. RedevelopPreview sends WM_SIZE with the current
    // size to get this redraw.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    m_nLastClientWidth = cx;
    m_nLastClientHeight = cy;
}

// Draws the black frame around the preview. BeginPaint and EndPaint run even without a preview,
// because BeginPaint validates the update region; without it the system would keep sending
// WM_PAINT.
void CDlgRawDevelop::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(GetSafeHwnd(), &paint);
    if (m_pPreview && m_pPreview->GetSafeHwnd() != nullptr) {
        RECT r = {};
        m_pPreview->GetWindowRect(&r);
        ::MapWindowPoints(nullptr, GetSafeHwnd(), reinterpret_cast<POINT*>(&r), 2);
        // A 3-pixel pen drawn 2 pixels outside covers the pixels 1 to 3 away from the preview, so
        // the frame does not touch the picture.
        InflateRect(&r, 2, 2);
        HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, r.left, r.top, nullptr);
        LineTo(dc, r.right, r.top);
        LineTo(dc, r.right, r.bottom);
        LineTo(dc, r.left, r.bottom);
        LineTo(dc, r.left, r.top);
        // The former pen goes back first, since a pen must not be deleted while it is selected
        // into a DC.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    ::EndPaint(GetSafeHwnd(), &paint);
}

// Fills the dialog's background except for the preview's rectangle, which would flicker if it were
// filled and then painted over. Answering TRUE tells the system that the background is done.
BOOL CDlgRawDevelop::OnEraseBkgnd(CDC* dc)
{
    HDC hdc = dc != nullptr ? dc->GetSafeHdc() : nullptr;
    if (hdc == nullptr)
        return FALSE;
    RECT client = {};
    GetClientRect(&client);
    const int saved = SaveDC(hdc);
    if (m_pPreview && m_pPreview->GetSafeHwnd() != nullptr) {
        RECT r = {};
        m_pPreview->GetWindowRect(&r);
        ::MapWindowPoints(nullptr, GetSafeHwnd(), reinterpret_cast<POINT*>(&r), 2);
        ExcludeClipRect(hdc, r.left, r.top, r.right, r.bottom);
    }
    FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
    // Drops the clip exclusion again, so that later drawing with the same DC is not cut off at the
    // preview.
    RestoreDC(hdc, saved);
    return TRUE;
}

void CDlgRawDevelop::OnBtnHelp()
{
    using namespace cdlg_raw_develop;
    if (m_pApp != nullptr)
        m_pApp->m_fnHelp(this, kHelpTopic);
}

// F1 opens the same topic as the help button. TRUE marks the request as handled.
BOOL CDlgRawDevelop::OnHelpInfo(HELPINFO*)
{
    OnBtnHelp();
    return TRUE;
}

// The save dialog gets a pointer to m_EditData. That holds because the save dialog is a local
// object whose modal run ends before this function returns, while the record belongs to this
// dialog.
INT_PTR CDlgRawDevelop::RunSaveDialog()
{
    CDlgRawDevelopSave save(this);
    save.SetFileList(m_Files);
    save.SetEditData(&m_EditData);
    return CBCT_Calc::DoModal(&save);
}

// Picking is ended first, so that a user who cancels the save dialog comes back to the preview
// without the picker active. IDCANCEL keeps this dialog open with its settings; any other result
// closes it with IDOK.
void CDlgRawDevelop::OnOK()
{
    CancelGrayPoint();
    if (RunSaveDialog() == IDCANCEL)
        return;
    EndDialog(IDOK);
}

void CDlgRawDevelop::OnCancel()
{
    CDialog::OnCancel();
}
