// The colour-class button: a colour, a 16 x 16 picture face or a text in a
// 3-D frame, toggled by clicks unless in push mode.
#include "CBCT_Button.h"

#include <stdlib.h>
#include <string.h>

#include "CBCT_BitmapFile.h"
#include "CBCT_Calc.h"
#include "OvkYTccb.h"
#include "OvkZTccbSequential.h"

BEGIN_MESSAGE_MAP(CBCT_ClassButton, CButton)
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

namespace {
namespace cbct_class_button {

// The picture's part of a face: its top-left 11 x 11 pixels, from face row
// 3 and face column 2.
const int kPart = 11;
const int kPartTop = 3;
const int kPartLeft = 2;
const COLORREF kTickedGround = RGB(10, 36, 106);

// Writes in the blue, green, red order of a 32-bit bitmap, the reverse of a COLORREF's bytes, and
// leaves the fourth byte alone.
void SetPixelColour(BYTE* p, COLORREF c)
{
    p[0] = GetBValue(c);
    p[1] = GetGValue(c);
    p[2] = GetRValue(c);
}

// Compares the three colour bytes with one value, so it can only find greys: 0xFF means pure white
// and 0x00 pure black. The fourth byte is ignored.
bool IsColour(const BYTE* p, BYTE v)
{
    return p[0] == v && p[1] == v && p[2] == v;
}

}  // namespace cbct_class_button
}  // namespace

void CBCT_PrepareButton(CButton* button, DWORD add, DWORD remove)
{
    button->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    // ModifyStyle takes the bits to remove first, the reverse of this function's own parameter
    // order.
    if (add != 0 || remove != 0)
        button->ModifyStyle(remove, add);
}

void CBCT_ClassButton::PreSubclassWindow()
{
    // The button type is a number in the low four bits, not a set of flags, so the old type must
    // be cleared: a group box, 7, combined with BS_OWNERDRAW, 0x0B, would give 0x0F.
    CBCT_PrepareButton(this, BS_OWNERDRAW, BS_TYPEMASK);
    CButton::PreSubclassWindow();
}

void CBCT_ClassButton::Repaint()
{
    // No erasing is asked for because DrawItem fills the whole rectangle itself. The handle test
    // lets the setters run before the window exists.
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

// Frees the picture by where it came from. With a file buffer, the headers and bits point into it
// and go with the one free call; otherwise the bitmap info and the bits are separate arrays.
// Clearing the pointers makes a second call harmless.
void CBCT_ClassButton::ReleasePicture()
{
    const bool inFile = m_pFileData != nullptr;
    if (!inFile) {
        delete[] reinterpret_cast<BYTE*>(m_pBitmapInfo);
        delete[] m_pBits;
    }
    free(m_pFileData);
    delete[] m_pFaceChecked;
    delete[] m_pFaceUnchecked;
    m_pFileData = nullptr;
    m_pFileHeader = nullptr;
    m_pInfoHeader = nullptr;
    m_pBitmapInfo = nullptr;
    m_pBits = nullptr;
    m_pFaceChecked = nullptr;
    m_pFaceUnchecked = nullptr;
}

void CBCT_ClassButton::ChangeColorButton(COLORREF color)
{
    m_nButtonType = kColor;
    m_crColor = color;
    Repaint();
}

void CBCT_ClassButton::ChangeTextButton(CString text)
{
    m_nButtonType = kText;
    m_strText = text;
    Repaint();
}

void CBCT_ClassButton::SetBCTCheck(BOOL check)
{
    m_bBCTCheck = check;
    Repaint();
}

void CBCT_ClassButton::SetBCTPush(BOOL push)
{
    m_bBCTPush = push;
    // A change of mode in either direction clears the tick, so a caller who wants it set must call
    // SetBCTCheck afterwards.
    m_bBCTCheck = FALSE;
    Repaint();
}

void CBCT_ClassButton::ChangeBMPButton(CString path)
{
    using namespace cbct_class_button;
    m_nButtonType = kPicture;
    m_strPath = path;
    // The old picture goes before the new one is read, so after a failed load DrawItem finds no
    // faces and draws just the frame.
    ReleasePicture();
    if (CBCT_Calc::GetEXT(path).CompareNoCase("bmp") == 0) {
        BYTE* data = nullptr;
        size_t size = 0;
        if (CBCT_ReadWholeFile(path, &data, &size) != 1)
            return;
        if (!CBCT_IsDrawableBitmap(data, size)) {
            free(data);
            Repaint();
            return;
        }
        // From here the button owns the buffer, and the part pointers below stay valid only as
        // long as it does.
        m_pFileData = data;
        const CBCT_BitmapParts parts = CBCT_PartsOfBitmap(data);
        m_pFileHeader = parts.file;
        m_pInfoHeader = parts.info;
        m_pBitmapInfo = parts.bitmapInfo;
        m_pBits = parts.bits;
    } else {
        OvkYTccb* read = CBCT_Calc::ReadImageFile(path, 0, 0, -1, -1);
        if (read == nullptr) {
            Repaint();
            return;
        }
        m_pBitmapInfo = CBCT_Calc::GetBMPInfo(read, 1);
        m_pBits = CBCT_Calc::GetDIBData(read, 1);
        CBCT_Calc::DeleteTccb(read);
        if (m_pBitmapInfo == nullptr || m_pBits == nullptr) {
            // Either of the two may have been made, and ReleasePicture copes with both cases, as
            // delete[] accepts null.
            ReleasePicture();
            Repaint();
            return;
        }
        m_pInfoHeader = &m_pBitmapInfo->bmiHeader;
    }

    // The faces come from the image reader's rows, whatever the file's own
    // depth: four bytes a pixel, top row first.
    OvkYTccb* picture = CBCT_Calc::ReadImageFile(path, 0, 0, -1, -1);
    if (picture == nullptr) {
        ReleasePicture();
        Repaint();
        return;
    }
    m_pFaceChecked = new BYTE[kFaceBytes];
    m_pFaceUnchecked = new BYTE[kFaceBytes];
    // White marks the ground: what the picture does not cover is recoloured by the loop at the
    // end, together with the picture's own white pixels.
    memset(m_pFaceChecked, 0xFF, kFaceBytes);
    memset(m_pFaceUnchecked, 0xFF, kFaceBytes);
    const OvkZRect rect = picture->GetRect();
    // A picture smaller than the part limits the copy: one 16 wide and 8 high gives 8 rows and 11
    // columns.
    const int rows = rect.bottom - rect.top < kPart ? rect.bottom - rect.top : kPart;
    const int columns = rect.right - rect.left < kPart ? rect.right - rect.left : kPart;
    if (rows > 0 && columns > 0) {
        // The reader works on the picture, so its scope has to end before DeleteTccb is called on
        // that picture.
        OvkZTccbSequentialHolder reader(picture,
                                        picture->CreateSequential(rect, false, 0, false, 17, nullptr, nullptr));
        for (int y = 0; reader && y < rows; ++y) {
            const BYTE* row = reader->ReadLine();
            if (row == nullptr)
                break;
            // The face is drawn bottom-up: face row r is memory row 15 - r.
            const int memoryRow = kFaceSide - 1 - (kPartTop + y);
            for (int x = 0; x < columns; ++x) {
                // For y = 0 and x = 0 the memory row is 12, so the offset is (12 * 16 + 2) * 4 =
                // 776.
                const size_t at = (static_cast<size_t>(memoryRow) * kFaceSide + kPartLeft + x) * 4;
                memcpy(m_pFaceChecked + at, row + static_cast<size_t>(x) * 4, 3);
                memcpy(m_pFaceUnchecked + at, row + static_cast<size_t>(x) * 4, 3);
            }
        }
    }
    CBCT_Calc::DeleteTccb(picture);

    // The header now describes the faces.
    m_pInfoHeader->biWidth = kFaceSide;
    // A positive height means bottom-up rows, which is why the copy above flips them. The
    // picture's own bits in m_pBits no longer match this header and must not be drawn with it.
    m_pInfoHeader->biHeight = kFaceSide;
    m_pInfoHeader->biBitCount = 32;
    m_pInfoHeader->biCompression = BI_RGB;
    m_pInfoHeader->biSizeImage = 0;
    m_pInfoHeader->biClrUsed = 0;

    const COLORREF face = GetSysColor(COLOR_3DFACE);
    // In the unticked face white turns into the button colour. In the ticked face white turns into
    // the dark ground and black into white, so a black drawing stays visible. Only exact matches
    // change; a value of 254 is kept.
    for (int i = 0; i < kFaceSide * kFaceSide; ++i) {
        BYTE* unticked = m_pFaceUnchecked + i * 4;
        BYTE* ticked = m_pFaceChecked + i * 4;
        if (IsColour(unticked, 0xFF))
            SetPixelColour(unticked, face);
        if (IsColour(ticked, 0xFF))
            SetPixelColour(ticked, kTickedGround);
        else if (IsColour(ticked, 0x00))
            SetPixelColour(ticked, RGB(255, 255, 255));
    }
    Repaint();
}

void CBCT_ClassButton::DrawButton(CDC* dc, CRect rect, DWORD crTopLeft, DWORD crBottomRight)
{
    // A CRect's right and bottom lie just outside it, so a rectangle from 0 to 20 passes 19, its
    // last column and row.
    CBCT_Calc::DrawRectButton(dc, CRect(rect.left, rect.top, rect.right - 1, rect.bottom - 1), crTopLeft,
                              crBottomRight);
}

// Paints from the outside in: ground, one or two frame rings, then the face by button type. Saving
// the context and restoring it at the end undoes the text colour and background mode set on the
// way.
void CBCT_ClassButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    using namespace cbct_class_button;
    CDC* dc = CDC::FromHandle(item->hDC);
    const int saved = dc->SaveDC();
    CRect rect(item->rcItem);
    // This brush belongs to the system and must not be deleted, unlike the solid brushes made
    // below.
    HBRUSH ground = GetSysColorBrush(COLOR_3DFACE);
    FillRect(item->hDC, &rect, ground);

    const bool ticked = m_bBCTCheck != FALSE;
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    CRect ring = rect;
    // A flat button has one sunken ring in every state, so its frame shows neither a press nor a
    // tick.
    if (GetStyle() & BS_FLAT) {
        DrawButton(dc, ring, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
        ring.DeflateRect(1, 1);
    } else if (pressed || ticked) {
        // Dark edges at the top left and light ones at the bottom right look sunken; the last
        // branch swaps them to look raised.
        DrawButton(dc, ring, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
        ring.DeflateRect(1, 1);
        DrawButton(dc, ring, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DLIGHT));
        ring.DeflateRect(1, 1);
    } else {
        DrawButton(dc, ring, GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        ring.DeflateRect(1, 1);
        DrawButton(dc, ring, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DSHADOW));
        ring.DeflateRect(1, 1);
    }
    CRect face = ring;
    // Two rings and this margin take 3 pixels from each side, so a 24 x 24 button has an 18 x 18
    // face, and a 16 x 16 picture needs a button of at least 22 x 22.
    face.DeflateRect(1, 1);

    if (!(item->itemState & ODS_DISABLED) && face.Width() > 0 && face.Height() > 0) {
        switch (m_nButtonType) {
        case kColor: {
            CRect part = face;
            // An unticked toggle shows its colour only as a strip along the top: a face 18 high
            // gives 18 / 4 = 4 rows. Ticked, or in push mode, the colour fills the face.
            if (!ticked && !m_bBCTPush)
                part.bottom = part.top + face.Height() / 4;
            HBRUSH brush = CreateSolidBrush(m_crColor);
            FillRect(item->hDC, &part, brush);
            DeleteObject(brush);
            break;
        }
        case kPicture:
            if (m_pBitmapInfo != nullptr && m_pFaceChecked != nullptr && m_pFaceUnchecked != nullptr)
                StretchDIBits(item->hDC, face.left, face.top, kFaceSide, kFaceSide, 0, 0, kFaceSide, kFaceSide,
                              ticked ? m_pFaceChecked : m_pFaceUnchecked, m_pBitmapInfo, DIB_RGB_COLORS, SRCCOPY);
            break;
        case kText: {
            const COLORREF back = ticked ? kTickedGround : GetSysColor(COLOR_3DFACE);
            HBRUSH brush = CreateSolidBrush(back);
            FillRect(item->hDC, &face, brush);
            DeleteObject(brush);
            // The button's font in weight 600 at 11 points scaled to the
            // screen.
            LOGFONTA base = {};
            // WM_GETFONT gives null when no font was set, and the stock font then supplies the
            // description.
            HFONT own = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
            GetObjectA(own != nullptr ? static_cast<HGDIOBJ>(own) : GetStockObject(DEFAULT_GUI_FONT), sizeof base,
                       &base);
            base.lfWeight = 600;
            // CreatePointFontIndirect reads the height in tenths of a point and scales it by the
            // context's resolution. At 120 pixels per inch 110 becomes 88, or 8.8 points, which is
            // about 15 pixels, the same as 11 points at 96.
            base.lfHeight = static_cast<LONG>(CBCT_Calc::GetProofSize(dc, 110.0, true));
            CFont font;
            font.CreatePointFontIndirect(&base, dc);
            CFont* old = dc->SelectObject(&font);
            SetBkMode(item->hDC, TRANSPARENT);
            SetTextColor(item->hDC, ticked ? RGB(255, 255, 255) : RGB(0, 0, 0));
            DrawTextA(item->hDC, m_strText, -1, &face, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            // The font is local to this case and must be deselected before its destructor deletes
            // it.
            dc->SelectObject(old);
            break;
        }
        default:
            break;
        }
    }
    dc->RestoreDC(saved);
}

void CBCT_ClassButton::OnLButtonUp(UINT /*flags*/, CPoint /*point*/)
{
    // The tick flips before Default passes the message to the button's own procedure, so a click
    // handler called from there already reads the new state. In push mode a click leaves the tick
    // unchanged.
    if (!m_bBCTPush)
        m_bBCTCheck = !m_bBCTCheck;
    Default();
    Repaint();
}
