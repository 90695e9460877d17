// PNG encoder of the codec library, over libpng.
//
// Rows are gathered in memory (WriteLine) and the whole file is written at
// EndWrite: IHDR (8 bits per sample, not interlaced), sBIT 8, 8, 8 for RGB,
// a PLTE of 256 entries for palette pictures, pHYs (0 pixels per metre),
// then every row unfiltered (libpng's default compression). libpng's bytes go through an
// OvkBGFio made on the path: they land beside the target, which is replaced
// only when the whole file was written, so a failure leaves the file that
// was there.
#include "OvkBGCodecPng.h"

#include "OvkBGFio.h"
#include "OvkBGPngLocal.h"

#include <png.h>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkbg_epng {

const char kPngExtension[] = "png";
const char kPngFilterText[] = "PNG [*.png]";

void WriteBytes(png_structp png, png_bytep data, size_t length)
{
    OvkBGFio* file = static_cast<OvkBGFio*>(png_get_io_ptr(png));
    if (length > 0xFFFFFFFFu || file->Write(data, static_cast<unsigned int>(length)) != length)
        png_error(png, "write failed");
}

void Flush(png_structp) { }

struct PngOut {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rowPointers = nullptr;  // into the encoder's rows
    unsigned char* zeroRow = nullptr;
};

// Writes the PNG through libpng into file; any libpng error answers -1.
// out is set up and freed by the caller.
int RunPng(PngOut* out, OvkBGFio* file, int width, int height, int bitCount, int rowBytes, const unsigned char* pixels,
           const OvkBGPalette& palette)
{
    if (setjmp(png_jmpbuf(out->png)))
        return -1;
    png_set_write_fn(out->png, file, WriteBytes, Flush);
    int colorType = PNG_COLOR_TYPE_GRAY;
    png_color_8 sbit = {};
    png_color plte[256] = {};
    switch (bitCount) {
    case 8:
        colorType = PNG_COLOR_TYPE_PALETTE;
        for (int i = 0; i < 256 && i < palette.Count(); ++i) {
            const DWORD c = palette.GetEntry(i);
            plte[i].red = static_cast<png_byte>(c >> 16);
            plte[i].green = static_cast<png_byte>(c >> 8);
            plte[i].blue = static_cast<png_byte>(c);
        }
        break;
    case 24:
        colorType = PNG_COLOR_TYPE_RGB;
        sbit.red = sbit.green = sbit.blue = 8;
        break;
    case 1:
        break;  // refused by SetImageInfo; written as grey without rows
    default:
        return -1;
    }
    png_set_IHDR(out->png, out->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (bitCount == 8)
        png_set_PLTE(out->png, out->info, plte, 256);
    if (bitCount == 24)
        png_set_sBIT(out->png, out->info, &sbit);
    png_set_pHYs(out->png, out->info, 0, 0, PNG_RESOLUTION_METER);
    png_write_info(out->png, out->info);
    if (bitCount == 24)
        png_set_shift(out->png, &sbit);
    png_set_filter(out->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);

    // libpng reads the rows where they are: palette indices as they are,
    // BGR through png_set_bgr, the first row given at the top. A 1-bit
    // picture is written as zero rows of 8-bit grey.
    if (bitCount == 24)
        png_set_bgr(out->png);
    out->rowPointers = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * static_cast<size_t>(height)));
    if (bitCount == 1)
        out->zeroRow = static_cast<unsigned char*>(calloc(static_cast<size_t>(width), 1));
    if (!out->rowPointers || (bitCount == 1 && !out->zeroRow))
        return -1;
    for (int y = 0; y < height; ++y)
        out->rowPointers[y] = bitCount == 1 ? out->zeroRow
                                            : const_cast<unsigned char*>(pixels) + static_cast<size_t>(rowBytes) * y;
    png_write_image(out->png, out->rowPointers);
    png_write_end(out->png, out->info);
    return 0;
}

}  // namespace ovkbg_epng
}  // namespace

OvkBGEpng::OvkBGEpng(const char* path)
{
    if (path && path[0])
        m_path = _strdup(path);
}

OvkBGEpng::~OvkBGEpng()
{
    if (m_open)
        Close();
    ResetWrite();
    free(m_path);
}

void OvkBGEpng::Reset()
{
    m_open = false;
    m_width = 0;
    m_height = 0;
    m_rowBytes = 0;
    ResetWrite();
}

void OvkBGEpng::ResetWrite()
{
    free(m_rows);
    m_rows = nullptr;
    m_row = 0;
    m_writing = false;
}

int OvkBGEpng::Open(int mode)
{
    if (m_open)
        return kOvkBGAlreadyOpen;
    if (mode != 1)
        return kOvkBGBadArgument;
    Reset();
    m_open = true;
    return kOvkBGOk;
}

int OvkBGEpng::Close()
{
    int r = kOvkBGOk;
    if (m_writing)
        r = EndWrite();
    if (!m_open)
        return kOvkBGNotOpen;
    Reset();
    return r;
}

int OvkBGEpng::SetImageInfo(int width, int height, int bitCount, int image)
{
    if (image != 0)
        return kOvkBGBadArgument;
    m_width = width;
    m_height = height;
    m_bitCount = bitCount;
    if (bitCount != 8 && bitCount != 24)
        return kOvkBGBadArgument;
    const long long bytes = OvkBGImageBytes64(width, height, bitCount);
    if (width < 1 || height < 1 || bytes < 0 || bytes > kOvkBGMaxImageBytes)
        return kOvkBGBadArgument;
    m_rowBytes = static_cast<int>(OvkBGImageBytes64(width, 1, bitCount));
    return kOvkBGOk;
}

int OvkBGEpng::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image, int level)
{
    return AnswerImageInfo(width, height, rowBytes, bitCount, pixelKind, image, level, m_width, m_height, m_rowBytes,
                           m_bitCount, kOvkBGPlainPixels);
}

int OvkBGEpng::GetAttribute(int type, void* data, int index, int, int)
{
    using namespace ovkbg_epng;
    return AnswerNameAttribute(type, data, index, kPngExtension, kPngFilterText);
}

int OvkBGEpng::BeginWrite(int image)
{
    const int state = BeginWriteState(m_open, m_writing, image);
    if (state != 0)
        return state;
    ResetWrite();
    // A depth SetImageInfo refused keeps its row bytes from before; the rows
    // are sized by the depth stored.
    const int bits = m_bitCount < 1 ? 1 : m_bitCount;
    const long long bytes = OvkBGImageBytes64(m_width, m_height, bits);
    if (m_width < 1 || m_height < 1 || bytes < 0 || bytes > kOvkBGMaxImageBytes)
        return kOvkBGBadArgument;
    m_rowBytes = static_cast<int>(OvkBGImageBytes64(m_width, 1, bits));
    m_rows = static_cast<unsigned char*>(calloc(static_cast<size_t>(m_rowBytes), static_cast<size_t>(m_height)));
    if (!m_rows)
        return kOvkBGNoMemory;
    m_writing = true;
    return kOvkBGOk;
}

int OvkBGEpng::WriteLine(const void* row)
{
    const int state = WriteLineState(m_open, m_writing, m_row, m_height, row);
    if (state != 0)
        return state;
    memcpy(m_rows + static_cast<size_t>(m_row) * m_rowBytes, row, static_cast<size_t>(m_rowBytes));
    ++m_row;
    return kOvkBGOk;
}

int OvkBGEpng::EndWrite()
{
    const int state = EndWriteState(m_open, m_writing);
    if (state != 0)
        return state;
    m_writing = false;
    if (WriteFile() != 0)
        return kOvkBGLibraryFailure;  // the rows stay
    ResetWrite();
    return kOvkBGOk;
}

int OvkBGEpng::WriteFile()
{
    if (!m_path)
        return -1;
    OvkBGFio file;
    if (file.Create(m_path) != 0)
        return -1;
    ovkbg_epng::PngOut out;
    out.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OvkBGPngFail, OvkBGPngWarn);
    if (out.png)
        out.info = png_create_info_struct(out.png);
    int r = out.png && out.info
                ? ovkbg_epng::RunPng(&out, &file, m_width, m_height, m_bitCount, m_rowBytes, m_rows, m_palette)
                : -1;
    if (out.png)
        png_destroy_write_struct(&out.png, out.info ? &out.info : nullptr);
    free(out.zeroRow);
    free(out.rowPointers);
    if (r != 0) {
        file.Discard();
        return -1;
    }
    return file.Close() == 0 ? 0 : -1;
}

int OvkBGEpng::SetPalette(const void* bytes, int byteCount)
{
    m_palette.SetBytes(bytes, byteCount);
    return kOvkBGOk;
}

int OvkBGEpng::GetPaletteCount(int image, int level)
{
    return ValidImageLevel(image, level) ? m_palette.Count() : 0;
}

int OvkBGEpng::GetPalette(void* destination, int image, int level)
{
    if (!destination || !ValidImageLevel(image, level))
        return kOvkBGBadArgument;
    m_palette.CopyOut(destination);
    return kOvkBGOk;
}
