#ifndef OVKNFILEHELPERS_H
#define OVKNFILEHELPERS_H
// The browser's file helpers that the catalogue's folder side files use:
// internal image kinds, the shell's double-zero name lists, unique names,
// the shell's delete and the thin shell-link forwarders.
#include <windows.h>
#include <shobjidl.h>

#include "afxcoll.h"
#include "OvkZString.h"

// True for the library's internal image kinds (daf, ilf, itf, ibf, iif, dci,
// dlf, dhf, ihf, imf), with or without the dot, any letter case.
bool OvkNIsInternalImageFile(const char* extension);
// One heap buffer (new[]) holding every string with its zero and one more
// zero at the end; UTF-16 when wide. length gets its size in bytes. Null for
// an empty array or without memory. The caller deletes it with delete[].
char* OvkNMakeFileList(const CStringArray& names, bool wide, int* length);
// pathWithoutExtension + extension when no file of that name exists, else
// the first free "%s (%d)%s" counting from 2; empty when none up to 9999 is
// free.
OvkZString OvkNMakeUniqueName(const char* pathWithoutExtension, const char* extension);
// Deletes files or folders through the shell's delete (FO_DELETE) with the
// flags; 1 when the shell reported success. A path of one name only.
int OvkNShellDelete(HWND owner, const char* path, int flags);

// Forwarders to the catalogue's shell links (COM initialised by the caller).
IShellLinkA* OvkNLoadShellLink(const char* shortcutPath);
IShellLinkA* OvkNNewShellLink();
OvkZString OvkNGetShellLinkPath(IShellLinkA* link, DWORD flags);
int OvkNSaveShellLink(IShellLinkA* link, const char* targetPath, const char* shortcutPath, const char* description);

#endif
