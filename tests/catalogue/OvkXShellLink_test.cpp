// Disc paths (kinds, the local part, resolution without a drive holding the
// disc) and shortcut files whose target is gone.
#include "OvkXShellLink.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <string>

#include "TestSupport.h"

TEST(OvkXShellLink, DiscPaths)
{
    EXPECT_TRUE(OvkXIsDiscPath("PCD123456789012:\\a.pcd"));
    EXPECT_TRUE(OvkXIsPhotoCdPath("pcd123456789012:\\a.pcd"));
    EXPECT_TRUE(OvkXIsFlashPixCdPath("FPX123456789012:\\a"));
    EXPECT_TRUE(OvkXIsFujiColorCdPath("FCD123456789012:\\a"));
    EXPECT_FALSE(OvkXIsDiscPath("PCD123456789012:"));      // 16 characters
    EXPECT_FALSE(OvkXIsDiscPath("PCD12345678901:x\\ab"));  // ':' at 14
    EXPECT_FALSE(OvkXIsDiscPath("PCD1234567890123\\ab"));  // no ':' at 15

    OvkZString local;
    ASSERT_EQ(OvkXGetDiscLocalPart(&local, "PCD123456789012:\\dir\\a.pcd"), 0);
    EXPECT_EQ(local, OvkZString("\\dir\\a.pcd"));
    EXPECT_EQ(OvkXGetDiscLocalPart(&local, "C:\\dir\\a.pcd"), -1);

    // No drive holds the disc: -1 and no question asked.
    OvkZString real;
    EXPECT_EQ(OvkXResolveDiscPath(&real, "PCD123456789012:\\dir\\a.pcd", false), -1);
    EXPECT_EQ(OvkXResolveDiscPath(&real, "C:\\dir\\a.pcd", true), -1);
    EXPECT_EQ(OvkXGetDiscPath(&real, "C:\\dir\\a.pcd"), -1);
}

TEST(OvkXShellLink, ShortcutWhoseTargetIsGone)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    corvane_test::TempFolder folder;
    const std::string target = folder.File("gone.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(target, "x", 1));
    const std::string shortcut = folder.File("gone.lnk");
    IShellLinkA* link = OvkXNewShellLink();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(OvkXSaveShellLink(link, target.c_str(), shortcut.c_str(), nullptr), 1);
    link->Release();
    ASSERT_TRUE(DeleteFileA(target.c_str()));
    EXPECT_EQ(OvkXGetShortcutTarget(shortcut.c_str()).CompareNoCase(target.c_str()), 0);
    EXPECT_TRUE(OvkXGetShortcutTarget(folder.File("none.lnk").c_str()).IsEmpty());
    EXPECT_EQ(OvkXLoadShellLink(folder.File("none.lnk").c_str()), nullptr);
    EXPECT_TRUE(OvkXGetShellLinkPath(nullptr, 0).IsEmpty());
    EXPECT_EQ(OvkXSaveShellLinkFile(nullptr, shortcut.c_str()), 0);
    CoUninitialize();
}

TEST(OvkXShellLink, FailedSavesAreAnswered)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    corvane_test::TempFolder folder;
    const std::string target = folder.File("t.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(target, "x", 1));
    IShellLinkA* link = OvkXNewShellLink();
    ASSERT_NE(link, nullptr);
    // A folder that does not exist: the shell refuses the save.
    const std::string nowhere = folder.File("missing\\t.lnk");
    EXPECT_EQ(OvkXSaveShellLink(link, target.c_str(), nowhere.c_str(), nullptr), 0);
    EXPECT_FALSE(corvane_test::PathExists(nowhere));
    // Paths longer than the shell takes are refused, never cut.
    const std::string longName = folder.File(std::string(300, 'a') + ".lnk");
    EXPECT_EQ(OvkXSaveShellLink(link, target.c_str(), longName.c_str(), nullptr), 0);
    const std::string longTarget = folder.File(std::string(280, 'b') + ".jpg");
    EXPECT_EQ(OvkXSaveShellLink(link, longTarget.c_str(), folder.File("l.lnk").c_str(), nullptr), 0);
    EXPECT_FALSE(corvane_test::PathExists(folder.File("l.lnk")));
    EXPECT_EQ(OvkXSaveShellLink(link, target.c_str(), folder.File("ok.lnk").c_str(), "d"), 1);
    link->Release();
    CoUninitialize();
}
