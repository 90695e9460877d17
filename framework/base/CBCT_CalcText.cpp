// Text measuring, the dialog font, date and time texts, the date-format
// choices of combo boxes and the counted UTF-16 strings.
#include "CBCT_Calc.h"

#include "OvkETalvorn.h"

#include "OvkEExport.h"
#include "OvkZBSStyledText.h"
#include "OvkZGeometry.h"
#include "OvkZList.h"
#include "OvkZTextStyle.h"

#include <string.h>

#include <mutex>
#include <vector>

#include "CBCT_ApplicationApp.h"
#include "CBCT_CalcInternal.h"

namespace {
namespace cbct_calc_text {

const int kTimeTextSize = 260;

// A counted string's count byte holds the units and the terminating zero.
const int kMaxCountedUnits = 254;

// The process's dialog font: made on first use, kept until the process ends.
HFONT DialogFont()
{
    // A failed GetObjectA still completes the call_once, so the font then stays null for the rest
    // of the process and callers must handle null. The flag also keeps two threads that ask first
    // at the same moment from making two fonts.
    static std::once_flag once;
    static HFONT font = nullptr;
    std::call_once(once, [] {
        LOGFONTA description;
        if (GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(description), &description) == 0)
            return;
        // The sign of the height must survive, since a negative lfHeight asks for a character
        // height rather than a cell height. The cast drops the fraction: -11 on a screen of 120
        // pixels per inch gives -8.8 and then -8.
        description.lfHeight = static_cast<LONG>(CBCT_Calc::GetProofSize(nullptr, description.lfHeight, true));
        font = CreateFontIndirectA(&description);
    });
    return font;
}

// The date and time of a local time in the system's formats.
CString SystemFormat(const SYSTEMTIME& time, int layout, int fourDigitYear)
{
    char timeText[kTimeTextSize];
    char dateText[kTimeTextSize];
    // Both texts are made before the layout is looked at, so a failure of either gives an empty
    // result even when only the other is wanted. The null format takes the locale's own pattern,
    // and LOCALE_NOUSEROVERRIDE ignores the user's changes to it.
    if (GetTimeFormatA(LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE, &time, nullptr, timeText, kTimeTextSize) == 0 ||
        GetDateFormatA(LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE, &time, nullptr, dateText, kTimeTextSize) == 0)
        return CString();
    CString date(dateText);
    if (fourDigitYear)
        date = CBCT_CalcInternal::ApplyFourDigitYear(date, time.wYear);
    CString text;
    switch (layout) {
    case 0:
        text.Format("%s %s", static_cast<const char*>(date), timeText);
        break;
    case 1:
        text = date;
        break;
    case 2:
        text = timeText;
        break;
    default:
        break;
    }
    return text;
}

// Layout 3 is a readable text and ignores the order; layout 2 or a negative order gives the time
// alone, layout 1 the date alone, and other layouts join both with an underscore. With the parts
// 2024, 03, 07 and 09, 05, 02, layout 0 and order 3 give 030724_090502.
CString TimeString(int year, int month, int day, int hour, int minute, int second, int layout, int order)
{
    // A negative year is raised to 0 first, because the unsigned cast would turn it into a huge
    // number.
    CString y = CBCT_Calc::GetSequentialNumber(static_cast<unsigned __int64>(year < 0 ? 0 : year), 4);
    CString yy = y.Right(2);
    CString mo = CBCT_Calc::GetSequentialNumber(static_cast<unsigned>(month), 2);
    CString d = CBCT_Calc::GetSequentialNumber(static_cast<unsigned>(day), 2);
    CString h = CBCT_Calc::GetSequentialNumber(static_cast<unsigned>(hour), 2);
    CString mi = CBCT_Calc::GetSequentialNumber(static_cast<unsigned>(minute), 2);
    CString s = CBCT_Calc::GetSequentialNumber(static_cast<unsigned>(second), 2);
    CString text;
    if (layout == 3) {
        text.Format("%s/%s/%s %s:%s:%s", static_cast<const char*>(y), static_cast<const char*>(mo),
                    static_cast<const char*>(d), static_cast<const char*>(h), static_cast<const char*>(mi),
                    static_cast<const char*>(s));
        return text;
    }
    CString time;
    time.Format("%s%s%s", static_cast<const char*>(h), static_cast<const char*>(mi), static_cast<const char*>(s));
    // This test comes before the date is built, so a negative order wins over layout 1 and still
    // returns the time.
    if (layout == 2 || order < 0)
        return time;
    CString date;
    switch (order) {
    case 0:
        date = y + mo + d;
        break;
    case 1:
        date = yy + mo + d;
        break;
    case 2:
        date = mo + d + y;
        break;
    case 3:
        date = mo + d + yy;
        break;
    case 4:
        date = d + mo + y;
        break;
    case 5:
        date = d + mo + yy;
        break;
    default:
        break;
    }
    if (layout == 1)
        return date;
    text.Format("%s_%s", static_cast<const char*>(date), static_cast<const char*>(time));
    return text;
}

void FillCombo(CWnd* combo, const UINT* numbers, int count)
{
    CStringArray texts;
    for (int i = 0; i < count; ++i)
        texts.Add(CBCT_ApplicationApp::LoadStringData(numbers[i]));
    // The texts only have to live until this call returns, provided the combo box keeps its own
    // copies, as one with the CBS_HASSTRINGS style does.
    CBCT_Calc::LoadStringFormatOptional(combo, &texts);
}

}  // namespace cbct_calc_text
}  // namespace

namespace CBCT_CalcInternal {

// Finds the year at one end of a short date and widens it. For 2024, "3/7/24" ends in "24" and
// becomes "3/7/2024", while "24-03-07" does not, so its first two characters are replaced and it
// becomes "2024-03-07".
CString ApplyFourDigitYear(const CString& date, int year)
{
    CString full;
    full.Format("%04d", year);
    CString two = full.Right(2);
    int length = date.GetLength();
    // A date that already starts or ends with the four digits must return here; otherwise
    // "3/7/2024" would match "24" below and grow to "3/7/202024".
    if (date.Left(full.GetLength()) == full || (length >= full.GetLength() && date.Right(full.GetLength()) == full))
        return date;
    if (length < 2)
        return date;
    // The end is tested first, and a date that does not end in the two digits is taken to start
    // with them.
    if (date.Right(2) != two)
        return full + date.Mid(2);
    return date.Left(length - 2) + full;
}

// Expands the text by hand instead of using it as a format string, so a stray "%s" is copied as it
// stands and reads no argument. With number 7, "%d of 100%% (%d)" becomes "7 of 100% (%d)",
// because just the first "%d" is replaced.
CString FormatNumberText(const CString& text, int number)
{
    CString result;
    bool replaced = false;
    for (const char* p = text; *p; ++p) {
        // Reading p[1] stays inside the text even for a percent sign at the very end, where it is
        // the terminating zero. The pair is tested before "%d", so "%%d" gives "%d" and uses up no
        // number.
        if (p[0] == '%' && p[1] == '%') {
            result += '%';
            ++p;
        } else if (!replaced && p[0] == '%' && p[1] == 'd') {
            result.AppendFormat("%d", number);
            replaced = true;
            ++p;
        } else {
            result += *p;
        }
    }
    return result;
}

}  // namespace CBCT_CalcInternal

// ---------------------------------------------------------------------------
// Text and fonts

CSize CBCT_Calc::GetDrawTextSize(CString text, CDC* dc, CFont* font)
{
    if (text.IsEmpty())
        return CSize(0, 0);
    CDC memory;
    if (!memory.CreateCompatibleDC(dc))
        return CSize(0, 0);
    HGDIOBJ old = font ? memory.SelectObject(font->GetSafeHandle())
                       : memory.SelectObject(GetStockObject(DEFAULT_GUI_FONT));
    CRect extent(0, 0, 0, 0);
    // DT_CALCRECT only measures and widens the empty rectangle to fit. DT_NOPREFIX counts an
    // ampersand as a character, and without DT_SINGLELINE line breaks add to the height.
    memory.DrawText(text, &extent, DT_CALCRECT | DT_NOPREFIX);
    // The font must leave the memory context before that is destroyed, as the caller still owns
    // it.
    memory.SelectObject(old);
    return extent.Size();
}

// Scales by 96 over the device's pixels per inch: 110 becomes 88 at 120 per inch and stays 110 at
// 96. Without a usable context the screen's value is taken, and if that cannot be read the size
// comes back unchanged.
double CBCT_Calc::GetProofSize(CDC* dc, double size, bool vertical)
{
    int index = vertical ? LOGPIXELSY : LOGPIXELSX;
    int perInch = 0;
    if (dc != nullptr && dc->GetSafeHdc() != nullptr) {
        perInch = dc->GetDeviceCaps(index);
    } else {
        CDC memory;
        if (memory.CreateCompatibleDC(nullptr))
            perInch = memory.GetDeviceCaps(index);
    }
    return perInch > 0 ? size * 96 / perInch : size;
}

bool CBCT_Calc::SetDialogGDIFont(CWnd* window)
{
    HFONT font = cbct_calc_text::DialogFont();
    if (font == nullptr)
        return false;
    // The result tells whether the font exists, not whether a window received it: a null or
    // uncreated window still gives true.
    HWND hwnd = window ? window->GetSafeHwnd() : nullptr;
    if (hwnd == nullptr)
        return true;
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // This walks the direct children only, so controls nested deeper keep their font, as does a
    // child whose identifier is negative, such as -1.
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) >= 0)
            SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Dates and times

CString CBCT_Calc::GetSystemFormatTime(CTime* time, int layout, int fourDigitYear)
{
    SYSTEMTIME local;
    // The null test must come first; a time that cannot be converted gives the same empty text as
    // a null pointer.
    if (time == nullptr || !time->GetAsSystemTime(local))
        return CString();
    return cbct_calc_text::SystemFormat(local, layout, fourDigitYear);
}

CString CBCT_Calc::GetSystemFormatTime(COleDateTime* time, int layout, int fourDigitYear)
{
    SYSTEMTIME local;
    if (time == nullptr || !time->GetAsSystemTime(local))
        return CString();
    return cbct_calc_text::SystemFormat(local, layout, fourDigitYear);
}

CString CBCT_Calc::GetTimeString(CTime* time, int layout, int order)
{
    struct tm local;
    if (time == nullptr || time->GetLocalTm(&local) == nullptr)
        return CString();
    // The tm fields count years from 1900 and months from 0, so 124 and 2 mean March 2024.
    return cbct_calc_text::TimeString(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                      local.tm_min, local.tm_sec, layout, order);
}

CString CBCT_Calc::GetTimeString(COleDateTime* time, int layout, int order)
{
    // The status is checked because the getters below give no usable parts for an invalid date.
    if (time == nullptr || time->GetStatus() != COleDateTime::valid)
        return CString();
    return cbct_calc_text::TimeString(time->GetYear(), time->GetMonth(), time->GetDay(), time->GetHour(),
                                      time->GetMinute(), time->GetSecond(), layout, order);
}

// Adds to whatever the combo box already holds, without clearing it, and then selects the entry at
// index 0.
void CBCT_Calc::LoadStringFormatOptional(CWnd* combo, CStringArray* texts)
{
    if (combo == nullptr || combo->GetSafeHwnd() == nullptr || texts == nullptr)
        return;
    for (INT_PTR i = 0; i < texts->GetSize(); ++i)
        combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(texts->GetAt(i))));
    combo->SendMessage(CB_SETCURSEL, 0);
}

void CBCT_Calc::LoadStringFormatDate(CWnd* combo)
{
    // The order here is the order of adding, so in an empty, unsorted combo box the text of 16005
    // is preselected and the selection index is a position in this table.
    static const UINT kTexts[] = {16005, 16000, 16006, 16001, 16007, 16002};
    cbct_calc_text::FillCombo(combo, kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}

void CBCT_Calc::LoadStringFormatDateTime(CWnd* combo)
{
    static const UINT kTexts[] = {16008, 16009, 16010, 16011, 16012, 16013};
    cbct_calc_text::FillCombo(combo, kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}

// ---------------------------------------------------------------------------
// Counted UTF-16 strings

BYTE* CBCT_Calc::AnsiToUnicode(CString text, int* length)
{
    using namespace cbct_calc_text;
    std::vector<WCHAR> units;
    int count = text.IsEmpty() ? 0 : MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, nullptr, 0);
    // A count of 1 is just the terminating zero and 0 is a failure; both end as the empty block
    // below.
    if (count > 1) {
        units.resize(count);
        count = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, units.data(), count);
    }
    int characters = count > 1 ? count - 1 : 0;  // without the terminating zero
    // The count byte holds at most 255: a longer text keeps its first 254
    // units, never a surrogate pair cut in half.
    if (characters > kMaxCountedUnits) {
        characters = kMaxCountedUnits;
        if (units[characters - 1] >= 0xD800 && units[characters - 1] <= 0xDBFF)
            --characters;
    }
    // An empty text is one zero byte, with no terminating unit after it, and UnicodeToAnsi stops
    // at that zero.
    if (characters == 0) {
        BYTE* empty = new BYTE[1];
        empty[0] = 0;
        if (length)
            *length = 1;
        return empty;
    }
    int n = characters + 1;
    // The largest block has 254 units and the zero, so n is 255, which still fits the count byte,
    // and the size is 511.
    int size = 2 * n + 1;
    BYTE* block = new BYTE[size];
    block[0] = static_cast<BYTE>(n);
    for (int i = 0; i < n; ++i) {
        WCHAR unit = i < characters ? units[i] : 0;
        block[1 + 2 * i] = static_cast<BYTE>(unit & 0xFF);
        block[2 + 2 * i] = static_cast<BYTE>(unit >> 8);
    }
    if (length)
        *length = size;
    return block;
}

// Reverses AnsiToUnicode. The block must hold 2 * n + 1 bytes for its count byte n, since no size
// is passed in; length is output only.
CString CBCT_Calc::UnicodeToAnsi(BYTE* block, int& length)
{
    length = 0;
    if (block == nullptr || block[0] == 0)
        return CString();
    int n = block[0];
    std::vector<WCHAR> units(n);
    for (int i = 0; i < n; ++i)
        units[i] = static_cast<WCHAR>(block[1 + 2 * i] | (block[2 + 2 * i] << 8));
    int bytes = WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK, units.data(), n, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return CString();
    // The extra zero byte ends the text even when the block's units carry no terminating zero.
    std::vector<char> text(bytes + 1, 0);
    // The count includes the converted terminating zero, so the block for "ab" gives a length of 3
    // although the returned text has 2 characters.
    length = WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK, units.data(), n, text.data(), bytes, nullptr, nullptr);
    return CString(text.data());
}

int CBCT_Calc::IsCreateTextLayer(OvkZRect rect, OvkZTextStyle style, OvkZStringList lines, BYTE alpha)
{
    return OvkETextFitsWidth(rect, style, lines, alpha);
}
