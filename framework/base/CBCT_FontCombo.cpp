/*
 * Collects font names through GDI enumeration callbacks into a map of records, then copies the
 * names into the combo's list. Enumeration has to come first, because a name without a record is
 * neither promoted nor given an image. An entry's item data tells the two parts of the list apart:
 * 1 for the recently used group at the top, 0 for the sorted names below. The record's m_bInUse
 * flag mirrors that group, so SetFontInUse must keep both in step. Closing the drop-down promotes
 * the selected font, and the focus handlers save and restore the edit text.
 */
#include "CBCT_FontCombo.h"

#include <commdlg.h>
#include <locale.h>
#include <string.h>

#include "BaseRes.h"
#include "afxapp.h"
#include "afxprintdlg.h"

// The CBN_ notifications go to the parent window; MFC reflects them back, so the control handles
// them itself and the parent needs no code for it.
BEGIN_MESSAGE_MAP(CBCT_FontCombo, CComboBox)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_CONTROL_REFLECT(CBN_SETFOCUS, OnSetfocus)
ON_CONTROL_REFLECT(CBN_KILLFOCUS, OnKillfocus)
ON_CONTROL_REFLECT(CBN_CLOSEUP, OnCloseUp)
END_MESSAGE_MAP()

namespace {
namespace cbct_font_combo {

const int kImageWidth = 15;
// The 15 pixels of the image and a gap of 2.
const int kTextLeft = 17;
const COLORREF kMaskColour = RGB(255, 0, 255);

}  // namespace cbct_font_combo
}  // namespace

CBCT_FontCombo::CBCT_FontCombo()
{
    using namespace cbct_font_combo;
    // The two type images: printer font, TrueType font.
    CBitmap strip;
    // When the bitmap is missing, the image list stays without a handle, and DrawItem then draws
    // names only. The list keeps its own copy of the pixels, so the strip may go at the end of the
    // constructor.
    if (strip.Attach(::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDB_BCT_FONT_TYPES), IMAGE_BITMAP, 0, 0,
                                  LR_CREATEDIBSECTION))) {
        BITMAP info;
        if (strip.GetBitmap(&info) && m_imlFontType.Create(kImageWidth, info.bmHeight, ILC_COLOR24 | ILC_MASK, 2, 0))
            (void)m_imlFontType.Add(&strip, kMaskColour);
    }
}

CBCT_FontCombo::~CBCT_FontCombo()
{
    DeleteRecords();
}

// The map stores plain void pointers, so the cast is needed for the right destructor to run.
// Emptying the map afterwards lets OnDestroy and the destructor both call this: the second call
// finds nothing to delete.
void CBCT_FontCombo::DeleteRecords()
{
    POSITION pos = m_mapFont.GetStartPosition();
    while (pos != nullptr) {
        CString name;
        void* record = nullptr;
        m_mapFont.GetNextAssoc(pos, name, record);
        delete static_cast<FontRecord*>(record);
    }
    m_mapFont.RemoveAll();
}

CBCT_FontCombo::FontRecord* CBCT_FontCombo::FindFont(const CString& name) const
{
    void* record = nullptr;
    return m_mapFont.Lookup(name, record) ? static_cast<FontRecord*>(record) : nullptr;
}

// The first record of a name wins. GDI reports a family once for each character set and style, and
// the screen is enumerated before the printer, so a printer font that the screen also has keeps
// its screen type.
void CBCT_FontCombo::AddFont(CString name, DWORD type)
{
    if (FindFont(name) != nullptr)
        return;
    FontRecord* record = new FontRecord;
    record->m_dwType = type;
    m_mapFont.SetAt(name, record);
}

// Returning 1 continues the enumeration, also for a skipped font; 0 would end it. The control
// arrives through the LPARAM because a callback has to be static.
int CALLBACK CBCT_FontCombo::EnumFamScreenCallBackEx(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM self)
{
    // Raster fonts and vertical ("@") names are left out.
    if ((type & RASTER_FONTTYPE) || font->lfFaceName[0] == '@')
        return 1;
    reinterpret_cast<CBCT_FontCombo*>(self)->AddFont(font->lfFaceName, (type & TRUETYPE_FONTTYPE) ? kTrueType : 0);
    return 1;
}

int CALLBACK CBCT_FontCombo::EnumFamPrinterCallBackEx(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM self)
{
    // Only the printer's own fonts that are not TrueType.
    if (!(type & DEVICE_FONTTYPE) || (type & TRUETYPE_FONTTYPE) || font->lfFaceName[0] == '@')
        return 1;
    reinterpret_cast<CBCT_FontCombo*>(self)->AddFont(font->lfFaceName, kPrinter);
    return 1;
}

BOOL CBCT_FontCombo::EnumerateFonts()
{
    LOGFONTA all = {};
    // DEFAULT_CHARSET with an empty face name asks for the fonts of all character sets.
    all.lfCharSet = DEFAULT_CHARSET;
    HDC screen = ::GetDC(m_hWnd);
    if (screen == nullptr)
        return FALSE;
    // The call returns the last callback's value, which is 1 here for skipped fonts too, so 0
    // means failure.
    const BOOL ok = ::EnumFontFamiliesExA(screen, &all, EnumFamScreenCallBackEx, reinterpret_cast<LPARAM>(this), 0);
    ::ReleaseDC(m_hWnd, screen);
    if (!ok)
        return FALSE;
    // The application's printer, as a print dialog with default settings
    // gets it; without a printer only the screen's fonts are listed.
    CPrintDialog printer(FALSE);
    CWinApp* app = AfxGetApp();
    const BOOL found = app != nullptr ? app->GetPrinterDeviceDefaults(&printer.m_pd) : printer.GetDefaults();
    if (found) {
        if (HDC dc = printer.CreatePrinterDC()) {
            all = LOGFONTA{};
            all.lfCharSet = DEFAULT_CHARSET;
            (void)::EnumFontFamiliesExA(dc, &all, EnumFamPrinterCallBackEx, reinterpret_cast<LPARAM>(this), 0);
            ::DeleteDC(dc);
        }
    }
    return TRUE;
}

// Does not clear the list, so a second call would insert the names again. OnCreate already calls
// it for a control that is created directly.
void CBCT_FontCombo::Initialize()
{
    (void)EnumerateFonts();
    POSITION pos = m_mapFont.GetStartPosition();
    while (pos != nullptr) {
        CString name;
        void* record = nullptr;
        m_mapFont.GetNextAssoc(pos, name, record);
        // Before the first entry that sorts after the name.
        const int count = GetCount();
        // Stays -1 when no entry sorts after the name, and InsertString takes -1 as the end of the
        // list.
        int at = -1;
        for (int i = 0; i < count && at < 0; ++i) {
            CString entry;
            GetLBText(i, entry);
            if (strcoll(entry, name) == 1)
                at = i;
        }
        const int index = InsertString(at, name);
        if (index >= 0)
            SetItemData(index, 0);
    }
}

void CBCT_FontCombo::SetFontInUse(const CString& name)
{
    FontRecord* record = FindFont(name);
    if (record == nullptr)
        return;
    // A font already in the group is moved to its top, so the group does not grow and needs no
    // trimming.
    if (record->m_bInUse) {
        const int found = static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(-1),
                                                       reinterpret_cast<LPARAM>(static_cast<const char*>(name))));
        if (found == CB_ERR)
            return;
        DeleteString(found);
        const int index = InsertString(0, name);
        SetItemData(index, 1);
        SetCurSel(0);
        return;
    }
    record->m_bInUse = TRUE;
    // The name's sorted entry stays where it is, so a font in use is listed twice.
    const int index = InsertString(0, name);
    SetItemData(index, 1);
    // The group never holds more than six.
    if (GetCount() > kMostInUse && GetItemData(kMostInUse) == 1) {
        // With six in use at 0 to 5, the insertion pushes them to 1 to 6, and the mark at index 6
        // shows a seventh. With five, index 6 holds a sorted entry marked 0 and nothing is
        // dropped. The flag is cleared so that the dropped font can enter the group again later.
        CString oldest;
        GetLBText(kMostInUse, oldest);
        if (FontRecord* dropped = FindFont(oldest))
            dropped->m_bInUse = FALSE;
        DeleteString(kMostInUse);
    }
}

void CBCT_FontCombo::SetCurrentFont()
{
    if (GetCurSel() != CB_ERR)
        return;
    CString text;
    GetWindowText(text);
    // The search compares the whole name but ignores case, so "arial" typed for Arial is left as
    // it stands.
    if (SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(static_cast<const char*>(text))) == CB_ERR)
        SetWindowText(m_strSaved);
}

void CBCT_FontCombo::PreSubclassWindow()
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)));
    CComboBox::PreSubclassWindow();
}

int CBCT_FontCombo::OnCreate(LPCREATESTRUCT create)
{
    // The default handling must finish first: it builds the combo's inner list, into which
    // Initialize inserts.
    if (static_cast<int>(Default()) == -1)
        return -1;
    (void)create;
    Initialize();
    return 0;
}

void CBCT_FontCombo::OnDestroy()
{
    DeleteRecords();
    CComboBox::OnDestroy();
}

void CBCT_FontCombo::OnSetfocus()
{
    GetWindowText(m_strSaved);
}

void CBCT_FontCombo::OnKillfocus()
{
    SetCurrentFont();
}

void CBCT_FontCombo::OnCloseUp()
{
    SetCurrentFont();
    const int selected = GetCurSel();
    if (selected == CB_ERR)
        return;
    CString name;
    // The name is read before the promotion, which inserts and deletes entries and so shifts the
    // indexes.
    GetLBText(selected, name);
    SetFontInUse(name);
}

void CBCT_FontCombo::DrawItem(LPDRAWITEMSTRUCT item)
{
    using namespace cbct_font_combo;
    if (item == nullptr || item->itemID == static_cast<UINT>(-1))
        return;
    CDC* dc = CDC::FromHandle(item->hDC);
    // Restored at the end, so the colours and background mode set here do not leak into the next
    // item.
    const int saved = dc->SaveDC();
    const CRect rect(item->rcItem);
    if (item->itemState & ODS_SELECTED) {
        dc->FillSolidRect(rect, ::GetSysColor(COLOR_HIGHLIGHT));
        dc->SetTextColor(::GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
        dc->FillSolidRect(rect, dc->GetBkColor());
    }
    dc->SetBkMode(TRANSPARENT);
    const int index = static_cast<int>(item->itemID);
    CString name;
    GetLBText(index, name);
    if (const FontRecord* record = FindFont(name)) {
        const int image = (record->m_dwType & kTrueType) ? 1 : (record->m_dwType & kPrinter) ? 0 : -1;
        if (image >= 0 && m_imlFontType.GetSafeHandle() != nullptr)
            (void)m_imlFontType.Draw(dc, image, rect.TopLeft(), ILD_TRANSPARENT);
    }
    dc->TextOut(rect.left + kTextLeft, rect.top, name);
    // A double line under the last recently used entry.
    if (GetItemData(index) == 1 && index + 1 < GetCount() && GetItemData(index + 1) == 0) {
        // The group's end is found from the item data changing from 1 to 0, not from a stored
        // count, so the line follows each promotion by itself.
        TEXTMETRICA metric;
        dc->GetTextMetrics(&metric);
        for (int y : {rect.top + metric.tmHeight, rect.top + metric.tmHeight + 2}) {
            dc->MoveTo(rect.left, y);
            dc->LineTo(rect.right, y);
        }
    }
    dc->RestoreDC(saved);
}
