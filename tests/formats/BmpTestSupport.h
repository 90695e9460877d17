#ifndef CORVANE_BMPTESTSUPPORT_H
#define CORVANE_BMPTESTSUPPORT_H
// Pictures built in code for the file layer's tests: a packed-DIB
// description with rows top row first, raw BMP files laid out byte by byte,
// and reading and writing through the registry and the facade.
#include "OvkBDLLAccess.h"
#include "OvkBGIO.h"
#include "OvkBGIORDerive.h"
#include "OvkBMDevice.h"
#include "OvkBMPathName.h"
#include "TestSupport.h"

#include <windows.h>
#include <random>
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

namespace bmp_test {

// Restores the module's mapping switch at the end of a test.
class MappingSwitch {
public:
    explicit MappingSwitch(unsigned char on) : m_old(OvkBGGetFileMapping()) { OvkBGSetFileMapping(on); }
    ~MappingSwitch() { OvkBGSetFileMapping(m_old); }

private:
    unsigned char m_old;
};

// A picture as the interface carries it: header, masks and palette, and the
// rows top row first, each padded to four bytes.
struct Picture {
    std::vector<uint8_t> info;
    std::vector<std::vector<uint8_t>> rows;

    const BITMAPINFOHEADER& Header() const { return *reinterpret_cast<const BITMAPINFOHEADER*>(info.data()); }
    int Width() const { return Header().biWidth; }
    int Rows() const { return static_cast<int>(rows.size()); }
    int Bits() const { return Header().biBitCount; }
};

inline int RowBytes(int width, int bits)
{
    return (width * bits + 31) / 32 * 4;
}

inline void Put16(std::vector<uint8_t>& v, size_t at, unsigned value)
{
    v[at] = static_cast<uint8_t>(value);
    v[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline void Put32(std::vector<uint8_t>& v, size_t at, unsigned value)
{
    Put16(v, at, value & 0xFFFF);
    Put16(v, at + 2, value >> 16);
}

// Only the bits a row's pixels use; padding bits are zero.
inline void ClearPadding(std::vector<uint8_t>& row, int width, int bits)
{
    const long long used = static_cast<long long>(width) * bits;
    for (long long bit = used; bit < static_cast<long long>(row.size()) * 8; ++bit)
        row[static_cast<size_t>(bit / 8)] &= static_cast<uint8_t>(~(0x80 >> (bit % 8)));
}

// Pseudo-random pixels with a full palette (1, 4, 8 bits) or bit fields
// (16: 5-6-5; 32: 8-8-8 in the low three bytes, the top byte kept zero).
// The header's height is negative (rows top row first).
inline Picture MakePicture(int width, int height, int bits, uint32_t seed)
{
    std::mt19937 random(seed);
    Picture p;
    const int palette = bits <= 8 ? (1 << bits) : 0;
    const bool masks = bits == 16 || bits == 32;
    p.info.assign(40 + (masks ? 12 : 0) + palette * 4, 0);
    BITMAPINFOHEADER h = {};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = -height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biCompression = masks ? BI_BITFIELDS : BI_RGB;
    h.biSizeImage = static_cast<DWORD>(RowBytes(width, bits) * height);
    h.biXPelsPerMeter = 2835;
    h.biYPelsPerMeter = 3780;
    h.biClrUsed = static_cast<DWORD>(palette);
    memcpy(p.info.data(), &h, 40);
    if (bits == 16) {
        Put32(p.info, 40, 0xF800);
        Put32(p.info, 44, 0x07E0);
        Put32(p.info, 48, 0x001F);
    } else if (bits == 32) {
        Put32(p.info, 40, 0xFF0000);
        Put32(p.info, 44, 0x00FF00);
        Put32(p.info, 48, 0x0000FF);
    }
    for (int i = 0; i < palette; ++i) {
        const size_t at = 40 + static_cast<size_t>(i) * 4;
        p.info[at] = static_cast<uint8_t>(random());
        p.info[at + 1] = static_cast<uint8_t>(random());
        p.info[at + 2] = static_cast<uint8_t>(random());
    }
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(RowBytes(width, bits)));
        for (uint8_t& b : row)
            b = static_cast<uint8_t>(random());
        if (bits == 32)
            for (int x = 0; x < width; ++x)
                row[static_cast<size_t>(x) * 4 + 3] = 0;
        ClearPadding(row, width, bits);
        p.rows.push_back(row);
    }
    return p;
}

// A raw BMP file: file header, the info bytes given (header, masks,
// palette), then the pixel bytes. The height in the info decides the order
// the rows are stored in.
inline std::vector<uint8_t> BmpFile(const std::vector<uint8_t>& info, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> file(14);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, static_cast<unsigned>(14 + info.size() + pixels.size()));
    Put32(file, 10, static_cast<unsigned>(14 + info.size()));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// The rows of a picture stored bottom row first (positive height) or in
// the given order, as a BMP file.
inline std::vector<uint8_t> BmpFileOf(const Picture& p, bool topDown)
{
    std::vector<uint8_t> info = p.info;
    BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    h->biHeight = topDown ? -p.Rows() : p.Rows();
    std::vector<uint8_t> pixels;
    for (int i = 0; i < p.Rows(); ++i) {
        const auto& row = p.rows[static_cast<size_t>(topDown ? i : p.Rows() - 1 - i)];
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    return BmpFile(info, pixels);
}

// A 40-byte header (and whatever follows) for hand-made files.
inline std::vector<uint8_t> Info(int width, int height, int bits, DWORD compression, DWORD coloursUsed,
                                 size_t extra = 0)
{
    std::vector<uint8_t> info(40 + extra, 0);
    Put32(info, 0, 40);
    Put32(info, 4, static_cast<unsigned>(width));
    Put32(info, 8, static_cast<unsigned>(height));
    Put16(info, 12, 1);
    Put16(info, 14, static_cast<unsigned>(bits));
    Put32(info, 16, compression);
    Put32(info, 24, 2835);
    Put32(info, 28, 2835);
    Put32(info, 32, coloursUsed);
    return info;
}

// RLE4 data for rows of 4-bit indexes (top row first): pairs as encoded
// runs, every third group of six pixels as an absolute run.
inline std::vector<uint8_t> EncodeRle4(const std::vector<std::vector<int>>& rows)
{
    std::vector<uint8_t> out;
    for (size_t r = rows.size(); r-- > 0;) {
        const std::vector<int>& row = rows[r];
        size_t x = 0;
        int group = 0;
        while (x < row.size()) {
            if (++group % 3 == 0 && row.size() - x >= 6) {
                out.push_back(0);
                out.push_back(6);
                for (int k = 0; k < 6; k += 2)
                    out.push_back(static_cast<uint8_t>(row[x + k] << 4 | row[x + k + 1]));
                out.push_back(0);  // pad to 16 bits
                x += 6;
            } else if (row.size() - x >= 2) {
                out.push_back(2);
                out.push_back(static_cast<uint8_t>(row[x] << 4 | row[x + 1]));
                x += 2;
            } else {
                out.push_back(1);
                out.push_back(static_cast<uint8_t>(row[x] << 4));
                x += 1;
            }
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

// 8-bit RGB of whatever a reader delivers (1, 4, 8, 24 and 32 bits).
inline std::vector<uint8_t> RgbOf(const std::vector<uint8_t>& info, const std::vector<std::vector<uint8_t>>& rows)
{
    const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
    const int bits = h->biBitCount;
    const uint8_t* palette = info.data() + 40 + (h->biCompression == BI_BITFIELDS ? 12 : 0);
    std::vector<uint8_t> rgb;
    for (const auto& row : rows)
        for (int x = 0; x < h->biWidth; ++x) {
            const uint8_t* bgr;
            if (bits <= 8) {
                const int per = 8 / bits;
                const int index = (row[static_cast<size_t>(x / per)] >> (8 - bits - (x % per) * bits)) &
                                  ((1 << bits) - 1);
                bgr = palette + index * 4;
            } else {
                bgr = row.data() + static_cast<size_t>(x) * (bits / 8);
            }
            rgb.push_back(bgr[2]);
            rgb.push_back(bgr[1]);
            rgb.push_back(bgr[0]);
        }
    return rgb;
}

// A file for ImageMagick to make: its name and the options before it.
struct MadeFile {
    const char* name;
    const char* options;
};

// Writes our own 23 × 11 RLE4 file "rle4.bmp" (ImageMagick writes none),
// has ImageMagick make each file of made from a swirled gradient, and turns
// every one of them and of extra into "<name>.rgb" (8-bit RGB) to judge a
// reader by. Answers the names judged; empty when ImageMagick failed
// (*output says why).
inline std::vector<std::string> ImageMagickSamples(const corvane_test::TempFolder& folder,
                                                   const std::vector<MadeFile>& made,
                                                   const std::vector<std::string>& extra, std::string* output)
{
    std::vector<std::vector<int>> indexes;
    for (int y = 0; y < 11; ++y) {
        std::vector<int> row;
        for (int x = 0; x < 23; ++x)
            row.push_back((x * 7 + y * 3 + (x * y) % 5) & 15);
        indexes.push_back(row);
    }
    std::vector<uint8_t> info = Info(23, 11, 4, BI_RLE4, 16, 64);
    for (int i = 0; i < 16; ++i) {
        info[40 + i * 4] = static_cast<uint8_t>(i * 16);
        info[40 + i * 4 + 1] = static_cast<uint8_t>(255 - i * 9);
        info[40 + i * 4 + 2] = static_cast<uint8_t>(i * i);
    }
    if (!corvane_test::WriteWholeFile(folder.File("rle4.bmp"), BmpFile(info, EncodeRle4(indexes))))
        return {};
    std::string script = "convert -size 37x13 gradient:red-blue -swirl 90 in.ppm || exit 1; ";
    std::vector<std::string> files = {"rle4.bmp"};
    for (const MadeFile& m : made) {
        script += std::string("convert in.ppm ") + m.options + m.name + " || exit 1; ";
        files.push_back(m.name);
    }
    files.insert(files.end(), extra.begin(), extra.end());
    for (const std::string& f : files)
        script += "convert " + f + " -depth 8 rgb:" + f + ".rgb || exit 1; ";
    if (corvane_test::RunHostCommand("cd '" + corvane_test::UnixPath(folder.Path()) + "' && " + script, output) != 0)
        return {};
    return files;
}

// Writes a picture through the writer access chosen for the path. Answers
// the first failing code (or -100 when no writer matched).
inline int WritePicture(const std::string& path, const Picture& p, OvkBGIOWAccess* writers, OvkBMDeviceAccess* devices)
{
    const OvkBMPathName name(path.c_str());
    OvkBGIOW* w = writers->GetWriterForPath(&name);
    if (!w)
        return -100;
    OvkBMDevice* device = devices->GetDeviceForPath(&name);
    int r = w->SetDevice(device);
    if (r == 0)
        r = w->Open(&name, nullptr, 0);
    if (r == 0) {
        r = w->SetImageCount(1);
        if (r == 0)
            r = w->BeginImage(0);
        if (r == 0)
            r = w->SetBitmapInfo(p.info.data(), static_cast<int>(p.info.size()));
        if (r == 0)
            r = w->BeginWrite();
        for (int y = 0; r == 0 && y < p.Rows(); ++y) {
            int written = 0;
            r = w->WriteLines(1, &written, p.rows[static_cast<size_t>(y)].data());
            if (r == 0 && written != 1)
                r = -101;
        }
        if (r == 0)
            r = w->EndWrite();
        const int ended = w->EndImage();
        const int closed = w->Close();
        if (r == 0)
            r = ended != 0 ? ended : closed;
    }
    writers->ReleaseWriter(w);
    devices->ReleaseDevice(device);
    return r;
}

// Reads every row through a facade that is already open; the bitmap
// information and the rows (top row first) go to *out.
inline int ReadOpenFacade(OvkBGIORDerive& f, Picture* out)
{
    const int size = f.GetBitmapInfoSize();
    if (size < 40)
        return -200;
    out->info.assign(static_cast<size_t>(size), 0);
    int r = f.CopyBitmapInfo(out->info.data());
    if (r != 0)
        return r;
    const int height = f.GetHeight();
    const int bytes = f.GetBytesPerLine();
    out->rows.clear();
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(bytes), 0xEE);
        int done = 0;
        if (!f.ReadLines(1, &done, row.data()) || done != 1)
            return -201;
        out->rows.push_back(row);
    }
    return f.EndDecode();
}

inline int ReadPicture(const std::string& path, Picture* out, OvkBGIORAccess* readers, OvkBMDeviceAccess* devices)
{
    OvkBGIORDerive f;
    const int r = f.Open(path.c_str(), devices, readers, nullptr);
    if (r != 0)
        return r;
    return ReadOpenFacade(f, out);
}

}  // namespace bmp_test

#endif
