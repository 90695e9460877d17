/*
 * Filters typing in an edit control down to digits, a decimal separator, signs and backspace. Each
 * typed character goes from OnChar to AcceptsChar, and only an accepted one is passed on to CEdit.
 * AcceptsChar judges it against the text and flags that OnChange stored at the last change notice.
 */
#include "CBCT_SmallCtrls.h"

BEGIN_MESSAGE_MAP(CBCT_EditExp, CEdit)
ON_WM_CHAR()
ON_CONTROL_REFLECT(EN_CHANGE, OnChange)
END_MESSAGE_MAP()

namespace {
namespace cbct_edit_exp {

char DecimalPoint(const struct lconv* locale)
{
    // Never answers the terminating zero: a null locale or an empty separator gives '.'.
    return (locale && locale->decimal_point && locale->decimal_point[0]) ? locale->decimal_point[0] : '.';
}

}  // namespace cbct_edit_exp
}  // namespace

CBCT_EditExp::CBCT_EditExp() : m_pLocale(localeconv()) { }

void CBCT_EditExp::PreSubclassWindow()
{
    SetFont(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
    CEdit::PreSubclassWindow();
}

void CBCT_EditExp::OnChange()
{
    GetWindowText(m_strText);
    char point[2] = {cbct_edit_exp::DecimalPoint(m_pLocale), 0};
    m_bHasPoint = m_strText.Find(point) >= 0;
    m_bHasSign = m_strText.Find("-") >= 0 && m_strText.Find("+") >= 0;
}

BOOL CBCT_EditExp::AcceptsChar(UINT ch, int start, int end) const
{
    // The selection comes from the control and the text from the last
    // change; both are clamped so that a stale pair never reads past the text.
    int length = m_strText.GetLength();
    if (start > end) {
        int t = start;
        start = end;
        end = t;
    }
    start = start < 0 ? 0 : (start > length ? length : start);
    end = end < 0 ? 0 : (end > length ? length : end);
    BOOL isSign = ch == '-' || ch == '+';
    CString reference;
    if (start == end) {
        if (isSign && start != 0)
            return FALSE;
        reference = m_strText;
    } else {
        // What stays once the selection is replaced: "-12" with its "-" selected leaves "12", so a
        // new sign passes.
        reference = m_strText.Left(start) + m_strText.Mid(end);
    }
    // Without this bound the cast would cut 0x131 down to 0x31 and take it for the digit 1.
    if (ch < 0x100) {
        char c = static_cast<char>(ch);
        if (::IsCharAlphaNumericA(c) && !::IsCharAlphaA(c))
            return TRUE;
    }
    char point = cbct_edit_exp::DecimalPoint(m_pLocale);
    // The cast keeps a separator above 0x7F from turning negative and never matching.
    if (ch == static_cast<unsigned char>(point)) {
        char text[2] = {point, 0};
        return !m_bHasPoint && reference.Find(text) < 0;
    }
    if (isSign) {
        char text[2] = {static_cast<char>(ch), 0};
        return !m_bHasSign && reference.Find(text) < 0;
    }
    return ch == VK_BACK;
}

void CBCT_EditExp::OnChar(UINT ch, UINT repeat, UINT flags)
{
    int start = 0;
    int end = 0;
    GetSel(start, end);
    if (AcceptsChar(ch, start, end))
        CEdit::OnChar(ch, repeat, flags);
}
