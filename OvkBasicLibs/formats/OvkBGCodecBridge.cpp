// The codec-library bridges: a reader over the decoder registry and two
// writers, one over the encoder registry and one over the libjpeg encoder.
// Every codec answer is mapped to the file layer's: 0, -1, or -3 for an
// index or order out of range.
#include "OvkBGCodecBridge.h"

#include "OvkBGAttr.h"
#include "OvkBGCodecJpeg.h"
#include "OvkBGCodecRegistry.h"
#include "OvkBGNativeLocal.h"
#include "OvkBMPathName.h"

#include <new>
#include <string.h>

namespace {
namespace ovkbg_codec_bridge {

// Ties a decoder code to the texts shown for it. Both strings are literals, so the pointers handed
// out through ExtensionOf and FilterTextOf stay valid for the life of the program and are not
// freed.
struct ReaderFormat {
    int code;
    const char* extension;
    const char* filterText;
};

// The first row answers for every code not listed.
const ReaderFormat kReaderFormats[] = {
    {kOvkBGDecHpi, "hpi", "HPI[*.hpi]"},
    {kOvkBGDecMag, "mag", "MAG[*.mag]"},
    {kOvkBGDecQ0, "q0", "Q0[*.q0]"},
    {kOvkBGDecRgb, "rgb", "RGB[*.rgb]"},
    {kOvkBGDecTrp, "trp", "Lumra Art"},
    {kOvkBGDecPng, "png", "Portable Network Graphics[*.png]"},
    {kOvkBGDecTiff, "tif", "Tag Image File Format[*.tif]"},
    {kOvkBGDecGif, "gif", "Graphics Interchange Format[*.GIF]"},
};

// Scans the short table in order and returns a reference to a static row, so callers can read a
// member without a null check.
const ReaderFormat& ReaderFormatOf(int code)
{
    for (const ReaderFormat& f : kReaderFormats)
        if (f.code == code)
            return f;
    return kReaderFormats[0];
}

// Codec query types of the reader's attributes.
enum { kQueryTransparent = 17, kQueryTransparentColour = 18, kQueryInfoBlock = 19, kQueryPosition = 20 };
// Sizes both the buffer that GetAttribute gives the decoder and the length stored in the attribute
// value, so the two cannot drift apart.
const int kInfoBlockBytes = 60;

// The order is part of the interface: GetInfoText turns its index into a key through this list. It
// passes the count 5 as a literal, which has to change along with the list.
const uint32_t kReaderInfoKeys[] = {kOvkBGAttrExtension, kOvkBGAttrFilterText, kOvkBGAttrTransparent,
                                    kOvkBGAttrTransparentColour, kOvkBGAttrCodecInfo};
// Shared by both writers through OvkBGIOW_G3Common::GetInfoText, which passes the count 4 as a
// literal.
const uint32_t kWriterInfoKeys[] = {kOvkBGAttrExtension, kOvkBGAttrFilterText, kOvkBGAttrPixelFormats,
                                    kOvkBGAttrCodecBlock4};

// The path of a path name as text for the codec library; null without one.
const char* PathText(const OvkBMPathName* path)
{
    return path ? path->GetPath(nullptr) : nullptr;
}

}  // namespace ovkbg_codec_bridge
}  // namespace

// ---------------------------------------------------------------------------
// Reader

OvkBGIOR_G3NoExifDLL::OvkBGIOR_G3NoExifDLL() : m_front(new (std::nothrow) OvkBGDecodeNoExifDLL)
{
    // Open hands a path to the decoder as text; m_stream is read only when no path is given, and
    // then through an adapter.
    m_usesStream = false;
}

OvkBGIOR_G3NoExifDLL::~OvkBGIOR_G3NoExifDLL()
{
    m_front.reset();  // before the adapter it may read through
}

const char* OvkBGIOR_G3NoExifDLL::ExtensionOf(int code)
{
    return ovkbg_codec_bridge::ReaderFormatOf(code).extension;
}

const char* OvkBGIOR_G3NoExifDLL::FilterTextOf(int code)
{
    return ovkbg_codec_bridge::ReaderFormatOf(code).filterText;
}

// The name is the same whatever m_code is; the text that follows the code comes from FilterTextOf.
// The caller's buffer must hold 12 bytes, the terminator included.
OvkBResult OvkBGIOR_G3NoExifDLL::GetName(char* buffer)
{
    if (!buffer)
        return kOvkBBadArgument;
    strcpy(buffer, "TIFF[*.tif]");
    return kOvkBOk;
}

// Opens the base class first, then the decoder, on the path or on an adapter around m_stream. Any
// later failure closes the base again, so the caller sees either a reader open on both levels or
// kOvkBFailed.
OvkBResult OvkBGIOR_G3NoExifDLL::Open(const OvkBMPathName* path, const void* block, int size)
{
    if (!m_front)
        return kOvkBFailed;
    const OvkBResult base = OvkBGIOR::Open(path, block, size);
    if (base != kOvkBOk)
        return kOvkBFailed;
    // Starts as a failure, so that having neither a path nor a stream, or no memory for the
    // adapter, ends in the clean-up below without a test of its own.
    int r = kOvkBFailed;
    if (path) {
        r = m_front->Open(ovkbg_codec_bridge::PathText(path), m_code);
    } else if (m_stream) {
        // Kept as a member because the decoder reads through it for as long as it is open, well
        // after this method has returned.
        m_adapter.reset(new (std::nothrow) OvkBReadBGFio(m_stream));
        if (m_adapter)
            r = m_front->OpenFio(m_adapter.get(), m_code);
    }
    if (r == kOvkBGOk && m_front->GetCode() == kOvkBGDecTiff) {
        // TIFF pictures of 16 bits or more than 24 are not read here.
        int bitCount = 0;
        // Asks about page 0 at level 0 alone. A depth of 8 or 24 passes, while 16, 32 or 48 closes
        // the decoder again; a failed query counts as a refusal too.
        if (m_front->GetImageInfo(nullptr, nullptr, nullptr, &bitCount, nullptr, 0, 0) != kOvkBGOk || bitCount == 16 ||
            bitCount > 24) {
            (void)m_front->Close();
            r = kOvkBFailed;
        }
    }
    // By now the decoder has either failed to open or been closed above, so nothing reads through
    // the adapter when it is released.
    if (r != kOvkBGOk) {
        (void)OvkBGIOR::Close();
        m_adapter.reset();
        return kOvkBFailed;
    }
    // No page is chosen yet: size queries and BeginDecode refuse until LoadImage is called, while
    // the attribute queries fall back to page 0.
    m_page = -1;
    m_level = -1;
    m_loaded = false;
    return kOvkBOk;
}

// The decoder is closed while its adapter still exists, and the adapter goes only after the base
// class is closed. The result is that of the base class; the decoder's own answer is dropped.
OvkBResult OvkBGIOR_G3NoExifDLL::Close()
{
    if (m_front && m_front->IsOpen())
        (void)m_front->Close();
    const OvkBResult r = OvkBGIOR::Close();
    m_adapter.reset();
    m_scratch.reset();
    m_loaded = false;
    m_page = m_level = -1;
    return r;
}

// Returns 0 both when nothing is open and when the decoder's answer lies outside 1 to 1000: 1000
// is passed on, 1001 or -1 becomes 0. LoadImage then refuses every page.
int OvkBGIOR_G3NoExifDLL::GetImageCount()
{
    if (!m_front || !m_front->IsOpen())
        return 0;
    const int n = m_front->GetImageCount();
    return n > 0 && n < 1001 ? n : 0;  // codec codes are no page counts
}

// Only records the zero-based page; no pixels are read before BeginDecode. The level goes back to
// 0, so SetOutputSize has to be called after this, not before.
OvkBResult OvkBGIOR_G3NoExifDLL::LoadImage(int page)
{
    if (!m_front || !m_front->IsOpen() || page < 0 || page >= GetImageCount())
        return kOvkBBadArgument;
    m_page = page;
    m_level = 0;
    m_loaded = true;
    return kOvkBOk;
}

// Leaves m_page and m_level as they are, so the size queries go on answering for the page loaded
// last.
OvkBResult OvkBGIOR_G3NoExifDLL::UnloadImage()
{
    m_loaded = false;
    return kOvkBOk;
}

int OvkBGIOR_G3NoExifDLL::GetSizeCount()
{
    if (!m_front || !m_front->IsOpen() || m_page < 0)
        return 0;
    const int n = m_front->GetLevelCount(m_page);
    return n > 0 && n < 1001 ? n : 0;
}

// The common source of the size queries. The decoder takes levels as negative numbers, so m_level
// 2 is passed as -2. Outputs the caller does not want are passed as null, and the height may come
// back negative, which callers have to allow for.
int OvkBGIOR_G3NoExifDLL::Info(int* width, int* height, int* rowBytes, int* bitCount)
{
    if (!m_front || m_page < 0 || m_level < 0)
        return kOvkBFailed;
    return m_front->GetImageInfo(width, height, rowBytes, bitCount, nullptr, m_page, -m_level);
}

// Nothing is scaled: the size must be that of a stored level. With levels of 800x600 and 400x300,
// asking for 400x300 sets m_level to 1, while 500x400 fails and leaves the level alone. The sign
// of the height is ignored. BeginDecode passes m_level on, so choose the size before it.
OvkBResult OvkBGIOR_G3NoExifDLL::SetOutputSize(int width, int height)
{
    // Is 0 without an open decoder or a loaded page, so the loop body can use m_front without a
    // check.
    const int count = GetSizeCount();
    for (int i = 0; i < count; ++i) {
        int w = 0, h = 0;
        if (m_front->GetImageInfo(&w, &h, nullptr, nullptr, nullptr, m_page, -i) == kOvkBGOk && w == width &&
            (h == height || -h == height)) {
            m_level = i;
            return kOvkBOk;
        }
    }
    return kOvkBFailed;
}

// The selector is not looked at; the answer is for the current page and level. A negative height
// is returned as its positive value.
OvkBResult OvkBGIOR_G3NoExifDLL::GetImageDimensions(int* width, int* height, int)
{
    int w = 0, h = 0;
    if (Info(&w, &h, nullptr, nullptr) != kOvkBGOk)
        return kOvkBFailed;
    if (width)
        *width = w;
    if (height)
        *height = h < 0 ? -h : h;
    return kOvkBOk;
}

int OvkBGIOR_G3NoExifDLL::GetBitmapInfoSize()
{
    if (!m_front || m_page < 0 || m_level < 0)
        return 0;
    return m_front->GetBitmapInfoSize(m_page, -m_level);
}

// The destination must have room for GetBitmapInfoSize bytes. The block is passed on as the
// decoder writes it, so the sign of its height is not removed as it is in GetHeight.
OvkBResult OvkBGIOR_G3NoExifDLL::CopyBitmapInfo(void* destination)
{
    if (!destination || !m_front || m_page < 0 || m_level < 0)
        return kOvkBFailed;
    return m_front->GetBitmapInfo(destination, m_page, -m_level) == kOvkBGOk ? kOvkBOk : kOvkBFailed;
}

int OvkBGIOR_G3NoExifDLL::GetImageBytes()
{
    int h = 0, r = 0;
    if (Info(nullptr, &h, &r, nullptr) != kOvkBGOk)
        return 0;
    // Multiplied in 64 bits, because the product may not fit an int: 120000 bytes a row by 20000
    // rows is 2400000000, above 2147483647, and is reported as 0.
    const long long bytes = static_cast<long long>(r) * (h < 0 ? -h : h);
    return bytes > 0x7FFFFFFF ? 0 : static_cast<int>(bytes);
}

int OvkBGIOR_G3NoExifDLL::GetHeight()
{
    int h = 0;
    return Info(nullptr, &h, nullptr, nullptr) == kOvkBGOk ? (h < 0 ? -h : h) : 0;
}

int OvkBGIOR_G3NoExifDLL::GetWidth()
{
    int w = 0;
    return Info(&w, nullptr, nullptr, nullptr) == kOvkBGOk ? w : 0;
}

int OvkBGIOR_G3NoExifDLL::GetBytesPerLine()
{
    int r = 0;
    return Info(nullptr, nullptr, &r, nullptr) == kOvkBGOk ? r : 0;
}

// Accepts only order 1 and stores nothing. In OvkBGDibRows.cpp the same value stands for the top
// row first.
OvkBResult OvkBGIOR_G3NoExifDLL::SetRowOrder(int order)
{
    return order == 1 ? kOvkBOk : kOvkBBadArgument;
}

// Reports success even when the decoder has no position, and then gives 0, 0. Both values are
// cleared again after a failed query, in case it had already written one of them.
OvkBResult OvkBGIOR_G3NoExifDLL::GetImagePosition(int* x, int* y)
{
    using namespace ovkbg_codec_bridge;
    int position[2] = {0, 0};
    if (!m_front || m_front->GetAttribute(kQueryPosition, position, 0, m_page < 0 ? 0 : m_page, 0) != kOvkBGOk)
        position[0] = position[1] = 0;
    if (x)
        *x = position[0];
    if (y)
        *y = position[1];
    return kOvkBOk;
}

OvkBResult OvkBGIOR_G3NoExifDLL::GetInfoText(int index, OvkBGAttrValue* value)
{
    using namespace ovkbg_codec_bridge;
    const uint32_t key = OvkBGInfoTextKey(index, kReaderInfoKeys, 5);
    return key ? GetAttribute(key, value) : kOvkBFailed;
}

// Extension and filter text depend on m_code alone and are answered before the open check, so they
// can be asked for without a file. All other keys need an open decoder.
OvkBResult OvkBGIOR_G3NoExifDLL::GetAttribute(uint32_t key, OvkBGAttrValue* value)
{
    using namespace ovkbg_codec_bridge;
    if (!value)
        return kOvkBFailed;
    if (key == kOvkBGAttrExtension || key == kOvkBGAttrFilterText)
        return OvkBGTextAttribute(key, value, ExtensionOf(m_code), FilterTextOf(m_code));
    if (!m_front || !m_front->IsOpen())
        return kOvkBFailed;
    // Before LoadImage the first page stands in, so a caller can ask for these values right after
    // Open.
    const int page = m_page < 0 ? 0 : m_page;
    if (key == kOvkBGAttrTransparent || key == kOvkBGAttrTransparentColour) {
        int32_t v = 0;
        const int type = key == kOvkBGAttrTransparent ? kQueryTransparent : kQueryTransparentColour;
        if (m_front->GetAttribute(type, &v, 0, page, 0) != kOvkBGOk)
            return kOvkBFailed;
        return value->SetLong(v, key) == 0 ? kOvkBOk : kOvkBFailed;
    }
    if (key == kOvkBGAttrCodecInfo) {
        // Cleared first, so bytes the decoder leaves untouched are stored as zero rather than as
        // stack contents.
        unsigned char block[kInfoBlockBytes] = {};
        if (m_front->GetAttribute(kQueryInfoBlock, block, 0, page, 0) != kOvkBGOk)
            return kOvkBFailed;
        return value->Set(key, kInfoBlockBytes, block) == 0 ? kOvkBOk : kOvkBFailed;
    }
    return kOvkBFailed;
}

// Starts the decoder on the chosen page and level, then keeps the size and row length that
// ReadLines works with. LoadImage must have come before.
OvkBResult OvkBGIOR_G3NoExifDLL::BeginDecode()
{
    m_currentRow = 0;
    if (!m_front || m_page < 0 || m_level < 0 || m_front->BeginRead(m_page, -m_level) != kOvkBGOk)
        return kOvkBFailed;
    int w = 0, h = 0, r = 0;
    // The read has already begun in the decoder here, so it must be ended before failure is
    // reported.
    if (Info(&w, &h, &r, nullptr) != kOvkBGOk) {
        (void)m_front->EndRead();
        return kOvkBFailed;
    }
    m_width = w;
    m_height = h < 0 ? -h : h;
    m_rowBytes = r;
    m_decoding = true;
    return kOvkBOk;
}

// Frees the scratch rows, so a pointer that ReadLines returned for a null destination is invalid
// afterwards. The flag is cleared first and exceptions are caught, so the reader leaves the
// decoding state even if the decoder fails to finish.
OvkBResult OvkBGIOR_G3NoExifDLL::EndDecode()
{
    m_scratch.reset();
    m_decoding = false;
    try {
        if (!m_front || m_front->EndRead() != kOvkBGOk)
            return kOvkBFailed;
    } catch (...) {
        return kOvkBFailed;
    }
    return kOvkBOk;
}

OvkBResult OvkBGIOR_G3NoExifDLL::StartRead()
{
    // ReadLines takes its position from the decoder's line, not from m_currentRow, so the decoder
    // itself has to be set back to row 0.
    if (!m_front || m_front->SetLine(0) != kOvkBGOk)
        return kOvkBFailed;
    m_currentRow = 0;
    return kOvkBOk;
}

// Returns the start of the rows, either in the destination or in m_scratch. The scratch block is
// replaced by each call without a destination, so use or copy its rows before the next one. On
// failure the result is null and *done is 0.
void* OvkBGIOR_G3NoExifDLL::ReadLines(int count, int* done, void* destination)
{
    if (done)
        *done = 0;
    if (!m_front || !m_front->IsReading() || count < 1 || m_rowBytes < 1)
        return nullptr;
    const int row = m_front->GetLine();
    if (row >= m_height)
        return nullptr;
    // Trims the request to what is left: at row 96 of 100, a count of 10 becomes 4, and *done
    // reports the 4.
    if (count > m_height - row)
        count = m_height - row;
    unsigned char* out = static_cast<unsigned char*>(destination);
    if (!out) {
        const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(m_rowBytes);
        m_scratch.reset(new (std::nothrow) unsigned char[bytes]());
        if (!m_scratch)
            return nullptr;
        out = m_scratch.get();
    }
    for (int i = 0; i < count; ++i) {
        // The decoder fills only the pixels: the row's padding to four bytes reads as zero.
        unsigned char* line = out + static_cast<size_t>(i) * m_rowBytes;
        memset(line, 0, static_cast<size_t>(m_rowBytes));
        if (m_front->ReadLine(line) != kOvkBGOk)
            return nullptr;
    }
    m_currentRow = m_front->GetLine();
    if (done)
        *done = count;
    return out;
}

// ---------------------------------------------------------------------------
// Writers: what both share

OvkBGIOW_G3Common::OvkBGIOW_G3Common(const Format* formats, int count, bool jpegFlagOnEveryRow)
    : m_formats(formats), m_formatCount(count), m_jpegFlagOnEveryRow(jpegFlagOnEveryRow)
{
    m_usesDevice = false;  // the codec library creates or is given its file
}

// Null when m_row lies outside the table. The methods that need a format test for this, so a wrong
// row ends in kOvkBFailed instead of a read past the table.
const OvkBGIOW_G3Common::Format* OvkBGIOW_G3Common::CurrentFormat() const
{
    return m_row >= 0 && m_row < m_formatCount ? &m_formats[m_row] : nullptr;
}

OvkBResult OvkBGIOW_G3Common::GetName(char* buffer)
{
    const Format* f = CurrentFormat();
    if (!buffer || !f)
        return kOvkBFailed;
    // The longest text in the two tables is that of PNG, so the buffer must hold at least 33 bytes
    // with the terminator.
    strcpy(buffer, f->filterText);
    return kOvkBOk;
}

OvkBResult OvkBGIOW_G3Common::GetInfoText(int index, OvkBGAttrValue* value)
{
    using namespace ovkbg_codec_bridge;
    const uint32_t key = OvkBGInfoTextKey(index, kWriterInfoKeys, 4);
    return key ? GetAttribute(key, value) : kOvkBFailed;
}

OvkBResult OvkBGIOW_G3Common::GetAttribute(uint32_t key, OvkBGAttrValue* value)
{
    const Format* f = CurrentFormat();
    if (!value || !f)
        return kOvkBFailed;
    if (key == kOvkBGAttrPixelFormats)
        return value->SetULong(f->pixelFormats, key) == 0 ? kOvkBOk : kOvkBFailed;
    if (key == kOvkBGAttrCodecBlock4)
        return kOvkBOk;  // no value
    return OvkBGTextAttribute(key, value, f->extension, f->filterText);
}

// The key held in the value must equal the key argument, and length and type must fit, before
// anything is stored. Settings are only kept here; they reach the encoder in BeginWrite, so they
// have to be made before it.
OvkBResult OvkBGIOW_G3Common::SetAttribute(uint32_t key, const OvkBGAttrValue* value)
{
    if (!value || value->GetKey() != key)
        return kOvkBFailed;
    if (key == kOvkBGAttrJpegQuality) {
        int32_t quality = 0;
        if (value->GetLength() != 4 || value->GetLong(&quality) != 0)
            return kOvkBFailed;
        m_quality = static_cast<short>(quality);
        return kOvkBOk;
    }
    if (key == kOvkBGAttrWriterFlag) {
        unsigned char flag = 0;
        if (value->GetLength() != 1 || value->GetUChar(&flag) != 0)
            return kOvkBFailed;
        // Rows 0 and 1 of the registry writer are its JPEG rows. With row 2, tif, selected, the
        // flag goes to m_otherFlag and leaves the JPEG setting alone. The choice follows m_row at
        // the time of the call, so select the format first.
        if (m_jpegFlagOnEveryRow || m_row == 0 || m_row == 1)
            m_jpegFlag = flag;
        else
            m_otherFlag = flag;
        return kOvkBOk;
    }
    if (key == kOvkBGAttrCodecBlock4)
        return value->GetLength() > 0 ? kOvkBOk : kOvkBFailed;  // accepted, not kept
    return kOvkBFailed;
}

// Returns kOvkBOk even for an unknown kind or a refused value; a caller that needs to know whether
// the value was taken must use SetAttribute.
OvkBResult OvkBGIOW_G3Common::SetAttributeByIndex(int kind, const OvkBGAttrValue* value)
{
    static const uint32_t kKeys[] = {kOvkBGAttrJpegQuality, kOvkBGAttrWriterFlag, kOvkBGAttrCodecBlock4};
    if (kind >= 0 && kind < 3)
        (void)SetAttribute(kKeys[kind], value);
    return kOvkBOk;
}

bool OvkBGIOW_G3Common::IsImageOpen(int* value)
{
    if (value)
        *value = 0;
    return false;
}

// Rows are expected m_rowBytes apart, a length set by the derived BeginWrite, which must have run.
// A count of 0 succeeds. If a row fails, *written stays 0 even though earlier rows of the call
// have already reached the encoder.
OvkBResult OvkBGIOW_G3Common::WriteLines(int count, int* written, const void* rows)
{
    if (written)
        *written = 0;
    if (!rows || count < 0)
        return kOvkBFailed;
    const unsigned char* row = static_cast<const unsigned char*>(rows);
    for (int i = 0; i < count; ++i)
        if (WriteRow(row + static_cast<size_t>(i) * static_cast<size_t>(m_rowBytes)) != kOvkBGOk)
            return kOvkBFailed;
    if (written)
        *written = count;
    return kOvkBOk;
}

// ---------------------------------------------------------------------------
// Writer over the encoder registry

namespace {
namespace ovkbg_codec_bridge {
// Declared ahead of its table, which stands further down, because the constructor that follows
// needs its address.
const OvkBGIOW_G3Common::Format* G3Formats();
}  // namespace ovkbg_codec_bridge
}

OvkBGIOW_G3NoExifDLL::OvkBGIOW_G3NoExifDLL() : OvkBGIOW_G3Common(ovkbg_codec_bridge::G3Formats(), 7, false) { }

OvkBGIOW_G3NoExifDLL::~OvkBGIOW_G3NoExifDLL()
{
    m_front.reset();  // discards an unfinished file before the adapter goes
}

// Makes a new encoder for each file. It must run after the base class has been opened, since the
// stream case reads m_stream. On failure it leaves the clean-up to its two callers.
OvkBResult OvkBGIOW_G3NoExifDLL::OpenFront(const OvkBMPathName* path)
{
    m_front.reset(new (std::nothrow) OvkBGEncodeNoExifDLL);
    const Format* f = CurrentFormat();
    if (!m_front || !f)
        return kOvkBFailed;
    int r = kOvkBFailed;
    if (path) {
        r = m_front->Open(ovkbg_codec_bridge::PathText(path), 1, f->encoderCode);
    } else if (m_stream) {
        m_adapter.reset(new (std::nothrow) OvkBWriteBGFio(m_stream));
        if (m_adapter)
            r = m_front->OpenFio(m_adapter.get(), 1, f->encoderCode);
    }
    return r == kOvkBGOk ? kOvkBOk : kOvkBFailed;
}

OvkBResult OvkBGIOW_G3NoExifDLL::Open(const OvkBMPathName* path, const void* block, int size)
{
    if (!CurrentFormat())
        return kOvkBFailed;
    // The order of the tests matters: OpenFront runs only once the base is open. After a failure
    // the encoder goes before the base is closed.
    if (OvkBGIOW::Open(path, block, size) != kOvkBOk || OpenFront(path) != kOvkBOk) {
        m_front.reset();
        (void)OvkBGIOW::Close();
        return kOvkBFailed;
    }
    return kOvkBOk;
}

OvkBResult OvkBGIOW_G3NoExifDLL::OpenStream(OvkBMWrite* stream)
{
    if (!stream || !CurrentFormat() || OvkBGIOW::OpenStream(stream) != kOvkBOk)
        return kOvkBFailed;
    if (OpenFront(nullptr) != kOvkBOk) {
        m_front.reset();
        (void)OvkBGIOW::Close();
        return kOvkBFailed;
    }
    return kOvkBOk;
}

OvkBResult OvkBGIOW_G3NoExifDLL::SetBitmapInfo(const void* info, int length)
{
    if (!CheckBitmapInfo(info) || !m_front)
        return kOvkBFailed;
    return m_front->SetBitmapInfo(info, length, 0) == kOvkBGOk ? kOvkBOk : kOvkBFailed;
}

// Quality and progressive mode are handed over only for the two JPEG rows, and before the encoder
// begins. The size is then read back from the encoder, whose row length becomes the stride used by
// WriteLines.
OvkBResult OvkBGIOW_G3NoExifDLL::BeginWrite()
{
    if (!m_front)
        return kOvkBFailed;
    if (m_row == 0 || m_row == 1) {
        (void)m_front->SetProgressive(m_jpegFlag);
        (void)m_front->SetQuality(m_quality);
    }
    if (m_front->BeginWrite(0) != kOvkBGOk)
        return kOvkBFailed;
    int w = 0, h = 0, r = 0;
    if (m_front->GetImageInfo(&w, &h, &r, nullptr, nullptr, 0, 0) != kOvkBGOk)
        return kOvkBFailed;
    m_width = w;
    m_height = h < 0 ? -h : h;
    m_rowBytes = r;
    return kOvkBOk;
}

int OvkBGIOW_G3NoExifDLL::WriteRow(const void* row)
{
    return m_front ? m_front->WriteLine(row) : -1;
}

OvkBResult OvkBGIOW_G3NoExifDLL::EndWrite()
{
    return m_front && m_front->EndWrite() == kOvkBGOk ? kOvkBOk : kOvkBFailed;
}

// Every step runs even after a failure, and a failure of the encoder or the base makes the whole
// result kOvkBFailed, as does having no encoder. The adapter is released last, when the encoder
// that writes through it is gone.
OvkBResult OvkBGIOW_G3NoExifDLL::Close()
{
    OvkBResult r = m_front && m_front->Close() == kOvkBGOk ? kOvkBOk : kOvkBFailed;
    m_front.reset();
    if (OvkBGIOW::Close() != kOvkBOk)
        r = kOvkBFailed;
    m_adapter.reset();
    return r;
}

// ---------------------------------------------------------------------------
// JPEG writer over the libjpeg encoder

namespace {
namespace ovkbg_codec_bridge {

// Indexed by m_row. The two JPEG rows must stay at 0 and 1, because SetAttribute and BeginWrite
// test for those numbers, and the constructor passes the count 7 as a literal.
const OvkBGIOW_G3Common::Format kG3Formats[7] = {
    {"jpg", "JPEG [*.jpg]", 16, kOvkBGEncJpgV6},
    {"jpeg", "JPEG [*.jpeg]", 16, kOvkBGEncJpgV6},
    {"tif", "Tag Image Format[*.tif]", 20, kOvkBGEncTiff},
    {"png", "Portable Network Graphics[*.png]", 20, kOvkBGEncPng},
    {"q0", "Q0[*.q0]", 16, kOvkBGEncQ0},
    {"rgb", "RGB[*.rgb]", 16, kOvkBGEncRgb},
    {"psd", "PSD[*psd]", 48, kOvkBGEncPsd},
};

const OvkBGIOW_G3Common::Format kJpgFormats[4] = {
    {"jpg", "JPEG [*.jpg]", 16, kOvkBGEncJpgV6},
    {"jpeg", "JPEG [*.jpeg]", 16, kOvkBGEncJpgV6},
    {"jfif", "JPEG [*.jfif]", 16, kOvkBGEncJpgV6},
    {"jpe", "JPEG [*.jpe]", 16, kOvkBGEncJpgV6},
};

const OvkBGIOW_G3Common::Format* G3Formats()
{
    return kG3Formats;
}

}  // namespace ovkbg_codec_bridge
}  // namespace

// Passing true sends the writer flag to m_jpegFlag for every row, since all four rows are JPEG
// under different extensions.
OvkBGIOW_G3_JPGNoExifDLL::OvkBGIOW_G3_JPGNoExifDLL() : OvkBGIOW_G3Common(ovkbg_codec_bridge::kJpgFormats, 4, true) { }

OvkBGIOW_G3_JPGNoExifDLL::~OvkBGIOW_G3_JPGNoExifDLL()
{
    Drop();
}

// Releases the encoder first, as it holds a plain pointer to the file or the adapter. It may be
// called with nothing open, which Open and OpenStream do to clear away an earlier picture.
void OvkBGIOW_G3_JPGNoExifDLL::Drop()
{
    m_encoder.reset();
    if (m_file && m_file->IsOpen())
        (void)m_file->Discard();  // never closed: the target stays as it was
    m_file.reset();
    m_adapter.reset();
}

// Expects the caller to have set m_file or m_adapter, and prefers the file. The encoder only
// borrows the pointer; the members keep ownership. On failure Drop also discards a file just
// created, so callers have only the base left to close.
OvkBResult OvkBGIOW_G3_JPGNoExifDLL::StartEncoder()
{
    // Cleared for each picture, so a Close without a successful EndWrite counts as unfinished.
    m_finished = false;
    OvkBGFioBase* file = m_file ? static_cast<OvkBGFioBase*>(m_file.get()) : m_adapter.get();
    m_encoder.reset(new (std::nothrow) OvkBGEjpgv6(file));
    if (!m_encoder || m_encoder->Open(1) != kOvkBGOk) {
        Drop();
        return kOvkBFailed;
    }
    return kOvkBOk;
}

OvkBResult OvkBGIOW_G3_JPGNoExifDLL::Open(const OvkBMPathName* path, const void* block, int size)
{
    Drop();
    if (!path || OvkBGIOW::Open(path, block, size) != kOvkBOk)
        return kOvkBFailed;
    m_file.reset(new (std::nothrow) OvkBGFio);
    // Creating the file comes before the encoder is made, because StartEncoder passes it the
    // file's address.
    if (!m_file || m_file->Create(ovkbg_codec_bridge::PathText(path)) != 0) {
        m_file.reset();
        (void)OvkBGIOW::Close();
        return kOvkBFailed;
    }
    if (StartEncoder() != kOvkBOk) {
        (void)OvkBGIOW::Close();
        return kOvkBFailed;
    }
    return kOvkBOk;
}

OvkBResult OvkBGIOW_G3_JPGNoExifDLL::OpenStream(OvkBMWrite* stream)
{
    Drop();
    if (!stream || OvkBGIOW::OpenStream(stream) != kOvkBOk)
        return kOvkBFailed;
    m_adapter.reset(new (std::nothrow) OvkBGIOW_G3_JPGNoExifDLL_FIO(stream));
    if (!m_adapter || StartEncoder() != kOvkBOk) {
        (void)OvkBGIOW::Close();
        return kOvkBFailed;
    }
    return kOvkBOk;
}

OvkBResult OvkBGIOW_G3_JPGNoExifDLL::SetBitmapInfo(const void* info, int length)
{
    if (!CheckBitmapInfo(info) || !m_encoder)
        return kOvkBFailed;
    return m_encoder->SetBitmapInfo(info, length, 0) == kOvkBGOk ? kOvkBOk : kOvkBFailed;
}

// Flag and quality are set before the encoder begins. A quality below 1 is raised to 1, so 0 or -5
// becomes 1 while 75 is passed unchanged. The encoder then supplies the row length for WriteLines.
OvkBResult OvkBGIOW_G3_JPGNoExifDLL::BeginWrite()
{
    if (!m_encoder)
        return kOvkBFailed;
    (void)m_encoder->SetAttribute(kOvkBGCodecProgressive, nullptr, m_jpegFlag, 0, 0);
    (void)m_encoder->SetQuality(m_quality < 1 ? 1 : m_quality);
    if (m_encoder->BeginWrite(0) != kOvkBGOk)
        return kOvkBFailed;
    int w = 0, h = 0, r = 0;
    if (m_encoder->GetImageInfo(&w, &h, &r, nullptr, nullptr, 0, 0) != kOvkBGOk)
        return kOvkBFailed;
    m_width = w;
    m_height = h < 0 ? -h : h;
    m_rowBytes = r;
    return kOvkBOk;
}

int OvkBGIOW_G3_JPGNoExifDLL::WriteRow(const void* row)
{
    return m_encoder ? m_encoder->WriteLine(row) : -1;
}

OvkBResult OvkBGIOW_G3_JPGNoExifDLL::EndWrite()
{
    // Remembered for Close, which uses it to choose between keeping and discarding the file.
    m_finished = m_encoder && m_encoder->EndWrite() == kOvkBGOk;
    return m_finished ? kOvkBOk : kOvkBFailed;
}

// Closes the encoder while its file or adapter still exists, then decides about the file. If
// EndWrite was not called or failed, the file is discarded and the result is kOvkBFailed, even
// when the encoder itself closed well. For a stream there is nothing to discard, so the result
// alone tells.
OvkBResult OvkBGIOW_G3_JPGNoExifDLL::Close()
{
    const bool encoderClosed = m_encoder && m_encoder->Close() == kOvkBGOk;
    OvkBResult r = m_finished && encoderClosed ? kOvkBOk : kOvkBFailed;
    m_finished = false;
    m_encoder.reset();
    if (m_file) {
        // Only a finished picture takes its target's place.
        const int closed = r == kOvkBOk ? m_file->Close() : m_file->Discard();
        if (closed != 0)
            r = kOvkBFailed;
        m_file.reset();
    }
    m_adapter.reset();
    if (OvkBGIOW::Close() != kOvkBOk)
        r = kOvkBFailed;
    return r;
}
