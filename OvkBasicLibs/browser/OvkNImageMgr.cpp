// The image manager's file operations: the shell's copy, move and
// update-copy, shortcuts, and the image-information entries that follow
// pictures (the carry-over on rename always; the rest while the upkeep is on).
#include "OvkNImageMgr.h"

#include <shellapi.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "OvkFImageLink.h"
#include "OvkNCatalogueUtil.h"
#include "OvkNFileHelpers.h"
#include "OvkNGroupFile.h"
#include "OvkNScrambleExt.h"
#include "OvkNThumbnailCache.h"
#include "OvkXShellLink.h"
#include "OvkYFile.h"
#include "Win32Handles.h"

int32_t OvkNImageInfoUpkeep = 0;

namespace {
namespace ovkn_image_mgr {

const char kInfoName[] = "$ImgInfo.iaf";
const FILEOP_FLAGS kUndo = 0x40;          // FOF_ALLOWUNDO
const FILEOP_FLAGS kUndoRename = 0x48;    // and FOF_RENAMEONCOLLISION
const FILEOP_FLAGS kUpdateFlags = 0x250;  // undo, no confirmation, no confirmation for new folders
const int kHoursBetweenPurges = 168;
// "%s\%s" + "へのｼｮｰﾄｶｯﾄ" (a shortcut to ...) in the system code page.
const char kShortcutTo[] = "\x82\xd6\x82\xcc\xbc\xae\xb0\xc4\xb6\xaf\xc4";

OvkZString FolderOf(const char* path)
{
    return OvkZString(OvkYFile::GetFolderPath(path, false));
}

OvkZString NameOf(const char* path)
{
    return OvkZString(OvkYFile::GetFileNamePart(path));
}

// True for folders as well as files.
bool Exists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// The extension a file is judged by: a shortcut's target's with resolve.
OvkZString JudgedExtension(const char* path, bool resolveShortcut)
{
    // A shortcut is judged by what it points to, so a link to a.jpg counts as a picture although
    // its own name ends in .lnk.
    if (resolveShortcut && OvkNIsShortcutFile(path)) {
        const OvkZString target = OvkXGetShortcutTarget(path);
        return OvkZPath::GetFileExt(target, false);
    }
    return OvkZPath::GetFileExt(OvkZString(path), false);
}

bool IsSupportedPicture(const char* path)
{
    return OvkNIsSupportedExtensionDefault(JudgedExtension(path, true), nullptr);
}

// The last write time of a file in whole seconds since 1601 (the unit the
// catalogue's side files compare in).
bool GetWriteSeconds(const char* path, ULONGLONG* out)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return false;
    // File times count 100 ns steps, so dividing by 10,000,000 gives seconds and drops the
    // fraction. Two writes within the same second compare as equal.
    const FILETIME& t = data.ftLastWriteTime;
    *out = ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000000ULL;
    return true;
}

// A file's modification time in seconds since 1970, or -1.
int32_t UnixTime(const char* path)
{
    ULONGLONG seconds = 0;
    if (!GetWriteSeconds(path, &seconds))
        return -1;
    // The seconds between 1601 and 1970. A file written one minute into 1970 has 11644473660
    // seconds and comes out as 60; earlier times give -1.
    const ULONGLONG epoch = 11644473600ULL;
    return seconds < epoch ? -1 : static_cast<int32_t>(seconds - epoch);
}

// Upkeep of one file operation, decided before the shell runs.
struct Upkeep {
    bool on = false;
    OvkXImageManagerIO* destination = nullptr;  // not owned unless openedHere
    // Set when the destination manager was opened during the operation. A manager handed in by the
    // caller keeps this false, and CloseUpkeep then leaves its closing to the caller.
    bool openedHere = false;
    OvkXImageManagerIO* source = nullptr;  // owned
};

// Looks for the information file only in the first entry's folder, so a batch is expected to come
// from one folder. One supported picture in the list is enough to turn the upkeep on.
bool UpkeepApplies(const CStringArray& work)
{
    if (OvkNImageInfoUpkeep == 0 || work.GetSize() == 0 || !OvkNHasImageInfoFile(FolderOf(work[0]), false))
        return false;
    for (INT_PTR i = 0; i < work.GetSize(); ++i)
        if (IsSupportedPicture(work[i]))
            return true;
    return false;
}

void CloseUpkeep(Upkeep& u)
{
    (void)OvkXImageManagerIO::Close(u.source, true, true);
    u.source = nullptr;
    if (u.openedHere)
        (void)OvkXImageManagerIO::Close(u.destination, true, true);
    u.destination = nullptr;
}

// The entries of copied or moved pictures follow them.
void CarryAfterTransfer(Upkeep& u, const CStringArray& arrived, const char* destination, bool sameFolder, bool move)
{
    // Without a manager from the caller one is opened here, and openedHere makes CloseUpkeep close
    // it again.
    if (u.destination == nullptr) {
        u.destination = OvkXImageManagerIO::OpenForWriting(destination);
        u.openedHere = true;
    }
    // Within one folder the target path built below would be the source path itself, so there is
    // nothing to carry.
    if (!sameFolder && arrived.GetSize() > 0) {
        // One source manager serves the whole list, taken from the first arrived file's folder.
        u.source = OvkXImageManagerIO::OpenForWriting(FolderOf(arrived[0]));
        if (u.source != nullptr && u.destination != nullptr) {
            for (INT_PTR i = 0; i < arrived.GetSize(); ++i) {
                (void)OvkNImageMgr::CarryImageInfo(u.source, u.destination, arrived[i], destination, move, nullptr,
                                                   false);
                // The thumbnail entries follow under the same target name that CarryImageInfo
                // builds from the folder. They are moved or copied whatever that call returned.
                const OvkZString target = OvkZString(destination) + "\\" + NameOf(arrived[i]);
                if (move)
                    (void)OvkXThumbnailServer::MoveEntries(arrived[i], target);
                else
                    (void)OvkXThumbnailServer::CopyEntries(arrived[i], target);
            }
        }
    }
    CloseUpkeep(u);
}

// The shortcut's name part: the file's name, or for a shortcut the name of
// the file at its end (while the new shortcut points to the shortcut file).
OvkZString ShortcutNamePart(const char* entry)
{
    if (OvkNIsShortcutFile(entry)) {
        const OvkZString target = OvkXGetShortcutTarget(entry);
        // A shortcut without a readable target falls through and lends its own name instead.
        if (!target.IsEmpty())
            return NameOf(target);
    }
    return NameOf(entry);
}

// The first free shortcut name; empty when none fits the shell's 260
// characters (refused rather than cut).
OvkZString FreeShortcutName(const char* folder, const char* namePart)
{
    OvkZString name;
    name.Format("%s\\%s%s.lnk", folder, namePart, kShortcutTo);
    // Numbering starts at 2 because the plain name counts as the first: a.jpg gets the bare
    // suffix, then the suffix with (2), then (3), until a name is free.
    for (int n = 2; Exists(name); ++n)
        name.Format("%s\\%s%s (%d).lnk", folder, namePart, kShortcutTo, n);
    return name.GetLength() < MAX_PATH ? name : OvkZString();
}

// Returns 0 only when no shell link object can be made. Otherwise it returns 1, even if single
// shortcuts were skipped. One link object is reused for all entries and released at the end.
int MakeShortcuts(const CStringArray& work, const char* destination, OvkXImageManagerIO* destinationManager)
{
    IShellLinkA* link = OvkXNewShellLink();
    if (link == nullptr)
        return 0;
    Upkeep u;
    u.on = UpkeepApplies(work);
    u.destination = destinationManager;
    if (u.on) {
        if (u.destination == nullptr) {
            u.destination = OvkXImageManagerIO::OpenForWriting(destination);
            u.openedHere = true;
        }
        const OvkZString sourceFolder = FolderOf(work[0]);
        // Source stays null when both folders are the same; the destination manager then serves
        // for reading as well as writing.
        if (OvkZMbcs::CompareNoCase(sourceFolder, OvkNTrimPathSeparator(destination).c_str()) != 0)
            u.source = OvkXImageManagerIO::OpenForReading(sourceFolder);
    }
    for (INT_PTR i = 0; i < work.GetSize(); ++i) {
        const OvkZString shortcut = FreeShortcutName(destination, ShortcutNamePart(work[i]));
        if (shortcut.IsEmpty() || OvkXSaveShellLink(link, work[i], shortcut, nullptr) == 0)
            continue;  // a shortcut that cannot be saved leaves no file
        if (u.on && Exists(shortcut) && u.destination != nullptr) {
            // The entry is copied under the shortcut's path with the old one kept, and it takes
            // the shortcut file's time instead of the picture's.
            OvkXImageManagerIO* source = u.source != nullptr ? u.source : u.destination;
            (void)OvkNImageMgr::CarryImageInfo(source, u.destination, work[i], nullptr, false, shortcut, true);
            if (IsSupportedPicture(work[i]))
                (void)OvkXThumbnailServer::CopyEntries(work[i], shortcut);
        }
    }
    link->Release();
    if (u.on) {
        (void)OvkXImageManagerIO::Close(u.source, false, true);
        // The source was opened for reading and has just been closed without saving. Clearing it
        // keeps CloseUpkeep, which asks for saving, from closing it a second time.
        u.source = nullptr;
        CloseUpkeep(u);
    }
    return 1;
}

// The pictures that left their folders leave its group file too; one file
// open at a time, committed when the folder changes. Results are not
// checked: a group file that cannot be opened stays as it was.
void ForgetMovedInGroupFiles(const CStringArray& arrived)
{
    OvkNGroupFile file;
    CString folder;
    bool open = false;
    for (INT_PTR i = 0; i < arrived.GetSize(); ++i) {
        const CString from = OvkYFile::GetFolderPath(arrived[i], false);
        // Only neighbouring paths share an open file. A list ordered A, A, B opens two group
        // files, while A, B, A opens A's twice with the same result.
        if (!open || from.CompareNoCase(folder) != 0) {
            if (open) {
                (void)file.Commit(true);
                (void)file.Close();
            }
            (void)file.Open(from, 0);
            open = true;
            folder = from;
        }
        (void)file.RemoveFile(NameOf(arrived[i]));
    }
    // The last folder has no folder change after it, so its file is committed and closed here.
    if (open) {
        (void)file.Commit(true);
        (void)file.Close();
    }
}

}  // namespace ovkn_image_mgr
}  // namespace

// Adds full paths to out without clearing it. The result only says whether out holds anything, so
// a caller that wants to know about this folder passes an empty array.
bool OvkNListFolderEntries(CStringArray& out, const char* folder)
{
    const OvkZString base = OvkZString(OvkNTrimPathSeparator(folder).c_str());
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(base + "\\*.*", &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            // The search also returns the folder itself and its parent; letting them through would
            // send the recursive update-copy round in circles.
            if (strcmp(data.cFileName, ".") != 0 && strcmp(data.cFileName, "..") != 0)
                out.Add(CString(base + "\\" + data.cFileName));
        } while (FindNextFileA(h, &data));
        FindClose(h);
    }
    return out.GetSize() > 0;
}

bool OvkNHasImageInfoFile(const char* folder, bool resolveShortcut)
{
    using namespace ovkn_image_mgr;
    if (folder == nullptr || folder[0] == 0)
        return false;
    OvkZString path = OvkNTrimPathSeparator(folder).c_str();
    if (resolveShortcut && OvkNIsShortcutFile(path)) {
        const OvkZString target = OvkXGetShortcutTarget(path);
        if (!target.IsEmpty())
            path = target;
    }
    // The file name is appended directly to base, so base has to end in a separator.
    const OvkZString base = OvkXGetImageInfoFolder(path + "\\");
    if (base.IsEmpty())
        return false;
    CFileStatus status;
    return OvkYFile::GetStatus(base + kInfoName, status);
}

bool OvkNIsImageForInfo(const char* path, bool resolveShortcut)
{
    if (path == nullptr)
        return false;
    int kind = 0;
    (void)OvkNStripScrambleExt(path, &kind);
    // A scrambled name is settled by its kind alone: kind 1 counts as a picture, any other kind
    // does not, and the extension is no longer looked at.
    if (kind != 0)
        return kind == 1;
    const OvkZString extension = ovkn_image_mgr::JudgedExtension(path, resolveShortcut);
    return OvkNIsInternalImageFile(extension) || OvkNIsSupportedExtensionDefault(extension, nullptr);
}

// Narrows the sources to a work list, lets the shell do the copy or move, then works out what
// arrived and updates the group files and image information. Returns 0 when the kind is unknown,
// nothing needs doing or the list cannot be built, and 1 once the shell has run, even if it
// failed; only aborted tells the difference. The early returns and the shortcut branch leave
// aborted untouched, so callers set it beforehand. The destination is joined with a backslash
// throughout and is expected without one at its end.
int OvkNImageMgr::FileOperation(HWND owner, const CStringArray& sources, const char* destination, int kind,
                                OvkXImageManagerIO* destinationManager, BOOL* aborted)
{
    using namespace ovkn_image_mgr;
    if (destination == nullptr || (kind != kCopy && kind != kMove && kind != kShortcut && kind != kUpdateCopy))
        return 0;
    CStringArray work;
    if (kind != kUpdateCopy) {
        work.Copy(sources);
    } else {
        // An update-copy sorts each source by what stands at its target: nothing there copies it
        // whole, a folder there is entered and updated entry by entry, and a file there is
        // replaced only if it is older.
        for (INT_PTR i = 0; i < sources.GetSize(); ++i) {
            const OvkZString target = OvkZString(destination) + "\\" + NameOf(sources[i]);
            const DWORD attributes = GetFileAttributesA(target);
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                work.Add(sources[i]);
            } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                CStringArray entries;
                if (!OvkNListFolderEntries(entries, sources[i]))
                    continue;
                // Has to start as FALSE, since the inner call returns without setting it when the
                // subfolder is up to date.
                BOOL innerAborted = FALSE;
                const int r = FileOperation(owner, entries, target, kUpdateCopy, destinationManager, &innerAborted);
                // Subfolders are copied during this loop, before this level's own files. An abort
                // inside one therefore ends everything, and the names gathered in work so far
                // never reach the shell.
                if (innerAborted) {
                    if (aborted != nullptr)
                        *aborted = TRUE;
                    return r;
                }
            } else {
                // The comparison is in whole seconds: a source only 0.8 seconds newer, within the
                // same second, is not copied. If either time cannot be read, the file is skipped.
                ULONGLONG sourceTime = 0, targetTime = 0;
                if (GetWriteSeconds(sources[i], &sourceTime) && GetWriteSeconds(target, &targetTime) &&
                    targetTime < sourceTime)
                    work.Add(sources[i]);
            }
        }
    }
    if (work.GetSize() == 0)
        return 0;
    // Judged by the first entry only, like the upkeep.
    const bool sameFolder = OvkZMbcs::CompareNoCase(FolderOf(work[0]), destination) == 0;
    if (kind == kShortcut)
        return MakeShortcuts(work, destination, destinationManager);

    Upkeep u;
    // Has to run before the shell does: judging a shortcut reads its target from the file, which
    // is gone from its old place after a move.
    u.on = UpkeepApplies(work);
    u.destination = destinationManager;

    int length = 0;
    char* names = OvkNMakeFileList(work, false, &length);
    // No manager has been opened at this point, so there is nothing to close.
    if (names == nullptr)
        return 0;
    // The destination as one double-zero-ended name.
    std::string to(destination);
    // c_str() supplies one terminator and this zero the other; the shell reads pTo as a list and
    // would run past the end without the second.
    to.push_back(0);
    SHFILEOPSTRUCTA op = {};
    op.hwnd = owner;
    op.wFunc = kind == kMove ? FO_MOVE : FO_COPY;
    op.pFrom = names;
    op.pTo = to.c_str();
    // Copying within one folder meets its own names, so the shell is told to pick new ones. An
    // update-copy keeps its quiet flags in every case.
    op.fFlags = kind == kUpdateCopy ? kUpdateFlags : sameFolder ? kUndoRename : kUndo;
    // Starts as TRUE so that a call that fails before writing the field still counts as aborted.
    op.fAnyOperationsAborted = TRUE;
    const int shell = SHFileOperationA(&op);
    delete[] names;
    // A shell error counts as an abort: the caller must not take every file
    // as arrived.
    const bool wasAborted = op.fAnyOperationsAborted || shell != 0;

    // Holds source paths, not targets, since the steps below need the old folder. Without an abort
    // all of work goes in. After one, each target is looked up: if only the first of three exists,
    // arrived holds that one.
    CStringArray arrived;
    for (INT_PTR i = 0; i < work.GetSize(); ++i)
        if (!wasAborted || Exists(OvkZString(destination) + "\\" + NameOf(work[i])))
            arrived.Add(work[i]);
    if (aborted != nullptr)
        *aborted = wasAborted ? TRUE : FALSE;
    // Only a move takes files out of their old folder; a copy leaves its group file as it is.
    if (kind == kMove && OvkNGroupFileDisabled == 0)
        ForgetMovedInGroupFiles(arrived);
    if (u.on)
        CarryAfterTransfer(u, arrived, destination, sameFolder, kind == kMove);
    return 1;
}

bool OvkNImageMgr::RenameImageInfo(OvkXImageManagerIO* manager, const char* oldPath, const char* newPath)
{
    using namespace ovkn_image_mgr;
    // With a manager from the caller, saving stays the caller's job, so the carry is passed
    // straight on. Renames across folders and missing paths go the same way, and CarryImageInfo
    // answers true for a missing path because there is nothing to carry.
    if (manager != nullptr || oldPath == nullptr || newPath == nullptr || newPath[0] == 0 ||
        FolderOf(oldPath).CompareNoCase(FolderOf(newPath)) != 0)
        return CarryImageInfo(manager, manager, oldPath, nullptr, true, newPath, false);
    // Files that carry no image information count as renamed successfully, without the information
    // file being opened.
    if (!OvkNIsImageForInfo(oldPath, true))
        return true;
    // Within one folder the file is read and saved once: the new entry and
    // the old one's removal reach the disk together, or neither does.
    OvkXImageManagerIO* own = OvkXImageManagerIO::OpenForWriting(FolderOf(oldPath));
    if (own == nullptr)
        return false;
    const bool carried = CarryImageInfo(own, own, oldPath, nullptr, true, newPath, false);
    // The outcome of the carry doubles as the save flag, so a failed carry closes the file
    // unsaved. True needs both the carry and the save to succeed.
    return OvkXImageManagerIO::Close(own, carried, true) == 0 && carried;
}

// Copies a picture's entry to a new path, and with removeOld turns the copy into a move. A given
// newPath wins over destinationFolder, which keeps the old file name. True also covers the cases
// with nothing to do: no target, no source, or a file that is not a picture. False means the entry
// was not found or not written.
bool OvkNImageMgr::CarryImageInfo(OvkXImageManagerIO* source, OvkXImageManagerIO* destination, const char* sourcePath,
                                  const char* destinationFolder, bool removeOld, const char* newPath, bool takeFileTime)
{
    const bool hasFolder = destinationFolder != nullptr && destinationFolder[0] != 0;
    const bool hasNewPath = newPath != nullptr && newPath[0] != 0;
    if (!hasFolder && !hasNewPath)
        return true;
    if (sourcePath == nullptr || !OvkNIsImageForInfo(sourcePath, true))
        return true;
    const std::unique_ptr<OvkFImageElement> element(OvkXGetImageElement(sourcePath, source));
    if (!element)
        return false;
    const OvkZString target = hasNewPath ? OvkZString(newPath)
                                         : OvkZString(destinationFolder) + "\\" + ovkn_image_mgr::NameOf(sourcePath);
    bool written = false;
    OvkFImageBody* primary = element->GetPrimaryBody();
    // Only an entry whose primary body is a link can be pointed at another file. For anything else
    // written stays false, and so the old entry stays too.
    OvkFImageBodyLink* link = primary != nullptr && primary->GetKind() == OvkFImageTypes::kBodyLink ? primary->AsLink()
                                                                                                    : nullptr;
    if (link != nullptr) {
        OvkZRect rect;
        // The rectangle is read before the link changes and put back afterwards, so the picture
        // keeps it under its new path.
        const bool hadRect = element->GetImageRect(&rect, false, 0) == kOvkOk;
        OvkFImageLinkDescriptor descriptor;
        descriptor.SetPath(target, true);
        (void)link->SetLink(&descriptor, false, false);  // clears the time stamp
        if (hadRect)
            (void)element->SetImageRect(&rect);
        // Has to follow SetLink, which would clear the stamp again. If the target's time cannot be
        // read, the stamp stays cleared.
        if (takeFileTime) {
            const int32_t time = ovkn_image_mgr::UnixTime(target);
            if (time != -1)
                (void)element->SetTimeStamp(&time);
        }
        written = OvkXPutImageElement(target, element.get(), destination) == 0;
    }
    // The old entry goes only once the new one is safely recorded, so a
    // failed write never loses the picture's settings.
    if (removeOld && written)
        (void)OvkXRemoveImageElement(sourcePath, source);
    return written;
}

// Works through a single manager, opened for the first path's folder, so all paths should lie
// there. True means the information file could be opened, not that an entry was removed.
bool OvkNImageMgr::RemoveImageInfo(const CStringArray& paths, bool onlyMissing)
{
    using namespace ovkn_image_mgr;
    if (paths.GetSize() == 0)
        return false;
    OvkXImageManagerIO* manager = OvkXImageManagerIO::OpenForWriting(FolderOf(paths[0]));
    if (manager == nullptr)
        return false;
    int removed = 0;
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
        // With onlyMissing, entries go only for files that are no longer on disk.
        if (onlyMissing && Exists(paths[i]))
            continue;
        // The target is not resolved here, because a path whose file is gone has no shortcut left
        // to read.
        if (!OvkNIsShortcutFile(paths[i]) && !OvkNIsImageForInfo(paths[i], false))
            continue;
        if (OvkXRemoveImageElement(paths[i], manager) == 0)
            ++removed;
    }
    (void)OvkXImageManagerIO::Close(manager, removed > 0, true);
    return true;
}

// Drops entries whose picture is no longer in the folder, as well as duplicates, and returns how
// many went. 0 also stands for a purge that was not due or not possible, and -1 for a read-only
// information file that could not be made writable. Force skips both the repeat test and the
// weekly test.
int OvkNImageMgr::PurgeImageInfo(const char* folder, bool force)
{
    using namespace ovkn_image_mgr;
    // Remembers one folder only: going from A to B and back to A puts A through the age test
    // again.
    static OvkZString s_lastPurged;  // the calling window's thread only
    if (folder == nullptr || folder[0] == 0)
        return 0;
    const OvkZString base = OvkXGetImageInfoFolder(folder);
    if (base.IsEmpty())
        return 0;
    const OvkZString infoPath = base + kInfoName;
    WIN32_FILE_ATTRIBUTE_DATA data;
    const bool hasFile = GetFileAttributesExA(infoPath, GetFileExInfoStandard, &data) != 0;
    if (!force) {
        if (s_lastPurged.CompareNoCase(folder) == 0)
            return 0;
        if (hasFile) {
            FILETIME now;
            GetSystemTimeAsFileTime(&now);
            const ULONGLONG n = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
            // Both times are in 100 ns steps, so the limit of 168 hours is 168 * 3600 * 10,000,000
            // = 6,048,000,000,000, or seven days. The subtraction is unsigned; without the n < c
            // test first, a creation time in the future would wrap to a huge age and look overdue.
            const ULONGLONG c = (static_cast<ULONGLONG>(data.ftCreationTime.dwHighDateTime) << 32) |
                                data.ftCreationTime.dwLowDateTime;
            // A creation time ahead of the clock counts as recent.
            if (n < c || n - c < static_cast<ULONGLONG>(kHoursBetweenPurges) * 3600ULL * 10000000ULL)
                return 0;
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) &&
                !SetFileAttributesA(infoPath, data.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY))
                return -1;
        }
    }
    // Set only once the age test has passed, so a folder turned away as too recent is tested again
    // on the next call.
    s_lastPurged = folder;
    if (!hasFile)
        return 0;
    // The folder's names, lower-cased and sorted. A folder that cannot be
    // listed (a dropped share) removes nothing: every entry would look stale.
    std::vector<std::string> names;
    WIN32_FIND_DATAA find;
    HANDLE h = FindFirstFileA(base + "*.*", &find);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    do {
        char name[MAX_PATH];
        lstrcpynA(name, find.cFileName, sizeof name);
        // The link names below are lowered in the same way, so the match ignores case.
        OvkZMbcs::MakeLower(name);
        names.push_back(name);
    } while (FindNextFileA(h, &find));
    // Read before FindClose, which may overwrite the error code. Any other code means the listing
    // broke off early, and pictures not yet listed would lose their entries.
    const bool listedAll = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(h);
    if (!listedAll)
        return 0;
    // The binary search below relies on this order, and erasing single names does not disturb it.
    std::sort(names.begin(), names.end());

    OvkXImageManagerIO* manager = OvkXImageManagerIO::OpenForWriting(folder);
    if (manager == nullptr)
        return 0;
    int removed = 0;
    // Runs backwards because removing an element shifts only those after it, which are already
    // done. With a.jpg on disk and elements a, c, a, the last a is kept and uses up the name, c
    // goes, and the first a goes as a duplicate: 2 removed.
    for (int32_t i = manager->GetCount() - 1; i >= 0; --i) {
        OvkFImageElement* element = manager->GetElement(i);
        OvkFImageBody* primary = element != nullptr ? element->GetPrimaryBody() : nullptr;
        OvkFImageBodyLink* link = primary != nullptr && primary->GetKind() == OvkFImageTypes::kBodyLink
                                      ? primary->AsLink()
                                      : nullptr;
        if (link == nullptr)
            continue;
        OvkFImageLinkDescriptor descriptor;
        // Elements without a link or a target cannot be matched to a file, so they are left alone.
        if (link->GetLinkDescriptor(&descriptor) != kOvkOk || !descriptor.HasTarget())
            continue;
        char name[MAX_PATH];
        // Only the file name is compared; the folder part of the link plays no role.
        lstrcpynA(name, OvkYFile::GetFileNamePart(descriptor.GetPath(true)), sizeof name);
        OvkZMbcs::MakeLower(name);
        const auto it = std::lower_bound(names.begin(), names.end(), std::string(name));
        if (it != names.end() && *it == name) {
            names.erase(it);  // a second element for the same picture goes
        } else if (manager->RemoveAt(i) == kOvkOk) {
            ++removed;
        }
    }
    (void)OvkXImageManagerIO::Close(manager, removed > 0, true);
    // The creation time marks the purge for the weekly test.
    const DWORD attributes = GetFileAttributesA(infoPath);
    // The attributes are read afresh, as a forced purge skipped the earlier test and the file may
    // just have been saved.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !SetFileAttributesA(infoPath, attributes & ~FILE_ATTRIBUTE_READONLY))
        return -1;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // OPEN_EXISTING keeps this from creating an empty information file. Asking only for attribute
    // access is enough to set a time. If the file cannot be opened, the old creation time stays
    // and the count is still returned.
    const win32::Handle file(CreateFileA(infoPath, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
    if (file)
        (void)SetFileTime(file.get(), &now, nullptr, nullptr);
    return removed;
}
