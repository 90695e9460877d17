#include "OvkZCrc32.h"

#include <string.h>

namespace {

struct CrcTable {
    unsigned int entry[256];
    constexpr CrcTable() : entry()
    {
        for (unsigned int n = 0; n < 256; ++n) {
            unsigned int c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[n] = c;
        }
    }
};

// Built by the compiler: no start-up order and no race between threads.
constexpr CrcTable kTable;

}  // namespace

unsigned int OvkZCrc32::Update(unsigned int crc, const void* data, int length)
{
    if (!data || length <= 0)
        return crc;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    unsigned int c = crc ^ 0xFFFFFFFFu;
    for (int i = 0; i < length; ++i)
        c = kTable.entry[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

unsigned int OvkZCrc32::Compute(const void* data, int length)
{
    return Update(0, data, length);
}

unsigned int OvkZCrc32::ComputeString(const char* text)
{
    return text ? Update(0, text, static_cast<int>(strlen(text))) : 0;
}
