#ifndef CORVANE_FULLSCREENFIXTURES_H
#define CORVANE_FULLSCREENFIXTURES_H
// Small picture files for the full-screen and options tests: 24-bit BMP
// files of one colour or with one differing pixel.
#include "../base/EngineHost.h"
#include "TestSupport.h"

#include <cstdint>
#include <string>

namespace fullscreen_test {

struct Rgb {
    uint8_t r, g, b;
};

// Writes a width x height 24-bit BMP of the colour, with the pixel at
// (x, y) in the odd colour when x >= 0, written by ImageMagick (whose BMP
// files the picture tests of tests/base read back).
inline bool WriteBmp(const std::string& path, int width, int height, Rgb colour, int oddX = -1, int oddY = -1,
                     Rgb odd = {128, 128, 128})
{
    auto rgb = [](Rgb c) {
        return "'rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")'";
    };
    std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                          " xc:" + rgb(colour);
    if (oddX >= 0)
        command += " -fill " + rgb(odd) + " -draw 'point " + std::to_string(oddX) + "," + std::to_string(oddY) + "'";
    command += " -type TrueColor '" + corvane_test::UnixPath(path) + "'";
    return corvane_test::RunHostCommand(command) == 0 && corvane_test::PathExists(path);
}

// Whether the pictures above can be made (ImageMagick on the host).
inline bool CanWriteBmp()
{
    return corvane_test::HostToolAvailable("convert");
}

}  // namespace fullscreen_test

#endif
