/*
 * Moves whole pictures between image files, memory and OvkZTccb buffers of 4-byte pixels, and
 * answers questions about a file's dimensions. The reader, writer and device accesses are shared
 * process-wide: a call that is given one makes it the default, and a call that is given null falls
 * back on the last one stored. A load opens a reader, picks one of its stored sizes, then pulls
 * rows through RowSource into a new buffer, with CopyRowsToTccb doing the scaling and a zoom
 * filter placed before it on request. Saving runs the other way, row by row into a temporary file
 * that takes the target's place only after a complete write. Failures, exceptions from the readers
 * among them, come back as null, false, 0, -1 or an unset size, depending on the function.
 */
#include "OvkNWholeImage.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "OvkBDLLAccess.h"
#include "OvkBGAttr.h"
#include "OvkBGIO.h"
#include "OvkBGIORDerive.h"
#include "OvkBGSizeProbe.h"
#include "OvkBHJpegTools.h"
#include "OvkBMPathName.h"
#include "OvkNCatalogueUtil.h"
#include "OvkNFilter.h"
#include "OvkNIO.h"
#include "OvkNFileReplace.h"
#include "OvkXTccbFile.h"
#include "OvkZString.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbSequential.h"

namespace {
namespace ovkn_whole_image {

// Thumbnail workers read and write these while the interface thread starts
// the library, so every access is atomic.
std::atomic<OvkBGIORAccess*> g_readers{nullptr};
std::atomic<OvkBGIOWAccess*> g_writers{nullptr};
std::atomic<OvkBMDeviceAccess*> g_devices{nullptr};

// A non-null argument is used and also becomes the default for later calls on any thread; null
// picks up whatever was stored last. The result is still null when nothing was ever stored, so
// callers test it after this call. The release store pairs with the acquire load, so a thread that
// sees the pointer also sees the object behind it as it was set up before the store.
template <class T> T* Remembered(std::atomic<T*>& slot, T* given)
{
    if (given != nullptr) {
        slot.store(given, std::memory_order_release);
        return given;
    }
    return slot.load(std::memory_order_acquire);
}

enum : uint32_t { kAttrDevice = 0x7300000b };

// Gives the writer and device back to their accesses on every exit.
struct WriterHold {
    OvkBGIOWAccess* writers = nullptr;
    OvkBMDeviceAccess* devices = nullptr;
    OvkBGIOW* writer = nullptr;
    OvkBMDevice* device = nullptr;
    // True only between a successful Open and the matching Close. It tells the destructor whether
    // there is an image to end and a file to close before the writer goes back.
    bool open = false;
    ~WriterHold()
    {
        // The writer is released before the device, because the writer was handed that device
        // through SetDevice and may use it until it is closed.
        if (writer != nullptr) {
            if (open) {
                (void)writer->EndImage();
                (void)writer->Close();
            }
            (void)writers->ReleaseWriter(writer);
        }
        if (device != nullptr)
            (void)devices->ReleaseDevice(device);
    }
};

// Writes every row of the buffer's rectangle through an opened writer
// (24-bit, top row first); true when all rows and the end were written.
bool WriteRows(OvkBGIOW* writer, OvkZTccb* buffer, const OvkZRect& rect)
{
    const int w = rect.Width(), h = rect.Height();
    BITMAPINFOHEADER header;
    // The negative height marks the rows as top first, the order in which the loop below sends
    // them.
    OvkNSetBitmapInfoHeader(&header, w, -h, 1, 24, BI_RGB, 0, 0, 0, 0, 0);
    if (writer->SetBitmapInfo(&header, sizeof header) != kOvkBOk)
        return false;
    OvkZTccbSequentialHolder rows(buffer,
                                  buffer->CreateSequential(rect, false, 0, false, kOvkChannelAll, nullptr, nullptr));
    // The loop steps through the input 4 bytes at a time, so a buffer with another pixel size is
    // refused before anything is written.
    if (!rows || buffer->GetPixelSize() != 4)
        return false;
    // The 4 extra bytes leave room for the padding that brings a 24-bit row to a multiple of 4: a
    // width of 5 needs 15 bytes, 16 when padded, and gets 19. The nothrow form turns a failed
    // allocation into a null that the next line catches.
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[size_t(w) * 3 + 4]);
    if (!line || writer->BeginWrite() != kOvkBOk)
        return false;
    bool all = true;
    for (int y = 0; y < h && all; ++y) {
        const uint8_t* in = rows->ReadLine();
        if (in == nullptr) {
            all = false;
            break;
        }
        // Takes the first three bytes of each 4-byte pixel and drops the fourth.
        for (int x = 0; x < w; ++x)
            memcpy(&line[size_t(x) * 3], in + size_t(x) * 4, 3);
        int written = 0;
        // A success code alone is not enough; the writer must also report that it took exactly one
        // row.
        all = writer->WriteLines(1, &written, line.get()) == kOvkBOk && written == 1;
    }
    // EndWrite stands before the && so that it runs even when a row failed. Swapping the operands
    // would leave a begun write without its end.
    return writer->EndWrite() == kOvkBOk && all;
}

// A reader's bitmap information header; all zero when it has none.
template <class Reader> BITMAPINFOHEADER HeaderOf(Reader* reader)
{
    // Room for a header with colour masks or a palette.
    std::vector<uint8_t> bytes(4400, 0);
    BITMAPINFOHEADER header = {};
    // When the reader has no header the zeros stay, and the resulting bit count of 0 makes the
    // callers refuse the image.
    if (reader->CopyBitmapInfo(bytes.data()) == kOvkBOk)
        memcpy(&header, bytes.data(), sizeof(header));
    return header;
}

// The rows a reader delivers (24 or 32 bits per pixel, top first) as
// blue, green, red into 4-byte pixels. Serves the format layer's reader
// facade and the catalogue readers (the filters among them) alike.
template <class Reader> struct RowSource {
    Reader* reader = nullptr;
    int width = 0;
    int height = 0;
    int step = 3;  // bytes per input pixel
    std::vector<uint8_t> line;
    // Has to succeed before Next is called, since it sizes the row buffer that Next reads into. It
    // refuses empty or oversized pictures and pixel formats other than 24 and 32 bits.
    bool Start()
    {
        const BITMAPINFOHEADER header = HeaderOf(reader);
        const BITMAPINFOHEADER* info = &header;
        width = reader->GetWidth();
        height = reader->GetHeight();
        // The product is taken in 64 bits, because two large sides could overflow an int and slip
        // past the limit.
        if (width < 1 || height < 1 || int64_t(width) * height > kOvkNMaxImagePixels)
            return false;
        if (info->biBitCount != 24 && info->biBitCount != 32)
            return false;
        step = info->biBitCount / 8;
        const int bytes = reader->GetBytesPerLine();
        // A row shorter than its pixels would let the copying loops read beyond the end of the row
        // buffer.
        if (bytes < width * step)
            return false;
        line.resize(size_t(bytes));
        return true;
    }
    // Judges success by the number of rows delivered, not by the return code. The pointer refers
    // to the shared row buffer, so its content lasts only until the next call; null means that no
    // row came.
    const uint8_t* Next()
    {
        // The rows go into the destination; the answer may point past them.
        int done = 0;
        (void)reader->ReadLines(1, &done, line.data());
        return done == 1 ? line.data() : nullptr;
    }
};

// Between rows: sleeps while the user works with the mouse or keys, so that
// a long read on the interface thread does not stall the interface.
void YieldToUser(int32_t pauseMs, bool mouseOnly)
{
    MSG msg;
    // The high bit of GetAsyncKeyState says the button is down now, the low bit that it was
    // pressed since an earlier query, so a quick click between two rows counts too.
    const bool buttons = (GetAsyncKeyState(VK_LBUTTON) & 0x8001) != 0 || (GetAsyncKeyState(VK_RBUTTON) & 0x8001) != 0;
    // The two ranges are the mouse button messages and the keyboard messages. PM_NOREMOVE leaves
    // what is found in the queue for the interface's own message loop; removing it here would
    // swallow the user's input.
    if (buttons || PeekMessageA(&msg, nullptr, 0x201, 0x209, PM_NOREMOVE) ||
        (!mouseOnly && PeekMessageA(&msg, nullptr, 0x100, 0x108, PM_NOREMOVE)))
        Sleep(static_cast<DWORD>(pauseMs > 0 ? pauseMs : 0));
}

// A buffer is deleted through the section it belongs to, not with delete. Null is accepted and
// ignored.
void DeleteBuffer(OvkZTccb* buffer)
{
    if (buffer != nullptr)
        (void)buffer->GetSection()->DeleteTccb(buffer);
}

// The comparison ignores case, and ext is given without its dot: "jpg" matches a file ending in
// .JPG.
bool HasExtension(const char* path, const char* ext)
{
    return OvkZMbcs::CompareNoCase(OvkNGetFileExt(path, false).c_str(), ext) == 0;
}

// The embedded Exif (or JFXX) thumbnail of a JPEG file in a new buffer, or
// null. Its size is checked before a buffer is made for it.
// Fits (w, h) into (bw, bh) keeping the proportions; never below 1.
void FitInto(int w, int h, int bw, int bh, int* fw, int* fh)
{
    // Compares the proportions by cross-multiplying, which avoids fractions. For 4000 x 3000 into
    // 160 x 160, 640000 > 480000, so the width becomes 160 and the height 3000 * 160 / 4000 = 120.
    // Both source sides must be above zero, since one of them is the divisor.
    if (int64_t(w) * bh > int64_t(h) * bw) {
        *fw = bw;
        *fh = static_cast<int>(int64_t(h) * bw / w);
    } else {
        *fh = bh;
        *fw = static_cast<int>(int64_t(w) * bh / h);
    }
    // Very long or narrow pictures round down to nothing: 5000 x 10 into 100 x 100 gives a height
    // of 10 * 100 / 5000 = 0, which is raised to 1.
    if (*fw < 1)
        *fw = 1;
    if (*fh < 1)
        *fh = 1;
}

}  // namespace ovkn_whole_image
}  // namespace

// Replaces all three defaults, and unlike a null argument to the other functions, a null here
// clears the stored one. The stores are separate, so a thread loading at the same moment can see a
// mixture of old and new accesses.
void OvkNSetDefaultAccesses(OvkBGIORAccess* readers, OvkBGIOWAccess* writers, OvkBMDeviceAccess* devices)
{
    using namespace ovkn_whole_image;
    g_readers.store(readers, std::memory_order_release);
    g_writers.store(writers, std::memory_order_release);
    g_devices.store(devices, std::memory_order_release);
}

// Answers the access stored last, which may come from an explicit argument to one of the functions
// below and not only from OvkNSetDefaultAccesses. Null until something was stored.
OvkBGIORAccess* OvkNGetDefaultReaderAccess()
{
    using namespace ovkn_whole_image;
    return g_readers.load(std::memory_order_acquire);
}

OvkBGIOWAccess* OvkNGetDefaultWriterAccess()
{
    using namespace ovkn_whole_image;
    return g_writers.load(std::memory_order_acquire);
}

OvkBMDeviceAccess* OvkNGetDefaultDeviceAccess()
{
    using namespace ovkn_whole_image;
    return g_devices.load(std::memory_order_acquire);
}

// Answers 0 when the finished file has taken the target's place, otherwise -1. The buffer must
// have 4-byte pixels, which WriteRows checks.
int OvkNWriteTccbToFile(const char* path, OvkZTccb* buffer, OvkBGIOWAccess* writers, OvkBMDeviceAccess* devices,
                        int32_t quality, uint32_t flags)
{
    using namespace ovkn_whole_image;
    // The accesses are remembered before the arguments are checked, so they become the defaults
    // even when this call then fails.
    writers = Remembered(g_writers, writers);
    devices = Remembered(g_devices, devices);
    if (path == nullptr || buffer == nullptr || writers == nullptr || devices == nullptr)
        return -1;
    const OvkZRect rect = buffer->GetRect();
    if (rect.IsEmpty())
        return -1;
    try {
        // The writer fills a file beside the target whose name keeps the
        // extension (the writer is chosen by it); only a complete file takes
        // the target's place.
        OvkNFileReplace replace(path);
        OvkBMPathName name(replace.TempPath());
        // Declared after the replacement object and therefore destroyed before it: on an early
        // return the writer has closed the temporary file by the time the replacement object is
        // torn down.
        WriterHold hold;
        hold.writers = writers;
        hold.devices = devices;
        // The device comes first because the writer is only asked for once there is a device to
        // give it.
        hold.device = devices->GetDeviceForPath(&name);
        hold.writer = hold.device != nullptr ? writers->GetWriterForPath(&name) : nullptr;
        if (hold.writer == nullptr)
            return -1;
        (void)hold.writer->SetDevice(hold.device);
        OvkBGAttrValue value;
        // This attribute is set before Open, the two further down only after BeginImage. The
        // results of setting them are ignored, so a writer that rejects one still writes the
        // picture.
        if ((flags & 2) != 0 && value.SetUChar(1, kAttrDevice) == kOvkOk)
            (void)hold.writer->SetAttribute(kAttrDevice, &value);
        if (hold.writer->Open(&name, nullptr, 0) != kOvkBOk)
            return -1;
        hold.open = true;
        if (hold.writer->SetImageCount(1) != kOvkBOk || hold.writer->BeginImage(0) != kOvkBOk)
            return -1;
        // The one value object is refilled for each attribute; the quality is passed on as given,
        // without a range check.
        if (value.SetLong(quality, 0x73000005) == kOvkOk)
            (void)hold.writer->SetAttribute(0x73000005, &value);
        if ((flags & 1) != 0 && value.SetUChar(1, 0x73000006) == kOvkOk)
            (void)hold.writer->SetAttribute(0x73000006, &value);
        // Each of the three steps makes its call before looking at ok, so the image is ended and
        // the file closed even after a failed row, while one failure anywhere keeps ok false.
        bool ok = WriteRows(hold.writer, buffer, rect);
        ok = hold.writer->EndImage() == kOvkBOk && ok;
        ok = hold.writer->Close() == kOvkBOk && ok;
        // Without this the destructor of hold would end the image and close the file a second
        // time.
        hold.open = false;
        // The commit follows Close, so the target is replaced by a file that has been written to
        // its end; a false ok is passed on to it and the answer is then -1.
        return replace.Commit(ok) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

// Finds the size of the first image in the file. An unset OvkNSize is the answer when the size
// cannot be read.
OvkNSize OvkNGetImageFileSize(const char* path, OvkBGIORAccess* readers, OvkBMDeviceAccess* devices)
{
    using namespace ovkn_whole_image;
    OvkNSize size;
    if (path == nullptr || *path == '\0')
        return size;
    int w = 0, h = 0;
    // Files named bmp or tif are measured by their own probes, which need no reader or device
    // access. Their answer is final: when a probe fails, the general reader is not tried.
    if (HasExtension(path, "bmp")) {
        if (OvkBGBmpSizeProbe::GetImageSize(path, &w, &h))
            size.width = w, size.height = h;
        return size;
    }
    if (HasExtension(path, "tif")) {
        OvkBGTiffSizeProbe probe;
        if (probe.GetImageSize(path, &w, &h))
            size.width = w, size.height = h;
        return size;
    }
    readers = Remembered(g_readers, readers);
    devices = Remembered(g_devices, devices);
    if (readers == nullptr || devices == nullptr)
        return size;
    try {
        OvkBGIORDerive reader;
        if (reader.Open(path, devices, readers, nullptr) != kOvkBOk)
            return size;
        // Index -1 asks for the default size of the loaded image, as in ChooseStoredSize. Both
        // sides must be positive before either is stored, so a half-filled size is never returned.
        if (reader.LoadImage(0) == kOvkBOk && reader.GetImageDimensions(&w, &h, -1) == kOvkBOk && w > 0 && h > 0)
            size.width = w, size.height = h;
        (void)reader.Close();
    } catch (...) {
        // An exception may come after the size was filled in, so it is reset to the unset state.
        size = OvkNSize();
    }
    return size;
}

namespace {
namespace ovkn_whole_image {

// Chooses among a reader's stored sizes by the rule, as the catalogue
// reader's sized read does; sizeOf(index, &w, &h) answers whether the
// stored size at index (-1: the default) could be read.
template <class SizeOf> OvkNSize ChooseStoredSize(int32_t width, int32_t height, int rule, int count, SizeOf sizeOf)
{
    OvkNSize chosen;
    chosen.width = chosen.height = -1;
    // A side of -1 means that no size is asked for. The answer of -1 x -1 tells
    // OvkNReadFileIntoTccb to leave the reader at its own size.
    if (width == -1 || height == -1)
        return chosen;
    // Under rule 1 the requested size is taken as it is, without asking the reader for its stored
    // sizes. With a zero side the request falls through to the default size.
    if (rule == 1 && width != 0 && height != 0) {
        chosen.width = width;
        chosen.height = height;
        return chosen;
    }
    int dw = 0, dh = 0;
    if (!sizeOf(-1, &dw, &dh))
        return chosen;
    chosen.width = dw;
    chosen.height = dh;
    // A rule outside the choosing range, or a reader without a list of sizes, settles for the
    // default size found above.
    if (rule < kOvkNSizeSmallestAbove || rule > kOvkNSizeNearest || count < 1)
        return chosen;
    std::vector<OvkNResolution> list(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        int w = 0, h = 0;
        // Sizes that could not be read stay in the list, marked unreadable, so that the index
        // picked below still matches the reader's own numbering.
        list[size_t(i)].readable = sizeOf(i, &w, &h);
        list[size_t(i)].width = w;
        list[size_t(i)].height = h;
    }
    const int32_t pick = OvkNChooseResolution(rule, width, height, dw, dh, list.data(), count);
    // A negative pick means that no entry suited the rule, and the default size stands.
    if (pick >= 0) {
        chosen.width = list[size_t(pick)].width;
        chosen.height = list[size_t(pick)].height;
    }
    return chosen;
}

// The rows of a reader into a new buffer of the rectangle's size: copied
// 1:1 when the sizes agree, else by nearest neighbour in steps of 1/1024.
template <class Reader>
OvkZTccb* CopyRowsToTccb(Reader* reader, const OvkZRect& rect, int32_t pauseMs, OvkNRowHook hook = nullptr,
                         void* user = nullptr)
{
    if (reader == nullptr)
        return nullptr;
    const int ow = rect.Width(), oh = rect.Height();
    // Refuses an empty or oversized rectangle before the buffer is allocated.
    if (ow < 1 || oh < 1 || int64_t(ow) * oh > kOvkNMaxImagePixels)
        return nullptr;
    try {
        RowSource<Reader> source;
        source.reader = reader;
        if (!source.Start())
            return nullptr;
        const int iw = source.width, ih = source.height;
        OvkZTccb* buffer = OvkXCreateImageBuffer(ow, oh);
        if (buffer == nullptr)
            return nullptr;
        bool ok = true;
        {
            // The inner block ends the writing access before the buffer is deleted or returned
            // below; the buffer must not go away while the sequential object still refers to it.
            OvkZTccbSequentialHolder out(buffer, buffer->CreateSequential(OvkZRect(0, 0, ow, oh), true, 0, false,
                                                                          kOvkChannelAll, nullptr, nullptr));
            // Only the first three bytes of each element are overwritten by a pixel, so the fourth
            // keeps the 0x7F of this fill.
            std::vector<uint32_t> row(size_t(ow), 0x7FFFFFFFu);
            ok = bool(out);
            const bool same = iw == ow && ih == oh;
            // Steps of 1/1024; a side of one pixel has no step to divide by
            // and every input pixel maps to 0 (the row is repeated).
            const int64_t colStep = iw > 1 ? ((int64_t(ow) - 1) * 1024 + iw - 2) / (iw - 1) : 0;
            const int64_t rowStep = ih > 1 ? ((int64_t(oh) - 1) * 1024 + ih - 2) / (ih - 1) : 0;
            int written = 0;
            // Rounding the step up can fill the output before the input ends. The loop then stops,
            // and the remaining rows are not read.
            for (int y = 0; y < ih && ok && written < oh; ++y) {
                // A hook that answers true cancels the read, and the partly filled buffer is
                // deleted below. It is told the input row and the number of input rows, not the
                // output row.
                if (hook != nullptr && hook(user, y, ih)) {
                    ok = false;
                    break;
                }
                const uint8_t* in = source.Next();
                if (in == nullptr) {
                    ok = false;
                    break;
                }
                if (same) {
                    for (int x = 0; x < iw; ++x)
                        memcpy(&row[x], in + size_t(x) * source.step, 3);
                    ok = out->WriteLine(row.data()) == kOvkOk;
                    ++written;
                } else {
                    const int64_t target = ih > 1 ? y * rowStep / 1024 : 0;
                    // When shrinking, several input rows map to the same output row; the first is
                    // used and the others are read and dropped. From 4 rows to 2, rows 0, 1 and 2
                    // map to 0 and row 3 maps to 1, so rows 1 and 2 are passed over.
                    if (target >= written) {
                        int last = -1;
                        std::fill(row.begin(), row.end(), 0x7FFFFFFFu);
                        for (int x = 0; x < iw; ++x) {
                            const int col = iw > 1 ? static_cast<int>(x * colStep / 1024) : 0;
                            // The first pixel to reach a column wins. The test against ow is
                            // needed because the rounded-up step can overshoot: from 4000 pixels
                            // to 100 the step is 26, and pixel 3999 maps to column 101.
                            if (col != last && col < ow) {
                                memcpy(&row[col], in + size_t(x) * source.step, 3);
                                last = col;
                            }
                        }
                        // A picture one pixel wide supplies only column 0, which is repeated
                        // across the whole row.
                        if (iw == 1)
                            std::fill(row.begin(), row.end(), row[0]);
                        // A picture 1 pixel high fills every output row.
                        const int until = ih > 1 ? static_cast<int>(std::min<int64_t>(target, oh - 1)) : oh - 1;
                        // When enlarging, a row is written as often as needed to catch up with its
                        // target. From 2 rows to 4 the step is 3072: input row 0 fills output row
                        // 0, and input row 1, with target 3, fills rows 1 to 3.
                        while (ok && written <= until) {
                            ok = out->WriteLine(row.data()) == kOvkOk;
                            ++written;
                        }
                    }
                }
                // A hook takes the place of the pause, so a caller that passes one decides for
                // itself what happens between rows.
                if (hook == nullptr)
                    YieldToUser(pauseMs, false);
            }
            // A read that ends before every output row was written counts as failed, even when no
            // single step reported an error.
            ok = ok && written == oh;
        }
        if (!ok) {
            DeleteBuffer(buffer);
            return nullptr;
        }
        return buffer;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace ovkn_whole_image
}  // namespace

// Applies ChooseStoredSize to the format layer's reader. A null reader gives -1 x -1, the same
// answer as a request without a size.
OvkNSize OvkNChooseResolution(OvkBGIORDerive* reader, int32_t width, int32_t height, int rule)
{
    OvkNSize none;
    none.width = none.height = -1;
    if (reader == nullptr)
        return none;
    return ovkn_whole_image::ChooseStoredSize(
        width, height, rule, reader->GetSizeCount(),
        [reader](int i, int* w, int* h) { return reader->GetImageDimensions(w, h, i) == kOvkBOk; });
}

// The same choice for a catalogue reader, which numbers its stored sizes through
// GetResolutionCount and GetResolutionSize. An exception while asking also gives -1 x -1.
OvkNSize OvkNChooseResolution(OvkNGIOR* reader, int32_t width, int32_t height, int rule)
{
    OvkNSize none;
    none.width = none.height = -1;
    if (reader == nullptr)
        return none;
    try {
        return ovkn_whole_image::ChooseStoredSize(
            width, height, rule, reader->GetResolutionCount(),
            [reader](int i, int* w, int* h) { return reader->GetResolutionSize(w, h, i) == kOvkBOk; });
    } catch (...) {
        return none;
    }
}

OvkZTccb* OvkNReadRowsToTccb(OvkBGIORDerive* reader, const OvkZRect& rect, bool zoom, int32_t pauseMs)
{
    (void)zoom;  // the facade has no zoom filter over it; nearest neighbour serves both
    return ovkn_whole_image::CopyRowsToTccb(reader, rect, pauseMs);
}

// With zoom the rows pass through the zoom filter with a fixed pause of 10 ms and pauseMs is not
// used; without it they are scaled by nearest neighbour with the caller's pause.
OvkZTccb* OvkNReadRowsToTccb(OvkNGIOR* reader, const OvkZRect& rect, bool zoom, int32_t pauseMs)
{
    if (zoom)
        return OvkNZoomRowsToTccb(reader, rect, 10);
    return ovkn_whole_image::CopyRowsToTccb(reader, rect, pauseMs);
}

namespace {
namespace ovkn_whole_image {

// The reader's rows resized by a zoom filter; pauses or the hook between rows.
OvkZTccb* ZoomRows(OvkNGIOR* reader, const OvkZRect& rect, int32_t pauseMs, OvkNRowHook hook, void* user)
{
    if (reader == nullptr || rect.Width() < 1 || rect.Height() < 1)
        return nullptr;
    try {
        OvkNFltZoom zoom;
        // The filter needs its source before the zoom is set. It lives on the stack, which is
        // enough because CopyRowsToTccb has pulled every row it needs by the time it returns.
        if (zoom.SetSourceAndPrepare(reader) != kOvkBOk || zoom.SetZoom(rect.Width(), rect.Height(), -1, 0) != kOvkBOk)
            return nullptr;
        // The cast makes the template work on the catalogue reader's interface. When the filter
        // delivers the rectangle's size, the rows are copied 1:1 and not scaled a second time.
        return CopyRowsToTccb(static_cast<OvkNGIOR*>(&zoom), rect, pauseMs, hook, user);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace ovkn_whole_image
}  // namespace

// Reads with the hook called before each input row. The pause of 0 matters only when the hook is
// null, since a hook replaces the pause.
OvkZTccb* OvkNReadRowsToTccbHook(OvkNGIOR* reader, const OvkZRect& rect, bool zoom, OvkNRowHook hook, void* user)
{
    return zoom ? ovkn_whole_image::ZoomRows(reader, rect, 0, hook, user)
                : ovkn_whole_image::CopyRowsToTccb(reader, rect, 0, hook, user);
}

OvkZTccb* OvkNZoomRowsToTccb(OvkNGIOR* reader, const OvkZRect& rect, int32_t pauseMs)
{
    return ovkn_whole_image::ZoomRows(reader, rect, pauseMs, nullptr, nullptr);
}

// Fills a buffer the caller already has, at its top left corner, in bands of rows. Bands written
// before a failure or a cancel stay in the buffer, so its content is only complete when the answer
// is true.
bool OvkNReadFileIntoTccb(const char* path, OvkZTccb* buffer, OvkBGIORAccess* readers, int32_t readerOption,
                          OvkBMDeviceAccess* devices, int32_t width, int32_t height, int rule, int32_t image,
                          OvkBProgress* progress)
{
    using namespace ovkn_whole_image;
    readers = Remembered(g_readers, readers);
    devices = Remembered(g_devices, devices);
    if (path == nullptr || buffer == nullptr || buffer->GetPixelSize() != 4 || readers == nullptr || devices == nullptr)
        return false;
    try {
        std::unique_ptr<OvkNGIOR> reader(new OvkNGIOR());
        // Asking for 32 bits makes a row's pixels exactly 4 bytes each, the layout that the band
        // copy and WriteRect below rely on.
        if (reader->SetOutputBits(32) != kOvkBOk || reader->Open(path, devices, readers, nullptr) != kOvkBOk)
            return false;
        bool ok = false;
        OvkBGAttrValue own;
        // The lowest bit of readerOption is passed on inverted: a clear bit sets the attribute to
        // 1, a set bit to 0.
        if (own.SetUChar(static_cast<unsigned char>((readerOption & 1) == 0 ? 1 : 0), kOvkNAttrReaderOwnSize) == kOvkOk)
            (void)reader->SetAttribute(kOvkNAttrReaderOwnSize, &own);
        if (reader->SelectImage(image) == kOvkBOk) {
            const OvkNSize size = OvkNChooseResolution(reader.get(), width, height, rule);
            if (size.width != -1 && size.height != -1)
                (void)reader->SetReadSize(size.width, size.height);
            // Read after SetReadSize, because the chosen size may change all three values.
            const int w = reader->GetWidth(), h = reader->GetHeight(), bytes = reader->GetBytesPerLine();
            if (reader->GetInfoSize() >= 1 && w > 0 && h > 0 && int64_t(w) * h <= kOvkNMaxImagePixels &&
                bytes >= w * 4) {
                // About twenty bands, never fewer than one row each: 1000 rows give bands of 50,
                // while 15 rows give 15 / 20 = 0, raised to 1. A band of 0 would keep the loop
                // from advancing.
                const int band = std::max(1, h / 20);
                std::vector<uint8_t> rows(size_t(bytes) * band);
                std::vector<uint32_t> packed(size_t(w) * band);
                if (progress != nullptr)
                    (void)progress->SetRange(0, h);
                ok = true;
                for (int y = 0; ok && y < h; y += band) {
                    // The last band may be shorter: 1010 rows in bands of 50 leave 10 for the
                    // twenty-first.
                    const int n = std::min(band, h - y);
                    // Progress is reported before the band is read. A cancel and a failed Step
                    // both end the read.
                    if (progress != nullptr && (progress->IsCancelled() || progress->Step(y + n) != kOvkBOk)) {
                        ok = false;
                        break;
                    }
                    int done = 0;
                    (void)reader->ReadLines(n, &done, rows.data());
                    if (done != n) {
                        ok = false;
                        break;
                    }
                    // The reader's rows may carry padding after the pixels, while the source
                    // handed to WriteRect is exactly w pixels wide, so the rows are packed
                    // together first.
                    for (int i = 0; i < n; ++i)
                        memcpy(&packed[size_t(i) * w], &rows[size_t(i) * bytes], size_t(w) * 4);
                    ok = buffer->WriteRect(OvkZRect(0, y, w, y + n), OvkZRect(0, 0, w, n), packed.data(),
                                           OvkZArraySize(w, n)) == kOvkOk;
                }
            }
        }
        // Reading is ended and the file closed whatever happened before, and a failure in either
        // turns a finished read into a false answer.
        if (reader->EndRead() != kOvkBOk)
            ok = false;
        if (reader->Close() != kOvkBOk)
            ok = false;
        return ok;
    } catch (...) {
        return false;
    }
}

// Reads the file through a filter chain in one piece. The buffer is written once, after all rows
// have arrived, so a failed read leaves it untouched, unlike the bands of OvkNReadFileIntoTccb.
bool OvkNReadThroughFilters(const char* path, OvkZTccb* buffer, int32_t width, int32_t height, int32_t readerOption,
                            OvkBGIORAccess* readers, OvkBMDeviceAccess* devices)
{
    using namespace ovkn_whole_image;
    (void)readerOption;  // the chain's file source keeps its own option
    readers = Remembered(g_readers, readers);
    devices = Remembered(g_devices, devices);
    if (path == nullptr || buffer == nullptr || buffer->GetPixelSize() != 4)
        return false;
    try {
        OvkNFilter chain;
        if (chain.BuildChainFromFile(path, width, height, nullptr, nullptr, 0, nullptr, 1, readers, devices) != 1)
            return false;
        bool ok = false;
        const int w = chain.GetWidth(), h = chain.GetHeight(), bytes = chain.GetBytesPerLine();
        const int bits = HeaderOf(&chain).biBitCount;
        const int step = bits / 8;
        const int64_t total = int64_t(bytes) * (h > 0 ? h : 0);
        // The row buffer is sized by the chain's own byte count, so the rows computed from height
        // and bytes per line must fit in it; otherwise the copy below would run past its end.
        if (w > 0 && h > 0 && (step == 3 || step == 4) && bytes >= w * step && int64_t(w) * h <= kOvkNMaxImagePixels &&
            total <= chain.GetImageBytes()) {
            std::vector<uint8_t> rows(size_t(chain.GetImageBytes()));
            int done = 0;
            (void)chain.ReadLines(h, &done, rows.data());
            if (done == h) {
                // 3-byte pixels take the row fill of the other readers here.
                std::vector<uint32_t> pixels(size_t(w) * h, 0x7FFFFFFFu);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        memcpy(&pixels[size_t(y) * w + x], &rows[size_t(y) * bytes + size_t(x) * step], size_t(step));
                ok = buffer->WriteRect(OvkZRect(0, 0, w, h), OvkZRect(0, 0, w, h), pixels.data(),
                                       OvkZArraySize(w, h)) == kOvkOk;
            }
        }
        (void)chain.ReleaseChain();
        return ok;
    } catch (...) {
        return false;
    }
}

// Mode 0 tries the thumbnail embedded in a JPEG and goes on as mode 1 without one; mode 2 scales
// with the zoom filter; mode 3 keeps the picture's own size. The mode really used is written back
// after the read, but an embedded thumbnail returns early and leaves *mode as it was.
OvkZTccb* OvkNLoadImageToTccb(const char* path, int32_t width, int32_t height, int* mode, OvkBGIORAccess* readers,
                              OvkBMDeviceAccess* devices, int32_t pauseMs)
{
    using namespace ovkn_whole_image;
    int localMode = mode != nullptr ? *mode : 0;
    if (path == nullptr || width < 1 || height < 1)
        return nullptr;
    readers = Remembered(g_readers, readers);
    devices = Remembered(g_devices, devices);
    if (localMode == 0) {
        if (HasExtension(path, "jpg") || HasExtension(path, "jpeg")) {
            // The thumbnail is returned at its own size, not fitted to width and height. It needs
            // no accesses, which is why they are checked only afterwards.
            if (OvkZTccb* thumbnail = OvkNReadEmbeddedJpegThumbnail(path))
                return thumbnail;
        }
        localMode = 1;
    }
    if (readers == nullptr || devices == nullptr)
        return nullptr;
    try {
        OvkNIO io;
        // The first opening only learns the size, from which the fitted size is worked out; the
        // second opening below then asks for that size.
        if (io.OpenFileEx(path, readers, devices) != kOvkBOk)
            return nullptr;
        const int w = io.GetImageWidth(), h = io.GetImageHeight();
        (void)io.CloseFile();
        if (w < 1 || h < 1 || int64_t(w) * h > kOvkNMaxImagePixels)
            return nullptr;  // refused before memory is taken
        int fw = 0, fh = 0;
        FitInto(w, h, width, height, &fw, &fh);
        // Pictures are not enlarged. A 100 x 50 picture fitted into 200 x 200 would become 200 x
        // 100; as 100 < 200 it stays 100 x 50, and the mode is reported as 3.
        if (localMode == 3 || w < fw) {
            fw = w;
            fh = h;
            localMode = 3;
        }
        OvkZTccb* result = nullptr;
        // The reader is asked for its smallest stored size that still covers the target, which
        // leaves less to decode; the row copy then brings it to exactly fw x fh.
        if (io.OpenFileForSize(path, 24, 0, readers, devices, fw, fh, kOvkNSizeSmallestAbove)) {
            result = OvkNReadRowsToTccb(static_cast<OvkNGIOR*>(&io), OvkZRect(0, 0, fw, fh), localMode == 2, pauseMs);
            (void)io.Close();
        }
        if (mode != nullptr)
            *mode = localMode;
        return result;
    } catch (...) {
        return nullptr;
    }
}

namespace {
namespace ovkn_whole_image {

// The Exif (or JFXX) thumbnail of the JPEG in the storage, which stands at
// its start: the Exif read once, a thumbnail of more than 1024 pixels a side
// refused before its decode (the buffer, made empty, takes its tiles as the
// decode writes them).
OvkZTccb* ReadEmbeddedJpegThumbnail(OvkZStorage* storage)
{
    OvkZTccb* buffer = OvkXCreateImageBuffer(0, 0);
    if (buffer == nullptr)
        return nullptr;
    // A decode that reports success but leaves the buffer empty is treated as a failure, so
    // callers never receive a buffer without pixels.
    if (OvkBHJpegTools::DecodeExifThumbnail(storage, buffer, nullptr, 1024) != 0 || buffer->GetRect().IsEmpty()) {
        DeleteBuffer(buffer);
        return nullptr;
    }
    return buffer;
}

}  // namespace ovkn_whole_image
}  // namespace

// Opens the file afresh, which leaves the storage at its start as the decoder helper expects. The
// storage is released on return.
OvkZTccb* OvkNReadEmbeddedJpegThumbnail(const char* path)
{
    std::unique_ptr<OvkZStorageFile> file(new (std::nothrow) OvkZStorageFile(path));
    if (!file || file->File().Open(kOvkFileRead) != kOvkOk)
        return nullptr;
    return ovkn_whole_image::ReadEmbeddedJpegThumbnail(file.get());
}

OvkZTccb* OvkNReadEmbeddedJpegThumbnail(const void* data, int32_t length)
{
    if (data == nullptr || length < 4)
        return nullptr;
    OvkZStorageMemBrowse storage(data, length);
    return ovkn_whole_image::ReadEmbeddedJpegThumbnail(&storage);
}

// Decodes a whole JPEG held in memory into a new buffer that grows from empty during the decode.
// As with the thumbnails, an empty result is deleted and answered with null.
OvkZTccb* OvkNDecodeJpegToTccb(const void* data, int32_t length, bool eighth)
{
    using namespace ovkn_whole_image;
    if (data == nullptr || length < 4)
        return nullptr;
    OvkZTccb* buffer = OvkXCreateImageBuffer(0, 0);
    if (buffer == nullptr)
        return nullptr;
    if (OvkBHJpegTools::DecodeMemoryToTccb(data, length, buffer, eighth) != 0 || buffer->GetRect().IsEmpty()) {
        DeleteBuffer(buffer);
        return nullptr;
    }
    return buffer;
}

// Answers 1 with both sides positive, otherwise 0. Unlike OvkNGetImageFileSize it starts a read
// and takes the size from the started reader. The outputs may already have been overwritten when
// the answer is 0, so they count only together with a 1.
int OvkNGetImageDimensions(const char* path, int32_t* width, int32_t* height, OvkBGIORAccess* readers,
                           OvkBMDeviceAccess* devices)
{
    using namespace ovkn_whole_image;
    readers = Remembered(g_readers, readers);
    devices = Remembered(g_devices, devices);
    if (path == nullptr || width == nullptr || height == nullptr || readers == nullptr || devices == nullptr)
        return 0;
    try {
        OvkBGIORDerive reader;
        if (reader.Open(path, devices, readers, nullptr) != kOvkBOk)
            return 0;
        int ok = 0;
        if (reader.LoadImage(0) == kOvkBOk && reader.StartRead() == kOvkBOk) {
            *width = reader.GetWidth();
            *height = reader.GetHeight();
            ok = *width > 0 && *height > 0 ? 1 : 0;
        }
        // The decode is asked about separately, since it may be under way even when the steps
        // above did not all succeed.
        if (reader.IsDecoding())
            (void)reader.EndDecode();
        (void)reader.Close();
        return ok;
    } catch (...) {
        return 0;
    }
}

// Scales the buffer to width x height as 24-bit rows, top first, behind an optional header. The
// block comes from calloc, so the caller has to release it with free.
void* OvkNTccbToDib(OvkZTccb* buffer, int32_t width, int32_t height, bool withHeader)
{
    if (buffer == nullptr || buffer->GetPixelSize() != 4 || width < 1 || height < 1 ||
        int64_t(width) * height > kOvkNMaxImagePixels)
        return nullptr;
    const OvkZRect rect = buffer->GetRect();
    const int sw = rect.Width(), sh = rect.Height();
    if (sw < 1 || sh < 1)
        return nullptr;
    // Rounds the row up to a multiple of 4, as a DIB requires: a width of 5 gives (15 + 3) / 4 * 4
    // = 16 bytes. The padding byte is zero because calloc clears the block.
    const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
    const size_t header = withHeader ? sizeof(BITMAPINFOHEADER) : 0;
    uint8_t* memory = static_cast<uint8_t*>(calloc(1, header + stride * height));
    if (memory == nullptr)
        return nullptr;
    if (withHeader)
        OvkNSetBitmapInfoHeader(reinterpret_cast<BITMAPINFOHEADER*>(memory), width, -height, 1, 24, BI_RGB,
                                static_cast<uint32_t>(stride * height), 0, 0, 0, 0);
    std::vector<uint32_t> row(static_cast<size_t>(sw));
    // Steps in 1/1024 of a source pixel, rounded down so that they stay inside the source: 50 rows
    // to 100 give a step of 512, so output rows 0 and 1 both take source row 0 and row 2 takes row
    // 1.
    const int64_t xStep = int64_t(sw) * 1024 / width, yStep = int64_t(sh) * 1024 / height;
    int lastRow = -1;
    for (int y = 0; y < height; ++y) {
        const int sy = static_cast<int>(std::min<int64_t>(y * yStep / 1024, sh - 1));
        // When enlarging, neighbouring output rows share a source row; remembering the last one
        // saves reading it from the buffer again.
        if (sy != lastRow) {
            // The buffer's rectangle need not start at 0, so the source row is counted from its
            // top and left edges.
            const OvkZRect line(rect.left, rect.top + sy, rect.right, rect.top + sy + 1);
            if (buffer->ReadRect(line, OvkZRect(0, 0, sw, 1), row.data(), OvkZArraySize(sw, 1)) != kOvkOk) {
                free(memory);
                return nullptr;
            }
            lastRow = sy;
        }
        uint8_t* out = memory + header + stride * size_t(y);
        for (int x = 0; x < width; ++x)
            memcpy(out + size_t(x) * 3, &row[size_t(std::min<int64_t>(x * xStep / 1024, sw - 1))], 3);
    }
    return memory;
}

// Lists the stored sizes of the first image, narrowest first, in an array the caller must release
// with delete[]. On null, *count is left unchanged.
OvkNSize* OvkNGetStoredSizes(const char* path, int32_t* count, OvkBGIORAccess* readers, OvkBMDeviceAccess* devices)
{
    using namespace ovkn_whole_image;
    readers = Remembered(g_readers, readers);
    devices = Remembered(g_devices, devices);
    if (path == nullptr || count == nullptr || readers == nullptr || devices == nullptr)
        return nullptr;
    try {
        OvkBGIORDerive reader;
        if (reader.Open(path, devices, readers, nullptr) != kOvkBOk)
            return nullptr;
        OvkNSize* sizes = nullptr;
        int n = reader.LoadImage(0) == kOvkBOk ? reader.GetSizeCount() : 0;
        if (n == 2 && !HasExtension(path, "jpeg"))
            n = 1;
        // A count of zero or less, or of 4096 and more, makes no array, and the answer is null.
        if (n > 0 && n < 4096)
            sizes = new (std::nothrow) OvkNSize[n];
        // Counts the sizes that could be read. They are packed at the front of the array, so a
        // size that fails leaves no hole and the count returned can be smaller than n.
        int got = 0;
        for (int i = 0; sizes != nullptr && i < n; ++i) {
            int w = 0, h = 0;
            if (reader.GetImageDimensions(&w, &h, i) == kOvkBOk) {
                sizes[got].width = w;
                sizes[got].height = h;
                ++got;
            }
        }
        (void)reader.Close();
        if (sizes == nullptr || got == 0) {
            delete[] sizes;
            return nullptr;
        }
        // Sorts only the filled part; sizes of equal width keep the order in which the reader
        // stores them.
        std::stable_sort(sizes, sizes + got, [](const OvkNSize& a, const OvkNSize& b) { return a.width < b.width; });
        *count = got;
        return sizes;
    } catch (...) {
        return nullptr;
    }
}

// Needs at least two characters, so "/" alone answers false while "C:\" answers true.
bool OvkNEndsWithSeparator(const char* path)
{
    if (path == nullptr)
        return false;
    const size_t n = strlen(path);
    return n >= 2 && (path[n - 1] == '/' || path[n - 1] == '\\');
}
