// The block cache: a filter that keeps recently used blocks of its
// underlying stream in memory. Blocks are numbered by offset / block size;
// the list runs from the most to the least recently used. A block is cached
// with exactly the bytes that were read for it, so the last block of a
// stream may be short; a cached block that is too short for a request is
// dropped and read again.
#include "OvkZStorage.h"

#include <limits.h>
#include <new>
#include <string.h>

OvkZStorageCacheBlock::OvkZStorageCacheBlock(OvkZStorage* underlying, int blockSize, int maxBlocks)
    : OvkZStorageFilter(underlying), m_blockSize(blockSize), m_maxBlocks(maxBlocks)
{ }

OvkZStorageCacheBlock::~OvkZStorageCacheBlock()
{
    ClearCache();
}

OvkZResult OvkZStorageCacheBlock::ClearCache()
{
    m_cache.DeleteAll();
    m_scratch.SetSize(0, 1);
    return kOvkOk;
}

OvkZResult OvkZStorageCacheBlock::SetLength(int length)
{
    OvkZResult r = OvkZStorageFilter::SetLength(length);
    // A shorter underlying stream makes cached bytes beyond its end stale.
    if (r == kOvkOk)
        m_cache.DeleteAll();
    return r;
}

int OvkZStorageCacheBlock::GetCachedBlock(int index)
{
    int i = 0;
    for (OvkZListElement* e = m_cache.GetHead(); e && e != m_cache.End(); e = e->GetNext(), ++i) {
        if (i == index)
            return static_cast<Element*>(e)->m_value.block;
    }
    return -1;
}

OvkZStorageCacheBlock::Element* OvkZStorageCacheBlock::Find(int block)
{
    for (OvkZListElement* e = m_cache.GetHead(); e && e != m_cache.End(); e = e->GetNext()) {
        Element* el = static_cast<Element*>(e);
        if (el->m_value.block == block)
            return el;
    }
    return nullptr;
}

void OvkZStorageCacheBlock::MoveToFront(Element* e)
{
    if (m_cache.GetHead() == e)
        return;
    m_cache.Remove(e);
    m_cache.AddHead(e);
}

void OvkZStorageCacheBlock::Drop(Element* e)
{
    m_cache.Remove(e);
    e->m_value.block = -1;
    delete e;
}

OvkZResult OvkZStorageCacheBlock::AddBlock(int block, const unsigned char* data, int length)
{
    if (length < 1)
        return kOvkOk;
    int limit = m_maxBlocks > 1 ? m_maxBlocks : 1;
    if (m_cache.GetCount() >= limit) {
        OvkZListElement* last = m_cache.RemoveTail();
        if (last) {
            static_cast<Element*>(last)->m_value.block = -1;
            delete last;
        }
    }
    Element* e = new (std::nothrow) Element();
    if (!e)
        return -1;
    m_cache.AddHead(e);
    if (!e->m_value.bytes.SetSize(length, 1)) {
        Drop(e);
        return -1;
    }
    memcpy(e->m_value.bytes.GetData(), data, length);
    e->m_value.block = block;
    return kOvkOk;
}

void OvkZStorageCacheBlock::InvalidateRange(long long first, long long end)
{
    if (m_blockSize < 1 || end <= first)
        return;
    long long kFirst = first / m_blockSize;
    long long kLast = (end - 1) / m_blockSize;
    OvkZListElement* e = m_cache.GetHead();
    while (e && e != m_cache.End()) {
        OvkZListElement* next = e->GetNext();
        Element* el = static_cast<Element*>(e);
        if (el->m_value.block >= kFirst && el->m_value.block <= kLast)
            Drop(el);
        e = next;
    }
}

OvkZResult OvkZStorageCacheBlock::Read(void* data, int* count)
{
    if (!m_underlying) {
        if (count)
            *count = 0;
        return kOvkErrNoStream;
    }
    if (!count)
        return kOvkErrBadArgument;
    int n = *count;
    if (n < 1 || m_blockSize < 1)
        return OvkZStorageFilter::Read(data, count);
    if (!data) {
        *count = 0;
        return kOvkErrBadArgument;
    }

    unsigned char* out = static_cast<unsigned char*>(data);
    const long long B = m_blockSize;
    const long long P = m_filterPosition;
    const long long firstBlock = P / B;
    const long long lastBlock = (P + n - 1) / B;
    long long delivered = 0;

    for (long long k = firstBlock; k <= lastBlock; ++k) {
        const long long base = k * B;
        const int q = static_cast<int>(k == firstBlock ? P - base : 0);
        const int e = static_cast<int>(k == lastBlock ? P + n - base : B);
        if (base > INT_MAX)
            break;

        // a. Served from the cache.
        if (Element* el = Find(static_cast<int>(k))) {
            if (el->m_value.bytes.GetCount() >= e) {
                memcpy(out + delivered, el->m_value.bytes.GetData() + q, e - q);
                delivered += e - q;
                MoveToFront(el);
                continue;
            }
            Drop(el);
        }

        // b. A whole block: read it straight into the output.
        if (q == 0 && e == B) {
            if (m_underlying->Seek(static_cast<int>(base), kOvkSeekStart) != kOvkOk)
                break;
            int got = static_cast<int>(B);
            OvkZResult r = m_underlying->Read(out + delivered, &got);
            if (r != kOvkOk && r != kOvkErrStreamEnd)
                break;
            if (got > 0)
                AddBlock(static_cast<int>(k), out + delivered, got);
            delivered += got;
            if (got < B)
                break;
            continue;
        }

        // c. Part of a block: read the whole block into the scratch buffer.
        if (!m_scratch.GetData())
            m_scratch.SetSize(static_cast<int>(B), 1);
        unsigned char* scratch = m_scratch.GetData();
        if (scratch) {
            if (m_underlying->Seek(static_cast<int>(base), kOvkSeekStart) != kOvkOk)
                break;
            int got = static_cast<int>(B);
            OvkZResult r = m_underlying->Read(scratch, &got);
            if (r != kOvkOk && r != kOvkErrStreamEnd)
                break;
            if (got == B) {
                memcpy(out + delivered, scratch + q, e - q);
                delivered += e - q;
                AddBlock(static_cast<int>(k), scratch, got);
                continue;
            }
            if (got > 0)
                AddBlock(static_cast<int>(k), scratch, got);
            int upTo = got < e ? got : e;
            if (upTo > q) {
                memcpy(out + delivered, scratch + q, upTo - q);
                delivered += upTo - q;
            }
            break;
        }
        // No scratch buffer: read the wanted part straight into the output.
        if (m_underlying->Seek(static_cast<int>(base + q), kOvkSeekStart) != kOvkOk)
            break;
        int got = e - q;
        OvkZResult r = m_underlying->Read(out + delivered, &got);
        if (r != kOvkOk && r != kOvkErrStreamEnd)
            break;
        delivered += got;
        if (r != kOvkOk || got < e - q)
            break;
    }

    *count = static_cast<int>(delivered);
    if (delivered > 0) {
        Seek(static_cast<int>(P + delivered), kOvkSeekStart);
        return kOvkOk;
    }
    Seek(static_cast<int>(P), kOvkSeekStart);
    return -1;
}

OvkZResult OvkZStorageCacheBlock::Write(const void* data, int* count)
{
    if (!m_underlying) {
        if (count)
            *count = 0;
        return kOvkErrNoStream;
    }
    if (!count)
        return kOvkErrBadArgument;
    if (m_blockSize < 1)
        return OvkZStorageFilter::Write(data, count);

    const long long P = m_filterPosition;
    const int asked = *count;
    OvkZResult r = OvkZStorageFilter::Write(data, count);
    if (r != kOvkOk) {
        // Part of the bytes may have reached the stream: no cached copy of
        // the range may stay behind them.
        InvalidateRange(P, P + (asked > 0 ? asked : 0));
        return r;
    }
    const long long m = *count;
    if (m <= 0)
        return kOvkOk;

    const unsigned char* in = static_cast<const unsigned char*>(data);
    const long long B = m_blockSize;
    for (long long k = P / B; k <= (P + m - 1) / B; ++k) {
        const long long base = k * B;
        const int f = static_cast<int>((P > base ? P : base) - base);
        const int e = static_cast<int>((P + m < base + B ? P + m : base + B) - base);
        const unsigned char* src = in + (base + f - P);
        if (Element* el = Find(static_cast<int>(k))) {
            if (el->m_value.bytes.GetCount() >= e) {
                memcpy(el->m_value.bytes.GetData() + f, src, e - f);
                if (m_moveOnWriteHit)
                    MoveToFront(el);
            } else {
                Drop(el);
            }
        } else if (f == 0 && e == B && m_cacheOnWrite && base <= INT_MAX) {
            AddBlock(static_cast<int>(k), src, static_cast<int>(B));
        }
    }
    return kOvkOk;
}
