// TIFF encoder of the codec library, over libtiff.
//
// Open creates the target (its own file on a path, or the caller's
// interface) and hands libtiff the client procedures over it. BeginWrite
// sets the fields: size, depth, photometric interpretation and colour map,
// chunky uncompressed strips of libtiff's default size, "OvkBG" as
// description and software, top-left orientation and the ICC profile.
// WriteLine turns BGR into RGB (24 bits, plain RGB) and writes one scanline;
// Close lets libtiff write the directory.
#include "OvkBGCodecTiff.h"

#include "OvkBGFio.h"
#include "OvkBGTiffClientLocal.h"
#include "OvkZDIB.h"

#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkbg_etiffv34 {

// Writes one picture of 8-bit palette, 24-bit or 48-bit pixels as a TIFF. SetImageInfo,
// SetAttribute, SetPalette and SetIccProfile store settings, BeginWrite turns them into tags, and
// WriteLine sends each row through the shared m_scanline buffer. Open clears the size, so
// SetImageInfo has to come between Open and BeginWrite. When the encoder owns its file, Close lets
// it take the target's place only if all rows were written and libtiff closed without failure.
const char kExtension[] = "tif";
const char kFilterText[] = "TIFF [*.tif]";
const char kSoftware[] = "OvkBG";
const int kMapEntries = 256;  // libtiff reads 2^8 values of each colour at 8 bits

}  // namespace ovkbg_etiffv34
}  // namespace

OvkBGEtiffv34::OvkBGEtiffv34(const char* path)
{
    // If this allocation fails, m_file is null as well and Open answers kOvkBGCannotOpen.
    m_ownFile = new (std::nothrow) OvkBGFio;
    m_file = m_ownFile;
    if (path && path[0])
        m_path = _strdup(path);
    Reset();
}

// The caller keeps ownership: m_ownFile stays unset, so the file is neither closed, discarded nor
// deleted here.
OvkBGEtiffv34::OvkBGEtiffv34(OvkBGFioBase* file) : m_file(file)
{
    Reset();
}

OvkBGEtiffv34::~OvkBGEtiffv34()
{
    if (m_writing)
        EndWrite();
    if (m_open)
        Close();
    free(m_icc);
    Reset();
    // Comes after Reset, because closing libtiff may still write through this file.
    delete m_ownFile;
    free(m_path);
}

void OvkBGEtiffv34::FreeBuffers()
{
    free(m_map);
    m_map = nullptr;
    // Allocated by _TIFFmalloc, so it goes back through _TIFFfree, unlike m_map.
    if (m_scanline)
        _TIFFfree(m_scanline);
    m_scanline = nullptr;
}

int OvkBGEtiffv34::CloseTiff()
{
    if (!m_tiff)
        return kOvkBGOk;
    TIFFClose(m_tiff);
    m_tiff = nullptr;
    // TIFFClose returns nothing, yet it still writes pending data. The flag is therefore read
    // after it and before the client is deleted.
    const bool failed = m_client && m_client->failed;
    delete m_client;
    m_client = nullptr;
    return failed ? kOvkBGLibraryFailure : kOvkBGOk;
}

// Returns to the state before Open. The palette, colour kind and ICC profile are kept and apply to
// the next file too.
void OvkBGEtiffv34::Reset()
{
    // First, since TIFFClose may write through the file that is discarded next.
    CloseTiff();
    if (m_ownFile && m_ownFile->IsOpen())
        m_ownFile->Discard();  // a file never completed leaves its target as it was
    m_open = false;
    m_writing = false;
    m_width = 0;
    m_height = 0;
    m_rowBytes = 0;
    m_row = 0;
    FreeBuffers();
}

int OvkBGEtiffv34::Open(int mode)
{
    if (m_open)
        return kOvkBGAlreadyOpen;
    if (mode != 1)
        return kOvkBGBadArgument;
    Reset();
    if (!m_file)
        return kOvkBGCannotOpen;
    // The path is needed only for the encoder's own file; a caller's interface works without one.
    if (m_ownFile && (!m_path || m_ownFile->Create(m_path) != 0))
        return kOvkBGCannotOpen;
    m_client = new (std::nothrow) OvkBGTiffClient;
    if (m_client) {
        m_client->file = m_file;
        m_client->writable = true;
        // The name is a label for libtiff; the bytes go through m_client to m_file.
        m_tiff = OvkBGTiffClientOpen(m_path ? m_path : "", "w", m_client);
    }
    if (!m_tiff) {
        // Also discards the file that Create has just started.
        Reset();
        return kOvkBGLibraryFailure;
    }
    m_open = true;
    return kOvkBGOk;
}

int OvkBGEtiffv34::Close()
{
    if (!m_open)
        return kOvkBGNotOpen;
    // The height test keeps a file without a size, where 0 == 0, from counting as complete. With
    // 99 of 100 rows written the file is discarded below.
    const bool complete = m_height > 0 && m_row == m_height;
    if (m_writing)
        EndWrite();
    // Must precede closing the own file: libtiff writes the directory here, and its result decides
    // whether the target is replaced.
    int r = CloseTiff();
    if (m_ownFile && m_ownFile->IsOpen()) {
        if (complete && r == 0)
            r = m_ownFile->Close() == 0 ? kOvkBGOk : kOvkBGLibraryFailure;
        else
            m_ownFile->Discard();
    }
    Reset();
    return r;
}

int OvkBGEtiffv34::SetImageInfo(int width, int height, int bitCount, int image)
{
    if (image != 0)
        return kOvkBGBadArgument;
    m_width = width;
    m_height = height;
    m_bits = bitCount;
    if (bitCount != 8 && bitCount != 24 && bitCount != 48)
        return kOvkBGBadArgument;
    // Computed in 64 bits, so a large width and height cannot wrap around and pass the limit.
    const long long bytes = OvkBGImageBytes64(width, height, bitCount);
    if (width < 1 || height < 1 || bytes < 0 || bytes > kOvkBGMaxImageBytes)
        return kOvkBGBadArgument;
    m_rowBytes = OvkZDIB::CalcRowBytes(width, bitCount);
    return kOvkBGOk;
}

int OvkBGEtiffv34::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                                int level)
{
    return AnswerImageInfo(width, height, rowBytes, bitCount, pixelKind, image, level, m_width, m_height, m_rowBytes,
                           m_bits, kOvkBGPlainPixels);
}

// Takes the colour kind alone, as four bytes behind data; value is ignored. Set it before
// BeginWrite, which picks the photometric tag by it, and leave it until the last row, as WriteLine
// reads it again.
int OvkBGEtiffv34::SetAttribute(int type, const void* data, int, int image, int level)
{
    if (type != kOvkBGTiffColourKind || !data || !ValidImageLevel(image, level))
        return kOvkBGBadArgument;
    memcpy(&m_colourKind, data, 4);
    return kOvkBGOk;
}

int OvkBGEtiffv34::GetAttribute(int type, void* data, int index, int, int)
{
    using namespace ovkbg_etiffv34;
    return AnswerNameAttribute(type, data, index, kExtension, kFilterText);
}

int OvkBGEtiffv34::BeginWrite(int image)
{
    using namespace ovkbg_etiffv34;
    const int state = BeginWriteState(m_open, m_writing, image);
    if (state != 0)
        return state;
    // m_rowBytes is 0 from Open until SetImageInfo accepts a size.
    if (m_rowBytes < 1 || (m_bits != 8 && m_bits != 24 && m_bits != 48))
        return kOvkBGBadArgument;
    FreeBuffers();
    TIFF* t = m_tiff;
    // TIFFSetField answers 1 when the tag was taken and 0 when not, hence the tests for less than
    // 1 throughout.
    if (TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(m_width)) < 1 ||
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(m_height)) < 1)
        return kOvkBGLibraryFailure;
    switch (m_bits) {
    case 8: {
        // The kind does not alter a palette picture; it only has to be one of the three known
        // values.
        if (m_colourKind != 0 && m_colourKind != kOvkBGTiffYCbCr && m_colourKind != kOvkBGTiffRgb48)
            return kOvkBGLibraryFailure;
        if (TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) < 1 || TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1) < 1 ||
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE) < 1)
            return kOvkBGLibraryFailure;
        // The map spans 0..65535: each 8-bit value × 257, whose high byte
        // (and low byte) is the value again. Entries past the palette are
        // black.
        m_map = static_cast<unsigned short*>(calloc(3 * kMapEntries, sizeof(unsigned short)));
        if (!m_map)
            return kOvkBGNoMemory;
        for (int i = 0; i < kMapEntries && i < m_palette.Count(); ++i) {
            const DWORD c = m_palette.GetEntry(i);
            // The map is three runs of 256: red from 0, green from 256, blue from 512. Entry
            // 0xFF8000 gives red 255 × 257 = 65535, green 128 × 257 = 32896 and blue 0.
            m_map[i] = static_cast<unsigned short>(((c >> 16) & 255) * 257);
            m_map[kMapEntries + i] = static_cast<unsigned short>(((c >> 8) & 255) * 257);
            m_map[2 * kMapEntries + i] = static_cast<unsigned short>((c & 255) * 257);
        }
        // libtiff copies the map, so EndWrite may free it before the directory is written.
        if (TIFFSetField(t, TIFFTAG_COLORMAP, m_map, m_map + kMapEntries, m_map + 2 * kMapEntries) < 1)
            return kOvkBGLibraryFailure;
        break;
    }
    case 24: {
        int photometric = 0;
        // Both kinds are tagged RGB, but WriteLine swaps the bytes for kind 0 only.
        if (m_colourKind == 0 || m_colourKind == kOvkBGTiffRgb48)
            photometric = PHOTOMETRIC_RGB;
        else if (m_colourKind == kOvkBGTiffYCbCr)
            photometric = PHOTOMETRIC_YCBCR;
        else
            return kOvkBGLibraryFailure;
        if (TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) < 1 || TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3) < 1 ||
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric) < 1)
            return kOvkBGLibraryFailure;
        break;
    }
    // Only 48 bits gets here. Kind 0 is refused, so the caller must have set the colour kind for
    // this depth.
    default: {
        int photometric = 0;
        if (m_colourKind == kOvkBGTiffYCbCr)
            photometric = PHOTOMETRIC_YCBCR;
        else if (m_colourKind == kOvkBGTiffRgb48)
            photometric = PHOTOMETRIC_RGB;
        else
            return kOvkBGLibraryFailure;
        if (TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3) < 1 || TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric) < 1 ||
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16) < 1)
            return kOvkBGLibraryFailure;
        break;
    }
    }
    // The tests run in order. The default strip size, asked for with -1, depends on the scanline
    // size, so width, depth, samples and planar layout must be set before it.
    if (TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) < 1 ||
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE) < 1 ||
        TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, kSoftware) < 1 || TIFFSetField(t, TIFFTAG_SOFTWARE, kSoftware) < 1 ||
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, static_cast<uint32_t>(-1))) < 1 ||
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) < 1)
        return kOvkBGLibraryFailure;
    if (m_icc && TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(m_iccLength), m_icc) < 1)
        return kOvkBGLibraryFailure;
    // Valid only now that the tags that determine it are set.
    const tmsize_t scanline = TIFFScanlineSize(t);
    if (scanline <= 0 || scanline > kOvkBGMaxImageBytes)
        return kOvkBGLibraryFailure;
    m_scanline = static_cast<unsigned char*>(_TIFFmalloc(scanline));
    if (!m_scanline)
        return kOvkBGNoMemory;
    // Where a scanline is longer than the caller's row, WriteLine leaves the rest as it is; the
    // zeros keep stray memory out of the file.
    memset(m_scanline, 0, static_cast<size_t>(scanline));
    m_row = 0;
    m_writing = true;
    return kOvkBGOk;
}

int OvkBGEtiffv34::WriteLine(const void* row)
{
    const int state = WriteLineState(m_open, m_writing, m_row, m_height, row);
    if (state != 0)
        return state;
    const unsigned char* from = static_cast<const unsigned char*>(row);
    const tmsize_t scanline = TIFFScanlineSize(m_tiff);
    // Swaps the first and third byte: 10, 20, 30 becomes 30, 20, 10. The size test keeps the loop
    // inside m_scanline, and 3LL keeps the product from overflowing.
    if (m_bits == 24 && m_colourKind == 0 && scanline >= 3LL * m_width) {
        unsigned char* to = m_scanline;
        for (int x = 0; x < m_width; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    } else {
        // Other rows are stored in the byte order given. The smaller size bounds the copy, so
        // neither buffer is overrun.
        memcpy(m_scanline, from, static_cast<size_t>(scanline < m_rowBytes ? scanline : m_rowBytes));
    }
    // A failed row does not advance m_row, so unless it is written later, Close finds the picture
    // incomplete.
    if (TIFFWriteScanline(m_tiff, m_scanline, static_cast<uint32_t>(m_row), 0) < 1)
        return kOvkBGLibraryFailure;
    ++m_row;
    return kOvkBGOk;
}

// Frees the buffers but keeps m_row and m_height, which Close compares. The directory is not yet
// written.
int OvkBGEtiffv34::EndWrite()
{
    const int state = EndWriteState(m_open, m_writing);
    if (state != 0)
        return state;
    m_writing = false;
    FreeBuffers();
    return kOvkBGOk;
}

// Has to come before BeginWrite, which builds the colour map; a later change does not reach the
// picture under way.
int OvkBGEtiffv34::SetPalette(const void* bytes, int byteCount)
{
    m_palette.SetBytes(bytes, byteCount);
    return kOvkBGOk;
}

int OvkBGEtiffv34::GetPaletteCount(int image, int level)
{
    return ValidImageLevel(image, level) ? m_palette.Count() : kOvkBGBadArgument;
}

int OvkBGEtiffv34::GetPalette(void* destination, int image, int level)
{
    if (!destination || !ValidImageLevel(image, level))
        return kOvkBGBadArgument;
    m_palette.CopyOut(destination);
    return kOvkBGOk;
}

// Keeps a copy, so the caller may release its bytes. Null or a length of 0 or less removes the
// profile, and a failed allocation leaves none, since the old one is freed first.
int OvkBGEtiffv34::SetIccProfile(int length, const void* bytes)
{
    if (m_writing)
        return kOvkBGAlreadyWriting;
    free(m_icc);
    m_icc = nullptr;
    m_iccLength = 0;
    if (!bytes || length <= 0)
        return kOvkBGOk;
    m_icc = static_cast<unsigned char*>(malloc(static_cast<size_t>(length)));
    if (!m_icc)
        return kOvkBGNoMemory;
    memcpy(m_icc, bytes, static_cast<size_t>(length));
    m_iccLength = length;
    return kOvkBGOk;
}
