// Targa decode engine.
//
// Stages: the 18-byte header (ReadHeader) decides the layout and refuses
// what cannot fill its rows; the colour map (LoadColourMap) becomes at least
// 256 entries of blue, green, red and a fourth byte; each row is fetched raw
// or from run-length packets (FetchRow) into a raw row of depth / 8 bytes
// per pixel, converted into four-byte pixels (ConvertRow) and handed to the
// sink. Input after a Seek goes through a 64 KB read-ahead buffer, so the
// subclass sees few, large reads.
#include "OvkBGTarga.h"

#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace targa_decoder {

const int kInputBytes = 65536;

// Targa numbers are little-endian: bytes 02 01 give 258.
unsigned int U16(const unsigned char* p)
{
    return static_cast<unsigned int>(p[0]) | static_cast<unsigned int>(p[1]) << 8;
}

// A five-bit value widened to eight bits, rounded down.
unsigned int Expand5(unsigned int v)
{
    // 31 becomes 255 and 16 becomes 131 (4080 / 31, rounded down).
    return v * 255 / 31;
}

// Blue is in the low five bits and ends up in the low byte; the top bit is ignored. 0x7C00 is full
// red and gives 0x00FF0000.
uint32_t From16(unsigned int e)
{
    return Expand5(e & 31) | Expand5((e >> 5) & 31) << 8 | Expand5((e >> 10) & 31) << 16;
}

}  // namespace targa_decoder
}  // namespace

// The base sink drops its rows; a derived class overrides this to keep them.
void TargaWriter::WriteRow(int, const unsigned char*, int, bool) { }

// Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16. Without a
// header both sizes are 0 and WriteRow then refuses each row.
TargaDIBWriter::TargaDIBWriter(const BITMAPINFOHEADER* header, unsigned char* bits)
    : m_bits(bits), m_width(header ? header->biWidth : 0), m_height(header ? header->biHeight : 0),
      m_rowBytes(static_cast<int>((static_cast<long long>(m_width) * 3 + 3) & ~3LL))
{ }

void TargaDIBWriter::WriteRow(int row, const unsigned char* pixels, int count, bool rightToLeft)
{
    if (!m_bits || !pixels || row < 0 || row >= m_height)
        return;
    if (count > m_width)
        count = m_width;
    // Row 0 is the top of the picture, while the bitmap is stored bottom-up: with a height of 10,
    // row 0 goes to the tenth stored row.
    unsigned char* out = m_bits + static_cast<size_t>(m_height - row - 1) * static_cast<size_t>(m_rowBytes);
    for (int x = 0; x < count; ++x) {
        // Source pixels have four bytes, of which the last is dropped. For a right-to-left row of
        // 4 pixels, the first output pixel comes from source pixel 3.
        const unsigned char* p = pixels + 4 * (rightToLeft ? count - 1 - x : x);
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out += 3;
    }
}

TargaDecoder::~TargaDecoder()
{
    FreeBuffers();
}

// Returning true goes on; an override that returns false ends Decode with kCancelled.
bool TargaDecoder::Progress(int)
{
    return true;
}

// Equal fill and position mark the buffer as empty, so the next NextByte allocates and reads
// again. Decode calls this at its end, which also leaves no map behind for the next picture.
void TargaDecoder::FreeBuffers()
{
    free(m_map);
    m_map = nullptr;
    m_mapCount = 0;
    free(m_input);
    m_input = nullptr;
    m_inputFill = m_inputPos = 0;
}

// Hands out one buffered byte and refills the buffer when it is used up. The buffer is allocated
// on first use. Failure is thrown, so callers need no check of their own.
int TargaDecoder::NextByte()
{
    using namespace targa_decoder;
    if (m_inputPos == m_inputFill) {
        if (!m_input) {
            m_input = static_cast<unsigned char*>(malloc(kInputBytes));
            if (!m_input)
                throw XERR{kNoMemory};
        }
        const int got = Read(m_input, kInputBytes);
        if (got <= 0)
            throw XERR{kShortData};
        // The limit keeps the position inside the buffer even if the subclass reports more than it
        // was asked for.
        m_inputFill = got > kInputBytes ? kInputBytes : got;
        m_inputPos = 0;
    }
    return m_input[m_inputPos++];
}

// Fills the whole count or throws kShortData. An empty buffer is refilled through NextByte: for
// the 18-byte header the first byte comes that way and the other 17 are copied in one piece.
void TargaDecoder::ReadExact(void* buffer, int count)
{
    unsigned char* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        if (m_inputPos == m_inputFill) {
            *out++ = static_cast<unsigned char>(NextByte());
            --count;
            continue;
        }
        int n = m_inputFill - m_inputPos;
        if (n > count)
            n = count;
        memcpy(out, m_input + m_inputPos, static_cast<size_t>(n));
        m_inputPos += n;
        out += n;
        count -= n;
    }
}

void TargaDecoder::ReadHeader()
{
    using namespace targa_decoder;
    // Bytes read ahead belong to the old position and must be dropped whenever the source is
    // moved.
    m_inputFill = m_inputPos = 0;
    if (Seek(0, 0) != 0)
        throw XERR{kShortData};
    ReadExact(m_header, 18);
    const int type = m_header[2];
    m_x = static_cast<int>(U16(m_header + 8));
    m_y = static_cast<int>(U16(m_header + 10));
    m_width = static_cast<int>(U16(m_header + 12));
    m_height = static_cast<int>(U16(m_header + 14));
    m_depth = m_header[16];
    // Type 10 splits into 10 / 8 = 1, run-length coded, and 10 & 7 = 2, true colour.
    m_rle = type / 8;
    m_baseType = type & 7;
    if ((type & 4) != 0 || type >= 16 || m_width == 0 || m_height == 0)
        throw XERR{kBadHeader};
    // Only layouts that fill every pixel of a row are decoded: rows of any
    // other layout would carry whatever the output buffer held.
    const int mapType = m_header[1];
    const int entryBits = m_header[7];
    switch (m_baseType) {
    case 1:
        if (mapType == 0 || (m_depth != 8 && m_depth != 16))
            throw XERR{kUnsupported};
        // These sizes take at most 4 bytes, the size of the entry buffer in LoadColourMap.
        if (entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32)
            throw XERR{kUnsupported};
        break;
    case 2:
        // A map is refused here and for grey pictures, so LoadColourMap meets only entry sizes
        // checked above.
        if (mapType != 0 || (m_depth != 16 && m_depth != 24 && m_depth != 32))
            throw XERR{kUnsupported};
        break;
    case 3:
        if (mapType != 0 || m_depth != 8)
            throw XERR{kUnsupported};
        break;
    default:  // types 0 and 8 hold no picture
        throw XERR{kUnsupported};
    }
}

// Checks the header and returns 0 or the error code; a null info asks for the check alone. It ends
// up reading from the start again, so it can be called before Decode without disturbing it.
int TargaDecoder::GetInfo(Info* info)
{
    using namespace targa_decoder;
    try {
        ReadHeader();
    } catch (const XERR& e) {
        return e.code;
    }
    if (info) {
        info->x = m_x;
        info->y = m_y;
        info->width = m_width;
        info->height = m_height;
        const long long mapBytes = m_header[1] != 0
                                       ? static_cast<long long>(U16(m_header + 5)) * ((m_header[7] + 7) / 8)
                                       : 0;
        const long long pixels = static_cast<long long>(m_width) * m_height;
        const int pixelBytes = m_depth / 8;
        // A run-length packet covers at most 128 pixels of one row.
        const long long rowPackets = (m_width + 127) / 128;
        // This is the lower limit for a complete picture. A run-length row of 300 pixels needs at
        // least 3 packets, so at 24 bits 3 * (1 + 3) = 12 bytes.
        const long long data = m_rle ? rowPackets * m_height * (1 + pixelBytes) : pixels * pixelBytes;
        info->leastFileBytes = 18 + m_header[0] + mapBytes + data;
    }
    return 0;
}

void TargaDecoder::LoadColourMap()
{
    using namespace targa_decoder;
    if (m_header[1] == 0)
        return;  // the header check has refused colour-mapped pictures without one
    const int first = static_cast<int>(U16(m_header + 3));
    const int length = static_cast<int>(U16(m_header + 5));
    const int entryBits = m_header[7];
    // With first 16 and length 16 the map still gets 256 entries; 16 to 31 are read and the others
    // stay 0, which is black. ConvertRow can thus use an 8-bit index unchecked.
    m_mapCount = first + length > 256 ? first + length : 256;
    m_map = static_cast<uint32_t*>(calloc(static_cast<size_t>(m_mapCount), sizeof(uint32_t)));
    if (!m_map)
        throw XERR{kNoMemory};
    const int entryBytes = (entryBits + 7) / 8;
    unsigned char e[4];
    for (int i = first; i < first + length; ++i) {
        ReadExact(e, entryBytes);
        switch (entryBits) {
        case 15:
        case 16:
            m_map[i] = From16(U16(e));
            break;
        case 24:
            m_map[i] = static_cast<uint32_t>(e[0]) | static_cast<uint32_t>(e[1]) << 8 |
                       static_cast<uint32_t>(e[2]) << 16;
            break;
        default:
            memcpy(&m_map[i], e, 4);
            break;
        }
    }
}

// Fills raw with m_width pixels still in the file's format; raw must hold that many times depth /
// 8 bytes.
void TargaDecoder::FetchRow(unsigned char* raw)
{
    const int pixelBytes = m_depth / 8;
    if (!m_rle) {
        ReadExact(raw, m_width * pixelBytes);
        return;
    }
    // A packet never carries over into the next row: the part of a repeat
    // beyond the row is dropped, and so are literal values beyond it.
    int x = 0;
    unsigned char value[4];
    while (x < m_width) {
        const int h = NextByte();
        // The low seven bits hold the count less one: 0x85 repeats one value 6 times, and 0x05 is
        // followed by 6 separate values. At least one pixel comes from each packet, so the loop
        // always advances.
        const int n = (h & 127) + 1;
        if (h & 128) {
            ReadExact(value, pixelBytes);
            for (int i = 0; i < n && x < m_width; ++i, ++x)
                memcpy(raw + x * pixelBytes, value, static_cast<size_t>(pixelBytes));
        } else {
            for (int i = 0; i < n; ++i) {
                // Values beyond the row are still read, since the next packet starts after them.
                ReadExact(value, pixelBytes);
                if (x < m_width)
                    memcpy(raw + x++ * pixelBytes, value, static_cast<size_t>(pixelBytes));
            }
        }
    }
}

void TargaDecoder::ConvertRow(const unsigned char* raw, unsigned char* out) const
{
    using namespace targa_decoder;
    for (int x = 0; x < m_width; ++x, out += 4) {
        uint32_t v;
        // Depth is at most 32, so adding it to the type times 64 gives each layout its own number:
        // type 2 at 24 bits is 152.
        switch (m_baseType * 64 + m_depth) {
        case 64 + 16: {
            // A 16-bit index can point past the map, in which case entry 0 is used.
            const unsigned int index = U16(raw + 2 * x);
            v = m_map[static_cast<int>(index) < m_mapCount ? index : 0];
            break;
        }
        case 64 + 8:
            v = m_map[raw[x]];  // the map has at least 256 entries
            break;
        case 128 + 16:
            v = From16(U16(raw + 2 * x));
            break;
        case 128 + 24:
            v = static_cast<uint32_t>(raw[3 * x]) | static_cast<uint32_t>(raw[3 * x + 1]) << 8 |
                static_cast<uint32_t>(raw[3 * x + 2]) << 16;
            break;
        case 128 + 32:
            memcpy(&v, raw + 4 * x, 4);
            break;
        default:  // grey, 8 bits
            // Copies the grey value into blue, green and red: 0x80 becomes 0x808080.
            v = raw[x] * 0x010101u;
            break;
        }
        memcpy(out, &v, 4);
    }
}

// Decodes the rows in file order and tells the sink where each belongs. A null sink still reads
// and checks all the data. Reaching the last row brings the progress to 100 before that row is
// decoded.
void TargaDecoder::DecodeRows(TargaWriter* sink)
{
    const int pixelBytes = m_depth / 8;
    unsigned char* raw = static_cast<unsigned char*>(malloc(static_cast<size_t>(m_width) * pixelBytes));
    unsigned char* out = static_cast<unsigned char*>(malloc(static_cast<size_t>(m_width) * 4));
    if (!raw || !out) {
        free(raw);
        free(out);
        throw XERR{kNoMemory};
    }
    // Percent per row with 16 fraction bits. The added 1 makes up for the rounded division, so the
    // sum reaches 100; with at most 65535 rows the surplus stays below one percent.
    const unsigned int step = (100u * 65536u) / static_cast<unsigned int>(m_height) + 1;
    const bool topOrigin = (m_header[17] & 0x20) != 0;
    const bool rightToLeft = (m_header[17] & 0x10) != 0;
    try {
        for (int i = 0; i < m_height; ++i) {
            const unsigned int before = m_accumulator >> 16;
            m_accumulator += step;
            const int percent = static_cast<int>(m_accumulator >> 16);
            if (static_cast<unsigned int>(percent) != before) {
                m_lastPercent = percent;
                if (!Progress(percent))
                    throw XERR{kCancelled};
            }
            FetchRow(raw);
            ConvertRow(raw, out);
            // Row 0 is the top for the sink, so in a picture stored from the bottom the first row
            // read gets number m_height - 1.
            if (sink)
                sink->WriteRow(topOrigin ? i : m_height - 1 - i, out, m_width, rightToLeft);
        }
    } catch (...) {
        // Both buffers are plain allocations and must be freed before the exception goes on to
        // Decode.
        free(raw);
        free(out);
        throw;
    }
    free(raw);
    free(out);
}

// Runs header, colour map and rows in file order and turns thrown errors into the returned code, 0
// for success. Rows handed to the sink before an error are not taken back.
int TargaDecoder::Decode(TargaWriter* sink)
{
    m_lastPercent = -1;
    m_accumulator = 0;
    int result = 0;
    try {
        ReadHeader();
        m_inputFill = m_inputPos = 0;
        // The header is followed by an identification field of 0 to 255 bytes, whose length is in
        // its first byte; the map starts behind it.
        if (Seek(18 + m_header[0], 0) != 0)
            throw XERR{kShortData};
        LoadColourMap();
        DecodeRows(sink);
    } catch (const XERR& e) {
        result = e.code;
    } catch (const std::bad_alloc&) {
        result = kNoMemory;
    }
    FreeBuffers();
    return result;
}
