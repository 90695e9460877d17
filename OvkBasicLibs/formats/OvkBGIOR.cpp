// The reader base: open and close through a device stream and the defaults
// of the reader interface (the state it shares with the writer base is in
// OvkBGIOBase.cpp).
#include "OvkBGIO.h"

#include "OvkBMDevice.h"
#include "OvkBMPathName.h"

// Packs the pixels into whole bytes, then rounds up to a multiple of 4, as bitmap rows require.
// Width 10 at 1 bit needs 2 bytes and gives 4; at 24 bits it needs 30 and gives 32. A negative
// width or a depth without a case gives 0.
int OvkBGDefaultRowBytes(int width, int bitCount)
{
    if (width < 0)
        return 0;
    // The sums run in 64 bits so that a large width cannot wrap: 1,000,000,000 pixels at 32 bits
    // make 4,000,000,000 bytes, which the last line turns into 0.
    const long long w = width;
    long long bytes;
    switch (bitCount) {
    case 1:
        bytes = ((w + 7) / 8 + 3) / 4 * 4;
        break;
    case 4:
        bytes = ((w + 1) / 2 + 3) / 4 * 4;
        break;
    case 8:
        bytes = (w + 3) / 4 * 4;
        break;
    case 16:
        bytes = (w * 2 + 3) / 4 * 4;
        break;
    case 24:
        bytes = (w * 3 + 3) / 4 * 4;
        break;
    case 32:
        bytes = (w * 4 + 3) / 4 * 4;
        break;
    case 64:
        bytes = (w * 8 + 3) / 4 * 4;
        break;
    default:
        return 0;
    }
    return bytes > 0x7FFFFFFF ? 0 : static_cast<int>(bytes);
}

OvkBGIOR::OvkBGIOR() = default;

// Only a stream this reader made goes back to the device; a supplied one is left to its owner.
// This runs before the base destructor deletes m_memDevice, so a stream made by the memory device
// can still be returned to it.
OvkBGIOR::~OvkBGIOR()
{
    try {
        if (m_stream && m_streamMade && !m_streamSupplied && m_device) {
            m_stream->Close();
            m_device->DeleteRead(m_stream);
        }
        m_stream = nullptr;
    } catch (...) {
        // A destructor never lets anything escape.
    }
}

void* OvkBGIOR::GetBitmapInfo()
{
    return CacheBitmapInfo([this] { return GetBitmapInfoSize(); }, [this](void* info) { return CopyBitmapInfo(info); });
}

// Skipping means reading and dropping rows one at a time: skip 3 and count 2 drops three rows and
// delivers the next two. A failed start or skip sets done to -1; after that, done is left to the
// final ReadLines.
void* OvkBGIOR::ReadLinesAt(int skip, int count, int* done, void* destination)
{
    if (StartRead() != kOvkBOk) {
        if (done)
            *done = -1;
        return nullptr;
    }
    for (int i = 0; i < skip; ++i) {
        int one = 0;
        if (!ReadLines(1, &one, nullptr)) {
            if (done)
                *done = -1;
            return nullptr;
        }
    }
    return ReadLines(count, done, destination);
}

OvkBResult OvkBGIOR::SetAttribute(uint32_t, const OvkBGAttrValue*)
{
    return kOvkBFailed;
}

int OvkBGIOR::GetThumbnailSize()
{
    return 0;
}

OvkBResult OvkBGIOR::CopyThumbnail(void*)
{
    return kOvkBFailed;
}

OvkBResult OvkBGIOR::SetBlendColour(const unsigned char*)
{
    return kOvkBFailed;
}

// Takes the source, settles the device, makes and opens the stream, then starts the progress.
// m_open is set last, so a failure on the way does not mark the reader open.
OvkBResult OvkBGIOR::Open(const OvkBMPathName* path, const void* block, int size)
{
    const OvkBResult taken = TakeSource(path, block, size);
    if (taken != kOvkBOk)
        return taken;
    // A call with no source at all relies on a stream that is already there, such as one from
    // SetStream, and uses it without opening it.
    if (!path && !block && size == 0) {
        if (!m_stream)
            return kOvkBFailed;
    } else {
        // Has to come before the m_device test below: a memory block with no device set gets its
        // device here.
        const OvkBResult device = UseMemoryDevice(true);
        if (device != kOvkBOk)
            return device;
        if (m_usesStream) {
            // The members are tested, not the arguments, because the path may come from an earlier
            // SetPath.
            if (!m_path && !(m_block && m_blockSize != 0))
                return kOvkBBadArgument;
            if (!m_device)
                return kOvkBFailed;
            // A stream already held is reused. The two flags record that a new one belongs to this
            // reader and must be given back through DeleteRead.
            if (!m_stream) {
                m_stream = m_device->CreateRead();
                if (!m_stream)
                    return kOvkBFailed;
                m_streamMade = true;
                m_streamSupplied = false;
            }
            const OvkBResult r = m_stream->Open(m_path, m_block, m_blockSize);
            if (r != kOvkBOk) {
                // A stream made for this open goes straight back.
                if (m_streamMade && !m_streamSupplied) {
                    m_device->DeleteRead(m_stream);
                    m_stream = nullptr;
                    m_streamMade = false;
                }
                return r;
            }
        }
    }
    // If the progress refuses, the stream stays held until Close or the destructor deals with it.
    const OvkBResult begun = m_progress->Begin();
    if (begun != kOvkBOk)
        return begun;
    m_open = true;
    return kOvkBOk;
}

// Does not test m_open, so it also cleans up after an Open that failed late. The stream's own
// result is returned, but the rest of the cleanup runs whatever it is.
OvkBResult OvkBGIOR::Close()
{
    m_open = false;
    OvkBResult result = kOvkBOk;
    if (m_usesStream && m_stream && m_device) {
        result = m_stream->Close();
        // A supplied stream is closed as well but not deleted. Both kinds are forgotten below, so
        // a supplied stream must be set again before the next Open.
        if (m_streamMade && !m_streamSupplied)
            m_device->DeleteRead(m_stream);
        m_stream = nullptr;
        m_streamMade = false;
        m_streamSupplied = false;
    }
    m_progress->End();
    // The path lasts for one open only, while the memory block and the device stay set.
    delete m_path;
    m_path = nullptr;
    return result;
}

bool OvkBGIOR::IsOpen()
{
    return m_open;
}

OvkBResult OvkBGIOR::Query23(int)
{
    return kOvkBOk;
}

// Only the row counter is reset here; m_decoding is left alone and has its own setter.
OvkBResult OvkBGIOR::BeginDecode()
{
    m_currentRow = 0;
    return kOvkBOk;
}

OvkBResult OvkBGIOR::EndDecode()
{
    return kOvkBOk;
}

int OvkBGIOR::GetRowOrder()
{
    return m_rowOrder;
}

int OvkBGIOR::GetImageCount()
{
    return m_imageCount;
}

int OvkBGIOR::GetSizeCount()
{
    return m_sizeCount;
}

OvkBResult OvkBGIOR::SetPath(const OvkBMPathName* path)
{
    return SetPathCopy(path);
}

OvkBResult OvkBGIOR::GetPath(OvkBMPathName* path)
{
    return GetPathCopy(path);
}

// Stores both values as given, so a null block clears the old one, unlike in Open, where null
// keeps it.
OvkBResult OvkBGIOR::SetMemoryBlock(const void* block, int size)
{
    m_block = block;
    m_blockSize = size;
    return kOvkBOk;
}

const void* OvkBGIOR::GetMemoryBlock(int* size)
{
    if (size)
        *size = m_blockSize;
    return m_block;
}

// The device is borrowed. Change it only while no stream made by the previous device is held,
// because Close and the destructor return the stream through the current m_device.
OvkBResult OvkBGIOR::SetDevice(OvkBMDevice* device)
{
    m_device = device;
    return kOvkBOk;
}

OvkBMDevice* OvkBGIOR::GetDevice()
{
    return m_device;
}

// Null is ignored because Open and Close use m_progress without a test. The object set here stays
// the caller's and must outlive its use.
OvkBResult OvkBGIOR::SetProgress(OvkBProgress* progress)
{
    if (progress)
        m_progress = progress;
    return kOvkBOk;
}

OvkBProgress* OvkBGIOR::GetProgress()
{
    return m_progress;
}

OvkBResult OvkBGIOR::SetStream(OvkBMRead* stream)
{
    // A stream this reader made is given back before it is replaced.
    if (m_stream && m_streamMade && !m_streamSupplied && m_device && m_stream != stream) {
        m_stream->Close();
        m_device->DeleteRead(m_stream);
    }
    m_stream = stream;
    // Setting the stream that is already held hands its ownership to the caller: it is not closed
    // above, and from here on it counts as supplied. Null leaves the reader without a stream, so
    // the next Open with a source makes one.
    m_streamSupplied = stream != nullptr;
    m_streamMade = false;
    return kOvkBOk;
}

OvkBMRead* OvkBGIOR::GetStream()
{
    return m_stream;
}

bool OvkBGIOR::GetOpenFlag()
{
    return m_open;
}

bool OvkBGIOR::GetLoadedFlag()
{
    return m_loaded;
}

OvkBResult OvkBGIOR::GetImagePosition(int* x, int* y)
{
    if (!x || !y)
        return kOvkBBadArgument;
    *x = m_imageX;
    *y = m_imageY;
    return kOvkBOk;
}

int OvkBGIOR::GetCurrentRow()
{
    return m_currentRow;
}

// Only 1 and 2 can be stored; a value other than 2 becomes 1.
OvkBResult OvkBGIOR::SetRowOrder(int order)
{
    m_rowOrder = order == 2 ? 2 : 1;
    return kOvkBOk;
}

// The count is the upper bound for the index LoadImage accepts.
OvkBResult OvkBGIOR::SetImageCount(int count)
{
    m_imageCount = count;
    return kOvkBOk;
}

OvkBResult OvkBGIOR::SetSizeCount(int count)
{
    m_sizeCount = count;
    return kOvkBOk;
}

OvkBResult OvkBGIOR::SetOpenFlag(bool flag)
{
    m_open = flag;
    return kOvkBOk;
}

OvkBResult OvkBGIOR::SetLoadedFlag(bool flag)
{
    m_loaded = flag;
    return kOvkBOk;
}

// With false, Open skips making and opening a stream, and Close leaves m_stream untouched.
OvkBResult OvkBGIOR::SetUsesStream(bool flag)
{
    m_usesStream = flag;
    return kOvkBOk;
}

bool OvkBGIOR::UsesStream()
{
    return m_usesStream;
}

OvkBResult OvkBGIOR::SetImagePosition(int x, int y)
{
    m_imageX = x;
    m_imageY = y;
    return kOvkBOk;
}

// Moves the counter only; no row is read or skipped.
OvkBResult OvkBGIOR::SetCurrentRow(int row)
{
    m_currentRow = row;
    return kOvkBOk;
}

OvkBResult OvkBGIOR::SetDecoding(bool flag)
{
    m_decoding = flag;
    return kOvkBOk;
}

bool OvkBGIOR::IsDecoding()
{
    return m_decoding;
}

int OvkBGIOR::GetHeight()
{
    return InfoHeight(GetBitmapInfo());
}

int OvkBGIOR::GetWidth()
{
    return InfoWidth(GetBitmapInfo());
}

int OvkBGIOR::GetBytesPerLine()
{
    return InfoRowBytes(GetBitmapInfo());
}

// Rounds each row up to 32 bits and multiplies by the row count: 10 by -5 at 24 bits gives 8 units
// of 4 bytes, 32 per row and 160 in all. The height is widened before its sign is changed, so the
// most negative int works too.
int OvkBGIOR::GetImageBytes()
{
    int w, h, b;
    if (!InfoGeometry(GetBitmapInfo(), &w, &h, &b) || w < 0)
        return 0;
    const long long rows = h < 0 ? -static_cast<long long>(h) : h;
    const long long bytes = rows * ((static_cast<long long>(w) * b + 31) / 32) * 4;
    return bytes > 0x7FFFFFFF ? 0 : static_cast<int>(bytes);
}

// Rows read before a failure stay consumed. A count of 0 or less only starts the reading.
OvkBResult OvkBGIOR::SkipLines(int count)
{
    const OvkBResult r = StartRead();
    if (r != kOvkBOk)
        return r;
    for (int i = 0; i < count; ++i) {
        int one = 0;
        if (!ReadLines(1, &one, nullptr))
            return kOvkBFailed;
    }
    return kOvkBOk;
}

// Reads no pixels; it checks the state and sets the flag. With an image count of 1 only index 0
// passes, and a second load needs UnloadImage first.
OvkBResult OvkBGIOR::LoadImage(int index)
{
    if (!m_open)
        return kOvkBNotOpen;
    if (index < 0 || index >= m_imageCount)
        return kOvkBBadArgument;
    if (m_loaded)
        return kOvkBFailed;
    m_loaded = true;
    return kOvkBOk;
}

// Close clears m_open but not m_loaded, so both have to be tested.
bool OvkBGIOR::IsImageLoaded()
{
    return m_open && m_loaded;
}

OvkBResult OvkBGIOR::UnloadImage()
{
    if (!m_loaded)
        return kOvkBFailed;
    m_loaded = false;
    return kOvkBOk;
}

// A value of 0 keeps the stored reserve value and only sets the mark. If storing another value
// fails, the mark is not set.
OvkBResult OvkBGIOR::Reserve(int value)
{
    if (value != 0) {
        const OvkBResult r = SetReserveValue(value);
        if (r != kOvkBOk)
            return r;
    }
    m_reserved = true;
    return kOvkBOk;
}

// Reservations are not counted: one call undoes several Reserve calls. The reserve value is kept.
OvkBResult OvkBGIOR::Unreserve()
{
    if (!m_reserved)
        return kOvkBFailed;
    m_reserved = false;
    return kOvkBOk;
}

bool OvkBGIOR::IsReserved()
{
    return m_reserved;
}

OvkBResult OvkBGIOR::SetReserveValue(int value)
{
    m_reserveValue = value;
    return kOvkBOk;
}

int OvkBGIOR::GetReserveValue()
{
    return m_reserveValue;
}

OvkBResult OvkBGIOR::Query67(int, int, int, int, int)
{
    return kOvkBFailed;
}

OvkBResult OvkBGIOR::Query68(int, int, int)
{
    return kOvkBOk;
}

OvkBResult OvkBGIOR::Query69()
{
    return kOvkBOk;
}

OvkBResult OvkBGIOR::Query70()
{
    return kOvkBOk;
}

OvkBResult OvkBGIOR::Query71(int, int, int)
{
    return kOvkBFailed;
}

bool OvkBGIOR::GetFlag72()
{
    return m_flag72;
}

OvkBResult OvkBGIOR::SetFlag72(bool flag)
{
    m_flag72 = flag;
    return kOvkBOk;
}
