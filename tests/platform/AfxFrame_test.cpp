/*
 * Covers the application object's stored settings, the recent file list kept in them, command-line
 * words and the main frame's life. Tests that need an application create a ProfileApp, which
 * becomes the current one; the settings tests call SetRegistryKey first, so that what is written
 * lands in the registry under a key of that object's own. The settings are checked both through
 * the class and through direct registry reads.
 */
#include "afx.h"

#include <gtest/gtest.h>

#include <string>

namespace {
namespace afx_frame_test {

// An application object with its profile under a registry key of its own.
class ProfileApp : public CWinApp {
public:
    ProfileApp() : CWinApp("Frame test")
    {
        // Process ID and tick count keep runs apart, so the tests that expect defaults do not find
        // values from another run.
        char key[64];
        snprintf(key, sizeof(key), "Corvane-frame-test-%lu-%lu", GetCurrentProcessId(), GetTickCount());
        m_key = key;
    }
    // Removes the whole key with its sections, so nothing a test has written outlasts the object.
    ~ProfileApp() override { RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\" + m_key).c_str()); }
    std::string m_key;
};

}  // namespace afx_frame_test
}  // namespace

TEST(CWinApp, ProfileSettingsLieUnderTheRegistryKey)
{
    using namespace afx_frame_test;
    ProfileApp app;
    app.SetRegistryKey(app.m_key.c_str());
    // Nothing has been stored yet, so the given defaults must come back.
    EXPECT_EQ(app.GetProfileInt("Section", "Number", 17), 17u);
    EXPECT_STREQ(app.GetProfileString("Section", "Text", "none"), "none");
    EXPECT_TRUE(app.WriteProfileInt("Section", "Number", -5));
    EXPECT_TRUE(app.WriteProfileString("Section", "Text", "value"));
    // The value is stored as an unsigned DWORD: -5 becomes 4294967291, and the cast turns it back
    // into -5.
    EXPECT_EQ(static_cast<int>(app.GetProfileInt("Section", "Number", 17)), -5);
    EXPECT_STREQ(app.GetProfileString("Section", "Text"), "value");
    // The application's name is the profile's sub-key.
    DWORD value = 0, size = sizeof(value);
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, ("Software\\" + app.m_key + "\\Frame test\\Section").c_str(), "Number",
                           RRF_RT_REG_DWORD, nullptr, &value, &size),
              ERROR_SUCCESS);
    // An empty profile name puts the sections right under the key.
    free(const_cast<char*>(app.m_pszProfileName));
    // Copied with _strdup because the name is a heap string, released with free as on the line
    // above.
    app.m_pszProfileName = _strdup("");
    EXPECT_TRUE(app.WriteProfileString("Direct", "Text", "here"));
    char text[16] = "";
    DWORD length = sizeof(text);
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, ("Software\\" + app.m_key + "\\Direct").c_str(), "Text", RRF_RT_REG_SZ,
                           nullptr, text, &length),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "here");
    // A null text deletes the entry, so the next read falls back to its default.
    EXPECT_TRUE(app.WriteProfileString("Direct", "Text", nullptr));
    EXPECT_STREQ(app.GetProfileString("Direct", "Text", "gone"), "gone");
}

TEST(CRecentFileList, NewestFirstWithoutDoublesAndKeptInTheProfile)
{
    using namespace afx_frame_test;
    ProfileApp app;
    app.SetRegistryKey(app.m_key.c_str());
    CRecentFileList list(5, "My Recent File List", "MyFile%d", 3);
    list.Add("C:\\a.jpg");
    list.Add("C:\\b.jpg");
    // Names are compared without regard to case, and the newer spelling replaces the older.
    list.Add("C:\\A.JPG");  // the same file moves up
    EXPECT_STREQ(list[0], "C:\\A.JPG");
    EXPECT_STREQ(list[1], "C:\\b.jpg");
    // An unused place reads as an empty string.
    EXPECT_STREQ(list[2], "");
    list.Add("C:\\c.jpg");
    // Three places are kept: after c the order is c, A, b, and adding d makes it d, c, A, with b
    // gone.
    list.Add("C:\\d.jpg");  // the oldest drops out
    EXPECT_STREQ(list[0], "C:\\d.jpg");
    EXPECT_STREQ(list[2], "C:\\A.JPG");
    list.WriteList();
    // A second, empty list shows that the names come from the stored settings and not from memory.
    CRecentFileList read(5, "My Recent File List", "MyFile%d", 3);
    read.ReadList();
    EXPECT_STREQ(read[0], "C:\\d.jpg");
    EXPECT_STREQ(read[1], "C:\\c.jpg");
    EXPECT_STREQ(read[2], "C:\\A.JPG");
    // Stored entries are numbered from 1, although the constructor was given 5, so list[0] is
    // MyFile1.
    EXPECT_STREQ(app.GetProfileString("My Recent File List", "MyFile1"), "C:\\d.jpg");

    app.LoadStdProfileSettings(4);
    ASSERT_NE(app.m_pRecentFileList, nullptr);
    EXPECT_EQ(app.m_pRecentFileList->GetSize(), 4);
    app.AddToRecentFileList("C:\\e.jpg");
    EXPECT_STREQ((*app.m_pRecentFileList)[0], "C:\\e.jpg");
    EXPECT_EQ(app.OpenDocumentFile("C:\\e.jpg"), nullptr);
}

TEST(CCommandLineInfo, WordsAndSwitches)
{
    CCommandLineInfo info;
    // A switch arrives without its dash or slash, and the second argument is what marks it as one.
    info.ParseParam("nologo", TRUE, FALSE);
    EXPECT_FALSE(info.m_bShowSplash);
    info.ParseParam("C:\\photo.jpg", FALSE, TRUE);
    EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);
    EXPECT_STREQ(info.m_strFileName, "C:\\photo.jpg");
}

TEST(CFrameWnd, LoadsItsTitleAndEndsTheLoopAsMainWindow)
{
    using namespace afx_frame_test;
    ProfileApp app;
    // Made with new because the frame deletes itself with its window.
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->LoadFrame(128, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    char title[64] = "";
    GetWindowTextA(frame->GetSafeHwnd(), title, sizeof(title));
    EXPECT_STREQ(title, "TALVORN") << "the text of string resource 128";
    // FWS_ADDTOTITLE is meant for the framework and must not reach the real window's style.
    EXPECT_FALSE(GetWindowLongA(frame->GetSafeHwnd(), GWL_STYLE) & FWS_ADDTOTITLE);
    app.m_pMainWnd = frame;
    // Saved now, because the frame object no longer exists once WM_CLOSE has returned.
    HWND hwnd = frame->GetSafeHwnd();
    // Closing the main frame destroys it (the object goes with it) and
    // ends the message loop.
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    MSG msg;
    // Finding the quit message also removes it, so it cannot end a later loop on this thread.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}
