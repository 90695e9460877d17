#ifndef CORVANE_FULLSCREENFIXTURES_H
#define CORVANE_FULLSCREENFIXTURES_H
// Small picture files for the full-screen and options tests: 24-bit BMP
// files made in code, one colour or with one differing pixel.
#include "TestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fullscreen_test {

struct Rgb {
    uint8_t r, g, b;
};

// Writes a width x height BMP of the colour, with the pixel at (x, y)
// (top-down) in the odd colour when x >= 0.
inline bool WriteBmp(const std::string& path, int width, int height, Rgb colour, int oddX = -1, int oddY = -1,
                     Rgb odd = {128, 128, 128})
{
    const int rowBytes = (width * 3 + 3) & ~3;
    const uint32_t imageSize = static_cast<uint32_t>(rowBytes * height);
    std::vector<uint8_t> file(54 + imageSize, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    file[26] = 1;
    file[28] = 24;
    put32(34, imageSize);
    for (int y = 0; y < height; ++y) {
        const int row = height - 1 - y;  // bottom-up
        for (int x = 0; x < width; ++x) {
            const Rgb& c = (x == oddX && y == oddY) ? odd : colour;
            uint8_t* p = &file[54 + static_cast<size_t>(row) * rowBytes + static_cast<size_t>(x) * 3];
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
    return corvane_test::WriteWholeFile(path, file);
}

}  // namespace fullscreen_test

#endif
