/*
 * Hands out memory blocks and keeps a record of each one's address and size in a list, from which
 * resizing, freeing and the final cleanup work. The shared public methods do this bookkeeping and
 * leave the memory itself to the internal hooks: the C heap in the base allocator, a reserved
 * address range in the Win32 one, and the same range plus a matching change of the process's
 * minimum working set in the last. Reserved memory needs Commit before its first use.
 */
#include "OvkZMemAlloc.h"

#include <math.h>
#include <memory>
#include <new>
#include <stdlib.h>
#include <windows.h>

#include "OvkYSystem.h"

// ------------------------------------------------------------ heap allocator

void* OvkZMemAlloc::AllocInternal(size_t size)
{
    return malloc(size);
}

void* OvkZMemAlloc::ReallocInternal(void* pointer, size_t newSize, size_t /*oldSize*/)
{
    return realloc(pointer, newSize);
}

void OvkZMemAlloc::FreeInternal(void* pointer, size_t /*size*/)
{
    free(pointer);
}

void OvkZMemAlloc::FreeAll()
{
    // Each allocator's destructor calls this itself, so that the releases go
    // to its own FreeInternal.
    while (Element* e = static_cast<Element*>(m_tracked.RemoveHead())) {
        FreeInternal(e->m_value.pointer, e->m_value.size);
        delete e;
    }
}

OvkZMemAlloc::~OvkZMemAlloc()
{
    FreeAll();
}

OvkZMemAlloc::Element* OvkZMemAlloc::FindTracked(const void* pointer) const
{
    // A linear search that matches a block's start address only: a pointer into the middle of a
    // block counts as untracked.
    for (const OvkZListElement* e = m_tracked.GetHead(); e && e != m_tracked.End(); e = e->GetNext()) {
        const Element* element = static_cast<const Element*>(e);
        if (element->m_value.pointer == pointer)
            return const_cast<Element*>(element);
    }
    return nullptr;
}

size_t OvkZMemAlloc::GetTrackedSize(const void* pointer) const
{
    const Element* e = pointer ? FindTracked(pointer) : nullptr;
    return e ? e->m_value.size : 0;
}

void OvkZMemAlloc::Untrack(Element* element)
{
    m_tracked.Remove(element);
    delete element;
}

void* OvkZMemAlloc::Alloc(size_t size)
{
    // The record is made before the block, so a lack of memory for it cannot leave a block that
    // nothing tracks.
    std::unique_ptr<Element> record(new (std::nothrow) Element);
    if (!record)
        return nullptr;
    void* p = AllocInternal(size);
    if (!p)
        return nullptr;
    record->m_value.pointer = p;
    record->m_value.size = size;
    m_tracked.AddTail(record.release());  // the tracking list owns its records
    return p;
}

void* OvkZMemAlloc::Realloc(void* pointer, size_t newSize)
{
    if (newSize == 0) {
        Free(pointer);
        return nullptr;
    }
    if (!pointer)
        return Alloc(newSize);
    Element* record = FindTracked(pointer);
    if (!record)
        return nullptr;
    // On failure the record is still unchanged, so the old block stays valid and tracked at its
    // old size.
    void* p = ReallocInternal(pointer, newSize, record->m_value.size);
    if (!p)
        return nullptr;
    // The new record goes to the end of the list.
    m_tracked.Remove(record);
    record->m_value.pointer = p;
    record->m_value.size = newSize;
    m_tracked.AddTail(record);
    return p;
}

void OvkZMemAlloc::Free(void* pointer)
{
    if (!pointer)
        return;
    // An address that is not tracked, such as one already freed, is ignored and never reaches
    // FreeInternal.
    Element* record = FindTracked(pointer);
    if (!record)
        return;
    FreeInternal(record->m_value.pointer, record->m_value.size);
    Untrack(record);
}

bool OvkZMemAlloc::Commit(void* /*address*/, size_t /*size*/)
{
    return true;
}

void OvkZMemAlloc::Decommit(void* /*address*/, size_t /*size*/) { }

bool OvkZMemAlloc::IsMovable()
{
    return true;
}

size_t OvkZMemAlloc::GetMaxSize()
{
    // Zero means no limit: the manager's GrowLocked applies its cap only to a size above zero.
    return 0;
}

// ------------------------------------------------------------ Win32 allocator

namespace {
namespace ovkz_mem_alloc {

const uint64_t kPage = 4096;

}  // namespace ovkz_mem_alloc
}  // namespace

OvkYMemAlloc::~OvkYMemAlloc()
{
    // Must run here, while FreeInternal still means VirtualFree; the base destructor's own call
    // then finds the list empty.
    FreeAll();
}

// Size plus factor times size, capped by physical and then by a nonzero limit. With factor 0.5,
// size 1000 and physical 10000 it gives 1500, or 1200 under a limit of 1200. A negative factor
// starts from physical instead. The caps can push the result below size, which AllocInternal
// checks.
uint64_t OvkYMemAlloc::ReservationSize(double factor, uint64_t size, uint64_t physical, uint64_t limit)
{
    uint64_t reservation = physical;
    if (factor >= 0) {
        // The small subtraction absorbs rounding noise: 0.07 * 100 comes out just above 7 and
        // would otherwise be raised to 8.
        const double want = ceil(factor * static_cast<double>(size) - 1e-10);
        const double most = static_cast<double>(INT64_MAX);
        const uint64_t extra = want <= 0      ? 0
                               : want >= most ? static_cast<uint64_t>(INT64_MAX)
                                              : static_cast<uint64_t>(want);
        const uint64_t total = size + extra;
        if (total < size)  // overflow
            reservation = size;
        else
            reservation = total < physical ? total : physical;
    }
    if (limit > 0 && limit < reservation)
        reservation = limit;
    return reservation;
}

void* OvkYMemAlloc::AllocInternal(size_t size)
{
    const uint64_t reservation = ReservationSize(m_reserveFactor, size, OvkYGetTotalPhysMemory(), m_reserveLimit);
    // A reservation smaller than the size asked would let the caller step
    // beyond it: refuse instead, as for growth beyond the reservation.
    if (reservation < size || reservation == 0 || reservation > SIZE_MAX)
        return nullptr;
    void* p = VirtualAlloc(nullptr, static_cast<SIZE_T>(reservation), MEM_RESERVE, PAGE_READWRITE);
    if (!p)
        return nullptr;
    // ReallocInternal grows a block in place up to this size.
    m_reserved = static_cast<size_t>(reservation);
    return p;
}

void* OvkYMemAlloc::ReallocInternal(void* pointer, size_t newSize, size_t oldSize)
{
    // The block never moves. Growth commits nothing, so the caller commits the added bytes before
    // using them; shrinking gives back the tail's pages.
    if (newSize > m_reserved)
        return nullptr;
    if (newSize < oldSize)
        Decommit(static_cast<uint8_t*>(pointer) + newSize, oldSize - newSize);
    return pointer;
}

void OvkYMemAlloc::FreeInternal(void* pointer, size_t /*size*/)
{
    VirtualFree(pointer, 0, MEM_RELEASE);
}

bool OvkYMemAlloc::Commit(void* address, size_t size)
{
    return VirtualAlloc(address, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void OvkYMemAlloc::Decommit(void* address, size_t size)
{
    using namespace ovkz_mem_alloc;
    // Only whole pages inside the range: a page that also holds bytes below
    // the range stays committed.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(address) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(address) + size;
    // Address 0x10100 with size 0x200 gives start 0x11000 beyond end 0x10300, so nothing is
    // released. Equal ends are skipped too, as a zero size can make VirtualFree decommit a whole
    // region.
    if (end > start)
        VirtualFree(reinterpret_cast<void*>(start), end - start, MEM_DECOMMIT);
}

// ------------------------------------------------------------ working set

void OvkYMemAllocReal::AdjustWorkingSet(int64_t delta)
{
    const int64_t current = OvkYGetMinWorkingSet();
    if (current <= 0)
        return;
    if (delta < 1) {
        // A decrease gives back fifteen sixteenths: a delta of -1600 lowers the minimum by 1500.
        int64_t target = current + delta - delta / 16;
        if (target < 0)
            target = 0;
        (void)OvkYSetWorkingSet(target, -1);
        return;
    }
    const int64_t step = delta / 16;
    // An increase asks for a sixteenth extra and retreats until a request is accepted: for 1600 it
    // tries 1700, 1600 and so on down to 100 above current. A delta below 16 has step 0 and gets
    // one try.
    for (int64_t target = current + delta + step; target > current; target -= step) {
        if (OvkYSetWorkingSet(target, -1) == kOvkOk || step == 0)
            break;
    }
}

OvkYMemAllocReal::~OvkYMemAllocReal()
{
    // Summed before FreeAll, which empties the list.
    int64_t held = 0;
    for (const OvkZListElement* e = m_tracked.GetHead(); e && e != m_tracked.End(); e = e->GetNext())
        held += static_cast<const Element*>(e)->m_value.size;
    if (held > 0)
        AdjustWorkingSet(-held);
    FreeAll();
}

void* OvkYMemAllocReal::AllocInternal(size_t size)
{
    AdjustWorkingSet(static_cast<int64_t>(size));
    void* p = OvkYMemAlloc::AllocInternal(size);
    if (!p)
        AdjustWorkingSet(-static_cast<int64_t>(size));  // nothing was handed out
    return p;
}

void* OvkYMemAllocReal::ReallocInternal(void* pointer, size_t newSize, size_t oldSize)
{
    if (newSize == oldSize)
        return pointer;
    void* p = OvkYMemAlloc::ReallocInternal(pointer, newSize, oldSize);
    if (p)
        AdjustWorkingSet(static_cast<int64_t>(newSize) - static_cast<int64_t>(oldSize));
    return p;
}
