#ifndef CORVANE_DEVELOPBENCHSUPPORT_H
#define CORVANE_DEVELOPBENCHSUPPORT_H
// What the development benchmarks share.
#include <stdint.h>

#include <string>

namespace bench {

// The mosaic (width x height samples, red at even rows and columns) as an
// uncompressed 16-bit DNG with white 4095, written by libtiff; Fail on error.
void WriteDng(const uint16_t* samples, int32_t width, int32_t height, const std::string& path);

}  // namespace bench

#endif
