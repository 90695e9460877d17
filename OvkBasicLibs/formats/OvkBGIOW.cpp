// The writer base: common state, open and close through a device stream,
// the header check and the defaults of the writer interface.
#include "OvkBGIO.h"

#include "OvkBMDevice.h"
#include "OvkBMPathName.h"

#include <windows.h>
#include <new>
#include <stdlib.h>

OvkBGIOW::OvkBGIOW()
{
    m_ownProgress = new OvkBProgress;
    m_progress = m_ownProgress;
}

OvkBGIOW::~OvkBGIOW()
{
    try {
        if (m_stream && !m_streamSupplied && m_device) {
            m_stream->Close();
            m_device->DeleteWrite(m_stream);
        }
        m_stream = nullptr;
        delete m_path;
        delete m_memDevice;
        delete m_ownProgress;
        free(m_bitmapInfo);
    } catch (...) {
        // A destructor never lets anything escape.
    }
}

bool OvkBGIOW::CheckBitmapInfo(const void* header)
{
    if (!header)
        return false;
    const BITMAPINFOHEADER* h = static_cast<const BITMAPINFOHEADER*>(header);
    const long long width = h->biWidth;
    const long long height = h->biHeight;
    if (width < 1 || width > m_maxWidth)
        return false;
    if (height >= 0 || -height > m_maxHeight)
        return false;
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
    free(m_bitmapInfo);
    m_bitmapInfo = nullptr;
    try {
        const int size = GetBitmapInfoLength();
        if (size < 1)
            throw OvkBErrNo(kOvkBFailed);
        unsigned char* copy = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
        if (!copy)
            throw OvkBErrNo(kOvkBNoMemory);
        const OvkBResult r = CopyBitmapInfo(copy);
        if (r != kOvkBOk) {
            free(copy);
            throw OvkBErrNo(r);
        }
        m_bitmapInfo = copy;
    } catch (const OvkBErrNo&) {
        return nullptr;
    }
    return m_bitmapInfo;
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
    SetStream(stream);
    const OvkBResult r = m_progress->Begin();
    if (r != kOvkBOk)
        return r;
    SetOpenFlag(true);
    return kOvkBOk;
}

OvkBResult OvkBGIOW::OpenCommon(const OvkBMPathName* path, const void* block, int size, bool existing)
{
    if (path) {
        if (!m_path) {
            m_path = new (std::nothrow) OvkBMPathName;
            if (!m_path)
                return kOvkBNoMemory;
        }
        *m_path = *path;
    }
    if (block) {
        m_block = block;
        m_blockSize = size;
    }
    if (!m_device && m_block && m_blockSize != 0) {
        if (!m_memDevice && !existing) {
            m_memDevice = new (std::nothrow) OvkBMDevice_Mem;
            if (!m_memDevice)
                return kOvkBNoMemory;
        }
        m_device = m_memDevice;
    }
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
        m_stream = m_device->CreateWrite();
        m_streamSupplied = false;
        if (!m_stream)
            return kOvkBFailed;
        const OvkBResult r = existing ? m_stream->OpenExisting(m_path, m_block, m_blockSize)
                                      : m_stream->Create(m_path, m_block, m_blockSize);
        if (r != kOvkBOk) {
            m_device->DeleteWrite(m_stream);
            m_stream = nullptr;
            return r;
        }
    }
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
    if (m_usesDevice && m_stream && m_device) {
        result = m_stream->Close();
        if (!m_streamSupplied)
            m_device->DeleteWrite(m_stream);
    }
    m_stream = nullptr;
    m_streamSupplied = false;
    m_progress->End();
    delete m_path;
    m_path = nullptr;
    return result;
}

bool OvkBGIOW::IsOpen()
{
    return m_openA || m_openB;
}

OvkBResult OvkBGIOW::SetPath(const OvkBMPathName* path)
{
    delete m_path;
    m_path = nullptr;
    if (!path)
        return kOvkBBadArgument;
    m_path = new (std::nothrow) OvkBMPathName(*path);
    return m_path ? kOvkBOk : kOvkBFailed;
}

OvkBResult OvkBGIOW::GetPath(OvkBMPathName* path)
{
    if (!m_path)
        return kOvkBFailed;
    if (!path)
        return kOvkBBadArgument;
    *path = *m_path;
    return kOvkBOk;
}

OvkBResult OvkBGIOW::SetMemoryBlock(const void* block, int size)
{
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
    m_device = device;
    return kOvkBOk;
}

OvkBMDevice* OvkBGIOW::GetDevice()
{
    return m_device;
}

OvkBResult OvkBGIOW::SetProgress(OvkBProgress* progress)
{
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
    if (m_stream && !m_streamSupplied && m_device && m_stream != stream) {
        m_stream->Close();
        m_device->DeleteWrite(m_stream);
    }
    m_stream = stream;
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

bool OvkBGIOW::InfoGeometry(int* width, int* height, int* bitCount)
{
    const BITMAPINFOHEADER* h = static_cast<const BITMAPINFOHEADER*>(GetBitmapInfo());
    if (!h)
        return false;
    *width = h->biWidth;
    *height = h->biHeight;
    *bitCount = h->biBitCount;
    return true;
}

int OvkBGIOW::GetHeight()
{
    int w, h, b;
    if (!InfoGeometry(&w, &h, &b))
        return 0;
    return h == (-2147483647 - 1) ? 0 : (h < 0 ? -h : h);
}

int OvkBGIOW::GetWidth()
{
    int w, h, b;
    return InfoGeometry(&w, &h, &b) ? w : 0;
}

int OvkBGIOW::GetBytesPerLine()
{
    int w, h, b;
    return InfoGeometry(&w, &h, &b) ? OvkBGDefaultRowBytes(w, b) : 0;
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
