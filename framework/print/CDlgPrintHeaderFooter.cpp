/*
 * Lets the user choose what stands in six header and footer places and stores the choice in the
 * shared print layout record. Opening fills each slot's combo box with four fixed entries followed
 * by the slot's own texts, so a stored selection is simply a list index. Typed text joins its list
 * when the box drops down or OK is pressed. The record stays untouched until OK writes the texts
 * and selections back. A page sketch painted between the two rows of lists shows where each slot
 * lands.
 */
#include "CDlgPrintPages.h"

#include "CBCT_ApplicationApp.h"
#include "PrintPageSupport.h"
#include "PrintRes.h"

#include <cstring>
#include <vector>

using namespace print_page;

namespace {
namespace cdlg_print_header_footer {

const int kSlotLabels[kPrintSlotCount] = {IDC_ST_HF_SLOT0, IDC_ST_HF_SLOT1, IDC_ST_HF_SLOT2,
                                          IDC_ST_HF_SLOT3, IDC_ST_HF_SLOT4, IDC_ST_HF_SLOT5};
// Paired by index with kSlotLabels, so the two arrays must keep the same slot order.
const UINT kSlotLabelTexts[kPrintSlotCount] = {10215, 10213, 10217, 10216, 10214, 10218};
// Entries 1 to 3: today's date, page number, page number with page count.
const UINT kFixedTexts[3] = {10051, 10117, 10118};
// Entries before the slot's own texts, and how many texts a slot keeps.
constexpr int kFixedEntries = 4;
// Own texts take indexes 4 to 8, so a full list holds nine entries.
constexpr int kMaxOwnTexts = 5;

CString ListText(HWND list, int index)
{
    const LRESULT length = ::SendMessageA(list, CB_GETLBTEXTLEN, index, 0);
    // CB_ERR is -1 and would make a buffer of zero bytes below, into which the text would then be
    // copied.
    if (length == CB_ERR || length < 0)
        return CString();
    // The reported length leaves out the terminating null, hence the extra byte.
    std::vector<char> buffer(static_cast<size_t>(length) + 1, 0);
    ::SendMessageA(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(buffer.data()));
    return CString(buffer.data());
}

CString FieldText(HWND list)
{
    const int length = ::GetWindowTextLengthA(list);
    std::vector<char> buffer(static_cast<size_t>(length) + 1, 0);
    ::GetWindowTextA(list, buffer.data(), length + 1);
    return CString(buffer.data());
}

}  // namespace cdlg_print_header_footer
}  // namespace

const int CDlgPrintHeaderFooter::kSlotLists[kPrintSlotCount] = {IDC_CMB_HF_SLOT0, IDC_CMB_HF_SLOT1, IDC_CMB_HF_SLOT2,
                                                                IDC_CMB_HF_SLOT3, IDC_CMB_HF_SLOT4, IDC_CMB_HF_SLOT5};

BEGIN_MESSAGE_MAP(CDlgPrintHeaderFooter, CDialog)
ON_WM_PAINT()
ON_BN_CLICKED(IDC_BTN_HELP, OnBtnHelp)
ON_MESSAGE(WM_HELP, OnHelpInfo)
END_MESSAGE_MAP()

CDlgPrintHeaderFooter::CDlgPrintHeaderFooter(CWnd* parent)
    : CDialog(IDD_PRINT_HEADER_FOOTER, parent), m_pApp(CBCT_ApplicationApp::GetApp())
{
    // Without an application object the record stays null: the lists then show just the fixed
    // entries and OK closes without saving.
    if (m_pApp)
        m_pRecord = &m_pApp->m_PrintLayoutData;
}

INT_PTR CDlgPrintHeaderFooter::DoModal()
{
    // Key motion is held at 0 while the dialog is open; the earlier value is put back however the
    // dialog was closed.
    const int motion = m_pApp ? m_pApp->GetKeyMotion() : 0;
    if (m_pApp)
        m_pApp->SetKeyMotion(0);
    INT_PTR result = CDialog::DoModal();
    if (m_pApp)
        m_pApp->SetKeyMotion(motion);
    return result;
}

BOOL CDlgPrintHeaderFooter::OnInitDialog()
{
    using namespace cdlg_print_header_footer;
    CDialog::OnInitDialog();
    SetWindowText(CBCT_ApplicationApp::LoadStringData(10059));
    SetText(m_hWnd, IDOK, 10013);
    SetText(m_hWnd, IDCANCEL, 10014);
    SetText(m_hWnd, IDC_BTN_HELP, 10137);
    CString format = CBCT_ApplicationApp::LoadStringData(35031);
    for (int s = 0; s < kPrintSlotCount; ++s) {
        SetText(m_hWnd, kSlotLabels[s], kSlotLabelTexts[s], true);
        HWND list = ::GetDlgItem(m_hWnd, kSlotLists[s]);
        ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
        // The order of insertion defines the stored codes: 0 is the empty entry, 1 to 3 are these
        // texts, and own texts start at 4. A further fixed entry would shift the meaning of saved
        // selections and must be matched in kFixedEntries.
        for (UINT text : kFixedTexts) {
            CString item = CBCT_ApplicationApp::LoadStringData(text);
            // With a format like "<%s>" the item "Page" shows as "<Page>". A format with a second
            // percent sign leaves the item plain, because Format would otherwise look for an
            // argument that is not passed.
            CString shown = item;
            // Text 35031 decorates the fixed items when it holds exactly one "%s".
            if (format.Find("%s") >= 0 && format.Find('%') == format.Find("%s") &&
                format.Find('%', format.Find("%s") + 2) < 0)
                shown.Format(format, static_cast<const char*>(item));
            ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(shown)));
        }
        if (m_pRecord == nullptr)
            continue;
        const bool index = m_nKind == kPrintKindIndex;
        const CStringArray& texts = index ? m_pRecord->m_aIndexSlotText[s] : m_pRecord->m_aContactSlotText[s];
        for (INT_PTR j = 0; j < texts.GetSize(); ++j)
            ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(texts[j])));
        const int code = index ? m_pRecord->m_nIndexSlot[s] : m_pRecord->m_nContactSlot[s];
        // The own texts must be in the list before this count is taken. A code past the end, such
        // as 7 when two own texts make six entries, falls back to the empty entry 0.
        const LRESULT count = ::SendMessageA(list, CB_GETCOUNT, 0, 0);
        ::SendMessageA(list, CB_SETCURSEL, code >= 0 && code < count ? code : 0, 0);
    }
    return TRUE;
}

BOOL CDlgPrintHeaderFooter::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The notification comes just before the list opens, so text typed beforehand already stands
    // in the list the user sees.
    if (HIWORD(wParam) == CBN_DROPDOWN) {
        for (int s = 0; s < kPrintSlotCount; ++s) {
            if (LOWORD(wParam) == kSlotLists[s])
                CommitSlotText(s);
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgPrintHeaderFooter::CommitSlotText(int slot)
{
    using namespace cdlg_print_header_footer;
    if (slot < 0 || slot >= kPrintSlotCount)
        return;
    HWND list = ::GetDlgItem(m_hWnd, kSlotLists[slot]);
    if (list == nullptr)
        return;
    const CString typed = FieldText(list);
    const int count = static_cast<int>(::SendMessageA(list, CB_GETCOUNT, 0, 0));
    // Byte by byte: the list's own search ignores case.
    for (int i = 0; i < count; ++i) {
        // An exact match merely moves the selection, so no text is added twice and an empty field
        // selects entry 0.
        if (strcmp(ListText(list, i), typed) == 0) {
            ::SendMessageA(list, CB_SETCURSEL, i, 0);
            return;
        }
    }
    ::SendMessageA(list, CB_INSERTSTRING, kFixedEntries, reinterpret_cast<LPARAM>(static_cast<const char*>(typed)));
    ::SendMessageA(list, CB_SETCURSEL, kFixedEntries, 0);
    // The count dates from before the insertion and is therefore the index of the last entry now.
    // A full list of 9 has grown to 10, and deleting index 9 drops the oldest text.
    if (count >= kFixedEntries + kMaxOwnTexts)
        ::SendMessageA(list, CB_DELETESTRING, count, 0);
}

void CDlgPrintHeaderFooter::OnOK()
{
    using namespace cdlg_print_header_footer;
    if (m_pRecord) {
        const bool index = m_nKind == kPrintKindIndex;
        for (int s = 0; s < kPrintSlotCount; ++s) {
            // Committing first includes text typed without opening the list afterwards, and it
            // settles the order before texts and selection are read.
            CommitSlotText(s);
            HWND list = ::GetDlgItem(m_hWnd, kSlotLists[s]);
            CStringArray& texts = index ? m_pRecord->m_aIndexSlotText[s] : m_pRecord->m_aContactSlotText[s];
            texts.RemoveAll();
            const int count = static_cast<int>(::SendMessageA(list, CB_GETCOUNT, 0, 0));
            // List index 4 becomes array index 0, the reverse of how OnInitDialog appends the
            // texts.
            for (int i = kFixedEntries; i < count; ++i)
                texts.Add(ListText(list, i));
            const int selected = static_cast<int>(::SendMessageA(list, CB_GETCURSEL, 0, 0));
            (index ? m_pRecord->m_nIndexSlot[s] : m_pRecord->m_nContactSlot[s]) = selected < 0 ? 0 : selected;
        }
    }
    EndDialog(IDOK);
}

void CDlgPrintHeaderFooter::OnPaint()
{
    CPaintDC dc(this);
    // Kept for both loops: the lists' edges first place the page, then anchor the leader lines.
    RECT lists[kPrintSlotCount];
    for (int s = 0; s < kPrintSlotCount; ++s) {
        HWND list = ::GetDlgItem(m_hWnd, kSlotLists[s]);
        ::GetWindowRect(list, &lists[s]);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&lists[s]), 2);
        // The closed list's own height: the drop-down part is no edge.
        lists[s].bottom = lists[s].top + static_cast<int>(::SendMessageA(list, CB_GETITEMHEIGHT, -1, 0)) + 6;
    }
    // The page fills the gap between the upper lists (slots 0 to 2) and the lower ones (3 to 5),
    // 20 pixels clear of each row.
    CRect page(lists[0].left + 5, lists[0].bottom + 20, lists[2].right - 5, lists[3].top - 20);
    if (page.Width() <= 10 || page.Height() <= 10)
        return;
    HDC hdc = dc.GetSafeHdc();
    ::FillRect(hdc, page, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::FrameRect(hdc, page, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    LOGFONTA small{};
    ::GetObjectA(reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)), sizeof small, &small);
    // The dialog's font is shrunk so that five asterisks become a small mark standing for the
    // slot's text.
    small.lfHeight = 5;
    small.lfWidth = 5;
    HFONT font = ::CreateFontIndirectA(&small);
    // The previous objects are selected again at the end, before DeleteObject, since a font still
    // selected into a device context must not be deleted. The stock pen needs no deletion.
    HGDIOBJ previousFont = ::SelectObject(hdc, font);
    HGDIOBJ previousPen = ::SelectObject(hdc, ::GetStockObject(BLACK_PEN));
    ::SetBkMode(hdc, TRANSPARENT);
    CRect inner = page;
    inner.DeflateRect(5, 5);
    // Indexed by s % 3: slot 4 gives 1, so it is centred, and being above 2 it belongs to the
    // bottom row.
    const UINT align[3] = {DT_LEFT, DT_CENTER, DT_RIGHT};
    for (int s = 0; s < kPrintSlotCount; ++s) {
        const bool top = s < 3;
        RECT box = inner;
        SIZE extent{};
        ::GetTextExtentPoint32A(hdc, "*****", 5, &extent);
        if (top)
            box.bottom = box.top + extent.cy;
        else
            box.top = box.bottom - extent.cy;
        ::DrawTextA(hdc, "*****", 5, &box, align[s % 3] | DT_SINGLELINE);
        // The leader from the list to its place.
        const int x = s % 3 == 0 ? inner.left + extent.cx / 2
                                 : (s % 3 == 1 ? inner.CenterPoint().x : inner.right - extent.cx / 2);
        const int listX = (lists[s].left + lists[s].right) / 2;
        // The leader runs straight from the list, bends halfway to the page edge, then runs
        // straight to the mark. With a list bottom at 40 and the page top at 60, the horizontal
        // piece lies at 50.
        const int fromY = top ? lists[s].bottom : lists[s].top;
        const int toY = top ? box.top : box.bottom;
        ::MoveToEx(hdc, listX, fromY, nullptr);
        ::LineTo(hdc, listX, (fromY + (top ? page.top : page.bottom)) / 2);
        ::LineTo(hdc, x, (fromY + (top ? page.top : page.bottom)) / 2);
        ::LineTo(hdc, x, toY);
    }
    ::SelectObject(hdc, previousPen);
    ::SelectObject(hdc, previousFont);
    ::DeleteObject(font);
}

void CDlgPrintHeaderFooter::OnBtnHelp()
{
    if (m_pApp)
        m_pApp->m_fnHelp(this, 2441);
}

LRESULT CDlgPrintHeaderFooter::OnHelpInfo(WPARAM, LPARAM)
{
    OnBtnHelp();
    return TRUE;
}
