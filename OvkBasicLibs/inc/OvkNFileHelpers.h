#ifndef OVKNFILEHELPERS_H
#define OVKNFILEHELPERS_H
// The browser's file helpers that the image manager and the drop formats
// use: the shell's double-zero name lists. Internal image kinds (OvkNIsInternalImageFile),
// unique names (OvkNMakeUniqueName), the shell's delete and the shell links
// come with the thumbnail worker's and the shell items' headers.
#include <windows.h>
#include <shobjidl.h>

#include "afxcoll.h"
#include "OvkNShellItem.h"
#include "OvkNThumbThread.h"
#include "OvkZString.h"

// One heap buffer (new[]) holding every string with its zero and one more
// zero at the end; UTF-16 when wide. length gets its size in bytes. Null for
// an empty array or without memory. The caller deletes it with delete[].
char* OvkNMakeFileList(const CStringArray& names, bool wide, int* length);

#endif
