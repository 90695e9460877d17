// The image host's start and stop, the real-memory budget and the
// library's display objects.
//
// Swap sections: the host claims the first number n of 0000 to 9998 whose
// lock file "DefaultTCCBSection<n>.lck" in the swap directory it can create
// and hold open without sharing, then makes the section's swap file, which
// the page file creates exclusively; a running program keeps both open, so
// a second process never claims its number. Files of numbers 0000 to 0098
// left by programs that ended are removed at start, but only while their
// lock file can be held exclusively: a lock that another process holds
// keeps its files.
//
// Only a number in use moves the claim on to the next one: its lock file or
// its swap file is there, held by a running program. Any other refusal (a
// full volume, a folder that takes no files) is the folder's, and every
// other number would meet it too; the start then answers at once rather
// than making and deleting up to 9,999 lock files (minutes on a full disk).
#include "OvkXTccbHost.h"

#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "OvkXLayerDisp.h"
#include "OvkXTccbDisp.h"
#include "OvkYBase.h"
#include "OvkYSystem.h"
#include "OvkYTccb.h"
#include "Win32Handles.h"

namespace {
namespace ovkx_tccb_host {

const char kSectionPrefix[] = "DefaultTCCBSection";
const uint64_t kSectionMaximum = 2097152000ull;
const int kAutoExpandStep = 256;
// Blocks given back that stay committed: enough for one 24-megapixel
// picture, at most a quarter of the real memory asked for.
const int64_t kKeepCommittedBytes = int64_t(128) << 20;
const int64_t kMiB = 1024 * 1024;

typedef UINT(WINAPI* TabletInfo)(UINT, UINT, LPVOID);

// The pen-tablet binding: probed at start, released at exit; no tablet
// context is ever opened.
struct Tablet {
    HMODULE module = nullptr;
    FARPROC entries[7] = {};  // WTInfoA, WTOpenA, WTClose, WTQueueSizeSet, WTPacketsGet, WTGetA, WTOverlap
    void* packets = nullptr;  // 1,024 bytes
    bool available = false;
};

struct HostState {
    bool started = false;
    OvkYTccbSection* defaultSection = nullptr;  // owned by the manager
    char swapDirectory[OvkXTccbHost::kPathSize] = {};
    char sectionName[40] = {};
    char lockPath[OvkXTccbHost::kPathSize + 40] = {};
    HANDLE lockFile = INVALID_HANDLE_VALUE;  // held from the claim to the exit
    int64_t requestRealMemory = 0;
    int64_t budget = 0;
    int32_t memoryMode = 0;
    OvkZImageFileIORead* reader = nullptr;   // not owned
    OvkZImageFileIOWrite* writer = nullptr;  // not owned
};

// The most worker threads a preparation of blocks runs (PrepareBlocks).
// Measured on an 8-processor machine with other work on it (the source
// reader benchmark): 92 MB of fresh memory took 0.36 s to touch on one
// thread, 0.22 s on two, 0.16 s on three, 0.13 s on four and 0.11 s on six;
// a picture opened right after the start took 0.32 s with one worker and
// 0.26 s with four, while six were no faster than four. The page faults of
// the workers slow the open's decode meanwhile, so the open gains less than
// the preparation (0.63 s with one worker, 0.20 s with four).
const int kMostPreparers = 4;

// The workers that prepare the pool's frames after a start (PrepareBlocks).
// The handles and the count are the starting thread's; the workers take
// shares of the frames left to prepare until none is left, and the atomics
// are their only shared state.
struct Preparation {
    HANDLE threads[kMostPreparers] = {};
    int threadCount = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{true};   // no worker touches the pool any more
    std::atomic<int> running{0};    // workers not past their last pool call
    std::atomic<int> unclaimed{0};  // frames no worker has taken on yet
    std::atomic<int> prepared{0};
    // Pacing behind a picture that takes the prepared blocks (PaceBehindTakers).
    int keptAtStart = 0;              // set before the workers start
    std::atomic<bool> pacing{false};  // blocks are being taken: keep only a stock ahead
    std::atomic<int> takenBase{0};    // Taken() when the last pacing ended
};

void ExitSteps(struct Globals& g, OvkZResult* result);

// The display objects of the library in their order of construction; they
// go in the reverse order at unload, after the host's exit steps have run
// while all of them still exist.
struct Globals {
    HostState host;
    Preparation preparation;
    OvkYTccbManager manager;
    OvkXTccbDisp display;
    OvkXLayerDisp layerDisp{&display};
    Tablet tablet;
    int32_t previewFlag = 0;

    ~Globals()
    {
        OvkZResult ignored;
        ExitSteps(*this, &ignored);
    }
};

Globals& G()
{
    static Globals g;
    return g;
}

// Built when the library loads (their constructors take no resources), so
// that they go at unload in the reverse order of everything built after.
[[maybe_unused]] const bool g_built = (G(), true);

bool SystemFreeSpace(const char* directory, uint64_t* freeBytes)
{
    // The directory itself is asked first: a folder may lie on another
    // volume than its drive's root (a volume mounted in a folder; under Wine
    // every Unix mount below the drive's root), whose free space then says
    // nothing of the swap file's room. The drive's root, the path's first
    // three characters, answers when the directory cannot.
    ULARGE_INTEGER available;
    if (GetDiskFreeSpaceExA(directory, &available, nullptr, nullptr)) {
        *freeBytes = available.QuadPart;
        return true;
    }
    if (strlen(directory) >= 3) {
        const char root[4] = {directory[0], directory[1], directory[2], '\0'};
        DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
        if (GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) {
            *freeBytes = static_cast<uint64_t>(bytesPerSector) * sectorsPerCluster * freeClusters;
            return true;
        }
    }
    return false;
}

OvkXTccbHost::FreeSpaceQuery g_freeSpace = SystemFreeSpace;

void SectionName(char (&out)[40], int number)
{
    snprintf(out, sizeof out, "%s%04d", kSectionPrefix, number);
}

std::string SwapFile(const char* directory, const char* name, const char* extension)
{
    return std::string(directory) + name + extension;
}

void ReleaseLock(HostState& h)
{
    if (h.lockFile != INVALID_HANDLE_VALUE) {
        CloseHandle(h.lockFile);
        h.lockFile = INVALID_HANDLE_VALUE;
        DeleteFileA(h.lockPath);
    }
    h.lockPath[0] = '\0';
}

// Removes the files of numbers 0000 to 0098 whose lock nobody holds. The
// lock is held exclusively (and deleted on closing) while the others go,
// so no process can claim the number meanwhile.
void RemoveStaleFiles(const char* directory)
{
    for (int i = 0; i < OvkXTccbHost::kStaleNumbers; ++i) {
        char name[40];
        SectionName(name, i);
        const std::string lock = SwapFile(directory, name, ".lck");
        const win32::Handle held(CreateFileA(lock.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (!held)
            continue;
        for (const char* extension : {".vm0", ".vm1", ".tcs"})
            DeleteFileA(SwapFile(directory, name, extension).c_str());
    }
}

bool SwapPathExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The answer of a claim that the swap directory itself refused: -26002 when
// its volume lacks the room for the swap file, else -26001.
OvkZResult RefusedByDirectory(const HostState& h, uint64_t swapBytes)
{
    uint64_t freeDisk = 0;
    if (g_freeSpace(h.swapDirectory, &freeDisk) && !OvkXTccbHost::DiskIsEnough(freeDisk, swapBytes))
        return kOvkErrHostDiskSpace;
    return kOvkErrHostNoSection;
}

// Claims the first free number: its lock file created and held without
// sharing, then its section. A number whose lock file or swap file is there
// is in use, and the next one is tried: -26001 when none of the 9,999
// numbers works. Any other failure ends the claim at once
// (RefusedByDirectory).
OvkZResult ClaimSection(Globals& g, uint32_t swapLow, uint32_t swapHigh)
{
    HostState& h = g.host;
    const uint64_t swapBytes = (static_cast<uint64_t>(swapHigh) << 32) | swapLow;
    for (int i = 0; i < OvkXTccbHost::kMaxSectionNumbers; ++i) {
        char name[40];
        SectionName(name, i);
        const std::string lock = SwapFile(h.swapDirectory, name, ".lck");
        win32::Handle file(
            CreateFileA(lock.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            if (SwapPathExists(lock))
                continue;  // held by a running program
            return RefusedByDirectory(h, swapBytes);
        }
        OvkYTccbSection* section = g.manager.CreateSection(swapLow, swapHigh, name, h.swapDirectory, nullptr,
                                                           kSectionMaximum);
        if (section == nullptr) {
            file.reset();
            DeleteFileA(lock.c_str());
            // The page file makes the swap file exclusively: one that is
            // there belongs to a running program (or to one that ended with
            // a number beyond the stale ones).
            if (SwapPathExists(SwapFile(h.swapDirectory, name, ".vm0")))
                continue;
            return RefusedByDirectory(h, swapBytes);
        }
        h.defaultSection = section;
        h.lockFile = file.release();  // held until ReleaseLock
        snprintf(h.lockPath, sizeof h.lockPath, "%s", lock.c_str());
        snprintf(h.sectionName, sizeof h.sectionName, "%s", name);
        return kOvkOk;
    }
    return kOvkErrHostNoSection;
}

void ProbeTablet(Tablet& t)
{
    if (t.module == nullptr) {
        // From the system folder only: a library of that name elsewhere
        // (the current folder) is never loaded.
        char path[MAX_PATH + 16];
        const UINT n = GetSystemDirectoryA(path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH)
            return;
        strcat(path, "\\wintab32.dll");
        t.module = LoadLibraryA(path);
        if (t.module == nullptr)
            return;
    }
    static const char* const kNames[7] = {"WTInfoA",      "WTOpenA", "WTClose",  "WTQueueSizeSet",
                                          "WTPacketsGet", "WTGetA",  "WTOverlap"};
    for (int i = 0; i < 7; ++i)
        t.entries[i] = GetProcAddress(t.module, kNames[i]);
    if (t.packets == nullptr)
        t.packets = malloc(1024);
    const TabletInfo info = reinterpret_cast<TabletInfo>(reinterpret_cast<void*>(t.entries[0]));
    t.available = info != nullptr && t.packets != nullptr && info(0, 0, nullptr) != 0;
    if (!t.available) {
        FreeLibrary(t.module);
        t.module = nullptr;
        free(t.packets);
        t.packets = nullptr;
        memset(t.entries, 0, sizeof t.entries);
    }
}

void ReleaseTablet(Tablet& t)
{
    if (!t.available)
        return;
    free(t.packets);
    t.packets = nullptr;
    FreeLibrary(t.module);
    t.module = nullptr;
    memset(t.entries, 0, sizeof t.entries);
    t.available = false;
}

// Frames a worker takes on at a time: small enough that the workers end
// together, large enough that claiming costs nothing beside the touching.
const int kShareFrames = 256;

// The workers touch fresh pages side by side: a first touch costs a page
// fault, and faults on different threads are served largely in parallel.
// One processor stays for the program, whose first open may run meanwhile.
int PreparerCount()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const int processors = static_cast<int>(info.dwNumberOfProcessors);
    return std::max(1, std::min(kMostPreparers, processors - 1));
}

// While a picture takes the prepared blocks (a first open right after the
// start), the workers keep only a stock of this many ready ahead of it and
// wait meanwhile: their page faults slow the picture's decode, and the rest
// of the preparation is for later pictures. Measured beside a first open
// right after the start (the source reader benchmark).
const int kStockAhead = 4096;  // 16 MB of blocks, some 16 ms of a decode
// Polls of a millisecond in a row that see no block taken: the picture is
// done, and the workers make the rest ready at full speed.
const int kQuietPolls = 4;

// Blocks taken from the kept ones since the start of the preparation, by
// anyone. Each worker counts its share's blocks once the share is done,
// while the pool keeps them run by run: the answer is low by up to a share
// a worker, never high.
int Taken(const Preparation& p, const OvkZBlockPool& pool)
{
    return p.keptAtStart + p.prepared.load() - pool.GetKeptCommitted();
}

// Before a worker takes on a share: once more blocks were taken than the
// workers' shares in flight can explain, it waits while the stock ahead of
// the taker is full, until the stock runs low or nothing has been taken for
// kQuietPolls polls (the pacing then ends until blocks are taken again).
void PaceBehindTakers(Preparation& p, const OvkZBlockPool& pool)
{
    if (!p.pacing.load()) {
        if (Taken(p, pool) <= p.takenBase.load() + kMostPreparers * kShareFrames)
            return;
        p.pacing = true;
    }
    int last = pool.GetKeptCommitted();
    int quiet = 0;
    while (!p.stop.load() && last >= kStockAhead) {
        Sleep(1);
        const int kept = pool.GetKeptCommitted();
        if (kept < last) {
            quiet = 0;
        } else if (++quiet >= kQuietPolls) {
            p.takenBase = Taken(p, pool);
            p.pacing = false;
            return;
        }
        last = kept;
    }
}

DWORD WINAPI PrepareFramesThread(void* parameter)
{
    Globals* g = static_cast<Globals*>(parameter);
    Preparation& p = g->preparation;
    OvkZMemVirtualManager& vm = g->manager.GetRealMemory();
    int left = p.unclaimed.load();
    while (!p.stop.load()) {
        PaceBehindTakers(p, vm.GetPool());
        left = p.unclaimed.load();
        const int share = std::min(left, kShareFrames);
        if (share <= 0 || p.stop.load())
            break;
        if (!p.unclaimed.compare_exchange_weak(left, left - share))
            continue;  // left now holds what another worker left
        const int made = vm.PrepareFrames(share, &p.stop);
        p.prepared += made;
        // Fewer than asked: the kept blocks are full (blocks given back
        // meanwhile took the room) or the pool cannot grow; nobody goes on.
        if (made < share)
            p.unclaimed = 0;
        left = p.unclaimed.load();
    }
    if (--p.running == 0)
        p.done = true;
    return 0;
}

bool AllEnded(const Preparation& p)
{
    for (int i = 0; i < p.threadCount; ++i)
        if (WaitForSingleObject(p.threads[i], 0) != WAIT_OBJECT_0)
            return false;
    return true;
}

// Stops a preparation and waits until its workers have let go of the pool:
// their own count says so, or all their threads have ended (a process that
// ends stops every other thread before the library unloads). The threads'
// end alone is not waited for: at unload the loader's lock is held, and a
// thread cannot end meanwhile.
void StopPreparation(Preparation& p)
{
    p.stop = true;
    while (!p.done.load() && !AllEnded(p))
        Sleep(1);
    p.done = true;
    for (int i = 0; i < p.threadCount; ++i) {
        CloseHandle(p.threads[i]);
        p.threads[i] = nullptr;
    }
    p.threadCount = 0;
    p.stop = false;
}

void ExitSteps(Globals& g, OvkZResult* result)
{
    HostState& h = g.host;
    *result = kOvkOk;
    StopPreparation(g.preparation);
    if (h.started) {
        h.started = false;
        g.layerDisp.DeleteWorkBuffer();
        (void)g.display.FreeResources();
        if (h.defaultSection != nullptr)
            (void)g.manager.DeleteSection(h.defaultSection);
        h.defaultSection = nullptr;
        *result = g.manager.DeleteAllSections();
    }
    ReleaseLock(h);
    ReleaseTablet(g.tablet);
}

}  // namespace ovkx_tccb_host
}  // namespace

// ---------------------------------------------------------------- rules

int64_t OvkXTccbHost::RequestFor(uint64_t freeBytes, uint64_t totalBytes, bool windowsNT)
{
    using namespace ovkx_tccb_host;
    const int64_t total = totalBytes > INT64_MAX / 2 ? INT64_MAX / 2 : static_cast<int64_t>(totalBytes);
    const int64_t available = freeBytes > INT64_MAX / 2 ? INT64_MAX / 2 : static_cast<int64_t>(freeBytes);
    int64_t request = total - (windowsNT ? 32 : 20) * kMiB;
    if (available > request)
        request = available;
    else if (request > 40 * kMiB)
        request = request / 4 * 3;
    // A machine smaller than the system's share still gets the least budget.
    return request > kMinBudget ? request : kMinBudget;
}

int64_t OvkXTccbHost::BudgetFor(int64_t budget, int64_t request)
{
    if (budget < kMinBudget)
        return kMinBudget;
    return budget > request ? request : budget;
}

int64_t OvkXTccbHost::PoolFor(int64_t budget, uint64_t freeBytes)
{
    const int64_t available = freeBytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                                           : static_cast<int64_t>(freeBytes);
    int64_t pool = budget;
    if (pool >= available)
        pool = available;
    if (pool <= kMinBudget)
        pool = kMinBudget;
    return pool;
}

bool OvkXTccbHost::DiskIsEnough(uint64_t freeBytes, uint64_t swapBytes)
{
    return freeBytes > static_cast<uint64_t>(kDiskReserve) && freeBytes - kDiskReserve >= swapBytes;
}

void OvkXTccbHost::SetFreeSpaceQuery(FreeSpaceQuery query)
{
    using namespace ovkx_tccb_host;
    g_freeSpace = query != nullptr ? query : SystemFreeSpace;
}

// ---------------------------------------------------------------- start and stop

OvkZResult OvkXTccbHost::Init(int32_t budget, uint32_t swapLow, uint32_t swapHigh, const char* swapDirectory,
                              int displayOption, bool autoExpand, uint32_t addressLimit)
{
    using namespace ovkx_tccb_host;
    Globals& g = G();
    HostState& h = g.host;
    if (h.started)
        return kOvkOk;
    // A retry after a failed start begins afresh: the pool and a lock file
    // that the failed attempt left go first.
    if (g.manager.GetRealMemory().IsInitialised())
        (void)g.manager.DeleteAllSections();
    ReleaseLock(h);

    // 1. Budget, in 64 bits: machines of 2 GiB and more overflow 32.
    const uint64_t freeMemory = OvkYGetFreePhysMemory();
    h.requestRealMemory = RequestFor(freeMemory, OvkYGetTotalPhysMemory(), OvkYBase::IsWindowsNT());
    h.budget = BudgetFor(budget, h.requestRealMemory);
    h.memoryMode = 1;

    // 2. Manager.
    OvkZResult r = g.manager.InitMemory(PoolFor(h.budget, freeMemory), nullptr, addressLimit);
    if (r != kOvkOk)
        return r;

    // 3. Swap directory: a full path ending in a backslash.
    char full[kPathSize];
    const DWORD n = GetFullPathNameA(swapDirectory != nullptr ? swapDirectory : ".\\", kPathSize, full, nullptr);
    if (n == 0 || n >= kPathSize)
        return kOvkErrHostSwapDirectory;
    if (full[n - 1] != '\\') {
        if (n + 1 >= kPathSize)
            return kOvkErrHostSwapDirectory;
        full[n] = '\\';
        full[n + 1] = '\0';
    }
    snprintf(h.swapDirectory, sizeof h.swapDirectory, "%s", full);

    // 4. Files left by programs that ended.
    RemoveStaleFiles(h.swapDirectory);

    // 5. Disk: the swap size beyond 10 MiB. A volume that cannot tell its
    // free space does not stop the start; the swap file's creation will.
    const uint64_t swapBytes = (static_cast<uint64_t>(swapHigh) << 32) | swapLow;
    uint64_t freeDisk = 0;
    if (g_freeSpace(h.swapDirectory, &freeDisk) && !DiskIsEnough(freeDisk, swapBytes))
        return kOvkErrHostDiskSpace;

    // 6. Claim a section.
    r = ClaimSection(g, swapLow, swapHigh);
    if (r != kOvkOk)
        return r;

    // 7. Display buffer.
    OvkZTccb* sample = h.defaultSection->CreateTccb(4, nullptr, 0);
    r = sample != nullptr ? g.display.Init(nullptr, sample, 0, OvkXTccbDisp::kDefaultBuffer,
                                           OvkXTccbDisp::kDefaultBuffer, displayOption)
                          : static_cast<OvkZResult>(-1);
    if (sample != nullptr)
        (void)h.defaultSection->DeleteTccb(sample);
    if (r != kOvkOk) {
        (void)g.manager.DeleteSection(h.defaultSection);
        h.defaultSection = nullptr;
        return r;
    }
    h.started = true;

    // 8. Automatic growth of the pool.
    OvkZMemVirtualManager& vm = g.manager.GetRealMemory();
    const int64_t limit = h.requestRealMemory / kBlockSize;
    vm.SetAutoExpandStep(autoExpand ? kAutoExpandStep : 0);
    vm.SetAutoExpandLimit(autoExpand ? static_cast<int>(limit > INT32_MAX ? INT32_MAX : limit) : 0);
    // Blocks given back stay committed for the next buffers: thumbnails and
    // previews are made and dropped by the thousand, and a viewer drops one
    // picture for the next. Under Wine the first touch of a committed page
    // costs tens of microseconds; a kept block is only cleared.
    const int64_t keep = std::min<int64_t>(kKeepCommittedBytes, h.requestRealMemory / 4);
    vm.SetKeepCommitted(static_cast<int>(keep / kBlockSize));
    // Beyond that number, blocks given back stay committed, within the
    // pool's limit, until they go unused for a trim interval: the workers of
    // a batch hold more than that number between them, and each picture they
    // drop would otherwise be decommitted and the next one committed again
    // (each a system call under the manager's lock).
    vm.SetKeepCeiling(static_cast<int>(limit > INT32_MAX ? INT32_MAX : limit));

    // 9. Pen tablet (the answer does not matter to the start).
    ProbeTablet(g.tablet);

    // 10. The default section's block coding.
    h.defaultSection->SetCodecCallbacks(DecodeJpegBlock, EncodeJpegBlock);
    return kOvkOk;
}

OvkZResult OvkXTccbHost::Exit()
{
    OvkZResult result;
    ovkx_tccb_host::ExitSteps(ovkx_tccb_host::G(), &result);
    return result;
}

OvkZResult OvkXTccbHost::SetRealMemMode(int32_t /*unused*/, int32_t mode, int32_t budget)
{
    ovkx_tccb_host::HostState& h = ovkx_tccb_host::G().host;
    h.memoryMode = mode;
    if (budget > 0) {
        int64_t b = budget < kMinBudget ? static_cast<int64_t>(kMinBudget) : budget;
        h.budget = b > h.requestRealMemory ? h.requestRealMemory : b;
    }
    ControlRealMem();
    return kOvkOk;
}

void OvkXTccbHost::ControlRealMem()
{
    using namespace ovkx_tccb_host;
    Globals& g = G();
    HostState& h = g.host;
    if (!h.started || h.defaultSection == nullptr || h.defaultSection->GetVirtualMemory() == nullptr)
        return;
    OvkZMemVirtual* context = h.defaultSection->GetVirtualMemory();
    const OvkZBlockPool& pool = g.manager.GetRealMemory().GetPool();
    // In blocks of 4,096 bytes, 64-bit.
    const int64_t budgetPages = h.budget / kBlockSize;
    const int64_t total = static_cast<int64_t>(OvkYGetTotalPhysMemory() / kBlockSize);
    const int64_t available = static_cast<int64_t>(OvkYGetFreePhysMemory() / kBlockSize);
    const int64_t capacity = pool.GetCapacity();
    const int64_t inUse = context->GetUsed();
    int64_t wanted = 0;
    if (h.memoryMode != 0) {
        if (h.memoryMode == 2 && available > total / 4) {
            const int64_t keep = total / 24 < 768 ? total / 24 : 768;
            if (available - keep > 0)
                wanted = available - keep;
        }
        if (capacity < inUse + 128 && inUse - capacity + 256 > wanted)
            wanted = inUse - capacity + 256;
    }
    if (capacity < budgetPages && budgetPages - capacity > wanted)
        wanted = budgetPages - capacity;
    const int64_t low = total / 32 < 512 ? total / 32 : 512;
    if (available < low && wanted > 0 && capacity > 0 && pool.GetUsed() == capacity &&
        static_cast<int64_t>(context->GetDirty()) * 100 / capacity > 45)
        (void)h.defaultSection->RunCallbacks();
}

// ---------------------------------------------------------------- state

bool OvkXTccbHost::IsStarted()
{
    return ovkx_tccb_host::G().host.started;
}

OvkYTccbSection* OvkXTccbHost::GetDefaultSection()
{
    return ovkx_tccb_host::G().host.defaultSection;
}

OvkYTccbManager& OvkXTccbHost::GetManager()
{
    return ovkx_tccb_host::G().manager;
}

OvkXTccbDisp& OvkXTccbHost::GetDisplay()
{
    return ovkx_tccb_host::G().display;
}

OvkXLayerDisp& OvkXTccbHost::GetLayerDisp()
{
    return ovkx_tccb_host::G().layerDisp;
}

const char* OvkXTccbHost::GetSwapDirectory()
{
    return ovkx_tccb_host::G().host.swapDirectory;
}

const char* OvkXTccbHost::GetSectionName()
{
    return ovkx_tccb_host::G().host.sectionName;
}

bool OvkXTccbHost::PrepareBlocks(int64_t bytes)
{
    using namespace ovkx_tccb_host;
    Globals& g = G();
    Preparation& p = g.preparation;
    if (!g.host.started || bytes <= 0 || !p.done.load())
        return false;
    StopPreparation(p);  // closes the handles of the ones that ended
    // No more than the kept blocks have room for: the workers' runs in
    // flight are not among the kept ones yet, so each worker alone would
    // see room that the others are filling.
    const OvkZBlockPool& pool = g.manager.GetRealMemory().GetPool();
    const int room = std::max(0, pool.GetKeepLimit() - pool.GetKeptCommitted());
    const int frames = static_cast<int>(std::min<int64_t>(bytes / kBlockSize, room));
    p.prepared = 0;
    p.keptAtStart = pool.GetKeptCommitted();
    p.pacing = false;
    p.takenBase = 0;
    p.unclaimed = frames;
    if (frames == 0)
        return true;  // nothing to make ready: done at once
    const int count = std::min(PreparerCount(), (frames + kShareFrames - 1) / kShareFrames);
    p.running = count;
    p.done = false;
    for (int i = 0; i < count; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, &PrepareFramesThread, &g, 0, nullptr);
        if (thread == nullptr) {
            if (--p.running == 0)
                p.done = true;
            continue;
        }
        // Behind the picture work of the program, which waits for nothing here.
        SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
        p.threads[p.threadCount++] = thread;
    }
    return p.threadCount > 0;
}

bool OvkXTccbHost::WaitBlocksPrepared(uint32_t milliseconds, int64_t* prepared)
{
    ovkx_tccb_host::Preparation& p = ovkx_tccb_host::G().preparation;
    const DWORD start = GetTickCount();
    bool done = p.done.load();
    while (!done && GetTickCount() - start < milliseconds) {
        Sleep(1);
        done = p.done.load();
    }
    if (prepared != nullptr)
        *prepared = static_cast<int64_t>(p.prepared.load()) * kBlockSize;
    return done;
}

int64_t OvkXTccbHost::GetRequestRealMemory()
{
    return ovkx_tccb_host::G().host.requestRealMemory;
}

int64_t OvkXTccbHost::GetBudget()
{
    return ovkx_tccb_host::G().host.budget;
}

int32_t OvkXTccbHost::GetMemoryMode()
{
    return ovkx_tccb_host::G().host.memoryMode;
}

bool OvkXTccbHost::IsTabletAvailable()
{
    return ovkx_tccb_host::G().tablet.available;
}

void OvkXTccbHost::SetWorkBuffer(OvkZTccb* buffer)
{
    OvkXLayerDisp& l = ovkx_tccb_host::G().layerDisp;
    l.SetWorkBuffer(buffer, OvkZZoomTransform());
}

void OvkXTccbHost::SetImageFileIO(OvkZImageFileIORead* reader, OvkZImageFileIOWrite* writer)
{
    ovkx_tccb_host::G().host.reader = reader;
    ovkx_tccb_host::G().host.writer = writer;
}

OvkZImageFileIORead* OvkXTccbHost::GetImageFileReader()
{
    return ovkx_tccb_host::G().host.reader;
}

OvkZImageFileIOWrite* OvkXTccbHost::GetImageFileWriter()
{
    return ovkx_tccb_host::G().host.writer;
}
