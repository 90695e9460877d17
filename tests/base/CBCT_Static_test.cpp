/*
 * Checks that files dropped on a static control reach the collection that belongs to its type, 0
 * or 1, and that type -1 takes no drops. MakeDrop builds the handle that WM_DROPFILES carries. The
 * recording dialogs stand in panes of a browse frame, which is registered with the application for
 * the length of the test. They count their calls and pass the paths on to their base classes, and
 * the collections are then read from the application.
 */
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "BaseTestApp.h"
#include "CBCT_SmallCtrls.h"
#include "CBrowseFrame.h"
#include "CDlgAppCol.h"
#include "WindowTestSupport.h"

namespace {
namespace cbct_static_test {

// A drop handle as the shell makes it: DROPFILES, then the narrow names,
// each ended by a zero, and a final zero.
HDROP MakeDrop(const std::vector<std::string>& names)
{
    // The 1 is for the final zero. "C:\two.tif" has 10 characters, so 12 bytes follow the header.
    size_t size = sizeof(DROPFILES) + 1;
    for (const std::string& n : names)
        size += n.size() + 1;
    // Zeroed memory supplies the final zero and leaves fWide at 0, which marks the names as
    // narrow.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    char* p = reinterpret_cast<char*>(drop) + sizeof(DROPFILES);
    for (const std::string& n : names) {
        memcpy(p, n.c_str(), n.size() + 1);
        p += n.size() + 1;
    }
    ::GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

// A collection dialog standing in a pane: it records what it is given.
class RecordingColA : public CDlgAppColA {
public:
    // Counts the call and still runs the base class.
    void AddThumbnails(CStringArray* paths) override
    {
        ++calls;
        CDlgAppColA::AddThumbnails(paths);
    }
    int calls = 0;
};
class RecordingColB : public CDlgAppColB {
public:
    void AddThumbnails(CStringArray* paths) override
    {
        ++calls;
        CDlgAppColB::AddThumbnails(paths);
    }
    int calls = 0;
};

}  // namespace cbct_static_test
}  // namespace

TEST(CBCT_Static, DroppedFilesGoToTheCollectionOfItsType)
{
    using namespace cbct_static_test;
    CORVANE_REQUIRE_DISPLAY();
    BaseTestApp& app = TestApp();
    CBrowseFrame* frame = new CBrowseFrame;  // deletes itself with its window
    ASSERT_TRUE(frame->CreateEx(0, nullptr, "browse", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr));
    CWnd paneA;
    CWnd paneB;
    paneA.CreateEx(0, nullptr, "A", WS_CHILD, CRect(0, 0, 10, 10), frame, 1);
    paneB.CreateEx(0, nullptr, "B", WS_CHILD, CRect(0, 0, 10, 10), frame, 2);
    RecordingColA dialogA;
    RecordingColB dialogB;
    dialogA.CreateEx(0, nullptr, "colA", WS_CHILD, CRect(0, 0, 5, 5), &paneA, 3);
    dialogB.CreateEx(0, nullptr, "colB", WS_CHILD, CRect(0, 0, 5, 5), &paneB, 4);
    // The frame holds the panes, not the dialogs. Each dialog is a child of its pane.
    frame->m_pColAView = &paneA;
    frame->m_pColBView = &paneB;
    // The application object is shared with other tests, so its browse window is remembered here
    // and put back at the end, and both collections are emptied before and after.
    CWnd* oldFrame = app.GetBrowseWnd();
    app.GetCollection(0).RemoveAll();
    app.GetCollection(1).RemoveAll();
    app.SetBrowseWnd(frame, 0);

    CWnd parent;
    parent.CreateEx(0, nullptr, "host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 100, nullptr, nullptr);
    CBCT_Static none, a, b;
    none.CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 20), &parent, 11);
    a.CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, CRect(0, 20, 50, 40), &parent, 12);
    b.CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, CRect(0, 40, 50, 60), &parent, 13);
    // The type is set once the window exists, because it decides whether the window style for
    // accepting files is present.
    none.SetStaticType(-1);
    a.SetStaticType(0);
    b.SetStaticType(1);
    EXPECT_EQ(none.GetExStyle() & WS_EX_ACCEPTFILES, 0u);
    EXPECT_NE(a.GetExStyle() & WS_EX_ACCEPTFILES, 0u);
    EXPECT_NE(b.GetExStyle() & WS_EX_ACCEPTFILES, 0u);

    // A name longer than MAX_PATH arrives whole.
    std::string longName = "C:\\" + std::string(300, 'n') + ".jpg";
    // Any value other than -1 will do here, so that the reset to -1 by the drop can be seen.
    app.m_nDragSource = 8;
    a.SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({"C:\\one.jpg", longName, "C:\\ONE.jpg"})));
    ASSERT_EQ(dialogA.calls, 1);
    // Three names were dropped, but "C:\ONE.jpg" differs from the first only in case and counts as
    // the same file.
    ASSERT_EQ(app.GetCollection(0).GetSize(), 2);  // no duplicates
    EXPECT_STREQ(app.GetCollection(0)[0], "C:\\one.jpg");
    EXPECT_EQ(std::string(app.GetCollection(0)[1]), longName);
    EXPECT_EQ(dialogB.calls, 0);
    EXPECT_EQ(app.m_nDragSource, -1);

    b.SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({"C:\\two.tif"})));
    EXPECT_EQ(dialogB.calls, 1);
    ASSERT_EQ(app.GetCollection(1).GetSize(), 1);
    EXPECT_STREQ(app.GetCollection(1)[0], "C:\\two.tif");
    // The second drop went to the other collection only, so the first dialog's count has not
    // moved.
    EXPECT_EQ(dialogA.calls, 1);

    app.SetBrowseWnd(oldFrame, 0);
    app.GetCollection(0).RemoveAll();
    app.GetCollection(1).RemoveAll();
    parent.DestroyWindow();
    frame->DestroyWindow();
}
