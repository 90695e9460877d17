// Targa reader: SetOutputSize decodes the whole picture through the Targa
// engine into a bottom-up 24-bit buffer; ReadLines copies rows out of it in
// the row order the caller set.
#include "OvkBGTarga.h"

#include "OvkBGCodec.h"
#include "OvkBGNativeLocal.h"
#include "OvkBMDevice.h"

#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkbg_tga_reader {

const char kTgaExtension[] = "tga";
const char kTgaFilterText[] = "Targa[*.tga]";

}  // namespace ovkbg_tga_reader
}  // namespace

// Turns the stream's pointer result into the byte count the engine expects. End of data and a
// failed read both come back as 0, so the engine cannot tell them apart.
int TDec::Read(void* buffer, int count)
{
    if (!m_stream || count <= 0)
        return 0;
    int got = 0;
    short status = 0;
    if (!m_stream->Read(count, &got, buffer, &status))
        return 0;
    return got;
}

int TDec::Seek(long position, int origin)
{
    // The engine's origins 0, 1 and 2 follow the fseek order of start, current and end, and index
    // this table of the stream's own constants.
    static const int kOrigins[] = {kOvkBMSeekStart, kOvkBMSeekCurrent, kOvkBMSeekEnd};
    if (!m_stream || origin < 0 || origin > 2)
        return -1;
    return m_stream->Seek(static_cast<int>(position), kOrigins[origin]) == kOvkBOk ? 0 : -1;
}

bool TDec::Progress(int)
{
    return true;  // the Targa reader neither reports progress nor cancels
}

OvkBGIOR_TGA::~OvkBGIOR_TGA()
{
    FreePicture();
}

OvkBResult OvkBGIOR_TGA::GetName(char* buffer)
{
    if (!buffer)
        return kOvkBBadArgument;
    strcpy(buffer, "OvkBGIOR_TGA");
    return kOvkBOk;
}

// Returns the reader to its state without a picture. CopyBitmapInfo and ReadLines test m_pixels
// for null, so it must be cleared together with the header.
void OvkBGIOR_TGA::FreePicture()
{
    free(m_pixels);
    m_pixels = nullptr;
    free(m_rowBuffer);
    m_rowBuffer = nullptr;
    m_rowBufferSize = 0;
    m_info = BITMAPINFOHEADER();
}

// Parses the header with a temporary engine and returns 0 on success. The stream is rewound even
// when parsing fails, so the next engine, here or in SetOutputSize, begins at the start of the
// file.
int OvkBGIOR_TGA::ReadInfo(TargaDecoder::Info* info)
{
    OvkBMRead* stream = GetStream();
    if (!stream)
        return -1;
    TDec engine(stream);
    const int r = engine.GetInfo(info);
    stream->SeekTo(0);
    return r;
}

// The header is read before the arguments are checked, so an unreadable picture gives kOvkBFailed
// even with a bad selector. Selectors -3 to 0 all give the full size, as no reduced sizes are
// offered.
OvkBResult OvkBGIOR_TGA::GetImageDimensions(int* width, int* height, int selector)
{
    TargaDecoder::Info info;
    if (ReadInfo(&info) != 0)
        return kOvkBFailed;
    if (selector < -3 || selector > 0) {
        if (width)
            *width = 0;
        if (height)
            *height = 0;
        return kOvkBBadArgument;
    }
    if (!width || !height)
        return kOvkBBadArgument;
    *width = info.width;
    *height = info.height;
    return kOvkBOk;
}

OvkBResult OvkBGIOR_TGA::SetOutputSize(int width, int height)
{
    TargaDecoder::Info info;
    if (ReadInfo(&info) != 0)
        return kOvkBFailed;
    if (width != info.width || height != info.height)
        return kOvkBBadArgument;
    // The file must be able to hold the picture before its memory is taken.
    const int fileSize = GetStream()->GetSize();
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16. The
    // 64-bit arithmetic keeps a large width from overflowing before the limit is checked.
    const long long rowBytes = (static_cast<long long>(width) * 3 + 3) & ~3LL;
    const long long bytes = rowBytes * height;
    if (fileSize < 0 || info.leastFileBytes > fileSize || bytes > kOvkBGMaxImageBytes)
        return kOvkBFailed;

    // The refusals above leave an earlier picture intact. From here on it is gone, even if the
    // allocation or the decoding fails.
    FreePicture();
    // Zeroed memory means that pixels the decoder does not write come out black, not as leftover
    // heap contents.
    m_pixels = static_cast<unsigned char*>(calloc(static_cast<size_t>(bytes), 1));
    if (!m_pixels)
        return kOvkBFailed;
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(bytes);
    h.biXPelsPerMeter = 1000;
    h.biYPelsPerMeter = 1000;
    TargaDIBWriter sink(&h, m_pixels);
    TDec engine(GetStream());
    // A partly decoded picture is dropped, so a non-null m_pixels after this call means that
    // decoding succeeded.
    if (engine.Decode(&sink) != 0) {
        FreePicture();
        return kOvkBFailed;
    }
    m_info = h;
    SetCurrentRow(0);
    return kOvkBOk;
}

OvkBResult OvkBGIOR_TGA::CopyBitmapInfo(void* destination)
{
    if (!destination)
        return kOvkBBadArgument;
    if (!m_pixels)
        return kOvkBFailed;
    BITMAPINFOHEADER h = m_info;
    // A negative height is how a Windows bitmap header says that the top row comes first, matching
    // the order ReadLines uses for row order 1.
    if (GetRowOrder() == 1)
        h.biHeight = -h.biHeight;
    memcpy(destination, &h, sizeof h);
    return kOvkBOk;
}

OvkBResult OvkBGIOR_TGA::StartRead()
{
    SetCurrentRow(0);
    return kOvkBOk;
}

// Copies up to count rows from the current row and moves past them. A caller's destination must
// hold count padded rows. With a null destination the rows go to m_rowBuffer, which the next such
// call overwrites and FreePicture releases. Past the last row it returns null with done at 0.
void* OvkBGIOR_TGA::ReadLines(int count, int* done, void* destination)
{
    const int rows = m_pixels ? m_info.biHeight : 0;
    const int row = GetCurrentRow();
    if (done)
        *done = 0;
    if (!m_pixels || row < 0 || row >= rows || count < 1)
        return nullptr;
    // With 10 rows, the current row at 8 and a count of 5, only 2 rows are copied.
    if (count > rows - row)
        count = rows - row;
    const size_t rowBytes = static_cast<size_t>((static_cast<long long>(m_info.biWidth) * 3 + 3) & ~3LL);
    unsigned char* out = static_cast<unsigned char*>(destination);
    if (!out) {
        const size_t need = static_cast<size_t>(count) * rowBytes;
        if (m_rowBufferSize < need) {
            free(m_rowBuffer);
            m_rowBufferSize = 0;
            m_rowBuffer = static_cast<unsigned char*>(malloc(need));
            // The value -2 lets the caller tell a lack of memory from the 0 reported when there
            // are no rows to give.
            if (!m_rowBuffer) {
                if (done)
                    *done = -2;
                return nullptr;
            }
            m_rowBufferSize = need;
        }
        out = m_rowBuffer;
    }
    // The buffer holds the bottom row first: row order 2 copies in buffer
    // order, row order 1 from the top down.
    for (int i = 0; i < count; ++i) {
        // With 10 stored rows, output row 0 comes from stored row 9 in row order 1, and from
        // stored row 0 in row order 2.
        const int stored = GetRowOrder() == 2 ? row + i : rows - 1 - (row + i);
        memcpy(out + i * rowBytes, m_pixels + static_cast<size_t>(stored) * rowBytes, rowBytes);
    }
    SetCurrentRow(row + count);
    if (done)
        *done = count;
    return out;
}

OvkBResult OvkBGIOR_TGA::GetInfoText(int index, OvkBGAttrValue* value)
{
    using namespace ovkbg_tga_reader;
    return OvkBGTextInfo(index, value, kTgaExtension, kTgaFilterText);
}

OvkBResult OvkBGIOR_TGA::GetAttribute(uint32_t key, OvkBGAttrValue* value)
{
    using namespace ovkbg_tga_reader;
    return OvkBGTextAttribute(key, value, kTgaExtension, kTgaFilterText);
}
