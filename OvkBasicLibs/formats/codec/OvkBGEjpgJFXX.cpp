// The JFXX writer and its codec-library adapter (format code 13).
//
// Stages: rows -> OvkB_JpegCompress into a memory stream, and the same rows
// (24-bit) -> OvkB_Thumbnail; at Close the thumbnail is encoded as a small
// JPEG (quality lowered in steps of 20 until it fits a JFXX segment) and the
// picture in memory is copied to the output by OvkB_JpegTranscoder, which
// puts SOI, APP0 JFIF 1.02 and the APP0 JFXX segment before its tables.
#include "OvkBGCodecJpeg.h"

#include "OvkBGFio.h"
#include "OvkBThumbnail.h"

#include <new>
#include <stdlib.h>
#include <string.h>

// ---------------------------------------------------------------------------
// Output storage over the file interface

OvkZResult OvkBGEjpgJFXXStorage::Write(const void* data, int* count)
{
    // On entry count holds the number of bytes asked for, on return the number written. It is
    // zeroed before the other checks, so those failures report 0 bytes.
    if (!count)
        return kOvkFailed;
    const int asked = *count;
    *count = 0;
    if (!m_file || !data || asked <= 0)
        return kOvkFailed;
    const unsigned int n = m_file->Write(data, static_cast<unsigned int>(asked));
    // A short write still counts as success; the caller learns of it only by comparing count with
    // what it asked for.
    if (n == 0)
        return kOvkFailed;
    *count = static_cast<int>(n);
    m_position += static_cast<int>(n);
    // The length is a high-water mark: rewriting bytes before the end moves the position but never
    // shrinks it.
    if (m_position > m_length)
        m_length = m_position;
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// The writer

OvkB_EjpgJFXX::OvkB_EjpgJFXX(OvkZStorage* output) : m_output(output) { }

// Output is written only from Close, so destroying a writer that was not closed drops the picture
// held in memory.
OvkB_EjpgJFXX::~OvkB_EjpgJFXX()
{
    FreeAll();
}

// Releases in reverse order of creation: the compressor was given a pointer to the memory stream,
// and the stream one to m_memory, so neither may lose its target first.
void OvkB_EjpgJFXX::FreeAll()
{
    m_compress.reset();
    m_memoryStream.reset();
    m_memory.reset();
    m_scaler.reset();
    m_packed.reset();
}

int OvkB_EjpgJFXX::Open()
{
    if (m_open)
        return -1;
    FreeAll();
    m_memory.reset(new (std::nothrow) OvkZStorageMemoryWrite);
    if (m_memory)
        m_memoryStream.reset(new (std::nothrow) OvkB_JpegFIOZStorage(m_memory.get()));
    if (m_memoryStream)
        m_compress.reset(new (std::nothrow) OvkB_JpegCompress(m_memoryStream.get()));
    // Each allocation in the chain is tried only if the one before it succeeded, so testing the
    // last one covers all three. A null output ends with the same code.
    if (!m_compress || !m_output) {
        FreeAll();
        return kOvkBJfxxNoMemory;
    }
    const int r = m_compress->Open();
    if (r != 0) {
        FreeAll();
        return r;
    }
    // Open puts every setting back to its default, so quality, box, border, fit and density have
    // to be set after it, and again for each new picture.
    m_boxWidth = m_boxHeight = 160;
    m_canvasWidth = m_canvasHeight = 160;
    m_thumbWidth = m_thumbHeight = 0;
    m_quality = 75;
    m_thumbQuality = 75;
    m_open = true;
    m_writing = false;
    m_width = m_height = m_bits = m_compression = m_rows = m_rowBytes = 0;
    m_border = false;
    m_borderRed = m_borderGreen = m_borderBlue = 0;
    m_fit = true;
    m_densityX = m_densityY = m_densityUnit = 0;
    return 0;
}

int OvkB_EjpgJFXX::SetImageInfo(int width, int height, int bits, int compression)
{
    if (!m_open)
        return -1;
    const int sized = m_compress->SetSize(width, height, bits);
    // The fields are stored before the checks below, so GetImageInfo reports the values last given
    // even when this call returns an error.
    m_width = width;
    m_height = height;
    m_bits = bits;
    m_compression = compression;
    // 24-bit rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes, stored as
    // 16. 32-bit rows need no padding.
    m_rowBytes = bits == 32 ? 4 * width : (3 * width + 3) & ~3;
    if (bits != 24 || compression != 0)
        return kOvkBJfxxBadImageInfo;
    return sized;
}

int OvkB_EjpgJFXX::GetImageInfo(int* width, int* height, int* rowBytes, int* bits, int* compression)
{
    // Any of the pointers may be null. The values are filled in even when the writer is closed;
    // only the return value tells the difference.
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
    if (rowBytes)
        *rowBytes = m_rowBytes;
    if (bits)
        *bits = m_bits;
    if (compression)
        *compression = m_compression;
    return m_open ? 0 : -1;
}

int OvkB_EjpgJFXX::SetQuality(int quality)
{
    // Merely stored here: BeginWrite hands it to the compressor, and Finalise falls back on it
    // when the thumbnail quality is negative.
    m_quality = quality;
    return 0;
}

int OvkB_EjpgJFXX::SetThumbnailBox(int width, int height)
{
    m_boxWidth = width;
    m_boxHeight = height;
    return 0;
}

int OvkB_EjpgJFXX::SetThumbnailQuality(int quality)
{
    m_thumbQuality = quality;
    return 0;
}

int OvkB_EjpgJFXX::SetThumbnailBackground(bool border, int red, int green, int blue)
{
    m_border = border;
    m_borderRed = static_cast<unsigned char>(red);
    m_borderGreen = static_cast<unsigned char>(green);
    m_borderBlue = static_cast<unsigned char>(blue);
    return 0;
}

int OvkB_EjpgJFXX::SetThumbnailFit(bool on)
{
    m_fit = on;
    return 0;
}

int OvkB_EjpgJFXX::SetDensity(int x, int y, int unit)
{
    m_densityX = x;
    m_densityY = y;
    m_densityUnit = unit;
    return 0;
}

// Fits the thumbnail into the box and chooses the canvas it is drawn on. For 800x600 and a 160x160
// box, fit gives a 160x120 canvas filled by the thumbnail; border alone keeps the 160x160 canvas
// around a 160x120 thumbnail; neither gives a 213x160 thumbnail, cropped to 160x160. If both are
// set, fit decides the canvas.
void OvkB_EjpgJFXX::SizeThumbnail(int boxWidth, int boxHeight, int width, int height, bool fit, bool border,
                                  int* thumbWidth, int* thumbHeight, int* canvasWidth, int* canvasHeight)
{
    *thumbWidth = *thumbHeight = 0;
    *canvasWidth = boxWidth;
    *canvasHeight = boxHeight;
    // The thumbnail size stays 0x0 here, which BeginWrite takes to mean that no thumbnail is
    // wanted.
    if (boxWidth < 1 || boxHeight < 1 || width < 1 || height < 1)
        return;
    double rh = static_cast<double>(height) / boxHeight;
    double rw = static_cast<double>(width) / boxWidth;
    // Ratios below 1 are raised to 1 so that a small picture is never enlarged: 100x50 in a
    // 160x160 box stays 100x50.
    if (rh < 1.0)
        rh = 1.0;
    if (rw < 1.0)
        rw = 1.0;
    // This is the width when scaled by the height ratio. Whether it exceeds the box tells which
    // ratio keeps the whole picture inside and which one covers the box.
    const int tw = static_cast<int>(width / rh);
    if (fit || border) {
        if (tw > boxWidth) {
            *thumbWidth = static_cast<int>(width / rw);
            *thumbHeight = static_cast<int>(height / rw);
        } else {
            *thumbWidth = tw;
            *thumbHeight = static_cast<int>(height / rh);
        }
        if (fit) {
            *canvasWidth = *thumbWidth;
            *canvasHeight = *thumbHeight;
        }
    } else if (tw > boxWidth) {
        *thumbWidth = tw;
        *thumbHeight = static_cast<int>(height / rh);
    } else {
        *thumbWidth = static_cast<int>(width / rw);
        *thumbHeight = static_cast<int>(height / rw);
    }
}

int OvkB_EjpgJFXX::BeginWrite()
{
    if (!m_open || m_writing)
        return -1;
    // Quality and density reach the compressor only here, so changing them after BeginWrite does
    // not affect the main picture.
    m_compress->SetQuality(m_quality);
    m_compress->SetDensity(m_densityX, m_densityY, m_densityUnit);
    int r = m_compress->Start();
    if (r != 0)
        return r;
    m_scaler.reset();
    m_rows = 0;
    SizeThumbnail(m_boxWidth, m_boxHeight, m_width, m_height, m_fit, m_border, &m_thumbWidth, &m_thumbHeight,
                  &m_canvasWidth, &m_canvasHeight);
    // A very flat picture can also round down to nothing: 10000x10 in a 160x160 box gives 160x0.
    // It is then written without a thumbnail.
    if (m_thumbWidth > 0 && m_thumbHeight > 0) {
        m_scaler.reset(new (std::nothrow) OvkB_Thumbnail);
        if (!m_scaler)
            return kOvkBJfxxNoMemory;
        if (m_scaler->Setup(m_width, m_width, m_height, m_thumbWidth, m_thumbHeight) < 1) {
            m_scaler.reset();
            return kOvkBJfxxScalerFailed;
        }
        if (m_bits == 32) {
            m_packed.reset(new (std::nothrow) unsigned char[static_cast<size_t>(m_width) * 3]);
            if (!m_packed) {
                m_scaler.reset();
                return kOvkBJfxxNoMemory;
            }
        }
    }
    // Set last, so that WriteLine refuses rows after any failed start.
    m_writing = true;
    return 0;
}

int OvkB_EjpgJFXX::WriteLine(const void* row)
{
    if (!m_open || !m_writing || !row)
        return -1;
    // The row goes to the compressor first and to the scaler only if that succeeded. m_rows
    // advances when both have taken it, and Close compares that count with the height.
    int r = m_compress->WriteRow(row);
    if (r == 0 && m_scaler) {
        const void* pixels = row;
        if (m_bits == 32) {
            // The scaler takes three bytes per pixel.
            const unsigned char* in = static_cast<const unsigned char*>(row);
            unsigned char* out = m_packed.get();
            // Keeps the first three bytes of each pixel and drops the fourth: pixel 1 moves from
            // bytes 4 to 6 to bytes 3 to 5.
            for (int x = 0; x < m_width; ++x) {
                out[3 * x] = in[4 * x];
                out[3 * x + 1] = in[4 * x + 1];
                out[3 * x + 2] = in[4 * x + 2];
            }
            pixels = out;
        }
        r = m_scaler->PushRow(pixels);
    }
    if (r != 0)
        return r;
    ++m_rows;
    return 0;
}

int OvkB_EjpgJFXX::EndWrite()
{
    if (!m_open || !m_writing)
        return -1;
    const int r = m_compress->Finish();
    m_writing = false;
    return r;
}

int OvkB_EjpgJFXX::Close()
{
    if (!m_open)
        return -1;
    // A picture whose rows were not all finished is not written at all.
    const bool complete = !m_writing && m_rows == m_height && m_rows > 0;
    // The compressor is closed before Finalise reads m_memory, so that nothing is added to the
    // stream while it is being copied.
    int r = m_compress->Close();
    if (r == 0)
        r = complete ? Finalise() : -1;
    // The writer ends up closed whatever the result, so a failed Close cannot be repeated; the
    // picture has to be written again from Open.
    m_open = false;
    m_writing = false;
    FreeAll();
    return r;
}

int OvkB_EjpgJFXX::EncodeThumbnail(OvkZStorage* stream, const unsigned char* pixels, int quality)
{
    const int cw = m_canvasWidth;
    const int ch = m_canvasHeight;
    const int tw = m_thumbWidth;
    const int th = m_thumbHeight;
    // The offset centres the canvas on the thumbnail and its sign picks the effect. A 213 wide
    // thumbnail on a 160 canvas gives 26, cutting off the left 26 columns; a 120 high one on 160
    // gives -20, leaving 20 border rows above and 20 below.
    const int ox = (tw - cw) / 2;
    const int oy = (th - ch) / 2;
    const size_t canvasRow = static_cast<size_t>((3 * cw + 3) / 4 * 4);
    // Thumbnail rows are read with the same four-byte padding as the canvas rows: a width of 213
    // takes 640 bytes, not 639.
    const size_t thumbRow = static_cast<size_t>((3 * tw + 3) / 4 * 4);
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[canvasRow]);
    if (!row)
        return kOvkBJfxxNoMemory;
    OvkB_JpegFIOZStorage out(stream);
    OvkB_JpegCompress jpeg(&out);
    int r = jpeg.Open();
    if (r == 0)
        r = jpeg.SetSize(cw, ch, 24);
    if (r == 0) {
        jpeg.SetQuality(quality);
        r = jpeg.Start();
    }
    for (int y = 0; r == 0 && y < ch; ++y) {
        const int ty = oy + y;
        for (int x = 0; x < cw; ++x) {
            const int tx = ox + x;
            unsigned char* p = row.get() + 3 * x;
            if (tx >= 0 && tx < tw && ty >= 0 && ty < th) {
                memcpy(p, pixels + static_cast<size_t>(ty) * thumbRow + 3 * static_cast<size_t>(tx), 3);
            } else {
                // Pixels are stored blue first, so the border colour is written in that order too.
                p[0] = m_borderBlue;
                p[1] = m_borderGreen;
                p[2] = m_borderRed;
            }
        }
        r = jpeg.WriteRow(row.get());
    }
    if (r == 0)
        r = jpeg.Finish();
    // Close runs even after a failure, but the earlier error is the one returned.
    const int closed = jpeg.Close();
    return r != 0 ? r : closed;
}

int OvkB_EjpgJFXX::Finalise()
{
    // The compressor left the position at the end of its data, while the transcoder below reads
    // this stream as its input.
    if (m_memory->Seek(0, kOvkSeekStart) != kOvkOk)
        return -1;
    // Without a scaler there is no JFXX segment to add, and the compressed picture goes to the
    // output unchanged.
    if (!m_scaler) {
        const int length = m_memory->GetLength();
        if (length <= 0)
            return -1;
        const unsigned char* data = m_memory->GetData();
        if (!data)
            return kOvkBJfxxNoMemory;
        return m_output->WriteExact(data, length) == kOvkOk ? 0 : -1;
    }
    int q = m_thumbQuality < 0 ? m_quality : m_thumbQuality;
    // The pixel buffer now belongs to this function and is released with free, not delete.
    std::unique_ptr<unsigned char, decltype(&free)> pixels(m_scaler->TakeResult(), &free);
    if (!pixels)
        return -1;
    std::unique_ptr<OvkZStorageMemoryWrite> thumbnail;
    int length = 0;
    for (;;) {
        // Each attempt starts with an empty stream; otherwise a smaller JPEG would be mixed with
        // the bytes of the larger one before it.
        thumbnail.reset(new (std::nothrow) OvkZStorageMemoryWrite);
        if (!thumbnail)
            return kOvkBJfxxNoMemory;
        const int r = EncodeThumbnail(thumbnail.get(), pixels.get(), q);
        if (r != 0)
            return r;
        length = thumbnail->GetLength();
        // Records the latest quality tried, so after success it is the one the stored thumbnail
        // was made with.
        m_qualityUsed = q;
        if (length <= kMaxThumbnailBytes)
            break;
        // Quality 0 is the last attempt. Starting from 75 the loop tries 75, 55, 35, 15 and 0,
        // then gives up with nothing written to the output.
        if (q < 1)
            return kOvkBJfxxThumbnailTooBig;
        q = q - 20 < 0 ? 0 : q - 20;
    }
    const int payloadLength = length + 6;
    std::unique_ptr<unsigned char[]> payload(new (std::nothrow) unsigned char[static_cast<size_t>(payloadLength)]);
    if (!payload)
        return kOvkBJfxxNoMemory;
    // The six bytes are the identifier with its terminating zero and the extension code 0x10,
    // which marks a JPEG-coded thumbnail.
    memcpy(payload.get(), "JFXX\0\x10", 6);
    memcpy(payload.get() + 6, thumbnail->GetData(), static_cast<size_t>(length));
    OvkB_JpegFIOZStorage input(m_memory.get());
    OvkB_JpegFIOZStorage output(m_output);
    // The transcoder is given a raw pointer to the payload, which therefore has to stay allocated
    // until the copy returns.
    OvkB_JpegTranscoder copy(&output, &input, payload.get(), payloadLength);
    return copy.CopyWithApp0();
}

// ---------------------------------------------------------------------------
// Codec-library adapter

OvkBGEjpgJFXX::OvkBGEjpgJFXX(OvkBGFioBase* file) : m_file(file)
{
    // The writer keeps a raw pointer to this storage, so the storage must outlive it. If either
    // allocation fails, m_writer stays null and Open reports it.
    m_storage.reset(new (std::nothrow) OvkBGEjpgJFXXStorage(file));
    if (m_storage)
        m_writer.reset(new (std::nothrow) OvkB_EjpgJFXX(m_storage.get()));
}

OvkBGEjpgJFXX::~OvkBGEjpgJFXX() = default;

int OvkBGEjpgJFXX::Open(int)
{
    return m_writer ? m_writer->Open() : kOvkBJfxxNoMemory;
}

int OvkBGEjpgJFXX::Close()
{
    return m_writer ? m_writer->Close() : -1;
}

bool OvkBGEjpgJFXX::IsOpen()
{
    return m_writer && m_writer->IsOpen();
}

int OvkBGEjpgJFXX::SetImageInfo(int width, int height, int bitCount, int image)
{
    if (!m_writer || image != 0)
        return -1;
    // The adapter has no compression argument and passes 0, the only value the writer accepts.
    return m_writer->SetImageInfo(width, height, bitCount, 0);
}

int OvkBGEjpgJFXX::GetImageInfo(int* width, int* height, int* rowBytes, int* bitCount, int* pixelKind, int image,
                                int level)
{
    if (!m_writer || !ValidImageLevel(image, level))
        return -1;
    return m_writer->GetImageInfo(width, height, rowBytes, bitCount, pixelKind);
}

int OvkBGEjpgJFXX::GetAttribute(int type, void* data, int index, int image, int level)
{
    if (!ValidImageLevel(image, level))
        return -1;
    // Reports success but leaves the caller's data untouched.
    if (type == kOvkBGCodecResolution)
        return 0;
    return OvkBGJpegNameAttribute(type, data, index);
}

int OvkBGEjpgJFXX::WriteLine(const void* row)
{
    return m_writer ? m_writer->WriteLine(row) : -1;
}

int OvkBGEjpgJFXX::GetRowBytes()
{
    return m_writer ? m_writer->GetRowBytes() : 0;
}

int OvkBGEjpgJFXX::BeginWrite(int image)
{
    if (!m_writer || image != 0)
        return -1;
    return m_writer->BeginWrite();
}

int OvkBGEjpgJFXX::EndWrite()
{
    return m_writer ? m_writer->EndWrite() : -1;
}

bool OvkBGEjpgJFXX::IsWriting()
{
    return m_writer && m_writer->IsWriting();
}

int OvkBGEjpgJFXX::GetLine()
{
    return m_writer ? m_writer->GetLine() : 0;
}

int OvkBGEjpgJFXX::SetQuality(int quality)
{
    return m_writer ? m_writer->SetQuality(quality) : -1;
}

int OvkBGEjpgJFXX::SetThumbnailBox(int width, int height)
{
    return m_writer ? m_writer->SetThumbnailBox(width, height) : -1;
}

int OvkBGEjpgJFXX::SetThumbnailQuality(int quality)
{
    return m_writer ? m_writer->SetThumbnailQuality(quality) : -1;
}

int OvkBGEjpgJFXX::SetThumbnailBackground(bool border, int red, int green, int blue)
{
    return m_writer ? m_writer->SetThumbnailBackground(border, red, green, blue) : -1;
}

int OvkBGEjpgJFXX::SetThumbnailFit(bool on)
{
    return m_writer ? m_writer->SetThumbnailFit(on) : -1;
}

int OvkBGEjpgJFXX::SetDensity(int x, int y, int kind)
{
    // Units 1 and 2 are passed through; any other kind becomes 0.
    return m_writer ? m_writer->SetDensity(x, y, kind == 1 ? 1 : kind == 2 ? 2 : 0) : -1;
}
