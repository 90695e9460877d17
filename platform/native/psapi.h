#pragma once
// Stands in for the process status header in the native sanitizer build: the
// process memory counters, the peak working set from getrusage and the
// current one from /proc/self/statm.
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

struct PROCESS_MEMORY_COUNTERS {
    DWORD cb;
    DWORD PageFaultCount;
    SIZE_T PeakWorkingSetSize;
    SIZE_T WorkingSetSize;
    SIZE_T QuotaPeakPagedPoolUsage;
    SIZE_T QuotaPagedPoolUsage;
    SIZE_T QuotaPeakNonPagedPoolUsage;
    SIZE_T QuotaNonPagedPoolUsage;
    SIZE_T PagefileUsage;
    SIZE_T PeakPagefileUsage;
};

inline HANDLE GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

inline BOOL GetProcessMemoryInfo(HANDLE, PROCESS_MEMORY_COUNTERS* counters, DWORD size)
{
    if (!counters || size < sizeof(PROCESS_MEMORY_COUNTERS))
        return 0;
    memset(counters, 0, sizeof *counters);
    counters->cb = sizeof *counters;
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    counters->PeakWorkingSetSize = static_cast<SIZE_T>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
    counters->PageFaultCount = static_cast<DWORD>(usage.ru_minflt + usage.ru_majflt);
    long pages = 0;
    long resident = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    counters->WorkingSetSize = static_cast<SIZE_T>(resident) * static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    counters->PagefileUsage = counters->WorkingSetSize;
    counters->PeakPagefileUsage = counters->PeakWorkingSetSize;
    return 1;
}
