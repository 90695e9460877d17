// The drive list of the camera-card import: an owner-drawn combo box that
// draws image n of its list beside entry n.
#include "CBCT_FolderTree.h"

namespace {
namespace cbct_drive_combo {

const int kIconSize = 16;
const int kTextLeft = 25;
const int kIconLeft = 3;

}  // namespace cbct_drive_combo
}  // namespace

CBCT_DriveCombo::CBCT_DriveCombo()
{
    // No window exists yet at this point, so just the image list is created and ResetContent is
    // skipped.
    ResetImageList();
}

CBCT_DriveCombo::~CBCT_DriveCombo()
{
    m_ImageList.DeleteImageList();
}

// Images and entries are dropped together because entry n is drawn with image n. Clearing one
// without the other would pair entries with the wrong icons.
void CBCT_DriveCombo::ResetImageList()
{
    using namespace cbct_drive_combo;
    m_ImageList.DeleteImageList();
    m_ImageList.Create(kIconSize, kIconSize, ILC_MASK | ILC_COLOR32, 26, 1);
    if (GetSafeHwnd() != nullptr)
        ResetContent();
}

void CBCT_DriveCombo::PreSubclassWindow()
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
}

void CBCT_DriveCombo::MeasureItem(LPMEASUREITEMSTRUCT item)
{
    using namespace cbct_drive_combo;
    item->itemHeight = kIconSize;
}

void CBCT_DriveCombo::DrawItem(LPDRAWITEMSTRUCT item)
{
    using namespace cbct_drive_combo;
    HDC dc = item->hDC;
    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    COLORREF back = GetSysColor(COLOR_WINDOW);
    COLORREF fore = GetSysColor(COLOR_WINDOWTEXT);
    // Disabled is tested first, so a selected entry of a disabled list is drawn grey and not
    // highlighted.
    if (disabled) {
        back = GetSysColor(COLOR_BTNFACE);
        fore = GetSysColor(COLOR_GRAYTEXT);
    } else if (selected) {
        back = GetSysColor(COLOR_HIGHLIGHT);
        fore = GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    RECT rect = item->rcItem;
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
    if ((item->itemState & ODS_FOCUS) != 0)
        DrawFocusRect(dc, &rect);
    // Windows passes -1 for an item when the list is empty or nothing is selected. The background
    // and focus frame are drawn by then, but there is no text to fetch.
    if (int(item->itemID) == -1)
        return;
    CString text;
    GetLBText(int(item->itemID), text);
    const COLORREF oldFore = SetTextColor(dc, fore);
    const COLORREF oldBack = SetBkColor(dc, back);
    // The background is already filled, so the text is drawn transparently. Mode and colours are
    // restored afterwards because the device context belongs to the sender of the message.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    RECT textRect = rect;
    textRect.left += kTextLeft;
    textRect.top += 1;
    DrawTextA(dc, text, text.GetLength(), &textRect, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    SetBkMode(dc, oldMode);
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldFore);
    // An entry without an image of its index is drawn without an icon.
    const HIMAGELIST list = m_ImageList.GetSafeHandle();
    if (list != nullptr && int(item->itemID) < ImageList_GetImageCount(list)) {
        const UINT style = disabled ? ILD_BLEND50 : ILD_NORMAL;
        // ILD_BLEND50 mixes the icon with the foreground colour passed here, which is the
        // background, so a disabled icon looks faded.
        ImageList_DrawEx(list, int(item->itemID), dc, rect.left + kIconLeft, rect.top, kIconSize, kIconSize, back, back,
                         style);
    }
}
