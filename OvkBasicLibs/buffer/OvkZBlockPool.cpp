#include "OvkZBlockPool.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {
namespace ovkz_block_pool {

int CountTrailingZeros(uint32_t v)
{
    return __builtin_ctz(v);
}

}  // namespace ovkz_block_pool
}  // namespace

OvkZBlockPool::~OvkZBlockPool()
{
    Clear();
    delete[] m_kept;
}

uint8_t* OvkZBlockPool::AlignedBase(void* memory) const
{
    if (!m_aligned)
        return static_cast<uint8_t*>(memory);
    const uintptr_t a = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t bs = static_cast<uintptr_t>(m_blockSize);
    return reinterpret_cast<uint8_t*>((a + bs - 1) / bs * bs);
}

size_t OvkZBlockPool::RegionBytes(int blockCount) const
{
    return (static_cast<size_t>(blockCount) + (m_aligned ? 1 : 0)) * static_cast<size_t>(m_blockSize);
}

OvkZResult OvkZBlockPool::Init(int blockSize, int blockCount, OvkZMemAlloc* allocator, bool aligned)
{
    OvkZSemaphoreLock guard(m_lock);
    if (m_memory || blockSize <= 0 || blockCount <= 0 || blockSize > 0x7FFFFFFC)
        return kOvkErrVmPoolStart;
    m_blockSize = (blockSize + 3) & ~3;
    m_aligned = aligned;
    m_allocator = allocator ? allocator : &m_ownAllocator;
    void* memory = m_allocator->Alloc(RegionBytes(blockCount));
    const int words = (blockCount + 31) / 32;
    uint32_t* bitmap = memory ? static_cast<uint32_t*>(calloc(words, sizeof(uint32_t))) : nullptr;
    uint32_t* fresh = bitmap ? static_cast<uint32_t*>(calloc(words, sizeof(uint32_t))) : nullptr;
    uint32_t* keptBits = fresh ? static_cast<uint32_t*>(calloc(words, sizeof(uint32_t))) : nullptr;
    if (!keptBits) {
        free(fresh);
        free(bitmap);
        m_allocator->Free(memory);
        m_allocator = nullptr;
        m_blockSize = 0;
        return kOvkErrVmPoolStart;
    }
    m_memory = memory;
    m_base = AlignedBase(memory);
    m_previousBase = m_base;
    m_capacity = blockCount;
    m_used = 0;
    m_hint = 0;
    m_bitCount = blockCount;
    m_wordCount = words;
    m_bitmap = bitmap;
    m_fresh = fresh;
    m_keptBits = keptBits;
    m_commitZeros = m_allocator->CommitGivesZeros() && aligned && m_blockSize % 4096 == 0;
    return kOvkOk;
}

int OvkZBlockPool::FindClear(int from, bool skipKept) const
{
    if (from < 0 || from >= m_capacity)
        return -1;
    for (int w = from >> 5; w < m_wordCount; ++w) {
        uint32_t free = ~(m_bitmap[w] | (skipKept ? m_keptBits[w] : 0u));
        if (w == (from >> 5))
            free &= ~0u << (from & 31);
        if (!free)
            continue;
        const int index = (w << 5) + ovkz_block_pool::CountTrailingZeros(free);
        return index < m_capacity ? index : -1;
    }
    return -1;
}

bool OvkZBlockPool::IsInUse(int index) const
{
    if (index < 0 || index >= m_capacity)
        return false;
    return (m_bitmap[index >> 5] >> (index & 31)) & 1;
}

bool OvkZBlockPool::AnyInUseFrom(int index) const
{
    for (int w = index >> 5; w < m_wordCount; ++w) {
        uint32_t bits = m_bitmap[w];
        if (w == (index >> 5))
            bits &= ~0u << (index & 31);
        if (bits)
            return true;
    }
    return false;
}

void* OvkZBlockPool::AllocBlock(bool* zeroed)
{
    return AllocBlock(zeroed, nullptr);
}

void* OvkZBlockPool::AllocBlock(bool* zeroed, Claim* claim)
{
    OvkZSemaphoreLock guard(m_lock);
    if (claim != nullptr)
        *claim = Claim();
    if (!m_memory || m_used >= m_capacity)
        return nullptr;
    if (m_keptCount > 0) {
        const int index = m_kept[--m_keptCount];
        m_keptLow = std::min(m_keptLow, m_keptCount);
        m_keptBits[index >> 5] &= ~(1u << (index & 31));
        uint8_t* address = m_base + static_cast<size_t>(index) * m_blockSize;
        if (zeroed != nullptr)
            *zeroed = false;
        else
            memset(address, 0, static_cast<size_t>(m_blockSize));
        m_bitmap[index >> 5] |= 1u << (index & 31);
        ++m_used;
        return address;
    }
    const bool defer = claim != nullptr && m_allocator != nullptr && !m_allocator->IsMovable();
    return AllocUnkeptLocked(zeroed, nullptr, defer ? claim : nullptr);
}

int OvkZBlockPool::CommitClaimed(const Claim& claim)
{
    // The run is the caller's (in use) and the region does not move
    // (AllocBlock claims only then): no lock is needed.
    const size_t blockBytes = static_cast<size_t>(m_blockSize);
    if (claim.count <= 0 || m_allocator->Commit(claim.first, static_cast<size_t>(claim.count) * blockBytes))
        return claim.count;
    return m_allocator->Commit(claim.first, blockBytes) ? 1 : 0;
}

void OvkZBlockPool::PublishClaimed(const Claim& claim, int committed)
{
    if (claim.count <= 0)
        return;
    OvkZSemaphoreLock guard(m_lock);
    const int first = static_cast<int>((claim.first - m_base) / m_blockSize);
    for (int i = first + (committed > 0 ? 1 : 0); i < first + claim.count; ++i) {
        m_bitmap[i >> 5] &= ~(1u << (i & 31));
        --m_used;
        if (i < first + committed) {
            m_fresh[i >> 5] |= 1u << (i & 31);
            ++m_freshCount;
        }
    }
    m_commits += committed;
    // The blocks given back lie before any that other threads took meanwhile.
    m_hint = std::min(m_hint, committed > 0 ? first + 1 : first);
}

int OvkZBlockPool::TakeUnkept(void** out, bool* fresh, int count, bool* uncommitted)
{
    OvkZSemaphoreLock guard(m_lock);
    // A region that may move is copied whole by the move, uncommitted
    // blocks too: those are committed here as before.
    const bool defer = uncommitted != nullptr && m_allocator != nullptr && !m_allocator->IsMovable();
    int n = 0;
    while (n < count && m_memory && m_used < m_capacity) {
        bool later = false;
        void* block = AllocUnkeptLocked(&fresh[n], defer ? &later : nullptr);
        if (block == nullptr)
            break;
        if (uncommitted != nullptr)
            uncommitted[n] = later;
        out[n++] = block;
    }
    return n;
}

int OvkZBlockPool::CommitTaken(void** out, bool* fresh, bool* uncommitted, int count)
{
    // The blocks are the caller's and the region does not move (TakeUnkept
    // defers only then): no lock is needed until the counts.
    const size_t blockBytes = static_cast<size_t>(m_blockSize);
    int committed = 0, kept = 0;
    for (int first = 0; first < count;) {
        if (!uncommitted[first]) {
            out[kept] = out[first];
            fresh[kept] = fresh[first];
            uncommitted[kept++] = false;
            ++first;
            continue;
        }
        int end = first + 1;
        while (end < count && uncommitted[end] &&
               static_cast<uint8_t*>(out[end]) == static_cast<uint8_t*>(out[end - 1]) + blockBytes)
            ++end;
        // A refused run is tried again block by block; a block refused alone
        // goes back (touching it would fault).
        const bool whole = m_allocator->Commit(out[first], static_cast<size_t>(end - first) * blockBytes);
        for (int i = first; i < end; ++i) {
            if (whole || m_allocator->Commit(out[i], blockBytes)) {
                ++committed;
                out[kept] = out[i];
                fresh[kept] = fresh[i];
                uncommitted[kept++] = false;
                continue;
            }
            OvkZSemaphoreLock guard(m_lock);
            const int index = static_cast<int>((static_cast<uint8_t*>(out[i]) - m_base) / m_blockSize);
            if (IsInUse(index)) {
                m_bitmap[index >> 5] &= ~(1u << (index & 31));
                --m_used;
            }
        }
        first = end;
    }
    if (committed > 0) {
        OvkZSemaphoreLock guard(m_lock);
        m_commits += committed;
    }
    return kept;
}

void* OvkZBlockPool::AllocUnkeptLocked(bool* zeroed, bool* uncommitted, Claim* claim)
{
    // The kept blocks are skipped: they are committed already, and a free
    // block that is neither kept nor fresh is not.
    int index = FindClear(m_hint, true);
    if (index < 0)
        index = FindClear(0, true);
    if (index < 0) {
        m_hint = 0;
        return nullptr;
    }
    uint8_t* address = m_base + static_cast<size_t>(index) * m_blockSize;
    if (IsFresh(index)) {
        m_fresh[index >> 5] &= ~(1u << (index & 31));
        --m_freshCount;
    } else if (uncommitted != nullptr) {
        *uncommitted = true;  // committed by the caller (CommitTaken)
    } else {
        // A free block that is neither kept nor fresh is not committed: the
        // like ones that follow join this commit. Under Wine each commit is
        // a system call that changes the page tables. A refused commit leaves
        // the block free (touching it would fault); a refused run is tried
        // again as the one block.
        int run = 1;
        while (run < kCommitRun && index + run < m_capacity && !IsInUse(index + run) && !IsFresh(index + run) &&
               !IsKept(index + run))
            ++run;
        if (claim != nullptr) {
            // Committed by the caller (CommitClaimed), the whole run in use
            // until then.
            for (int i = index + 1; i < index + run; ++i)
                m_bitmap[i >> 5] |= 1u << (i & 31);
            m_used += run - 1;
            claim->first = address;
            claim->count = run;
        } else {
            if (!m_allocator->Commit(address, static_cast<size_t>(run) * m_blockSize)) {
                run = 1;
                if (!m_allocator->Commit(address, m_blockSize))
                    return nullptr;
            }
            for (int i = index + 1; i < index + run; ++i)
                m_fresh[i >> 5] |= 1u << (i & 31);
            m_freshCount += run - 1;
            m_commits += run;
        }
    }
    if (zeroed != nullptr)
        *zeroed = m_commitZeros;
    m_bitmap[index >> 5] |= 1u << (index & 31);
    m_hint = index;
    ++m_used;
    return address;
}

void OvkZBlockPool::FreeBlock(void* address)
{
    if (!address)
        return;
    OvkZSemaphoreLock guard(m_lock);
    const int index = ReleaseLocked(address);
    if (index >= 0 && !KeepLocked(index))
        DecommitRun(index, 1);
    MaybeTrimLocked();
}

bool OvkZBlockPool::KeepLocked(int index)
{
    if (m_keptCount >= std::max(m_keepLimit, m_keepCeiling))
        return false;
    if (m_keptCount >= m_keptSize &&
        !ResizeKeptLocked(static_cast<int>(
            std::min<int64_t>(std::max(m_keepLimit, m_keepCeiling), std::max<int64_t>(2 * int64_t(m_keptSize), 1024)))))
        return false;
    m_kept[m_keptCount++] = index;
    m_keptBits[index >> 5] |= 1u << (index & 31);
    return true;
}

void OvkZBlockPool::DecommitRun(int first, int count)
{
    ++m_decommits;
    m_allocator->Decommit(m_base + static_cast<size_t>(first) * m_blockSize, static_cast<size_t>(count) * m_blockSize);
}

void OvkZBlockPool::DropFreshLocked()
{
    for (int first = 0; first < m_capacity;) {
        if (m_fresh[first >> 5] == 0) {
            first = (first | 31) + 1;
            continue;
        }
        if (!IsFresh(first)) {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < m_capacity && IsFresh(last + 1))
            ++last;
        DecommitRun(first, last - first + 1);
        first = last + 1;
    }
    memset(m_fresh, 0, static_cast<size_t>(m_wordCount) * sizeof(uint32_t));
    m_freshCount = 0;
}

void OvkZBlockPool::DecommitOldestKeptLocked(int count)
{
    count = std::min(count, m_keptCount);
    if (count <= 0)
        return;
    // Sorted, so that neighbouring blocks go back in one call each.
    std::unique_ptr<int[]> oldest(new (std::nothrow) int[count]);
    for (int i = 0; i < count; ++i) {
        const int index = m_kept[i];
        m_keptBits[index >> 5] &= ~(1u << (index & 31));
        if (oldest)
            oldest[i] = index;
        else
            DecommitRun(index, 1);
    }
    if (oldest) {
        std::sort(oldest.get(), oldest.get() + count);
        for (int first = 0; first < count;) {
            int last = first;
            while (last + 1 < count && oldest[last + 1] == oldest[last] + 1)
                ++last;
            DecommitRun(oldest[first], last - first + 1);
            first = last + 1;
        }
    }
    memmove(m_kept, m_kept + count, static_cast<size_t>(m_keptCount - count) * sizeof(int));
    m_keptCount -= count;
    m_keptLow = std::min(m_keptLow, m_keptCount);
}

bool OvkZBlockPool::ResizeKeptLocked(int size)
{
    int* kept = size > 0 ? new (std::nothrow) int[static_cast<size_t>(size)] : nullptr;
    if (size > 0 && kept == nullptr)
        return false;
    // The oldest beyond the new room are decommitted.
    DecommitOldestKeptLocked(m_keptCount - size);
    if (m_keptCount > 0)
        memcpy(kept, m_kept, static_cast<size_t>(m_keptCount) * sizeof(int));
    delete[] m_kept;
    m_kept = kept;
    m_keptSize = size;
    return true;
}

bool OvkZBlockPool::SizeKeptLocked(int limit, int ceiling)
{
    // Room for the number kept at once; beyond it the list grows as blocks
    // come back (a ceiling may be the whole budget, of which a pool holds
    // far less).
    const int room = std::max(limit, ceiling);
    if (!ResizeKeptLocked(std::max(limit, std::min(m_keptCount, room))))
        return false;
    m_keepLimit = limit;
    m_keepCeiling = ceiling;
    return true;
}

void OvkZBlockPool::SetKeepCommitted(int blocks)
{
    OvkZSemaphoreLock guard(m_lock);
    (void)SizeKeptLocked(std::max(blocks, 0), m_keepCeiling);  // keeps what it had when refused
}

void OvkZBlockPool::SetKeepCeiling(int blocks)
{
    OvkZSemaphoreLock guard(m_lock);
    (void)SizeKeptLocked(m_keepLimit, std::max(blocks, 0));
}

int OvkZBlockPool::GetKeepCeiling() const
{
    OvkZSemaphoreLock guard(m_lock);
    return m_keepCeiling;
}

int OvkZBlockPool::TrimKept()
{
    OvkZSemaphoreLock guard(m_lock);
    return TrimKeptLocked();
}

int OvkZBlockPool::TrimKeptLocked()
{
    // The kept blocks are a stack: those below the fewest kept since the
    // last trim were not taken since, the oldest at the bottom.
    const int idle = std::min(m_keptLow, m_keptCount) - m_keepLimit;
    if (idle > 0)
        DecommitOldestKeptLocked(idle);
    m_keptLow = m_keptCount;
    m_lastTrim = GetTickCount64();
    return std::max(idle, 0);
}

void OvkZBlockPool::SetTrimInterval(uint32_t milliseconds)
{
    OvkZSemaphoreLock guard(m_lock);
    m_trimInterval = milliseconds;
}

void OvkZBlockPool::MaybeTrimLocked()
{
    if (m_keptCount > m_keepLimit && m_trimInterval != UINT32_MAX && GetTickCount64() - m_lastTrim >= m_trimInterval)
        (void)TrimKeptLocked();
}

int OvkZBlockPool::GetKeptCommitted() const
{
    OvkZSemaphoreLock guard(m_lock);
    return m_keptCount;
}

int OvkZBlockPool::GetKeepLimit() const
{
    OvkZSemaphoreLock guard(m_lock);
    return m_keepLimit;
}

int OvkZBlockPool::GetCommitted() const
{
    OvkZSemaphoreLock guard(m_lock);
    return m_used + m_keptCount + m_freshCount;
}

int64_t OvkZBlockPool::GetCommits() const
{
    OvkZSemaphoreLock guard(m_lock);
    return m_commits;
}

int64_t OvkZBlockPool::GetDecommits() const
{
    OvkZSemaphoreLock guard(m_lock);
    return m_decommits;
}

void OvkZBlockPool::FreeBlocks(void* const* addresses, int count)
{
    if (!addresses || count <= 0)
        return;
    OvkZSemaphoreLock guard(m_lock);
    // The indices given back, in order, so that each run of neighbouring
    // blocks is decommitted by one call (one call a block costs a page-table
    // change and a flush each).
    std::unique_ptr<int[]> indices(new (std::nothrow) int[count]);
    int taken = 0;
    for (int i = 0; i < count; ++i) {
        const int index = ReleaseLocked(addresses[i]);
        if (index < 0 || KeepLocked(index))
            continue;
        if (indices)
            indices[taken++] = index;
        else
            DecommitRun(index, 1);
    }
    std::sort(indices.get(), indices.get() + taken);
    for (int first = 0; first < taken;) {
        int last = first;
        while (last + 1 < taken && indices[last + 1] == indices[last] + 1)
            ++last;
        DecommitRun(indices[first], last - first + 1);
        first = last + 1;
    }
    MaybeTrimLocked();
}

int OvkZBlockPool::ReleaseLocked(void* address)
{
    uint8_t* p = static_cast<uint8_t*>(address);
    if (!m_memory || m_used == 0 || !p || p < m_base)
        return -1;
    const size_t index = static_cast<size_t>(p - m_base) / m_blockSize;
    if (index >= static_cast<size_t>(m_capacity) || !IsInUse(static_cast<int>(index)))
        return -1;  // outside the pool, or given back twice
    m_bitmap[index >> 5] &= ~(1u << (index & 31));
    --m_used;
    if (static_cast<int>(index) < m_hint)
        m_hint = static_cast<int>(index);
    return static_cast<int>(index);
}

int OvkZBlockPool::Resize(int blockCount)
{
    OvkZSemaphoreLock guard(m_lock);
    if (!m_memory)
        return kOvkErrVmNotInit;
    if (blockCount < 1)
        return kOvkErrVmResize;
    if (blockCount < m_capacity && AnyInUseFrom(blockCount))
        return kOvkErrVmResize;
    const int words = (blockCount + 31) / 32;
    // The bitmaps grow first so that a refusal leaves everything as it was.
    if (words > m_wordCount) {
        void* grownKept = realloc(m_keptBits, words * sizeof(uint32_t));
        if (!grownKept)
            return kOvkErrVmResize;
        m_keptBits = static_cast<uint32_t*>(grownKept);
        memset(m_keptBits + m_wordCount, 0, (words - m_wordCount) * sizeof(uint32_t));
        void* grownFresh = realloc(m_fresh, words * sizeof(uint32_t));
        if (!grownFresh)
            return kOvkErrVmResize;
        m_fresh = static_cast<uint32_t*>(grownFresh);
        memset(m_fresh + m_wordCount, 0, (words - m_wordCount) * sizeof(uint32_t));
        void* grown = realloc(m_bitmap, words * sizeof(uint32_t));
        if (!grown)
            return kOvkErrVmResize;
        m_bitmap = static_cast<uint32_t*>(grown);
        memset(m_bitmap + m_wordCount, 0, (words - m_wordCount) * sizeof(uint32_t));
        m_wordCount = words;
    }
    // The fresh blocks are given back before the region changes.
    DropFreshLocked();
    uint8_t* oldMemory = static_cast<uint8_t*>(m_memory);
    uint8_t* oldBase = m_base;
    const size_t oldOffset = static_cast<size_t>(oldBase - oldMemory);
    void* memory = m_allocator->Realloc(m_memory, RegionBytes(blockCount));
    if (!memory)
        return kOvkErrVmResize;
    int result = 0;
    uint8_t* newBase = AlignedBase(memory);
    if (memory != m_memory) {
        // A moving reallocation keeps the bytes at the same offset from the
        // region's start, which need not be the offset of the aligned base
        // in the new region: move the blocks onto the new base.
        uint8_t* moved = static_cast<uint8_t*>(memory) + oldOffset;
        if (moved != newBase) {
            const int keep = blockCount < m_capacity ? blockCount : m_capacity;
            memmove(newBase, moved, static_cast<size_t>(keep) * m_blockSize);
        }
        m_memory = memory;
        m_previousBase = oldBase;
        if (m_used > 0)
            result = 1;
    }
    m_base = newBase;
    if (words < m_wordCount) {
        void* shrunk = realloc(m_bitmap, words * sizeof(uint32_t));
        if (shrunk)
            m_bitmap = static_cast<uint32_t*>(shrunk);
        void* shrunkFresh = realloc(m_fresh, words * sizeof(uint32_t));
        if (shrunkFresh)
            m_fresh = static_cast<uint32_t*>(shrunkFresh);
        void* shrunkKept = realloc(m_keptBits, words * sizeof(uint32_t));
        if (shrunkKept)
            m_keptBits = static_cast<uint32_t*>(shrunkKept);
        m_wordCount = words;
    }
    m_capacity = blockCount;
    m_bitCount = blockCount;
    m_hint = 0;
    // Kept blocks beyond the new end went with the region's tail.
    int stay = 0;
    for (int i = 0; i < m_keptCount; ++i)
        if (m_kept[i] < blockCount)
            m_kept[stay++] = m_kept[i];
    m_keptCount = stay;
    m_keptLow = std::min(m_keptLow, m_keptCount);
    if (blockCount % 32 != 0)
        m_keptBits[(blockCount - 1) >> 5] &= ~(~0u << (blockCount & 31));
    return result;
}

int OvkZBlockPool::IndexOf(const void* address) const
{
    OvkZSemaphoreLock guard(m_lock);
    const uint8_t* p = static_cast<const uint8_t*>(address);
    if (!m_memory || p < m_base)
        return kOvkErrVmNotFound;
    const size_t offset = static_cast<size_t>(p - m_base);
    if (offset % m_blockSize != 0 || offset / m_blockSize >= static_cast<size_t>(m_capacity))
        return kOvkErrVmNotFound;
    return static_cast<int>(offset / m_blockSize);
}

void* OvkZBlockPool::Relocate(void* address) const
{
    if (!address)
        return nullptr;
    const uintptr_t moved = reinterpret_cast<uintptr_t>(m_base) - reinterpret_cast<uintptr_t>(m_previousBase);
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) + moved);
}

bool OvkZBlockPool::IsMovable()
{
    OvkZSemaphoreLock guard(m_lock);
    OvkZMemAlloc* a = m_allocator ? m_allocator : &m_ownAllocator;
    return a->IsMovable();
}

void OvkZBlockPool::ClearLocked()
{
    if (m_memory)
        m_allocator->Free(m_memory);
    free(m_bitmap);
    free(m_fresh);
    free(m_keptBits);
    m_memory = nullptr;
    m_base = nullptr;
    m_previousBase = nullptr;
    m_bitmap = nullptr;
    m_fresh = nullptr;
    m_keptBits = nullptr;
    m_capacity = m_used = m_hint = m_bitCount = m_wordCount = 0;
    m_allocator = nullptr;
    m_keptCount = 0;  // the region is gone; the limit stays for a new start
    m_keptLow = 0;
    m_freshCount = 0;
}

OvkZResult OvkZBlockPool::Clear()
{
    OvkZSemaphoreLock guard(m_lock);
    ClearLocked();
    return kOvkOk;
}
