/*
 * Gives the thumbnail cache its public calls by passing them to the shared code in ovkn_cache,
 * together with one state, g_cache, that serves the whole process. Start sets the folder and the
 * maximum and keeps the writer and device pointers that StoreImage falls back on, so it has to run
 * before a StoreImage call that passes null for them. StoreFile and StoreImage share one store
 * routine and differ in the function they hand it to fill a temporary file.
 */
#include "OvkNThumbnailCache.h"

#include <atomic>

#include <windows.h>

#include "OvkNCatalogueUtil.h"
#include "OvkNWholeImage.h"
#include "ThumbnailCacheCore.h"

namespace {
namespace ovkn_thumbnail_cache {

// Deletes on every drive; a copy replaces an entry of the target's name, a
// move that meets one keeps the old entry.
ovkn_cache::CacheState g_cache(false, true, false);
std::atomic<OvkBGIOWAccess*> g_writers{nullptr};
std::atomic<OvkBMDeviceAccess*> g_devices{nullptr};

}  // namespace ovkn_thumbnail_cache
}  // namespace

void OvkNThumbnailCache::Start(const char* folder, int32_t maximum, OvkBGIOWAccess* writers, OvkBMDeviceAccess* devices)
{
    using namespace ovkn_thumbnail_cache;
    ovkn_cache::Start(g_cache, folder, maximum);
    // A null argument keeps the pointer from an earlier Start. Only the pointers are stored, so
    // the objects must outlive their use by the cache.
    if (writers != nullptr)
        g_writers.store(writers);
    if (devices != nullptr)
        g_devices.store(devices);
}

int OvkNThumbnailCache::Lookup(std::string* out, const char* picture, int level, bool anyVersion, bool tryAlternative)
{
    using namespace ovkn_thumbnail_cache;
    return ovkn_cache::Lookup(g_cache, out, picture, level, anyVersion, tryAlternative);
}

int OvkNThumbnailCache::LookupRead(std::string* out, std::vector<uint8_t>* bytes, const char* picture, int level,
                                   bool anyVersion, bool tryAlternative)
{
    using namespace ovkn_thumbnail_cache;
    // Emptied first, so that a lookup without a result cannot leave the bytes of an earlier
    // picture.
    if (bytes != nullptr)
        bytes->clear();
    return ovkn_cache::Lookup(g_cache, out, picture, level, anyVersion, tryAlternative, bytes);
}

int OvkNThumbnailCache::StoreFile(std::string* out, const char* picture, int level, const char* thumbnail, bool force)
{
    using namespace ovkn_thumbnail_cache;
    // A cache that is switched off answers 2 even for bad arguments; the error code is for a
    // running cache.
    if (picture == nullptr || thumbnail == nullptr)
        return g_cache.on.load() == 0 ? 2 : 6;
    const std::string extension = OvkNGetFileExt(thumbnail, true);
    if (extension.size() < 2)
        return g_cache.on.load() == 0 ? 2 : 6;  // an entry needs an extension
    // FALSE lets the copy overwrite a temporary file that already exists.
    return ovkn_cache::Store(g_cache, out, picture, level, extension.c_str(), force,
                             [&](const char* temp) { return CopyFileA(thumbnail, temp, FALSE) != FALSE; });
}

int OvkNThumbnailCache::StoreImage(std::string* out, const char* picture, int level, OvkZTccb* image,
                                   OvkBGIOWAccess* writers, OvkBMDeviceAccess* devices, bool force)
{
    using namespace ovkn_thumbnail_cache;
    if (picture == nullptr)
        return g_cache.on.load() == 0 ? 2 : 3;
    // Pointers passed by the caller take precedence over those kept by Start.
    if (writers == nullptr)
        writers = g_writers.load();
    if (devices == nullptr)
        devices = g_devices.load();
    // Levels 0 and 1 are written with quality 90, and level 2 and up with 80.
    const int32_t quality = level < 2 ? 90 : 80;
    return ovkn_cache::Store(g_cache, out, picture, level, ".jpg", force, [&](const char* temp) {
        // A null image counts as a failed write, so the shared store routine deals with it. The
        // writer answers 0 on success.
        return image != nullptr && OvkNWriteTccbToFile(temp, image, writers, devices, quality, 0) == 0;
    });
}

int OvkNThumbnailCache::GetEntryLevel(const char* entry)
{
    return ovkn_cache::GetEntryLevel(entry);
}

int OvkNThumbnailCache::TransferFolder(const char* oldFolder, const char* newFolder, bool recurse)
{
    using namespace ovkn_thumbnail_cache;
    return ovkn_cache::TransferFolder(g_cache, oldFolder, newFolder, recurse);
}

int OvkNThumbnailCache::CopyEntries(const char* source, const char* destination)
{
    using namespace ovkn_thumbnail_cache;
    if (g_cache.on.load() == 0)
        return 2;
    return ovkn_cache::CopyEntries(g_cache, source, destination);
}

int OvkNThumbnailCache::MoveEntries(const char* oldPath, const char* newPath)
{
    using namespace ovkn_thumbnail_cache;
    if (g_cache.on.load() == 0)
        return 2;
    return ovkn_cache::MoveEntries(g_cache, oldPath, newPath);
}
