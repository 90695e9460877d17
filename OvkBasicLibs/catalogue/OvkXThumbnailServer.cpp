/*
 * Keeps thumbnails of pictures as cache entries, by passing lookups, stores, copies and moves to
 * `ovkn_cache` with the one shared state `g_server`. What is added here is the making of an
 * entry's content: a store hands `ovkn_cache::Store` a callback that fills a temporary file,
 * either by encoding an image as JPEG through WriteImage or by copying a finished thumbnail file.
 * Store and StoreFileEntry return 2 as long as `g_server.on` is zero. The base quality is a
 * separate atomic, read once per image store, so a change affects later stores and not one already
 * running.
 */
#include "OvkNThumbnailCache.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <new>
#include <string.h>
#include <vector>

#include "OvkNFileReplace.h"
#include "OvkXTccbHost.h"
#include "OvkZImageFileIO.h"
#include "OvkZTccb.h"
#include "OvkZTccbSequential.h"
#include "ThumbnailCacheCore.h"

namespace {
namespace ovkx_thumbnail_server {

// Entries of pictures on removable, CD-ROM and network drives are never
// deleted by lookups and stores; a copy leaves an entry of the target's
// name alone, a move that meets one deletes the old entry.
ovkn_cache::CacheState g_server(true, false, true);
std::atomic<int32_t> g_baseQuality{80};

// Ends the writer instance's use on every exit.
struct WriterInstance {
    // Borrowed from OvkXTccbHost and not deleted here; it creates the writer and has to be the one
    // that deletes it.
    OvkZImageFileIOWrite* prototype = nullptr;
    OvkZImageFileIOWrite* writer = nullptr;
    OvkZImageFileIOLayerInfo* info = nullptr;
    ~WriterInstance()
    {
        if (writer != nullptr) {
            // The layer info was created by the writer, so it goes first, while the writer still
            // exists. `info` is null here if CreateLayerInfo failed.
            writer->DeleteLayerInfo(info);
            prototype->DeleteInstance(writer);
        }
    }
};

}  // namespace ovkx_thumbnail_server
}  // namespace

void OvkXThumbnailServer::Start(const char* folder, int32_t maximum)
{
    using namespace ovkx_thumbnail_server;
    ovkn_cache::Start(g_server, folder, maximum);
}

int OvkXThumbnailServer::Lookup(std::string* out, const char* picture, int level, bool anyVersion, bool tryAlternative)
{
    using namespace ovkx_thumbnail_server;
    return ovkn_cache::Lookup(g_server, out, picture, level, anyVersion, tryAlternative);
}

int OvkXThumbnailServer::LookupRead(std::string* out, std::vector<uint8_t>* bytes, const char* picture, int level,
                                    bool anyVersion, bool tryAlternative)
{
    using namespace ovkx_thumbnail_server;
    // Emptied before the lookup, so bytes from an earlier call cannot be taken for the result of a
    // miss.
    if (bytes != nullptr)
        bytes->clear();
    return ovkn_cache::Lookup(g_server, out, picture, level, anyVersion, tryAlternative, bytes);
}

int OvkXThumbnailServer::Store(std::string* out, const char* picture, int level, OvkZTccb* image, bool force)
{
    using namespace ovkx_thumbnail_server;
    // Tested before the arguments, so a cache that is off answers 2 even for a null picture;
    // unusable arguments give 10.
    if (g_server.on.load() == 0)
        return 2;
    if (picture == nullptr || image == nullptr || image->GetRect().IsEmpty())
        return 10;
    // StoreImageEntry is called on an instance, so this static function makes a temporary one; the
    // cache state itself is in `g_server`.
    OvkXThumbnailServer server;
    return server.StoreImageEntry(out, picture, level, image, force);
}

int OvkXThumbnailServer::GetEntryLevel(const char* entry)
{
    return ovkn_cache::GetEntryLevel(entry);
}

int OvkXThumbnailServer::CopyEntries(const char* source, const char* destination)
{
    using namespace ovkx_thumbnail_server;
    return ovkn_cache::CopyEntries(g_server, source, destination);
}

int OvkXThumbnailServer::MoveEntries(const char* oldPath, const char* newPath)
{
    using namespace ovkx_thumbnail_server;
    return ovkn_cache::MoveEntries(g_server, oldPath, newPath);
}

void OvkXThumbnailServer::SetBaseQuality(int32_t quality)
{
    using namespace ovkx_thumbnail_server;
    g_baseQuality.store(quality);
}

int32_t OvkXThumbnailServer::GetBaseQuality()
{
    using namespace ovkx_thumbnail_server;
    return g_baseQuality.load();
}

void OvkXThumbnailServer::SetAllDrives(bool on)
{
    using namespace ovkx_thumbnail_server;
    g_server.allDrives.store(on);
}

// Takes the alternative as a string from the caller, where Lookup takes just a flag, and goes
// straight to LookupBody.
int OvkXThumbnailServer::LookupEntry(std::string* out, const char* picture, int level, bool anyVersion,
                                     const char* alternative)
{
    using namespace ovkx_thumbnail_server;
    return ovkn_cache::LookupBody(g_server, out, picture, level, anyVersion, alternative);
}

int OvkXThumbnailServer::StoreImageEntry(std::string* out, const char* picture, int level, OvkZTccb* image, bool force)
{
    using namespace ovkx_thumbnail_server;
    const int32_t base = g_baseQuality.load();
    // Levels 0 and 1 get 10 more than the base, capped at 100: the default 80 gives 90, and a base
    // of 95 gives 100 instead of 105.
    int32_t quality = level < 2 ? base + 10 : base;
    if (quality > 100)
        quality = 100;
    // The callback holds `image` and `quality` by reference, so it may run only during this call.
    // It turns WriteImage's result into a bool, 0 being success.
    return ovkn_cache::Store(g_server, out, picture, level, ".jpg", force,
                             [&](const char* temp) { return WriteImage(temp, image, quality) == 0; });
}

int OvkXThumbnailServer::StoreFileEntry(std::string* out, const char* picture, int level, const char* thumbnail,
                                        bool force)
{
    using namespace ovkx_thumbnail_server;
    if (g_server.on.load() == 0)
        return 2;
    // The entry takes over the thumbnail's extension, dot included, because the file is copied
    // without re-encoding: `x.png` gives `.png`. A separator after the last dot means the dot
    // belongs to a folder, as in `a.b\file`, and the call returns 6, as it does for a name ending
    // in a dot.
    const char* dot = thumbnail != nullptr ? strrchr(thumbnail, '.') : nullptr;
    if (picture == nullptr || dot == nullptr || dot[1] == '\0' || strpbrk(dot, "\\/") != nullptr)
        return 6;
    // FALSE lets CopyFileA overwrite a file already present under the temporary name.
    return ovkn_cache::Store(g_server, out, picture, level, dot, force,
                             [&](const char* temp) { return CopyFileA(thumbnail, temp, FALSE) != FALSE; });
}

int OvkXThumbnailServer::GetLevel(const std::string& entry)
{
    return ovkn_cache::GetEntryLevel(entry.c_str());
}

// Encodes the whole image rectangle into `path`, row by row, and returns kOvkOk or the first error
// met. The image must have 4 bytes per pixel, matching the 32 bits given to BeginWriteLayer.
int OvkXThumbnailServer::WriteImage(const char* path, OvkZTccb* image, int32_t quality)
{
    ovkx_thumbnail_server::WriterInstance w;
    w.prototype = OvkXTccbHost::GetImageFileWriter();
    if (w.prototype == nullptr)
        return -1;
    if (path == nullptr || image == nullptr || image->GetPixelSize() != 4)
        return kOvkErrBadArgument;
    const OvkZRect rect = image->GetRect();
    if (rect.IsEmpty())
        return kOvkErrBadArgument;
    w.writer = w.prototype->CreateInstance();
    if (w.writer == nullptr)
        return kOvkErrNoMemory;
    w.info = w.writer->CreateLayerInfo();
    if (w.info == nullptr)
        return kOvkErrNoMemory;
    // From here each step runs only if the one before succeeded, so `r` keeps the first failure.
    OvkZResult r = w.info->SetExtraData(OvkZImageFileIOLayerInfo::kQualitySlot, &quality, 4);
    if (r == kOvkOk)
        r = w.info->SetImageCount(1);
    if (r == kOvkOk)
        r = w.info->SetImageSize(rect.Width(), rect.Height(), -1);
    if (r == kOvkOk)
        r = w.info->SetImageSize(rect.Width(), rect.Height(), 0);
    if (r != kOvkOk)
        return r;
    // Complete or not at all: the writer fills a file beside the target.
    OvkNFileReplace replace(path);
    r = w.writer->Open(replace.TempPath());
    if (r != kOvkOk)
        return r;
    r = w.writer->BeginWriteLayer(w.info, 32);
    {
        // The block ends the row reader before the layer is closed. A reader that could not be
        // created, or a row that could not be read, is reported as kOvkErrNoMemory.
        OvkZTccbSequentialHolder rows(image,
                                      image->CreateSequential(rect, false, 0, false, kOvkChannelAll, nullptr, nullptr));
        if (r == kOvkOk && !rows)
            r = kOvkErrNoMemory;
        for (int y = 0; r == kOvkOk && y < rect.Height(); ++y) {
            const uint8_t* row = rows->ReadLine();
            r = row != nullptr ? w.writer->WriteLine(row) : kOvkErrNoMemory;
        }
    }
    // Both calls run even after a failed row or a failed BeginWriteLayer, so the opened file is
    // closed on each path from here. Their own errors count only if nothing failed earlier, with
    // EndWriteLayer's ahead of Close's.
    const OvkZResult ended = w.writer->EndWriteLayer();
    const OvkZResult closed = w.writer->Close();
    if (r == kOvkOk)
        r = ended != kOvkOk ? ended : closed;
    // Commit comes after Close, when the data has been written out, and is skipped after any
    // error, so an incomplete file does not replace the target.
    if (r == kOvkOk && !replace.Commit(true))
        r = -1;
    return r;
}
