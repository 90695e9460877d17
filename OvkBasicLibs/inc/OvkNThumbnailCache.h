#ifndef OVKNTHUMBNAILCACHE_H
#define OVKNTHUMBNAILCACHE_H
// The thumbnail caches: finished thumbnails kept as small files in one
// cache folder, with no index file. An entry's name says everything: six
// base-32 digits of the CRC-32 of the picture's path (drive letter left
// out, lower-cased), three of the picture's key (the later of its write and
// creation times, and its size), one level digit, then an extension
// ("UFELUJQSD1.jpg"). A lookup is one pattern search; the highest level
// wins. The cache keeps to its maximum by deleting the entries that were
// least recently looked up or stored.
//
// Only names of that form are entries: anything else in the folder (a
// store's temporary file, foreign files, sub-folders) is never answered,
// counted or trimmed, and Start deletes leftover temporary files. An entry
// appears only whole: it is written beside its place and moved in.
//
// OvkNThumbnailCache and OvkXThumbnailServer are two caches of one design,
// each with its own state and lock; the server is the one the application
// starts. Every operation may be called from any thread.
#include <stdint.h>

#include <string>
#include <vector>

class OvkBGIOWAccess;
class OvkBMDeviceAccess;
class OvkZTccb;

// Results.
enum : int {
    kOvkNCacheFound = 0,      // found, stored, moved
    kOvkNCacheMiss = 1,       // no matching entry
    kOvkNCacheOff = 2,        // Start was not called
    kOvkNCacheNoPicture = 3,  // the picture file does not exist
    kOvkNCacheNoTimes = 4,    // neither time of the picture can be read
    kOvkNCacheBadLevel = 5,   // a store at a negative level
    kOvkNCacheWriteFailed = 6,
    kOvkNCacheRefused = 7,    // picture in the cache folder, or an entry of the same or higher level exists
    kOvkNCacheNotFolder = 8,  // TransferFolder: the new path is no folder
    kOvkNCacheBadImage = 10,  // OvkXThumbnailServer::Store: no path or buffer, or an empty buffer
};

class OvkNThumbnailCache {
public:
    // Sets the cache folder (made with its parents when missing), the
    // maximum entry count and the default accesses of StoreImage (null keeps
    // the earlier ones), counts the entries, trims, and switches the cache
    // on for the rest of the process.
    static void Start(const char* folder, int32_t maximum, OvkBGIOWAccess* writers, OvkBMDeviceAccess* devices);
    // The entry of the picture at the level (-1: the highest); with
    // anyVersion also an entry of an older key of the picture; with
    // tryAlternative, after a miss, "$Thumbnail" in the root of a removable
    // or CD-ROM medium. A hit in the cache folder is stamped as used now.
    static int Lookup(std::string* out, const char* picture, int level, bool anyVersion, bool tryAlternative);
    // Lookup, and a hit's file read whole through the same opening that
    // stamps it (bytes empty when it could not be read): for callers that
    // decode the entry next.
    static int LookupRead(std::string* out, std::vector<uint8_t>* bytes, const char* picture, int level,
                          bool anyVersion, bool tryAlternative);
    // Copies a thumbnail file in as the picture's entry at the level
    // (keeping the file's extension); unless force is set, an entry of the
    // same or a higher level answers 7. The picture's other entries go.
    static int StoreFile(std::string* out, const char* picture, int level, const char* thumbnail, bool force);
    // The same from a buffer of 4-byte pixels, written as JPEG at quality 90
    // for levels 0 and 1, 80 above.
    static int StoreImage(std::string* out, const char* picture, int level, OvkZTccb* image, OvkBGIOWAccess* writers,
                          OvkBMDeviceAccess* devices, bool force);
    // The level digit of an entry path (the tenth character of its name);
    // -1 for a name shorter than ten characters or a character that is no
    // base-32 digit. Needs no Start and no lock.
    static int GetEntryLevel(const char* entry);
    // After a folder was renamed or moved: gives the entries of every
    // picture now in newFolder (and its sub-folders with recurse) the names
    // of their new paths. 8 when newFolder is not an existing folder.
    static int TransferFolder(const char* oldFolder, const char* newFolder, bool recurse);
    // Carry a picture's best entry to a copy (overwriting an entry of the
    // copy's name) or to its new path (the entry is renamed in every case).
    static int CopyEntries(const char* source, const char* destination);
    static int MoveEntries(const char* oldPath, const char* newPath);
};

// The preview cache server the application runs. The thumbnail workers look
// up and store here; the image manager carries entries along on copies and
// moves. Entries on removable, CD-ROM and network drives keep every level.
class OvkXThumbnailServer {
public:
    static void Start(const char* folder, int32_t maximum);
    static int Lookup(std::string* out, const char* picture, int level, bool anyVersion, bool tryAlternative);
    static int LookupRead(std::string* out, std::vector<uint8_t>* bytes, const char* picture, int level,
                          bool anyVersion, bool tryAlternative);
    // 10 for no picture path, no buffer or an empty buffer (after 2 while
    // off); written through WriteImage at the base quality plus 10 for
    // levels 0 and 1, the base above (never over 100).
    static int Store(std::string* out, const char* picture, int level, OvkZTccb* image, bool force);
    static int GetEntryLevel(const char* entry);
    // Without the lock: 0 also when nothing was carried; 3 or 4 when a
    // picture (both for a copy) or its times cannot be read.
    static int CopyEntries(const char* source, const char* destination);
    static int MoveEntries(const char* oldPath, const char* newPath);

    // The application's settings: the base JPEG quality (80) and whether a
    // miss searches "$Thumbnail" for pictures on every kind of drive.
    static void SetBaseQuality(int32_t quality);
    static int32_t GetBaseQuality();
    static void SetAllDrives(bool on);

    // The server's virtual operations, in their fixed order.
    virtual int LookupEntry(std::string* out, const char* picture, int level, bool anyVersion, const char* alternative);
    virtual int StoreImageEntry(std::string* out, const char* picture, int level, OvkZTccb* image, bool force);
    virtual int StoreFileEntry(std::string* out, const char* picture, int level, const char* thumbnail, bool force);
    virtual int GetLevel(const std::string& entry);
    // Writes the buffer as a JPEG file at the quality through the installed
    // image-file writer, complete or not at all: 0, the writer's code, or
    // -1 when no writer is installed.
    virtual int WriteImage(const char* path, OvkZTccb* image, int32_t quality);
};

#endif
