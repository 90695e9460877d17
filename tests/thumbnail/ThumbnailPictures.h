/*
 * Builds a whole BMP in memory, headers first and pixel rows after, then writes it in one call and
 * returns that call's result.
 */
#ifndef CORVANE_THUMBNAILPICTURES_H
#define CORVANE_THUMBNAILPICTURES_H
// Small pictures the thumbnail tests write: solid 24-bit BMP files.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace thumb_test {

// A bottom-up 24-bit BMP of one colour (0xRRGGBB).
inline bool WriteBmp(const std::string& path, int width, int height, uint32_t rgb)
{
    // BMP rows are padded to a multiple of four bytes: width 30 needs 90 bytes and takes 92.
    const int stride = (width * 3 + 3) & ~3;
    const uint32_t imageSize = static_cast<uint32_t>(stride * height);
    // The zero fill supplies the row padding and the header fields not set below, such as
    // compression 0 for uncompressed pixels.
    std::vector<uint8_t> file(54 + imageSize, 0);
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&file[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { memcpy(&file[at], &v, 2); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, imageSize);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &file[54 + y * stride + x * 3];
            // Blue is stored first, so 0x336699 becomes the bytes 99 66 33.
            p[0] = rgb & 0xFF;
            p[1] = (rgb >> 8) & 0xFF;
            p[2] = (rgb >> 16) & 0xFF;
        }
    return corvane_test::WriteWholeFile(path, file.data(), file.size());
}

}  // namespace thumb_test

#endif
