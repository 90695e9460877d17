#ifndef OVKRAWUNPACK_H
#define OVKRAWUNPACK_H
// Folder-internal: the row conversions the camera raw sources share.
#include <stdint.h>
#include <string.h>

// 12-bit pairs (b0 b1 b2: b0 x 16 + b1 / 16 and (b1 mod 16) x 256 + b2) from
// input byte 0 into row from index start on, while the index is below
// width - 1; the first start samples and those left over are 0. With
// skipPadding a byte whose position mod 16 is 15 is passed over first. Never
// reads past inBytes nor writes past width.
inline void OvkRawUnpack12(const uint8_t* in, int inBytes, uint16_t* row, int start, int width, bool skipPadding)
{
    int index = 0;
    for (; index < start && index < width; ++index)
        row[index] = 0;
    int pos = 0;
    while (index < width - 1) {
        if (skipPadding && pos % 16 == 15)
            ++pos;
        if (pos + 3 > inBytes)
            break;
        row[index] = static_cast<uint16_t>(in[pos] * 16 + in[pos + 1] / 16);
        row[index + 1] = static_cast<uint16_t>((in[pos + 1] % 16) * 256 + in[pos + 2]);
        index += 2;
        pos += 3;
    }
    for (; index < width; ++index)
        row[index] = 0;
}

// Big-endian 16-bit words into samples.
inline void OvkRawWordsBE(const uint8_t* in, uint16_t* row, int count)
{
    for (int i = 0; i < count; ++i)
        row[i] = static_cast<uint16_t>(in[2 * i] << 8 | in[2 * i + 1]);
}

#endif
