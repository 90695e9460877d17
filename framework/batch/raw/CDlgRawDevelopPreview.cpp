// The preview of the raw development dialog: reading a picture with its
// shooting defaults, developing it again with the current settings after
// every effective change, showing it while keeping the zoom and visible
// area, the zoom buttons and mouse modes, and the grey point picked in the
// preview. All of it runs on the interface thread under a wait cursor.
#include "CDlgRawDevelop.h"

#include "CBCT_RawEngine.h"
#include "OvkEImageServer.h"
#include "OvkETalvornParams.h"
#include "OvkYTccb.h"
#include "RawDevelopFields.h"
#include "RawRes.h"

namespace {
namespace cdlg_raw_develop_preview {

class WaitCursor {
public:
    WaitCursor() : m_previous(SetCursor(LoadCursor(nullptr, IDC_WAIT))) { }
    ~WaitCursor() { SetCursor(m_previous); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_previous;
};

void ShowPressed(CWnd* dialog, int id, bool pressed)
{
    HWND button = ::GetDlgItem(dialog->GetSafeHwnd(), id);
    if (button == nullptr)
        return;
    ::SendMessageA(button, BM_SETSTATE, pressed ? TRUE : FALSE, 0);
    ::InvalidateRect(button, nullptr, TRUE);
}

}  // namespace cdlg_raw_develop_preview
}  // namespace

OvkEImageServerTccb* CDlgRawDevelop::ReadRawImage(const CString& path)
{
    cdlg_raw_develop_preview::WaitCursor wait;
    if (!CBCT_IsRawExtension(path))
        return nullptr;
    CBCT_RawEngine* engine = CBCT_GetRawEngine();
    engine->ReadPictureDefaults(path, &m_DefaultData);
    return engine->DevelopRaw(path, m_EditData, false);
}

void CDlgRawDevelop::LoadPicture(const CString& path)
{
    cdlg_raw_develop_preview::WaitCursor wait;
    delete m_pCurrentImage;
    m_pCurrentImage = nullptr;
    SyncControls();
    m_pCurrentImage = ReadRawImage(path);
    if (m_pCurrentImage == nullptr)
        return;  // the preview keeps what it showed
    SetDefaultLabels();
    if (!m_pPreview)
        return;
    // The engine's buffers come from the image host's section.
    OvkYTccb* buffer = static_cast<OvkYTccb*>(m_pCurrentImage->GetResultBuffer());
    m_pPreview->ChangeBKColor(1);
    const OvkZRectW area = m_pPreview->GetDispRealAreaW();
    if (area.right - area.left != 0.0 && area.bottom - area.top != 0.0) {
        m_pPreview->LoadTccbZoomImageW(buffer, m_pPreview->GetDispZoom(), 1, area);
        return;
    }
    // The first picture: the preview's pending messages go first.
    MSG msg;
    while (::PeekMessageA(&msg, m_pPreview->GetSafeHwnd(), 0, 0, PM_REMOVE))
        ::DispatchMessageA(&msg);
    // Real size, centred (the window's LoadTccbImage would fit it).
    m_pPreview->LoadTccbZoomImageW(buffer, 1.0, 1, OvkZRectW());
}

void CDlgRawDevelop::RedevelopPreview()
{
    CancelGrayPoint();
    cdlg_raw_develop_preview::WaitCursor wait;
    if (m_Files.GetSize() == 0 || m_nCurrentIndex < 0 || m_nCurrentIndex >= m_Files.GetSize())
        return;
    const CString path = m_Files[m_nCurrentIndex];
    if (path.IsEmpty() || !CBCT_IsRawExtension(path))
        return;
    OvkEImageServerTccb* developed = CBCT_GetRawEngine()->DevelopRaw(path, m_EditData, false);
    if (developed == nullptr)
        return;  // the preview keeps its last picture
    if (m_pPreview)
        m_pPreview->LoadTccbZoomImageW(static_cast<OvkYTccb*>(developed->GetResultBuffer()), m_pPreview->GetDispZoom(),
                                       1, m_pPreview->GetDispRealAreaW());
    // Swapped only after the preview holds the new buffer.
    delete m_pCurrentImage;
    m_pCurrentImage = developed;
    RECT client = {};
    GetClientRect(&client);
    SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

void CDlgRawDevelop::OnBtnZoomReal()
{
    if (m_pPreview)
        m_pPreview->ZoomPicture(14, CPoint(-1, -1), 1);
    Invalidate();
}

void CDlgRawDevelop::OnBtnZoomFit()
{
    if (m_pPreview)
        m_pPreview->ZoomPicture(-1, CPoint(-1, -1), 1);
}

void CDlgRawDevelop::SetPreviewMouseMode(int mode)
{
    using namespace cdlg_raw_develop_preview;
    CancelGrayPoint();
    if (mode >= 1 && mode <= 3) {
        ShowPressed(this, IDC_RAW_BTN_MODE_ZOOMIN, mode == 1);
        ShowPressed(this, IDC_RAW_BTN_MODE_ZOOMOUT, mode == 2);
        ShowPressed(this, IDC_RAW_BTN_MODE_MOVE, mode == 3);
    }
    if (m_pPreview)
        m_pPreview->SetMouseMode(mode);
}

void CDlgRawDevelop::OnBtnGrayPoint()
{
    m_bPickerPressed = TRUE;
    m_btnGrayPoint.SetCheck(TRUE);
    if (m_pPreview) {
        m_nSavedMouseMode = m_pPreview->GetMouseMode();
        m_pPreview->SetMouseMode(5);
    }
}

void CDlgRawDevelop::CancelGrayPoint()
{
    if (!m_bPickerPressed)
        return;
    m_bPickerPressed = FALSE;
    m_btnGrayPoint.SetCheck(FALSE);
    if (m_pPreview)
        m_pPreview->SetMouseMode(m_nSavedMouseMode);
}

void CDlgRawDevelop::PickGrayPoint(const MSG* msg)
{
    const int x = static_cast<short>(LOWORD(msg->lParam));
    const int y = static_cast<short>(HIWORD(msg->lParam));
    raw_fields::PickX(m_EditData) = x;
    raw_fields::PickY(m_EditData) = y;
    if (m_nCurrentIndex < 0 || m_nCurrentIndex >= m_Files.GetSize())
        return;
    uint16_t c[3] = {0, 0, 0};
    const int answer = CBCT_GetRawEngine()->QueryRawPixel(m_Files[m_nCurrentIndex], x, y, &c[0], &c[1], &c[2]);
    if (answer != 0) {
        // No raw pixel: the colour bytes and the white balance stay as
        // they were, and the read-out shows no values.
        SetDlgItemText(IDC_RAW_ST_RGB, "R :    G :    B :    ");
        return;
    }
    const unsigned char bytes[3] = {static_cast<unsigned char>(c[0] & 0xFF), static_cast<unsigned char>(c[1] & 0xFF),
                                    static_cast<unsigned char>(c[2] & 0xFF)};
    // A green of 0 gives no ratio: the white balance stays.
    if (bytes[1] != 0) {
        const double ratio1 = static_cast<double>(bytes[0]) / bytes[1];
        const double ratio2 = static_cast<double>(bytes[2]) / bytes[1];
        raw_fields::GreyRatio1(m_EditData) = ratio1;
        raw_fields::GreyRatio2(m_EditData) = ratio2;
        (void)Develop().SetWhiteBalanceGains(ratio1, ratio2);
    }
    m_EditData.m_Setting.SetGreyRed(&bytes[0]);
    m_EditData.m_Setting.SetGreyGreen(&bytes[1]);
    m_EditData.m_Setting.SetGreyBlue(&bytes[2]);
    CString text;
    text.Format("R : %d G : %d B : %d", bytes[0], bytes[1], bytes[2]);
    SetDlgItemText(IDC_RAW_ST_RGB, text);
    raw_fields::GreyFlag(m_EditData) = 1;
}
