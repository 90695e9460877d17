#ifndef CORVANE_RAWSOURCETESTSUPPORT_H
#define CORVANE_RAWSOURCETESTSUPPORT_H
// Helpers of the raw-source tests: synthetic raw files built in memory, and a
// stream over them that starts at a chosen offset inside a larger block.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "OvkZStorage.h"

namespace raw_source_test {

// The offset at which the tests place a picture inside its stream.
const int kBase = 1000;

// A readable stream over bytes, positioned at kBase; the bytes before the
// picture are a filler the sources must never read as data.
class PictureStream {
public:
    explicit PictureStream(const std::vector<uint8_t>& picture, int base = kBase)
    {
        m_bytes.assign(size_t(base), 0xA5);
        m_bytes.insert(m_bytes.end(), picture.begin(), picture.end());
        m_storage.SetData(m_bytes.data(), int(m_bytes.size()));
        (void)m_storage.Seek(base, kOvkSeekStart);
    }
    OvkZStorage* Get() { return &m_storage; }

private:
    std::vector<uint8_t> m_bytes;
    OvkZStorageMemBrowse m_storage;
};

inline void PutLE16(uint8_t* p, unsigned v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void PutBE16(uint8_t* p, unsigned v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

inline void PutBE32(uint8_t* p, uint32_t v)
{
    PutBE16(p, v >> 16);
    PutBE16(p + 2, v & 0xFFFF);
}

// Two 12-bit samples in three bytes, high nibbles first.
inline void PutPacked12(uint8_t* p, unsigned first, unsigned second)
{
    p[0] = uint8_t(first >> 4);
    p[1] = uint8_t(((first & 15) << 4) | (second >> 8));
    p[2] = uint8_t(second);
}

}  // namespace raw_source_test

#endif
