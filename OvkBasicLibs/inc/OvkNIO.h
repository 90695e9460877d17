#ifndef OVKNIO_H
#define OVKNIO_H
// The catalogue reader: the reading glue between the browser's windows and
// worker threads and the format layer.
//
// OvkNGIOR is a reader with the operations of the reader facade (it owns one
// OvkBGIOR24 and forwards to it), plus the opening of scrambled pictures
// with a key text, the clearing of the "stored turned" bit whenever an image
// is selected, and a class name by which the reader filters know each other.
//
// OvkNIO adds what the thumbnail workers and the whole-image routines use:
// the embedded thumbnail as a packed DIB (OpenFile, ReadImage), a plain
// 24-bit read (OpenFileEx ... CloseFile), a read at a requested size chosen
// among the file's stored resolutions (OpenFileForSize ... Close) and
// writing through the format layer's writers (OpenWrite ... CloseWrite).
// An OvkNIO belongs to the thread that made it; one read of either kind at
// a time.
//
// Results are the facade's 16-bit codes: 0 success, -1 refusal, -3 bad
// argument, -6 nothing open, -8 already open, -14 an exception was caught.
#include <windows.h>

#include <stdint.h>

#include <vector>

#include "OvkBDLL.h"
#include "OvkZString.h"

// winuser.h maps GetClassName to GetClassNameA; the readers' operation keeps
// its own name whichever header a caller included first.
#ifdef GetClassName
#undef GetClassName
#endif

class OvkBGAttrValue;
class OvkBGIOR24;
class OvkBGIORAccess;
class OvkBGIOW;
class OvkBGIOWAccess;
class OvkBMDevice;
class OvkBMDeviceAccess;
class OvkBMPathName;

// Attribute keys the catalogue reader sets on readers and writers.
enum : uint32_t {
    kOvkNAttrWriterNoDefaults = 0x7300000b,  // 1 byte, before a writer opens (write flag bit 1)
    kOvkNAttrReaderOwnSize = 0x7300000d,     // 1 byte: inverted bit 0 of the reader option
};

// The rules by which OpenFileForSize chooses a stored resolution.
enum OvkNSizeRule : int32_t {
    kOvkNSizeTarget = 1,         // the target itself (the standalone chooser only)
    kOvkNSizeSmallestAbove = 2,  // the smallest larger than the target in both directions
    kOvkNSizeLargestBelow = 3,   // the largest smaller than the target in both directions
    kOvkNSizeNearest = 4,        // nearer to the target than the candidate in both directions
};

// The width OpenFileForSize and the chains take as "fit into 320 pixels".
const int32_t kOvkNFitWidth = -2;

// Target size of a sized read: width -2 fits the picture into 320 pixels
// (landscape 320 by h*320/w, else w*320/h by 320, truncated); any other
// width is taken with the given height. False for width -2 on a picture
// without area (no division by zero).
bool OvkNTargetSize(int32_t width, int32_t height, int32_t pictureWidth, int32_t pictureHeight, int32_t* targetWidth,
                    int32_t* targetHeight);

// One stored resolution as the chooser sees it.
struct OvkNResolution {
    int32_t width;
    int32_t height;
    bool readable;
};
// Chooses among the stored resolutions by the rule, starting from the
// default size: answers the index into the list, or -1 for the default.
int32_t OvkNChooseResolution(int32_t rule, int32_t targetWidth, int32_t targetHeight, int32_t defaultWidth,
                             int32_t defaultHeight, const OvkNResolution* list, int32_t count);

class OvkNGIOR {
public:
    OvkNGIOR();
    OvkNGIOR(const OvkNGIOR&) = delete;
    OvkNGIOR& operator=(const OvkNGIOR&) = delete;
    // Deletes the facade, frees the memory image and the container.
    virtual ~OvkNGIOR();

    // With a key text set, a path ending in "$ovks1" is restored in memory
    // and read from there by the kind of its inner extension; otherwise the
    // facade opens the path. -1 when a scrambled file cannot be restored.
    virtual OvkBResult Open(const char* path, OvkBMDeviceAccess* devices, OvkBGIORAccess* readers,
                            OvkBProgress* progress);
    virtual OvkBResult OpenPath(const OvkBMPathName* path, OvkBMDeviceAccess* devices, OvkBGIORAccess* readers,
                                OvkBProgress* progress);
    // A picture held in memory (size bytes at data, which stay the
    // caller's and must outlive the read), read by the reader of the kind
    // of its extension.
    OvkBResult OpenMemory(const void* data, int size, const char* extension, OvkBGIORAccess* readers);
    virtual OvkBResult Close();
    virtual OvkBResult SetReadSize(int width, int height);
    virtual OvkBResult GetResolutionSize(int* width, int* height, int index);
    virtual int GetInfoSize();
    virtual void* GetBitmapInfo();
    virtual OvkBResult CopyBitmapInfo(void* destination);
    virtual void* ReadLines(int count, int* done, void* buffer);
    virtual OvkBResult RestartRead();
    virtual int GetAttributeCount();
    virtual OvkBResult GetAttributeAt(int index, OvkBGAttrValue* value);
    virtual OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value);
    virtual OvkBResult SetAttribute(uint32_t key, const OvkBGAttrValue* value);
    virtual int GetThumbnailSize();
    virtual OvkBResult ReadThumbnail(void* destination);
    virtual OvkBResult SetReadOption(int value);
    virtual bool IsReady();
    virtual OvkBResult SetReaderParameter(int value);
    virtual int GetImageBytes();
    // Selects the image, then clears bit 2 of attribute 0x73000009 while
    // the clear-flag option is set.
    virtual OvkBResult SelectImage(int index);
    virtual bool IsImageSelected(int index);
    virtual OvkBResult EndImage();
    virtual int GetOpenMode();
    virtual int GetImageCount();
    virtual int GetResolutionCount();
    virtual OvkBResult GetImageOrigin(int* x, int* y);
    virtual int GetCurrentLine();
    virtual int GetHeight();
    virtual int GetWidth();
    virtual int GetBytesPerLine();
    virtual OvkBResult StartRead();
    virtual OvkBResult EndRead();
    virtual OvkBResult SkipLines(int count);
    virtual OvkBResult Prepare() { return kOvkBOk; }
    virtual OvkBResult Release() { return kOvkBOk; }
    virtual bool IsPrepared() { return true; }
    virtual OvkBResult SetOutputBits(int bits);
    virtual int GetOutputBits();
    // Writes the class name ("" here) into a buffer of at least 32 bytes:
    // -1 here, 0 for the filters.
    virtual OvkBResult GetClassName(char* buffer);

    void SetClearFlagOption(int32_t value) { m_clearFlag = value; }
    int32_t GetClearFlagOption() const { return m_clearFlag; }
    void SetKeyText(const char* key) { m_key = key != nullptr ? key : ""; }
    const OvkZString& GetKeyText() const { return m_key; }
    OvkNGIOR* GetCurrentReader() const { return m_current; }

protected:
    void FreeMemoryImage();

    OvkBGIOR24* m_facade;           // owned
    OvkNGIOR* m_current = nullptr;  // see OvkNIO
    int32_t m_clearFlag = 1;
    OvkZString m_key;
    std::vector<uint8_t> m_memoryImage;  // a restored scrambled file while the facade reads it
};

class OvkNIO : public OvkNGIOR {
public:
    OvkNIO();
    ~OvkNIO() override;

    // While a picture is selected (the open flag) these seven go to the
    // current reader; otherwise they answer 0 (CopyBitmapInfo 4097).
    int GetInfoSize() override;
    OvkBResult CopyBitmapInfo(void* destination) override;
    void* ReadLines(int count, int* done, void* buffer) override;
    int GetImageBytes() override;
    int GetHeight() override;
    int GetWidth() override;
    int GetBytesPerLine() override;

    // Opens for a read at a size: true when the sized read is open. Width
    // and height -1 read at the default size; width -2 fits into 320.
    virtual bool OpenFileForSize(const char* path, int bits, int image, OvkBGIORAccess* readers,
                                 OvkBMDeviceAccess* devices, int width, int height, int rule);
    // The same for a picture held in memory (see OvkNGIOR::OpenMemory).
    bool OpenMemoryForSize(const void* data, int size, const char* extension, int bits, int image,
                           OvkBGIORAccess* readers, int width, int height, int rule);
    virtual OvkBResult OpenWrite(const char* path, OvkBGIOWAccess* writers, OvkBMDeviceAccess* devices);
    virtual void SetQuality(int quality) { m_quality = quality; }
    virtual OvkBResult SetWriteBitmapInfo(const void* header, int size);
    virtual OvkBResult WriteLines(int count, int* written, const void* rows);
    virtual OvkBResult CloseWrite();
    virtual void SetWriteFlags(int flags) { m_writeFlags = flags; }

    // The embedded thumbnail: its bytes as a packed DIB, or a value below 1
    // (nothing stays open then).
    int OpenFile(const char* path, OvkBGIORAccess* readers, OvkBMDeviceAccess* devices);
    // Copies the thumbnail (null: only closes) and closes; true on success.
    bool ReadImage(void* buffer);
    OvkBResult OpenFileEx(const char* path, OvkBGIORAccess* readers, OvkBMDeviceAccess* devices);
    OvkBResult CloseFile();
    // Ends a sized read: 1 (true) when one was open, else 0 (false).
    OvkBResult Close() override;
    int GetImageWidth();
    int GetImageHeight();
    void SetReaderOption(int value) { m_readerOption = value; }
    int GetReaderOption() const { return m_readerOption; }
    bool IsOpenFlagSet() const { return m_openFlag != 0; }

protected:
    // OpenFileForSize after the opening step, which open makes on the new
    // reader.
    template <class OpenStep>
    bool OpenForSize(OpenStep open, int bits, int image, int width, int height, int rule);
    void SetOwnSizeAttribute(OvkNGIOR* reader) const;
    void DropPlain();
    void DropSized();

    OvkBGIORAccess* m_sizedReaders = nullptr;  // not owned
    OvkBMDeviceAccess* m_devices = nullptr;    // not owned; shared with writing
    OvkBGIOWAccess* m_writers = nullptr;       // not owned
    OvkNGIOR* m_sized = nullptr;               // owned
    OvkBProgress m_progress;
    OvkBGIOW* m_writer = nullptr;          // from m_writers
    OvkBMDevice* m_device = nullptr;       // from m_devices
    OvkBMPathName* m_writePath = nullptr;  // owned
    int32_t m_writeStarted = 0;
    int32_t m_openFlag = 0;
    int32_t m_writeFlags = 0;
    int32_t m_readerOption = 0;
    int32_t m_quality = -1;
    OvkNGIOR* m_plain = nullptr;  // owned plain reader (also the current one)
};

#endif
