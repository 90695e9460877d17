// Journeys of the property window: opened by File > Properties on a camera
// JPEG chosen in the grid, its General page keeps its buttons within the
// pane, and its Exif page lists the shooting date, the camera, the lens and
// the colour space as exiftool reads them from the file.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <map>

#include "BrowseTestSupport.h"
#include "CameraFiles.h"
#include "CommandRes.h"
#include "DialogsRes.h"
#include "JourneyTestSupport.h"

using namespace journeys_test;

namespace {

// The rows of a list view of another process: each row's texts by column.
std::vector<std::vector<std::string>> ListRows(HWND list, int columns)
{
    std::vector<std::vector<std::string>> rows;
    const LRESULT count = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    RemoteBuffer buffer(list, sizeof(LVITEMA) + 512);
    for (int item = 0; item < count && buffer.ok(); ++item) {
        std::vector<std::string> row;
        for (int column = 0; column < columns; ++column) {
            LVITEMA record = {};
            record.iSubItem = column;
            record.pszText = reinterpret_cast<char*>(buffer.AddressAt(sizeof(LVITEMA)));
            record.cchTextMax = 511;
            char text[512] = "";
            if (buffer.Write(&record, sizeof(record)) &&
                SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), buffer.Address()) >= 0)
                buffer.Read(text, sizeof(text) - 1, sizeof(LVITEMA));
            row.push_back(text);
        }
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

}  // namespace

using PropertyJourney = BrowseJourney;

TEST_F(PropertyJourney, TheExifPageAgreesWithTheFile)
{
    if (!corvane_test::HostToolAvailable("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    const Picture& picture = *FindPicture("DSC_0001.JPG");
    // The camera's colour space (sRGB) written into the copy.
    ASSERT_NO_FATAL_FAILURE(Start(CameraJpegs(2), Program::Options(), [&](const PictureFolder& folder) {
        return corvane_test::RunHostCommand("exiftool -q -overwrite_original -ColorSpace=sRGB " +
                                            corvane_test::ShellPath(folder.File(picture.name))) == 0;
    }));
    ASSERT_TRUE(SelectByKeys(0));
    ASSERT_TRUE(LooksSelected(WaitShot([&](const Shot& s) { return LooksSelected(s, m_browse, picture); }, 10000),
                              m_browse, picture))
        << picture.name << " selected by keys; selected: " << Selected();

    ASSERT_TRUE(m_bar->Choose(ID_FILE_PROPERTIES)) << "File > Properties by mouse";
    HWND tabs = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (tabs = FindControl(*m_program, IDC_TAB_INFO)) != nullptr; }, 20000))
        << "no property window; showing:\n"
        << m_program->Describe();
    const HWND window = GetParent(tabs);
    SaveShot(WaitShot([](const Shot&) { return true; }), "property_general", RectOf(window));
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

    // The Exif page, by a click on its tab.
    ASSERT_EQ(ClickTab(*m_program, IDC_TAB_INFO, 1), tabs) << "the Exif tab could not be clicked";
    HWND list = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        list = FindControl(*m_program, 1868, WC_LISTVIEWA);
        return list != nullptr && SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) > 5;
    })) << "the Exif page lists nothing";
    SaveShot(WaitShot([](const Shot&) { return true; }), "property_exif", RectOf(window));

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
