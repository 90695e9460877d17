/*
 * Builds and splits 16-, 32- and 64-bit values byte by byte with shifts, so neither the host's
 * byte order nor the alignment of p matters. Each Put mirrors the Get of its width; no length is
 * checked, so the caller guarantees 2, 4 or 8 accessible bytes.
 */
#ifndef OVKZBYTEORDER_H
#define OVKZBYTEORDER_H
// Big- or little-endian values in a byte array (Motorola and Intel order),
// for stored records and file headers whatever the machine's own order.
#include <string.h>

struct OvkZByteOrder {
    static unsigned int GetUInt32(const unsigned char* p, bool bigEndian)
    {
        // Casting before shifting matters: a byte of 0x80 or more, promoted to int, would overflow
        // the sign bit at << 24.
        if (bigEndian)
            return (static_cast<unsigned int>(p[0]) << 24) | (static_cast<unsigned int>(p[1]) << 16) |
                   (static_cast<unsigned int>(p[2]) << 8) | p[3];
        return (static_cast<unsigned int>(p[3]) << 24) | (static_cast<unsigned int>(p[2]) << 16) |
               (static_cast<unsigned int>(p[1]) << 8) | p[0];
    }

    static unsigned short GetUInt16(const unsigned char* p, bool bigEndian)
    {
        if (bigEndian)
            return static_cast<unsigned short>((p[0] << 8) | p[1]);
        return static_cast<unsigned short>((p[1] << 8) | p[0]);
    }

    static void PutUInt32(unsigned char* p, unsigned int value, bool bigEndian)
    {
        // i counts from the least significant byte: big-endian 0x11223344 stores 0x44 in p[3]
        // first and 0x11 in p[0] last.
        for (int i = 0; i < 4; ++i)
            p[bigEndian ? 3 - i : i] = static_cast<unsigned char>(value >> (8 * i));
    }

    static void PutUInt16(unsigned char* p, unsigned short value, bool bigEndian)
    {
        p[bigEndian ? 1 : 0] = static_cast<unsigned char>(value);
        p[bigEndian ? 0 : 1] = static_cast<unsigned char>(value >> 8);
    }

    // An IEEE double as its eight bytes.
    static double GetDouble(const unsigned char* p, bool bigEndian)
    {
        unsigned long long bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<unsigned long long>(p[bigEndian ? 7 - i : i]) << (8 * i);
        double value;
        // memcpy reinterprets the bits without the undefined behaviour of reading them through a
        // double pointer.
        memcpy(&value, &bits, 8);
        return value;
    }

    static void PutDouble(unsigned char* p, double value, bool bigEndian)
    {
        unsigned long long bits;
        memcpy(&bits, &value, 8);
        for (int i = 0; i < 8; ++i)
            p[bigEndian ? 7 - i : i] = static_cast<unsigned char>(bits >> (8 * i));
    }
};

#endif
