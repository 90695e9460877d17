// The card import over a Wine drive letter mapped to a temporary folder (a
// symbolic link in the prefix's dosdevices): which drives and cameras are
// offered, the media tree, the all option, rescan, the remembered target,
// and the copy run on pictures dated by exiftool: dated folders, the
// same-file answers, deletion, Cancel and failing copies through the seams.
#include "../base/EngineHost.h"
#include "CBCT_ProgressDlg.h"
#include "CDlgAppColSelect.h"
#include "CDlgCameraImport.h"
#include "DialogDriving.h"
#include "DialogsRes.h"
#include "DialogsTestApp.h"
#include "MappedDrive.h"
#include "OvkNThread.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

using namespace dialogs_test;

namespace {
namespace cdlg_camera_import_test {

const char kCameraKey[] = "Software\\TALVORN\\TalCamDetect";

void SetCameraDrives(const char* letters)
{
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, kCameraKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExA(key, "CameraDrives", 0, REG_SZ, reinterpret_cast<const BYTE*>(letters),
                   static_cast<DWORD>(strlen(letters) + 1));
    const DWORD zero = 0;
    RegSetValueExA(key, "InitFails", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    RegCloseKey(key);
}

std::vector<std::string> ComboTexts(HWND dialog, int id)
{
    std::vector<std::string> out;
    const int count = static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[MAX_PATH] = "";
        SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

bool Contains(const std::vector<std::string>& list, const std::string& text)
{
    for (const std::string& item : list) {
        if (SameNoCase(item, text))
            return true;
    }
    return false;
}

std::set<std::string> GridNames(CDlgCameraImport& dialog)
{
    std::set<std::string> names;
    for (int i = 0; i < dialog.GetGrid().GetFileCount(); ++i)
        names.insert(static_cast<const char*>(dialog.GetGrid().GetItemName(i)));
    return names;
}

void NotifySelection(CDlgCameraImport& dialog)
{
    SendMessageA(dialog.GetSafeHwnd(), OvkNGetNotifyMessage(), 6, 0);
}

bool WaitTree(CDlgCameraImport& dialog, const std::string& folder)
{
    return corvane_test::PumpUntil(
        [&] { return SameNoCase(static_cast<const char*>(dialog.GetTree().m_strCurrentPath), folder); }, 5000);
}

std::string Content(const std::string& path)
{
    std::vector<uint8_t> bytes;
    corvane_test::ReadWholeFile(path, &bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Set when the dialog did not offer the mapped drive (the Wine here keeps
// no shell answer for a drive defined at run time); the test then skips.
bool g_driveNotOffered = false;

// The copy seams of one test.
CDlgCameraImport* g_dialog = nullptr;
int g_copyCalls = 0;
int g_failCopyAt = -1;    // this call (0-based) fails with access denied
int g_cancelAtCopy = -1;  // this call presses Cancel in the progress window

BOOL SeamCopy(const char* source, const char* target, BOOL failIfExists)
{
    const int call = g_copyCalls++;
    if (call == g_cancelAtCopy && g_dialog != nullptr && g_dialog->GetProgress() != nullptr)
        PostMessageA(g_dialog->GetProgress()->GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
    if (call == g_failCopyAt) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return CopyFileA(source, target, failIfExists);
}

BOOL SeamReplaceFails(const char*, const char*)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

struct SeamScope {
    SeamScope(CDlgCameraImport* dialog, CDlgCameraImport::ReplaceProc replace = nullptr)
    {
        g_dialog = dialog;
        g_copyCalls = 0;
        g_failCopyAt = -1;
        g_cancelAtCopy = -1;
        CDlgCameraImport::SetFileProcsForTest(&SeamCopy, replace);
    }
    ~SeamScope()
    {
        CDlgCameraImport::SetFileProcsForTest(nullptr, nullptr);
        g_dialog = nullptr;
    }
};

// A card: DCIM in the root, pictures a.jpg (17 May 2004), b.jpg (no date)
// and c.jpg (17 May 2004) in the root, and an empty target folder.
struct Card {
    Card()
    {
        if (drive.letter == 0)
            return;
        CreateDirectoryA((drive.Root() + "DCIM").c_str(), nullptr);
        CreateDirectoryA((drive.Root() + "DCIM\\100TEST").c_str(), nullptr);
        targetHolder = std::make_unique<corvane_test::TempFolder>();
        target = targetHolder->Path();
        const std::string a = drive.temp.File("a.jpg"), b = drive.temp.File("b.jpg"), c = drive.temp.File("c.jpg");
        const std::string cmd = "convert -size 16x12 xc:red " + Q(a) + " && convert -size 16x12 xc:green " + Q(b) +
                                " && convert -size 16x12 xc:blue " + Q(c) +
                                " && exiftool -q -overwrite_original '-DateTimeOriginal=2004:05:17 10:11:12' " + Q(a) +
                                " " + Q(c);
        ready = corvane_test::HostToolAvailable("exiftool") && corvane_test::RunHostCommand(cmd) == 0;
        TestApp().m_strSavePath_FreezePict = target.c_str();
        SetCameraDrives("");
    }
    MappedDrive drive;
    std::unique_ptr<corvane_test::TempFolder> targetHolder;
    std::string target;
    bool ready = false;
};

#define SKIP_WITHOUT_DRIVE()                                                                                           \
    do {                                                                                                               \
        if (g_driveNotOffered)                                                                                         \
            GTEST_SKIP() << "the mapped drive was not offered as a memory card";                                       \
    } while (0)

// No copy under a temporary name ("$$$") left in the folder.
bool TemporaryCopyLeft(const std::string& folder)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*$$$*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return true;
}

// Message boxes and same-file questions of a run: answered with IDOK after
// prepare (may be null) set their controls; the texts of every box seen.
struct Answers {
    std::function<void(HWND)> prepare;
    std::vector<std::string> texts;
};

// The tests on a card (Card): skipped without a display, a drive letter
// or the tools that make the pictures. ChooseCard and RunImport open the
// dialog on the card's drive.
class CDlgCameraImportCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        if (card.drive.letter == 0)
            GTEST_SKIP() << "no drive letter could be mapped";
        if (!card.ready)
            GTEST_SKIP() << "ImageMagick or exiftool missing";
        g_driveNotOffered = false;
    }

    // Inside the modal loop: once the tree shows the target, the card's
    // drive is chosen. False when the tree never showed it (a failure) or
    // the drive was not offered (g_driveNotOffered, the dialog closed).
    bool ChooseCard(CDlgCameraImport& dialog, HWND h)
    {
        if (!WaitTree(dialog, card.target)) {
            ADD_FAILURE() << "the tree did not show the target " << card.target;
            return false;
        }
        const int index = static_cast<int>(SendDlgItemMessageA(h, IDC_CMB_IMPORT_DRIVE, CB_FINDSTRINGEXACT,
                                                               static_cast<WPARAM>(-1),
                                                               reinterpret_cast<LPARAM>(card.drive.Root().c_str())));
        if (index < 0) {
            // The drive this Wine maps is not offered: nothing to import from.
            g_driveNotOffered = true;
            ClickItem(h, IDC_BTN_IMPORT_CLOSE);
            return false;
        }
        SendDlgItemMessageA(h, IDC_CMB_IMPORT_DRIVE, CB_SETCURSEL, index, 0);
        SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_CMB_IMPORT_DRIVE, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(h, IDC_CMB_IMPORT_DRIVE)));
        return true;
    }

    // Opens the dialog on the card's drive, sets the options and runs the
    // import (boxes answered while it runs); after runs inside the modal
    // loop.
    void RunImport(CDlgCameraImport& dialog, bool dated, bool remove, const std::function<void(HWND)>& after,
                   Answers* answers = nullptr, const std::function<void()>& beforeStart = nullptr)
    {
        RunModal(dialog, [&](HWND h) {
            if (!ChooseCard(dialog, h))
                return;
            CheckDlgButton(h, IDC_CHK_IMPORT_DATE, dated ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(h, IDC_CHK_IMPORT_DELETE, remove ? BST_CHECKED : BST_UNCHECKED);
            {
                std::function<void(HWND)> prepare = [](HWND) {};
                if (answers != nullptr && answers->prepare)
                    prepare = answers->prepare;
                if (beforeStart)
                    beforeStart();
                corvane_test::DialogAnswerer answerer(IDOK, prepare);
                answerer.Skip(h);  // the import dialog, active again when the run ends
                ClickItem(h, IDC_BTN_IMPORT_START);
                if (answers != nullptr)
                    answers->texts = answerer.Texts();
            }
            after(h);
            ClickItem(h, IDC_BTN_IMPORT_CLOSE);
        });
    }

    Card card;
};

}  // namespace cdlg_camera_import_test
using cdlg_camera_import_test::CDlgCameraImportCard;
}  // namespace

TEST(CDlgCameraImport, DcimMakesACardAndHiddenOrArchiveDoesNot)
{
    using namespace cdlg_camera_import_test;
    CORVANE_REQUIRE_DISPLAY();
    MappedDrive drive;
    if (drive.letter == 0)
        GTEST_SKIP() << "no drive letter could be mapped";
    SetCameraDrives("");
    const std::string dcim = drive.Root() + "DCIM";
    if (!CreateDirectoryA(dcim.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        GTEST_SKIP() << "the mapped drive takes no folders here";
    enum Make { kNone, kFolder, kFile };
    struct Case {
        const char* what;
        Make make;
        DWORD attributes;
        bool offered;
    };
    // Wine keeps no archive attribute on a folder (only hidden and system
    // beside the directory bit): that case is noted and passed over there.
    const Case kCases[] = {{"plain DCIM", kFolder, FILE_ATTRIBUTE_DIRECTORY, true},
                           {"no DCIM", kNone, 0, false},
                           {"DCIM a file", kFile, 0, false},
                           {"hidden DCIM", kFolder, FILE_ATTRIBUTE_HIDDEN, false},
                           {"system DCIM", kFolder, FILE_ATTRIBUTE_SYSTEM, false},
                           {"archive DCIM", kFolder, FILE_ATTRIBUTE_ARCHIVE, false}};
    for (const Case& c : kCases) {
        RemoveDirectoryA(dcim.c_str());
        DeleteFileA(dcim.c_str());
        if (c.make == kFile) {
            ASSERT_TRUE(corvane_test::WriteWholeFile(dcim, "x", 1));
        }
        if (c.make == kFolder) {
            ASSERT_TRUE(CreateDirectoryA(dcim.c_str(), nullptr));
            if (c.attributes != FILE_ATTRIBUTE_DIRECTORY) {
                SetFileAttributesA(dcim.c_str(), c.attributes);
                if (!(GetFileAttributesA(dcim.c_str()) & c.attributes)) {
                    printf("note: %s: the file system keeps no such attribute on a folder here\n", c.what);
                    continue;
                }
            }
        }
        CDlgCameraImport dialog;
        std::vector<std::string> drives;
        bool cameraRadio = true;
        RunModal(dialog, [&](HWND h) {
            drives = ComboTexts(h, IDC_CMB_IMPORT_DRIVE);
            cameraRadio = ItemEnabled(h, IDC_RD_IMPORT_CAMERA);
            ClickItem(h, IDC_BTN_IMPORT_CLOSE);
        });
        EXPECT_EQ(Contains(drives, drive.Root()), c.offered) << c.what;
        EXPECT_FALSE(cameraRadio) << c.what;  // no camera: memory cards only
        SetFileAttributesA(dcim.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    RemoveDirectoryA(dcim.c_str());
    DeleteFileA(dcim.c_str());
}

TEST(CDlgCameraImport, CameraWithReadOnlyDcimIsListedWithItsRoot)
{
    using namespace cdlg_camera_import_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    MappedDrive drive;
    if (drive.letter == 0)
        GTEST_SKIP() << "no drive letter could be mapped";
    const std::string dcim = drive.Root() + "DCIM";
    if (!CreateDirectoryA(dcim.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        GTEST_SKIP() << "the mapped drive takes no folders here";
    const std::string letters(1, static_cast<char>(toupper(drive.letter)));
    struct Case {
        DWORD attributes;
        std::string folder;
    };
    // Any attribute beside the directory bit gives the root. Wine keeps no
    // read-only attribute on a folder: that case is noted and passed over.
    const Case kCases[] = {
        {FILE_ATTRIBUTE_NORMAL, dcim}, {FILE_ATTRIBUTE_HIDDEN, drive.Root()}, {FILE_ATTRIBUTE_READONLY, drive.Root()}};
    for (const Case& c : kCases) {
        SetFileAttributesA(dcim.c_str(), c.attributes);
        if (c.attributes != FILE_ATTRIBUTE_NORMAL && !(GetFileAttributesA(dcim.c_str()) & c.attributes)) {
            printf("note: attribute %lx: the file system keeps it on no folder here\n", c.attributes);
            continue;
        }
        SetCameraDrives(letters.c_str());
        CDlgCameraImport dialog;
        std::vector<std::string> cameras;
        bool cameraChecked = false;
        RunModal(dialog, [&](HWND h) {
            cameras = ComboTexts(h, IDC_CMB_IMPORT_CAMERA);
            cameraChecked = IsDlgButtonChecked(h, IDC_RD_IMPORT_CAMERA) == BST_CHECKED;
            ClickItem(h, IDC_BTN_IMPORT_CLOSE);
        });
        SetCameraDrives("");
        ASSERT_EQ(dialog.GetCameraFolders().GetSize(), 1);
        EXPECT_TRUE(SameNoCase(static_cast<const char*>(dialog.GetCameraFolders()[0]), c.folder)) << c.folder;
        ASSERT_EQ(cameras.size(), 1u);
        EXPECT_EQ(cameras[0], "Text 10035 #1");
        EXPECT_TRUE(cameraChecked);
    }
    SetFileAttributesA(dcim.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(CDlgCameraImportCard, MediaTreeAllOptionRescanAndRememberedTarget)
{
    using namespace cdlg_camera_import_test;
    EngineHost engine;  // the thumbnails' picture reader, as the program has it
    const std::string sub = card.drive.Root() + "DCIM\\100TEST";
    CopyFileA(card.drive.temp.File("a.jpg").c_str(), (card.drive.temp.File("DCIM\\100TEST\\d.jpg")).c_str(), FALSE);
    CDlgCameraImport dialog;
    TestApp().m_strSavePath_FreezePict = card.target.c_str();
    std::set<std::string> rootNames, subNames;
    int listingsBefore = 0, listingsAfterSame = 0;
    bool allAfterDeselect = true, allAfterTick = false, driveKept = false, importEnabled = false;
    int selectedAfterTick = 0;
    RunModal(dialog, [&](HWND h) {
        // The card's drive is chosen; its root is listed without sub-folders.
        if (!ChooseCard(dialog, h))
            return;
        rootNames = GridNames(dialog);
        importEnabled = ItemEnabled(h, IDC_BTN_IMPORT_START);
        // The drive list draws each entry with the drive's icon: one image
        // an entry, in the entries' order.
        HWND drives = GetDlgItem(h, IDC_CMB_IMPORT_DRIVE);
        EXPECT_NE(GetWindowLongA(drives, GWL_STYLE) & CBS_OWNERDRAWVARIABLE, 0);
        EXPECT_EQ(dialog.GetDriveCombo().GetImageList().GetImageCount(),
                  static_cast<int>(SendMessageA(drives, CB_GETCOUNT, 0, 0)));
        // Each picture of the card gets its thumbnail (the failure icon,
        // a red cross, only for a file that cannot be read).
        CBCT_ThumbnailWnd& grid = dialog.GetGrid();
        auto settled = [&grid] {
            for (int i = 0; i < grid.GetFileCount(); ++i) {
                const int state = grid.GetFileData(i)->m_nState;
                if (state != kOvkNStateDone && state != kOvkNStateFailed && state != kOvkNStateIcon)
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(corvane_test::PumpUntil(settled, 20000));
        for (int i = 0; i < grid.GetFileCount(); ++i)
            EXPECT_EQ(grid.GetFileData(i)->m_nState, kOvkNStateDone) << grid.GetItemName(i);
        EXPECT_FALSE(Shot(h, "card_import_dialog").empty());
        // The card's folders in the media tree: its root holds DCIM.
        HWND tree = GetDlgItem(h, IDC_TREE_IMPORT_MEDIA);
        HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(SameNoCase(static_cast<const char*>(dialog.GetMediaTree().GetItemPath(root)),
                               card.drive.Root().substr(0, 2)));
        HTREEITEM dcimItem = dialog.GetMediaTree().GetChildItem(root);
        ASSERT_NE(dcimItem, nullptr);
        EXPECT_EQ(std::string(dialog.GetMediaTree().GetItemText(dcimItem)), "DCIM");
        // The sub-folder in the media tree, twice: the second does not reload.
        ASSERT_EQ(dialog.GetMediaTree().SelectPath(sub.c_str()), 1);
        HTREEITEM item = dialog.GetMediaTree().GetSelectedItem();
        ASSERT_NE(item, nullptr);
        subNames = GridNames(dialog);
        listingsBefore = dialog.GetListingCount();
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        // Back on the sub-folder: root and sub-folder listed once more each.
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        listingsAfterSame = dialog.GetListingCount();
        // One thumbnail deselected clears the all option; ticking selects all.
        dialog.GetGrid().SetSelected(0, 0);
        NotifySelection(dialog);
        allAfterDeselect = IsDlgButtonChecked(h, IDC_CHK_IMPORT_ALL) == BST_CHECKED;
        CheckDlgButton(h, IDC_CHK_IMPORT_ALL, BST_CHECKED);
        ClickItem(h, IDC_CHK_IMPORT_ALL);
        allAfterTick = IsDlgButtonChecked(h, IDC_CHK_IMPORT_ALL) == BST_CHECKED;
        selectedAfterTick = dialog.GetGrid().GetSelectItemCount();
        // Rescan keeps the drive.
        ClickItem(h, IDC_BTN_IMPORT_RESCAN);
        char text[MAX_PATH] = "";
        const int now = static_cast<int>(SendDlgItemMessageA(h, IDC_CMB_IMPORT_DRIVE, CB_GETCURSEL, 0, 0));
        SendDlgItemMessageA(h, IDC_CMB_IMPORT_DRIVE, CB_GETLBTEXT, now, reinterpret_cast<LPARAM>(text));
        driveKept = SameNoCase(text, card.drive.Root());
        ClickItem(h, IDC_BTN_IMPORT_CLOSE);
    });
    SKIP_WITHOUT_DRIVE();
    EXPECT_EQ(rootNames, (std::set<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(subNames, (std::set<std::string>{"d.jpg"}));
    EXPECT_TRUE(importEnabled);
    EXPECT_EQ(listingsAfterSame, listingsBefore + 2);
    EXPECT_FALSE(allAfterDeselect);
    EXPECT_TRUE(allAfterTick);
    EXPECT_EQ(selectedAfterTick, 1);
    EXPECT_TRUE(driveKept);
    EXPECT_TRUE(SameNoCase(static_cast<const char*>(TestApp().m_strSavePath_FreezePict), card.target));

    // A target that is gone when the dialog closes is not remembered.
    const std::string gone = card.target + "\\gone";
    CreateDirectoryA(gone.c_str(), nullptr);
    TestApp().m_strSavePath_FreezePict = gone.c_str();
    CDlgCameraImport second;
    RunModal(second, [&](HWND h) {
        WaitTree(second, gone);
        RemoveDirectoryA(gone.c_str());
        second.GetTree().m_strCurrentPath = gone.c_str();
        TestApp().m_strSavePath_FreezePict = "before";
        ClickItem(h, IDC_BTN_IMPORT_CLOSE);
    });
    EXPECT_EQ(std::string(TestApp().m_strSavePath_FreezePict), "before");
}

// The selection header counts each selected picture at its size also while
// others have it open for reading, as the grid's own thumbnail worker does
// while the header is made.
TEST_F(CDlgCameraImportCard, SelectionHeaderCountsPicturesOthersAreReading)
{
    using namespace cdlg_camera_import_test;
    // Three pictures of half a MiB each (the JPEGs padded after their end).
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(corvane_test::ReadWholeFile(card.drive.temp.File(name), &bytes));
        ASSERT_LT(bytes.size(), 524288u);
        bytes.resize(524288, 0);
        ASSERT_TRUE(corvane_test::WriteWholeFile(card.drive.temp.File(name), bytes));
    }
    CDlgCameraImport dialog;
    std::string reading, after;
    int selected = 0, held = 0;
    RunModal(dialog, [&](HWND h) {
        if (!ChooseCard(dialog, h))
            return;
        selected = dialog.GetGrid().GetSelectItemCount();
        // Every selected file open for reading elsewhere, shared for reading.
        CStringArray paths;
        dialog.GetGrid().GetSelectedFiles(&paths);
        std::vector<HANDLE> readers;
        for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
            const HANDLE file = CreateFileA(paths[i], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                            nullptr);
            if (file != INVALID_HANDLE_VALUE)
                readers.push_back(file);
        }
        held = static_cast<int>(readers.size());
        NotifySelection(dialog);
        char text[256] = "";
        GetDlgItemTextA(h, IDC_ST_IMPORT_SELECTION, text, sizeof text);
        reading = text;
        for (HANDLE file : readers)
            CloseHandle(file);
        NotifySelection(dialog);
        GetDlgItemTextA(h, IDC_ST_IMPORT_SELECTION, text, sizeof text);
        after = text;
        ClickItem(h, IDC_BTN_IMPORT_CLOSE);
    });
    SKIP_WITHOUT_DRIVE();
    ASSERT_EQ(selected, 3);
    EXPECT_EQ(held, 3);
    EXPECT_NE(reading.find(" 3 "), std::string::npos) << reading;
    EXPECT_NE(reading.find("1.50"), std::string::npos) << reading;
    EXPECT_EQ(reading, after);
}

TEST_F(CDlgCameraImportCard, DatedFoldersAndTheFinishedProgressWindow)
{
    using namespace cdlg_camera_import_test;
    CDlgCameraImport dialog;
    bool finished = false;
    RunImport(dialog, true, false, [&](HWND) {
        finished = dialog.GetProgress() != nullptr && IsWindow(dialog.GetProgress()->GetSafeHwnd());
        if (finished) {
            EXPECT_FALSE(Shot(dialog.GetProgress()->GetSafeHwnd(), "card_import_progress").empty());
        }
    });
    SKIP_WITHOUT_DRIVE();
    EXPECT_TRUE(finished);
    EXPECT_EQ(Content(card.target + "\\2004_05_17\\a.jpg"), Content(card.drive.temp.File("a.jpg")));
    EXPECT_TRUE(corvane_test::PathExists(card.target + "\\2004_05_17\\c.jpg"));
    EXPECT_TRUE(corvane_test::PathExists(card.target + "\\b.jpg"));  // no date: straight into the target
    EXPECT_FALSE(corvane_test::PathExists(card.target + "\\a.jpg"));
}

TEST_F(CDlgCameraImportCard, SameFileAnswers)
{
    using namespace cdlg_camera_import_test;
    const std::string kOld = "old contents";
    struct Case {
        const char* what;
        int choice;
        bool forAll;
        int questions;  // how many times the message came
    };
    const Case kCases[] = {{"skip", 0, false, 3},
                           {"numbered for all", 2, true, 1},
                           {"numbered each", 2, false, 3},
                           {"overwrite", 1, true, 1}};
    for (const Case& c : kCases) {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            corvane_test::WriteWholeFile(card.target + "\\" + name, kOld.data(), kOld.size());
        int asked = 0;
        CDlgCameraImport dialog;
        Answers answers;
        answers.prepare = [&](HWND box) {
            if (GetDlgItem(box, IDC_RD_SAME_SKIP) == nullptr || GetDlgItem(box, IDC_CHK_SAME_ALL) == nullptr)
                return;
            ++asked;
            const int ids[3] = {IDC_RD_SAME_SKIP, IDC_RD_SAME_OVERWRITE, IDC_RD_SAME_RENAME};
            for (int i = 0; i < 3; ++i)
                SendDlgItemMessageA(box, ids[i], BM_SETCHECK, i == c.choice ? BST_CHECKED : BST_UNCHECKED, 0);
            SendDlgItemMessageA(box, IDC_CHK_SAME_ALL, BM_SETCHECK, c.forAll ? BST_CHECKED : BST_UNCHECKED, 0);
        };
        std::set<std::string> grid;
        RunImport(
            dialog, false, false, [&](HWND) { grid = GridNames(dialog); }, &answers);
        SKIP_WITHOUT_DRIVE();
        EXPECT_EQ(asked, c.questions) << c.what;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            const std::string target = card.target + "\\" + name;
            const std::string numbered = card.target + "\\" + std::string(name).substr(0, 1) + "_1.jpg";
            const std::string source = Content(card.drive.temp.File(name));
            if (c.choice == 0) {
                EXPECT_EQ(Content(target), kOld) << c.what;
                EXPECT_FALSE(corvane_test::PathExists(numbered)) << c.what;
            } else if (c.choice == 2) {
                EXPECT_EQ(Content(target), kOld) << c.what;
                EXPECT_EQ(Content(numbered), source) << c.what;
            } else {
                EXPECT_EQ(Content(target), source) << c.what;
            }
            DeleteFileA(numbered.c_str());
            EXPECT_TRUE(corvane_test::PathExists(card.drive.temp.File(name))) << c.what;
        }
        EXPECT_EQ(grid.size(), 3u) << c.what;
    }
    // No temporary copy is left beside the targets.
    EXPECT_FALSE(TemporaryCopyLeft(card.target));
}

TEST_F(CDlgCameraImportCard, DeleteOptionSparesReadOnlySourcesWhichStillLeaveTheGrid)
{
    using namespace cdlg_camera_import_test;
    // Read-only once listed: the listing leaves read-only files out.
    const std::string readOnly = card.drive.temp.File("b.jpg");
    CDlgCameraImport dialog;
    std::set<std::string> grid;
    int listed = 0;
    RunImport(
        dialog, false, true, [&](HWND) { grid = GridNames(dialog); }, nullptr,
        [&] {
            listed = dialog.GetGrid().GetFileCount();
            SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
        });
    SKIP_WITHOUT_DRIVE();
    EXPECT_EQ(listed, 3);
    EXPECT_NE(GetFileAttributesA(readOnly.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(grid.empty());
    EXPECT_FALSE(corvane_test::PathExists(card.drive.temp.File("a.jpg")));
    EXPECT_TRUE(corvane_test::PathExists(readOnly));
    EXPECT_TRUE(corvane_test::PathExists(card.target + "\\b.jpg"));
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(CDlgCameraImportCard, CancelStopsBeforeTheNextFileAndDeletedFilesLeaveTheGrid)
{
    using namespace cdlg_camera_import_test;
    CDlgCameraImport dialog;
    SeamScope seams(&dialog);
    g_cancelAtCopy = 0;
    std::set<std::string> grid;
    bool progressGone = false;
    RunImport(dialog, false, true, [&](HWND) {
        grid = GridNames(dialog);
        progressGone = dialog.GetProgress() == nullptr;
    });
    SKIP_WITHOUT_DRIVE();
    EXPECT_EQ(g_copyCalls, 1);
    EXPECT_TRUE(progressGone);
    EXPECT_TRUE(corvane_test::PathExists(card.target + "\\a.jpg"));
    EXPECT_FALSE(corvane_test::PathExists(card.target + "\\b.jpg"));
    EXPECT_FALSE(corvane_test::PathExists(card.drive.temp.File("a.jpg")));
    EXPECT_EQ(grid, (std::set<std::string>{"b.jpg", "c.jpg"}));
}

TEST_F(CDlgCameraImportCard, AFailedCopyReportsTheFileAndKeepsEarlierCopies)
{
    using namespace cdlg_camera_import_test;
    CDlgCameraImport dialog;
    SeamScope seams(&dialog);
    g_failCopyAt = 1;
    Answers answers;
    bool progressGone = false;
    RunImport(
        dialog, false, false, [&](HWND) { progressGone = dialog.GetProgress() == nullptr; }, &answers);
    SKIP_WITHOUT_DRIVE();
    EXPECT_TRUE(progressGone);
    EXPECT_TRUE(corvane_test::PathExists(card.target + "\\a.jpg"));
    EXPECT_FALSE(corvane_test::PathExists(card.target + "\\c.jpg"));
    // One message names the file and gives the system's text for the error.
    const std::string system = static_cast<const char*>(CDlgAppColSelect::SystemErrorText(ERROR_ACCESS_DENIED));
    ASSERT_FALSE(system.empty());
    bool named = false;
    for (const std::string& text : answers.texts)
        named = named || (text.find("b.jpg") != std::string::npos && text.find(system) != std::string::npos);
    EXPECT_TRUE(named);
}

TEST_F(CDlgCameraImportCard, ADatedFolderThatCannotBeMadeStopsTheRunWithTheSystemsText)
{
    using namespace cdlg_camera_import_test;
    // A file where the shooting day's folder belongs: the folder cannot be made.
    const std::string day = card.target + "\\2004_05_17";
    ASSERT_TRUE(corvane_test::WriteWholeFile(day, "x", 1));
    CDlgCameraImport dialog;
    Answers answers;
    bool progressGone = false;
    RunImport(
        dialog, true, true, [&](HWND) { progressGone = dialog.GetProgress() == nullptr; }, &answers);
    SKIP_WITHOUT_DRIVE();
    EXPECT_TRUE(progressGone);
    EXPECT_FALSE(corvane_test::PathExists(card.target + "\\a.jpg"));
    EXPECT_FALSE(corvane_test::PathExists(card.target + "\\b.jpg"));       // the run stopped at a.jpg
    EXPECT_TRUE(corvane_test::PathExists(card.drive.temp.File("a.jpg")));  // nothing copied, nothing deleted
    // One message: the folder, and under it the system's text (the name is
    // taken by a file).
    const std::string system = static_cast<const char*>(CDlgAppColSelect::SystemErrorText(ERROR_ALREADY_EXISTS));
    ASSERT_FALSE(system.empty());
    int messages = 0;
    for (const std::string& text : answers.texts) {
        if (text.find("2004_05_17") == std::string::npos)
            continue;  // the progress window
        ++messages;
        EXPECT_NE(text.find(system), std::string::npos) << text;
    }
    EXPECT_EQ(messages, 1);
}

TEST_F(CDlgCameraImportCard, AFailedOverwriteLeavesTheOldFileWhole)
{
    using namespace cdlg_camera_import_test;
    const std::string kOld = "old contents that must stay";
    corvane_test::WriteWholeFile(card.target + "\\a.jpg", kOld.data(), kOld.size());
    CDlgCameraImport dialog;
    SeamScope seams(&dialog, &SeamReplaceFails);
    Answers answers;
    answers.prepare = [&](HWND box) {
        if (GetDlgItem(box, IDC_RD_SAME_SKIP) == nullptr || GetDlgItem(box, IDC_CHK_SAME_ALL) == nullptr)
            return;
        SendDlgItemMessageA(box, IDC_RD_SAME_SKIP, BM_SETCHECK, BST_UNCHECKED, 0);
        SendDlgItemMessageA(box, IDC_RD_SAME_OVERWRITE, BM_SETCHECK, BST_CHECKED, 0);
    };
    RunImport(
        dialog, false, true, [&](HWND) {}, &answers);
    SKIP_WITHOUT_DRIVE();
    EXPECT_EQ(Content(card.target + "\\a.jpg"), kOld);
    EXPECT_TRUE(corvane_test::PathExists(card.drive.temp.File("a.jpg")));  // not deleted: not copied
    EXPECT_FALSE(corvane_test::PathExists(card.target + "\\b.jpg"));       // the run stopped
    EXPECT_FALSE(TemporaryCopyLeft(card.target));
}
