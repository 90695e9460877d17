#ifndef OVKYSYSTEM_H
#define OVKYSYSTEM_H
// System queries of the Windows layer: physical memory, the working set and
// the process-wide table of drive letters.
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZString.h"

// Memory sizes are 64-bit: machines with 2 GiB or more overflow 32-bit fields.
uint64_t OvkYGetTotalPhysMemory();
uint64_t OvkYGetFreePhysMemory();
// The free-memory rule on its own: on Windows NT (OvkYBase::IsWindowsNT) the
// reported available memory; on other versions the larger of that and
// (100 - load) x total / 100.
uint64_t OvkYFreePhysFromStatus(bool windowsNT, uint64_t total, uint64_t available, unsigned loadPercent);

// The process's current minimum working-set size, or -21001 when it cannot be read.
int64_t OvkYGetMinWorkingSet();
// Sets the working-set size; a maximum below 0 means the total physical
// memory. 0, or -21000 when the system refuses.
[[nodiscard]] OvkZResult OvkYSetWorkingSet(int64_t minimum, int64_t maximum);
// The maximum OvkYSetWorkingSet passes for a given maximum (exposed for tests).
int64_t OvkYWorkingSetMaximum(int64_t maximum);

// Drive kinds of the table, one per letter.
enum OvkYDriveKind {
    kOvkYDriveNone = 0,  // no drive or another kind
    kOvkYDriveRemovable = 1,
    kOvkYDriveFixed = 2,
    kOvkYDriveRemote = 3,
    kOvkYDriveCdRom = 4,
    kOvkYDriveRamDisk = 5,
};

// The kinds of the drive letters A to Z, filled on first use and then
// answered from memory until a forced refresh.
class OvkYDriveTable {
public:
    // Answers the Win32 drive type (DRIVE_*) of a root path such as "C:\".
    typedef unsigned (*DriveTypeQuery)(const char* root);

    // The default query is GetDriveTypeA; tests pass their own.
    explicit OvkYDriveTable(DriveTypeQuery query = nullptr);
    ~OvkYDriveTable();
    OvkYDriveTable(const OvkYDriveTable&) = delete;
    OvkYDriveTable& operator=(const OvkYDriveTable&) = delete;

    // Fills the table unless it is filled and force is false; answers 0.
    int Refresh(bool force = false);
    int ForceRefresh() { return Refresh(true); }
    // Looks at the disc in a CD drive (root "X:\\"): true with the disc's
    // path prefix in prefix (at most kPrefixBytes with its NUL) when it is a
    // disc of a known kind.
    enum { kPrefixBytes = 32 };
    typedef bool (*DiscInspector)(const char* root, char* prefix);
    // Installs the inspector (null removes it); the next use refills the
    // table. Only prefixes of the disc path form are kept.
    void SetDiscInspector(DiscInspector inspector);

    // Kind of a drive letter (either case); copies the drive's name into
    // name when given (a CD drive's disc path prefix when the inspector
    // knows its disc, else empty: the buffer gets at least a NUL).
    // 0 for a character that is not a letter, touching nothing.
    int GetDriveKind(char letter, char* name = nullptr);
    // The same for the first character of a path.
    int GetDriveKind(const char* path, char* name);
    // Root path ("X:\") of the n-th drive (from 0, letter order) of a kind
    // into root (at least 4 bytes); 0, or -1 when there are not that many.
    int GetDriveLetter(char* root, int n, int kind);
    int CountDrives(int kind);

private:
    int m_kinds[26] = {};
    OvkZString m_names[26];
    bool m_filled = false;
    DriveTypeQuery m_query;
    DiscInspector m_inspector = nullptr;
};

// The one drive table of the process, constructed at start-up.
extern OvkYDriveTable OvkYGlobalDriveTable;

#endif
