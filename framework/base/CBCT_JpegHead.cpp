// The block walk over a JPEG file's head.
#include "CBCT_JpegHead.h"

#include "OvkNThumbThread.h"

namespace CBCT_JpegHead {

int64_t Length(const uint8_t* data, size_t size)
{
    if (data == nullptr)
        return -1;
    if (size < 2)
        return 0;
    if (data[0] != 0xFF || data[1] != 0xD8)
        return -1;
    size_t pos = 2;
    for (;;) {
        // The unsigned subtraction cannot wrap: pos moves only over bytes known to be there or to
        // an end already checked against size.
        if (size - pos < 2)
            return 0;
        if (data[pos] != 0xFF)
            return -1;
        // Fill bytes before a marker.
        while (size - pos >= 2 && data[pos + 1] == 0xFF)
            ++pos;
        if (size - pos < 2)
            return 0;
        const uint8_t marker = data[pos + 1];
        // These markers stand alone, with no length field after them.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0x00)
            return -1;
        if (size - pos < 4)
            return 0;
        // High byte first. The length counts its own two bytes but not the marker: 00 10 gives 16,
        // so the block ends 18 bytes after pos.
        const size_t length = size_t(data[pos + 2]) << 8 | data[pos + 3];
        if (length < 2)
            return -1;
        const size_t end = pos + 2 + length;
        if (end > size)
            return 0;
        if (marker == 0xDA)
            return int64_t(end);
        pos = end;
    }
}

bool FrameSize(const uint8_t* data, size_t size, int* width, int* height)
{
    // The browser's worker walks the same markers for its sizes.
    return OvkNJpegFrameSize(data, size, width, height);
}

}  // namespace CBCT_JpegHead
