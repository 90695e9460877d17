#ifndef OVKNALBUM_H
#define OVKNALBUM_H
// A picture folder's album "$album.ovk": one section per picture (its name
// lower-cased) of "KEY=value" lines, kept in the order sections were first
// read or made, keys in ascending case-insensitive order. Nothing is quoted
// or escaped. One shared copy per folder in the process; accessors read it
// and, while one of them holds the write lock, change and save it.
//
// The write lock is the album file held open with writers denied (readers
// and the replace of a save allowed), in and across processes; the handle
// asks no delete access, so readers that do not share deletion get in. A save
// writes "$album.ovk.tmp" under the same sharing, flushes it and moves it
// over the album while holding it open, so the album is always whole, old
// or new, and other writers stay excluded. (Wine replaces no open file: the
// old album's handle is closed just before the move there; a writer that
// comes in between makes the save fail, never lose the album.)
#include <stdint.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "afxstring.h"
#include "OvkNImageInfo.h"
#include "OvkZString.h"

struct OvkNAlbumItem {
    CString key;
    CString value;
};

class OvkNAlbumSection {
public:
    explicit OvkNAlbumSection(const char* name);
    const CString& GetName() const { return m_name; }
    // Inserts in key order, after items with an equal key.
    void AddItem(const OvkNAlbumItem& item);
    // The index of an item of the key (bisection, case-insensitive), or -1.
    int FindKey(const char* key) const;
    // Not empty, and not a lone "*TIMESTAMP" item.
    bool IsWritten() const;
    void KeepTimestampsOnly();
    // 0 for a name beginning with '.' or holding '*' or '?'; else 1 with out
    // the later of the picture's write and creation times (now when it is
    // missing) as local "%Y%m%d%H%M%S".
    int MakeTimestamp(const char* folder, CString& out) const;

    std::vector<OvkNAlbumItem> items;

private:
    CString m_name;
};

class OvkNAlbumData {
public:
    // Albums larger than this are not read (the lock is then refused).
    static constexpr int64_t kMostBytes = 64 * 1024 * 1024;

    // The shared copy of a folder (ending in '\'), loaded when made; null
    // without memory. Each Get is matched by one Release.
    static OvkNAlbumData* Get(const char* folder);
    void Release();

    // 5 while locked unless asLockHolder; 0 otherwise (a file that cannot
    // be read empties the album). As lock holder: -1 when the file cannot be
    // read whole (the album is then left as it was).
    int Load(bool asLockHolder);
    int Lock();  // 0, or 3 (held elsewhere, cannot be opened or read)
    void Unlock();
    // 1 written or nothing to write, 0 failed (the old album stays whole).
    // An album whose text held a zero byte is never written over: its other
    // lines are read, the damaged ones passed over, and Write answers 0.
    int Write();
    void Clear();
    OvkNAlbumSection* FindSection(const char* name);
    OvkNAlbumSection* FindOrCreateSection(const char* name);
    int GetInt(const char* section, const char* key, int defaultValue);
    CString GetString(const char* section, const char* key, const char* defaultValue);
    int SetString(const char* section, const char* key, const char* value);
    int SetInt(const char* section, const char* key, int value);

    int GetSectionCount() const { return static_cast<int>(m_sections.size()); }
    OvkNAlbumSection* GetSection(int i) const { return m_sections[static_cast<size_t>(i)]; }
    const CString& GetFolder() const { return m_folder; }
    CString GetPath() const;
    bool IsModified() const { return m_modified != 0; }
    bool IsDamaged() const { return m_damaged != 0; }
    void MarkModified() { m_modified = 1; }
    void ClearModified() { m_modified = 0; }

    // Test seam: called before "write", "flush" and "replace" of a save; a
    // nonzero answer makes that step fail. Process-wide.
    typedef int (*FaultHook)(const char* step);
    static void SetFaultHook(FaultHook hook);

private:
    OvkNAlbumData() { }
    ~OvkNAlbumData();
    bool ReadText(HANDLE file);
    bool Replace(const char* temp);
    void Parse(char* text, size_t length);

    std::vector<OvkNAlbumSection*> m_sections;  // owned, in section order
    CString m_folder;
    int m_modified = 0;
    int m_damaged = 0;  // the text last read held a zero byte
    int m_locked = 0;
    HANDLE m_file = INVALID_HANDLE_VALUE;  // the album held open while locked
    std::mutex m_stateLock;                // guards locked, the lock steps and references
    int m_references = 0;
    FILETIME m_keptWriteTime = {};
    int m_cachedIndex = -1;
};

class OvkNAlbumAccess {
public:
    explicit OvkNAlbumAccess(const char* folder = nullptr);
    ~OvkNAlbumAccess();
    OvkNAlbumAccess(const OvkNAlbumAccess&) = delete;
    OvkNAlbumAccess& operator=(const OvkNAlbumAccess&) = delete;

    int Open(const char* folder);  // 0, or 2 neither folder nor drive
    int Close();
    int CloseDiscard();
    int Reload();  // 1 no album, 5 locked by another accessor
    int Lock();    // 0, 1 no album, 3 held elsewhere
    bool IsLocked();
    int Save();  // 0, 1 no album, 3 no lock, 4 failed
    int Unlock();
    int GetSectionCount();
    const char* GetSectionName(int index);
    int GetInt(const char* section, const char* key, int defaultValue);
    CString GetString(const char* section, const char* key, const char* defaultValue);
    int SetString(const char* section, const char* key, const char* value);  // 0, or 3 without the lock
    int SetInt(const char* section, const char* key, int value);
    int BeginEnum(bool includeAll);
    const char* NextSection();
    int EndEnum();

    // A picture's settings: ReadInfo fills every album field of the record
    // from the section (missing keys read as their defaults); WriteInfo
    // stores them, removing keys at their defaults (it takes effect only
    // while the lock is held). 0 for a null section or record, else 1.
    int ReadInfo(const char* section, OvkNImageInfo* info);
    int WriteInfo(const char* section, const OvkNImageInfo* info);
    // The next enumerated picture section with its settings read, or null.
    const char* NextSectionWithInfo(OvkNImageInfo* info);
    int GetRotation(const char* section);                   // "DEGREE", 0 for null
    int SetRotation(const char* section, int degrees);      // 0 removes; 0 for null, else 1
    int GetComment(CString& out, const char* section);      // "$default" when none; 0 for null, else 1
    int SetComment(const char* section, const char* text);  // null removes; 0 for null, else 1
    // Copies the section's items into the destination's album (another
    // folder's, opened here for CopySection) under its lock, after what the
    // destination holds, and saves it. 1 when copied, else 0.
    int CopySection(const char* section, const char* destinationFolder);
    int CopySectionTo(const char* section, OvkNAlbumAccess* destination);

private:
    int CloseLocked(bool save);
    int SaveLocked();
    int UnlockLocked();

    std::recursive_mutex m_lock;  // serialises this accessor's operations
    int m_locked = 0;
    OvkNAlbumData* m_album = nullptr;  // shared, counted
    int m_includeAll = 0;
    int m_enumIndex = -1;
};

// Comment text in the album's line format: CR LF as a backslash and 'n',
// another LF as backslash 'l', a blank not followed by a blank as backslash
// 's' (unescaping reverses them); a double-byte character
// is one unit and copied whole. At most size - 2 units are converted, the
// output with its zero never exceeds size bytes (a unit that would not fit
// ends it). 1; sizes 1 and 2 give an empty text, 0 writes nothing; a
// negative size gives an empty text and answers 0.
int OvkNEscapeAlbumText(const char* text, char* out, int size);
int OvkNUnescapeAlbumText(const char* text, char* out, int size);

// One-shot access to a folder's album (an accessor open for the call).
int OvkNGetAlbumSectionCount(const char* folder);
void OvkNGetAlbumSectionName(CString& out, const char* folder, int index);
int OvkNGetAlbumInt(const char* folder, const char* section, const char* key, int defaultValue);
void OvkNGetAlbumString(CString& out, const char* folder, const char* section, const char* key,
                        const char* defaultValue);
// The lock's code when it cannot be taken, else the set's (0); saved on close.
int OvkNSetAlbumString(const char* folder, const char* section, const char* key, const char* value);
int OvkNSetAlbumInt(const char* folder, const char* section, const char* key, int value);
// Removes the sections of pictures that are gone; the number removed
// (nothing when the folder cannot be listed).
int OvkNRemoveMissingAlbumSections(const char* folder);
// 1 when the folder (a shortcut's target with followShortcut) holds the album.
int OvkNHasAlbumFile(const char* folder, bool followShortcut);
// Whether an album may be kept in the folder (an empty hidden one is left
// when the lock could be taken); 1 for a path that is no folder.
int OvkNCanKeepAlbum(const char* folder);
// Moves the album to the recycle bin: 0 for an empty folder, 1 when there is
// none or it went, 0 when the shell refused.
int OvkNDeleteAlbumFile(HWND owner, const char* folder);
// The album's last-write and creation times (seconds since 1970); 0 when an
// output is null or there is no album.
int OvkNGetAlbumFileTimes(const char* folder, int64_t* writeTime, int64_t* creationTime);
// A picture's album settings, completed from the picture (its size; with an
// image buffer a measured colour block and the default brightness block)
// and written back when asked. ReadInfo's answer, or 0 when the album cannot
// be opened. An empty picturePath is folder, a backslash and name.
int OvkNGetPictureSettings(const char* folder, const char* name, OvkNImageInfo* info, bool setCorrect,
                           bool setBrightnessEnable, OvkZTccb* image, bool writeBack, const char* picturePath);

// The first shortcut of shortcutFolder whose target is the folder (compared
// case-insensitively), or empty.
OvkZString OvkNFindFolderShortcut(const char* folder, const char* shortcutFolder);
// Makes a shortcut to the folder in shortcutFolder named after it (made
// unique), with the icon when given and the target lower-cased when asked,
// unless one exists or the folder lies inside shortcutFolder (then 1). 1
// when saved; 0 without folders, for a name too long for the shell, or when
// no shortcut could be made.
int OvkNAddFolderShortcut(const char* folder, const char* shortcutFolder, const char* iconPath, int iconIndex,
                          bool lowerCase);

// Shortcuts to album folders, kept in one albums folder; off until a caller
// sets the folder and the switch.
extern CString OvkNAlbumShortcutFolder;
extern int32_t OvkNAlbumShortcutsOn;
// The albums folder's shortcut to the folder, or empty.
void OvkNFindAlbumShortcut(CString& out, const char* folder);
// Makes one when there is none: 1, or 0 when no shortcut could be made.
int OvkNAddAlbumShortcut(const char* folder);
// Deletes the shortcuts whose folders are gone (not those on removable
// drives); the number deleted.
int OvkNCleanAlbumShortcuts(HWND owner);

#endif
