/*
 * Checks the browse status word, the current pane that follows from it, and the mode words kept
 * per state. The low bits of the status name a state such as 1, 2 or 4, and higher bits refine it.
 * Tests first force a known status with SetStatusForTest, then call SetBrowseStatus and read the
 * result. All of it lives in the shared application object, so several tests end by restoring
 * common values.
 */
#include <gtest/gtest.h>

#include "AppTestApp.h"

TEST(AppStatus, BrowseStatusRemembersSubBitsPerState)
{
    AppTestApp& app = TestApp();
    app.SetStatusForTest(0x201, 0x201);
    app.SetBrowseStatus(1);
    EXPECT_EQ(app.GetBrowseStatus(0), 0x201) << "1 with the remembered 0x200 is the word already";
    // Sub-bits given along with a state replace the remembered ones: 0x100 takes over from 0x200,
    // so the bare 1 further down gives 0x101.
    app.SetBrowseStatus(0x101);
    EXPECT_EQ(app.GetBrowseStatus(0), 0x101);
    EXPECT_EQ(app.GetLastBrowseStatus(), 0x101);
    app.SetBrowseStatus(2);
    EXPECT_EQ(app.GetBrowseStatus(0), 2);
    app.SetBrowseStatus(1);
    EXPECT_EQ(app.GetBrowseStatus(0), 0x101) << "state 1 comes back with its sub-bits";

    // Light box: a bare 4 takes its remembered sub-bits (0x200 at first).
    app.SetBrowseStatus(4);
    EXPECT_EQ(app.GetBrowseStatus(0), 0x204);
    app.SetBrowseStatus(0x404);
    app.SetBrowseStatus(1);
    app.SetBrowseStatus(4);
    EXPECT_EQ(app.GetBrowseStatus(0), 0x404);
}

TEST(AppStatus, ShortcutBitTogglesWithoutRecordingTheLastStatus)
{
    AppTestApp& app = TestApp();
    app.SetStatusForTest(0x201, 0x201);
    // Without a state bit, 0x400 flips within the current word: 0x201 becomes 0x601 and then 0x201
    // again. Together with state 4, as in 0x404, the same bit is stored as a sub-bit.
    app.SetBrowseStatus(0x400);
    EXPECT_EQ(app.GetBrowseStatus(0), 0x601);
    EXPECT_EQ(app.GetLastBrowseStatus(), 0x201);
    app.SetBrowseStatus(0x400);
    EXPECT_EQ(app.GetBrowseStatus(0), 0x201);
    EXPECT_EQ(app.GetLastBrowseStatus(), 0x201);
}

TEST(AppStatus, CurrentPaneFollowsTheNewStatus)
{
    AppTestApp& app = TestApp();
    struct Case {
        int pane, from, to, modeWord1, expected;
    };
    // Mode word 1 (state 1) decides whether the property pane stays.
    const Case cases[] = {
        {0, 0x201, 0x2, 0xFE, 7},   {1, 0x201, 0x204, 0xFE, 5}, {1, 0x2, 0x201, 0xFE, 1},   {2, 0x2, 0x201, 0xFE, 0},
        {2, 0x2, 0x101, 0xFE, 2},   {3, 0x201, 0x2, 0xFE, 7},   {3, 0x201, 0x204, 0xFE, 3}, {4, 0x2, 0x101, 0xFF, 4},
        {4, 0x2, 0x101, 0xFE, 0},   {4, 0x201, 0x2, 0xFE, 7},   {4, 0x201, 0x204, 0xFE, 5}, {5, 0x2, 0x201, 0xFE, 0},
        {5, 0x201, 0x204, 0xFE, 5}, {6, 0x204, 0x201, 0xFE, 0}, {6, 0x204, 0x2, 0xFE, 5},   {6, 0x204, 0x10, 0xFE, 6},
        {7, 0x2, 0x201, 0xFE, 0},   {7, 0x2, 0x204, 0xFE, 5},   {7, 0x2, 0x8, 0xFE, 7},     {9, 0x2, 0x201, 0xFE, 9},
    };
    for (const Case& c : cases) {
        // The old status, the mode word and the pane must all be in place before SetBrowseStatus,
        // which picks the new pane from them. Pane 4 going from 0x2 to 0x101 stays with 0xFF but
        // falls to 0 with 0xFE.
        app.SetStatusForTest(c.from, c.from);
        app.SetModeStatus(1, c.modeWord1, 0, 1, 0);
        app.SetCurrentViewForTest(c.pane);
        app.SetBrowseStatus(c.to);
        EXPECT_EQ(app.GetBCTCurrentView(), c.expected)
            << "pane " << c.pane << " from " << std::hex << c.from << " to " << c.to;
    }
    // MissingKeysTakeTheTablesDefaults expects this 0xFE to be in memory.
    app.SetModeStatus(1, 0xFE, 0, 1, 0);
    app.SetStatusForTest(0x201, 0x201);
    app.SetCurrentViewForTest(0);
}

TEST(AppStatus, ModeWordsAddRemoveAndReplaceBits)
{
    AppTestApp& app = TestApp();
    app.SetModeStatus(2, 0x2, 0, 1, 0);
    // The third argument adds bits, the fourth replaces the word, and with both 0 the bits are
    // removed. Flipping instead of removing would leave 0x4 here.
    app.SetModeStatus(2, 0x6, 0, 0, 0);
    EXPECT_EQ(app.GetModeStatus(2), 0) << "removing 0x6 from 0x2 leaves neither bit";
    app.SetModeStatus(2, 0x40, 1, 0, 0);
    EXPECT_EQ(app.GetModeStatus(2), 0x40);
    app.SetModeStatus(2, 0x16, 0, 1, 0);
    EXPECT_EQ(app.GetModeStatus(2), 0x16);
    // The selector takes the first state bit it has.
    EXPECT_EQ(app.GetModeStatus(0x3), app.GetModeStatus(1));
    // 0x6 holds the bits of states 2 and 4; the lower one wins and gives the word of state 2. A
    // selector with none of the state bits, such as 0x8, gives 0.
    EXPECT_EQ(app.GetModeStatus(0x6), 0x16);
    EXPECT_EQ(app.GetModeStatus(0x8), 0);
    app.SetClassStatusNoUpdate(0x8A);
    EXPECT_EQ(app.GetClassStatus(0), 0x8A);
    EXPECT_EQ(app.GetClassStatus(12345), 0x8A);
    app.SetClassStatusNoUpdate(1);
}

TEST(AppStatus, PaneGettersAnswerNullWithoutABrowseFrame)
{
    AppTestApp& app = TestApp();
    EXPECT_EQ(app.GetAppView(), nullptr);
    EXPECT_EQ(app.GetDisplay1View(), nullptr);
    EXPECT_EQ(app.GetPropertyView(), nullptr);
    EXPECT_EQ(app.GetColAView(), nullptr);
    EXPECT_EQ(app.GetBCTView(), nullptr);
    EXPECT_EQ(app.GetDefaultThumbWnd(), nullptr);
    EXPECT_EQ(app.IsSelectedFile(0), 0);
    // In state 4 the answer depends on the pane: 6 allows the slide show, 0 does not.
    app.SetStatusForTest(0x204, 0x204);
    app.SetBCTCurrentView(6);
    EXPECT_TRUE(app.IsEnableVBLSlideShow());
    app.SetBCTCurrentView(0);
    EXPECT_FALSE(app.IsEnableVBLSlideShow());
    app.SetStatusForTest(0x201, 0x201);
}
