// The font combo box: the screen's fonts listed once each in collation
// order without vertical names, the recently used group of six at the top,
// a typed name that is no font undone, and an entry drawn with its type
// image and the double line under the last recent one.
#include "CBCT_FontCombo.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "ControlPaint.h"
#include "FilePrinter.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_font_combo_test {

class FontComboWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "fonts", WS_POPUP | WS_VISIBLE, 10, 10, 320, 240,
                                    nullptr, nullptr));
        // Made by window creation: WM_CREATE fills it.
        ASSERT_TRUE(combo.Create("COMBOBOX", "",
                                 CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_VISIBLE,
                                 CRect(10, 10, 260, 220), &parent, 1301));
    }
    void TearDown() override
    {
        combo.DestroyWindow();
        parent.DestroyWindow();
    }
    std::string Text(int i)
    {
        CString t;
        combo.GetLBText(i, t);
        return static_cast<const char*>(t);
    }
    int Recent()
    {
        int n = 0;
        while (n < combo.GetCount() && combo.GetItemData(n) == 1)
            ++n;
        return n;
    }

    CWnd parent;
    CBCT_FontCombo combo;
};

TEST_F(FontComboWindow, ListsEachFontOnceInCollationOrder)
{
    CORVANE_REQUIRE_DISPLAY();
    const int count = combo.GetCount();
    ASSERT_GT(count, 0);
    EXPECT_EQ(count, static_cast<int>(combo.m_mapFont.GetCount()));
    std::set<std::string> seen;
    for (int i = 0; i < count; ++i) {
        const std::string name = Text(i);
        EXPECT_NE(name[0], '@') << name;
        EXPECT_TRUE(seen.insert(name).second) << name;
        EXPECT_EQ(combo.GetItemData(i), 0u);
        if (i > 0) {
            EXPECT_NE(strcoll(Text(i - 1).c_str(), name.c_str()), 1) << Text(i - 1) << " / " << name;
        }
    }
    // A template-made control is filled by Initialize; the map holds each name once.
    combo.ResetContent();
    combo.Initialize();
    EXPECT_EQ(combo.GetCount(), count);
}

TEST_F(FontComboWindow, RecentFontsStayAtTheTopSixAtMost)
{
    CORVANE_REQUIRE_DISPLAY();
    const int count = combo.GetCount();
    if (count < 7)
        GTEST_SKIP() << "fewer than seven fonts";
    std::vector<std::string> names;
    for (int i = 0; i < 7; ++i)
        names.push_back(Text(i));
    for (const std::string& name : names)
        combo.SetFontInUse(name.c_str());
    // The seventh pushed the first out of the group; every font stays below.
    EXPECT_EQ(Recent(), 6);
    EXPECT_EQ(combo.GetCount(), count + 6);
    EXPECT_EQ(Text(0), names[6]);
    EXPECT_EQ(Text(5), names[1]);
    EXPECT_FALSE(combo.FindFont(names[0].c_str())->m_bInUse);
    EXPECT_TRUE(combo.FindFont(names[1].c_str())->m_bInUse);

    // A recent font chosen again moves to the top, selected.
    combo.SetFontInUse(names[3].c_str());
    EXPECT_EQ(Recent(), 6);
    EXPECT_EQ(Text(0), names[3]);
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_EQ(combo.GetCount(), count + 6);
    // A name that is no font changes nothing.
    combo.SetFontInUse("No Such Font Family");
    EXPECT_EQ(combo.GetCount(), count + 6);
}

TEST_F(FontComboWindow, ATypedNameThatIsNoFontIsUndone)
{
    CORVANE_REQUIRE_DISPLAY();
    const std::string font = Text(0);
    combo.SetWindowText(font.c_str());
    combo.m_strSaved = font.c_str();
    combo.SetCurSel(-1);
    combo.SetWindowText("Not a font at all");
    combo.SetCurrentFont();
    CString now;
    combo.GetWindowText(now);
    EXPECT_STREQ(now, font.c_str());
    // An existing name typed stays.
    combo.SetCurSel(-1);
    combo.SetWindowText(Text(1).c_str());
    combo.SetCurrentFont();
    combo.GetWindowText(now);
    EXPECT_STREQ(now, Text(1).c_str());
}

TEST_F(FontComboWindow, DrawsTheTypeImageAndTheLineUnderTheRecentGroup)
{
    CORVANE_REQUIRE_DISPLAY();
    int trueType = -1;
    for (int i = 0; i < combo.GetCount() && trueType < 0; ++i)
        if (combo.FindFont(Text(i).c_str())->m_dwType & CBCT_FontCombo::kTrueType)
            trueType = i;
    if (trueType < 0)
        GTEST_SKIP() << "no TrueType font";
    const std::string name = Text(trueType);
    combo.SetFontInUse(name.c_str());  // entry 0, the group's last, above a plain entry
    const unsigned ground = 0xFFFFFF;
    auto paint = [&](int index) {
        return PaintItem(combo.m_hWnd, ODT_COMBOBOX, index, ODA_DRAWENTIRE, 0, 160, 20, [&](DRAWITEMSTRUCT* item) {
            SetBkColor(item->hDC, RGB(255, 255, 255));
            combo.DrawItem(item);
        });
    };
    const ControlPaint recent = paint(0);
    // The image fills part of the first 15 columns.
    int image = 0;
    for (int y = 0; y < recent.height; ++y)
        for (int x = 0; x < 15; ++x)
            image += recent.At(x, y) != ground;
    EXPECT_GT(image, 0);
    // Two lines across, two rows apart, under the text.
    TEXTMETRICA metric;
    HDC dc = GetDC(combo.m_hWnd);
    GetTextMetricsA(dc, &metric);
    ReleaseDC(combo.m_hWnd, dc);
    std::vector<int> lines;
    for (int y = 0; y < recent.height; ++y) {
        int dark = 0;
        for (int x = 0; x < recent.width; ++x)
            dark += recent.At(x, y) != ground;
        if (dark == recent.width)
            lines.push_back(y);
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1] - lines[0], 2);
    // A printer font gets the printer image; another screen font none.
    combo.AddFont("Printer Only Face", CBCT_FontCombo::kPrinter);
    combo.AddFont("Plain Screen Face", 0);
    const int printer = combo.AddString("Printer Only Face"), other = combo.AddString("Plain Screen Face");
    for (int index : {printer, other}) {
        const ControlPaint entry = paint(index);
        int marked = 0;
        for (int y = 0; y < entry.height; ++y)
            for (int x = 0; x < 15; ++x)
                marked += entry.At(x, y) != ground;
        EXPECT_EQ(marked > 0, index == printer) << index;
    }
    // The plain entry below gets no line.
    const ControlPaint plain = paint(1);
    for (int y = 0; y < plain.height; ++y) {
        int dark = 0;
        for (int x = 0; x < plain.width; ++x)
            dark += plain.At(x, y) != ground;
        EXPECT_LT(dark, plain.width) << y;
    }
}

// With Wine's PostScript printer (to a file) as the default printer, the
// printer's own device fonts are listed with the printer's type image;
// names with the at sign never are.
TEST(FontComboPrinter, DefaultPrintersDeviceFontsCarryThePrinterType)
{
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TempFolder folder;
    corvane_test::FilePrinter printer(folder.File("fonts.ps"),
                                      "*Font ZapfChancery-MediumItalic: Standard \"(002.000)\" Standard ROM\n"
                                      "*Font AvantGarde-Book: Standard \"(002.000)\" Standard ROM\n");
    if (!printer.ready)
        GTEST_SKIP() << printer.why;
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "fonts", WS_POPUP | WS_VISIBLE, 10, 10, 320, 240, nullptr,
                                nullptr));
    CBCT_FontCombo combo;
    ASSERT_TRUE(combo.Create("COMBOBOX", "", CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_VISIBLE,
                             CRect(10, 10, 260, 220), &parent, 1301));
    std::vector<std::string> printerFonts;
    for (POSITION pos = combo.m_mapFont.GetStartPosition(); pos != nullptr;) {
        CString name;
        void* value = nullptr;
        combo.m_mapFont.GetNextAssoc(pos, name, value);
        const auto* record = static_cast<CBCT_FontCombo::FontRecord*>(value);
        EXPECT_NE(name[0], '@') << name;
        if (record != nullptr && (record->m_dwType & CBCT_FontCombo::kPrinter))
            printerFonts.push_back(static_cast<const char*>(name));
    }
    EXPECT_FALSE(printerFonts.empty());
    for (const std::string& name : printerFonts)
        EXPECT_NE(combo.SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str())), CB_ERR) << name;
    combo.DestroyWindow();
    parent.DestroyWindow();
}

}  // namespace cbct_font_combo_test
}  // namespace
