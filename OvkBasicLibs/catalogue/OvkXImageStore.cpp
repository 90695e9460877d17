// The reduced-image store and the element's searches for smaller copies of
// its picture: the preview cache's entry and the store's items.
#include "OvkXImage.h"

#include <sys/stat.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "OvkFImageLink.h"
#include "OvkNCatalogueUtil.h"
#include "OvkNThumbnailCache.h"
#include "OvkXShellLink.h"
#include "OvkZCrc32.h"
#include "OvkZObject.h"
#include "OvkZString.h"

namespace {
namespace ovkx_image_store {

// 32 symbols, so each digit holds exactly five bits.
const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

// count base-32 digits of value, most significant first.
std::string Base32(uint32_t value, int count)
{
    std::string out(static_cast<size_t>(count), '0');
    // Filled from the right, so short values keep leading zeros: Base32(1000, 3) takes 8, then 31,
    // then 0 and gives "0V8". Bits beyond count digits are dropped; six digits hold the low 30 of
    // 32.
    for (int i = count - 1; i >= 0; --i, value >>= 5)
        out[static_cast<size_t>(i)] = kDigits[value & 31];
    return out;
}

int32_t LevelFlag(int level)
{
    // Each level other than 1 and 2 gives 16, also 0 and negative ones, so a caller that must
    // refuse a level does so first.
    return level == 1 ? 64 : level == 2 ? 128 : 16;
}

// Seconds since 1970 as a file time through the local calendar fields.
bool LocalFileTime(int64_t seconds, FILETIME* out)
{
    // The local clock fields are stored as if they were UTC, so the result differs from the true
    // file time by the zone's offset: at UTC+9, 0 seconds becomes 1970-01-01 09:00. Milliseconds
    // stay 0.
    const time_t t = static_cast<time_t>(seconds);
    struct tm fields;
    if (localtime_s(&fields, &t) != 0)
        return false;
    SYSTEMTIME s = {};
    s.wYear = static_cast<WORD>(fields.tm_year + 1900);
    s.wMonth = static_cast<WORD>(fields.tm_mon + 1);
    s.wDay = static_cast<WORD>(fields.tm_mday);
    s.wHour = static_cast<WORD>(fields.tm_hour);
    s.wMinute = static_cast<WORD>(fields.tm_min);
    s.wSecond = static_cast<WORD>(fields.tm_sec);
    return SystemTimeToFileTime(&s, out) != 0;
}

std::string VolumeRoot(const char* path)
{
    char root[MAX_PATH];
    // An empty string means that the volume is unknown; Find then does not refuse the search on
    // its account.
    if (path == nullptr || !GetVolumePathNameA(path, root, sizeof root))
        return std::string();
    return root;
}

// One item name as a search record; false when it does not have the form.
bool ToRecord(const std::string& folder, const char* name, OvkFImageCacheRecord* record)
{
    // The shortest name has two hex digits at 10 and 11 and one more character at 12. The reads
    // below rely on this length.
    if (strlen(name) < 13)
        return false;
    // The level digit stands where a cache entry's does.
    const int level = OvkNThumbnailCache::GetEntryLevel(name);
    char hex[3] = {name[10], name[11], 0};
    char* end = nullptr;
    const long value = strtol(hex, &end, 16);
    // Both characters must be hex digits: for "0G" strtol stops after the first, and end is hex +
    // 1.
    if (level < 0 || end != hex + 2)
        return false;
    // For a tail "_640x480.jpg" the width is read from offset 1 as 640, and the height after the
    // 'x' as 480. A number that is not found leaves 0 in the rectangle and does not refuse the
    // name.
    const char* tail = name + 12;
    const long width = strtol(tail + 1, nullptr, 10);
    const char* x = strlen(tail) > 3 ? strchr(tail + 3, 'x') : nullptr;
    const long height = x != nullptr ? strtol(x + 1, nullptr, 10) : 0;
    record->path = (folder + name).c_str();
    record->rect = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    record->attributeA = LevelFlag(static_cast<int>(value));
    record->attributeB = LevelFlag(level);
    return true;
}

}  // namespace ovkx_image_store
}  // namespace

OvkXImageStore& OvkXImageStore::Get()
{
    static OvkXImageStore store;
    return store;
}

void OvkXImageStore::Configure(const char* root, bool enabled)
{
    // The same lock as in Find, so a search never sees a new root with the old enabled state.
    OvkZSemaphoreLock lock(&m_lock);
    m_root = root != nullptr ? root : "";
    // ListKey appends the key directly to the root, so the separator must be there. An empty root
    // stays empty, because a lone separator would name the root of the current drive.
    if (!m_root.empty() && m_root.back() != '\\' && m_root.back() != '/')
        m_root += '\\';
    m_enabled = enabled;
}

// Gives the nine characters that item names start with: six from the path and level, three from
// the size and time. A change to any step here makes existing items impossible to find.
std::string OvkXImageStore::MakeKey(const char* picturePath, int32_t level, uint32_t size, const FILETIME& time)
{
    // What stands before the first colon is cut, so the key does not depend on the drive letter:
    // "D:\Pics\A.JPG" at level 0 is hashed as "\pics\a.jpg0".
    const char* colon = strchr(picturePath, ':');
    std::string text = colon != nullptr ? colon + 1 : picturePath;
    std::vector<char> lower(text.begin(), text.end());
    // MakeLower works in place on a C string, hence the copy with its own terminator.
    lower.push_back(0);
    OvkZMbcs::MakeLower(lower.data());
    text = lower.data() + std::to_string(level);
    const uint32_t pathCrc = OvkZCrc32::Compute(text.data(), static_cast<int>(text.size()));
    uint8_t bytes[12];
    const uint32_t words[3] = {size, time.dwLowDateTime, time.dwHighDateTime};
    // The bytes are laid out low byte first by hand, so the checksum does not depend on the
    // machine's byte order.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            bytes[i * 4 + k] = static_cast<uint8_t>(words[i] >> (8 * k));
    const uint32_t c = OvkZCrc32::Compute(bytes, sizeof bytes);
    // Folds the checksum to 15 bits, which fill three base-32 digits: 0x18001 ^ 3 is 0x18002,
    // masked to 2. The six-digit form is then "000002", and substr(3) keeps "002".
    const uint32_t v = (c ^ (c >> 15)) & 0x7FFF;
    return ovkx_image_store::Base32(pathCrc, 6) + ovkx_image_store::Base32(v, 6).substr(3);
}

int32_t OvkXImageStore::ListKey(std::vector<std::string>* out, const char* picturePath, int32_t level,
                                const int32_t* time, uint32_t size, bool retry)
{
    FILETIME fileTime = {};
    // A known time and size are enough for the key, without touching the picture, which may be out
    // of reach. A time of -1 or a size of 0 means unknown and leads to the file itself.
    if (time != nullptr && *time != -1 && size != 0) {
        if (!ovkx_image_store::LocalFileTime(*time, &fileTime))
            return kNoTimes;
    } else {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(picturePath, GetFileExInfoStandard, &data))
            return kMissing;
        const ULONGLONG c = (static_cast<ULONGLONG>(data.ftCreationTime.dwHighDateTime) << 32) |
                            data.ftCreationTime.dwLowDateTime;
        const ULONGLONG w = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                            data.ftLastWriteTime.dwLowDateTime;
        if (c == 0 && w == 0)
            return kNoTimes;
        // The later of the two times is used, since a copied file can have a creation time newer
        // than its last write.
        fileTime = c > w ? data.ftCreationTime : data.ftLastWriteTime;
        if (size == 0)
            size = data.nFileSizeLow;
        struct _stat64 status;
        // The first pass replaces that time with the modification time in local calendar form; the
        // retry keeps the raw file time, so the two passes look for different keys.
        if (!retry && _stat64(picturePath, &status) == 0 &&
            !ovkx_image_store::LocalFileTime(status.st_mtime, &fileTime))
            return kNoTimes;
    }
    const std::string key = MakeKey(picturePath, level, size, fileTime);
    WIN32_FIND_DATAA find;
    // The level, attribute and size parts of the name are not known here, so the pattern takes
    // whatever follows the key.
    HANDLE h = FindFirstFileA((m_root + key + "*.*").c_str(), &find);
    if (h != INVALID_HANDLE_VALUE) {
        do
            if (!(find.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                out->push_back(m_root + find.cFileName);
        while (FindNextFileA(h, &find));
        FindClose(h);
    }
    // Having no match is also kFound: the code says only that a key could be made, and callers
    // look at the list.
    return kFound;
}

// Null means that there are no items, and m_result keeps the reason for the latest call. The lock
// is held throughout, disc access included.
std::unique_ptr<std::vector<std::string>> OvkXImageStore::Find(const char* picturePath, int32_t level,
                                                               const int32_t* time, uint32_t size)
{
    OvkZSemaphoreLock lock(&m_lock);
    if (!m_enabled || picturePath == nullptr || picturePath[0] == 0) {
        m_result = kOff;
        return nullptr;
    }
    const std::string volume = ovkx_image_store::VolumeRoot(picturePath);
    // A picture on the store's own volume is not searched for.
    if (!volume.empty() &&
        OvkZMbcs::CompareNoCase(volume.c_str(), ovkx_image_store::VolumeRoot(m_root.c_str()).c_str()) == 0) {
        m_result = kSameVolume;
        return nullptr;
    }
    std::unique_ptr<std::vector<std::string>> items(new std::vector<std::string>);
    m_result = ListKey(items.get(), picturePath, level, time, size, false);
    // A second pass is made only when the first found nothing and the file still has the caller's
    // time, so that items of a changed picture are not taken for this one.
    if (m_result == kFound && items->empty() && time != nullptr) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        bool current = *time == -1;
        if (!current && GetFileAttributesExA(picturePath, GetFileExInfoStandard, &data)) {
            const ULONGLONG w = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                data.ftLastWriteTime.dwLowDateTime;
            // File times count 100 ns units from 1601, and 11644473600 seconds lie between 1601
            // and 1970: 116444736000000000 gives 0.
            current = static_cast<int64_t>(w / 10000000ULL) - 11644473600LL == *time;
        }
        if (current)
            m_result = ListKey(items.get(), picturePath, level, nullptr, 0, true);
    }
    if (items->empty())
        items.reset();
    return items;
}

OvkZResult OvkXImageElement::LookupCachedPreview(const char* picturePath, OvkZString* entryPath, int32_t* levelFlag)
{
    if (picturePath == nullptr || entryPath == nullptr || levelFlag == nullptr)
        return kOvkFailed;
    OvkZString path(picturePath);
    OvkZString real;
    // The user is not asked for the disc. If it is absent, or a shortcut has no readable target,
    // the lookup goes on with the path as given.
    if (OvkXIsDiscPath(picturePath)) {
        if (OvkXResolveDiscPath(&real, picturePath, false) == 0)
            path = real;
    } else if (OvkNIsShortcutFile(picturePath)) {
        const OvkZString target = OvkXGetShortcutTarget(picturePath);
        if (!target.IsEmpty())
            path = target;
    }
    std::string entry;
    if (OvkXThumbnailServer::Lookup(&entry, path, -1, false, false) != 0 || entry.empty())
        return kOvkFailed;
    const int level = OvkXThumbnailServer::GetEntryLevel(entry.c_str());
    // Level 0 must be refused here, as LevelFlag would turn it into 16. Both outputs are written
    // only after this test.
    if (level <= 0)
        return kOvkFailed;
    *levelFlag = ovkx_image_store::LevelFlag(level);
    *entryPath = entry.c_str();
    return kOvkOk;
}

OvkZResult OvkXImageElement::SearchReducedImages(OvkFImageBody* body, std::vector<OvkFImageCacheRecord>* records)
{
    if (body == nullptr || records == nullptr)
        return kOvkFailed;
    OvkXImageStore& store = OvkXImageStore::Get();
    std::vector<std::unique_ptr<std::vector<std::string>>> found;
    auto search = [&found, &store](const OvkFImageLinkDescriptor& link, int32_t level, int32_t time, uint32_t size) {
        if (!link.HasTarget())
            return;
        OvkZString path(link.GetPath(true));
        OvkZString local;
        // MakeKey drops the "0:" again, so a disc picture gets the same key text as the same path
        // under a drive letter, and the disc need not be found for that.
        if (OvkXIsDiscPath(path) && OvkXGetDiscLocalPart(&local, path) == 0)
            path = OvkZString("0:") + local;
        else if (OvkNIsShortcutFile(path)) {
            const OvkZString target = OvkXGetShortcutTarget(path);
            if (!target.IsEmpty())
                path = target;
        }
        // Find may answer null; the entry is stored all the same and skipped in the loop below.
        found.push_back(store.Find(path, level, &time, size));
    };
    OvkFImageLinkDescriptor link;
    if (OvkFImageBodyLink* l = body->AsLink()) {
        if (l->GetLinkDescriptor(&link) == kOvkOk)
            search(link, 0, l->GetTimeStamp(), static_cast<uint32_t>(l->GetLinkAttribute1()));
    } else if (OvkFImageBodyInline* in = body->AsInline()) {
        // An inline body can start two searches, one for its source file and one for its link. A
        // negative source size rules out the first.
        if (in->GetSourceSize() >= 0) {
            const int32_t time = in->GetTimeStamp();
            // Only a body without a time stamp is searched at its own attribute's level; otherwise
            // level 0 is used.
            const int32_t level = time == -1 ? in->GetAttributeA() : 0;
            search(in->GetSourceFile(), level, time, static_cast<uint32_t>(in->GetSourceSize()));
        }
        if (in->GetLinkDescriptor(&link) == kOvkOk)
            search(link, 0, in->GetSourceTime(), static_cast<uint32_t>(in->GetSourceSize()));
    }
    // Records are appended and earlier ones kept, so success is judged by growth. An item found by
    // both searches is added twice.
    const size_t before = records->size();
    for (const auto& items : found) {
        if (!items)
            continue;
        for (const std::string& item : *items) {
            // ToRecord counts positions from the start of the bare name, so the folder is split
            // off with its separator.
            const size_t slash = item.find_last_of("\\/");
            const std::string folder = slash == std::string::npos ? std::string() : item.substr(0, slash + 1);
            OvkFImageCacheRecord record;
            if (ovkx_image_store::ToRecord(folder, item.c_str() + folder.size(), &record))
                records->push_back(record);
        }
    }
    return records->size() > before ? kOvkOk : kOvkFailed;
}
