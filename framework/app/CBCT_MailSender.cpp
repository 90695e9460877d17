/*
 * Builds one simple MAPI message and hands it to the system's mail program. The constructor loads
 * the library and finds the send function, AddAttachment grows the file array inside the message,
 * and Send places the attachments in the note and opens the compose window. Texts and arrays come
 * from malloc and realloc and go back through free. Send releases the attachment texts when it
 * returns, so attachments must be added before it and a sender serves one message.
 */
#include "CBCT_MailSender.h"

#include "CBCT_Calc.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
namespace cbct_mail_sender {

int g_available = -1;  // -1 not asked yet

// A null text stays null; a null result for a real text means that memory ran out, which
// AddAttachment tells apart.
char* CopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(length));
    if (copy != nullptr)
        memcpy(copy, text, length);
    return copy;
}

}  // namespace cbct_mail_sender
}  // namespace

CBCT_MailSender::CBCT_MailSender()
{
    m_hMapi = ::LoadLibraryA("MAPI32.DLL");
    if (m_hMapi == nullptr) {
        m_nStatus = 1;
        (void)CBCT_Calc::BCT_MessageBox(nullptr, "The mail library MAPI32.DLL could not be loaded.", MB_ICONSTOP);
        // The function pointer stays null, so a later Send returns MAPI_E_FAILURE without calling
        // anything.
        return;
    }
    m_pfnSendMail = reinterpret_cast<LPMAPISENDMAIL>(::GetProcAddress(m_hMapi, "MAPISendMail"));
    if (m_pfnSendMail == nullptr) {
        m_nStatus = 2;
        (void)CBCT_Calc::BCT_MessageBox(nullptr, "The mail library MAPI32.DLL is not valid.", MB_ICONSTOP);
    }
}

CBCT_MailSender::~CBCT_MailSender()
{
    // The texts go first, since they are reached through the arrays freed next.
    FreeAttachmentTexts();
    free(m_message.lpFiles);
    free(m_message.lpRecips);
    if (m_hMapi != nullptr)
        ::FreeLibrary(m_hMapi);
}

BOOL CBCT_MailSender::IsMailAvailable()
{
    using namespace cbct_mail_sender;
    if (g_available < 0) {
        char found[MAX_PATH] = "";
        // The path is searched only when the profile value is nonzero; either way the result is 0
        // or 1 and ends the asking.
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

int CBCT_MailSender::AddAttachment(const char* path, const char* displayName)
{
    const ULONG count = m_message.nFileCount;
    // With no array yet, realloc allocates one. On failure the old array stays valid and still
    // belongs to the message.
    MapiFileDesc* grown = static_cast<MapiFileDesc*>(realloc(m_message.lpFiles, sizeof(MapiFileDesc) * (count + 1)));
    if (grown == nullptr) {
        m_nStatus = 6;
        return 0;
    }
    // Stored at once, because realloc may have moved the array, even if a text copy fails below.
    m_message.lpFiles = grown;
    MapiFileDesc& file = grown[count];
    memset(&file, 0, sizeof file);
    file.nPosition = static_cast<ULONG>(-1);
    file.lpszPathName = cbct_mail_sender::CopyText(path != nullptr ? path : "");
    file.lpszFileName = cbct_mail_sender::CopyText(displayName);
    if (file.lpszPathName == nullptr || (displayName != nullptr && file.lpszFileName == nullptr)) {
        free(file.lpszPathName);
        free(file.lpszFileName);
        m_nStatus = 6;
        return 0;
    }
    // Raised last, so a half-filled entry is never counted, sent or freed twice.
    m_message.nFileCount = count + 1;
    return 1;
}

void CBCT_MailSender::FreeAttachmentTexts()
{
    for (ULONG i = 0; i < m_message.nRecipCount && m_message.lpRecips != nullptr; ++i) {
        free(m_message.lpRecips[i].lpszName);
        // Nulled so that the destructor's second pass frees nothing again. The counts stay, so the
        // attachment count and positions can still be asked after Send.
        m_message.lpRecips[i].lpszName = nullptr;
    }
    for (ULONG i = 0; i < m_message.nFileCount && m_message.lpFiles != nullptr; ++i) {
        free(m_message.lpFiles[i].lpszPathName);
        free(m_message.lpFiles[i].lpszFileName);
        m_message.lpFiles[i].lpszPathName = nullptr;
        m_message.lpFiles[i].lpszFileName = nullptr;
    }
}

ULONG CBCT_MailSender::Send(CWnd* owner, ULONG flags)
{
    (void)owner;
    if (m_pfnSendMail == nullptr)
        return MAPI_E_FAILURE;
    HCURSOR old = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    const int before = m_strNoteText.GetLength();
    // Each attachment needs a character of its own in the note. With the note "Hello" and three
    // attachments, the positions are 5, 6 and 7 and the note ends up 8 long.
    for (ULONG i = 0; i < m_message.nFileCount; ++i) {
        m_strNoteText += ' ';
        m_message.lpFiles[i].nPosition = static_cast<ULONG>(before) + i;
    }
    // Taken after the last blank is added, since appending may move the string's buffer.
    m_message.lpszNoteText = const_cast<char*>(static_cast<const char*>(m_strNoteText));
    m_message.lpOriginator = &m_originator;

    CWinApp* app = AfxGetApp();
    if (app != nullptr)
        app->EnableModeless(FALSE);
    HWND topLevel = nullptr;
    CWnd* safeOwner = CWnd::GetSafeOwner(nullptr, &topLevel);
    HWND ownerWindow = safeOwner != nullptr ? safeOwner->GetSafeHwnd() : nullptr;
    if (ownerWindow != nullptr) {
        ::SetCapture(ownerWindow);
        ::SetFocus(nullptr);
        ::EnableWindow(ownerWindow, FALSE);
    }
    const ULONG result = m_pfnSendMail(0, reinterpret_cast<ULONG_PTR>(ownerWindow), &m_message, flags | MAPI_DIALOG, 0);
    // The window is enabled before it is activated, because a disabled window cannot take the
    // focus.
    if (ownerWindow != nullptr) {
        ::ReleaseCapture();
        ::EnableWindow(ownerWindow, TRUE);
        ::SetActiveWindow(ownerWindow);
        ::SetFocus(ownerWindow);
    }
    // GetSafeOwner may have disabled the top-level window and handed it back here; it must be
    // enabled again.
    if (topLevel != nullptr)
        ::EnableWindow(topLevel, TRUE);
    if (app != nullptr)
        app->EnableModeless(TRUE);
    FreeAttachmentTexts();
    m_message.lpszNoteText = nullptr;
    ::SetCursor(old);
    return result;
}
