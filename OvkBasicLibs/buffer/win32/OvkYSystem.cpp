/*
 * Reports physical memory, adjusts the process working set and keeps a table of the drives A to Z.
 * The memory functions share one status query and give 0 when it fails. Drive lookups go through
 * Refresh(false), which fills the table on first use; after that they answer from the stored kinds
 * and names. A drive that changes later is noticed after a forced refresh or after
 * SetDiscInspector has marked the table as unfilled.
 */
#include "OvkYSystem.h"

#include "OvkYBase.h"

#include <ctype.h>
#include <string.h>
#include <windows.h>

namespace {
namespace ovky_system {

unsigned QueryDriveTypeWin32(const char* root)
{
    return GetDriveTypeA(root);
}

int KindOfDriveType(unsigned type)
{
    switch (type) {
    case DRIVE_REMOVABLE:
        return kOvkYDriveRemovable;
    case DRIVE_FIXED:
        return kOvkYDriveFixed;
    case DRIVE_REMOTE:
        return kOvkYDriveRemote;
    case DRIVE_CDROM:
        return kOvkYDriveCdRom;
    case DRIVE_RAMDISK:
        return kOvkYDriveRamDisk;
    default:
        return kOvkYDriveNone;
    }
}

bool QueryMemoryStatus(MEMORYSTATUSEX* status)
{
    memset(status, 0, sizeof *status);
    // GlobalMemoryStatusEx fails unless dwLength holds the structure size beforehand.
    status->dwLength = sizeof *status;
    return GlobalMemoryStatusEx(status) != FALSE;
}

}  // namespace ovky_system
}  // namespace

uint64_t OvkYGetTotalPhysMemory()
{
    MEMORYSTATUSEX status;
    return ovky_system::QueryMemoryStatus(&status) ? status.ullTotalPhys : 0;
}

uint64_t OvkYFreePhysFromStatus(bool windowsNT, uint64_t total, uint64_t available, unsigned loadPercent)
{
    if (windowsNT)
        return available;
    // The subtraction below is unsigned, so a load above 100 would wrap to a huge value.
    if (loadPercent > 100)
        loadPercent = 100;
    // With total 1000, load 60 and available 300, the load implies 400 free, and the larger
    // figure, 400, is returned.
    const uint64_t byLoad = (100 - loadPercent) * total / 100;
    return byLoad > available ? byLoad : available;
}

uint64_t OvkYGetFreePhysMemory()
{
    MEMORYSTATUSEX status;
    if (!ovky_system::QueryMemoryStatus(&status))
        return 0;
    return OvkYFreePhysFromStatus(OvkYBase::IsWindowsNT(), status.ullTotalPhys, status.ullAvailPhys,
                                  status.dwMemoryLoad);
}

int64_t OvkYGetMinWorkingSet()
{
    SIZE_T minimum = 0, maximum = 0;
    if (!GetProcessWorkingSetSize(GetCurrentProcess(), &minimum, &maximum))
        return kOvkErrWorkingSetGet;
    return static_cast<int64_t>(minimum);
}

// A negative maximum stands for all physical memory; 0 is passed on as it is.
int64_t OvkYWorkingSetMaximum(int64_t maximum)
{
    return maximum < 0 ? static_cast<int64_t>(OvkYGetTotalPhysMemory()) : maximum;
}

OvkZResult OvkYSetWorkingSet(int64_t minimum, int64_t maximum)
{
    maximum = OvkYWorkingSetMaximum(maximum);
    // Tested before the casts, since a negative value would turn into a huge SIZE_T.
    if (minimum < 0 || maximum < 0)
        return kOvkErrWorkingSetSet;
    if (!SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(minimum), static_cast<SIZE_T>(maximum)))
        return kOvkErrWorkingSetSet;
    return kOvkOk;
}

OvkYDriveTable OvkYGlobalDriveTable;

// A null query falls back to GetDriveTypeA; another function can be passed to supply the drive
// types.
OvkYDriveTable::OvkYDriveTable(DriveTypeQuery query) : m_query(query ? query : ovky_system::QueryDriveTypeWin32) { }

OvkYDriveTable::~OvkYDriveTable() = default;

namespace {
namespace ovky_system {

// "PCD", "FPX" or "FCD", a 12-character disc identifier, ':' and '\\'.
bool IsDiscPrefix(const char* p)
{
    // The length test comes first so that indexes 15 and 16 lie inside the string: 3 + 12 + 2 =
    // 17.
    return strlen(p) == 17 && p[15] == ':' && p[16] == '\\' &&
           (_strnicmp(p, "PCD", 3) == 0 || _strnicmp(p, "FPX", 3) == 0 || _strnicmp(p, "FCD", 3) == 0);
}

}  // namespace ovky_system
}  // namespace

void OvkYDriveTable::SetDiscInspector(DiscInspector inspector)
{
    m_inspector = inspector;
    m_filled = false;
}

int OvkYDriveTable::Refresh(bool force)
{
    if (m_filled && !force)
        return 0;
    char root[4] = {'A', ':', '\\', 0};
    for (int i = 0; i < 26; ++i) {
        root[0] = static_cast<char>('A' + i);
        m_kinds[i] = ovky_system::KindOfDriveType(m_query(root));
        // Cleared on every pass, so a forced refresh does not keep the name of a disc that is
        // gone.
        m_names[i].Empty();
        char prefix[kPrefixBytes] = {};
        // The inspector is asked for CD-ROM drives alone. The last byte must still be 0 before
        // IsDiscPrefix runs strlen on the buffer.
        if (m_kinds[i] == kOvkYDriveCdRom && m_inspector != nullptr && m_inspector(root, prefix) &&
            prefix[kPrefixBytes - 1] == 0 && ovky_system::IsDiscPrefix(prefix))
            m_names[i] = prefix;
    }
    m_filled = true;
    return 0;
}

int OvkYDriveTable::GetDriveKind(char letter, char* name)
{
    const unsigned char c = static_cast<unsigned char>(letter);
    // Keeps out letters a locale may add above 0x7F, so the index below stays within 0 to 25; 'c'
    // gives 2.
    if (c >= 0x80 || !isalpha(c))
        return kOvkYDriveNone;
    Refresh(false);
    const int i = toupper(c) - 'A';
    // A stored name is empty or 17 characters long, so the caller's buffer needs 18 bytes.
    if (name)
        strcpy(name, m_names[i]);
    return m_kinds[i];
}

int OvkYDriveTable::GetDriveKind(const char* path, char* name)
{
    return path ? GetDriveKind(path[0], name) : kOvkYDriveNone;
}

// Finds the drive of this kind with zero-based position n. With C and D fixed, n = 1 writes "D:\"
// into root, which must hold 4 bytes.
int OvkYDriveTable::GetDriveLetter(char* root, int n, int kind)
{
    Refresh(false);
    if (!root || n < 0)
        return -1;
    for (int i = 0; i < 26; ++i) {
        if (m_kinds[i] != kind)
            continue;
        if (n-- == 0) {
            root[0] = static_cast<char>('A' + i);
            root[1] = ':';
            root[2] = '\\';
            root[3] = 0;
            return 0;
        }
    }
    return -1;
}

int OvkYDriveTable::CountDrives(int kind)
{
    Refresh(false);
    int count = 0;
    for (int i = 0; i < 26; ++i)
        count += m_kinds[i] == kind;
    return count;
}
