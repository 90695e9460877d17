// A picture's settings in its album section, comment text escaping, and the
// operations built on the album accessor: section copies, one-shot reads and
// writes, the album file itself, and shortcuts to folders (the albums' and
// the image-information files').
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "OvkNAlbum.h"
#include "OvkNCatalogueUtil.h"
#include "OvkNShellItem.h"
#include "OvkNWholeImage.h"
#include "OvkXShellLink.h"
#include "OvkYFile.h"
#include "OvkZString.h"

// Turns a picture's album section into an OvkNImageInfo and back, and wraps the accessor in calls
// that open, act and close by themselves. Settings are stored as text keys, and a value at its
// default is stored by leaving its key out, so reader and writer must share their defaults.
// Writers need the accessor's write lock, and their edits reach the disk when that lock is
// released. The shortcut functions work apart from albums: they search a folder of link files for
// one whose target matches, add one, or delete those whose target is gone.
CString OvkNAlbumShortcutFolder;
// Zero makes OvkNFindAlbumShortcut answer an empty path without looking at the shortcut folder.
int32_t OvkNAlbumShortcutsOn = 0;

namespace {
namespace ovkn_album_info {

const char kAlbumFileName[] = "$album.ovk";
// Answered for a section without a COMMENT key, so a missing comment can be told from an empty
// one.
const char kDefaultComment[] = "$default";
const FILEOP_FLAGS kRecycleQuietly = 0x450;  // no error dialog, allow undo, no confirmation
// Used both when CENTER is absent and to decide when it is left out; the two uses must agree.
const int kDefaultCenter = 2043;
// "へのｼｮｰﾄｶｯﾄ" (a shortcut to ...) in the system code page.
const char kShortcutSuffix[] = "\x82\xd6\x82\xcc\xbc\xae\xb0\xc4\xb6\xaf\xc4";

// One row per key. defaultValue is what a missing key reads as and also the value at which the key
// is removed, so changing it changes the meaning of albums already saved without that key. A null
// field leaves the place to PlainField.
struct IntKey {
    const char* key;
    int32_t OvkNImageInfo::*field;
    int32_t defaultValue;
};

// Keys stored as one integer, removed at their default.
const IntKey kPlainKeys[] = {
    {"CYAN", nullptr, 0},
    {"MAGENTA", nullptr, 0},
    {"YELLOW", nullptr, 0},
    {"BRIGHT", nullptr, 0},
    {"CONTRAST", nullptr, 256},
    {"SATURATION", &OvkNImageInfo::saturation, 0},
    {"BRIGHT_OFFSET", &OvkNImageInfo::brightOffset, 0},
    {"AUTO_VALIDPARAM", &OvkNImageInfo::autoPresent, 0},
    {"DEGREE", &OvkNImageInfo::rotation, 0},
    {"FILTER", &OvkNImageInfo::effect, -1},
    {"SHARPNESS", &OvkNImageInfo::sharpness, 0},
    {"SKIN_WHITE", nullptr, 0},
    {"SKIN_COLOR", nullptr, 0},
    {"SKIN_NOISE", nullptr, 25},
    {"PGE_VALIDPARAM", &OvkNImageInfo::brightnessPresent, 0},
};
// The position is the index into autoColour. Here contrast comes before brightness, while in
// kPlainKeys BRIGHT comes before CONTRAST.
const char* const kAutoKeys[5] = {"AUTO_CYAN", "AUTO_MAGENTA", "AUTO_YELLOW", "AUTO_CONTRAST", "AUTO_BRIGHT"};

// The 32-bit field of a plain key (the array keys map by position).
int32_t* PlainField(OvkNImageInfo* info, int index)
{
    // Rows 0 to 4 go to colour[0] to colour[4], and rows 11 to 13 to skin[0] to skin[2]. Adding or
    // moving rows in kPlainKeys therefore means changing the numbers here.
    if (kPlainKeys[index].field != nullptr)
        return &(info->*kPlainKeys[index].field);
    if (index <= 4)
        return &info->colour[index];
    return &info->skin[index - 11];
}

// Leading blanks, an optional sign and the digits that follow; 0 without.
int32_t ParseDecimal(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    int64_t v = 0;
    // Once the value reaches 2 to the 32nd, further digits are passed over, so the 64-bit sum
    // cannot overflow. The cast keeps the low 32 bits: "4294967295" gives -1.
    for (; *text >= '0' && *text <= '9'; ++text)
        v = v < 0x100000000LL ? v * 10 + (*text - '0') : v;
    return static_cast<int32_t>(negative ? -v : v);
}

// "640,480" gives 640 and 480, since ParseDecimal stops at the comma; "640" alone gives 640 and 0.
void ParsePair(const CString& text, int32_t* a, int32_t* b)
{
    const char* s = text;
    *a = ParseDecimal(s);
    const char* comma = strchr(s, ',');
    *b = comma != nullptr ? ParseDecimal(comma + 1) : 0;
}

// Trims first, so a folder given with or without its final separator leads to the same path.
CString WithSeparator(const char* folder)
{
    return CString(OvkNTrimPathSeparator(folder).c_str()) + "\\";
}

// When this answers false, GetLastError still holds the reason; OvkNCleanAlbumShortcuts reads it
// straight afterwards.
bool Exists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int64_t SecondsSince1970(const FILETIME& t)
{
    const int64_t ticks = static_cast<int64_t>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    // File times count 100-nanosecond ticks from 1601. The number taken off is the seconds from
    // then to 1970, so the first second of 1970 gives 0.
    return ticks / 10000000LL - 11644473600LL;
}

// One unit of comment text at text: its length in bytes (1 or 2).
int UnitLength(const char* text)
{
    // A lead byte right before the final zero counts as one byte, so a caller stepping by this
    // length does not pass the end.
    return OvkZMbcs::IsLeadByteValue(static_cast<unsigned char>(text[0])) && text[1] != 0 ? 2 : 1;
}

// Shared frame of both conversions: convert(text, unit) answers the output
// bytes of the unit at text and how many input bytes it takes.
template <class Convert> int ConvertText(const char* text, char* out, int size, Convert convert)
{
    // A negative size is the one case answered with 0. A null buffer or size 0 gives 1 with
    // nothing written, and a text that had to be cut gives 1 as well.
    if (size < 0) {
        if (out != nullptr)
            out[0] = 0;
        return 0;
    }
    if (out == nullptr || size == 0)
        return 1;
    int written = 0;
    if (text != nullptr) {
        // Two limits apply: at most size - 2 units are taken, and their bytes must leave room for
        // the final zero.
        for (int units = 0; *text != 0 && units < size - 2; ++units) {
            char unit[2];
            int taken = 0;
            const int length = convert(text, unit, &taken);
            // A unit goes in whole or not at all, so a cut does not leave half an escape or half a
            // double-byte character. "a b c" escaped into 6 bytes gives a\sb, as the next \s would
            // need a seventh.
            if (written + length > size - 1)
                break;
            memcpy(out + written, unit, static_cast<size_t>(length));
            written += length;
            text += taken;
        }
    }
    out[written] = 0;
    return 1;
}

}  // namespace ovkn_album_info
}  // namespace

// ---------------------------------------------------------------- settings

int OvkNAlbumAccess::ReadInfo(const char* section, OvkNImageInfo* info)
{
    using namespace ovkn_album_info;
    // The answer 0 means a null argument. A section that does not exist is not an error: it fills
    // info with the defaults and answers 1.
    if (section == nullptr || info == nullptr)
        return 0;
    // Held over the whole read so the values belong together. GetInt and GetString take it again,
    // which works because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (int i = 0; i < static_cast<int>(sizeof kPlainKeys / sizeof kPlainKeys[0]); ++i)
        *PlainField(info, i) = GetInt(section, kPlainKeys[i].key, kPlainKeys[i].defaultValue);
    info->colourCenter = GetInt(section, "CENTER", kDefaultCenter);
    for (int i = 0; i < 5; ++i)
        info->autoColour[i] = GetInt(section, kAutoKeys[i], 0);
    info->autoEnabled = static_cast<uint8_t>(GetInt(section, "CORRECT", 0));
    ParsePair(GetString(section, "SIZE", "0,0"), &info->width, &info->height);
    ParsePair(GetString(section, "SKIN_SIZE", "0,0"), &info->skinSize[0], &info->skinSize[1]);
    info->skinEnabled = static_cast<uint8_t>(GetInt(section, "SKIN_ENABLE", 0));
    for (int i = 0; i < 7; ++i) {
        char key[8];
        snprintf(key, sizeof key, "PGE%d", i);
        // Cut to 16 bits with sign, the counterpart of how WriteInfo stores it: a stored 65531
        // reads as -5.
        info->brightness[i] = static_cast<int16_t>(GetInt(section, key, 0));
    }
    info->brightnessEnabled = static_cast<uint8_t>(GetInt(section, "PGE_ENABLE", 0));
    return 1;
}

// Needs the write lock. SetString refuses without it, and these refusals are not passed on, so the
// answer 1 says just that the arguments were given. The file changes at the next save or unlock.
int OvkNAlbumAccess::WriteInfo(const char* section, const OvkNImageInfo* info)
{
    using namespace ovkn_album_info;
    if (section == nullptr || info == nullptr)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Removes a key whose value ReadInfo would supply anyway. A picture with nothing but defaults
    // can thus end with an empty section, which is not written.
    auto put = [this, section](const char* key, int32_t value, int32_t removedAt) {
        if (value == removedAt)
            (void)SetString(section, key, nullptr);
        else
            (void)SetInt(section, key, value);
    };
    // The pair is one key, removed when both are 0; "640,0" is kept. The buffer holds two of the
    // longest integers with the comma.
    auto putPair = [this, section](const char* key, int32_t a, int32_t b) {
        if (a == 0 && b == 0) {
            (void)SetString(section, key, nullptr);
        } else {
            char text[32];
            snprintf(text, sizeof text, "%d,%d", a, b);
            (void)SetString(section, key, text);
        }
    };
    // PlainField hands out a writable pointer, so it is given a copy and the caller's info stays
    // const.
    OvkNImageInfo copy = *info;
    for (int i = 0; i < static_cast<int>(sizeof kPlainKeys / sizeof kPlainKeys[0]); ++i)
        put(kPlainKeys[i].key, *PlainField(&copy, i), kPlainKeys[i].defaultValue);
    // With autoPresent zero CENTER is removed, so the next ReadInfo answers 2043 whatever info
    // held.
    if (info->autoPresent != 0) {
        put("CENTER", info->colourCenter, kDefaultCenter);
        for (int i = 0; i < 5; ++i)
            put(kAutoKeys[i], info->autoColour[i], 0);
    } else {
        (void)SetString(section, "CENTER", nullptr);
    }
    put("CORRECT", info->autoEnabled, 0);
    putPair("SIZE", info->width, info->height);
    putPair("SKIN_SIZE", info->skinSize[0], info->skinSize[1]);
    put("SKIN_ENABLE", info->skinEnabled, 0);
    for (int i = 0; i < 7; ++i) {
        char key[8];
        snprintf(key, sizeof key, "PGE%d", i);
        // Written without sign, so -5 becomes 65531.
        put(key, static_cast<uint16_t>(info->brightness[i]), 0);
    }
    put("PGE_ENABLE", info->brightnessEnabled, 0);
    return 1;
}

// The next step of a walk begun with BeginEnum, with the settings read at the same time. Null at
// the end means the walk has released the lock. With info null, ReadInfo refuses each name, so the
// walk runs to its end at once.
const char* OvkNAlbumAccess::NextSectionWithInfo(OvkNImageInfo* info)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (const char* name = NextSection(); name != nullptr; name = NextSection())
        if (ReadInfo(name, info) != 0)
            return name;
    return nullptr;
}

int OvkNAlbumAccess::GetRotation(const char* section)
{
    return section != nullptr ? GetInt(section, "DEGREE", 0) : 0;
}

// Zero removes the key, the same rule WriteInfo follows for DEGREE. As there, a missing write lock
// is not reported.
int OvkNAlbumAccess::SetRotation(const char* section, int degrees)
{
    if (section == nullptr)
        return 0;
    if (degrees == 0)
        (void)SetString(section, "DEGREE", nullptr);
    else
        (void)SetInt(section, "DEGREE", degrees);
    return 1;
}

// Gives the text as stored. Escapes are still in it, so a caller showing it passes it through
// OvkNUnescapeAlbumText.
int OvkNAlbumAccess::GetComment(CString& out, const char* section)
{
    using namespace ovkn_album_info;
    if (section == nullptr) {
        out.Empty();
        return 0;
    }
    out = GetString(section, "COMMENT", kDefaultComment);
    return 1;
}

// Stores the text as given. Line breaks have to be escaped beforehand, because Parse ends an item
// at the line's end and would lose the rest. Null removes the comment, after which GetComment
// answers $default.
int OvkNAlbumAccess::SetComment(const char* section, const char* text)
{
    if (section == nullptr)
        return 0;
    (void)SetString(section, "COMMENT", text);
    return 1;
}

// When both folders are the same, the two accessors share one album; if this one holds the lock,
// the destination cannot get it and the answer is 0.
int OvkNAlbumAccess::CopySection(const char* section, const char* destinationFolder)
{
    OvkNAlbumAccess destination;
    if (destinationFolder == nullptr || destination.Open(destinationFolder) != 0)
        return 0;
    return CopySectionTo(section, &destination);
}

// Copies the items under the same section name and saves them at once. The destination is unlocked
// on the way out, even if its caller had locked it before.
int OvkNAlbumAccess::CopySectionTo(const char* section, OvkNAlbumAccess* destination)
{
    if (section == nullptr || destination == nullptr)
        return 0;
    std::vector<OvkNAlbumItem> items;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_album == nullptr)
            return 0;
        // Comes before the source section is looked up: locking rereads the file, and with a
        // shared album that would destroy a section found earlier.
        if (destination->Lock() != 0)
            return 0;
        OvkNAlbumSection* source = m_album->FindSection(section);
        if (source == nullptr) {
            (void)destination->Unlock();
            return 0;
        }
        items = source->items;  // a copy: the destination may share this album
    }
    std::lock_guard<std::recursive_mutex> guard(destination->m_lock);
    OvkNAlbumSection* target = destination->m_album->FindOrCreateSection(section);
    if (target == nullptr) {
        (void)destination->UnlockLocked();
        return 0;
    }
    for (const OvkNAlbumItem& item : items)
        target->AddItem(item);
    // The items went straight into the section without SetString, so the mark has to be set by
    // hand; otherwise Write would find nothing to do.
    destination->m_album->MarkModified();
    (void)destination->UnlockLocked();
    return 1;
}

// ---------------------------------------------------------------- escaping

int OvkNEscapeAlbumText(const char* text, char* out, int size)
{
    // Makes a text fit on one album line: CR LF becomes \n, a lone LF becomes \l, and a blank not
    // followed by another becomes \s. "Hi you" gives Hi\syou.
    return ovkn_album_info::ConvertText(text, out, size, [](const char* t, char* unit, int* taken) {
        *taken = 1;
        unit[0] = '\\';
        if (t[0] == '\r' && t[1] == '\n') {
            *taken = 2;
            unit[1] = 'n';
        } else if (t[0] == '\n') {
            unit[1] = 'l';
        } else if (t[0] == ' ' && t[1] != ' ') {
            // In a run of blanks the last one is escaped, so "a" and "b" with two blanks between
            // give a, a blank, \s and b. A blank at the very end is escaped too.
            unit[1] = 's';
        } else {
            *taken = ovkn_album_info::UnitLength(t);
            memcpy(unit, t, static_cast<size_t>(*taken));
            return *taken;
        }
        return 2;
    });
}

int OvkNUnescapeAlbumText(const char* text, char* out, int size)
{
    // The way back. A backslash followed by another letter is copied as it is.
    return ovkn_album_info::ConvertText(text, out, size, [](const char* t, char* unit, int* taken) {
        if (t[0] == '\\' && (t[1] == 'n' || t[1] == 'l' || t[1] == 's')) {
            *taken = 2;
            if (t[1] == 'n') {
                unit[0] = '\r';
                unit[1] = '\n';
                // The one escape that yields two bytes; ConvertText checks the room for both
                // together.
                return 2;
            }
            unit[0] = t[1] == 'l' ? '\n' : ' ';
            return 1;
        }
        *taken = ovkn_album_info::UnitLength(t);
        // A double-byte character is taken whole, so a second byte equal to the backslash is not
        // read as the start of an escape.
        memcpy(unit, t, static_cast<size_t>(*taken));
        return *taken;
    });
}

// ---------------------------------------------------------------- one-shot

int OvkNGetAlbumSectionCount(const char* folder)
{
    // The accessor lives for this one call. If another accessor has the folder open, the count
    // comes from the shared copy, edits not yet saved included.
    OvkNAlbumAccess access;
    return folder != nullptr && access.Open(folder) == 0 ? access.GetSectionCount() : 0;
}

void OvkNGetAlbumSectionName(CString& out, const char* folder, int index)
{
    out.Empty();
    OvkNAlbumAccess access;
    if (folder == nullptr || access.Open(folder) != 0)
        return;
    const char* name = access.GetSectionName(index);
    // Copied while the accessor is open, since the name belongs to a section that may go when it
    // closes.
    if (name != nullptr)
        out = name;
}

// A folder that cannot be opened answers the same as a missing key.
int OvkNGetAlbumInt(const char* folder, const char* section, const char* key, int defaultValue)
{
    OvkNAlbumAccess access;
    if (folder == nullptr || access.Open(folder) != 0)
        return defaultValue;
    return access.GetInt(section, key, defaultValue);
}

void OvkNGetAlbumString(CString& out, const char* folder, const char* section, const char* key,
                        const char* defaultValue)
{
    OvkNAlbumAccess access;
    if (folder == nullptr || access.Open(folder) != 0) {
        out = defaultValue != nullptr ? defaultValue : "";
        return;
    }
    out = access.GetString(section, key, defaultValue);
}

// Answers 1 when the folder cannot be opened, the code of Lock when it is refused, else that of
// SetString. Null key and null value remove, as in the accessor.
int OvkNSetAlbumString(const char* folder, const char* section, const char* key, const char* value)
{
    OvkNAlbumAccess access;
    if (folder == nullptr || access.Open(folder) != 0)
        return 1;
    const int locked = access.Lock();
    if (locked != 0)
        return locked;
    // The close that follows writes the change and lets the lock go.
    const int r = access.SetString(section, key, value);
    (void)access.Close();
    return r;
}

int OvkNSetAlbumInt(const char* folder, const char* section, const char* key, int value)
{
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return OvkNSetAlbumString(folder, section, key, text);
}

// ---------------------------------------------------------------- the file

int OvkNRemoveMissingAlbumSections(const char* folder)
{
    if (folder == nullptr || strlen(folder) < 2)
        return 0;
    const CString base = ovkn_album_info::WithSeparator(folder);
    // A folder that cannot be listed (a dropped share) removes nothing:
    // every picture would look gone.
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(base + "*", &data);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    // The listing served to show that the folder can be read; its entries are not needed.
    FindClose(h);
    OvkNAlbumAccess access;
    if (access.Open(base) != 0 || access.BeginEnum(false) == 0)
        return 0;
    int removed = 0;
    for (const char* name = access.NextSection(); name != nullptr; name = access.NextSection()) {
        const CString path = base + name;
        // With a picture missing, the error code read next tells why, so no other system call may
        // come between.
        if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
            continue;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            continue;                  // unknown, not gone
        const CString section = name;  // the section's own name goes with it
        // Removing during the walk is allowed because it goes from the last section to the first.
        if (access.SetString(section, nullptr, nullptr) == 0)
            ++removed;
    }
    (void)access.EndEnum();
    return removed;
}

int OvkNHasAlbumFile(const char* folder, bool followShortcut)
{
    using namespace ovkn_album_info;
    if (folder == nullptr)
        return 0;
    CString path = folder;
    // A link file is replaced by its target, so the album is looked for in the folder it leads to.
    if (followShortcut && OvkNIsShortcutFile(path))
        path = static_cast<const char*>(OvkXGetShortcutTarget(path));
    if (path.IsEmpty())
        return 0;
    CFileStatus status;
    return OvkYFile::GetStatus(WithSeparator(path) + kAlbumFileName, status) ? 1 : 0;
}

// Tries whether a folder can hold an album. One that has an album passes at once; otherwise the
// write lock is taken as a test, which creates the file when it succeeds.
int OvkNCanKeepAlbum(const char* folder)
{
    using namespace ovkn_album_info;
    if (folder == nullptr || folder[0] == 0)
        return 0;
    if (OvkNHasAlbumFile(folder, false))
        return 1;
    if (!Exists(OvkNTrimPathSeparator(folder).c_str()))
        return 0;
    OvkNAlbumAccess access;
    if (access.Open(folder) != 0)
        return 1;  // no folder: nothing keeps it from holding an album
    const int locked = access.Lock();
    (void)access.Close();
    return locked == 0 ? 1 : 0;
}

int OvkNDeleteAlbumFile(HWND owner, const char* folder)
{
    using namespace ovkn_album_info;
    if (folder == nullptr || folder[0] == 0)
        return 0;
    // Nothing to delete counts as done, so 0 is left for a bad argument or a failed deletion.
    if (!OvkNHasAlbumFile(folder, false) || !Exists(OvkNTrimPathSeparator(folder).c_str()))
        return 1;
    return OvkNShellDelete(owner, WithSeparator(folder) + kAlbumFileName, kRecycleQuietly) != 0 ? 1 : 0;
}

// Both times matter to a caller watching for changes: a save within the same second as the one
// before shows in the creation time, which Write then moves ahead. On failure the outputs are
// untouched.
int OvkNGetAlbumFileTimes(const char* folder, int64_t* writeTime, int64_t* creationTime)
{
    using namespace ovkn_album_info;
    if (folder == nullptr || writeTime == nullptr || creationTime == nullptr)
        return 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(WithSeparator(folder) + kAlbumFileName, GetFileExInfoStandard, &data))
        return 0;
    *writeTime = SecondsSince1970(data.ftLastWriteTime);
    *creationTime = SecondsSince1970(data.ftCreationTime);
    return 1;
}

// Reads a picture's settings and fills in a missing size, and with an image given also missing
// colour and brightness values. info gets them either way; the album does when writeBack is set
// and the lock was had.
int OvkNGetPictureSettings(const char* folder, const char* name, OvkNImageInfo* info, bool setCorrect,
                           bool setBrightnessEnable, OvkZTccb* image, bool writeBack, const char* picturePath)
{
    if (folder == nullptr || name == nullptr || info == nullptr)
        return 0;
    const CString base = OvkNTrimPathSeparator(folder).c_str();
    const CString path = picturePath != nullptr && picturePath[0] != 0 ? CString(picturePath) : base + "\\" + name;
    OvkNAlbumAccess access;
    if (access.Open(base) != 0)
        return 0;
    // Taken before reading, because locking rereads the file and the values written back then rest
    // on its present text. Without the lock the call goes on as a plain read.
    const bool locked = writeBack && access.Lock() == 0;
    const int read = access.ReadInfo(name, info);
    if (read == 0)
        return 0;
    bool changed = false;
    if (info->width == 0 && info->height == 0) {
        const OvkNSize size = OvkNGetImageFileSize(path, nullptr, nullptr);
        info->width = size.width;
        info->height = size.height;
        // A size that could not be found is not a change, so the next call tries again.
        changed = size.width != 0 || size.height != 0;
    }
    if (image != nullptr) {
        if (info->autoPresent == 0 && OvkNMeasureColour(image, info) != 0) {
            // Set just when the values are newly measured; otherwise the stored CORRECT stands.
            if (setCorrect)
                info->autoEnabled = 1;
            changed = true;
        }
        if (info->brightnessPresent == 0 && OvkNSetDefaultBrightness(image, info) != 0) {
            if (setBrightnessEnable)
                info->brightnessEnabled = 1;
            changed = true;
        }
    }
    if (locked && changed)
        (void)access.WriteInfo(name, info);
    (void)access.Close();
    return read;
}

// ---------------------------------------------------------------- shortcuts

OvkZString OvkNFindFolderShortcut(const char* folder, const char* shortcutFolder)
{
    if (folder == nullptr || shortcutFolder == nullptr || shortcutFolder[0] == 0)
        return OvkZString();
    const OvkZString within = OvkZString(OvkNTrimPathSeparator(shortcutFolder).c_str());
    const OvkZString wanted = OvkZString(OvkNTrimPathSeparator(folder).c_str());
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(within + "\\*.lnk", &data);
    if (h == INVALID_HANDLE_VALUE)
        return OvkZString();
    OvkZString found;
    do {
        const OvkZString path = within + "\\" + data.cFileName;
        IShellLinkA* link = OvkXLoadShellLink(path);
        // In a do loop this goes on to the condition, so the search moves to the next file.
        if (link == nullptr)
            continue;
        const OvkZString target = OvkXGetShellLinkPath(link, SLGP_UNCPRIORITY);
        link->Release();
        if (!target.IsEmpty() && OvkZString(OvkNTrimPathSeparator(target).c_str()).CompareNoCase(wanted) == 0)
            found = path;
    } while (found.IsEmpty() && FindNextFileA(h, &data));
    FindClose(h);
    return found;
}

// Creates a link to folder unless one exists already, which also answers 1. Answers 0 for missing
// arguments, an overlong name or a link that cannot be made or saved.
int OvkNAddFolderShortcut(const char* folder, const char* shortcutFolder, const char* iconPath, int iconIndex,
                          bool lowerCase)
{
    using namespace ovkn_album_info;
    if (folder == nullptr || folder[0] == 0 || shortcutFolder == nullptr || shortcutFolder[0] == 0)
        return 0;
    const OvkZString within = OvkZString(OvkNTrimPathSeparator(shortcutFolder).c_str());
    if (!OvkNFindFolderShortcut(folder, within).IsEmpty())
        return 1;
    OvkZString target = OvkZString(OvkNTrimPathSeparator(folder).c_str());
    if (lowerCase) {
        // One byte more than the text, so the copy includes its final zero.
        std::vector<char> b(target.GetLength() + 1);
        memcpy(b.data(), static_cast<const char*>(target), b.size());
        OvkZMbcs::MakeLower(b.data());
        target = b.data();
    }
    const OvkZString prefix = within + "\\";
    // A folder inside the shortcut folder gets no link. The prefix ends in a separator, so with
    // D:\Links as the shortcut folder D:\Links\A is left out but D:\Links2 is not.
    if (target.GetLength() >= prefix.GetLength() && target.Left(prefix.GetLength()).CompareNoCase(prefix) == 0)
        return 1;
    OvkZString base;
    // The name is the target's last part with the suffix, placed in the shortcut folder; a unique
    // name is then made from it.
    base.Format("%s%s%s", static_cast<const char*>(prefix), OvkYFile::GetFileNamePart(target), kShortcutSuffix);
    const CString name = OvkNMakeUniqueName(base, ".lnk");
    if (name.IsEmpty() || name.GetLength() >= MAX_PATH)
        return 0;  // refused rather than cut
    IShellLinkA* link = OvkXNewShellLink();
    if (link == nullptr)
        return 0;
    if (iconPath != nullptr && iconPath[0] != 0)
        (void)link->SetIconLocation(iconPath, iconIndex);
    const int saved = OvkXSaveShellLink(link, target, name, nullptr);
    link->Release();
    return saved != 0 ? 1 : 0;
}

void OvkNFindAlbumShortcut(CString& out, const char* folder)
{
    out.Empty();
    if (OvkNAlbumShortcutsOn == 0)
        return;
    out = static_cast<const char*>(OvkNFindFolderShortcut(folder, OvkNAlbumShortcutFolder));
}

int OvkNAddAlbumShortcut(const char* folder)
{
    CString existing;
    OvkNFindAlbumShortcut(existing, folder);
    if (!existing.IsEmpty())
        return 1;
    return OvkNAddFolderShortcut(folder, OvkNAlbumShortcutFolder, nullptr, 0, true);
}

// Deletes album shortcuts whose target folder no longer exists and answers how many went. It
// leaves a link alone wherever the absence is not certain.
int OvkNCleanAlbumShortcuts(HWND owner)
{
    using namespace ovkn_album_info;
    if (OvkNAlbumShortcutFolder.IsEmpty())
        return 0;
    const CString within = OvkNTrimPathSeparator(OvkNAlbumShortcutFolder).c_str();
    // The paths are gathered first and the search closed, so deleting does not disturb a listing
    // still under way.
    CStringArray shortcuts;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(within + "\\*.lnk", &data);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    do
        shortcuts.Add(within + "\\" + data.cFileName);
    while (FindNextFileA(h, &data));
    FindClose(h);
    int deleted = 0;
    for (INT_PTR i = 0; i < shortcuts.GetSize(); ++i) {
        const OvkZString target = OvkXGetShortcutTarget(shortcuts[i]);
        // Only targets starting with a drive letter are judged, such as C:\Pics. A network path
        // has a backslash in second place and is passed over.
        if (target.GetLength() < 3 || target.GetAt(1) != ':' || !isalpha(static_cast<unsigned char>(target.GetAt(0))))
            continue;
        const char root[4] = {target.GetAt(0), ':', '\\', 0};
        // On a removable drive a missing target may just mean that the medium is out.
        if (GetDriveTypeA(root) == DRIVE_REMOVABLE || Exists(target))
            continue;
        if (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND)
            continue;  // an unreadable target is not a missing one
        if (OvkNShellDelete(owner, shortcuts[i], kRecycleQuietly) != 0)
            ++deleted;
    }
    return deleted;
}
