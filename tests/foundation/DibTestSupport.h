#ifndef CORVANE_DIBTESTSUPPORT_H
#define CORVANE_DIBTESTSUPPORT_H
// Helpers shared by the bitmap tests: a packed bitmap as a .bmp file.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "OvkZDIB.h"

namespace dib_test {

// The packed block behind a 14-byte file header.
inline std::vector<uint8_t> BmpFile(const OvkZDIB& d)
{
    const unsigned total = d.GetTotalBytes();
    const unsigned offBits = 14 + static_cast<unsigned>(d.GetBits() - reinterpret_cast<unsigned char*>(d.GetHeader()));
    std::vector<uint8_t> file(14 + total);
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfSize = static_cast<DWORD>(file.size());
    fh.bfOffBits = offBits;
    memcpy(file.data(), &fh, 14);
    memcpy(file.data() + 14, d.GetHeader(), total);
    return file;
}

}  // namespace dib_test

#endif
