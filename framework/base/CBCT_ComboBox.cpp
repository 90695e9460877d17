/*
 * Fills and paints an owner-drawn combo box by keeping a record beside each entry of the Windows
 * control. The insert methods put a string into the control, then hand the record to Place with
 * the index the control answered. When an entry has to be painted, DrawItem finds the record by
 * that index and chooses the drawing by its kind. The record array and the control's list must
 * therefore change together, through these methods and not through the base class alone. Icon
 * handles travel apart from the records, as the entry's item data.
 */
#include "CBCT_ComboBox.h"

#include <stdlib.h>
#include <string.h>

#include <shellapi.h>

#include "CBCT_BitmapFile.h"
#include "CBCT_Calc.h"
#include "OvkYTccb.h"

BEGIN_MESSAGE_MAP(CBCT_ComboBox, CComboBox)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CBCT_NormalComboBox, CComboBox)
END_MESSAGE_MAP()

namespace {
namespace cbct_combo_box {

// CB_ERR is -1 and CB_ERRSPACE is -2, so a refusal is negative, while 0 is the valid first entry.
bool Accepted(int index)
{
    return index != CB_ERR && index != CB_ERRSPACE && index >= 0;
}

// Restores a DC's state when it goes.
struct SavedDC {
    HDC dc;
    int saved;
    explicit SavedDC(HDC d) : dc(d), saved(SaveDC(d)) { }
    ~SavedDC() { RestoreDC(dc, saved); }
};

void FillRectangle(HDC dc, const RECT& rect, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    // The old objects go back first, because a pen or brush must not be deleted while it is
    // selected into a DC.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

}  // namespace cbct_combo_box
}  // namespace

// ---------------------------------------------------------------------------
// Records

void CBCT_ComboItem::ReleasePicture()
{
    // Kind 4 holds two separate arrays. For kind 3 the bits lie inside m_pFileData and go with it,
    // so the kind must still be the one the picture was loaded under; Clear and the loaders change
    // it after this call.
    if (m_nKind == kPictureFile) {
        delete[] reinterpret_cast<BYTE*>(m_pBitmapInfo);
        delete[] m_pBits;
    }
    free(m_pFileData);
    m_pFileData = nullptr;
    m_pFileHeader = nullptr;
    m_pInfoHeader = nullptr;
    m_pBitmapInfo = nullptr;
    m_pBits = nullptr;
}

void CBCT_ComboItem::Clear()
{
    ReleasePicture();
    m_strText.Empty();
    m_strPath.Empty();
    m_nKind = kNone;
    m_crColor = 0;
}

// ---------------------------------------------------------------------------
// Entries

CBCT_ComboBox::~CBCT_ComboBox()
{
    // CPtrArray holds bare pointers and RemoveAll deletes nothing they point at, so the records
    // are deleted first.
    for (INT_PTR i = 0; i < m_arrComboItem.GetSize(); ++i)
        delete static_cast<CBCT_ComboItem*>(m_arrComboItem[i]);
    m_arrComboItem.RemoveAll();
}

void CBCT_ComboBox::PreSubclassWindow()
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    // A control made from a dialog template asked for its item height
    // before this object was attached.
    if (GetStyle() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))
        SetItemHeight(0, m_cyIcon + 2);
    CComboBox::PreSubclassWindow();
}

// Takes over the record whatever the outcome, so a caller must not use it after a refusal. With
// records A, B, C, an insertAt of 1 gives A, new, B, C, just as the control moves its later
// entries up.
int CBCT_ComboBox::Place(CBCT_ComboItem* record, int answered, int insertAt)
{
    if (!cbct_combo_box::Accepted(answered)) {
        delete record;
        return answered;
    }
    const INT_PTR size = m_arrComboItem.GetSize();
    // A position past the end is appended too, because InsertAt would fill the gap with null
    // pointers.
    if (insertAt < 0 || insertAt > size)
        m_arrComboItem.Add(record);
    else
        m_arrComboItem.InsertAt(insertAt, record);
    return answered;
}

int CBCT_ComboBox::AddString(CString text)
{
    CBCT_ComboItem* record = new CBCT_ComboItem;
    record->m_nKind = CBCT_ComboItem::kString;
    record->m_strText = text;
    return Place(record, CComboBox::AddString(text), -1);
}

int CBCT_ComboBox::InsertString(int index, CString text)
{
    CBCT_ComboItem* record = new CBCT_ComboItem;
    record->m_nKind = CBCT_ComboItem::kString;
    record->m_strText = text;
    const int answered = CComboBox::InsertString(index, text);
    // The control appends for index -1, so the record is appended as well; otherwise the control's
    // answer is its position.
    return Place(record, answered, index < 0 ? -1 : answered);
}

int CBCT_ComboBox::AddIcon(HICON hIcon, CString text)
{
    return InsertIcon(-1, hIcon, text);
}

int CBCT_ComboBox::AddIcon(CString path)
{
    return InsertIcon(-1, path);
}

int CBCT_ComboBox::InsertIcon(int index, HICON hIcon, CString text)
{
    // ExtractIcon answers 1 for a file that is not an executable, DLL or icon file, so such a
    // result is turned away before an entry exists.
    if (hIcon == nullptr || hIcon == reinterpret_cast<HICON>(1))
        return -1;
    const int answered = index < 0 ? CComboBox::AddString(text) : CComboBox::InsertString(index, text);
    if (!cbct_combo_box::Accepted(answered))
        return answered;
    SetItemData(answered, reinterpret_cast<DWORD_PTR>(hIcon));
    CBCT_ComboItem* record = new CBCT_ComboItem;
    record->m_nKind = CBCT_ComboItem::kIcon;
    record->m_strText = text;
    return Place(record, answered, index < 0 ? -1 : answered);
}

int CBCT_ComboBox::InsertIcon(int index, CString path)
{
    // Extracted before the control is touched, so that a file without an icon leaves no entry
    // behind.
    HICON icon = ExtractIconA(AfxGetInstanceHandle(), path, 0);
    if (icon == nullptr || icon == reinterpret_cast<HICON>(1))
        return -1;
    const int answered = index < 0 ? CComboBox::AddString(path) : CComboBox::InsertString(index, path);
    if (!cbct_combo_box::Accepted(answered)) {
        // No entry holds this handle, so it has to be destroyed here.
        DestroyIcon(icon);
        return answered;
    }
    SetItemData(answered, reinterpret_cast<DWORD_PTR>(icon));
    CBCT_ComboItem* record = new CBCT_ComboItem;
    record->m_nKind = CBCT_ComboItem::kIcon;
    // m_strText stays empty, which makes DrawItem centre the icon instead of placing it at the
    // left.
    record->m_strPath = path;
    return Place(record, answered, index < 0 ? -1 : answered);
}

int CBCT_ComboBox::AddColor(COLORREF color)
{
    return InsertColor(-1, color);
}

int CBCT_ComboBox::InsertColor(int index, COLORREF color)
{
    CBCT_ComboItem* record = new CBCT_ComboItem;
    record->m_nKind = CBCT_ComboItem::kColor;
    record->m_crColor = color;
    const int answered = index < 0 ? CComboBox::AddString("") : CComboBox::InsertString(index, "");
    return Place(record, answered, index < 0 ? -1 : answered);
}

int CBCT_ComboBox::AddBMP(CString path)
{
    return InsertBMP(-1, path);
}

int CBCT_ComboBox::InsertBMP(int index, CString path)
{
    // The file is read after the control has accepted the entry. A file that cannot be used still
    // leaves an entry, painted with its background but no picture.
    const int answered = index < 0 ? CComboBox::AddString(path) : CComboBox::InsertString(index, path);
    CBCT_ComboItem* record = new CBCT_ComboItem;
    if (cbct_combo_box::Accepted(answered))
        LoadBMP(record, path);
    return Place(record, answered, index < 0 ? -1 : answered);
}

int CBCT_ComboBox::AddTiff(CString path)
{
    return InsertTiff(-1, path);
}

int CBCT_ComboBox::InsertTiff(int index, CString path)
{
    const int answered = index < 0 ? CComboBox::AddString(path) : CComboBox::InsertString(index, path);
    CBCT_ComboItem* record = new CBCT_ComboItem;
    if (cbct_combo_box::Accepted(answered))
        LoadTiff(record, path);
    return Place(record, answered, index < 0 ? -1 : answered);
}

int CBCT_ComboBox::SelectBCTItem(int index)
{
    return SetCurSel(index);
}

int CBCT_ComboBox::DeleteBCTItem(int index)
{
    // Later records slide down as the control's entries do: removing 1 from A, B, C leaves C at 1
    // in both. An index without a record still goes to DeleteString, which answers CB_ERR.
    CBCT_ComboItem* record = GetBCTItem(index);
    if (record != nullptr) {
        m_arrComboItem.RemoveAt(index);
        delete record;
    }
    return DeleteString(index);
}

// DrawItem relies on the null for itemID -1, which Windows sends for an empty combo box.
CBCT_ComboItem* CBCT_ComboBox::GetBCTItem(int index) const
{
    if (index < 0 || index >= m_arrComboItem.GetSize())
        return nullptr;
    return static_cast<CBCT_ComboItem*>(m_arrComboItem[index]);
}

// ---------------------------------------------------------------------------
// Pictures

void CBCT_ComboBox::LoadBMP(CBCT_ComboItem* item, CString path)
{
    item->ReleasePicture();
    item->m_nKind = CBCT_ComboItem::kBitmapFile;
    item->m_strPath = path;
    BYTE* data = nullptr;
    size_t size = 0;
    if (CBCT_ReadWholeFile(path, &data, &size) != 1)
        return;
    if (!CBCT_IsDrawableBitmap(data, size)) {
        free(data);
        return;
    }
    // The record owns the block from here on, and the pointers set below are valid as long as it
    // is. For an 8-bit picture 13 pixels wide with 16-byte rows, biWidth ends as 16, and DrawBMP
    // takes that as the source width.
    item->m_pFileData = data;
    const CBCT_BitmapParts parts = CBCT_PartsOfBitmap(data);
    item->m_pFileHeader = parts.file;
    item->m_pInfoHeader = parts.info;
    item->m_pBitmapInfo = parts.bitmapInfo;
    item->m_pBits = parts.bits;
    // An 8-bit picture is drawn with its width widened to the stored row
    // length, so that the padding of each row shows as part of the row
    // rather than shifting the next one.
    if (item->m_pInfoHeader->biBitCount == 8)
        item->m_pInfoHeader->biWidth = static_cast<LONG>(CBCT_BitmapStride(item->m_pInfoHeader));
}

void CBCT_ComboBox::LoadTiff(CBCT_ComboItem* item, CString path)
{
    item->ReleasePicture();
    item->m_nKind = CBCT_ComboItem::kPictureFile;
    item->m_strPath = path;
    OvkYTccb* buffer = CBCT_Calc::ReadImageFile(path, 0, 0, -1, -1);
    if (buffer == nullptr)
        return;
    BITMAPINFO* info = CBCT_Calc::GetBMPInfo(buffer, 1);
    BYTE* bits = CBCT_Calc::GetDIBData(buffer, 1);
    // The header and bits outlive this buffer, as they are arrays of their own. If just one of
    // them could be made, it is freed below, delete[] on null doing nothing.
    CBCT_Calc::DeleteTccb(buffer);
    if (info == nullptr || bits == nullptr) {
        delete[] reinterpret_cast<BYTE*>(info);
        delete[] bits;
        return;
    }
    item->m_pBitmapInfo = info;
    item->m_pInfoHeader = &info->bmiHeader;
    item->m_pBits = bits;
}

// ---------------------------------------------------------------------------
// Drawing

void CBCT_ComboBox::MeasureItem(LPMEASUREITEMSTRUCT item)
{
    item->itemHeight = m_cyIcon + 2;
}

// Uses the system icon size, not m_cxIcon and m_cyIcon: a 32-pixel icon in an item 100 wide starts
// 34 pixels from its left.
void CBCT_ComboBox::OnOutputIcon(LPDRAWITEMSTRUCT item, int /*unused*/)
{
    if (!HasSelection() || item == nullptr)
        return;
    HICON icon = reinterpret_cast<HICON>(GetItemData(static_cast<int>(item->itemID)));
    if (icon == nullptr || reinterpret_cast<DWORD_PTR>(icon) == static_cast<DWORD_PTR>(CB_ERR))
        return;
    const int cx = GetSystemMetrics(SM_CXICON);
    const int cy = GetSystemMetrics(SM_CYICON);
    const RECT& r = item->rcItem;
    DrawIcon(item->hDC, r.left + (r.right - r.left - cx) / 2, r.top + (r.bottom - r.top - cy) / 2, icon);
}

void CBCT_ComboBox::DrawItem(LPDRAWITEMSTRUCT item)
{
    CBCT_ComboItem* record = GetBCTItem(static_cast<int>(item->itemID));
    if (record == nullptr)
        return;
    HDC dc = item->hDC;
    cbct_combo_box::SavedDC saved(dc);
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    // An icon entry in a disabled control is not painted at all, background and focus frame
    // included.
    const bool disabledIcon = record->m_nKind == CBCT_ComboItem::kIcon && !IsWindowEnabled();
    RECT rect = item->rcItem;
    if (!disabledIcon && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
        const COLORREF ground = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        cbct_combo_box::FillRectangle(dc, rect, ground);
        SetBkColor(dc, ground);
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT inner = rect;
        InflateRect(&inner, -2, -2);
        switch (record->m_nKind) {
        case CBCT_ComboItem::kString:
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
            DrawTextA(dc, record->m_strText, -1, &inner, DT_CENTER | DT_SINGLELINE);
            break;
        case CBCT_ComboItem::kIcon: {
            HICON icon = reinterpret_cast<HICON>(GetItemData(static_cast<int>(item->itemID)));
            // In an item 18 high, inner is 14 high, so (14 - 16) / 2 = -1 puts a 16-pixel icon one
            // pixel below the item's top edge.
            const int top = inner.top + (inner.bottom - inner.top - m_cyIcon) / 2;
            int left = inner.left;
            if (record->m_strText.IsEmpty())
                left = inner.left + (inner.right - inner.left - m_cxIcon) / 2;
            if (icon != nullptr)
                DrawIconEx(dc, left, top, icon, m_cxIcon, m_cyIcon, 0, nullptr, DI_NORMAL);
            RECT text = inner;
            text.left = inner.left + m_cxIcon + 10;
            DrawTextA(dc, record->m_strText, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            break;
        }
        case CBCT_ComboItem::kColor: {
            RECT swatch = rect;
            InflateRect(&swatch, -3, -3);
            HBRUSH brush = CreateSolidBrush(record->m_crColor);
            FillRect(dc, &swatch, brush);
            DeleteObject(brush);
            if (selected)
                DrawFocusRect(dc, &swatch);
            HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
            FrameRect(dc, &swatch, black);
            break;
        }
        case CBCT_ComboItem::kBitmapFile:
        case CBCT_ComboItem::kPictureFile:
            DrawBMP(item);
            break;
        default:
            break;
        }
    }
    // DrawFocusRect XORs its pixels, so the call for losing the focus erases the frame drawn when
    // it was gained.
    if (!disabledIcon && (item->itemAction & ODA_FOCUS))
        DrawFocusRect(dc, &item->rcItem);
}

void CBCT_ComboBox::DrawBMP(LPDRAWITEMSTRUCT item)
{
    CBCT_ComboItem* record = GetBCTItem(static_cast<int>(item->itemID));
    if (!HasSelection() || record == nullptr || !record->HasPicture())
        return;
    const RECT& r = item->rcItem;
    const int boxLeft = r.left + (r.right - r.left - m_cxIcon) / 2;
    const int boxTop = r.top + (r.bottom - r.top - m_cyIcon) / 2;
    const int w = record->m_pInfoHeader->biWidth;
    const int h = abs(record->m_pInfoHeader->biHeight);
    int dw = w;
    int dh = h;
    if (w > m_cxIcon || h > m_cyIcon) {
        // Covers the box: the smaller of the two reductions, so that the
        // picture may reach past the box's right or bottom edge.
        const double sx = static_cast<double>(w) / m_cxIcon;
        const double sy = static_cast<double>(h) / m_cyIcon;
        const double s = sx < sy ? sx : sy;
        // A 64 by 32 picture in a 16 by 16 box has ratios 4 and 2, so s is 2 and it is drawn 32 by
        // 16. One of 20 by 10 has 1.25 and 0.625 and is enlarged to the same 32 by 16. Equal
        // ratios take the box size directly, so rounding cannot lose a pixel. A picture that fits
        // keeps its size and starts at the box's top left corner.
        dw = sx == sy ? m_cxIcon : static_cast<int>(w / s);
        dh = sx == sy ? m_cyIcon : static_cast<int>(h / s);
    }
    SetStretchBltMode(item->hDC, COLORONCOLOR);
    StretchDIBits(item->hDC, boxLeft, boxTop, dw, dh, 0, 0, w, h, record->m_pBits, record->m_pBitmapInfo,
                  DIB_RGB_COLORS, SRCCOPY);
}

// ---------------------------------------------------------------------------

void CBCT_NormalComboBox::PreSubclassWindow()
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    CComboBox::PreSubclassWindow();
}
