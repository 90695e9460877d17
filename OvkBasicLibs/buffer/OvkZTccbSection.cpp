#include "OvkZTccbSection.h"

#include <new>
#include <string.h>

#include "OvkZMemVirtualFileIO.h"

// Locks: the creation lock is taken before the list lock; the list lock is
// held for single list steps only (reading the count, one look-up, one
// insertion, one unlink) and never across a buffer's initialisation or
// deletion or any call into the virtual memory. Buffers are found by pointer
// equality, so a look-up racing with a deletion simply misses the buffer.

OvkZTccbSection::OvkZTccbSection(OvkZMemVirtual* vm) : m_vm(vm) { }

OvkZTccbSection::~OvkZTccbSection()
{
    // Buffers still listed are deleted as well (their blocks go back while
    // the context is open), not only when the section file flag is set.
    if (m_sectionFile || m_buffers.GetCount() > 0)
        (void)DeleteAllTccb();
    m_vm = nullptr;
}

OvkZTccb* OvkZTccbSection::NewTccb(int32_t kind, const char* name)
{
    return new (std::nothrow) OvkZTccb(this, kind, name);
}

OvkZTccb* OvkZTccbSection::Adopt(OvkZTccb* buffer, bool ready, int position)
{
    // Any failure deletes the new buffer, which releases what it took.
    if (!ready || !Insert(buffer, position)) {
        delete buffer;
        return nullptr;
    }
    return buffer;
}

OvkZTccb* OvkZTccbSection::GetAt(int index)
{
    OvkZSemaphoreLock listLock(m_buffers.GetLockByte());
    return static_cast<OvkZTccb*>(m_buffers.GetAt(index));
}

bool OvkZTccbSection::IsListed(const OvkZTccb* buffer)
{
    if (!buffer)
        return false;
    const OvkZListElement* wanted = buffer;
    for (int i = m_buffers.GetCount() - 1; i >= 0; --i) {
        OvkZSemaphoreLock listLock(m_buffers.GetLockByte());
        if (m_buffers.GetAt(i) == wanted)
            return true;
    }
    return false;
}

bool OvkZTccbSection::Insert(OvkZTccb* buffer, int position)
{
    OvkZSemaphoreLock listLock(m_buffers.GetLockByte());
    if (position < 0) {
        m_buffers.AddTail(buffer);
        return true;
    }
    return m_buffers.InsertAt(buffer, position) == kOvkOk;
}

bool OvkZTccbSection::Unlist(const OvkZTccb* buffer)
{
    if (!buffer)
        return false;
    const OvkZListElement* wanted = buffer;
    for (int i = m_buffers.GetCount() - 1; i >= 0; --i) {
        OvkZSemaphoreLock listLock(m_buffers.GetLockByte());
        if (m_buffers.GetAt(i) == wanted) {
            m_buffers.RemoveAt(i);  // keeps the list's remembered position valid
            return true;
        }
    }
    return false;
}

OvkZTccb* OvkZTccbSection::DefaultSource(OvkZTccb* source)
{
    if (source)
        return source;
    OvkZSemaphoreLock listLock(m_buffers.GetLockByte());
    return static_cast<OvkZTccb*>(m_buffers.GetTail());
}

OvkZTccb* OvkZTccbSection::CreateTccb(int32_t pixelSize, const void* pattern, int32_t patternLength, int position,
                                      int32_t kind, const char* name)
{
    // A new buffer is this thread's own until it is listed: it is made ready
    // (its fill tile taken and written) with no lock of the section held, so
    // that threads making buffers side by side (a thumbnail grid's decoders)
    // wait for one another only at the list. A position that no longer lies
    // within the list when the buffer is listed fails there (Adopt).
    if (position > m_buffers.GetCount())
        return nullptr;
    OvkZTccb* buffer = NewTccb(kind, name);
    if (!buffer)
        return nullptr;
    return Adopt(buffer, buffer->Init(pixelSize, pattern, patternLength) == kOvkOk, position);
}

OvkZTccb* OvkZTccbSection::DuplicateTccb(OvkZTccb* source, int position, int32_t kind, const char* name)
{
    OvkZSemaphoreLock createLock(m_createLock);
    if (position > m_buffers.GetCount() || !m_vm)
        return nullptr;
    source = DefaultSource(source);
    if (!source || source->GetVirtualMemory() != m_vm)
        return nullptr;
    if (kind < 1 || !name) {
        kind = source->GetKind();
        name = source->GetName();
    }
    OvkZTccb* buffer = NewTccb(kind, name);
    if (!buffer)
        return nullptr;
    buffer->CopyGeometry(*source);
    bool ok = true;
    if (source->GetFillTile() >= 0) {
        const int32_t fill = m_vm->DupBlock(source->GetFillTile());
        if (fill < 0)
            ok = false;
        else
            buffer->SetFillTile(fill);
    }
    return Adopt(buffer, ok && buffer->CopyFrom(m_vm, *source) == kOvkOk, position);
}

OvkZTccb* OvkZTccbSection::CopyTccbRect(const OvkZRect& rect, OvkZTccb* source, bool clear, int position, int32_t kind,
                                        const char* name)
{
    // A position below 0 appends when the copy is listed, not at the count
    // read here: other threads delete buffers while the copy is being made,
    // and the count read now may lie beyond the list by then.
    if (position > m_buffers.GetCount())
        return nullptr;
    source = DefaultSource(source);
    if (!source)
        return nullptr;
    if (kind < 1 || !name) {
        kind = source->GetKind();
        name = source->GetName();
    }
    OvkZTccb* buffer = NewTccb(kind, name);
    if (!buffer)
        return nullptr;
    return Adopt(buffer, buffer->InitCopyRect(source, rect, clear) == kOvkOk, position);
}

OvkZResult OvkZTccbSection::DeleteTccb(OvkZTccb* buffer)
{
    if (!Unlist(buffer))
        return kOvkErrTccbNotListed;
    delete buffer;  // its destructor releases its blocks
    return kOvkOk;
}

OvkZResult OvkZTccbSection::DeleteAllTccb()
{
    for (int n = m_buffers.GetCount(); n > 0; --n) {
        OvkZTccb* buffer;
        {
            OvkZSemaphoreLock listLock(m_buffers.GetLockByte());
            buffer = static_cast<OvkZTccb*>(m_buffers.RemoveHead());
        }
        if (!buffer)
            break;
        delete buffer;
    }
    if (m_sectionFilePath[0]) {
        // Nothing writes the section file; a missing one is no failure.
        OvkZMemVirtualFileIO file;
        (void)file.Remove(m_sectionFilePath);
    }
    m_sectionFile = false;
    return kOvkOk;
}

// Serial numbers are age stamps: owners stamp a buffer again each time they
// use it, so the oldest cached picture is offered first. The list is
// scanned afresh after every callback, which may delete buffers.
int OvkZTccbSection::RunCallbacks()
{
    uint32_t least = 0;
    for (;;) {
        OvkZTccb* next = nullptr;
        {
            OvkZSemaphoreLock listLock(m_buffers.GetLockByte());
            for (OvkZListElement* e = m_buffers.GetHead(); e && e != m_buffers.End(); e = e->GetNext()) {
                OvkZTccb* b = static_cast<OvkZTccb*>(e);
                if (!b->GetCallback() || b->GetSerialNumber() < least)
                    continue;
                if (!next || b->GetSerialNumber() < next->GetSerialNumber())
                    next = b;
            }
        }
        if (!next)
            return 1;
        const uint32_t serial = next->GetSerialNumber();
        OvkZTccbCallback callback = next->GetCallback();
        void* data = next->GetCallbackData();
        if (!callback(data, next))
            return 0;
        if (serial == UINT32_MAX)
            return 1;  // no number lies above: the round is over
        least = serial + 1;
    }
}

OvkZResult OvkZTccbSection::PrepareVirtualMemory(int blockCount)
{
    if (!m_vm)
        return kOvkOk;
    OvkZMemVirtualManager* real = m_vm->GetManager();
    const int dirty = m_vm->GetDirty();
    const int64_t room = static_cast<int64_t>(real->GetAutoExpandLimit()) - dirty;
    if (room >= blockCount)
        return kOvkOk;
    const int64_t wanted = static_cast<int64_t>(blockCount) - room;
    (void)m_vm->SwapOut(static_cast<int>(wanted < dirty ? wanted : dirty));
    real->SetCleanFirst(true);
    return kOvkOk;
}
