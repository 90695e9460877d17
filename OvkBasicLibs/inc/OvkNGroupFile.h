#ifndef OVKNGROUPFILE_H
#define OVKNGROUPFILE_H
// A picture folder's group file "$ovkfldr.fld\$ovkgrp.dat": numbered groups
// of pictures with a representative each, and the folder's representative,
// kept in the preference text format (sections "[NAME]", keys "KEY=value").
//
// Sections: one per picture ("GROUP" its group or -1, "FLAG" 1 group
// representative, 4 folder representative); "*GROUP%05d" and "*NOGROUP"
// ("N_FILES", "FILE%05d" in ascending case-insensitive order,
// "*Representative"); "*GROUPMAP" ("COUNT", "MAP%04d0" lines of ten '*' used
// or '-' free); "*GLOBAL" ("*Representative").
//
// One thread uses one object. Writes happen in a write phase (BeginWrite ..
// Commit); the preference layer replaces the file in one step, and several
// objects or processes notice each other's writes through the file's
// modification time, which Commit moves on by 2 seconds when a write fell in
// the same second. Counts read from the file never make a loop run past the
// keys present.
#include <stdint.h>

#include "afxcoll.h"

class OvkZPrefIO;

// Nonzero turns group files off: the free functions answer -1, BeginWrite
// -10000. The application sets it when it starts the imaging library.
extern int32_t OvkNGroupFileDisabled;

enum OvkNGroupResult : int16_t {
    kOvkNGroupOk = 0,
    kOvkNGroupRefused = -1,      // switch set, no path or folder, no accessor
    kOvkNGroupNotFolder = -2,    // "$ovkfldr.fld" exists but is no folder
    kOvkNGroupEmptyList = -3,    // MakeGroup without names
    kOvkNGroupCannotWrite = -4,  // data folder or file cannot be made writable
    kOvkNGroupFailed = -10000,   // switch set, no accessor, a write failed
};

// One registered default state per group file path.
struct OvkNGroupState {
    CString name;
    CByteArray values;
    BYTE defaultValue = 0;
};

// A picture's membership, made on the heap by GetEntry; the receiver frees it.
struct OvkNGroupEntry {
    CString name;
    int group = -1;
    int flags = 0;
};

class OvkNGroupFile {
public:
    static constexpr int kFlagGroupRepresentative = 1;
    static constexpr int kFlagFolderRepresentative = 4;

    OvkNGroupFile() { }
    ~OvkNGroupFile();
    OvkNGroupFile(const OvkNGroupFile&) = delete;
    OvkNGroupFile& operator=(const OvkNGroupFile&) = delete;

    int Open(const char* folder, BYTE defaultState);
    int Close();
    int BeginWrite();
    int Commit(bool save);
    int RefreshIfChanged();

    OvkNGroupEntry* GetEntry(const char* name, bool refresh);
    int SetEntry(const char* name, const OvkNGroupEntry& entry);
    int RemoveFile(const char* name);
    int RemoveFiles(const CStringArray& names);
    int KeepOnly(const CStringArray& names, int* changed);
    int Clear();
    // Picture section names (upper-cased), in descending order. Not while writing.
    int ListFiles(CStringArray& names);
    int MakeGroup(const CStringArray& names, int group);
    int MoveGroup(int from, int to);
    int DissolveGroup(int group);
    int GetGroupEntries(int group, CPtrArray& entries);
    int SetGroupRepresentative(const char* name);
    int SetFolderRepresentative(const char* name);
    int GetFolderRepresentative(CString& out);

    int AllocateGroup();
    int NextUsedGroup(int start);
    int MarkGroupUsed(int group, bool used);

    int GetGroupList(int group, CStringArray& list);
    int PutGroupList(int group, const CStringArray& list);
    int ReadGroupList(int group, CStringArray& list);
    int WriteGroupList(int group, const CStringArray& list);

    int GetFlags(const char* name);
    int SetFlags(const char* name, int flags);
    int AddToGroup(int group, const char* name);
    int RemoveFromGroup(int group, const char* name);

    BYTE GetState(int index) const;
    void SetState(int index, BYTE value);

    const CString& GetDataFolder() const { return m_dataFolder; }
    const CString& GetFilePath() const { return m_filePath; }
    bool IsWriting() const { return m_writing != 0; }

private:
    static CString GroupSection(int group);
    int32_t FileTime() const;
    void FreeCache();
    int SetKey(const char* section, const char* key, const char* value);
    int SetKeyInt(const char* section, const char* key, int value);
    int GetInt(const char* section, const char* key, int defaultValue);
    CString GetText(const char* section, const char* key);
    int SetRepresentative(const char* name, const char* section, int flag, bool global);

    CPtrArray m_states;                   // of OvkNGroupState, owned
    OvkNGroupState* m_current = nullptr;  // not owned: an entry of m_states
    OvkZPrefIO* m_prefs = nullptr;
    bool m_ownsPrefs = false;
    CString m_dataFolder;
    CString m_filePath;
    int32_t m_recordedTime = 0;
    int m_writing = 0;
    CPtrArray m_cache;  // of CStringArray (owned, may be null), index group + 1
};

// -1 when the switch is set; Open's code; else 0 with the representative.
int OvkNGetFolderRepresentative(const char* folder, CString* out);
// Drops pictures that are gone (a scrambled copy counts as the picture);
// -1 when refused, else 1. A folder that cannot be listed changes nothing.
int OvkNCleanGroupFile(const char* folder);
// Groups the named pictures whose shooting (else modification) times lie
// within maxGapSeconds of the previous one; Open's code.
int OvkNGroupByTime(const CStringArray& names, const char* folder, int maxGapSeconds, const char* scrambleKey);
// Forgets each full path's picture in its folder's group file.
int OvkNRemoveFromGroupFiles(const CStringArray& paths);

#endif
