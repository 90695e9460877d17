// JPEG encoder of the codec library over libjpeg (format code 5).
//
// Rows go straight to libjpeg, whose destination manager writes 4,096-byte
// blocks through the file interface. The compact layout leaves out the JFIF
// header and has libjpeg write no tables of its own (all are marked sent
// before the start); the encoder then writes quantisation tables 0 and 1 in
// one DQT segment and the four Huffman tables in one DHT segment through
// jpeg_write_marker, which places them after SOI and before the frame.
#include "OvkBGCodecJpeg.h"

#include "OvkBGFio.h"
#include "OvkBJpegLocal.h"

#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkbg_ejpgv6 {

// Compresses BGR rows of 24 or 32 bits into one JPEG picture, a row at a time. Open creates the
// libjpeg state, SetImageInfo and the other setters store what is wanted, BeginWrite turns that
// into libjpeg settings and starts the picture, WriteLine passes on the rows and EndWrite
// finishes. The settings may be stored at any time before BeginWrite; the other calls need this
// order. A libjpeg error during BeginWrite jumps back to the point armed there and ends in Fail.
const char* const kExtensions[] = {"jpg", "jpeg"};
const char* const kFilterTexts[] = {"JPEG [*.jpg]", "JPEG [*.jpeg]"};

// Marker codes of the table segments.
const int kMarkerDQT = 0xDB;
const int kMarkerDHT = 0xC4;

// Position in zigzag order -> natural order.
const unsigned char kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

}  // namespace ovkbg_ejpgv6
}  // namespace

int OvkBGJpegFioStream::Read(void* buffer, int count)
{
    if (!m_file || !buffer || count <= 0)
        return 0;
    return static_cast<int>(m_file->Read(buffer, static_cast<unsigned int>(count), nullptr));
}

int OvkBGJpegFioStream::Write(const void* buffer, int count)
{
    if (!m_file || !buffer || count <= 0)
        return 0;
    return static_cast<int>(m_file->Write(buffer, static_cast<unsigned int>(count)));
}

int OvkBGJpegNameAttribute(int type, void* data, int index)
{
    using namespace ovkbg_ejpgv6;
    if (!data)
        return -1;
    if (type == kOvkBGCodecExtensionCount) {
        *static_cast<int*>(data) = 2;
        return kOvkBGOk;
    }
    // Both lists hold two names, so the index is 0 or 1. The count above is answered whatever the
    // index.
    if ((type != kOvkBGCodecExtension && type != kOvkBGCodecFilterText) || index < 0 || index > 1)
        return -1;
    const char* text = type == kOvkBGCodecExtension ? kExtensions[index] : kFilterTexts[index];
    return OvkBGCopyAttributeText(data, text) == kOvkBGOk ? kOvkBGOk : -1;
}

OvkBGEjpgv6::OvkBGEjpgv6(OvkBGFioBase* file) : m_file(file), m_stream(file) { }

OvkBGEjpgv6::~OvkBGEjpgv6()
{
    (void)Close();
}

// Gives up the picture: with m_writing cleared, WriteLine and EndWrite refuse further calls. The
// memory of m_state and m_row is left for Close to free.
int OvkBGEjpgv6::Fail()
{
    m_writing = false;
    return OvkB_JpegDestroyCompress(m_state);
}

int OvkBGEjpgv6::Open(int mode)
{
    if (mode != 1 || m_open || !m_file)
        return -1;
    // A state kept from an Open that failed is used again. A new one is zeroed, so the created
    // flag that BeginWrite tests starts false.
    if (!m_state)
        m_state = static_cast<OvkB_JpegCompressState*>(calloc(1, sizeof(OvkB_JpegCompressState)));
    // This encoder's error exit outputs no message.
    if (!m_state || OvkB_JpegCreateCompress(m_state, &m_stream, true) != 0)
        return -1;
    m_open = true;
    m_writing = false;
    return kOvkBGOk;
}

// Does not finish a picture under way, so EndWrite has to come first. The compressor is destroyed
// before the memory holding it is freed, and the cleared pointers let the destructor call this
// again after an explicit Close.
int OvkBGEjpgv6::Close()
{
    (void)OvkB_JpegDestroyCompress(m_state);
    free(m_state);
    m_state = nullptr;
    free(m_row);
    m_row = nullptr;
    m_open = false;
    m_writing = false;
    return kOvkBGOk;
}

int OvkBGEjpgv6::SetImageInfo(int width, int height, int bitCount, int image)
{
    if (image != 0 || (bitCount != 24 && bitCount != 32) || width < 1 || height < 1 || width > JPEG_MAX_DIMENSION ||
        height > JPEG_MAX_DIMENSION)
        return -1;
    // Reached only when all checks have passed, so a refused call keeps the former size and depth.
    m_width = width;
    m_height = height;
    m_bits = bitCount;
    // Rows of 24 bits are rounded up to a multiple of four bytes: width 5 gives (15 + 3) & ~3 =
    // 16. Rows of 32 bits are multiples of four already.
    m_rowBytes = bitCount == 24 ? (3 * width + 3) & ~3 : 4 * width;
    return kOvkBGOk;
}

int OvkBGEjpgv6::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                              int level)
{
    if (!ValidImageLevel(image, level))
        return -1;
    OvkBGFillImageInfo(width, height, rowBytes, bitCount, pixelKind, m_width, m_height, m_rowBytes, m_bits, 0);
    return kOvkBGOk;
}

// Only stores the value. BeginWrite reads it, so a change made during a picture waits for the next
// one.
int OvkBGEjpgv6::SetAttribute(int type, const void* data, int value, int image, int level)
{
    if (!ValidImageLevel(image, level))
        return -1;
    switch (type) {
    case kOvkBGCodecResolution:
        if (!data)
            return -1;
        memcpy(&m_resolution, data, sizeof m_resolution);
        return kOvkBGOk;
    case kOvkBGCodecProgressive:
        m_progressive = value != 0;
        return kOvkBGOk;
    case kOvkBGCodecCompactMarkers:
        m_compact = value != 0;
        return kOvkBGOk;
    // Other types are accepted without effect.
    default:
        return kOvkBGOk;
    }
}

int OvkBGEjpgv6::GetAttribute(int type, void* data, int index, int image, int level)
{
    if (!ValidImageLevel(image, level) || !data)
        return -1;
    if (type == kOvkBGCodecResolution) {
        memcpy(data, &m_resolution, sizeof m_resolution);
        return kOvkBGOk;
    }
    return OvkBGJpegNameAttribute(type, data, index);
}

int OvkBGEjpgv6::SetQuality(int quality)
{
    // Clamps to 1..100: 0 and -5 become 1, 150 becomes 100.
    m_quality = quality <= 0 ? 1 : quality > 100 ? 100 : quality;
    return kOvkBGOk;
}

int OvkBGEjpgv6::BeginWrite(int image)
{
    if (!m_open || m_writing || image != 0 || !m_state || !m_state->created || m_width < 1 || m_height < 1)
        return -1;
    // libjpeg writes the tables of a progressive picture per scan, which the
    // compact layout cannot carry.
    if (m_compact && m_progressive)
        return -1;
    free(m_row);
    // Three bytes per pixel for 32-bit input too, since the compressor is set up for RGB.
    m_row = static_cast<unsigned char*>(malloc(static_cast<size_t>(m_width) * 3));
    if (!m_row)
        return -1;
    j_compress_ptr c = &m_state->info;
    // A libjpeg error in the calls below comes back here and takes the Fail branch. What was
    // allocated before hangs on members, so the jump loses nothing.
    if (!OVKB_JPEG_TRY(&m_state->errors))
        return Fail();
    OvkB_JpegSetRgbDefaults(c, m_width, m_height);
    if (m_resolution.unit == OvkBGResolution::kPerInch) {
        c->density_unit = 1;
        c->X_density = static_cast<UINT16>(m_resolution.horizontal);
        c->Y_density = static_cast<UINT16>(m_resolution.vertical);
    } else if (m_resolution.unit == OvkBGResolution::kPerMetre) {
        // Dots per metre to dots per inch, rounded to the nearest.
        c->density_unit = 1;
        // 11811 dots per metre give (2999994 + 5000) / 10000 = 300 per inch. The product is taken
        // in 64 bits because it can exceed an int.
        c->X_density = static_cast<UINT16>((static_cast<long long>(m_resolution.horizontal) * 254 + 5000) / 10000);
        c->Y_density = static_cast<UINT16>((static_cast<long long>(m_resolution.vertical) * 254 + 5000) / 10000);
    }
    // TRUE keeps the quantisation values within 255, which the byte-sized entries of
    // WriteCompactTables need.
    jpeg_set_quality(c, m_quality, TRUE);
    if (m_progressive)
        jpeg_simple_progression(c);
    if (m_compact) {
        // libjpeg stores the density in the JFIF header, so a compact file carries none.
        c->write_JFIF_header = FALSE;
        // Has to follow jpeg_set_quality, which marks the tables it builds as unsent. The FALSE
        // given to jpeg_start_compress keeps the marks; TRUE would clear them and libjpeg would
        // write the tables as well.
        jpeg_suppress_tables(c, TRUE);
        jpeg_start_compress(c, FALSE);
        // Markers can be added only between jpeg_start_compress and the first row.
        if (WriteCompactTables() != 0)
            return Fail();
    } else {
        jpeg_start_compress(c, TRUE);
    }
    m_rows = 0;
    // Set last, so WriteLine refuses rows after a BeginWrite that failed.
    m_writing = true;
    return kOvkBGOk;
}

// Called inside BeginWrite's armed jump; -1 for a table that does not fit
// 8-bit precision or a table missing.
int OvkBGEjpgv6::WriteCompactTables()
{
    using namespace ovkbg_ejpgv6;
    j_compress_ptr c = &m_state->info;
    // One byte for precision and table number, then 64 values, for each table; table 1 starts at
    // offset 65.
    JOCTET dqt[2 * 65];
    for (int t = 0; t < 2; ++t) {
        const JQUANT_TBL* q = c->quant_tbl_ptrs[t];
        if (!q)
            return -1;
        dqt[65 * t] = static_cast<JOCTET>(t);
        for (int i = 0; i < 64; ++i) {
            // libjpeg keeps the values in natural order, the file wants zigzag order: i = 2 takes
            // entry 8, the start of the second row.
            const unsigned v = q->quantval[kZigzag[i]];
            if (v > 255)
                return -1;
            dqt[65 * t + 1 + i] = static_cast<JOCTET>(v);
        }
    }
    jpeg_write_marker(c, kMarkerDQT, dqt, sizeof dqt);

    // Room for the largest case: a class byte, 16 counts and 256 symbols per table. The standard
    // tables, with 12 DC and 162 AC symbols, need 2 × (29 + 179) = 416 bytes.
    JOCTET dht[4 * (17 + 256)];
    unsigned length = 0;
    const JHUFF_TBL* tables[4] = {c->dc_huff_tbl_ptrs[0], c->ac_huff_tbl_ptrs[0], c->dc_huff_tbl_ptrs[1],
                                  c->ac_huff_tbl_ptrs[1]};
    // The high half of the byte is 0 for DC and 1 for AC, the low half is the table number; the
    // order matches tables.
    const int classes[4] = {0x00, 0x10, 0x01, 0x11};
    for (int k = 0; k < 4; ++k) {
        const JHUFF_TBL* h = tables[k];
        if (!h)
            return -1;
        dht[length++] = static_cast<JOCTET>(classes[k]);
        int count = 0;
        for (int i = 1; i <= 16; ++i) {
            // bits[i] is the number of codes of i bits, so the sum is the number of symbols to
            // copy. bits[0] is unused.
            dht[length++] = h->bits[i];
            count += h->bits[i];
        }
        // huffval holds 256 symbols; the check must precede the copy.
        if (count > 256)
            return -1;
        memcpy(dht + length, h->huffval, static_cast<size_t>(count));
        length += static_cast<unsigned>(count);
    }
    jpeg_write_marker(c, kMarkerDHT, dht, length);
    return 0;
}

// The row must hold m_width pixels of three or four bytes, by the depth set. An error gives up the
// whole picture, not just this row.
int OvkBGEjpgv6::WriteLine(const void* row)
{
    if (!m_writing || !m_row)
        return -1;
    if (OvkB_JpegWriteBgrRow(m_state, row, m_width, m_bits == 32 ? 4 : 3, m_row) != 0)
        return Fail();
    ++m_rows;
    return kOvkBGOk;
}

int OvkBGEjpgv6::EndWrite()
{
    if (!m_writing)
        return -1;
    // Cleared before finishing, so a failed finish cannot be tried again. libjpeg raises an error
    // when rows are still missing.
    m_writing = false;
    return OvkB_JpegFinishCompress(m_state);
}
