#ifndef CORVANE_TCCBTESTSUPPORT_H
#define CORVANE_TCCBTESTSUPPORT_H
// Helpers shared by the image-buffer tests: a manager with one section in a
// temporary folder, and pixel patterns that differ at every coordinate.
#include <stdint.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OvkZMemVirtual.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "TestSupport.h"

namespace tccb_test {

// A manager whose real memory holds frames x 4,096 bytes (from allocator,
// which must outlive the fixture, or the pool's heap allocator), and one
// section in a fresh temporary folder.
class SectionFixture {
public:
    explicit SectionFixture(int frames = 256, uint64_t maximumBytes = 4096ull * 4096, OvkZMemAlloc* allocator = nullptr)
    {
        EXPECT_EQ(manager.InitRealMem(static_cast<int64_t>(frames) * 4096, allocator), kOvkOk);
        section = manager.CreateSection(4096 * 4, "TestSection", folder.Path().c_str(), nullptr, maximumBytes);
        EXPECT_NE(section, nullptr);
        vm = section ? section->GetVirtualMemory() : nullptr;
    }

    corvane_test::TempFolder folder;  // outlives the manager: swap files are gone first
    OvkZTccbManager manager;
    OvkZTccbSection* section = nullptr;
    OvkZMemVirtual* vm = nullptr;
};

// Byte k of the pixel at (x, y) in a given seed's picture.
inline uint8_t PixelByte(uint32_t seed, int32_t x, int32_t y, int k)
{
    uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^ static_cast<uint32_t>(y) * 0xC2B2AE3Du ^
                 static_cast<uint32_t>(k) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<uint8_t>(h);
}

// The pixels of rect in a contiguous array (rows top to bottom).
inline std::vector<uint8_t> MakePixels(uint32_t seed, const OvkZRect& rect, int pixelSize)
{
    std::vector<uint8_t> v(static_cast<size_t>(rect.Width()) * rect.Height() * pixelSize);
    size_t i = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            for (int k = 0; k < pixelSize; ++k)
                v[i++] = PixelByte(seed, x, y, k);
    return v;
}

// Writes the seed's pixels of rect into the buffer in one WriteRect.
inline OvkZResult WritePicture(OvkZTccb* b, uint32_t seed, const OvkZRect& rect)
{
    const std::vector<uint8_t> v = MakePixels(seed, rect, b->GetPixelSize());
    return b->WriteRect(rect, OvkZRect(0, 0, rect.Width(), rect.Height()), v.data(),
                        OvkZArraySize(rect.Width(), rect.Height()));
}

// The pixel's bytes through GetPixel (empty when it fails).
inline std::vector<uint8_t> PixelOf(OvkZTccb* b, int32_t x, int32_t y)
{
    std::vector<uint8_t> v(static_cast<size_t>(b->GetPixelSize()));
    if (b->GetPixel(x, y, v.data()) != kOvkOk)
        v.clear();
    return v;
}

inline std::vector<uint8_t> SeedPixel(uint32_t seed, int32_t x, int32_t y, int pixelSize)
{
    std::vector<uint8_t> v(static_cast<size_t>(pixelSize));
    for (int k = 0; k < pixelSize; ++k)
        v[k] = PixelByte(seed, x, y, k);
    return v;
}

// Whether every pixel of rect reads back as the seed's picture.
inline bool ReadsPicture(OvkZTccb* b, uint32_t seed, const OvkZRect& rect)
{
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            if (PixelOf(b, x, y) != SeedPixel(seed, x, y, b->GetPixelSize()))
                return false;
    return true;
}

// Every block index the buffer's cells name (row order).
inline std::vector<int32_t> CellsOf(const OvkZTccb* b)
{
    std::vector<int32_t> cells;
    for (int32_t i = 0; i < b->GetRowCount(); ++i) {
        const OvkZTccbBlockRow& r = b->GetRowRecord(i);
        for (int32_t k = 0; k < r.cellCount; ++k)
            if (r.cells[k] >= 0)
                cells.push_back(r.cells[k]);
    }
    return cells;
}

inline std::string Describe(const OvkZRect& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

}  // namespace tccb_test

#endif
