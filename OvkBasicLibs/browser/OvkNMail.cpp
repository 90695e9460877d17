#include "OvkNMail.h"

#include "OvkNCatalogueUtil.h"
#include "afxapp.h"
#include "afxwin.h"

#include <mapi.h>

#include <string>
#include <vector>

namespace {
namespace ovkn_mail {

HMODULE g_mapi = nullptr;  // kept until the process ends

}  // namespace ovkn_mail
}  // namespace

HMODULE OvkNLoadMapi()
{
    using namespace ovkn_mail;
    if (g_mapi == nullptr)
        g_mapi = ::LoadLibraryA("MAPI32.DLL");
    return g_mapi;
}

int OvkNSendFilesByMail(const CStringArray* files)
{
    if (files == nullptr || files->GetSize() == 0)
        return 0;
    HMODULE mapi = OvkNLoadMapi();
    if (mapi == nullptr)
        return 0;
    LPMAPISENDMAIL sendMail = reinterpret_cast<LPMAPISENDMAIL>(::GetProcAddress(mapi, "MAPISendMail"));
    if (sendMail == nullptr)
        return 0;

    // Paths are handed over whole: a path cut short would name another file.
    const INT_PTR count = files->GetSize();
    std::vector<std::string> paths(count);
    std::vector<std::string> names(count);
    std::vector<MapiFileDesc> descs(count);
    for (INT_PTR i = 0; i < count; ++i) {
        paths[i] = (*files)[i].GetString();
        names[i] = OvkNGetFileTitle(paths[i].c_str(), false);
        if (names[i].size() > 260)
            names[i].resize(260);
        MapiFileDesc& d = descs[i];
        d = MapiFileDesc();
        d.nPosition = 0xFFFFFFFF;
        d.lpszPathName = &paths[i][0];
        d.lpszFileName = &names[i][0];
    }
    MapiMessage message = {};
    message.nFileCount = static_cast<ULONG>(count);
    message.lpFiles = descs.data();

    // Modal for the program: the mail client tends to enable its parent
    // between its logon and send dialogs, so the owner is kept disabled by
    // hand for the whole call.
    CWinApp* app = AfxGetApp();
    if (app != nullptr)
        app->EnableModeless(FALSE);
    HWND topLevel = nullptr;
    CWnd* owner = CWnd::GetSafeOwner(nullptr, &topLevel);
    HWND ownerWindow = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
    if (topLevel == ownerWindow || !::IsWindowEnabled(topLevel))
        topLevel = nullptr;
    else
        ::EnableWindow(topLevel, FALSE);
    if (ownerWindow != nullptr) {
        ::SetCapture(ownerWindow);
        ::SetFocus(nullptr);
        ::EnableWindow(ownerWindow, FALSE);
    }

    ULONG result = sendMail(0, reinterpret_cast<ULONG_PTR>(ownerWindow), &message, MAPI_LOGON_UI | MAPI_DIALOG, 0);

    if (ownerWindow != nullptr) {
        ::ReleaseCapture();
        ::EnableWindow(ownerWindow, TRUE);
        ::SetActiveWindow(nullptr);
        ::SetActiveWindow(ownerWindow);
        ::SetFocus(ownerWindow);
    }
    if (topLevel != nullptr)
        ::EnableWindow(topLevel, TRUE);
    if (app != nullptr)
        app->EnableModeless(TRUE);
    // A cancelled dialog and a refused logon are the user's choice.
    return result == SUCCESS_SUCCESS || result == MAPI_USER_ABORT || result == MAPI_E_LOGIN_FAILURE ? 1 : 0;
}
