#ifndef OVKNALBUM_H
#define OVKNALBUM_H
// A picture folder's album "$album.ovk": one section per picture (its name
// lower-cased) of "KEY=value" lines, kept in the order sections were first
// read or made, keys in ascending case-insensitive order. Nothing is quoted
// or escaped. One shared copy per folder in the process; accessors read it
// and, while one of them holds the write lock, change and save it.
//
// The write lock is the album file held open with writers denied (readers
// and the replace of a save allowed), in and across processes. A save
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
    void Parse(char* text);

    std::vector<OvkNAlbumSection*> m_sections;  // owned, in section order
    CString m_folder;
    int m_modified = 0;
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

#endif
