#ifndef CORVANE_DEVELOPBENCHSUPPORT_H
#define CORVANE_DEVELOPBENCHSUPPORT_H
// What the development benchmarks share.
#include <stdint.h>

#include <string>

namespace bench {

// The command line of the development benchmarks: --ours times our side
// alone (no dcraw), --size WxH develops a smaller (or larger) mosaic for
// quick runs while tuning (both even, at least 8; 6000x4000 by default).
struct DevelopOptions {
    bool oursOnly = false;
    int32_t width = 6000;
    int32_t height = 4000;
};
DevelopOptions ParseDevelopOptions(int argc, char** argv);

// The mosaic (width x height samples, red at even rows and columns) as an
// uncompressed 16-bit DNG with white 4095, written by libtiff; Fail on error.
void WriteDng(const uint16_t* samples, int32_t width, int32_t height, const std::string& path);

}  // namespace bench

#endif
