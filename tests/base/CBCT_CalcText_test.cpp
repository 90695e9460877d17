/*
 * Checks the date, text, font and fitting helpers of CBCT_Calc by calling them directly and
 * comparing the results with fixed strings or with what Windows itself reports. Date results are
 * held against GetDateFormatA and GetTimeFormatA, because the system's format differs between
 * machines, while file-name layouts are compared letter for letter. The font and combo tests build
 * real windows and read the outcome back through messages. The last test needs a display and
 * brings the image host up and down itself, since it compares the same call before and after the
 * host starts.
 */
#include "CBCT_Calc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseTestApp.h"
#include "CBCT_CalcInternal.h"
#include "OvkXTccbHost.h"
#include "OvkYTccb.h"
#include "OvkZGeometry.h"
#include "OvkZList.h"
#include "OvkZTccbSection.h"
#include "OvkZTextStyle.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_calc_text_test {

// Takes the length explicitly because the blocks contain zero bytes; building the string from a
// bare pointer would stop at the first one.
std::string Bytes(const BYTE* block, int length)
{
    return std::string(reinterpret_cast<const char*>(block), length);
}

// LOCALE_NOUSEROVERRIDE ignores the user's own date settings, so the expected text depends on the
// system locale alone. If the call fails, the buffer stays empty and so does the result.
CString SystemDate(const SYSTEMTIME& time)
{
    char text[260] = "";
    GetDateFormatA(LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE, &time, nullptr, text, sizeof(text));
    return CString(text);
}

CString SystemTime(const SYSTEMTIME& time)
{
    char text[260] = "";
    GetTimeFormatA(LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE, &time, nullptr, text, sizeof(text));
    return CString(text);
}

}  // namespace cbct_calc_text_test
}  // namespace

TEST(CalcText, FourDigitYears)
{
    struct Case {
        const char* date;
        int year;
        const char* out;
    };
    // The year comes in separately and replaces its two-digit form wherever that stands: with
    // 2003, "12/31/03" changes at the end and "03/12/31" at the front. Separators are kept, a date
    // that already has four digits is unchanged, and so is "5", where no year is found.
    const Case kCases[] = {
        {"12/31/03", 2003, "12/31/2003"},
        {"03/12/31", 2003, "2003/12/31"},
        {"2003/12/31", 2003, "2003/12/31"},
        {"12/31/2003", 2003, "12/31/2003"},
        {"31.12.03", 2003, "31.12.2003"},
        {"1/2/99", 1999, "1/2/1999"},
        {"5", 2003, "5"},
    };
    for (const Case& c : kCases)
        EXPECT_STREQ(CBCT_CalcInternal::ApplyFourDigitYear(c.date, c.year), c.out) << c.date;
}

TEST(CalcText, SystemFormatsOfDateAndTime)
{
    // Year, month, day, hour, minute and second all differ, so a swapped field shows up in the
    // text.
    COleDateTime time(2003, 1, 2, 3, 4, 5);
    SYSTEMTIME local;
    ASSERT_TRUE(time.GetAsSystemTime(local));
    CString date = cbct_calc_text_test::SystemDate(local);
    CString clock = cbct_calc_text_test::SystemTime(local);
    // The second argument chooses the parts: 0 gives date and time joined by one blank, 1 the
    // date, 2 the time, and a value outside these, such as 7, an empty string. A third argument of
    // 1 asks for the four-digit year.
    EXPECT_STREQ(CBCT_Calc::GetSystemFormatTime(&time, 0, 0), date + " " + clock);
    EXPECT_STREQ(CBCT_Calc::GetSystemFormatTime(&time, 1, 0), date);
    EXPECT_STREQ(CBCT_Calc::GetSystemFormatTime(&time, 2, 0), clock);
    EXPECT_STREQ(CBCT_Calc::GetSystemFormatTime(&time, 7, 0), "");
    EXPECT_STREQ(CBCT_Calc::GetSystemFormatTime(&time, 1, 1), CBCT_CalcInternal::ApplyFourDigitYear(date, 2003));
    // Checked apart from ApplyFourDigitYear, so that a mistake shared by both sides of the
    // comparison above would still be noticed.
    EXPECT_NE(std::string(CBCT_Calc::GetSystemFormatTime(&time, 1, 1)).find("2003"), std::string::npos);

    CTime same(2003, 1, 2, 3, 4, 5);
    EXPECT_STREQ(CBCT_Calc::GetSystemFormatTime(&same, 0, 1), CBCT_Calc::GetSystemFormatTime(&time, 0, 1));
    // The casts choose the overload; a bare nullptr would fit both pointer types and not compile.
    EXPECT_STREQ(CBCT_Calc::GetSystemFormatTime(static_cast<CTime*>(nullptr), 0, 1), "");
    EXPECT_STREQ(CBCT_Calc::GetSystemFormatTime(static_cast<COleDateTime*>(nullptr), 0, 1), "");
}

TEST(CalcText, TimeStringsForFileNames)
{
    struct Case {
        int layout;
        int order;
        const char* text;
    };
    // Layout 0 joins date and time with an underscore, 1 is the date, 2 the time and 3 a fixed
    // readable form; 5 acts like 0. For 2 January 2003, orders 0 to 5 give 20030102, 030102,
    // 01022003, 010203, 02012003 and 020103. Order -1 drops the date together with its underscore,
    // whereas the unknown order 9 leaves an empty date, hence "_030405".
    const Case kCases[] = {
        {0, 0, "20030102_030405"}, {1, 3, "010203"},   {3, 0, "2003/01/02 03:04:05"},
        {2, 0, "030405"},          {0, -1, "030405"},  {1, 1, "030102"},
        {1, 2, "01022003"},        {1, 4, "02012003"}, {1, 5, "020103"},
        {0, 9, "_030405"},         {1, 9, ""},         {5, 0, "20030102_030405"},
    };
    COleDateTime ole(2003, 1, 2, 3, 4, 5);
    CTime local(2003, 1, 2, 3, 4, 5);
    for (const Case& c : kCases) {
        EXPECT_STREQ(CBCT_Calc::GetTimeString(&ole, c.layout, c.order), c.text) << c.layout << "/" << c.order;
        EXPECT_STREQ(CBCT_Calc::GetTimeString(&local, c.layout, c.order), c.text) << c.layout << "/" << c.order;
    }
    EXPECT_STREQ(CBCT_Calc::GetTimeString(static_cast<CTime*>(nullptr), 0, 0), "");
    COleDateTime invalid;
    // The object still holds a date value, so it is the status that has to make the result empty.
    invalid.SetStatus(COleDateTime::invalid);
    EXPECT_STREQ(CBCT_Calc::GetTimeString(&invalid, 0, 0), "");
}

TEST(CalcText, CountedStringsHoldAtMost254Characters)
{
    using namespace cbct_calc_text_test;
    int length = -1;
    // The caller receives an array and must release it with delete[]. Empty text gives a block of
    // one zero byte, without a two-byte terminator.
    BYTE* empty = CBCT_Calc::AnsiToUnicode("", &length);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(empty[0], 0);
    delete[] empty;

    BYTE* ab = CBCT_Calc::AnsiToUnicode("AB", &length);
    // One count byte, then two bytes for each character and for the terminator: 1 + 2 * (2 + 1) =
    // 7. The count byte holds 3 because it includes the terminator.
    ASSERT_EQ(length, 7);
    // The literal is split after \x03 because a hex escape takes in every hex digit that follows,
    // and "A" is one. The length 7 keeps the embedded zeros.
    EXPECT_EQ(Bytes(ab, 7), std::string("\x03"
                                        "A\0B\0\0\0",
                                        7));
    int back = 0;
    EXPECT_STREQ(CBCT_Calc::UnicodeToAnsi(ab, back), "AB");
    EXPECT_EQ(back, 3) << "two characters and the terminator";
    delete[] ab;

    // A longer text keeps its first 254 characters; the count never wraps.
    for (int size : {254, 255, 300, 1000}) {
        BYTE* block = CBCT_Calc::AnsiToUnicode(CString('x', size), &length);
        // The count byte can hold at most 255, and one of those is the terminator, which leaves
        // 254 characters. Sizes 254, 255, 300 and 1000 therefore all give a count of 255 and a
        // block of 2 * 255 + 1 = 511 bytes.
        int kept = size < 254 ? size : 254;
        ASSERT_EQ(length, 2 * (kept + 1) + 1) << size;
        EXPECT_EQ(block[0], kept + 1) << size;
        // The terminator takes the last two bytes of the block, 509 and 510 when 254 characters
        // are kept.
        EXPECT_EQ(block[1 + 2 * kept], 0);
        EXPECT_EQ(block[2 + 2 * kept], 0);
        EXPECT_STREQ(CBCT_Calc::UnicodeToAnsi(block, back), CString('x', kept));
        delete[] block;
    }
    EXPECT_STREQ(CBCT_Calc::UnicodeToAnsi(nullptr, back), "");
    EXPECT_EQ(back, 0);
    // The block is this single byte, so a count of zero has to end the read before any character
    // is fetched.
    BYTE zero = 0;
    EXPECT_STREQ(CBCT_Calc::UnicodeToAnsi(&zero, back), "");
}

TEST(CalcText, TextSizesAndProofSizes)
{
    EXPECT_EQ(CBCT_Calc::GetDrawTextSize("", nullptr, nullptr), CSize(0, 0));
    CSize small = CBCT_Calc::GetDrawTextSize("Hi", nullptr, nullptr);
    CSize large = CBCT_Calc::GetDrawTextSize("Hi there, a longer text", nullptr, nullptr);
    EXPECT_GT(small.cx, 0);
    EXPECT_GT(small.cy, 0);
    EXPECT_GT(large.cx, small.cx);
    // The height comes from the font and not from the length of the text, so two single lines in
    // the same font match.
    EXPECT_EQ(large.cy, small.cy);
    CFont big;
    big.CreatePointFont(360, "Arial");
    EXPECT_GT(CBCT_Calc::GetDrawTextSize("Hi", nullptr, &big).cy, small.cy);

    CDC screen;
    // A memory context compatible with the screen, used to learn the resolution that the helper
    // should find by itself when it is given no context.
    screen.CreateCompatibleDC(nullptr);
    int perInch = screen.GetDeviceCaps(LOGPIXELSY);
    // The size is scaled by 96 over the resolution: 110 stays 110 at 96 dots per inch and becomes
    // 88 at 120. The flag picks the vertical resolution when true and the horizontal one when
    // false.
    EXPECT_DOUBLE_EQ(CBCT_Calc::GetProofSize(&screen, 110, true), 110.0 * 96 / perInch);
    EXPECT_DOUBLE_EQ(CBCT_Calc::GetProofSize(nullptr, 110, true), 110.0 * 96 / perInch);
    EXPECT_DOUBLE_EQ(CBCT_Calc::GetProofSize(nullptr, 50, false), 50.0 * 96 / screen.GetDeviceCaps(LOGPIXELSX));
}

TEST(CalcText, DialogFontReachesEveryDirectChild)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "font", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
    HWND first = CreateWindowA("STATIC", "a", WS_CHILD, 0, 0, 20, 20, parent.m_hWnd, reinterpret_cast<HMENU>(10),
                               nullptr, nullptr);
    HWND second = CreateWindowA("BUTTON", "b", WS_CHILD, 0, 0, 20, 20, parent.m_hWnd, reinterpret_cast<HMENU>(11),
                                nullptr, nullptr);
    // For a child window the menu argument carries the control id, here -1.
    HWND negative = CreateWindowA("STATIC", "c", WS_CHILD, 0, 0, 20, 20, parent.m_hWnd,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(-1)), nullptr, nullptr);
    // Its parent is the first label and not the dialog, so it shows whether the search goes deeper
    // than one level.
    HWND grandchild = CreateWindowA("STATIC", "d", WS_CHILD, 0, 0, 5, 5, first, reinterpret_cast<HMENU>(12), nullptr,
                                    nullptr);
    ASSERT_TRUE(CBCT_Calc::SetDialogGDIFont(&parent));
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(first, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(second, WM_GETFONT, 0, 0)), font);
    EXPECT_NE(reinterpret_cast<HFONT>(SendMessageA(negative, WM_GETFONT, 0, 0)), font) << "a negative id is left alone";
    EXPECT_NE(reinterpret_cast<HFONT>(SendMessageA(grandchild, WM_GETFONT, 0, 0)), font) << "direct children only";

    // One font for the process, the stock font's height scaled to the screen.
    LOGFONTA stock, made;
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(stock), &stock);
    GetObjectA(font, sizeof(made), &made);
    // The cast drops the fraction: at 120 dots per inch a stock height of -11 gives -8.8 and is
    // stored as -8.
    EXPECT_EQ(made.lfHeight, static_cast<LONG>(CBCT_Calc::GetProofSize(nullptr, stock.lfHeight, true)));
    EXPECT_STREQ(made.lfFaceName, stock.lfFaceName);
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, "other", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr));
    HWND item = CreateWindowA("STATIC", "e", WS_CHILD, 0, 0, 5, 5, other.m_hWnd, reinterpret_cast<HMENU>(1), nullptr,
                              nullptr);
    CBCT_Calc::SetDialogGDIFont(&other);
    // The handle itself is compared, not just its properties. Deleting the font on behalf of one
    // dialog would therefore take it away from the others too.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(item, WM_GETFONT, 0, 0)), font);
    EXPECT_TRUE(CBCT_Calc::SetDialogGDIFont(nullptr));
    parent.DestroyWindow();
    other.DestroyWindow();
}

TEST(CalcText, DateFormatChoicesFillACombo)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "combo", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr));
    CWnd combo;
    ASSERT_TRUE(combo.CreateEx(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 150, 150), &parent, 5));
    CBCT_Calc::LoadStringFormatDate(&combo);
    ASSERT_EQ(combo.SendMessage(CB_GETCOUNT), 6);
    EXPECT_EQ(combo.SendMessage(CB_GETCURSEL), 0);
    char text[64];
    const char* kDate[] = {"YYMMDD", "YYYYMMDD", "MMDDYY", "MMDDYYYY", "DDMMYY", "DDMMYYYY"};
    for (int i = 0; i < 6; ++i) {
        // CB_GETLBTEXT copies without being told the buffer size, so the 64 characters must be
        // enough for every entry.
        combo.SendMessage(CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, kDate[i]) << i;
    }
    // Emptied first, so that the count of six below comes from the second loader alone.
    combo.SendMessage(CB_RESETCONTENT);
    CBCT_Calc::LoadStringFormatDateTime(&combo);
    ASSERT_EQ(combo.SendMessage(CB_GETCOUNT), 6);
    combo.SendMessage(CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Date and time");
    combo.SendMessage(CB_GETLBTEXT, 5, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Time (hhmmss)");
    CBCT_Calc::LoadStringFormatOptional(nullptr, nullptr);
    parent.DestroyWindow();
}

// A text fits a rectangle when its width at a tenth of its size is smaller
// than the rectangle's; without the image host no text object can be made.
TEST(CalcText, TextLayerFitsTheRectangleAtATenth)
{
    CORVANE_REQUIRE_DISPLAY();
    OvkZTextStyle style;
    style.SetFaceName("DejaVu Sans");
    style.SetSize(200);
    OvkZStringList lines;
    lines.AddTail("Holiday");
    // The rectangle is wide enough for the text, as the same call shows after Init; here the
    // result is 0 because the host is not running.
    EXPECT_EQ(CBCT_Calc::IsCreateTextLayer(OvkZRect(0, 0, 1000, 10), style, lines, 255), 0);

    corvane_test::TempFolder swap;
    ASSERT_EQ(OvkXTccbHost::Init(10 << 20, 10 << 20, 0, swap.Path().c_str(), 0, true, 512u << 20), kOvkOk);
    EXPECT_EQ(CBCT_Calc::IsCreateTextLayer(OvkZRect(0, 0, 1000, 10), style, lines, 255), 1);
    EXPECT_EQ(CBCT_Calc::IsCreateTextLayer(OvkZRect(50, 0, 60, 10), style, lines, 128), 0);
    // The width of the text at a tenth decides, whatever the rectangle's place.
    int narrowest = 0;
    // Tries widths from 1 upward and stops at the first one accepted. The left edge is at -500, so
    // code that used the right edge in place of the width would find no fit in the first 500
    // steps.
    for (int w = 1; w < 1000 && narrowest == 0; ++w)
        if (CBCT_Calc::IsCreateTextLayer(OvkZRect(-500, 0, -500 + w, 1), style, lines, 255) != 0)
            narrowest = w;
    EXPECT_GT(narrowest, 20);
    EXPECT_LT(narrowest, 200);
    // One unit less than the narrowest fit is refused at the origin as well, which ties the limit
    // to the width and not to the place.
    EXPECT_EQ(CBCT_Calc::IsCreateTextLayer(OvkZRect(0, 0, narrowest - 1, 1), style, lines, 255), 0);
    EXPECT_EQ(OvkXTccbHost::GetDefaultSection()->GetCount(), 0);  // every cache went with its object
    (void)OvkXTccbHost::Exit();
}
