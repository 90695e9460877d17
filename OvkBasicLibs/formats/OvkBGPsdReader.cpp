// Photoshop reader.
//
// Open walks the document once through a buffered cursor: header (after a
// signature anywhere in the first 256 bytes), colour-mode data (the indexed
// palette), image resources (resolution and thumbnail position), layer
// records with the start of every channel's data, and the merged image's
// channels. LoadImage builds, per channel the image uses, a table of
// (offset, length) per row, checked against the file; ReadLines reads each
// row of each channel, unpacks PackBits rows and places the channels into
// 8-bit indexes or 32-bit blue, green, red, alpha pixels (CMYK converted,
// layers optionally blended over a background colour). Offsets in the file
// are relative to the signature.
#include "OvkBGPsd.h"

#include "OvkBGCodec.h"
#include "OvkBGNativeLocal.h"
#include "OvkBGPackBits.h"
#include "OvkBMDevice.h"
#include "OvkZDIB.h"

#include <memory>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkbg_psd_reader {

// Raised only while parsing, where Open turns it into kOvkBFailed, so callers do not see this
// value.
const int kNotPhotoshop = -10202;
// Both lists are indexed by m_extension and must keep the same order.
const char* const kPsdExtensions[] = {"psd", "pdd"};
const char* const kPsdFilterTexts[] = {"Photoshop Document [*.psd]", "PhotoDeluxe Data [*.pdd]"};

// RLE rows code at most 128 bytes in 2: a picture far larger than its file
// could fill is refused before its memory is taken.
const long long kMostPixelsPerFileByte = 128;

// Exactly count bytes at an absolute position of the stream; -1 otherwise.
void ReadAt(OvkBMRead* stream, long long position, void* destination, int count)
{
    // An empty row may ask for 0 bytes and returns before the stream is touched. A refused seek, a
    // false Read and a short count all raise the same error.
    int got = 0;
    short status = 0;
    if (count == 0)
        return;
    if (stream->SeekTo(static_cast<int>(position)) != kOvkBOk || !stream->Read(count, &got, destination, &status) ||
        got != count)
        throw OvkBErrNo(kOvkBFailed);
}

}  // namespace ovkbg_psd_reader
}  // namespace

// Reads a stream at absolute positions through a 64 KB window; every short
// read raises -1.
struct OvkBGIOR_PSD::Cursor {
    // The window starts empty, so the first Read of at least one byte fills it.
    Cursor(OvkBMRead* stream, long long size) : m_stream(stream), m_size(size) { }
    // Changes only the cursor's own position; the stream moves in Refill. The position just behind
    // the last byte is allowed, so a section may end with the file.
    void Seek(long long position)
    {
        if (position < 0 || position > m_size)
            throw OvkBErrNo(kOvkBFailed);
        m_position = position;
    }
    void Skip(long long count) { Seek(m_position + count); }
    long long Tell() const { return m_position; }
    // The whole range is checked before anything is copied. A read may cross windows: with a
    // window of 0 to 65535, ten bytes from 65530 are copied as six, then four after a refill.
    void Read(void* destination, long long count)
    {
        if (count < 0 || count > m_size - m_position)
            throw OvkBErrNo(kOvkBFailed);
        unsigned char* out = static_cast<unsigned char*>(destination);
        while (count > 0) {
            if (m_position < m_windowStart || m_position >= m_windowStart + m_windowLength)
                Refill();
            const long long at = m_position - m_windowStart;
            long long n = m_windowLength - at;
            if (n > count)
                n = count;
            memcpy(out, m_window + at, static_cast<size_t>(n));
            out += n;
            m_position += n;
            count -= n;
        }
    }
    int U8()
    {
        unsigned char b;
        Read(&b, 1);
        return b;
    }
    // Numbers are stored high byte first: 0x01 0x02 is 258.
    int U16()
    {
        unsigned char b[2];
        Read(b, 2);
        return b[0] << 8 | b[1];
    }
    // The cast restores the sign, so 0xFFFF becomes -1, the channel id of transparency.
    int S16() { return static_cast<int16_t>(U16()); }
    uint32_t U32()
    {
        unsigned char b[4];
        Read(b, 4);
        return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
               static_cast<uint32_t>(b[2]) << 8 | b[3];
    }
    int32_t S32() { return static_cast<int32_t>(U32()); }

    // Loads from the current position on, so the byte wanted next is in the window afterwards.
    // Fewer bytes than wanted are accepted because Read comes back for the rest, but none at all
    // must raise an error or Read would loop forever.
    void Refill()
    {
        int got = 0;
        short status = 0;
        long long want = m_size - m_position;
        if (want > static_cast<long long>(sizeof m_window))
            want = sizeof m_window;
        if (m_stream->SeekTo(static_cast<int>(m_position)) != kOvkBOk ||
            !m_stream->Read(static_cast<int>(want), &got, m_window, &status) || got <= 0)
            throw OvkBErrNo(kOvkBFailed);
        m_windowStart = m_position;
        m_windowLength = got;
    }

    OvkBMRead* m_stream;  // not owned
    long long m_size;
    long long m_position = 0;
    long long m_windowStart = 0;
    long long m_windowLength = 0;
    unsigned char m_window[65536];
};

// The inks are stored inverted, 255 meaning no ink. Cyan 200 with black 255 gives red 200, cyan
// 255 with black 200 also gives 200, and 100 with 100 falls below zero and is held at 0.
void OvkBGCmykToRgb(int c, int m, int y, int k, int* red, int* green, int* blue)
{
    *red = c + k < 255 ? 0 : c + k - 255;
    *green = m + k < 255 ? 0 : m + k - 255;
    *blue = y + k < 255 ? 0 : y + k - 255;
}

// Hands out at most what is left of the block; 0 tells the decoder that the data have ended.
int OvkBGIOR_PSD_JPEGDecoderOnMemory::Read(void* destination, int count)
{
    int n = m_size - m_position;
    if (n > count)
        n = count;
    if (n <= 0)
        return 0;
    memcpy(destination, m_block + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

// ---------------------------------------------------------------------------
// Document structure

OvkBGIOR_PSD::~OvkBGIOR_PSD()
{
    FreeImage();
}

// Selects only the extension and filter text that GetAttribute reports; parsing is the same for
// both.
OvkBResult OvkBGIOR_PSD::SetExtensionIndex(int index)
{
    if (index != 0 && index != 1)
        return kOvkBFailed;
    m_extension = index;
    return kOvkBOk;
}

// The buffer must hold 13 bytes, the closing zero included.
OvkBResult OvkBGIOR_PSD::GetName(char* buffer)
{
    if (!buffer)
        return kOvkBBadArgument;
    strcpy(buffer, "OvkBGIOR_PSD");
    return kOvkBOk;
}

// Drops the previous document before anything else, so a failed Open does not leave its records
// behind. The base class must open first, because ParseDocument reads from its stream.
OvkBResult OvkBGIOR_PSD::Open(const OvkBMPathName* path, const void* block, int size)
{
    FreeImage();
    m_records.clear();
    OvkBResult r = OvkBGIOR::Open(path, block, size);
    if (r != kOvkBOk)
        return r;
    if (!GetStream())
        return kOvkBFailed;
    try {
        ParseDocument();
    } catch (const OvkBErrNo&) {
        r = kOvkBFailed;  // every parsing failure opens nothing
    } catch (const std::bad_alloc&) {
        r = kOvkBFailed;
    }
    // Parsing may have stopped halfway; a partly built record list must not be offered as images.
    if (r != kOvkBOk)
        m_records.clear();
    return r;
}

void OvkBGIOR_PSD::ParseDocument()
{
    using namespace ovkbg_psd_reader;
    OvkBMRead* stream = GetStream();
    m_fileSize = stream->GetSize();
    // The last place tried for the signature is 255, whose four bytes end at 258, inside the 260
    // bytes read here.
    if (m_fileSize < 260)
        throw OvkBErrNo(kOvkBFailed);
    // The signature may follow a wrapper (such as a 128-byte Macintosh header).
    unsigned char head[260];
    ReadAt(stream, 0, head, sizeof head);
    // The search stops at the first match, and the header is read from there.
    m_signature = -1;
    for (int i = 0; i < 256 && m_signature < 0; ++i)
        if (memcmp(head + i, "8BPS", 4) == 0)
            m_signature = i;
    if (m_signature < 0)
        throw OvkBErrNo(kNotPhotoshop);

    // The cursor carries its 64 KB window inside itself, so it is kept off the stack.
    std::unique_ptr<Cursor> cursor(new Cursor(stream, m_fileSize));
    Cursor& in = *cursor;
    in.Seek(m_signature + 4);
    if (in.U16() != 1)
        throw OvkBErrNo(kOvkBBadArgument);
    in.Skip(6);
    m_channels = in.U16();
    const uint32_t rows = in.U32();
    const uint32_t columns = in.U32();
    m_depth = in.U16();
    m_mode = in.U16();
    // Larger values would turn negative when stored as int.
    if (rows > 0x7FFFFFFF || columns > 0x7FFFFFFF)
        throw OvkBErrNo(kOvkBFailed);
    m_rows = static_cast<int>(rows);
    m_columns = static_cast<int>(columns);

    // Colour-mode data: the palette of indexed documents as runs of red,
    // green and blue; entries beyond 256 are not used.
    const long long modeLength = in.U32();
    // The section's end is worked out from its length, so the cursor lands on the next section
    // however much of this one was used.
    const long long modeStart = in.Tell();
    m_palette.clear();
    if (m_mode == 2 && modeLength >= 3) {
        // With 768 bytes there are 256 entries, and entry 5 takes red from byte 5, green from 261
        // and blue from 517. Entries the data do not reach stay black.
        const long long n = modeLength / 3;
        std::vector<unsigned char> data(static_cast<size_t>(modeLength));
        in.Read(data.data(), modeLength);
        m_palette.assign(256, 0);
        for (long long i = 0; i < n && i < 256; ++i)
            m_palette[static_cast<size_t>(i)] = data[static_cast<size_t>(2 * n + i)] |
                                                static_cast<uint32_t>(data[static_cast<size_t>(n + i)]) << 8 |
                                                static_cast<uint32_t>(data[static_cast<size_t>(i)]) << 16;
    }
    in.Seek(modeStart + modeLength);

    // The sections follow one another without an index, so each step must leave the cursor exactly
    // at the next section's length field.
    ReadResources(in);

    // Layer and mask information: the layer records when there are any,
    // a pad byte to an even position, then the global mask data, skipped.
    const long long layerMaskLength = in.U32();
    const long long layerMaskEnd = in.Tell() + layerMaskLength;
    if (layerMaskEnd > m_fileSize)
        throw OvkBErrNo(kOvkBFailed);
    // Record 0 is reserved here and filled by ReadMerged; layers are appended behind it, so an
    // image index is also a record index.
    m_records.assign(1, Record());  // the merged picture
    if (layerMaskLength != 0) {
        const long long layerInfoLength = in.U32();
        const long long layerInfoEnd = in.Tell() + layerInfoLength;
        if (layerInfoEnd > layerMaskEnd)
            throw OvkBErrNo(kOvkBFailed);
        if (layerInfoLength != 0)
            ReadLayers(in, layerInfoEnd);
        // Goes to the stated end even if ReadLayers used less than the whole section.
        in.Seek(layerInfoEnd);
        if ((in.Tell() - m_signature) & 1)
            in.Skip(1);
    }
    in.Seek(layerMaskEnd);

    ReadMerged(in);

    // A document of no channel has no picture (1 to 56 are allowed).
    const bool supported = m_depth == 8 && m_channels >= 1 &&
                           (m_mode == 1 || m_mode == 2 || (m_mode == 3 && m_channels >= 3) ||
                            (m_mode == 4 && m_channels >= 4));
    // Accepts 8 bits per channel in mode 1 (grey), 2 (indexed), 3 (RGB, at least three channels)
    // or 4 (CMYK, at least four). Extra channels are allowed and ignored through UsesChannel.
    if (!supported)
        throw OvkBErrNo(kOvkBFailed);
    // Set last, once every check has passed. A document with three layers offers four images, the
    // merged picture being number 0.
    SetImageCount(static_cast<int>(m_records.size()));
}

// Walks the blocks one by one, picks out resolution and thumbnail position and steps over the
// others by their size.
void OvkBGIOR_PSD::ReadResources(Cursor& in)
{
    using namespace ovkbg_psd_reader;
    // "8BIM" blocks whose sizes must add up to the section exactly.
    const long long length = in.U32();
    const long long end = in.Tell() + length;
    if (end > m_fileSize)
        throw OvkBErrNo(kOvkBFailed);
    // Defaults for a document without these resources; a thumbnail position of 0 stands for no
    // thumbnail.
    m_dpiX = m_dpiY = 96;
    m_thumbnailPosition = 0;
    while (in.Tell() < end) {
        char signature[4];
        in.Read(signature, 4);
        if (memcmp(signature, "8BIM", 4) != 0)
            throw OvkBErrNo(kNotPhotoshop);
        const int id = in.U16();
        const int nameLength = in.U8();
        // An empty name still takes 2 bytes with its length byte, a name of 3 takes 4 and a name
        // of 4 takes 6.
        in.Skip(nameLength + ((nameLength + 1) & 1));  // length byte and text padded to even
        const long long dataSize = in.U32();
        const long long data = in.Tell();
        if (data + dataSize > end)
            throw OvkBErrNo(kNotPhotoshop);
        if (id == 1005 && dataSize >= 10) {
            // The integer parts of the horizontal and vertical resolution.
            m_dpiX = in.U16();
            in.Skip(6);
            m_dpiY = in.U16();
        } else if (id == 1033 && dataSize >= 4 && in.U32() == 1) {
            // The condition above has already read the format field, so this is the position of
            // the 24-byte header that DecodeThumbnail starts with.
            m_thumbnailPosition = in.Tell();
        }
        // Counted from the block's start, so it does not matter how much was read above. Odd data
        // have a pad byte: 5 bytes advance by 6.
        in.Seek(data + dataSize + (dataSize & 1));
    }
    // The last block's pad byte can carry the cursor beyond the section, which is refused here.
    if (in.Tell() != end)
        throw OvkBErrNo(kNotPhotoshop);
}

// Takes two passes, because all layer records come first and all channel data follow in the same
// order.
void OvkBGIOR_PSD::ReadLayers(Cursor& in, long long end)
{
    // The count may be stored negative; -3 also means three layers.
    const int count = abs(in.S16());
    for (int i = 0; i < count; ++i) {
        Record r;
        // The four declarations are evaluated from left to right, which keeps the reads in file
        // order. The 64-bit values keep the subtractions below from overflowing.
        const long long top = in.S32(), left = in.S32(), bottom = in.S32(), right = in.S32();
        r.left = static_cast<int>(left);
        r.top = static_cast<int>(top);
        r.width = right - left;
        r.height = bottom - top;
        const int channels = in.U16();
        for (int c = 0; c < channels; ++c) {
            // At this stage the length still includes the two-byte compression field; the second
            // pass takes it off.
            Channel ch;
            ch.id = in.S16();
            ch.length = in.U32();
            r.channels.push_back(ch);
        }
        in.Read(r.blend, 12);  // blend-mode signature and key, opacity, clipping, flags, filler
        // The length is read before Skip adds it, so the skip counts from behind the length field.
        in.Skip(in.U32());     // extra data (mask, blending ranges, name)
        if (in.Tell() > end)
            throw OvkBErrNo(kOvkBFailed);
        m_records.push_back(r);
    }
    // The channels' data: a compression field, then raw rows or a count
    // table and PackBits rows; each channel's length counts both.
    for (size_t i = 1; i < m_records.size(); ++i)
        for (Channel& ch : m_records[i].channels) {
            const long long start = in.Tell();
            if (ch.length < 2 || start + ch.length > end)
                throw OvkBErrNo(kOvkBFailed);
            // An unknown compression is only noted here. It fails in BuildRowTables, and only if
            // the image uses that channel.
            ch.compression = in.U16();
            // A stored length of 1002 leaves 1000 bytes of data; the check for at least 2 keeps
            // the result from going negative.
            ch.start = start + 2;
            ch.length -= 2;
            in.Seek(start + 2 + ch.length);
        }
}

// Fills record 0 so that LoadImage can treat the merged picture much like a layer.
void OvkBGIOR_PSD::ReadMerged(Cursor& in)
{
    const int compression = in.U16();
    if (compression != 0 && compression != 1)
        throw OvkBErrNo(kOvkBBadArgument);
    Record& merged = m_records[0];
    merged.width = m_columns;
    merged.height = m_rows;
    const long long start = in.Tell();
    const long long plane = static_cast<long long>(m_rows) * m_columns;
    for (int c = 0; c < m_channels; ++c) {
        Channel ch;
        // Ids simply count up and are never -1, so a further channel of the merged picture is not
        // taken for transparency and the picture comes out opaque.
        ch.id = c;
        ch.compression = compression;
        // Raw planes follow one another. RLE: one count table for every
        // channel's rows, then the channels' data one after the other
        // (where each starts is found at LoadImage).
        ch.start = compression == 0 ? start + c * plane : start + 2LL * c * m_rows;
        // For RLE this covers the channel's own count table only. With 100 rows, channel 2's table
        // starts 400 bytes in and has 200 bytes; the row data are checked in BuildRowTables.
        ch.length = compression == 0 ? plane : 2LL * m_rows;
        if (ch.start + ch.length > m_fileSize)
            throw OvkBErrNo(kOvkBFailed);
        merged.channels.push_back(ch);
    }
}

// ---------------------------------------------------------------------------
// Images

bool OvkBGIOR_PSD::UsesChannel(int id) const
{
    // Id -1 is transparency; ids below it, such as a layer mask's -2, are left out in every mode.
    // DecodeRow relies on these limits when it turns an id into a byte position within the pixel.
    switch (m_mode) {
    case 1:
        return id == 0 || id == -1;
    case 2:
        return id == 0;
    case 3:
        return id >= -1 && id <= 2;
    default:
        return id >= -1 && id <= 3;
    }
}

// Finds each row's place in advance, so DecodeRow can go straight to any row. Tables are kept for
// used channels only.
void OvkBGIOR_PSD::BuildRowTables(const Record& r, int width, int height)
{
    OvkBMRead* stream = GetStream();
    m_rowTables.clear();
    // Compared by address, so the caller must pass the element of m_records itself, not a copy.
    const bool merged = &r == &m_records[0];
    // The merged picture's RLE data start after the count table of every channel.
    long long mergedData = merged && !r.channels.empty() ? r.channels[0].start + 2LL * m_rows * m_channels : 0;
    std::vector<unsigned char> counts;
    for (size_t c = 0; c < r.channels.size(); ++c) {
        const Channel& ch = r.channels[c];
        const bool used = UsesChannel(ch.id);
        RowTable table;
        table.id = ch.id;
        table.packed = ch.compression == 1;
        std::vector<RowSpan>& rows = table.rows;
        if (ch.compression == 0) {
            // Raw rows of width bytes, all inside the channel's data.
            if (used && static_cast<long long>(width) * height > ch.length)
                throw OvkBErrNo(kOvkBFailed);
            for (int y = 0; used && y < height; ++y)
                rows.push_back({ch.start + static_cast<long long>(y) * width, width});
        } else if (ch.compression == 1) {
            // An unused channel of the merged picture must still be walked, because its row
            // lengths tell where the next channel's data begin. A layer's channel has its own
            // start and can be left out.
            if (!used && !merged)
                continue;
            counts.resize(2 * static_cast<size_t>(height));
            if (2LL * height > ch.length)
                throw OvkBErrNo(kOvkBFailed);
            ovkbg_psd_reader::ReadAt(stream, ch.start, counts.data(), 2 * height);
            // A layer's rows follow its own count table and may not leave its channel; merged rows
            // carry on where the previous channel stopped and are bounded by the file.
            long long at = merged ? mergedData : ch.start + 2LL * height;
            const long long limit = merged ? m_fileSize : ch.start + ch.length;
            for (int y = 0; y < height; ++y) {
                const int n = counts[2 * static_cast<size_t>(y)] << 8 | counts[2 * static_cast<size_t>(y) + 1];
                if (at + n > limit)
                    throw OvkBErrNo(kOvkBFailed);  // counts beyond the channel's data or the file
                if (used)
                    rows.push_back({at, n});
                // From 5000, rows of 10 and 12 bytes give spans at 5000 and 5010, and the next one
                // starts at 5022.
                at += n;
            }
            if (merged)
                mergedData = at;
        } else {
            // Only a channel the image needs makes the load fail; others are passed over.
            if (used)
                throw OvkBErrNo(kOvkBBadArgument);  // a compression this reader does not know
            continue;
        }
        if (used)
            m_rowTables.push_back(std::move(table));
    }
}

// Drops what belongs to the loaded image and the thumbnail. Records and palette stay, so another
// image of the same document can be loaded afterwards.
void OvkBGIOR_PSD::FreeImage()
{
    delete m_dib;
    m_dib = nullptr;
    m_rowTables.clear();
    m_width = m_height = m_bytesPerLine = m_headerSize = 0;
    m_noBounds = false;
    FreeThumbnail();
}

// Clearing the flag lets the next size request decode again.
void OvkBGIOR_PSD::FreeThumbnail()
{
    m_thumbnail.clear();
    m_thumbnailTried = false;
}

// Checks the size, builds the row tables and sets up the header data. No pixel is decoded here;
// ReadLines does that row by row.
OvkBResult OvkBGIOR_PSD::LoadImage(int index)
{
    using namespace ovkbg_psd_reader;
    // Fixed at load time, so switching blending on or off later takes effect with the next
    // LoadImage. The merged picture is never blended.
    m_blending = index != 0 && m_blendSet;
    const OvkBResult checked = OvkBGIOR::LoadImage(index);
    if (checked != kOvkBOk)
        return checked;
    OvkBResult r = kOvkBOk;
    try {
        const Record& rec = m_records.at(static_cast<size_t>(index));
        // A layer without bounds has the merged picture's size and stays transparent.
        m_noBounds = index != 0 && (rec.width <= 0 || rec.height <= 0);
        const long long width = m_noBounds ? m_columns : rec.width;
        const long long height = m_noBounds ? m_rows : rec.height;
        const int bits = m_mode == 2 ? 8 : 32;
        // A file of 1000 bytes may announce at most 128000 pixels. The test against the largest
        // image size comes first and ends the condition early for huge dimensions.
        if (width < 1 || height < 1 || OvkBGImageBytes64(width, height, bits) > kOvkBGMaxImageBytes ||
            width * height > kMostPixelsPerFileByte * m_fileSize)
            throw OvkBErrNo(kOvkBFailed);
        // A layer without bounds has no rows to find; DecodeRow fills its rows with zeros instead.
        if (!m_noBounds)
            BuildRowTables(rec, static_cast<int>(width), static_cast<int>(height));
        m_dib = new OvkZDIB;
        // The negative height makes the rows run from the top. The flag joins only the 32, because
        // the OR binds tighter than the conditional. The dib supplies header, palette and row
        // size, while decoded rows go to the caller's memory or m_rowBuffer.
        if (!m_dib->Create(static_cast<int>(width), -static_cast<int>(height), bits == 8 ? 8 : 32 | OvkZDIB::kNoMasks))
            throw OvkBErrNo(kOvkBNoMemory);
        if (bits == 8)
            for (int i = 0; i < 256; ++i)
                m_dib->SetPaletteEntry(i, m_palette.empty() ? 0 : m_palette[static_cast<size_t>(i)]);
        m_dib->SetResolution(static_cast<unsigned int>(m_dpiX), static_cast<unsigned int>(m_dpiY));
        m_width = static_cast<int>(width);
        m_height = static_cast<int>(height);
        m_bytesPerLine = m_dib->GetRowBytes();
        m_headerSize = m_dib->GetHeaderSize(1 | 2);
        // Set only after the steps that can raise an error for this image, so a load refused
        // earlier leaves the previous index.
        m_current = index;
        GetProgress()->SetRange(0, m_height);
        SetCurrentRow(0);
    } catch (const OvkBErrNo& e) {
        // The code carried by the exception becomes the result, which keeps an unsupported
        // compression apart from a lack of memory.
        r = static_cast<OvkBResult>(e.GetCode());
    } catch (const std::exception&) {
        r = kOvkBNoMemory;
    }
    if (r != kOvkBOk) {
        // The base class already counts the image as loaded, so both its state and this class's
        // data are taken back.
        FreeImage();
        OvkBGIOR::UnloadImage();
    }
    return r;
}

// The index is the one last loaded and is filled in even when no image is loaded now; the return
// value tells which.
bool OvkBGIOR_PSD::IsImageLoaded(int* index)
{
    if (index)
        *index = m_current;
    return OvkBGIOR::IsImageLoaded();
}

OvkBResult OvkBGIOR_PSD::UnloadImage()
{
    const OvkBResult r = OvkBGIOR::UnloadImage();
    m_rowTables.clear();
    if (r == kOvkBOk)
        FreeImage();
    return r;
}

OvkBResult OvkBGIOR_PSD::GetImageDimensions(int* width, int* height, int selector)
{
    // Selectors from -3 to 0 are all accepted and give the same full size.
    if (selector < -3 || selector > 0 || !width || !height)
        return kOvkBBadArgument;
    *width = m_width;
    *height = m_height;
    return kOvkBOk;
}

// Rows are not scaled, so only the image's own size is accepted.
OvkBResult OvkBGIOR_PSD::SetOutputSize(int width, int height)
{
    return width == m_width && height == m_height ? kOvkBOk : kOvkBBadArgument;
}

OvkBResult OvkBGIOR_PSD::GetImagePosition(int* x, int* y)
{
    // The merged picture lies at 0, 0, and so does a layer without bounds, which takes the merged
    // picture's size. Other layers may have negative positions.
    const bool layer = m_dib && m_current > 0 && !m_noBounds;
    if (x)
        *x = layer ? m_records[static_cast<size_t>(m_current)].left : 0;
    if (y)
        *y = layer ? m_records[static_cast<size_t>(m_current)].top : 0;
    return kOvkBOk;
}

int OvkBGIOR_PSD::GetBitmapInfoSize()
{
    return m_dib ? m_headerSize : -1;
}

OvkBResult OvkBGIOR_PSD::CopyBitmapInfo(void* destination)
{
    if (!destination)
        return kOvkBBadArgument;
    if (!m_dib)
        return kOvkBFailed;
    // The destination must hold the number of bytes GetBitmapInfoSize returns.
    memcpy(destination, m_dib->GetHeader(), static_cast<size_t>(m_headerSize));
    BITMAPINFOHEADER* h = static_cast<BITMAPINFOHEADER*>(destination);
    // The sign tells the reader of the header the row order: negative for order 1, rows from the
    // top.
    h->biHeight = GetRowOrder() == 1 ? -m_height : m_height;
    return kOvkBOk;
}

// Going back needs nothing else, because every row is found through absolute positions and decoded
// without the one before.
OvkBResult OvkBGIOR_PSD::StartRead()
{
    SetCurrentRow(0);
    return kOvkBOk;
}

// Null switches blending off. The three bytes are used in blue, green, red order. DecodeRow reads
// them for each row, so an image already being blended uses a new colour from its next row on.
OvkBResult OvkBGIOR_PSD::SetBlendColour(const unsigned char* colour)
{
    m_blendSet = colour != nullptr;
    if (colour)
        memcpy(m_background, colour, 3);
    return kOvkBOk;
}

void OvkBGIOR_PSD::DecodeRow(int row, unsigned char* out)
{
    OvkBMRead* stream = GetStream();
    const int width = m_width;
    const bool indexed = m_mode == 2;
    // The fill decides what a missing channel means: 255 is full colour, no ink and opaque, while
    // 0 makes a layer without bounds fully transparent.
    memset(out, m_noBounds ? 0 : 255, static_cast<size_t>(width) * (indexed ? 1 : 4));
    if (m_noBounds)
        return;
    // The channel's row, then the transparency of CMYK documents apart.
    m_scratch.resize(2 * static_cast<size_t>(width) + 65536);
    unsigned char* plane = m_scratch.data();
    unsigned char* alpha = plane + width;
    // A row's packed length comes from a 16-bit count, at most 65535, so the 65536 bytes left here
    // hold any row.
    unsigned char* packed = alpha + width;
    // Stays opaque when the CMYK image has no transparency channel.
    memset(alpha, 255, static_cast<size_t>(width));
    for (const RowTable& table : m_rowTables) {
        const RowSpan& span = table.rows[static_cast<size_t>(row)];
        const int id = table.id;
        // Refilled for each channel, so nothing of the previous channel shows through where a
        // packed row ends early.
        memset(plane, 255, static_cast<size_t>(width));
        if (table.packed) {
            // Bytes a short packed row does not reach keep the row's fill.
            ovkbg_psd_reader::ReadAt(stream, span.offset, packed, span.length);
            OvkBGUnpackBits(packed, span.length, plane, width);
        } else {
            ovkbg_psd_reader::ReadAt(stream, span.offset, plane, width);
        }
        if (indexed) {
            memcpy(out, plane, static_cast<size_t>(width));
            continue;
        }
        int byte;
        switch (m_mode) {
        case 1:  // grey
            if (id == -1) {
                byte = 3;
            } else {
                // The one grey value goes into blue, green and red alike.
                for (int x = 0; x < width; ++x)
                    out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = plane[x];
                continue;
            }
            break;
        case 3:  // RGB: red, green, blue into bytes 2, 1, 0
            // Id 0 goes to byte 2, id 1 to byte 1 and id 2 to byte 0.
            byte = id == -1 ? 3 : 2 - id;
            break;
        default:  // CMYK: channels 0 to 3 into bytes 0 to 3, transparency apart
            if (id == -1) {
                // The four inks fill all four bytes of the pixel until they are converted, so
                // transparency has to wait in its own row.
                memcpy(alpha, plane, static_cast<size_t>(width));
                continue;
            }
            byte = id;
            break;
        }
        for (int x = 0; x < width; ++x)
            out[4 * x + byte] = plane[x];
    }
    // Must follow the channel loop, since every colour needs its ink and black together. The inks
    // are passed by value, so the pixel can be overwritten in place.
    if (m_mode == 4)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = out + 4 * x;
            int red, green, blue;
            OvkBGCmykToRgb(p[0], p[1], p[2], p[3], &red, &green, &blue);
            p[0] = static_cast<unsigned char>(blue);
            p[1] = static_cast<unsigned char>(green);
            p[2] = static_cast<unsigned char>(red);
            p[3] = alpha[x];
        }
    if (m_blending && !indexed)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = out + 4 * x;
            // Background 100 and colour 200 give 200 at alpha 255, 150 at alpha 128 and 100 at
            // alpha 0. The alpha byte itself is left as it is.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<unsigned char>(m_background[c] + (((p[c] - m_background[c]) * p[3] + 128) >> 8));
        }
}

// Decodes from the current row on, into the caller's memory or, given null, into m_rowBuffer. That
// buffer's contents last until the next such call or a new size.
void* OvkBGIOR_PSD::ReadLines(int count, int* done, void* destination)
{
    const int row = GetCurrentRow();
    if (!GetStream() || !m_dib || row < 0 || row >= m_height || count < 1) {
        if (done)
            *done = -1;
        return nullptr;
    }
    // Near the end fewer rows are delivered, and done tells how many: at row 95 of 100, a count of
    // 10 becomes 5.
    if (count > m_height - row)
        count = m_height - row;
    unsigned char* out = static_cast<unsigned char*>(destination);
    try {
        if (!out) {
            const size_t need = static_cast<size_t>(count) * static_cast<size_t>(m_bytesPerLine);
            if (m_rowBuffer.size() != need)
                m_rowBuffer.assign(need, 0);
            out = m_rowBuffer.data();
        }
        for (int i = 0; i < count; ++i) {
            // A nonzero answer from the progress object stops the read, which then reports -1 like
            // any other failure.
            if (GetProgress()->Step(row + i) != 0)
                throw OvkBErrNo(kOvkBFailed);
            // Rows are m_bytesPerLine apart, so the caller's memory must hold count times that.
            DecodeRow(row + i, out + static_cast<size_t>(i) * m_bytesPerLine);
            // Moved on after each finished row, so after a failure the current row is the one that
            // was not completed.
            SetCurrentRow(row + i + 1);
        }
    } catch (...) {
        if (done)
            *done = -1;
        return nullptr;
    }
    if (row + count == m_height)
        GetProgress()->Step(m_height);
    if (done)
        *done = count;
    return out;
}

// ---------------------------------------------------------------------------
// Thumbnail

bool OvkBGIOR_PSD::DecodeThumbnail()
{
    // Set before the attempt, so a document whose thumbnail cannot be decoded is not tried again
    // at every request.
    m_thumbnailTried = true;
    m_thumbnail.clear();
    OvkBMRead* stream = GetStream();
    if (!m_thumbnailPosition || !stream)
        return false;
    try {
        // Width, height, row bytes, total size, compressed size; bits and planes.
        unsigned char head[24];
        ovkbg_psd_reader::ReadAt(stream, m_thumbnailPosition, head, sizeof head);
        const long long compressed = static_cast<long long>(head[16]) << 24 | head[17] << 16 | head[18] << 8 | head[19];
        if (compressed < 4 || m_thumbnailPosition + 24 + compressed > m_fileSize)
            return false;  // the JPEG data must lie inside the file
        std::vector<unsigned char> jpeg(static_cast<size_t>(compressed));
        ovkbg_psd_reader::ReadAt(stream, m_thumbnailPosition + 24, jpeg.data(), static_cast<int>(compressed));

        JHeaderInfo info = {};
        OvkBGIOR_PSD_JPEGDecoderOnMemory header(jpeg.data(), static_cast<int>(compressed));
        header.ReadHeader(info);
        // A thumbnail cannot be larger than its data could code (two bits
        // per block at the very least).
        const long long pixels = static_cast<long long>(info.width) * info.height;
        // Data of 1000 bytes may announce at most 260096 pixels; more is refused before memory is
        // taken.
        if (info.width < 1 || info.height < 1 || pixels > 256 * compressed + 4096)
            return false;
        BITMAPINFOHEADER dib = {};
        dib.biSize = sizeof dib;
        dib.biWidth = info.width;
        dib.biHeight = info.height;
        dib.biPlanes = 1;
        dib.biBitCount = 24;
        // Rows are padded to a multiple of four bytes: a width of 10 needs 30 and takes 32.
        const size_t rowBytes = (static_cast<size_t>(info.width) * 3 + 3) & ~static_cast<size_t>(3);
        dib.biSizeImage = static_cast<DWORD>(rowBytes * static_cast<size_t>(info.height));
        std::vector<unsigned char> bits(rowBytes * static_cast<size_t>(info.height), 0);
        JDIBWriter writer(info, dib, bits.data());
        // The first decoder has already consumed the header, so decoding starts afresh with a
        // second one over the same bytes.
        OvkBGIOR_PSD_JPEGDecoderOnMemory decoder(jpeg.data(), static_cast<int>(compressed));
        decoder.Decode(&writer, false);

        // The kept thumbnail: rows top row first for row order 1, red and
        // blue swapped (the resource stores its colours the other way round).
        m_thumbnail.resize(sizeof dib + bits.size());
        const bool topDown = GetRowOrder() == 1;
        // The sign changes only now, because the writer was set up with the positive height, rows
        // from the bottom.
        if (topDown)
            dib.biHeight = -dib.biHeight;
        memcpy(m_thumbnail.data(), &dib, sizeof dib);
        for (int y = 0; y < info.height; ++y) {
            // For rows from the top the order is turned round: the first kept row is the last one
            // decoded.
            const unsigned char* from = bits.data() + static_cast<size_t>(topDown ? info.height - 1 - y : y) * rowBytes;
            unsigned char* to = m_thumbnail.data() + sizeof dib + static_cast<size_t>(y) * rowBytes;
            memcpy(to, from, rowBytes);
            for (int x = 0; x < info.width; ++x) {
                const unsigned char t = to[3 * x];
                to[3 * x] = to[3 * x + 2];
                to[3 * x + 2] = t;
            }
        }
    } catch (...) {
        // Whatever failed, an empty vector is left, which GetThumbnailSize reports as 0.
        m_thumbnail.clear();
        return false;
    }
    return true;
}

// Decodes at the first request and keeps the result until FreeThumbnail. The row order is the one
// in force at that moment.
int OvkBGIOR_PSD::GetThumbnailSize()
{
    if (!m_thumbnailTried)
        DecodeThumbnail();
    return static_cast<int>(m_thumbnail.size());
}

OvkBResult OvkBGIOR_PSD::CopyThumbnail(void* destination)
{
    // Asking for the size also decodes the thumbnail if that has not been tried, so the two
    // methods may be called in either order.
    if (GetThumbnailSize() == 0)
        return kOvkBFailed;
    if (!destination)
        return kOvkBBadArgument;
    memcpy(destination, m_thumbnail.data(), m_thumbnail.size());
    return kOvkBOk;
}

OvkBResult OvkBGIOR_PSD::GetInfoText(int index, OvkBGAttrValue* value)
{
    static const uint32_t kKeys[] = {kOvkBGAttrExtension, kOvkBGAttrFilterText, kOvkBGAttrPhotoshopInfo};
    // Turns the index into one of these keys, so both ways of asking get their answer from
    // GetAttribute.
    return GetAttribute(OvkBGInfoTextKey(index, kKeys, 3), value);
}

OvkBResult OvkBGIOR_PSD::GetAttribute(uint32_t key, OvkBGAttrValue* value)
{
    using namespace ovkbg_psd_reader;
    if (value && key == kOvkBGAttrPhotoshopInfo) {
        if (m_records.empty())
            return kOvkBFailed;
        // The current record's blend block and its (empty) name field.
        unsigned char info[268] = {};
        // m_current may still come from an earlier document with more layers; an index outside the
        // records falls back to the merged picture.
        const Record& r = m_records[static_cast<size_t>(m_current) < m_records.size() ? m_current : 0];
        memcpy(info, r.blend, sizeof r.blend);
        // The name field starts behind the 12 bytes of the blend block.
        memcpy(info + 12, r.name, sizeof r.name);
        return value->Set(key, sizeof info, info) == 0 ? kOvkBOk : kOvkBFailed;
    }
    // Other keys, and a null value, are left to the shared text lookup with the texts of the
    // chosen extension.
    return OvkBGTextAttribute(key, value, kPsdExtensions[m_extension], kPsdFilterTexts[m_extension]);
}
