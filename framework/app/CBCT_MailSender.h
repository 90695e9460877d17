#ifndef CORVANE_CBCT_MAILSENDER_H
#define CORVANE_CBCT_MAILSENDER_H
// Sending files through the system's mail program with simple MAPI: a
// sender is made for one message, gathers attachments and opens the mail
// program's compose window with them. Interface thread only.
#include "afxwin.h"

#include <mapi.h>

class CBCT_MailSender {
public:
    // Loads MAPI32.DLL (each sender holds its own reference, so destroying
    // one never unloads the library under another) and finds MAPISendMail;
    // on failure shows the mail error box and records status 1 (library not
    // found) or 2 (no MAPISendMail).
    CBCT_MailSender();
    virtual ~CBCT_MailSender();
    CBCT_MailSender(const CBCT_MailSender&) = delete;
    CBCT_MailSender& operator=(const CBCT_MailSender&) = delete;

    // Whether simple MAPI is installed: the profile value "MAPI" of section
    // "MAIL" is nonzero and MAPI32.DLL is on the search path. The first
    // answer is kept for the process.
    static BOOL IsMailAvailable();
    // The last status (0 ready, 1 no library, 2 no MAPISendMail, 6 out of
    // memory while adding an attachment), reset to 0.
    int GetLastStatus();
    // Appends an attachment with copies of the path and the display name
    // (may be null); 1, or 0 with status 6 when memory runs out (the
    // earlier attachments stay).
    int AddAttachment(const char* path, const char* displayName);
    int GetAttachmentCount() const { return static_cast<int>(m_message.nFileCount); }
    // The compose window with the attachments: one blank a attachment is
    // added to the note (attachment i at the note's length before them
    // plus i), the application's safe owner stays disabled for the call.
    // The MAPI result (0 sent, 1 cancelled by the user, others errors).
    // The owner argument is not used.
    ULONG Send(CWnd* owner, ULONG flags);
    const CString& GetNoteText() const { return m_strNoteText; }
    void SetNoteText(const char* text) { m_strNoteText = text; }
    // Position of attachment i as last sent or added.
    ULONG GetAttachmentPosition(int i) const
    {
        return i >= 0 && i < static_cast<int>(m_message.nFileCount) ? m_message.lpFiles[i].nPosition : 0;
    }

private:
    void FreeAttachmentTexts();

    MapiMessage m_message = {};
    MapiRecipDesc m_originator = {};
    int m_nStatus = 0;
    CString m_strNoteText;
    LPMAPISENDMAIL m_pfnSendMail = nullptr;
    HMODULE m_hMapi = nullptr;  // this sender's reference to MAPI32.DLL
};

#endif
