// The grid's context menu, built without tracking: items per role,
// selection, folder, edition and status, with their checks and greying.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CBCT_FileData.h"
#include "ThumbTestSupport.h"
#include "WindowTestSupport.h"
#include "WindowTextCheck.h"

namespace {
namespace cbct_thumb_menu_test {

// The tests build a grid in a real window, set the folder, selection and app status that the menu
// depends on, and then ask BuildContextMenu for the finished menu, which is inspected by item id
// instead of being shown. Popups are fetched through GetContextSubMenu after a build and fetched
// again after the next one. Mode words, sort order, edition and status live in the shared
// TestApp(), so they have to be set before the build and put back afterwards.
class MenuTest : public ThumbSectionFixture {
protected:
    void SetUp() override
    {
        // The base goes first, so nothing it prepares can overwrite the mode words set below. 0xFE
        // leaves bit 0x1 clear, which is why item 50081 starts unchecked.
        ThumbSectionFixture::SetUp();
        for (int i = 0; i < 3; ++i)
            TestApp().SetModeForTest(i, 0xFE);
    }
    void TearDown() override
    {
        // BackgroundMenu changes the sort order in the shared app; without this the next test
        // would inherit it.
        TestApp().SetThumbSort(0, 1);
        ThumbSectionFixture::TearDown();
    }
};

// The ids of a menu's items in order (0 for separators, -1 for popups).
std::vector<int> Ids(HMENU menu)
{
    // GetMenuItemID reports a popup as 0xFFFFFFFF, and the cast turns that into -1. An invalid
    // menu has a count of -1, so the loop does not run and the list stays empty.
    std::vector<int> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        out.push_back(static_cast<int>(GetMenuItemID(menu, i)));
    return out;
}

UINT State(HMENU menu, UINT id)
{
    // MF_BYCOMMAND also finds items inside popups. An id that is nowhere in the menu gives
    // 0xFFFFFFFF, in which all flag bits are set, so an EXPECT_FALSE on a flag also fails when the
    // item is absent.
    return GetMenuState(menu, id, MF_BYCOMMAND);
}

int Position(HMENU menu, int id)
{
    // Looks at the top level only: an item that sits in a popup counts as not found. Tests use -1
    // for "left out of the menu" and >= 0 where the exact place does not matter.
    const std::vector<int> ids = Ids(menu);
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id)
            return static_cast<int>(i);
    return -1;
}

}  // namespace cbct_thumb_menu_test
using cbct_thumb_menu_test::MenuTest;
}  // namespace

TEST_F(MenuTest, BackgroundMenu)
{
    using namespace cbct_thumb_menu_test;
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    GridInWindow w(640, 480, 3, 2);
    // The first value picks the checked item from 50065 on, so 2 means 50067. The second value 0
    // checks 50070 instead of 50069.
    TestApp().SetThumbSort(2, 0);
    HMENU menu = w.grid.BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Ids(menu), (std::vector<int>{-1, -1, 0, 50071, 0, 50072, 50053, 0, 50073}));
    // The grid numbers its popups from 1, not by menu position: number 1 is the popup at position
    // 0, as the GetSubMenu comparison below confirms.
    HMENU sizes = w.grid.GetContextSubMenu(1), sorts = w.grid.GetContextSubMenu(2);
    ASSERT_NE(sizes, nullptr);
    ASSERT_NE(sorts, nullptr);
    EXPECT_EQ(GetSubMenu(menu, 0), sizes);
    // Comparing the check with i == 2 catches both a missing check on 50062 and a second one
    // elsewhere in the group.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ((State(sizes, 50060 + i) & MF_CHECKED) != 0, i == 2) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((State(sorts, 50065 + i) & MF_CHECKED) != 0, i == 2) << i;
    EXPECT_FALSE(State(sorts, 50069) & MF_CHECKED);
    EXPECT_TRUE(State(sorts, 50070) & MF_CHECKED);
    // Texts come from the text library by number.
    char text[64] = "";
    // With TextNumbers alive a text reads as "Text " and its number, so this pins the choice of
    // text and not its wording.
    GetMenuStringA(menu, 50071, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Text 19038");
    // Search results (no folder) grey the search item.
    w.grid.SetFolderPath("");
    // Greying is settled while the menu is built, so a change of folder shows up only in a newly
    // built menu.
    menu = w.grid.BuildContextMenu();
    EXPECT_TRUE(State(menu, 50053) & MF_GRAYED);
    w.grid.SetFolderPath("C:\\none");
    menu = w.grid.BuildContextMenu();
    EXPECT_FALSE(State(menu, 50053) & MF_GRAYED);
}

TEST_F(MenuTest, SingleMultipleAndFolders)
{
    using namespace cbct_thumb_menu_test;
    const std::string a = folder.File("a.jpg"), b = folder.File("b.jpg"), sub = folder.File("sub");
    ASSERT_TRUE(corvane_test::WriteWholeFile(a, "x", 1));
    ASSERT_TRUE(corvane_test::WriteWholeFile(b, "x", 1));
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    GridInWindow w(640, 480, 0);
    CBCT_ThumbnailWnd& g = w.grid;
    g.SetFolderPath(folder.Path().c_str());
    // The order of the adds fixes the indices used below: 0 is a.jpg, 1 is b.jpg and 2 is the
    // folder, marked by TRUE.
    ASSERT_NE(g.AddFileItem(a.c_str(), FALSE), nullptr);
    ASSERT_NE(g.AddFileItem(b.c_str(), FALSE), nullptr);
    ASSERT_NE(g.AddFileItem(sub.c_str(), TRUE), nullptr);
    g.CheckSize();
    CBCT_FileData record;
    // The record is read, changed and written back, so its other fields keep their values. Reading
    // goes by index, writing by path. Class 4 is the one that checks item 50039.
    ASSERT_EQ(g.GetBCTFileData(&record, 0), 1);
    record.m_nColorClass = 4;
    g.SetBCTFileData(a.c_str(), &record, 0);

    g.SelectIndex(0, 1);
    TestApp().SetStatusForTest(0x201);
    HMENU menu = g.BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Position(menu, 50074), 0);
    EXPECT_EQ(Position(menu, 50075), -1);  // edition 2
    EXPECT_GE(Position(menu, 50076), 0);   // browse status 0x1
    HMENU classes = g.GetContextSubMenu(3);
    ASSERT_NE(classes, nullptr);
    EXPECT_TRUE(State(classes, 50039) & MF_CHECKED);
    EXPECT_FALSE(State(classes, 50038) & MF_CHECKED);
    EXPECT_FALSE(State(menu, 50041) & MF_GRAYED);
    EXPECT_FALSE(State(menu, 50081) & MF_CHECKED);  // the mode word lacks 0x1
    // All three mode words change together, so the check does not depend on which one the grid
    // reads. From 0xFE to 0xFF only bit 0x1 differs.
    for (int i = 0; i < 3; ++i)
        TestApp().SetModeForTest(i, 0xFF);
    menu = g.BuildContextMenu();
    EXPECT_TRUE(State(menu, 50081) & MF_CHECKED);
    for (int i = 0; i < 3; ++i)
        TestApp().SetModeForTest(i, 0xFE);

    // Status 0x2 drops 50074.
    TestApp().SetStatusForTest(0x202);
    menu = g.BuildContextMenu();
    EXPECT_EQ(Position(menu, 50074), -1);
    TestApp().SetStatusForTest(0x201);

    // A folder selected alone: class items grey, none checked.
    g.SelectIndex(2, 1);
    menu = g.BuildContextMenu();
    classes = g.GetContextSubMenu(3);
    for (UINT id : {50038u, 50039u, 50040u, 50078u}) {
        EXPECT_TRUE(State(classes, id) & MF_GRAYED) << id;
        EXPECT_FALSE(State(classes, id) & MF_CHECKED) << id;
    }
    for (UINT id : {50041u, 50042u, 50079u})
        EXPECT_TRUE(State(menu, id) & MF_GRAYED) << id;
    for (UINT id : {50043u, 50044u, 50080u})
        EXPECT_TRUE(State(g.GetContextSubMenu(4), id) & MF_GRAYED) << id;

    // Two files: the multiple menu, 50083 for the full editions.
    g.SelectIndex(0, 1);
    // The first file is already selected; Ctrl adds the second. The toggle happens on release, so
    // the button-up message is needed and must still carry MK_CONTROL.
    SendMessageA(g.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL,
                 MAKELPARAM(g.GetThumbnailRect(1, 0, 0).CenterPoint().x, g.GetThumbnailRect(1, 0, 0).CenterPoint().y));
    SendMessageA(g.m_hWnd, WM_LBUTTONUP, MK_CONTROL,
                 MAKELPARAM(g.GetThumbnailRect(1, 0, 0).CenterPoint().x, g.GetThumbnailRect(1, 0, 0).CenterPoint().y));
    ASSERT_EQ(g.GetSelectItemCount(), 2);
    menu = g.BuildContextMenu();
    EXPECT_GE(Position(menu, 50082), 0);
    EXPECT_GE(Position(menu, 50083), 0);
    EXPECT_EQ(Position(menu, 50074), -1);
    classes = g.GetContextSubMenu(3);
    // a.jpg still has class 4 from above, yet 50039 is unchecked: with two files selected no class
    // is marked, but the items stay usable.
    for (UINT id : {50038u, 50039u, 50040u, 50078u})
        EXPECT_FALSE(State(classes, id) & (MF_CHECKED | MF_GRAYED)) << id;
}

TEST_F(MenuTest, CollectionsAndGridsWithoutMenu)
{
    using namespace cbct_thumb_menu_test;
    // The last argument is the grid's role. With no items in the grid both entries are still
    // listed, but greyed.
    GridInWindow empty(640, 480, 0, 0, 2);
    HMENU menu = empty.grid.BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Ids(menu), (std::vector<int>{50049, 50072}));
    EXPECT_TRUE(State(menu, 50049) & MF_GRAYED);
    EXPECT_TRUE(State(menu, 50072) & MF_GRAYED);
    GridInWindow full(640, 480, 2, 0, 3);
    full.grid.SelectIndex(1, 1);
    menu = full.grid.BuildContextMenu();
    EXPECT_FALSE(State(menu, 50049) & MF_GRAYED);
    EXPECT_FALSE(State(menu, 50072) & MF_GRAYED);
    for (int role : {4, 5}) {
        GridInWindow none(640, 480, 2, 0, role);
        // A null menu is a regular result for these roles, so code that calls BuildContextMenu has
        // to expect it.
        EXPECT_EQ(none.grid.BuildContextMenu(), nullptr) << role;
    }
}

// Every menu of the grid has words from the text library (no placeholder)
// and no two items of one menu share an accelerator.
TEST_F(MenuTest, EveryMenuHasWordsAndDistinctAccelerators)
{
    const std::string a = folder.File("a.jpg"), b = folder.File("b.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(a, "x", 1));
    ASSERT_TRUE(corvane_test::WriteWholeFile(b, "x", 1));
    GridInWindow w(640, 480, 0);
    CBCT_ThumbnailWnd& g = w.grid;
    g.SetFolderPath(folder.Path().c_str());
    ASSERT_NE(g.AddFileItem(a.c_str(), FALSE), nullptr);
    ASSERT_NE(g.AddFileItem(b.c_str(), FALSE), nullptr);
    g.CheckSize();
    // Problems are gathered and reported at the end, so one run names the faulty texts of all the
    // menus and not just the first.
    std::vector<std::string> problems;
    auto check = [&](const std::string& name) {
        HMENU menu = g.BuildContextMenu();
        // ASSERT leaves only the lambda, so the remaining menus are still checked after a null
        // one.
        ASSERT_NE(menu, nullptr) << name;
        for (const std::string& p : corvane_test::MenuTextProblems(menu, name))
            problems.push_back(p);
    };
    // Both editions: the viewer's menus leave out what it lacks.
    for (int step = 0; step < 4; ++step) {
        // The four steps pair both statuses with both editions: step 0 is 0x201 with edition 2,
        // step 1 is 0x204 with 2, step 2 is 0x201 with 0, and step 3 is 0x204 with 0.
        const int status = step % 2 == 0 ? 0x201 : 0x204;
        TestApp().edition = step < 2 ? 2 : 0;
        TestApp().SetStatusForTest(status);
        const std::string in = std::string(status == 0x201 ? " (thumbnail list" : " (light box") +
                               (step < 2 ? ")" : ", viewer)");
        // Index -1 leaves nothing selected, which yields the background menu.
        g.SelectIndex(-1, 0);
        check("background menu" + in);
        g.SelectIndex(0, 1);
        check("single menu" + in);
        SendMessageA(
            g.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL,
            MAKELPARAM(g.GetThumbnailRect(1, 0, 0).CenterPoint().x, g.GetThumbnailRect(1, 0, 0).CenterPoint().y));
        SendMessageA(
            g.m_hWnd, WM_LBUTTONUP, MK_CONTROL,
            MAKELPARAM(g.GetThumbnailRect(1, 0, 0).CenterPoint().x, g.GetThumbnailRect(1, 0, 0).CenterPoint().y));
        ASSERT_EQ(g.GetSelectItemCount(), 2);
        check("multiple menu" + in);
        g.SelectIndex(-1, 0);
    }
    // The loop ends with edition 0 and status 0x204; both are put back before the collection grid
    // is built and for the tests that follow.
    TestApp().edition = 2;
    TestApp().SetStatusForTest(0x201);
    GridInWindow collection(640, 480, 2, 0, 2);
    collection.grid.SelectIndex(1, 1);
    HMENU menu = collection.grid.BuildContextMenu();
    for (const std::string& p : corvane_test::MenuTextProblems(menu, "collection menu"))
        problems.push_back(p);
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
}
