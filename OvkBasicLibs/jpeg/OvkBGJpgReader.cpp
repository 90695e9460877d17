// The built-in JPEG reader.
//
// Full size: Open, LoadImage and BeginDecode each make a fresh libjpeg
// context over the stream (the glue's decompressor through a stream
// adapter); ReadLines pulls rows one at a time from the context of
// BeginDecode. One eighth: BeginDecode makes the whole reduced picture at
// once (one pixel per block, from the DC coefficients) and keeps it top row
// first: a baseline picture the library's fast decoder takes goes through it
// (DC alone, at one eighth); any other, or one it gives up on, goes through
// the older decoder into a bottom-up 24-bit DIB.
#include "OvkBGJpg.h"

#include "OvkBGAttr.h"
#include "OvkBGCodec.h"
#include "OvkBMDevice.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkBMPathName.h"
#include "OvkZDIB.h"

#include <windows.h>
#include <new>
#include <string.h>

namespace {
namespace ovkbg_jpg_reader {

// Reads a JPEG stream as rows of a DIB, at full size or at one eighth. Open only proves that the
// stream can be decoded; LoadImage then records the bitmap header and dimensions, SetOutputSize
// picks the size and rewrites that header, and BeginDecode prepares the rows that ReadLines hands
// out. The calls share one stream, so each decoder starts by rewinding it. The next row is kept in
// m_row, and m_loaded and m_decodingRows guard the order of calls. Full-size rows need a live
// context, while reduced rows come from a finished picture in memory.
const char* const kExtensions[] = {"jpg", "jpeg", "jfif", "jpe"};
const char* const kFilterTexts[] = {"JPEG [*.jpg]", "JPEG [*.jpeg]", "JPEG [*.jfif]", "JPEG [*.jpe]"};

int ReducedRowBytes(int width)
{
    // Whole eighths of the width at 24 bits, rounded up to a multiple of four bytes. A width of 80
    // gives 10 pixels, 240 bits, (240 + 31) / 32 = 8 words and so 32 bytes, of which 30 hold
    // pixels.
    return (width / 8 * 24 + 31) / 32 * 4;
}

// Up to count bytes of the stream (may be null) into the destination; 0 on
// failure or at the end.
int ReadStream(OvkBMRead* stream, void* destination, int count)
{
    if (!stream || !destination || count <= 0)
        return 0;
    int got = 0;
    short status = 0;
    if (!stream->Read(count, &got, destination, &status))
        return 0;
    // A negative count is turned into 0, so the decoders see it as the end of the data.
    return got < 0 ? 0 : got;
}

// The library's decoder over the reader's stream (read from its start) and
// progress object (both not owned); a non-zero answer of Step cancels.
class FastDec : public OvkBHJPEGDecoder {
public:
    FastDec(OvkBMRead* stream, OvkBProgress* progress) : m_stream(stream), m_progress(progress) { }
    bool Progress(int32_t percent) override { return !m_progress || m_progress->Step(percent) == 0; }

protected:
    int32_t Read(void* destination, int32_t count) override { return ReadStream(m_stream, destination, count); }

private:
    OvkBMRead* m_stream;       // not owned
    OvkBProgress* m_progress;  // not owned
};

}  // namespace ovkbg_jpg_reader
}  // namespace

// ---------------------------------------------------------------------------
// Stream adapter and older decoder over the reader's stream

int OvkBGIOR_JPEG3NoDLL_FIO::OpenRead()
{
    // Rewinding here lets every new context begin at the start of the stream, wherever the
    // previous decoder stopped.
    if (!m_stream || m_stream->SeekTo(0) != kOvkBOk)
        return -1;
    m_open = true;
    return 0;
}

int OvkBGIOR_JPEG3NoDLL_FIO::Close()
{
    // Only the flag changes; the stream stays usable for the next context.
    m_open = false;
    return 0;
}

int OvkBGIOR_JPEG3NoDLL_FIO::Read(void* buffer, int count)
{
    return ovkbg_jpg_reader::ReadStream(m_stream, buffer, count);
}

int JDec::Read(void* destination, int count)
{
    // Reads from the current position without rewinding, which is why BeginReduced seeks to 0
    // before each use of a JDec.
    return ovkbg_jpg_reader::ReadStream(m_stream, destination, count);
}

bool JDec::Progress(int percent)
{
    return !m_progress || m_progress->Step(percent) == 0;
}

// ---------------------------------------------------------------------------
// Reader

OvkBGIOR_JPG3NoDLL::~OvkBGIOR_JPG3NoDLL()
{
    FreeContext();
}

OvkBResult OvkBGIOR_JPG3NoDLL::GetName(char* buffer)
{
    using namespace ovkbg_jpg_reader;
    if (!buffer)
        return kOvkBBadArgument;
    // No capacity is passed in: the buffer must hold at least 14 bytes, for the 13 characters of
    // "JPEG [*.jpeg]" and the terminator.
    strcpy(buffer, kFilterTexts[m_extension]);
    return kOvkBOk;
}

OvkBResult OvkBGIOR_JPG3NoDLL::SetExtensionIndex(int index)
{
    // This check keeps m_extension within the two four-entry text tables, which GetName and
    // GetAttribute index without a test of their own.
    if (index < 0 || index > 3)
        return kOvkBJpgBadExtension;
    m_extension = index;
    return kOvkBOk;
}

OvkBResult OvkBGIOR_JPG3NoDLL::GetInfoText(int index, OvkBGAttrValue* value)
{
    if (index == 0)
        return GetAttribute(kOvkBGAttrExtension, value);
    if (index == 1)
        return GetAttribute(kOvkBGAttrFilterText, value);
    return kOvkBJpgBadInfoIndex;
}

OvkBResult OvkBGIOR_JPG3NoDLL::GetAttribute(uint32_t key, OvkBGAttrValue* value)
{
    using namespace ovkbg_jpg_reader;
    switch (key) {
    case kOvkBGAttrExtension:
        if (!value || value->SetString(kExtensions[m_extension], key) != 0)
            return kOvkBJpgNoExtension;
        return kOvkBOk;
    case kOvkBGAttrFilterText:
        if (!value || value->SetString(kFilterTexts[m_extension], key) != 0)
            return kOvkBJpgNoFilterText;
        return kOvkBOk;
    // These two keys are accepted without touching the value, so success here does not mean that
    // something was filled in.
    case kOvkBGAttrJpegQuery:
    case kOvkBGAttrJpegSetting:
        return kOvkBOk;
    default:
        return kOvkBJpgBadKey;
    }
}

OvkBResult OvkBGIOR_JPG3NoDLL::SetAttribute(uint32_t key, const OvkBGAttrValue* value)
{
    unsigned char flag = 0;
    if (key != kOvkBGAttrJpegStrict || !value || value->GetUChar(&flag) != 0)
        return kOvkBJpgBadSetKey;
    // Takes effect at the next MakeContext; a context already open keeps its setting.
    m_strict = flag != 0;
    return kOvkBOk;
}

// Huffman coding spends at least two bits on every block of the first
// component (its DC code and an end of block), so a file cannot code more
// than 256 pixels per byte; arithmetic coding is given sixteen times more.
// A header claiming more is hostile: decoding it would run for minutes
// over invented rows.
bool OvkBGIOR_JPG3NoDLL::Plausible(long long fileBytes) const
{
    const long long pixels = static_cast<long long>(m_context->GetWidth()) * m_context->GetHeight();
    const long long perByte = m_context->IsArithmetic() ? 4096 : 256;
    // The fixed 65536 leaves room for tiny files. A Huffman file of 1000 bytes may claim 256000 +
    // 65536 = 321536 pixels, so 500 x 600 passes and 600 x 600 is refused. The sums are in 64 bits
    // because width times height can exceed an int.
    return fileBytes > 0 && pixels <= perByte * fileBytes + 65536;
}

int OvkBGIOR_JPG3NoDLL::MakeContext()
{
    FreeContext();
    OvkBMRead* stream = GetStream();
    if (!stream)
        return kOvkBJpgNoAdapter;
    // The adapter comes first because the context is given a bare pointer to it and reads through
    // it.
    m_adapter.reset(new (std::nothrow) OvkBGIOR_JPEG3NoDLL_FIO(stream));
    if (!m_adapter)
        return kOvkBJpgNoAdapter;
    m_context.reset(new (std::nothrow) OvkB_JpegDecompress(m_adapter.get()));
    if (!m_context) {
        FreeContext();
        return kOvkBJpgNoContext;
    }
    m_context->SetStrict(m_strict);
    // The order matters: Plausible asks the context for its dimensions, which are known only after
    // Open has succeeded.
    if (m_context->Open() != 0 || !Plausible(stream->GetSize())) {
        FreeContext();
        return kOvkBJpgNotJpeg;
    }
    return kOvkBOk;
}

void OvkBGIOR_JPG3NoDLL::FreeContext()
{
    // The context is closed and dropped before the adapter it points to. With nothing open this
    // does nothing, so callers may repeat it freely.
    if (m_context)
        (void)m_context->Close();
    m_context.reset();
    m_adapter.reset();
}

OvkBResult OvkBGIOR_JPG3NoDLL::Open(const OvkBMPathName* path, const void* block, int size)
{
    if (path) {
        const char* text = path->GetPath(nullptr);
        // Tested before the base class opens anything, so that a missing file gets its own error
        // code. A null path skips the test and leaves the source to the other arguments.
        if (!text || GetFileAttributesA(text) == INVALID_FILE_ATTRIBUTES)
            return kOvkBJpgNoFile;
    }
    const OvkBResult r = OvkBGIOR::Open(path, block, size);
    if (r != kOvkBOk)
        return r;
    // This context is only a trial of the header; LoadImage and BeginDecode build their own.
    const int tested = MakeContext();
    FreeContext();
    return tested;
}

OvkBResult OvkBGIOR_JPG3NoDLL::Close()
{
    FreeContext();
    m_reducedPicture.reset();
    m_scratch.reset();
    m_scratchSize = 0;
    m_info.reset();
    m_infoSize = 0;
    m_loaded = false;
    m_decodingRows = false;
    m_reduced = false;
    return OvkBGIOR::Close();
}

OvkBResult OvkBGIOR_JPG3NoDLL::LoadImage(int index)
{
    // There is a single image, and a second load is refused until UnloadImage or Close has cleared
    // m_loaded.
    if (index != 0 || m_loaded)
        return kOvkBJpgLoadAgain;
    if (MakeContext() != kOvkBOk)
        return kOvkBJpgLoadOpen;
    const int size = m_context->GetBitmapInfoSize();
    // Ensures that the header copies here, in SetInfoSize and in BeginReduced stay inside m_info.
    if (size < static_cast<int>(sizeof(BITMAPINFOHEADER))) {
        FreeContext();
        return kOvkBJpgLoadInfo;
    }
    m_info.reset(new (std::nothrow) unsigned char[static_cast<size_t>(size)]);
    if (!m_info || !m_context->CopyBitmapInfo(m_info.get())) {
        m_info.reset();
        FreeContext();
        return kOvkBJpgLoadCopy;
    }
    m_infoSize = size;
    BITMAPINFOHEADER h;
    memcpy(&h, m_info.get(), sizeof h);
    m_xResolution = h.biXPelsPerMeter;
    m_yResolution = h.biYPelsPerMeter;
    // Pictures of 8 bits or fewer and progressive ones are offered at full size only; GetSizeCount
    // and BeginReduced both go by this flag.
    m_noReduction = h.biBitCount <= 8 || m_context->IsProgressive();
    m_width = m_context->GetWidth();
    m_height = m_context->GetHeight();
    m_rowBytes = m_context->GetRowBytes();
    m_reduced = false;
    const int finished = m_context->FinishRows();
    FreeContext();
    if (finished != 0)
        return kOvkBJpgLoadOpen;
    m_row = 0;
    m_loaded = true;
    return kOvkBOk;
}

int OvkBGIOR_JPG3NoDLL::GetSizeCount()
{
    // Both sides must reach 8, or dividing by 8 would leave a picture with no columns or rows.
    return m_loaded && !m_noReduction && m_width >= 8 && m_height >= 8 ? 2 : 1;
}

OvkBResult OvkBGIOR_JPG3NoDLL::GetImageDimensions(int* width, int* height, int selector)
{
    if (selector < -3 || selector > 1)
        return kOvkBJpgBadSelector;
    if (!m_loaded || !width || !height)
        return kOvkBFailed;
    const bool offered = GetSizeCount() == 2;
    if (selector == 1 && !offered)
        return kOvkBJpgNoReduction;
    // Selector 1 insists on one eighth and fails above when it is not offered; -2 takes it if
    // offered and otherwise falls back to full size, as the remaining selectors do. For 1000 x 750
    // one eighth is 125 x 93.
    const bool eighth = selector == 1 || (selector == -2 && offered);
    *width = eighth ? m_width / 8 : m_width;
    *height = eighth ? m_height / 8 : m_height;
    return kOvkBOk;
}

void OvkBGIOR_JPG3NoDLL::SetInfoSize(bool reduced)
{
    BITMAPINFOHEADER h;
    memcpy(&h, m_info.get(), sizeof h);
    const int w = reduced ? m_width / 8 : m_width;
    const int rows = reduced ? m_height / 8 : m_height;
    h.biWidth = w;
    // A negative height marks a top-down DIB. The row order is read at this moment, so a later
    // SetRowOrder shows in the header only after the next SetOutputSize.
    h.biHeight = m_rowOrder == 1 ? -rows : rows;
    // Pixels per metre shrink with the picture so that its physical size stays about the same:
    // 2835 becomes 354. Starting from the saved full-size value lets a return to full size restore
    // it exactly.
    h.biXPelsPerMeter = reduced ? m_xResolution / 8 : m_xResolution;
    h.biYPelsPerMeter = reduced ? m_yResolution / 8 : m_yResolution;
    h.biSizeImage = static_cast<DWORD>(
        static_cast<long long>(reduced ? ovkbg_jpg_reader::ReducedRowBytes(m_width) : m_rowBytes) * rows);
    memcpy(m_info.get(), &h, sizeof h);
}

OvkBResult OvkBGIOR_JPG3NoDLL::SetOutputSize(int width, int height)
{
    if (!m_loaded || !m_info)
        return kOvkBFailed;
    if (width == m_width && height == m_height) {
        m_reduced = false;
    } else if (width == m_width / 8 && height == m_height / 8 && width >= 1 && height >= 1) {
        // Only the size is judged here. A picture without a reduced form is turned down later,
        // when BeginDecode calls BeginReduced.
        m_reduced = true;
    } else {
        return kOvkBJpgBadSize;
    }
    SetInfoSize(m_reduced);
    return kOvkBOk;
}

OvkBResult OvkBGIOR_JPG3NoDLL::CopyBitmapInfo(void* destination)
{
    if (!m_info || !destination)
        return kOvkBJpgNoInfo;
    memcpy(destination, m_info.get(), static_cast<size_t>(m_infoSize));
    return kOvkBOk;
}

OvkBResult OvkBGIOR_JPG3NoDLL::SetRowOrder(int order)
{
    // Rows are delivered top first at both sizes, so no other order can be accepted.
    if (order != 1)
        return kOvkBJpgBadRowOrder;
    return OvkBGIOR::SetRowOrder(order);
}

bool OvkBGIOR_JPG3NoDLL::ReduceFast(OvkBMRead* stream, unsigned char* topDown, int width, int rows, size_t rowBytes)
{
    // The fast decoder refuses, before decoding anything, every frame but
    // baseline grey or YCbCr of its sampling layouts; its picture is whole
    // blocks rounded up, of which the whole ones are kept.
    OvkZDIB dib;
    try {
        ovkbg_jpg_reader::FastDec decoder(stream, m_progress);
        if (!decoder.DecodeToTarget(0, &dib, nullptr, 8, false))
            return false;
    } catch (...) {
        // An exception becomes a plain refusal, so BeginReduced can still try the older decoder.
        return false;
    }
    int left = 0, top = 0, right = 0, bottom = 0;
    dib.GetBorder(&left, &top, &right, &bottom);
    // Checked before copying because the loop below reads width * 3 bytes from each of the rows;
    // the right border does not count as picture.
    if (dib.GetBitCount() != 24 || dib.GetWidth() - right < width || dib.GetAbsHeight() < rows)
        return false;
    for (int y = 0; y < rows; ++y) {
        unsigned char* to = topDown + static_cast<size_t>(y) * rowBytes;
        const size_t used = static_cast<size_t>(width) * 3;
        memcpy(to, dib.GetRowPtr(y), used);
        // The buffer was allocated without being cleared, so the padding is zeroed to keep stray
        // memory out of the rows.
        memset(to + used, 0, rowBytes - used);
    }
    return true;
}

OvkBResult OvkBGIOR_JPG3NoDLL::BeginReduced()
{
    m_reducedPicture.reset();
    m_reducedFast = false;
    BITMAPINFOHEADER dib;
    memcpy(&dib, m_info.get(), sizeof dib);
    // The older decoder's pixel sink writes 24-bit colour only: any other
    // picture has no reduced form, and no rows may be read from one.
    if (dib.biBitCount != 24 || dib.biCompression != BI_RGB || m_noReduction)
        return kOvkBJpgNoReducedPicture;
    OvkBMRead* stream = GetStream();
    if (!stream)
        return kOvkBJpgNoReducedPicture;
    m_progress->SetRange(0, 100);
    const int w = m_width / 8;
    const int rows = m_height / 8;
    const size_t rowBytes = static_cast<size_t>(ovkbg_jpg_reader::ReducedRowBytes(m_width));
    // A picture cannot have more blocks than its data could code (at least
    // two bits per block), so a hostile header takes no large buffer.
    const long long fileBytes = stream->GetSize();
    // With 1000 bytes of data the limit is 8000 + 4096 = 12096 blocks: 800 x 800 has 10000 and
    // passes, 800 x 1000 has 12500 and is refused.
    if (w < 1 || rows < 1 || static_cast<long long>(w) * rows > 8 * fileBytes + 4096)
        return kOvkBJpgNoReducedPicture;
    dib.biWidth = w;
    // The stored header may carry a negative height; the sink gets a positive one, since the
    // picture is built bottom-up and turned over afterwards.
    dib.biHeight = rows;
    const size_t bytes = rowBytes * static_cast<size_t>(rows);
    std::unique_ptr<unsigned char[]> topDown(new (std::nothrow) unsigned char[bytes]);
    if (!topDown || stream->SeekTo(0) != kOvkBOk)
        return kOvkBJpgNoReducedPicture;
    if (ReduceFast(stream, topDown.get(), w, rows, rowBytes)) {
        m_reducedPicture = std::move(topDown);
        m_reducedFast = true;
        return kOvkBOk;
    }
    std::unique_ptr<unsigned char[]> bottomUp(new (std::nothrow) unsigned char[bytes]);
    if (!bottomUp)
        return kOvkBJpgNoReducedPicture;
    // Rows the older decoder never writes then come out black instead of holding leftover memory.
    memset(bottomUp.get(), 0, bytes);
    try {
        JHeaderInfo header = {};
        if (stream->SeekTo(0) != kOvkBOk)
            return kOvkBJpgNoReducedPicture;
        JDec reader(stream, m_progress);
        reader.ReadHeader(header);
        // The sink needs the header before decoding can start, so one JDec reads it and a second
        // decodes the whole stream from the beginning again.
        if (stream->SeekTo(0) != kOvkBOk)
            return kOvkBJpgNoReducedPicture;
        JDIBWriter sink(header, dib, bottomUp.get());
        JDec decoder(stream, m_progress);
        decoder.Decode(&sink, true);
    } catch (...) {
        return kOvkBJpgNoReducedPicture;
    }
    // Turns the picture over into the buffer ReadLines serves: with 3 rows, output row 0 comes
    // from stored row 2.
    for (int y = 0; y < rows; ++y)
        memcpy(topDown.get() + static_cast<size_t>(y) * rowBytes,
               bottomUp.get() + static_cast<size_t>(rows - 1 - y) * rowBytes, rowBytes);
    m_reducedPicture = std::move(topDown);
    return kOvkBOk;
}

OvkBResult OvkBGIOR_JPG3NoDLL::BeginDecode()
{
    if (!m_loaded || !m_info)
        return kOvkBFailed;
    // Cleared before anything can fail, so that a start that goes wrong does not leave the reader
    // marked as decoding.
    m_decodingRows = false;
    m_row = 0;
    if (m_reduced) {
        FreeContext();
        const OvkBResult r = BeginReduced();
        if (r != kOvkBOk)
            return r;
    } else {
        if (MakeContext() != kOvkBOk)
            return kOvkBJpgStartFailed;
        if (m_context->StartRows() != 0) {
            FreeContext();
            return kOvkBJpgNoRowBuffer;
        }
        // Full-size progress counts rows, as ReadLines reports m_row, whereas BeginReduced works
        // with a range of 0 to 100.
        m_progress->SetRange(0, m_height);
    }
    m_decodingRows = true;
    SetCurrentRow(0);
    return kOvkBOk;
}

OvkBResult OvkBGIOR_JPG3NoDLL::EndDecode()
{
    OvkBResult r = kOvkBOk;
    // At one eighth there is no context to finish, and the picture stays in memory until the next
    // reduced start, UnloadImage or Close. At full size a second call finds no context and answers
    // kOvkBJpgNoDecode.
    if (!m_reduced) {
        if (!m_context) {
            r = kOvkBJpgNoDecode;
        } else {
            (void)m_context->FinishRows();
            FreeContext();
        }
    }
    m_decodingRows = false;
    return r;
}

OvkBResult OvkBGIOR_JPG3NoDLL::StartRead()
{
    // With no decode running there is nothing to rewind. Otherwise the decode is ended and begun
    // again, which at one eighth means decoding the whole picture anew.
    if (!m_decodingRows)
        return kOvkBOk;
    (void)EndDecode();
    const OvkBResult r = BeginDecode();
    m_row = 0;
    return r;
}

void* OvkBGIOR_JPG3NoDLL::ReadLines(int count, int* done, void* destination)
{
    int own = 0;
    if (!done)
        done = &own;
    *done = 0;
    if (count < 1)
        return nullptr;
    unsigned char* answer = nullptr;
    if (m_reduced) {
        if (!m_reducedPicture) {
            *done = -1;
            return nullptr;
        }
        const int rows = m_height / 8;
        const size_t rowBytes = static_cast<size_t>(ovkbg_jpg_reader::ReducedRowBytes(m_width));
        // Null with a count of 0 marks the end of the picture; a count of -1 marks an error or a
        // cancel.
        if (m_row >= rows)
            return nullptr;
        // Clamps the request to what is left: with 100 rows, 96 already read and 16 asked for, n
        // is 4.
        const int n = count < rows - m_row ? count : rows - m_row;
        unsigned char* from = m_reducedPicture.get() + static_cast<size_t>(m_row) * rowBytes;
        if (destination) {
            memcpy(destination, from, static_cast<size_t>(n) * rowBytes);
            *done = n;
            answer = static_cast<unsigned char*>(destination);
        } else {
            answer = from;  // done stays 0: the rows are the reader's own
        }
        m_row += n;
        if (m_progress->Step(100 + static_cast<int>(static_cast<long long>(m_row) * 100 / m_height)) != 0) {
            *done = -1;
            return nullptr;
        }
    } else {
        if (!m_context) {
            *done = -1;
            return nullptr;
        }
        if (m_row >= m_height)
            return nullptr;
        const int n = count < m_height - m_row ? count : m_height - m_row;
        unsigned char* out = static_cast<unsigned char*>(destination);
        // Without a destination the rows go into a scratch buffer that is replaced on each such
        // call, so the pointer returned earlier is no longer valid. Unlike at one eighth, the
        // count still tells how many rows were read.
        if (!out) {
            const size_t need = static_cast<size_t>(n) * static_cast<size_t>(m_rowBytes);
            m_scratch.reset(new (std::nothrow) unsigned char[need]);
            m_scratchSize = m_scratch ? need : 0;
            if (!m_scratch) {
                *done = -1;
                return nullptr;
            }
            out = m_scratch.get();
        }
        int read = 0;
        // Stops at the first row the context cannot deliver. The rows before it are still
        // returned, and if there were none the answer looks like the end of the picture.
        while (read < n && m_context->ReadRow(out + static_cast<size_t>(read) * m_rowBytes))
            ++read;
        m_row += read;
        *done = read;
        if (read == 0)
            return nullptr;
        if (m_progress->Step(m_row) != 0) {
            *done = -1;
            return nullptr;
        }
        answer = out;
    }
    SetCurrentRow(m_row);
    return answer;
}

int OvkBGIOR_JPG3NoDLL::GetHeight()
{
    return m_reduced ? m_height / 8 : m_height;
}

int OvkBGIOR_JPG3NoDLL::GetWidth()
{
    return m_reduced ? m_width / 8 : m_width;
}

int OvkBGIOR_JPG3NoDLL::GetBytesPerLine()
{
    return m_reduced ? ovkbg_jpg_reader::ReducedRowBytes(m_width) : m_rowBytes;
}

int OvkBGIOR_JPG3NoDLL::GetImageBytes()
{
    const long long bytes = static_cast<long long>(GetBytesPerLine()) * GetHeight();
    // The product is formed in 64 bits and answered as 0 when it does not fit an int: 30000 rows
    // of 90000 bytes make 2700000000, so the caller gets 0.
    return bytes > 0x7FFFFFFF ? 0 : static_cast<int>(bytes);
}

OvkBResult OvkBGIOR_JPG3NoDLL::UnloadImage()
{
    if (!m_loaded)
        return kOvkBJpgNotLoaded;
    // The stream is not closed here, so LoadImage may follow again without a new Open.
    m_loaded = false;
    FreeContext();
    m_reducedPicture.reset();
    m_decodingRows = false;
    m_progress->End();
    return kOvkBOk;
}
