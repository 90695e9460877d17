// The framework grid's thumbnail worker: routes by extension in front of
// the browser worker's cache lookup, quick image and reader route.
#include "CBCT_ThumbLoadThread.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CBCT_JpegHead.h"
#include "CBCT_ThumbItemData.h"
#include "OvkEExport.h"
#include "OvkEImageServer.h"
#include "OvkETalvornEditFile.h"
#include "OvkETalExifLib.h"
#include "OvkETalvornParams.h"
#include "OvkNFileData.h"
#include "OvkNIO.h"
#include "OvkNWholeImage.h"
#include "OvkXTccbFile.h"
#include "OvkYTccb.h"
#include "OvkZGeometry.h"
#include "OvkZTccb.h"
#include "OvkZTccbRaster.h"
#include "OvkZStorage.h"
#include "OvkZTccbSection.h"
#include "OvkZTiffExif.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {
namespace cbct_thumb_load_thread {

void Delete(OvkZTccb* image)
{
    (void)OvkZTccbHolder(image).Free();
}

// The engine image's picture as a new buffer of 4-byte pixels at (0, 0);
// the engine image is released. Null for a null or empty one.
OvkZTccb* TakePicture(OvkEImageServerTccb* engineImage)
{
    std::unique_ptr<OvkEImageServerTccb> image(engineImage);
    if (!image)
        return nullptr;
    if (image->GetBytesPerPixel() != 4) {
        image.reset(Tal_OvkETalvorn_Convert08Channel(image.get()));
        if (!image || image->GetBytesPerPixel() != 4)
            return nullptr;
    }
    OvkZTccb* picture = image->GetPicture();
    if (picture == nullptr)
        return nullptr;
    const OvkZRect r = picture->GetRect();
    if (r.Width() < 1 || r.Height() < 1)
        return nullptr;
    OvkZTccb* copy = OvkXCreateImageBuffer(r.Width(), r.Height());
    if (copy == nullptr)
        return nullptr;
    if (OvkZTccbRaster::CopyTiles(picture, r, copy, OvkZPoint(0, 0)) != kOvkOk) {
        Delete(copy);
        return nullptr;
    }
    return copy;
}

bool IsExt(const CString& path, const char* ext)
{
    return CBCT_Calc::GetEXT(path).CompareNoCase(ext) == 0;
}

bool IsJpeg(const CString& path)
{
    return IsExt(path, "jpg") || IsExt(path, "jpeg") || IsExt(path, "jpe") || IsExt(path, "jfif");
}

// A JPEG file's stored thumbnail turned as the file's Exif orientation says.
OvkZTccb* ReadUprightJpegThumbnail(const CString& path)
{
    OvkZTccb* thumbnail = OvkNReadEmbeddedJpegThumbnail(path);
    if (thumbnail == nullptr)
        return nullptr;
    int orientation = 1;
    OvkZStorageFile file(path);
    if (file.File().Open(kOvkFileRead) == kOvkOk) {
        OvkZTiffExif exif;
        if (exif.Read(&file) == kOvkOk)
            orientation = exif.GetOrientation(0);
        (void)file.File().Close();
    }
    return OvkNThumbThread::TurnUpright(thumbnail, orientation);
}

// The orientation a job's thumbnail is turned upright by: the record's
// Exif orientation when it is known and valid, else 1.
int UprightOrientation(int own)
{
    return own >= 1 && own <= 8 ? own : 1;
}

}  // namespace cbct_thumb_load_thread
}  // namespace

// ---- the default engine side ----

OvkZTccb* CBCT_ThumbReader::ReadRaw(const CString& path, int developMode, int storedThumbnail, int storedPreview)
{
    using namespace cbct_thumb_load_thread;
    const uint8_t thumb = storedThumbnail != 0 ? 1 : 0, preview = storedPreview != 0 ? 1 : 0;
    OvkETalvornDevelopParameter develop;
    (void)develop.SetOutputMode(developMode == 1 ? 1 : 2);
    try {
        if (IsExt(path, "trf"))
            return TakePicture(
                Tal_OvkETalvorn_ReadTRF(static_cast<const char*>(path), &develop, thumb, 1, -2, preview, nullptr));
        if (IsExt(path, "tef"))
            return TakePicture(Tal_OvkETalvorn_ReadTEF(static_cast<const char*>(path), &develop, nullptr, nullptr,
                                                       thumb, 1, -2, preview, nullptr, 1));
        if (thumb != 0 || preview != 0) {
            // Of the other kinds only JPEG and TIFF files keep a picture of
            // their own; the others have none to give.
            if (IsJpeg(path))
                return thumb != 0 ? ReadUprightJpegThumbnail(path) : nullptr;
            if (!IsExt(path, "tif") && !IsExt(path, "tiff"))
                return nullptr;
        }
        return TakePicture(
            Tal_OvkETalvorn_Read(static_cast<const char*>(path), nullptr, thumb, 1, -2, preview, nullptr));
    } catch (...) {
        return nullptr;
    }
}

OvkZTccb* CBCT_ThumbReader::ReadWhole(const CString& path)
{
    using namespace cbct_thumb_load_thread;
    // The framework's whole read: the engine's upright picture, else the
    // library's JPEG decoder, else the general loader (what the engine
    // refuses, an LZW TIFF among them).
    try {
        OvkYTccb* picture = CBCT_Calc::ReadImageFile(path, 0, 0, -1, -1);
        if (picture == nullptr || (picture->GetPixelSize() == 4 && picture->GetRect().left == 0 &&
                                   picture->GetRect().top == 0))
            return picture;
        // Another origin or depth: a copy of 4-byte pixels at (0, 0).
        OvkZTccb* copy = CBCT_Calc::CopyTccb(picture);
        Delete(picture);
        if (copy != nullptr && copy->GetPixelSize() != 4) {
            OvkZTccb* eight = CBCT_Calc::ConvertTccb(static_cast<OvkYTccb*>(copy));
            Delete(copy);
            copy = eight;
        }
        return copy;
    } catch (...) {
        return nullptr;
    }
}

bool CBCT_ThumbReader::EditFileRotates(const CString& path)
{
    OvkETalvornFilterParameter filter;
    if (OvkETalvornEditFile::ReadFilter(path, &filter) != kOvkOk)
        return false;
    unsigned char on = 0;
    int angle = 0, mode = 0;
    if (filter.GetRotation(&on, &angle, &mode) != kOvkOk)
        return false;
    return on != 0 && (mode == 1 || mode == 2);
}

OvkZTccb* CBCT_ThumbReader::ReadEditFileDeveloped(const CString& path)
{
    using namespace cbct_thumb_load_thread;
    OvkETalvornDevelopParameter develop;
    OvkETalvornFilterParameter filter;
    OvkETalvornAppSettingParam setting;
    (void)OvkETalvornEditFile::ReadDevelop(path, &develop);
    (void)OvkETalvornEditFile::ReadFilter(path, &filter);
    (void)OvkETalvornEditFile::ReadSetting(path, &setting);
    (void)develop.SetOutputMode(1);
    try {
        return TakePicture(Tal_OvkETalvorn_ReadTEF(static_cast<const char*>(path), &develop, &filter, &setting, 0, 1,
                                                   -2, 0, nullptr, 0));
    } catch (...) {
        return nullptr;
    }
}

CBCT_ThumbReader* CBCT_GetDefaultThumbReader()
{
    static CBCT_ThumbReader reader;  // keeps no state
    return &reader;
}

// ---- the worker ----

namespace {
namespace cbct_thumb_load_thread {

// The head of a JPEG of one pixel with an Exif segment that holds one
// value (orientation 1): what a worker's first read of Exif values goes
// through, without a file.
const uint8_t kWarmUpHead[] = {0xFF, 0xD8,                                               // start of image
                               0xFF, 0xE1, 0x00, 0x22, 'E',  'x',  'i',  'f',  0,    0,  // Exif segment
                               'I',  'I',  0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,           // TIFF header, IFD0 at 8
                               0x01, 0x00,                                               // one entry:
                               0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // orientation 1
                               0x00, 0x00, 0x00, 0x00,                                                  // no next IFD
                               0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x11,
                               0x00,                                                         // frame 1 x 1
                               0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};  // scan

DWORD WINAPI WarmUpMetadata(void*)
{
    try {
        (void)OvkEGetTalExifLib();
        CBCT_FileData values(CString("C:\\warm-up.jpg"));
        (void)values.ReadExifDataFromJpegHead(kWarmUpHead, int(sizeof kWarmUpHead));
    } catch (...) {
    }
    return 0;
}

// The maker's metadata library and the text table are loaded on first use,
// tens to hundreds of milliseconds under Wine, while every thread that
// needs them waits: a grid's worker and decoders would each wait at their
// first Exif values. Once a process, when the first worker is made, a
// thread of its own loads them and reads one set of values, off the
// interface thread, so that a folder's first pictures find them ready.
void StartMetadataEarly()
{
    static std::once_flag once;
    std::call_once(once, [] {
        HANDLE thread = CreateThread(nullptr, 0, &WarmUpMetadata, nullptr, 0, nullptr);
        if (thread != nullptr)
            CloseHandle(thread);
    });
}

}  // namespace cbct_thumb_load_thread
}  // namespace

CBCT_ThumbLoadThread::CBCT_ThumbLoadThread()
{
    // The grid keeps orientations in its own records.
    m_bReadOrientation = 0;
    cbct_thumb_load_thread::StartMetadataEarly();
}

CBCT_ThumbLoadThread::~CBCT_ThumbLoadThread()
{
    // The decoding threads call this class's Produce and JobOf: they end
    // before its members go (the base would only stop them after).
    SetDecoderCount(0);
    ClearExifValues();
}

int CBCT_ThumbLoadThread::DefaultDecoderCount()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return std::max(1, int(info.dwNumberOfProcessors) - 1);
}

namespace {
namespace cbct_thumb_load_thread {

std::string ExifKey(const CString& path)
{
    CString key = path;
    key.MakeLower();
    return std::string(static_cast<const char*>(key));
}

}  // namespace cbct_thumb_load_thread
}  // namespace

BOOL CBCT_ThumbLoadThread::TakeExifValues(const CString& path, CBCT_FileData* out)
{
    std::unique_ptr<CBCT_FileData> read;
    {
        std::lock_guard<std::mutex> guard(m_exifLock);
        auto found = m_exifRead.find(cbct_thumb_load_thread::ExifKey(path));
        if (found == m_exifRead.end())
            return FALSE;
        read.reset(found->second);
        m_exifRead.erase(found);
    }
    if (out != nullptr)
        *out = *read;
    return TRUE;
}

void CBCT_ThumbLoadThread::ClearExifValues()
{
    std::map<std::string, CBCT_FileData*> old;
    {
        std::lock_guard<std::mutex> guard(m_exifLock);
        old.swap(m_exifRead);
    }
    for (auto& entry : old)
        delete entry.second;
}

CBCT_ThumbReader* CBCT_ThumbLoadThread::GetThumbReader() const
{
    return m_pThumbReader != nullptr ? m_pThumbReader : CBCT_GetDefaultThumbReader();
}

OvkZTccb* CBCT_ThumbLoadThread::ReduceToSide(OvkZTccb* image, int side)
{
    using namespace cbct_thumb_load_thread;
    if (image == nullptr)
        return nullptr;
    const OvkZRect r = image->GetRect();
    const int w = r.Width(), h = r.Height();
    if (w <= side || h <= side)
        return image;
    const int nw = w >= h ? side : static_cast<int>(int64_t(w) * side / h);
    const int nh = w >= h ? static_cast<int>(int64_t(h) * side / w) : side;
    OvkZTccb* reduced = OvkXCreateImageBuffer(nw, nh);
    OvkZZoomTransform zoom;
    const OvkZRect box(0, 0, nw, nh);
    OvkZRect target;
    const bool ok = reduced != nullptr && zoom.FitRect(r, box, 0.0, 10000.0) == kOvkOk &&
                    target.IntersectRect(zoom.InverseMapRect(r), box) &&
                    OvkZTccbRaster::BlendCopyRect(image, reduced, target, &zoom, 0, false, nullptr) == kOvkOk;
    Delete(image);
    if (!ok) {
        Delete(reduced);
        return nullptr;
    }
    return reduced;
}

OvkZTccb* CBCT_ThumbLoadThread::ReadReduced(OvkNGIOR* reader, int width, int height, bool (*hook)(void*, int, int),
                                            void* user)
{
    if (reader == nullptr || width < 1 || height < 1)
        return nullptr;
    return OvkNReadRowsToTccbHook(reader, OvkZRect(0, 0, width, height), false, hook, user);
}

OvkNThumbThread::Job CBCT_ThumbLoadThread::JobOf(const OvkNFileData* record) const
{
    Job job = OvkNThumbThread::JobOf(record);
    if (const CBCT_FileData* data = dynamic_cast<const CBCT_FileData*>(record->m_pAttached)) {
        job.own[0] = IsExifPending(data) ? kOrientationUnread : data->m_nOrientation;
        // Edit-parameter files have no development of their own to redo.
        job.own[1] = data->m_nFileType != 512 ? data->m_nRedevelop : 0;
    }
    job.own[2] = m_nThumbSize;
    job.orientation = cbct_thumb_load_thread::UprightOrientation(job.own[0]);
    return job;
}

OvkZTccb* CBCT_ThumbLoadThread::ReadByExtension(const Job& job, bool* storable, bool* stored, bool* whole, bool* turned)
{
    CBCT_ThumbReader* reader = GetThumbReader();
    const CString& path = job.path;
    const bool large = IsLargeSize(job.own[2]);
    const int orientation = job.own[0];
    const bool redevelop = job.own[1] != 0;
    const bool raw = cbct_thumb_load_thread::IsExt(path, "trf"), edit = cbct_thumb_load_thread::IsExt(path, "tef");
    *storable = true;
    *stored = false;
    *whole = false;
    *turned = true;
    OvkZTccb* image = nullptr;
    if (raw) {
        if (!large && !redevelop) {
            image = reader->ReadRaw(path, 1, 1, 0);
            *storable = false;
            *stored = true;
        } else {
            image = reader->ReadRaw(path, 8, 0, 0);
            *whole = true;
        }
    } else if (edit) {
        if (orientation != 0 && orientation != 1 && reader->EditFileRotates(path)) {
            // The file's own filter turns this picture.
            image = reader->ReadEditFileDeveloped(path);
            *whole = true;
            *turned = false;
        } else if (large || redevelop) {
            image = reader->ReadRaw(path, 1, 0, 1);
            *whole = true;
        } else {
            image = reader->ReadRaw(path, 1, 1, 0);
            *storable = false;
            *stored = true;
        }
    } else if (!large) {
        image = reader->ReadRaw(path, 1, 1, 0);
        if (image != nullptr) {
            *storable = false;
            *stored = true;
        }
    }
    // The whole picture when the maker's files gave nothing, and for every
    // kind at the large sizes. Other kinds at the small sizes go on to the
    // quick image and the read at the cell's size instead of a whole
    // decode.
    if (image == nullptr && (raw || edit || large)) {
        *stored = false;
        *whole = true;
        *turned = true;
        image = reader->ReadWhole(path);
    }
    // A maker's file that keeps no thumbnail and that the engine cannot
    // develop still shows the preview it keeps (straight out of the file:
    // kept out of the cache).
    if (image == nullptr && (raw || edit)) {
        image = reader->ReadRaw(path, 1, 0, 1);
        if (image != nullptr) {
            *storable = false;
            *stored = true;
        }
    }
    if (image == nullptr)
        *whole = false;
    return image;
}

void CBCT_ThumbLoadThread::ReadExifValues(Job* job)
{
    // The quick read a listing used to make on the interface thread, made
    // here with the picture's own read; the grid takes it when the worker
    // reports the record.
    std::unique_ptr<CBCT_FileData> read(new (std::nothrow) CBCT_FileData(job->path));
    if (!read)
        return;
    (void)read->ReadExifData(0);
    KeepExifValues(job, std::move(read));
}

void CBCT_ThumbLoadThread::KeepExifValues(Job* job, std::unique_ptr<CBCT_FileData> read)
{
    job->own[0] = read->m_nOrientation;
    job->own[1] = read->m_nFileType != 512 ? read->m_nRedevelop : 0;
    job->orientation = cbct_thumb_load_thread::UprightOrientation(job->own[0]);
    CBCT_FileData* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_exifLock);
        CBCT_FileData*& slot = m_exifRead[cbct_thumb_load_thread::ExifKey(job->path)];
        old = slot;
        slot = read.release();
    }
    delete old;
}

namespace {
namespace cbct_thumb_load_thread {

// A JPEG file read once: its head first (up to the picture data), the rest
// only when the picture itself is decoded. The bytes go into a buffer the
// caller keeps (its size is its capacity: grown, never shrunk, so a kept
// buffer is neither allocated nor cleared again). Every size is checked
// against the bytes actually read.
class JpegFileBytes {
public:
    // Files beyond this are left to the readers that stream them.
    static const int64_t kMaxBytes = int64_t(256) << 20;

    // stages: where the opening and the reads are timed (null: nowhere).
    JpegFileBytes(std::vector<uint8_t>* buffer, OvkNThumbStages* stages) : m_buffer(buffer), m_stages(stages) { }
    ~JpegFileBytes() { Close(); }
    // Opens the file and reads its head: false when it cannot be opened or
    // read, is larger than kMaxBytes, or holds no whole JPEG head.
    bool OpenAndReadHead(const char* path)
    {
        OvkNStageClock opening(m_stages, OvkNThumbStages::kOpen);
        // Renames, moves and deletes of the picture go on under the read.
        m_file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (m_file == INVALID_HANDLE_VALUE)
            return false;
        opening.Stop();
        return ReadHead();
    }
    // Takes an opening of the file made by the caller (closed with this)
    // and reads its head, as OpenAndReadHead.
    bool AdoptAndReadHead(HANDLE file)
    {
        m_file = file;
        return m_file != INVALID_HANDLE_VALUE && ReadHead();
    }

private:
    bool ReadHead()
    {
        // The length alone: a question on the handle that Wine answers from
        // the file itself (GetFileInformationByHandle also asks for the
        // volume, an opening of the drive each time).
        OvkNStageClock sizing(m_stages, OvkNThumbStages::kRead);
        LARGE_INTEGER size;
        if (!GetFileSizeEx(m_file, &size) || size.QuadPart < 4 || size.QuadPart > kMaxBytes)
            return false;
        m_fileSize = size_t(size.QuadPart);
        sizing.Stop();
        // Room for the whole file at once: the rest is read in place later.
        if (m_buffer->size() < m_fileSize) {
            try {
                m_buffer->resize(m_fileSize);
            } catch (...) {
                return false;
            }
        }
        const size_t chunk = 64 * 1024;
        for (;;) {
            if (!ReadMore(std::min(chunk, m_fileSize - m_used)))
                return false;
            const int64_t head = CBCT_JpegHead::Length(m_buffer->data(), m_used);
            if (head > 0) {
                m_head = size_t(head);
                return true;
            }
            if (head < 0 || m_used >= m_fileSize)
                return false;
        }
    }

public:
    // Reads the rest of the file and closes it: false on a read error or
    // when the file ends before its head does. A file cut shorter meanwhile
    // keeps the bytes it still had.
    bool ReadRest()
    {
        if (m_used < m_fileSize && !ReadMore(m_fileSize - m_used) && m_used < m_head)
            return false;
        Close();
        return m_used >= m_head;
    }
    void Close()
    {
        OvkNStageClock closing(m_file != INVALID_HANDLE_VALUE ? m_stages : nullptr, OvkNThumbStages::kOpen);
        if (m_file != INVALID_HANDLE_VALUE)
            CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    const uint8_t* Data() const { return m_buffer->data(); }
    int Size() const { return int(m_used); }
    int HeadSize() const { return int(m_head); }

private:
    // Appends up to count bytes (at most to the file's size as first
    // found): false when none came or the read failed.
    bool ReadMore(size_t count)
    {
        OvkNStageClock reading(m_stages, OvkNThumbStages::kRead);
        count = std::min(count, m_fileSize - std::min(m_fileSize, m_used));
        if (count == 0 || m_file == INVALID_HANDLE_VALUE || m_buffer->size() < m_used + count)
            return false;
        size_t got = 0;
        while (got < count) {
            DWORD n = 0;
            const DWORD ask = DWORD(std::min<size_t>(count - got, 1u << 30));
            if (!ReadFile(m_file, m_buffer->data() + m_used + got, ask, &n, nullptr) || n == 0)
                break;
            got += n;
        }
        m_used += got;
        return got > 0;
    }

    std::vector<uint8_t>* m_buffer;  // not owned
    OvkNThumbStages* m_stages;       // not owned
    HANDLE m_file = INVALID_HANDLE_VALUE;
    size_t m_fileSize = 0;
    size_t m_used = 0;  // bytes of the file read into the buffer
    size_t m_head = 0;
};

}  // namespace cbct_thumb_load_thread
}  // namespace

bool CBCT_ThumbLoadThread::OneReadApplies(const Job& job) const
{
    return m_bOneRead != 0 && m_pThumbReader == nullptr && job.sourceKind <= 3 && !IsLargeSize(job.own[2]) &&
           cbct_thumb_load_thread::IsJpeg(job.path);
}

bool CBCT_ThumbLoadThread::ProduceJpegOnce(Job* job, Result* result, StopHook stop, void* user, bool progress,
                                           bool openHere)
{
    using namespace cbct_thumb_load_thread;
    if (!OneReadApplies(*job))
        return false;
    // A cache hit needs nothing of the picture's bytes once its values are
    // known: the entry is looked up, and read with the lookup, before the
    // picture is opened a second time (the readability wait opened it).
    std::string readPath;
    std::vector<uint8_t> entryBytes;
    const bool looked = job->own[0] != kOrientationUnread;
    if (looked && LookupCache(*job, result, &readPath, &entryBytes)) {
        ProduceFromFile(*job, result, readPath, stop, user, progress, &entryBytes);
        return true;
    }
    // The bytes go into a buffer kept from the last picture (given back
    // however this ends, after the file is closed).
    struct KeptBuffer {
        CBCT_ThumbLoadThread* worker;
        std::vector<uint8_t> bytes;
        ~KeptBuffer() { worker->GiveReadBuffer(std::move(bytes)); }
    } kept{this, TakeReadBuffer()};
    JpegFileBytes file(&kept.bytes, GetStageTimes());
    if (openHere) {
        // The opening that shows the file readable (writers shut out, a
        // file being written waited for) is the one its bytes are read
        // through: one opening of the picture, not two.
        OvkNStageClock checking(GetStageTimes(), OvkNThumbStages::kCheck);
        HANDLE opened = OpenReadable(job->path, stop, user);
        checking.Stop();
        if (opened == INVALID_HANDLE_VALUE) {
            result->failed = true;
            return true;
        }
        if (!file.AdoptAndReadHead(opened)) {
            // No whole head (a damaged file, or no JPEG): the other routes
            // take it after the usual check, as when it is opened twice.
            file.Close();
            (void)PrepareProduce(*job, result, stop, user);
            return result->failed;
        }
        // The size as the check's head read gave it (a source of its own
        // tells the size itself).
        int w = 0, h = 0;
        if (!result->pictureKnown && !HasOwnSource() &&
            CBCT_JpegHead::FrameSize(file.Data(), size_t(file.HeadSize()), &w, &h) && w > 0 && h > 0) {
            result->picture = RECT{0, 0, w, h};
            result->pictureKnown = true;
        }
    } else if (!file.OpenAndReadHead(job->path)) {
        return false;
    }
    if (job->own[0] == kOrientationUnread) {
        std::unique_ptr<CBCT_FileData> read(new (std::nothrow) CBCT_FileData(job->path));
        if (read) {
            OvkNStageClock clock(GetStageTimes(), OvkNThumbStages::kValues);
            (void)read->ReadExifDataFromJpegHead(file.Data(), file.HeadSize());
            KeepExifValues(job, std::move(read));
        }
    }
    if (!looked && LookupCache(*job, result, &readPath, &entryBytes)) {
        file.Close();
        ProduceFromFile(*job, result, readPath, stop, user, progress, &entryBytes);
        return true;
    }
    // The picture's stored thumbnail, kept out of the cache as the maker's
    // read of it is.
    OvkZTccb* image = nullptr;
    try {
        OvkNStageClock clock(GetStageTimes(), OvkNThumbStages::kDecodeEmbedded);
        image = OvkNReadEmbeddedJpegThumbnail(file.Data(), file.HeadSize());
    } catch (...) {
        image = nullptr;
    }
    if (stop(user)) {
        Delete(image);
        result->failed = true;
        return true;
    }
    if (image != nullptr) {
        OvkNStageClock scaling(GetStageTimes(), OvkNThumbStages::kScale);
        image = ReduceToSide(TurnUpright(image, job->orientation), 300);
        scaling.Stop();
        if (image == nullptr) {
            result->failed = true;
            return true;
        }
        result->image = image;
        result->thumbRect = RECT{0, 0, 0, 0};
        result->storable = false;
        result->from = kOvkNThumbFromEmbedded;
        if (progress)
            ReportProgress(1, 1);
        return true;
    }
    // The picture decoded at the box's size from the same bytes.
    if (result->level == 0)
        result->level = 1;
    // The size as the listing gave it, or as the head read that showed the
    // file readable found it.
    int w = 0, h = 0;
    if (result->pictureKnown) {
        w = result->picture.right - result->picture.left;
        h = result->picture.bottom - result->picture.top;
    } else if (CBCT_JpegHead::FrameSize(file.Data(), size_t(file.HeadSize()), &w, &h)) {
        result->picture = RECT{0, 0, w, h};
        result->pictureKnown = true;
    }
    if (w < 1 || h < 1) {
        result->failed = true;
        return true;
    }
    // Read at the size that fits the box once the picture stands upright.
    const int boxW = job->target.right - job->target.left, boxH = job->target.bottom - job->target.top;
    const bool across = job->orientation >= 5;
    const SIZE fit = across ? ReadSizeFor(h, w, boxW, boxH, result) : ReadSizeFor(w, h, boxW, boxH, result);
    const int fw = across ? fit.cy : fit.cx, fh = across ? fit.cx : fit.cy;
    if (!file.ReadRest()) {
        result->failed = true;
        return true;
    }
    RowReport context = {this, stop, user, progress};
    OvkNStageClock decoding(GetStageTimes(), OvkNThumbStages::kDecodePicture);
    try {
        OvkNIO io;
        OvkBGIORAccess* readers = m_pReaderAccess != nullptr ? m_pReaderAccess : OvkNGetDefaultReaderAccess();
        if (io.OpenMemoryForSize(file.Data(), file.Size(), "jpg", 24, 0, readers, fw, fh, kOvkNSizeSmallestAbove)) {
            result->image = OvkNReadRowsToTccbHook(static_cast<OvkNGIOR*>(&io), OvkZRect(0, 0, fw, fh),
                                                   result->level == 2, &RowReport::Hook, &context);
            (void)io.Close();
        }
    } catch (...) {
        Delete(result->image);
        result->image = nullptr;
    }
    decoding.Stop();
    OvkNStageClock turning(GetStageTimes(), OvkNThumbStages::kScale);
    result->image = TurnUpright(result->image, job->orientation);
    turning.Stop();
    if (result->image == nullptr) {
        result->failed = true;
        return true;
    }
    if (progress)
        ReportProgress(1, 1);
    result->thumbRect = RECT{0, 0, fit.cx, fit.cy};
    return true;
}

std::vector<uint8_t> CBCT_ThumbLoadThread::TakeReadBuffer()
{
    std::lock_guard<std::mutex> guard(m_bufferLock);
    if (m_readBuffers.empty())
        return std::vector<uint8_t>();
    std::vector<uint8_t> buffer = std::move(m_readBuffers.back());
    m_readBuffers.pop_back();
    return buffer;
}

void CBCT_ThumbLoadThread::GiveReadBuffer(std::vector<uint8_t> buffer)
{
    // An unusually large file's buffer is not kept.
    const size_t kKeptBytes = size_t(64) << 20;
    if (buffer.empty() || buffer.size() > kKeptBytes)
        return;
    // Called from a destructor: a list that cannot grow keeps nothing.
    try {
        std::lock_guard<std::mutex> guard(m_bufferLock);
        m_readBuffers.push_back(std::move(buffer));
    } catch (...) {
    }
}

int CBCT_ThumbLoadThread::DoWork()
{
    const int result = OvkNThumbThread::DoWork();
    std::vector<std::vector<uint8_t>> kept;
    {
        std::lock_guard<std::mutex> guard(m_bufferLock);
        kept.swap(m_readBuffers);
    }
    return result;
}

void CBCT_ThumbLoadThread::Produce(const Job& listed, Result* result, StopHook stop, void* user, bool progress)
{
    using namespace cbct_thumb_load_thread;
    Job job = listed;
    // A JPEG whose values are still to be read has its head read anyway:
    // the file is opened once, the opening that shows it readable serving
    // the reads. Otherwise (its values known, a cache hit likely) the
    // picture is opened only when the cache has no entry for it.
    const bool openHere = m_bOneOpening != 0 && OneReadApplies(job) && job.own[0] == kOrientationUnread;
    if (!(openHere ? PrepareResult(listed, result) : PrepareProduce(listed, result, stop, user)))
        return;
    if (ProduceJpegOnce(&job, result, stop, user, progress, openHere)) {
        if (m_bCacheStore == 0)
            result->storable = false;
        return;
    }
    if (job.own[0] == kOrientationUnread)
        ReadExifValues(&job);
    std::string readPath;
    if (!LookupCache(job, result, &readPath) && job.sourceKind <= 3) {
        bool storable = true, stored = false, whole = false, turned = false;
        OvkZTccb* image = ReadByExtension(job, &storable, &stored, &whole, &turned);
        if (stop(user)) {
            Delete(image);
            result->failed = true;
            return;
        }
        if (image != nullptr) {
            const OvkZRect r = image->GetRect();
            if (whole && !result->pictureKnown && r.Width() > 0 && r.Height() > 0) {
                // The record keeps the picture's size as stored; the engine
                // read it upright.
                const bool across = turned && job.orientation >= 5;
                result->picture = across ? RECT{0, 0, r.Height(), r.Width()} : RECT{0, 0, r.Width(), r.Height()};
                result->pictureKnown = true;
            }
            image = ReduceToSide(image, 300);
            if (image == nullptr) {
                result->failed = true;
                return;
            }
            result->image = image;
            // The cell box is not where these sit: the rectangle stays empty.
            result->thumbRect = RECT{0, 0, 0, 0};
            result->storable = storable && m_bCacheStore != 0;
            result->from = stored ? kOvkNThumbFromEmbedded : kOvkNThumbFromNone;
            if (progress)
                ReportProgress(1, 1);
            return;
        }
        // A maker's file whose stored picture was asked for keeps that mark
        // for whatever the later routes make of it.
        if (!storable)
            result->storable = false;
    }
    ProduceFromFile(job, result, readPath, stop, user, progress);
    // No picture reader took the file (a TIFF the readers refuse): the
    // engine reads the picture whole, reduced to 250 pixels. A JPEG the
    // reader refused is damaged, and stays without thumbnail.
    if (result->image == nullptr && !IsJpeg(job.path) && readPath == static_cast<const char*>(job.path) &&
        !stop(user)) {
        OvkZTccb* image = ReduceToSide(GetThumbReader()->ReadWhole(job.path), 250);
        if (image != nullptr) {
            result->image = image;
            result->thumbRect = RECT{0, 0, 0, 0};
            result->failed = false;
        }
    }
    if (m_bCacheStore == 0)
        result->storable = false;
}
