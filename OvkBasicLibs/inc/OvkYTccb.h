#ifndef OVKYTCCB_H
#define OVKYTCCB_H
// The Win32 buffer layer: the image buffer type the program passes around,
// the section that makes such buffers and owns its Win32 page file, and the
// one buffer manager of the process with its real-memory allocator.
#include <stdint.h>

#include "OvkZMemAlloc.h"
#include "OvkZMemVirtualFileIO.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

// The image buffer of the Win32 layer; no state of its own.
class OvkYTccb : public OvkZTccb {
public:
    OvkYTccb(OvkZTccbSection* section, int32_t kind, const char* name) : OvkZTccb(section, kind, name) { }
    ~OvkYTccb() override { }

    using OvkZTccb::GetRect;
    // The image rectangle (all zero while nothing was written) into out, and
    // into second when given; answers out.
    OvkZRect* GetRect(OvkZRect* out, OvkZRect* second = nullptr) const;
};

// A section that makes OvkYTccb buffers. It owns the Win32 page file the
// manager made for it (null when the caller gave one).
class OvkYTccbSection : public OvkZTccbSection {
public:
    explicit OvkYTccbSection(OvkZMemVirtual* vm) : OvkZTccbSection(vm) { }
    // Deletes the owned page file, then the portable section. A context
    // still open at that point is closed first: it uses the page file.
    ~OvkYTccbSection() override;
    OvkZTccb* NewTccb(int32_t kind, const char* name) override;

    // CreateTccb with the buffer's own type (every buffer here is one).
    OvkYTccb* CreateTccb(int32_t pixelSize, const void* pattern, int32_t patternLength, int position = -1,
                         int32_t kind = 0, const char* name = nullptr)
    {
        return static_cast<OvkYTccb*>(
            OvkZTccbSection::CreateTccb(pixelSize, pattern, patternLength, position, kind, name));
    }

    // A stored buffer read from an open container block or from a storage
    // (OvkZTccbSection::ReadTccb, same arguments and results); the buffer
    // made is an OvkYTccb like every buffer of this section.
    using OvkZTccbSection::ReadTccbFile;
    OvkYTccb* ReadTccbFile(OvkZFileFormat* container, int optimiseMode, int position, int32_t kind, const char* name,
                           OvkZProgress* progress, OvkZKeyTable* saveTable)
    {
        return static_cast<OvkYTccb*>(ReadTccb(container, optimiseMode, position, kind, name, progress, saveTable));
    }
    OvkYTccb* ReadTccbStorage(OvkZStorage* storage, int optimiseMode, int position, int32_t kind, const char* name,
                              OvkZProgress* progress, OvkZKeyTable* saveTable)
    {
        return static_cast<OvkYTccb*>(ReadTccb(storage, optimiseMode, position, kind, name, progress, saveTable));
    }

    OvkYTccbFileIO* GetOwnedFileIO() const { return m_ownedFileIO; }

private:
    friend class OvkYTccbManager;
    OvkYTccbFileIO* m_ownedFileIO = nullptr;  // owned; null when the page file is the caller's
};

// The buffer manager of the Win32 layer: sizes the real-memory pool from
// the machine's memory, supplies the real-memory allocator and makes
// sections with Win32 page files.
class OvkYTccbManager : public OvkZTccbManager {
public:
    enum : int64_t { kMinPool = 4 * 1024 * 1024, kSystemReserve = 24 * 1024 * 1024 };

    OvkYTccbManager() { }
    OvkZTccbSection* NewSection(OvkZMemVirtual* vm) override;
    // Deletes every section, then the allocator goes with the manager.
    ~OvkYTccbManager() override;

    // Starts the real-memory pool with poolBytes (below 0: the free physical
    // memory less that much), taking frames from allocator or, for null, from
    // the embedded allocator limited to addressLimit bytes of address space.
    // The status of OvkZTccbManager::InitRealMem.
    [[nodiscard]] OvkZResult InitMemory(int64_t poolBytes, OvkZMemAlloc* allocator, uint64_t addressLimit);
    // The pool size InitMemory asks for on a machine with the given free and
    // total physical memory.
    static int64_t PoolBytes(int64_t requested, uint64_t freeBytes, uint64_t totalBytes);

    using OvkZTccbManager::CreateSection;
    // A section in the full path of directory (the current directory for
    // null or empty); without a page file a Win32 one is made and owned by
    // the section. Null on failure, also for a directory whose full path
    // does not fit 511 characters.
    OvkYTccbSection* CreateSection(uint32_t sizeLow, uint32_t sizeHigh, const char* name, const char* directory,
                                   OvkZMemVirtualFileIO* pageFile, uint64_t maximumSize);
    // The full path of a directory without a trailing backslash, into out
    // (size bytes); false when it cannot be had or does not fit.
    static bool FullDirectory(const char* directory, char* out, size_t size);

    OvkYMemAllocReal& GetAllocator() { return m_allocator; }

private:
    OvkYMemAllocReal m_allocator;
};

#endif
