// A folder's group file over the preference accessor: membership, group
// lists cached during a write phase, the group-number map, and the free
// functions that clean, group by time and forget pictures.
#include "OvkNGroupFile.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "CatalogueFiles.h"
#include "OvkNScrambleExt.h"
#include "OvkYFile.h"
#include "OvkZPref.h"
#include "OvkZStorage.h"
#include "OvkZString.h"
#include "OvkZTiffExif.h"
#include "OvkZTime.h"

// Keeps a folder's picture groups in one hidden preference file, with a section per picture for
// its group and flags and sections starting with an asterisk for member lists, the number map and
// folder-wide values. BeginWrite opens a write phase and Commit ends it; most changing methods
// open the phase themselves and leave it open, so the caller must finish with Commit or Close.
// Meanwhile member lists live in m_cache and reach the file at Commit, where groups of fewer than
// two dissolve. The free functions each work on their own OvkNGroupFile. A nonzero value here
// makes them and BeginWrite refuse.
int32_t OvkNGroupFileDisabled = 0;

namespace {
namespace ovkn_group_file {

const char kDataFolder[] = "$ovkfldr.fld";
const char kGroupFile[] = "$ovkgrp.dat";
// The leading asterisk keeps these sections apart from picture sections, since Windows file names
// cannot contain one. ListFiles relies on it to tell the two kinds apart.
const char kNoGroup[] = "*NOGROUP";
const char kGroupMap[] = "*GROUPMAP";
const char kGlobal[] = "*GLOBAL";
const char kRepresentative[] = "*Representative";
// Ten places, one for each last digit of a group number: a dash is free and an asterisk is used.
const char kFreeLine[] = "----------";
// Group numbers have five digits, so the map has at most 10,000 lines: a
// larger "COUNT" read from a file is taken as that.
const int kMostMapLines = 10000;
const int kExifReadSize = 128 * 1024;  // the head of a picture that holds its Exif block

int CompareNames(const char* a, const char* b)
{
    return OvkZMbcs::CompareNoCase(a, b);
}

bool IsFolder(const char* path)
{
    const DWORD a = GetFileAttributesA(path);
    // The failure value has all bits set and would pass the directory test, so it must be excluded
    // first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

using ovkn_files::AddHiddenAttribute;

// Sets the last access and write times of a file to seconds since 1970.
void SetTimes(const char* path, int32_t seconds)
{
    // File times count from 1601, and the added constant is the number of seconds from then to
    // 1970.
    const FILETIME ft = ovkn_files::FileTimeFromSeconds(static_cast<ULONGLONG>(seconds) + 11644473600ULL);
    ovkn_files::SetFileTimesAt(path, nullptr, &ft, &ft);
}

// Bisection in a list kept in ascending case-insensitive order: the
// position of the name, or where it belongs (found false).
INT_PTR FindSorted(const CStringArray& list, const char* name, bool* found)
{
    // The name, if present, always lies in [low, high). For "d" in {a, c, e}: mid 1 is "c", so low
    // becomes 2; mid 2 is "e", so high becomes 2; the answer is 2, the place where "d" is to be
    // inserted.
    INT_PTR low = 0, high = list.GetSize();
    while (low < high) {
        const INT_PTR mid = (low + high) / 2;
        const int c = CompareNames(list[mid], name);
        if (c == 0) {
            *found = true;
            return mid;
        }
        if (c < 0)
            low = mid + 1;
        else
            high = mid;
    }
    *found = false;
    return low;
}

// A linear search that does not depend on the order of the list, for lists read from the file or
// given by a caller.
INT_PTR FindAny(const CStringArray& list, const char* name)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        if (CompareNames(list[i], name) == 0)
            return i;
    return -1;
}

// Whether the pictures of a group file are in the folder: a picture is when
// an entry has exactly its name (in any case), or is its scrambled copy (its
// name, a dot and an extension beginning "$ovk"). The folder is listed once
// for all names: searching it name by name reads the whole folder for each.
// A name holding wildcards or separators is the start of no entry's name.
class FolderListing {
public:
    explicit FolderListing(const char* folder) : m_folder(folder) { }

    bool Exists(const char* name, bool* listed)
    {
        // The folder is read at the first question and not again, so files that appear or vanish
        // later are not seen by this object. If listed comes back false, the result says nothing
        // about the picture.
        if (!m_read)
            Read();
        *listed = m_listed;
        if (!m_listed)
            return false;
        const std::string key = ovkn_files::LoweredCopy(name);
        return m_names.count(key) != 0 || m_scrambledStems.count(key) != 0;
    }

private:
    // Every entry's lowered name, and for entries whose last extension begins
    // with "$ovk" (scrambled copies) the lowered name before that dot. A
    // listing that fails or ends early counts as not listed.
    void Read()
    {
        m_read = true;
        WIN32_FIND_DATAA d;
        HANDLE h = FindFirstFileA((m_folder + "\\*").c_str(), &d);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD e = GetLastError();
            // An empty result is a valid listing with no names, while any other error means that
            // the folder could not be read.
            m_listed = e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES;
            return;
        }
        try {
            do {
                std::string lowered = ovkn_files::LoweredCopy(d.cFileName);
                const char* lastDot = strrchr(d.cFileName, '.');
                // For "a.jpg.$ovkx" the stem "a.jpg" is stored, so the picture counts as present
                // through its scrambled copy. The offset is taken from the original name and
                // applied to the lowered one, so lowering must keep the length.
                if (lastDot != nullptr && OvkZMbcs::CompareNoCaseN(lastDot + 1, "$ovk", 4) == 0)
                    m_scrambledStems.insert(lowered.substr(0, static_cast<size_t>(lastDot - d.cFileName)));
                m_names.insert(std::move(lowered));
            } while (FindNextFileA(h, &d));
            // The loop also ends when FindNextFile fails, and only this error code means that the
            // end was reached. It must be read before another call can change it.
            m_listed = GetLastError() == ERROR_NO_MORE_FILES;
        } catch (const std::bad_alloc&) {
            // A partial list would make present pictures look gone, so running out of memory
            // counts as not listed. Catching it here also lets the search handle be closed.
            m_listed = false;
        }
        FindClose(h);
    }

    std::string m_folder;
    bool m_read = false;
    bool m_listed = false;
    std::unordered_set<std::string> m_names, m_scrambledStems;
};

// Shooting time of a picture from its Exif block as local time; -1 when none.
int32_t ShootingTime(const char* path)
{
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    std::vector<uint8_t> head(kExifReadSize);
    DWORD got = 0;
    // A file shorter than the buffer is fine: the Exif reader is given just the bytes that
    // arrived.
    const BOOL ok = ReadFile(h, head.data(), kExifReadSize, &got, nullptr);
    CloseHandle(h);
    if (!ok || got == 0)
        return -1;
    OvkZStorageMemBrowse stream(head.data(), static_cast<int>(got));
    OvkZTiffExif exif;
    if (exif.Read(&stream) != kOvkOk || exif.GetIfdCount() == 0)
        return -1;
    const OvkZString text = exif.GetShootingDateText();
    // The text must have the Exif form of 19 characters, as in "2004:05:06 07:08:09"; the offsets
    // below pick the digits out and do not look at the separators.
    if (text.GetLength() < 19)
        return -1;
    const char* s = text;
    // Returns -1 as soon as a character is not a digit, which the range test further down then
    // catches.
    auto num = [&](int at, int count) {
        int v = 0;
        for (int i = 0; i < count; ++i) {
            if (s[at + i] < '0' || s[at + i] > '9')
                return -1;
            v = v * 10 + (s[at + i] - '0');
        }
        return v;
    };
    struct tm t = {};
    t.tm_year = num(0, 4) - 1900;
    t.tm_mon = num(5, 2) - 1;
    t.tm_mday = num(8, 2);
    t.tm_hour = num(11, 2);
    t.tm_min = num(14, 2);
    t.tm_sec = num(17, 2);
    // Leaves it to mktime to decide whether daylight saving time applied on that date.
    t.tm_isdst = -1;
    // An unreadable year becomes -1 and fails the first test, and a month of "00" becomes -1 as
    // well. Years up to 1970 are refused, so a valid time cannot be mistaken for the -1 that means
    // none.
    if (t.tm_year + 1900 <= 1970 || t.tm_mon < 0 || t.tm_mday < 0 || t.tm_hour < 0 || t.tm_min < 0 || t.tm_sec < 0)
        return -1;
    const time_t v = mktime(&t);
    return v == static_cast<time_t>(-1) ? -1 : static_cast<int32_t>(v);
}

int32_t WriteTimeOf(const char* path)
{
    OvkZFileTime t;
    return t.GetFromFile(path) == 0 ? t.Get() : -1;
}

}  // namespace ovkn_group_file
}  // namespace

// ---------------------------------------------------------------- object

OvkNGroupFile::~OvkNGroupFile()
{
    (void)Close();
    // Close has already saved and emptied the cache if a write phase was open, so this only
    // catches leftovers.
    FreeCache();
    if (m_ownsPrefs)
        delete m_prefs;
    m_prefs = nullptr;
    for (INT_PTR i = 0; i < m_states.GetSize(); ++i)
        delete static_cast<OvkNGroupState*>(m_states[i]);
    m_states.RemoveAll();
}

CString OvkNGroupFile::GroupSection(int group)
{
    using namespace ovkn_group_file;
    // All negative numbers share the section for pictures without a group; group 37 gives
    // "*GROUP00037".
    if (group < 0)
        return CString(kNoGroup);
    CString s;
    s.Format("*GROUP%05d", group);
    return s;
}

int32_t OvkNGroupFile::FileTime() const
{
    using namespace ovkn_group_file;
    return WriteTimeOf(m_filePath);
}

void OvkNGroupFile::FreeCache()
{
    for (INT_PTR i = 0; i < m_cache.GetSize(); ++i)
        delete static_cast<CStringArray*>(m_cache[i]);
    m_cache.RemoveAll();
}

// Reads work without an open file too: the default comes back, and GetText gives an empty string,
// so callers need no test of their own.
int OvkNGroupFile::GetInt(const char* section, const char* key, int defaultValue)
{
    return m_prefs != nullptr ? m_prefs->GetInt(section, key, defaultValue) : defaultValue;
}

CString OvkNGroupFile::GetText(const char* section, const char* key)
{
    return m_prefs != nullptr ? CString(static_cast<const char*>(m_prefs->GetString(section, key, ""))) : CString();
}

int OvkNGroupFile::SetKey(const char* section, const char* key, const char* value)
{
    if (m_prefs == nullptr)
        return kOvkNGroupFailed;
    return m_prefs->SetString(section, key, value) == kOvkPrefOk ? kOvkNGroupOk : kOvkNGroupFailed;
}

int OvkNGroupFile::SetKeyInt(const char* section, const char* key, int value)
{
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return SetKey(section, key, text);
}

// Binds the object to a folder's group file, opened for reading only; BeginWrite reopens it for
// writing when needed. A write phase still open is not saved, as the cached lists are dropped
// here, so Commit or Close must come before opening another folder.
int OvkNGroupFile::Open(const char* folder, BYTE defaultState)
{
    using namespace ovkn_group_file;
    if (m_ownsPrefs)
        delete m_prefs;
    m_prefs = new (std::nothrow) OvkZPrefIO();
    m_ownsPrefs = m_prefs != nullptr;
    if (m_prefs == nullptr)
        return kOvkNGroupRefused;
    FreeCache();
    m_writing = 0;
    const CString base = OvkYFile::RemoveTrailingBackslash(folder != nullptr ? folder : "");
    m_dataFolder = base + "\\" + kDataFolder;
    m_filePath = m_dataFolder + "\\" + kGroupFile;
    const DWORD a = GetFileAttributesA(m_dataFolder);
    if (a == INVALID_FILE_ATTRIBUTES)
        return kOvkNGroupOk;  // nothing yet: reads give defaults, BeginWrite creates
    if (!(a & FILE_ATTRIBUTE_DIRECTORY))
        return kOvkNGroupNotFolder;
    (void)m_prefs->Open(m_filePath, true);
    AddHiddenAttribute(m_filePath);  // an attribute change leaves the write time as it was
    // The write time as of this reading; RefreshIfChanged rereads the file only when it finds a
    // later one.
    m_recordedTime = FileTime();
    // The state table: one entry per path, compared case-insensitively.
    m_current = nullptr;
    // Entries stay in the table after a folder is left, so states set for it are found again when
    // the same object reopens that folder. The default value is replaced by the new argument each
    // time.
    for (INT_PTR i = 0; i < m_states.GetSize(); ++i) {
        OvkNGroupState* s = static_cast<OvkNGroupState*>(m_states[i]);
        if (s->name.CompareNoCase(m_filePath) == 0)
            m_current = s;
    }
    if (m_current == nullptr) {
        m_current = new OvkNGroupState;
        m_current->name = m_filePath;
        m_states.Add(m_current);
    }
    m_current->defaultValue = defaultState;
    return kOvkNGroupOk;
}

// Saves an open write phase before letting the accessor go; a caller that wants to drop its
// changes must call Commit(false) first. An accessor that is not owned is just forgotten.
int OvkNGroupFile::Close()
{
    (void)Commit(true);
    if (m_ownsPrefs)
        delete m_prefs;
    m_prefs = nullptr;
    m_ownsPrefs = false;
    return kOvkNGroupOk;
}

// Starts a write phase, or does nothing if one is running, which lets the changing methods call it
// freely and nest. The data folder is created and hidden on first use; if something other than a
// folder has that name, the call fails.
int OvkNGroupFile::BeginWrite()
{
    using namespace ovkn_group_file;
    if (OvkNGroupFileDisabled != 0 || m_prefs == nullptr)
        return kOvkNGroupFailed;
    if (m_writing)
        return kOvkNGroupOk;
    if (IsFolder(m_dataFolder)) {
        // Open binds the file for reading only, so it usually has to be closed and opened again
        // before it can be edited.
        if (!m_prefs->IsBound() || m_prefs->IsReadOnly()) {
            (void)m_prefs->Close();
            if (m_prefs->Open(m_filePath, false) != kOvkPrefOk)
                return kOvkNGroupCannotWrite;
        }
    } else {
        if (GetFileAttributesA(m_dataFolder) != INVALID_FILE_ATTRIBUTES || !OvkYFile::CreateDirectories(m_dataFolder))
            return kOvkNGroupCannotWrite;
        AddHiddenAttribute(m_dataFolder);
        (void)m_prefs->Close();
        if (m_prefs->Open(m_filePath, false) != kOvkPrefOk)
            return kOvkNGroupCannotWrite;
    }
    if (m_prefs->BeginEdit() != kOvkPrefOk)
        return kOvkNGroupCannotWrite;
    m_recordedTime = FileTime();
    m_writing = 1;
    return kOvkNGroupOk;
}

// Ends the write phase. With save, the cached member lists are written first; without it they are
// discarded and the accessor is refreshed. Outside a write phase this does nothing and succeeds,
// so it may be called as a precaution.
int OvkNGroupFile::Commit(bool save)
{
    using namespace ovkn_group_file;
    if (!m_writing)
        return kOvkNGroupOk;
    for (INT_PTR i = 0; i < m_cache.GetSize(); ++i) {
        CStringArray* list = static_cast<CStringArray*>(m_cache[i]);
        // The cache index is the group number plus one, so slot 0 belongs to pictures without a
        // group. m_writing must still be set here, or WriteGroupList would begin and commit a
        // phase of its own for each list.
        if (list != nullptr && save)
            (void)WriteGroupList(static_cast<int>(i) - 1, *list);
        delete list;
    }
    m_cache.RemoveAll();
    if (!save)
        (void)m_prefs->Refresh();
    m_writing = 0;
    if (m_prefs->EndEdit() != kOvkPrefOk)
        return kOvkNGroupFailed;
    AddHiddenAttribute(m_filePath);  // a file the write made (later saves keep the attribute)
    if (save) {
        const int32_t now = FileTime();
        // Times are compared in whole seconds, so a save within the same second as the last
        // recorded time would go unnoticed by other readers of the file. Moving the time forward
        // by 2 makes their RefreshIfChanged see it; a smaller step could be lost on FAT, which
        // stores write times in steps of two seconds.
        if (now != -1 && now == m_recordedTime)
            SetTimes(m_filePath, now + 2);
    }
    m_recordedTime = FileTime();
    return kOvkNGroupOk;
}

int OvkNGroupFile::RefreshIfChanged()
{
    if (m_prefs == nullptr)
        return kOvkNGroupFailed;
    // During a write phase the accessor holds changes of its own, and rereading the file would put
    // them at risk, so the check is left out.
    if (m_writing || !m_prefs->IsBound())
        return kOvkNGroupOk;
    const int32_t now = FileTime();
    if (now == -1)
        return kOvkNGroupFailed;
    if (now > m_recordedTime) {
        (void)m_prefs->Refresh();
        m_recordedTime = now;
    }
    return kOvkNGroupOk;
}

// The caller owns the returned entry. An unknown picture is not an error: it gives group -1 and
// flags 0. Callers inside a write phase pass false for refresh, as there is nothing to reread
// then.
OvkNGroupEntry* OvkNGroupFile::GetEntry(const char* name, bool refresh)
{
    if (name == nullptr || (refresh && RefreshIfChanged() != kOvkNGroupOk))
        return nullptr;
    OvkNGroupEntry* e = new (std::nothrow) OvkNGroupEntry;
    if (e == nullptr)
        return nullptr;
    e->name = name;
    e->group = GetInt(name, "GROUP", -1);
    e->flags = GetInt(name, "FLAG", 0);
    return e;
}

int OvkNGroupFile::GetFlags(const char* name)
{
    return GetInt(name, "FLAG", 0);
}

int OvkNGroupFile::SetFlags(const char* name, int flags)
{
    return SetKeyInt(name, "FLAG", flags);
}

// ---------------------------------------------------------------- member lists

int OvkNGroupFile::ReadGroupList(int group, CStringArray& list)
{
    if (m_prefs == nullptr)
        return kOvkNGroupFailed;
    (void)RefreshIfChanged();
    const CString section = GroupSection(group);
    list.RemoveAll();
    const int count = GetInt(section, "N_FILES", 0);
    // A count read from the file never runs the loop past the keys present.
    for (int i = 0; i < count; ++i) {
        char key[16];
        snprintf(key, sizeof key, "FILE%05d", i);
        const CString name = GetText(section, key);
        if (name.IsEmpty())
            break;
        list.Add(name);
    }
    return kOvkNGroupOk;
}

// Copies the members out, so the caller may change its list freely; nothing is kept until
// PutGroupList. In a write phase the cached list takes precedence, as it can hold changes the file
// does not have yet. Outside one nothing is cached, so changes made by others are picked up.
int OvkNGroupFile::GetGroupList(int group, CStringArray& list)
{
    const INT_PTR index = static_cast<INT_PTR>(group) + 1;
    if (index < 0)
        return kOvkNGroupFailed;
    if (index < m_cache.GetSize() && m_cache[index] != nullptr) {
        list.Copy(*static_cast<CStringArray*>(m_cache[index]));
        return kOvkNGroupOk;
    }
    const int r = ReadGroupList(group, list);
    if (r == kOvkNGroupOk && m_writing) {
        CStringArray* copy = new CStringArray;
        copy->Copy(list);
        m_cache.SetAtGrow(index, copy);
    }
    return r;
}

// In a write phase only the cache is updated, so many changes to one group cost a single write at
// Commit. Outside one the list is written and committed at once.
int OvkNGroupFile::PutGroupList(int group, const CStringArray& list)
{
    const INT_PTR index = static_cast<INT_PTR>(group) + 1;
    if (index < 0)
        return kOvkNGroupFailed;
    if (!m_writing)
        return WriteGroupList(group, list);
    // Growing the array fills the gap with null pointers, which Commit and GetGroupList take as
    // not cached.
    if (index >= m_cache.GetSize())
        m_cache.SetAtGrow(index, nullptr);
    CStringArray* cached = static_cast<CStringArray*>(m_cache[index]);
    if (cached == nullptr) {
        cached = new CStringArray;
        m_cache[index] = cached;
    }
    cached->Copy(list);
    return kOvkNGroupOk;
}

// Replaces the whole section of a group, so no keys of a longer old list remain. A numbered group
// is stored only with two or more members; the list of pictures without a group is stored at any
// length.
int OvkNGroupFile::WriteGroupList(int group, const CStringArray& list)
{
    using namespace ovkn_group_file;
    if (m_prefs == nullptr)
        return kOvkNGroupFailed;
    const bool wasWriting = m_writing != 0;
    if (!wasWriting && BeginWrite() != kOvkNGroupOk)
        return kOvkNGroupFailed;
    const CString section = GroupSection(group);
    // Must be read before the section is cleared on the next line, or the choice of representative
    // would be lost.
    const CString representative = GetText(section, kRepresentative);
    int r = SetKey(section, nullptr, nullptr);
    if (r == kOvkNGroupOk && (list.GetSize() >= 2 || group < 0)) {
        if (!representative.IsEmpty())
            r = SetKey(section, kRepresentative, representative);
        if (r == kOvkNGroupOk)
            r = SetKeyInt(section, "N_FILES", static_cast<int>(list.GetSize()));
        for (INT_PTR i = 0; r == kOvkNGroupOk && i < list.GetSize(); ++i) {
            char key[16];
            snprintf(key, sizeof key, "FILE%05d", static_cast<int>(i));
            r = SetKey(section, key, list[i]);
            // A group without a representative gets its first member, which also receives the flag
            // so that section and picture agree. This takes effect after RemoveFromGroup has
            // blanked the key.
            if (r == kOvkNGroupOk && i == 0 && group >= 0 && representative.IsEmpty()) {
                r = SetKey(section, kRepresentative, list[0]);
                if (r == kOvkNGroupOk)
                    r = SetFlags(list[0], GetFlags(list[0]) | kFlagGroupRepresentative);
            }
        }
    } else if (r == kOvkNGroupOk) {
        // Fewer than two members: the group dissolves.
        for (INT_PTR i = 0; i < list.GetSize(); ++i)
            (void)SetKeyInt(list[i], "GROUP", -1);
        (void)MarkGroupUsed(group, false);
    }
    if (!wasWriting) {
        const int c = Commit(true);
        if (r == kOvkNGroupOk)
            r = c;
    }
    return r;
}

// ---------------------------------------------------------------- group numbers

int OvkNGroupFile::MarkGroupUsed(int group, bool used)
{
    using namespace ovkn_group_file;
    if (group < 0)
        return kOvkNGroupOk;
    const int line = group / 10, position = group % 10;
    char key[16];
    snprintf(key, sizeof key, "MAP%04d0", line);
    CString text = GetText(kGroupMap, key);
    // A missing or short line counts as free places, so it is filled with dashes before it is
    // indexed.
    while (text.GetLength() < 10)
        text += '-';
    const char want = used ? '*' : '-';
    // Nothing to change means no write phase is started, which keeps repeated calls from touching
    // the file.
    if (text[position] == want)
        return kOvkNGroupOk;
    text.SetAt(position, want);
    const int r = BeginWrite();
    if (r != kOvkNGroupOk)
        return r;
    if (SetKey(kGroupMap, key, text) != kOvkNGroupOk)
        return kOvkNGroupFailed;
    // COUNT is one more than the highest line in use. NextUsedGroup stops at it, so a line written
    // beyond it would not be found.
    if (line >= GetInt(kGroupMap, "COUNT", 0))
        return SetKeyInt(kGroupMap, "COUNT", line + 1);
    return kOvkNGroupOk;
}

// Takes the lowest free number, marks it used and returns it, or -1. The mark belongs to the write
// phase opened here, so the caller must commit it.
int OvkNGroupFile::AllocateGroup()
{
    using namespace ovkn_group_file;
    if (BeginWrite() != kOvkNGroupOk)
        return -1;
    const int count = GetInt(kGroupMap, "COUNT", 0);
    if (count < 0)
        return -1;
    for (int line = 0; line < kMostMapLines; ++line) {
        char key[16];
        snprintf(key, sizeof key, "MAP%04d0", line);
        CString text = GetText(kGroupMap, key);
        if (text.IsEmpty())
            text = kFreeLine;
        while (text.GetLength() < 10)
            text += '-';  // a short line, only in a damaged file: its missing places are free
        const int position = text.Find('-');
        // A full line below COUNT just moves the search on. From COUNT upwards lines are expected
        // to be unused, so a full one there means that the map is not consistent.
        if (position < 0 || position >= 10) {
            if (line >= count)
                return -1;
            continue;
        }
        text.SetAt(position, '*');
        if (SetKey(kGroupMap, key, text.Left(10)) != kOvkNGroupOk)
            return -1;
        if (line >= count && SetKeyInt(kGroupMap, "COUNT", line + 1) != kOvkNGroupOk)
            return -1;
        return line * 10 + position;
    }
    return -1;
}

int OvkNGroupFile::NextUsedGroup(int start)
{
    using namespace ovkn_group_file;
    if (start < 0)
        start = 0;
    const int count = std::min(GetInt(kGroupMap, "COUNT", 0), kMostMapLines);
    for (int line = start / 10; line < count; ++line) {
        char key[16];
        snprintf(key, sizeof key, "MAP%04d0", line);
        const CString text = GetText(kGroupMap, key);
        for (int k = line == start / 10 ? start % 10 : 0; k < 10 && k < text.GetLength(); ++k)
            if (text[k] == '*')
                return line * 10 + k;
    }
    return -1;
}

// ---------------------------------------------------------------- membership

int OvkNGroupFile::AddToGroup(int group, const char* name)
{
    if (group < 0)
        return kOvkNGroupOk;
    CStringArray list;
    int r = GetGroupList(group, list);
    if (r != kOvkNGroupOk)
        return r;
    // Marked even if the picture turns out to be a member already, which puts right a map that
    // lacks the group.
    r = MarkGroupUsed(group, true);
    if (r != kOvkNGroupOk)
        return r;
    bool found = false;
    const INT_PTR at = ovkn_group_file::FindSorted(list, name, &found);
    if (found)
        return kOvkNGroupOk;
    // Inserting at the place found keeps the list in ascending order, which the next bisection
    // needs.
    list.InsertAt(at, CString(name));
    return PutGroupList(group, list);
}

// A picture that is not in the list is no error. If it was the representative, its flag and the
// group's key are cleared, and the next write of the list chooses the first remaining member.
int OvkNGroupFile::RemoveFromGroup(int group, const char* name)
{
    using namespace ovkn_group_file;
    CStringArray list;
    int r = GetGroupList(group, list);
    if (r != kOvkNGroupOk)
        return r;
    const INT_PTR at = FindAny(list, name);
    if (at < 0)
        return kOvkNGroupOk;
    list.RemoveAt(at);
    r = PutGroupList(group, list);
    if (r != kOvkNGroupOk)
        return r;
    const int flags = GetFlags(name);
    if (flags & kFlagGroupRepresentative) {
        if (SetFlags(name, flags & ~kFlagGroupRepresentative) != kOvkNGroupOk ||
            SetKey(GroupSection(group), kRepresentative, "") != kOvkNGroupOk)
            return kOvkNGroupFailed;
    }
    return kOvkNGroupOk;
}

// Moves a picture to the group in the entry and stores its flags. The old membership ends before
// the new one begins, and failures there do not stop the move. The write phase stays open for the
// caller to commit.
int OvkNGroupFile::SetEntry(const char* name, const OvkNGroupEntry& entry)
{
    int r = BeginWrite();
    if (r != kOvkNGroupOk)
        return r;
    std::unique_ptr<OvkNGroupEntry> current(GetEntry(name, false));
    if (!current)
        return kOvkNGroupFailed;
    if (current->group != entry.group)
        (void)RemoveFromGroup(current->group, name);
    r = AddToGroup(entry.group, name);
    if (r != kOvkNGroupOk)
        return r;
    // A picture that had no group and gets none needs no GROUP key, so none is written.
    if (entry.group >= 0 || current->group != entry.group)
        (void)SetKeyInt(name, "GROUP", entry.group);
    (void)SetKeyInt(name, "FLAG", entry.flags);
    // Comes after GROUP has been written, because SetRepresentative reads the picture's group from
    // the file data to find the section to change.
    if (entry.flags & kFlagGroupRepresentative)
        (void)SetGroupRepresentative(name);
    if (entry.flags & kFlagFolderRepresentative)
        (void)SetFolderRepresentative(name);
    return r;
}

// Keeps two things in step: the representative key of a group or of the whole folder, and the flag
// in the picture's own section. The previous holder loses its flag before the new one is entered,
// so that one picture at a time has it.
int OvkNGroupFile::SetRepresentative(const char* name, const char* section, int flag, bool global)
{
    using namespace ovkn_group_file;
    std::unique_ptr<OvkNGroupEntry> entry(GetEntry(name, false));
    if (!entry)
        return kOvkNGroupFailed;
    const CString target = global ? CString(section) : GroupSection(entry->group);
    const CString previous = GetText(target, kRepresentative);
    if (!previous.IsEmpty() && CompareNames(previous, name) != 0) {
        std::unique_ptr<OvkNGroupEntry> old(GetEntry(previous, false));
        if (!old)
            return kOvkNGroupFailed;
        // The flag must be cleared before SetEntry is called, since SetEntry would otherwise make
        // the old picture the representative again.
        old->flags &= ~flag;
        const int r = SetEntry(previous, *old);
        if (r != kOvkNGroupOk)
            return r;
    }
    int r = BeginWrite();
    if (r == kOvkNGroupOk)
        r = SetFlags(name, GetFlags(name) | flag);
    if (r == kOvkNGroupOk)
        r = SetKey(target, kRepresentative, name);
    return r;
}

int OvkNGroupFile::SetGroupRepresentative(const char* name)
{
    return SetRepresentative(name, nullptr, kFlagGroupRepresentative, false);
}

int OvkNGroupFile::SetFolderRepresentative(const char* name)
{
    using namespace ovkn_group_file;
    return SetRepresentative(name, kGlobal, kFlagFolderRepresentative, true);
}

int OvkNGroupFile::GetFolderRepresentative(CString& out)
{
    using namespace ovkn_group_file;
    if (m_prefs == nullptr)
        return kOvkNGroupFailed;
    (void)RefreshIfChanged();
    out = GetText(kGlobal, kRepresentative);
    return kOvkNGroupOk;
}

int OvkNGroupFile::RemoveFile(const char* name)
{
    using namespace ovkn_group_file;
    // The default of -2 tells a picture without a GROUP key from one stored with -1; for the
    // former, dropping its section is enough.
    const int group = GetInt(name, "GROUP", -2);
    int r = BeginWrite();
    if (r != kOvkNGroupOk)
        return r;
    if (group == -2)
        return SetKey(name, nullptr, nullptr);
    if (CompareNames(GetText(kGlobal, kRepresentative), name) == 0)
        (void)SetKey(kGlobal, kRepresentative, "");
    // The picture's section is deleted only after this, because RemoveFromGroup reads the flags in
    // it to see whether a representative is leaving.
    r = RemoveFromGroup(group, name);
    if (r == kOvkNGroupOk && SetKey(name, nullptr, nullptr) != kOvkNGroupOk)
        r = kOvkNGroupFailed;
    return r;
}

int OvkNGroupFile::RemoveFiles(const CStringArray& names)
{
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        const int r = RemoveFile(names[i]);
        if (r != kOvkNGroupOk)
            return r;
    }
    return kOvkNGroupOk;
}

int OvkNGroupFile::ListFiles(CStringArray& names)
{
    names.RemoveAll();
    if (m_prefs == nullptr || !m_prefs->IsBound())
        return kOvkNGroupOk;
    (void)RefreshIfChanged();
    if (!m_prefs->BeginSectionList())
        return kOvkNGroupOk;
    std::vector<std::string> found;
    for (const char* s = m_prefs->NextSection(); s != nullptr; s = m_prefs->NextSection())
        if (s[0] != '*')
            found.push_back(s);
    // Descending order, compared as the preference format orders sections.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return ovkn_group_file::CompareNames(a.c_str(), b.c_str()) > 0;
    });
    for (const std::string& s : found)
        names.Add(s.c_str());
    return kOvkNGroupOk;
}

// Removes each picture that is not in the given list. It is all or nothing: if one removal fails,
// the whole write phase is discarded. changed becomes 1 only after a successful save that removed
// something.
int OvkNGroupFile::KeepOnly(const CStringArray& names, int* changed)
{
    if (changed != nullptr)
        *changed = 0;
    CStringArray all, gone;
    (void)ListFiles(all);
    for (INT_PTR i = 0; i < all.GetSize(); ++i)
        if (ovkn_group_file::FindAny(names, all[i]) < 0)
            gone.Add(all[i]);
    if (gone.GetSize() == 0)
        return kOvkNGroupOk;
    const int r = RemoveFiles(gone);
    if (r != kOvkNGroupOk) {
        (void)Commit(false);
        return r;
    }
    const int c = Commit(true);
    if (c == kOvkNGroupOk && changed != nullptr)
        *changed = 1;
    return c;
}

int OvkNGroupFile::Clear()
{
    const int r = BeginWrite();
    if (r != kOvkNGroupOk)
        return r;
    // The cached lists must go first, or Commit would write them into the file that has just been
    // emptied.
    FreeCache();
    (void)m_prefs->SetString(nullptr, nullptr, nullptr);
    return Commit(true);
}

// A negative group asks for a new number, and then the first name becomes the representative; an
// existing group keeps its own unless an added picture carries that flag. A group made from a
// single name is dissolved again at Commit.
int OvkNGroupFile::MakeGroup(const CStringArray& names, int group)
{
    if (names.GetSize() == 0)
        return kOvkNGroupEmptyList;
    const bool allocate = group < 0;
    if (allocate) {
        group = AllocateGroup();
        if (group < 0)
            return kOvkNGroupFailed;
    }
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        std::unique_ptr<OvkNGroupEntry> entry(GetEntry(names[i], false));
        if (!entry)
            return kOvkNGroupFailed;
        entry->group = group;
        (void)SetEntry(names[i], *entry);
    }
    if (allocate)
        (void)SetGroupRepresentative(names[0]);
    return kOvkNGroupOk;
}

// The member list is a copy, so it stays intact while MakeGroup takes the pictures out of the old
// group one by one. A negative target moves them into a newly numbered group, and the emptied one
// is freed at Commit.
int OvkNGroupFile::MoveGroup(int from, int to)
{
    CStringArray members;
    const int r = GetGroupList(from, members);
    if (r != kOvkNGroupOk || members.GetSize() == 0)
        return r;
    return MakeGroup(members, to);
}

int OvkNGroupFile::DissolveGroup(int group)
{
    int r = BeginWrite();
    if (r != kOvkNGroupOk)
        return r;
    CStringArray members;
    r = GetGroupList(group, members);
    for (INT_PTR i = 0; r == kOvkNGroupOk && i < members.GetSize(); ++i)
        r = RemoveFromGroup(group, members[i]);
    return r;
}

// The caller owns the entries, including those already added when a later one fails. The
// representative is put in front and the others keep their list order; the array is not emptied
// first.
int OvkNGroupFile::GetGroupEntries(int group, CPtrArray& entries)
{
    CStringArray members;
    const int r = GetGroupList(group, members);
    if (r != kOvkNGroupOk)
        return r;
    for (INT_PTR i = 0; i < members.GetSize(); ++i) {
        OvkNGroupEntry* e = GetEntry(members[i], false);
        if (e == nullptr)
            return kOvkNGroupFailed;
        if (e->flags & kFlagGroupRepresentative)
            entries.InsertAt(0, e);
        else
            entries.Add(e);
    }
    return kOvkNGroupOk;
}

BYTE OvkNGroupFile::GetState(int index) const
{
    if (m_current == nullptr)
        return 0;
    if (index < 0 || index >= m_current->values.GetSize())
        return m_current->defaultValue;
    return m_current->values[index];
}

void OvkNGroupFile::SetState(int index, BYTE value)
{
    if (index < 0 || m_current == nullptr)
        return;
    // Places that were not set before get the default: with default 3 and no values, setting index
    // 2 to 7 gives 3, 3, 7.
    while (m_current->values.GetSize() < index)
        m_current->values.Add(m_current->defaultValue);
    m_current->values.SetAtGrow(index, value);
}

// ---------------------------------------------------------------- free functions

int OvkNGetFolderRepresentative(const char* folder, CString* out)
{
    if (OvkNGroupFileDisabled != 0)
        return kOvkNGroupRefused;
    OvkNGroupFile file;
    const int r = file.Open(folder, 0);
    if (r != kOvkNGroupOk)
        return r;
    CString text;
    (void)file.GetFolderRepresentative(text);
    if (out != nullptr)
        *out = text;
    (void)file.Close();
    return kOvkNGroupOk;
}

int OvkNCleanGroupFile(const char* folder)
{
    using namespace ovkn_group_file;
    if (OvkNGroupFileDisabled != 0 || folder == nullptr || folder[0] == 0 || !IsFolder(folder))
        return kOvkNGroupRefused;
    OvkNGroupFile file;
    if (file.Open(folder, 0) != kOvkNGroupOk)
        return 1;
    const CString base = OvkYFile::RemoveTrailingBackslash(folder);
    // Which pictures are gone, judged by one listing of the folder; a folder
    // that cannot be listed (a dropped share) makes every picture look gone,
    // so then nothing is removed.
    bool listedAll = true;
    FolderListing listing(base);
    auto exists = [&](const char* name) {
        bool listed = true;
        const bool found = listing.Exists(name, &listed);
        // Stays false once a question could not be answered. Such a picture is treated as present,
        // so a folder that cannot be read does not lead to removals.
        listedAll = listedAll && listed;
        return found || !listed;
    };
    CStringArray names, gone;
    (void)file.ListFiles(names);
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        if (!exists(names[i]))
            gone.Add(names[i]);
    // The folder is tested once more before the first change, as it may have gone away since the
    // listing.
    if (!listedAll || !IsFolder(base)) {
        (void)file.Close();
        return 1;
    }
    for (INT_PTR i = 0; i < gone.GetSize(); ++i)
        (void)file.RemoveFile(gone[i]);
    (void)file.Commit(true);

    (void)file.ListFiles(names);
    CString representative;
    (void)file.GetFolderRepresentative(representative);
    // An empty representative is not in the list either, so a folder without one gets one here.
    // ListFiles sorts in descending order, so names[0] is the last picture by name.
    if (names.GetSize() > 0 && FindAny(names, representative) < 0)
        (void)file.SetFolderRepresentative(names[0]);
    (void)file.Commit(true);

    if (file.BeginWrite() == kOvkNGroupOk) {
        // The lists only go to the cache in this loop, so the map does not change under the
        // search; numbers of groups that become too small are freed by the Commit after it.
        for (int g = file.NextUsedGroup(0); g >= 0; g = file.NextUsedGroup(g + 1)) {
            CStringArray members, kept;
            if (file.GetGroupList(g, members) != kOvkNGroupOk)
                continue;
            for (INT_PTR i = 0; i < members.GetSize(); ++i)
                if (exists(members[i]))
                    kept.Add(members[i]);
            if (!listedAll)
                break;
            (void)file.PutGroupList(g, kept);
        }
        (void)file.Commit(listedAll);
    }
    (void)file.Close();
    return 1;
}

int OvkNGroupByTime(const CStringArray& names, const char* folder, int maxGapSeconds, const char* scrambleKey)
{
    using namespace ovkn_group_file;
    (void)scrambleKey;  // scrambled pictures are stood in for by their files' own times
    if (OvkNGroupFileDisabled != 0)
        return kOvkNGroupRefused;
    OvkNGroupFile file;
    const int opened = file.Open(folder, 0);
    if (opened != kOvkNGroupOk) {
        (void)file.Commit(true);
        return opened;
    }
    std::vector<std::string> sorted;
    // Sorting lowered names makes the order independent of case, so pictures numbered in sequence
    // stand next to each other and runs are formed along that order.
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        sorted.push_back(ovkn_files::LoweredCopy(names[i]));
    std::sort(sorted.begin(), sorted.end());
    const CString base = OvkYFile::RemoveTrailingBackslash(folder);
    CStringArray run;
    int32_t previous = 0;
    auto closeRun = [&]() {
        // A single picture is no group and is simply dropped; otherwise the run gets a new number
        // with its first picture as representative.
        if (run.GetSize() >= 2)
            (void)file.MakeGroup(run, -1);
        run.RemoveAll();
    };
    for (const std::string& name : sorted) {
        const CString path = base + "\\" + name.c_str();
        int32_t time = WriteTimeOf(path);
        // A file that cannot be read is passed over without ending the run, so its neighbours are
        // compared with each other.
        if (time == -1)
            continue;
        const int32_t shot = ShootingTime(path);
        if (shot != -1)
            time = shot;
        const int64_t gap = static_cast<int64_t>(time) - previous;
        // The gap is measured between neighbours and in either direction, not from the start of
        // the run: with a limit of 10 seconds, times 0, 8 and 16 form one group. Working in 64
        // bits keeps the difference from overflowing.
        if (run.GetSize() > 0 && (gap > maxGapSeconds || -gap > maxGapSeconds))
            closeRun();
        previous = time;
        int kind = 0;
        // Members are stored under the name without the scrambling extension, the form in which
        // OvkNRemoveFromGroupFiles looks them up.
        run.Add(CString(static_cast<const char*>(OvkNStripScrambleExt(name.c_str(), &kind))));
    }
    closeRun();
    (void)file.Commit(true);
    return opened;
}

int OvkNRemoveFromGroupFiles(const CStringArray& paths)
{
    if (OvkNGroupFileDisabled != 0)
        return kOvkNGroupRefused;
    if (paths.GetSize() == 0)
        return kOvkNGroupOk;
    OvkNGroupFile file;
    CString current;
    bool open = false;
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
        const CString folder = OvkYFile::GetFolderPath(paths[i], false);
        // Consecutive paths in the same folder share one open file and one write phase. Mixed
        // folders give the same result but are reopened at each change, so sorted input is
        // cheaper.
        if (!open || folder.CompareNoCase(current) != 0) {
            if (open) {
                // The finished folder is saved before Open moves on, as Open would drop its cached
                // lists. If saving fails the function stops here, and folders saved earlier stay
                // changed.
                const int c = file.Commit(true);
                (void)file.Close();
                if (c != kOvkNGroupOk)
                    return c;
            }
            const int r = file.Open(folder, 0);
            if (r != kOvkNGroupOk)
                return r;
            open = true;
            current = folder;
        }
        int kind = 0;
        const OvkZString stripped = OvkNStripScrambleExt(paths[i], &kind);
        (void)file.RemoveFile(OvkYFile::GetFileTitle(stripped, false));
    }
    const int c = file.Commit(true);
    (void)file.Close();
    return c;
}
