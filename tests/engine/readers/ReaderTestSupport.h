#ifndef CORVANE_READERTESTSUPPORT_H
#define CORVANE_READERTESTSUPPORT_H
// Helpers of the source-reader tests: small TIFF files written in code (any
// layout, tags left out on purpose), PPM pictures for the Linux tools, the
// tools' decodes as RGB bytes, and readers opened on files with all their
// rows read.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../EngineTestSupport.h"
#include "OvkBGIOAccessAll.h"
#include "OvkESourceReader.h"
#include "OvkNImageFileIO.h"
#include "OvkXTccbHost.h"
#include "OvkZObjRef.h"
#include "TestSupport.h"

namespace reader_test {

using engine_test::Picture;
typedef std::vector<uint8_t> Bytes;

// RGB bytes of a w x h picture: a gradient with texture, every channel
// different.
inline Bytes RgbPattern(int w, int h)
{
    Bytes b(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &b[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(20 + 200 * x / (w > 1 ? w - 1 : 1) + (y & 3));
            p[1] = static_cast<uint8_t>(10 + 230 * y / (h > 1 ? h - 1 : 1));
            p[2] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
        }
    return b;
}

inline bool WritePpm(const std::string& path, const Bytes& rgb, int w, int h)
{
    std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes file(head.begin(), head.end());
    file.insert(file.end(), rgb.begin(), rgb.end());
    return corvane_test::WriteWholeFile(path, file);
}

// ImageMagick's decode of a file as 8-bit RGB bytes; empty on failure.
inline Bytes MagickRgb(const corvane_test::TempFolder& folder, const std::string& name, const std::string& options = "")
{
    const std::string in = corvane_test::UnixPath(folder.File(name));
    const std::string out = corvane_test::UnixPath(folder.File(name + ".decoded.rgb"));
    if (corvane_test::RunHostCommand("convert " + options + " '" + in + "' -depth 8 rgb:'" + out + "'") != 0)
        return Bytes();
    Bytes bytes;
    (void)corvane_test::ReadWholeFile(folder.File(name + ".decoded.rgb"), &bytes);
    return bytes;
}

// Runs a command in the folder (Linux side); its exit status.
inline int RunTool(const corvane_test::TempFolder& folder, const std::string& script)
{
    return corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && " + script);
}

// The rows of a server over its bounds as BGRx bytes (format 32) or 16-bit
// values (format 64); false when a row fails.
inline bool ReadAll(OvkEImageServer* server, Picture* out)
{
    return engine_test::ReadRows(server, out);
}

// The bounds of a read image; all zero for none.
inline OvkZRect BoundsOf(const std::unique_ptr<OvkEImageServerTccb>& image)
{
    OvkZRect r;
    if (image)
        image->GetBounds(&r);
    return r;
}

// The colour channels of format-32 pixels as RGB bytes.
inline Bytes ToRgb(const Picture& p)
{
    Bytes rgb;
    rgb.reserve(p.bytes.size() / 4 * 3);
    for (size_t i = 0; i + 3 < p.bytes.size(); i += 4) {
        rgb.push_back(p.bytes[i + 2]);
        rgb.push_back(p.bytes[i + 1]);
        rgb.push_back(p.bytes[i]);
    }
    return rgb;
}

inline int MaxDifference(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
        worst = d > worst ? d : worst;
    }
    return worst;
}

// ---------------------------------------------------------------- TIFF files in code

struct TiffPlan {
    int width = 5, height = 4;
    int bits = 8, samples = 1;
    int photometric = 1;   // -1: no tag
    int rowsPerStrip = 2;  // 0: no tag
    int compression = 1;   // -1: no tag
    bool big = false;
    int stripCount = -1;                    // -1: as many as the rows need; fewer cuts the table
    bool reverseStrips = false;             // the strips' pixels stored last strip first
    int newSubfileType = -1;                // -1: no tag
    int64_t widthTag = -1;                  // a hostile ImageWidth instead of width (-1: width)
    std::vector<uint32_t> jpegInterchange;  // offset of an embedded JPEG (then no strips are written)
    Bytes pixels;                           // sample bytes, rows packed (1-bit rows padded to a byte)
    Bytes trailer;                          // bytes after the pixels (an embedded JPEG)
};

// Writes the plan's TIFF: header, pixels, then IFD0.
inline Bytes BuildTiff(const TiffPlan& p)
{
    Bytes out;
    auto put16 = [&](uint32_t v) {
        if (p.big) {
            out.push_back(static_cast<uint8_t>(v >> 8));
            out.push_back(static_cast<uint8_t>(v));
        } else {
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
    };
    auto put32 = [&](uint32_t v) {
        if (p.big) {
            put16(v >> 16);
            put16(v & 0xFFFF);
        } else {
            put16(v & 0xFFFF);
            put16(v >> 16);
        }
    };
    out.push_back(p.big ? 'M' : 'I');
    out.push_back(p.big ? 'M' : 'I');
    put16(42);
    put32(0);  // IFD offset, set below
    const uint32_t pixelStart = static_cast<uint32_t>(out.size());
    const int64_t rowBytes = (static_cast<int64_t>(p.width) * p.bits * p.samples + 7) / 8;
    const int rps = p.rowsPerStrip > 0 ? p.rowsPerStrip : p.height;
    int strips = (p.height + rps - 1) / rps;
    if (p.stripCount >= 0)
        strips = p.stripCount;
    std::vector<uint32_t> offsets;
    if (p.reverseStrips) {
        // Strip by strip from the last; each strip's rows in their order.
        const int64_t stripBytes = rps * rowBytes;
        const int64_t total = static_cast<int64_t>(p.pixels.size());
        offsets.resize(strips);
        for (int s = strips - 1; s >= 0; --s) {
            const int64_t from = std::min<int64_t>(s * stripBytes, total);
            const int64_t to = std::min<int64_t>(from + stripBytes, total);
            offsets[s] = static_cast<uint32_t>(out.size());
            out.insert(out.end(), p.pixels.begin() + from, p.pixels.begin() + to);
        }
    } else {
        out.insert(out.end(), p.pixels.begin(), p.pixels.end());
        for (int s = 0; s < strips; ++s)
            offsets.push_back(pixelStart + static_cast<uint32_t>(s * rps * rowBytes));
    }
    const uint32_t trailerStart = static_cast<uint32_t>(out.size());
    out.insert(out.end(), p.trailer.begin(), p.trailer.end());
    if (out.size() & 1)
        out.push_back(0);
    // Out-of-line values first.
    uint32_t offsetsAt = 0;
    if (strips > 1) {
        offsetsAt = static_cast<uint32_t>(out.size());
        for (uint32_t o : offsets)
            put32(o);
    }
    uint32_t bitsAt = 0;
    if (p.samples > 1) {
        bitsAt = static_cast<uint32_t>(out.size());
        for (int s = 0; s < p.samples; ++s)
            put16(static_cast<uint32_t>(p.bits));
    }
    struct E {
        uint16_t tag, type;
        uint32_t count, value;
    };
    std::vector<E> e;
    e.push_back({256, 4, 1, static_cast<uint32_t>(p.widthTag >= 0 ? p.widthTag : p.width)});
    e.push_back({257, 4, 1, static_cast<uint32_t>(p.height)});
    if (p.newSubfileType >= 0)
        e.insert(e.begin(), {254, 4, 1, static_cast<uint32_t>(p.newSubfileType)});
    e.push_back({258, 3, static_cast<uint32_t>(p.samples), p.samples > 1 ? bitsAt : static_cast<uint32_t>(p.bits)});
    if (p.compression >= 0)
        e.push_back({259, 3, 1, static_cast<uint32_t>(p.compression)});
    if (p.photometric >= 0)
        e.push_back({262, 3, 1, static_cast<uint32_t>(p.photometric)});
    if (p.jpegInterchange.empty()) {
        if (strips > 0)
            e.push_back({273, 4, static_cast<uint32_t>(strips), strips > 1 ? offsetsAt : offsets[0]});
        else
            e.push_back({273, 4, 0, 0});
    }
    e.push_back({277, 3, 1, static_cast<uint32_t>(p.samples)});
    if (p.rowsPerStrip > 0)
        e.push_back({278, 4, 1, static_cast<uint32_t>(p.rowsPerStrip)});
    if (!p.jpegInterchange.empty()) {
        e.push_back({513, 4, 1, trailerStart + p.jpegInterchange[0]});
        e.push_back({514, 4, 1, static_cast<uint32_t>(p.trailer.size())});
    }
    const uint32_t ifd = static_cast<uint32_t>(out.size());
    put16(static_cast<uint32_t>(e.size()));
    for (const E& x : e) {
        put16(x.tag);
        put16(x.type);
        put32(x.count);
        if (x.type == 3 && x.count == 1) {
            put16(x.value);
            put16(0);
        } else {
            put32(x.value);
        }
    }
    put32(0);
    // IFD offset in the header.
    Bytes head;
    std::swap(head, out);
    out.assign(head.begin(), head.begin() + 4);
    put32(ifd);
    out.insert(out.end(), head.begin() + 8, head.end());
    return out;
}

// The image-file binding installed in the image host while the object
// lives, as the application's start-up installs it: the general loader
// behind the factory's fallback reads and writes through it.
struct LoaderInstalled {
    OvkBMDeviceAccess devices;
    OvkBGIORAccessAllNoExifDLL readers;
    OvkBGIOWAccessAllNoExifDLL writers;
    OvkNImageFileIORead readProto{&devices, &readers, true};
    OvkNImageFileIOWrite writeProto{&devices, &writers, true};
    LoaderInstalled() { OvkXTccbHost::SetImageFileIO(&readProto, &writeProto); }
    ~LoaderInstalled() { OvkXTccbHost::SetImageFileIO(nullptr, nullptr); }
};

// A reader of class R opened on the file, or null.
template <class R> OvkZObjRef OpenReader(const std::string& path, int32_t format = -2, OvkZResult* status = nullptr)
{
    OvkZObjRef ref(new R);
    const OvkZResult s = ref.GetAs<R>()->OpenPath(path.c_str(), format);
    if (status != nullptr)
        *status = s;
    if (s != kOvkOk)
        ref.Release();
    return ref;
}

}  // namespace reader_test

#endif
