// The thumbnail worker's making step and its default source.
//
// One record: take it (2 -> 3), find the image (cache entry, embedded
// thumbnail or the picture read at the size it is fitted to), store it in
// the cache, turn it by the picture's rotation, hand it to the record and
// post code 1, or fail with code 2. File reading happens with no lock held;
// the record lock is taken only to read and move the record's fields.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OvkBHJpegTools.h"
#include "OvkEImageSettings.h"
#include "OvkESourceReader.h"
#include "OvkNFileData.h"
#include "OvkNIO.h"
#include "OvkNThumbThread.h"
#include "OvkNThumbnailCache.h"
#include "OvkNWholeImage.h"
#include "OvkTccbScanAccess.h"
#include "OvkXTccbFile.h"
#include "OvkYBase.h"
#include "OvkZObjRef.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbSequential.h"
#include "OvkZTiffExif.h"
#include "BrowserLocal.h"

namespace {
namespace ovkn_thumb_make {

const int kMaxEmbeddedSide = 1024;
// The largest packed 24-bit DIB of 1,024 x 1,024 pixels: the longest
// header kind (124 bytes) and rows of 3,072 bytes.
const int kMaxDibBytes = 124 + 3 * kMaxEmbeddedSide * kMaxEmbeddedSide;

// A 24-bit packed DIB of 1 to 1,024 pixels each way into a new buffer,
// top row first; null when refused, short or stopped by the hook.
OvkZTccb* DibToImage(const std::vector<uint8_t>& dib, OvkNThumbSource::RowHook hook, void* user, bool* stopped)
{
    if (dib.size() < sizeof(BITMAPINFOHEADER))
        return nullptr;
    BITMAPINFOHEADER header;
    memcpy(&header, dib.data(), sizeof header);
    const int w = header.biWidth;
    const int h = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (header.biBitCount != 24 || header.biCompression != BI_RGB || header.biSize < sizeof header || w < 1 ||
        w > kMaxEmbeddedSide || h < 1 || h > kMaxEmbeddedSide)
        return nullptr;
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    if (header.biSize > dib.size() || dib.size() - header.biSize < stride * size_t(h))
        return nullptr;
    OvkZTccb* image = OvkXCreateImageBuffer(w, h);
    if (image == nullptr)
        return nullptr;
    const uint8_t* pixels = dib.data() + header.biSize;
    bool ok = true;
    {
        OvkZTccbSequentialHolder out(
            image, image->CreateSequential(OvkZRect(0, 0, w, h), true, 0, false, kOvkChannelAll, nullptr, nullptr));
        ok = bool(out);
        std::vector<uint32_t> row(static_cast<size_t>(w));
        for (int y = 0; y < h && ok; ++y) {
            if (hook != nullptr && hook(user, y, h)) {
                *stopped = true;
                ok = false;
                break;
            }
            const int source = header.biHeight < 0 ? y : h - 1 - y;
            const uint8_t* in = pixels + stride * size_t(source);
            for (int x = 0; x < w; ++x)
                row[size_t(x)] = 0x7F000000u | uint32_t(in[3 * x]) | uint32_t(in[3 * x + 1]) << 8 |
                                 uint32_t(in[3 * x + 2]) << 16;
            ok = out->WriteLine(row.data()) == kOvkOk;
        }
    }
    if (!ok) {
        DeleteImage(image);
        return nullptr;
    }
    return image;
}

OvkBGIORAccess* Readers(OvkBGIORAccess* given)
{
    return given != nullptr ? given : OvkNGetDefaultReaderAccess();
}

// The record's file may be a plain file by its name: not a shortcut. That it
// is a file at all (not a folder, not gone) is left to the opening for
// reading that follows, which fails for both: one file system call fewer
// per record. (The shell's attribute query, SHGetFileInfoA, would say the
// same for file-system items at about 9 ms a call under Wine.)
bool IsShortcutName(const char* path)
{
    const CString ext = OvkYFile::GetFileExt(path, false);
    return ext.CompareNoCase("lnk") == 0 || ext.CompareNoCase("url") == 0 || ext.CompareNoCase("pif") == 0;
}

// How much of a JPEG file is read with its opening for the frame size: the
// Exif segment alone may take 64 KB before the frame header.
const DWORD kJpegHeadBytes = 128 * 1024;
// What is read first. A camera file's Exif segment with a small thumbnail
// and the tables before the frame header mostly fit in it; the rest is
// read only when the frame header is not within it. Every record of a
// visit from the cache has its head read, and 128 KB each time (a copy and
// a buffer filled first) made that opening a fifth of the visit.
const DWORD kJpegFirstHeadBytes = 16 * 1024;

}  // namespace ovkn_thumb_make
}  // namespace

void OvkNReadJpegHead(HANDLE file, std::vector<uint8_t>* head)
{
    using namespace ovkn_thumb_make;
    DWORD got = 0;
    head->resize(kJpegFirstHeadBytes);
    if (!ReadFile(file, head->data(), kJpegFirstHeadBytes, &got, nullptr))
        got = 0;
    head->resize(got);
    int width = 0, height = 0;
    if (got < kJpegFirstHeadBytes || OvkNJpegFrameSize(head->data(), head->size(), &width, &height))
        return;
    DWORD more = 0;
    head->resize(kJpegHeadBytes);
    if (!ReadFile(file, head->data() + got, kJpegHeadBytes - got, &more, nullptr))
        more = 0;
    head->resize(got + more);
}

bool OvkNJpegFrameSize(const uint8_t* p, size_t n, int* width, int* height)
{
    if (p == nullptr || n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    size_t at = 2;
    while (at + 4 <= n) {
        if (p[at] != 0xFF)
            return false;
        const uint8_t marker = p[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return false;
        const size_t length = size_t(p[at + 2]) << 8 | p[at + 3];
        if (length < 2)
            return false;
        // SOF0-15 but DHT (C4), JPG (C8) and DAC (CC): precision, height,
        // width follow the length.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (length < 7 || at + 9 > n)
                return false;
            const int h = p[at + 5] << 8 | p[at + 6], w = p[at + 7] << 8 | p[at + 8];
            if (w < 1 || h < 1)
                return false;
            *width = w;
            *height = h;
            return true;
        }
        at += 2 + length;
    }
    return false;
}

CString OvkNOwnCasePath(const CString& folder, const CString& name, const CString& lowered)
{
    if (folder.IsEmpty() || name.IsEmpty() || folder.GetLength() + name.GetLength() != lowered.GetLength())
        return lowered;
    const CString path = folder + name;
    return OvkYBase::MakeLower(path) == lowered ? path : lowered;
}

// ---- default source ----

int OvkNThumbSource::Lookup(bool server, std::string* entry, const char* path, int level)
{
    return server ? OvkXThumbnailServer::Lookup(entry, path, level, false, false)
                  : OvkNThumbnailCache::Lookup(entry, path, level, false, false);
}

int OvkNThumbSource::LookupRead(bool server, std::string* entry, std::vector<uint8_t>* bytes, const char* path,
                                int level)
{
    bytes->clear();
    return Lookup(server, entry, path, level);
}

int OvkNThumbSource::GetEntryLevel(bool server, const char* entry)
{
    return server ? OvkXThumbnailServer::GetEntryLevel(entry) : OvkNThumbnailCache::GetEntryLevel(entry);
}

int OvkNThumbSource::Store(bool server, const char* path, int level, OvkZTccb* image, void* storeTarget)
{
    (void)storeTarget;  // the caches write with the accesses they were started with
    return server ? OvkXThumbnailServer::Store(nullptr, path, level, image, false)
                  : OvkNThumbnailCache::StoreImage(nullptr, path, level, image, nullptr, nullptr, false);
}

OvkZTccb* OvkNThumbSource::ReadEmbedded(const char* path, OvkBGIORAccess* readers, RowHook hook, void* user,
                                        bool* stopped)
{
    using namespace ovkn_thumb_make;
    *stopped = false;
    if (IsJpegPath(path)) {
        if (hook != nullptr && hook(user, 0, 1)) {
            *stopped = true;
            return nullptr;
        }
        return OvkNReadEmbeddedJpegThumbnail(path);
    }
    try {
        OvkNIO io;
        const int bytes = io.OpenFile(path, Readers(readers), OvkNGetDefaultDeviceAccess());
        // Nothing is taken for a size no 24-bit DIB of at most 1,024 pixels
        // each way can have: a hostile header cannot make us allocate.
        if (bytes < int(sizeof(BITMAPINFOHEADER)) || bytes > kMaxDibBytes) {
            (void)io.ReadImage(nullptr);
            return nullptr;
        }
        std::vector<uint8_t> dib(static_cast<size_t>(bytes));
        if (!io.ReadImage(dib.data()))
            return nullptr;
        return DibToImage(dib, hook, user, stopped);
    } catch (...) {
        return nullptr;
    }
}

namespace {
namespace ovkn_thumb_make {

thread_local OvkNBlankBuffers* t_blankBuffers = nullptr;

}  // namespace ovkn_thumb_make
}  // namespace

OvkNBlankBuffers::OvkNBlankBuffers() : m_previous(ovkn_thumb_make::t_blankBuffers)
{
    using namespace ovkn_thumb_make;
    t_blankBuffers = this;
}

OvkNBlankBuffers::~OvkNBlankBuffers()
{
    using namespace ovkn_thumb_make;
    Release();
    t_blankBuffers = m_previous;
}

OvkNBlankBuffers* OvkNBlankBuffers::OfThisThread()
{
    using namespace ovkn_thumb_make;
    return t_blankBuffers;
}

void OvkNBlankBuffers::Release()
{
    DeleteImage(m_pattern);
    m_pattern = nullptr;
}

OvkZTccb* OvkNBlankBuffers::Make()
{
    // The default section may have been replaced since the pattern was made.
    OvkZTccbSection* section = OvkXGetDefaultSection();
    if (m_pattern != nullptr && m_pattern->GetSection() != section)
        Release();
    if (m_pattern == nullptr) {
        m_pattern = OvkXCreateImageBuffer(0, 0);
        if (m_pattern == nullptr)
            return nullptr;
    }
    return m_pattern->Duplicate();
}

namespace {
namespace ovkn_thumb_make {

// A cache entry's bytes (a small JPEG file) decoded straight; on a decoding
// thread, into a blank buffer made like its pattern.
OvkZTccb* DecodeEntry(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty() || bytes.size() >= (64 << 20))
        return nullptr;
    try {
        OvkNBlankBuffers* blanks = OvkNBlankBuffers::OfThisThread();
        if (blanks == nullptr)
            return OvkNDecodeJpegToTccb(bytes.data(), int32_t(bytes.size()), false);
        OvkZTccbHolder image(blanks->Make());
        if (image.Get() == nullptr ||
            OvkBHJpegTools::DecodeMemoryToTccb(bytes.data(), int32_t(bytes.size()), image.Get(), false) != 0 ||
            image->GetRect().IsEmpty())
            return nullptr;
        return image.Detach();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace ovkn_thumb_make
}  // namespace

OvkZTccb* OvkNThumbSource::ReadEntry(const char* entry)
{
    // Entries are small JPEG files: one read, then the decoder straight. The
    // size is asked only of an entry that fills the first read.
    const DWORD kFirstRead = 256 * 1024;
    HANDLE file = CreateFileA(entry, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    std::vector<uint8_t> bytes(kFirstRead);
    DWORD got = 0;
    bool ok = ReadFile(file, bytes.data(), kFirstRead, &got, nullptr) && got > 0;
    if (ok && got == kFirstRead) {
        LARGE_INTEGER size;
        DWORD more = 0;
        ok = GetFileSizeEx(file, &size) && size.QuadPart >= kFirstRead && size.QuadPart < (64 << 20);
        if (ok && size.QuadPart > kFirstRead) {
            bytes.resize(static_cast<size_t>(size.QuadPart));
            ok = ReadFile(file, bytes.data() + kFirstRead, DWORD(bytes.size() - kFirstRead), &more, nullptr) &&
                 more == bytes.size() - kFirstRead;
            got += more;
        }
    }
    CloseHandle(file);
    if (!ok)
        return nullptr;
    bytes.resize(got);
    return ovkn_thumb_make::DecodeEntry(bytes);
}

bool OvkNThumbSource::GetPictureSize(const char* path, OvkBGIORAccess* readers, int* width, int* height)
{
    try {
        OvkNIO io;
        if (io.OpenFileEx(path, ovkn_thumb_make::Readers(readers), OvkNGetDefaultDeviceAccess()) != kOvkBOk)
            return false;
        *width = io.GetImageWidth();
        *height = io.GetImageHeight();
        (void)io.CloseFile();
        return true;
    } catch (...) {
        return false;
    }
}

OvkZTccb* OvkNThumbSource::ReadPicture(const char* path, OvkBGIORAccess* readers, int width, int height, bool zoom,
                                       RowHook hook, void* user)
{
    try {
        OvkNIO io;
        if (!io.OpenFileForSize(path, 24, 0, ovkn_thumb_make::Readers(readers), OvkNGetDefaultDeviceAccess(), width,
                                height, kOvkNSizeSmallestAbove))
            return nullptr;
        OvkZTccb* image = OvkNReadRowsToTccbHook(static_cast<OvkNGIOR*>(&io), OvkZRect(0, 0, width, height), zoom, hook,
                                                 user);
        (void)io.Close();
        return image;
    } catch (...) {
        return nullptr;
    }
}

SIZE OvkNThumbSource::GetImageSize(const char* path, const char* key, OvkBGIORAccess* readers, OvkBProgress* progress)
{
    return OvkNFileData::GetImageSize(path, key, ovkn_thumb_make::Readers(readers), progress);
}

namespace {
namespace ovkn_thumb_make {

// The library's own source: the caches' lookup reads a hit's file through
// the opening that stamps it, so an entry is opened once, not twice.
class DefaultThumbSource : public OvkNThumbSource {
public:
    int LookupRead(bool server, std::string* entry, std::vector<uint8_t>* bytes, const char* path, int level) override
    {
        return server ? OvkXThumbnailServer::LookupRead(entry, bytes, path, level, false, false)
                      : OvkNThumbnailCache::LookupRead(entry, bytes, path, level, false, false);
    }
};

}  // namespace ovkn_thumb_make
}  // namespace

OvkNThumbSource* OvkNGetDefaultThumbSource()
{
    static ovkn_thumb_make::DefaultThumbSource source;  // keeps no state
    return &source;
}

// ---- the worker's making step ----

bool OvkNThumbThread::RowReport::Hook(void* report, int row, int rows)
{
    RowReport* r = static_cast<RowReport*>(report);
    if (r->progress && row > 0)
        r->worker->ReportProgress(row, rows);
    return r->stop(r->user);
}

bool OvkNThumbThread::Job::Same(const Job& other) const
{
    return path == other.path && EqualRect(&picture, &other.picture) && EqualRect(&target, &other.target) &&
           sourceKind == other.sourceKind && isImage == other.isImage && flags == other.flags &&
           own[0] == other.own[0] && own[1] == other.own[1] && own[2] == other.own[2] &&
           orientation == other.orientation;
}

OvkZTccb* OvkNThumbThread::TurnUpright(OvkZTccb* image, int orientation)
{
    if (image == nullptr || orientation <= 1 || orientation > 8)
        return image;
    OvkZTccbSection* section = image->GetSection() != nullptr ? image->GetSection() : OvkXGetDefaultSection();
    OvkZTccb* turned = section != nullptr ? section->CreateTccb(image->GetPixelSize(), nullptr, 0) : nullptr;
    if (turned == nullptr ||
        OvkTccbScanAccess::CopyOriented(turned, image, orientation, nullptr, true, false) != kOvkOk) {
        DeleteImage(turned);
        turned = nullptr;
    }
    DeleteImage(image);
    return turned;
}

OvkNThumbThread::Job OvkNThumbThread::JobOf(const OvkNFileData* record) const
{
    Job job;
    // The same file as m_strPath, by the name it has on disk.
    job.path = OvkNOwnCasePath(record->m_strFolder, record->m_strName, record->m_strPath);
    job.picture = record->m_rcImage;
    job.sourceKind = record->m_nSourceKind;
    job.flags = record->m_dwFlags;
    job.isImage = record->m_nIsImage;
    job.target = m_rcTarget;
    return job;
}

OvkNThumbSource* OvkNThumbThread::Source()
{
    return m_pSource != nullptr ? m_pSource : OvkNGetDefaultThumbSource();
}

namespace {
namespace ovkn_thumb_make {

// The most frame sizes a worker keeps; past it the table starts afresh.
const size_t kMaxKnownSizes = 65536;

bool SameFileTime(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Opens the file for reading with writers shut out, waiting while a writer
// holds it (as long as stop allows): a file that is missing, a folder or
// denied fails at once. No file is held across the wait. The file may be
// renamed or deleted under the opening: the user's file operations never
// wait for the worker.
HANDLE OpenReadableFile(const char* path, OvkNThumbThread::StopHook stop, void* user)
{
    for (int attempt = 0; attempt < 10000; ++attempt) {
        HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        // Only a writer holding the file is worth waiting for; a missing or
        // denied file fails now.
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION)
            return INVALID_HANDLE_VALUE;
        for (int step = 0; step < 2; ++step) {
            if (stop(user))
                return INVALID_HANDLE_VALUE;
            Sleep(100);
        }
    }
    return INVALID_HANDLE_VALUE;
}

// OpenReadableFile, with onOpen called with the opening before it is
// closed.
template <class OnOpen>
bool OpenWhenReadable(const char* path, OvkNThumbThread::StopHook stop, void* user, OnOpen onOpen)
{
    HANDLE file = OpenReadableFile(path, stop, user);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    onOpen(file);
    CloseHandle(file);
    return true;
}

}  // namespace ovkn_thumb_make
}  // namespace

bool OvkNThumbThread::WaitUntilReadable(const char* path, StopHook stop, void* user, std::vector<uint8_t>* head)
{
    return ovkn_thumb_make::OpenWhenReadable(path, stop, user, [head](HANDLE file) {
        if (head != nullptr)
            OvkNReadJpegHead(file, head);
    });
}

bool OvkNThumbThread::WaitUntilReadableWithSize(const char* path, StopHook stop, void* user, int* width, int* height)
{
    using namespace ovkn_thumb_make;
    *width = *height = 0;
    return OpenWhenReadable(path, stop, user, [&](HANDLE file) {
        // While this opening shuts writers out the file cannot change: its
        // length and times, asked by its path (a reading of its directory
        // entry; a question on the handle, like the head's reading, is a
        // round trip to Wine's server), tell whether it is the file whose
        // head was read before.
        WIN32_FILE_ATTRIBUTE_DATA now;
        const bool stated = GetFileAttributesExA(path, GetFileExInfoStandard, &now) != FALSE &&
                            (now.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        const uint64_t length = stated ? uint64_t(now.nFileSizeHigh) << 32 | now.nFileSizeLow : 0;
        const std::string key(path);
        if (stated) {
            AcquireSRWLockShared(&m_knownSizesLock);
            const auto it = m_knownSizes.find(key);
            const bool known = it != m_knownSizes.end() && it->second.length == length &&
                               SameFileTime(it->second.written, now.ftLastWriteTime) &&
                               SameFileTime(it->second.created, now.ftCreationTime);
            if (known) {
                *width = it->second.width;
                *height = it->second.height;
            }
            ReleaseSRWLockShared(&m_knownSizesLock);
            if (known)
                return;
        }
        std::vector<uint8_t> head;
        OvkNReadJpegHead(file, &head);
        int w = 0, h = 0;
        if (!OvkNJpegFrameSize(head.data(), head.size(), &w, &h))
            return;
        *width = w;
        *height = h;
        if (stated)
            KeepKnownSize(path, length, now.ftLastWriteTime, now.ftCreationTime, w, h);
    });
}

HANDLE OvkNThumbThread::OpenReadable(const char* path, StopHook stop, void* user)
{
    return ovkn_thumb_make::OpenReadableFile(path, stop, user);
}

void OvkNThumbThread::KeepKnownSize(const char* path, uint64_t length, const FILETIME& written, const FILETIME& created,
                                    int width, int height)
{
    using namespace ovkn_thumb_make;
    KnownSize entry;
    entry.length = length;
    entry.written = written;
    entry.created = created;
    entry.width = width;
    entry.height = height;
    AcquireSRWLockExclusive(&m_knownSizesLock);
    if (m_knownSizes.size() >= kMaxKnownSizes)
        m_knownSizes.clear();
    try {
        m_knownSizes[std::string(path)] = entry;
    } catch (...) {
        // Not kept: the head is read again next time.
    }
    ReleaseSRWLockExclusive(&m_knownSizesLock);
}

bool OvkNThumbThread::PrepareResult(const Job& job, Result* result)
{
    result->picture = job.picture;
    result->pictureKnown = job.picture.right > 0 && job.picture.bottom > 0;
    result->level = job.sourceKind;
    if (!(job.isImage == 1 || (job.flags & kOvkNFlagInternalKind) != 0) || ovkn_thumb_make::IsShortcutName(job.path)) {
        result->failed = true;
        return false;
    }
    return true;
}

bool OvkNThumbThread::PrepareProduce(const Job& job, Result* result, StopHook stop, void* user)
{
    if (!PrepareResult(job, result))
        return false;
    // A JPEG's size, when it is not known yet, comes from the head of the
    // file read with the opening that shows it readable, rather than from
    // another opening later (the default source's way of reading it).
    const bool sizeFromHead = !result->pictureKnown && m_pSource == nullptr && IsJpegPath(job.path);
    int width = 0, height = 0;
    OvkNStageClock clock(m_pStages, OvkNThumbStages::kCheck);
    if (!(sizeFromHead ? WaitUntilReadableWithSize(job.path, stop, user, &width, &height)
                       : WaitUntilReadable(job.path, stop, user))) {
        result->failed = true;
        return false;
    }
    if (width > 0 && height > 0) {
        result->picture = RECT{0, 0, width, height};
        result->pictureKnown = true;
    }
    return true;
}

bool OvkNThumbThread::LookupCache(const Job& job, Result* result, std::string* readPath,
                                  std::vector<uint8_t>* entryBytes)
{
    if (entryBytes != nullptr)
        entryBytes->clear();
    *readPath = static_cast<const char*>(job.path);
    if (job.sourceKind != 0 && job.sourceKind != 1 && job.sourceKind != 2)
        return false;
    OvkNThumbSource* source = Source();
    std::string entry;
    OvkNStageClock clock(m_pStages, OvkNThumbStages::kLookup);
    const int found = entryBytes != nullptr ? source->LookupRead(m_bServerCache != 0, &entry, entryBytes, job.path, -1)
                                            : source->Lookup(m_bServerCache != 0, &entry, job.path, -1);
    if (found != kOvkNCacheFound) {
        if (entryBytes != nullptr)
            entryBytes->clear();
        return false;
    }
    const int entryLevel = source->GetEntryLevel(m_bServerCache != 0, entry.c_str());
    if (job.sourceKind != 0 && entryLevel < result->level) {
        if (entryBytes != nullptr)
            entryBytes->clear();
        return false;
    }
    *readPath = entry;
    result->level = entryLevel;
    result->from = kOvkNThumbFromCache;
    return true;
}

void OvkNThumbThread::ProduceFromFile(const Job& job, Result* result, const std::string& readPath, StopHook stop,
                                      void* user, bool progress, const std::vector<uint8_t>* entryBytes)
{
    using namespace ovkn_thumb_make;
    OvkNThumbSource* source = Source();
    RowReport context = {this, stop, user, progress};
    const char* path = job.path;
    if (result->from == kOvkNThumbFromNone && result->level == 0) {
        bool stopped = false;
        OvkZTccb* image = source->ReadEmbedded(path, m_pReaderAccess, &RowReport::Hook, &context, &stopped);
        if (image != nullptr) {
            const OvkZRect r = image->GetRect();
            if (r.Width() < 1 || r.Height() < 1 || r.Width() > kMaxEmbeddedSide || r.Height() > kMaxEmbeddedSide) {
                DeleteImage(image);
            } else {
                result->image = TurnUpright(image, job.orientation);
                result->failed = result->image == nullptr;
                if (result->image != nullptr) {
                    const OvkZRect t = result->image->GetRect();
                    result->thumbRect = RECT{0, 0, t.Width(), t.Height()};
                }
                result->from = kOvkNThumbFromEmbedded;
                return;
            }
        }
        if (stopped) {
            result->failed = true;
            return;
        }
        result->level = 1;
    }

    const int boxW = job.target.right - job.target.left, boxH = job.target.bottom - job.target.top;
    if (result->from == kOvkNThumbFromCache) {
        // An entry no larger than its box is read at its own size: decoded
        // whole, without the reader's opening of it twice.
        OvkZTccb* image = entryBytes != nullptr && !entryBytes->empty() ? DecodeEntry(*entryBytes)
                                                                        : source->ReadEntry(readPath.c_str());
        if (image != nullptr) {
            const OvkZRect r = image->GetRect();
            const RECT fit = OvkYBase::GetFitRect(r.Width(), r.Height(), boxW, boxH);
            if (r.Width() >= 1 && r.Height() >= 1 && r.Width() <= std::max<LONG>(1, fit.right - fit.left) &&
                r.Height() <= std::max<LONG>(1, fit.bottom - fit.top)) {
                result->image = image;
                result->thumbRect = RECT{0, 0, r.Width(), r.Height()};
                return;
            }
            DeleteImage(image);
        }
    }
    if (result->level == 0 && result->from == kOvkNThumbFromNone)
        result->level = m_nDefaultLevel;
    int w = 0, h = 0;
    if (result->pictureKnown && result->from == kOvkNThumbFromNone) {
        w = result->picture.right - result->picture.left;
        h = result->picture.bottom - result->picture.top;
    } else if (!source->GetPictureSize(readPath.c_str(), m_pReaderAccess, &w, &h)) {
        result->failed = true;
        return;
    } else if (result->from == kOvkNThumbFromNone && w > 0 && h > 0) {
        result->picture = RECT{0, 0, w, h};
        result->pictureKnown = true;
    }
    if (w < 1 || h < 1) {
        result->failed = true;
        return;
    }
    // The picture itself is fitted to the box as it will stand; a cache
    // entry already stands so.
    const int orientation = result->from == kOvkNThumbFromNone ? job.orientation : 1;
    const bool across = orientation >= 5 && orientation <= 8;
    const SIZE fit = across ? ReadSizeFor(h, w, boxW, boxH, result) : ReadSizeFor(w, h, boxW, boxH, result);
    const int fw = across ? fit.cy : fit.cx, fh = across ? fit.cx : fit.cy;
    result->image = source->ReadPicture(readPath.c_str(), m_pReaderAccess, fw, fh,
                                        result->level == 2 && result->from == kOvkNThumbFromNone, &RowReport::Hook,
                                        &context);
    result->image = TurnUpright(result->image, orientation);
    if (result->image == nullptr) {
        result->failed = true;
        return;
    }
    if (progress)
        ReportProgress(1, 1);
    result->thumbRect = RECT{0, 0, fit.cx, fit.cy};
}

SIZE OvkNThumbThread::ReadSizeFor(int w, int h, int boxW, int boxH, Result* result)
{
    const RECT fit = OvkYBase::GetFitRect(w, h, boxW, boxH);
    // At least one pixel each way, however thin the picture.
    SIZE read = {std::max<LONG>(1, fit.right - fit.left), std::max<LONG>(1, fit.bottom - fit.top)};
    if (result->level == 3 || w < read.cx) {
        read = SIZE{w, h};
        result->storable = false;
    }
    return read;
}

void OvkNThumbThread::Produce(const Job& job, Result* result, StopHook stop, void* user, bool progress)
{
    if (!PrepareProduce(job, result, stop, user))
        return;
    std::string readPath;
    std::vector<uint8_t> entryBytes;
    (void)LookupCache(job, result, &readPath, &entryBytes);
    ProduceFromFile(job, result, readPath, stop, user, progress, &entryBytes);
}

void OvkNThumbThread::StoreResult(const char* path, const Result& result)
{
    OvkNStageClock clock(m_pStages, OvkNThumbStages::kStore);
    if (result.image != nullptr && result.level != 3 && result.from != kOvkNThumbFromCache &&
        m_pStoreTarget != nullptr && result.storable)
        (void)Source()->Store(m_bServerCache != 0, path, result.level, result.image, m_pStoreTarget);
}

namespace {
namespace ovkn_thumb_make {

bool WorkerStop(void* user)
{
    return static_cast<OvkNThumbThread*>(user)->ShouldStop() != FALSE;
}

}  // namespace ovkn_thumb_make
}  // namespace

int OvkNThumbThread::MakeThumbnail()
{
    OvkNFileData* record = nullptr;
    Job job;
    {
        OvkZSemaphoreLock records(&m_lockRecord);
        record = m_pCurrent;
        if (record == nullptr || record->m_nState != kOvkNStateQueued)
            return 1;
        record->m_nState = kOvkNStateMaking;
        job = JobOf(record);
    }
    m_nLastPercent = 0;
    if (job.isImage == -1) {
        job.isImage = IsImageFile(job.path) ? 1 : 0;
        OvkZSemaphoreLock records(&m_lockRecord);
        record->m_nIsImage = job.isImage;
    }
    Result result;
    if (!TakePrefetch(record, job, &result))
        Produce(job, &result, &ovkn_thumb_make::WorkerStop, this, true);
    else if (result.image != nullptr)
        ReportProgress(1, 1);
    const CString& path = job.path;
    OvkZTccb* image = result.image;
    RECT thumbRect = result.thumbRect;
    RECT picture = result.picture;
    bool pictureKnown = result.pictureKnown;
    const int level = result.level;
    const int from = result.from;

    if (result.failed || image == nullptr) {
        DeleteImage(image);
        ReportFailure();
        FinishCurrent(FALSE);
        return 0;
    }

    if (!result.stored)
        StoreResult(path, result);
    OvkNStageClock recordClock(m_pStages, OvkNThumbStages::kRecord);

    if (IsInterrupted()) {
        DeleteImage(image);
        // Not reported; the record is left requeueable rather than "being
        // made" by a worker that has let go of it.
        OvkZSemaphoreLock records(&m_lockRecord);
        if (record->m_nState == kOvkNStateMaking)
            record->m_nState = kOvkNStateInterrupted;
        FinishCurrent(TRUE);
        return 0;
    }

    int rotation = record->m_nRotation;
    if (m_bServerCache && record->m_nHasReader == -1 && rotation == 0 && !m_bReadOrientation) {
        // The orientation is left to the owner: the record is marked as
        // handled and keeps angle 0.
        OvkZSemaphoreLock records(&m_lockRecord);
        record->m_dwFlags |= kOvkNFlagOrientationRead;
    } else if (m_bServerCache && record->m_nHasReader == -1 && rotation == 0) {
        OvkEPathSource* reader = OvkNFileData::OpenImageReader(path, m_strScrambleKey, FALSE);
        int hasReader = 0;
        if (reader != nullptr) {
            hasReader = 1;
            rotation = std::max(0, OvkNFileData::GetReaderRotation(reader));
            (void)reader->ClosePath();
            OvkZObjRef last(reader);
        }
        OvkZSemaphoreLock records(&m_lockRecord);
        record->m_nRotation = rotation;
        record->m_nHasReader = hasReader;
        record->m_dwFlags |= kOvkNFlagOrientationRead;
    }
    rotation = OvkNNormalizeRotation(rotation);
    if (rotation == 90 || rotation == 180 || rotation == 270) {
        const OvkZRect r = image->GetRect();
        const bool swap = rotation != 180;
        OvkZTccb* turned = OvkXCreateImageBuffer(swap ? r.Height() : r.Width(), swap ? r.Width() : r.Height());
        if (turned != nullptr && OvkNRotateTccb(rotation, image, turned, nullptr, nullptr)) {
            DeleteImage(image);
            image = turned;
            if (swap)
                thumbRect = RECT{0, 0, thumbRect.bottom, thumbRect.right};
        } else {
            DeleteImage(turned);
        }
    }
    if (from != kOvkNThumbFromNone && !pictureKnown) {
        const SIZE size = Source()->GetImageSize(path, m_strScrambleKey, m_pReaderAccess, m_pProgress);
        if (size.cx > 0 && size.cy > 0) {
            picture = RECT{0, 0, size.cx, size.cy};
            pictureKnown = true;
        }
    }

    bool batch = false;
    OvkZTccb* replaced = nullptr;
    {
        OvkZSemaphoreLock records(&m_lockRecord);
        replaced = record->m_pThumbnail;  // deleted once the lock is let go
        record->m_pThumbnail = image;
        record->m_rcThumbnail = thumbRect;
        record->m_nQuality = level;
        if (record->m_nState != kOvkNStateWithdrawAsked && record->m_nState != kOvkNStateRemakeAsked)
            record->m_nState = kOvkNStateDone;
        if (pictureKnown)
            record->m_rcImage = picture;
        if (record->m_nState == kOvkNStateWithdrawAsked)
            record->m_nState = kOvkNStateWithdrawn;
        batch = GatherReport(kOvkNNotifyThumbDone, record);
        FinishCurrent(TRUE);
    }
    DeleteImage(replaced);
    if (batch)
        NotifyBatch();
    return 0;
}
