// The writer base: open and close through a device stream, the header check
// and the defaults of the writer interface (the state it shares with the
// reader base is in OvkBGIOBase.cpp).
#include "OvkBGIO.h"

#include "OvkBMDevice.h"
#include "OvkBMPathName.h"

#include <windows.h>

OvkBGIOW::OvkBGIOW() = default;

OvkBGIOW::~OvkBGIOW()
{
    try {
        // Only a stream this writer got from its device goes back; one supplied through SetStream
        // or OpenStream belongs to the caller. The device must therefore outlive the writer.
        if (m_stream && !m_streamSupplied && m_device) {
            m_stream->Close();
            m_device->DeleteWrite(m_stream);
        }
        m_stream = nullptr;
    } catch (...) {
        // A destructor never lets anything escape.
    }
}

// Accepts only headers with a negative biHeight, which in a BITMAPINFOHEADER means rows stored top
// to bottom. Example: 640 by -480 passes the sign test and counts as 307200 pixels against
// m_maxPixels.
bool OvkBGIOW::CheckBitmapInfo(const void* header)
{
    if (!header)
        return false;
    const BITMAPINFOHEADER* h = static_cast<const BITMAPINFOHEADER*>(header);
    // Widened before the sign is turned, because the lowest 32-bit height has no positive
    // counterpart in 32 bits.
    const long long width = h->biWidth;
    const long long height = h->biHeight;
    if (width < 1 || width > m_maxWidth)
        return false;
    if (height >= 0 || -height > m_maxHeight)
        return false;
    // Both factors are positive and below 2 to the power of 32 by now, so the 64-bit product
    // cannot wrap.
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(-height) <= m_maxPixels;
}

OvkBResult OvkBGIOW::SetImageCount(int count)
{
    m_imageCount = count;
    return kOvkBOk;
}

int OvkBGIOW::GetImageCount()
{
    return m_imageCount;
}

OvkBResult OvkBGIOW::Query13(int)
{
    return kOvkBOk;
}

OvkBResult OvkBGIOW::BeginImage(int)
{
    return kOvkBOk;
}

// Several defaults in this class answer kOvkBFailed to say that the operation is not supported,
// while hooks with nothing to do, such as BeginImage and EndImage, answer kOvkBOk.
OvkBResult OvkBGIOW::Query15(int, int, int)
{
    return kOvkBFailed;
}

OvkBResult OvkBGIOW::Query16(int, int)
{
    return kOvkBFailed;
}

OvkBResult OvkBGIOW::SetImageBytes(int)
{
    return kOvkBFailed;
}

bool OvkBGIOW::IsImageOpen(int*)
{
    // The int argument is left untouched, so a caller must not read it after a false.
    return false;
}

OvkBResult OvkBGIOW::EndImage()
{
    return kOvkBOk;
}

OvkBResult OvkBGIOW::SetAttributeByIndex(int, const OvkBGAttrValue*)
{
    return kOvkBFailed;
}

OvkBResult OvkBGIOW::SetAttribute(uint32_t, const OvkBGAttrValue*)
{
    return kOvkBFailed;
}

int OvkBGIOW::GetBitmapInfoLength()
{
    return 0;
}

void* OvkBGIOW::GetBitmapInfo()
{
    // Length and content are fetched through the writer's own two methods. With the defaults here
    // the length is 0 and the copy fails, so a format that has a header needs to override both.
    return CacheBitmapInfo([this] { return GetBitmapInfoLength(); },
                           [this](void* info) { return CopyBitmapInfo(info); });
}

OvkBResult OvkBGIOW::CopyBitmapInfo(void*)
{
    return kOvkBFailed;
}

OvkBResult OvkBGIOW::Query25(int)
{
    return kOvkBOk;
}

OvkBResult OvkBGIOW::OpenStream(OvkBMWrite* stream)
{
    // Marks the stream as supplied, so this writer will not delete it.
    SetStream(stream);
    // If the progress refuses, the stream stays set but the writer does not count as open.
    const OvkBResult r = m_progress->Begin();
    if (r != kOvkBOk)
        return r;
    SetOpenFlag(true);
    return kOvkBOk;
}

// Common path of Open and OpenExisting: take over path or block, settle the device, make a stream,
// start the progress, and only then raise the open flags. The last argument chooses between
// creating the target and opening one that exists.
OvkBResult OvkBGIOW::OpenCommon(const OvkBMPathName* path, const void* block, int size, bool existing)
{
    OvkBResult taken = TakeSource(path, block, size);
    if (taken == kOvkBOk)
        taken = UseMemoryDevice(!existing);
    if (taken != kOvkBOk)
        return taken;
    // A writer that does not use a device skips the stream altogether and only starts the
    // progress.
    if (m_usesDevice) {
        if (!m_path)
            return kOvkBBadArgument;
        if (!m_device)
            return kOvkBFailed;
        // Always a new stream; one made before for this writer goes back.
        if (m_stream && !m_streamSupplied) {
            m_stream->Close();
            m_device->DeleteWrite(m_stream);
        }
        // A stream supplied earlier is merely forgotten here; it is neither closed nor deleted.
        m_stream = m_device->CreateWrite();
        m_streamSupplied = false;
        if (!m_stream)
            return kOvkBFailed;
        const OvkBResult r = existing ? m_stream->OpenExisting(m_path, m_block, m_blockSize)
                                      : m_stream->Create(m_path, m_block, m_blockSize);
        // The stream never opened, so it goes back without a Close. Clearing the pointer keeps the
        // destructor from deleting it again.
        if (r != kOvkBOk) {
            m_device->DeleteWrite(m_stream);
            m_stream = nullptr;
            return r;
        }
    }
    // When this fails, the stream made above stays with the writer and is given back by the next
    // open, by Close or by the destructor.
    const OvkBResult begun = m_progress->Begin();
    if (begun != kOvkBOk)
        return begun;
    SetOpenFlag(true);
    return kOvkBOk;
}

OvkBResult OvkBGIOW::Open(const OvkBMPathName* path, const void* block, int size)
{
    return OpenCommon(path, block, size, false);
}

OvkBResult OvkBGIOW::OpenExisting(const OvkBMPathName* path, const void* block, int size)
{
    return OpenCommon(path, block, size, true);
}

OvkBResult OvkBGIOW::Close()
{
    m_openA = false;
    m_openB = false;
    OvkBResult result = kOvkBOk;
    // A supplied stream is closed here too but not deleted, whereas SetStream and the destructor
    // leave it entirely alone.
    if (m_usesDevice && m_stream && m_device) {
        result = m_stream->Close();
        if (!m_streamSupplied)
            m_device->DeleteWrite(m_stream);
    }
    m_stream = nullptr;
    m_streamSupplied = false;
    m_progress->End();
    // The path is the writer's own copy. It is cleared after the delete so that Close can be
    // called again.
    delete m_path;
    m_path = nullptr;
    // The code comes from closing the stream, where a late write error can show up; without a
    // stream it is kOvkBOk.
    return result;
}

bool OvkBGIOW::IsOpen()
{
    // Either flag is enough. SetOpenFlag moves both together, SetOpenFlagA only the first.
    return m_openA || m_openB;
}

OvkBResult OvkBGIOW::SetPath(const OvkBMPathName* path)
{
    return SetPathCopy(path);
}

OvkBResult OvkBGIOW::GetPath(OvkBMPathName* path)
{
    return GetPathCopy(path);
}

OvkBResult OvkBGIOW::SetMemoryBlock(const void* block, int size)
{
    // Only the pointer is stored, so the block must stay valid for as long as the writer uses it.
    m_block = block;
    m_blockSize = size;
    return kOvkBOk;
}

const void* OvkBGIOW::GetMemoryBlock(int* size)
{
    if (size)
        *size = m_blockSize;
    return m_block;
}

OvkBResult OvkBGIOW::SetDevice(OvkBMDevice* device)
{
    // The writer's own stream is given back through m_device, so the device may change only while
    // no such stream is held.
    m_device = device;
    return kOvkBOk;
}

OvkBMDevice* OvkBGIOW::GetDevice()
{
    return m_device;
}

OvkBResult OvkBGIOW::SetProgress(OvkBProgress* progress)
{
    // Null is ignored and the progress in place stays, because opening and closing call m_progress
    // without testing it.
    if (progress)
        m_progress = progress;
    return kOvkBOk;
}

OvkBProgress* OvkBGIOW::GetProgress()
{
    return m_progress;
}

OvkBResult OvkBGIOW::BeginWrite()
{
    return kOvkBOk;
}

OvkBResult OvkBGIOW::EndWrite()
{
    return kOvkBOk;
}

OvkBResult OvkBGIOW::SetFlag41(bool flag)
{
    m_flag41 = flag;
    return kOvkBOk;
}

bool OvkBGIOW::GetFlag41()
{
    return m_flag41;
}

OvkBResult OvkBGIOW::SetValue43(int value)
{
    m_value43 = value;
    return kOvkBOk;
}

int OvkBGIOW::GetValue43()
{
    return m_value43;
}

OvkBResult OvkBGIOW::SetOpenFlagA(bool flag)
{
    m_openA = flag;
    return kOvkBOk;
}

bool OvkBGIOW::GetOpenFlagA()
{
    return m_openA;
}

OvkBResult OvkBGIOW::SetOpenFlag(bool flag)
{
    m_openA = flag;
    m_openB = flag;
    return kOvkBOk;
}

bool OvkBGIOW::GetOpenFlagB()
{
    return m_openB;
}

OvkBResult OvkBGIOW::SetPairFlagA(bool flag)
{
    m_pairA = flag;
    return kOvkBOk;
}

bool OvkBGIOW::GetPairFlagA()
{
    return m_pairA;
}

OvkBResult OvkBGIOW::SetPairFlag(bool flag)
{
    // Sets both flags of the pair; SetPairFlagA changes the first alone.
    m_pairA = flag;
    m_pairB = flag;
    return kOvkBOk;
}

bool OvkBGIOW::GetPairFlagB()
{
    return m_pairB;
}

OvkBResult OvkBGIOW::SetUsesDevice(bool flag)
{
    // Decides whether OpenCommon makes a stream and whether Close closes it, so it should keep its
    // value between the two.
    m_usesDevice = flag;
    return kOvkBOk;
}

bool OvkBGIOW::UsesDevice()
{
    return m_usesDevice;
}

OvkBMWrite* OvkBGIOW::GetStream()
{
    return m_stream;
}

OvkBResult OvkBGIOW::SetStream(OvkBMWrite* stream)
{
    // A stream made by the device is closed and given back before it is replaced. Passing the
    // stream already held skips this, since it would otherwise be deleted while still in use.
    if (m_stream && !m_streamSupplied && m_device && m_stream != stream) {
        m_stream->Close();
        m_device->DeleteWrite(m_stream);
    }
    m_stream = stream;
    // From here on a non-null stream counts as the caller's, even if it is the one the device
    // made. Null resets the mark.
    m_streamSupplied = stream != nullptr;
    return kOvkBOk;
}

OvkBResult OvkBGIOW::Query57(int)
{
    return kOvkBOk;
}

OvkBResult OvkBGIOW::Query58(int)
{
    return kOvkBFailed;
}

OvkBResult OvkBGIOW::Query59(int)
{
    return kOvkBFailed;
}

int OvkBGIOW::GetHeight()
{
    // Height, width and row bytes are all derived from the bitmap header, so a writer that
    // supplies its header gets these three without overriding them.
    return InfoHeight(GetBitmapInfo());
}

int OvkBGIOW::GetWidth()
{
    return InfoWidth(GetBitmapInfo());
}

int OvkBGIOW::GetBytesPerLine()
{
    return InfoRowBytes(GetBitmapInfo());
}

OvkBResult OvkBGIOW::Query63(int)
{
    return kOvkBFailed;
}

int OvkBGIOW::Query64()
{
    return 1;
}

OvkBResult OvkBGIOW::Query65(int, int, int)
{
    return kOvkBFailed;
}

OvkBResult OvkBGIOW::Query66(int, int, int, int, int)
{
    return kOvkBFailed;
}

OvkBResult OvkBGIOW::Query67()
{
    return kOvkBOk;
}

OvkBResult OvkBGIOW::Query68()
{
    return kOvkBOk;
}

OvkBResult OvkBGIOW::Query69(int, int, int)
{
    return kOvkBFailed;
}

OvkBResult OvkBGIOW::Query70(int, int, int)
{
    return kOvkBFailed;
}
