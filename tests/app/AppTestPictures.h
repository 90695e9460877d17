/*
 * Builds a complete BMP file in memory, headers first and pixels after, and writes it to disk in
 * one call.
 */
#ifndef CORVANE_APPTESTPICTURES_H
#define CORVANE_APPTESTPICTURES_H
// Pictures the application tests write for themselves.
#include <fstream>
#include <string>
#include <vector>

namespace app_test {

// A 24-bit bottom-up BMP of the size in one colour.
inline void WriteBmp(const std::string& path, int width, int height, unsigned char r, unsigned char g,
                     unsigned char b)
{
    // Rows are padded to a multiple of four bytes, as BMP requires: 41 pixels take 123 bytes,
    // stored as 124.
    const int row = (width * 3 + 3) & ~3;
    const int size = 54 + row * height;
    std::vector<unsigned char> bytes(size_t(size), 0);
    auto put32 = [&](int at, int v) {
        for (int i = 0; i < 4; ++i)
            bytes[size_t(at + i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, row * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixels start after the 54 header bytes and are stored blue first.
            unsigned char* p = &bytes[size_t(54 + y * row + x * 3)];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    // The temporary stream closes at the end of this statement, so the file is complete on return.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), size);
}

}  // namespace app_test

#endif
