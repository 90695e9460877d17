// PCX codec: the header record, the run-length line coder, the page decoder
// and the DCX page table.
//
// Page decoding: the 128-byte header is read and checked, the rest of the
// page is read at once, every scan line is decoded (DecodeLine, with a
// run allowed to continue into the next line) into a line buffer of
// GetLineBytes bytes, and the planes of the line are combined into the DIB
// row (1, 4, 8 or 24 bits). The 8-bit palette comes from the trailer at
// the page's end. Nothing is read outside the page's data or written
// outside the line buffer and the DIB rows.
#include "OvkBGPcx.h"

#include "OvkBGCodec.h"
#include "OvkBMDevice.h"
#include "OvkZDIB.h"

#include <stdlib.h>
#include <string.h>

void OvkBGPcxCodec::ClearHeader()
{
    memset(m_header, 0, sizeof m_header);
}

bool OvkBGPcxCodec::LoadHeader(const unsigned char* bytes)
{
    memcpy(m_header, bytes, sizeof m_header);
    return m_header[0] == 10;
}

void OvkBGPcxCodec::SaveHeader(unsigned char* bytes) const
{
    memcpy(bytes, m_header, sizeof m_header);
}

void OvkBGPcxCodec::GetSize(int* width, int* height) const
{
    *width = Get16(8) - Get16(4) + 1;
    *height = Get16(10) - Get16(6) + 1;
}

bool OvkBGPcxCodec::SetSize(int width, int height)
{
    if (width < 1 || height < 1 || width > 65536 || height > 65536)
        return false;
    Put16(4, 0);
    Put16(6, 0);
    Put16(8, width - 1);
    Put16(10, height - 1);
    return true;
}

void OvkBGPcxCodec::GetResolution(int* x, int* y) const
{
    *x = Get16(12);
    *y = Get16(14);
}

void OvkBGPcxCodec::SetResolution(int x, int y)
{
    Put16(12, x);
    Put16(14, y);
}

bool OvkBGPcxCodec::GetPaletteEntry(int index, unsigned char* red, unsigned char* green, unsigned char* blue) const
{
    if (index < 0 || index > 15)
        return false;
    *red = m_header[16 + 3 * index];
    *green = m_header[17 + 3 * index];
    *blue = m_header[18 + 3 * index];
    return true;
}

bool OvkBGPcxCodec::SetPaletteEntry(int index, unsigned char red, unsigned char green, unsigned char blue)
{
    if (index < 0 || index > 15)
        return false;
    m_header[16 + 3 * index] = red;
    m_header[17 + 3 * index] = green;
    m_header[18 + 3 * index] = blue;
    return true;
}

int OvkBGPcxCodec::GetPaletteKind() const
{
    if (GetPlanes() >= 2)
        return 1;
    switch (GetBitsPerPixel()) {
    case 1:
        return 1;
    case 4:
        return GetVersion() == 5 ? 3 : 2;
    case 8:
        return 3;
    default:
        return 0;
    }
}

int OvkBGPcxCodec::DecodeLine(const unsigned char* source, int available, unsigned char* line, bool* complete)
{
    const int lineBytes = GetLineBytes();
    int filled = 0;
    int used = 0;
    bool full = true;
    for (;;) {
        while (m_runCount > 0 && filled < lineBytes) {
            line[filled++] = m_runValue;
            --m_runCount;
        }
        if (filled == lineBytes && m_runCount > 0)
            break;  // the rest of the run belongs to the next line
        if (used >= available) {
            full = filled == lineBytes;
            break;
        }
        // Read the next code; once the line is full it is the one read ahead.
        const unsigned char code = source[used++];
        if (code >= 192) {
            if (used >= available) {
                full = filled == lineBytes;
                break;  // a run code without its byte: the data end here
            }
            m_runCount = static_cast<unsigned char>(code & 63);
            m_runValue = source[used++];
        } else {
            m_runCount = 1;
            m_runValue = code;
        }
        if (filled == lineBytes)
            break;
    }
    if (complete)
        *complete = full;
    return used;
}

int OvkBGPcxCodec::EncodeLine(const unsigned char* source, unsigned char* destination, int length)
{
    int out = 0;
    for (int i = 0; i < length;) {
        const unsigned char v = source[i];
        int run = 1;
        while (i + run < length && run < 63 && source[i + run] == v)
            ++run;
        if (run >= 2) {
            destination[out++] = static_cast<unsigned char>(192 + run);
            destination[out++] = v;
        } else if (v >= 64) {
            destination[out++] = 193;
            destination[out++] = v;
        } else {
            destination[out++] = v;
        }
        i += run;
    }
    return out;
}

bool OvkBGPcxCodec::DecodeRows(OvkZDIB* dib, const unsigned char* data, int dataBytes, int width, int height, int bits)
{
    const int lineBytes = GetLineBytes();
    const int planeBytes = GetBytesPerLine();
    unsigned char* line = static_cast<unsigned char*>(malloc(static_cast<size_t>(lineBytes)));
    if (!line)
        return false;
    ClearRunState();
    int used = 0;
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        bool complete = false;
        used += DecodeLine(data + used, dataBytes - used, line, &complete);
        if (!complete) {
            ok = false;  // the data end before the last line
            break;
        }
        unsigned char* row = dib->GetRowPtr(y);
        switch (bits) {
        case 1:
            memcpy(row, line, static_cast<size_t>((width + 7) / 8));
            break;
        case 8:
            memcpy(row, line, static_cast<size_t>(width));
            break;
        case 4:
            // Bit p of a pixel's index comes from plane p, most significant bit first.
            for (int x = 0; x < width; ++x) {
                int index = 0;
                for (int p = 0; p < 4; ++p)
                    index |= ((line[p * planeBytes + x / 8] >> (7 - x % 8)) & 1) << p;
                if (x % 2 == 0)
                    row[x / 2] = static_cast<unsigned char>(index << 4);
                else
                    row[x / 2] |= static_cast<unsigned char>(index);
            }
            break;
        default:  // 24: red, green and blue planes
            for (int x = 0; x < width; ++x) {
                row[3 * x] = line[2 * planeBytes + x];
                row[3 * x + 1] = line[planeBytes + x];
                row[3 * x + 2] = line[x];
            }
            break;
        }
    }
    free(line);
    return ok;
}

bool OvkBGPcxCodec::ReadImage(OvkZDIB* dib, int pageBytes)
{
    if (!dib)
        return false;
    if (!ReadPage(dib, pageBytes)) {
        dib->FreeOwned();  // a failed page leaves no bitmap behind
        return false;
    }
    return true;
}

bool OvkBGPcxCodec::ReadPage(OvkZDIB* dib, int pageBytes)
{
    if (!m_stream || pageBytes < kHeaderBytes)
        return false;
    unsigned char head[kHeaderBytes];
    int got = 0;
    short status = 0;
    if (!m_stream->Read(kHeaderBytes, &got, head, &status) || got != kHeaderBytes)
        return false;
    if (!LoadHeader(head) || GetVersion() > 5 || GetEncoding() != 1)
        return false;
    int width = 0, height = 0;
    GetSize(&width, &height);
    if (width < 1 || height < 1)
        return false;
    int bits;
    switch (GetTotalBits()) {
    case 1:
        bits = 1;
        break;
    case 4:
        bits = GetPlanes() == 4 ? 4 : 0;  // four planes of one bit only
        break;
    case 8:
        bits = GetBitsPerPixel() == 8 ? 8 : 0;
        break;
    case 24:
        bits = GetBitsPerPixel() == 8 ? 24 : 0;
        break;
    default:
        bits = 0;
        break;
    }
    if (bits == 0 || GetPaletteKind() == 0)
        return false;
    // Every plane of a line must hold the line's pixels.
    const int planeBits = bits == 24 ? 8 : bits == 4 ? 1 : bits;
    if (GetBytesPerLine() < (static_cast<long long>(width) * planeBits + 7) / 8)
        return false;
    // A run codes at most 63 bytes in two, so the data bound the picture;
    // both are checked before any memory is taken.
    const int dataBytes = pageBytes - kHeaderBytes;
    const long long decoded = static_cast<long long>(GetLineBytes()) * height;
    if (decoded > 32LL * dataBytes + 63 || OvkBGImageBytes64(width, height, bits) > kOvkBGMaxImageBytes)
        return false;

    unsigned char* data = static_cast<unsigned char*>(malloc(dataBytes > 0 ? static_cast<size_t>(dataBytes) : 1));
    if (!data)
        return false;
    bool ok = m_stream->Read(dataBytes, &got, data, &status) && got == dataBytes;
    ok = ok && dib->Create(width, height, bits);
    if (ok) {
        int dpiX = 0, dpiY = 0;
        GetResolution(&dpiX, &dpiY);
        dib->SetResolution(static_cast<unsigned int>(dpiX), static_cast<unsigned int>(dpiY));
        ok = DecodeRows(dib, data, dataBytes, width, height, bits);
    }
    if (ok) {
        if (bits == 1) {
            dib->SetPaletteEntry(0, 0x000000);
            dib->SetPaletteEntry(1, 0xFFFFFF);
        } else if (bits == 4) {
            for (int i = 0; i < 16; ++i) {
                unsigned char r, g, b;
                GetPaletteEntry(i, &r, &g, &b);
                dib->SetPaletteEntry(i, static_cast<unsigned int>(b) | g << 8 | r << 16);
            }
        } else if (bits == 8 && dataBytes >= kTrailerBytes && data[dataBytes - kTrailerBytes] == 12) {
            // The trailer is only looked for in a page that can hold it.
            const unsigned char* p = data + dataBytes - kTrailerBytes + 1;
            for (int i = 0; i < 256; ++i, p += 3)
                dib->SetPaletteEntry(i, static_cast<unsigned int>(p[2]) | p[1] << 8 | p[0] << 16);
        }
    }
    free(data);
    return ok;
}

void OvkBGDcxTable::Clear()
{
    m_pageCount = 0;
    memset(m_bytes, 0, sizeof m_bytes);
}

void OvkBGDcxTable::SetMagic()
{
    m_bytes[0] = static_cast<unsigned char>(kMagic);
    m_bytes[1] = static_cast<unsigned char>(kMagic >> 8);
    m_bytes[2] = static_cast<unsigned char>(kMagic >> 16);
    m_bytes[3] = static_cast<unsigned char>(kMagic >> 24);
}

bool OvkBGDcxTable::Load(const unsigned char* bytes)
{
    const uint32_t magic = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    if (magic != kMagic)
        return false;
    memcpy(m_bytes, bytes, sizeof m_bytes);
    m_pageCount = 0;
    while (m_pageCount < kMaxPages && GetOffset(m_pageCount) != 0)
        ++m_pageCount;
    return true;
}

void OvkBGDcxTable::Save(unsigned char* bytes) const
{
    memcpy(bytes, m_bytes, sizeof m_bytes);
}

uint32_t OvkBGDcxTable::GetOffset(int index) const
{
    if (index < 0 || index >= kMaxPages)
        return 0;
    const unsigned char* p = m_bytes + 4 + 4 * index;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool OvkBGDcxTable::SetOffset(int index, uint32_t offset)
{
    if (index < 0 || index >= kMaxPages)
        return false;
    unsigned char* p = m_bytes + 4 + 4 * index;
    p[0] = static_cast<unsigned char>(offset);
    p[1] = static_cast<unsigned char>(offset >> 8);
    p[2] = static_cast<unsigned char>(offset >> 16);
    p[3] = static_cast<unsigned char>(offset >> 24);
    return true;
}
