#ifndef OVKZSCRATCH_H
#define OVKZSCRATCH_H
// The library's shared scratch block: one static block of 4,096 bytes that
// short-lived row and index buffers borrow instead of allocating.
#include <stddef.h>

const size_t kOvkZScratchSize = 4096;

// The scratch block when size fits and nobody holds it (it is then held),
// otherwise a new heap block of size bytes (null when that fails). Safe from
// any thread.
void* OvkZScratchAlloc(size_t size);
// Gives back what OvkZScratchAlloc answered: the scratch block becomes free,
// a heap block is freed. Null is ignored.
void OvkZScratchFree(void* p);

// Scoped holder of a scratch allocation; move-only.
class OvkZScratchBuffer {
public:
    explicit OvkZScratchBuffer(size_t size) : m_p(OvkZScratchAlloc(size)) { }
    ~OvkZScratchBuffer() { OvkZScratchFree(m_p); }
    OvkZScratchBuffer(OvkZScratchBuffer&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    OvkZScratchBuffer& operator=(OvkZScratchBuffer&& o) noexcept
    {
        if (this != &o) {
            OvkZScratchFree(m_p);
            m_p = o.m_p;
            o.m_p = nullptr;
        }
        return *this;
    }
    OvkZScratchBuffer(const OvkZScratchBuffer&) = delete;
    OvkZScratchBuffer& operator=(const OvkZScratchBuffer&) = delete;

    void* get() const { return m_p; }  // lends

private:
    void* m_p;
};

#endif
