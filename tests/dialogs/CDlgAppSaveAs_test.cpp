// The save-and-convert dialog run modally over a temporary folder of JPEGs
// written by ImageMagick: numbered new names and the second run's "_1",
// the digit count's 40058, the raw refusal, TIFF at 16 bits (tiffinfo), the
// JPEG thumbnail or its absence (exiftool), the length check of both name
// modes, unreadable pictures named at the end, the CD-ROM folder and the
// numbered new folders.
#include "../base/EngineHost.h"
#include "CDlgAppSaveAs.h"
#include "DialogDriving.h"
#include "DialogsRes.h"
#include "DialogsTestApp.h"
#include "OvkNFileTree.h"
#include "TestSupport.h"

#include <algorithm>

using namespace dialogs_test;

namespace {

UINT CdromZ(const char* root, BOOL* medium)
{
    if (medium != nullptr)
        *medium = TRUE;
    if (root != nullptr && (root[0] == 'z' || root[0] == 'Z'))
        return DRIVE_CDROM;
    return root != nullptr ? GetDriveTypeA(root) : DRIVE_UNKNOWN;
}

struct CdromScope {
    CdromScope() { OvkNSetDriveProbe(&CdromZ); }
    ~CdromScope() { OvkNSetDriveProbe(nullptr); }
};

// A source folder of n small JPEGs (s0.jpg ...) and an empty target folder.
struct Pictures {
    explicit Pictures(int n)
    {
        source = temp.File("src");
        target = temp.File("out");
        CreateDirectoryA(source.c_str(), nullptr);
        CreateDirectoryA(target.c_str(), nullptr);
        std::string cmd = "true";
        for (int i = 0; i < n; ++i) {
            const std::string path = source + "\\s" + std::to_string(i) + ".jpg";
            cmd += " && convert -size 40x30 gradient:red-blue " + Q(path);
            paths.Add(path.c_str());
        }
        ready = corvane_test::HostToolAvailable("convert") && corvane_test::RunHostCommand(cmd) == 0;
        CDlgAppSaveAs::SetSelectionForTest(&paths);
    }
    ~Pictures() { CDlgAppSaveAs::SetSelectionForTest(nullptr); }
    corvane_test::TempFolder temp;
    std::string source, target;
    CStringArray paths;
    bool ready = false;
};

bool WaitTreeOn(CDlgAppSaveAs& dialog, const std::string& folder)
{
    return corvane_test::PumpUntil(
        [&] { return SameNoCase(static_cast<const char*>(dialog.GetTree().m_strCurrentPath), folder); }, 5000);
}

void SelectCombo(HWND dialog, int id, int entry)
{
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, entry, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void NewNameMode(HWND dialog, const char* name, const char* digits)
{
    SendDlgItemMessageA(dialog, IDC_RD_SAVEAS_OWN, BM_SETCHECK, BST_UNCHECKED, 0);
    SendDlgItemMessageA(dialog, IDC_RD_SAVEAS_NEW, BM_SETCHECK, BST_CHECKED, 0);
    ClickItem(dialog, IDC_RD_SAVEAS_NEW);
    SetDlgItemTextA(dialog, IDC_ED_SAVEAS_NEWNAME, name);
    SetDlgItemTextA(dialog, IDC_ED_SAVEAS_DIGITS, digits);
}

std::string Tool(const std::string& command)
{
    std::string out;
    corvane_test::RunHostCommand(command, &out);
    return out;
}

}  // namespace

TEST(CDlgAppSaveAs, NewNamesAreNumberedAndASecondRunAddsUnderscoreOne)
{
    CORVANE_REQUIRE_DISPLAY();
    EngineHost engine;
    ASSERT_TRUE(engine.Ready());
    Pictures pictures(3);
    if (!pictures.ready)
        GTEST_SKIP() << "ImageMagick missing";
    for (int run = 0; run < 2; ++run) {
        CDlgAppSaveAs dialog;
        CStringArray opener;
        dialog.SetSaveFolder(pictures.target.c_str());
        dialog.SetPathArray(&opener);
        bool nameEnabledBefore = true, nameEnabledAfter = false;
        const INT_PTR result = RunModal(dialog, [&](HWND h) {
            ASSERT_TRUE(WaitTreeOn(dialog, pictures.target));
            nameEnabledBefore = ItemEnabled(h, IDC_ED_SAVEAS_NEWNAME);
            NewNameMode(h, "Trip", "3");
            nameEnabledAfter = ItemEnabled(h, IDC_ED_SAVEAS_NEWNAME);
            SelectCombo(h, IDC_CMB_SAVEAS_FORMAT, run == 0 ? 0 : 1);
            if (run == 0) {
                EXPECT_FALSE(Shot(h, "save_convert_dialog").empty());
            }
            ClickItem(h, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(opener.GetSize(), 3);
        EXPECT_FALSE(nameEnabledBefore);
        EXPECT_TRUE(nameEnabledAfter);
    }
    const char* kFirst[] = {"Trip001.jpg", "Trip002.jpg", "Trip003.jpg"};
    const char* kSecond[] = {"Trip001_1.jpg", "Trip002_1.jpg", "Trip003_1.jpg"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(corvane_test::PathExists(pictures.target + "\\" + kFirst[i])) << kFirst[i];
        EXPECT_TRUE(corvane_test::PathExists(pictures.target + "\\" + kSecond[i])) << kSecond[i];
    }
    if (corvane_test::HostToolAvailable("exiftool")) {
        // Entry 0 carries the 160 x 120 thumbnail, entry 1 none.
        const std::string with = Tool("exiftool -s3 -ThumbnailImage -b " + Q(pictures.target + "\\Trip001.jpg") +
                                      " | wc -c");
        const std::string without = Tool("exiftool -s3 -ThumbnailImage -b " + Q(pictures.target + "\\Trip001_1.jpg") +
                                         " | wc -c");
        EXPECT_GT(std::atoi(with.c_str()), 100) << with;
        EXPECT_EQ(std::atoi(without.c_str()), 0) << without;
        EXPECT_EQ(Tool("identify -format '%w %h' " + Q(pictures.target + "\\Trip002.jpg")), "40 30");
    }
}

TEST(CDlgAppSaveAs, OneDigitForTwelvePicturesGives40058AndTwoDigits)
{
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    Pictures pictures(0);
    for (int i = 0; i < 12; ++i)
        pictures.paths.Add((pictures.source + "\\p" + std::to_string(i) + ".jpg").c_str());
    CDlgAppSaveAs dialog;
    dialog.SetSaveFolder(pictures.target.c_str());
    std::vector<std::string> texts;
    std::string digits;
    RunModal(dialog, [&](HWND h) {
        NewNameMode(h, "Trip", "3");
        {
            corvane_test::DialogAnswerer answer(IDOK);
            SetDlgItemTextA(h, IDC_ED_SAVEAS_DIGITS, "1");
            texts = answer.Texts();
        }
        digits = ItemText(h, IDC_ED_SAVEAS_DIGITS);
        ClickItem(h, IDCANCEL);
    });
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Text 40058"), texts.end());
    EXPECT_EQ(digits, "2");
}

TEST(CDlgAppSaveAs, ARawFileClosesTheDialogAtOnce)
{
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    Pictures pictures(0);
    pictures.paths.Add((pictures.source + "\\a.jpg").c_str());
    pictures.paths.Add((pictures.source + "\\b.TRF").c_str());
    CDlgAppSaveAs dialog;
    dialog.SetSaveFolder(pictures.target.c_str());
    corvane_test::DialogAnswerer answer(IDOK);
    const INT_PTR result = CBCT_Calc::DoModal(&dialog);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_NE(std::find(answer.Texts().begin(), answer.Texts().end(), "Text 40083"), answer.Texts().end());
}

TEST(CDlgAppSaveAs, TiffEntryFourIsSixteenBitsAndUnreadablePicturesAreNamed)
{
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    EngineHost engine;
    ASSERT_TRUE(engine.Ready());
    Pictures pictures(1);
    if (!pictures.ready || !corvane_test::HostToolAvailable("tiffinfo"))
        GTEST_SKIP() << "ImageMagick or tiffinfo missing";
    const std::string broken = pictures.source + "\\broken.jpg";
    corvane_test::WriteWholeFile(broken, "not a picture", 13);
    pictures.paths.Add(broken.c_str());
    CDlgAppSaveAs dialog;
    dialog.SetSaveFolder(pictures.target.c_str());
    std::vector<std::string> texts;
    const INT_PTR result = RunModal(dialog, [&](HWND h) {
        ASSERT_TRUE(WaitTreeOn(dialog, pictures.target));
        SelectCombo(h, IDC_CMB_SAVEAS_FORMAT, 4);
        EXPECT_FALSE(ItemEnabled(h, IDC_CMB_SAVEAS_QUALITY));
        corvane_test::DialogAnswerer answer(IDOK);
        ClickItem(h, IDOK);
        texts = answer.Texts();
    });
    EXPECT_EQ(result, IDOK);
    const std::string tiff = pictures.target + "\\s0.tif";
    ASSERT_TRUE(corvane_test::PathExists(tiff));
    EXPECT_NE(Tool("tiffinfo " + Q(tiff)).find("Bits/Sample: 16"), std::string::npos);
    EXPECT_FALSE(corvane_test::PathExists(pictures.target + "\\broken.tif"));
    bool named = false;
    for (const std::string& t : texts)
        named = named || (t.find("Text 40016") != std::string::npos && t.find("broken.jpg") != std::string::npos);
    EXPECT_TRUE(named);
}

TEST(CDlgAppSaveAs, LengthCheckCoversTheLongestPathInBothModes)
{
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    Pictures pictures(0);
    // folder + "\\" + name + "_9998" + ".jpg" just over 256 in own-name mode.
    const int room = 256 - static_cast<int>(pictures.target.size()) - 1 - 5 - 4;
    pictures.paths.Add((pictures.source + "\\" + std::string(room + 1, 'n') + ".jpg").c_str());
    CDlgAppSaveAs dialog;
    dialog.SetSaveFolder(pictures.target.c_str());
    std::vector<std::string> ownTexts, newTexts;
    bool stayed = false;
    RunModal(dialog, [&](HWND h) {
        ASSERT_TRUE(WaitTreeOn(dialog, pictures.target));
        {
            corvane_test::DialogAnswerer answer(IDOK);
            ClickItem(h, IDOK);
            ownTexts = answer.Texts();
        }
        NewNameMode(h, "bad*name", "4");
        {
            corvane_test::DialogAnswerer answer(IDOK);
            ClickItem(h, IDOK);
            newTexts = answer.Texts();
        }
        stayed = IsWindow(h) != FALSE;
        ClickItem(h, IDCANCEL);
    });
    EXPECT_NE(std::find(ownTexts.begin(), ownTexts.end(), "Text 40008"), ownTexts.end());
    EXPECT_NE(std::find(newTexts.begin(), newTexts.end(), "Text 40012"), newTexts.end());
    EXPECT_TRUE(stayed);
}

TEST(CDlgAppSaveAs, CdromFolderLeavesOkDisabledAndNewFoldersAreNumbered)
{
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    Pictures pictures(0);
    pictures.paths.Add((pictures.source + "\\a.jpg").c_str());
    {
        CdromScope cdrom;
        CDlgAppSaveAs dialog;
        dialog.SetSaveFolder(pictures.target.c_str());
        bool okEnabled = true;
        RunModal(dialog, [&](HWND h) {
            WaitTreeOn(dialog, pictures.target);
            okEnabled = ItemEnabled(h, IDOK);
            ClickItem(h, IDCANCEL);
        });
        EXPECT_FALSE(okEnabled);
    }
    CDlgAppSaveAs dialog;
    dialog.SetSaveFolder(pictures.target.c_str());
    bool okEnabled = false;
    RunModal(dialog, [&](HWND h) {
        ASSERT_TRUE(WaitTreeOn(dialog, pictures.target));
        okEnabled = ItemEnabled(h, IDOK);
        ClickItem(h, IDC_BTN_SAVEAS_NEW);
        Settle(200);
        dialog.GetTree().SetDispFolder(pictures.target.c_str(), nullptr);
        WaitTreeOn(dialog, pictures.target);
        ClickItem(h, IDC_BTN_SAVEAS_NEW);
        Settle(200);
        ClickItem(h, IDCANCEL);
    });
    EXPECT_TRUE(okEnabled);
    EXPECT_TRUE(corvane_test::PathExists(pictures.target + "\\Text 16004"));
    EXPECT_TRUE(corvane_test::PathExists(pictures.target + "\\Text 16004 (2)"));
}
