// The image host's loaders: raw RGB files with their ".ipr" header, the
// camera sensor dumps ("_raw0"), every other format through the installed
// image-file reader; and the JPEG block coding of the default section.
//
// Every loader reads one row at a time into one row buffer of 4-byte pixels
// and writes it through a writing row accessor (all four channels) over its
// rectangle of the target. Sizes are checked in 64 bits before anything is
// read: a header or a file whose sizes do not fit is unreadable (-26005).
#include "OvkXTccbHost.h"

#include <windows.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "OvkFRotate.h"
#include "OvkZImageFileIO.h"
#include "OvkZColorTransform.h"
#include "OvkZProgress.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbSequential.h"

namespace {
namespace ovkx_tccb_host_load {

// The path without its extension (the part after the last dot of the last
// path element).
std::string BaseOf(const char* path)
{
    const std::string p(path);
    const size_t slash = p.find_last_of("\\/");
    const size_t dot = p.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return p;
    return p.substr(0, dot);
}

std::string ExtensionOf(const char* path)
{
    const std::string p(path), base = BaseOf(path);
    std::string e = p.substr(base.size());
    for (char& c : e)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return e;
}

// A C stream closed with the object.
struct File {
    explicit File(const std::string& path, const char* mode) : f(fopen(path.c_str(), mode)) { }
    ~File()
    {
        if (f)
            fclose(f);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    // The length, -1 when it cannot be had.
    int64_t Length()
    {
        if (!f || _fseeki64(f, 0, SEEK_END) != 0)
            return -1;
        const int64_t n = _ftelli64(f);
        return _fseeki64(f, 0, SEEK_SET) == 0 ? n : -1;
    }
    bool Read(void* to, size_t n) { return fread(to, 1, n, f) == n; }
    FILE* f;
};

// A writing row accessor over a rectangle of the target, closed (its last
// band written) with the object.
class RowWriter {
public:
    RowWriter(OvkZTccb* target, const OvkZRect& rect, int optimiseMode)
        : m_target(target),
          m_rows(target->CreateSequential(rect, true, optimiseMode, false, kOvkChannelAll, nullptr, nullptr))
    { }
    ~RowWriter()
    {
        if (m_rows)
            (void)m_target->DeleteSequential(m_rows);
    }
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;
    bool Ok() const { return m_rows != nullptr; }
    OvkZResult Write(const void* row) { return m_rows->WriteLine(row); }

private:
    OvkZTccb* m_target;
    OvkZTccbSequential* m_rows;
};

// Progress of a load: the range grows by the row count; every row whose
// index is a multiple of 32 advances it by 32 and asks whether to cancel.
class RowProgress {
public:
    RowProgress(OvkZProgress* progress, int rows) : m_progress(progress)
    {
        if (m_progress)
            (void)m_progress->SetRange(rows, true);
    }
    bool Cancelled(int row)
    {
        if (!m_progress || row % 32 != 0)
            return false;
        (void)m_progress->SetPos(32, true);
        return m_progress->IsCancelled();
    }

private:
    OvkZProgress* m_progress;
};

// Rectangles whose right or bottom edge would leave the 32-bit range are
// refused.
bool FitsRect(int64_t left, int64_t top, int64_t width, int64_t height)
{
    return width > 0 && height > 0 && left + width <= INT32_MAX && top + height <= INT32_MAX && left >= INT32_MIN &&
           top >= INT32_MIN;
}

// Reads height rows of rowBytes bytes, converts each into 4-byte pixels and
// writes them over rect: 0, 1 when cancelled, -26005 for a short file or a
// missing accessor.
template <class Convert>
OvkZResult CopyRows(File& file, OvkZTccb* target, const OvkZRect& rect, size_t rowBytes, int optimiseMode,
                    OvkZProgress* progress, Convert convert)
{
    const int width = rect.Width(), height = rect.Height();
    std::vector<uint8_t> raw(rowBytes);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    RowWriter writer(target, rect, optimiseMode);
    if (!writer.Ok())
        return kOvkErrHostUnreadable;
    RowProgress rows(progress, height);
    for (int y = 0; y < height; ++y) {
        if (!file.Read(raw.data(), rowBytes))
            return kOvkErrHostUnreadable;
        convert(raw.data(), row.data(), y);
        const OvkZResult r = writer.Write(row.data());
        if (r != kOvkOk)
            return r;
        if (rows.Cancelled(y))
            return 1;
    }
    return kOvkOk;
}

// The grey sensor dumps: fixed or size-given geometry, a header to skip,
// one or two bytes per sample, and how a sample becomes a grey byte.
struct Dump {
    const char* extension;
    int width, height;
    int64_t header;
    int sampleBytes;
    bool bigEndian;
    int shift;
};

const Dump kKodak = {".kodak_raw0", 2208, 1460, 1652, 1, false, 0};
const Dump kFuji = {".fuji_raw0", 1312, 1062, 0, 2, false, 2};
const Dump kMamiya = {".mamiya_raw0", 3072, 2048, 512, 2, true, 8};
const Dump kNikon = {".nikon_raw0", 0, 0, 0, 2, true, 4};

OvkZResult LoadDump(OvkZTccb* target, const char* path, int optimiseMode, uint8_t alpha, OvkZProgress* progress,
                    Dump dump)
{
    if (!target || !path)
        return kOvkErrBadArgument;
    if (target->GetPixelSize() != 4)
        return kOvkErrTccbPixelSize;
    File file(BaseOf(path) + dump.extension, "rb");
    const int64_t length = file.Length();
    if (length < 0)
        return kOvkErrHostUnreadable;
    if (dump.width == 0 && !OvkXTccbHost::NikonDumpSize(length, &dump.width, &dump.height))
        return kOvkErrHostUnreadable;
    const int64_t bytes = dump.header + static_cast<int64_t>(dump.width) * dump.height * dump.sampleBytes;
    if (length < bytes || _fseeki64(file.f, dump.header, SEEK_SET) != 0)
        return kOvkErrHostUnreadable;
    return CopyRows(
        file, target, OvkZRect(0, 0, dump.width, dump.height), static_cast<size_t>(dump.width) * dump.sampleBytes,
        optimiseMode, progress, [&dump, alpha](const uint8_t* raw, uint8_t* row, int) {
            for (int x = 0; x < dump.width; ++x) {
                unsigned sample = raw[x * dump.sampleBytes];
                if (dump.sampleBytes == 2)
                    sample = dump.bigEndian ? (sample << 8) | raw[x * 2 + 1] : sample | (raw[x * 2 + 1] << 8);
                const uint8_t grey = static_cast<uint8_t>((sample >> dump.shift) & 0xFF);
                row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = grey;
                row[x * 4 + 3] = alpha;
            }
        });
}

OvkZResult LoadThroughReader(OvkZImageFileIORead* installed, OvkZTccb* target, const char* path, int optimiseMode,
                             int maxWidth, int maxHeight, OvkZProgress* progress);

}  // namespace ovkx_tccb_host_load
}  // namespace

bool OvkXTccbHost::NikonDumpSize(int64_t fileBytes, int* width, int* height)
{
    struct Size {
        int64_t bytes;
        int width, height;
    };
    static const Size kSizes[] = {{1120000, 800, 700}, {1260000, 900, 700}, {1638000, 900, 910}};
    for (const Size& s : kSizes)
        if (s.bytes == fileBytes) {
            *width = s.width;
            *height = s.height;
            return true;
        }
    return false;
}

void OvkXTccbHost::SharpGains(double gains[4])
{
    // The white balance w solves M^T w = v: w = (M^-1)^T v, which is v
    // times the inverse as a row vector.
    const OvkZMatrix3 m = OvkZMatrix3::FromRows(OvkZVector3(1.0125, -0.25, 0.825), OvkZVector3(0.7125, 0.25, -0.675),
                                                OvkZVector3(-0.4875, 0.25, 0.975));
    OvkZMatrix3 inverse;
    OvkZVector3 w(1.0, 1.0, 1.0);
    if (m.Invert(&inverse) == kOvkOk)
        w = inverse.MultiplyVector(OvkZVector3(2.332575, 0.8085, 4.42505));
    gains[0] = 0.25 * 0.7 * w.z;
    gains[1] = 0.25 * 0.8205741626794258 * w.x;
    gains[2] = 0.25 * 0.7 * w.y;
    gains[3] = 0.8321647727272727;
}

OvkZResult OvkXTccbHost::LoadImage(OvkZTccb* target, const char* path, int optimiseMode, uint8_t alpha, int maxWidth,
                                   int maxHeight, OvkZProgress* progress)
{
    using namespace ovkx_tccb_host_load;
    if (!target || !path)
        return kOvkErrBadArgument;
    const std::string e = ExtensionOf(path);
    if (e == ".rgb" || e == ".ipr")
        return LoadRgb(target, path, optimiseMode, alpha, progress);
    if (e == ".kodak_raw0")
        return LoadKodakRaw(target, path, optimiseMode, alpha, progress);
    if (e == ".sharp_raw0")
        return LoadSharpRaw(target, path, optimiseMode, progress);
    if (e == ".nikon_raw0")
        return LoadNikonRaw(target, path, optimiseMode, alpha, progress);
    if (e == ".fuji_raw0")
        return LoadFujiRaw(target, path, optimiseMode, alpha, progress);
    if (e == ".mamiya_raw0")
        return LoadMamiyaRaw(target, path, optimiseMode, alpha, progress);
    OvkZImageFileIORead* reader = GetImageFileReader();
    if (!reader)
        return kOvkErrHostUnreadable;
    return LoadThroughReader(reader, target, path, optimiseMode, maxWidth, maxHeight, progress);
}

OvkZResult OvkXTccbHost::LoadKodakRaw(OvkZTccb* target, const char* path, int optimiseMode, uint8_t alpha,
                                      OvkZProgress* progress)
{
    using namespace ovkx_tccb_host_load;
    return LoadDump(target, path, optimiseMode, alpha, progress, kKodak);
}

OvkZResult OvkXTccbHost::LoadNikonRaw(OvkZTccb* target, const char* path, int optimiseMode, uint8_t alpha,
                                      OvkZProgress* progress)
{
    using namespace ovkx_tccb_host_load;
    return LoadDump(target, path, optimiseMode, alpha, progress, kNikon);
}

OvkZResult OvkXTccbHost::LoadFujiRaw(OvkZTccb* target, const char* path, int optimiseMode, uint8_t alpha,
                                     OvkZProgress* progress)
{
    using namespace ovkx_tccb_host_load;
    return LoadDump(target, path, optimiseMode, alpha, progress, kFuji);
}

OvkZResult OvkXTccbHost::LoadMamiyaRaw(OvkZTccb* target, const char* path, int optimiseMode, uint8_t alpha,
                                       OvkZProgress* progress)
{
    using namespace ovkx_tccb_host_load;
    return LoadDump(target, path, optimiseMode, alpha, progress, kMamiya);
}

OvkZResult OvkXTccbHost::LoadSharpRaw(OvkZTccb* target, const char* path, int optimiseMode, OvkZProgress* progress)
{
    using namespace ovkx_tccb_host_load;
    if (!target || !path)
        return kOvkErrBadArgument;
    if (target->GetPixelSize() != 4)
        return kOvkErrTccbPixelSize;
    const int width = 1324, height = 968, black = 15;
    File file(BaseOf(path) + ".sharp_raw0", "rb");
    if (file.Length() < static_cast<int64_t>(width) * height * 2)
        return kOvkErrHostUnreadable;
    double gain[4];
    SharpGains(gain);
    // Four sensor colours: row r, column c lands in pixel byte
    // pattern[(r & 3) x 2 + (c & 1)]; the pixel's other bytes stay 0.
    static const int kPattern[8] = {2, 0, 1, 3, 2, 0, 3, 1};
    return CopyRows(file, target, OvkZRect(0, 0, width, height), static_cast<size_t>(width) * 2, optimiseMode, progress,
                    [&gain](const uint8_t* raw, uint8_t* row, int y) {
                        memset(row, 0, static_cast<size_t>(width) * 4);
                        for (int x = 0; x < width; ++x) {
                            const int value = (((raw[2 * x] & 3) << 8) | raw[2 * x + 1]) - black;
                            const int k = kPattern[(y & 3) * 2 + (x & 1)];
                            const int v = static_cast<int>(value * gain[k]);  // truncated toward zero
                            row[x * 4 + k] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
                        }
                    });
}

bool OvkXTccbHost::ParseRawPairHeader(const char* line, int32_t values[4])
{
    if (!line)
        return false;
    int64_t v[4] = {};
    const char* p = line;
    for (int i = 0; i < 4; ++i) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p < '0' || *p > '9')
            return false;
        int64_t n = 0;
        while (*p >= '0' && *p <= '9') {
            n = n * 10 + (*p++ - '0');
            if (n > INT32_MAX)
                return false;
        }
        v[i] = n;
    }
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    if (*p != '\0')
        return false;
    // Width and height may be 0 (an empty picture); the product and the
    // corners must be representable.
    if (v[0] * v[1] > INT64_MAX / 3 || v[2] + v[0] > INT32_MAX || v[3] + v[1] > INT32_MAX)
        return false;
    for (int i = 0; i < 4; ++i)
        values[i] = static_cast<int32_t>(v[i]);
    return true;
}

bool OvkXTccbHost::ReadRawPairHeader(const char* path, int32_t values[4])
{
    using namespace ovkx_tccb_host_load;
    if (!path)
        return false;
    File header(path, "rt");
    char line[129];
    if (!header.f || !fgets(line, sizeof line, header.f))
        return false;
    return ParseRawPairHeader(line, values);
}

OvkZResult OvkXTccbHost::LoadRgb(OvkZTccb* target, const char* path, int optimiseMode, uint8_t alpha,
                                 OvkZProgress* progress)
{
    using namespace ovkx_tccb_host_load;
    if (!target || !path)
        return kOvkErrBadArgument;
    if (target->GetPixelSize() != 4)
        return kOvkErrTccbPixelSize;
    const std::string base = BaseOf(path);
    int32_t v[4] = {};
    if (!ReadRawPairHeader((base + ".ipr").c_str(), v))
        return kOvkErrHostUnreadable;
    const int width = v[0], height = v[1], left = v[2], top = v[3];
    if (!FitsRect(left, top, width, height))
        return kOvkErrHostUnreadable;
    File data(base + ".rgb", "rb");
    if (data.Length() != static_cast<int64_t>(width) * height * 3)
        return kOvkErrHostUnreadable;
    return CopyRows(data, target, OvkZRect(left, top, left + width, top + height), static_cast<size_t>(width) * 3,
                    optimiseMode, progress, [width, alpha](const uint8_t* raw, uint8_t* row, int) {
                        for (int x = 0; x < width; ++x) {
                            row[x * 4] = raw[x * 3 + 2];
                            row[x * 4 + 1] = raw[x * 3 + 1];
                            row[x * 4 + 2] = raw[x * 3];
                            row[x * 4 + 3] = alpha;
                        }
                    });
}

namespace {
namespace ovkx_tccb_host_load {

// Everything a reader load holds, given back on every path.
struct ReaderSession {
    explicit ReaderSession(OvkZImageFileIORead* installed) : installed(installed), reader(installed->CreateInstance())
    { }
    ~ReaderSession()
    {
        if (!reader)
            return;
        if (reading)
            (void)reader->EndReadLayer();
        if (info)
            reader->DeleteLayerInfo(info);
        if (open)
            (void)reader->Close();
        installed->DeleteInstance(reader);
    }
    ReaderSession(const ReaderSession&) = delete;
    ReaderSession& operator=(const ReaderSession&) = delete;

    // The description of layer 0 of the opened file; false when it cannot
    // be had.
    bool ReadLayer0()
    {
        info = reader->CreateLayerInfo();
        return info != nullptr && reader->GetLayerInfo(info, 0) == kOvkOk;
    }

    OvkZImageFileIORead* installed;  // not owned
    OvkZImageFileIORead* reader;
    OvkZImageFileIOLayerInfo* info = nullptr;
    bool open = false;
    bool reading = false;
};

// The reader's rows (begun already) written over rect of the buffer, the
// rows of a wider picture cut to the rectangle's width: 0, 1 when
// cancelled, -10409 without an accessor, -26005 for a row that does not
// come, or the accessor's code.
OvkZResult CopyReaderRows(ReaderSession& s, OvkZTccb* into, const OvkZRect& rect, int optimiseMode,
                          OvkZProgress* progress)
{
    RowWriter writer(into, rect, optimiseMode);
    if (!writer.Ok())
        return kOvkErrTccbAccessor;
    RowProgress rows(progress, rect.Height());
    for (int y = 0; y < rect.Height(); ++y) {
        const uint8_t* row = s.reader->ReadLine();
        if (!row)
            return kOvkErrHostUnreadable;
        const OvkZResult r = writer.Write(row);
        if (r != kOvkOk)
            return r;
        if (rows.Cancelled(y))
            return 1;
    }
    return kOvkOk;
}

OvkZResult LoadThroughReader(OvkZImageFileIORead* installed, OvkZTccb* target, const char* path, int optimiseMode,
                             int maxWidth, int maxHeight, OvkZProgress* progress)
{
    ReaderSession s(installed);
    if (!s.reader || s.reader->Open(path) != kOvkOk)
        return kOvkErrHostUnreadable;
    s.open = true;
    if (!s.ReadLayer0())
        return kOvkErrHostUnreadable;
    // The reader's flag marks a layer stored turned by a quarter.
    const bool turned = s.info->GetOption() != 0;
    // The last stored resolution that fits the maximum size, compared turned
    // when the layer is stored turned; else the full image.
    int chosen = -1, width = 0, height = 0;
    if (maxWidth > 0 && maxHeight > 0) {
        for (int i = 0; i < s.info->GetImageCount(); ++i) {
            int32_t w = 0, h = 0;
            if (s.info->GetImageSize(&w, &h, i) != kOvkOk)
                continue;
            const int fw = turned ? h : w, fh = turned ? w : h;
            if (fw <= maxWidth && fh <= maxHeight)
                chosen = i;
        }
    }
    if (s.info->GetImageSize(&width, &height, chosen) != kOvkOk || width < 1 || height < 1)
        return kOvkErrHostUnreadable;
    OvkZPoint origin;
    s.info->GetPosition(&origin.x, &origin.y);
    if (!FitsRect(origin.x, origin.y, width, height) || !FitsRect(origin.x, origin.y, height, width))
        return kOvkErrHostUnreadable;
    const int pixelSize = target->GetPixelSize();
    if (turned && pixelSize != 4)
        return kOvkErrTccbPixelSize;
    if (s.reader->BeginReadLayer(pixelSize * 8, 0, chosen) != kOvkOk)
        return kOvkErrHostUnreadable;
    s.reading = true;
    // A turned layer is read into a buffer of the same section first and
    // turned into the target by a quarter afterwards.
    OvkZTccbHolder turnedRows(turned ? target->GetSection()->CreateTccb(4, nullptr, 0) : nullptr);
    if (turned && !turnedRows.Get())
        return kOvkErrNoMemory;
    OvkZTccb* into = turned ? turnedRows.Get() : target;
    const OvkZRect rowsRect = turned ? OvkZRect(0, 0, width, height)
                                     : OvkZRect(origin.x, origin.y, origin.x + width, origin.y + height);
    const OvkZResult copied = CopyReaderRows(s, into, rowsRect, optimiseMode, progress);
    if (copied != kOvkOk || !turned)
        return copied;
    {
        const OvkZRect quarter =
            OvkFRotate::RotateRect(rowsRect, 0, 0, 90).Offset(OvkZPoint(origin.x, origin.y + width));
        OvkZResult r = kOvkOk;
        if (!OvkFRotate::RotateTccb(into, &rowsRect, width / 2.0, height / 2.0, target, &quarter, quarter.left,
                                    quarter.top, 90.0, kOvkRotateNearest, nullptr, nullptr, &r))
            return r != kOvkOk ? r : kOvkErrTccbAccessor;
    }
    return kOvkOk;
}

}  // namespace ovkx_tccb_host_load
}  // namespace

OvkZResult OvkXTccbHost::DecodeJpegBlock(OvkZTccb* destination, const void* data, int32_t length, int32_t left,
                                         int32_t top, int32_t optimiseMode)
{
    using namespace ovkx_tccb_host_load;
    OvkZImageFileIORead* installed = GetImageFileReader();
    if (!installed)
        return kOvkErrHostUnreadable;
    if (!destination || !data || length <= 0)
        return kOvkErrBadArgument;
    ReaderSession s(installed);
    if (!s.reader)
        return kOvkErrNoMemory;
    OvkZResult r = s.reader->OpenMemory(data, length, "jpg");
    if (r != kOvkOk)
        return r;
    s.open = true;
    if (!s.ReadLayer0())
        return s.info ? kOvkErrHostUnreadable : kOvkErrNoMemory;
    int32_t width = 0, height = 0;
    OvkZPoint origin;
    s.info->GetPosition(&origin.x, &origin.y);
    if (s.info->GetImageSize(&width, &height, -1) != kOvkOk || width < 1 || height < 1)
        return kOvkErrHostUnreadable;
    const int64_t x = static_cast<int64_t>(left) + origin.x, y = static_cast<int64_t>(top) + origin.y;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX ||
        !FitsRect(static_cast<int>(x), static_cast<int>(y), width, height))
        return kOvkErrHostUnreadable;
    OvkZRect place(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x) + width, static_cast<int>(y) + height);
    // A block larger than the place its buffer keeps for it is cut to that
    // place: the rows are read whole and only the part inside is written.
    const OvkZRect bounds = destination->GetRect();
    if (bounds.right > bounds.left && bounds.bottom > bounds.top) {
        place = place & bounds;
        if (place.right <= place.left || place.bottom <= place.top)
            return kOvkOk;
    }
    if (s.reader->BeginReadLayer(destination->GetPixelSize() * 8, 0, -1) != kOvkOk)
        return kOvkErrHostUnreadable;
    s.reading = true;
    // Rows above the place are read and dropped; columns left of it are
    // skipped in each row.
    for (int skip = static_cast<int>(y); skip < place.top; ++skip)
        if (!s.reader->ReadLine())
            return kOvkErrHostUnreadable;
    const int pixelSize = destination->GetPixelSize();
    const size_t offset = static_cast<size_t>(place.left - x) * pixelSize;
    RowWriter writer(destination, place, optimiseMode);
    if (!writer.Ok())
        return kOvkErrTccbAccessor;
    for (int row = place.top; row < place.bottom; ++row) {
        const uint8_t* line = s.reader->ReadLine();
        if (!line)
            return kOvkErrHostUnreadable;
        r = writer.Write(line + offset);
        if (r != kOvkOk)
            return r;
    }
    return kOvkOk;
}

OvkZResult OvkXTccbHost::EncodeJpegBlock(OvkZTccb* buffer, void** data, int32_t* length, void* settings)
{
    OvkZImageFileIOWrite* installed = GetImageFileWriter();
    if (!installed)
        return kOvkErrHostNoWriter;
    if (!buffer || !data || !length)
        return kOvkErrBadArgument;
    *data = nullptr;
    *length = 0;
    const OvkZRect rect = buffer->GetRect();
    OvkZImageFileIOWrite* writer = installed->CreateInstance();
    if (!writer)
        return kOvkErrNoMemory;
    OvkZResult r = writer->OpenMemory("jpg");
    OvkZImageFileIOLayerInfo* info = r == kOvkOk ? writer->CreateLayerInfo() : nullptr;
    if (r == kOvkOk && !info)
        r = kOvkErrHostNoWriter;
    if (r == kOvkOk && rect.right > rect.left && rect.bottom > rect.top) {
        if (settings)
            info->CopyFrom(*static_cast<const OvkZImageFileIOLayerInfo*>(settings));
        (void)info->SetImageCount(1);
        info->SetPosition(rect.left, rect.top);
        (void)info->SetImageSize(rect.Width(), rect.Height(), -1);
        (void)info->SetImageSize(rect.Width(), rect.Height(), 0);
        r = writer->BeginWriteLayer(info, buffer->GetPixelSize() * 8);
        if (r == kOvkOk) {
            OvkZTccbSequential* rows = buffer->CreateSequential(rect, false, 0, false, kOvkChannelAll, nullptr,
                                                                nullptr);
            if (!rows)
                r = kOvkErrTccbAccessor;
            for (int y = 0; r == kOvkOk && y < rect.Height(); ++y) {
                const void* row = rows->ReadLine();
                if (!row || writer->WriteLine(static_cast<const uint8_t*>(row)) != kOvkOk)
                    r = kOvkErrHostNoWriter;
            }
            if (rows)
                (void)buffer->DeleteSequential(rows);
            (void)writer->EndWriteLayer();
        }
    }
    if (info)
        writer->DeleteLayerInfo(info);
    const OvkZResult closed = writer->Close();
    if (r == kOvkOk)
        r = closed;
    if (r == kOvkOk) {
        const int32_t n = writer->GetMemoryDataSize();
        const void* bytes = n > 0 ? writer->GetMemoryData() : nullptr;
        if (n > 0 && !bytes) {
            r = kOvkErrNoMemory;
        } else if (n > 0) {
            void* block = malloc(static_cast<size_t>(n));
            if (!block) {
                r = kOvkErrNoMemory;
            } else {
                memcpy(block, bytes, static_cast<size_t>(n));
                *data = block;
                *length = n;
            }
        }
    }
    (void)writer->CloseStream();
    installed->DeleteInstance(writer);
    return r;
}
