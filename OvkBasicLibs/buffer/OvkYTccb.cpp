/*
 * Adapts the generic tile buffers to Windows: sizes the block pool from the machine's memory,
 * turns the page file's folder into a full path and gives a section its own page file when the
 * caller brings none. The manager creates sections through NewSection and a section creates
 * buffers through NewTccb; both answer null when memory runs out. Ownership sets the order of
 * teardown: buffers first, then their context, then the page file.
 */
#include "OvkYTccb.h"

#include <memory>
#include <new>
#include <string.h>
#include <windows.h>

#include "OvkYSystem.h"

OvkZRect* OvkYTccb::GetRect(OvkZRect* out, OvkZRect* second) const
{
    const OvkZRect r = OvkZTccb::GetRect();
    if (out)
        *out = r;
    if (second)
        *second = r;
    return out;
}

// ---------------------------------------------------------------- section

OvkYTccbSection::~OvkYTccbSection()
{
    if (m_ownedFileIO && m_vm) {
        // Sections are normally deleted by the manager after their context
        // was closed; a context still open would be left with a deleted page
        // file, so its buffers go and it is closed here.
        (void)DeleteAllTccb();
        OvkZMemVirtual* vm = m_vm;
        m_vm = nullptr;
        (void)vm->GetManager()->DeleteMemVirtual(vm);
    }
    // CreateSection stores only a page file it made itself, so one passed in by the caller is not
    // deleted here.
    delete m_ownedFileIO;
    m_ownedFileIO = nullptr;
}

OvkZTccb* OvkYTccbSection::NewTccb(int32_t kind, const char* name)
{
    return new (std::nothrow) OvkYTccb(this, kind, name);
}

// ---------------------------------------------------------------- manager

OvkZTccbSection* OvkYTccbManager::NewSection(OvkZMemVirtual* vm)
{
    return new (std::nothrow) OvkYTccbSection(vm);
}

OvkYTccbManager::~OvkYTccbManager()
{
    // The pool's frames come from the embedded allocator: everything that
    // uses them goes before it does.
    (void)DeleteAllSections();
}

// A negative request means free memory less that amount: -100 MB with 500 MB free gives 400 MB. A
// request above free memory is held to half of what the total leaves after kSystemReserve. The
// result is at least kMinPool, even when that half is negative.
int64_t OvkYTccbManager::PoolBytes(int64_t requested, uint64_t freeBytes, uint64_t totalBytes)
{
    const int64_t freeMemory = freeBytes > INT64_MAX ? INT64_MAX : static_cast<int64_t>(freeBytes);
    int64_t a = requested;
    if (a < 0) {
        a += freeMemory;
    } else if (a > freeMemory) {
        const int64_t total = totalBytes > INT64_MAX ? INT64_MAX : static_cast<int64_t>(totalBytes);
        const int64_t half = (total - kSystemReserve) / 2;
        a = a < half ? a : half;
    }
    return a > kMinPool ? a : kMinPool;
}

OvkZResult OvkYTccbManager::InitMemory(int64_t poolBytes, OvkZMemAlloc* allocator, uint64_t addressLimit)
{
    const int64_t bytes = PoolBytes(poolBytes, OvkYGetFreePhysMemory(), OvkYGetTotalPhysMemory());
    if (!allocator) {
        m_allocator.SetReserveFactor(-1.0);
        m_allocator.SetReserveLimit(static_cast<size_t>(addressLimit));
        allocator = &m_allocator;
    }
    return InitRealMem(bytes, allocator);
}

bool OvkYTccbManager::FullDirectory(const char* directory, char* out, size_t size)
{
    if (!out || size < 2)
        return false;
    const DWORD room = static_cast<DWORD>(size);
    DWORD n = 0;
    // GetFullPathNameA answers the length without the final null on success, the size needed when
    // out is too small, and 0 on failure. A null or empty directory, or a failure, falls back to
    // the current directory.
    if (directory && *directory)
        n = GetFullPathNameA(directory, room, out, nullptr);
    if (n >= room)
        return false;  // does not fit: refused rather than put elsewhere
    if (n == 0) {
        n = GetCurrentDirectoryA(room, out);
        if (n == 0 || n >= room)
            return false;
    }
    size_t length = strlen(out);
    if (length > 0 && out[length - 1] == '\\')
        out[--length] = '\0';
    return true;
}

OvkYTccbSection* OvkYTccbManager::CreateSection(uint32_t sizeLow, uint32_t sizeHigh, const char* name,
                                                const char* directory, OvkZMemVirtualFileIO* pageFile,
                                                uint64_t maximumSize)
{
    char folder[OvkZTccbSection::kNameSize];
    if (!FullDirectory(directory, folder, sizeof folder))
        return nullptr;
    const uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    if (pageFile)
        return static_cast<OvkYTccbSection*>(OvkZTccbManager::CreateSection(size, name, folder, pageFile, maximumSize));
    // Held here until the section exists, so that a failed CreateSection deletes it.
    std::unique_ptr<OvkYTccbFileIO> file(new (std::nothrow) OvkYTccbFileIO);
    if (!file)
        return nullptr;
    OvkYTccbSection* section = static_cast<OvkYTccbSection*>(
        OvkZTccbManager::CreateSection(size, name, folder, file.get(), maximumSize));
    if (!section)
        return nullptr;
    section->m_ownedFileIO = file.release();  // the section deletes its page file
    return section;
}
