#ifndef CORVANE_BMPFILES_H
#define CORVANE_BMPFILES_H
// Windows bitmap files built in memory for the tests of the framework's
// controls and of the program's pictures.
#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <vector>

// Stores value little-endian in bytes at v[at].
inline void Put(std::vector<uint8_t>& v, size_t at, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        v[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A 24-bit bottom-up BMP whose pixels are colour(x, y) (0xRRGGBB).
inline std::vector<uint8_t> MakeBmp(int width, int height, const std::function<unsigned(int, int)>& colour)
{
    int stride = (width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> file(54 + static_cast<size_t>(stride) * height, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put(file, 2, static_cast<unsigned>(file.size()), 4);
    Put(file, 10, 54, 4);
    Put(file, 14, 40, 4);
    Put(file, 18, static_cast<unsigned>(width), 4);
    Put(file, 22, static_cast<unsigned>(height), 4);
    Put(file, 26, 1, 2);
    Put(file, 28, 24, 2);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = &file[54 + static_cast<size_t>(height - 1 - y) * stride];
        for (int x = 0; x < width; ++x) {
            unsigned c = colour(x, y);
            row[3 * x] = static_cast<uint8_t>(c);
            row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
        }
    }
    return file;
}

#endif
