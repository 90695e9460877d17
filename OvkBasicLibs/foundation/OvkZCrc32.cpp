// zlib computes the same checksum (same polynomial, same pre- and
// post-inversion, same chaining of a previous result) many times faster than
// a byte-wise table, and it is linked anyway: every entry goes through it.
#include "OvkZCrc32.h"

#include <string.h>
#include <zlib.h>

unsigned int OvkZCrc32::Update(unsigned int crc, const void* data, int length)
{
    if (!data || length <= 0)
        return crc;
    return static_cast<unsigned int>(
        crc32(static_cast<uLong>(crc), static_cast<const Bytef*>(data), static_cast<uInt>(length)));
}

unsigned int OvkZCrc32::Compute(const void* data, int length)
{
    return Update(0, data, length);
}

unsigned int OvkZCrc32::ComputeString(const char* text)
{
    if (!text)
        return 0;
    // Texts longer than an int are summed in pieces.
    unsigned int crc = 0;
    size_t left = strlen(text);
    while (left > 0) {
        const int piece = left > (1u << 30) ? (1 << 30) : static_cast<int>(left);
        crc = Update(crc, text, piece);
        text += piece;
        left -= static_cast<size_t>(piece);
    }
    return crc;
}
