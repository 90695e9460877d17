#ifndef CORVANE_RAWREADERTESTSUPPORT_H
#define CORVANE_RAWREADERTESTSUPPORT_H
// Camera raw files for the raw-reader tests, built with the camera-raw
// tests' TIFF builder: the maker's .trf (16-bit samples, one row a strip,
// with or without a visible area and an embedded preview JPEG), a PEF (12-bit samples in 16-bit words,
// with or without a crop), and a RAF header in front of a JPEG.
#include <stdint.h>

#include <string>
#include <vector>

#include "../../develop/raw/CameraRawTestSupport.h"

namespace raw_reader_test {

using camera_raw_test::Bytes;
using camera_raw_test::TiffBytes;

inline std::vector<int> Samples(int count, int maximum, uint32_t seed)
{
    uint32_t state = seed * 2654435761u + 7;
    std::vector<int> v(static_cast<size_t>(count));
    for (int& x : v) {
        state = state * 1664525u + 1013904223u;
        x = static_cast<int>((state >> 8) % static_cast<uint32_t>(maximum + 1));
    }
    return v;
}

struct TrfPlan {
    int width = 64, height = 48;
    int visibleWidth = -1, visibleHeight = -1;  // -1: no tag
    std::string model;                          // empty: no tag
    Bytes preview;                              // a JPEG; empty: no embedded preview
    // The camera tags of tests/common/CameraFiles.h: maker, model, artist,
    // DateTime, exposure time 1/250, F-number 5.6, both shooting dates and
    // the lens (ISO 400 is always there).
    bool cameraTags = false;
};

inline Bytes TrfFile(const TrfPlan& p)
{
    using namespace camera_raw_test;
    const std::vector<int> s = Samples(p.width * p.height, 4095, 5);
    RawTiffPlan plan;
    TiffBytes t(false);
    std::vector<uint32_t> offsets;
    for (int y = 0; y < p.height; ++y) {
        offsets.push_back(kDataOffset + static_cast<uint32_t>(plan.data.size()));
        for (int x = 0; x < p.width; ++x)
            AddWord(&plan.data, static_cast<unsigned>(s[static_cast<size_t>(y) * p.width + x]), false);
    }
    plan.ifd0 = {t.Long(256, {static_cast<uint32_t>(p.width)}),
                 t.Long(257, {static_cast<uint32_t>(p.height)}),
                 t.Short(258, {16}),
                 t.Short(277, {1}),
                 t.Long(278, {1}),
                 t.Long(273, offsets)};
    if (!p.model.empty())
        plan.ifd0.push_back(t.Ascii(272, p.model));
    plan.withNote = true;
    plan.noteHeader = {'T', 'A', 'L', 'V', 'O', 0, 1, 0};
    plan.note = {t.Short(0x1017, {512, 96}), t.Short(0x1018, {384, 64}), t.Short(0x1012, {10, 20, 30, 40}),
                 t.Short(0x102C, {12})};
    if (p.visibleWidth >= 0)
        plan.note.push_back(t.Short(4142, {static_cast<uint16_t>(p.visibleWidth)}));
    if (p.visibleHeight >= 0)
        plan.note.push_back(t.Short(4143, {static_cast<uint16_t>(p.visibleHeight)}));
    // The camera's large preview: a whole JPEG file as the maker note's
    // tag 0x0100 (UNDEFINED).
    if (!p.preview.empty())
        plan.note.push_back(t.Bytes(0x0100, 7, p.preview));
    plan.exif = {CfaPattern(t, PatternOfPhase(3)), t.Short(34855, {400})};
    if (p.cameraTags) {
        if (p.model.empty())
            plan.ifd0.push_back(t.Ascii(272, "TV-12 Mark II"));
        plan.ifd0.push_back(t.Ascii(271, "Brenholt"));
        plan.ifd0.push_back(t.Ascii(306, "2024:06:15 18:00:00"));
        plan.ifd0.push_back(t.Ascii(315, "Ana Lopes"));
        plan.exif.push_back(t.Rational(33434, {1, 250}));
        plan.exif.push_back(t.Rational(33437, {56, 10}));
        plan.exif.push_back(t.Ascii(36867, "2024:06:15 10:20:30"));
        plan.exif.push_back(t.Ascii(36868, "2024:06:15 10:20:31"));
        plan.exif.push_back(t.Ascii(42036, "TV 14-42mm F3.5-5.6"));
    }
    return BuildRawTiff(plan);
}

struct PefPlan {
    int width = 48, height = 32;
    int cropLeft = -1, cropTop = -1, cropWidth = -1, cropHeight = -1;  // -1: no tags
};

inline Bytes PefFile(const PefPlan& p)
{
    using namespace camera_raw_test;
    RawTiffPlan plan;
    plan.big = true;
    TiffBytes t(true);
    std::vector<uint32_t> offsets;
    const int rowsPerStrip = 16;
    uint32_t state = 99;
    plan.data.reserve(static_cast<size_t>(p.width) * p.height * 2);
    for (int y = 0; y < p.height; ++y) {
        if (y % rowsPerStrip == 0)
            offsets.push_back(kDataOffset + static_cast<uint32_t>(plan.data.size()));
        for (int x = 0; x < p.width; ++x) {
            state = state * 1664525u + 1013904223u;
            AddWord(&plan.data, (state >> 12) % 4096, true);
        }
    }
    plan.ifd0 = {t.Long(256, {static_cast<uint32_t>(p.width)}),
                 t.Long(257, {static_cast<uint32_t>(p.height)}),
                 t.Short(258, {12}),
                 t.Short(277, {1}),
                 t.Long(278, {static_cast<uint32_t>(rowsPerStrip)}),
                 t.Long(273, offsets)};
    plan.withNote = true;
    plan.noteHeader = {'A', 'O', 'C', 0, 'M', 'M'};
    plan.note = {t.Short(0x0201, {16384, 8192, 8192, 12288}),
                 t.Short(0x0200, {1, 2, 3, 4}),
                 t.Short(0x001F, {2}),
                 t.Short(0x0021, {1}),
                 t.Short(0x003D, {16384}),
                 t.Short(0x020D, {8192, 4096, 4096, 8192}),
                 t.Short(0x0037, {1})};
    Bytes table(4096);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint8_t>(i / 16);
    plan.note.push_back(t.Bytes(0x0402, 1, table));
    if (p.cropLeft >= 0) {
        plan.note.push_back(t.Short(0x0038, {static_cast<uint16_t>(p.cropLeft), static_cast<uint16_t>(p.cropTop)}));
        plan.note.push_back(t.Short(0x0039, {static_cast<uint16_t>(p.cropWidth), static_cast<uint16_t>(p.cropHeight)}));
    }
    plan.exif = {t.Short(34855, {800})};
    plan.withExif = true;
    return BuildRawTiff(plan);
}

// A RAF file: the 108-byte header (the JPEG's offset at 84, big-endian),
// padding, then the JPEG.
inline Bytes RafFile(const Bytes& jpeg)
{
    Bytes file(160, 0);
    const char magic[] = "FUJIFILMCCD-RAW 0201FF383501";
    memcpy(file.data(), magic, sizeof magic - 1);
    const uint32_t offset = static_cast<uint32_t>(file.size());
    file[84] = static_cast<uint8_t>(offset >> 24);
    file[85] = static_cast<uint8_t>(offset >> 16);
    file[86] = static_cast<uint8_t>(offset >> 8);
    file[87] = static_cast<uint8_t>(offset);
    const uint32_t length = static_cast<uint32_t>(jpeg.size());
    file[88] = static_cast<uint8_t>(length >> 24);
    file[89] = static_cast<uint8_t>(length >> 16);
    file[90] = static_cast<uint8_t>(length >> 8);
    file[91] = static_cast<uint8_t>(length);
    file.insert(file.end(), jpeg.begin(), jpeg.end());
    return file;
}

}  // namespace raw_reader_test

#endif
