// PackBits unpacking for the PICT and Photoshop readers.
#include "OvkBGPackBits.h"

#include <string.h>

// Expands literal and repeat runs of unit-byte values until input or output runs out, and returns
// the bytes written, which may be fewer than outBytes.
int OvkBGUnpackBits(const unsigned char* in, int inBytes, unsigned char* out, int outBytes, int unit)
{
    int used = 0;
    int filled = 0;
    while (used < inBytes && filled < outBytes) {
        const int n = static_cast<signed char>(in[used++]);
        if (n >= 0) {
            const int bytes = (n + 1) * unit;
            int copy = bytes;
            // A cut-off literal keeps whole units: with unit 2, 8 bytes announced and 5 left, 4
            // are copied, and used moves past the input's end, which stops the loop.
            if (copy > inBytes - used)
                copy = (inBytes - used) / unit * unit;
            if (copy > outBytes - filled)
                copy = outBytes - filled;
            memcpy(out + filled, in + used, static_cast<size_t>(copy));
            filled += copy;
            used += bytes;
        } else {
            if (inBytes - used < unit)
                break;
            const unsigned char* value = in + used;
            used += unit;
            // A code of -2 writes the value 3 times.
            for (int i = 0; i < 1 - n && filled < outBytes; ++i) {
                const int copy = outBytes - filled < unit ? outBytes - filled : unit;
                memcpy(out + filled, value, static_cast<size_t>(copy));
                filled += copy;
            }
        }
    }
    return filled;
}
