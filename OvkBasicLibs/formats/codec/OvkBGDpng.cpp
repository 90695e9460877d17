// PNG decoder of the codec library, over libpng.
//
// Open reads the header (libpng's png_read_info) and closes the file again;
// BeginRead opens it once more and decodes the whole picture into the DIB:
// libpng cuts 16-bit samples to their high byte (png_set_strip_16), unpacks
// 1-, 2- and 4-bit samples to one byte each (png_set_packing), turns a grey
// picture's tRNS colour into an alpha sample (png_set_tRNS_to_alpha, 8 and
// 16 bits only) and merges interlace passes (png_set_interlace_handling,
// which needs the whole picture in its own buffer; plain files go row by
// row). Each libpng row is then packed into the DIB row of the same index:
// indices for palette and grey pictures, palette colour and alpha when
// those are widened to 32 bits, BGR(A) for RGB pictures.
//
// libpng reports errors by longjmp to the setjmp of the function that
// drives it (RunPng): that frame holds no object with a destructor, and
// everything it must free after the jump lives in a PngFile.
#include "OvkBGCodecPng.h"

#include "OvkBGPngLocal.h"
#include "OvkZStorage.h"

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkbg_dpng {

const char kPngExtension[] = "png";
const char kPngFilterText[] = "Portable Network Graphics[*.png]";

// What a file's header makes of it.
struct Layout {
    int width = 0;
    int height = 0;
    int colorType = 0;
    int depth = 0;
    bool paletteMode = false;  // palette and grey pictures
    bool greyTrnsToAlpha = false;
    int indexBits = 0;
    int bitCount = 0;
};

// The file, libpng's state and the buffers of one pass over a file.
struct PngFile {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    unsigned char* pixels = nullptr;  // libpng's rows (interlaced: all of them)
    int result = 0;
};

void Finish(PngFile* f)
{
    if (f->png)
        png_destroy_read_struct(&f->png, f->info ? &f->info : nullptr, nullptr);
    f->png = nullptr;
    f->info = nullptr;
    free(f->pixels);
    f->pixels = nullptr;
    if (f->file)
        fclose(f->file);
    f->file = nullptr;
}

// The layout of the picture whose header libpng holds, with the palette
// table: the PLTE colours, or a grey ramp for grey pictures.
void ReadLayout(png_structp png, png_infop info, Layout* l, OvkBGPalette* palette)
{
    png_uint_32 width = 0, height = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &l->depth, &l->colorType, &interlace, nullptr, nullptr);
    l->width = width > 0x7FFFFFFF ? 0 : static_cast<int>(width);
    l->height = height > 0x7FFFFFFF ? 0 : static_cast<int>(height);
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    int value = 0;
    bool alpha = false;
    palette->Resize(0);
    if ((l->colorType & PNG_COLOR_MASK_COLOR) && !(l->colorType & PNG_COLOR_MASK_PALETTE)) {
        value = l->depth * 3;
        alpha = (l->colorType & PNG_COLOR_MASK_ALPHA) != 0;
        l->paletteMode = false;
    } else {
        l->paletteMode = true;
        // 16-bit grey is read as its high byte: an 8-bit picture.
        value = l->depth > 8 ? 8 : l->depth;
        png_colorp plte = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &plte, &count) && plte && count > 0) {
            palette->Resize(count);
            for (int i = 0; i < palette->Count(); ++i)
                palette->SetEntry(i, static_cast<DWORD>(plte[i].red) << 16 | static_cast<DWORD>(plte[i].green) << 8 |
                                         plte[i].blue);
        } else {
            const int entries = 1 << value;
            palette->Resize(entries);
            for (int i = 0; i < palette->Count(); ++i) {
                const DWORD grey = static_cast<DWORD>(i * 255 / (entries - 1));
                palette->SetEntry(i, grey << 16 | grey << 8 | grey);
            }
        }
        alpha = (l->colorType & PNG_COLOR_MASK_ALPHA) != 0 || trns;
    }
    l->indexBits = value <= 1 ? 1 : value <= 4 ? 4 : value <= 8 ? 8 : 24;
    l->bitCount = alpha && l->indexBits >= 8 ? 32 : l->indexBits;
    l->greyTrnsToAlpha = trns && l->bitCount == 32 && !(l->colorType & PNG_COLOR_MASK_COLOR) &&
                         !(l->colorType & PNG_COLOR_MASK_ALPHA);
}

// One libpng row (after the transforms) into a DIB row.
void ConvertRow(const Layout& l, const unsigned char* from, unsigned char* to, const OvkBGPalette& palette,
                const png_bytep trans, int transCount)
{
    const int w = l.width;
    if (l.paletteMode && l.bitCount == l.indexBits) {
        switch (l.bitCount) {
        case 1:
            for (int x = 0; x < w; ++x)
                if (from[x] & 1)
                    to[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
                else
                    to[x / 8] &= static_cast<unsigned char>(~(0x80 >> (x % 8)));
            break;
        case 4:
            for (int x = 0; x < w; ++x) {
                const unsigned char v = from[x] & 15;
                to[x / 2] = x % 2 == 0 ? static_cast<unsigned char>((to[x / 2] & 0x0F) | v << 4)
                                       : static_cast<unsigned char>((to[x / 2] & 0xF0) | v);
            }
            break;
        default:
            memcpy(to, from, static_cast<size_t>(w));
            break;
        }
        return;
    }
    if (l.paletteMode) {
        // Widened to 32 bits: grey with alpha (or a grey tRNS colour turned
        // into alpha) has two bytes per pixel, a palette picture one byte
        // and its alpha in the tRNS table (255 past it).
        const bool pairs = (l.colorType & PNG_COLOR_MASK_ALPHA) || l.greyTrnsToAlpha;
        const int count = palette.Count();
        for (int x = 0; x < w; ++x) {
            const int sample = pairs ? from[2 * x] : from[x];
            const DWORD c = sample < count ? palette.GetEntry(sample) : 0;
            to[4 * x] = static_cast<unsigned char>(c);
            to[4 * x + 1] = static_cast<unsigned char>(c >> 8);
            to[4 * x + 2] = static_cast<unsigned char>(c >> 16);
            to[4 * x + 3] = pairs ? from[2 * x + 1] : sample < transCount && trans ? trans[sample] : 255;
        }
        return;
    }
    const int n = l.bitCount == 32 ? 4 : 3;
    for (int x = 0; x < w; ++x) {
        to[n * x] = from[n * x + 2];
        to[n * x + 1] = from[n * x + 1];
        to[n * x + 2] = from[n * x];
        if (n == 4)
            to[n * x + 3] = from[n * x + 3];
    }
}

// Opens the file and libpng's read state on it. notPng: the answer for a
// short or wrong signature.
int OpenPng(PngFile* f, const char* path, int shortSignature, int notPng)
{
    if (!path)
        return kOvkBGCannotRead;
    f->file = OvkZOpenForReading(path, true);
    if (!f->file)
        return kOvkBGCannotRead;
    unsigned char signature[8];
    if (fread(signature, 1, 8, f->file) != 8)
        return shortSignature;
    if (png_sig_cmp(signature, 0, 8) != 0)
        return notPng;
    if (_fseeki64(f->file, 0, SEEK_END) != 0)
        return kOvkBGCannotRead;
    const long long fileSize = _ftelli64(f->file);
    rewind(f->file);
    if (fileSize < 8)
        return kOvkBGCannotRead;
    f->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OvkBGPngFail, OvkBGPngWarn);
    if (!f->png)
        return kOvkBGNoMemory;
    f->info = png_create_info_struct(f->png);
    if (!f->info)
        return kOvkBGNoMemory;
    // No chunk may cost more memory than the file holds: libpng takes a
    // chunk longer than its limit as a mere warning and then allocates the
    // length the chunk declares. Only IHDR, PLTE, tRNS, IDAT and IEND are
    // used; every other chunk is passed over (read through in small pieces,
    // never buffered), and what libpng still buffers is capped at the file's
    // size.
    png_set_keep_unknown_chunks(f->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(f->png, static_cast<png_alloc_size_t>(fileSize));
    png_init_io(f->png, f->file);
    return kOvkBGOk;
}

// Reads the header, and with dib the whole picture into it. f is set up and
// freed by the caller.
int RunPng(PngFile* f, Layout* l, OvkBGPalette* palette, OvkZDIB* dib)
{
    if (setjmp(png_jmpbuf(f->png)))
        return kOvkBGUnsupported;
    png_read_info(f->png, f->info);
    ReadLayout(f->png, f->info, l, palette);
    const long long dibBytes = OvkBGImageBytes64(l->width, l->height, l->bitCount);
    if (l->width < 1 || l->height < 1 || dibBytes > kOvkBGMaxImageBytes)
        return kOvkBGUnsupported;
    if (!dib)
        return kOvkBGOk;

    if (l->depth > 8)
        png_set_strip_16(f->png);
    if (l->depth < 8)
        png_set_packing(f->png);
    if (l->greyTrnsToAlpha)
        png_set_tRNS_to_alpha(f->png);
    const int passes = png_set_interlace_handling(f->png);
    png_read_update_info(f->png, f->info);
    const long long rowBytes = static_cast<long long>(png_get_rowbytes(f->png, f->info));
    const long long rows = passes > 1 ? l->height : 1;
    if (rowBytes < 1 || rowBytes * rows > kOvkBGMaxImageBytes)
        return kOvkBGNoMemory;
    f->pixels = static_cast<unsigned char*>(malloc(static_cast<size_t>(rowBytes * rows)));
    if (!f->pixels || !dib->Create(l->width, -l->height, l->bitCount))
        return kOvkBGNoMemory;
    png_bytep trans = nullptr;
    int transCount = 0;
    if (l->colorType == PNG_COLOR_TYPE_PALETTE && png_get_valid(f->png, f->info, PNG_INFO_tRNS))
        png_get_tRNS(f->png, f->info, &trans, &transCount, nullptr);
    if (passes > 1) {
        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < l->height; ++y)
                png_read_row(f->png, f->pixels + y * rowBytes, nullptr);
        for (int y = 0; y < l->height; ++y)
            ConvertRow(*l, f->pixels + y * rowBytes, dib->GetRowPtr(y), *palette, trans, transCount);
    } else {
        for (int y = 0; y < l->height; ++y) {
            png_read_row(f->png, f->pixels, nullptr);
            ConvertRow(*l, f->pixels, dib->GetRowPtr(y), *palette, trans, transCount);
        }
    }
    return kOvkBGOk;
}

}  // namespace ovkbg_dpng
}  // namespace

OvkBGDpng::OvkBGDpng(const char* path) : OvkBGDecodeCommon(ovkbg_dpng::kPngExtension, ovkbg_dpng::kPngFilterText)
{
    if (path)
        m_path = _strdup(path);
}

OvkBGDpng::~OvkBGDpng()
{
    free(m_path);
}

int OvkBGDpng::ReadHeader()
{
    using namespace ovkbg_dpng;
    PngFile f;
    Layout l;
    int r = OpenPng(&f, m_path, -1, -1);
    if (r == 0)
        r = RunPng(&f, &l, &m_palette, nullptr);
    Finish(&f);
    if (r != 0)
        return r;
    m_width = l.width;
    m_height = l.height;
    m_bitCount = l.bitCount;
    m_indexBits = l.indexBits;
    return kOvkBGOk;
}

int OvkBGDpng::Reset()
{
    ResetRead();
    m_open = false;
    m_indexBits = 0;
    m_width = 0;
    m_height = 0;
    m_bitCount = 0;
    m_palette.Resize(0);
    m_dib.FreeOwned();
    return kOvkBGOk;
}

int OvkBGDpng::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image, int level)
{
    return AnswerImageInfo(width, height, rowBytes, bitCount, pixelKind, image, level, m_width, m_height,
                           static_cast<int>(OvkBGImageBytes64(m_width, 1, m_bitCount < 1 ? 1 : m_bitCount)), m_bitCount,
                           kOvkBGPlainPixels);
}

int OvkBGDpng::StartRows()
{
    using namespace ovkbg_dpng;
    PngFile f;
    Layout l;
    int r = OpenPng(&f, m_path, kOvkBGCannotRead, kOvkBGLibraryFailure);
    if (r == 0)
        r = RunPng(&f, &l, &m_palette, &m_dib);
    Finish(&f);
    if (r == 0 && (l.width != m_width || l.height != m_height || l.bitCount != m_bitCount))
        r = kOvkBGUnsupported;  // the file changed since it was opened
    if (r != 0)
        m_dib.FreeOwned();
    return r;
}

int OvkBGDpng::ReadLine(void* destination)
{
    const int r = ReadingState();
    if (r != 0)
        return r;
    if (!destination)
        return kOvkBGBadArgument;
    const unsigned char* row = m_dib.GetRowPtr(m_row);
    if (!row)
        return kOvkBGPastLastRow;
    memcpy(destination, row, static_cast<size_t>(m_dib.GetRowBytes()));
    ++m_row;
    return kOvkBGOk;
}

int OvkBGDpng::SetLine(int row)
{
    m_row = row;
    return kOvkBGOk;
}
