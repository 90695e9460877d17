#ifndef CORVANE_CBCT_EXIFINTERNAL_H
#define CORVANE_CBCT_EXIFINTERNAL_H
// Helpers shared by the Exif list's files: numbers of a value in the file's
// byte order, and library objects released when their holder goes.
#include <stdint.h>
#include <string.h>

#include "OvkETalExifLib.h"

namespace cbct_exif {

inline uint16_t Load16(const uint8_t* p, bool intel)
{
    return intel ? static_cast<uint16_t>(p[0] | p[1] << 8) : static_cast<uint16_t>(p[1] | p[0] << 8);
}

inline uint32_t Load32(const uint8_t* p, bool intel)
{
    return intel ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
                 : (p[3] | p[2] << 8 | p[1] << 16 | static_cast<uint32_t>(p[0]) << 24);
}

template <class T> class Held {
public:
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { OvkETalRelease(p); }
    T* p = nullptr;
};

}  // namespace cbct_exif

#endif
