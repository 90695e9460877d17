// The Windows layer's memory queries for the native sanitizer build: the
// physical memory through sysconf; the working set is the system's business
// on Linux, so it is neither read nor set.
#include "OvkYSystem.h"

#include <unistd.h>

uint64_t OvkYGetTotalPhysMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

int64_t OvkYGetMinWorkingSet()
{
    return 0;
}

OvkZResult OvkYSetWorkingSet(int64_t, int64_t)
{
    return kOvkOk;
}
