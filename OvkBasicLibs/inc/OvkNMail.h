#ifndef CORVANE_OVKNMAIL_H
#define CORVANE_OVKNMAIL_H
// Mailing files: the files go to the user's mail client as attachments of a
// new message through Simple MAPI, loaded at run time so that the library
// starts without a mail system. Interface thread only.
#include "afxcoll.h"

#include <windows.h>

// The process's MAPI32.DLL, loaded on first use and kept; null when it
// cannot be loaded (a later call tries again).
HMODULE OvkNLoadMapi();
// Opens the mail client's send dialog with the files attached, the
// program's windows disabled meanwhile. 1 when the dialog ran without an
// error to report (sent, cancelled or logon refused), 0 when there was
// nothing to send, Simple MAPI is missing or the call failed.
int OvkNSendFilesByMail(const CStringArray* files);

#endif
