// The search dialog over a temporary tree whose pictures carry dates and
// comments written by exiftool, with class files: the name test, the date
// range, the comment, the class search (names with blanks, whole folder
// names) and Cancel in the wait dialog.
#include "CDlgAppSearch.h"
#include "CDlgBCTMessage.h"
#include "DialogDriving.h"
#include "DialogsRes.h"
#include "DialogsTestApp.h"
#include "TestSupport.h"

#include <commctrl.h>

#include <algorithm>
#include <set>
#include <vector>

using namespace dialogs_test;

namespace {
namespace cdlg_app_search_test {

// root\Photo: a.jpg (2024-05-01 00:00:00, comment "alpha", class 2),
// MyIMG_01.tif (2024-05-02 12:00:00, comment "beta", class 4),
// "my photo.jpg" (class 8), notes.txt; root\Photo\sub\b.jpeg (2024-05-01
// 23:59:59, no comment, no class); root\Photos\c.jpg (class 2).
struct SearchTree {
    SearchTree()
    {
        photo = temp.File("Photo");
        photos = temp.File("Photos");
        sub = photo + "\\sub";
        CreateDirectoryA(photo.c_str(), nullptr);
        CreateDirectoryA(photos.c_str(), nullptr);
        CreateDirectoryA(sub.c_str(), nullptr);
        const std::string cmd =
            "convert -size 8x8 xc:gray " + Q(photo + "\\a.jpg") + " && convert -size 8x8 xc:gray " +
            Q(photo + "\\MyIMG_01.tif") + " && convert -size 8x8 xc:gray " + Q(photo + "\\my photo.jpg") +
            " && convert -size 8x8 xc:gray " + Q(sub + "\\b.jpeg") + " && convert -size 8x8 xc:gray " +
            Q(photos + "\\c.jpg") + " && echo text > " + Q(photo + "\\notes.txt") +
            " && exiftool -q -overwrite_original '-DateTimeOriginal=2024:05:01 00:00:00' -UserComment=alpha " +
            Q(photo + "\\a.jpg") +
            " && exiftool -q -overwrite_original '-DateTimeOriginal=2024:05:02 12:00:00' -UserComment=beta " +
            Q(photo + "\\MyIMG_01.tif") +
            " && exiftool -q -overwrite_original '-DateTimeOriginal=2024:05:01 23:59:59' " + Q(sub + "\\b.jpeg");
        ready = corvane_test::HostToolAvailable("exiftool") && corvane_test::RunHostCommand(cmd) == 0;
        // Broken lines, a huge line and a line without a number are passed
        // over one by one.
        const std::string classes = "a.jpg 2\n" + std::string(70000, 'x') + " 2\nMyIMG_01.tif 4\nmy photo.jpg 8\n" +
                                    "broken-line-without-number\n 7\nnumberless.jpg \n";
        corvane_test::WriteWholeFile(photo + "\\ClassData.txt", classes.data(), classes.size());
        const std::string other = "c.jpg 2\n";
        corvane_test::WriteWholeFile(photos + "\\ClassData.txt", other.data(), other.size());
        DialogsTestApp& app = TestApp();
        savedFolders.Copy(app.m_ClassFolders);
        app.m_ClassFolders.RemoveAll();
        app.AddClassFolder(photo.c_str());
        app.AddClassFolder(photos.c_str());
    }
    ~SearchTree() { TestApp().m_ClassFolders.Copy(savedFolders); }

    corvane_test::TempFolder temp;
    std::string photo, photos, sub;
    bool ready = false;
    CStringArray savedFolders;
};

struct Criteria {
    std::string name;  // checked when not empty
    bool byDate = false;
    SYSTEMTIME from = {}, to = {};
    bool byComment = false;
    std::string comment;
    int classMask = 0;  // checked when not 0: 2, 4, 8, 128
};

void Check(HWND h, int id)
{
    CheckDlgButton(h, id, BST_CHECKED);
    ClickItem(h, id);
}

SYSTEMTIME Day(int year, int month, int day)
{
    SYSTEMTIME t = {};
    t.wYear = static_cast<WORD>(year), t.wMonth = static_cast<WORD>(month), t.wDay = static_cast<WORD>(day);
    t.wHour = 12;
    return t;
}

// A search by shooting date on the one day.
Criteria OnDay(const SYSTEMTIME& day)
{
    Criteria c;
    c.byDate = true;
    c.from = c.to = day;
    return c;
}

// Runs one search from the folder; answers the found file names (sorted)
// with their class numbers, and the message texts shown.
struct Outcome {
    INT_PTR result = 0;
    std::set<std::pair<std::string, int>> found;
    std::vector<std::string> texts;
};

Outcome SearchWith(CDlgAppSearch& dialog, const std::string& folder, const Criteria& c)
{
    Outcome out;
    out.result = RunModal(dialog, [&](HWND h) {
        SetDlgItemTextA(h, IDC_ED_SEARCH_FOLDER, folder.c_str());
        if (!c.name.empty()) {
            Check(h, IDC_CHK_SEARCH_NAME);
            SetDlgItemTextA(h, IDC_ED_SEARCH_NAME, c.name.c_str());
        }
        if (c.byDate) {
            Check(h, IDC_CHK_SEARCH_DATE);
            SendDlgItemMessageA(h, IDC_DTP_SEARCH_FROM, DTM_SETSYSTEMTIME, GDT_VALID,
                                reinterpret_cast<LPARAM>(&c.from));
            // The picker tells its dialog as it does for the user: the to
            // picker's range starts at the new from date.
            NMDATETIMECHANGE change = {};
            change.nmhdr.hwndFrom = GetDlgItem(h, IDC_DTP_SEARCH_FROM);
            change.nmhdr.idFrom = IDC_DTP_SEARCH_FROM;
            change.nmhdr.code = DTN_DATETIMECHANGE;
            change.st = c.from;
            SendMessageA(h, WM_NOTIFY, IDC_DTP_SEARCH_FROM, reinterpret_cast<LPARAM>(&change));
            SendDlgItemMessageA(h, IDC_DTP_SEARCH_TO, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&c.to));
        }
        if (c.byComment) {
            Check(h, IDC_CHK_SEARCH_COMMENT);
            SetDlgItemTextA(h, IDC_ED_SEARCH_COMMENT, c.comment.c_str());
        }
        if (c.classMask) {
            Check(h, IDC_CHK_SEARCH_CLASS);
            const std::pair<int, int> buttons[] = {{2, IDC_CHK_SEARCH_CLASS1},
                                                   {4, IDC_CHK_SEARCH_CLASS2},
                                                   {8, IDC_CHK_SEARCH_CLASS3},
                                                   {128, IDC_CHK_SEARCH_NONE}};
            for (const auto& b : buttons) {
                if (c.classMask & b.first) {
                    HWND button = GetDlgItem(h, b.second);
                    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
                    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
                }
            }
        }
        {
            corvane_test::DialogAnswerer answer(IDOK);
            ClickItem(h, IDOK);
            out.texts = answer.Texts();
        }
        if (IsWindow(h))
            ClickItem(h, IDCANCEL);
    });
    const CStringArray& paths = dialog.GetResultPaths();
    const CArray<int, int>& classes = dialog.GetResultClasses();
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
        std::string path = static_cast<const char*>(paths[i]);
        out.found.insert({path.substr(path.rfind('\\') + 1), i < classes.GetSize() ? classes[i] : -1});
    }
    return out;
}

Outcome Search(const std::string& folder, const Criteria& c)
{
    CDlgAppSearch dialog;
    return SearchWith(dialog, folder, c);
}

}  // namespace cdlg_app_search_test
}  // namespace

TEST(CDlgAppSearch, NameTestTable)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.JPG", "a.jpg", true},          {"*.jpg", "a.jpeg", false}, {"img", "MyIMG_01.tif", true},
        {"IMG_02", "MyIMG_01.tif", false}, {"*.*", "x.bmp", true},     {"*", "noext", true},
        {"*.tif", "noext", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDlgAppSearch::IsMatchName(c.pattern, c.name) != FALSE, c.match) << c.pattern << " " << c.name;
}

TEST(CDlgAppSearch, ClassFoldersAreSelectedByWholeFolderNames)
{
    EXPECT_TRUE(CDlgAppSearch::IsUnderFolder("C:\\Photo", "C:\\Photo"));
    EXPECT_TRUE(CDlgAppSearch::IsUnderFolder("c:\\photo\\2024\\", "C:\\Photo"));
    EXPECT_TRUE(CDlgAppSearch::IsUnderFolder("C:\\Photos", "C:\\"));
    EXPECT_FALSE(CDlgAppSearch::IsUnderFolder("C:\\Photos", "C:\\Photo"));
    EXPECT_FALSE(CDlgAppSearch::IsUnderFolder("C:\\Pho", "C:\\Photo"));
}

TEST(CDlgAppSearch, NamePatternsFindTheirPictures)
{
    using namespace cdlg_app_search_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    SearchTree tree;
    if (!tree.ready)
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    Criteria c;
    c.name = "*.JPG";
    Outcome o = Search(tree.photo, c);
    EXPECT_EQ(o.result, IDOK);
    EXPECT_EQ(o.found, (std::set<std::pair<std::string, int>>{{"a.jpg", 2}, {"my photo.jpg", 8}}));
    c.name = "img";
    o = Search(tree.photo, c);
    EXPECT_EQ(o.found, (std::set<std::pair<std::string, int>>{{"MyIMG_01.tif", 4}}));
    c.name = "*.*";
    o = Search(tree.photo, c);
    EXPECT_EQ(o.found, (std::set<std::pair<std::string, int>>{
                           {"a.jpg", 2}, {"MyIMG_01.tif", 4}, {"my photo.jpg", 8}, {"b.jpeg", 128}}));
    c.name = "nothing-like-this";
    o = Search(tree.photo, c);
    EXPECT_NE(std::find(o.texts.begin(), o.texts.end(), "Text 40031"), o.texts.end());
    EXPECT_EQ(o.result, IDCANCEL);  // the dialog stayed open
}

TEST(CDlgAppSearch, EmptyPatternAndMissingFolderAreRefused)
{
    using namespace cdlg_app_search_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    corvane_test::TempFolder temp;
    Criteria c;
    c.name = " ";
    Outcome o = Search(temp.File("missing"), c);
    EXPECT_NE(std::find(o.texts.begin(), o.texts.end(), "Text 40002"), o.texts.end());
    o = Search("", c);
    EXPECT_NE(std::find(o.texts.begin(), o.texts.end(), "Text 40002"), o.texts.end());
}

TEST(CDlgAppSearch, OneDayKeepsMidnightAndTheLastSecond)
{
    using namespace cdlg_app_search_test;
    CORVANE_REQUIRE_DISPLAY();
    SearchTree tree;
    if (!tree.ready)
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    Criteria c = OnDay(Day(2024, 5, 1));
    Outcome o = Search(tree.photo, c);
    EXPECT_EQ(o.found, (std::set<std::pair<std::string, int>>{{"a.jpg", 2}, {"b.jpeg", 128}}));
    c.to = Day(2024, 5, 2);
    o = Search(tree.photo, c);
    EXPECT_EQ(o.found, (std::set<std::pair<std::string, int>>{{"a.jpg", 2}, {"b.jpeg", 128}, {"MyIMG_01.tif", 4}}));
}

TEST(CDlgAppSearch, EmptyCommentKeepsEveryCommentedPicture)
{
    using namespace cdlg_app_search_test;
    CORVANE_REQUIRE_DISPLAY();
    SearchTree tree;
    if (!tree.ready)
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    Criteria c;
    c.byComment = true;
    Outcome o = Search(tree.photo, c);
    EXPECT_EQ(o.found, (std::set<std::pair<std::string, int>>{{"a.jpg", 2}, {"MyIMG_01.tif", 4}}));
    c.comment = "bet";
    o = Search(tree.photo, c);
    EXPECT_EQ(o.found, (std::set<std::pair<std::string, int>>{{"MyIMG_01.tif", 4}}));
    c.comment = "BETA";  // the comment test keeps case
    o = Search(tree.photo, c);
    EXPECT_TRUE(o.found.empty());
}

TEST(CDlgAppSearch, ClassSearch)
{
    using namespace cdlg_app_search_test;
    CORVANE_REQUIRE_DISPLAY();
    SearchTree tree;
    if (!tree.ready)
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    Criteria c;
    // Unclassified with class 1: everything but classes 2 and 3.
    c.classMask = 2 | 128;
    Outcome o = Search(tree.photo, c);
    EXPECT_EQ(o.found, (std::set<std::pair<std::string, int>>{{"a.jpg", 2}, {"b.jpeg", 128}}));
    // A name with a blank in the class file.
    c.classMask = 8;
    o = Search(tree.photo, c);
    EXPECT_EQ(o.found, (std::set<std::pair<std::string, int>>{{"my photo.jpg", 8}}));
    // Class 1 from Photo: Photos\c.jpg lies outside.
    c.classMask = 2;
    o = Search(tree.photo, c);
    EXPECT_EQ(o.found, (std::set<std::pair<std::string, int>>{{"a.jpg", 2}}));
    // From the common parent both folders count.
    o = Search(tree.temp.Path(), c);
    EXPECT_EQ(o.found, (std::set<std::pair<std::string, int>>{{"a.jpg", 2}, {"c.jpg", 2}}));
}

namespace {
namespace cdlg_app_search_test {

int g_cancelFlag = -1;
bool g_cancelWindowOpen = false;
bool g_pressed = false;

void PressCancelTwice(CDlgAppSearch* dialog)
{
    if (g_pressed || dialog->GetWaitDialog() == nullptr)
        return;
    g_pressed = true;
    HWND wait = dialog->GetWaitDialog()->GetSafeHwnd();
    ClickItem(wait, IDCANCEL);
    ClickItem(wait, IDCANCEL);
    g_cancelFlag = dialog->GetWaitDialog()->IsCanceled();
    g_cancelWindowOpen = IsWindow(wait) != FALSE;
}

}  // namespace cdlg_app_search_test
}  // namespace

TEST(CDlgAppSearch, CancelInTheWaitDialogEndsTheSearchAndKeepsTheDialog)
{
    using namespace cdlg_app_search_test;
    CORVANE_REQUIRE_DISPLAY();
    SearchTree tree;
    if (!tree.ready)
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    g_pressed = false;
    CDlgAppSearch::SetStepHookForTest(&PressCancelTwice);
    Criteria c;
    c.name = "*.*";
    Outcome o = Search(tree.photo, c);
    CDlgAppSearch::SetStepHookForTest(nullptr);
    EXPECT_TRUE(g_pressed);
    EXPECT_EQ(g_cancelFlag, 1);
    EXPECT_TRUE(g_cancelWindowOpen);
    // No message box: neither "no result" nor any other.
    for (const std::string& text : o.texts)
        EXPECT_EQ(text.find("Text 40"), std::string::npos) << text;
    EXPECT_EQ(o.result, IDCANCEL);  // the dialog stayed open
    EXPECT_TRUE(o.found.empty());
}

TEST(CDlgAppSearch, StartFollowsTheCriteriaBoxesAndThePicture)
{
    using namespace cdlg_app_search_test;
    CORVANE_REQUIRE_DISPLAY();
    TestApp();
    CDlgAppSearch dialog;
    bool before = true, after = false, again = true;
    RunModal(dialog, [&](HWND h) {
        before = ItemEnabled(h, IDOK) || ItemEnabled(h, IDC_ED_SEARCH_NAME);
        Check(h, IDC_CHK_SEARCH_CLASS);
        after = ItemEnabled(h, IDOK) && ItemEnabled(h, IDC_CHK_SEARCH_CLASS1) && ItemEnabled(h, IDC_CHK_SEARCH_NONE);
        Check(h, IDC_CHK_SEARCH_NAME);
        Check(h, IDC_CHK_SEARCH_DATE);
        Check(h, IDC_CHK_SEARCH_COMMENT);
        EXPECT_FALSE(Shot(h, "search_dialog").empty());
        CheckDlgButton(h, IDC_CHK_SEARCH_CLASS, BST_UNCHECKED);
        ClickItem(h, IDC_CHK_SEARCH_CLASS);
        CheckDlgButton(h, IDC_CHK_SEARCH_NAME, BST_UNCHECKED);
        ClickItem(h, IDC_CHK_SEARCH_NAME);
        CheckDlgButton(h, IDC_CHK_SEARCH_DATE, BST_UNCHECKED);
        ClickItem(h, IDC_CHK_SEARCH_DATE);
        CheckDlgButton(h, IDC_CHK_SEARCH_COMMENT, BST_UNCHECKED);
        ClickItem(h, IDC_CHK_SEARCH_COMMENT);
        again = ItemEnabled(h, IDOK);
        ClickItem(h, IDCANCEL);
    });
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
    EXPECT_FALSE(again);
}

namespace {
namespace cdlg_app_search_test {

// root\d0 .. d5 (d2\deep under d2) of 17 files each: JPEG pictures shot on
// the day searched and on other days, without Exif, truncated, empty, a
// TIFF picture and a raw (TIFF-based) picture of the day, two JPEG pictures
// of the day whose Exif block lies past the first read (behind a
// 20 kB comment, and behind 180 kB of comments: past the longest head read
// into memory) and a text file.
struct DatedTree {
    DatedTree()
    {
        root = temp.File("tree");
        const std::string r = corvane_test::UnixPath(root);
        const std::string cmd =
            "set -e; mkdir -p '" + r + "'; cd '" + r +
            "'; convert -size 16x8 xc:gray plain.jpg; cp plain.jpg day.jpg; cp plain.jpg other.jpg; "
            "convert -size 8x8 xc:gray day.tif; "
            "exiftool -q -overwrite_original '-DateTimeOriginal=2024:05:01 08:30:00' day.jpg day.tif; "
            "exiftool -q -overwrite_original '-DateTimeOriginal=2024:05:02 00:00:00' other.jpg; "
            // day.jpg with comment blocks of the sizes given put in right
            // after its start-of-image marker.
            "comments() { python3 -c \"import struct,sys; d=open('day.jpg','rb').read(); "
            "c=b''.join(b'\\xff\\xfe'+struct.pack('>H',n+2)+b'x'*n for n in map(int,sys.argv[2:])); "
            "open(sys.argv[1],'wb').write(d[:2]+c+d[2:])\" \"$@\"; }; "
            "comments late.jpg 20000; comments far.jpg 60000 60000 60000; "
            "for d in d0 d1 d2 d2/deep d3 d4 d5; do mkdir -p $d; for i in 0 1 2 3 4; do cp day.jpg $d/a$i.jpg; done; "
            "cp other.jpg $d/b0.JPG; cp other.jpg $d/b1.jpeg; cp plain.jpg $d/c0.jpg; head -c 40 day.jpg > $d/t0.jpg; "
            ": > $d/e0.jpg; cp day.tif $d/f0.tif; cp day.jpg $d/g0.jpeg; echo text > $d/n0.txt; "
            "cp day.jpg $d/h0.jpg; cp day.tif $d/r0.tef; cp late.jpg $d/l0.jpg; cp far.jpg $d/l1.jpg; done; "
            "rm plain.jpg day.jpg other.jpg day.tif late.jpg far.jpg";
        ready = corvane_test::HostToolAvailable("exiftool") && corvane_test::RunHostCommand(cmd) == 0;
    }
    corvane_test::TempFolder temp;
    std::string root;
    bool ready = false;
};

// The search with its criteria set as OnOK sets them, without the window.
class DateSearch : public CDlgAppSearch {
public:
    void SetDay(int threads)
    {
        m_nDateThreads = threads;
        m_bByName = TRUE;
        m_strPattern = "*.*";
        m_bByDate = TRUE;
        m_dateFrom = Day(2024, 5, 1);
        m_dateTo = Day(2024, 5, 1);
    }
    // Whether the walk's date workers wait for FilterDate.
    bool HasWalkDates() const { return m_pDates != nullptr; }
};

}  // namespace cdlg_app_search_test
}  // namespace

TEST(CDlgAppSearch, DateWorkersKeepWhatOneThreadKeepsInItsOrder)
{
    using namespace cdlg_app_search_test;
    TestApp();
    DatedTree tree;
    if (!tree.ready)
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    CStringArray onePaths;
    CArray<int, int> oneClasses;
    for (int threads : {1, 0, 2, 3}) {
        DateSearch search;
        search.SetDay(threads);
        CStringArray paths;
        CArray<int, int> classes;
        search.FindFiles(tree.root.c_str(), &paths);
        // The walk finds every picture: 16 of 17 per folder.
        ASSERT_EQ(paths.GetSize(), 7 * 16) << threads;
        for (INT_PTR i = 0; i < paths.GetSize(); ++i)
            classes.Add(static_cast<int>(i));  // numbers that show a result's partner
        search.FilterDate(&paths, &classes);
        // Kept: a0-a4, g0, h0, l0, l1, the TIFF and the raw picture in each
        // folder.
        ASSERT_EQ(paths.GetSize(), 7 * 11) << threads;
        ASSERT_EQ(classes.GetSize(), paths.GetSize());
        if (threads == 1) {
            onePaths.Copy(paths);
            oneClasses.Copy(classes);
            continue;
        }
        for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
            EXPECT_STREQ(paths[i], onePaths[i]) << i << " on " << threads;
            EXPECT_EQ(classes[i], oneClasses[i]) << i << " on " << threads;
        }
        // The date filter alone (a list the walk did not give) on workers.
        CStringArray again;
        CArray<int, int> againClasses;
        for (INT_PTR i = 0; i < onePaths.GetSize(); ++i) {
            again.Add(onePaths[onePaths.GetSize() - 1 - i]);
            againClasses.Add(static_cast<int>(i));
        }
        again.Add((tree.root + "\\missing.jpg").c_str());
        againClasses.Add(-1);
        search.FilterDate(&again, &againClasses);
        ASSERT_EQ(again.GetSize(), onePaths.GetSize());
        for (INT_PTR i = 0; i < again.GetSize(); ++i)
            EXPECT_STREQ(again[i], onePaths[onePaths.GetSize() - 1 - i]) << i;
    }
}

namespace {
namespace cdlg_app_search_test {

bool g_walkFed = false;
bool g_cancelledInFilter = false;

// Presses Cancel at the first step of the date filter (the walk's workers
// taken over by it).
void CancelInTheDateFilter(CDlgAppSearch* dialog)
{
    const DateSearch* search = static_cast<const DateSearch*>(dialog);
    if (search->HasWalkDates()) {
        g_walkFed = true;
    } else if (g_walkFed && !g_cancelledInFilter && dialog->GetWaitDialog() != nullptr) {
        g_cancelledInFilter = true;
        ClickItem(dialog->GetWaitDialog()->GetSafeHwnd(), IDCANCEL);
    }
}

}  // namespace cdlg_app_search_test
}  // namespace

TEST(CDlgAppSearch, CancelInTheDateFilterStopsTheWorkersAndKeepsTheDialog)
{
    using namespace cdlg_app_search_test;
    CORVANE_REQUIRE_DISPLAY();
    DatedTree tree;
    if (!tree.ready)
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    g_walkFed = g_cancelledInFilter = false;
    CDlgAppSearch::SetStepHookForTest(&CancelInTheDateFilter);
    Criteria c = OnDay(Day(2024, 5, 1));
    DateSearch dialog;
    dialog.m_nDateThreads = 2;  // the walk feeds workers
    Outcome o = SearchWith(dialog, tree.root, c);
    CDlgAppSearch::SetStepHookForTest(nullptr);
    EXPECT_TRUE(g_walkFed);
    EXPECT_TRUE(g_cancelledInFilter);
    for (const std::string& text : o.texts)
        EXPECT_EQ(text.find("Text 40"), std::string::npos) << text;
    EXPECT_EQ(o.result, IDCANCEL);  // the dialog stayed open
    EXPECT_TRUE(o.found.empty());
    EXPECT_FALSE(dialog.HasWalkDates());
    // Without the cancel the search runs to the end.
    DateSearch whole;
    o = SearchWith(whole, tree.root, c);
    EXPECT_EQ(o.result, IDOK);
    EXPECT_EQ(whole.GetResultPaths().GetSize(), 7 * 11);
}

namespace {
namespace cdlg_app_search_test {

// Every step of a search posts a message to the wait dialog; the message
// hook counts the ones its queue gives up, so a step that finds the count
// moved since the step before follows a look at the queue (under Wine the
// count also moves by one at the step right after a look).
UINT g_stepMessage = 0;
int g_taken = 0;
int g_takenBefore = 0;
int g_steps = 0;
int g_looks = 0;
ULONGLONG g_firstStep = 0, g_lastStep = 0;

LRESULT CALLBACK CountTaken(int code, WPARAM removed, LPARAM message)
{
    if (code == HC_ACTION && removed == PM_REMOVE && reinterpret_cast<const MSG*>(message)->message == g_stepMessage)
        ++g_taken;
    return CallNextHookEx(nullptr, code, removed, message);
}

void PostAtEveryStep(CDlgAppSearch* dialog)
{
    if (dialog->GetWaitDialog() == nullptr)
        return;
    g_lastStep = GetTickCount64();
    if (g_steps++ == 0)
        g_firstStep = g_lastStep;
    if (g_taken != g_takenBefore) {
        ++g_looks;
        g_takenBefore = g_taken;
    }
    PostMessageA(dialog->GetWaitDialog()->GetSafeHwnd(), g_stepMessage, 0, 0);
}

}  // namespace cdlg_app_search_test
}  // namespace

TEST(CDlgAppSearch, TheWaitDialogLooksAtItsQueueOnceInTenMilliseconds)
{
    using namespace cdlg_app_search_test;
    CORVANE_REQUIRE_DISPLAY();
    DatedTree tree;
    if (!tree.ready)
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    g_stepMessage = RegisterWindowMessageA("CDlgAppSearch test step");
    g_taken = g_takenBefore = g_steps = g_looks = 0;
    HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, CountTaken, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    CDlgAppSearch::SetStepHookForTest(&PostAtEveryStep);
    Criteria c = OnDay(Day(2024, 5, 1));
    CDlgAppSearch dialog;
    Outcome o = SearchWith(dialog, tree.root, c);
    CDlgAppSearch::SetStepHookForTest(nullptr);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(o.result, IDOK);
    EXPECT_EQ(dialog.GetResultPaths().GetSize(), 7 * 11);  // the search ran to its end
    // A step at every folder entry and every result; the queue looked at
    // once in 10 ms of them (two counted steps a look), not at every step.
    EXPECT_GT(g_steps, 200);
    EXPECT_LE(g_looks, 2 * static_cast<int>((g_lastStep - g_firstStep) / 10) + 2)
        << g_steps << " steps in " << (g_lastStep - g_firstStep) << " ms";
}
