/*
 * Drives dialogs, a static control and an application object through real windows on the test's
 * own thread. Dialog templates are built in memory and handed to CreateIndirect or
 * InitModalIndirect, and the test dialog logs its virtual calls so that their order can be
 * checked. DoModal blocks its caller, so whatever has to happen while a dialog is up is queued
 * with RunLater first and runs from the modal loop. Messages left in the thread's queue outlive a
 * test, which is why the application test drains its quit message.
 */
#include "afx.h"

#include <gtest/gtest.h>
#include <functional>

#include <string>
#include <vector>

#include "WindowTestSupport.h"

using corvane_test::PumpUntil;
using corvane_test::RunLater;

namespace {
namespace afx_dialog_test {

const int kStaticId = 100;
const int kEditId = 101;

// A dialog template in memory: OK and Cancel buttons, a static text and an
// edit box, each item DWORD-aligned as the system reads them.
class TemplateBuilder {
public:
    // Writes the header in the order the system parses it: DLGTEMPLATE, menu, class, caption, then
    // point size and typeface. The last two are read only when DS_SETFONT is set, so the flag and
    // those two fields belong together. The item count starts at zero and grows with each Item
    // call.
    TemplateBuilder(const char* caption, DWORD style)
    {
        DLGTEMPLATE t = {};
        t.style = style | DS_SETFONT;
        t.cx = 200;
        t.cy = 100;
        Append(&t, sizeof(t));
        // Kept as an offset, not a pointer, because later appends can move the vector's storage.
        m_countOffset = offsetof(DLGTEMPLATE, cdit);
        Word(0);  // no menu
        Word(0);  // the dialog class
        Text(caption);
        Word(8);
        Text("MS Shell Dlg");
    }
    // Appends one control and counts it. The atom picks a predefined window class: 0x0080 is a
    // button, 0x0081 an edit box, 0x0082 a static.
    void Item(WORD id, WORD atom, const char* text, DWORD style, short x, short y, short cx, short cy)
    {
        Align();
        DLGITEMTEMPLATE item = {};
        item.style = style | WS_CHILD | WS_VISIBLE;
        item.x = x;
        item.y = y;
        item.cx = cx;
        item.cy = cy;
        item.id = id;
        Append(&item, sizeof(item));
        // This marker says that the next word is a class atom; any other nonzero value would be
        // read as the first character of a class name.
        Word(0xFFFF);
        Word(atom);
        Text(text);
        Word(0);  // no creation data
        // Taken only after the last append, since a pointer from before could refer to storage the
        // vector has given up.
        WORD* count = reinterpret_cast<WORD*>(&m_data[m_countOffset]);
        ++*count;
    }
    // The result points into this builder, so the builder has to stay alive and unchanged while
    // the template is in use.
    LPCDLGTEMPLATEA Get()
    {
        Align();
        return reinterpret_cast<LPCDLGTEMPLATEA>(m_data.data());
    }

private:
    void Append(const void* p, size_t n)
    {
        const BYTE* b = static_cast<const BYTE*>(p);
        m_data.insert(m_data.end(), b, b + n);
    }
    void Word(WORD w) { Append(&w, sizeof(w)); }
    // Template strings are UTF-16, so each byte is widened to one word, which is right for ASCII
    // text. An empty string still writes its terminating zero word.
    void Text(const char* text)
    {
        for (const char* p = text; *p; ++p)
            Word(static_cast<WORD>(static_cast<unsigned char>(*p)));
        Word(0);
    }
    // Pads to the next multiple of four, counted from the start of the buffer. In MakeTemplate the
    // header ends at byte 76, so OK needs no padding; its 30 bytes end at 106, and two zero bytes
    // put Cancel at 108.
    void Align()
    {
        while (m_data.size() % 4)
            m_data.push_back(0);
    }
    std::vector<BYTE> m_data;
    size_t m_countOffset = 0;
};

TemplateBuilder MakeTemplate(DWORD style)
{
    TemplateBuilder t("layer dialog", style);
    t.Item(IDOK, 0x0080, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 70, 50, 14);
    t.Item(IDCANCEL, 0x0080, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 70, 70, 50, 14);
    t.Item(kStaticId, 0x0082, "label", SS_LEFT, 10, 10, 80, 10);
    t.Item(kEditId, 0x0081, "", ES_LEFT | WS_BORDER | WS_TABSTOP, 10, 30, 80, 12);
    return t;
}

// Counts paint messages. The count can rise only if the control's messages pass through this
// object's map, so it proves that the window was really subclassed.
class LabelStatic : public CStatic {
public:
    int painted = 0;

protected:
    afx_msg void OnPaint()
    {
        ++painted;
        // Lets the system's own static procedure draw and validate the area; otherwise the window
        // would stay invalid and WM_PAINT would keep coming.
        Default();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(LabelStatic, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

class TestDialog : public CDialog {
public:
    // Typed as UINT so that the zero is taken as a resource number and not as a null pointer. The
    // template itself is supplied later.
    explicit TestDialog(CWnd* parent = nullptr) : CDialog(static_cast<UINT>(0), parent) { }
    LabelStatic label;
    std::vector<std::string> log;
    int endWith = 0;  // nonzero: OnInitDialog ends the dialog at once
    bool deleteOnNcDestroy = false;
    bool* destroyedFlag = nullptr;

protected:
    // Runs once to load and again to save, so on the second pass DDX_Control meets a label that is
    // already attached.
    void DoDataExchange(CDataExchange* dx) override
    {
        log.push_back(dx->m_bSaveAndValidate ? "save" : "load");
        DDX_Control(dx, kStaticId, label);
    }
    BOOL OnInitDialog() override
    {
        // Logged before the base call, because that call starts the data exchange which logs
        // "load".
        log.push_back("init");
        CDialog::OnInitDialog();
        if (endWith)
            EndDialog(endWith);
        // TRUE leaves it to the system to set the initial focus.
        return TRUE;
    }
    void OnOK() override
    {
        // The base handler saves the data after this entry, so the log ends with "save" and not
        // with "ok".
        log.push_back("ok");
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        log.push_back("cancel");
        CDialog::OnCancel();
    }
    // The last call made for the window. The flag must be set before the delete, as the members
    // are gone afterwards; deleteOnNcDestroy may be set only for a dialog made with new.
    void PostNcDestroy() override
    {
        if (destroyedFlag)
            *destroyedFlag = true;
        if (deleteOnNcDestroy)
            delete this;
    }
};

}  // namespace afx_dialog_test
}  // namespace

TEST(CDialog, ModelessCreateRunsInitAndTiesControls)
{
    using namespace afx_dialog_test;
    TemplateBuilder t = MakeTemplate(WS_POPUP | WS_CAPTION | WS_VISIBLE);
    // Lives outside the dialog so that it can still be read once the dialog has deleted itself.
    bool destroyed = false;
    TestDialog* dialog = new TestDialog;
    dialog->deleteOnNcDestroy = true;
    dialog->destroyedFlag = &destroyed;
    ASSERT_TRUE(dialog->CreateIndirect(t.Get()));
    HWND hwnd = dialog->m_hWnd;
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), dialog);
    ASSERT_EQ(dialog->log.size(), 2u);
    EXPECT_EQ(dialog->log[0], "init");
    EXPECT_EQ(dialog->log[1], "load");
    // The static control is now the label object's window.
    EXPECT_EQ(dialog->label.m_hWnd, ::GetDlgItem(hwnd, kStaticId));
    EXPECT_EQ(CWnd::FromHandlePermanent(dialog->label.m_hWnd), &dialog->label);
    // Paint messages come only when the queue has nothing more pressing, so the test has to pump
    // until one arrives.
    EXPECT_TRUE(PumpUntil([&] { return dialog->label.painted > 0; }));
    CString text;
    dialog->label.GetWindowText(text);
    EXPECT_EQ(text, "label");

    // OK reaches the map's handler, which takes the data back; a modeless
    // dialog only hides.
    ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(hwnd, IDOK)));
    EXPECT_EQ(dialog->log.back(), "save");
    EXPECT_FALSE(::IsWindowVisible(hwnd));
    EXPECT_TRUE(::IsWindow(hwnd));

    // The dialog deletes itself after its window goes.
    ::DestroyWindow(hwnd);
    EXPECT_TRUE(destroyed);
}

TEST(CDialog, DoModalEndsWithTheValueGivenToEndDialog)
{
    using namespace afx_dialog_test;
    TemplateBuilder t = MakeTemplate(WS_POPUP | WS_CAPTION);
    CWnd owner;
    ASSERT_TRUE(
        owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));

    TestDialog dialog(&owner);
    dialog.InitModalIndirect(t.Get());
    bool ownerDisabled = false;
    bool shown = false;
    // On a loaded machine the timer can be due before the loop first finds
    // its queue empty; the check then waits for a later turn (at most 40).
    int turns = 0;
    // A std::function, so that the lambda can name itself to be queued again. It and its captures
    // are locals that outlast DoModal, inside which the calls are made.
    std::function<void()> check = [&] {
        // turns counts only checks that find the dialog hidden. The fortieth goes on regardless,
        // after roughly two seconds, so a dialog that never shows fails the test instead of
        // hanging it.
        if (!dialog.IsWindowVisible() && ++turns < 40) {
            RunLater(50, check);
            return;
        }
        // Both states are read before EndDialog, since ending the dialog gives the owner back its
        // input.
        ownerDisabled = !owner.IsWindowEnabled();
        shown = dialog.IsWindowVisible() != FALSE;
        dialog.EndDialog(42);
    };
    RunLater(50, check);
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(shown) << "a template without WS_VISIBLE shows when the loop first idles";
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_EQ(dialog.log.front(), "init");

    // Escape in the edit box goes through IsDialogMessage to IDCANCEL.
    TestDialog escape(&owner);
    escape.InitModalIndirect(t.Get());
    RunLater(50, [&] {
        // The edit box exists only while DoModal runs, so it is looked up here. The key is posted,
        // not sent, because IsDialogMessage sees only what the loop takes from the queue.
        HWND edit = ::GetDlgItem(escape.m_hWnd, kEditId);
        ::PostMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 1);
    });
    EXPECT_EQ(escape.DoModal(), IDCANCEL);
    EXPECT_EQ(escape.log.back(), "cancel");

    // EndDialog in OnInitDialog ends the dialog before its loop runs.
    TestDialog early(&owner);
    early.InitModalIndirect(t.Get());
    early.endWith = 7;
    EXPECT_EQ(early.DoModal(), 7);

    // No template: -1 at once.
    CDialog missing(12345u, &owner);
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_FALSE(missing.Create(12345u, &owner));
    owner.DestroyWindow();
}

// The first callback runs inside the outer loop and opens the inner loop on top of it. The inner
// DoModal has to return 5 before the callback can end the outer dialog with 6.
TEST(CDialog, NestedModalLoopsUnwindInOrder)
{
    using namespace afx_dialog_test;
    TemplateBuilder t = MakeTemplate(WS_POPUP | WS_CAPTION | WS_VISIBLE);
    TestDialog outer;
    outer.InitModalIndirect(t.Get());
    int innerResult = 0;
    RunLater(30, [&] {
        TestDialog inner(&outer);
        inner.InitModalIndirect(t.Get());
        // Capturing inner by reference works because the enclosing callback stays blocked in
        // DoModal until this has run.
        RunLater(30, [&] { inner.EndDialog(5); });
        innerResult = static_cast<int>(inner.DoModal());
        outer.EndDialog(6);
    });
    EXPECT_EQ(outer.DoModal(), 6);
    EXPECT_EQ(innerResult, 5);
}

TEST(CStatic, CreatesASystemStaticAndHoldsItsPicture)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr));
    CStatic picture;
    ASSERT_TRUE(picture.Create("", SS_BITMAP | WS_VISIBLE, CRect(0, 0, 50, 50), &parent, 77));
    char className[16] = "";
    ::GetClassNameA(picture.m_hWnd, className, sizeof(className));
    EXPECT_STRCASEEQ(className, "Static");
    EXPECT_EQ(picture.GetDlgCtrlID(), 77);
    HBITMAP bitmap = ::CreateBitmap(8, 8, 1, 32, nullptr);
    // SetBitmap answers the previous picture, and a new control has none.
    EXPECT_EQ(picture.SetBitmap(bitmap), nullptr);
    EXPECT_EQ(picture.GetBitmap(), bitmap);
    // Destroying the parent takes the child window with it, and the object must drop its handle.
    // The bitmap stays the test's to delete.
    parent.DestroyWindow();
    EXPECT_EQ(picture.m_hWnd, nullptr);
    ::DeleteObject(bitmap);
}

namespace {
namespace afx_dialog_test {

// Posts its quit message before the loop starts, so AfxWinMain returns without further input.
class QuitApp : public CWinApp {
public:
    QuitApp() : CWinApp("Layer test") { }
    BOOL start = TRUE;
    int exits = 0;
    BOOL InitInstance() override
    {
        ::PostQuitMessage(9);
        return start;
    }
    int ExitInstance() override
    {
        ++exits;
        // The base answers the quit code, so the 9 posted above becomes 109, which tells this
        // override's result from a bare quit code.
        return CWinApp::ExitInstance() + 100;
    }
};

}  // namespace afx_dialog_test
}  // namespace

TEST(CWinApp, StandsForTheMainThreadAndRunsItsLoop)
{
    using namespace afx_dialog_test;
    EXPECT_EQ(AfxGetApp(), nullptr);
    {
        QuitApp app;
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_EQ(AfxGetThread(), &app);
        EXPECT_EQ(app.m_nThreadID, GetCurrentThreadId());
        EXPECT_STREQ(app.m_pszAppName, "Layer test");
        ASSERT_NE(app.m_pszExeName, nullptr);
        EXPECT_NE(std::string(app.m_pszExeName).find("test_platform"), std::string::npos);
        CWnd main;
        ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
        app.m_pMainWnd = &main;
        EXPECT_EQ(AfxGetMainWnd(), &main);
        // Cleared first, so that the application does not keep a pointer to a window about to go.
        app.m_pMainWnd = nullptr;
        main.DestroyWindow();

        // Started: the loop runs until WM_QUIT and answers ExitInstance.
        EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW), 109);
        EXPECT_EQ(app.exits, 1);
        // Refused: ExitInstance at once.
        app.start = FALSE;
        AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW);
        EXPECT_EQ(app.exits, 2);
        // InitInstance posted a quit message even though it refused, and no loop took it. Left in
        // the queue, it would end the loop of a later test on this thread.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }

        // Other threads reach the application object but are not its thread.
        CWinApp* seen = nullptr;
        CWinThread* thread = nullptr;
        HANDLE worker = CreateThread(
            nullptr, 0,
            [](LPVOID p) -> DWORD {
                // The worker frees the pair, but the pointers in it lead to the test's locals,
                // which stay valid because the test waits for the thread.
                auto* out = static_cast<std::pair<CWinApp**, CWinThread**>*>(p);
                *out->first = AfxGetApp();
                *out->second = AfxGetThread();
                delete out;
                return 0;
            },
            new std::pair<CWinApp**, CWinThread**>(&seen, &thread), 0, nullptr);
        WaitForSingleObject(worker, INFINITE);
        CloseHandle(worker);
        EXPECT_EQ(seen, &app);
        EXPECT_EQ(thread, nullptr);
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
    EXPECT_EQ(AfxGetThread(), nullptr);
}
