// GIF decoder of the codec library.
//
// Stages and the buffers between them:
// 1. Block scan (ScanToImage): signature, logical screen descriptor and
//    global colour table, then extensions (a graphic control extension sets
//    the transparency) up to the first image descriptor and its local colour
//    table. Open runs it to learn the size; BeginRead runs it again and goes
//    on into the image data. Bytes come through an OvkBGFioReader (one file
//    call per buffer fill).
// 2. LZW decoding (DecodeImage): codes read least significant bit first from
//    the data sub-blocks; each code's string is rebuilt from the table
//    backwards into the staging buffer.
// 3. Row placement (RowSink): after every code, each complete row moves from
//    the staging buffer to its picture row (in interlace order when the
//    image is interlaced); the rest moves to the front. The picture is taken
//    when the first row completes; rows the data never reaches stay 0.
#include "OvkBGCodecGif.h"

#include "OvkBGFio.h"
#include "OvkBGFioReader.h"

#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkbg_dgif {

const char kGifExtension[] = "gif";
const char kGifFilterText[] = "GIF[*.gif]";

const unsigned int kReadBuffer = 64 << 10;
const int kTableSize = 4096;  // codes of at most 12 bits
const int kMaxCodeWidth = 12;
// The staging buffer holds one incomplete row and one decoded string; a
// string is never longer than the table.
const int kStagingMinimum = 64000;

// What the block scan found before the image data.
struct ImageStart {
    int width = 0;
    int height = 0;
    bool interlaced = false;
    int transparent = 0;
    int transparentIndex = 0;
};

// A colour table of 2^((packed & 7) + 1) R, G, B entries into the palette.
bool ReadColourTable(OvkBGFioReader& in, unsigned char packed, OvkBGPalette* palette)
{
    const int entries = 1 << ((packed & 7) + 1);
    unsigned char rgb[256 * 3];
    if (in.Read(rgb, static_cast<unsigned int>(entries * 3)) != static_cast<unsigned int>(entries * 3))
        return false;
    palette->Resize(entries);
    if (palette->Count() != entries)
        return false;
    for (int i = 0; i < entries; ++i)
        palette->SetEntry(i, static_cast<DWORD>(rgb[i * 3]) << 16 | static_cast<DWORD>(rgb[i * 3 + 1]) << 8 |
                                 rgb[i * 3 + 2]);
    return true;
}

// Passes over data sub-blocks up to their zero terminator; false when the
// file ends first.
bool SkipSubBlocks(OvkBGFioReader& in)
{
    for (;;) {
        unsigned char size = 0;
        if (!in.ReadByte(&size))
            return false;
        if (size == 0)
            return true;
        in.Skip(size);
    }
}

// Reads from the start of the file to the first image descriptor and its
// colour table. Answers 0 with the reader at the LZW code size byte, or
// cutCode for a head cut short, 1011 without an image.
int ScanToImage(OvkBGFioReader& in, OvkBGPalette* palette, ImageStart* image, int cutCode)
{
    in.SetPosition(0);
    palette->Resize(0);
    *image = ImageStart();
    unsigned char head[13];
    if (in.Read(head, 13) != 13)
        return cutCode;
    if ((head[10] & 0x80) && !ReadColourTable(in, head[10], palette))
        return cutCode;
    for (;;) {
        unsigned char kind = 0;
        if (!in.ReadByte(&kind))
            return kOvkBGUnsupported;  // the file ends without an image
        if (kind == '!') {
            unsigned char label = 0, size = 0;
            if (!in.ReadByte(&label) || !in.ReadByte(&size))
                return cutCode;
            unsigned char data[255];
            if (in.Read(data, size) != size)
                return cutCode;
            if (label == 0xF9) {
                if (size == 0)
                    return kOvkBGUnsupported;  // a control extension without data ends the scan
                image->transparent = data[0] & 1;
                image->transparentIndex = size >= 4 ? data[3] : 0;
            }
            if (size != 0 && !SkipSubBlocks(in))
                return cutCode;
        } else if (kind == ',') {
            unsigned char d[9];
            if (in.Read(d, 9) != 9)
                return cutCode;
            image->width = d[4] | d[5] << 8;
            image->height = d[6] | d[7] << 8;
            image->interlaced = (d[8] & 0x40) != 0;
            if ((d[8] & 0x80) && !ReadColourTable(in, d[8], palette))
                return cutCode;
            return kOvkBGOk;
        }
        // Any other byte is passed over.
    }
}

// Codes of the image data, least significant bit first across sub-blocks.
class CodeReader {
public:
    explicit CodeReader(OvkBGFioReader& in) : m_in(in) { }

    // False at the end of the sub-blocks (or of the file).
    bool Next(int width, int* code)
    {
        while (m_bits < width) {
            if (m_left == 0) {
                unsigned char size = 0;
                if (!m_in.ReadByte(&size) || size == 0)
                    return false;
                m_left = size;
            }
            unsigned char byte = 0;
            if (!m_in.ReadByte(&byte))
                return false;
            --m_left;
            m_value |= static_cast<unsigned int>(byte) << m_bits;
            m_bits += 8;
        }
        *code = static_cast<int>(m_value & ((1u << width) - 1));
        m_value >>= width;
        m_bits -= width;
        return true;
    }

private:
    OvkBGFioReader& m_in;
    unsigned int m_value = 0;  // bits not yet used, lowest first
    int m_bits = 0;
    int m_left = 0;  // bytes left in the current sub-block
};

// Moves complete rows from the staging buffer into the picture.
class RowSink {
public:
    RowSink(int width, int height, int rowBytes, bool interlaced, unsigned char** picture)
        : m_width(width), m_height(height), m_rowBytes(rowBytes), m_interlaced(interlaced), m_picture(picture)
    { }

    // Takes the rows staging[0..*fill) completes; false when the picture
    // cannot be had.
    bool Take(unsigned char* staging, int* fill)
    {
        int at = 0;
        while (*fill - at >= m_width) {
            if (!Place(staging + at))
                return false;
            at += m_width;
        }
        if (at > 0) {
            memmove(staging, staging + at, static_cast<size_t>(*fill - at));
            *fill -= at;
        }
        return true;
    }

private:
    bool Place(const unsigned char* row)
    {
        if (!*m_picture) {
            *m_picture = static_cast<unsigned char*>(calloc(static_cast<size_t>(m_rowBytes), m_height));
            if (!*m_picture)
                return false;
        }
        if (m_y < m_height)
            memcpy(*m_picture + static_cast<size_t>(m_y) * m_rowBytes, row, static_cast<size_t>(m_width));
        // Pixels beyond the last row are dropped.
        if (!m_interlaced) {
            if (m_y < m_height)
                ++m_y;
            return true;
        }
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        m_y += kStep[m_pass];
        while (m_y >= m_height && m_pass < 3) {
            ++m_pass;
            m_y = kStart[m_pass];
        }
        return true;
    }

    int m_width;
    int m_height;
    int m_rowBytes;
    bool m_interlaced;
    unsigned char** m_picture;  // not owned: the decoder's
    int m_y = 0;
    int m_pass = 0;
};

struct TableEntry {
    short prefix;  // -1 for a root
    unsigned char suffix;
    unsigned char first;
    int length;
};

// Decodes the image data at the reader into *picture (taken when the first
// row completes). Answers 0, or 1015 when a buffer cannot be had. Damaged
// data (a bad code size, a code the table does not hold, sub-blocks that end
// early) ends decoding without an error.
int DecodeImage(OvkBGFioReader& in, int width, int height, int rowBytes, bool interlaced, unsigned char** picture)
{
    unsigned char minimum = 0;
    if (!in.ReadByte(&minimum))
        return kOvkBGOk;
    if (minimum + 1 > kMaxCodeWidth)
        return kOvkBGOk;  // no code width of 13 bits or more
    const int clear = 1 << minimum;
    const int end = clear + 1;

    const int stagingSize = width + kTableSize > kStagingMinimum ? width + kTableSize : kStagingMinimum;
    TableEntry* table = static_cast<TableEntry*>(malloc(sizeof(TableEntry) * kTableSize));
    unsigned char* staging = static_cast<unsigned char*>(malloc(static_cast<size_t>(stagingSize)));
    if (!table || !staging) {
        free(table);
        free(staging);
        return kOvkBGCannotRead;
    }
    for (int i = 0; i < kTableSize; ++i)
        table[i] = {-1, static_cast<unsigned char>(i), static_cast<unsigned char>(i), 1};

    RowSink sink(width, height, rowBytes, interlaced, picture);
    CodeReader codes(in);
    int codeWidth = minimum + 1;
    int nextFree = clear + 2;
    int previous = -1;
    int fill = 0;
    int result = kOvkBGOk;
    int code = 0;
    while (codes.Next(codeWidth, &code)) {
        if (code == end)
            break;
        if (code == clear) {
            codeWidth = minimum + 1;
            nextFree = clear + 2;
            previous = -1;
            continue;
        }
        int stringCode = code;
        bool repeatFirst = false;
        if (code >= nextFree) {
            // Only the code being defined is known: the previous string and
            // its own first byte. Anything further is damaged data.
            if (previous < 0 || code != nextFree)
                break;
            stringCode = previous;
            repeatFirst = true;
        }
        const int length = table[stringCode].length;
        // Rebuild the string backwards from its last byte.
        int at = fill + length - 1;
        for (int c = stringCode; c >= 0 && at >= fill; c = table[c].prefix)
            staging[at--] = table[c].suffix;
        fill += length;
        const unsigned char first = table[stringCode].first;
        if (repeatFirst)
            staging[fill++] = first;
        if (previous >= 0 && nextFree < kTableSize) {
            table[nextFree].prefix = static_cast<short>(previous);
            table[nextFree].suffix = first;
            table[nextFree].first = table[previous].first;
            table[nextFree].length = table[previous].length + 1;
            ++nextFree;
            if (nextFree - 1 == (1 << codeWidth) - 1 && codeWidth < kMaxCodeWidth)
                ++codeWidth;
        }
        previous = code;
        if (!sink.Take(staging, &fill)) {
            result = kOvkBGCannotRead;
            break;
        }
    }
    free(table);
    free(staging);
    return result;
}

}  // namespace ovkbg_dgif
}  // namespace

OvkBGDgif::OvkBGDgif(OvkBGFioBase* file)
    : OvkBGDecodeCommon(ovkbg_dgif::kGifExtension, ovkbg_dgif::kGifFilterText), m_file(file)
{ }

OvkBGDgif::~OvkBGDgif()
{
    free(m_picture);
}

int OvkBGDgif::ReadHeader()
{
    using namespace ovkbg_dgif;
    if (!m_file)
        return kOvkBGNoSource;
    OvkBGFioReader in;
    in.Attach(m_file, kReadBuffer);
    ImageStart start;
    const int r = ScanToImage(in, &m_palette, &start, kOvkBGUnsupported);
    if (r != 0)
        return r;
    // An empty image has no rows to place; a huge one is refused before a
    // caller sizes a buffer by it.
    const long long bytes = OvkBGImageBytes64(start.width, start.height, 8);
    if (start.width < 1 || start.height < 1 || bytes > kOvkBGMaxImageBytes)
        return kOvkBGUnsupported;
    m_width = start.width;
    m_height = start.height;
    m_rowBytes = static_cast<int>(OvkBGImageBytes64(start.width, 1, 8));
    m_transparent = start.transparent;
    m_transparentIndex = start.transparentIndex;
    m_file->Seek(0, kOvkBGFioStart);
    return kOvkBGOk;
}

int OvkBGDgif::Reset()
{
    m_width = 0;
    m_height = 0;
    m_rowBytes = 0;
    m_transparent = 0;
    m_transparentIndex = 0;
    m_palette.Resize(0);
    ResetRead();
    m_open = false;
    return kOvkBGOk;
}

int OvkBGDgif::ResetRead()
{
    free(m_picture);
    m_picture = nullptr;
    return OvkBGDecodeCommon::ResetRead();
}

int OvkBGDgif::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image, int level)
{
    return AnswerImageInfo(width, height, rowBytes, bitCount, pixelKind, image, level, m_width, m_height, m_rowBytes, 8,
                           kOvkBGPlainPixels);
}

int OvkBGDgif::GetAttribute(int type, void* data, int index, int image, int level)
{
    if (type != kOvkBGGifTransparent && type != kOvkBGGifTransparentIndex)
        return OvkBGDecodeCommon::GetAttribute(type, data, index, image, level);
    if (!data || !ValidImageLevel(image, level))
        return kOvkBGBadArgument;
    if (!m_open)
        return kOvkBGNotOpen;
    *static_cast<int*>(data) = type == kOvkBGGifTransparent ? m_transparent : m_transparentIndex;
    return kOvkBGOk;
}

int OvkBGDgif::StartRows()
{
    using namespace ovkbg_dgif;
    OvkBGFioReader in;
    in.Attach(m_file, kReadBuffer);
    ImageStart start;
    int r = ScanToImage(in, &m_palette, &start, kOvkBGCannotRead);
    if (r == 0 && (start.width != m_width || start.height != m_height))
        r = kOvkBGCannotRead;  // the file changed since it was opened
    if (r != 0)
        return r;
    m_transparent = start.transparent;
    m_transparentIndex = start.transparentIndex;
    return DecodeImage(in, m_width, m_height, m_rowBytes, start.interlaced, &m_picture);
}

int OvkBGDgif::ReadLine(void* destination)
{
    const int r = RowReadState(destination, m_height);
    if (r != 0)
        return r;
    if (!m_picture)
        return kOvkBGCannotRead;  // the data completed no row
    memcpy(destination, m_picture + static_cast<size_t>(m_row) * m_rowBytes, static_cast<size_t>(m_rowBytes));
    ++m_row;
    return kOvkBGOk;
}

int OvkBGDgif::SetLine(int row)
{
    m_row = row;
    return kOvkBGOk;
}
