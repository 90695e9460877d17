// Every dialog of framework/batch opened as the program opens it: each label
// that belongs has words from the text library (no placeholder "Text
// <number>") and each text fits its control at the dialog's font. A picture
// of each goes to shots/texts_<name>.png.
#include "BatchDialogSupport.h"
#include "BatchRes.h"
#include "BatchTestApp.h"
#include "CDlgAppNameRule.h"
#include "CDlgEditBat.h"
#include "CDlgEditCustomFile.h"
#include "CDlgEditNameConvertion.h"
#include "CDlgRawDevelop.h"
#include "CDlgRawDevelopSave.h"
#include "RawRes.h"
#include "WindowTextCheck.h"

#include "../base/EngineHost.h"

#include <gtest/gtest.h>

namespace {
namespace batch_texts_test {

void LookModal(CDialog& dialog, int templateId, const std::string& name)
{
    batch_test::RunDialog(dialog, [&](HWND h) {
        corvane_test::TextWalk::Look(h, templateId, name);
        PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
    });
}

}  // namespace batch_texts_test
}  // namespace

TEST(BatchTexts, NameRulesAndRename)
{
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TempFolder pictures;
    CStringArray sources;
    std::vector<CBCT_NameSource> records;
    for (const char* name : {"DSC_0001.JPG", "DSC_0002.JPG"}) {
        const std::string path = pictures.File(name);
        ASSERT_TRUE(corvane_test::WriteWholeFile(path, "x", 1));
        sources.Add(path.c_str());
        records.emplace_back();
    }
    CDlgAppNameRule rename;
    rename.m_pSourcePaths = &sources;
    rename.m_pFileRecords = &records;
    // Opened with no rule, every new name is the extension alone: OK refuses
    // it with text 40012 and the dialog stays open.
    std::vector<std::string> refusals;
    bool stayed = false;
    batch_test::RunDialog(rename, [&](HWND h) {
        corvane_test::TextWalk::Look(h, IDD_APP_NAME_RULE, "rename_by_rule");
        {
            batch_test::MessageBoxAnswerer answer;
            batch_test::Command(h, IDOK, BN_CLICKED);
            refusals = answer.Texts();
        }
        stayed = IsWindow(h) != 0;
        PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
    });
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0], std::string(CBCT_ApplicationApp::LoadStringData(40012)));
    EXPECT_TRUE(stayed);
    corvane_test::TempFolder settings;
    TestApp().settingsFolder = settings.Path().c_str();
    NameConvertionRule rule;
    CDlgEditNameConvertion convertion;
    convertion.SetRule(&rule);
    batch_texts_test::LookModal(convertion, IDD_NAME_CONVERTION, "file_name_rule");
    TestApp().settingsFolder.Empty();
}

TEST(BatchTexts, BatchProcessingAndItsFileDialog)
{
    CORVANE_REQUIRE_DISPLAY();
    CWnd owner;
    owner.CreateEx(0, "Static", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
    auto* batch = new CDlgEditBat;  // modeless: deletes itself
    batch->SetParentWnd(&owner);
    ASSERT_TRUE(batch->Create());
    corvane_test::TextWalk::Look(batch->GetSafeHwnd(), IDD_EDIT_BAT, "batch_processing");
    batch->DestroyWindow();
    owner.DestroyWindow();

    const std::string filter = std::string(CBCT_ApplicationApp::LoadStringData(15000)) + "|*.jpg|" +
                               static_cast<const char*>(CBCT_ApplicationApp::LoadStringData(15001)) + "|*.tif||";
    CDlgEditCustomFile files(FALSE, "jpg", "photo.jpg", OFN_HIDEREADONLY, filter.c_str(), nullptr, 0);
    corvane_test::RunLater(400, [&] {
        HWND fileDialog = GetParent(files.GetSafeHwnd());
        // The part of its own is the child dialog; the rest is the system's.
        corvane_test::TextWalk::Look(files.GetSafeHwnd(), IDD_CUSTOM_FILE, "custom_file_part");
        if (IsWindow(fileDialog))
            PostMessageA(fileDialog, WM_COMMAND, IDCANCEL, 0);
    });
    files.DoModal();
}

TEST(BatchTexts, RawDevelopmentAndSave)
{
    CORVANE_REQUIRE_DISPLAY();
    EngineHost host;
    // The viewer hides the choice of development engine.
    for (int edition : {2, 0}) {
        const int before = TestApp().edition;
        TestApp().edition = edition;
        CDlgRawDevelop develop;
        ASSERT_TRUE(develop.Create(CDlgRawDevelop::IDD, nullptr));
        corvane_test::TextWalk::Look(develop.GetSafeHwnd(), IDD_RAW_DEVELOP,
                                     edition == 0 ? "raw_development_viewer" : "raw_development");
        develop.DestroyWindow();
        TestApp().edition = before;
    }
    corvane_test::TempFolder folder;
    CDlgRawDevelopSave save;
    CStringArray files;
    files.Add(folder.File("a.trf").c_str());
    save.SetFileList(files);
    batch_texts_test::LookModal(save, IDD_RAW_DEVELOP_SAVE, "raw_save");
}

TEST(BatchTexts, ZEveryTemplateOfThisProgramWasOpened)
{
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextWalk::ExpectEveryTemplateOf("batch");
}
