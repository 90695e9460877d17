/*
 * Locates the JPEG through the Pentax metadata and hands its pixels out row by row, each widened
 * from three bytes to four. Open reads the metadata, seeks to the JPEG, and builds the decoder,
 * header, writer and two row buffers; ReadRow then decodes into the first buffer and expands into
 * the second. The order is Open, up to height calls of ReadRow, then Close, with m_open guarding
 * each step. A returned row points into a shared buffer, so it holds only until the next ReadRow
 * or Close.
 */
#include "OvkRawSourceCamera.h"

#include "OvkBHJError.h"
#include "OvkBHJHeaderInfo.h"
#include "OvkBHJImageWriter.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkZTiffExifMakerNote.h"

#include <new>

// The finished picture a PEF file carries: a colour JPEG at tag 513 of the
// file's third directory, decoded by the library's own decoder row by row.

namespace {
namespace ovkr_aw_pef_jpeg_source {

// The writer's band and the rows are allocated per picture; a wider picture
// than a JPEG frame can describe is not one.
const int32_t kMaxSide = 65535;

}  // namespace ovkr_aw_pef_jpeg_source
}  // namespace

OvkRawPefJpegSource::OvkRawPefJpegSource() = default;

OvkRawPefJpegSource::~OvkRawPefJpegSource()
{
    Release();
}

void OvkRawPefJpegSource::Release()
{
    // The decoder borrows the writer through a plain pointer, so the link is cut before either
    // object is destroyed.
    if (m_decoder != nullptr)
        m_decoder->lineWriter = nullptr;
    m_decoder.reset();
    m_writer.reset();
    m_header.reset();
    m_line.reset();
    m_output.reset();
}

OvkZResult OvkRawPefJpegSource::Open(OvkZStorage* storage, int* width, int* height)
{
    using namespace ovkr_aw_pef_jpeg_source;
    // A second Open without a Close fails here and leaves the open picture as it was.
    if (m_open != 0 || storage == nullptr)
        return kOvkFailed;
    int offset = kOvkTiffExifMissing;
    uint32_t header = 0;
    {
        std::unique_ptr<OvkZTiffExifPentax> exif(new (std::nothrow) OvkZTiffExifPentax);
        if (exif == nullptr)
            return kOvkFailed;
        (void)exif->SetReadThumbnail(0);
        if (exif->Read(storage) != kOvkOk)
            return kOvkFailed;
        offset = exif->GetJpegInterchangeFormat(2);
        header = exif->GetTiffHeaderPosition();
    }
    // The JPEG offset counts from the TIFF header: header 160 and offset 1000 seek to 1160. The
    // sum is formed in 64 bits and range-checked before it is narrowed to the int that Seek takes.
    const int64_t position = static_cast<int64_t>(header) + offset;
    if (offset < 0 || position > INT32_MAX || storage->Seek(static_cast<int>(position), kOvkSeekStart) != kOvkOk)
        return kOvkFailed;

    Release();
    bool good = false;
    try {
        m_decoder.reset(new (std::nothrow) OvkBHJpegReadStorage);
        m_header.reset(new (std::nothrow) OvkBHJHeaderInfo);
        // The chain stops at the first failure, so the header fields are looked at only after
        // ReadHeader succeeded. The side limit also bounds the row buffers, at most 65535 * 4 =
        // 262140 bytes.
        if (m_decoder != nullptr && m_header != nullptr && m_decoder->Open(storage) &&
            m_decoder->ReadHeader(m_header.get(), false) && m_header->colourKind == kOvkBHJColourYCbCr &&
            m_header->width > 0 && m_header->height > 0 && m_header->width <= kMaxSide &&
            m_header->height <= kMaxSide) {
            m_writer.reset(new (std::nothrow) OvkBHJDIBWriter(m_header.get()));
            if (m_writer != nullptr) {
                m_decoder->Rewind();
                m_decoder->lineWriter = m_writer.get();
                const size_t w = static_cast<size_t>(m_header->width);
                m_line.reset(new (std::nothrow) uint8_t[w * 3]);
                m_output.reset(new (std::nothrow) uint8_t[w * 4]);
                good = m_line != nullptr && m_output != nullptr;
            }
        }
    } catch (...) {
        // The writer throws when its band cannot be had.
        good = false;
    }
    // m_open is still 0 on this path, so after the cleanup the caller may try Open again.
    if (!good) {
        if (m_decoder != nullptr)
            (void)m_decoder->Close();
        Release();
        return kOvkFailed;
    }
    m_width = m_header->width;
    m_height = m_header->height;
    m_rowsRead = 0;
    m_open = 1;
    if (width != nullptr)
        *width = m_width;
    if (height != nullptr)
        *height = m_height;
    return kOvkOk;
}

OvkZResult OvkRawPefJpegSource::Close()
{
    // Buffers are released even when nothing was open; only the result tells the two cases apart.
    const bool wasOpen = m_open != 0;
    if (wasOpen && m_decoder != nullptr)
        (void)m_decoder->Close();
    m_open = 0;
    Release();
    return wasOpen ? kOvkOk : kOvkFailed;
}

const uint8_t* OvkRawPefJpegSource::ReadRow()
{
    if (m_open == 0 || m_decoder == nullptr || m_rowsRead >= m_height)
        return nullptr;
    bool got = false;
    try {
        got = m_decoder->ReadLine(m_line.get());
    } catch (...) {
        // A decoder exception ends as a null row, like an ordinary failure, and m_rowsRead does
        // not advance.
        got = false;
    }
    if (!got)
        return nullptr;
    const uint8_t* in = m_line.get();
    uint8_t* out = m_output.get();
    for (int32_t x = 0; x < m_width; ++x) {
        // Pixel 2, for example, takes bytes 6 to 8 and fills bytes 8 to 11, the last one being
        // 255.
        out[4 * x] = in[3 * x];
        out[4 * x + 1] = in[3 * x + 1];
        out[4 * x + 2] = in[3 * x + 2];
        out[4 * x + 3] = 255;
    }
    ++m_rowsRead;
    return out;
}
