/*
 * Drives an OvkNDropFilename on a real window by calling its drag handlers directly, and checks
 * the effects, file checks, feedback and right-button menu that result. The target's callbacks are
 * free functions, so they share one Scene with the tests through g_scene: a test sets the answers
 * there, runs the handlers and reads back what was recorded. A drag goes from a data source
 * attached to a COleDataObject through OnDragEnter to OnDragLeave or OnDropEx. The last test
 * starts its drag from the source side instead and judges it by a pixel read from the screen.
 */
#include "OvkNDrop.h"

#include "OvkNShellItem.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "WindowTestSupport.h"

namespace {
namespace ovkn_drop_target_test {

// What the callbacks answer and saw.
struct Scene {
    // Copy (1), move (2) and link (4) together with the scroll bit 0x80000000, so by default the
    // point itself rules out none of the three.
    DROPEFFECT pointAllows = 0x80000007;
    std::string targetFolder;
    std::vector<std::string> checked;
    BOOL checkAnswer = TRUE;
    int leaves = 0;
    int enters = 0;
    int drops = 0;
    std::vector<UINT> menuItems;  // commands of the right-button menu shown
};
// Points at the running fixture's m_scene, and is null outside SetUp to TearDown. The callbacks
// use it without a null check, so no handler may run outside that span.
Scene* g_scene = nullptr;

DROPEFFECT DragOverAnswer(void*, int, int)
{
    return g_scene->pointAllows;
}

CString TargetFolder(void* owner, int, int, IShellFolder** parent, LPITEMIDLIST* item)
{
    // The parent folder and item are bound only when both outputs are asked for; a caller that
    // passes null for either gets just the path.
    if (parent != nullptr && item != nullptr)
        OvkNBindToParent(static_cast<CWnd*>(owner)->GetSafeHwnd(), g_scene->targetFolder.c_str(), nullptr, parent,
                         item);
    return CString(g_scene->targetFolder.c_str());
}

BOOL CheckFile(void*, CString path)
{
    // Recorded before answering, so a refused path shows up in the list as well.
    g_scene->checked.push_back(path.GetString());
    return g_scene->checkAnswer;
}

void Leave(void*)
{
    ++g_scene->leaves;
}

void Enter(void*)
{
    ++g_scene->enters;
}

class DropTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drop target registration needs OLE on this thread. TearDown runs even when an assertion
        // here fails.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        OvkNSetShellErrorReporting(FALSE);
        g_scene = &m_scene;
        m_hwnd = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(m_hwnd, nullptr);
        // Never registered with the target; it serves as the window that is not the owner.
        m_other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW, 10, 10, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
        // The callbacks are in place before Register. fileCheckProc and dropProc stay unset here,
        // and the tests that need them fill them in.
        m_target.owner = CWnd::FromHandle(m_hwnd);
        m_target.dragOverProc = DragOverAnswer;
        m_target.targetFolderProc = TargetFolder;
        m_target.leaveProc = Leave;
        m_target.enterProc = Enter;
        ASSERT_TRUE(m_target.Register(CWnd::FromHandle(m_hwnd)));
    }
    void TearDown() override
    {
        // Revoked while the window still exists, because the registration is tied to its handle;
        // OLE is shut down last.
        m_target.Revoke();
        DestroyWindow(m_other);
        DestroyWindow(m_hwnd);
        g_scene = nullptr;
        OleUninitialize();
    }
    CWnd* Owner() { return CWnd::FromHandle(m_hwnd); }

    Scene m_scene;
    HWND m_hwnd = nullptr;
    HWND m_other = nullptr;
    OvkNDropFilename m_target;
};

// The caller owns the source. The tests attach its interface with FALSE, so the COleDataObject
// does not release it, and the source has to be declared first to outlive the data object.
std::unique_ptr<OvkNOleDataSource> FilesSource(const std::vector<const char*>& names)
{
    CStringArray files;
    for (const char* n : names)
        files.Add(n);
    return std::unique_ptr<OvkNOleDataSource>(OvkNDropFilename::CreateFileDropSource(files, FALSE));
}

TEST_F(DropTargetTest, DragOverEffects)
{
    const DWORD none = DROPEFFECT_NONE, copy = DROPEFFECT_COPY, move = DROPEFFECT_MOVE, link = DROPEFFECT_LINK;
    const DWORD ctrl = MK_CONTROL, shift = MK_SHIFT;
    // One drag and the effect it must give. itemEffects and extraEffects count only when
    // hasEffectPair is true; otherwise the source carries no effect data at all.
    struct Case {
        const char* what;
        DWORD keys;
        DWORD pointAllows;
        bool hasEffectPair;
        DWORD itemEffects, extraEffects;
        const char* target;
        const char* file;
        BOOL fromOwner;
        DWORD expected;
    };
    // Neighbouring rows mostly differ in one input, so a failing row points at one rule. Shift
    // moves from C: to D:, but the same drag from the owner itself copies. "c:\other" and "C:\p"
    // are one drive whatever the letter's case, which turns the default copy into a move. Two
    // paths on one network share still copy. Where the point allows only move, the copy wanted
    // between C: and D: gives way to move.
    const Case cases[] = {
        {"ctrl+shift link", ctrl | shift, 0x80000007, true, 7, 0, "D:\\t", "C:\\p\\a.jpg", FALSE, link},
        {"ctrl+shift, items refuse link", ctrl | shift, 0x80000007, false, 0, 0, "D:\\t", "C:\\p\\a.jpg", FALSE, copy},
        {"shift moves", shift, 7, false, 0, 0, "D:\\t", "C:\\p\\a.jpg", FALSE, move},
        {"shift in owner's own drag", shift, 7, false, 0, 0, "D:\\t", "C:\\p\\a.jpg", TRUE, copy},
        {"same drive moves", 0, 7, false, 0, 0, "c:\\other", "C:\\p\\a.jpg", FALSE, move},
        {"same drive with ctrl copies", ctrl, 7, false, 0, 0, "c:\\other", "C:\\p\\a.jpg", FALSE, copy},
        {"other drive copies", 0, 7, false, 0, 0, "D:\\t", "C:\\p\\a.jpg", FALSE, copy},
        {"network copies", 0, 7, false, 0, 0, "\\\\srv\\share\\t", "\\\\srv\\share\\a.jpg", FALSE, copy},
        {"extra effect alone", 0, link, true, copy, link, "D:\\t", "C:\\p\\a.jpg", FALSE, link},
        {"point refuses", 0, 0, false, 0, 0, "D:\\t", "C:\\p\\a.jpg", FALSE, none},
        {"point allows one", 0, move, false, 0, 0, "D:\\t", "C:\\p\\a.jpg", FALSE, move},
        {"item effects replaced by none: copy wanted", 0, 7, true, 0, 0, "D:\\t", "C:\\p\\a.jpg", FALSE, copy},
        {"point allows only what nothing offers", 0, link, true, 0, 0, "D:\\t", "C:\\p\\a.jpg", FALSE, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_scene.pointAllows = c.pointAllows;
        m_scene.targetFolder = c.target;
        // A new source for each row, so the effect data of one row cannot reach the next.
        auto source = FilesSource({c.file});
        if (c.hasEffectPair)
            OvkNDropFilename::AddDropEffectData(c.itemEffects, c.extraEffects, source.get());
        COleDataObject data;
        data.Attach(source->GetInterface(), FALSE);
        // Set before OnDragEnter because the effect depends on it, and cleared after the leave so
        // that the next row starts as a drag from elsewhere.
        m_target.dragFromOwner = c.fromOwner;
        EXPECT_EQ(m_target.OnDragEnter(Owner(), &data, c.keys, CPoint(5, 5)), c.expected);
        // Another point with the same keys must give the same answer as the enter did.
        EXPECT_EQ(m_target.OnDragOver(Owner(), &data, c.keys, CPoint(6, 6)), c.expected);
        m_target.OnDragLeave(Owner());
        m_target.dragFromOwner = FALSE;
    }
    // One enter call for each of the 13 rows, refused ones included. OnDragOver ran as often, so a
    // call from there would double the count.
    EXPECT_EQ(m_scene.enters, int(sizeof(cases) / sizeof(cases[0])));
    EXPECT_EQ(m_scene.leaves, m_scene.enters);
}

TEST_F(DropTargetTest, OtherWindowRefusedAndDropAnswersZero)
{
    auto source = FilesSource({"C:\\p\\a.jpg"});
    COleDataObject data;
    data.Attach(source->GetInterface(), FALSE);
    CWnd* other = CWnd::FromHandle(m_other);
    // The data and the allowed effects are good here; the window alone is the reason for the
    // refusal.
    EXPECT_EQ(m_target.OnDragEnter(other, &data, 0, CPoint(1, 1)), DWORD(DROPEFFECT_NONE));
    EXPECT_FALSE(m_target.accept);
    EXPECT_EQ(m_target.OnDragOver(other, &data, 0, CPoint(2, 2)), DWORD(DROPEFFECT_NONE));
    // Set by hand so that the drop can be seen to clear it, even though the drop itself is
    // refused.
    m_target.dragFromOwner = TRUE;
    EXPECT_EQ(m_target.OnDropEx(other, &data, DROPEFFECT_COPY, DROPEFFECT_COPY, CPoint(2, 2)), DWORD(DROPEFFECT_NONE));
    EXPECT_FALSE(m_target.dragFromOwner);
    // OnDragLeave is not called in this test, so the one leave call comes out of the other
    // handlers.
    EXPECT_EQ(m_scene.leaves, 1);
}

// Answers the default effect only for an empty file list. A copy coming back from OnDropEx
// therefore also proves that no file name was handed over.
DROPEFFECT DropRecorder(void*, DROPEFFECT dropDefault, DROPEFFECT, int, int, CStringArray* files, COleDataObject*,
                        DWORD)
{
    ++g_scene->drops;
    return files->GetSize() == 0 ? dropDefault : DROPEFFECT_NONE;
}

TEST_F(DropTargetTest, UserBlockAloneIsAcceptedWithOneEmptyCheck)
{
    m_target.fileCheckProc = CheckFile;
    m_target.dropProc = DropRecorder;
    const char bytes[] = {1, 2, 3};
    std::unique_ptr<OvkNOleDataSource> source(OvkNDropFilename::AddUserDefinedData("album", bytes, 3, nullptr));
    OvkNDropFilename::AddDropEffectData(DROPEFFECT_COPY, DROPEFFECT_COPY, source.get());
    COleDataObject data;
    data.Attach(source->GetInterface(), FALSE);
    EXPECT_EQ(m_target.OnDragEnter(Owner(), &data, 0, CPoint(3, 3)), DWORD(DROPEFFECT_COPY));
    EXPECT_TRUE(m_target.accept);
    // The data holds no file, yet the check runs once with an empty path. A check callback has to
    // expect "" and can refuse such a drag with it.
    ASSERT_EQ(m_scene.checked.size(), 1u);
    EXPECT_EQ(m_scene.checked[0], "");
    EXPECT_STREQ(m_target.userDataName, "album");
    // Fatal on a mismatch, because the next check reads index 2, the last of the three bytes.
    ASSERT_EQ(m_target.userDataLength, 3);
    EXPECT_EQ(m_target.userData[2], 3);
    EXPECT_EQ(m_target.OnDropEx(Owner(), &data, DROPEFFECT_COPY, DROPEFFECT_COPY, CPoint(3, 3)),
              DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(m_scene.drops, 1);

    // A refused file refuses the drag.
    m_scene.checkAnswer = FALSE;
    // The drop ended the first drag, so this one enters without a leave in between.
    auto files = FilesSource({"C:\\p\\a.jpg"});
    COleDataObject fileData;
    fileData.Attach(files->GetInterface(), FALSE);
    EXPECT_EQ(m_target.OnDragEnter(Owner(), &fileData, 0, CPoint(3, 3)), DWORD(DROPEFFECT_NONE));
    m_target.OnDragLeave(Owner());
}

TEST_F(DropTargetTest, RectangleFeedbackDrawsAndErases)
{
    auto source = FilesSource({"C:\\p\\a.jpg"});
    // The bounds span both rectangles: left is the smaller of -5 and 10, right the larger of 20
    // and 40.
    const RECT rects[] = {{-5, -5, 20, 20}, {10, 10, 40, 30}};
    OvkNDropFilename::AddRectArrayData(rects, 2, source.get());
    COleDataObject data;
    data.Attach(source->GetInterface(), FALSE);
    m_target.OnDragEnter(Owner(), &data, 0, CPoint(50, 50));
    EXPECT_EQ(m_target.rectCount, 2);
    EXPECT_EQ(m_target.bounds.left, -5);
    EXPECT_EQ(m_target.bounds.right, 40);
    EXPECT_TRUE(m_target.feedbackShown);
    // ShowDragFeedback answers whether it changed anything: showing what is shown gives FALSE,
    // hiding it gives TRUE.
    EXPECT_FALSE(m_target.ShowDragFeedback(TRUE, Owner()));  // already shown
    EXPECT_TRUE(m_target.ShowDragFeedback(FALSE, Owner()));
    // The feedback is already hidden by now; the leave must still drop the rectangles and the last
    // point.
    m_target.OnDragLeave(Owner());
    EXPECT_EQ(m_target.rectCount, 0);
    EXPECT_EQ(m_target.lastPoint, nullptr);
    EXPECT_FALSE(m_target.inDrag);
}

TEST_F(DropTargetTest, DragImageTakesPrecedenceOverRectangles)
{
    auto source = FilesSource({"C:\\p\\a.jpg"});
    const RECT rects[] = {{-5, -5, 20, 20}};
    // The source carries both kinds of feedback data, so the target has to choose.
    OvkNDropFilename::AddRectArrayData(rects, 1, source.get());
    CImageList image;
    ASSERT_TRUE(image.Create(24, 16, ILC_COLOR32 | ILC_MASK, 1, 1));
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
    ASSERT_EQ(image.Add(icon), 0);
    ASSERT_NE(OvkNDropFilename::AddDragImageData(&image, 4, 6, source.get()), nullptr);
    COleDataObject data;
    data.Attach(source->GetInterface(), FALSE);
    m_target.OnDragEnter(Owner(), &data, 0, CPoint(50, 50));
    ASSERT_NE(m_target.dragImage, nullptr);
    EXPECT_EQ(m_target.rectCount, 0);
    // The bounds are the 24 by 16 image moved by its hot spot (4, 6): left 0 - 4 = -4, top 0 - 6 =
    // -6, right 24 - 4 = 20, bottom 16 - 6 = 10.
    EXPECT_EQ(m_target.bounds.left, -4);
    EXPECT_EQ(m_target.bounds.top, -6);
    EXPECT_EQ(m_target.bounds.right, 20);
    EXPECT_EQ(m_target.bounds.bottom, 10);
    POINT hot = {};
    // The image list library answers a handle only while a drag image is active, which shows that
    // the target really began one and, after the leave, ended it.
    EXPECT_EQ(ImageList_GetDragImage(nullptr, &hot) != nullptr, TRUE);
    m_target.OnDragLeave(Owner());
    EXPECT_EQ(m_target.dragImage, nullptr);
    EXPECT_EQ(ImageList_GetDragImage(nullptr, &hot), nullptr);
}

// Reads the open popup menu's commands and closes it.
void CALLBACK ReadMenuAndClose(HWND, UINT, UINT_PTR id, DWORD)
{
    // "#32768" is the window class of popup menus. Until one is open the timer is left running, so
    // the next tick tries again.
    HWND menuWindow = FindWindowA("#32768", nullptr);
    if (menuWindow == nullptr)
        return;
    // Stopped before the reading, so that a later tick cannot add the commands a second time.
    KillTimer(nullptr, id);
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
    for (int i = 0; menu != nullptr && i < GetMenuItemCount(menu); ++i)
        g_scene->menuItems.push_back(GetMenuItemID(menu, i));
    // Closes the menu with nothing chosen, which the drop has to treat like Cancel.
    EndMenu();
}

TEST_F(DropTargetTest, RightButtonMenuLeavesOutMoveIntoOwnFolderAndCancelDropsNothing)
{
    corvane_test::TempFolder folder;
    const std::string file = folder.File("a.jpg");
    ASSERT_TRUE(corvane_test::WriteWholeFile(file, std::vector<uint8_t>{1, 2, 3}));
    // The target is the folder the file already lies in, where a move would change nothing; that
    // is why the menu must not offer it.
    m_scene.targetFolder = folder.Path();
    auto source = FilesSource({file.c_str()});
    COleDataObject data;
    data.Attach(source->GetInterface(), FALSE);
    // OnDropEx is given no key state, so the right button has to be noted from this call.
    m_target.OnDragEnter(Owner(), &data, MK_RBUTTON, CPoint(5, 5));
    // Started before the drop, because OnDropEx does not return while the menu is open; the menu's
    // own message loop runs the timer.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, ReadMenuAndClose);
    const DROPEFFECT done = m_target.OnDropEx(Owner(), &data, DROPEFFECT_MOVE,
                                              DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, CPoint(5, 5));
    // Still needed when no menu came up, since the callback then never stopped the timer.
    KillTimer(nullptr, timer);
    EXPECT_EQ(done, DWORD(DROPEFFECT_NONE));
    // Copy, then (with the items' effects) no link, a separator, Cancel.
    EXPECT_EQ(m_scene.menuItems, (std::vector<UINT>{DROPEFFECT_COPY, 0, 0}));
    EXPECT_TRUE(corvane_test::PathExists(file));
}

}  // namespace ovkn_drop_target_test
using ovkn_drop_target_test::DropTargetTest;
}  // namespace

// A drag of this process that ends where no drop target took its image over
// (here at once, over no window that takes drops) takes the image it showed
// at the start off the screen again.
TEST_F(DropTargetTest, DragImageShownAtTheStartLeavesTheScreenWithTheDrag)
{
    CORVANE_REQUIRE_DISPLAY();
    if (!corvane_test::HostToolAvailable("import"))
        GTEST_SKIP() << "ImageMagick is missing: the screen cannot be read";
    // A white window the image is shown over, and the cursor away from it.
    HWND white = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE | SS_WHITERECT, 100, 100, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(white, nullptr);
    UpdateWindow(white);
    // The condition never holds, so this just gives the window 200 ms to reach the screen.
    corvane_test::PumpUntil([] { return false; }, 200);
    RECT work = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    SetCursorPos(work.right - 2, work.bottom - 2);
    // The pixel as the display shows it (ImageMagick reads the screen: a
    // drag image is drawn on it, not into any window).
    const POINT at = {110, 110};
    // Answers the colour as 0xRRGGBB, or ~0u when the command fails or its output cannot be read.
    // No 24-bit colour equals ~0u, so a failed reading cannot pass for white.
    auto onScreen = [&]() {
        std::string out;
        const std::string geometry = "1x1+" + std::to_string(at.x) + "+" + std::to_string(at.y);
        if (corvane_test::RunHostCommand("import -window root -crop " + geometry + " -depth 8 txt:-", &out) != 0)
            return ~0u;
        // The line after the enumeration's header: "0,0: (r,g,b)  #RRGGBB  name".
        const size_t line = out.find('\n');
        // The search starts after the first line because the header itself begins with '#'.
        const size_t hash = line == std::string::npos ? std::string::npos : out.find('#', line);
        if (hash == std::string::npos || hash + 7 > out.size())
            return ~0u;
        return static_cast<unsigned>(strtoul(out.substr(hash + 1, 6).c_str(), nullptr, 16));
    };
    // Checked before the drag: without a white pixel to begin with, the last check would say
    // nothing about the image.
    ASSERT_EQ(onScreen(), 0xFFFFFFu) << "the white window shows";
    CImageList image;
    // At 40 by 30 the image reaches past the pixel read, which lies 10 right of and 10 below the
    // window's corner.
    ASSERT_TRUE(image.Create(40, 30, ILC_COLOR24 | ILC_MASK, 1, 1));
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
    ASSERT_EQ(image.Add(icon), 0);
    auto source = ovkn_drop_target_test::FilesSource({"C:\\p\\a.jpg"});
    // The image's place: the window's top left (the drag's position 0, 0
    // and hot spot 0, 0), so that it covers the pixel read.
    ASSERT_TRUE(ImageList_BeginDrag(image.GetSafeHandle(), 0, 0, 0));
    const RECT none = {0, 0, 0, 0};
    (void)source->DoDragDropEx(CWnd::FromHandle(white), DROPEFFECT_COPY, &none, nullptr);
    // Read before ImageList_EndDrag, which would take the image away itself and hide a drag that
    // left it behind. The result is compared only after the clean-up.
    const unsigned after = onScreen();
    ImageList_EndDrag();
    DestroyWindow(white);
    EXPECT_EQ(after, 0xFFFFFFu) << "the drag image stays drawn on the screen";
}
