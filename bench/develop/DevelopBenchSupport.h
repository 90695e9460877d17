#ifndef CORVANE_DEVELOPBENCHSUPPORT_H
#define CORVANE_DEVELOPBENCHSUPPORT_H
// What the development benchmarks share.
#include <stdint.h>

#include <string>

#include "OvkFDevelop.h"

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

// Builds the development the block asks for (its stages made by stages
// when not null) over width x height 48-bit CFA rows from pull(context),
// develops every row and drops the output; answers the seconds, set-up
// included. Fail on any error. digest (when not null) takes a hash of every
// output row, worked out outside the timed span, so that runs of two builds
// can be compared sample for sample.
double TimeDevelopment(const OvkFDevelopParamBlock& block, int32_t width, int32_t height, OvkFPullFunc pull,
                       void* context, const OvkFDevelopStages* stages, uint64_t* digest = nullptr);

}  // namespace bench

#endif
