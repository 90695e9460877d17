#ifndef CORVANE_THUMBNAILCACHECORE_H
#define CORVANE_THUMBNAILCACHECORE_H
// The one body of both thumbnail caches (OvkNThumbnailCache.h): entry
// names, picture keys, lookups, stores, trimming and the carrying of
// entries. Each cache owns one CacheState and says through it how it
// differs (which drives keep every entry, where the alternative folder is
// searched, how copies and moves treat an existing target).
#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ovkn_cache {

struct FolderListing;

struct CacheState {
    CacheState(bool fixedOnly, bool overwrites, bool deletesOnClash)
        : deleteOnFixedOnly(fixedOnly), copyOverwrites(overwrites), moveDeletesOnClash(deletesOnClash)
    { }

    // Guarded by lock: the folder (ending in a backslash once set), the
    // maximum and the count. on is set once under the lock and read
    // without it.
    std::string folder;
    int32_t maximum = 2000;
    int32_t count = 0;
    std::atomic<int> on{0};
    char lock = 0;  // the cache's spin lock byte
    // The cache folder's entries, guarded by lock: read once, kept in step
    // with the cache's own changes and read again after changes by others
    // (see the body).
    std::shared_ptr<FolderListing> listing;
    int32_t writing = 0;  // stores writing their temporary files, guarded by lock

    // What differs between the two caches, fixed at construction.
    const bool deleteOnFixedOnly;        // deletions only for pictures on fixed and RAM drives
    const bool copyOverwrites;           // CopyEntries replaces an existing target
    const bool moveDeletesOnClash;       // MoveEntries deletes the old entry when the target exists
    std::atomic<bool> allDrives{false};  // the alternative folder for every kind of drive
};

// Writes a thumbnail file at path (a temporary name beside the entry that
// keeps its extension); true when the file is complete.
typedef std::function<bool(const char* path)> EntryWriter;

void Start(CacheState& s, const char* folder, int32_t maximum);
// With bytes, a hit's file is also read whole through the opening that
// stamps it (bytes left empty when it cannot be read).
int Lookup(CacheState& s, std::string* out, const char* picture, int level, bool anyVersion, bool tryAlternative,
           std::vector<uint8_t>* bytes = nullptr);
// The body of a lookup under the lock already taken; alternative is a
// folder ending in a backslash, or null.
int LookupBody(CacheState& s, std::string* out, const char* picture, int level, bool anyVersion,
               const char* alternative);
// A store: extension with its dot; the writer runs outside the lock.
int Store(CacheState& s, std::string* out, const char* picture, int level, const char* extension, bool force,
          const EntryWriter& write);
int GetEntryLevel(const char* entry);
int TransferFolder(CacheState& s, const char* oldFolder, const char* newFolder, bool recurse);
int CopyEntries(CacheState& s, const char* source, const char* destination);
int MoveEntries(CacheState& s, const char* oldPath, const char* newPath);

}  // namespace ovkn_cache

#endif
