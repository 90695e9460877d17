#ifndef OVKNFILEDATA_H
#define OVKNFILEDATA_H
// The browser's record of one item of a thumbnail grid (a picture, a
// folder, a drive or any other file): names, size and time, the picture's
// size and rotation, the thumbnail once made and its state, an optional
// open reader of the file, and the item's shell handles; with the file
// tests the grid and its worker make on it (readers, sizes, embedded
// thumbnails, the kind text).
//
// State, level and thumbnail fields change only under the thumbnail
// worker's record lock; m_lock guards the record where the framework reads
// it.
#include <windows.h>
#include <shlobj.h>

#include "afxfile.h"
#include "afxstring.h"

class OvkBGIORAccess;
class OvkBProgress;
class OvkEPathSource;
class OvkZTccb;

// Thumbnail states (m_nState).
enum : int {
    kOvkNStateNone = 0,
    kOvkNStateDone = 1,
    kOvkNStateQueued = 2,
    kOvkNStateMaking = 3,
    kOvkNStateFailed = 4,
    kOvkNStateWithdrawn = 5,
    kOvkNStatePaused = 6,
    kOvkNStateWithdrawAsked = 7,
    kOvkNStateMakingPaused = 8,
    kOvkNStateRemakeAsked = 9,
    kOvkNStateInterrupted = 10,
    kOvkNStateIcon = 11,
};

// Item flags (m_dwFlags).
enum : DWORD {
    kOvkNFlagAutoCorrected = 0x1,
    kOvkNFlagOrientationRead = 0x2,
    kOvkNFlagInternalKind = 0x10,
    kOvkNFlagContainer = 0x20,
    kOvkNFlagAlbum = 0x40,
    kOvkNFlagDrive = 0x80,
    kOvkNFlagShared = 0x100,
    kOvkNFlagLinkFound = 0x200,
    kOvkNFlagLinkKeep = 0x400,
    kOvkNFlagKeepOnUpdate = 0x800,
    kOvkNFlagNotFileSystem = 0x1000,
    kOvkNFlagThmSidecar = 0x4000,
};

// Shortcut resolution data of an item.
struct OvkNLinkInfo {
    CString path;
    int value1 = 0;
    int value2 = 0;
};

// Data a client attaches to a record (the framework's per-file record); the
// record owns it, deletes it on reset and clones it on copy.
class OvkNFileAttachment {
public:
    virtual ~OvkNFileAttachment() = default;
    // A new copy of this attachment, or null when it cannot be made.
    virtual OvkNFileAttachment* CloneAttachment() const = 0;
};

class OvkNFileData {
public:
    OvkNFileData();
    OvkNFileData(const OvkNFileData&) = delete;
    OvkNFileData& operator=(const OvkNFileData&) = delete;
    virtual ~OvkNFileData();

    // Every field to its initial value; frees the thumbnail, the shell
    // handles (nothing when the shell allocator cannot be had) and the
    // owned link data and reader.
    virtual void Reset();
    // Reset, then a copy of every field but the lock: the thumbnail
    // duplicated when asked and present, the folder shared, the lists and
    // link data copied, the reader reopened as a reader of its own.
    virtual void CopyFrom(const OvkNFileData* source, BOOL copyThumbnail);

    // Looks for a reader of the file (or of its ".THM" sidecar with flag
    // 0x4000) and keeps it with the orientation as m_nRotation. driveKind
    // -1: the path's drive decides whether it is slow; 1 slow. Answers and
    // stores m_nHasReader (1 or 0).
    int OpenReader(const char* key, int driveKind);

    // Picture size of the record: its reader's, else the file's; {0, 0}
    // when unknown. With store and a non-zero answer, m_rcImage follows.
    static SIZE GetFileImageSize(OvkNFileData* record, OvkBGIORAccess* readers, OvkBProgress* progress, BOOL store,
                                 const char* key);
    // The reader's width and height; {-1, -1} when not positive.
    static SIZE GetReaderImageSize(OvkEPathSource* reader);
    // The picture size of a file: a scrambled picture's restored header,
    // BMP and TIFF headers, JPEG through its Exif and frame header, others
    // through the catalogue reader. {0, 0} when unknown.
    static SIZE GetImageSize(const char* path, const char* key, OvkBGIORAccess* readers, OvkBProgress* progress);
    // Whether the file opens as a picture with at least one image; the
    // reader goes to out when given, else is deleted.
    static BOOL HasImages(const char* path, const char* key, BOOL slowDrive, OvkEPathSource** out);
    // A new open reader of the file (JPEG only when it carries Exif), or
    // null. A scrambled picture is restored with the key text into memory
    // that the reader owns; on slow drives the file is read through a cache
    // of 16 blocks of 128 KB.
    static OvkEPathSource* OpenImageReader(const char* path, const char* key, BOOL slowDrive);
    // The rotation the reader's Exif orientation stands for, -1 when the
    // file has no Exif block or no valid orientation.
    static int GetReaderRotation(OvkEPathSource* reader);
    static bool ReaderHasExif(OvkEPathSource* reader);
    // Whether the file carries an embedded thumbnail.
    static BOOL HasOwnThumbnail(const char* path, OvkBGIORAccess* readers, OvkBProgress* progress, const char* ext);
    // The kind text of the item (Shift-JIS), stored in m_strTypeText with
    // store.
    static CString GetFileKindText(OvkNFileData* record, OvkBGIORAccess* readers, OvkBProgress* progress, BOOL store,
                                   const char* key);
    // Removes a child window's rectangle (in the parent's client
    // coordinates) from the region.
    static void ExcludeChildRect(HRGN region, HWND child, HWND parent);

    char m_lock = 0;
    int m_nIndex = -1;
    CString m_strName;
    LONG m_timeModified = -1;
    CString m_strFolder;
    CString m_strPath;
    CString m_strShellPath;
    int m_nRotation = 0;
    OvkZTccb* m_pThumbnail = nullptr;  // owned (deleted from its section)
    RECT m_rcThumbnail = {0, 0, 0, 0};
    RECT m_rcImage = {0, 0, -1, -1};
    int m_nState = 0;
    int m_nLevel = 0;
    int m_nSourceKind = 0;
    int m_nQuality = 0;
    int m_bSelected = 0;
    int m_bCut = 0;
    int m_nIsImage = -1;
    CString m_strTypeText;
    int m_nFileSize = 0;
    int m_nHasOwnThumbnail = -1;
    CString m_strExtraText;
    DWORD m_dwFlags = 0;
    int m_nExtra = 0;
    int m_nHasReader = -1;
    DWORD m_dwItemData = 0;
    int m_nSysIconIndex = -1;
    IShellFolder* m_pShellFolder = nullptr;  // one reference held
    LPITEMIDLIST m_pidlRelative = nullptr;   // shell allocator
    LPITEMIDLIST m_pidlFull = nullptr;       // shell allocator
    OvkNLinkInfo* m_pLinkInfo = nullptr;     // owned when m_bOwnLinkInfo
    BYTE m_bOwnLinkInfo = 0;
    OvkEPathSource* m_pReader = nullptr;  // owned when m_bOwnReader
    BYTE m_bOwnReader = 0;
    CString m_strReaderPath;                    // the file m_pReader was opened on (the picture or its sidecar)
    CString m_strReaderKey;                     // the key text it was opened with (scrambled pictures)
    BOOL m_bReaderSlow = FALSE;                 // it reads through the slow-drive block cache
    OvkNFileAttachment* m_pAttached = nullptr;  // owned

private:
    void Release();
};

// The picture's rotation folded into 0..359 (-90 is 270, 450 is 90).
int OvkNNormalizeRotation(int degrees);
// The rotation an Exif orientation (1..8) stands for; 0 for others.
int OvkNRotationOfOrientation(int orientation);

// File status (size, times) of a file; for a scrambled picture the time
// kept in its container (creation and last write) when the key text opens
// it, else the file's own. false when missing.
bool OvkNGetFileStatus(const char* path, CFileStatus* status, const char* key = "");

#endif
