#ifndef CORVANE_JPEGBENCHSUPPORT_H
#define CORVANE_JPEGBENCHSUPPORT_H
// Pictures shared by the JPEG benchmarks.
#include <stdint.h>
#include <string>
#include <vector>

namespace bench {

// A picture with the detail of a photograph (large shapes, textures of
// several sizes and sensor noise) as RGB triples, top row first.
std::vector<uint8_t> MakePhoto(int32_t w, int32_t h);
// Writes RGB triples as a binary PPM.
bool WritePpm(const std::string& path, int32_t w, int32_t h, const std::vector<uint8_t>& rgb);

}  // namespace bench

#endif
