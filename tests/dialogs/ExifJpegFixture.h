#ifndef CORVANE_EXIFJPEGFIXTURE_H
#define CORVANE_EXIFJPEGFIXTURE_H
// Small JPEG files carrying chosen Exif values: the container's writer
// builds the block, which becomes the APP1 segment of a grey 8 x 8 picture
// made by ImageMagick; and the rows the information page lists for a file.
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "../metadata/ExifWriteTestSupport.h"
#include "CBCT_FileData.h"
#include "CDlgBCTInfo.h"
#include "OvkZTiffExif.h"
#include "TestSupport.h"

namespace dialogs_test {

// Directories of the fixture: IFD0, Exif, GPS, interoperability.
enum Dir { kIfd0, kExif, kGps, kInterop };

struct FixtureTag {
    Dir dir;
    uint16_t tag;
    uint16_t type;
    std::vector<uint32_t> values;  // elements (rationals as numerator, denominator)
    std::string text;              // ASCII and byte values, when not empty
};

// A numeric tag and a tag of bytes or text.
inline FixtureTag R(Dir d, uint16_t tag, uint16_t type, std::vector<uint32_t> v)
{
    return FixtureTag{d, tag, type, std::move(v), ""};
}

inline FixtureTag B(Dir d, uint16_t tag, uint16_t type, const std::string& bytes)
{
    return FixtureTag{d, tag, type, {}, bytes};
}

// The Exif block of the tags (little-endian unless big), empty on failure.
inline std::vector<uint8_t> ExifBlock(const std::vector<FixtureTag>& tags, bool big = false)
{
    OvkZTiffExif exif;
    (void)exif.SetByteOrder(big ? 1 : 0);
    OvkZTiffExifIFD empty;
    bool exifDir = false, gpsDir = false, interopDir = false;
    for (const FixtureTag& t : tags) {
        exifDir |= t.dir == kExif || t.dir == kInterop;
        gpsDir |= t.dir == kGps;
        interopDir |= t.dir == kInterop;
    }
    if (exif.InsertIfd(empty, -1) != kOvkOk || (exifDir && exif.InsertExifIfd(empty, -1) != kOvkOk) ||
        (gpsDir && exif.InsertGpsIfd(empty, -1) != kOvkOk) ||
        (interopDir && exif.InsertInteropIfd(empty, -1) != kOvkOk))
        return {};
    for (const FixtureTag& t : tags) {
        OvkZTiffExifTag tag;
        OvkZResult r;
        if (!t.text.empty() || t.type == 2) {
            r = tag.SetValues(t.tag, t.type, t.text.data(), static_cast<int>(t.text.size()));
        } else {
            const int size = OvkZTiffExifTag::GetTypeSize(t.type);
            std::vector<uint8_t> host;
            for (uint32_t v : t.values) {
                const size_t at = host.size();
                const int unit = t.type == 5 || t.type == 10 ? 4 : size;
                host.resize(at + unit);
                if (unit == 1)
                    host[at] = static_cast<uint8_t>(v);
                else if (unit == 2) {
                    const uint16_t s = static_cast<uint16_t>(v);
                    memcpy(&host[at], &s, 2);
                } else
                    memcpy(&host[at], &v, 4);
            }
            const int n = static_cast<int>(host.size()) / size;
            r = tag.SetValues(t.tag, t.type, host.data(), n);
        }
        if (r != kOvkOk)
            return {};
        switch (t.dir) {
        case kIfd0:
            r = exif.SetTag(tag, 0);
            break;
        case kExif:
            r = exif.SetExifTag(tag, 0);
            break;
        case kGps:
            r = exif.SetGpsTag(tag, 0);
            break;
        case kInterop:
            r = exif.SetInteropTag(tag, 0);
            break;
        }
        if (r != kOvkOk)
            return {};
    }
    return exif_write_test::Block(&exif);
}

// A grey 8 x 8 JPEG made once per run by ImageMagick; empty without it.
inline const std::vector<uint8_t>& BaseJpeg()
{
    static std::vector<uint8_t> jpeg;
    static bool tried = false;
    if (!tried) {
        tried = true;
        static corvane_test::TempFolder folder;
        const std::string path = folder.Path() + "\\base.jpg";
        if (corvane_test::HostToolAvailable("convert") &&
            corvane_test::RunHostCommand("convert -size 8x8 xc:gray '" + corvane_test::UnixPath(path) + "'") == 0)
            (void)corvane_test::ReadWholeFile(path, &jpeg);
    }
    return jpeg;
}

// Writes the JPEG with the tags to path; false when it could not be made.
inline bool WriteExifJpeg(const std::string& path, const std::vector<FixtureTag>& tags, bool big = false)
{
    const std::vector<uint8_t> block = ExifBlock(tags, big);
    if (block.empty() || BaseJpeg().empty())
        return false;
    return corvane_test::WriteWholeFile(path, exif_write_test::JpegWithApp1(BaseJpeg(), block));
}

typedef std::vector<std::pair<std::string, std::string>> Rows;

// The rows the information page lists for the file (name, value).
inline Rows ListRows(const std::string& path)
{
    Rows rows;
    HWND host = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    {
        CDlgBCTInfo page(CWnd::FromHandle(host));
        if (page.Create(295, CWnd::FromHandle(host))) {
            CBCT_FileData data(path.c_str());
            page.DisplayFileData(&data);
            for (int i = 0; i < page.GetItemCount(); ++i)
                rows.emplace_back(std::string(page.GetItemText(i, 0)), std::string(page.GetItemText(i, 1)));
            page.DestroyWindow();
        }
    }
    DestroyWindow(host);
    return rows;
}

// The value of the first row of that name; "(absent)" without one.
inline std::string Value(const Rows& rows, const std::string& name)
{
    for (const auto& r : rows)
        if (r.first == name)
            return r.second;
    return "(absent)";
}

inline std::string Name(int text)
{
    return "Text " + std::to_string(text);
}

}  // namespace dialogs_test

#endif
