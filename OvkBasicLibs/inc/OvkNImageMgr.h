#ifndef OVKNIMAGEMGR_H
#define OVKNIMAGEMGR_H
// File operations of the thumbnail and folder windows that keep a folder's
// image-information file in step with its pictures: copy, move and
// update-copy through the shell, shortcuts, the carry-over of a picture's
// entry on rename, and the upkeep (off unless OvkNImageInfoUpkeep is set).
// Everything runs on the calling window's thread; shell links need COM.
#include <windows.h>

#include "afxcoll.h"
#include "OvkNImageInfo.h"
#include "OvkXImageInfo.h"
#include "OvkZString.h"

class OvkNFileData;
class OvkZTccb;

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
    // without file time. Without a manager, a rename within one folder opens
    // its file once and saves the new entry and the removal together.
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

    // The picture's recorded settings as a flat record (reset first). With
    // an image buffer, a missing colour block is measured and a missing
    // brightness block takes its defaults (each enabled when asked); an
    // unknown size is read from the picture; with save, what was found is
    // written back. elementOut (when given) gets the element (owned by the
    // caller, null when none). 1 when the recorded package mapped whole.
    static int GetImageInfo(const char* picturePath, OvkNImageInfo* info, OvkXImageManagerIO* manager,
                            OvkFImageElement** elementOut, OvkZTccb* image, bool save, bool enableColour,
                            bool enableBrightness);
    // Records the settings on the given element, else on the recorded one,
    // else on a new one. 1 when the entry was written.
    static int SetImageInfo(const char* picturePath, const OvkNImageInfo* info, OvkXImageManagerIO* manager,
                            OvkFImageElement* element);
    // The element's size, rotation and filters into the record (fields the
    // element has no filter for stay). 1 when the package holds at least one
    // filter and none unknown; 0 otherwise or for null.
    static int ElementToInfo(OvkNImageInfo* info, OvkFImageElement* element);
    // Size (when known), rotation and a new package from the record. 1, or
    // 0 for null or when the package cannot be made.
    static int InfoToElement(OvkFImageElement* element, const OvkNImageInfo* info);
    // A copy of the picture's element (owned by the caller, null when none):
    // it takes the file record's modification time, and one recorded for
    // another time is reset (no size, rotation or filters).
    static OvkFImageElement* GetElementForFile(OvkNFileData* file, const char* picturePath,
                                               OvkXImageManagerIO* manager);
    // Records the rotation (an element is made when none is recorded); true
    // when written.
    static bool SetRotation(const char* picturePath, int degrees, OvkXImageManagerIO* manager);
    // The recorded rotation in degrees; without an entry and readMetadata,
    // the one the picture's Exif orientation gives; else 0.
    static int GetRotation(const char* picturePath, OvkXImageManagerIO* manager, bool readMetadata);

    // Writes an empty file into a folder without one: 1 when it exists or
    // was written, 0 when the folder is missing or the file cannot be
    // opened, or the failed save's code (nonzero, never 1).
    static int CreateImageInfoFile(const char* folder);
    // Moves the folder's file to the recycle bin: 1 when there is none or it
    // went, 0 when the shell refused.
    static int DeleteImageInfoFile(HWND owner, const char* folder);
    // The file's modification and creation times (seconds since 1970); false
    // when there is none or an output is null.
    static bool GetImageInfoFileTime(const char* folder, int32_t* modified, int32_t* created);
    // OvkXGetImageInfoFolder without its trailing separator unless kept.
    static OvkZString GetInfoFolder(const char* folder, bool keepSeparator);

    // The folder that keeps shortcuts to folders with image-information
    // files; empty (nothing is done) until set. Calling thread only.
    static void SetShortcutFolder(const char* folder);
    static OvkZString GetShortcutFolder();
    // A shortcut to a folder that holds an image-information file, in the
    // shortcut folder (the given one, else the set one). 1 when made or one
    // exists (or the folder lies inside the shortcut folder); 0 otherwise.
    static int CreateShortcut(const char* folder, const char* shortcutFolder, const char* iconPath, int iconIndex);
    // The path of a shortcut there that points to the folder, or empty.
    static OvkZString FindShortcut(const char* folder, const char* shortcutFolder);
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
