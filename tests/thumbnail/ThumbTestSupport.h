#ifndef CORVANE_THUMBTESTSUPPORT_H
#define CORVANE_THUMBTESTSUPPORT_H
// The thumbnail-grid tests' application object (folders under a temporary
// root of this program), an image-buffer section with the host's picture
// loader, a fixture that makes a grid window in a parent under the virtual
// display, and the worker's making step over a cache that holds nothing.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "CBCT_ApplicationApp.h"
#include "CBCT_ThumbLoadThread.h"
#include "CBCT_ThumbnailWnd.h"
#include "OvkXTccbFile.h"
#include "OvkXTccbHost.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

class ThumbTestApp : public CBCT_ApplicationApp {
public:
    int GetEditionType() override { return edition; }
    int PreInitInstance() override { return 1; }
    // 0 the viewer, 2 the studio (the grid's menus differ).
    int edition = 2;
    void SetStatusForTest(int status) { m_nBrowseStatus = m_nLastBrowseStatus = status; }
    void SetModeForTest(int which, int mode) { m_nModeStatus[which] = mode; }
    void SetStartUpForTest(const char* folder) { m_strStartUpDir = folder; }
    void SetClassPalletForTest(int on, int filter)
    {
        m_bClassPallet = on;
        m_nClassStatus = filter;
    }
    // The program folder (kind 5) answered with a folder of the test's.
    CString programFolder;
    // The common application-data folder (kind 4), when set.
    CString commonFolder;
    int GetCommonFolderPath(int kind, CString& path) override
    {
        if (kind == 5 && !programFolder.IsEmpty()) {
            path = programFolder;
            return 1;
        }
        if (kind == 4 && !commonFolder.IsEmpty()) {
            path = commonFolder;
            return 1;
        }
        return CBCT_ApplicationApp::GetCommonFolderPath(kind, path);
    }
};

ThumbTestApp& TestApp();

// The image host (started once for the program, with the picture readers)
// gives the grid's buffers their section and reads its bitmaps.
class ThumbSectionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ThumbTestApp& app = TestApp();
        app.SetStatusForTest(0x201);
        app.SetModeForTest(0, 0xFE);
        app.SetModeForTest(1, 0x16);
        app.SetModeForTest(2, 0x12);
        app.SetClassPalletForTest(0, 1);
        app.programFolder.Empty();
        app.SetStartUpForTest("");
    }
    void TearDown() override { TestApp().DeleteClassIcons(); }

    corvane_test::TempFolder folder;
};

namespace thumb_test {

// The framework worker's making step, run on the caller's thread and never
// stopped.
class ProducingWorker : public CBCT_ThumbLoadThread {
public:
    using CBCT_ThumbLoadThread::Job;
    using CBCT_ThumbLoadThread::Result;
    void Make(const Job& job, Result* result) { Produce(job, result, &NoStop, nullptr, false); }
    static bool NoStop(void*) { return false; }
};

// A thumbnail cache that never holds an entry and stores nothing.
class EmptyCache : public OvkNThumbSource {
public:
    int Lookup(bool, std::string*, const char*, int) override { return -1; }
    int Store(bool, const char*, int, OvkZTccb*, void*) override { return 0; }
};

}  // namespace thumb_test

// A top-level parent window of the given client size for grids.
HWND MakeParentWindow(int width, int height);

// A grid of role 0 in a parent of the given client size, holding count
// plain items.
struct GridInWindow {
    HWND parent = nullptr;
    CBCT_ThumbnailWnd grid;
    GridInWindow(int width, int height, int count, int size = 0, int role = 0)
    {
        parent = MakeParentWindow(width, height);
        grid.SetThumbFeather(role);
        EXPECT_TRUE(grid.CreateGrid(CWnd::FromHandle(parent), 4660, FALSE));
        grid.SetBCTThumbSize(size, 0);
        if (role == 0)
            grid.InitBCTThumb();
        else
            grid.InitNormalThumb();
        for (int i = 0; i < count; ++i) {
            CString path;
            path.Format("C:\\none\\p%04d.jpg", i);
            grid.AddFileItem(path, FALSE);
        }
        grid.MoveWindow(0, 0, width, height, TRUE);
        grid.CheckSize();
    }
    ~GridInWindow()
    {
        grid.DestroyWindow();
        DestroyWindow(parent);
    }
};

#endif
