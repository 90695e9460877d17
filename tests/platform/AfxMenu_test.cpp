/*
 * Checks who owns what in the menu wrapper and the typed pointer arrays. One popup menu passes
 * through two wrappers: the first builds it and gives it up, the second takes it over and destroys
 * it at the end of its scope. The arrays hold bare pointers to objects on the test's stack, which
 * stay usable after the array is emptied.
 */
#include "afxmenu.h"
#include "afxtempl.h"

#include <gtest/gtest.h>

namespace {
namespace afx_menu_test {

TEST(CMenu, OwnsItsHandleUnlessDetached)
{
    HMENU kept = nullptr;
    {
        CMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        EXPECT_TRUE(menu.AppendMenu(MF_STRING, 7, "Seven"));
        EXPECT_TRUE(menu.InsertMenu(0, MF_BYPOSITION | MF_STRING, 3, "Three"));
        EXPECT_EQ(menu.GetMenuItemCount(), 2);
        EXPECT_EQ(menu.GetMenuItemID(0), 3u);
        CString text;
        EXPECT_EQ(menu.GetMenuString(7, text, MF_BYCOMMAND), 5);
        EXPECT_STREQ(text, "Seven");
        EXPECT_EQ(menu.GetMenuString(99, text, MF_BYCOMMAND), 0);
        EXPECT_TRUE(text.IsEmpty());
        EXPECT_TRUE(menu.SetDefaultItem(7));
        EXPECT_EQ(menu.GetDefaultItem(0), 7u);
        EXPECT_TRUE(menu.DeleteMenu(0, MF_BYPOSITION));
        EXPECT_EQ(menu.GetMenuItemCount(), 1);
        // Detaching leaves the wrapper without a handle, so its destructor has no menu to destroy
        // and the handle is still valid after the block.
        kept = menu.Detach();
        EXPECT_EQ(menu.GetSafeHmenu(), nullptr);
    }
    EXPECT_TRUE(IsMenu(kept));
    HMENU gone = nullptr;
    {
        CMenu menu;
        ASSERT_TRUE(menu.Attach(kept));
        gone = menu;
    }
    EXPECT_FALSE(IsMenu(gone));
    CMenu* none = nullptr;
    EXPECT_EQ(none->GetSafeHmenu(), nullptr);
}

struct Item : CObject {
    int value = 0;
};

TEST(CTypedPtrArray, HoldsTypedPointersWithoutOwningThem)
{
    Item a, b, c;
    a.value = 1;
    b.value = 2;
    c.value = 3;
    CTypedPtrArray<CObArray, Item*> objects;
    objects.Add(&a);
    objects.Add(&c);
    // Puts b between a and c, so c moves from index 1 to 2 and the values read 1, 2, 3.
    objects.InsertAt(1, &b);
    ASSERT_EQ(objects.GetSize(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(objects[i]->value, i + 1);
    objects[0] = &c;
    EXPECT_EQ(objects.GetAt(0), &c);
    CTypedPtrArray<CPtrArray, int*> numbers;
    int n = 5;
    // Storing at index 2 of an empty array grows it to three slots; the skipped ones read as null.
    numbers.SetAtGrow(2, &n);
    EXPECT_EQ(numbers.GetSize(), 3);
    EXPECT_EQ(numbers[0], nullptr);
    EXPECT_EQ(*numbers.ElementAt(2), 5);
    numbers.RemoveAll();
    EXPECT_EQ(n, 5);
}

}  // namespace afx_menu_test
}  // namespace
