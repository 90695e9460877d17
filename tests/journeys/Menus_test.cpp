// Journeys through the browse window's menu bar: every menu opens by mouse
// and by keyboard.
#include <gtest/gtest.h>

#include "MenuTestSupport.h"

using namespace journeys_test;

TEST(Menus, EveryMenuOpensByItsCaptionAndByItsAccessKey)
{
    PictureFolder pictures(CameraJpegs(4));
    ASSERT_TRUE(pictures.ok()) << pictures.Why();
    Program program(pictures);
    ASSERT_NE(program.WaitBrowseWindow(), nullptr) << program.Describe();
    MenuBar bar(program);
    ASSERT_EQ(bar.Captions().size(), 5u) << "the captions File, Edit, View, Tools and Help on the bar";
    for (int top = 0; top < 5; ++top) {
        HWND popup = bar.Open(top);
        ASSERT_NE(popup, nullptr) << "menu " << top << " did not open by mouse; showing:\n" << program.Describe();
        // The popup holds the menu's entries at the program's entry heights.
        RECT client;
        GetClientRect(popup, &client);
        const RECT first = bar.EntryRect(popup, top, 0);
        const RECT last = bar.EntryRect(popup, top, static_cast<int>(bar.Model().menus[top].size()) - 1);
        EXPECT_GE(first.top - RectOf(popup).top, 1) << top;
        EXPECT_LE(last.bottom, RectOf(popup).bottom) << top;
        if (top == 2)
            SaveShot(TakeShot(), "menus_view_open", RectOf(popup));
        ASSERT_TRUE(bar.Close()) << "menu " << top << " did not close with Escape";

        ASSERT_TRUE(Keys(std::string("alt+") + MenuBar::AccessKey(top)));
        EXPECT_TRUE(bar.WaitPopups(1)) << "menu " << top << " did not open by its access key";
        ASSERT_TRUE(bar.Close());
    }
}
