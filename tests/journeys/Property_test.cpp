// Journeys of the property window: opened by File > Properties on a camera
// JPEG chosen in the grid, every text of both its pages shows whole (the
// controls' texts measured in their fonts, the Exif list's rows against
// their columns, the General page's drawn labels and values read off the
// screen), its General page keeps its buttons within the pane, and its Exif
// page lists the shooting date, the camera, the lens and the colour space
// as exiftool reads them from the file. A value drawn shortened is seen.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "BrowseTestSupport.h"
#include "CameraFiles.h"
#include "CommandRes.h"
#include "DialogsRes.h"
#include "JourneyTestSupport.h"
#include "WindowTextCheck.h"

using namespace journeys_test;

namespace {
namespace property_test {

// The rows of a list view of another process: each row's texts by column.
std::vector<std::vector<std::string>> ListRows(HWND list, int columns)
{
    std::vector<std::vector<std::string>> rows;
    const LRESULT count = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    for (int item = 0; item < count; ++item) {
        std::vector<std::string> row;
        for (int column = 0; column < columns; ++column)
            row.push_back(corvane_test::ListItemText(list, item, column));
        rows.push_back(row);
    }
    return rows;
}

// The digits of a text ("2023:06:01 09:30:00" is "20230601093000").
std::string Digits(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// ---- the General page's drawn rows

// The ink of a text on a light ground: the columns and lines of pixels
// clearly darker than the ground, within a part of a picture.
struct Ink {
    int first = -1, last = -1;  // columns, -1 for none
    std::vector<int> columns;   // the columns that hold ink
    std::vector<int> top;       // per column of columns: its highest and lowest line of ink
    std::vector<int> bottom;
    int Width() const { return first < 0 ? 0 : last - first + 1; }
};

int Luminance(uint32_t c)
{
    return (static_cast<int>((c >> 16) & 0xFF) * 30 + static_cast<int>((c >> 8) & 0xFF) * 59 +
            static_cast<int>(c & 0xFF) * 11) / 100;
}

// The ink between columns left and right (exclusive) and lines top and
// bottom of a picture (anything with At(x, y) as 0xRRGGBB).
template <class Picture> Ink InkOf(const Picture& picture, int left, int right, int top, int bottom, uint32_t ground)
{
    const int level = Luminance(ground) - 100;
    Ink ink;
    for (int x = left; x < right; ++x) {
        int high = -1, low = -1;
        for (int y = top; y < bottom; ++y)
            if (Luminance(picture.At(x, y)) < level) {
                if (high < 0)
                    high = y - top;
                low = y - top;
            }
        if (high < 0)
            continue;
        if (ink.first < 0)
            ink.first = x - left;
        ink.last = x - left;
        ink.columns.push_back(x - left);
        ink.top.push_back(high);
        ink.bottom.push_back(low);
    }
    return ink;
}

// A text drawn here as the row draws it: in the font, black on the ground,
// on one line, vertically centred in a cell as high as the row.
struct Drawn {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Ink InkOfText(const std::string& text, HGDIOBJ font, int height, uint32_t ground)
{
    Drawn d;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT measure = {0, 0, 0, 0};
    DrawTextA(dc, text.c_str(), -1, &measure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    d.width = measure.right + 20;
    d.height = height;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = d.width;
    info.bmiHeader.biHeight = -d.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all = {0, 0, d.width, d.height};
    const COLORREF back = RGB((ground >> 16) & 0xFF, (ground >> 8) & 0xFF, ground & 0xFF);
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT cell = {10, 0, d.width, d.height};
    DrawTextA(dc, text.c_str(), -1, &cell, DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bits);
    d.pixels.assign(p, p + static_cast<size_t>(d.width) * d.height);
    for (uint32_t& px : d.pixels)
        px &= 0xFFFFFF;
    SelectObject(dc, oldBitmap);
    SelectObject(dc, oldFont);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return InkOf(d, 0, d.width, 0, d.height, ground);
}

// Whether the ink ends in an ellipsis: over the width of the font's "...",
// every column's ink lies within the lines where the ellipsis has its dots.
bool EndsInEllipsis(const Ink& ink, const Ink& dots)
{
    if (ink.first < 0 || dots.first < 0 || ink.Width() < dots.Width())
        return false;
    int dotTop = 1 << 20, dotBottom = -1;
    for (size_t i = 0; i < dots.columns.size(); ++i) {
        dotTop = std::min(dotTop, dots.top[i]);
        dotBottom = std::max(dotBottom, dots.bottom[i]);
    }
    for (size_t i = 0; i < ink.columns.size(); ++i)
        if (ink.columns[i] > ink.last - dots.Width() && (ink.top[i] < dotTop || ink.bottom[i] > dotBottom))
            return false;
    return true;
}

// The texts the General page's rows draw, by row window: the rows are drawn
// by the program (no window text), and each row's tool tip is
// "label : value".
std::map<HWND, std::pair<std::string, std::string>> RowTexts(HWND view)
{
    std::map<HWND, std::pair<std::string, std::string>> texts;
    std::vector<HWND> tips;
    EnumThreadWindows(
        GetWindowThreadProcessId(view, nullptr),
        [](HWND hwnd, LPARAM list) -> BOOL {
            if (ClassOf(hwnd) == TOOLTIPS_CLASSA)
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tips));
    for (HWND tip : tips) {
        const int count = static_cast<int>(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0));
        for (int i = 0; i < count && i < 500; ++i) {
            std::string text;
            HWND tool = nullptr;
            if (!corvane_test::ToolTipText(tip, i, &text, &tool) || tool == nullptr || GetParent(tool) != view)
                continue;
            const size_t colon = text.find(" : ");
            if (colon != std::string::npos)
                texts[tool] = {text.substr(0, colon), text.substr(colon + 3)};
        }
    }
    return texts;
}

// The drawn rows of the General page (view) on a picture of the screen,
// each judged as a person reads it: its label and its value each show the
// whole ink of the text drawn in the row's font (not shortened, no
// ellipsis at the end), and the row lies within the pane. The value of the
// row labelled unbounded (the folder: a path of any length) is drawn
// shortened by design when it is longer than its cell, its tool tip whole:
// it is named in *notes, not counted. *judged: how many rows were read.
std::vector<std::string> DrawnRowProblems(const Shot& shot, HWND view, const std::string& unbounded, int* judged,
                                          std::vector<std::string>* notes)
{
    std::vector<std::string> problems;
    *judged = 0;
    RECT pane = {};
    GetClientRect(view, &pane);
    MapWindowPoints(view, nullptr, reinterpret_cast<POINT*>(&pane), 2);
    // The rows in view, each with its texts, its ground and its ink split
    // into the label's and the value's: the value's starts after the first
    // gap of ten columns or more (the label's inset, the divider and the
    // value's inset lie between them).
    struct Row {
        std::string label, value;
        uint32_t ground = 0;
        int height = 0;
        Ink parts[2];
    };
    std::vector<Row> rows;
    std::vector<HGDIOBJ> fonts;
    for (const auto& entry : RowTexts(view)) {
        const HWND window = entry.first;
        if (!IsWindowVisible(window))
            continue;
        const RECT r = RectOf(window);
        if (r.top < pane.top || r.bottom > pane.bottom)
            continue;  // scrolled away: a person scrolls to it
        Row row;
        row.label = entry.second.first;
        row.value = entry.second.second;
        if (r.right > pane.right || r.left < pane.left) {
            problems.push_back("row \"" + row.label + "\" reaches past the pane's edge");
            continue;
        }
        fonts = corvane_test::ControlFonts(window);
        if (fonts.empty()) {
            problems.push_back("row \"" + row.label + "\" draws in a font the check cannot make");
            continue;
        }
        row.ground = shot.At(r.left + 1, r.top + 1);  // the row's fill
        row.height = r.bottom - r.top;
        const Ink drawn = InkOf(shot, r.left, r.right, r.top, r.bottom, row.ground);
        int part = 0;
        for (size_t i = 0; i < drawn.columns.size(); ++i) {
            const int x = drawn.columns[i];
            if (part == 0 && row.parts[0].first >= 0 && x - row.parts[0].last > 10)
                part = 1;
            Ink& p = row.parts[part];
            if (p.first < 0)
                p.first = x;
            p.last = x;
            p.columns.push_back(x);
            p.top.push_back(drawn.top[i]);
            p.bottom.push_back(drawn.bottom[i]);
        }
        rows.push_back(row);
    }
    *judged = static_cast<int>(rows.size());
    if (rows.empty())
        return problems;
    // The rows' font: of those they may draw with, the one in which their
    // labels (short, and whole) show as on the screen.
    HGDIOBJ font = nullptr;
    long best = 0;
    for (HGDIOBJ each : fonts) {
        long off = 0;
        for (const Row& row : rows)
            off += std::abs(InkOfText(row.label, each, row.height, row.ground).Width() - row.parts[0].Width());
        if (font == nullptr || off < best) {
            best = off;
            font = each;
        }
    }
    for (const Row& row : rows) {
        const Ink dots = InkOfText("...", font, row.height, row.ground);
        const std::string texts[2] = {row.label, row.value};
        for (int i = 0; i < 2; ++i) {
            if (texts[i].empty())
                continue;
            const Ink whole = InkOfText(texts[i], font, row.height, row.ground);
            const bool shortened = row.parts[i].Width() + 1 < whole.Width() ||
                                   (EndsInEllipsis(row.parts[i], dots) && !EndsInEllipsis(whole, dots));
            if (!shortened)
                continue;
            char sizes[96];
            snprintf(sizes, sizeof(sizes), " is cut (shows %d of its %d pixels)", row.parts[i].Width(), whole.Width());
            const std::string line =
                (i == 0 ? "label \"" : "value of \"" + row.label + "\" \"") + texts[i] + "\"" + sizes;
            if (i == 1 && row.label == unbounded)
                notes->push_back(line + ", a path shortened at its end as the row does for any long one");
            else
                problems.push_back(line);
        }
    }
    return problems;
}

// Once the picture is selected, opens the property window by File >
// Properties; *tabs: the window's tab control. Use with ASSERT_NO_FATAL_FAILURE.
void OpenProperties(const Picture& picture, const Program& program, MenuBar& bar, HWND browse, HWND* tabs)
{
    ASSERT_TRUE(LooksSelected(WaitShot([&](const Shot& s) { return LooksSelected(s, browse, picture); }, 10000), browse,
                              picture))
        << picture.name << " selected by keys";
    ASSERT_TRUE(bar.Choose(ID_FILE_PROPERTIES)) << "File > Properties by mouse";
    ASSERT_TRUE(WaitFor([&] { return (*tabs = FindControl(program, IDC_TAB_INFO)) != nullptr; }, 20000))
        << "no property window; showing:\n"
        << program.Describe();
}

// The General page as a person sees it once its rows are drawn: a picture
// of the screen in which a dozen rows or more show their labels and values
// (the rows fill after the window comes).
Shot GeneralPageShot(HWND view)
{
    return WaitShot(
        [&](const Shot& s) {
            int judged = 0;
            std::vector<std::string> notes;
            for (const std::string& p : DrawnRowProblems(s, view, std::string(), &judged, &notes))
                if (p.find("(shows 0 of") != std::string::npos)
                    return false;
            return judged >= 12;
        },
        10000);
}

void ExpectNone(const std::vector<std::string>& problems, const std::string& what)
{
    for (const std::string& p : problems)
        ADD_FAILURE() << what << ": " << p;
}

}  // namespace property_test
}  // namespace

using PropertyJourney = BrowseJourney;

TEST_F(PropertyJourney, TheExifPageAgreesWithTheFile)
{
    using namespace property_test;
    if (!corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    const Picture& picture = *FindPicture("DSC_0001.JPG");
    // The camera's colour space (sRGB) written into the copy.
    ASSERT_NO_FATAL_FAILURE(Start(CameraJpegs(2), Program::Options(), [&](const PictureFolder& folder) {
        return corvane_test::RunHostCommand("exiftool -q -overwrite_original -ColorSpace=sRGB " +
                                            corvane_test::ShellPath(folder.File(picture.name))) == 0;
    }));
    ASSERT_TRUE(SelectByKeys(0));
    HWND tabs = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenProperties(picture, *m_program, *m_bar, m_browse, &tabs));
    const HWND window = GetParent(tabs);
    const HWND general = FindControl(*m_program, IDD_BCT_GENERAL);
    ASSERT_NE(general, nullptr) << "no General page";
    const Shot generalShot = GeneralPageShot(general);
    SaveShot(generalShot, "property_general", RectOf(window));
    // The General page's buttons lie whole within the pane, beside the
    // rows they act on.
    int buttons = 0;
    for (HWND child : VisibleChildren(window)) {
        if (ClassOf(child) != "Button" || TextOf(child).empty() ||
            (GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK) != BS_PUSHBUTTON)
            continue;
        ++buttons;
        RECT pane = {};
        HWND parent = GetParent(child);
        GetClientRect(parent, &pane);
        MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&pane), 2);
        const RECT button = RectOf(child);
        EXPECT_TRUE(button.left >= pane.left && button.right <= pane.right)
            << "\"" << TextOf(child) << "\" reaches past the pane's edge";
    }
    EXPECT_GE(buttons, 2) << "the shooting date and comment buttons";
    // Every text of the page whole: the tabs, the section heads and the
    // buttons in their fonts, and every drawn label and value.
    ExpectNone(corvane_test::WindowTextProblems(window, "property window"), "General page");
    int judged = 0;
    std::vector<std::string> notes;
    const std::string folderLabel = Text(10421);
    ExpectNone(DrawnRowProblems(generalShot, general, folderLabel, &judged, &notes), "General page");
    for (const std::string& note : notes)
        printf("[ note     ] General page: %s\n", note.c_str());
    EXPECT_GE(judged, 12) << "rows of the General page read off the screen";
    // The folder row's tool tip shows the folder whole, where its row may
    // shorten it.
    bool folderShown = false;
    for (const auto& row : RowTexts(general)) {
        if (row.second.first != folderLabel || !IsWindowVisible(row.first))
            continue;
        folderShown = true;
        EXPECT_GT(row.second.second.size(), 3u);
        EXPECT_EQ(LowerCase(m_pictures->File(picture.name)).find(LowerCase(row.second.second)), 0u)
            << "the folder's tip \"" << row.second.second << "\" for " << m_pictures->File(picture.name);
    }
    EXPECT_TRUE(folderShown) << "no row \"" << folderLabel << "\"";

    // The Exif page, by a click on its tab.
    ASSERT_EQ(ClickTab(*m_program, IDC_TAB_INFO, 1), tabs) << "the Exif tab could not be clicked";
    HWND list = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        list = FindControl(*m_program, IDC_LST_EXIF, WC_LISTVIEWA);
        return list != nullptr && SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) > 5;
    })) << "the Exif page lists nothing";
    SaveShot(WaitShot([](const Shot&) { return true; }), "property_exif", RectOf(window));
    // Every text of the page whole: the tabs, the column heads and every row.
    ExpectNone(corvane_test::WindowTextProblems(window, "property window"), "Exif page");
    ExpectNone(corvane_test::ListRowProblems(list, "property window"), "Exif page");

    const std::vector<std::vector<std::string>> rows = ListRows(list, 2);
    std::map<std::string, std::string> shown;
    for (const auto& row : rows)
        shown[row[0]] = row[1];
    const std::string path = m_pictures->File(picture.name);
    std::map<std::string, std::string> file =
        corvane_test::ExifToolTags(path, {"Make", "Model", "LensModel", "DateTimeOriginal"});
    // The colour space as exiftool names its value ("sRGB", "Uncalibrated").
    std::string space;
    ASSERT_EQ(corvane_test::RunHostCommand("exiftool -s3 -ColorSpace " + corvane_test::ShellPath(path), &space), 0);
    file["ColorSpace"] = space.substr(0, space.find_first_of("\r\n"));
    // Each by the name the program gives its tag.
    const struct {
        unsigned name;
        const char* tag;
        bool digits;
    } kRows[] = {{10320, "Make", false},
                 {10321, "Model", false},
                 {10634, "LensModel", false},
                 {10345, "DateTimeOriginal", true},
                 {10365, "ColorSpace", false}};
    for (const auto& r : kRows) {
        const std::string name = Text(r.name);
        ASSERT_EQ(shown.count(name), 1u) << "no row \"" << name << "\" for " << r.tag;
        const std::string value = shown[name];
        if (r.digits)
            EXPECT_EQ(Digits(value), Digits(file.at(r.tag))) << name << ": " << value;
        else
            EXPECT_EQ(value, file.at(r.tag)) << name;
    }
}

// The check of the drawn rows sees a cut: a camera model longer than its
// cell (though narrower than the pane) is drawn shortened, and only its row
// is named.
TEST_F(PropertyJourney, AModelLongerThanItsCellIsSeenCut)
{
    using namespace property_test;
    if (!corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    const Picture& picture = *FindPicture("DSC_0001.JPG");
    const std::string model = "TALVORN D12 Mark II Professional";
    ASSERT_NO_FATAL_FAILURE(Start(CameraJpegs(1), Program::Options(), [&](const PictureFolder& folder) {
        return corvane_test::RunHostCommand("exiftool -q -overwrite_original -Model=" + Quoted(model) + " " +
                                            corvane_test::ShellPath(folder.File(picture.name))) == 0;
    }));
    ASSERT_TRUE(SelectByKeys(0));
    HWND tabs = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenProperties(picture, *m_program, *m_bar, m_browse, &tabs));
    const HWND general = FindControl(*m_program, IDD_BCT_GENERAL);
    ASSERT_NE(general, nullptr) << "no General page";
    const Shot shot = GeneralPageShot(general);
    SaveShot(shot, "property_long_model", RectOf(GetParent(tabs)));
    int judged = 0;
    std::vector<std::string> notes;
    const std::vector<std::string> problems = DrawnRowProblems(shot, general, Text(10421), &judged, &notes);
    EXPECT_GE(judged, 12);
    ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? std::string("no cut seen") : problems.back());
    EXPECT_NE(problems[0].find("\"" + model + "\" is cut"), std::string::npos) << problems[0];
}
