#ifndef OVKZMEMALLOC_H
#define OVKZMEMALLOC_H
// Allocators of the virtual memory's frame pool: the portable heap allocator
// and the two Win32 allocators that reserve address space once and commit
// 4,096-byte blocks on demand, the second also raising the working set.
#include <stddef.h>
#include <stdint.h>

#include "OvkZList.h"

// Record of one block handed out by an allocator.
struct _OVKZMEMALLOC_ELEMENT {
    void* pointer;
    size_t size;
};

// Allocator interface over the C heap, keeping a list of the blocks it handed
// out (released by FreeAll and the destructor). No lock: the pool calls it
// under its own lock.
class OvkZMemAlloc {
public:
    OvkZMemAlloc() = default;
    OvkZMemAlloc(const OvkZMemAlloc&) = delete;
    OvkZMemAlloc& operator=(const OvkZMemAlloc&) = delete;

    // Raw operations the derived allocators replace.
    virtual void* AllocInternal(size_t size);
    virtual void* ReallocInternal(void* pointer, size_t newSize, size_t oldSize);
    virtual void FreeInternal(void* pointer, size_t size);
    // Releases every tracked block and empties the list.
    virtual void FreeAll();
    virtual ~OvkZMemAlloc();

    // Tracked allocation; null when refused.
    virtual void* Alloc(size_t size);
    // New size 0 frees and answers null; a null pointer allocates; an
    // untracked pointer answers null. Null leaves the block as it was.
    virtual void* Realloc(void* pointer, size_t newSize);
    // Null and untracked pointers are ignored.
    virtual void Free(void* pointer);
    // Makes a range usable; false when the system refuses (the range must
    // not be touched then). The heap allocator has nothing to do.
    virtual bool Commit(void* address, size_t size);
    // Gives a range's physical memory back.
    virtual void Decommit(void* address, size_t size);
    // Whether the pages of a range decommitted (or never committed) read as
    // zeros once committed. The heap allocator's do not.
    virtual bool CommitGivesZeros() { return false; }
    // Whether ReallocInternal may move a block.
    virtual bool IsMovable();
    // The largest size the allocator can provide; 0 for no limit.
    virtual size_t GetMaxSize();

    // Number of blocks tracked and the size recorded for one (0 when untracked).
    int GetTrackedCount() const { return m_tracked.GetCount(); }
    size_t GetTrackedSize(const void* pointer) const;

protected:
    typedef OvkZListElementTemplate<_OVKZMEMALLOC_ELEMENT> Element;
    Element* FindTracked(const void* pointer) const;
    void Untrack(Element* element);

    OvkZList m_tracked;  // owns its elements
};

// Win32 allocator: reserves address space once and commits blocks one by one.
// It never moves memory.
class OvkYMemAlloc : public OvkZMemAlloc {
public:
    OvkYMemAlloc() = default;
    ~OvkYMemAlloc() override;

    void* AllocInternal(size_t size) override;
    void* ReallocInternal(void* pointer, size_t newSize, size_t oldSize) override;
    void FreeInternal(void* pointer, size_t size) override;
    bool Commit(void* address, size_t size) override;
    void Decommit(void* address, size_t size) override;
    bool CommitGivesZeros() override { return true; }
    bool IsMovable() override { return false; }
    size_t GetMaxSize() override { return m_reserveLimit; }

    // Below 0: reserve the physical memory size (the buffer manager sets -1.0).
    void SetReserveFactor(double factor) { m_reserveFactor = factor; }
    double GetReserveFactor() const { return m_reserveFactor; }
    // The most bytes to reserve; 0 = no limit.
    void SetReserveLimit(size_t limit) { m_reserveLimit = limit; }
    size_t GetReserveLimit() const { return m_reserveLimit; }
    // Bytes reserved by the last AllocInternal.
    size_t GetReserved() const { return m_reserved; }

    // The bytes AllocInternal reserves for size on a machine with the given
    // physical memory. All sizes are 64-bit wide.
    static uint64_t ReservationSize(double factor, uint64_t size, uint64_t physical, uint64_t limit);

protected:
    double m_reserveFactor = 0;
    size_t m_reserved = 0;
    size_t m_reserveLimit = 0;
};

// The Win32 allocator that also raises the process's minimum working set by
// what it hands out, so that committed frames stay in physical memory.
class OvkYMemAllocReal : public OvkYMemAlloc {
public:
    OvkYMemAllocReal() = default;
    ~OvkYMemAllocReal() override;

    void* AllocInternal(size_t size) override;
    void* ReallocInternal(void* pointer, size_t newSize, size_t oldSize) override;

    // Moves the minimum working set by delta bytes (retrying smaller targets
    // when the system refuses growth); nothing when it cannot be read.
    static void AdjustWorkingSet(int64_t delta);
};

#endif
