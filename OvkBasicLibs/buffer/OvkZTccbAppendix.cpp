#include "OvkZTccbAppendix.h"

#include "OvkZTccbSection.h"

#include <new>
#include <string.h>

OvkZTccbAppendix::~OvkZTccbAppendix()
{
    OvkZTccb* none[kBufferCount] = {};
    SetBuffers(none);
    delete[] m_entries;
    m_entries = nullptr;
    m_entryCount = 0;
}

int OvkZTccbAppendix::Release()
{
    if (m_refCount < 1)
        return -1;
    if (m_refCount == 1) {
        m_refCount = 0;
        delete this;
        return 0;
    }
    --m_refCount;
    return 0;
}

// The new copies are made before the old ones go, so that a buffer the
// appendix already holds can be handed back to it (a layer passing on what
// it got from the appendix) without being read after its deletion.
OvkZResult OvkZTccbAppendix::SetBuffers(OvkZTccb* const buffers[kBufferCount])
{
    OvkZTccb* copies[kBufferCount] = {};
    for (int i = 0; i < kBufferCount; ++i) {
        OvkZTccb* source = buffers != nullptr ? buffers[i] : nullptr;
        if (source != nullptr && source->GetSection() != nullptr)
            copies[i] = source->GetSection()->DuplicateTccb(source, -1, 0, nullptr);
    }
    for (int i = 0; i < kBufferCount; ++i) {
        if (m_buffers[i] != nullptr) {
            OvkZTccbSection* section = m_buffers[i]->GetSection();
            if (section != nullptr)
                (void)section->DeleteTccb(m_buffers[i]);
        }
        m_buffers[i] = copies[i];
    }
    return kOvkOk;
}

OvkZTccb* OvkZTccbAppendix::GetBuffer(int slot) const
{
    return slot >= 0 && slot < kBufferCount ? m_buffers[slot] : nullptr;
}

OvkZResult OvkZTccbAppendix::SetEntries(const OvkZTccbAppendixEntry* entries, int count)
{
    if (count >= 1 && entries == nullptr)
        return kOvkErrBadArgument;
    OvkZTccbAppendixEntry* copy = nullptr;
    if (count >= 1) {
        copy = new (std::nothrow) OvkZTccbAppendixEntry[static_cast<size_t>(count)];
        if (copy == nullptr)
            return kOvkErrNoMemory;  // the old entries and count stay
        memcpy(copy, entries, sizeof(OvkZTccbAppendixEntry) * static_cast<size_t>(count));
    }
    delete[] m_entries;
    m_entries = copy;
    m_entryCount = count >= 1 ? count : 0;
    return kOvkOk;
}
