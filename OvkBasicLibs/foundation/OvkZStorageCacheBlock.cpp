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
        return kOvkFailed;
    m_cache.AddHead(e);
    if (!e->m_value.bytes.SetSize(length, 1)) {
        Drop(e);
        return kOvkFailed;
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

bool OvkZStorageCacheBlock::ServeCached(int block, int from, int to, unsigned char* out, long long* delivered)
{
    Element* el = Find(block);
    if (!el)
        return false;
    if (el->m_value.bytes.GetCount() < to) {
        Drop(el);  // too short for this request: read again
        return false;
    }
    memcpy(out, el->m_value.bytes.GetData() + from, to - from);
    *delivered += to - from;
    MoveToFront(el);
    return true;
}

OvkZResult OvkZStorageCacheBlock::ReadUnderlying(long long offset, unsigned char* out, int* got)
{
    if (m_underlying->Seek(static_cast<int>(offset), kOvkSeekStart) != kOvkOk)
        return kOvkFailed;
    return m_underlying->Read(out, got);
}

// A whole block, read straight into the output and cached from there.
bool OvkZStorageCacheBlock::ReadWholeBlock(int block, unsigned char* out, long long* delivered)
{
    int got = m_blockSize;
    const OvkZResult r = ReadUnderlying(static_cast<long long>(block) * m_blockSize, out, &got);
    if (r != kOvkOk && r != kOvkErrStreamEnd)
        return false;
    if (got > 0)
        AddBlock(block, out, got);
    *delivered += got;
    return got >= m_blockSize;
}

// Part of a block: the whole block is read into the scratch buffer and
// cached; without a scratch buffer only the wanted part is read, straight
// into the output.
bool OvkZStorageCacheBlock::ReadPartOfBlock(int block, int from, int to, unsigned char* out, long long* delivered)
{
    const long long base = static_cast<long long>(block) * m_blockSize;
    if (!m_scratch.GetData())
        m_scratch.SetSize(m_blockSize, 1);
    unsigned char* scratch = m_scratch.GetData();
    if (scratch) {
        int got = m_blockSize;
        const OvkZResult r = ReadUnderlying(base, scratch, &got);
        if (r != kOvkOk && r != kOvkErrStreamEnd)
            return false;
        if (got == m_blockSize) {
            memcpy(out, scratch + from, to - from);
            *delivered += to - from;
            AddBlock(block, scratch, got);
            return true;
        }
        if (got > 0)
            AddBlock(block, scratch, got);
        int upTo = got < to ? got : to;
        if (upTo > from) {
            memcpy(out, scratch + from, upTo - from);
            *delivered += upTo - from;
        }
        return false;
    }
    int got = to - from;
    const OvkZResult r = ReadUnderlying(base + from, out, &got);
    if (r != kOvkOk && r != kOvkErrStreamEnd)
        return false;
    *delivered += got;
    return r == kOvkOk && got >= to - from;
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

    // Block by block: from the cache, a whole block straight into the
    // output, or part of one through the scratch buffer.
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
        const int block = static_cast<int>(k);
        if (ServeCached(block, q, e, out + delivered, &delivered))
            continue;
        const bool goOn = q == 0 && e == B ? ReadWholeBlock(block, out + delivered, &delivered)
                                           : ReadPartOfBlock(block, q, e, out + delivered, &delivered);
        if (!goOn)
            break;
    }

    *count = static_cast<int>(delivered);
    if (delivered > 0) {
        Seek(static_cast<int>(P + delivered), kOvkSeekStart);
        return kOvkOk;
    }
    Seek(static_cast<int>(P), kOvkSeekStart);
    return kOvkFailed;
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
