#ifndef OVKXSHELLLINK_H
#define OVKXSHELLLINK_H
// The two indirections between a catalogue and its picture files: shortcut
// files (".lnk"), which stand for the file they point to, and disc paths,
// which name a picture on a PhotoCD, FlashPix CD or Fuji colour CD whatever
// drive holds the disc: a 3-letter kind, the 12-character disc identifier,
// ':' at index 15 and the path on the disc after index 16.
//
// The shell link functions need COM initialised on the calling thread; they
// do not initialise it. Paths cross to the shell as UTF-16 from the system
// code page, at most 260 characters.
#include <windows.h>
#include <shobjidl.h>

#include "OvkFImageLink.h"
#include "OvkZString.h"

// A new shell link object, or null. The caller releases it.
IShellLinkA* OvkXNewShellLink();
// A shell link object loaded from a shortcut file, or null.
IShellLinkA* OvkXLoadShellLink(const char* shortcutPath);
// The link's target path (IShellLinkA::GetPath with the SLGP flags); empty
// for a null link or a failure.
OvkZString OvkXGetShellLinkPath(IShellLinkA* link, DWORD flags);
// The target of a shortcut file (SLGP_UNCPRIORITY); empty when the file
// cannot be loaded.
OvkZString OvkXGetShortcutTarget(const char* shortcutPath);
// Sets the target and the description (null allowed) and saves the link as
// the shortcut file: 1 when the file was saved; 0 when the link gave no
// file interface, the save failed, or the target or shortcut path is too
// long for the shell (refused, never cut).
int OvkXSaveShellLink(IShellLinkA* link, const char* targetPath, const char* shortcutPath, const char* description);
int OvkXSaveShellLinkFile(IShellLinkA* link, const char* shortcutPath);

// Disc paths (the rule of OvkIsDiscPath).
inline bool OvkXIsDiscPath(const char* path)
{
    return OvkIsDiscPath(path);
}
inline bool OvkXIsPhotoCdPath(const char* path)
{
    return OvkIsPcdDiscPath(path);
}
inline bool OvkXIsFlashPixCdPath(const char* path)
{
    return OvkIsFpxDiscPath(path);
}
inline bool OvkXIsFujiColorCdPath(const char* path)
{
    return OvkIsFcdDiscPath(path);
}
// The disc path of a path on a CD drive whose disc is of a known kind (the
// drive table's disc prefix followed by the path after "X:\"): 0, or -1.
int OvkXGetDiscPath(OvkZString* out, const char* path);
// The real path of a disc path on whichever CD drive holds its disc (the
// drive's root and the path on the disc): 0, or -1 for no disc path or no
// drive holding the disc. With askUser, a message box asks for the disc
// until it is found or the user cancels.
int OvkXResolveDiscPath(OvkZString* out, const char* discPath, bool askUser);
// The part of a disc path after its first 16 characters: 0, or -1 when the
// path is no disc path.
int OvkXGetDiscLocalPart(OvkZString* out, const char* discPath);

#endif
