// TRP decoder of the codec library.
//
// Open reads the file header ("F": 100 bytes, "G": 10 bytes and the
// directory of 15-byte entries in one read) and walks the image blocks once
// to learn where each starts: a block holds the 60-byte image record, then
// for a run-length picture its groups up to the one of count 0 (behind a
// 40-byte bitmap header in "G" files), for the others a 40-byte bitmap
// header, the palette and the rows. Run-length groups are {count, R, G, B};
// a picture of them is kept in memory as rows of width × 3 bytes (B, G, R),
// top row first.
#include "OvkBGCodecTrp.h"

#include "OvkBGFio.h"
#include "OvkBGFioReader.h"
#include "OvkZByteOrder.h"

#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkbg_dtrp {

// Decodes pictures from a file object the caller supplies. ReadHeader builds a table with one
// Entry per picture, WalkBlock filling in where each block lies; BeginRead then selects an entry
// and ReadLine hands out its rows. Run-length pictures are expanded whole into m_decoded, with
// m_decodedFor naming the picture held there, while other rows are read from the file one at a
// time. All reads share the position of m_file, so each one after the header seeks first. Reset
// drops the table, and the queries about pictures need an open file.
const char kTrpExtension[] = "trp";
const char kTrpFilterText[] = "LumraArt[*.trp]";
const int kRecordBytes = 60;
// An "F" file of n pictures uses n + 1 codes, so n = 87 reads its last one at offset 98, just
// before the run-length flag at 99.
const int kMostFPictures = 87;  // depth codes fit between offsets 11 and 98
const unsigned int kReadBuffer = 64 << 10;
const long long kMostPixelsPerGroup = 255;

// Codes 2 and 3 both mean 8 bits. An unknown code gives 0: the entry stays in the table and can be
// queried, but BeginRead refuses it.
int BitsOfDepthCode(int code)
{
    switch (code) {
    case 0:
        return 1;
    case 1:
        return 4;
    case 2:
    case 3:
        return 8;
    case 4:
        return 24;
    default:
        return 0;
    }
}

int Value32(const unsigned char* record, int at)
{
    return static_cast<int>(OvkZByteOrder::GetUInt32(record + at, false));
}

void SetValue32(unsigned char* record, int at, int value)
{
    OvkZByteOrder::PutUInt32(record + at, static_cast<unsigned int>(value), false);
}

// The record of a picture that could not be read.
void UnreadRecord(unsigned char* record)
{
    memset(record, 0, kRecordBytes);
    SetValue32(record, 44, -1);
    SetValue32(record, 48, -1);
    SetValue32(record, 52, -1);
}

}  // namespace ovkbg_dtrp
}  // namespace

// Allocated with calloc and released with free, so it must stay a plain struct without
// constructors. Only "G" files fill position; elsewhere it stays 0, 0.
struct OvkBGDtrp::Entry {
    int width;
    int height;
    int bits;
    int paletteEntries;
    long long block;      // file offset of the image block
    long long blockSize;  // 0 when its block could not be reached
    unsigned char record[ovkbg_dtrp::kRecordBytes];
    bool recordRead;
    int position[2];
};

OvkBGDtrp::OvkBGDtrp(OvkBGFioBase* file)
    : OvkBGDecodeCommon(ovkbg_dtrp::kTrpExtension, ovkbg_dtrp::kTrpFilterText), m_file(file)
{ }

// m_file is not deleted here: it stays with whoever passed it in.
OvkBGDtrp::~OvkBGDtrp()
{
    free(m_entries);
    free(m_decoded);
}

int OvkBGDtrp::Reset()
{
    free(m_entries);
    m_entries = nullptr;
    m_kind = 0;
    m_imageCount = 0;
    m_pictures = 0;
    m_runLength = false;
    m_decodedFor = -1;  // the memory is kept for the next decoding
    ResetRead();
    m_open = false;
    return kOvkBGOk;
}

int OvkBGDtrp::ResetRead()
{
    m_current = 0;
    return OvkBGDecodeCommon::ResetRead();
}

// Expands the groups at file offset "at" into m_decoded. It leaves m_decodedFor at -1 even on
// success; the caller sets it to the picture's index once this returns 0.
int OvkBGDtrp::DecodeGroups(long long at, int width, int height)
{
    using namespace ovkbg_dtrp;
    const long long bytes = 3LL * width * height;
    if (width < 0 || height < 0 || bytes > kOvkBGMaxImageBytes)
        return -1;
    // A group of 4 bytes codes at most 255 pixels: a picture larger than the
    // groups the rest of the file can hold is refused before its memory is
    // taken.
    const long long groupBytes = m_file->GetSize() - at;
    // With 40 bytes left there are at most 10 groups, or 2550 pixels: 51 x 50 passes and 51 x 51
    // is refused. A refusal here leaves the earlier decoded picture usable.
    if (groupBytes < 0 || static_cast<long long>(width) * height > groupBytes / 4 * kMostPixelsPerGroup)
        return -1;
    free(m_decoded);
    m_decodedFor = -1;
    // Zeroed memory makes the pixels after an early group of count 0 black. The extra byte keeps
    // the request above zero for an empty picture, so a null result means only that memory ran
    // out.
    m_decoded = static_cast<unsigned char*>(calloc(static_cast<size_t>(bytes) + 1, 1));
    if (!m_decoded)
        return -1;
    OvkBGFioReader in;
    in.Attach(m_file, kReadBuffer);
    in.SetPosition(at);
    const long long pixels = static_cast<long long>(width) * height;
    long long filled = 0;
    while (filled < pixels) {
        unsigned char g[4];
        if (in.Read(g, 4) != 4)
            return -1;  // the groups end before a count of 0 and before the picture is full
        if (g[0] == 0)
            break;
        // A run longer than the space left is cut: with 4 pixels to fill, a count of 10 writes 4.
        // Runs may cross from one row to the next, as rows have no padding.
        const long long n = g[0] < pixels - filled ? g[0] : pixels - filled;
        unsigned char* p = m_decoded + filled * 3;
        for (long long k = 0; k < n; ++k, p += 3) {
            p[0] = g[3];
            p[1] = g[2];
            p[2] = g[1];
        }
        filled += n;
    }
    return kOvkBGOk;
}

// Records where picture index starts and how long its block is; ReadHeader adds blockSize to find
// the next one. A block that can't be reached keeps size 0, so the pictures after it get the same
// offset and fail in the same way.
void OvkBGDtrp::WalkBlock(int index, long long at, long long fileSize)
{
    using namespace ovkbg_dtrp;
    Entry& e = m_entries[index];
    e.block = at;
    e.blockSize = 0;
    e.recordRead = false;
    UnreadRecord(e.record);
    const int rowBytes = static_cast<int>(OvkBGImageBytes64(e.width, 1, e.bits < 1 ? 1 : e.bits));
    // Seek takes an int, so offsets above 0x7FFFFFFF can't be reached.
    if (at < 0 || at >= fileSize || at > 0x7FFFFFFF || m_file->Seek(static_cast<int>(at), kOvkBGFioStart) != 0)
        return;
    if (m_file->Read(e.record, kRecordBytes, nullptr) == kRecordBytes) {
        e.recordRead = true;
        if (m_kind == 'F') {
            // "F" records get their values normalised: above 50 becomes -1 at offsets 44 and 48.
            // At 52, 1000 to 1002 first map to -2 to -4 (1001 gives -3), and other values above 50
            // become -1.
            for (int v = 44; v <= 48; v += 4)
                if (Value32(e.record, v) > 50)
                    SetValue32(e.record, v, -1);
            const int six = Value32(e.record, 52);
            if (six >= 1000 && six <= 1002)
                SetValue32(e.record, 52, -2 - (six - 1000));
            else if (six > 50)
                SetValue32(e.record, 52, -1);
        }
    } else {
        // A short read may have overwritten part of the record, so the blank one is restored. The
        // size is still worked out below.
        UnreadRecord(e.record);
    }
    if (m_runLength && e.bits == 24) {
        // The groups up to and including the one of count 0 (or the end of
        // the file).
        OvkBGFioReader in;
        in.Attach(m_file, kReadBuffer);
        in.SetPosition(at + (m_kind == 'G' ? 100 : kRecordBytes));
        long long groups = 0;
        unsigned char g[4];
        while (in.Read(g, 4) == 4) {
            ++groups;
            if (g[0] == 0)
                break;
        }
        // Three groups, the one of count 0 included, give 60 + 12 = 72 bytes in an "F" file and
        // 112 in a "G" file.
        e.blockSize = kRecordBytes + 4 * groups + (m_kind == 'G' ? 40 : 0);
        return;
    }
    const int masks = e.bits == 16 || e.bits == 32 ? 12 : 0;
    // An 8-bit picture has 256 palette entries, so its rows start 60 + 40 + 1024 = 1124 bytes into
    // the block.
    e.blockSize = kRecordBytes + 40 + 4LL * e.paletteEntries + masks + static_cast<long long>(e.height) * rowBytes;
}

// Expects Reset to have released any earlier table, since m_entries is overwritten. When a later
// step fails, the table stays allocated until Reset or the destructor frees it.
int OvkBGDtrp::ReadHeader()
{
    using namespace ovkbg_dtrp;
    if (!m_file)
        return kOvkBGNoSource;
    m_imageCount = 1;
    m_runLength = false;
    m_row = 0;
    unsigned char head[100];
    if (m_file->Seek(0, kOvkBGFioStart) != 0 || m_file->Read(head, 1, nullptr) != 1)
        return -1;
    m_kind = static_cast<char>(head[0]);
    const long long fileSize = m_file->GetSize();
    int firstBlock = 0;
    switch (m_kind) {
    case 'A':
        if (m_file->Read(head + 1, 8, nullptr) != 8)
            return -1;
        m_pictures = 1;
        break;
    case 'F': {
        if (m_file->Read(head + 1, 99, nullptr) != 99)
            return -1;
        const int n = head[10];
        if (n > kMostFPictures)
            return -1;  // more pictures than depth codes
        m_imageCount = n;
        // One more picture than GetImageCount reports: index n is accepted by the queries and by
        // BeginRead.
        m_pictures = n + 1;
        m_runLength = head[99] == 0;
        firstBlock = 100;
        break;
    }
    case 'G': {
        if (m_file->Read(head + 1, 9, nullptr) != 9)
            return -1;
        const int n = OvkZByteOrder::GetUInt16(head + 3, true);
        m_imageCount = n;
        m_pictures = n;
        m_runLength = head[2] == 0;
        // The 10-byte header, n directory entries and one further 15 bytes: n = 2 gives 55, though
        // the entries end at 40.
        firstBlock = 25 + 15 * n;
        break;
    }
    default:
        return -1;
    }
    // One entry more than pictures, as the file's own count suggests.
    m_entries = static_cast<Entry*>(calloc(static_cast<size_t>(m_pictures) + 1, sizeof(Entry)));
    if (!m_entries)
        return kOvkBGNoMemory;
    // Covers the spare entry and the picture of an "A" file, which WalkBlock never visits.
    for (int i = 0; i <= m_pictures; ++i)
        UnreadRecord(m_entries[i].record);

    if (m_kind == 'A') {
        Entry& e = m_entries[0];
        e.width = OvkZByteOrder::GetUInt16(head + 5, true);
        e.height = OvkZByteOrder::GetUInt16(head + 7, true);
        e.bits = 24;
        m_runLength = true;
        if (DecodeGroups(9, e.width, e.height) != 0)
            return -1;
        // An "A" file has no block, so its entry keeps offset 0. Marking its only picture as
        // decoded keeps BeginRead from looking for groups by that offset.
        m_decodedFor = 0;
        return kOvkBGOk;
    }

    unsigned char* directory = nullptr;
    if (m_kind == 'G' && m_pictures > 0) {
        const unsigned int bytes = static_cast<unsigned int>(15 * m_pictures);
        directory = static_cast<unsigned char*>(malloc(bytes));
        if (!directory)
            return kOvkBGNoMemory;
        if (m_file->Seek(10, kOvkBGFioStart) != 0 || m_file->Read(directory, bytes, nullptr) != bytes) {
            free(directory);
            return -1;
        }
    }
    long long at = firstBlock;
    for (int i = 0; i < m_pictures; ++i) {
        Entry& e = m_entries[i];
        int code = 0;
        if (m_kind == 'F') {
            // All pictures of an "F" file share the one size in the header; only the depth code
            // differs.
            e.width = OvkZByteOrder::GetUInt16(head + 6, true);
            e.height = OvkZByteOrder::GetUInt16(head + 8, true);
            code = head[11 + i];
        } else {
            const unsigned char* d = directory + 15 * i;
            e.position[0] = OvkZByteOrder::GetUInt16(d, true);
            e.position[1] = OvkZByteOrder::GetUInt16(d + 2, true);
            e.width = OvkZByteOrder::GetUInt16(d + 4, true);
            e.height = OvkZByteOrder::GetUInt16(d + 6, true);
            code = d[8];
        }
        e.bits = BitsOfDepthCode(code);
        e.paletteEntries = e.bits >= 1 && e.bits <= 8 ? 1 << e.bits : 0;
        WalkBlock(i, at, fileSize);
        at += e.blockSize;
    }
    free(directory);
    return kOvkBGOk;
}

int OvkBGDtrp::ImageFromArgument(int image, int level) const
{
    // Only the level goes through ValidImageLevel; the image is checked against m_pictures, which
    // can be larger than the reported count.
    if (!ValidImageLevel(0, level) || image < 0 || image >= m_pictures || !m_entries)
        return -1;
    return image;
}

int OvkBGDtrp::GetImageCount()
{
    return m_open ? m_imageCount : kOvkBGNotOpen;
}

int OvkBGDtrp::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image, int level)
{
    if (!m_open)
        return kOvkBGNotOpen;
    const int i = ImageFromArgument(image, level);
    if (i < 0)
        return kOvkBGBadArgument;
    const Entry& e = m_entries[i];
    // An unknown depth is reported as 0 bits, with the row size worked out as if it were 1 bit.
    OvkBGFillImageInfo(width, height, rowBytes, bitCount, pixelKind, e.width, e.height,
                       static_cast<int>(OvkBGImageBytes64(e.width, 1, e.bits < 1 ? 1 : e.bits)), e.bits,
                       kOvkBGPlainPixels);
    return kOvkBGOk;
}

int OvkBGDtrp::GetAttribute(int type, void* data, int index, int image, int level)
{
    using namespace ovkbg_dtrp;
    if (type != kOvkBGTrpRecord && type != kOvkBGTrpPosition)
        return OvkBGDecodeCommon::GetAttribute(type, data, index, image, level);
    if (!data)
        return kOvkBGBadArgument;
    if (!m_open)
        return kOvkBGNotOpen;
    const int i = ImageFromArgument(image, level);
    if (i < 0)
        return kOvkBGBadArgument;
    const Entry& e = m_entries[i];
    if (type == kOvkBGTrpRecord) {
        // The record is copied even when -1 is returned, so the caller then gets the blank one.
        // data must have room for 60 bytes.
        memcpy(data, e.record, kRecordBytes);
        return e.recordRead ? kOvkBGOk : -1;
    }
    int* position = static_cast<int*>(data);
    position[0] = e.position[0];
    position[1] = e.position[1];
    return kOvkBGOk;
}

int OvkBGDtrp::BeginRead(int image, int level)
{
    using namespace ovkbg_dtrp;
    if (!m_open)
        return kOvkBGNotOpen;
    if (m_reading)
        return kOvkBGAlreadyReading;
    const int i = ImageFromArgument(image, level);
    if (i < 0)
        return kOvkBGBadArgument;
    // Must come before m_current is set below, because ResetRead puts it back to 0.
    ResetRead();
    const Entry& e = m_entries[i];
    if (e.bits == 0)
        return kOvkBGUnsupported;
    const long long bytes = OvkBGImageBytes64(e.width, e.height, e.bits);
    if (bytes < 0 || bytes > kOvkBGMaxImageBytes)
        return -1;
    // Reading the same run-length picture again reuses the rows in memory.
    if (m_runLength && e.bits == 24 && m_decodedFor != i) {
        if (DecodeGroups(e.block + (m_kind == 'G' ? 100 : kRecordBytes), e.width, e.height) != 0)
            return -1;
        m_decodedFor = i;
    }
    m_current = i;
    m_reading = true;
    return kOvkBGOk;
}

int OvkBGDtrp::ReadLine(void* destination)
{
    // The height is passed as 0 when there is no table, so m_entries is not dereferenced.
    const int state = RowReadState(destination, m_entries ? m_entries[m_current].height : 0);
    if (state != 0)
        return state;
    const Entry& e = m_entries[m_current];
    if (m_runLength && e.bits == 24) {
        const size_t bytes = static_cast<size_t>(e.width) * 3;
        memcpy(destination, m_decoded + bytes * static_cast<size_t>(m_row), bytes);
        ++m_row;
        return kOvkBGOk;
    }
    const long long rowBytes = OvkBGImageBytes64(e.width, 1, e.bits);
    const int masks = e.bits == 16 || e.bits == 32 ? 12 : 0;
    // Rows are stored bottom first: with a height of 10, row 0 is the tenth in the file. Callers
    // thus get the top row first, as with run-length pictures.
    const long long at = e.block + 100 + 4LL * e.paletteEntries + masks +
                         (static_cast<long long>(e.height) - m_row - 1) * rowBytes;
    if (at > 0x7FFFFFFF || m_file->Seek(static_cast<int>(at), kOvkBGFioStart) != 0 ||
        m_file->Read(destination, static_cast<unsigned int>(rowBytes), nullptr) != rowBytes)
        return -1;
    ++m_row;
    return kOvkBGOk;
}

int OvkBGDtrp::SetLine(int row)
{
    const int state = ReadingState();
    // Rows may be read in any order, since ReadLine works out each position from m_row.
    if (state == 0)
        m_row = row;
    return state;
}

int OvkBGDtrp::GetPaletteCount(int image, int level)
{
    if (!m_open)
        return -1;
    const int i = ImageFromArgument(image, level);
    return i < 0 ? kOvkBGBadArgument : m_entries[i].paletteEntries;
}

int OvkBGDtrp::GetPalette(void* destination, int image, int level)
{
    if (!m_open)
        return kOvkBGNotOpen;
    const int i = ImageFromArgument(image, level);
    if (i < 0 || !destination)
        return kOvkBGBadArgument;
    const Entry& e = m_entries[i];
    // A picture without a palette succeeds and leaves destination untouched; otherwise it receives
    // 4 bytes per entry, 64 for a 4-bit picture.
    if (e.paletteEntries == 0)
        return kOvkBGOk;
    const unsigned int bytes = static_cast<unsigned int>(4 * e.paletteEntries);
    const long long at = e.block + 100;
    if (at > 0x7FFFFFFF || m_file->Seek(static_cast<int>(at), kOvkBGFioStart) != 0 ||
        m_file->Read(destination, bytes, nullptr) != bytes)
        return -1;
    return kOvkBGOk;
}
