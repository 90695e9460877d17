// The catalogue reader: a reader over the format layer's facade, and the
// thumbnail, sized-read and writing calls of the browser's workers.
#include "OvkNIO.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <new>

#include "OvkBGAttr.h"
#include "OvkBGIO.h"
#include "OvkBDLLAccess.h"
#include "OvkBGIOR24.h"
#include "OvkBMDevice.h"
#include "OvkBMPathName.h"
#include "OvkNImageFileIO.h"
#include "OvkNScramble.h"
#include "OvkNScrambleExt.h"

namespace {
namespace ovkn_io {

const int kFitSide = 320;
const OvkBResult kNoInfo = 0x1001;  // the bitmap information asked of a reader with nothing selected

template <class T> T Abs(T v)
{
    return v < 0 ? -v : v;
}

}  // namespace ovkn_io
}  // namespace

// Turns a requested size into the one to aim for. Any width other than kOvkNFitWidth is copied
// through unchecked with its height, whatever the picture size; kOvkNFitWidth asks for the
// picture's own proportions with the longer side at 320. A 4000x3000 picture gives 320x240,
// 3000x4000 gives 240x320, and a small 100x50 is scaled up to 320x160. When false comes back the
// outputs have not been written.
bool OvkNTargetSize(int32_t width, int32_t height, int32_t pictureWidth, int32_t pictureHeight, int32_t* targetWidth,
                    int32_t* targetHeight)
{
    using namespace ovkn_io;
    if (width != kOvkNFitWidth) {
        *targetWidth = width;
        *targetHeight = height;
        return true;
    }
    // Both picture sides are used as divisors below, so an unknown size of 0x0 has to stop here.
    if (pictureWidth < 1 || pictureHeight < 1)
        return false;
    // The product is formed in double, so a large side times 320 cannot overflow 32 bits, and the
    // cast drops the fraction. A square picture takes the else branch and becomes 320x320.
    if (pictureHeight < pictureWidth) {
        *targetWidth = kFitSide;
        *targetHeight = static_cast<int32_t>(static_cast<double>(pictureHeight) * kFitSide / pictureWidth);
    } else {
        *targetWidth = static_cast<int32_t>(static_cast<double>(pictureWidth) * kFitSide / pictureHeight);
        *targetHeight = kFitSide;
    }
    return true;
}

// Returns the index of the listed resolution that suits the target best under the rule, or -1 when
// none qualifies, in which case the caller falls back to the default size. For
// kOvkNSizeSmallestAbove with target 320x240, default 4000x3000 and a list of 160x120, 640x480,
// 1600x1200, the first is too small, the second is taken, the third is not smaller than the
// second, so the result is 1.
int32_t OvkNChooseResolution(int32_t rule, int32_t tw, int32_t th, int32_t defaultWidth, int32_t defaultHeight,
                             const OvkNResolution* list, int32_t count)
{
    using namespace ovkn_io;
    int32_t chosen = -1;
    // The default size is the one to beat at the start, so a listed entry is chosen only if it
    // improves on it. The values are 64-bit so that the differences taken for kOvkNSizeNearest
    // cannot overflow.
    int64_t cw = defaultWidth, ch = defaultHeight;
    for (int32_t i = 0; i < count; ++i) {
        // An entry whose size could not be read is skipped, yet it keeps its place, so the
        // returned index still matches the reader's own numbering.
        if (!list[i].readable)
            continue;
        const int64_t w = list[i].width, h = list[i].height;
        bool take = false;
        switch (rule) {
        case kOvkNSizeSmallestAbove:
            // Width and height must both pass every test, and the comparisons are strict, so of
            // two equal sizes the earlier one stays chosen.
            take = tw < w && th < h && w < cw && h < ch;
            break;
        case kOvkNSizeLargestBelow:
            take = w < tw && h < th && w > cw && h > ch;
            break;
        case kOvkNSizeNearest:
            take = Abs(tw - w) < Abs(cw - w) && Abs(th - h) < Abs(ch - h);
            break;
        default:
            return -1;
        }
        if (take) {
            chosen = i;
            cw = w;
            ch = h;
        }
    }
    return chosen;
}

// ---------------------------------------------------------------------------
// OvkNGIOR

OvkNGIOR::OvkNGIOR() : m_facade(new OvkBGIOR24()) { }

// The facade goes first, because it may have been opened on m_memoryImage and must not outlive
// those bytes. Exceptions are held back since one leaving a destructor would end the program.
OvkNGIOR::~OvkNGIOR()
{
    try {
        delete m_facade;
    } catch (...) {
    }
    FreeMemoryImage();
}

void OvkNGIOR::FreeMemoryImage()
{
    // Swapping with an empty temporary gives the memory back at once; clear() would keep the
    // capacity, which is as large as the whole restored image.
    std::vector<uint8_t>().swap(m_memoryImage);
}

// Opens a path, restoring a scrambled file into memory first. Without a key, or when the name
// carries no scramble extension, the facade opens the path directly. Otherwise the restored bytes
// are opened from memory, and devices and progress play no part.
OvkBResult OvkNGIOR::Open(const char* path, OvkBMDeviceAccess* devices, OvkBGIORAccess* readers, OvkBProgress* progress)
{
    if (m_key.IsEmpty() || path == nullptr)
        return m_facade->Open(path, devices, readers, progress);
    int scrambled = 0;
    const OvkZString inner = OvkNStripScrambleExt(path, &scrambled);
    if (scrambled == 0)
        return m_facade->Open(path, devices, readers, progress);
    FreeMemoryImage();
    if (OvkNRestoreScrambledFile(path, m_key, &m_memoryImage) != 0)
        return kOvkBFailed;
    // The format is taken from the name left after the scramble extension is stripped, because the
    // extension of the path itself tells only how the file was scrambled.
    const int32_t kind = OvkNGetScrambledImageKind(OvkZPath::GetFileExt(inner, false));
    // The facade receives a pointer into m_memoryImage, so the vector must not be resized or freed
    // until the facade is closed.
    const OvkBResult r = m_facade->OpenMemory(m_memoryImage.data(), static_cast<int>(m_memoryImage.size()), kind,
                                              readers);
    if (r != kOvkBOk)
        FreeMemoryImage();
    return r;
}

// Opens an image the caller already holds in memory, with the format chosen by extension. No copy
// is made here and the caller keeps ownership of data.
OvkBResult OvkNGIOR::OpenMemory(const void* data, int size, const char* extension, OvkBGIORAccess* readers)
{
    if (data == nullptr || size < 1 || extension == nullptr)
        return kOvkBBadArgument;
    FreeMemoryImage();
    return m_facade->OpenMemory(data, size, OvkNGetScrambledImageKind(extension), readers);
}

OvkBResult OvkNGIOR::OpenPath(const OvkBMPathName* path, OvkBMDeviceAccess* devices, OvkBGIORAccess* readers,
                              OvkBProgress* progress)
{
    return m_facade->OpenPath(path, devices, readers, progress);
}

OvkBResult OvkNGIOR::Close()
{
    // The facade is closed before the buffer is freed, as it may still be reading from it. The
    // buffer is released even when closing reports an error, and that error is what the caller
    // gets.
    const OvkBResult r = m_facade->Close();
    FreeMemoryImage();
    return r;
}

OvkBResult OvkNGIOR::SetReadSize(int width, int height)
{
    return m_facade->SetOutputSize(width, height);
}
OvkBResult OvkNGIOR::GetResolutionSize(int* width, int* height, int index)
{
    return m_facade->GetImageDimensions(width, height, index);
}
int OvkNGIOR::GetInfoSize()
{
    return m_facade->GetBitmapInfoSize();
}
void* OvkNGIOR::GetBitmapInfo()
{
    return m_facade->GetBitmapInfo();
}
OvkBResult OvkNGIOR::CopyBitmapInfo(void* destination)
{
    return m_facade->CopyBitmapInfo(destination);
}
void* OvkNGIOR::ReadLines(int count, int* done, void* buffer)
{
    return m_facade->ReadLines(count, done, buffer);
}
// Maps to the facade's StartRead, whereas this class's own StartRead maps to BeginDecode; keep the
// two apart when changing either.
OvkBResult OvkNGIOR::RestartRead()
{
    return m_facade->StartRead();
}
int OvkNGIOR::GetAttributeCount()
{
    return m_facade->GetInfoTextCount();
}
OvkBResult OvkNGIOR::GetAttributeAt(int index, OvkBGAttrValue* value)
{
    return m_facade->GetInfoText(index, value);
}
OvkBResult OvkNGIOR::GetAttribute(uint32_t key, OvkBGAttrValue* value)
{
    return m_facade->GetAttribute(key, value);
}
OvkBResult OvkNGIOR::SetAttribute(uint32_t key, const OvkBGAttrValue* value)
{
    return m_facade->SetAttribute(key, value);
}
int OvkNGIOR::GetThumbnailSize()
{
    return m_facade->GetThumbnailSize();
}
OvkBResult OvkNGIOR::ReadThumbnail(void* destination)
{
    return m_facade->CopyThumbnail(destination);
}
OvkBResult OvkNGIOR::SetReadOption(int value)
{
    return m_facade->Query23(value);
}
bool OvkNGIOR::IsReady()
{
    return m_facade->IsOpen();
}
OvkBResult OvkNGIOR::SetReaderParameter(int value)
{
    return m_facade->Reserve(value);
}
int OvkNGIOR::GetImageBytes()
{
    return m_facade->GetImageBytes();
}

// Loads one image and, when m_clearFlag is set, switches off bit value 4 in the reader's
// kOvkNAttrReaderValue attribute, so 7 becomes 3 and the other bits stay.
OvkBResult OvkNGIOR::SelectImage(int index)
{
    const OvkBResult r = m_facade->LoadImage(index);
    if (r != kOvkBOk)
        return r;
    if (m_clearFlag != 0) {
        OvkBGAttrValue value;
        int32_t bits = 0;
        // The change is made only if the attribute can be read as a long. A failure anywhere here
        // is ignored, because the image itself is already loaded and usable.
        if (m_facade->GetAttribute(kOvkNAttrReaderValue, &value) == kOvkBOk && value.GetLong(&bits) == kOvkOk &&
            value.SetLong(bits & ~4, kOvkNAttrReaderValue) == kOvkOk)
            (void)m_facade->SetAttribute(kOvkNAttrReaderValue, &value);
    }
    return kOvkBOk;
}

// The index is ignored: the answer is whether some image is loaded, not whether it is the one
// asked for.
bool OvkNGIOR::IsImageSelected(int /*index*/)
{
    return m_facade->IsImageLoaded();
}
OvkBResult OvkNGIOR::EndImage()
{
    return m_facade->UnloadImage();
}
int OvkNGIOR::GetOpenMode()
{
    return m_facade->GetRowOrder();
}
int OvkNGIOR::GetImageCount()
{
    return m_facade->GetImageCount();
}
int OvkNGIOR::GetResolutionCount()
{
    return m_facade->GetSizeCount();
}
OvkBResult OvkNGIOR::GetImageOrigin(int* x, int* y)
{
    return m_facade->GetImagePosition(x, y);
}
int OvkNGIOR::GetCurrentLine()
{
    return m_facade->GetCurrentRow();
}
int OvkNGIOR::GetHeight()
{
    return m_facade->GetHeight();
}
int OvkNGIOR::GetWidth()
{
    return m_facade->GetWidth();
}
int OvkNGIOR::GetBytesPerLine()
{
    return m_facade->GetBytesPerLine();
}
OvkBResult OvkNGIOR::StartRead()
{
    return m_facade->BeginDecode();
}
OvkBResult OvkNGIOR::EndRead()
{
    return m_facade->EndDecode();
}
OvkBResult OvkNGIOR::SkipLines(int count)
{
    return m_facade->SkipLines(count);
}
OvkBResult OvkNGIOR::SetOutputBits(int bits)
{
    return m_facade->SetOutputBits(bits);
}
int OvkNGIOR::GetOutputBits()
{
    return m_facade->GetOutputBits();
}
// Supplies no name: a given buffer is set to an empty string, so it is terminated, and the call
// reports failure.
OvkBResult OvkNGIOR::GetClassName(char* buffer)
{
    if (buffer != nullptr)
        buffer[0] = 0;
    return kOvkBFailed;
}

// ---------------------------------------------------------------------------
// OvkNIO

OvkNIO::OvkNIO() = default;

// Close() returns early when m_openFlag is 0, so the two Drop calls follow to release readers it
// left behind. The write path is deleted last, after CloseWrite, because the writer was opened
// with a pointer to it.
OvkNIO::~OvkNIO()
{
    try {
        (void)Close();
        DropSized();
        DropPlain();
        if (m_writer != nullptr)
            (void)CloseWrite();
    } catch (...) {
    }
    delete m_writePath;
}

int OvkNIO::GetInfoSize()
{
    // m_current is a borrowed pointer to either m_plain or m_sized. This getter and its neighbours
    // answer only once m_openFlag is set too, so after OpenFileEx, which leaves the flag alone,
    // they do not yet report on the new file.
    return m_openFlag != 0 && m_current != nullptr ? m_current->GetInfoSize() : 0;
}
OvkBResult OvkNIO::CopyBitmapInfo(void* destination)
{
    using namespace ovkn_io;
    return m_openFlag != 0 && m_current != nullptr ? m_current->CopyBitmapInfo(destination) : kNoInfo;
}
void* OvkNIO::ReadLines(int count, int* done, void* buffer)
{
    if (m_openFlag != 0 && m_current != nullptr)
        return m_current->ReadLines(count, done, buffer);
    // The count is zeroed so that a caller looping on it does not act on a stale number when
    // nothing is open.
    if (done != nullptr)
        *done = 0;
    return nullptr;
}
int OvkNIO::GetImageBytes()
{
    return m_openFlag != 0 && m_current != nullptr ? m_current->GetImageBytes() : 0;
}
int OvkNIO::GetHeight()
{
    return m_openFlag != 0 && m_current != nullptr ? m_current->GetHeight() : 0;
}
int OvkNIO::GetWidth()
{
    return m_openFlag != 0 && m_current != nullptr ? m_current->GetWidth() : 0;
}
int OvkNIO::GetBytesPerLine()
{
    return m_openFlag != 0 && m_current != nullptr ? m_current->GetBytesPerLine() : 0;
}

// Sends the inverse of bit 0 of m_readerOption: option 0 sends 1, option 1 or 3 sends 0. A refusal
// by the reader is ignored.
void OvkNIO::SetOwnSizeAttribute(OvkNGIOR* reader) const
{
    OvkBGAttrValue value;
    if (value.SetUChar(static_cast<unsigned char>((m_readerOption & 1) == 0 ? 1 : 0), kOvkNAttrReaderOwnSize) == kOvkOk)
        (void)reader->SetAttribute(kOvkNAttrReaderOwnSize, &value);
}

void OvkNIO::DropPlain()
{
    if (m_plain == nullptr)
        return;
    // m_current does not own its reader, so it is cleared whenever it points at the one about to
    // be deleted.
    if (m_current == m_plain)
        m_current = nullptr;
    // The member is emptied before Close runs, so it never refers to a half-closed reader, and the
    // delete still happens if Close throws.
    OvkNGIOR* plain = m_plain;
    m_plain = nullptr;
    try {
        (void)plain->Close();
    } catch (...) {
    }
    delete plain;
}

void OvkNIO::DropSized()
{
    if (m_sized == nullptr)
        return;
    if (m_current == m_sized)
        m_current = nullptr;
    OvkNGIOR* sized = m_sized;
    m_sized = nullptr;
    try {
        (void)sized->Close();
    } catch (...) {
    }
    delete sized;
}

// Ends work with the plain reader. The open flag is shared with the sized reader, so it is cleared
// only when no sized reader exists.
OvkBResult OvkNIO::CloseFile()
{
    DropPlain();
    if (m_sized == nullptr)
        m_openFlag = 0;
    return kOvkBOk;
}

// Opens a file for its thumbnail and returns the thumbnail's byte count, which the caller needs to
// size the buffer for ReadImage. An open failure gives 0; a count below 1 is returned as it is,
// with the file already closed.
int OvkNIO::OpenFile(const char* path, OvkBGIORAccess* readers, OvkBMDeviceAccess* devices)
{
    DropPlain();
    OvkNGIOR* reader = new (std::nothrow) OvkNGIOR();
    if (reader == nullptr)
        return 0;
    m_plain = m_current = reader;
    try {
        if (reader->Open(path, devices, readers, nullptr) != kOvkBOk) {
            DropPlain();
            return 0;
        }
        const int n = reader->GetThumbnailSize();
        if (n < 1) {
            (void)CloseFile();
            return n;
        }
        // Failing to select the image does not fail the call: the reader stays in m_plain and
        // ReadImage can still fetch the thumbnail, but the flag is not raised here.
        if (reader->SelectImage(0) == kOvkBOk)
            m_openFlag = 1;
        return n;
    } catch (...) {
        (void)CloseFile();
        return 0;
    }
}

// Fetches the thumbnail once and closes the file whatever the outcome, so a second call returns
// false until OpenFile is called again. A null buffer means the caller has given up: the file is
// closed and true returned. No size is passed, so the buffer must hold the count OpenFile
// returned.
bool OvkNIO::ReadImage(void* buffer)
{
    if (buffer == nullptr) {
        (void)CloseFile();
        return true;
    }
    if (m_plain == nullptr)
        return false;
    OvkBResult r = kOvkBFailed;
    try {
        r = m_plain->ReadThumbnail(buffer);
        if (m_openFlag != 0)
            (void)m_plain->EndImage();
    } catch (...) {
        r = kOvkBException;
    }
    (void)CloseFile();
    m_openFlag = 0;
    return r == kOvkBOk;
}

// Opens a file for 24-bit output without selecting an image; GetImageWidth and GetImageHeight do
// that when first asked. On any failure the reader is dropped, so m_plain is null afterwards.
OvkBResult OvkNIO::OpenFileEx(const char* path, OvkBGIORAccess* readers, OvkBMDeviceAccess* devices)
{
    DropPlain();
    OvkNGIOR* reader = new (std::nothrow) OvkNGIOR();
    if (reader == nullptr)
        return kOvkBNoMemory;
    reader->SetClearFlagOption(m_clearFlag);
    m_plain = m_current = reader;
    try {
        const OvkBResult r = reader->Open(path, devices, readers, nullptr);
        SetOwnSizeAttribute(reader);
        if (r != kOvkBOk) {
            DropPlain();
            return r;
        }
        const OvkBResult bits = reader->SetOutputBits(24);
        if (bits != kOvkBOk) {
            DropPlain();
            return bits;
        }
        return kOvkBOk;
    } catch (...) {
        DropPlain();
        return kOvkBException;
    }
}

int OvkNIO::GetImageWidth()
{
    if (m_plain == nullptr)
        return 0;
    try {
        // An image already loaded is reused rather than loaded again. Otherwise image 0 is
        // selected and stays selected for later calls; 0 is returned when that fails.
        if (m_plain->IsImageSelected(0) || m_plain->SelectImage(0) == kOvkBOk)
            return m_plain->GetWidth();
    } catch (...) {
    }
    return 0;
}

int OvkNIO::GetImageHeight()
{
    if (m_plain == nullptr)
        return 0;
    try {
        if (m_plain->IsImageSelected(0) || m_plain->SelectImage(0) == kOvkBOk)
            return m_plain->GetHeight();
    } catch (...) {
    }
    return 0;
}

bool OvkNIO::OpenFileForSize(const char* path, int bits, int image, OvkBGIORAccess* readers, OvkBMDeviceAccess* devices,
                             int width, int height, int rule)
{
    // A set flag means an earlier open is still in force, so the caller must close it before
    // opening another.
    if (m_openFlag != 0 || path == nullptr || path[0] == 0)
        return false;
    m_sizedReaders = readers;
    m_devices = devices;
    // The lambda holds references to this call's parameters, which is sound because OpenForSize
    // runs it before returning and does not store it.
    return OpenForSize([&](OvkNGIOR* reader) { return reader->Open(path, devices, readers, &m_progress); }, bits, image,
                       width, height, rule);
}

bool OvkNIO::OpenMemoryForSize(const void* data, int size, const char* extension, int bits, int image,
                               OvkBGIORAccess* readers, int width, int height, int rule)
{
    if (m_openFlag != 0 || data == nullptr || size < 1 || readers == nullptr)
        return false;
    m_sizedReaders = readers;
    return OpenForSize([&](OvkNGIOR* reader) { return reader->OpenMemory(data, size, extension, readers); }, bits,
                       image, width, height, rule);
}

// The shared second half of both sized opens: only the open step differs. It selects the image,
// settles the read size, then sets the bit depth, and raises m_openFlag only when all that has
// worked. Each failure path drops the reader, so false leaves no sized reader behind.
template <class OpenStep>
bool OvkNIO::OpenForSize(OpenStep open, int bits, int image, int width, int height, int rule)
{
    DropSized();
    OvkNGIOR* reader = new (std::nothrow) OvkNGIOR();
    if (reader == nullptr)
        return false;
    reader->SetClearFlagOption(m_clearFlag);
    reader->SetKeyText(m_key);
    // Stored before the open step so that DropSized and the catch block can find and delete the
    // reader.
    m_sized = reader;
    try {
        if (open(reader) != kOvkBOk) {
            DropSized();
            return false;
        }
        SetOwnSizeAttribute(reader);
        const int count = reader->GetImageCount();
        // An image number out of range falls back to the first: with 3 images, 5 or -1 selects
        // image 0.
        if (count < 1 || reader->SelectImage(image < count && image >= 0 ? image : 0) != kOvkBOk) {
            DropSized();
            return false;
        }
        m_current = reader;
        // A -1 in either dimension skips the size choice altogether and leaves the reader's own
        // read size in place.
        if (width != -1 && height != -1) {
            int dw = 0, dh = 0;
            (void)reader->GetResolutionSize(&dw, &dh, -1);
            // The default size starts as 0x0 and the query's result is ignored, so if it stays
            // unfilled a fit request is refused here, while an explicit target goes through.
            int32_t tw = 0, th = 0;
            if (!OvkNTargetSize(width, height, dw, dh, &tw, &th)) {
                DropSized();
                return false;
            }
            const int n = reader->GetResolutionCount();
            // A negative count is turned into an empty list; the loop and the chooser then do
            // nothing and the default size is used.
            std::vector<OvkNResolution> list(static_cast<size_t>(n > 0 ? n : 0));
            for (int i = 0; i < n; ++i) {
                int w = 0, h = 0;
                list[static_cast<size_t>(i)].readable = reader->GetResolutionSize(&w, &h, i) == kOvkBOk;
                list[static_cast<size_t>(i)].width = w;
                list[static_cast<size_t>(i)].height = h;
            }
            const int32_t pick = OvkNChooseResolution(rule, tw, th, dw, dh, list.data(), n);
            if (pick >= 0)
                (void)reader->SetReadSize(list[static_cast<size_t>(pick)].width,
                                          list[static_cast<size_t>(pick)].height);
            else
                (void)reader->SetReadSize(dw, dh);
        }
        const OvkBResult r = reader->SetOutputBits(bits);
        (void)reader->SetReadOption(0);
        // Only the bit depth decides success; the result of SetReadOption is disregarded.
        if (r != kOvkBOk) {
            DropSized();
            return false;
        }
        m_openFlag = 1;
        return true;
    } catch (...) {
        // The flag is raised on purpose, as Close() does nothing while it is 0 and the reader
        // would be left in m_sized.
        m_openFlag = 1;
        (void)Close();
        return false;
    }
}

// Returns 1 when something open was closed, and 0 when nothing was open or the reader's Close
// threw. A plain reader is not deleted here; it stays in m_plain until CloseFile or the next plain
// open.
OvkBResult OvkNIO::Close()
{
    if (m_openFlag == 0)
        return 0;
    m_current = nullptr;
    m_openFlag = 0;
    if (m_sized == nullptr)
        return 1;
    OvkNGIOR* sized = m_sized;
    m_sized = nullptr;
    bool ok = true;
    try {
        (void)sized->Close();
    } catch (...) {
        ok = false;
    }
    delete sized;
    return ok ? 1 : 0;
}

// Gets a device and a writer by the file name and brings the writer to the start of its single
// image. BeginWrite is left to the first WriteLines, so header and quality can still be supplied
// in between.
OvkBResult OvkNIO::OpenWrite(const char* path, OvkBGIOWAccess* writers, OvkBMDeviceAccess* devices)
{
    // An earlier write must be finished before the members below are overwritten, because
    // CloseWrite releases the old writer and device through them.
    if (m_writer != nullptr)
        (void)CloseWrite();
    m_writers = writers;
    m_devices = devices;
    m_writeStarted = 0;
    // A negative quality means none is sent. Since it is reset here, a value stored before
    // OpenWrite is lost.
    m_quality = -1;
    if (path == nullptr || writers == nullptr || devices == nullptr)
        return kOvkBFailed;
    try {
        if (m_writePath == nullptr)
            m_writePath = new OvkBMPathName();
        m_writePath->SetPath(path);
        m_device = devices->GetDeviceForName(path);
        if (m_device == nullptr)
            return kOvkBFailed;
        m_writer = writers->GetWriterForName(path);
        // CloseWrite returns early when there is no writer, so the device has to be handed back
        // here.
        if (m_writer == nullptr) {
            (void)devices->ReleaseDevice(m_device);
            m_device = nullptr;
            return kOvkBFailed;
        }
        OvkBResult r = m_writer->SetDevice(m_device);
        // Bit value 2 is applied before the writer opens and its failure stops the open. Bit value
        // 1 is applied after BeginImage and its failure is ignored. Flags of 3 do both.
        if (r == kOvkBOk && (m_writeFlags & 2) != 0) {
            OvkBGAttrValue value;
            if (value.SetUChar(1, kOvkNAttrWriterNoDefaults) == kOvkOk)
                r = m_writer->SetAttribute(kOvkNAttrWriterNoDefaults, &value);
        }
        if (r == kOvkBOk)
            r = m_writer->Open(m_writePath, nullptr, 0);
        if (r == kOvkBOk)
            r = m_writer->SetImageCount(1);
        if (r == kOvkBOk)
            r = m_writer->BeginImage(0);
        // The writer and device stay held after a failed step; CloseWrite, the next OpenWrite or
        // the destructor releases them.
        if (r != kOvkBOk)
            return r;
        if ((m_writeFlags & 1) != 0) {
            OvkBGAttrValue value;
            if (value.SetUChar(1, kOvkNAttrWriterFlag) == kOvkOk)
                (void)m_writer->SetAttribute(kOvkNAttrWriterFlag, &value);
        }
        return kOvkBOk;
    } catch (...) {
        return kOvkBException;
    }
}

OvkBResult OvkNIO::SetWriteBitmapInfo(const void* header, int size)
{
    if (m_writer == nullptr)
        return kOvkBFailed;
    try {
        return m_writer->SetBitmapInfo(header, size);
    } catch (...) {
        return kOvkBException;
    }
}

OvkBResult OvkNIO::WriteLines(int count, int* written, const void* rows)
{
    if (m_writer == nullptr)
        return kOvkBFailed;
    try {
        // The first call sends the quality and starts the write. If either step returns an error
        // the started mark stays 0, so the next call tries again.
        if (m_writeStarted == 0) {
            if (m_quality >= 0) {
                OvkBGAttrValue value;
                const OvkZResult made = value.SetLong(m_quality, kOvkNAttrWriterQuality);
                if (made != kOvkOk)
                    return static_cast<OvkBResult>(made);
                (void)m_writer->SetAttribute(kOvkNAttrWriterQuality, &value);
            }
            const OvkBResult r = m_writer->BeginWrite();
            if (r != kOvkBOk)
                return r;
            m_writeStarted = 1;
        }
        return m_writer->WriteLines(count, written, rows);
    } catch (...) {
        return kOvkBException;
    }
}

// Finishes and releases the writer, and returns the first error met. The members are cleared even
// if a release throws, so a second call just returns kOvkBFailed.
OvkBResult OvkNIO::CloseWrite()
{
    m_writeStarted = 0;
    if (m_writer == nullptr)
        return kOvkBFailed;
    OvkBResult first = kOvkBOk;
    try {
        // The braced list is evaluated left to right before the loop begins, so all three steps
        // run in order even when an earlier one returns an error. If EndImage and Close both fail,
        // EndImage's code is kept. An exception skips the remaining steps.
        for (OvkBResult r : {m_writer->EndWrite(), m_writer->EndImage(), m_writer->Close()})
            if (first == kOvkBOk && r != kOvkBOk)
                first = r;
    } catch (...) {
        first = kOvkBException;
    }
    try {
        // The writer goes back before the device, since it was given that device to write through.
        if (m_writers != nullptr)
            (void)m_writers->ReleaseWriter(m_writer);
        if (m_devices != nullptr && m_device != nullptr)
            (void)m_devices->ReleaseDevice(m_device);
    } catch (...) {
    }
    m_writer = nullptr;
    m_device = nullptr;
    return first;
}
