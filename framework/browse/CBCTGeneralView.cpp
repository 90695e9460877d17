// The general panel of the property window. Rows are made once and only
// refilled: the items a record has take the first rows of their section in
// item order, the rest of the section's rows hide.
#include "CBCTGeneralView.h"

#include "BrowsePanelIcons.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CDlgAppComment.h"
#include "CDlgBCTProperty.h"
#include "DialogsRes.h"

#include <algorithm>

// Shows one image record as label and value rows in three collapsible sections, with buttons for
// the shooting date and the comment. InitPropertyItems makes the rows and texts and measures the
// buttons; SetPropertyData then fills the rows from a record, and RecalcLayout places everything,
// as it does after a resize or a section toggle. The link between them is m_nItemRow, which maps
// an item's fixed place in kItems to the row it currently occupies, or -1. Labels and presence
// flags are indexed by item, values and fonts by row, so code that needs both must go through that
// map.
BEGIN_MESSAGE_MAP(CBCTGeneralView, CFormView)
ON_WM_CTLCOLOR()
ON_WM_SIZE()
ON_BN_CLICKED(IDC_BTN_SECTION1, OnBtnSection1)
ON_BN_CLICKED(IDC_BTN_SECTION3, OnBtnSection3)
ON_BN_CLICKED(IDC_BTN_SECTION2, OnBtnSection2)
ON_BN_CLICKED(IDC_BTN_SHOOTDATE, OnBtnShootDate)
ON_BN_CLICKED(IDC_BTN_COMMENT, OnBtnComment)
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_BCT_MOVEDELIMIT, OnMoveDelimit)
END_MESSAGE_MAP()

namespace {
namespace cbct_general_view {

// Label text and display string of each row's item, section by section;
// string -1 is the folder of the record's path.
struct Item {
    UINT label;
    // Index passed to GetExifInfo, apart from -1; ChangeItalic's flags use the same numbering for
    // sections 1 and 2.
    int string;
};
// The order is load-bearing: SectionStart and SectionCount cut this table by position, and the
// date and comment must stay items 6 and 7 of section 3, because filling and layout address them
// by those numbers. Moving an entry in section 1 or 2 also breaks the index arithmetic in
// ChangeItalic.
const Item kItems[CBCTGeneralView::kRows] = {
    // section 1
    {10092, 0},
    {10096, 1},
    {10097, 2},
    {10098, 3},
    // section 2
    {10099, 27},
    {10187, 4},
    {10100, 5},
    {10101, 6},
    {10103, 7},
    {10108, 8},
    {10104, 9},
    {10256, 10},
    {10257, 11},
    {10258, 12},
    {10259, 13},
    {10260, 14},
    {10106, 15},
    {10261, 16},
    {10107, 17},
    {10109, 18},
    {10110, 19},
    // section 3
    {10192, 20},
    {10112, 21},
    {10193, 25},
    {10194, 26},
    {10195, 22},
    {10421, -1},
    {10113, 23},
    {10093, 24}};

// A value equal to this hides its row. An empty value does not, except for the folder, so a field
// that is present but blank still shows its label.
const char kAbsent[] = "---";

// The comment on one line: every CR LF removed, every '&' doubled (the row
// draws with prefix processing).
CString OneLineComment(const CString& text)
{
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char c = text[i];
        // Only the pair is dropped, and nothing is put in its place: "a\r\nb&c" becomes "ab&&c". A
        // lone CR or LF is copied as it is.
        if (c == '\r' && i + 1 < text.GetLength() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

}  // namespace cbct_general_view
}  // namespace

CBCTGeneralView::CBCTGeneralView() : CFormView(IDD_BCT_GENERAL)
{
    m_pApp = CBCT_ApplicationApp::GetApp();
    m_brLight.CreateSolidBrush(::GetSysColor(COLOR_3DLIGHT));
    m_brShadow.CreateSolidBrush(::GetSysColor(COLOR_BTNSHADOW));
    // Until the first record arrives no item has a row, so the layout hides both side buttons and
    // ButtonsBeside uses its fixed width.
    std::fill(m_nItemRow, m_nItemRow + kRows, -1);
}

CBCTGeneralView::~CBCTGeneralView() = default;

BOOL CBCTGeneralView::CreateView(CWnd* parent, UINT id)
{
    // CFormView builds the window from the dialog template given to the constructor and ignores
    // both name arguments. The rectangle is only a starting size.
    return Create("", "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 100, 100), parent, id, nullptr);
}

void CBCTGeneralView::DoDataExchange(CDataExchange* dx)
{
    CFormView::DoDataExchange(dx);
    DDX_Control(dx, IDC_BTN_SECTION1, m_BtnSection1);
    DDX_Control(dx, IDC_BTN_SECTION2, m_BtnSection2);
    DDX_Control(dx, IDC_BTN_SECTION3, m_BtnSection3);
    DDX_Control(dx, IDC_BTN_SHOOTDATE, m_BtnShootDate);
    DDX_Control(dx, IDC_BTN_COMMENT, m_BtnComment);
}

void CBCTGeneralView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    // Has to happen before InitPropertyItems, which registers the rows as tools only while
    // creating them; rows made without a tooltip window would get no tips later.
    if (m_ToolTip.GetSafeHwnd() == nullptr)
        m_ToolTip.Create(this, TTS_ALWAYSTIP);
}

int CBCTGeneralView::SectionStart(int section) const
{
    return section == 1 ? 0 : section == 2 ? kSection1 : kSection1 + kSection2;
}

int CBCTGeneralView::SectionCount(int section) const
{
    return section == 1 ? kSection1 : section == 2 ? kSection2 : kSection3;
}

// Returns -1 both for a section or item out of range and for an item the current record lacks.
int CBCTGeneralView::GetItemRow(int section, int item) const
{
    if (section < 1 || section > 3 || item < 0 || item >= SectionCount(section))
        return -1;
    return m_nItemRow[SectionStart(section) + item];
}

int CBCTGeneralView::RowOf(HWND hwnd) const
{
    // The null test matters because a row whose creation failed also has a null handle and would
    // otherwise match.
    for (int i = 0; i < kRows; ++i)
        if (m_Rows[i].GetSafeHwnd() == hwnd && hwnd != nullptr)
            return i;
    return -1;
}

// May be called again: the rows are created only once, while texts and layout are redone. The
// order at the end counts, since InitButtonWidth measures the texts InitString has set, and
// RecalcLayout needs the resulting width and height.
void CBCTGeneralView::InitPropertyItems()
{
    if (GetSafeHwnd() == nullptr)
        return;
    if (m_Rows[0].GetSafeHwnd() == nullptr) {
        for (int i = 0; i < kRows; ++i) {
            // Rows start with an empty rectangle and get their place from RecalcLayout. One that
            // fails to be created is skipped, which is why other loops test the handle first.
            if (!m_Rows[i].CreateEx(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 0, 0), this, 0))
                continue;
            m_Rows[i].SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
            m_Rows[i].CreateControls();
            m_Rows[i].SettingTextColor(0);
            if (i < kSection1 + kSection2)
                m_Rows[i].SetLimitRight(90);
            if (m_ToolTip.GetSafeHwnd() != nullptr)
                m_ToolTip.AddTool(&m_Rows[i], "");
        }
    }
    // DDX_Control attaches the button members to their windows on the first pass and leaves
    // attached ones alone afterwards. The calls below need those windows.
    UpdateData(FALSE);
    m_BtnShootDate.EnableWindow(FALSE);
    m_BtnComment.EnableWindow(FALSE);
    InitString();
    InitButtonWidth();
    RecalcLayout();
}

void CBCTGeneralView::InitString()
{
    using namespace cbct_general_view;
    CBCT_PropertyButton* headers[3] = {&m_BtnSection1, &m_BtnSection2, &m_BtnSection3};
    const UINT texts[3] = {10253, 10254, 10255};
    for (int i = 0; i < 3; ++i) {
        const CString text = CBCT_ApplicationApp::LoadStringData(texts[i]);
        headers[i]->SetWindowText(text);
        if (m_ToolTip.GetSafeHwnd() != nullptr)
            m_ToolTip.AddTool(headers[i], text);
    }
    // Labels are stored by item. Putting label i on row i holds only until a record is loaded,
    // when FillRow writes the label of whichever item lands there.
    for (int i = 0; i < kRows; ++i) {
        m_strLabels[i] = CBCT_ApplicationApp::LoadStringData(kItems[i].label);
        if (m_Rows[i].GetSafeHwnd() != nullptr)
            m_Rows[i].SetTextStringEx(m_strLabels[i], 1);
    }
    const CString date = CBCT_ApplicationApp::LoadStringData(10023);
    const CString comment = CBCT_ApplicationApp::LoadStringData(10643);
    m_BtnShootDate.SetWindowText(date);
    m_BtnComment.SetWindowText(comment);
    if (m_ToolTip.GetSafeHwnd() != nullptr) {
        m_ToolTip.AddTool(&m_BtnShootDate, date);
        m_ToolTip.AddTool(&m_BtnComment, comment);
    }
    if (m_hSectionIcon == nullptr)
        m_hSectionIcon = browse_panel::SharedIcon(IDI_BCT_SECTION, 12);
    for (CBCT_PropertyButton* header : headers)
        header->SetBCTIcon(m_hSectionIcon, CSize(12, 12), 0);
    if (m_ToolTip.GetSafeHwnd() != nullptr)
        m_ToolTip.Activate(TRUE);
}

void CBCTGeneralView::InitButtonWidth()
{
    CRect r;
    m_BtnShootDate.GetWindowRect(&r);
    // The date button's height from the template becomes the height of each row, header and button
    // in the layout.
    m_nRowHeight = r.Height();
    CClientDC dc(this);
    int widest = 0;
    // Each text at the font its button draws with (the view's when the
    // button has none): a button drawn in a wider font than the view's was
    // cut.
    for (CWnd* button : {static_cast<CWnd*>(&m_BtnShootDate), static_cast<CWnd*>(&m_BtnComment)}) {
        CFont* font = button->GetFont() != nullptr ? button->GetFont() : GetFont();
        HGDIOBJ old = font != nullptr ? ::SelectObject(dc.GetSafeHdc(), font->GetSafeHandle()) : nullptr;
        CString text;
        button->GetWindowText(text);
        RECT t = {0, 0, 0, 0};
        ::DrawTextA(dc.GetSafeHdc(), text, text.GetLength(), &t, DT_CALCRECT | DT_SINGLELINE);
        widest = std::max(widest, static_cast<int>(t.right - t.left));
        if (old != nullptr)
            ::SelectObject(dc.GetSafeHdc(), old);
    }
    // 13 pixels of margin around the wider text, and at least 100: a text of 80 gives 100, one of
    // 120 gives 133.
    m_nButtonWidth = std::max(widest + 13, 100);
}

// Call this before RecalcLayout whenever the user may have scrolled, because the layout ends by
// returning to the saved position, not the current one.
void CBCTGeneralView::SaveScroll()
{
    const CPoint p = GetScrollPosition();
    m_nScrollH = p.x;
    m_nScrollV = p.y;
}

// The value is kept by row because ButtonsBeside measures it and GetRowText returns it. The tip
// repeats label and value, so a text cut off in the row can still be read.
void CBCTGeneralView::FillRow(int row, const CString& label, const CString& value)
{
    m_strValues[row] = value;
    m_Rows[row].SetTextStringEx(value, 0);
    m_Rows[row].SetTextStringEx(label, 1);
    if (m_ToolTip.GetSafeHwnd() != nullptr) {
        CString tip;
        // Format takes variable arguments, so the strings are cast to plain character pointers.
        tip.Format("%s : %s", static_cast<const char*>(label), static_cast<const char*>(value));
        m_ToolTip.UpdateTipText(tip, &m_Rows[row]);
    }
}

// Rebuilds the item to row map from nothing for each record. A null record, or a call before the
// rows exist, leaves the panel as it was.
void CBCTGeneralView::SetPropertyData(CBCT_FileData* data)
{
    using namespace cbct_general_view;
    if (data == nullptr || m_Rows[0].GetSafeHwnd() == nullptr)
        return;
    std::fill(m_bPresent, m_bPresent + kRows, 0);
    std::fill(m_nItemRow, m_nItemRow + kRows, -1);
    // Keeps the scroll position across records, since the layout at the end restores it.
    SaveScroll();

    auto valueOf = [&](int index) -> CString {
        const int s = kItems[index].string;
        if (s == -1) {
            const CString folder = data->GetPath().IsEmpty() ? CString() : CBCT_Calc::GetFolderPath(data->GetPath());
            return folder;
        }
        return data->GetExifInfo(s);
    };
    auto shown = [&](int index, const CString& value) {
        if (kItems[index].string == -1)
            return !value.IsEmpty() && value != kAbsent;
        return value != kAbsent;
    };
    // Sections 1 and 2, and items 0 to 5 of section 3.
    auto fill = [&](int section, int items) {
        // Packs the present items without gaps. If the second item of section 1 is absent, items
        // 0, 2 and 3 take rows 0, 1 and 2 and the map reads 0, -1, 1, 2. The return value is the
        // first free row.
        const int start = SectionStart(section);
        int next = start;
        for (int item = 0; item < items; ++item) {
            const int index = start + item;
            const CString value = valueOf(index);
            if (!shown(index, value))
                continue;
            FillRow(next, m_strLabels[index], value);
            m_bPresent[index] = 1;
            m_nItemRow[index] = next;
            ++next;
        }
        return next;
    };
    fill(1, kSection1);
    fill(2, kSection2);
    const int start3 = SectionStart(3);
    // The previous record may have left a limit of 0 on different rows, as the date and comment
    // move with the number of items above them.
    for (int i = 0; i < kSection3; ++i)
        m_Rows[start3 + i].SetLimitRight(90);
    m_BtnShootDate.ShowWindow(SW_HIDE);
    m_BtnComment.ShowWindow(SW_HIDE);
    int next = fill(3, 6);
    // The date and comment appear only below at least one other item of the section, and then even
    // when their value is the absent mark, so that their buttons have a row to stand by. With
    // section 3 starting at row 21 and three items found, they take rows 24 and 25.
    if (next > start3) {
        const int date = start3 + 6, comment = start3 + 7;
        FillRow(next, m_strLabels[date], data->GetExifInfo(23));
        m_bPresent[date] = 1;
        m_nItemRow[date] = next;
        m_Rows[next].SetLimitRight(0);
        ++next;
        FillRow(next, m_strLabels[comment], OneLineComment(data->GetExifInfo(24)));
        m_bPresent[comment] = 1;
        m_nItemRow[comment] = next;
        m_Rows[next].SetLimitRight(0);
    }
    // Type 8 can enable the date button but not the comment button. The date button also needs the
    // record's shooting date flag.
    const int type = data->m_nFileType;
    const bool dated = type == 1 || type == 2 || type == 8 || type == 64 || type == 512;
    m_BtnShootDate.EnableWindow(dated && data->m_nHasShootDate != 0);
    m_BtnComment.EnableWindow(type == 1 || type == 2 || type == 64 || type == 512);
    RecalcLayout();
}

// Places headers, rows and buttons from the top down in client coordinates, then sets the scroll
// range. It returns early until the controls exist, because size messages already arrive while the
// view is being created.
void CBCTGeneralView::RecalcLayout()
{
    if (m_BtnSection1.GetSafeHwnd() == nullptr || m_Rows[0].GetSafeHwnd() == nullptr)
        return;
    CRect r;
    GetClientRect(&r);
    const int B = m_nButtonWidth, H = m_nRowHeight;
    // The date and comment buttons sit beside their rows only where the date
    // row keeps its value whole beside the label; in a narrower panel (the
    // browse window's 320-pixel pane among them) each button takes the line
    // under its row, so that neither the date nor a button is cut at the
    // panel's edge.
    int dateNeed = 0;
    const bool beside = ButtonsBeside(r.Width(), &dateNeed);
    const int least = beside ? B + 200 : std::max(B + 10, dateNeed + 5);
    // A panel below the least width is laid out as if it had that width, and the horizontal scroll
    // bar reaches the rest.
    if (r.Width() < least)
        r.right = r.left + least;
    const int W = r.Width();
    // A local copy, because a size message during the layout would run SaveScroll and overwrite
    // the members while the view stands at the origin.
    const CPoint scroll(m_nScrollH, m_nScrollV);
    // Everything is placed as if unscrolled; the scroll is applied after.
    ScrollToPosition(CPoint(0, 0));
    CBCT_PropertyButton* headers[3] = {&m_BtnSection1, &m_BtnSection2, &m_BtnSection3};
    int y = r.top;
    int shownRows = 0;
    for (int section = 1; section <= 3; ++section) {
        if (section > 1)
            y += 3;
        headers[section - 1]->MoveWindow(r.left, y, W, H);
        y += H;
        const int start = SectionStart(section), count = SectionCount(section);
        int used = 0;
        // Present items fill the first rows of the section, so their count alone tells which rows
        // to show.
        for (int item = 0; item < count; ++item)
            used += m_bPresent[start + item];
        const bool open = m_bExpanded[section - 1] != 0;
        for (int i = 0; i < count; ++i) {
            CBCT_PropertyMoveButton& row = m_Rows[start + i];
            if (!open || i >= used) {
                row.ShowWindow(SW_HIDE);
                continue;
            }
            const bool buttonRow = section == 3 &&
                                   (m_nItemRow[start + 6] == start + i || m_nItemRow[start + 7] == start + i);
            // Section 3 rows run to the panel's right edge, the others stop 5 pixels short. A row
            // beside its button is W - B - 10 wide and starts at 5, so it ends at W - B - 5,
            // exactly where the button begins.
            int width = section == 3 ? W - 5 : W - 10;
            // The room the divider leaves at the right; a narrow panel keeps
            // the labels' 115-pixel column.
            int limit = beside ? B + 35 : 90;
            if (buttonRow && beside) {
                width = W - B - 10;
                limit = 0;
            }
            row.SetLimitRight(limit);
            row.MoveWindow(r.left + 5, y, width, H);
            row.ShowWindow(SW_SHOW);
            y += H;
            ++shownRows;
            if (buttonRow && !beside) {
                y += H;  // the button's own line
                ++shownRows;
            }
        }
        if (section == 3) {
            const int dateRow = m_nItemRow[start + 6], commentRow = m_nItemRow[start + 7];
            if (open && dateRow >= 0) {
                CRect rr;
                // Read back after the row was moved, so the button follows its final place.
                m_Rows[dateRow].GetWindowRect(&rr);
                ScreenToClient(&rr);
                m_BtnShootDate.MoveWindow(r.right - B - 5, beside ? rr.top : rr.bottom, B, H);
                m_BtnShootDate.ShowWindow(SW_SHOW);
            } else {
                m_BtnShootDate.ShowWindow(SW_HIDE);
            }
            if (open && commentRow >= 0) {
                CRect rr;
                m_Rows[commentRow].GetWindowRect(&rr);
                ScreenToClient(&rr);
                m_BtnComment.MoveWindow(r.right - B - 5, beside ? rr.top : rr.bottom, B, H);
                m_BtnComment.ShowWindow(SW_SHOW);
            } else {
                m_BtnComment.ShowWindow(SW_HIDE);
            }
        }
    }
    // Three headers with 3 pixels each, plus the row lines, the buttons' own lines included: with
    // H = 20 and 10 lines the height is 69 + 200 = 269.
    SetScrollSizes(MM_TEXT, CSize(least, 3 * (H + 3) + H * shownRows));
    // MFC limits the position to the new range, so a panel that became shorter ends at its bottom.
    ScrollToPosition(scroll);

    // The rows of the date and the comment take the first row's delimiter.
    const int first = SectionStart(3);
    // Skipped while section 3 is collapsed, as its first row is then hidden.
    if (m_Rows[first].GetSafeHwnd() != nullptr && (m_Rows[first].GetStyle() & WS_VISIBLE)) {
        const CRect d = m_Rows[first].GetDelimitRect();
        for (int item = 6; item < 8; ++item) {
            const int row = m_nItemRow[first + item];
            if (row < 0 || row == first)
                continue;
            const CRect other = m_Rows[row].GetDelimitRect();
            if (other != d) {
                m_Rows[row].MoveDelimit(m_Rows[first].GetDelimitPos());
                m_Rows[row].RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            }
        }
    }
}

// Tells whether the date row is still wide enough with the button at its right, and returns in
// dateNeed the row width the date requires, at least 190.
bool CBCTGeneralView::ButtonsBeside(int width, int* dateNeed)
{
    *dateNeed = 190;
    const int first = SectionStart(3), dateRow = m_nItemRow[first + 6];
    // The same test as below with the minimum need: 190 for the row plus the 10 pixels of spacing.
    if (dateRow < 0 || m_Rows[dateRow].GetSafeHwnd() == nullptr)
        return width >= m_nButtonWidth + 200;
    // The row beside its button is W - B - 10 wide; its value starts behind
    // the shared delimiter and is inset on both sides.
    CClientDC dc(&m_Rows[dateRow]);
    CFont* font = m_Rows[dateRow].GetFont();
    CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
    const int text = dc.GetTextExtent(m_strValues[dateRow]).cx;
    if (old != nullptr)
        dc.SelectObject(old);
    // Taken from the section's first row, because RecalcLayout later moves the date row's
    // delimiter to match it.
    const int delimiter = m_Rows[first].GetDelimitPos();
    *dateNeed = std::max(
        delimiter + CBCT_PropertyMoveButton::kDividerWidth + text + 2 * CBCT_PropertyMoveButton::kTextInset, 190);
    // With a 100-pixel button, a 320-pixel panel leaves 210 for the row: a need of 205 fits beside
    // the button, one of 230 sends the button to its own line.
    return width - m_nButtonWidth - 10 >= *dateNeed;
}

void CBCTGeneralView::OnSize(UINT type, int cx, int cy)
{
    // The base class goes first, since it updates the scroll bars and may change the position that
    // is saved next.
    CFormView::OnSize(type, cx, cy);
    SaveScroll();
    RecalcLayout();
}

// Does nothing unless the property dialog reports parent mode 0.
void CBCTGeneralView::MakePropertyPaneCurrent()
{
    if (m_pDlgProperty != nullptr && m_pApp != nullptr && m_pDlgProperty->GetParentPropertyMode() == 0)
        m_pApp->SetBCTCurrentView(4);
}

// Takes sections 1 to 3 without a check. The record's data stays in the rows, so reopening a
// section needs only a new layout.
void CBCTGeneralView::ToggleSection(int section)
{
    m_bExpanded[section - 1] = !m_bExpanded[section - 1];
    SaveScroll();
    RecalcLayout();
    MakePropertyPaneCurrent();
}

void CBCTGeneralView::OnBtnSection1()
{
    ToggleSection(1);
}

void CBCTGeneralView::OnBtnSection2()
{
    ToggleSection(2);
}

void CBCTGeneralView::OnBtnSection3()
{
    ToggleSection(3);
}

void CBCTGeneralView::OnBtnShootDate()
{
    // The dialog's helper checks the file (missing: nothing; read-only:
    // text 40038) and makes the property pane current afterwards.
    if (m_pDlgProperty != nullptr)
        CDlgAppShootDate::RunFor(m_pDlgProperty, this);
}

void CBCTGeneralView::OnBtnComment()
{
    if (m_pDlgProperty != nullptr)
        CDlgAppComment::RunFor(m_pDlgProperty, this);
}

void CBCTGeneralView::OnLButtonDown(UINT flags, CPoint point)
{
    MakePropertyPaneCurrent();
    CFormView::OnLButtonDown(flags, point);
}

// Moves the divider of each row to the offset in wParam, hidden rows included, so a section opened
// later lines up with the others.
LRESULT CBCTGeneralView::OnMoveDelimit(WPARAM offset, LPARAM)
{
    for (int i = 0; i < kRows; ++i) {
        if (m_Rows[i].GetSafeHwnd() == nullptr)
            continue;
        m_Rows[i].MoveDelimit(static_cast<int>(offset));
        m_Rows[i].RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    return 0;
}

// Sets flagged rows in bold italic and the rest in normal type. The array needs at least 28
// entries. Fonts stay with the row, not the item, so this has to follow SetPropertyData, or a
// refilled row keeps the style of its former item.
void CBCTGeneralView::ChangeItalic(int* flags)
{
    if (flags == nullptr)
        return;
    for (int section = 1; section <= 3; ++section) {
        const int start = SectionStart(section);
        for (int item = 0; item < SectionCount(section); ++item) {
            const int row = m_nItemRow[start + item];
            if (row < 0 || m_Rows[row].GetSafeHwnd() == nullptr)
                continue;
            int flag = 0;
            // Turns the item into its string number: section 1 matches directly, section 2 starts
            // with string 27 and then runs from 4, so item 1 reads flags[4] and item 16 flags[19].
            // Section 3 stays normal.
            if (section == 1)
                flag = flags[item];
            else if (section == 2)
                flag = item == 0 ? flags[27] : flags[item + 3];
            // Starting from the row's current font keeps its face and height; only weight and
            // slant change.
            LOGFONTA lf = {};
            HFONT current = reinterpret_cast<HFONT>(m_Rows[row].SendMessage(WM_GETFONT));
            ::GetObjectA(current != nullptr ? current : ::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
            lf.lfWeight = flag ? FW_BOLD : FW_NORMAL;
            lf.lfItalic = flag ? TRUE : FALSE;
            CFont font;
            if (!font.CreateFontIndirect(&lf))
                continue;
            // The row gets the new font before the old one is deleted, so it does not hold a dead
            // handle in between.
            m_Rows[row].SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font.GetSafeHandle()), TRUE);
            // The row's font object owns the new font; the previous one goes.
            m_RowFonts[row].DeleteObject();
            // Detach is needed because the local font object would otherwise delete the handle at
            // the end of the loop pass.
            m_RowFonts[row].Attach(font.Detach());
        }
    }
}

// Shades rows alternately by position within their section, starting dark in each. Since present
// items are packed, a missing one does not disturb the pattern. The brushes are members because
// Windows uses the returned handle after this call.
HBRUSH CBCTGeneralView::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    const int row = wnd != nullptr ? RowOf(wnd->GetSafeHwnd()) : -1;
    if (ctlColor == CTLCOLOR_BTN && row >= 0) {
        const int section = row < kSection1 ? 1 : row < kSection1 + kSection2 ? 2 : 3;
        const int within = row - SectionStart(section);
        ::SetBkMode(dc->GetSafeHdc(), TRANSPARENT);
        if (within % 2 == 0) {
            ::SetBkColor(dc->GetSafeHdc(), RGB(212, 208, 200));
            return static_cast<HBRUSH>(m_brShadow.GetSafeHandle());
        }
        ::SetBkColor(dc->GetSafeHdc(), RGB(229, 227, 222));
        return static_cast<HBRUSH>(m_brLight.GetSafeHandle());
    }
    return CFormView::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CBCTGeneralView::PreTranslateMessage(MSG* msg)
{
    // Mouse moves over the child rows and buttons pass through here too, which lets one tooltip
    // control serve them.
    if (msg->message == WM_MOUSEMOVE && m_ToolTip.GetSafeHwnd() != nullptr)
        m_ToolTip.RelayEvent(msg);
    return CFormView::PreTranslateMessage(msg);
}

int CBCTGeneralView::GetRowCount() const
{
    int n = 0;
    for (int i = 0; i < kRows; ++i)
        n += m_bPresent[i];
    return n;
}

// Here row counts present items across the sections without gaps, unlike an index into m_Rows. If
// section 1 shows 3 of its 4 items, row 3 is the first item present in section 2, whose value lies
// at index 4. Column 0 gives the label, any other the value; a row out of range gives an empty
// string.
CString CBCTGeneralView::GetRowText(int row, int column) const
{
    int n = 0;
    for (int i = 0; i < kRows; ++i) {
        if (!m_bPresent[i])
            continue;
        if (n++ == row)
            return column == 0 ? m_strLabels[i] : m_strValues[m_nItemRow[i]];
    }
    return CString();
}
