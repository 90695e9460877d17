// The output bases: the choices every writer holds, opening and closing the
// file, the rendering of the picture into a local engine image, the
// thumbnail and preview pictures, and the steps the TIFF and JPEG writers
// share (row writing in bands, packed thumbnails).
#include "OvkEImageOutput.h"

#include <exception>
#include <math.h>
#include <memory>
#include <new>
#include <string.h>
#include <vector>
#include <windows.h>

#include "OvkBHJpegTools.h"
#include "OvkEImageOutputShared.h"
#include "OvkEImageServer.h"
#include "OvkEImageSettings.h"
#include "OvkEPixelRowConvert.h"
#include "OvkERangeToneServer.h"
#include "OvkFZoom.h"
#include "OvkTccbScanAccess.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTiffExif.h"

namespace {
namespace ovke_image_output {

// Size of the block OvkEWriteTiffRows gathers before it writes. An 8-bit row 4000 pixels wide
// takes 12000 bytes, so 1048576 / 12000 gives 87 rows to a band.
const int32_t kBandBytes = 1 << 20;

// Orientations 5 to 8 exchange width and height; 1 to 4 keep the sides as they are. MakeThumbnail
// uses this to swap its box before scaling.
bool QuarterTurn(int32_t orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// The thumbnail of Write made on a thread of its own, while the writer's
// thread codes the JPEG scan ahead. The job lives until the thread is
// joined; the thread reads the local image and calls the writer's
// MakeThumbnail, and nothing else.
struct ThumbnailJob {
    OvkEImageOutputWriter* writer;  // not owned
    OvkEImageServerTccb* image;     // not owned
    int32_t width;
    int32_t height;
    // In and out: holds the orientation asked for, and after the run the one MakeThumbnail settled
    // on.
    int32_t orientation;
    OvkZTccb* made;
    // Empty unless MakeThumbnail threw. Write reads it after the join, so it needs no lock.
    std::exception_ptr thrown;

    // Static because CreateThread takes a plain function. The context is the job on Write's stack,
    // and the picture, the orientation and a caught exception all go back through it rather than
    // through the exit code.
    static DWORD WINAPI Run(void* context)
    {
        ThumbnailJob* job = static_cast<ThumbnailJob*>(context);
        try {
            job->made = job->writer->MakeThumbnail(job->image, nullptr, job->width, job->height, nullptr,
                                                   &job->orientation);
        } catch (...) {
            // Nothing unwinds out of a thread: Write throws it again once the
            // thread is joined, as a MakeThumbnail on its own thread would.
            job->made = nullptr;
            job->thrown = std::current_exception();
        }
        return 0;
    }
};

// A started thread, joined by Join or, on every other way out, by the
// destructor, before the job and the image it reads can go.
class JoinedThread {
public:
    // Takes over the handle. A null one, from a CreateThread that failed, is allowed: Started then
    // says false and Join does nothing.
    explicit JoinedThread(HANDLE thread) : m_thread(thread) { }
    ~JoinedThread() { Join(); }
    // A copy would wait on the same handle and close it a second time.
    JoinedThread(const JoinedThread&) = delete;
    JoinedThread& operator=(const JoinedThread&) = delete;
    bool Started() const { return m_thread != nullptr; }
    void Join()
    {
        // Makes Join repeatable: Write joins by hand, and the destructor that follows finds null
        // here.
        if (m_thread == nullptr)
            return;
        // Waits without a limit, because the thread works on the job and the local image through
        // plain pointers. Going on earlier would let Write's stack unwind under it.
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }

private:
    HANDLE m_thread;
};

// The JPEG writer's scan held during one Write, dropped on every way out.
struct HeldScanDrop {
    // Write declares this after the local image, so on the way out the held scan is dropped before
    // the picture it was coded from is released.
    OvkEImageOutputJpeg* jpeg;  // not owned; null for other formats
    ~HeldScanDrop()
    {
        if (jpeg != nullptr)
            jpeg->DropScan();
    }
};

}  // namespace ovke_image_output
}  // namespace

// ---------------------------------------------------------------- shared steps

bool OvkETiffFits(int64_t headerBytes, int32_t w, int32_t h, int32_t bits)
{
    // Bits must be positive; a header length of zero is allowed, which CheckSize uses to test the
    // rows alone.
    if (headerBytes < 0 || w < 0 || h < 0 || bits <= 0)
        return false;
    // Counted in 64 bits, since the product passes 32 bits long before the sides look odd: 20000 x
    // 20000 at 16 bits is 120000 bytes a row and 2400000000 in all.
    const int64_t row = static_cast<int64_t>(w) * 3 * (bits / 8);
    return headerBytes + row * h <= kOvkETiffMaxFile;
}

// The count goes into Write by pointer and comes back as the number of bytes moved. A call that
// reports success but moved fewer is turned into an error here, so callers need to test one result
// only.
OvkZResult OvkEWriteAll(OvkZStorage* storage, const void* data, int32_t count)
{
    int32_t moved = count;
    const OvkZResult r = storage->Write(data, &moved);
    if (r != kOvkOk)
        return r;
    return moved == count ? kOvkOk : kOvkErrStreamShortWrite;
}

// Pulls the rows one by one from the image, turns each into packed RGB at the wanted depth and
// appends it to the storage in bands. It writes at the current position, so the TIFF header must
// already be there.
OvkZResult OvkEWriteTiffRows(OvkZStorage* storage, OvkEImageServerTccb* image, const OvkZRect& rect, int32_t bits)
{
    using namespace ovke_image_output;
    const int32_t w = rect.Width(), h = rect.Height();
    const int32_t format = image->GetPixelFormat();
    const int32_t inBytes = OvkEBytesOfFormat(format);
    // 8-bit output is possible from format 32 only; the formats with 16-bit channels are never
    // narrowed here. A refusal comes before the first byte is written.
    if (w <= 0 || h <= 0 || inBytes <= 0 || (bits != 8 && bits != 16) || (bits == 8 && format != 32))
        return -1;
    const int32_t outRow = w * 3 * (bits / 8);
    // A row as long as a band or longer goes out alone, which also keeps the division from giving
    // zero rows.
    const int32_t rowsPerBand = outRow >= kBandBytes ? 1 : kBandBytes / outRow;
    std::vector<uint8_t> in, band;
    try {
        in.resize(static_cast<size_t>(w) * inBytes);
        // The band is capped at the picture's height, so a small picture does not take the full
        // megabyte.
        band.resize(static_cast<size_t>(outRow) * (rowsPerBand < h ? rowsPerBand : h));
    } catch (const std::bad_alloc&) {
        return kOvkErrNoMemory;
    }
    OvkELevels white;
    image->GetWhiteLevels(&white);
    OvkEPixelRowConvert::ReversedTable reversed;
    // The table is needed only where 8-bit rows are widened. It is set once, ahead of the loop,
    // from the image's white levels to a white of 65535.
    if (bits == 16 && format == 32)
        reversed.Set(white, OvkELevels::All(65535));
    // From here on there is no return before EndRows, so the row reading is closed even when a
    // read or a write fails.
    OvkZResult r = image->BeginRows(&rect, nullptr);
    int32_t filled = 0;
    for (int32_t y = 0; r == kOvkOk && y < h; ++y) {
        r = image->NextRow(in.data());
        if (r != kOvkOk)
            break;
        // Rows lie back to back without padding; filled counts those waiting in the band.
        uint8_t* out = band.data() + static_cast<size_t>(filled) * outRow;
        if (bits == 8) {
            const uint8_t* s = in.data();
            for (int32_t x = 0; x < w; ++x, s += 4, out += 3) {
                // The engine's pixels hold blue, green, red and a fourth byte. TIFF wants red
                // first, so the order is turned round and the fourth byte is left out.
                out[0] = s[2];
                out[1] = s[1];
                out[2] = s[0];
            }
        } else if (format == 32) {
            OvkEPixelRowConvert::Convert32To48Reversed(in.data(), reinterpret_cast<uint16_t*>(out), w, reversed);
        } else {
            const uint16_t* s = reinterpret_cast<const uint16_t*>(in.data());
            uint16_t* d = reinterpret_cast<uint16_t*>(out);
            // Counted in 16-bit words: format 48 has three to a pixel, the other one that gets
            // here has four, the last being skipped.
            const int step = format == 48 ? 3 : 4;
            for (int32_t x = 0; x < w; ++x, s += step, d += 3) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
        }
        // Writes when one more row would not fit, or after the last row. With 300-byte rows and a
        // 3000-byte band, nine rows give 2700 + 300, which still fits, and the tenth sets off the
        // write.
        if (++filled * static_cast<int64_t>(outRow) + outRow > static_cast<int64_t>(band.size()) || y + 1 == h) {
            r = OvkEWriteAll(storage, band.data(), filled * outRow);
            filled = 0;
        }
    }
    // The result of ending counts only if the rows went well; otherwise the first error is the one
    // reported.
    const OvkZResult ended = image->EndRows();
    return r != kOvkOk ? r : ended;
}

// Turns a 4-byte picture into tight RGB bytes, w * 3 to a row with no padding, as an uncompressed
// thumbnail needs them. Other pixel sizes and empty pictures are refused with -1.
OvkZResult OvkEPackRgb(OvkZTccb* buffer, OvkZTypedBuffer<uint8_t>* out, int32_t* width, int32_t* height)
{
    if (buffer == nullptr || out == nullptr || buffer->GetPixelSize() != 4)
        return -1;
    const OvkZRect r = buffer->GetRect();
    const int32_t w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0 || out->SetSize(w * h * 3, 1) == nullptr)
        return -1;
    OvkTccbScanAccess scan;
    if (scan.Open(buffer, 1, false, &r) != kOvkOk)
        return -1;
    std::vector<uint8_t> line(static_cast<size_t>(w) * 4);
    uint8_t* d = out->GetData();
    for (int32_t y = 0; y < h; ++y) {
        if (scan.ReadLine(line.data()) != kOvkOk)
            return -1;
        for (int32_t x = 0; x < w; ++x, d += 3) {
            d[0] = line[x * 4 + 2];
            d[1] = line[x * 4 + 1];
            d[2] = line[x * 4];
        }
    }
    // The sizes are handed out only after the last line was read, and either pointer may be null.
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
    return kOvkOk;
}

// Fetches the thumbnail the metadata already carries, preferring a JPEG one over plain RGB. The
// return is -1 when there is none or it can't be read; the other outputs count only on success.
OvkZResult OvkEOwnThumbnail(const OvkZTiffExif* metadata, OvkZTypedBuffer<uint8_t>* out, int32_t* width,
                            int32_t* height, uint8_t* isJpeg)
{
    if (metadata == nullptr || !metadata->HasThumbnail())
        return -1;
    // A JPEG thumbnail is passed on as it is and its real size is not looked up: 1 by 1 is
    // reported, so callers must not take these numbers for its dimensions.
    if (metadata->HasJpegThumbnail()) {
        *isJpeg = 1;
        *width = 1;
        *height = 1;
        return metadata->GetThumbnail(out) == kOvkOk ? kOvkOk : -1;
    }
    *isJpeg = 0;
    // Read into locals first, so that width and height stay untouched when the sizes turn out
    // unusable.
    int w = 0, h = 0;
    if (metadata->GetRgbThumbnail(out, &w, &h) != kOvkOk || w <= 0 || h <= 0)
        return -1;
    *width = w;
    *height = h;
    return kOvkOk;
}

// Codes the thumbnail at quality 100 into a memory stream and copies the bytes out, because the
// stream and its buffer end with this function.
OvkZResult OvkEEncodeThumbnail100(OvkZTccb* thumbnail, OvkZTypedBuffer<uint8_t>* out)
{
    if (thumbnail == nullptr || out == nullptr)
        return -1;
    OvkZStorageMemoryWrite memory;
    memory.SetInitialSize(32768);
    const OvkZResult r = OvkBHJpegTools::EncodeAtQuality(thumbnail, &memory, 100, true, true);
    if (r != kOvkOk)
        return r;
    // An encoder that reports success but leaves no bytes counts as a failure.
    const int n = memory.GetLength();
    if (n <= 0 || out->SetSize(n, 1) == nullptr)
        return -1;
    memcpy(out->GetData(), memory.GetData(), static_cast<size_t>(n));
    return kOvkOk;
}

// Brings the metadata up to date before the directories are built from it. The settings write
// first, so the profile chosen afterwards is picked from the metadata as they left it. Null
// metadata is simply passed over.
void OvkEPrepareOutputMetadata(const OvkEImageOutput* output, OvkEImageServer* image, OvkZTiffExif* metadata)
{
    if (metadata == nullptr)
        return;
    if (image->GetSettings() != nullptr)
        (void)image->GetSettings()->WriteMetadata(metadata);
    // The profile is copied first: it may be the metadata's own.
    const OvkZTypedBuffer<uint8_t>* embed = output->GetProfileToEmbed(metadata);
    // Stays empty when the profile mode embeds nothing or the memory for the copy is not to be
    // had; the metadata is then given a null profile.
    OvkZTypedBuffer<uint8_t> copy;
    if (embed != nullptr && embed->GetCount() > 0 && copy.SetSize(embed->GetCount(), 1) != nullptr)
        memcpy(copy.GetData(), embed->GetData(), static_cast<size_t>(embed->GetCount()));
    (void)metadata->SetIccProfile(copy.GetCount() > 0 ? &copy : nullptr);
}

// Prefers the metadata in the settings as long as it has at least one directory, otherwise gives
// the server's own. The pointer is borrowed and must not be freed by the caller.
const OvkZTiffExif* OvkEPictureMetadata(OvkEImageServer* image)
{
    if (image == nullptr)
        return nullptr;
    const OvkEImageSettings* settings = image->GetSettings();
    const OvkZTiffExif* read = settings != nullptr ? settings->GetMetadata() : nullptr;
    if (read != nullptr && read->GetIfdCount() > 0)
        return read;
    return image->GetMetadata();
}

// Makes the image that Write works on. A null rect stands for the whole bounds, and out is set
// only when everything succeeded.
OvkZResult OvkEBuildLocalImage(OvkEImageServerTccb* image, const OvkZRect* rect, OvkZProgress* progress,
                               std::unique_ptr<OvkEImageServerTccb>* out)
{
    OvkZRect area;
    if (rect != nullptr)
        area = *rect;
    else
        image->GetBounds(&area);
    std::unique_ptr<OvkEImageServerTccb> local(new (std::nothrow) OvkEImageServerTccb);
    if (!local)
        return kOvkErrNoMemory;
    // The whole picture is shared tile by tile (copied on write); a part of
    // it is built as a copy.
    OvkZRect bounds;
    image->GetBounds(&bounds);
    OvkZResult r = kOvkOk;
    // Sharing takes the picture as a whole and cannot crop, so the area, the bounds and the
    // picture's own rectangle must all agree. A request for a 100 x 100 part of a larger picture
    // goes to Build.
    if (area == bounds && image->GetPicture() != nullptr && image->GetPicture()->GetRect() == bounds) {
        OvkELevels black, white;
        image->GetBlackLevels(&black);
        image->GetWhiteLevels(&white);
        (void)local->SetSettings(image->GetSettings());
        // The levels are handed over with the buffer, since the pixels are shared and still mean
        // what they meant in the source image.
        r = local->SetBuffer(image->GetPicture(), nullptr, &black, &white);
    } else {
        r = local->Build(image, &area, true, progress, false, 1, false);
    }
    if (r != kOvkOk)
        return r;
    // The picture's metadata travels with it (Build takes the settings only).
    // What a reader found in the file lies in the settings object: a server's
    // own metadata object starts as a clone of the engine's default and only
    // an explicit SetMetadata fills it, so it is taken when the settings hold
    // no image directory.
    const OvkZTiffExif* metadata = OvkEPictureMetadata(image);
    if (metadata != nullptr && local->SetMetadata(metadata) != kOvkOk)
        return kOvkErrNoMemory;
    *out = std::move(local);
    return kOvkOk;
}

// ---------------------------------------------------------------- OvkEImageOutput

const OvkZTypedBuffer<uint8_t>* OvkEImageOutput::GetProfileToEmbed(const OvkZTiffExif* metadata) const
{
    // Mode 1 gives the picture's own profile, 2 the stored one, 3 the own one with the stored one
    // as a fallback, and other modes none. The result points into the metadata or into this
    // object, so it must be copied before either is changed.
    const OvkZTypedBuffer<uint8_t>* own = metadata != nullptr ? metadata->GetIccProfile() : nullptr;
    const OvkZTypedBuffer<uint8_t>* stored = m_profile.GetCount() > 0 ? &m_profile : nullptr;
    switch (m_profileMode) {
    case 1:
        return own;
    case 2:
        return stored;
    case 3:
        return own != nullptr ? own : stored;
    default:
        return nullptr;
    }
}

OvkZResult OvkEImageOutput::SetImage(OvkEImageServerTccb* image)
{
    // Keeps just the pointer. The image must outlive the writing, because Begin checks it and
    // Write reads it again.
    m_image = image;
    return kOvkOk;
}

OvkZResult OvkEImageOutput::SetPixelKind(int32_t kind)
{
    // Taken without a check; Begin passes it to CheckKind together with the image.
    m_pixelKind = kind;
    return kOvkOk;
}

OvkZResult OvkEImageOutput::SetExifMode(int32_t mode)
{
    // Modes 2 and 3 ask for the Exif layout. The value is not checked here, and the TIFF writer
    // refuses one outside 0 to 3 when it writes.
    m_exifMode = mode;
    return kOvkOk;
}

OvkZResult OvkEImageOutput::SetThumbnail(int32_t mode, int32_t width, int32_t height)
{
    // 0 means no thumbnail and 1 the one in the metadata; above 1 Write renders a picture. The
    // sizes matter only to that picture, and one side may be below 1 to be worked out from the
    // other.
    m_thumbnailMode = mode;
    m_thumbnailWidth = width;
    m_thumbnailHeight = height;
    return kOvkOk;
}

OvkZResult OvkEImageOutput::SetPreview(int32_t flag, int32_t width, int32_t height)
{
    // A flag other than 0 makes Write render the preview; the TIFF and JPEG writers put it into
    // the file only for flag 2 with Pentax metadata.
    m_previewFlag = flag;
    m_previewWidth = width;
    m_previewHeight = height;
    return kOvkOk;
}

OvkZResult OvkEImageOutput::SetProfileMode(int32_t mode, const uint8_t* bytes, int32_t length)
{
    m_profileMode = mode;
    // The bytes are looked at in modes 2 and 3 only; in other modes a profile stored earlier stays
    // where it is.
    if (mode != 2 && mode != 3)
        return kOvkOk;
    if (bytes == nullptr || length <= 0) {
        m_profile.Free();
        return kOvkOk;
    }
    // The caller may hand back the stored profile itself. Resizing the buffer could then pull the
    // source away from under the copy, so the same length is taken as done and another length is
    // refused.
    if (bytes == m_profile.GetData())
        return length == m_profile.GetCount() ? kOvkOk : -1;
    if (m_profile.SetSize(length, 1) == nullptr)
        return -1;
    memcpy(m_profile.GetData(), bytes, static_cast<size_t>(length));
    return kOvkOk;
}

OvkZResult OvkEImageOutput::SetCode(int32_t code)
{
    // Refuses other codes and keeps the earlier one, so the writers can rely on one of these two
    // values.
    if (code != 544 && code != 545)
        return -1;
    m_code = code;
    return kOvkOk;
}

// ---------------------------------------------------------------- OvkEImageOutputWriter

bool OvkEImageOutputWriter::Dispose()
{
    (void)Close();
    return true;
}

OvkEImageOutputWriter::~OvkEImageOutputWriter()
{
    (void)Close();
}

// Finishes an earlier file, opens the new one and starts the writing on it. The image and the
// pixel kind must be set before, as Begin checks both; when a step fails, the file object is
// closed and deleted again.
OvkZResult OvkEImageOutputWriter::Open(const char* path)
{
    (void)Close();
    if (path == nullptr)
        return -1;
    m_file = new (std::nothrow) OvkZStorageFile(path);
    if (m_file == nullptr)
        return -1;
    // Created, or opened and truncated when the file exists.
    OvkZResult r = m_file->OpenOrCreate(kOvkFileWrite);
    if (r == kOvkOk)
        r = Begin(m_file);
    if (r != kOvkOk)
        (void)Close();
    return r;
}

// End runs first, so that Finish still finds the file open. Its result is dropped because End also
// returns -1 when nothing was started; what comes back is the result of closing the file. Without
// a file this does nothing more, so repeated calls do no harm.
OvkZResult OvkEImageOutputWriter::Close()
{
    (void)End();
    if (m_file == nullptr)
        return kOvkOk;
    const OvkZResult r = m_file->IsOpen() ? m_file->File().Close() : kOvkOk;
    delete m_file;
    m_file = nullptr;
    return r;
}

OvkZResult OvkEImageOutputWriter::RestartStorage(OvkZStorage* storage)
{
    if (storage == nullptr)
        return -1;
    // Only the writer's own file takes this way; a storage given straight to Begin is emptied
    // through its length below.
    if (storage == m_file && m_file != nullptr) {
        // A file stream is never shortened: opening it again for writing
        // truncates it.
        (void)m_file->File().Close();
        const OvkZResult r = m_file->File().Open(kOvkFileWrite);
        return r == kOvkOk ? m_file->SeekTo(0, kOvkSeekStart) : r;
    }
    OvkZResult r = storage->SeekTo(0, kOvkSeekStart);
    if (r == kOvkOk)
        r = storage->SetLength(0);
    return r;
}

// Needs an image and a storage, and a writer not yet started. The state is set after CheckKind
// agreed, so a refused Begin leaves the writer ready for another try. The storage is borrowed and
// never deleted through m_storage.
OvkZResult OvkEImageOutputWriter::Begin(OvkZStorage* storage)
{
    if (m_image == nullptr || m_started || storage == nullptr)
        return -1;
    const OvkZResult r = CheckKind(m_image, m_pixelKind);
    if (r != kOvkOk)
        return r;
    m_storage = storage;
    m_started = 1;
    return kOvkOk;
}

OvkZResult OvkEImageOutputWriter::End()
{
    if (!m_started)
        return -1;
    // When Finish fails, the storage and the started state are kept, so End can be called again.
    const OvkZResult r = Finish();
    if (r == kOvkOk) {
        m_storage = nullptr;
        m_started = 0;
    }
    return r;
}

// Builds a local image, makes the thumbnail and the preview from it, trims its metadata and hands
// everything to the format's WriteFile. Both pictures belong to this method until the end;
// WriteFile only borrows them.
OvkZResult OvkEImageOutputWriter::Write(const OvkZRect* rect, OvkZProgress* progress)
{
    using namespace ovke_image_output;
    if (!m_started || m_image == nullptr)
        return -1;
    std::unique_ptr<OvkEImageServerTccb> local;
    OvkZResult r = OvkEBuildLocalImage(m_image, rect, progress, &local);
    if (r != kOvkOk)
        return r;
    OvkZTccb* thumbnail = nullptr;
    OvkZTccb* preview = nullptr;
    OvkZRect localRect;
    local->GetBounds(&localRect);
    OvkZRect covered;
    // Null for a writer that is not JPEG, which turns off both the coding ahead and the drop at
    // the end.
    OvkEImageOutputJpeg* jpeg = dynamic_cast<OvkEImageOutputJpeg*>(this);
    const HeldScanDrop drop{jpeg};
    // Modes 0 and 1 need no rendered picture: the first has no thumbnail and the second takes the
    // metadata's own.
    if (m_thumbnailMode > 1) {
        // Upright is asked for, so MakeThumbnail does not turn the picture; -1 would let it choose
        // a turn to suit the box.
        int32_t orientation = 1;
        bool made = false;
        if (jpeg != nullptr && jpeg->WantsScanAhead(local.get())) {
            // The thumbnail goes into the Exif segment ahead of the scan, so
            // the scan is coded into memory meanwhile and written after it.
            ThumbnailJob job{this, local.get(), m_thumbnailWidth, m_thumbnailHeight, orientation, nullptr, nullptr};
            // Declared after the job, so it is destroyed first: if coding the scan throws, the
            // thread is joined before the job goes.
            JoinedThread thread(CreateThread(nullptr, 0, &ThumbnailJob::Run, &job, 0, nullptr));
            // If no thread could be started, made stays false and the thumbnail is rendered on
            // this thread below.
            if (thread.Started()) {
                jpeg->CodeScanAhead(local.get());
                thread.Join();
                // Looked at only after the join, when the thread can no longer write to the job.
                if (job.thrown)
                    std::rethrow_exception(job.thrown);
                thumbnail = job.made;
                orientation = job.orientation;
                made = true;
            }
        }
        if (!made)
            thumbnail = MakeThumbnail(local.get(), nullptr, m_thumbnailWidth, m_thumbnailHeight, nullptr, &orientation);
        if (thumbnail == nullptr)
            return -1;
        // Must come before WriteFile, which has the settings write into the metadata.
        if (local->GetSettings() != nullptr)
            local->GetSettings()->SetFileOrientation(1);
    }
    if (m_previewFlag != 0) {
        // The null orientation means the preview is never turned; covered receives the part of the
        // box the picture really fills, which goes into the Pentax data.
        preview = MakeThumbnail(local.get(), nullptr, m_previewWidth, m_previewHeight, &covered, nullptr);
        if (preview == nullptr) {
            OvkEFreeBuffer(thumbnail);
            return -1;
        }
    }
    if (m_exifMode == 2 || m_exifMode == 3) {
        OvkZTiffExif* metadata = local->GetMetadata();
        // Keeps the first two directories and takes the others from the end, so the indexes in
        // front stay valid: with five, 4, 3 and 2 go. The break on failure keeps a directory that
        // can't be removed from looping forever.
        while (metadata != nullptr && metadata->GetIfdCount() > 2)
            if (metadata->RemoveIfd(metadata->GetIfdCount() - 1) != kOvkOk)
                break;
    }
    r = WriteFile(m_storage, local.get(), localRect, m_pixelKind, m_exifMode, m_thumbnailMode, thumbnail, m_previewFlag,
                  preview, covered);
    OvkEFreeBuffer(thumbnail);
    OvkEFreeBuffer(preview);
    return r;
}

// Renders the image and scales it to fit the box with its proportions kept. With both sides given
// the box is filled up with black; with one below 1, that side follows from the other. The caller
// owns the result and frees it with OvkEFreeBuffer; null means failure.
OvkZTccb* OvkEImageOutputWriter::MakeThumbnail(OvkEImageServer* image, const OvkZRect* rect, int32_t width,
                                               int32_t height, OvkZRect* covered, int32_t* orientation)
{
    if (image == nullptr || (width < 1 && height < 1))
        return nullptr;
    std::unique_ptr<OvkEImageServerTccb> converted;
    // The scaling below works on 4-byte pixels, so deeper pictures are converted first. The
    // converted image covers just the wanted part, hence the null rect afterwards.
    if (image->GetBitsPerPixel() == 48 || image->GetBitsPerPixel() == 64) {
        converted.reset(OvkEConvert8(image, rect));
        if (!converted)
            return nullptr;
        image = converted.get();
        rect = nullptr;
    }
    if (image->Render(rect, nullptr) != kOvkOk)
        return nullptr;
    OvkZTccb* source = image->GetResultBuffer();
    OvkZTccb* made = nullptr;
    OvkZTccbSection* section = source != nullptr ? source->GetSection() : nullptr;
    const OvkZRect from = rect != nullptr ? *rect : (source != nullptr ? source->GetRect() : OvkZRect());
    const int32_t w = from.Width(), h = from.Height();
    if (section != nullptr && w > 0 && h > 0 && source->GetPixelSize() == 4) {
        // Noted before the missing side is filled in, because afterwards both sides look given.
        const bool fixed = width >= 1 && height >= 1;
        // Height 120 for a 3000 x 2000 picture gives 120 * 3000 / 2000 = 180. The product is taken
        // in 64 bits.
        if (width < 1)
            width = static_cast<int32_t>(static_cast<int64_t>(height) * w / h);
        if (height < 1)
            height = static_cast<int32_t>(static_cast<int64_t>(h) * width / w);
        int32_t turn = 1;
        if (orientation != nullptr) {
            turn = *orientation;
            // With -1 the turn is chosen here: a 2000 x 3000 picture for a 160 x 120 box is
            // portrait while the box is not, so it gets orientation 6. The value used is reported
            // back.
            if (turn == -1) {
                const bool portrait = w < h, boxPortrait = width <= height;
                turn = portrait != boxPortrait ? 6 : 1;
            }
            if (OvkZTiffExif::IsValidOrientation(turn) <= 0)
                turn = 1;
            *orientation = turn;
        }
        // The picture is scaled first and turned afterwards, so the box has to lie the other way
        // round: 160 x 120 becomes 120 x 160 and is turned back at the end.
        if (ovke_image_output::QuarterTurn(turn)) {
            const int32_t t = width;
            width = height;
            height = t;
        }
        // A side worked out above can round down to zero: 10000 x 20 at width 100 gives 20 * 100 /
        // 10000 = 0.
        if (width < 1)
            width = 1;
        if (height < 1)
            height = 1;
        OvkZZoomTransform transform;
        const OvkZRect box(0, 0, width, height);
        if (transform.FitRect(from, box, 1e-9, 1e9) == kOvkOk) {
            OvkZRect target = transform.InverseMapRect(from);
            target.Intersect(box);
            const uint8_t black[4] = {0, 0, 0, 255};
            // Only a fixed box has room beside the picture, so only there is an opaque black pixel
            // given for the background.
            made = fixed ? section->CreateTccb(4, black, 4) : section->CreateTccb(4, nullptr, 0);
            if (made != nullptr && !target.IsEmpty()) {
                if (fixed)
                    made->ExtendRect(box);
                if (OvkFZoom::ZoomTccb(source, made, target, &transform, 0, 2, nullptr) != kOvkOk)
                    OvkEFreeBuffer(made);
            }
            // Also reached when the target was empty and the extension before the zoom was
            // skipped, so a fixed box keeps its full size then too.
            if (made != nullptr && fixed)
                made->ExtendRect(box);
            if (made != nullptr && covered != nullptr) {
                // Counts whole pixels only: left and top round up, right and bottom round down.
                // The slack of 1e-10 absorbs rounding errors, so an edge computed as
                // 20.00000000001 stays 20 instead of becoming 21. The result is in box coordinates
                // before any turn.
                const double s = transform.scale;
                OvkZRect c(static_cast<int32_t>(ceil(from.left * s + transform.originX - 1e-10)),
                           static_cast<int32_t>(ceil(from.top * s + transform.originY - 1e-10)),
                           static_cast<int32_t>(floor(from.right * s + transform.originX + 1e-10)),
                           static_cast<int32_t>(floor(from.bottom * s + transform.originY + 1e-10)));
                c.Intersect(box);
                *covered = c;
            }
        }
        // The turn goes into a new buffer and the unturned one is freed in either case. If turning
        // fails the method returns null rather than a picture lying on its side.
        if (made != nullptr && turn != 1) {
            OvkZTccb* turned = section->CreateTccb(4, nullptr, 0);
            if (turned == nullptr || OvkTccbScanAccess::CopyOriented(turned, made, turn, nullptr, true, true) != kOvkOk)
                OvkEFreeBuffer(turned);
            OvkEFreeBuffer(made);
            made = turned;
        }
    }
    (void)image->FreeResult();
    return made;
}
