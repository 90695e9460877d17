#ifndef OVKZTCCBAPPENDIX_H
#define OVKZTCCBAPPENDIX_H
// The appendix a layer shares with its drawing objects: a reference-counted
// record of six image buffers and a table of entries that belong to the
// layer as a whole. Each holder raises the count; the last release destroys
// the record and deletes its buffers from their sections.
#include <stdint.h>

#include "OvkZConvertParam64to32.h"
#include "OvkZError.h"

class OvkZTccb;

// One entry: twelve values whose meaning belongs to the drawing objects.
struct OvkZTccbAppendixEntry {
    int32_t values[12];
};

// Owns private copies of its buffers (copies sharing the given buffers'
// tiles, in the given buffers' sections) and its entries. No lock: holders on
// different threads must not take or release one appendix at once.
class OvkZTccbAppendix {
public:
    static const int kBufferCount = 6;

    // A new appendix has one reference: its maker's.
    OvkZTccbAppendix() { }
    OvkZTccbAppendix(const OvkZTccbAppendix&) = delete;
    OvkZTccbAppendix& operator=(const OvkZTccbAppendix&) = delete;

    // One more holder; answers this appendix.
    OvkZTccbAppendix* AddRef()
    {
        ++m_refCount;
        return this;
    }
    // Drops one reference; the last one destroys the appendix. 0, or -1 (and
    // nothing changed) when the count is already below 1.
    int Release();
    int GetRefCount() const { return m_refCount; }

    // Deletes the buffers held, then holds a copy of each given buffer (null:
    // none). A copy that cannot be made leaves its slot null. 0.
    OvkZResult SetBuffers(OvkZTccb* const buffers[kBufferCount]);
    OvkZTccb* GetBuffer(int slot) const;  // not owned by the caller

    // Replaces the entries by a copy of count entries (none for a count below
    // 1). When memory for the copy is short the old entries and count stay
    // and -10003 is answered; a null array with a count answers -10002.
    OvkZResult SetEntries(const OvkZTccbAppendixEntry* entries, int count);
    int GetEntryCount() const { return m_entryCount; }
    const OvkZTccbAppendixEntry* GetEntries() const { return m_entries; }

    // The conversion description the drawing objects keep with the layer.
    OvkZConvertParam64to32* GetConvertParam() { return &m_convert; }

private:
    ~OvkZTccbAppendix();  // only through the last Release

    int32_t m_refCount = 1;
    OvkZTccb* m_buffers[kBufferCount] = {};  // owned copies
    int32_t m_entryCount = 0;
    OvkZTccbAppendixEntry* m_entries = nullptr;  // owned
    OvkZConvertParam64to32 m_convert;
};

#endif
