#ifndef CORVANE_CAMERAFILESSUPPORT_H
#define CORVANE_CAMERAFILESSUPPORT_H
// A folder of varied camera-like JPEG files for the metadata benchmarks: the
// picture bodies and the Exif thumbnails are made once by ImageMagick and
// cjpeg, the metadata blocks are built here byte by byte (not by the library
// under test): both byte orders, the maker notes of the seven makers whose
// notes the library reads (and files without one), tag sets drawn per file,
// GPS and interoperability directories, IFD1 JPEG thumbnails, IPTC blocks
// in Photoshop APP13 segments and ICC profiles in APP2 segments.
#include <stdint.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace bench {

enum class Maker { kNone, kTalvorn, kCanon, kNikon, kPentax, kFuji, kMinolta, kMamiya };

// What one generated file holds, as the generator wrote it.
struct CameraFile {
    std::string path;  // Windows path
    std::string name;  // file name in the folder
    Maker maker = Maker::kNone;
    bool bigEndian = false;
    std::string make, model;
    int iso = 0;                   // ISOSpeedRatings, 0 when not written
    uint32_t exposure[2] = {};     // ExposureTime, {0, 0} when not written
    std::string dateTimeOriginal;  // empty when not written
    int orientation = 0;           // 0 when not written
    int mainTags = 0;              // entries of IFD0 and IFD1
    int exifTags = 0;              // entries of the Exif directory
    int interopTags = 0;
    int gpsTags = 0;
    int noteTags = 0;        // entries of the maker-note directory
    int iptcSets = 0;        // IPTC data sets (0: no APP13 segment)
    std::string iptcByline;  // 2:80, empty when not written
    int keywords = 0;        // 2:25 data sets
    int thumbnailBytes = 0;  // 0: no IFD1 thumbnail
    bool icc = false;
    size_t bytes = 0;  // the file's length
};

const char* MakerName(Maker maker);

// Makes count files named f00000.jpg... in the folder, drawn from the seed
// (the same seed gives the same files). Fails the benchmark when the tools
// cannot make the bodies.
std::vector<CameraFile> MakeCameraFiles(const corvane_test::TempFolder& folder, int count, uint32_t seed);

}  // namespace bench

#endif
