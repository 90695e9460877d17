#include "OvkNMail.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {
namespace ovkn_mail_test {

const char kChildFlag[] = "CORVANE_MAIL_CHILD";

std::string Env(const char* name)
{
    char buffer[4096];
    DWORD n = GetEnvironmentVariableA(name, buffer, sizeof(buffer));
    return n > 0 && n < sizeof(buffer) ? std::string(buffer, n) : std::string();
}

std::string LongPath()
{
    std::string path = "C:\\mail";
    while (path.size() < 300)
        path += "\\a folder with blanks";
    return path + "\\last picture.jpg";
}

// Runs in a process of its own that loads the stand-in MAPI32.DLL.
TEST(MailChild, SendsAttachmentsAndAnswersEachCode)
{
    if (Env(kChildFlag).empty())
        GTEST_SKIP() << "run by MailTest.StandInMapiRecordsAndAnswers";
    HWND owner = CreateWindowExA(0, "STATIC", "mail owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    SetForegroundWindow(owner);
    SetActiveWindow(owner);
    CStringArray files;
    files.Add("C:\\pics\\first.jpg");
    files.Add(LongPath().c_str());
    // Codes answered in turn: 0, 1, 3, then 2 and 0x1A (other errors).
    const int expected[] = {1, 1, 1, 0, 0};
    for (int e : expected) {
        EXPECT_EQ(OvkNSendFilesByMail(&files), e);
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
    CStringArray none;
    EXPECT_EQ(OvkNSendFilesByMail(&none), 0);
    EXPECT_EQ(OvkNSendFilesByMail(nullptr), 0);
    DestroyWindow(owner);
}

TEST(MailTest, StandInMapiRecordsAndAnswers)
{
    if (!Env(kChildFlag).empty())
        GTEST_SKIP();
    corvane_test::TempFolder folder;
    const std::string log = folder.File("mapi.log");
    char exe[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, exe, MAX_PATH), 0u);
    // The child is a copy of this program under a name of its own, with the
    // stand-in beside it: Wine takes the override of "mapi32" to native for
    // that program name from its application defaults (a variable set here
    // would not reach the child's loader).
    std::string folderOfExe = exe;
    folderOfExe.resize(folderOfExe.rfind('\\') + 1);
    const std::string child = folder.File("mailchild.exe");
    ASSERT_TRUE(CopyFileA(exe, child.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((folderOfExe + "mapi32.dll").c_str(), folder.File("mapi32.dll").c_str(), FALSE));
    const char kOverrides[] = "Software\\Wine\\AppDefaults\\mailchild.exe\\DllOverrides";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kOverrides, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "mapi32", 0, REG_SZ, reinterpret_cast<const BYTE*>("native"), 7);
    RegCloseKey(key);
    std::string command = "\"" + child + "\" --gtest_filter=MailChild.*";
    SetEnvironmentVariableA("CORVANE_MAPI_LOG", log.c_str());
    SetEnvironmentVariableA("CORVANE_MAPI_CODES", "0,1,3,2,26");
    SetEnvironmentVariableA(kChildFlag, "1");
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA("CORVANE_MAPI_LOG", nullptr);
    SetEnvironmentVariableA("CORVANE_MAPI_CODES", nullptr);
    SetEnvironmentVariableA(kChildFlag, nullptr);
    if (!started)
        RegDeleteKeyA(HKEY_CURRENT_USER, kOverrides);
    ASSERT_TRUE(started);
    // Bounded: a child stuck in a dialog fails the test instead of hanging it.
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    RegDeleteKeyA(HKEY_CURRENT_USER, kOverrides);
    EXPECT_EQ(code, 0u);

    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(text, line))
        lines.push_back(line);
    // Five calls of three lines each.
    ASSERT_EQ(lines.size(), 15u) << text.str();
    EXPECT_EQ(lines[0], "call 0 flags 9 owner-enabled 0 files 2");
    EXPECT_EQ(lines[1], "4294967295|first.jpg|C:\\pics\\first.jpg");
    EXPECT_EQ(lines[2], "4294967295|last picture.jpg|" + LongPath());
    EXPECT_EQ(lines[12], "call 4 flags 9 owner-enabled 0 files 2");
}

}  // namespace ovkn_mail_test
}  // namespace
