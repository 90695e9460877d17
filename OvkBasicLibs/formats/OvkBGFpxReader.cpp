// Native FlashPix reader and writer over the codec library's toolkit
// wrapper. The reader reads the full size row by row from the file and
// renders any other output size once through the toolkit; rows leave as
// 24-bit rows, the first three bytes of each 32-bit pixel.
#include "OvkBGFpx.h"

#include "OvkBGAttr.h"
#include "OvkBGCodecFpx.h"
#include "OvkBGNativeLocal.h"
#include "OvkBMPathName.h"

#include <new>
#include <string.h>

namespace {
namespace ovkbg_fpx_reader {

const char kReaderFilter[] = "Flash Pix[*.fpx]";
const char kWriterFilter[] = "FlashPix [*.fpx]";
// GetInfoText finds a key by its position here and passes the count 3 as a literal, so both have
// to change together.
const uint32_t kWriterKeys[] = {kOvkBGAttrExtension, kOvkBGAttrFilterText, kOvkBGAttrPixelFormats};

// Copies the first three bytes of each 32-bit pixel.
void Pack24(const unsigned char* from, unsigned char* to, int width)
{
    // For two pixels, source bytes 0-2 and 4-6 land at 0-2 and 3-5; bytes 3 and 7 are dropped.
    // Exactly 3 * width bytes are written, so any padding at the end of the target row keeps its
    // former contents.
    for (int x = 0; x < width; ++x)
        memcpy(to + 3 * x, from + 4 * x, 3);
}

}  // namespace ovkbg_fpx_reader
}  // namespace

// ---------------------------------------------------------------------------
// Reader

OvkBGIOR_FPX::OvkBGIOR_FPX()
{
    (void)OvkBGfpxSdk::StartToolkit(8000000);
}

OvkBGIOR_FPX::~OvkBGIOR_FPX()
{
    FreeAll();
}

// Shared by the destructor, Close and a failed Open, so it has to cope with a half-built state.
// The image is closed before the world is deleted, and both pointers are cleared so that a second
// call does nothing.
void OvkBGIOR_FPX::FreeAll()
{
    m_resampled.reset();
    m_line.reset();
    m_rows.reset();
    m_rowsBytes = 0;
    m_thumbnail.reset();
    m_thumbnailSize = 0;
    m_levelWidth.reset();
    m_levelHeight.reset();
    m_levelCount = 0;
    if (m_image)
        OvkBGfpxSdk::CloseImage(m_image);
    m_image = nullptr;
    if (m_world)
        OvkBGfpxSdk::DeleteWorld(m_world);
    m_world = nullptr;
}

OvkBResult OvkBGIOR_FPX::GetName(char* buffer)
{
    if (!buffer)
        return kOvkBBadArgument;
    strcpy(buffer, "OvkBGIOR_FPX");
    return kOvkBOk;
}

// Needs a path, as the toolkit opens the file itself. Creates the world and then the image, and on
// failure frees whatever part of the two was made.
OvkBResult OvkBGIOR_FPX::Open(const OvkBMPathName* path, const void* block, int size)
{
    if (m_open)
        return kOvkBAlreadyOpen;
    try {
        SetUsesStream(false);
        if (!path || OvkBGIOR::Open(path, block, size) != kOvkBOk)
            return kOvkBFailed;
        const FpxColourSpace space = OvkBGfpxSdk::ReadingColourSpace();
        unsigned int w = 0, h = 0, tw = 0, th = 0;
        FpxColourSpace fileSpace = {};
        unsigned short count = 0;
        bool ok = OvkBGfpxSdk::CreateWorld(&space, OvkBGfpxSdk::kReadingBackground, &m_world) == 0 &&
                  OvkBGfpxSdk::OpenImage(m_path->GetPath(nullptr), &w, &h, &tw, &th, &fileSpace, &m_image) == 0;
        if (ok) {
            // A file whose count cannot be read, or is 0, is treated as having one level, so level
            // 0 exists for GetImageDimensions.
            if (OvkBGfpxSdk::GetResolutionCount(m_image, &count) != 0 || count < 1)
                count = 1;
            m_width = static_cast<int>(w);
            m_height = static_cast<int>(h);
            m_levelCount = count;
            m_levelWidth.reset(new (std::nothrow) int[count]);
            m_levelHeight.reset(new (std::nothrow) int[count]);
            ok = m_levelWidth && m_levelHeight;
        }
        if (!ok) {
            FreeAll();
            (void)OvkBGIOR::Close();
            return kOvkBFailed;
        }
        // The level sizes are worked out by halving with the remainder dropped: 1000x750 with
        // three levels gives 1000x750, 500x375 and 250x187.
        int lw = m_width, lh = m_height;
        for (int i = 0; i < m_levelCount; ++i) {
            m_levelWidth[i] = lw;
            m_levelHeight[i] = lh;
            lw /= 2;
            lh /= 2;
        }
        // Without a call of SetOutputSize the output is the full size, which BeginDecode leaves to
        // be read row by row.
        m_outWidth = m_width;
        m_outHeight = m_height;
        return kOvkBOk;
    } catch (...) {
        FreeAll();
        return kOvkBFailed;
    }
}

OvkBResult OvkBGIOR_FPX::Close()
{
    if (!m_open)
        return kOvkBNotOpen;
    FreeAll();
    m_loaded = false;
    return OvkBGIOR::Close();  // frees the path and ends the progress object
}

// Fills m_resolutions from the picture's size; ReadLines passes that number less one when it reads
// the full size. If the levels cannot be counted, 1 is used, which makes the number passed 0.
OvkBResult OvkBGIOR_FPX::LoadImage(int index)
{
    if (OvkBGfpxSdk::CountLevels(static_cast<unsigned int>(m_width), static_cast<unsigned int>(m_height),
                                 &m_resolutions) != 0 ||
        m_resolutions < 1)
        m_resolutions = 1;
    // A later SetOutputSize replaces this range with the output height.
    m_progress->SetRange(0, m_height);
    return OvkBGIOR::LoadImage(index);
}

OvkBResult OvkBGIOR_FPX::GetImageDimensions(int* width, int* height, int selector)
{
    if (!width || !height || m_levelCount < 1)
        return kOvkBBadArgument;
    int level;
    // -3 and -1 select the full size, -2 the smallest level, and 0 upwards a level by number. With
    // three levels, -2 gives level 2, and 3 is refused.
    if (selector == -3 || selector == -1)
        level = 0;
    else if (selector == -2)
        level = m_levelCount - 1;
    else if (selector >= 0 && selector < m_levelCount)
        level = selector;
    else
        return kOvkBBadArgument;
    *width = m_levelWidth[level];
    *height = m_levelHeight[level];
    return kOvkBOk;
}

OvkBResult OvkBGIOR_FPX::SetOutputSize(int width, int height)
{
    // The limit is 536870911 pixels, whose four bytes each still fit a signed 32-bit number. The
    // product is taken in 64 bits so that it cannot wrap: 20000x20000 is accepted, 30000x20000 is
    // refused.
    if (width < 1 || height < 1 || static_cast<long long>(width) * height > 0x1FFFFFFF)
        return kOvkBBadArgument;
    // Any proportions are accepted. The line buffer and the rendered picture are sized in
    // BeginDecode, so set the size before calling it.
    m_outWidth = width;
    m_outHeight = height;
    m_progress->SetRange(0, height);
    return kOvkBOk;
}

// Writes a bare 40-byte header for the output size, not the file's size. The negative height says
// that the top row comes first, in step with ReadLines, which counts rows up from 0.
OvkBResult OvkBGIOR_FPX::CopyBitmapInfo(void* destination)
{
    if (!destination)
        return kOvkBBadArgument;
    BITMAPINFOHEADER h = {};
    h.biSize = 40;
    h.biWidth = m_outWidth;
    h.biHeight = -m_outHeight;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biSizeImage = static_cast<DWORD>(GetBytesPerLine()) * static_cast<DWORD>(m_outHeight);
    memcpy(destination, &h, 40);
    return kOvkBOk;
}

OvkBResult OvkBGIOR_FPX::BeginDecode()
{
    // ReadLines chooses its source by whether this buffer exists, so one left from an earlier
    // decode must go before a full-size read.
    m_resampled.reset();
    m_row = 0;
    m_currentRow = 0;
    if (!m_image)
        return kOvkBFailed;
    m_line.reset(new (std::nothrow) unsigned char[static_cast<size_t>(m_outWidth) * 4]);
    if (!m_line)
        return kOvkBFailed;
    // The full size is read row by row from the file; any other size is
    // rendered whole, resampled by the toolkit.
    if (m_outWidth != m_width || m_outHeight != m_height) {
        // Holds the whole output at four bytes a pixel: 400x300 takes 480000 bytes. Rendering
        // happens here once, and ReadLines then only copies rows out.
        m_resampled.reset(new (std::nothrow) unsigned char[static_cast<size_t>(m_outWidth) * m_outHeight * 4]);
        if (!m_resampled || OvkBGfpxSdk::RenderImage(m_image, m_outWidth, m_outHeight, m_resampled.get()) != kOvkBGOk) {
            m_resampled.reset();
            return kOvkBFailed;
        }
    }
    m_decoding = true;
    return kOvkBOk;
}

OvkBResult OvkBGIOR_FPX::EndDecode()
{
    m_resampled.reset();
    m_decoding = false;
    return kOvkBOk;
}

// Resetting the counters is enough to start again, because both sources are addressed by row
// number.
OvkBResult OvkBGIOR_FPX::StartRead()
{
    m_row = 0;
    m_currentRow = 0;
    return kOvkBOk;
}

// Delivers 24-bit rows into the destination or into m_rows, and returns where they start.
// BeginDecode must have come first, as it supplies m_line. A null result leaves *done at 0.
void* OvkBGIOR_FPX::ReadLines(int count, int* done, void* destination)
{
    if (done)
        *done = 0;
    if (!m_image || !m_line || count < 1 || m_row >= m_outHeight)
        return nullptr;
    if (count > m_outHeight - m_row)
        count = m_outHeight - m_row;
    const int rowBytes = GetBytesPerLine();
    unsigned char* out = static_cast<unsigned char*>(destination);
    if (!out) {
        const size_t bytes = static_cast<size_t>(count) * rowBytes;
        // The buffer grows only when a larger band is asked for and is otherwise reused, so rows
        // returned from it last only until the next call without a destination.
        if (m_rowsBytes < bytes) {
            m_rows.reset(new (std::nothrow) unsigned char[bytes]());
            m_rowsBytes = m_rows ? bytes : 0;
        }
        if (!m_rows)
            return nullptr;
        out = m_rows.get();
    }
    for (int i = 0; i < count; ++i) {
        const int y = m_row + i;
        unsigned char* to = out + static_cast<size_t>(i) * rowBytes;
        if (m_resampled) {
            ovkbg_fpx_reader::Pack24(m_resampled.get() + static_cast<size_t>(y) * m_outWidth * 4, to, m_outWidth);
            continue;
        }
        const FpxImageDesc desc = OvkBGfpxSdk::RowDescription(m_line.get(), m_outWidth, 32);
        // Both corners belong to the rectangle, so row 5 of a picture 1000 wide is asked for as
        // 0,5 to 999,5.
        if (OvkBGfpxSdk::ReadRectangle(m_image, 0, static_cast<unsigned int>(y),
                                       static_cast<unsigned int>(m_outWidth) - 1, static_cast<unsigned int>(y),
                                       m_resolutions - 1, &desc) != 0)
            return nullptr;
        ovkbg_fpx_reader::Pack24(m_line.get(), to, m_outWidth);
        if (m_progress->Step(y + 1) != 0)
            return nullptr;
    }
    // The position moves only after the whole band is in place. If a row fails or the progress
    // object stops the read, the next call starts at the same row again.
    m_row += count;
    m_currentRow = m_row;
    if (done)
        *done = count;
    return out;
}

// Builds a 24-bit DIB of the thumbnail on first use and keeps it until FreeAll. The toolkit is
// asked twice: without a description for the size alone, then with one to fill the pixels.
bool OvkBGIOR_FPX::LoadThumbnail()
{
    if (m_thumbnail)
        return true;
    unsigned int w = 0, h = 0;
    if (!m_image || OvkBGfpxSdk::GetThumbnail(m_image, &w, &h, nullptr) != 0 || w < 1 || h < 1)
        return false;
    std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[static_cast<size_t>(w) * h * 4]);
    if (!pixels)
        return false;
    const FpxImageDesc desc = OvkBGfpxSdk::RowDescription(pixels.get(), static_cast<int>(w), 32, static_cast<int>(h));
    if (OvkBGfpxSdk::GetThumbnail(m_image, &w, &h, &desc) != 0)
        return false;
    // Rounds a row up to a multiple of four bytes: a width of 90 needs 270 bytes and takes 272.
    const int rowBytes = (static_cast<int>(w) * 3 + 3) & ~3;
    const int size = 40 + rowBytes * static_cast<int>(h);
    // Allocated zeroed because Pack24 does not write the padding at the end of each row.
    m_thumbnail.reset(new (std::nothrow) unsigned char[static_cast<size_t>(size)]());
    if (!m_thumbnail)
        return false;
    BITMAPINFOHEADER bh = {};
    bh.biSize = 40;
    bh.biWidth = static_cast<LONG>(w);
    bh.biHeight = -static_cast<LONG>(h);
    bh.biPlanes = 1;
    bh.biBitCount = 24;
    bh.biSizeImage = static_cast<DWORD>(rowBytes) * h;
    bh.biXPelsPerMeter = 1000;
    bh.biYPelsPerMeter = 1000;
    memcpy(m_thumbnail.get(), &bh, 40);
    for (unsigned int y = 0; y < h; ++y)
        ovkbg_fpx_reader::Pack24(pixels.get() + static_cast<size_t>(y) * w * 4,
                                 m_thumbnail.get() + 40 + static_cast<size_t>(y) * rowBytes, static_cast<int>(w));
    m_thumbnailSize = size;
    return true;
}

// Gives the number of bytes that CopyThumbnail will write, header included, so ask for it before
// allocating the destination; 0 means there is no thumbnail.
int OvkBGIOR_FPX::GetThumbnailSize()
{
    return LoadThumbnail() ? m_thumbnailSize : 0;
}

OvkBResult OvkBGIOR_FPX::CopyThumbnail(void* destination)
{
    if (!destination || !LoadThumbnail())
        return kOvkBFailed;
    memcpy(destination, m_thumbnail.get(), static_cast<size_t>(m_thumbnailSize));
    return kOvkBOk;
}

OvkBResult OvkBGIOR_FPX::GetInfoText(int index, OvkBGAttrValue* value)
{
    using namespace ovkbg_fpx_reader;
    return OvkBGTextInfo(index, value, "fpx", kReaderFilter);
}

OvkBResult OvkBGIOR_FPX::GetAttribute(uint32_t key, OvkBGAttrValue* value)
{
    using namespace ovkbg_fpx_reader;
    return OvkBGTextAttribute(key, value, "fpx", kReaderFilter);
}

// ---------------------------------------------------------------------------
// Writer

OvkBGIOW_FPX::OvkBGIOW_FPX() = default;

OvkBGIOW_FPX::~OvkBGIOW_FPX()
{
    m_file.reset();
}

OvkBResult OvkBGIOW_FPX::GetName(char* buffer)
{
    if (!buffer)
        return kOvkBBadArgument;
    strcpy(buffer, "OVKBGIOW_FPX");
    return kOvkBOk;
}

OvkBResult OvkBGIOW_FPX::GetInfoText(int index, OvkBGAttrValue* value)
{
    using namespace ovkbg_fpx_reader;
    const uint32_t key = OvkBGInfoTextKey(index, kWriterKeys, 3);
    return key ? GetAttribute(key, value) : kOvkBFailed;
}

OvkBResult OvkBGIOW_FPX::GetAttribute(uint32_t key, OvkBGAttrValue* value)
{
    using namespace ovkbg_fpx_reader;
    if (key == kOvkBGAttrPixelFormats)
        return value && value->SetULong(16, key) == 0 ? kOvkBOk : kOvkBFailed;
    return OvkBGTextAttribute(key, value, "fpx", kWriterFilter);
}

// Quality is the only setting taken, as a 4-byte value under its own key. It must be set before
// BeginWrite, which passes it to the file.
OvkBResult OvkBGIOW_FPX::SetAttribute(uint32_t key, const OvkBGAttrValue* value)
{
    int32_t quality = 0;
    if (key != kOvkBGAttrJpegQuality || !value || value->GetKey() != key || value->GetLength() != 4 ||
        value->GetLong(&quality) != 0)
        return kOvkBFailed;
    // Clamped to 0 to 100: -5 becomes 0 and 150 becomes 100.
    m_quality = static_cast<short>(quality < 0 ? 0 : quality > 100 ? 100 : quality);
    return kOvkBOk;
}

// Prepares the toolkit but creates no file yet: that needs the size and depth from SetBitmapInfo
// and so waits for BeginWrite.
OvkBResult OvkBGIOW_FPX::Open(const OvkBMPathName* path, const void* block, int size)
{
    if (IsOpen())
        return kOvkBAlreadyOpen;
    SetUsesDevice(false);  // the toolkit writes the file itself
    const OvkBResult r = OvkBGIOW::Open(path, block, size);
    if (r != kOvkBOk)
        return r;
    m_file.reset(new (std::nothrow) OvkBGIOW_FPXDepend);
    if (!m_file) {
        (void)OvkBGIOW::Close();
        return kOvkBFailed;
    }
    m_file->StartToolkit();
    if (!OvkBGfpxSdk::IsStarted()) {
        m_file.reset();
        (void)OvkBGIOW::Close();
        return kOvkBFailed;
    }
    return kOvkBOk;
}

// Takes only 24 or 32 bits with the top row first, which a DIB header marks by a negative height;
// -600 is kept as 600 rows. A positive height is refused, as the rows are written in the order
// they arrive.
OvkBResult OvkBGIOW_FPX::SetBitmapInfo(const void* info, int length)
{
    if (!CheckBitmapInfo(info) || length < 40)
        return kOvkBFailed;
    const BITMAPINFOHEADER* h = static_cast<const BITMAPINFOHEADER*>(info);
    if ((h->biBitCount != 24 && h->biBitCount != 32) || h->biHeight > 0)
        return kOvkBFailed;
    // The copy is made before any member changes, so running out of memory leaves the former
    // information in force.
    std::unique_ptr<unsigned char[]> copy(new (std::nothrow) unsigned char[static_cast<size_t>(length)]);
    if (!copy)
        return kOvkBNoMemory;
    memcpy(copy.get(), info, static_cast<size_t>(length));
    m_info = std::move(copy);
    m_infoLength = length;
    m_bits = h->biBitCount;
    m_width = h->biWidth;
    m_height = -h->biHeight;
    return kOvkBOk;
}

OvkBResult OvkBGIOW_FPX::CopyBitmapInfo(void* destination)
{
    if (!destination)
        return kOvkBBadArgument;
    if (!m_info)
        return kOvkBFailed;
    // The destination must hold the full length once given to SetBitmapInfo, which may be more
    // than the 40-byte header.
    memcpy(destination, m_info.get(), static_cast<size_t>(m_infoLength));
    return kOvkBOk;
}

int OvkBGIOW_FPX::GetBytesPerLine()
{
    // Also the distance at which WriteLines expects the caller's rows. Five pixels take 20 bytes
    // at 32 bits, and 15 rounded up to 16 at 24 bits.
    return m_bits == 32 ? m_width * 4 : (m_width * 3 + 3) & ~3;
}

// Needs Open and SetBitmapInfo first. The file is created before the quality is set on it.
OvkBResult OvkBGIOW_FPX::BeginWrite()
{
    if (!m_file || !m_info || !m_path)
        return kOvkBFailed;
    if (m_file->Create(m_path->GetPath(nullptr), m_width, m_height, m_bits) != 0)
        return kOvkBFailed;
    if (m_file->SetQuality(m_quality) != 0)
        return kOvkBFailed;
    m_progress->SetRange(0, m_height);
    m_rowsWritten = 0;
    return kOvkBOk;
}

// Updates *written after each row, so a failure at the third row reports 2. When the progress
// object stops the save, -4 is returned and the row just written is included in the count.
OvkBResult OvkBGIOW_FPX::WriteLines(int count, int* written, const void* rows)
{
    if (written)
        *written = 0;
    if (!m_file || !m_file->IsOpen() || !rows || count < 0)
        return kOvkBFailed;
    const unsigned char* row = static_cast<const unsigned char*>(rows);
    const int rowBytes = GetBytesPerLine();
    for (int i = 0; i < count; ++i) {
        if (m_file->WriteLine(row + static_cast<size_t>(i) * rowBytes) != 0)
            return kOvkBFailed;
        ++m_rowsWritten;
        if (written)
            *written = i + 1;
        if (m_progress->Step(m_rowsWritten) != 0)
            return -4;
    }
    return kOvkBOk;
}

OvkBResult OvkBGIOW_FPX::Close()
{
    // Settings last for one file only: quality returns to 75 and the bitmap information is
    // dropped, so both must be given again for the next picture.
    m_quality = 75;
    m_info.reset();
    m_infoLength = 0;
    OvkBResult r = kOvkBOk;
    // The result of closing the file is passed on: a file that could not be
    // completed is a failed save.
    if (m_file && m_file->IsOpen() && m_file->Close() != 0)
        r = kOvkBFailed;
    m_file.reset();
    m_width = m_height = m_bits = 0;
    const OvkBResult base = OvkBGIOW::Close();
    // The base is closed whatever happened to the file, but a failure of the file takes precedence
    // over the base's result.
    return r != kOvkBOk ? r : base;
}
