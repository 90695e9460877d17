#ifndef OVKBGIORDERIVE_H
#define OVKBGIORDERIVE_H
// The reader facade and the module's default accesses.
//
// OvkBGIORDerive reads a picture without knowing its format: it asks a
// device access for a device and a reader access for the reader of the
// path's extension, opens the reader and forwards the reader interface. It
// loads picture 0 and chooses the full size on its own when a caller asks
// for geometry or rows first, begins decoding on the first row request, and
// turns every exception inside a reader into a result code (-14, or 0/null
// for value results). It also reads pictures held in memory or in a library
// byte stream, with a reader chosen by type number.
//
// Codes: 0 success, -1 failure, -3 bad argument, -6 nothing open, -8
// already open, -14 an exception was caught.
#include "OvkBDLL.h"

#include <windows.h>
#include <stdint.h>

// winuser.h maps LoadImage to LoadImageA; the facade's operation keeps its
// own name whichever header a caller included first (as in OvkBGIO.h).
#ifdef LoadImage
#undef LoadImage
#endif

class OvkBGAttrValue;
class OvkBGIOR;
class OvkBGIORAccess;
class OvkBGIOWAccess;
class OvkBMDevice;
class OvkBMDeviceAccess;
class OvkBMPathName;
class OvkBMRead;
class OvkZStorage;

class OvkBGIORDerive {
public:
    OvkBGIORDerive() = default;
    OvkBGIORDerive(const OvkBGIORDerive&) = delete;
    OvkBGIORDerive& operator=(const OvkBGIORDerive&) = delete;

    virtual OvkBResult OpenReader(const OvkBMPathName* path, const void* block, int size);
    virtual OvkBResult OpenStorage(OvkZStorage* storage, int type, OvkBGIORAccess* readers);
    virtual OvkBResult Open(const char* path, OvkBMDeviceAccess* devices = nullptr, OvkBGIORAccess* readers = nullptr,
                            OvkBProgress* progress = nullptr);
    virtual OvkBResult OpenPath(const OvkBMPathName* path, OvkBMDeviceAccess* devices = nullptr,
                                OvkBGIORAccess* readers = nullptr, OvkBProgress* progress = nullptr);
    virtual OvkBResult OpenMemory(const void* block, int size, int type, OvkBGIORAccess* readers);
    virtual OvkBResult Close();
    virtual OvkBResult SetOutputSize(int width, int height);
    virtual OvkBResult GetImageDimensions(int* width, int* height, int selector);
    virtual int GetBitmapInfoSize();
    virtual void* GetBitmapInfo();
    virtual OvkBResult CopyBitmapInfo(void* destination);
    virtual void* ReadLinesAt(int skip, int count, int* done, void* destination);
    virtual void* ReadLines(int count, int* done, void* destination);
    virtual OvkBResult StartRead();
    virtual int GetInfoTextCount();
    virtual OvkBResult GetInfoText(int index, OvkBGAttrValue* value);
    virtual OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value);
    virtual OvkBResult SetAttribute(uint32_t key, const OvkBGAttrValue* value);
    virtual int GetThumbnailSize();
    virtual OvkBResult CopyThumbnail(void* destination);
    virtual OvkBResult SetBlendColour(const unsigned char* colour);
    virtual bool IsOpen();
    virtual OvkBResult Query23(int value);
    virtual int GetImageBytes();
    virtual OvkBResult LoadImage(int index);
    virtual bool IsImageLoaded();
    virtual OvkBResult UnloadImage();
    virtual int GetRowOrder();
    virtual int GetImageCount();
    virtual int GetSizeCount();
    virtual OvkBResult GetImagePosition(int* x, int* y);
    virtual int GetCurrentRow();
    virtual int GetHeight();
    virtual int GetWidth();
    virtual int GetBytesPerLine();
    virtual OvkBResult BeginDecode();
    virtual OvkBResult EndDecode();
    virtual OvkBResult SetPath(const OvkBMPathName* path);
    virtual OvkBResult GetPath(OvkBMPathName* path);
    virtual OvkBResult SetMemoryBlock(const void* block, int size);
    virtual const void* GetMemoryBlock(int* size);
    virtual OvkBResult SetDevice(OvkBMDevice* device);
    virtual OvkBMDevice* GetDevice();
    virtual OvkBResult SetProgress(OvkBProgress* progress);  // not owned
    virtual OvkBProgress* GetProgress();
    virtual OvkBResult SetStream(OvkBMRead* stream);
    virtual OvkBMRead* GetStream();
    virtual bool GetOpenFlag();
    virtual bool GetLoadedFlag();
    virtual OvkBResult SetRowOrder(int order);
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
    virtual OvkBResult SkipLines(int count);
    virtual OvkBResult Reserve(int value);
    virtual OvkBResult Unreserve();
    virtual bool IsReserved();
    virtual OvkBResult SetReader(OvkBGIOR* reader);  // not owned
    virtual OvkBGIOR* GetReader();
    virtual int GetVersion() { return 1; }
    virtual OvkBResult GetName(char* buffer);
    // Closes when open, then deletes the owned stream and reader.
    virtual ~OvkBGIORDerive();

protected:
    // Loads picture 0 when none is loaded and chooses the full size when
    // none was chosen; the first failure is answered.
    OvkBResult MakeReady();
    OvkBResult BeginDecodeInner();
    // A reader, decoding begun (the first row request begins it) and the
    // picture ready: the first failure is answered.
    OvkBResult ReadyForRows();
    void SizeChosen(bool chosen);  // also clears the reader's decoding flag
    void DeleteOwned();
    // With m_ownedStream open: the readers' reader of the type becomes the
    // owned reader, reads the stream and is opened.
    OvkBResult ReadOwnedStream(int type, OvkBGIORAccess* readers);

    OvkBMDeviceAccess* m_devices = nullptr;  // not owned
    OvkBGIORAccess* m_readers = nullptr;     // not owned
    OvkBMDevice* m_device = nullptr;         // given back to m_devices
    OvkBGIOR* m_reader = nullptr;
    unsigned char m_sizeChosen = 0;
    OvkBProgress* m_pendingProgress = nullptr;  // not owned
    int m_cachedWidth = 0;
    int m_cachedHeight = 0;
    int m_cachedBytesPerLine = 0;
    unsigned char m_open = 0;
    OvkBMRead* m_ownedStream = nullptr;  // of OpenMemory and OpenStorage
    OvkBGIOR* m_ownedReader = nullptr;   // of OpenMemory and OpenStorage
};

// Module defaults. Given null, the reader and writer setters load the
// plug-ins of the module's own access and store that one (answering
// LoadPlugins' result); the device setter stores the module's own device
// access. With an access given they store it and answer 0. The accesses
// stay their owners'; the module's own live until the module unloads.
OvkBResult OvkBGSetDefaultReaderAccess(OvkBGIORAccess* readers);
OvkBResult OvkBGSetDefaultWriterAccess(OvkBGIOWAccess* writers);
OvkBResult OvkBGSetDefaultDeviceAccess(OvkBMDeviceAccess* devices);
// The first call sets the device, reader and writer defaults in that order;
// later calls change nothing. Answers 0.
OvkBResult OvkBGInitDefaultAccess(OvkBGIORAccess* readers, OvkBGIOWAccess* writers, OvkBMDeviceAccess* devices);
OvkBGIORAccess* OvkBGGetDefaultReaderAccess();
OvkBGIOWAccess* OvkBGGetDefaultWriterAccess();
OvkBMDeviceAccess* OvkBGGetDefaultDeviceAccess();

#endif
