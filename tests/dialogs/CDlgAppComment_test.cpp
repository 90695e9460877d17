// The comment and shooting-date dialogs driven inside their modal loops:
// empty edit for "---", the 118-character refusal, OK writing into a copy
// of a JPEG (read back by exiftool and by the record), the date picker's
// range, help by button and F1, the key-motion flag, and their pictures.
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CDlgAppComment.h"
#include "CDlgBCTProperty.h"
#include "DialogsRes.h"
#include "DialogsTestApp.h"
#include "ExifJpegFixture.h"
#include "WindowTestSupport.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>

using namespace dialogs_test;

namespace {
namespace cdlg_app_comment_test {

// DoModal blocks, so the body is scheduled first and runs from inside the modal loop. The handle
// is fetched at that moment because no window exists before. The body must close the dialog, or
// this call never returns. The result is the identifier the dialog ended with, IDOK or IDCANCEL.
INT_PTR RunModal(CDialog& dialog, const std::function<void(HWND)>& body)
{
    corvane_test::RunLater(60, [&] { body(dialog.GetSafeHwnd()); });
    return CBCT_Calc::DoModal(&dialog);
}

// Reads at most 511 characters; longer texts are cut. The buffer starts empty, so a control that
// does not exist gives an empty string.
std::string Text(HWND dialog, int id)
{
    char text[512] = "";
    GetDlgItemTextA(dialog, id, text, sizeof(text));
    return text;
}

// Sends the dialog the notice a pressed button would send. The call comes back when the handler is
// done, so a message box opened by the handler runs inside this call and has to be answered by
// something set up beforehand.
void Click(HWND dialog, int id)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The window is painted completely before the picture is taken. The condition handed to PumpUntil
// is never true, so messages are pumped until the time limit of 150 ends the wait.
std::string Shot(HWND dialog, const std::string& name)
{
    ShowWindow(dialog, SW_SHOW);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    corvane_test::PumpUntil([] { return false; }, 150);
    return corvane_test::SaveWindowPng(dialog, name);
}

// A property window (not shown) whose record is the file.
struct Property {
    // The host comes first because the property window is created on it. Callers take the record
    // from GetBCTFileData afterwards and hand it to the dialogs.
    explicit Property(const std::string& path)
    {
        host = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 600, nullptr, nullptr, nullptr, nullptr);
        window.Create(293, CWnd::FromHandle(host));
        CBCT_FileData data(path.c_str());
        window.SetPropertyData(nullptr, &data, 1);
    }
    // Goes in the opposite order: destroying the host first would already destroy the window that
    // depends on it.
    ~Property()
    {
        window.DestroyWindow();
        DestroyWindow(host);
    }
    HWND host;
    CDlgBCTProperty window;
};

// Asks exiftool for one tag. With -s3 it prints the bare value without the tag name, and nothing
// for a missing tag, so that case gives an empty string. The line end is stripped to allow an
// exact comparison.
std::string ToolValue(const std::string& path, const std::string& tag)
{
    std::string out;
    corvane_test::RunHostCommand("exiftool -s3 -" + tag + " '" + corvane_test::UnixPath(path) + "'", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

}  // namespace cdlg_app_comment_test
}  // namespace

TEST(CDlgAppComment, NoCommentOpensEmptyAndTextsComeFromTheLibrary)
{
    using namespace cdlg_app_comment_test;
    CORVANE_REQUIRE_DISPLAY();
    CBCT_FileData data;  // every display item "---"
    ASSERT_STREQ(data.GetExifInfo(24), "---");
    CDlgAppComment dialog;
    dialog.m_pFileData = &data;
    // Set to 1 so that both steps can be seen: the dialog turns the flag off while it is open and
    // puts it back when it closes.
    TestApp().SetKeyMotion(1);
    // Neither 0 nor 1, so the check below also fails if the body never ran.
    int motionInside = -1;
    std::string edit, caption, warning, ok;
    // The controls are gone once the modal call returns, so the body copies what it sees and the
    // comparisons follow afterwards.
    RunModal(dialog, [&](HWND h) {
        motionInside = TestApp().GetKeyMotion();
        edit = Text(h, IDC_ED_COMMENT);
        warning = Text(h, IDC_ST_WARNING);
        ok = Text(h, IDOK);
        char text[64] = "";
        GetWindowTextA(h, text, sizeof(text));
        caption = text;
        EXPECT_FALSE(Shot(h, "comment_dialog").empty());
        Click(h, IDCANCEL);
    });
    // The picture shows the real texts: the numbers are told by their wording.
    EXPECT_EQ(edit, "");
    EXPECT_EQ(caption, std::string(CBCT_ApplicationApp::LoadStringData(10024)));
    EXPECT_EQ(warning, std::string(CBCT_ApplicationApp::LoadStringData(10202)));
    EXPECT_EQ(ok, "OK");
    EXPECT_EQ(motionInside, 0);
    EXPECT_EQ(TestApp().GetKeyMotion(), 1);
}

TEST(CDlgAppComment, LongCommentIsRefusedAndTheDialogStays)
{
    using namespace cdlg_app_comment_test;
    CORVANE_REQUIRE_DISPLAY();
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    CDlgAppComment dialog;
    std::vector<std::string> texts;
    bool stayed = false;
    const INT_PTR result = RunModal(dialog, [&](HWND h) {
        SetDlgItemTextA(h, IDC_ED_COMMENT, std::string(118, 'x').c_str());
        {
            // The answerer must exist before the click, because Click returns only after the
            // message box has been closed. The inner block ends it before the dialog itself is
            // cancelled.
            corvane_test::DialogAnswerer answer(IDOK);
            Click(h, IDOK);
            texts = answer.Texts();
        }
        // A refusal may neither close the dialog nor shorten what the user typed, so the full 118
        // characters are expected back.
        stayed = IsWindow(h) && Text(h, IDC_ED_COMMENT).size() == 118;
        Click(h, IDCANCEL);
    });
    // IDCANCEL comes from the last click of the body. Had the long text been accepted, the dialog
    // would have ended with IDOK.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(stayed);
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Text 40029"), texts.end());
}

TEST(CDlgAppComment, HelpByButtonAndF1LeavesTheDialogOpen)
{
    using namespace cdlg_app_comment_test;
    CORVANE_REQUIRE_DISPLAY();
    // The list sits in the shared application object and may hold topics of earlier tests, while
    // the check at the end compares it as a whole.
    TestApp().helpTopics.clear();
    CDlgAppComment comment;
    bool open = false;
    RunModal(comment, [&](HWND h) {
        Click(h, IDC_BTN_HELP);
        HELPINFO info = {sizeof(HELPINFO)};
        SendMessageA(h, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        // Has to be read before the cancel below, which closes the window in any case.
        open = IsWindow(h) != FALSE;
        Click(h, IDCANCEL);
    });
    EXPECT_TRUE(open);
    CDlgAppShootDate date;
    RunModal(date, [&](HWND h) {
        HELPINFO info = {sizeof(HELPINFO)};
        SendMessageA(h, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        Click(h, IDCANCEL);
    });
    // The order tells who asked: 2250 twice from the comment dialog, by its button and by F1, then
    // 2260 from the date dialog.
    EXPECT_EQ(TestApp().helpTopics, (std::vector<int>{2250, 2250, 2260}));
}

TEST(CDlgAppShootDate, PickerRangeStartValueAndPicture)
{
    using namespace cdlg_app_comment_test;
    CORVANE_REQUIRE_DISPLAY();
    CBCT_FileData data;
    // The display text and the date value are separate members of the record, so both are filled
    // with the same moment. The text is compared with the label, the value with what the pickers
    // return.
    data.SetExifInfo(23, "2001/02/03 04:05:06");
    data.m_ShootDate.SetDateTime(2001, 2, 3, 4, 5, 6);
    CDlgAppShootDate dialog;
    dialog.m_pFileData = &data;
    SYSTEMTIME range[2] = {};
    DWORD flags = 0;
    SYSTEMTIME date = {}, time = {};
    std::string current, shownDate, shownTime;
    RunModal(dialog, [&](HWND h) {
        // The returned flags tell which ends of the range are set; range[0] is the lower end and
        // range[1] the upper one. Without both flags the entries compared below would mean
        // nothing.
        flags = static_cast<DWORD>(
            SendDlgItemMessageA(h, IDC_DTP_DATE, DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(range)));
        SendDlgItemMessageA(h, IDC_DTP_DATE, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
        SendDlgItemMessageA(h, IDC_DTP_TIME, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
        current = Text(h, IDC_ST_CURRENT_DATE);
        shownDate = Text(h, IDC_DTP_DATE);
        shownTime = Text(h, IDC_DTP_TIME);
        EXPECT_FALSE(Shot(h, "shootdate_dialog").empty());
        Click(h, IDCANCEL);
    });
    EXPECT_EQ(flags, static_cast<DWORD>(GDTR_MIN | GDTR_MAX));
    EXPECT_EQ(range[0].wYear, 1970);
    EXPECT_EQ(range[0].wMonth, 1);
    EXPECT_EQ(range[0].wDay, 1);
    EXPECT_EQ(range[1].wYear, 2099);
    EXPECT_EQ(range[1].wMonth, 12);
    EXPECT_EQ(range[1].wDay, 31);
    EXPECT_EQ(date.wYear, 2001);
    EXPECT_EQ(date.wDay, 3);
    EXPECT_EQ(time.wHour, 4);
    EXPECT_EQ(time.wSecond, 6);
    EXPECT_EQ(current, "2001/02/03 04:05:06");
    // The pickers show every number with two digits: a one-digit field is
    // drawn centred in the room of two and reads "2 / 3 /2001".
    for (const std::string& shown : {shownDate, shownTime}) {
        size_t run = 0;
        // Runs one step past the end, so that a digit run reaching the last character is closed
        // and checked too. "2/03/2001" gives runs of 1, 2 and 4 and fails on the first; a run of 0
        // between two separators is accepted.
        for (size_t i = 0; i <= shown.size(); ++i) {
            if (i < shown.size() && isdigit(static_cast<unsigned char>(shown[i]))) {
                ++run;
                continue;
            }
            EXPECT_NE(run, 1u) << "\"" << shown << "\" has a one-digit field";
            run = 0;
        }
    }
    // An empty text has no digit runs and would pass the loop above, so the year must be found as
    // well.
    EXPECT_NE(shownDate.find("2001"), std::string::npos) << shownDate;
}

TEST(CDlgAppComment, OkWritesCommentAndDateIntoTheFile)
{
    using namespace cdlg_app_comment_test;
    CORVANE_REQUIRE_DISPLAY();
    if (!corvane_test::HostToolAvailable("exiftool") || BaseJpeg().empty())
        GTEST_SKIP() << "exiftool or ImageMagick is missing";
    corvane_test::TempFolder folder;
    const std::string path = folder.Path() + "\\edit.jpg";
    // The length 20 is given explicitly to keep the closing zero: the date has 19 characters and
    // an Exif text counts its terminator. The old date differs from the new one in every field, so
    // a field left unwritten would show.
    ASSERT_TRUE(WriteExifJpeg(
        path, {R(kIfd0, 0x0112, 3, {1}), FixtureTag{kExif, 0x9003, 2, {}, std::string("2010:01:02 03:04:05\0", 20)}}));
    Property property(path);
    ASSERT_STREQ(property.window.GetBCTFileData()->GetPath(), path.c_str());

    CDlgAppComment comment;
    // The dialog needs both the property window and its record before it runs: the new comment is
    // expected in the file and in the window's record.
    comment.SetDlgProperty(&property.window);
    comment.m_pFileData = property.window.GetBCTFileData();
    EXPECT_EQ(RunModal(comment,
                       [&](HWND h) {
                           SetDlgItemTextA(h, IDC_ED_COMMENT, "Evening at the harbour");
                           Click(h, IDOK);
                       }),
              IDOK);
    EXPECT_EQ(ToolValue(path, "UserComment"), "Evening at the harbour");

    // Works on the file that already holds the new comment. Both values are read back at the end,
    // so this second write must not lose the first.
    CDlgAppShootDate date;
    date.SetDlgProperty(&property.window);
    date.m_pFileData = property.window.GetBCTFileData();
    EXPECT_EQ(
        RunModal(date,
                 [&](HWND h) {
                     SYSTEMTIME d = {};
                     d.wYear = 2021;
                     d.wMonth = 7;
                     d.wDay = 8;
                     d.wHour = 9;
                     d.wMinute = 10;
                     d.wSecond = 11;
                     // Both pickers get the same filled structure. The date is expected from the
                     // first and the time from the second, which together give 2021:07:08
                     // 09:10:11.
                     SendDlgItemMessageA(h, IDC_DTP_DATE, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&d));
                     SendDlgItemMessageA(h, IDC_DTP_TIME, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&d));
                     Click(h, IDOK);
                 }),
        IDOK);
    EXPECT_EQ(ToolValue(path, "DateTimeOriginal"), "2021:07:08 09:10:11");
    // Our own reader sees both as well.
    CBCT_FileData back(path.c_str());
    // Read through a fresh record, so the values come from the file and not from what the dialogs
    // left in memory.
    ASSERT_TRUE(back.ReadExifData(1));
    EXPECT_STREQ(back.GetExifInfo(24), "Evening at the harbour");
    EXPECT_EQ(back.m_ShootDate.GetYear(), 2021);
    EXPECT_EQ(back.m_ShootDate.GetSecond(), 11);
    // And the property window shows the new comment.
    EXPECT_STREQ(property.window.GetBCTFileData()->GetExifInfo(24), "Evening at the harbour");
}

TEST(CDlgAppComment, OpenerRefusesMissingAndReadOnlyFiles)
{
    using namespace cdlg_app_comment_test;
    CORVANE_REQUIRE_DISPLAY();
    if (BaseJpeg().empty())
        GTEST_SKIP() << "ImageMagick is missing";
    corvane_test::TempFolder folder;
    // Without a property window there is nothing to edit, and the opener answers 0.
    EXPECT_EQ(CDlgAppComment::RunFor(nullptr, nullptr), 0);
    const std::string path = folder.Path() + "\\ro.jpg";
    ASSERT_TRUE(WriteExifJpeg(path, {R(kIfd0, 0x0112, 3, {1})}));
    Property property(path);
    // Set after the property window has loaded the file, so the refusal must come from looking at
    // the file when the dialog is asked for.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    std::vector<std::string> texts;
    {
        corvane_test::DialogAnswerer answer(IDOK);
        EXPECT_EQ(CDlgAppShootDate::RunFor(&property.window, nullptr), 0);
        texts = answer.Texts();
    }
    // Windows does not delete a read-only file, so the attribute has to go before the DeleteFile
    // below.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string(CBCT_ApplicationApp::LoadStringData(40038))),
              texts.end());
    DeleteFileA(path.c_str());
    // The property window still holds the record of the deleted file. The opener must answer 0 all
    // the same, so having a record is not enough.
    EXPECT_EQ(CDlgAppComment::RunFor(&property.window, nullptr), 0);
}
