#ifndef CORVANE_EXIFWRITETESTSUPPORT_H
#define CORVANE_EXIFWRITETESTSUPPORT_H
// Helpers of the tests of writing containers: the written block, an
// independent walk over its directories, JPEG files with the block as their
// APP1 segment, and exiftool's view of a file.
#include <stdint.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MetadataTestSupport.h"
#include "OvkZStorage.h"
#include "OvkZTiffExif.h"
#include "TestSupport.h"

namespace exif_write_test {

typedef std::vector<uint8_t> Bytes;

// The block Write produces, through WriteToMemory; empty on failure.
inline Bytes Block(OvkZTiffExif* exif, OvkZResult* result = nullptr)
{
    OvkZTypedBuffer<uint8_t> out;
    const OvkZResult r = exif->WriteToMemory(&out);
    if (result)
        *result = r;
    if (r != kOvkOk || !out.GetData())
        return {};
    return Bytes(out.GetData(), out.GetData() + out.GetCount());
}

// One directory of a written block as an outside reader sees it.
struct WalkedDir {
    uint32_t offset = 0;
    uint32_t size = 0;  // entries, next field and the values that follow
    uint32_t next = 0;
    bool valuesInOrder = true;  // out-of-line values right after the next field, in entry order
    std::vector<uint16_t> tags;
    uint32_t Field(const Bytes& b, bool big, uint16_t tag) const;
};

inline uint16_t U16(const Bytes& b, size_t at, bool big)
{
    return OvkZByteOrder::GetUInt16(&b[at], big);
}
inline uint32_t U32(const Bytes& b, size_t at, bool big)
{
    return OvkZByteOrder::GetUInt32(&b[at], big);
}

inline int TypeSize(uint16_t type)
{
    static const int kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type >= 1 && type <= 13 ? kSizes[type] : 0;
}

// Walks the directory at the offset; false when it does not lie in the block.
inline bool WalkDir(const Bytes& b, bool big, uint32_t offset, WalkedDir* dir)
{
    if (static_cast<uint64_t>(offset) + 2 > b.size())
        return false;
    const uint16_t n = U16(b, offset, big);
    const uint64_t end = static_cast<uint64_t>(offset) + 2 + 12u * n + 4;
    if (end > b.size())
        return false;
    dir->offset = offset;
    dir->next = U32(b, offset + 2 + 12u * n, big);
    uint64_t expected = end;
    for (uint16_t i = 0; i < n; ++i) {
        const size_t e = offset + 2 + 12u * i;
        dir->tags.push_back(U16(b, e, big));
        const uint64_t bytes = static_cast<uint64_t>(TypeSize(U16(b, e + 2, big))) * U32(b, e + 4, big);
        if (bytes > 4) {
            if (U32(b, e + 8, big) != expected)
                dir->valuesInOrder = false;
            expected += bytes + (bytes & 1);
        }
    }
    dir->size = static_cast<uint32_t>(expected - offset);
    return expected <= b.size();
}

// The first value of an entry (SHORT or LONG), or 0xFFFFFFFF.
inline uint32_t WalkedDir::Field(const Bytes& b, bool big, uint16_t tag) const
{
    const uint16_t n = U16(b, offset, big);
    for (uint16_t i = 0; i < n; ++i) {
        const size_t e = offset + 2 + 12u * i;
        if (U16(b, e, big) != tag)
            continue;
        const uint16_t type = U16(b, e + 2, big);
        if (type == 3)
            return U16(b, e + 8, big);
        if (U32(b, e + 4, big) > 1)
            return U32(b, U32(b, e + 8, big), big);
        return U32(b, e + 8, big);
    }
    return 0xFFFFFFFFu;
}

// A JPEG with every APP1 segment of the given one removed and the block
// inserted as the APP1 "Exif" segment right after SOI.
inline Bytes JpegWithApp1(const Bytes& jpeg, const Bytes& block)
{
    const uint8_t head[] = {0xFF,
                            0xD8,
                            0xFF,
                            0xE1,
                            static_cast<uint8_t>((block.size() + 8) >> 8),
                            static_cast<uint8_t>(block.size() + 8),
                            'E',
                            'x',
                            'i',
                            'f',
                            0,
                            0};
    Bytes out(head, head + sizeof head);
    out.reserve(sizeof head + block.size() + jpeg.size());
    out.insert(out.end(), block.begin(), block.end());
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (jpeg[at + 1] != 0xE1)
            out.insert(out.end(), jpeg.begin() + at, jpeg.begin() + at + 2 + length);
        at += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + at, jpeg.end());
    return out;
}

// exiftool's tags of the TIFF directories of a file, one "[group] Name : value"
// line each, without the names given.
inline std::set<std::string> ToolTags(const std::string& windowsPath, const std::set<std::string>& without = {})
{
    std::string out;
    corvane_test::RunHostCommand("exiftool -s -G1 -n -a -IFD0:all -ExifIFD:all -InteropIFD:all -GPS:all -IFD1:all "
                                 "-IPTC:all '" +
                                     corvane_test::UnixPath(windowsPath) + "'",
                                 &out);
    std::set<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t close = line.find(']');
        const size_t colon = line.find(" : ");
        if (close == std::string::npos || colon == std::string::npos)
            continue;
        std::string name = line.substr(close + 1, colon - close - 1);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (without.count(name) || without.count(line.substr(0, close + 1) + name))
            continue;
        lines.insert(line);
    }
    return lines;
}

}  // namespace exif_write_test

#endif
