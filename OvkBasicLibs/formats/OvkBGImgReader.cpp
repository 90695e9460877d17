// Collage image reader: the decoder reads each row straight into the
// caller's buffer; nothing is kept in memory but the decoder's position.
#include "OvkBGImg.h"

#include "OvkBGNativeLocal.h"
#include "OvkBMDevice.h"

#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkbg_img_reader {

// Serves a collage image file as one picture with 24-bit rows, decoded on demand. LoadImage wraps
// the reader's stream in a small adapter, opens the decoder on it and copies the width, height and
// row bytes into members that the size and header methods answer from. StartRead rewinds the
// decoder, and ReadLines then pulls rows from it in file order, so the current row has to move in
// step with the decoder's own position.
const char kImgExtension[] = "img";
const char kImgFilterText[] = "LumraCollage2 image file[*.img]";

}  // namespace ovkbg_img_reader
}  // namespace

int OvkBGIOR_IMG_OvkBDecodeIMGFIO::Read(void* buffer, int count)
{
    // A short read is no error: the answer is the number of bytes got, which may be below count. A
    // count of 0 answers 0 without touching the stream.
    if (!m_stream || !buffer || count < 0)
        return -1;
    int got = 0;
    short status = 0;
    if (count > 0 && !m_stream->Read(count, &got, buffer, &status))
        return -1;
    return got;
}

int OvkBGIOR_IMG_OvkBDecodeIMGFIO::Seek(int position, int origin)
{
    // The decoder's origins 0, 1 and 2 index this table, so its order must stay start, current,
    // end.
    static const int kOrigins[] = {kOvkBMSeekStart, kOvkBMSeekCurrent, kOvkBMSeekEnd};
    if (!m_stream || origin < 0 || origin > 2)
        return -1;
    return m_stream->Seek(position, kOrigins[origin]) == kOvkBOk ? 0 : -1;
}

int OvkBGIOR_IMG_OvkBDecodeIMGFIO::GetSize()
{
    return m_stream ? m_stream->GetSize() : -1;
}

OvkBGIOR_IMG::~OvkBGIOR_IMG()
{
    FreeDecoder();
    FreeRowBuffer();
}

OvkBResult OvkBGIOR_IMG::GetName(char* buffer)
{
    if (!buffer)
        return kOvkBBadArgument;
    strcpy(buffer, "OvkBGIOR_IMG");
    return kOvkBOk;
}

void OvkBGIOR_IMG::FreeDecoder()
{
    // The decoder was built over m_source, so it is closed and deleted while the source still
    // exists. The null pointer left behind is also what lets LoadImage run again.
    if (m_decoder)
        m_decoder->Close();
    delete m_decoder;
    m_decoder = nullptr;
    delete m_source;
    m_source = nullptr;
}

void OvkBGIOR_IMG::FreeRowBuffer()
{
    free(m_rowBuffer);
    m_rowBuffer = nullptr;
    m_rowBufferSize = 0;
}

OvkBResult OvkBGIOR_IMG::LoadImage(int index)
{
    if (index != 0 && index != -2 && index != -3)
        return kOvkBFailed;
    OvkBMRead* stream = GetStream();
    // A decoder still in place means a picture is loaded; UnloadImage has to come first.
    if (!stream || m_decoder)
        return kOvkBFailed;
    m_source = new (std::nothrow) OvkBGIOR_IMG_OvkBDecodeIMGFIO(stream);
    m_decoder = m_source ? new (std::nothrow) OvkBDecodeIMG(m_source) : nullptr;
    // The tests stop at the first failure, and FreeDecoder copes with either pointer being null.
    if (!m_decoder || m_decoder->Open() != 0 || m_decoder->CheckOpen() != 0 || !m_decoder->IsValid()) {
        FreeDecoder();
        return kOvkBFailed;
    }
    m_width = m_decoder->GetWidth();
    m_height = m_decoder->GetHeight();
    m_rowBytes = m_decoder->GetRowBytes();
    SetCurrentRow(0);
    const OvkBResult r = OvkBGIOR::LoadImage(0);
    // The decoder must go here, or the next LoadImage would be refused as a second load.
    if (r != kOvkBOk) {
        FreeDecoder();
        m_width = m_height = m_rowBytes = 0;
        return kOvkBFailed;
    }
    return kOvkBOk;
}

OvkBResult OvkBGIOR_IMG::UnloadImage()
{
    FreeDecoder();
    FreeRowBuffer();
    m_width = m_height = m_rowBytes = 0;
    return OvkBGIOR::UnloadImage();
}

OvkBResult OvkBGIOR_IMG::GetImageDimensions(int* width, int* height, int selector)
{
    if (selector < -3 || selector > 0 || !m_decoder || !width || !height)
        return kOvkBFailed;
    *width = m_width;
    *height = m_height;
    return kOvkBOk;
}

OvkBResult OvkBGIOR_IMG::SetOutputSize(int width, int height)
{
    return m_decoder && width == m_width && height == m_height ? kOvkBOk : kOvkBFailed;
}

OvkBResult OvkBGIOR_IMG::CopyBitmapInfo(void* destination)
{
    if (!destination)
        return kOvkBFailed;
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof h;
    h.biWidth = m_width;
    h.biHeight = -m_height;  // always top row first
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    // The product is formed in 64 bits, so that height times row bytes can't overflow an int
    // before it is narrowed.
    h.biSizeImage = static_cast<DWORD>(static_cast<long long>(m_height) * m_rowBytes);
    memcpy(destination, &h, sizeof h);
    return kOvkBOk;
}

OvkBResult OvkBGIOR_IMG::BeginDecode()
{
    FreeRowBuffer();
    return OvkBGIOR::BeginDecode();
}

OvkBResult OvkBGIOR_IMG::EndDecode()
{
    FreeRowBuffer();
    return OvkBGIOR::EndDecode();
}

OvkBResult OvkBGIOR_IMG::StartRead()
{
    SetCurrentRow(0);
    if (!m_decoder || m_decoder->CheckOpen() != 0 || m_decoder->Rewind() != 0)
        return kOvkBFailed;
    return kOvkBOk;
}

void* OvkBGIOR_IMG::ReadLines(int count, int* done, void* destination)
{
    if (done)
        *done = 0;
    if (!m_decoder || count < 0)
        return nullptr;
    // With 100 rows, the current row at 90 and count 20, left is 10 and count becomes 10. At the
    // end count becomes 0, and the answer can be a non-null buffer with done 0, so callers must
    // look at done.
    const int left = m_height - GetCurrentRow();
    if (count > left)
        count = left > 0 ? left : 0;
    unsigned char* out = static_cast<unsigned char*>(destination);
    if (!out) {
        const size_t need = static_cast<size_t>(count) * static_cast<size_t>(m_rowBytes);
        // The reader owns this buffer and reuses it while it is large enough, so a later call
        // without a destination overwrites or frees the rows handed out before.
        if (!m_rowBuffer || m_rowBufferSize < need) {
            FreeRowBuffer();
            m_rowBuffer = static_cast<unsigned char*>(calloc(need ? need : 1, 1));
            if (!m_rowBuffer)
                return nullptr;
            m_rowBufferSize = need;
        }
        out = m_rowBuffer;
    }
    int read = 0;
    while (read < count) {
        // On a failed row the answer is null, yet done tells how many rows before it are good, and
        // the current row has moved past those.
        if (m_decoder->ReadRow(out + static_cast<size_t>(read) * m_rowBytes) != 0) {
            if (done)
                *done = read;
            return nullptr;
        }
        ++read;
        SetCurrentRow(GetCurrentRow() + 1);
    }
    if (done)
        *done = read;
    return out;
}

OvkBResult OvkBGIOR_IMG::GetInfoText(int index, OvkBGAttrValue* value)
{
    using namespace ovkbg_img_reader;
    return OvkBGTextInfo(index, value, kImgExtension, kImgFilterText);
}

OvkBResult OvkBGIOR_IMG::GetAttribute(uint32_t key, OvkBGAttrValue* value)
{
    using namespace ovkbg_img_reader;
    return OvkBGTextAttribute(key, value, kImgExtension, kImgFilterText);
}
