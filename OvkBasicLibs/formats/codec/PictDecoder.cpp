// PICT decode engine.
//
// Stages: the frame search (GetFrame) reads the preamble, frame and version
// and, for version 2, steps over opcodes to the first pixel map; the play
// (Decode) steps through every opcode by the same table (SkipOpcode) and
// draws each pixel map: indexed maps (DrawIndexed) through their colour
// table or as palette indexes, direct maps (DrawDirect) as 16-bit red,
// green, blue. Rows are read one at a time into a row buffer (packed rows
// through a scratch buffer of the largest byte count) and handed to the
// output before the next row is read. In a version-2 picture every opcode's
// data end at an even position, as QuickDraw writes them.
#include "OvkBGPict.h"

#include "OvkBGCodec.h"
#include "OvkBGPackBits.h"
#include "OvkBMDevice.h"
#include "OvkZDIB.h"

#include <new>
#include <stdlib.h>
#include <string.h>

// The fields of a stored pixel map that the drawing routines use; ReadPixMap reads the others just
// to get past them. The bounds give the image size in pixels, while rowBytes is the stored row
// length and may be larger because of padding.
struct CMacPictDecoder::PixMap {
    int rowBytes = 0;  // the low 14 bits of the field
    Rect bounds;
    int packType = 0;
    // Fixed point with 16 fraction bits: 0x00480000 >> 16 gives 72 dots per inch.
    long hRes = 0;
    int pixelSize = 0;
    int cmpCount = 0;
    int cmpSize = 0;
};

// Filled by ReadColourTable. The destructor frees the entries on every return path of the caller,
// so pass it by pointer: a plain copy would free the same block twice.
struct CMacPictDecoder::ColourTable {
    int count = 0;            // entries: the stored size + 1
    uint16_t* rgb = nullptr;  // owned: red, green, blue per entry
    ~ColourTable() { free(rgb); }
};

namespace {
namespace pict_decoder {

// A packed row's count is at most a 16-bit word, 65535, and an unpacked row is at most 0x3FFF
// bytes, so one scratch buffer of this size holds either without a further check.
const int kScratchBytes = 65536;  // the largest byte count of a packed row

// A buffer freed on every way out of a drawing routine.
class Buffer {
public:
    // A request for 0 bytes still allocates one, so a null get() means that memory ran out and
    // nothing else. The zero fill gives defined values to bytes that a short row does not supply.
    explicit Buffer(size_t bytes) : m_p(static_cast<unsigned char*>(calloc(bytes ? bytes : 1, 1))) { }
    ~Buffer() { free(m_p); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    unsigned char* get() const { return m_p; }

private:
    unsigned char* m_p;
};

}  // namespace pict_decoder
}  // namespace

// The zero start value is what comes back when nothing could be read. A returned 0 therefore does
// not show the end of the input; callers have to look at m_end.
int CMacPictDecoder::ReadByte()
{
    unsigned char b = 0;
    Read(1, &b);
    return b;
}

// PICT numbers are big-endian: bytes 01 02 give 258. The result is unsigned, 0 to 65535, so signed
// fields need a cast at the caller, as in ReadRect.
int CMacPictDecoder::ReadWord()
{
    unsigned char b[2] = {};
    Read(2, b);
    return b[0] << 8 | b[1];
}

// The step through int32_t keeps the sign where long has 64 bits: FF FF FF FF must become -1, not
// 4294967295.
long CMacPictDecoder::ReadLong()
{
    unsigned char b[4] = {};
    Read(4, b);
    return static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 24 |
                                                  static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 |
                                                  b[3]));
}

// The stored order is top, left, bottom, right. Each value is signed, so a width or height taken
// from the result can be zero or negative and has to be tested before it sizes a loop or a buffer.
void CMacPictDecoder::ReadRect(Rect* r)
{
    r->top = static_cast<int16_t>(ReadWord());
    r->left = static_cast<int16_t>(ReadWord());
    r->bottom = static_cast<int16_t>(ReadWord());
    r->right = static_cast<int16_t>(ReadWord());
}

int CMacPictDecoder::ReadOpcode()
{
    return m_wordOpcodes ? ReadWord() : ReadByte();
}

// Steps through the whole record, 46 bytes, or 50 when direct is set and the base address comes
// first. The reads must stay in this order and add up to that length, or all that follows is read
// from the wrong place.
void CMacPictDecoder::ReadPixMap(PixMap* pm, bool direct)
{
    if (direct)
        Read(4, nullptr);  // base address
    // The two high bits are flags, not length: 0x8040 means rows of 64 bytes.
    pm->rowBytes = ReadWord() & 0x3FFF;
    ReadRect(&pm->bounds);
    ReadWord();  // version
    pm->packType = ReadWord();
    ReadLong();  // pack size
    pm->hRes = ReadLong();
    ReadLong();  // vertical resolution
    ReadWord();  // pixel type
    pm->pixelSize = ReadWord();
    pm->cmpCount = ReadWord();
    pm->cmpSize = ReadWord();
    Read(12, nullptr);  // plane bytes, colour table handle, reserved
}

// Entries are stored by position and their value word is ignored. If the input ends midway the
// loop still finishes with zero values and the result is kOk, so callers test m_end afterwards.
int CMacPictDecoder::ReadColourTable(ColourTable* table)
{
    ReadLong();  // seed
    ReadWord();  // flags
    // The stored size is the last entry's number: 255 gives 256 entries. The count lies between 1
    // and 65536, so the allocation below is never for zero bytes.
    table->count = ReadWord() + 1;
    table->rgb = static_cast<uint16_t*>(malloc(static_cast<size_t>(table->count) * 3 * sizeof(uint16_t)));
    if (!table->rgb)
        return kNoMemory;
    for (int i = 0; i < table->count; ++i) {
        ReadWord();  // value
        table->rgb[3 * i] = static_cast<uint16_t>(ReadWord());
        table->rgb[3 * i + 1] = static_cast<uint16_t>(ReadWord());
        table->rgb[3 * i + 2] = static_cast<uint16_t>(ReadWord());
    }
    return kOk;
}

// Reads one stored row through scratch into row, which must hold rowLength bytes; scratch must
// hold kScratchBytes. The unit is the size of the repeated element: 1 for bytes, 2 for whole
// 16-bit pixels. When the input ends, a packed row is left as it was, so callers test m_end before
// using it.
void CMacPictDecoder::ReadPackedRow(const PixMap& pm, unsigned char* row, int rowLength, unsigned char* scratch,
                                    int unit, bool shortRowsUnpacked)
{
    if (shortRowsUnpacked && pm.rowBytes < 8) {
        // Short rows are stored unpacked; bytes beyond the row kept are dropped.
        Read(pm.rowBytes, scratch);
        memcpy(row, scratch, static_cast<size_t>(pm.rowBytes < rowLength ? pm.rowBytes : rowLength));
        return;
    }
    // The width of the count field depends on the unpacked row length, not on the count itself:
    // rowBytes 250 has a one-byte count, 251 a two-byte count.
    const int count = pm.rowBytes < 251 ? ReadByte() : ReadWord();
    Read(count, scratch);
    if (!m_end)
        OvkBGUnpackBits(scratch, count, row, rowLength, unit);
}

// Steps over the data of an opcode that draws no image. False means that the opcode's length is
// unknown, which makes further reading impossible; both callers answer kBadOpcode. True does not
// promise that the data was complete, as a short read shows up in m_end.
bool CMacPictDecoder::SkipOpcode(int op)
{
    using namespace pict_decoder;
    // This opcode has to be tested before the check below, which refuses everything above 0xFF.
    if (op == 0x0C00) {
        Read(24, nullptr);
        return true;
    }
    if (op > 0xFF)
        return false;
    // These opcodes carry no data, so there is nothing to read.
    if (op == 0x00 || op == 0x1C || op == 0x1E || (op >= 0x78 && op <= 0x7C) || (op >= 0x88 && op <= 0x8C) ||
        (op >= 0x38 && op <= 0x3C) || (op >= 0x48 && op <= 0x4C) || (op >= 0x58 && op <= 0x5C))
        return true;
    if (op == 0x01 || (op >= 0x80 && op <= 0x84) || (op >= 0x70 && op <= 0x74)) {
        // A size of 10 leaves 8 more bytes to skip; sizes of 2 or less leave none.
        const int size = ReadWord();  // counts itself
        if (size > 2)
            Read(size - 2, nullptr);
        return true;
    }
    // Stays -1 for an opcode that neither the switch nor the ranges below know, which is how the
    // unknown case is told apart at the end.
    int skip = -1;
    switch (op) {
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x08:
    case 0x0D:
    case 0x15:
    case 0x16:
    case 0x23:
    case 0xA0:
        skip = 2;
        break;
    case 0x06:
    case 0x07:
    case 0x0B:
    case 0x0C:
    case 0x0E:
    case 0x0F:
    case 0x21:
        skip = 4;
        break;
    case 0x1A:
    case 0x1B:
    case 0x1D:
    case 0x1F:
    case 0x22:
        skip = 6;
        break;
    case 0x02:
    case 0x09:
    case 0x0A:
    case 0x10:
    case 0x20:
        skip = 8;
        break;
    case 0x2D:
        skip = 10;
        break;
    case 0x28:
    case 0x29:
    case 0x2A:
    case 0x2B:
    case 0x2C:
        // Text: fixed bytes, then a count byte and that many characters.
        Read(op == 0x28 || op == 0x2C ? 4 : op == 0x2B ? 2 : 1, nullptr);
        // The inner call consumes the count byte before the outer one skips that many characters;
        // a count of 0 skips nothing.
        Read(ReadByte(), nullptr);
        return true;
    case 0xA1:
        Read(2, nullptr);
        Read(ReadWord(), nullptr);
        return true;
    case 0x12:
    case 0x13:
    case 0x14: {
        // Pattern type 2 has a fixed length: the 8-byte pattern and a 6-byte colour. Other types
        // hold a pixel image of variable length.
        if (ReadWord() == 2) {
            Read(8 + 6, nullptr);
            return true;
        }
        Read(8, nullptr);
        ColourTable table;
        if (ReadColourTable(&table) != kOk) {
            // The return value can only tell known from unknown opcodes, so lack of memory is
            // passed on as the end of input. Both callers then stop with kReadError.
            m_end = true;
            return true;
        }
        PixMap pm;
        ReadPixMap(&pm, true);
        const int width = pm.bounds.right - pm.bounds.left;
        const int height = pm.bounds.bottom - pm.bounds.top;
        Buffer row(static_cast<size_t>(width > 0 ? width : 0));
        Buffer scratch(kScratchBytes);
        if (!row.get() || !scratch.get()) {
            m_end = true;
            return true;
        }
        // Packed rows give their length in their own count, so the end of the pattern is found by
        // reading it row by row; the pixels are thrown away.
        for (int y = 0; y < height && !m_end; ++y)
            ReadPackedRow(pm, row.get(), width > 0 ? width : 0, scratch.get(), 1, true);
        return true;
    }
    default:
        break;
    }
    // Shapes in opcode ranges: a rectangle takes 8 bytes, a rectangle with two angles 12, and the
    // two angles alone 4.
    if (op >= 0x30 && op <= 0x34)
        skip = 8;
    else if ((op >= 0x40 && op <= 0x44) || (op >= 0x50 && op <= 0x54))
        skip = 8;
    else if (op >= 0x68 && op <= 0x6C)
        skip = 4;
    else if (op >= 0x60 && op <= 0x64)
        skip = 12;
    if (skip < 0)
        return false;
    Read(skip, nullptr);
    return true;
}

// Starts a pass from the beginning; GetFrame and Decode both use it, so neither depends on where
// the other stopped. The flags are cleared before Rewind because Rewind reports its failure by
// setting m_end.
bool CMacPictDecoder::ReadStart()
{
    m_end = false;
    m_wordOpcodes = false;
    Rewind();
    if (m_end)
        return false;
    Read(512, nullptr);
    ReadWord();  // picture size
    ReadRect(&m_frame);
    return true;
}

// Finds the size of the picture without drawing. For version 2 that is the bounds of the first
// pixel map, or the picture frame if the end opcode comes first. The rectangle is written only
// when the result is kOk, and the input is left in the middle of the picture.
int CMacPictDecoder::GetFrame(Rect* rect)
{
    if (!rect)
        return kNoRect;
    if (!ReadStart())
        return kReadError;
    if (ReadByte() != 0x00 || ReadByte() != 0x11 || m_end)
        return kReadError;
    const int version = ReadByte();
    if (version == 1 && !m_end) {
        *rect = m_frame;
        return kOk;
    }
    if (version != 2 || ReadByte() != 0xFF || m_end)
        return kReadError;
    m_wordOpcodes = true;
    for (;;) {
        const int op = ReadWord();
        if (m_end)
            return kReadError;
        switch (op) {
        case 0x90:
        case 0x98:
        case 0x9A: {
            PixMap pm;
            ReadPixMap(&pm, op == 0x9A);
            if (m_end)
                return kReadError;
            *rect = pm.bounds;
            // Lets an output created after this search have 8 bits per pixel. Decode's own Rewind
            // clears the flag, and DrawIndexed sets it again when it meets the same image.
            if (op == 0x98)
                m_indexed = true;
            return kOk;
        }
        case 0xFF:
            *rect = m_frame;
            return kOk;
        case 0x91:
        case 0x99:
        case 0x9B:
            return kReadError;
        case 0x11:
            if (ReadByte() != 2)
                return kNotVersion2;
            Read(1, nullptr);
            break;
        default:
            if (!SkipOpcode(op))
                return kBadOpcode;
            break;
        }
        AlignWord();  // version-2 opcodes start at even positions
    }
}

// Handles opcodes 0x90 (plain rows) and 0x98 (packed rows). Pixel map, colour table, rectangles
// and rows follow each other in the data, so the reads cannot be reordered. Rows written before an
// error stay in the output.
int CMacPictDecoder::DrawIndexed(bool packed)
{
    using namespace pict_decoder;
    PixMap pm;
    ReadPixMap(&pm, false);
    const int width = pm.bounds.right - pm.bounds.left;
    const int height = pm.bounds.bottom - pm.bounds.top;
    m_dpi = static_cast<int>(pm.hRes >> 16);
    SetResolution();
    // The first image of a pass decides whether the output takes indexes;
    // later indexed images are drawn through their colour tables.
    if (packed && m_imagesDrawn == 0)
        m_indexed = true;
    ColourTable table;
    if (ReadColourTable(&table) != kOk)
        return kNoMemory;
    if (m_indexed)
        for (int i = 0; i < table.count; ++i)
            SetPaletteEntry(i, table.rgb[3 * i], table.rgb[3 * i + 1], table.rgb[3 * i + 2]);
    Read(18, nullptr);  // source and destination rectangles, transfer mode
    // An empty image is no error. Ended input returns kOk here as well, because Decode looks at
    // m_end last and turns it into kReadError.
    if (m_end || width <= 0 || height <= 0)
        return kOk;
    // The pixels must fit the stored row: with 4 bits and 5 row bytes, 10 pixels need 40 of 40
    // bits and pass, while 11 need 44 and fail. The 64-bit product cannot overflow.
    if (static_cast<long long>(width) * pm.pixelSize > static_cast<long long>(pm.rowBytes) * 8)
        return kBadPixels;

    // One byte per pixel is enough for the sizes drawn below, which have at most 8 bits. Rows of
    // other sizes are cut to this length and just read past.
    Buffer row(static_cast<size_t>(width));
    Buffer indexes(static_cast<size_t>(width));
    Buffer rgb(static_cast<size_t>(width) * 3 * sizeof(uint16_t));
    Buffer scratch(kScratchBytes);
    if (!row.get() || !indexes.get() || !rgb.get() || !scratch.get())
        return kNoMemory;
    uint16_t* pixels = reinterpret_cast<uint16_t*>(rgb.get());
    const int bits = pm.pixelSize;
    for (int y = 0; y < height; ++y) {
        Progress(height, y);
        if (packed) {
            ReadPackedRow(pm, row.get(), width, scratch.get(), 1, true);
        } else {
            Read(pm.rowBytes, scratch.get());
            memcpy(row.get(), scratch.get(), static_cast<size_t>(pm.rowBytes < width ? pm.rowBytes : width));
        }
        if (m_end)
            break;
        if (bits != 8 && bits != 4 && bits != 2)
            continue;  // 1-bit and other maps draw nothing
        const int perByte = 8 / bits;
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel sits in the highest bits. With 4 bits, x = 0 shifts by 4 and x =
            // 1 by 0; with 2 bits, x = 1 shifts by 4.
            const int shift = 8 - bits * (x % perByte + 1);
            const int index = (row.get()[x / perByte] >> shift) & ((1 << bits) - 1);
            // The colour table may have fewer entries than the pixel size can address, so each
            // index is checked before the lookup.
            if (index >= table.count)
                return kBadPixels;
            indexes.get()[x] = static_cast<unsigned char>(index);
            pixels[3 * x] = table.rgb[3 * index];
            pixels[3 * x + 1] = table.rgb[3 * index + 1];
            pixels[3 * x + 2] = table.rgb[3 * index + 2];
        }
        if (m_indexed)
            WriteIndexRow(indexes.get(), 0, y, width);
        else
            WriteRGBRow(pixels, 0, y, width);
    }
    return kOk;
}

// Handles opcode 0x9A, whose pixels hold their colours, so no colour table is read. The pack type
// selects the row layout, and each layout is converted to 16-bit red, green, blue before
// WriteRGBRow.
int CMacPictDecoder::DrawDirect()
{
    using namespace pict_decoder;
    PixMap pm;
    ReadPixMap(&pm, true);
    const int width = pm.bounds.right - pm.bounds.left;
    const int height = pm.bounds.bottom - pm.bounds.top;
    m_dpi = static_cast<int>(pm.hRes >> 16);
    SetResolution();
    Read(18, nullptr);  // source and destination rectangles, transfer mode
    if (m_end || width <= 0 || height <= 0)
        return kOk;
    const int size = pm.pixelSize;
    const int pack = pm.packType;
    if ((size != 16 && size != 32) || pack < 0 || pack > 4)
        return kOk;  // nothing is drawn
    // With four components the first plane is alpha, which takes up space in the row but is not
    // drawn.
    const int planes = pm.cmpCount == 4 ? 4 : 3;
    // Bytes a row needs in the layout its pack type gives.
    long long needed = 0;
    if (size == 16)
        needed = 2LL * width;
    else if (pack == 3 || pack == 4)
        needed = static_cast<long long>(planes) * width;
    else if (pack != 2)
        needed = 3LL * width;
    // For 100 pixels, 16-bit rows need 200 bytes and four planes need 400. Pack type 2 is left out
    // because its rows are read by width, not by rowBytes. Passing this test also keeps needed
    // within 16383, so the cast to int below loses nothing.
    if (pack != 2 && needed > pm.rowBytes)
        return kBadPixels;

    // Covers each way a row is filled: rowBytes for plain rows, 3 bytes per pixel for pack type 2
    // and up to 4 per pixel for planes.
    const size_t rowLength = static_cast<size_t>(width) * 4 + static_cast<size_t>(pm.rowBytes);
    Buffer row(rowLength);
    Buffer rgb(static_cast<size_t>(width) * 3 * sizeof(uint16_t));
    Buffer scratch(kScratchBytes);
    if (!row.get() || !rgb.get() || !scratch.get())
        return kNoMemory;
    unsigned char* r = row.get();
    uint16_t* pixels = reinterpret_cast<uint16_t*>(rgb.get());
    // Unpacked 32-bit rows carry a pad byte before each pixel when their row
    // bytes hold four bytes per pixel, else three bytes per pixel.
    const int unpackedStep = pm.rowBytes >= 4LL * width ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        Progress(height, y);
        if (pack == 2) {
            Read(size == 16 ? 2 * width : 3 * width, r);
        } else if (pack == 3 || pack == 4) {
            // Direct rows carry a byte count whatever their length.
            ReadPackedRow(pm, r, static_cast<int>(needed), scratch.get(), size == 16 ? 2 : 1, false);
        } else {
            Read(pm.rowBytes, r);
        }
        if (m_end)
            break;
        for (int x = 0; x < width; ++x) {
            uint16_t* p = pixels + 3 * x;
            if (size == 16) {
                // Five bits per colour, red highest, with the top bit unused. The factor spreads 0
                // to 31 over 16 bits: 31 * 2114 = 65534, which WriteRGBRow reduces to 255.
                const int v = r[2 * x] << 8 | r[2 * x + 1];
                p[0] = static_cast<uint16_t>(((v >> 10) & 31) * 2114);
                p[1] = static_cast<uint16_t>(((v >> 5) & 31) * 2114);
                p[2] = static_cast<uint16_t>((v & 31) * 2114);
            } else if (pack == 3 || pack == 4) {
                const unsigned char* c = r + (planes - 3) * width;  // behind the alpha plane
                // Planes lie one after another: with 100 pixels and four planes, red starts at
                // byte 100, green at 200 and blue at 300. Multiplying by 257 repeats the byte, so
                // 255 becomes 65535.
                p[0] = static_cast<uint16_t>(c[x] * 257);
                p[1] = static_cast<uint16_t>(c[width + x] * 257);
                p[2] = static_cast<uint16_t>(c[2 * width + x] * 257);
            } else {
                const unsigned char* c = pack == 2 ? r + 3 * x : r + unpackedStep * x + (unpackedStep - 3);
                p[0] = static_cast<uint16_t>(c[0] * 257);
                p[1] = static_cast<uint16_t>(c[1] * 257);
                p[2] = static_cast<uint16_t>(c[2] * 257);
            }
        }
        WriteRGBRow(pixels, 0, y, width);
    }
    return kOk;
}

// Plays the picture from its start, whatever GetFrame did before. Finish runs on every way out
// except a failed ReadStart.
int CMacPictDecoder::Decode()
{
    m_imagesDrawn = 0;
    if (!ReadStart())
        return kReadError;
    int code = kOk;
    bool done = false;
    while (!done) {
        const int op = ReadOpcode();
        if (m_end)
            break;
        switch (op) {
        case 0x11:
            if (ReadByte() != 2) {
                code = kNotVersion2;
                done = true;
                break;
            }
            Read(1, nullptr);
            // Opcodes are single bytes up to this point. The start 00 11 02 FF is read as opcode
            // 0x00, which has no data, then opcode 0x11 with version 2 and a skipped FF; after
            // that opcodes are words.
            m_wordOpcodes = true;
            break;
        case 0x90:
        case 0x98:
        case 0x9A:
            code = op == 0x9A ? DrawDirect() : DrawIndexed(op == 0x98);
            // Counts image opcodes even if nothing was drawn, so only the first one can switch the
            // output to indexes.
            ++m_imagesDrawn;
            if (code != kOk)
                done = true;
            break;
        case 0x91:
        case 0x99:
        case 0x9B:
            done = true;
            break;
        case 0xFF:
            code = kOk;
            done = true;
            break;
        default:
            if (!SkipOpcode(op)) {
                code = kBadOpcode;
                done = true;
            }
            break;
        }
        // Every opcode's data of a version-2 picture end at an even position.
        if (!done && m_wordOpcodes)
            AlignWord();
    }
    Finish();
    // Ended input outranks the code from the loop, because the drawing routines return kOk when
    // they stop at m_end.
    return m_end ? kReadError : code;
}

PictRead::~PictRead()
{
    FreeOutput();
}

void PictRead::FreeOutput()
{
    delete m_dib;
    m_dib = nullptr;
}

// Replaces the previous output, which is gone even if the new one fails. The new bitmap stays
// owned by this object. The size limit is tested before anything is allocated, and a negative
// height counts by its magnitude.
OvkZDIB* PictRead::CreateOutput(int width, int height)
{
    FreeOutput();
    const int bits = m_indexed ? 8 : 24;
    if (width < 1 || height == 0 || OvkBGImageBytes64(width, height < 0 ? -height : height, bits) > kOvkBGMaxImageBytes)
        return nullptr;
    m_dib = new (std::nothrow) OvkZDIB;
    if (m_dib && !m_dib->Create(width, height, bits))
        FreeOutput();
    return m_dib;
}

// Reports whole percent: row 50 of 200 gives 25.
void PictRead::Progress(int total, int done)
{
    if (m_progress && total != 0)
        m_progress->Step(static_cast<int>(static_cast<long long>(done) * 100 / total));
}

void PictRead::SetResolution()
{
    if (m_dib && GetResolution() > 0)
        m_dib->SetResolution(static_cast<unsigned int>(GetResolution()), static_cast<unsigned int>(GetResolution()));
}

// Gives the target row and the range of source pixels that fall inside it. In a 100-pixel row, 10
// pixels from column -3 give 3 to 10, and from column 95 give 0 to 5. Null means that there is no
// output, no such row or another bit depth, so an RGB row never lands in an 8-bit bitmap.
unsigned char* PictRead::ClippedRow(int bits, int row, int firstColumn, int count, int* from, int* to) const
{
    unsigned char* out = m_dib && m_dib->GetBitCount() == bits ? m_dib->GetRowPtr(row) : nullptr;
    if (!out)
        return nullptr;
    const int width = m_dib->GetWidth();
    *from = firstColumn < 0 ? -firstColumn : 0;
    *to = width - firstColumn < count ? width - firstColumn : count;
    return out;
}

void PictRead::WriteRGBRow(const uint16_t* pixels, int firstColumn, int row, int count)
{
    int from = 0, to = 0;
    unsigned char* out = ClippedRow(24, row, firstColumn, count, &from, &to);
    for (int i = from; out && i < to; ++i) {
        unsigned char* p = out + 3 * (firstColumn + i);
        // The bitmap stores blue first, so the order is reversed, and the high byte of each 16-bit
        // value is kept.
        p[0] = static_cast<unsigned char>(pixels[3 * i + 2] >> 8);
        p[1] = static_cast<unsigned char>(pixels[3 * i + 1] >> 8);
        p[2] = static_cast<unsigned char>(pixels[3 * i] >> 8);
    }
}

void PictRead::WriteIndexRow(const unsigned char* indexes, int firstColumn, int row, int count)
{
    int from = 0, to = 0;
    unsigned char* out = ClippedRow(8, row, firstColumn, count, &from, &to);
    for (int i = from; out && i < to; ++i)
        out[firstColumn + i] = indexes[i];
}

void PictRead::SetPaletteEntry(int index, int red, int green, int blue)
{
    // A colour table can have up to 65536 entries, but an 8-bit bitmap has room for 256; the rest
    // are dropped.
    if (!m_dib || index < 0 || index > 255)
        return;
    m_dib->SetPaletteEntry(index, static_cast<unsigned int>(blue & 0xFF) | (green & 0xFF) << 8 | (red & 0xFF) << 16);
}

// The byte count restarts with the stream because AlignWord takes odd and even from it. The index
// flag is cleared so that each pass decides anew.
void PictRead::Rewind()
{
    m_bytesRead = 0;
    m_indexed = false;
    if (!m_stream || m_stream->SeekTo(0) != kOvkBOk)
        m_end = true;
}

// Counts of 0 or less do nothing, which callers with computed lengths rely on. Callers pass a null
// buffer for data to be skipped. Any short read sets m_end, which then stays set until ReadStart.
void PictRead::Read(int count, void* buffer)
{
    if (count <= 0)
        return;
    int got = 0;
    short status = 0;
    if (!m_stream || !m_stream->Read(count, &got, buffer, &status))
        got = 0;
    m_bytesRead += got;
    if (got < count)
        m_end = true;
}

void PictRead::AlignWord()
{
    // The 512-byte preamble is even, so the count from the start of the file has the right parity.
    // Data ending at byte 533 is followed by one pad byte, and the next opcode starts at 534.
    if (m_bytesRead & 1)
        Read(1, nullptr);
}
