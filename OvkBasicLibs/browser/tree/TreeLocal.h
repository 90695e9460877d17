#ifndef CORVANE_TREELOCAL_H
#define CORVANE_TREELOCAL_H
// Helpers shared by the folder tree's files.
#include <windows.h>
#include <shlobj.h>

#include "afxstring.h"

namespace ovkn_tree {

// Shift-JIS aware lower-casing and case-blind comparison.
CString Lower(const char* text);
bool SameNoCase(const char* a, const char* b);
// A path whose second character is a colon, or that begins with two
// backslashes.
bool IsDriveOrNetworkPath(const char* path);
// The first two bytes of a drive path ("c:"), lower-cased; "" otherwise.
CString DrivePart(const char* path);
// Answers the shell's CompareIDs result as the signed low 16 bits; 0 when
// the comparison failed.
int CompareRelative(IShellFolder* folder, LPCITEMIDLIST a, LPCITEMIDLIST b);
// CompareIDs (with 0) succeeded and answered equal.
bool SameRelative(IShellFolder* folder, LPCITEMIDLIST a, LPCITEMIDLIST b);

}  // namespace ovkn_tree

#endif
