// The strip's rules as tables: the selection into panes and the next action.
#include "BrowseTestSupport.h"

#include "CDlgVLBThumb.h"

namespace {

// A list of items: files "f0".."fN" (or folders), one current selection and
// any number of selected items.
class FakeItems : public CBCT_StripItems {
public:
    explicit FakeItems(int count, std::vector<int> folders = {})
    {
        for (int i = 0; i < count; ++i) {
            paths.push_back("C:\\p\\f" + std::to_string(i) + ".jpg");
            files.push_back(true);
            selected.push_back(false);
        }
        for (int f : folders)
            files[f] = false;
    }
    int GetCount() override { return static_cast<int>(paths.size()); }
    BOOL IsFile(int i) override { return i >= 0 && i < GetCount() && files[i]; }
    CString GetPath(int i) override { return i >= 0 && i < GetCount() ? CString(paths[i].c_str()) : CString(); }
    BOOL IsSelected(int i) override { return i >= 0 && i < GetCount() && selected[i]; }
    int GetSelected() override { return current; }
    void Select(int i) override
    {
        std::fill(selected.begin(), selected.end(), false);
        if (i >= 0 && i < GetCount())
            selected[i] = true;
        current = i;
    }
    BOOL GetRecord(int i, CBCT_FileData* out) override
    {
        out->SetPath(GetPath(i));
        return TRUE;
    }
    std::vector<std::string> paths;
    std::vector<bool> files, selected;
    int current = -1;
};

class StripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_DISPLAY();
        parent.reset(new PaneParent(100, 100));
        strip.SetPaneHost(parent.get());
        TestApp().SetVLBOneCheck(0);
    }
    void TearDown() override
    {
        TestApp().SetVLBOneCheck(0);
        parent.reset();
    }
    std::string Shown() const
    {
        std::string s;
        for (const auto& p : parent->shown)
            s += std::to_string(p.first) + "=" + p.second.substr(p.second.rfind('\\') + 1) + " ";
        return s;
    }
    std::unique_ptr<PaneParent> parent;
    CDlgVLBThumb strip;
};

TEST_F(StripTest, DisplaySelectionTable)
{
    struct Case {
        const char* what;
        int status, one, count, selected, first;
        std::vector<int> pinned, shownPanes, folders;
        std::string want;
        int lastShown;
    };
    const Case kCases[] = {
        {"third-last file with one, four panes", 0x404, 1, 6, 3, 0, {}, {}, {}, "0=f3.jpg 1=f4.jpg 2=f5.jpg ", 5},
        {"pinned pane passed over", 0x404, 1, 6, 0, 0, {1}, {}, {}, "0=f0.jpg 2=f1.jpg 3=f2.jpg ", 3},
        {"shown file not shown twice", 0x204, 0, 4, 0, 0, {}, {0}, {}, "0=f1.jpg ", 0},
        {"two panes wrap from pane 1", 0x204, 1, 5, 1, 1, {}, {}, {}, "1=f1.jpg 0=f2.jpg ", 2},
        {"single picture state", 0x202, 1, 5, 2, 0, {}, {}, {}, "4=f2.jpg ", 2},
        {"a folder selected: nothing", 0x204, 0, 4, 1, 0, {}, {}, {1}, "", -1},
        {"folders passed over", 0x404, 1, 5, 0, 0, {}, {}, {1, 2}, "0=f0.jpg 1=f3.jpg 2=f4.jpg ", 2},
        {"all panes pinned", 0x404, 1, 6, 0, 0, {0, 1, 2, 3}, {}, {}, "", 3},
        {"no selection", 0x204, 0, 4, -1, 0, {}, {}, {}, "", -1},
    };
    for (const Case& c : kCases) {
        TestApp().SetStatusForTest(c.status);
        TestApp().SetVLBOneCheck(c.one);
        FakeItems items(c.count, c.folders);
        items.Select(c.selected);
        for (int i = 0; i < 4; ++i) {
            parent->pinned[i] = FALSE;
            parent->paths[i] = "";
        }
        for (int p : c.pinned)
            parent->pinned[p] = TRUE;
        for (int p : c.shownPanes)
            parent->paths[p] = items.paths[p].c_str();
        parent->shown.clear();
        strip.SetItems(&items);
        strip.ResetLastShown();
        strip.DisplaySelection(c.first);
        EXPECT_EQ(Shown(), c.want) << c.what;
        EXPECT_EQ(strip.GetLastShown(), c.lastShown) << c.what;
    }
    // No items at all; no selection in state 2 clears the view image.
    FakeItems none(0);
    strip.SetItems(&none);
    parent->shown.clear();
    strip.DisplaySelection(0);
    EXPECT_TRUE(parent->shown.empty());
    TestApp().SetStatusForTest(0x202);
    FakeItems unselected(3);
    strip.SetItems(&unselected);
    parent->cleared.clear();
    strip.DisplaySelection(0);
    ASSERT_EQ(parent->cleared.size(), 1u);
    EXPECT_EQ(parent->cleared[0], 4);
}

TEST_F(StripTest, NextImagesTable)
{
    struct Case {
        const char* what;
        int status, count;
        std::vector<int> selected, shownPanes, pinned;
        int current;
        std::string want;
        int selectedAfter;
    };
    const Case kCases[] = {
        {"first unshown after the shown", 0x204, 5, {0}, {0, 1}, {}, 0, "0=f2.jpg ", 3},
        {"wraps to the first file", 0x204, 3, {2}, {0, 2}, {}, 1, "1=f1.jpg ", 2},
        {"last shown at the end: back to 0", 0x204, 3, {}, {0, 1}, {}, 0, "0=f2.jpg ", 0},
        {"every file shown", 0x404, 2, {0}, {0, 1}, {}, 0, "", 0},
        {"several selected, pane 0 pinned", 0x204, 5, {1, 3}, {}, {0}, 0, "1=f1.jpg ", -2},
        {"several selected, four panes from 2", 0x404, 6, {0, 2, 4}, {}, {}, 2, "2=f0.jpg 3=f2.jpg 0=f4.jpg ", -2},
        {"one item", 0x204, 1, {0}, {}, {}, 0, "", 0},
    };
    for (const Case& c : kCases) {
        TestApp().SetStatusForTest(c.status);
        FakeItems items(c.count);
        items.Select(c.selected.empty() ? -1 : c.selected[0]);
        for (int s : c.selected)
            items.selected[s] = true;
        for (int i = 0; i < 4; ++i) {
            parent->pinned[i] = FALSE;
            parent->paths[i] = "";
        }
        for (int p : c.pinned)
            parent->pinned[p] = TRUE;
        for (size_t k = 0; k < c.shownPanes.size(); ++k)
            parent->paths[k] = items.paths[c.shownPanes[k]].c_str();
        parent->currentImage = c.current;
        parent->shown.clear();
        strip.SetItems(&items);
        strip.ResetLastShown();
        strip.NextImages();
        EXPECT_EQ(Shown(), c.want) << c.what;
        if (c.selectedAfter != -2)
            EXPECT_EQ(items.current, c.selectedAfter) << c.what;
    }
    EXPECT_FALSE(strip.CanSelectionFill());  // the several-selection case leaves it off
}

}  // namespace
