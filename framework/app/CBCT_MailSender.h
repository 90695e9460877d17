#ifndef CORVANE_CBCT_MAILSENDER_H
#define CORVANE_CBCT_MAILSENDER_H
// Sending files through the system's mail program with simple MAPI: the
// sender loads the MAPI library (kept for the process), gathers attachments
// and opens the mail program's compose window with them. Interface thread
// only.
#include "afx.h"

#include <string>
#include <vector>

class CBCT_MailSender {
public:
    // Loads MAPI32.DLL and finds MAPISendMail; on failure shows the MAPI
    // error box and records status 1 (library not found) or 2 (invalid).
    CBCT_MailSender();
    ~CBCT_MailSender();
    CBCT_MailSender(const CBCT_MailSender&) = delete;
    CBCT_MailSender& operator=(const CBCT_MailSender&) = delete;

    // Whether simple MAPI is installed: the profile value "MAPI" of section
    // "MAIL" is nonzero and MAPI32.DLL is on the search path. Computed once.
    static BOOL IsMailAvailable();
    // The last status, reset to 0.
    int GetLastStatus();
    // Appends an attachment (display name may be null); status 6 when
    // memory runs out.
    void AddAttachment(const char* path, const char* displayName);
    int GetAttachmentCount() const { return static_cast<int>(m_paths.size()); }
    // The compose window with the attachments, the owner disabled for the
    // call; the MAPI result (0 sent, 1 cancelled by the user, others errors).
    ULONG Send(CWnd* owner, ULONG flags);

private:
    int m_nStatus = 0;
    void* m_pfnSendMail = nullptr;  // MAPISendMail of the kept library
    std::vector<std::string> m_paths;
    std::vector<std::string> m_names;
};

#endif
