// Disc paths (kinds, the local part, resolution without a drive holding the
// disc) and shortcut files whose target is gone.
#include "OvkXShellLink.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "OvkYSystem.h"
#include "TestSupport.h"
#include "ThumbnailCacheTestSupport.h"

namespace {
namespace ovkx_shell_link_test {

// The disc-inspector stand-in: drive P: holds the disc once inserted.
std::atomic<bool> g_discInserted{false};

bool InspectDisc(const char* root, char* prefix)
{
    if (root[0] != 'P' || !g_discInserted)
        return false;
    strcpy(prefix, "PCD123456789012:\\");
    return true;
}

// Answers the insert-disc boxes of this process from another thread: the
// first with OK before the disc is in, the second after inserting it. The
// message texts are kept.
void AnswerDiscBoxes(std::vector<std::string>* texts, int boxes)
{
    const DWORD self = GetCurrentProcessId();
    for (int waited = 0; boxes > 0 && waited < 20000; waited += 20) {
        HWND box = FindWindowA("#32770", nullptr);
        DWORD pid = 0;
        if (box == nullptr || !IsWindowVisible(box) || (GetWindowThreadProcessId(box, &pid), pid != self)) {
            Sleep(20);
            continue;
        }
        std::string text;
        EnumChildWindows(
            box,
            [](HWND child, LPARAM out) {
                char c[512] = {};
                char cls[32] = {};
                GetClassNameA(child, cls, sizeof cls);
                if (_stricmp(cls, "Static") == 0 && GetWindowTextA(child, c, sizeof c) > 0)
                    *reinterpret_cast<std::string*>(out) += c;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&text));
        texts->push_back(text);
        if (--boxes == 0)
            g_discInserted = true;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        // Wait for this box to go before looking for the next one.
        for (int i = 0; i < 250 && IsWindow(box) && IsWindowVisible(box); ++i)
            Sleep(20);
    }
}

}  // namespace ovkx_shell_link_test
}  // namespace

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

TEST(OvkXShellLink, APhotoCdPathResolvesOnTheDriveHoldingItsDisc)
{
    using namespace ovkx_shell_link_test;
    corvane_test::TempFolder disc;
    ASSERT_TRUE(CreateDirectoryA(disc.File("dir").c_str(), nullptr));
    ASSERT_TRUE(corvane_test::WriteWholeFile(disc.File("dir\\a.pcd"), "pcd", 3));
    std::unique_ptr<cache_test::WineDrive> drive(new cache_test::WineDrive('P', disc.Path(), DRIVE_CDROM));
    if (!drive->Ok())
        GTEST_SKIP() << "no Wine drive P:";
    g_discInserted = true;
    OvkYGlobalDriveTable.SetDiscInspector(InspectDisc);
    // The process table forgets the drive and the inspector whatever happens:
    // a CD drive left in it would make later resolutions ask for discs.
    struct Restore {
        std::unique_ptr<cache_test::WineDrive>& drive;
        ~Restore()
        {
            drive.reset();
            OvkYGlobalDriveTable.SetDiscInspector(nullptr);
            OvkYGlobalDriveTable.ForceRefresh();
        }
    } restore{drive};

    OvkZString discPath;
    ASSERT_EQ(OvkXGetDiscPath(&discPath, "P:\\dir\\a.pcd"), 0);
    EXPECT_EQ(std::string(discPath), "PCD123456789012:\\dir\\a.pcd");
    EXPECT_TRUE(OvkXIsPhotoCdPath(discPath));
    OvkZString real;
    ASSERT_EQ(OvkXResolveDiscPath(&real, discPath, false), 0);
    EXPECT_EQ(std::string(real), "P:\\dir\\a.pcd");
    EXPECT_NE(GetFileAttributesA(real), INVALID_FILE_ATTRIBUTES);
    // Another disc is in no drive: -1 without a box.
    EXPECT_EQ(OvkXResolveDiscPath(&real, "PCD999999999999:\\dir\\a.pcd", false), -1);

    // Taken out: the user is asked until the disc is in.
    g_discInserted = false;
    OvkYGlobalDriveTable.ForceRefresh();
    EXPECT_EQ(OvkXResolveDiscPath(&real, discPath, false), -1);
    std::vector<std::string> texts;
    std::thread answerer(AnswerDiscBoxes, &texts, 2);
    const int resolved = OvkXResolveDiscPath(&real, discPath, true);
    answerer.join();
    EXPECT_EQ(resolved, 0);
    EXPECT_EQ(std::string(real), "P:\\dir\\a.pcd");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("1234-5678-9012", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find("PhotoCD"), std::string::npos) << texts[0];

    OvkYGlobalDriveTable.SetDiscInspector(nullptr);
    EXPECT_EQ(OvkXGetDiscPath(&discPath, "P:\\dir\\a.pcd"), -1);
}
