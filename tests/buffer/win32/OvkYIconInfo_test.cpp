/*
 * Checks an object that reads the ICONINFO of a cursor or icon and gives the size of its colour
 * bitmap (true) or of its mask (false). The same object is moved from a monochrome cursor to a
 * colour icon and then to null, so replacing one set of bitmaps by another is covered too.
 */
#include "OvkYToolTip.h"

#include <gtest/gtest.h>

#include <vector>

TEST(OvkYIconInfo, SizesOfTheColourAndMaskBitmaps)
{
    // A monochrome cursor has no colour bitmap; its mask holds both halves.
    std::vector<BYTE> andBits(32 * 32 / 8, 0xFF), xorBits(32 * 32 / 8, 0x00);
    HCURSOR cursor = CreateCursor(GetModuleHandleA(nullptr), 3, 4, 32, 32, andBits.data(), xorBits.data());
    ASSERT_NE(cursor, nullptr);
    OvkYIconInfo info(cursor);
    EXPECT_EQ(info.GetInfo().xHotspot, 3u);
    EXPECT_EQ(info.GetInfo().yHotspot, 4u);
    EXPECT_EQ(info.GetSize(true).cx, 0);
    EXPECT_EQ(info.GetSize(true).cy, 0);
    EXPECT_EQ(info.GetSize(false).cx, 32);
    // The mask stacks 32 rows of AND bits and 32 rows of XOR bits, which makes 64.
    EXPECT_EQ(info.GetSize(false).cy, 64);

    // A colour icon: both bitmaps.
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateCompatibleBitmap(screen, 16, 24);
    ReleaseDC(nullptr, screen);
    HBITMAP mask = CreateBitmap(16, 24, 1, 1, nullptr);
    ICONINFO ii = {TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&ii);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(info.Attach(icon));
    EXPECT_EQ(info.GetSize(true).cx, 16);
    EXPECT_EQ(info.GetSize(true).cy, 24);
    EXPECT_EQ(info.GetSize(false).cy, 24);

    // Null clears and answers 0; clearing twice is harmless.
    EXPECT_FALSE(info.Attach(nullptr));
    EXPECT_EQ(info.GetInfo().hbmMask, nullptr);
    info.Clear();
    EXPECT_EQ(info.GetSize(false).cx, 0);

    DestroyIcon(icon);
    DestroyCursor(cursor);
    // CreateIconIndirect copies the bitmaps it is given, so these two still belong to the test.
    DeleteObject(colour);
    DeleteObject(mask);
}
