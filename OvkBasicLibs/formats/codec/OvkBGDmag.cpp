// MAG decoder of the codec library.
//
// Open reads the signature, finds the header behind the free text (the
// first 0x1A from offset 12), and reads the 32-byte header and the palette.
// The three streams follow the palette back to back; their sizes come from
// the header's offsets. BeginRead gives each stream a buffered reader and
// takes the flag line (one byte per flag position) and a ring of 16 lines of
// pixel words; each ReadLine decodes one line into the ring and cuts the
// picture's columns out of it.
//
// Units: with 16 colours a word holds four pixels (the first in the high
// nibble of the high byte) and a line starts at x0 rounded down to 8; with
// 256 colours a word holds two pixels (the first in the high byte) and a
// line starts at x0 rounded down to 4. A flag byte covers two words.
#include "OvkBGCodecMag.h"

#include "OvkBGFio.h"
#include "OvkZByteOrder.h"

#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkbg_dmag {

const char kMagExtension[] = "mag";
const char kMagFilterText[] = "Device Independent Bitmap[*.mag]";
const char kSignature[] = "MAKI02  ";
const unsigned int kMostStreamBuffer = 512000;
const int kRingLines = 16;

// Word and line offsets of the flag nibbles 1 to 15 (nibble 0 takes a new
// word).
const short kDx[16] = {0, -1, -2, -4, 0, -1, 0, -1, -2, 0, -1, -2, 0, -1, -2, 0};
const short kDy[16] = {0, 0, 0, 0, -1, -1, -2, -2, -2, -4, -4, -4, -8, -8, -8, -16};

}  // namespace ovkbg_dmag
}  // namespace

OvkBGDmag::OvkBGDmag(OvkBGFioBase* file)
    : OvkBGDecodeCommon(ovkbg_dmag::kMagExtension, ovkbg_dmag::kMagFilterText), m_file(file)
{ }

OvkBGDmag::~OvkBGDmag()
{
    ReleaseBuffers();
}

int OvkBGDmag::GetHeaderOffset()
{
    if (!m_file)
        return -1;
    OvkBGFioReader in;
    in.Attach(m_file, 4096);
    in.SetPosition(12);
    for (int count = 0;; ++count) {
        unsigned char c = 0;
        if (!in.ReadByte(&c) || count > 0x7FFFFFF0 - 13)
            return -1;
        if (c == 0x1A)
            return 13 + count;
    }
}

int OvkBGDmag::ReadHeader()
{
    using namespace ovkbg_dmag;
    if (!m_file)
        return kOvkBGNoSource;
    unsigned char signature[8];
    if (m_file->Seek(0, kOvkBGFioStart) != 0 || m_file->Read(signature, 8, nullptr) != 8)
        return kOvkBGCannotRead;
    if (memcmp(signature, kSignature, 8) != 0)
        return kOvkBGUnsupported;
    const int h = GetHeaderOffset();
    if (h < 0)
        return kOvkBGCannotRead;
    unsigned char header[32];
    if (m_file->Seek(h, kOvkBGFioStart) != 0 || m_file->Read(header, 32, nullptr) != 32)
        return kOvkBGCannotRead;
    m_machine = header[1];
    m_machineFlags = header[2];
    m_screenMode = header[3];
    m_colours = (m_screenMode & 0x80) ? 256 : 16;
    m_bits = m_colours == 256 ? 8 : 4;
    const int paletteBytes = m_colours * 3;
    if (m_file->Read(m_fileColours, static_cast<unsigned int>(paletteBytes), nullptr) !=
        static_cast<unsigned int>(paletteBytes))
        return kOvkBGCannotRead;

    const int x0 = OvkZByteOrder::GetUInt16(header + 4, false);
    const int y0 = OvkZByteOrder::GetUInt16(header + 6, false);
    const int x1 = OvkZByteOrder::GetUInt16(header + 8, false);
    const int y1 = OvkZByteOrder::GetUInt16(header + 10, false);
    const long long flagA = OvkZByteOrder::GetUInt32(header + 12, false);
    const long long flagB = OvkZByteOrder::GetUInt32(header + 16, false);
    const long long pixels = OvkZByteOrder::GetUInt32(header + 24, false);
    const long long pixelSize = OvkZByteOrder::GetUInt32(header + 28, false);
    const int width = x1 - x0 + 1;
    const int height = y1 - y0 + 1;
    const long long bytes = OvkBGImageBytes64(width, height, m_bits);
    if (width < 1 || height < 1 || bytes < 0 || bytes > kOvkBGMaxImageBytes)
        return kOvkBGUnsupported;
    // Streams whose offsets go backwards have no size.
    if (flagB < flagA || pixels < flagB)
        return kOvkBGUnsupported;
    m_x0 = x0;
    m_x1 = x1;
    m_width = width;
    m_height = height;
    if (m_colours == 16)
        m_flagBytes = ((x1 & ~7) - (x0 & ~7) + 15) / 8;
    else
        m_flagBytes = ((x1 & ~3) - (x0 & ~3) + 7) / 4;
    m_headerOffset = h;
    m_streamSize[0] = flagB - flagA;
    m_streamSize[1] = pixels - flagB;
    m_streamSize[2] = pixelSize;
    m_streamStart[0] = static_cast<long long>(h) + 32 + paletteBytes;
    m_streamStart[1] = m_streamStart[0] + m_streamSize[0];
    m_streamStart[2] = m_streamStart[1] + m_streamSize[1];
    return kOvkBGOk;
}

int OvkBGDmag::Reset()
{
    m_headerOffset = 0;
    m_colours = 0;
    m_width = 0;
    m_height = 0;
    ReleaseBuffers();
    ResetRead();
    m_open = false;
    return kOvkBGOk;
}

int OvkBGDmag::ResetRead()
{
    m_mask = 128;
    m_needFlagA = false;
    return OvkBGDecodeCommon::ResetRead();
}

void OvkBGDmag::ReleaseBuffers()
{
    for (OvkBGFioReader& s : m_streams)
        s.Release();
    free(m_flagLine);
    m_flagLine = nullptr;
    free(m_ring);
    m_ring = nullptr;
}

int OvkBGDmag::Fail(int result)
{
    ReleaseBuffers();
    ResetRead();
    return result;
}

int OvkBGDmag::Close()
{
    if (!m_open)
        return kOvkBGNotOpen;
    Reset();
    return kOvkBGOk;
}

int OvkBGDmag::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image, int level)
{
    return AnswerImageInfo(width, height, rowBytes, bitCount, pixelKind, image, level, m_width, m_height,
                           static_cast<int>(OvkBGImageBytes64(m_width, 1, m_bits < 1 ? 1 : m_bits)), m_bits,
                           m_colours == 256 ? 1 : -1);
}

int OvkBGDmag::GetBitmapInfo(void* header, int image, int level)
{
    const int r = OvkBGDecodeBase::GetBitmapInfo(header, image, level);
    if (r == 0 && header)
        static_cast<BITMAPINFOHEADER*>(header)->biCompression = BI_RGB;
    return r;
}

int OvkBGDmag::StartRows()
{
    using namespace ovkbg_dmag;
    ReleaseBuffers();
    for (int i = 0; i < 3; ++i) {
        const long long size = m_streamSize[i];
        m_streams[i].Attach(m_file, static_cast<unsigned int>(size > kMostStreamBuffer ? kMostStreamBuffer : size));
    }
    m_flagLine = static_cast<unsigned char*>(calloc(static_cast<size_t>(m_flagBytes), 1));
    m_ring = static_cast<unsigned short*>(calloc(static_cast<size_t>(m_flagBytes) * 2 * kRingLines, 2));
    const int r = m_flagLine && m_ring ? Restart() : kOvkBGNoMemory;
    if (r != 0)
        ReleaseBuffers();
    return r;
}

int OvkBGDmag::Restart()
{
    using namespace ovkbg_dmag;
    if (!m_flagLine || !m_ring)
        return kOvkBGNotReading;
    m_row = 0;
    m_mask = 128;
    m_needFlagA = false;
    for (int i = 0; i < 3; ++i)
        m_streams[i].SetPosition(m_streamStart[i]);
    memset(m_flagLine, 0, static_cast<size_t>(m_flagBytes));
    memset(m_ring, 0, static_cast<size_t>(m_flagBytes) * 2 * kRingLines * 2);
    return m_streams[0].ReadByte(&m_flagA) ? kOvkBGOk : kOvkBGCannotRead;
}

int OvkBGDmag::DecodeLine(unsigned char* row)
{
    using namespace ovkbg_dmag;
    const int words = 2 * m_flagBytes;
    unsigned short* line = m_ring + static_cast<size_t>(m_row % kRingLines) * words;
    for (int i = 0; i < m_flagBytes; ++i) {
        if (m_needFlagA) {
            if (!m_streams[0].ReadByte(&m_flagA))
                return kOvkBGCannotRead;
            m_needFlagA = false;
        }
        if (m_flagA & m_mask) {
            unsigned char b = 0;
            if (!m_streams[1].ReadByte(&b))
                return kOvkBGCannotRead;
            m_flagLine[i] ^= b;
        }
        if (m_mask == 1) {
            // Flag-A bits are used from the most significant down; the next
            // byte is read when its first bit is needed.
            m_mask = 128;
            m_needFlagA = true;
        } else {
            m_mask >>= 1;
        }
        for (int half = 0; half < 2; ++half) {
            const int nibble = half == 0 ? m_flagLine[i] >> 4 : m_flagLine[i] & 15;
            const int at = 2 * i + half;
            if (nibble == 0) {
                unsigned char pair[2];
                if (m_streams[2].Read(pair, 2) != 2)
                    return kOvkBGCannotRead;
                line[at] = static_cast<unsigned short>(pair[0] << 8 | pair[1]);
                continue;
            }
            const int from = at + kDx[nibble];
            if (from < 0)
                return kOvkBGUnsupported;  // no word lies left of the line's first
            const int fromLine = ((m_row + kDy[nibble]) % kRingLines + kRingLines) % kRingLines;
            line[at] = m_ring[static_cast<size_t>(fromLine) * words + from];
        }
    }
    if (!row)
        return kOvkBGOk;
    // File pixel x0 + k is output pixel k.
    const int rowBytes = static_cast<int>(OvkBGImageBytes64(m_width, 1, m_bits));
    memset(row, 0, static_cast<size_t>(rowBytes));
    if (m_colours == 256) {
        const int first = m_x0 & 3;
        for (int k = 0; k < m_width; ++k) {
            const int p = first + k;
            row[k] = static_cast<unsigned char>(p % 2 == 0 ? line[p / 2] >> 8 : line[p / 2]);
        }
    } else {
        const int first = m_x0 & 7;
        for (int k = 0; k < m_width; ++k) {
            const int p = first + k;
            const int v = (line[p / 4] >> (12 - 4 * (p % 4))) & 15;
            row[k / 2] |= static_cast<unsigned char>(k % 2 == 0 ? v << 4 : v);
        }
    }
    return kOvkBGOk;
}

int OvkBGDmag::ReadLine(void* destination)
{
    const int state = RowReadState(destination, m_height);
    if (state != 0)
        return state;
    const int r = DecodeLine(static_cast<unsigned char*>(destination));
    if (r != 0)
        return Fail(r);
    ++m_row;
    return kOvkBGOk;
}

int OvkBGDmag::SetLine(int row)
{
    const int state = ReadingState();
    if (state != 0)
        return state;
    if (row == m_row)
        return kOvkBGOk;
    if (row < 0)
        return kOvkBGBadArgument;
    if (row > m_height)
        return kOvkBGPastLastRow;
    int r = Restart();
    while (r == 0 && m_row < row) {
        r = DecodeLine(nullptr);
        if (r == 0)
            ++m_row;
    }
    return r == 0 ? kOvkBGOk : Fail(r);
}

int OvkBGDmag::GetPaletteCount(int image, int level)
{
    if (!ValidImageLevel(image, level))
        return -1;
    return m_open ? m_colours : 0;
}

int OvkBGDmag::GetPalette(void* destination, int image, int level)
{
    if (!m_open)
        return kOvkBGNotOpen;
    if (!destination || !ValidImageLevel(image, level))
        return -1;
    unsigned char* out = static_cast<unsigned char*>(destination);
    for (int i = 0; i < m_colours; ++i) {
        out[4 * i] = m_fileColours[3 * i + 2];
        out[4 * i + 1] = m_fileColours[3 * i];
        out[4 * i + 2] = m_fileColours[3 * i + 1];
        out[4 * i + 3] = 0;
    }
    return kOvkBGOk;
}
