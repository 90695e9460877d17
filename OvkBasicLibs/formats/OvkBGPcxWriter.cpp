// PCX and DCX writer.
//
// SetBitmapInfo prepares the PCX header from the caller's header and
// palette; the first WriteLines writes it at the page's start (for DCX also
// entering the page in the page table), then every row is split into its
// planes, each plane run-length coded, and the coded row written in one
// write after the one before. EndImage appends the 8-bit palette trailer;
// a DCX page table is written before the first page and again at Close.
#include "OvkBGPcx.h"

#include "OvkBGNativeLocal.h"
#include "OvkBMDevice.h"
#include "OvkZDIB.h"

#include <new>
#include <stdlib.h>
#include <string.h>

// Frees memory only and writes nothing, so the final DCX page table depends on Close having been
// called.
OvkBGIOW_PCX::~OvkBGIOW_PCX()
{
    FreeImage();
}

OvkBResult OvkBGIOW_PCX::GetName(char* buffer)
{
    if (!buffer)
        return kOvkBBadArgument;
    // Either name is 12 characters, so the caller's buffer needs at least 13 bytes.
    strcpy(buffer, m_dcx ? "OvkBGIOW_DCX" : "OvkBGIOW_PCX");
    return kOvkBOk;
}

OvkBResult OvkBGIOW_PCX::GetInfoText(int index, OvkBGAttrValue* value)
{
    return OvkBGPcxInfoText(m_dcx, index, value);
}

OvkBResult OvkBGIOW_PCX::GetAttribute(uint32_t key, OvkBGAttrValue* value)
{
    return OvkBGPcxAttribute(m_dcx, key, value);
}

OvkBResult OvkBGIOW_PCX::SetAttribute(uint32_t, const OvkBGAttrValue*)
{
    return kOvkBFailed;
}

// A PCX file takes exactly one picture, a DCX file up to kMaxPages. The count has to be announced
// before BeginImage, which checks its index against it.
OvkBResult OvkBGIOW_PCX::SetImageCount(int count)
{
    if (count < 0 || count > OvkBGDcxTable::kMaxPages || (!m_dcx && count != 1))
        return kOvkBFailed;
    m_announced = count;
    return OvkBGIOW::SetImageCount(count);
}

// Moves the stream and writes there; later WriteHere calls carry on from the end of these bytes.
OvkBResult OvkBGIOW_PCX::WriteAt(int position, const void* bytes, int count)
{
    OvkBMWrite* stream = GetStream();
    if (!stream || stream->SeekTo(position) != kOvkBOk)
        return kOvkBFailed;
    return WriteHere(bytes, count);
}

OvkBResult OvkBGIOW_PCX::WriteHere(const void* bytes, int count)
{
    OvkBMWrite* stream = GetStream();
    int put = 0;
    // A write that puts fewer bytes than asked counts as failed.
    if (!stream || stream->Write(count, &put, bytes) != kOvkBOk || put != count)
        return kOvkBFailed;
    return kOvkBOk;
}

// Opens a page without writing any of its picture; the page header waits for the first WriteLines.
OvkBResult OvkBGIOW_PCX::BeginImage(int index)
{
    if (m_imageOpen || !GetStream() || index < 0 || index >= m_announced)
        return kOvkBFailed;
    if (m_dcx) {
        if (index != m_lastBegun + 1)
            return kOvkBFailed;  // pages come in order
        // The table has a fixed size, so its place at the file's start is taken now and the same
        // bytes are overwritten at Close. The first page follows directly behind it.
        if (m_lastBegun < 0) {
            m_table.Clear();
            m_table.SetMagic();
            unsigned char bytes[OvkBGDcxTable::kBytes];
            m_table.Save(bytes);
            if (WriteAt(0, bytes, OvkBGDcxTable::kBytes) != kOvkBOk)
                return kOvkBFailed;
            m_nextPage = OvkBGDcxTable::kBytes;
        }
    }
    m_lastBegun = index;
    m_imageOpen = true;
    m_headerWritten = false;
    m_rowsWritten = 0;
    m_pageBytes = 0;
    return kOvkBOk;
}

OvkBResult OvkBGIOW_PCX::SetImageBytes(int count)
{
    if (count < 1)
        return kOvkBFailed;
    m_imageBytes = count;
    return kOvkBOk;
}

// The value handed back is the announced picture count, not an index, and it is set whether or not
// a picture is open.
bool OvkBGIOW_PCX::IsImageOpen(int* value)
{
    if (value)
        *value = m_announced;
    return m_imageOpen;
}

// May be called repeatedly, as each pointer is cleared after its release. The dib was attached to
// m_info and therefore goes before it. Zeroing m_planes also makes WriteLines refuse rows until a
// new SetBitmapInfo succeeds.
void OvkBGIOW_PCX::FreeImage()
{
    delete m_infoDib;
    m_infoDib = nullptr;
    free(m_info);
    m_info = nullptr;
    free(m_rowBuffer);
    m_rowBuffer = nullptr;
    free(m_codeBuffer);
    m_codeBuffer = nullptr;
    m_planes = m_bits = m_planeBytes = 0;
}

OvkBResult OvkBGIOW_PCX::SetBitmapInfo(const void* info, int length)
{
    if (!info || length < static_cast<int>(sizeof(BITMAPINFOHEADER)) || !CheckBitmapInfo(info))
        return kOvkBFailed;
    BITMAPINFOHEADER h;
    // Working on a copy means the caller's bytes need no particular alignment.
    memcpy(&h, info, sizeof h);
    // The palette the header announces must be among the bytes given.
    const int paletteCount = h.biBitCount <= 8 ? OvkZDIB::PaletteCount(h.biBitCount, static_cast<int>(h.biClrUsed)) : 0;
    // With 256 palette entries, for instance, the caller must give at least 40 + 1024 = 1064
    // bytes.
    if (h.biSize != sizeof h || paletteCount < 0 || length < static_cast<int>(sizeof h) + 4 * paletteCount)
        return kOvkBFailed;
    // The earlier picture's data go only once the new header has passed the checks, so a header
    // refused above leaves them as they were.
    FreeImage();
    m_info = static_cast<unsigned char*>(malloc(static_cast<size_t>(length)));
    m_infoDib = m_info ? new (std::nothrow) OvkZDIB : nullptr;
    if (!m_infoDib) {
        FreeImage();
        return kOvkBFailed;
    }
    memcpy(m_info, info, static_cast<size_t>(length));
    if (!m_infoDib->Attach(m_info)) {
        FreeImage();
        return kOvkBFailed;
    }
    m_width = h.biWidth;
    // Rows that run from the top have a negative biHeight: -480 gives 480 rows.
    m_height = -h.biHeight;
    m_bitCount = h.biBitCount;
    m_rowBytes = OvkZDIB::CalcRowBytes(m_width, m_bitCount);

    // PCX layout: planes × bits and bytes per line and plane (not rounded up).
    if (h.biCompression != BI_RGB)
        return kOvkBOk;  // fails at WriteLines
    // For a width of 10, 1 bit gives one plane of 2 bytes, 4 bits four planes of 2 bytes, 8 bits
    // one plane of 10 bytes and 24 bits three planes of 10 bytes.
    switch (m_bitCount) {
    case 1:
        m_planes = 1, m_bits = 1, m_planeBytes = (m_width + 7) / 8;
        break;
    case 4:
        m_planes = 4, m_bits = 1, m_planeBytes = (m_width + 7) / 8;
        break;
    case 8:
        m_planes = 1, m_bits = 8, m_planeBytes = m_width;
        break;
    case 24:
        m_planes = 3, m_bits = 8, m_planeBytes = m_width;
        break;
    default:
        // m_planes is still 0 from FreeImage, and that is what WriteLines tests.
        return kOvkBOk;  // fails at WriteLines
    }
    const size_t lineBytes = static_cast<size_t>(m_planeBytes) * m_planes;
    m_rowBuffer = static_cast<unsigned char*>(malloc(lineBytes));
    // Run-length coding can turn a single byte into two, so the buffer has twice the row's size:
    // 216 bytes for a row of 100.
    m_codeBuffer = static_cast<unsigned char*>(malloc(2 * lineBytes + 16));
    if (!m_rowBuffer || !m_codeBuffer) {
        FreeImage();
        return kOvkBFailed;
    }
    m_pcx.ClearHeader();
    m_pcx.SetManufacturer();
    m_pcx.SetVersion(5);
    m_pcx.SetEncoding();
    m_pcx.SetBitsPerPixel(m_bits);
    m_pcx.SetSize(m_width, m_height);
    unsigned int dpiX = 0, dpiY = 0;
    m_infoDib->GetResolution(&dpiX, &dpiY);
    m_pcx.SetResolution(static_cast<int>(dpiX), static_cast<int>(dpiY));
    // Only 4-bit pictures keep their palette in the header; EndImage writes the one of 8-bit
    // pictures. An entry of 0x112233 is red 0x11, green 0x22 and blue 0x33.
    if (m_bitCount == 4) {
        for (int i = 0; i < 16; ++i) {
            unsigned int q = 0;
            m_infoDib->GetPaletteEntry(i, &q);
            m_pcx.SetPaletteEntry(i, static_cast<unsigned char>(q >> 16), static_cast<unsigned char>(q >> 8),
                                  static_cast<unsigned char>(q));
        }
    }
    m_pcx.SetPlanes(m_planes);
    m_pcx.SetBytesPerLine(m_planeBytes);
    m_pcx.SetPaletteInfo(1);
    // BeginImage resets these two as well, so it may come before or after this method, as long as
    // both precede the first WriteLines.
    m_headerWritten = false;
    m_rowsWritten = 0;
    return kOvkBOk;
}

// Lays the row's planes one behind the other in m_rowBuffer and leaves the coded bytes in
// m_codeBuffer, where WriteLines picks them up before the next row replaces them.
void OvkBGIOW_PCX::CodeRow(const unsigned char* row, int* codedBytes)
{
    unsigned char* planes = m_rowBuffer;
    switch (m_bitCount) {
    case 1: {
        // A picture whose entry 0 is white (or any colour) is stored with
        // its bits flipped by that entry's colour bits.
        unsigned int q = 0;
        m_infoDib->GetPaletteEntry(0, &q);
        // Entry 0xFFFFFF gives a flip of 0xFF, so a row byte 0x0F is stored as 0xF0; a black entry
        // gives 0 and changes nothing.
        const unsigned char flip = static_cast<unsigned char>(q | q >> 8 | q >> 16);
        for (int i = 0; i < m_planeBytes; ++i)
            planes[i] = row[i] ^ flip;
        break;
    }
    case 4:
        // The bits are ORed in below, so those of the previous row must be cleared first.
        memset(planes, 0, static_cast<size_t>(m_planeBytes) * 4);
        for (int x = 0; x < m_width; ++x) {
            // Even pixels sit in the high half of a byte. Pixel 9 with index 5 (binary 0101) sets
            // mask 0x40 in byte 1 of planes 0 and 2.
            const int index = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
            for (int p = 0; p < 4; ++p)
                if (index & (1 << p))
                    planes[p * m_planeBytes + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
        break;
    case 8:
        memcpy(planes, row, static_cast<size_t>(m_width));
        break;
    default:  // 24: red, green and blue planes
        for (int x = 0; x < m_width; ++x) {
            // Source pixels are stored blue, green, red, so red is the third byte.
            planes[x] = row[3 * x + 2];
            planes[m_planeBytes + x] = row[3 * x + 1];
            planes[2 * m_planeBytes + x] = row[3 * x];
        }
        break;
    }
    int coded = 0;
    // Each plane is coded by a call of its own, so no run crosses from one plane into the next.
    for (int p = 0; p < m_planes; ++p)
        coded += OvkBGPcxCodec::EncodeLine(planes + p * m_planeBytes, m_codeBuffer + coded, m_planeBytes);
    *codedBytes = coded;
}

// Bad arguments leave written untouched; the later failures set it to -1.
OvkBResult OvkBGIOW_PCX::WriteLines(int count, int* written, const void* rows)
{
    if (!rows || count < 1)
        return kOvkBFailed;
    if (!GetStream() || !m_imageOpen || !m_infoDib || m_planes == 0) {
        if (written)
            *written = -1;
        return kOvkBFailed;
    }
    if (!m_headerWritten) {
        unsigned char head[OvkBGPcxCodec::kHeaderBytes];
        m_pcx.SaveHeader(head);
        const int page = m_dcx ? static_cast<int>(m_nextPage) : 0;
        if (WriteAt(page, head, sizeof head) != kOvkBOk) {
            if (written)
                *written = -1;
            return kOvkBFailed;
        }
        // The page is entered only after its header was written, so a failed header leaves no
        // offset behind.
        if (m_dcx)
            m_table.SetOffset(m_lastBegun, m_nextPage);
        m_pageBytes = sizeof head;
        m_headerWritten = true;
    }
    // Rows beyond the picture's height are dropped: with 90 of 100 written, a count of 20 becomes
    // 10. Once all rows are in, the call succeeds with 0 written.
    if (count > m_height - m_rowsWritten)
        count = m_height - m_rowsWritten;
    const unsigned char* in = static_cast<const unsigned char*>(rows);
    for (int i = 0; i < count; ++i, in += m_rowBytes) {
        int coded = 0;
        CodeRow(in, &coded);
        // On failure the rows before this one stay in the file and in m_rowsWritten, although
        // written reports -1.
        if (WriteHere(m_codeBuffer, coded) != kOvkBOk) {
            if (written)
                *written = -1;
            return kOvkBFailed;
        }
        m_pageBytes += static_cast<uint32_t>(coded);
        ++m_rowsWritten;
    }
    if (written)
        *written = count;
    return kOvkBOk;
}

OvkBResult OvkBGIOW_PCX::EndImage()
{
    OvkBResult result = kOvkBOk;
    // Only a complete 8-bit picture gets the palette; a page ended early stays without it.
    if (m_imageOpen && m_headerWritten && m_bitCount == 8 && m_planes == 1 && m_rowsWritten == m_height) {
        // One marker byte and 256 colours of three bytes make 769 bytes.
        unsigned char trailer[OvkBGPcxCodec::kTrailerBytes] = {12};
        for (int i = 0; i < 256; ++i) {
            unsigned int q = 0;
            m_infoDib->GetPaletteEntry(i, &q);
            trailer[1 + 3 * i] = static_cast<unsigned char>(q >> 16);
            trailer[2 + 3 * i] = static_cast<unsigned char>(q >> 8);
            trailer[3 + 3 * i] = static_cast<unsigned char>(q);
        }
        result = WriteHere(trailer, sizeof trailer);
        if (result == kOvkBOk)
            m_pageBytes += sizeof trailer;
    }
    // A page that began at 5000 and took 2000 bytes puts the next one at 7000. This sum is why
    // BeginImage insists on consecutive indexes.
    if (m_dcx)
        m_nextPage += m_pageBytes;
    m_pageBytes = 0;
    // The header data go with the page, so each page needs its own SetBitmapInfo.
    FreeImage();
    m_imageOpen = false;
    return result;
}

OvkBResult OvkBGIOW_PCX::Close()
{
    OvkBResult result = kOvkBOk;
    // Without a page begun, no place was taken for the table, and nothing is written.
    if (m_dcx && m_lastBegun >= 0 && GetStream()) {
        unsigned char bytes[OvkBGDcxTable::kBytes];
        m_table.Save(bytes);
        result = WriteAt(0, bytes, OvkBGDcxTable::kBytes);
    }
    FreeImage();
    m_imageOpen = false;
    // A later BeginImage then starts again from page 0.
    m_lastBegun = -1;
    // The base class closes even when the table could not be written; the table's error takes
    // precedence in the result.
    const OvkBResult closed = OvkBGIOW::Close();
    return result != kOvkBOk ? result : closed;
}
