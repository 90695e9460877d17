#ifndef CORVANE_TESTS_FORMATS_PHOTOCDTESTSUPPORT_H
#define CORVANE_TESTS_FORMATS_PHOTOCDTESTSUPPORT_H
// Helpers of the Photo CD tests: the stand-in library's folders, packs in
// its layout, the pixels it makes, and what it was asked.
#include "TestSupport.h"

#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

#include <windows.h>

namespace photocd_test {

inline std::string StandInFolder(const char* variant)
{
    std::string folder = corvane_test::BuildFolder() + "/tests/pcd/" + variant;
    for (char& c : folder)
        if (c == '/')
            c = '\\';
    return folder;
}

// Points the DLL search at a folder for the life of the object.
struct DllFolder {
    explicit DllFolder(const std::string& folder) { SetDllDirectoryA(folder.c_str()); }
    ~DllFolder() { SetDllDirectoryA(nullptr); }
};

// A pack of the stand-in: resolutions of mask, count codes examined, rotation.
inline std::vector<uint8_t> Pack(uint32_t mask, uint16_t count, int32_t rotation)
{
    std::vector<uint8_t> f(20, 0);
    memcpy(f.data(), "PCDSTAND", 8);
    memcpy(&f[8], &mask, 4);
    memcpy(&f[12], &count, 2);
    memcpy(&f[16], &rotation, 4);
    return f;
}

// The row the stand-in makes, counted from the top, of a picture width wide
// at a resolution (blue, green, red; padded to four bytes).
inline std::vector<uint8_t> ExpectedRow(int width, int fromTop, int resolution)
{
    std::vector<uint8_t> row(static_cast<size_t>((width * 3 + 3) & ~3), 0);
    for (int x = 0; x < width; ++x) {
        row[3 * x] = static_cast<uint8_t>(x + 40 * resolution);
        row[3 * x + 1] = static_cast<uint8_t>(fromTop);
        row[3 * x + 2] = static_cast<uint8_t>((x ^ fromTop) + (fromTop >> 8));
    }
    return row;
}

template <class Fn> Fn StandInEntry(const char* name)
{
    HMODULE module = GetModuleHandleA("PcdLib32.dll");
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

inline int LastTransform()
{
    auto fn = StandInEntry<int (*)()>("PcdStandInLastTransform");
    return fn ? fn() : -100;
}

inline int LastResolution()
{
    auto fn = StandInEntry<int (*)()>("PcdStandInLastResolution");
    return fn ? fn() : -100;
}

struct Block {
    int top, bottom;
    bool operator==(const Block& o) const { return top == o.top && bottom == o.bottom; }
};

inline std::vector<Block> Blocks()
{
    auto fn = StandInEntry<int (*)(int*, int*, int)>("PcdStandInBlocks");
    if (!fn)
        return {};
    std::vector<int> tops(4096), bottoms(4096);
    const int n = fn(tops.data(), bottoms.data(), 4096);
    std::vector<Block> out;
    for (int i = 0; i < n; ++i)
        out.push_back({tops[i], bottoms[i]});
    return out;
}

}  // namespace photocd_test

#endif
