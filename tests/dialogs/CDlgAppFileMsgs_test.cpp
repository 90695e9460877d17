// The same-file message, the rotation question and the single rename, each
// run modally and driven from a timer: Esc and OK answers, the cleared box
// of every new same-file message, the withdrawn first rotation choice, and
// the rename's name checks as a table over real files.
#include "CBCT_ApplicationApp.h"
#include "CDlgAppFileMsgs.h"
#include "CDlgAppRotateMessage.h"
#include "DialogDriving.h"
#include "DialogsRes.h"
#include "DialogsTestApp.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <algorithm>

using namespace dialogs_test;

namespace {
namespace cdlg_app_file_msgs_test {

// Esc as the user presses it: a key to the focused control, which the
// dialog manager turns into IDCANCEL.
void PressEscape(HWND dialog)
{
    // The focus may be empty or lie in a window outside the dialog. The key then goes to the
    // dialog itself, so that its loop still receives it.
    HWND focus = GetFocus();
    if (focus == nullptr || (focus != dialog && !IsChild(dialog, focus)))
        focus = dialog;
    // The keys are posted, not sent: the dialog manager translates keys as the modal loop takes
    // them from the queue, and a sent message would bypass it. The dialog is therefore still open
    // when this function returns.
    PostMessageA(focus, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageA(focus, WM_KEYUP, VK_ESCAPE, 0xC0010001);
}

bool Checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// Existence is what the name checks look at, so one byte of content will do. A failed ASSERT
// leaves this function alone; the calling test goes on.
void Touch(const std::string& path)
{
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, "x", 1)) << path;
}

}  // namespace cdlg_app_file_msgs_test
}  // namespace

TEST(CDlgAppSameFileMsg, EscAnswersTheFirstChoiceWithTheBoxCleared)
{
    using namespace cdlg_app_file_msgs_test;
    CORVANE_REQUIRE_DISPLAY();
    CDlgAppSameFileMsg dialog;
    // -1 means that no answer has been given. It differs from the three choices 0, 1 and 2.
    EXPECT_EQ(dialog.m_nChoice, -1);
    dialog.SetFilePath("C:\\pictures\\a.jpg");
    TestApp().SetKeyMotion(1);
    std::string message, caption;
    int motionInside = -1;
    bool opened = false;
    const INT_PTR result = RunModal(dialog, [&](HWND h) {
        motionInside = TestApp().GetKeyMotion();
        message = ItemText(h, IDC_ST_SAME_MESSAGE);
        char text[128] = "";
        GetWindowTextA(h, text, sizeof text);
        caption = text;
        // A new message must open on the first choice with the box clear. This is read before the
        // body changes either of them.
        opened = Checked(h, IDC_RD_SAME_SKIP) && !Checked(h, IDC_CHK_SAME_ALL);
        EXPECT_FALSE(Shot(h, "same_file_message").empty());
        // The user picks the third choice and ticks the box, then presses Esc.
        SendDlgItemMessageA(h, IDC_RD_SAME_SKIP, BM_SETCHECK, BST_UNCHECKED, 0);
        SendDlgItemMessageA(h, IDC_RD_SAME_RENAME, BM_SETCHECK, BST_CHECKED, 0);
        SendDlgItemMessageA(h, IDC_CHK_SAME_ALL, BM_SETCHECK, BST_CHECKED, 0);
        PressEscape(h);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(opened);
    // Esc throws away what was picked: the third choice and the tick were set in the controls, yet
    // the answer is choice 0 for this one file.
    EXPECT_EQ(dialog.m_nChoice, 0);
    EXPECT_EQ(dialog.m_bApplyAll, 0);
    // The picture shows the real texts: the number is told by its wording.
    EXPECT_EQ(caption, std::string(CBCT_ApplicationApp::LoadStringData(10385)));
    EXPECT_NE(message.find("C:\\pictures\\a.jpg"), std::string::npos) << message;
    EXPECT_EQ(motionInside, 0);
    EXPECT_EQ(TestApp().GetKeyMotion(), 1);
}

TEST(CDlgAppSameFileMsg, OkReportsTheChoiceAndEachNewMessageStartsCleared)
{
    using namespace cdlg_app_file_msgs_test;
    CORVANE_REQUIRE_DISPLAY();
    const int kChoiceIds[3] = {IDC_RD_SAME_SKIP, IDC_RD_SAME_OVERWRITE, IDC_RD_SAME_RENAME};
    for (int choice = 0; choice < 3; ++choice) {
        // A new dialog for each round. The round before was confirmed with the box ticked, so the
        // cleared check also shows that the tick is not carried over.
        CDlgAppSameFileMsg dialog;
        dialog.SetFilePath("C:\\x.jpg");
        bool cleared = false;
        RunModal(dialog, [&](HWND h) {
            cleared = !Checked(h, IDC_CHK_SAME_ALL) && Checked(h, IDC_RD_SAME_SKIP);
            // BM_SETCHECK changes just the button it is sent to and does not clear the others of
            // the group, so all three are set one by one.
            for (int i = 0; i < 3; ++i)
                SendDlgItemMessageA(h, kChoiceIds[i], BM_SETCHECK, i == choice ? BST_CHECKED : BST_UNCHECKED, 0);
            SendDlgItemMessageA(h, IDC_CHK_SAME_ALL, BM_SETCHECK, BST_CHECKED, 0);
            ClickItem(h, IDOK);
        });
        EXPECT_TRUE(cleared) << choice;
        EXPECT_EQ(dialog.m_nChoice, choice);
        EXPECT_EQ(dialog.m_bApplyAll, 1);
    }
}

TEST(CDlgAppSameFileMsg, APercentInThePathIsShownAsItStands)
{
    CORVANE_REQUIRE_DISPLAY();
    CDlgAppSameFileMsg dialog;
    // The path holds %s and %d, which a formatting call would replace if the path ever served as
    // the format. It has to arrive in the message unchanged.
    dialog.SetFilePath("C:\\100%s\\%d.jpg");
    std::string message;
    RunModal(dialog, [&](HWND h) {
        message = ItemText(h, IDC_ST_SAME_MESSAGE);
        ClickItem(h, IDOK);
    });
    EXPECT_NE(message.find("C:\\100%s\\%d.jpg"), std::string::npos) << message;
}

TEST(CDlgAppRotateMessage, WithdrawnFirstChoiceOpensOnTheSecondAndEscAnswersOne)
{
    using namespace cdlg_app_file_msgs_test;
    CORVANE_REQUIRE_DISPLAY();
    struct Case {
        int enableFirst;
        int expected;
    };
    // With the first choice withdrawn the dialog opens on the second and Esc answers 1; with it
    // allowed, Esc answers 0.
    const Case kCases[] = {{0, 1}, {1, 0}};
    for (const Case& c : kCases) {
        CDlgAppRotateMessage dialog;
        EXPECT_EQ(dialog.m_nChoice, -1);
        // Must be set before the dialog runs, since the body looks at the state in which it opens.
        dialog.SetEnableFirst(c.enableFirst);
        bool firstEnabled = true, secondChecked = false, firstChecked = false;
        const INT_PTR result = RunModal(dialog, [&](HWND h) {
            firstEnabled = ItemEnabled(h, IDC_RD_ROTATE_TRIM);
            firstChecked = Checked(h, IDC_RD_ROTATE_TRIM);
            secondChecked = Checked(h, IDC_RD_ROTATE_RECODE);
            EXPECT_FALSE(Shot(h, c.enableFirst ? "rotate_message" : "rotate_message_second").empty());
            // The cancel choice picked but not confirmed: Esc keeps the opening choice.
            SendDlgItemMessageA(h, IDC_RD_ROTATE_CANCEL, BM_SETCHECK, BST_CHECKED, 0);
            PressEscape(h);
        });
        // The dialog result and the choice are separate answers: Esc gives IDCANCEL, while
        // m_nChoice holds the choice the dialog opened with.
        EXPECT_EQ(result, IDCANCEL) << c.enableFirst;
        EXPECT_EQ(dialog.m_nChoice, c.expected) << c.enableFirst;
        EXPECT_EQ(firstEnabled, c.enableFirst != 0);
        EXPECT_EQ(firstChecked, c.enableFirst != 0);
        EXPECT_EQ(secondChecked, c.enableFirst == 0);
    }
}

TEST(CDlgAppRotateMessage, OkReportsTheCancelChoice)
{
    CORVANE_REQUIRE_DISPLAY();
    CDlgAppRotateMessage dialog;
    RunModal(dialog, [&](HWND h) {
        SendDlgItemMessageA(h, IDC_RD_ROTATE_TRIM, BM_SETCHECK, BST_UNCHECKED, 0);
        SendDlgItemMessageA(h, IDC_RD_ROTATE_CANCEL, BM_SETCHECK, BST_CHECKED, 0);
        ClickItem(h, IDOK);
    });
    // The choices count from 0, so the third button gives 2. Picking cancel and confirming with OK
    // is thus a different answer from Esc, which reports the opening choice.
    EXPECT_EQ(dialog.m_nChoice, 2);
}

// ---- single rename -------------------------------------------------------

TEST(CDlgAppRename, NameChecksAsATable)
{
    using namespace cdlg_app_file_msgs_test;
    // The checks look at the disk, so the old names and the names already taken must really exist.
    corvane_test::TempFolder folder;
    const std::string img = folder.File("img.jpg");
    Touch(img);
    // Needed for the change of case alone: "A.jpg" finds an existing file, but it is the very file
    // being renamed and must not count as taken.
    Touch(folder.File("a.jpg"));
    Touch(folder.File("taken.jpg"));
    CreateDirectoryA(folder.File("album").c_str(), nullptr);
    const std::string dir = folder.Path() + "\\";
    struct Case {
        std::string oldName;
        std::string typed;
        bool isFolder;
        UINT message;
        std::string newName;  // expected name in the same folder
    };
    // A file keeps its extension: "photo" becomes photo.jpg, "photo.JPG" already ends in it apart
    // from case and stays, and "photo.png" becomes photo.png.jpg. Folders are taken as typed, so
    // trip.2004 gets nothing added. The semicolon is refused for files but allowed for folders.
    // Blank names give 40008, forbidden characters and path parts 40012, and names already taken
    // 40037.
    const Case kCases[] = {
        {"img.jpg", "photo", false, 0, "photo.jpg"},
        {"img.jpg", "photo.JPG", false, 0, "photo.JPG"},
        {"img.jpg", "photo.png", false, 0, "photo.png.jpg"},
        {"img.jpg", "", false, 40008, ""},
        {"img.jpg", "   .jpg", false, 40008, ""},
        {"img.jpg", "   ", false, 40008, ""},
        {"img.jpg", "a*b", false, 40012, ""},
        {"img.jpg", "a;b", false, 40012, ""},
        {"img.jpg", "..\\x", false, 40012, ""},
        {"img.jpg", "taken", false, 40037, "taken.jpg"},
        {"a.jpg", "A.jpg", false, 0, "A.jpg"},
        {"album", "trip.2004", true, 0, "trip.2004"},
        {"album", "semi;colon", true, 0, "semi;colon"},
        {"album", "..\\x", true, 40012, ""},
        {"album", "x/y", true, 40012, ""},
        {"album", "c:x", true, 40012, ""},
        {"album", "..", true, 40012, ""},
        {"album", ".", true, 40012, ""},
        {"album", "a?", true, 40012, ""},
        {"album", "img.jpg", true, 40037, "img.jpg"},
        {"album", "", true, 40008, ""},
    };
    for (const Case& c : kCases) {
        // No case expects 1, so a check that forgets to write its message is noticed.
        UINT message = 1;
        const CString result = CDlgAppRename::CheckNewName((dir + c.oldName).c_str(), c.typed.c_str(), c.isFolder,
                                                           &message);
        EXPECT_EQ(message, c.message) << c.oldName << " <- '" << c.typed << "'";
        // A taken name still returns its full path along with the message; the other refusals
        // return an empty one.
        if (c.message == 0 || c.message == 40037)
            EXPECT_EQ(std::string(result), dir + c.newName) << c.typed;
        else
            EXPECT_TRUE(result.IsEmpty()) << c.typed;
    }
}

TEST(CDlgAppRename, PathsOver246BytesAreRefused)
{
    corvane_test::TempFolder folder;
    const std::string dir = folder.Path() + "\\";
    const std::string old = dir + "img.jpg";
    cdlg_app_file_msgs_test::Touch(old);
    // The limit covers the whole path. With a folder part of 40 bytes, room is 246 - 40 - 4 = 202:
    // 202 letters give exactly 246 bytes and pass, 203 give 247 and are refused.
    const int room = 246 - static_cast<int>(dir.size()) - 4;  // ".jpg"
    // A very deep temp folder would make room tiny or negative, and a negative count cannot be
    // used as a string length.
    ASSERT_GT(room, 10);
    UINT message = 1;
    CDlgAppRename::CheckNewName(old.c_str(), std::string(room, 'n').c_str(), FALSE, &message);
    EXPECT_EQ(message, 0u);
    CDlgAppRename::CheckNewName(old.c_str(), std::string(room + 1, 'n').c_str(), FALSE, &message);
    EXPECT_EQ(message, 40008u);
}

TEST(CDlgAppRename, SelectionStopsBeforeTheLastDot)
{
    // "\x83\x41" is one double-byte character (Shift-JIS).
    struct Case {
        const char* name;
        BOOL chars;
        int end;
    };
    // The second value chooses the unit: FALSE counts bytes, TRUE characters. Two double-byte
    // characters before the dot therefore end at 4 or at 2. Without a dot the whole name is
    // selected, so "noext" gives 5, and "a.b.c" stops at its last dot, at 3.
    const Case kCases[] = {{"img.jpg", FALSE, 3},
                           {"img.jpg", TRUE, 3},
                           {"noext", FALSE, 5},
                           {"a.b.c", TRUE, 3},
                           {"\x83\x41\x83\x41.jpg", FALSE, 4},
                           {"\x83\x41\x83\x41.jpg", TRUE, 2},
                           {"x\x83\x41.tif", TRUE, 2}};
    for (const Case& c : kCases)
        EXPECT_EQ(CDlgAppRename::SelectionEnd(c.name, c.chars), c.end) << c.name << " " << c.chars;
}

TEST(CDlgAppRename, DialogRenamesAndStaysOpenOnRefusal)
{
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TempFolder folder;
    const std::string img = folder.File("img.jpg");
    cdlg_app_file_msgs_test::Touch(img);
    CDlgAppRename dialog;
    dialog.SetFilePath(img.c_str());
    TestApp().helpTopics.clear();
    std::string shown, edit;
    // 99 is no possible answer for this name, so a selection that was never read cannot pass.
    DWORD selStart = 99, selEnd = 99;
    bool okEnabled = false, stayed = false;
    std::vector<std::string> texts;
    const INT_PTR result = RunModal(dialog, [&](HWND h) {
        shown = ItemText(h, IDC_ST_RENAME_CURRENT);
        edit = ItemText(h, IDC_ED_RENAME_NEW);
        SendDlgItemMessageA(h, IDC_ED_RENAME_NEW, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
                            reinterpret_cast<LPARAM>(&selEnd));
        okEnabled = ItemEnabled(h, IDOK);
        EXPECT_FALSE(Shot(h, "rename_dialog").empty());
        // Help is asked for while the dialog goes on running; the steps after it need the window
        // still open.
        ClickItem(h, IDC_BTN_HELP);
        SetDlgItemTextA(h, IDC_ED_RENAME_NEW, "bad|name");
        {
            // Kept to this block: the picture above is to show the real wording, while here the
            // number of the message is what counts.
            corvane_test::TextNumbers numbers;  // the message chosen
            corvane_test::DialogAnswerer answer(IDOK);
            ClickItem(h, IDOK);
            texts = answer.Texts();
        }
        // After the refusal the window, the typed name and the focus in the edit field must all be
        // as the user needs them for another try.
        stayed = IsWindow(h) && ItemText(h, IDC_ED_RENAME_NEW) == "bad|name" &&
                 GetFocus() == GetDlgItem(h, IDC_ED_RENAME_NEW);
        // A valid name after a refused one must be accepted, and it is also what ends the modal
        // loop.
        SetDlgItemTextA(h, IDC_ED_RENAME_NEW, "photo");
        ClickItem(h, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown, "img.jpg");
    EXPECT_EQ(edit, "img.jpg");
    EXPECT_EQ(selStart, 0u);
    // 0 to 3 covers "img", so typing at once replaces the name and leaves ".jpg" standing.
    EXPECT_EQ(selEnd, 3u);
    EXPECT_TRUE(okEnabled);
    EXPECT_TRUE(stayed);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Text 40012"), texts.end());
    EXPECT_EQ(std::string(dialog.GetNewFilePath()), folder.File("photo.jpg"));
    // The size is asserted before the element is read, because indexing an empty list is
    // undefined.
    ASSERT_EQ(TestApp().helpTopics.size(), 1u);
    EXPECT_EQ(TestApp().helpTopics[0], 2310);
    // The dialog only reports: nothing was renamed.
    EXPECT_TRUE(corvane_test::PathExists(img));
}

TEST(CDlgAppRename, DriveRootAndMissingFolderDisableOk)
{
    CORVANE_REQUIRE_DISPLAY();
    // A drive root has no name that could be changed, and the second path lies in a folder that
    // does not exist. Both must leave OK disabled from the start.
    const char* kPaths[] = {"C:\\", "Z:\\no such folder here\\a.jpg"};
    for (const char* path : kPaths) {
        CDlgAppRename dialog;
        dialog.SetFilePath(path);
        // Starts as true, the failing value, so the test cannot pass if the body never runs.
        bool okEnabled = true;
        RunModal(dialog, [&](HWND h) {
            okEnabled = ItemEnabled(h, IDOK);
            ClickItem(h, IDCANCEL);
        });
        EXPECT_FALSE(okEnabled) << path;
        // After a cancel there is no new path to report.
        EXPECT_TRUE(dialog.GetNewFilePath().IsEmpty());
    }
}
