#ifndef OVKBGIO_H
#define OVKBGIO_H
// The reader and writer interfaces of the file layer and their bases.
//
// OvkBGIOR opens a file, describes its pictures and delivers their rows;
// OvkBGIOW takes a bitmap header and rows and writes them in its format.
// Pixels cross the interface as a packed DIB: a 40-byte BITMAPINFOHEADER,
// a palette of 4-byte entries and, for 16 and 32 bits with bit fields,
// three masks, then rows padded to four bytes. A negative height means rows
// top row first.
//
// Plug-in libraries hand over readers and writers that the library calls
// through their virtual operations: the declaration order below (after the
// five OvkBDLL operations) is a contract and never changes.
//
// Reading, in the order callers use: SetDevice, Open (path, 0, 0),
// SetRowOrder (1), LoadImage (0), GetImageDimensions (-1) and SetOutputSize,
// the bitmap information and geometry, BeginDecode, ReadLines until the
// height, EndDecode, UnloadImage, Close. Writing: SetDevice, attributes,
// Open, SetImageCount (1), BeginImage (0), SetBitmapInfo (top-down header),
// BeginWrite, WriteLines row by row, EndWrite, EndImage, Close.
#include "OvkBDLL.h"

#include <windows.h>
#include <stdint.h>
#include <stdlib.h>

// winuser.h maps LoadImage to LoadImageA; the reader's operation keeps its
// own name (Win32 callers use LoadImageA by its full name).
#ifdef LoadImage
#undef LoadImage
#endif

class OvkBGAttrValue;
class OvkBMDevice;
class OvkBMDevice_Mem;
class OvkBMPathName;
class OvkBMRead;
class OvkBMWrite;

// Row bytes of a header's width and bit count by the interface's table:
// 1, 4, 8, 16, 24, 32 and 64 bits, padded to four bytes; 0 for other bit
// counts and for sizes that do not fit.
int OvkBGDefaultRowBytes(int width, int bitCount);

// State and shared bodies of the reader and writer bases: the path, the
// memory block, the device, the progress and the cached bitmap information.
// It declares no virtual operation, so the interfaces' order is untouched.
class OvkBGIOBase : public OvkBDLL {
protected:
    OvkBGIOBase();
    ~OvkBGIOBase() override;

    // Keeps a copy of path when one is given and block and size when a block
    // is given; -2 when the copy cannot be made.
    OvkBResult TakeSource(const OvkBMPathName* path, const void* block, int size);
    // Without a device, a memory block is read through the owned memory
    // device, made here when make is set; -2 when it cannot be made.
    OvkBResult UseMemoryDevice(bool make);
    // The path replaced by a copy of path: -3 for null, -1 without memory.
    OvkBResult SetPathCopy(const OvkBMPathName* path);
    // A copy of the kept path: -1 without one, -3 for null.
    OvkBResult GetPathCopy(OvkBMPathName* path) const;
    // Frees the cached copy and makes a new one of size() bytes filled by
    // copy(destination); null when the size is below 1, memory runs out or
    // the copy fails.
    template <class Size, class Copy> void* CacheBitmapInfo(Size size, Copy copy);

    // Width, signed height and bit count of a bitmap header; false for null.
    static bool InfoGeometry(const void* info, int* width, int* height, int* bitCount);
    // Absolute height, width and row bytes of a bitmap header; 0 for null.
    static int InfoHeight(const void* info);
    static int InfoWidth(const void* info);
    static int InfoRowBytes(const void* info);

    OvkBMPathName* m_path = nullptr;  // owned, made on first use
    const void* m_block = nullptr;    // not owned
    int m_blockSize = 0;
    OvkBMDevice* m_device = nullptr;         // not owned
    OvkBMDevice_Mem* m_memDevice = nullptr;  // owned, made for memory blocks
    OvkBProgress* m_progress;                // the owned one or the caller's
    OvkBProgress* m_ownProgress;             // owned
    unsigned char* m_bitmapInfo = nullptr;   // owned cache of GetBitmapInfo
};

template <class Size, class Copy> void* OvkBGIOBase::CacheBitmapInfo(Size size, Copy copy)
{
    free(m_bitmapInfo);
    m_bitmapInfo = nullptr;
    try {
        const int n = size();
        if (n < 1)
            throw OvkBErrNo(kOvkBFailed);
        unsigned char* info = static_cast<unsigned char*>(malloc(static_cast<size_t>(n)));
        if (!info)
            throw OvkBErrNo(kOvkBNoMemory);
        const OvkBResult r = copy(info);
        if (r != kOvkBOk) {
            free(info);
            throw OvkBErrNo(r);
        }
        m_bitmapInfo = info;
    } catch (const OvkBErrNo&) {
        return nullptr;
    }
    return m_bitmapInfo;
}

// Base of every format reader. Holds the common state and the defaults.
class OvkBGIOR : public OvkBGIOBase {
public:
    OvkBGIOR();
    ~OvkBGIOR() override;

    virtual OvkBResult SetOutputSize(int width, int height) = 0;
    // Width and absolute height for a size selector; -1 asks for the full size.
    virtual OvkBResult GetImageDimensions(int* width, int* height, int selector) = 0;
    virtual int GetBitmapInfoSize() = 0;  // below 1 when nothing is loaded
    // An owned copy, valid until the next call or the reader's end.
    virtual void* GetBitmapInfo();
    virtual OvkBResult CopyBitmapInfo(void* destination) = 0;
    virtual void* ReadLinesAt(int skip, int count, int* done, void* destination);
    // Up to count rows from the current row on, GetBytesPerLine apart; with
    // no destination the answer points at the rows inside the reader. done
    // receives the rows delivered (-1 on failure); null at the end or on failure.
    virtual void* ReadLines(int count, int* done, void* destination) = 0;
    virtual OvkBResult StartRead() = 0;
    virtual int GetInfoTextCount() = 0;
    virtual OvkBResult GetInfoText(int index, OvkBGAttrValue* value) = 0;
    virtual OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) = 0;
    virtual OvkBResult SetAttribute(uint32_t key, const OvkBGAttrValue* value);
    virtual int GetThumbnailSize();
    virtual OvkBResult CopyThumbnail(void* destination);
    virtual OvkBResult SetBlendColour(const unsigned char* colour);
    virtual OvkBResult Open(const OvkBMPathName* path, const void* block, int size);
    virtual OvkBResult Close();
    virtual bool IsOpen();
    virtual OvkBResult Query23(int value);
    virtual OvkBResult BeginDecode();
    virtual OvkBResult EndDecode();
    virtual int GetRowOrder();
    virtual int GetImageCount();
    virtual int GetSizeCount();
    virtual OvkBResult SetPath(const OvkBMPathName* path);
    virtual OvkBResult GetPath(OvkBMPathName* path);
    virtual OvkBResult SetMemoryBlock(const void* block, int size);
    virtual const void* GetMemoryBlock(int* size);
    virtual OvkBResult SetDevice(OvkBMDevice* device);  // not owned
    virtual OvkBMDevice* GetDevice();
    virtual OvkBResult SetProgress(OvkBProgress* progress);  // not owned; null ignored
    virtual OvkBProgress* GetProgress();
    virtual OvkBResult SetStream(OvkBMRead* stream);  // non-null: caller-owned
    virtual OvkBMRead* GetStream();
    virtual bool GetOpenFlag();
    virtual bool GetLoadedFlag();
    virtual OvkBResult GetImagePosition(int* x, int* y);
    virtual int GetCurrentRow();
    virtual OvkBResult SetRowOrder(int order);  // 1 top row first, 2 bottom row first
    virtual OvkBResult SetImageCount(int count);
    virtual OvkBResult SetSizeCount(int count);
    virtual OvkBResult SetOpenFlag(bool flag);
    virtual OvkBResult SetLoadedFlag(bool flag);
    virtual OvkBResult SetUsesStream(bool flag);
    virtual bool UsesStream();
    virtual OvkBResult SetImagePosition(int x, int y);
    virtual OvkBResult SetCurrentRow(int row);
    virtual OvkBResult SetDecoding(bool flag);
    virtual bool IsDecoding();
    virtual int GetHeight();
    virtual int GetWidth();
    virtual int GetBytesPerLine();
    virtual int GetImageBytes();
    virtual OvkBResult SkipLines(int count);
    virtual OvkBResult LoadImage(int index);
    virtual bool IsImageLoaded();
    virtual OvkBResult UnloadImage();
    virtual OvkBResult Reserve(int value);
    virtual OvkBResult Unreserve();
    virtual bool IsReserved();
    virtual OvkBResult SetReserveValue(int value);
    virtual int GetReserveValue();
    virtual OvkBResult Query67(int, int, int, int, int);
    virtual OvkBResult Query68(int, int, int);
    virtual OvkBResult Query69();
    virtual OvkBResult Query70();
    virtual OvkBResult Query71(int, int, int);
    virtual bool GetFlag72();
    virtual OvkBResult SetFlag72(bool flag);

protected:
    OvkBMRead* m_stream = nullptr;
    bool m_streamSupplied = false;  // the caller owns m_stream
    bool m_streamMade = false;      // m_stream came from m_device
    bool m_open = false;
    bool m_loaded = false;
    bool m_decoding = false;
    int m_imageCount = 1;
    int m_sizeCount = 1;
    int m_rowOrder = 1;
    bool m_usesStream = true;
    int m_currentRow = 0;
    int m_imageX = 0;
    int m_imageY = 0;
    bool m_reserved = false;
    int m_reserveValue = 0;
    bool m_flag72 = false;
};

// Base of every format writer.
class OvkBGIOW : public OvkBGIOBase {
public:
    OvkBGIOW();
    ~OvkBGIOW() override;

    // True when the width is 1 to the largest width, the height is negative
    // with an absolute value up to the largest height, and the pixel count
    // (in 64 bits) is at most the largest pixel count.
    virtual bool CheckBitmapInfo(const void* header);
    virtual int GetInfoTextCount() = 0;
    virtual OvkBResult GetInfoText(int index, OvkBGAttrValue* value) = 0;
    virtual OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) = 0;
    // count rows of GetBytesPerLine bytes each, top row first.
    virtual OvkBResult WriteLines(int count, int* written, const void* rows) = 0;
    virtual OvkBResult SetBitmapInfo(const void* info, int length) = 0;
    virtual OvkBResult SetImageCount(int count);
    virtual int GetImageCount();
    virtual OvkBResult Query13(int);
    virtual OvkBResult BeginImage(int index);
    virtual OvkBResult Query15(int, int, int);
    virtual OvkBResult Query16(int, int);
    virtual OvkBResult SetImageBytes(int count);
    virtual bool IsImageOpen(int* value);
    virtual OvkBResult EndImage();
    virtual OvkBResult SetAttributeByIndex(int index, const OvkBGAttrValue* value);
    virtual OvkBResult SetAttribute(uint32_t key, const OvkBGAttrValue* value);
    virtual int GetBitmapInfoLength();
    virtual void* GetBitmapInfo();
    virtual OvkBResult CopyBitmapInfo(void* destination);
    virtual OvkBResult Query25(int);
    virtual OvkBResult OpenStream(OvkBMWrite* stream);  // the stream stays the caller's
    virtual OvkBResult Open(const OvkBMPathName* path, const void* block, int size);
    virtual OvkBResult OpenExisting(const OvkBMPathName* path, const void* block, int size);
    virtual OvkBResult Close();
    virtual bool IsOpen();
    virtual OvkBResult SetPath(const OvkBMPathName* path);
    virtual OvkBResult GetPath(OvkBMPathName* path);
    virtual OvkBResult SetMemoryBlock(const void* block, int size);
    virtual const void* GetMemoryBlock(int* size);
    virtual OvkBResult SetDevice(OvkBMDevice* device);  // not owned
    virtual OvkBMDevice* GetDevice();
    virtual OvkBResult SetProgress(OvkBProgress* progress);  // not owned; null ignored
    virtual OvkBProgress* GetProgress();
    virtual OvkBResult BeginWrite();
    virtual OvkBResult EndWrite();
    virtual OvkBResult SetFlag41(bool flag);
    virtual bool GetFlag41();
    virtual OvkBResult SetValue43(int value);
    virtual int GetValue43();
    virtual OvkBResult SetOpenFlagA(bool flag);
    virtual bool GetOpenFlagA();
    virtual OvkBResult SetOpenFlag(bool flag);  // both flags of the open pair
    virtual bool GetOpenFlagB();
    virtual OvkBResult SetPairFlagA(bool flag);
    virtual bool GetPairFlagA();
    virtual OvkBResult SetPairFlag(bool flag);
    virtual bool GetPairFlagB();
    virtual OvkBResult SetUsesDevice(bool flag);
    virtual bool UsesDevice();
    virtual OvkBMWrite* GetStream();
    virtual OvkBResult SetStream(OvkBMWrite* stream);  // non-null: caller-owned
    virtual OvkBResult Query57(int);
    virtual OvkBResult Query58(int);
    virtual OvkBResult Query59(int);
    virtual int GetHeight();
    virtual int GetWidth();
    virtual int GetBytesPerLine();
    virtual OvkBResult Query63(int);
    virtual int Query64();
    virtual OvkBResult Query65(int, int, int);
    virtual OvkBResult Query66(int, int, int, int, int);
    virtual OvkBResult Query67();
    virtual OvkBResult Query68();
    virtual OvkBResult Query69(int, int, int);
    virtual OvkBResult Query70(int, int, int);

protected:
    OvkBResult OpenCommon(const OvkBMPathName* path, const void* block, int size, bool existing);

    OvkBMWrite* m_stream = nullptr;
    bool m_streamSupplied = false;
    bool m_openA = false;
    bool m_openB = false;
    bool m_pairA = false;
    bool m_pairB = false;
    bool m_flag41 = false;
    int m_value43 = 0;
    int m_imageCount = 1;
    bool m_usesDevice = true;
    int m_maxWidth = 32767;
    int m_maxHeight = 32767;
    uint64_t m_maxPixels = 32767ull * 32767ull;
};

#endif
