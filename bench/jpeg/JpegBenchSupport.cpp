// Pictures shared by the JPEG benchmarks.
#include "JpegBenchSupport.h"

#include <stdio.h>
#include <stdlib.h>

#include "BenchSupport.h"
#include "OvkZTccb.h"
#include "TestSupport.h"

namespace bench {

namespace {
namespace jpeg_bench_support {

// Builds a reproducible synthetic photograph, stores it as a PPM file, and compares a decoded
// image buffer with a peer's PPM. The picture depends on width and height alone: each sample is
// computed from an integer hash of its coordinates and a layer seed, with no state kept between
// calls. MakePhoto sums several layers of this noise, and its triples go to WritePpm unchanged.
// CheckAgainstPpm works separately, reading the buffer back in bands and measuring differences per
// colour sample.
uint32_t Hash(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u ^ seed;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Value noise of one octave: hashed grid values, interpolated.
double Noise(int32_t x, int32_t y, int32_t cell, uint32_t seed)
{
    // Expects x and y of zero or more and a positive cell. With cell 23, x = 30 gives gx = 1 and
    // fx = 7/23, about 0.30 of the way to the next grid value.
    const int32_t gx = x / cell, gy = y / cell;
    const double fx = static_cast<double>(x % cell) / cell, fy = static_cast<double>(y % cell) / cell;
    // The low 16 bits map to -0.5..0.5, so a layer's factor in MakePhoto is its full swing: 60
    // means at most 30 either way.
    auto v = [&](int32_t a, int32_t b) { return static_cast<double>(Hash(a, b, seed) & 0xFFFF) / 65535.0 - 0.5; };
    const double top = v(gx, gy) * (1 - fx) + v(gx + 1, gy) * fx;
    const double bottom = v(gx, gy + 1) * (1 - fx) + v(gx + 1, gy + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

uint8_t Clamp(double v)
{
    // The cast drops the fraction, so 127.9 becomes 127.
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace jpeg_bench_support
}  // namespace

// A picture with the detail of a photograph: large shapes, textures of
// several sizes and sensor noise.
std::vector<uint8_t> MakePhoto(int32_t w, int32_t h)
{
    using namespace jpeg_bench_support;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const double shapes = 60 * Noise(x, y, 700, 1) + 40 * Noise(x, y, 190, 2);
            // Each layer has its own seed; sharing one would make the layers repeat the same grid
            // values.
            const double texture = 36 * Noise(x, y, 23, 3) + 22 * Noise(x, y, 6, 4) + 16 * Noise(x, y, 3, 8);
            const double grain = static_cast<double>(Hash(x, y, 5) % 13) - 6;
            const double l = 128 + shapes + texture + grain;
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            // At the extremes l lies in 35..221 and red in 5..251, so the factors leave detail
            // unclipped.
            p[0] = Clamp(l + 50 * Noise(x, y, 400, 6) + 10 * Noise(x, y, 11, 9));
            p[1] = Clamp(l);
            p[2] = Clamp(l - 45 * Noise(x, y, 350, 7) + 10 * Noise(x, y, 13, 10));
        }
    return rgb;
}

bool WritePpm(const std::string& path, int32_t w, int32_t h, const std::vector<uint8_t>& rgb)
{
    std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), rgb.begin(), rgb.end());
    return corvane_test::WriteWholeFile(path, bytes);
}

void CheckAgainstPpm(OvkZTccb* b, const std::string& ppmPath, int32_t w, int32_t h, const char* peer, int limit,
                     double meanLimit)
{
    std::vector<uint8_t> ppm;
    if (!corvane_test::ReadWholeFile(ppmPath, &ppm))
        Fail("reference");
    // The pixels are the file's last w * h * 3 bytes; the header's length follows by subtraction,
    // without parsing.
    const size_t offset = ppm.size() - static_cast<size_t>(w) * h * 3;
    std::vector<uint8_t> band(static_cast<size_t>(w) * 32 * 4);
    int worst = 0;
    double sum = 0;
    for (int32_t y0 = 0; y0 < h; y0 += 32) {
        // The last band may be shorter: with h = 100, y0 = 96 leaves 4 rows.
        const int32_t rows = h - y0 < 32 ? h - y0 : 32;
        if (b->ReadRect(OvkZRect(0, y0, w, y0 + rows), OvkZRect(0, 0, w, rows), band.data(), OvkZArraySize(w, rows)) !=
            kOvkOk)
            Fail("read back");
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    // The band holds four bytes a pixel with blue first, the PPM red first: c = 0
                    // reads byte 2. The fourth byte is not compared.
                    const int ours = band[(static_cast<size_t>(r) * w + x) * 4 + 2 - c];
                    const int ref = ppm[offset + ((static_cast<size_t>(y0 + r) * w + x) * 3 + c)];
                    const int d = abs(ours - ref);
                    worst = d > worst ? d : worst;
                    sum += d;
                }
    }
    // The mean is per colour sample, not per pixel.
    const double mean = sum / (static_cast<double>(w) * h * 3);
    printf("  check against %s: largest difference %d, mean %.3f\n", peer, worst, mean);
    // The largest difference catches a single bad pixel, the mean a slight shift across the
    // picture; values equal to a limit pass.
    if (worst > limit || mean > meanLimit)
        Fail("pixels differ from djpeg");
}

}  // namespace bench
