#ifndef OVKNIMAGEMGR_H
#define OVKNIMAGEMGR_H
// File operations of the thumbnail and folder windows that keep a folder's
// image-information file in step with its pictures: copy, move and
// update-copy through the shell, shortcuts, the carry-over of a picture's
// entry on rename, and the upkeep (off unless OvkNImageInfoUpkeep is set).
// Everything runs on the calling window's thread; shell links need COM.
#include <windows.h>

#include "afxcoll.h"
#include "OvkXImageInfo.h"
#include "OvkZString.h"

// Nonzero turns the image-information upkeep of file operations on; 0 at
// load and never set by the application.
extern int32_t OvkNImageInfoUpkeep;

class OvkNImageMgr {
public:
    enum Kind { kCopy = 1, kMove = 2, kShortcut = 4, kUpdateCopy = 256 };

    virtual ~OvkNImageMgr() { }

    // Copies, moves or update-copies the sources into destination through
    // SHFileOperationA, or makes shortcuts to them there. 1 when carried out
    // (whatever the shell reported), 0 for an empty list, an unknown kind or
    // no link object. aborted (when given) gets the shell's any-aborted
    // answer, also set when the shell answered an error. destinationManager
    // is an open writer of the destination's file or null (upkeep only).
    static int FileOperation(HWND owner, const CStringArray& sources, const char* destination, int kind,
                             OvkXImageManagerIO* destinationManager, BOOL* aborted);
    // CarryImageInfo with manager as both managers, removing the old entry,
    // without file time.
    static bool RenameImageInfo(OvkXImageManagerIO* manager, const char* oldPath, const char* newPath);
    // Records a copy of the source's entry under newPath (else destination
    // folder + "\" + the source's name); true when it was written. With
    // removeOld the source's entry goes, only once the new one is written.
    static bool CarryImageInfo(OvkXImageManagerIO* source, OvkXImageManagerIO* destination, const char* sourcePath,
                               const char* destinationFolder, bool removeOld, const char* newPath, bool takeFileTime);
    // Upkeep: removes the entries of pictures of one folder (with
    // onlyMissing those whose files are gone); true when the file opened.
    static bool RemoveImageInfo(const CStringArray& paths, bool onlyMissing);
    // Upkeep: drops entries whose pictures left the folder, once a week
    // unless forced. The number removed, 0 when skipped or when the folder
    // cannot be listed, -1 when a read-only file cannot be made writable.
    static int PurgeImageInfo(const char* folder, bool force);
};

// Whether the folder (a shortcut to one with resolveShortcut) holds
// "$ImgInfo.iaf".
bool OvkNHasImageInfoFile(const char* folder, bool resolveShortcut);
// Whether the file counts as a picture for the image-information file.
bool OvkNIsImageForInfo(const char* path, bool resolveShortcut);
// Appends the full path of every entry of the folder but "." and ".."; true
// when the array is then not empty.
bool OvkNListFolderEntries(CStringArray& out, const char* folder);

#endif
