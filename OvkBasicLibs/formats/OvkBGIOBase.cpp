// The state the reader and writer bases share and the bodies behind their
// path, source, device and bitmap-information operations.
#include "OvkBGIO.h"

#include "OvkBMDevice.h"
#include "OvkBMPathName.h"

#include <windows.h>
#include <new>

// m_progress starts out on the object's own OvkBProgress, so it is usable before a caller supplies
// another.
OvkBGIOBase::OvkBGIOBase()
{
    m_ownProgress = new OvkBProgress;
    m_progress = m_ownProgress;
}

// Frees only what the object holds itself. m_device and m_progress may point at outside objects,
// so m_memDevice and m_ownProgress are deleted instead.
OvkBGIOBase::~OvkBGIOBase()
{
    delete m_path;
    delete m_memDevice;
    delete m_ownProgress;
    free(m_bitmapInfo);
}

// A null path or block keeps the earlier one. The path is copied but the block is only pointed to,
// so it must stay alive while it is read.
OvkBResult OvkBGIOBase::TakeSource(const OvkBMPathName* path, const void* block, int size)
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
    return kOvkBOk;
}

// A device that is already set wins over the block. With make false, m_device takes an existing
// m_memDevice or stays null.
OvkBResult OvkBGIOBase::UseMemoryDevice(bool make)
{
    if (!m_device && m_block && m_blockSize != 0) {
        if (!m_memDevice && make) {
            m_memDevice = new (std::nothrow) OvkBMDevice_Mem;
            if (!m_memDevice)
                return kOvkBNoMemory;
        }
        m_device = m_memDevice;
    }
    return kOvkBOk;
}

// The old copy goes first, so a null path clears the stored one and still reports
// kOvkBBadArgument.
OvkBResult OvkBGIOBase::SetPathCopy(const OvkBMPathName* path)
{
    delete m_path;
    m_path = nullptr;
    if (!path)
        return kOvkBBadArgument;
    m_path = new (std::nothrow) OvkBMPathName(*path);
    return m_path ? kOvkBOk : kOvkBFailed;
}

OvkBResult OvkBGIOBase::GetPathCopy(OvkBMPathName* path) const
{
    if (!m_path)
        return kOvkBFailed;
    if (!path)
        return kOvkBBadArgument;
    *path = *m_path;
    return kOvkBOk;
}

bool OvkBGIOBase::InfoGeometry(const void* info, int* width, int* height, int* bitCount)
{
    const BITMAPINFOHEADER* h = static_cast<const BITMAPINFOHEADER*>(info);
    if (!h)
        return false;
    *width = h->biWidth;
    *height = h->biHeight;
    *bitCount = h->biBitCount;
    return true;
}

int OvkBGIOBase::InfoHeight(const void* info)
{
    int w, h, b;
    if (!InfoGeometry(info, &w, &h, &b))
        return 0;
    // The most negative int has no positive counterpart and gives 0; -480, a top-down picture,
    // gives 480.
    return h == (-2147483647 - 1) ? 0 : (h < 0 ? -h : h);
}

int OvkBGIOBase::InfoWidth(const void* info)
{
    int w, h, b;
    return InfoGeometry(info, &w, &h, &b) ? w : 0;
}

int OvkBGIOBase::InfoRowBytes(const void* info)
{
    int w, h, b;
    return InfoGeometry(info, &w, &h, &b) ? OvkBGDefaultRowBytes(w, b) : 0;
}
