#ifndef CORVANE_JPEGBENCHSUPPORT_H
#define CORVANE_JPEGBENCHSUPPORT_H
// Pictures and checks shared by the JPEG benchmarks.
#include <stdint.h>
#include <string>
#include <vector>

class OvkZTccb;

namespace bench {

// A picture with the detail of a photograph (large shapes, textures of
// several sizes and sensor noise) as RGB triples, top row first.
std::vector<uint8_t> MakePhoto(int32_t w, int32_t h);
// Writes RGB triples as a binary PPM.
bool WritePpm(const std::string& path, int32_t w, int32_t h, const std::vector<uint8_t>& rgb);
// The w x h pixels of an image buffer against a PPM: prints the largest and
// the mean difference and ends the benchmark (Fail) past either limit.
void CheckAgainstPpm(OvkZTccb* b, const std::string& ppmPath, int32_t w, int32_t h, const char* peer, int limit,
                     double meanLimit);

}  // namespace bench

#endif
