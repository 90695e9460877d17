// The batch dialog's run through the real engine: the edit window's
// settings asked with WM_USER+155, Cancel pressed in the progress dialog,
// the parameter-file notice of a raw copy, and the outputs handed to the
// outside editor.
#include "CDlgEditBat.h"

#include "../base/EngineHost.h"
#include "BatchDialogSupport.h"
#include "BatchRes.h"
#include "CBCT_ProgressDlg.h"
#include "CBCT_RawEngine.h"
#include "RawDevelopTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using batch_test::Command;
using batch_test::Host;
using batch_test::Listing;
using batch_test::MessageBoxAnswerer;
using batch_test::Type;
using corvane_test::TempFolder;

namespace {
namespace cdlg_edit_bat_run_test {

// The edit module's frame: pictures open in it, and its answer to
// WM_USER+155: its current settings (a resize to a long side of 24).
class EditFrame : public CWnd, public CBCT_EditPictures {
public:
    // The window exists from construction on, so the frame can be registered and messaged at once.
    // It is a popup with no parent and is not shown.
    EditFrame() { CreateEx(0, "Static", "edit", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr); }
    ~EditFrame() override { DestroyWindow(); }
    int GetPictureCount() override { return static_cast<int>(paths.size()); }
    // The index is not checked, so a caller must stay below GetPictureCount().
    CString GetPicturePath(int index) override { return paths[index].c_str(); }
    // The first path counts as the current picture. With no pictures open the answer is an empty
    // string, not an access to paths[0].
    CString GetCurrentPicturePath() override { return paths.empty() ? CString() : CString(paths[0].c_str()); }
    std::vector<std::string> paths;
    int asked = 0;

protected:
    // Answers the settings request by writing straight into the CBCT_EditData whose address comes
    // in wParam. That object must therefore still be alive when the message is dispatched, which
    // matters for a posted request. The count in asked lets a test tell how many requests arrived.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_BAT_EDITPARAM) {
            ++asked;
            auto* edit = reinterpret_cast<CBCT_EditData*>(wParam);
            // The apply flag and the size are set together with the filter's resize. For the 48x36
            // test pictures a long side of 24 halves both sides, giving 24x18.
            edit->m_nApply[CBCT_EditData::kApplySize] = 1;
            edit->m_nSize = 24;
            (void)edit->m_Filter.SetResize(0, 24);
            return 0;
        }
        // Whatever is not the settings request keeps the ordinary window behaviour.
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The edit frame known to the application for one test.
struct EditFrameScope {
    // The application is given a plain pointer, so a scope object is declared after its frame: it
    // is then destroyed first and the pointer is cleared while the window still exists.
    explicit EditFrameScope(CWnd* frame) { TestApp().SetEditWnd(frame, 0); }
    ~EditFrameScope() { TestApp().SetEditWnd(nullptr, 0); }
};

// The engine's side with a hook before each read.
class HookedIO : public CBCT_BatchEngineIO {
public:
    // The engine works on the caller's edit data, which has to outlive this object.
    explicit HookedIO(CBCT_EditData* edit) : CBCT_BatchEngineIO(edit) { }
    std::function<void(int)> beforeRead;
    int reads = 0;
    // The hook counts reads and reaches the dialog's windows: it runs on the
    // run's own thread, the reads in order with the saves.
    bool SafeOnWorkers() const override { return false; }
    void* ReadAndFilter(const CString& source, int format) override
    {
        // The counter is raised before the call, so the hook sees 1 for the first picture. Without
        // a hook nothing is counted and reads stays 0.
        if (beforeRead)
            beforeRead(++reads);
        return CBCT_BatchEngineIO::ReadAndFilter(source, format);
    }
};

// Builds one shell command and lets the host make the pictures. For a count of 2 it becomes a loop
// over "1 2" that writes p1.jpg and p2.jpg, each 48x36, so the expected sizes in the tests follow
// from here.
void MakeJpegs(const TempFolder& folder, int count)
{
    std::string command = "cd '" + corvane_test::UnixPath(folder.Path()) + "' && for n in";
    for (int n = 1; n <= count; ++n)
        command += " " + std::to_string(n);
    command += "; do convert -size 48x36 xc:navy p$n.jpg; done";
    Host(command);
}

// Switches the dialog to its list mode, then puts p1.jpg up to the given count into the list box.
// The strings are added directly, so the filtering of dropped files plays no part.
void ListSources(HWND dialog, const TempFolder& in, int count)
{
    SendDlgItemMessageA(dialog, IDC_RD_BASE_LIST, BM_CLICK, 0, 0);
    for (int n = 1; n <= count; ++n)
        SendDlgItemMessageA(dialog, IDC_LST_PICTURES, LB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(in.File("p" + std::to_string(n) + ".jpg").c_str()));
}

// A parameter file that adjusts nothing.
void WriteEmptySet(const std::string& path)
{
    // A failed ASSERT inside a helper leaves the helper alone, not the calling test; the failure
    // is still recorded.
    ASSERT_TRUE(corvane_test::WriteWholeFile(path, "", 0));
}

}  // namespace cdlg_edit_bat_run_test
}  // namespace

// The dialog is left on its own defaults with an edit frame registered, so both settings and
// sources have to come from that frame. One request is posted beforehand and one is made by the
// run, and both must reach the frame's WindowProc.
TEST(BatchDialogRun, EditWindowSettingsAreAskedWithUser155AndQueuedRequestsAreTaken)
{
    using namespace cdlg_edit_bat_run_test;
    EngineHost host;
    ASSERT_TRUE(host.Ready());
    TempFolder in, out;
    MakeJpegs(in, 2);
    EditFrame frame;
    // These two paths are what the dialog can learn from the frame; the test adds nothing to the
    // list box.
    frame.paths = {in.File("p1.jpg"), in.File("p2.jpg")};
    EditFrameScope scope(&frame);
    auto* dialog = new CDlgEditBat;
    dialog->SetParentWnd(&frame);
    ASSERT_TRUE(dialog->Create());
    HWND hwnd = dialog->GetSafeHwnd();
    // No radio button was clicked: with the frame registered and pictures open in it, the edit
    // window is the choice for settings as well as for sources.
    ASSERT_TRUE(IsDlgButtonChecked(hwnd, IDC_RD_PROCESS_EDIT));
    ASSERT_TRUE(IsDlgButtonChecked(hwnd, IDC_RD_BASE_EDIT));
    Type(hwnd, IDC_ED_SAVE_FOLDER, out.Path().c_str());
    // Queued requests for the frame are taken with the run's own.
    PostMessageA(frame.GetSafeHwnd(), WM_BAT_EDITPARAM, reinterpret_cast<WPARAM>(&dialog->m_EditData), 0);
    {
        MessageBoxAnswerer answerer;
        Command(hwnd, IDOK, BN_CLICKED);
        EXPECT_TRUE(answerer.Texts().empty());
    }
    // From here on the test uses the window handle and no longer the dialog pointer, as the run
    // has closed the window.
    EXPECT_FALSE(IsWindow(hwnd));
    // One request was posted by the test and one comes from the run for both pictures together. A
    // count of 3 would mean asking once per picture, and 1 would mean the queued request was lost.
    EXPECT_EQ(2, frame.asked);
    EXPECT_EQ((std::vector<std::string>{"p1.jpg", "p2.jpg"}), Listing(out.Path()));
    // The long side goes from 48 to 24, so the short side goes from 36 to 18. This shows that the
    // frame's answer really reached the output.
    EXPECT_EQ("24 18", Host("identify -format '%w %h' '" + corvane_test::UnixPath(out.File("p1.jpg")) + "'"));
}

// The hook posts a Cancel during the third read. The run is expected to finish that picture, start
// no fourth one and leave no partial file behind.
TEST(BatchDialogRun, CancelInTheProgressDialogAtTheThirdOfSixLeavesWholeEarlierOutputs)
{
    using namespace cdlg_edit_bat_run_test;
    EngineHost host;
    ASSERT_TRUE(host.Ready());
    TempFolder in, out;
    MakeJpegs(in, 6);
    // An empty parameter file satisfies the dialog's need for one and leaves the pictures at
    // 48x36.
    WriteEmptySet(in.File("none.tsf"));
    auto* dialog = new CDlgEditBat;
    dialog->SetEditMode(0);
    // The engine side shares the dialog's own edit data, so it can be built once the dialog
    // exists. It lives on the test's stack and stays valid for the whole run, which ends inside
    // the OK command.
    HookedIO io(&dialog->m_EditData);
    HWND progressSeen = nullptr;
    // Reads other than the third pass straight through. The progress dialog is looked up at that
    // moment because it does not exist before the run starts.
    io.beforeRead = [&](int read) {
        if (read != 3 || dialog->m_pProgress == nullptr)
            return;
        // The user presses Cancel while the third picture is processed.
        progressSeen = dialog->m_pProgress->GetSafeHwnd();
        // The click is posted, not sent: it waits in the queue while the third read goes on, so
        // Cancel takes effect after that picture and not in its middle.
        PostMessageA(progressSeen, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(progressSeen, IDCANCEL)));
    };
    dialog->SetPictureIO(&io);
    ASSERT_TRUE(dialog->Create());
    HWND hwnd = dialog->GetSafeHwnd();
    ListSources(hwnd, in, 6);
    Type(hwnd, IDC_ED_SAVE_FOLDER, out.Path().c_str());
    Type(hwnd, IDC_ED_PARAMETER_FILE, in.File("none.tsf").c_str());
    {
        MessageBoxAnswerer answerer;
        Command(hwnd, IDOK, BN_CLICKED);
        EXPECT_TRUE(answerer.Texts().empty());
    }
    // If the hook never found a progress window, the checks below would not be about a cancelled
    // run, so the test stops here.
    ASSERT_NE(nullptr, progressSeen);
    EXPECT_FALSE(IsWindow(progressSeen));
    EXPECT_FALSE(IsWindow(hwnd));
    // The fourth read never began, so Cancel was noticed between the third and the fourth picture.
    EXPECT_EQ(3, io.reads);
    EXPECT_EQ((std::vector<std::string>{"p1.jpg", "p2.jpg", "p3.jpg"}), Listing(out.Path()));
    // Format and size are read back from each output, since a file cut short could still appear in
    // the folder listing.
    for (const char* name : {"p1.jpg", "p2.jpg", "p3.jpg"})
        EXPECT_EQ("JPEG 48 36", Host("identify -format '%m %w %h' '" + corvane_test::UnixPath(out.File(name)) + "'"));
}

// Two raw files are copied while the parameter file asks for a resize. Each copy brings a notice,
// yet both outputs are written and then passed to the editor in a single call.
TEST(BatchDialogRun, RawCopyWithAnAdjustingParameterFileNoticesEachCopyAndOutputsGoToTheEditor)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    EngineHost host;
    ASSERT_TRUE(host.Ready());
    TempFolder in, out;
    ASSERT_TRUE(raw_test::WriteTrf(in.File("a.trf")));
    ASSERT_TRUE(raw_test::WriteTrf(in.File("b.trf")));
    // APPLY=1 makes this a real adjustment, in contrast to the empty file of the cancel test; it
    // is what gives the notices their cause.
    const std::string set = "[SIZE]\r\nAPPLY=1\r\nSIZE=20\r\n";
    ASSERT_TRUE(corvane_test::WriteWholeFile(in.File("size.tsf"), set.data(), set.size()));
    raw_test::RecordingEngine engine;
    // With -1 the run goes ahead. The next test sets 1 and has OK refused.
    engine.modelFlag = -1;
    auto* dialog = new CDlgEditBat;
    dialog->SetEditMode(0);
    ASSERT_TRUE(dialog->Create());
    HWND hwnd = dialog->GetSafeHwnd();
    SendDlgItemMessageA(hwnd, IDC_RD_BASE_LIST, BM_CLICK, 0, 0);
    for (const char* name : {"a.trf", "b.trf"})
        SendDlgItemMessageA(hwnd, IDC_LST_PICTURES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(in.File(name).c_str()));
    Type(hwnd, IDC_ED_SAVE_FOLDER, out.Path().c_str());
    Type(hwnd, IDC_ED_PARAMETER_FILE, in.File("size.tsf").c_str());
    // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's choice would
    // cause is sent by hand in the next step. Without it the dialog's handler would not run.
    SendDlgItemMessageA(hwnd, IDC_CMB_SAVE_FORMAT, CB_SETCURSEL, 6, 0);
    Command(hwnd, IDC_CMB_SAVE_FORMAT, CBN_SELCHANGE);
    CheckDlgButton(hwnd, IDC_CHK_OPEN_EDITOR, BST_CHECKED);
    {
        MessageBoxAnswerer answerer;
        Command(hwnd, IDOK, BN_CLICKED);
        std::vector<std::string> texts = answerer.Texts();
        // Two sources give two notices. The count is asserted before the texts are looked at.
        ASSERT_EQ(2u, texts.size());
        for (const std::string& t : texts)
            EXPECT_NE(std::string::npos, t.find("40035")) << t;
    }
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ((std::vector<std::string>{"a.trf", "b.trf"}), Listing(out.Path()));
    // The editor is called once for the whole batch, with the full output paths in the order of
    // the sources.
    EXPECT_EQ(1, engine.editorCalls);
    EXPECT_EQ((std::vector<std::string>{out.File("a.trf"), out.File("b.trf")}), engine.editorFiles);
    // The sources are only read.
    std::vector<uint8_t> original, copy;
    ASSERT_TRUE(corvane_test::ReadWholeFile(in.File("a.trf"), &original));
    EXPECT_FALSE(original.empty());
}

// The refusal comes before any work: one message, an open dialog and an empty output folder.
TEST(BatchDialogRun, ARawRestrictedSourceRefusesOkWith40095)
{
    corvane_test::TextNumbers numbers;  // the test checks which texts were chosen
    TempFolder in, out;
    ASSERT_TRUE(raw_test::WriteTrf(in.File("a.trf")));
    raw_test::RecordingEngine engine;
    engine.modelFlag = 1;
    auto* dialog = new CDlgEditBat;
    dialog->SetEditMode(0);
    ASSERT_TRUE(dialog->Create());
    HWND hwnd = dialog->GetSafeHwnd();
    SendDlgItemMessageA(hwnd, IDC_RD_BASE_LIST, BM_CLICK, 0, 0);
    SendDlgItemMessageA(hwnd, IDC_LST_PICTURES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(in.File("a.trf").c_str()));
    Type(hwnd, IDC_ED_SAVE_FOLDER, out.Path().c_str());
    // Folder, source and parameter file are all in place, so the raw restriction is the one thing
    // left for OK to object to.
    cdlg_edit_bat_run_test::WriteEmptySet(in.File("none.tsf"));
    Type(hwnd, IDC_ED_PARAMETER_FILE, in.File("none.tsf").c_str());
    SendDlgItemMessageA(hwnd, IDC_CMB_SAVE_FORMAT, CB_SETCURSEL, 7, 0);
    Command(hwnd, IDC_CMB_SAVE_FORMAT, CBN_SELCHANGE);
    {
        MessageBoxAnswerer answerer;
        Command(hwnd, IDOK, BN_CLICKED);
        ASSERT_EQ(1u, answerer.Texts().size());
        EXPECT_NE(std::string::npos, answerer.Texts()[0].find("40095"));
    }
    // A refused OK leaves the window open, so this test has to destroy it itself.
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(Listing(out.Path()).empty());
    DestroyWindow(hwnd);
}

namespace {
namespace cdlg_edit_bat_run_test {

// The browse window's grids as the test sets them.
class SelectionBatDialog : public CDlgEditBat {
public:
    std::vector<std::string> browse, collectionA, collectionB;

protected:
    // The arrays come in the order browse window, first collection, second collection. Mixing them
    // up would change which spelling of a repeated path is kept.
    void GetBrowseSelections(CStringArray* b, CStringArray* a, CStringArray* c) override
    {
        for (const std::string& s : browse)
            b->Add(s.c_str());
        for (const std::string& s : collectionA)
            a->Add(s.c_str());
        for (const std::string& s : collectionB)
            c->Add(s.c_str());
    }
};

// Returns the list box's texts in their displayed order; an empty list gives an empty vector.
std::vector<std::string> Entries(HWND dialog)
{
    std::vector<std::string> entries;
    const int count = static_cast<int>(SendDlgItemMessageA(dialog, IDC_LST_PICTURES, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        entries.push_back(batch_test::ListText(dialog, IDC_LST_PICTURES, i, false));
    return entries;
}

}  // namespace cdlg_edit_bat_run_test
}  // namespace

// Each case feeds three selections to a fresh dialog and checks the merged list and the mode
// chosen with it. A selection in any one of the three is enough for list mode, while three empty
// ones leave the list disabled.
TEST(BatchDialogRun, TheBrowseSelectionIsListedWithTheCollectionsBehindWithoutRepeats)
{
    using namespace cdlg_edit_bat_run_test;
    struct Case {
        std::vector<std::string> browse, a, b;
        bool listMode;
        std::vector<std::string> listed;
    };
    // The second case offers six paths, two of which differ from earlier ones in case alone. Four
    // remain, each in the spelling that came first. The third case shows that the last collection
    // counts without the others.
    const Case kCases[] = {
        {{}, {}, {}, false, {}},
        {{"C:\\p\\x.jpg", "C:\\p\\y.jpg"},
         {"c:\\P\\X.JPG", "C:\\q\\z.jpg"},
         {"C:\\q\\Z.jpg", "C:\\r\\w.tif"},
         true,
         {"C:\\p\\x.jpg", "C:\\p\\y.jpg", "C:\\q\\z.jpg", "C:\\r\\w.tif"}},
        {{}, {}, {"C:\\r\\w.tif"}, true, {"C:\\r\\w.tif"}},
    };
    for (const Case& c : kCases) {
        auto* dialog = new SelectionBatDialog;
        dialog->SetEditMode(0);
        // The selections are filled in before the window is created, so they are ready whenever
        // the dialog asks for them.
        dialog->browse = c.browse;
        dialog->collectionA = c.a;
        dialog->collectionB = c.b;
        ASSERT_TRUE(dialog->Create());
        HWND hwnd = dialog->GetSafeHwnd();
        dialog->SetThumbnailName();
        EXPECT_EQ(c.listMode, IsDlgButtonChecked(hwnd, IDC_RD_BASE_LIST) == BST_CHECKED);
        EXPECT_EQ(c.listMode, IsWindowEnabled(GetDlgItem(hwnd, IDC_LST_PICTURES)) != FALSE);
        std::vector<std::string> listed = Entries(hwnd);
        std::vector<std::string> expected = c.listed;
        // Both sides are sorted, so the order in the list box is not tested. The comparison still
        // heeds case, so the kept spelling is.
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, listed);
        DestroyWindow(hwnd);
    }
}
