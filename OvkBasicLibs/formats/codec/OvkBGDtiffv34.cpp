// TIFF decoder of the codec library, over libtiff.
//
// Open opens the file (its own mapped-or-plain file on a path, or the
// caller's interface), hands libtiff the client procedures over it and reads
// the first directory's fields. ReadLine reads one scanline
// (TIFFReadScanline, sample 0) into a buffer of libtiff's and converts it
// into the caller's row: 24-bit RGB turned into BGR, every other depth the
// codec delivers copied as it is. Pictures whose stored samples it does not
// hand on come through libtiff's RGBA reader a band of rows at a time.
#include "OvkBGCodecTiff.h"

#include "OvkBGFio.h"
#include "OvkBGTiffClientLocal.h"
#include "OvkZDIB.h"

#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkbg_dtiffv34 {

const char kExtension[] = "tif";
const char kFilterText[] = "Tag Image File Format[*.tif]";

bool IsByteOrderMark(const unsigned char* head)
{
    return (head[0] == 0x49 && head[1] == 0x49) || (head[0] == 0x4D && head[1] == 0x4D);
}

// Whether the codec delivers rows of this depth.
bool ConvertsDepth(int bits)
{
    switch (bits) {
    case 1:
    case 8:
    case 12:
    case 16:
    case 24:
    case 48:
        return true;
    default:
        return false;
    }
}

// Whether a directory's samples are delivered as stored.
bool TiffRowsAsStored(uint16_t samples, uint16_t bitsPerSample, uint16_t planar, uint16_t photometric)
{
    if (bitsPerSample != 1 && bitsPerSample != 8 && bitsPerSample != 12 && bitsPerSample != 16)
        return false;
    // Scanlines of sample 0 hold whole pixels only when the samples are
    // stored together.
    if (samples > 1 && planar == PLANARCONFIG_SEPARATE)
        return false;
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        return samples == 1;
    case PHOTOMETRIC_PALETTE:
        return samples == 1 && bitsPerSample <= 8;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_CFA:
        return samples == 3 && (bitsPerSample == 8 || bitsPerSample == 16);
    case PHOTOMETRIC_YCBCR:
        return samples == 3 && bitsPerSample == 8;
    default:
        return false;
    }
}

}  // namespace ovkbg_dtiffv34
}  // namespace

OvkBGDtiffv34::OvkBGDtiffv34(const char* path, bool colourRows)
    : OvkBGDecodeCommon(ovkbg_dtiffv34::kExtension, ovkbg_dtiffv34::kFilterText), m_colourRowsAsked(colourRows)
{
    if (path)
        m_path = _strdup(path);
    m_ownFile = new (std::nothrow) OvkBGFioMemMap;
    m_file = m_ownFile;
    Reset();
}

OvkBGDtiffv34::OvkBGDtiffv34(OvkBGFioBase* file)
    : OvkBGDecodeCommon(ovkbg_dtiffv34::kExtension, ovkbg_dtiffv34::kFilterText), m_file(file)
{
    Reset();
}

OvkBGDtiffv34::~OvkBGDtiffv34()
{
    Reset();
    delete m_ownFile;
    free(m_path);
}

bool OvkBGDtiffv34::IsFormat()
{
    unsigned char head[8] = {};
    if (m_path) {
        OvkBGFio plain;
        return plain.OpenRead(m_path) == 0 && plain.Read(head, 8, nullptr) == 8 &&
               ovkbg_dtiffv34::IsByteOrderMark(head);
    }
    // On a caller's interface: its first bytes, read from the start.
    return m_file && !m_open && m_file->Seek(0, kOvkBGFioStart) == 0 && m_file->Read(head, 8, nullptr) == 8 &&
           ovkbg_dtiffv34::IsByteOrderMark(head);
}

int OvkBGDtiffv34::Reset()
{
    ResetRead();
    if (m_tiff)
        TIFFClose(m_tiff);
    m_tiff = nullptr;
    delete m_client;
    m_client = nullptr;
    if (m_ownFile && m_ownFile->IsOpen())
        m_ownFile->Close();
    m_width = 0;
    m_height = 0;
    m_bits = 0;
    m_kind = -1;
    m_samples = 0;
    m_bitsPerSample = 0;
    m_photometric = 0;
    m_colourRows = false;
    m_palette.Resize(0);
    m_open = false;
    return kOvkBGOk;
}

int OvkBGDtiffv34::ResetRead()
{
    EndColourRows();
    if (m_scanline)
        _TIFFfree(m_scanline);
    m_scanline = nullptr;
    return OvkBGDecodeCommon::ResetRead();
}

int OvkBGDtiffv34::ReadHeader()
{
    if (!m_file)
        return kOvkBGCannotOpen;
    if (m_ownFile && (!m_path || m_ownFile->Open(m_path) != 0))
        return kOvkBGCannotOpen;
    m_client = new (std::nothrow) OvkBGTiffClient;
    if (!m_client)
        return kOvkBGNoMemory;
    m_client->file = m_file;
    if (m_file->Seek(0, kOvkBGFioStart) != 0)
        return kOvkBGCannotOpen;
    m_tiff = OvkBGTiffClientOpen(m_path ? m_path : "", "r", m_client);
    if (!m_tiff)
        return kOvkBGLibraryFailure;
    return ReadDirectory();
}

int OvkBGDtiffv34::ReadDirectory()
{
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bitsPerSample = 0, planar = 0, photometric = 0, compression = 0;
    // Sample count, depth, planar configuration and compression have values
    // by default; a file may leave them out.
    if (!TIFFGetField(m_tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(m_tiff, TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetFieldDefaulted(m_tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
        !TIFFGetFieldDefaulted(m_tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample) ||
        !TIFFGetFieldDefaulted(m_tiff, TIFFTAG_PLANARCONFIG, &planar) ||
        !TIFFGetField(m_tiff, TIFFTAG_PHOTOMETRIC, &photometric) ||
        !TIFFGetFieldDefaulted(m_tiff, TIFFTAG_COMPRESSION, &compression))
        return kOvkBGLibraryFailure;
    // The picture readers' decoder takes whatever libtiff's RGBA reader
    // reads when the rows as stored will not do.
    m_colourRows = m_colourRowsAsked && compression != 32908 &&
                   (TIFFIsTiled(m_tiff) || bitsPerSample == 16 ||
                    !ovkbg_dtiffv34::TiffRowsAsStored(samples, bitsPerSample, planar, photometric));
    if (m_colourRows) {
        char message[1024] = "";
        if (!TIFFRGBAImageOK(m_tiff, message))
            return kOvkBGUnsupported;
        samples = 3;
        bitsPerSample = 8;
        m_kind = kOvkBGPlainPixels;
    } else {
        if ((compression == COMPRESSION_LZW && !m_colourRowsAsked) || compression == 32908)
            return kOvkBGUnsupported;
        if (bitsPerSample != 1 && bitsPerSample != 8 && bitsPerSample != 12 && bitsPerSample != 16)
            return kOvkBGUnsupported;
        // Scanlines of sample 0 hold whole pixels only when the samples are
        // stored together.
        if (samples > 1 && planar == PLANARCONFIG_SEPARATE)
            return kOvkBGUnsupported;
        switch (samples) {
        case 1:
            m_kind = bitsPerSample == 16   ? static_cast<int>(kOvkBGGrey16Pixels)
                     : bitsPerSample == 12 ? static_cast<int>(kOvkBGTiffGrey12)
                                           : static_cast<int>(kOvkBGPlainPixels);
            break;
        case 3:
            if (bitsPerSample == 16)
                m_kind = kOvkBGTiffRgb48;
            else if (bitsPerSample == 8)
                m_kind = kOvkBGPlainPixels;
            break;
        case 4:
            break;
        default:
            return kOvkBGUnsupported;
        }
    }
    m_samples = samples;
    m_bitsPerSample = bitsPerSample;
    m_bits = samples * bitsPerSample;
    const long long bytes = OvkBGImageBytes64(width, height, m_bits);
    if (width < 1 || height < 1 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || bytes < 0 ||
        bytes > kOvkBGMaxImageBytes)
        return kOvkBGUnsupported;
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    m_photometric = photometric;
    if (m_colourRows)
        return kOvkBGOk;

    const int entries = 1 << bitsPerSample;
    const int step = 255 / (entries - 1);
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK: {
        const bool white = photometric == PHOTOMETRIC_MINISWHITE;
        m_palette.Resize(entries);
        for (int i = 0; i < entries; ++i) {
            DWORD grey = static_cast<DWORD>((step * i) & 255);
            if (white)
                grey ^= 255;
            m_palette.SetEntry(i, grey << 16 | grey << 8 | grey);
        }
        m_palette.SetEntry(0, white ? 0xFFFFFF : 0);
        m_palette.SetEntry(entries - 1, white ? 0 : 0xFFFFFF);
        return kOvkBGOk;
    }
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_CFA:
        return kOvkBGOk;
    case PHOTOMETRIC_PALETTE: {
        uint16_t* red = nullptr;
        uint16_t* green = nullptr;
        uint16_t* blue = nullptr;
        if (!TIFFGetField(m_tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            return kOvkBGLibraryFailure;
        // libtiff holds 2^bits values of each. Map values run from 0 to
        // 65535: each colour is the high byte. A map all of whose values are
        // below 256 holds 8-bit colours (as older writers, this codec's
        // encoder among them, store them): its values are taken as they are.
        // A map of 8-bit values widened (v x 257) reads as v either way.
        int shift = 0;
        for (int i = 0; i < entries && shift == 0; ++i)
            if ((red[i] | green[i] | blue[i]) > 255)
                shift = 8;
        m_palette.Resize(entries);
        for (int i = 0; i < entries; ++i)
            m_palette.SetEntry(i, static_cast<DWORD>(red[i] >> shift & 255) << 16 |
                                      static_cast<DWORD>(green[i] >> shift & 255) << 8 | (blue[i] >> shift & 255));
        return kOvkBGOk;
    }
    case PHOTOMETRIC_YCBCR:
        m_kind = kOvkBGTiffYCbCr;
        return kOvkBGOk;
    default:
        return kOvkBGUnsupported;
    }
}

int OvkBGDtiffv34::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                                int level)
{
    return AnswerImageInfo(width, height, rowBytes, bitCount, pixelKind, image, level, m_width, m_height,
                           OvkZDIB::CalcRowBytes(m_width, m_bits), m_bits, m_kind);
}

int OvkBGDtiffv34::StartRows()
{
    if (m_colourRows) {
        // A band spans whole strips or tiles where they are not too large,
        // so that each is decoded once.
        uint32_t unit = 0;
        if (TIFFIsTiled(m_tiff) ? !TIFFGetField(m_tiff, TIFFTAG_TILELENGTH, &unit)
                                : !TIFFGetFieldDefaulted(m_tiff, TIFFTAG_ROWSPERSTRIP, &unit))
            unit = 1;
        const long long kBandBytes = 64LL << 20;
        long long rows = unit < 64 ? 64 : unit;
        if (rows > m_height)
            rows = m_height;
        const long long rowBytes = static_cast<long long>(m_width) * 4;
        if (rows * rowBytes > kBandBytes)
            rows = kBandBytes / rowBytes > 0 ? kBandBytes / rowBytes : 1;
        m_band = static_cast<uint32_t*>(_TIFFmalloc(static_cast<tmsize_t>(rows * rowBytes)));
        m_rgba = new (std::nothrow) TIFFRGBAImage;
        if (!m_band || !m_rgba) {
            EndColourRows();
            return kOvkBGNoMemory;
        }
        char message[1024] = "";
        if (!TIFFRGBAImageBegin(m_rgba, m_tiff, 1, message)) {
            delete m_rgba;
            m_rgba = nullptr;
            EndColourRows();
            return kOvkBGLibraryFailure;
        }
        m_rgba->req_orientation = ORIENTATION_TOPLEFT;
        m_bandRows = static_cast<int>(rows);
        m_bandTop = -1;
        m_bandCount = 0;
        return kOvkBGOk;
    }
    // Never smaller than a delivered row, so a conversion reads inside it.
    const tmsize_t scanline = TIFFScanlineSize(m_tiff);
    const tmsize_t rowBytes = OvkZDIB::CalcRowBytes(m_width, m_bits);
    const tmsize_t size = scanline > rowBytes ? scanline : rowBytes;
    if (scanline <= 0 || size > kOvkBGMaxImageBytes)
        return kOvkBGLibraryFailure;
    m_scanline = static_cast<unsigned char*>(_TIFFmalloc(size));
    if (!m_scanline)
        return kOvkBGNoMemory;
    memset(m_scanline, 0, static_cast<size_t>(size));
    return kOvkBGOk;
}

int OvkBGDtiffv34::ReadLine(void* destination)
{
    const int state = ReadingState();
    if (state != 0)
        return state;
    if (!destination)
        return kOvkBGBadArgument;
    if (m_colourRows) {
        if (m_row < 0 || m_row >= m_height)
            return kOvkBGLibraryFailure;
        if (m_row < m_bandTop || m_row >= m_bandTop + m_bandCount) {
            const int read = ReadColourBand();
            if (read != kOvkBGOk)
                return read;
        }
        const uint32_t* from = m_band + static_cast<size_t>(m_row - m_bandTop) * m_width;
        unsigned char* row = static_cast<unsigned char*>(destination);
        const bool straight = m_rgba->alpha == EXTRASAMPLE_UNASSALPHA;
        for (int x = 0; x < m_width; ++x, row += 3) {
            const uint32_t p = from[x];
            unsigned r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p);
            const unsigned a = TIFFGetA(p);
            // libtiff premultiplies a stored straight colour: undone, the
            // colour is the one the file holds.
            if (straight && a > 0 && a < 255) {
                r = r * 255 + a / 2 > a * 255 ? 255 : (r * 255 + a / 2) / a;
                g = g * 255 + a / 2 > a * 255 ? 255 : (g * 255 + a / 2) / a;
                b = b * 255 + a / 2 > a * 255 ? 255 : (b * 255 + a / 2) / a;
            }
            row[0] = static_cast<unsigned char>(b);
            row[1] = static_cast<unsigned char>(g);
            row[2] = static_cast<unsigned char>(r);
        }
        ++m_row;
        return kOvkBGOk;
    }
    if (!ovkbg_dtiffv34::ConvertsDepth(m_bits))
        return kOvkBGUnsupported;
    if (m_row < 0 || TIFFReadScanline(m_tiff, m_scanline, static_cast<uint32_t>(m_row), 0) < 1)
        return kOvkBGLibraryFailure;
    unsigned char* to = static_cast<unsigned char*>(destination);
    const int rowBytes = OvkZDIB::CalcRowBytes(m_width, m_bits);
    if (m_bits == 24 && m_photometric != PHOTOMETRIC_YCBCR) {
        const unsigned char* from = m_scanline;
        for (int x = 0; x < m_width; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    } else {
        const tmsize_t scanline = TIFFScanlineSize(m_tiff);
        memcpy(to, m_scanline, static_cast<size_t>(scanline < rowBytes ? scanline : rowBytes));
    }
    ++m_row;
    return kOvkBGOk;
}

int OvkBGDtiffv34::ReadColourBand()
{
    if (!m_rgba || !m_band || m_bandRows < 1)
        return kOvkBGLibraryFailure;
    const int top = m_row / m_bandRows * m_bandRows;
    const int count = m_height - top < m_bandRows ? m_height - top : m_bandRows;
    m_bandTop = -1;
    m_bandCount = 0;
    m_rgba->row_offset = top;
    m_rgba->col_offset = 0;
    if (!TIFFRGBAImageGet(m_rgba, m_band, static_cast<uint32_t>(m_width), static_cast<uint32_t>(count)))
        return kOvkBGLibraryFailure;
    m_bandTop = top;
    m_bandCount = count;
    return kOvkBGOk;
}

void OvkBGDtiffv34::EndColourRows()
{
    if (m_rgba) {
        TIFFRGBAImageEnd(m_rgba);
        delete m_rgba;
        m_rgba = nullptr;
    }
    if (m_band)
        _TIFFfree(m_band);
    m_band = nullptr;
    m_bandRows = 0;
    m_bandTop = -1;
    m_bandCount = 0;
}

int OvkBGDtiffv34::SetLine(int row)
{
    m_row = row;
    return kOvkBGOk;
}

int OvkBGDtiffv34::GetPaletteCount(int image, int level)
{
    return ValidImageLevel(image, level) ? m_palette.Count() : kOvkBGBadArgument;
}
