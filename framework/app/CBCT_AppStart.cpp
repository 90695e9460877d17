// Single instance, the command line and the window of a start mode.
#include "CBCT_ApplicationApp.h"

#include "CBCT_Calc.h"
#include "CMainFrame.h"
#include "CommandRes.h"

#include <string.h>

namespace {
namespace cbct_app_start {

const char kActivateMessageName[] = "TALVORN_STUDIO_1_ACTIVE";

// The command line after the program's name.
const char* SkipProgramName(const char* line)
{
    if (line == nullptr)
        return "";
    while (*line == ' ' || *line == '\t')
        ++line;
    if (*line == '"') {
        const char* end = strchr(line + 1, '"');
        line = end ? end + 1 : line + strlen(line);
    } else {
        while (*line && *line != ' ' && *line != '\t')
            ++line;
    }
    if (*line == ' ' || *line == '\t')
        ++line;
    return line;
}

// The camera-communication library's window messages, registered by name
// when the library is loaded; the framework itself reads none of them.
const char* const kZinthMessageNames[] = {"ZinthObjectTransfer",    "ZinthDeviceRemove",      "ZinthDeviceAddRemove",
                                          "ZinthDevicePropChanged", "ZinthDeviceInfoChanged", "ZinthCaptureStatusEvent",
                                          "ZinthErrorEvent"};

struct ZinthMessages {
    UINT numbers[7] = {};
    ZinthMessages()
    {
        for (int i = 0; i < 7; ++i)
            numbers[i] = RegisterWindowMessageA(kZinthMessageNames[i]);
    }
};

const ZinthMessages g_zinthMessages;

}  // namespace cbct_app_start
}  // namespace

UINT CBCT_ApplicationApp::GetActivateMessage()
{
    return g_BCT_ActivateMessage;
}

int CBCT_ApplicationApp::BCT_PreInitInstance(const char* mutexName)
{
    using namespace cbct_app_start;
    // The handle stays open for the life of the process: it is what a later
    // start finds.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, mutexName);
    DWORD error = GetLastError();
    g_BCT_ActivateMessage = RegisterWindowMessageA(kActivateMessageName);
    if (g_BCT_ActivateMessage == 0)
        return 0;
    CCommandLineInfo info;
    DWORD attributes = 0;
    DecodeCommandLine(info, attributes);
    if (mutex == nullptr) {
        m_bSecondInstance = 1;
        return 0;
    }
    if (error != ERROR_ALREADY_EXISTS)
        return 1;
    // The running instance takes the start mode; the block only travels
    // with the message (it is valid in this process alone).
    const int length = m_strStartPath.GetLength();
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(length) + 1);
    if (block)
        memcpy(reinterpret_cast<char*>(block), static_cast<const char*>(m_strStartPath), length);
    PostMessageA(HWND_BROADCAST, g_BCT_ActivateMessage, static_cast<WPARAM>(m_nStartMode),
                 reinterpret_cast<LPARAM>(block));
    m_bSecondInstance = 1;
    return 0;
}

int CBCT_ApplicationApp::DecodeCommandLine(CCommandLineInfo& info, DWORD& attributes)
{
    ParseCommandLine(info);
    DecodeCommandLineText(cbct_app_start::SkipProgramName(GetCommandLineA()), attributes);
    // Standard processing opens nothing.
    info.m_nShellCommand = CCommandLineInfo::FileNew;
    info.m_strFileName.Empty();
    return 1;
}

int CBCT_ApplicationApp::DecodeCommandLineText(const char* text, DWORD& attributes)
{
    m_nStartMode = 0;
    m_strStartPath.Empty();
    CString line(text ? text : "");
    CString first = CBCT_Calc::GetSpaceString(line);
    // The rest starts one character after the first word (blanks before
    // the word do not shift it).
    const int wordStart = first.IsEmpty() ? 0 : line.Find(first);
    const int restStart = wordStart + first.GetLength() + 1;
    CString rest = restStart < line.GetLength() ? line.Mid(restStart) : CString();
    CString path = CBCT_Calc::GetDoubleString(rest);
    if (path.IsEmpty())
        path = rest;
    attributes = path.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path);
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (first == "/Gm" && folder) {
        m_nStartMode = 2;
        m_strStartPath = path;
    } else if (first == "/Gc" && folder) {
        m_nStartMode = 1;
        m_strStartPath = path;
    } else if (first == "/C") {
        m_nStartMode = 3;
        m_strStartPath = path;
    }
    return 1;
}

void CBCT_ApplicationApp::ActiveWindow(int mode, const char*)
{
    switch (mode) {
    case 1:
    case 2:
        CreateBrowseFrameWnd();
        if (IsEnableBrowseWnd())
            m_pBrowseFrame->PostMessage(WM_COMMAND, ID_TOOLS_IMPORT, 0);
        break;
    case 3:
        CreateCaptureFrameWnd();
        break;
    default:
        CreateBrowseFrameWnd();
        break;
    }
}
