// The raw save dialog under the virtual display: OK's refusals, the name
// sample following the format, the folder taken from the first picture,
// and a run started from OK.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "BatchDialogSupport.h"
#include "CBCT_ApplicationApp.h"
#include "CDlgAppColSelect.h"
#include "CDlgRawDevelopSave.h"
#include "RawDevelopTestSupport.h"
#include "RawRes.h"

namespace {
namespace cdlg_raw_develop_save_test {

using batch_test::Command;
using batch_test::RunDialog;
using batch_test::Text;

// The real dialog with two of its decisions under the test's control: whether the folder takes
// files, and what the rule dialog answers. Everything else runs as in the application.
class TestSave : public CDlgRawDevelopSave {
public:
    BOOL writable = TRUE;
    int ruleRuns = 0;

protected:
    BOOL IsWritableFolder(const CString& folder) override
    {
        // A false flag refuses at once, while a true one still leaves the decision to the real
        // check, so the test can force a refusal but never an acceptance.
        return writable && CDlgRawDevelopSave::IsWritableFolder(folder);
    }
    BOOL RunRuleDialog() override
    {
        ++ruleRuns;
        // Answers as if the user had chosen one number item starting at 3 with two figures, so the
        // first picture's name is "03". Returning TRUE stands for the rule dialog being closed
        // with OK.
        m_rule.m_nKind[0] = m_rule.m_nEffectiveKind[0] = kNameItemNumber;
        m_rule.m_nStartNumber[0] = 3;
        m_rule.m_nFigures[0] = 2;
        return TRUE;
    }
};

// One attempt to press OK and the messages it must bring. The fields are set so that only the
// check under test objects.
struct Refusal {
    const char* name;
    std::string folder;  // "" the empty field; "@" the test's folder
    bool writable;
    int commentLength;
    // Selects rule names without opening the rule dialog, so the rule stays empty and OK has to
    // refuse it.
    bool ruleNames;
    std::vector<std::string> texts;
};

TEST(CDlgRawDevelopSave, OkRefusals)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    corvane_test::TempFolder folder;
    EngineHost host;
    raw_test::RecordingEngine engine;
    engine.modelFlag = -1;
    ASSERT_TRUE(raw_test::WriteTrf(folder.File("a.trf")));
    const Refusal kCases[] = {
        {"empty folder", "", true, 0, false, {"Text 40005"}},
        {"missing folder", folder.File("gone"), true, 0, false, {"Text 40064"}},
        {"folder that takes no files", "@", false, 0, false, {"Text 40034"}},
        {"comment of 118", "@", true, 118, false, {"Text 40029"}},
        {"comment of 117 passes on to the rule check", "@", true, 117, true, {"Text 40068"}},
        {"rule names without a rule", "@", true, 0, true, {"Text 40068"}},
    };
    // Every round gets a fresh dialog, so no text or choice carries over. The pair of 118 and 117
    // characters marks the comment's limit: 117 gets past that check and is stopped by the missing
    // rule, which also shows that the comment is checked before the rule and keeps a run from
    // starting.
    for (const Refusal& c : kCases) {
        SCOPED_TRACE(c.name);
        TestSave save;
        save.writable = c.writable;
        CStringArray files;
        files.Add(folder.File("a.trf").c_str());
        save.SetFileList(files);
        batch_test::MessageBoxAnswerer answerer;
        bool stillOpen = false;
        INT_PTR result = RunDialog(save, [&](HWND h) {
            SetDlgItemTextA(h, IDC_RAWSAVE_ED_FOLDER, c.folder == "@" ? folder.Path().c_str() : c.folder.c_str());
            SetDlgItemTextA(h, IDC_RAWSAVE_ED_COMMENT, std::string(c.commentLength, 'c').c_str());
            if (c.ruleNames) {
                // CheckRadioButton only moves the mark and sends no click, so the click is sent
                // separately to let the dialog react to the new choice.
                CheckRadioButton(h, IDC_RAWSAVE_RD_OWN, IDC_RAWSAVE_RD_RULE, IDC_RAWSAVE_RD_RULE);
                Command(h, IDC_RAWSAVE_RD_RULE, BN_CLICKED);
            }
            Command(h, IDOK, BN_CLICKED);
            stillOpen = IsWindow(h) != FALSE;
            // The cancel is posted, not sent, so it is handled after this callback has returned. A
            // result of IDCANCEL then proves that the refused OK did not end the dialog itself.
            PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(answerer.Texts(), c.texts);
    }
}

TEST(CDlgRawDevelopSave, LongPathsDisableOk)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    corvane_test::TempFolder folder;
    TestSave save;
    CStringArray files;
    // Only the length of the name matters, so the picture is never written to disk.
    files.Add(folder.File("abcdefgh.trf").c_str());
    save.SetFileList(files);
    batch_test::MessageBoxAnswerer answerer;
    // folder + "\" + "abcdefgh" + ".jpg": 13 characters after the folder.
    std::string at254 = "C:\\" + std::string(238, 'x');
    // The drive part has 3 characters and the filling 238, which makes 241; with the 13 that
    // follow, the output path is 254 long. This extra letter makes it 255, the first length that
    // is refused.
    std::string at255 = at254 + "y";
    // Both results start at the opposite of what is expected, so a callback that never ran would
    // fail the test.
    bool okAt254 = false, okAt255 = true;
    RunDialog(save, [&](HWND h) {
        SetDlgItemTextA(h, IDC_RAWSAVE_ED_FOLDER, at254.c_str());
        SendDlgItemMessageA(h, IDC_RAWSAVE_CMB_FORMAT, CB_SETCURSEL, 1, 0);
        // CB_SETCURSEL changes the selection without notifying the parent, so the change is
        // announced by hand. The second announcement repeats the same format just to have the
        // length judged with the longer folder.
        Command(h, IDC_RAWSAVE_CMB_FORMAT, CBN_SELCHANGE);
        okAt254 = IsWindowEnabled(GetDlgItem(h, IDOK)) != FALSE;
        SetDlgItemTextA(h, IDC_RAWSAVE_ED_FOLDER, at255.c_str());
        Command(h, IDC_RAWSAVE_CMB_FORMAT, CBN_SELCHANGE);
        okAt255 = IsWindowEnabled(GetDlgItem(h, IDOK)) != FALSE;
        PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(okAt254);
    EXPECT_FALSE(okAt255);
    EXPECT_EQ(answerer.Texts(), std::vector<std::string>{"Text 40060"});
}

TEST(CDlgRawDevelopSave, SampleFollowsTheFormatAndFolderComesFromTheFirstPicture)
{
    corvane_test::TempFolder folder;
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    ASSERT_NE(app, nullptr);
    // With no remembered folder the dialog falls back to the folder of the first picture, and it
    // also stores that folder in the application. A path left by another test would hide this.
    app->m_strSavePath_RawDevelop.Empty();
    TestSave save;
    CStringArray files;
    files.Add(folder.File("a.trf").c_str());
    save.SetFileList(files);
    std::string shownFolder, jpg, bmp;
    bool ruleEnabledAtStart = true, commentEnabled = true, qualityForTiff = true;
    RunDialog(save, [&](HWND h) {
        shownFolder = Text(h, IDC_RAWSAVE_ED_FOLDER);
        ruleEnabledAtStart = IsWindowEnabled(GetDlgItem(h, IDC_RAWSAVE_BTN_NAME_RULE)) != FALSE;
        CheckRadioButton(h, IDC_RAWSAVE_RD_OWN, IDC_RAWSAVE_RD_RULE, IDC_RAWSAVE_RD_RULE);
        // The rule button is disabled as long as own names are chosen, so the rule choice has to
        // come before it is pressed. The sample then reads "03.jpg" from the rule that TestSave
        // fills in.
        Command(h, IDC_RAWSAVE_RD_RULE, BN_CLICKED);
        Command(h, IDC_RAWSAVE_BTN_NAME_RULE, BN_CLICKED);
        jpg = Text(h, IDC_RAWSAVE_ST_SAMPLE);
        // Entry 5 is BMP. The sample must take the new extension by itself, without the rule
        // dialog being run a second time.
        SendDlgItemMessageA(h, IDC_RAWSAVE_CMB_FORMAT, CB_SETCURSEL, 5, 0);
        Command(h, IDC_RAWSAVE_CMB_FORMAT, CBN_SELCHANGE);
        bmp = Text(h, IDC_RAWSAVE_ST_SAMPLE);
        CheckDlgButton(h, IDC_RAWSAVE_CHK_COMMENT, BST_CHECKED);
        SendDlgItemMessageA(h, IDC_RAWSAVE_CMB_FORMAT, CB_SETCURSEL, 1, 0);
        Command(h, IDC_RAWSAVE_CMB_FORMAT, CBN_SELCHANGE);
        // A format without comments must both disable the box and clear its mark, which is why it
        // was checked just before. Either one left over makes this true and fails the test.
        commentEnabled = IsWindowEnabled(GetDlgItem(h, IDC_RAWSAVE_CHK_COMMENT)) != FALSE ||
                         IsDlgButtonChecked(h, IDC_RAWSAVE_CHK_COMMENT) == BST_CHECKED;
        SendDlgItemMessageA(h, IDC_RAWSAVE_CMB_FORMAT, CB_SETCURSEL, 2, 0);
        Command(h, IDC_RAWSAVE_CMB_FORMAT, CBN_SELCHANGE);
        qualityForTiff = IsWindowEnabled(GetDlgItem(h, IDC_RAWSAVE_CMB_QUALITY)) != FALSE;
        batch_test::Shot(h, "raw_save_dialog");
        PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(shownFolder, folder.Path());
    EXPECT_EQ(std::string(app->m_strSavePath_RawDevelop), folder.Path());
    EXPECT_FALSE(ruleEnabledAtStart);
    EXPECT_EQ(save.ruleRuns, 1);
    EXPECT_EQ(jpg, "03.jpg");
    EXPECT_EQ(bmp, "03.bmp");
    EXPECT_FALSE(commentEnabled);
    EXPECT_FALSE(qualityForTiff);
    app->m_strSavePath_RawDevelop.Empty();
}

TEST(CDlgRawDevelopSave, OkRunsAndCloses)
{
    corvane_test::TempFolder sources, target;
    EngineHost host;
    raw_test::RecordingEngine engine;
    engine.modelFlag = -1;
    ASSERT_TRUE(raw_test::WriteTrf(sources.File("a.trf")));
    batch_test::MessageBoxAnswerer answerer;
    TestSave save;
    CStringArray files;
    files.Add(sources.File("a.trf").c_str());
    save.SetFileList(files);
    // The callback posts no cancel, unlike the refusal tests: the run must close the dialog by
    // itself with IDOK. The typed target differs from the picture's own folder, so finding a.jpg
    // there shows that the field decides where the output goes.
    INT_PTR result = RunDialog(save, [&](HWND h) {
        SetDlgItemTextA(h, IDC_RAWSAVE_ED_FOLDER, target.Path().c_str());
        Command(h, IDOK, BN_CLICKED);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(answerer.Texts().empty());
    EXPECT_TRUE(corvane_test::PathExists(target.File("a.jpg")));
    // The remembered folder belongs to the application and outlives the dialog, so it is cleared
    // before this temporary folder disappears.
    CBCT_ApplicationApp::GetApp()->m_strSavePath_RawDevelop.Empty();
}

}  // namespace cdlg_raw_develop_save_test
}  // namespace

namespace {
namespace cdlg_raw_develop_save_test {

std::string Lower(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, and a
    // plain char above 0x7F may be negative.
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// The folder button opens the application's folder chooser in mode 2 (CD-ROM
// drives refused) on the remembered folder; its answer becomes the
// remembered folder and the field's text, a cancel changes nothing.
TEST(CDlgRawDevelopSave, FolderButtonAsksTheFolderChooser)
{
    corvane_test::TempFolder folder;
    ASSERT_TRUE(CreateDirectoryA(folder.File("out").c_str(), nullptr));
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    ASSERT_NE(app, nullptr);
    for (const int answer : {IDCANCEL, IDOK}) {
        // Set again for each answer, because opening and closing the dialog can change the
        // application's path and both rounds need the same start.
        app->m_strSavePath_RawDevelop = folder.File("out").c_str();
        TestSave save;
        CStringArray files;
        files.Add(folder.File("a.trf").c_str());
        save.SetFileList(files);
        int mode = -1;
        std::string preset, shown;
        RunDialog(save, [&](HWND h) {
            // A text unlike the remembered folder separates the two: the chooser must start at the
            // remembered one, and after a cancel this text must still be in the field.
            SetDlgItemTextA(h, IDC_RAWSAVE_ED_FOLDER, "elsewhere");
            // Has to be in place before the button is pressed, since the chooser is modal and the
            // command returns only after it has closed.
            corvane_test::DialogAnswerer chooser(answer, [&](HWND dialog) {
                // FromHandlePermanent finds only windows that already have a C++ object and makes
                // no temporary one, so the cast gives the real chooser or null. If none is seen,
                // mode stays at -1 and the check below fails.
                auto* seen = dynamic_cast<CDlgAppColSelect*>(CWnd::FromHandlePermanent(dialog));
                if (seen != nullptr) {
                    mode = seen->GetDlgMode();
                    preset = std::string(seen->GetSelectedFolder());
                }
            });
            // The save dialog is open as well and must not be the one that gets the answer.
            chooser.Skip(h);
            Command(h, IDC_RAWSAVE_BTN_FOLDER, BN_CLICKED);
            shown = Text(h, IDC_RAWSAVE_ED_FOLDER);
            PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(mode, 2) << answer;
        EXPECT_EQ(preset, folder.File("out")) << answer;
        // The tree names drives in lower case: paths compare without regard to case.
        EXPECT_EQ(Lower(shown), Lower(answer == IDOK ? folder.File("out") : std::string("elsewhere"))) << answer;
        EXPECT_EQ(Lower(std::string(app->m_strSavePath_RawDevelop)), Lower(folder.File("out"))) << answer;
    }
    app->m_strSavePath_RawDevelop.Empty();
}

}  // namespace cdlg_raw_develop_save_test
}  // namespace
