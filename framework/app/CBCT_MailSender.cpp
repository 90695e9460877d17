#include "CBCT_MailSender.h"

#include "CBCT_Calc.h"
#include "OvkNMail.h"

#include <mapi.h>

#include <new>

namespace {

int g_available = -1;  // -1 not asked yet

}  // namespace

CBCT_MailSender::CBCT_MailSender()
{
    HMODULE mapi = OvkNLoadMapi();
    if (mapi == nullptr) {
        m_nStatus = 1;
        CBCT_Calc::BCT_MessageBox(nullptr, "The mail library MAPI32.DLL was not found.", MB_ICONSTOP);
        return;
    }
    m_pfnSendMail = reinterpret_cast<void*>(::GetProcAddress(mapi, "MAPISendMail"));
    if (m_pfnSendMail == nullptr) {
        m_nStatus = 2;
        CBCT_Calc::BCT_MessageBox(nullptr, "The mail library MAPI32.DLL is not valid.", MB_ICONSTOP);
    }
}

CBCT_MailSender::~CBCT_MailSender() { }

BOOL CBCT_MailSender::IsMailAvailable()
{
    if (g_available < 0) {
        char found[MAX_PATH] = "";
        g_available = ::GetProfileIntA("MAIL", "MAPI", 0) != 0 &&
                      ::SearchPathA(nullptr, "MAPI32.DLL", nullptr, MAX_PATH, found, nullptr) != 0;
    }
    return g_available != 0;
}

int CBCT_MailSender::GetLastStatus()
{
    const int status = m_nStatus;
    m_nStatus = 0;
    return status;
}

void CBCT_MailSender::AddAttachment(const char* path, const char* displayName)
{
    try {
        m_paths.push_back(path != nullptr ? path : "");
        m_names.push_back(displayName != nullptr ? displayName : "");
    } catch (const std::bad_alloc&) {
        m_nStatus = 6;
    }
}

ULONG CBCT_MailSender::Send(CWnd* owner, ULONG flags)
{
    if (m_pfnSendMail == nullptr)
        return MAPI_E_FAILURE;
    const size_t count = m_paths.size();
    std::vector<MapiFileDesc> files(count);
    // One blank in the note per attachment, as its position.
    std::string note(count, ' ');
    for (size_t i = 0; i < count; ++i) {
        files[i] = MapiFileDesc();
        files[i].nPosition = static_cast<ULONG>(i);
        files[i].lpszPathName = &m_paths[i][0];
        files[i].lpszFileName = m_names[i].empty() ? nullptr : &m_names[i][0];
    }
    MapiMessage message = {};
    message.lpszNoteText = count > 0 ? &note[0] : nullptr;
    message.nFileCount = static_cast<ULONG>(count);
    message.lpFiles = count > 0 ? files.data() : nullptr;
    HWND ownerWindow = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
    const BOOL wasEnabled = ownerWindow != nullptr && ::IsWindowEnabled(ownerWindow);
    if (wasEnabled)
        ::EnableWindow(ownerWindow, FALSE);
    const ULONG result = reinterpret_cast<LPMAPISENDMAIL>(m_pfnSendMail)(0, reinterpret_cast<ULONG_PTR>(ownerWindow),
                                                                         &message, flags | MAPI_DIALOG, 0);
    if (wasEnabled) {
        ::EnableWindow(ownerWindow, TRUE);
        ::SetActiveWindow(ownerWindow);
    }
    return result;
}
