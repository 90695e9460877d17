// The body both thumbnail caches share (ThumbnailCacheCore.h).
//
// Lock rule: the cache's lock byte covers the folder text, the count and
// every directory step that decides an answer (the listing of a picture's
// entries and the choices and deletions made from it, the move of a new
// entry into place, trimming). Reading a picture's key and stamping an
// entry are file work outside it. The listing comes from an index of the
// whole folder that the cache's own changes keep in step (FolderListing). A
// store writes its file outside the lock, under a temporary name that is
// no entry, and takes the lock again to check, move it in and clean up:
// workers that make thumbnails at once do not wait for each other's JPEG
// encoding.
#include "ThumbnailCacheCore.h"

#include <windows.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "CatalogueFiles.h"
#include "OvkNCatalogueUtil.h"
#include "OvkNFileReplace.h"
#include "OvkYFile.h"
#include "OvkZCrc32.h"
#include "OvkZObject.h"
#include "OvkZString.h"

namespace ovkn_cache {
namespace {
namespace ovkn_thumbnail_cache_core {

const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

struct PictureKey {
    uint64_t time = 0;  // the later of write and creation time
    uint32_t size = 0;  // low 32 bits of the length
};

// A file of the cache folder whose name has the entry form.
struct Found {
    std::string name;
    uint64_t writeTime = 0;
};

uint64_t TimeOf(const FILETIME& t)
{
    return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'V')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'v')
        return c - 'a' + 10;
    return -1;
}

// Ten base-32 digits, one dot, a non-empty extension without a further dot.
bool IsEntryName(const char* name)
{
    const size_t n = strlen(name);
    if (n < 12 || name[10] != '.' || strchr(name + 11, '.') != nullptr)
        return false;
    for (int i = 0; i < 10; ++i)
        if (DigitValue(name[i]) < 0)
            return false;
    return true;
}

void Append(std::string* s, uint32_t value, int digits)
{
    for (int i = digits - 1; i >= 0; --i)
        s->push_back(kDigits[(value >> (5 * i)) & 31]);
}

std::string PathDigits(const char* picture)
{
    const char* colon = strchr(picture, ':');
    std::string path(colon != nullptr ? colon + 1 : picture);
    OvkZMbcs::MakeLower(&path[0]);
    std::string digits;
    Append(&digits, OvkZCrc32::Compute(path.data(), static_cast<int>(path.size())) & 0x3FFFFFFF, 6);
    return digits;
}

std::string KeyDigits(const PictureKey& key)
{
    uint8_t bytes[12];
    const uint32_t words[3] = {key.size, static_cast<uint32_t>(key.time), static_cast<uint32_t>(key.time >> 32)};
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    const uint32_t c = OvkZCrc32::Compute(bytes, 12);
    std::string digits;
    Append(&digits, (c ^ (c >> 15)) & 0x7FFF, 3);
    return digits;
}

// folder + path digits + key digits (or "*" without a key) + level character.
std::string EntryBase(const std::string& folder, const char* picture, const PictureKey* key, char level)
{
    std::string name = folder + PathDigits(picture);
    if (key == nullptr)
        return name + "*";
    return name + KeyDigits(*key) + level;
}

char LevelChar(int level)
{
    return level < 0 ? '?' : kDigits[level & 31];
}

// The key of a file from its directory entry or its attributes; 0, or 4 for
// a file without times.
template <class Data> int KeyOf(const Data& data, PictureKey* key)
{
    const uint64_t write = TimeOf(data.ftLastWriteTime), create = TimeOf(data.ftCreationTime);
    if (write == 0 && create == 0)
        return 4;
    key->time = std::max(write, create);
    key->size = data.nFileSizeLow;
    return 0;
}

int ReadKey(const char* picture, PictureKey* key)
{
    // The file's own attributes: a directory search for one name costs a
    // reading of its whole folder, and would take wildcards as patterns.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (strpbrk(picture, "*?") != nullptr || !GetFileAttributesExA(picture, GetFileExInfoStandard, &data))
        return 3;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return 3;
    return KeyOf(data, key);
}

// A picture's key, read on first use and kept for the rest of one call: a
// lookup in the cache and then on the medium, or a store after its lookup,
// asks the file system once.
struct KeyOnce {
    explicit KeyOnce(const char* path) : picture(path) { }
    int Get()
    {
        if (!done) {
            result = ReadKey(picture, &key);
            done = true;
        }
        return result;
    }

    const char* picture;
    PictureKey key;
    int result = 3;
    bool done = false;
};

// The entry-form files of folder matching the pattern (a file name pattern).
std::vector<Found> List(const std::string& folder, const std::string& pattern)
{
    std::vector<Found> found;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((folder + pattern).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return found;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsEntryName(data.cFileName))
            found.push_back(Found{data.cFileName, TimeOf(data.ftLastWriteTime)});
    } while (FindNextFileA(h, &data));
    FindClose(h);
    return found;
}

// The entries of one picture in a folder: one directory search with the
// pattern of its path digits; every later choice is made from this list.
std::vector<Found> ListPicture(const std::string& folder, const char* picture)
{
    return List(folder, PathDigits(picture) + "*");
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace ovkn_thumbnail_cache_core
}  // namespace

// Every entry of the cache folder by the upper-cased path digits of its
// name. A search of a folder of thousands of entries reads all of them
// (Wine matches the pattern against every name), so a lookup per picture
// would cost the whole folder. The cache reads the folder once and keeps
// the index in step with its own deletions and moves into place; it reads
// the folder again only for changes made by others, seen as a write time
// of the folder other than the one its own last change left.
struct FolderListing {
    std::string folder;
    uint64_t written = 0;  // the folder's write time after the cache's own last change
    std::map<std::string, std::vector<ovkn_thumbnail_cache_core::Found>> byPicture;
};

namespace {
namespace ovkn_thumbnail_cache_core {

bool FolderWriteTime(const std::string& folder, uint64_t* written)
{
    std::string path = folder;
    if (path.size() > 3 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    *written = TimeOf(data.ftLastWriteTime);
    return true;
}

// Forgets the folder's index (the lock held): the next lookup reads the folder.
void ForgetListing(CacheState& s)
{
    s.listing.reset();
}

// The same, taking the lock: after entries were carried without it.
void ForgetListingLocked(CacheState& s)
{
    OvkZSemaphoreLock lock(&s.lock);
    ForgetListing(s);
}

// The index of the cache folder (the lock held), read when there is none
// or the folder was changed by others; null when the folder cannot be
// asked. While stores of this cache write their temporary files (outside
// the lock) a moved write time is taken for theirs. What the index can
// miss that way, or in a tick of the file system's clock shared with the
// cache's own change, is harmless: an entry added by others is not found
// and the picture's thumbnail is made again, and an entry deleted by
// others is noticed when the lookup that answers it stamps it (see
// LookupWithKey).
//
// seen (may be null) is the folder's write time read by the caller before
// it took the lock: when it is the index's, the folder is not asked again
// (the caller's reading stands for it, so that lookups do not queue on the
// lock behind each other's file calls).
FolderListing* CurrentListing(CacheState& s, const uint64_t* seen)
{
    FolderListing* l = s.listing.get();
    if (seen != nullptr && l != nullptr && l->folder == s.folder && l->written == *seen)
        return l;
    uint64_t written = 0;
    if (s.folder.empty() || !FolderWriteTime(s.folder, &written)) {
        ForgetListing(s);
        return nullptr;
    }
    if (l != nullptr && l->folder == s.folder && (l->written == written || s.writing > 0)) {
        l->written = written;
        return l;
    }
    std::shared_ptr<FolderListing> fresh = std::make_shared<FolderListing>();
    fresh->folder = s.folder;
    fresh->written = written;  // a change during the reading moves it: read again next time
    for (Found& f : List(s.folder, "*"))
        fresh->byPicture[Upper(f.name.substr(0, 6))].push_back(std::move(f));
    s.listing = fresh;
    return fresh.get();
}

// The index after a change of the cache's own (the lock held): the folder's
// new write time is the cache's.
void SettleListing(CacheState& s)
{
    uint64_t written = 0;
    if (s.listing == nullptr || !FolderWriteTime(s.folder, &written))
        ForgetListing(s);
    else
        s.listing->written = written;
}

// An entry of the cache folder now present (moved into place) or gone.
void NoteEntry(CacheState& s, const std::string& name, bool present)
{
    if (s.listing == nullptr)
        return;
    std::vector<Found>& list = s.listing->byPicture[Upper(name.substr(0, 6))];
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Found& f) { return OvkZMbcs::CompareNoCase(f.name.c_str(), name.c_str()) == 0; }),
               list.end());
    if (present) {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        list.push_back(Found{name, TimeOf(now)});
    }
}

// The entries of one picture in a folder (the lock held): from the index
// for the cache's own folder, else by a search.
std::vector<Found> ListCachedPicture(CacheState& s, const std::string& folder, const char* picture,
                                     const uint64_t* seen = nullptr)
{
    FolderListing* l = folder.empty() || folder != s.folder ? nullptr : CurrentListing(s, seen);
    if (l == nullptr)
        return ListPicture(folder, picture);
    const auto it = l->byPicture.find(PathDigits(picture));
    return it != l->byPicture.end() ? it->second : std::vector<Found>();
}

// Whether an entry name matches a name pattern's first characters ('?'
// matches any one).
bool Matches(const std::string& name, const std::string& pattern)
{
    for (size_t i = 0; i < pattern.size() && i < 10; ++i)
        if (pattern[i] != '?' &&
            toupper(static_cast<unsigned char>(pattern[i])) != toupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// The greatest name (case ignored) of the list matching the pattern (up to
// ten characters: path digits, key digits, level character); 0 and its full
// path, or 1.
int Pick(const std::vector<Found>& list, const std::string& folder, const std::string& pattern, std::string* hit)
{
    const Found* best = nullptr;
    for (const Found& f : list)
        if (Matches(f.name, pattern) &&
            (best == nullptr || OvkZMbcs::CompareNoCase(f.name.c_str(), best->name.c_str()) > 0))
            best = &f;
    if (best == nullptr)
        return 1;
    *hit = folder + best->name;
    return 0;
}

// The pattern of a picture's entries with a key (or none) and a level
// character: the name of EntryBase without its folder.
std::string Pattern(const char* picture, const PictureKey* key, char level)
{
    return EntryBase(std::string(), picture, key, level);
}

std::string FileNameOf(const std::string& path)
{
    return OvkZPath::FindFileName(path.c_str());
}

// Whether deletions may touch the entries of this picture.
bool MayDelete(const CacheState& s, const char* picture)
{
    if (!s.deleteOnFixedOnly)
        return true;
    if (strlen(picture) <= 3 || picture[1] != ':')
        return false;
    const std::string root(picture, 3);
    const UINT type = OvkNGetDriveType(root.c_str());
    return type == DRIVE_FIXED || type == DRIVE_RAMDISK;
}

// The whole of an open file into bytes (entries are small; anything of 64
// MB or more is no entry of ours); false when it cannot be read.
bool ReadOpenFile(HANDLE h, std::vector<uint8_t>* bytes)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size) || size.QuadPart <= 0 || size.QuadPart >= (64 << 20))
        return false;
    bytes->resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    return ReadFile(h, bytes->data(), static_cast<DWORD>(bytes->size()), &got, nullptr) && got == bytes->size();
}

// An entry read whole without stamping it (an entry on a medium, or one
// the stamp could not open): the bytes, or none.
void ReadEntryBytes(const std::string& path, std::vector<uint8_t>* bytes)
{
    bytes->clear();
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    if (!ReadOpenFile(h, bytes))
        bytes->clear();
    CloseHandle(h);
}

// Sets an entry's write time to now; false only when the entry is gone (a
// locked or read-only entry is answered unstamped). With bytes, the entry
// is also read whole through the same opening (left empty when it cannot
// be read): a lookup whose caller wants the thumbnail opens it once.
bool Stamp(const std::string& path, std::vector<uint8_t>* bytes = nullptr)
{
    const DWORD access = FILE_WRITE_ATTRIBUTES | (bytes != nullptr ? GENERIC_READ : 0);
    HANDLE h = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return false;
        if (bytes != nullptr)
            ReadEntryBytes(path, bytes);
        return true;
    }
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    SetFileTime(h, nullptr, nullptr, &now);
    if (bytes != nullptr && !ReadOpenFile(h, bytes))
        bytes->clear();
    CloseHandle(h);
    return true;
}

std::string FullFolder(const char* path)
{
    char full[MAX_PATH * 2];
    const DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    std::string f = n > 0 && n < sizeof full ? std::string(full) : std::string(path);
    if (f.empty() || (f.back() != '\\' && f.back() != '/'))
        f += '\\';
    return f;
}

bool InCacheFolder(const std::string& cacheFolder, const char* picture)
{
    const std::string folder = OvkNGetFolder(picture);
    if (folder.empty() || cacheFolder.empty())
        return false;
    return OvkZMbcs::CompareNoCase(FullFolder(folder.c_str()).c_str(), FullFolder(cacheFolder.c_str()).c_str()) == 0;
}

// The cache folder as it stands (Start may set another).
std::string FolderOf(CacheState& s)
{
    OvkZSemaphoreLock lock(&s.lock);
    return s.folder;
}

void CountAndClean(CacheState& s)
{
    ForgetListing(s);
    s.count = 0;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((s.folder + "*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        if (IsEntryName(data.cFileName))
            ++s.count;
        else if (OvkNFileReplace::IsTempName(data.cFileName))
            DeleteFileA((s.folder + data.cFileName).c_str());  // a store that never finished
    } while (FindNextFileA(h, &data));
    FindClose(h);
}

void Trim(CacheState& s, int32_t threshold)
{
    const int32_t limit = threshold < s.maximum ? s.maximum * 11 / 10 : threshold;
    if (s.count <= limit)
        return;
    ForgetListing(s);
    const size_t excess = static_cast<size_t>(s.count - s.maximum);
    std::vector<Found> all = List(s.folder, "*");
    // Oldest first; among equal times the earlier listed stays first.
    std::stable_sort(all.begin(), all.end(), [](const Found& a, const Found& b) { return a.writeTime < b.writeTime; });
    if (all.size() > excess)
        all.resize(excess);
    s.count -= static_cast<int32_t>(all.size());
    for (const Found& f : all)
        DeleteFileA((s.folder + f.name).c_str());
}

// Deletes the entries of the list for which drop answers true, when
// deletions may touch the picture's entries; whether there was any. The
// drive's kind is asked only when there is something to delete: a lookup
// that finds one entry, the common case, makes no call for it.
// Deletions in the cache's own folder are noted in its index (the lock held).
template <class Drop>
bool DeleteEntries(CacheState& s, const char* picture, const std::string& folder, const std::vector<Found>& list,
                   Drop drop)
{
    if (std::none_of(list.begin(), list.end(), [&](const Found& f) { return drop(f.name); }) ||
        !MayDelete(s, picture))
        return false;
    const bool own = folder == s.folder;
    for (const Found& f : list)
        if (drop(f.name) && DeleteFileA((folder + f.name).c_str()) && own)
            NoteEntry(s, f.name, false);
    return true;
}

// The survivor among the entries of a picture's key (any level): the
// greatest lower-cased full path; every other such entry is deleted.
bool Survivor(const CacheState& s, const char* picture, const PictureKey& key, std::string* survivor)
{
    const std::string base = EntryBase(s.folder, picture, &key, '?');
    bool have = false;
    std::string best;
    for (const Found& f : List(s.folder, base.substr(s.folder.size()) + ".*")) {
        const std::string path = s.folder + f.name;
        if (!have) {
            best = path;
            have = true;
        } else if (ovkn_files::LoweredCopy(path.c_str()) > ovkn_files::LoweredCopy(best.c_str())) {
            DeleteFileA(best.c_str());
            best = path;
        } else {
            DeleteFileA(path.c_str());
        }
    }
    if (have)
        *survivor = best;
    return have;
}

std::string LevelAndExtension(const std::string& entryPath)
{
    return FileNameOf(entryPath).substr(9);  // the level digit, the dot and the extension
}

// The survivor among the entries of from (with its key) and the name it
// takes for to (with its key): same level digit and extension.
bool Carried(CacheState& s, const char* from, const PictureKey& fromKey, const char* to, const PictureKey& toKey,
             std::string* survivor, std::string* target)
{
    if (!Survivor(s, from, fromKey, survivor))
        return false;
    *target = EntryBase(s.folder, to, &toKey, '0').substr(0, s.folder.size() + 9) + LevelAndExtension(*survivor);
    return true;
}

int MoveFolder(CacheState& s, const std::string& oldFolder, const std::string& newFolder, bool recurse)
{
    std::vector<std::string> subfolders;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((newFolder + "*").c_str(), &data);
    int result = 0;
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                if (recurse && name != "." && name != "..")
                    subfolders.push_back(name);
                continue;
            }
            PictureKey key;
            result = KeyOf(data, &key);
            if (result != 0)
                break;
            const std::string oldPath = oldFolder + name, newPath = newFolder + name;
            std::string survivor, target;
            if (Carried(s, oldPath.c_str(), key, newPath.c_str(), key, &survivor, &target))
                MoveFileA(survivor.c_str(), target.c_str());
        } while (FindNextFileA(h, &data));
        FindClose(h);
    }
    for (size_t i = 0; i < subfolders.size() && result == 0; ++i)
        result = MoveFolder(s, oldFolder + subfolders[i] + "\\", newFolder + subfolders[i] + "\\", recurse);
    return result;
}

std::string WithBackslash(std::string path)
{
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path;
}

}  // namespace ovkn_thumbnail_cache_core
}  // namespace

void Start(CacheState& s, const char* folder, int32_t maximum)
{
    using namespace ovkn_thumbnail_cache_core;
    OvkZSemaphoreLock lock(&s.lock);
    std::string f(folder != nullptr ? folder : "");
    if (!f.empty() && (f.back() != '\\' || OvkZMbcs::IsTrailByte(f.c_str(), static_cast<int>(f.size()) - 1)))
        f += '\\';
    s.folder = f;
    if (!f.empty())
        (void)OvkYFile::CreateDirectories(f.c_str());
    s.maximum = maximum;
    CountAndClean(s);
    Trim(s, 0);
    s.on.store(1);
}

namespace {
namespace ovkn_thumbnail_cache_core {

int LookupWithKey(CacheState& s, std::string* out, KeyOnce& pictureKey, int level, bool anyVersion,
                  const char* alternative, std::vector<uint8_t>* bytes = nullptr, bool retried = false)
{
    // Only the listing and the choices made from it hold the lock; the
    // picture's key, the folder's write time and the entry's time stamp are
    // file work of their own.
    const char* picture = pictureKey.picture;
    const std::string folder = FolderOf(s);
    if (InCacheFolder(folder, picture))
        return 7;
    const int keyResult = pictureKey.Get();
    const PictureKey& key = pictureKey.key;
    std::string hit;
    int result = keyResult;
    if (keyResult == 0 || anyVersion) {
        uint64_t seen = 0;
        const bool haveSeen = !folder.empty() && FolderWriteTime(folder, &seen);
        OvkZSemaphoreLock lock(&s.lock);
        const std::vector<Found> list = ListCachedPicture(s, folder, picture, haveSeen ? &seen : nullptr);
        if (keyResult == 0) {
            result = Pick(list, folder, Pattern(picture, &key, LevelChar(level)), &hit);
            if (result == 0) {
                // Entries of other keys are stale; those of this key keep all levels.
                const std::string keep = FileNameOf(hit).substr(0, 9);
                if (DeleteEntries(s, picture, folder, list, [&](const std::string& name) {
                        return OvkZMbcs::CompareNoCaseN(name.c_str(), keep.c_str(), 9) != 0;
                    }) && folder == s.folder)
                    SettleListing(s);
            }
        }
        if (result != 0 && anyVersion && Pick(list, folder, PathDigits(picture), &hit) == 0)
            result = 0;
    }
    if (result != 0) {
        if (alternative != nullptr && keyResult == 0) {
            const std::string alt(alternative);
            result = Pick(ListPicture(alt, picture), alt, Pattern(picture, &key, LevelChar(level)), &hit);
            if (result == 0 && out != nullptr)
                *out = hit;  // found on the medium: not stamped
            if (result == 0 && bytes != nullptr)
                ReadEntryBytes(hit, bytes);
        }
        return result;
    }
    if (!Stamp(hit, bytes) && !retried) {
        // Deleted by others since the index was read: read it again.
        {
            OvkZSemaphoreLock lock(&s.lock);
            if (folder == s.folder)
                ForgetListing(s);
        }
        return LookupWithKey(s, out, pictureKey, level, anyVersion, alternative, bytes, true);
    }
    if (out != nullptr)
        *out = hit;
    return 0;
}

}  // namespace ovkn_thumbnail_cache_core
}  // namespace

int LookupBody(CacheState& s, std::string* out, const char* picture, int level, bool anyVersion,
               const char* alternative)
{
    using namespace ovkn_thumbnail_cache_core;
    KeyOnce key(picture);
    return LookupWithKey(s, out, key, level, anyVersion, alternative);
}

int Lookup(CacheState& s, std::string* out, const char* picture, int level, bool anyVersion, bool tryAlternative,
           std::vector<uint8_t>* bytes)
{
    using namespace ovkn_thumbnail_cache_core;
    if (s.on.load() == 0)
        return 2;
    if (picture == nullptr)
        return 3;
    KeyOnce key(picture);
    int result = LookupWithKey(s, out, key, level, anyVersion, nullptr, bytes);
    if (result != 0 && result != 7 && tryAlternative) {
        const std::string root = OvkNGetRoot(picture);
        if (!root.empty()) {
            const UINT type = OvkNGetDriveType((root + "\\").c_str());
            if (s.allDrives.load() || type == DRIVE_REMOVABLE || type == DRIVE_CDROM) {
                const std::string alt = root + "\\$Thumbnail\\";
                result = LookupWithKey(s, out, key, level, anyVersion, alt.c_str(), bytes);
            }
        }
    }
    return result;
}

namespace {
namespace ovkn_thumbnail_cache_core {

// Counts a store as writing its temporary file from construction to
// destruction (each under the lock); declared before the temporary file's
// owner, it ends after the file was moved into place or deleted.
struct WritingMark {
    explicit WritingMark(CacheState& state) : s(state)
    {
        OvkZSemaphoreLock lock(&s.lock);
        ++s.writing;
    }
    ~WritingMark()
    {
        OvkZSemaphoreLock lock(&s.lock);
        --s.writing;
    }
    WritingMark(const WritingMark&) = delete;
    WritingMark& operator=(const WritingMark&) = delete;
    CacheState& s;
};

}  // namespace ovkn_thumbnail_cache_core
}  // namespace

int Store(CacheState& s, std::string* out, const char* picture, int level, const char* extension, bool force,
          const EntryWriter& write)
{
    using namespace ovkn_thumbnail_cache_core;
    std::string entry;
    bool had = false;
    {
        // Deciding on the name needs no lock: the move into place below
        // checks again under it.
        if (s.on.load() == 0)
            return 2;
        std::string hit;
        KeyOnce key(picture);
        const int found = LookupWithKey(s, &hit, key, -1, false, nullptr);
        if (found == 7)
            return 7;
        if (found == 0) {
            had = true;
            if (!force && GetEntryLevel(hit.c_str()) >= level)
                return 7;
        }
        if (level < 0)
            return 5;
        const int k = key.Get();
        if (k != 0)
            return k;
        entry = EntryBase(FolderOf(s), picture, &key.key, LevelChar(level)) + extension;
        if (out != nullptr)
            *out = entry;
    }
    // The file is made outside the lock, under a name that is no entry;
    // the index takes the folder's changes meanwhile for this store's.
    WritingMark writing(s);
    OvkNFileReplace replace(entry.c_str());
    if (!write(replace.TempPath()))
        return 6;
    OvkZSemaphoreLock lock(&s.lock);
    const std::string name = FileNameOf(entry);
    const std::vector<Found> list = ListCachedPicture(s, s.folder, picture);
    std::string hit;
    if (Pick(list, s.folder, name.substr(0, 9) + "?", &hit) == 0) {
        // Another thread may have stored this picture meanwhile: its entry
        // of the same or a higher level stands.
        had = true;
        if (!force && GetEntryLevel(hit.c_str()) >= level)
            return 7;
    }
    if (!replace.Commit(true))
        return 6;
    NoteEntry(s, name, true);
    DeleteEntries(s, picture, s.folder, list, [&](const std::string& other) {
        return OvkZMbcs::CompareNoCase(other.c_str(), name.c_str()) != 0;
    });
    if (!had) {
        ++s.count;
        Trim(s, 0);
    }
    SettleListing(s);
    return 0;
}

int GetEntryLevel(const char* entry)
{
    if (entry == nullptr)
        return -1;
    const char* name = OvkZPath::FindFileName(entry);
    if (strlen(name) < 10)
        return -1;
    return ovkn_thumbnail_cache_core::DigitValue(name[9]);
}

int TransferFolder(CacheState& s, const char* oldFolder, const char* newFolder, bool recurse)
{
    using namespace ovkn_thumbnail_cache_core;
    if (oldFolder == nullptr || newFolder == nullptr)
        return 8;
    const std::string oldPath = OvkNTrimPathSeparator(oldFolder), newPath = OvkNTrimPathSeparator(newFolder);
    const DWORD attributes = GetFileAttributesA(newPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return 8;
    OvkZSemaphoreLock lock(&s.lock);
    if (s.on.load() == 0)
        return 2;
    ForgetListing(s);  // entries are renamed
    return MoveFolder(s, WithBackslash(oldPath), WithBackslash(newPath), recurse);
}

int CopyEntries(CacheState& s, const char* source, const char* destination)
{
    using namespace ovkn_thumbnail_cache_core;
    if (source == nullptr || destination == nullptr)
        return 3;
    PictureKey from, to;
    int r = ReadKey(source, &from);
    if (r == 0)
        r = ReadKey(destination, &to);
    if (r != 0)
        return r;
    std::string survivor, target;
    if (!Carried(s, source, from, destination, to, &survivor, &target))
        return 0;
    if (!s.copyOverwrites && GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        return 0;
    // Copied beside the target and moved in, so a lookup never meets half a copy.
    OvkNFileReplace replace(target.c_str());
    if (CopyFileA(survivor.c_str(), replace.TempPath(), FALSE)) {
        if (s.copyOverwrites)
            (void)replace.Commit(true);
        else if (MoveFileA(replace.TempPath(), target.c_str()))
            (void)replace.Commit(false);  // moved already; nothing left to delete
    }
    ForgetListingLocked(s);
    return 0;
}

int MoveEntries(CacheState& s, const char* oldPath, const char* newPath)
{
    using namespace ovkn_thumbnail_cache_core;
    if (oldPath == nullptr || newPath == nullptr)
        return 3;
    PictureKey key;
    int r = ReadKey(oldPath, &key);
    if (r == 3)
        r = ReadKey(newPath, &key);
    if (r != 0)
        return r;
    std::string survivor, target;
    if (!Carried(s, oldPath, key, newPath, key, &survivor, &target))
        return 0;
    if (OvkZMbcs::CompareNoCase(target.c_str(), survivor.c_str()) == 0)
        return 0;
    if (!MoveFileA(survivor.c_str(), target.c_str()) && s.moveDeletesOnClash &&
        GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        DeleteFileA(survivor.c_str());
    ForgetListingLocked(s);
    return 0;
}

}  // namespace ovkn_cache
