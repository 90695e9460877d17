// Options > OK over the real browse window, pressed while the thumbnails
// are still being made and again once they are: the OK saves the page,
// and every thumbnail has its shooting date after the refresh it brings
// (none is left without, nor with "---").
#include "../base/EngineHost.h"
#include "AppTestApp.h"
#include "BrowseTestWindow.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbnailWnd.h"
#include "CBrowseFrame.h"
#include "CDlgAppOption.h"
#include "DialogsRes.h"
#include "OvkNFileData.h"
#include "ProgramInput.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace cbct_app_options_ok_test {

// The shooting-date texts of the grid's files (empty for a file whose
// values are not read yet) and whether every thumbnail is made.
struct GridState {
    std::vector<std::string> dates;
    bool made = true;
};

GridState StateOf(CBCT_ThumbnailWnd* grid)
{
    GridState s;
    grid->LockList();
    for (int i = 0; i < grid->GetFileCount(); ++i) {
        const OvkNFileData* record = grid->GetFileData(i);
        const CBCT_FileData* data = grid->GetBCTFileDataLocked(i);
        s.dates.push_back(data != nullptr ? std::string(data->m_strShootDate) : std::string());
        s.made = s.made && record->m_pThumbnail != nullptr;
    }
    grid->UnlockList();
    return s;
}

}  // namespace cbct_app_options_ok_test
}  // namespace

TEST(OptionsOk, ThumbnailsKeepTheirDatesThroughTheRefresh)
{
    using namespace cbct_app_options_ok_test;
    CORVANE_REQUIRE_DISPLAY();
    EngineHost host;
    ASSERT_TRUE(host.Ready());
    AppTestApp& app = TestApp();
    app.ResetSettingsForTest();
    corvane_test::TempFolder root;
    const std::string folder = root.Path();
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i)
        files.push_back(root.File("IMG_" + std::to_string(1000 + i) + ".JPG"));
    std::string command =
        "cd '" + corvane_test::UnixPath(folder) +
        "' && for i in $(seq 1000 1005); do convert -size 1200x900 plasma:fractal -quality 80 IMG_$i.JPG; done && "
        "exiftool -q -overwrite_original -DateTimeOriginal='2023:05:01 10:00:00' *.JPG";
    ASSERT_EQ(corvane_test::RunHostCommand(command), 0);
    CString lastDir;
    app_test::BrowseWindow window;
    ASSERT_NO_FATAL_FAILURE(app_test::OpenBrowseWindow(app, folder, files[0], files[5], &lastDir, &window));
    CBrowseFrame* frame = window.frame;
    CBCT_ThumbnailWnd* grid = window.grid;
    auto settled = [&]() {
        const GridState s = StateOf(grid);
        if (!s.made || s.dates.size() != files.size())
            return false;
        for (const std::string& d : s.dates)
            if (d.empty() || d == "---")
                return false;
        return true;
    };
    // The date as the file's own record reads it.
    CBCT_FileData read;
    read.SetPath(files[0].c_str());
    (void)read.ReadExifData(0);
    const std::string date = std::string(read.m_strShootDate);
    ASSERT_NE(date, "---");
    const int keptDirection = app.GetOptionData().m_nRotateDirection;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // OK after a change on the browse page (the other turn direction),
        // from inside the dialog.
        const int direction = app.GetOptionData().m_nRotateDirection;
        const int id = direction == 1 ? IDC_RD_DIRECTION_RIGHT : IDC_RD_DIRECTION_LEFT;
        corvane_test::RunLater(round == 0 ? 10 : 300, [&]() {
            HWND dialog = ::GetActiveWindow();
            CDlgAppOptionSetting* options = dynamic_cast<CDlgAppOptionSetting*>(CWnd::FromHandlePermanent(dialog));
            if (options == nullptr)
                return;
            options->SelectTab(1);
            const HWND page = options->m_pageBrowse.GetSafeHwnd();
            CheckRadioButton(page, IDC_RD_DIRECTION_LEFT, IDC_RD_DIRECTION_RIGHT, id);
            SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        frame->OpenOptions();
        app_test::Settle(50);
        EXPECT_NE(app.GetOptionData().m_nRotateDirection, direction) << "the OK saved the page";
        EXPECT_TRUE(app_test::PumpAsProgram(settled, 30000));
        const GridState s = StateOf(grid);
        for (size_t i = 0; i < s.dates.size(); ++i)
            EXPECT_EQ(s.dates[i], date) << i;
    }
    app.GetOptionData().m_nRotateDirection = keptDirection;
    app.GetBrowseWnd()->SendMessage(WM_CLOSE);
    app_test::Settle();
    app.ResetSettingsForTest();
    app.m_strLastDir = lastDir;
}
