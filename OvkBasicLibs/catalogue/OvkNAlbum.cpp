// The album file: its reader and writer, the shared copy of each folder's
// album with its write lock, and the accessor.
#include "OvkNAlbum.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include "CatalogueFiles.h"
#include "OvkNCatalogueUtil.h"
#include "OvkZString.h"

namespace {
namespace ovkn_album {

// Holds a folder's album text in memory as sections of key and value items, one shared, counted
// copy per folder, and writes it back through a temporary file. An accessor opens a folder, takes
// the shared copy from Get and passes its reads on to it. Changes need Lock first, which opens the
// file against other writers and reads it anew. Edits stay in memory, marked by m_modified, until
// a save, an unlock or a close leads to Write. g_albumsLock guards the list of copies, m_stateLock
// a copy's count and lock state, and the accessor's recursive m_lock its own members.
const char kAlbumName[] = "$album.ovk";
const char kTimestamp[] = "*TIMESTAMP";
const int kWriteBuffer = 32768;

std::mutex g_albumsLock;               // guards g_albums
std::vector<OvkNAlbumData*> g_albums;  // the shared copies in use
std::atomic<OvkNAlbumData::FaultHook> g_faultHook{nullptr};

// Lets an installed hook make a named step of a save ("write", "flush" or "replace") fail by
// answering non-zero; without a hook no step is failed.
bool Fault(const char* step)
{
    // Loaded once, so the pointer tested is the pointer called even if SetFaultHook changes it in
    // between.
    const OvkNAlbumData::FaultHook hook = g_faultHook.load();
    return hook != nullptr && hook(step) != 0;
}

// The one ordering for keys and section names. AddItem sorts by it and FindKey searches by it, so
// both must keep using the same function.
int Compare(const char* a, const char* b)
{
    return OvkZMbcs::CompareNoCase(a, b);
}

// Decimal when the whole text (after leading blanks) is decimal, else
// hexadecimal when it is hexadecimal, else 0.
int ParseInt(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    // Steps over one sign. The decimal test starts after it, while the hexadecimal test below
    // starts at the sign and so fails on signed text.
    const char* digits = text + (*text == '-' || *text == '+');
    // Both begin false when there is nothing to test, so an empty text or a lone sign ends up as
    // 0.
    bool decimal = *digits != 0, hex = *text != 0;
    for (const char* p = digits; *p; ++p)
        decimal = decimal && *p >= '0' && *p <= '9';
    for (const char* p = text; *p; ++p)
        hex = hex && isxdigit(static_cast<unsigned char>(*p));
    // Decimal wins when both fit: "10" is ten and "1F" is 31. "12 " with a trailing blank fits
    // neither and gives 0.
    if (decimal)
        return static_cast<int>(strtol(text, nullptr, 10));
    // Read as unsigned so that eight digits fit: "FFFFFFFF" becomes -1 as an int.
    if (hex)
        return static_cast<int>(strtoul(text, nullptr, 16));
    return 0;
}

}  // namespace ovkn_album
}  // namespace

// ---------------------------------------------------------------- sections

OvkNAlbumSection::OvkNAlbumSection(const char* name) : m_name(ovkn_files::LoweredCopy(name).c_str()) { }

// Inserts in key order and puts an equal key after those already there, so of repeated keys the
// one added first stays first and is the one FindKey answers.
void OvkNAlbumSection::AddItem(const OvkNAlbumItem& item)
{
    using namespace ovkn_album;
    const auto at = std::upper_bound(
        items.begin(), items.end(), item,
        [](const OvkNAlbumItem& a, const OvkNAlbumItem& b) { return Compare(a.key, b.key) < 0; });
    items.insert(at, item);
}

// Binary search that relies on the order AddItem keeps; items placed by other means would make it
// miss keys. Among BRIGHT, CENTER and SIZE, a search for SIZE looks at index 1, then at 2. Answers
// -1 when the key is absent.
int OvkNAlbumSection::FindKey(const char* key) const
{
    using namespace ovkn_album;
    size_t low = 0, high = items.size();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        const int c = Compare(items[mid].key, key);
        if (c == 0) {
            // The search may land on any of several equal keys, so it steps back to the first of
            // them.
            size_t first = mid;
            while (first > 0 && Compare(items[first - 1].key, key) == 0)
                --first;
            return static_cast<int>(first);
        }
        if (c < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return -1;
}

// A section that is empty, or whose one item is the timestamp, says nothing about a picture and is
// left out of the saved file. The timestamp key is matched with its exact case.
bool OvkNAlbumSection::IsWritten() const
{
    using namespace ovkn_album;
    return !items.empty() && !(items.size() == 1 && strcmp(items[0].key, kTimestamp) == 0);
}

// remove_if keeps the order of the items that stay, so the list remains sorted for FindKey.
void OvkNAlbumSection::KeepTimestampsOnly()
{
    using namespace ovkn_album;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const OvkNAlbumItem& i) { return strcmp(i.key, kTimestamp) != 0; }),
                items.end());
}

// Gives the later of the file's write and creation times as 14 digits of local time, for example
// 20240305070809. folder must end in a separator, since the name is joined straight onto it.
int OvkNAlbumSection::MakeTimestamp(const char* folder, CString& out) const
{
    // Such names do not stand for a picture file, and out is left as it was.
    if (m_name.IsEmpty() || m_name[0] == '.' || m_name.FindOneOf("*?") >= 0)
        return 0;
    WIN32_FILE_ATTRIBUTE_DATA d;
    FILETIME latest;
    // A file that cannot be queried gets the present time instead.
    if (GetFileAttributesExA(CString(folder) + m_name, GetFileExInfoStandard, &d))
        latest = CompareFileTime(&d.ftLastWriteTime, &d.ftCreationTime) >= 0 ? d.ftLastWriteTime : d.ftCreationTime;
    else
        GetSystemTimeAsFileTime(&latest);
    FILETIME local;
    SYSTEMTIME st;
    FileTimeToLocalFileTime(&latest, &local);
    FileTimeToSystemTime(&local, &st);
    out.Format("%04u%02u%02u%02u%02u%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    return 1;
}

// ---------------------------------------------------------------- shared copies

void OvkNAlbumData::SetFaultHook(FaultHook hook)
{
    using namespace ovkn_album;
    g_faultHook.store(hook);
}

// Finds the folder's copy without regard to case, or loads a new one, and counts the caller in. A
// successful call must be matched by one Release. Null means that memory ran out.
OvkNAlbumData* OvkNAlbumData::Get(const char* folder)
{
    using namespace ovkn_album;
    OvkNAlbumData* album = nullptr;
    {
        // Held through Load as well, so another thread cannot find a copy in the list before its
        // text has been read.
        std::lock_guard<std::mutex> guard(g_albumsLock);
        for (OvkNAlbumData* a : g_albums)
            if (a->m_folder.CompareNoCase(folder) == 0)
                album = a;
        if (album == nullptr) {
            album = new (std::nothrow) OvkNAlbumData;
            if (album == nullptr)
                return nullptr;
            album->m_folder = folder;
            (void)album->Load(false);
            g_albums.push_back(album);
        }
    }
    std::lock_guard<std::mutex> guard(album->m_stateLock);
    ++album->m_references;
    return album;
}

// The last user's Release takes the copy out of the list and destroys it. Nothing is written here,
// so edits have to be saved before this call.
void OvkNAlbumData::Release()
{
    using namespace ovkn_album;
    {
        // The guard sits in its own block because the mutex is a member: it must be let go before
        // delete destroys it.
        std::lock_guard<std::mutex> guard(m_stateLock);
        if (--m_references > 0)
            return;
    }
    {
        std::lock_guard<std::mutex> guard(g_albumsLock);
        g_albums.erase(std::remove(g_albums.begin(), g_albums.end(), this), g_albums.end());
    }
    delete this;
}

OvkNAlbumData::~OvkNAlbumData()
{
    Clear();
    Unlock();
}

CString OvkNAlbumData::GetPath() const
{
    using namespace ovkn_album;
    return m_folder + kAlbumName;
}

// Drops the sections, so pointers from FindSection and names from GetName are dead afterwards. It
// also clears m_modified, which is why a caller that wants the emptied album saved sets the mark
// after this call.
void OvkNAlbumData::Clear()
{
    for (OvkNAlbumSection* s : m_sections)
        delete s;
    m_sections.clear();
    m_cachedIndex = -1;
    m_modified = 0;
}

// Replaces the sections with the text of an open file. Until the read has succeeded the old
// sections stay, so a failure leaves them in place.
bool OvkNAlbumData::ReadText(HANDLE file)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return false;
    // The length is checked before the buffer is sized.
    if (size.QuadPart < 0 || size.QuadPart > kMostBytes)
        return false;
    // One byte more than the file, for the zero that Parse needs after the text.
    std::vector<char> text(static_cast<size_t>(size.QuadPart) + 1, 0);
    // The lock's handle is read again on a reload, and its position is then wherever the last read
    // left it.
    LARGE_INTEGER zero = {};
    if (!SetFilePointerEx(file, zero, nullptr, FILE_BEGIN))
        return false;
    DWORD got = 0;
    // A short read counts as a failure. An empty file skips the read and gives an album without
    // sections.
    if (size.QuadPart > 0 && (!ReadFile(file, text.data(), static_cast<DWORD>(size.QuadPart), &got, nullptr) ||
                              got != static_cast<DWORD>(size.QuadPart)))
        return false;
    Clear();
    Parse(text.data(), static_cast<size_t>(size.QuadPart));
    m_modified = 0;
    return true;
}

// Splits the text in place. "[Photo.jpg]" followed by "SIZE =640,480" gives section photo.jpg with
// key SIZE and value 640,480. Blanks before a line and before the equals sign go; those after the
// sign belong to the value.
void OvkNAlbumData::Parse(char* text, size_t length)
{
    // text holds length bytes and a zero after them. A zero byte inside
    // marks a damaged line: the text around it is read on, and the album is
    // kept from being written over (see Write).
    m_damaged = 0;
    OvkNAlbumSection* section = nullptr;
    char* p = text;
    char* const end = text + length;
    while (p < end) {
        // Takes blank lines and the second half of a CR LF pair as well, so the line that follows
        // holds at least one character and line[n - 1] exists.
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        if (p == end)
            break;
        char* line = p;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        const size_t n = static_cast<size_t>(p - line);
        *p++ = 0;  // the line end, or the zero after the text
        if (memchr(line, 0, n) != nullptr) {
            // A damaged section line closes the open section, so that the
            // items after it are not taken for another picture's.
            m_damaged = 1;
            if (line[0] == '[' && line[n - 1] == ']')
                section = nullptr;
            continue;
        }
        if (line[0] == '[' && n >= 2 && line[n - 1] == ']') {
            // The closing bracket becomes the end of the name. A name met twice continues the same
            // section.
            line[n - 1] = 0;
            section = FindOrCreateSection(line + 1);
        } else if (section != nullptr) {
            // Searched from the second character, so a key has at least one. A line without an
            // equals sign is passed over, as are items ahead of the first section.
            char* equals = strchr(line + 1, '=');
            if (equals != nullptr) {
                char* keyEnd = equals;
                while (keyEnd > line && (keyEnd[-1] == ' ' || keyEnd[-1] == '\t'))
                    --keyEnd;
                OvkNAlbumItem item;
                item.key = CString(line, static_cast<int>(keyEnd - line));
                item.value = equals + 1;
                section->AddItem(item);
            }
        }
    }
}

// Reads the album again and drops unsaved edits. Answers 5 when the copy is locked and the caller
// is not the holder, -1 when the holder's reread fails, otherwise 0.
int OvkNAlbumData::Load(bool asLockHolder)
{
    if (m_locked) {
        if (!asLockHolder)
            return 5;
        // Reads through the lock's own handle, so the lock is held throughout.
        return ReadText(m_file) ? 0 : -1;
    }
    // Shares reading, writing and deletion, so a plain read does not stand in the way of a writer
    // or of a save's move.
    HANDLE h = CreateFileA(GetPath(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    // A file that cannot be opened, such as one not yet created, counts as an empty album and not
    // as an error.
    if (h == INVALID_HANDLE_VALUE) {
        Clear();
        m_damaged = 0;
        return 0;
    }
    if (!ReadText(h))
        Clear();
    CloseHandle(h);
    return 0;
}

// Takes the folder's write lock and rereads the file, so edits start from what is on disk. Earlier
// section pointers do not survive it. Answers 0, or 3 for each kind of failure, including a lock
// already held through another accessor of this copy.
int OvkNAlbumData::Lock()
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (m_locked)
        return 3;
    // Others may read the album and a save of ours may replace it; nobody
    // else may write it. The handle itself asks no delete access (the move
    // of a save needs none on it), so readers that do not share deletion
    // still get in.
    HANDLE h = CreateFileA(GetPath(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 3;
    // The attribute passed at opening counts for a new file; one that existed before needs it set
    // here.
    ovkn_files::AddHiddenAttribute(GetPath());
    FILETIME c, w;
    if (!GetFileTime(h, &c, nullptr, &w) || !ReadText(h)) {
        // An album that cannot be read whole is never written over.
        CloseHandle(h);
        return 3;
    }
    // The write time before this session's changes, against which Write judges whether its own
    // write can be told apart.
    m_keptWriteTime = w;
    m_file = h;
    m_locked = 1;
    return 0;
}

// Closes the handle and thereby lets other writers in. It does not save; the accessor does that
// just before.
void OvkNAlbumData::Unlock()
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    m_locked = 0;
}

// Saves the sections by writing a hidden temporary file and moving it over the album. Answers 1
// when saved or when nothing was modified, else 0. After a failure m_modified stays set, so a
// later save tries again.
int OvkNAlbumData::Write()
{
    using namespace ovkn_album;
    if (!m_modified)
        return 1;
    if (!m_locked)
        return 0;
    // An album whose text held damaged lines was not read whole: what was
    // read would lose them, so its bytes are left as they are.
    if (m_damaged)
        return 0;
    const CString temp = GetPath() + ".tmp";
    // The new album is held with the lock's sharing from its creation on, so
    // once moved into place it keeps other writers out without a gap.
    HANDLE h = CreateFileA(temp, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    std::string buffer;
    buffer.reserve(kWriteBuffer);
    bool ok = true;
    // Writes out what is gathered. A failure is noted in ok and settled once after the loop, so
    // emit needs no result.
    auto flush = [&]() {
        DWORD put = 0;
        if (!buffer.empty() &&
            (Fault("write") || !WriteFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &put, nullptr) ||
             put != buffer.size()))
            ok = false;
        buffer.clear();
    };
    // Gathers pieces up to the buffer's size. With 32700 bytes held, a piece of 100 would pass
    // 32768, so the 32700 go out first. A piece larger than the whole buffer is written by itself.
    auto emit = [&](const char* piece, size_t n) {
        if (buffer.size() + n > static_cast<size_t>(kWriteBuffer))
            flush();
        if (n > static_cast<size_t>(kWriteBuffer)) {
            buffer.assign(piece, n);
            flush();
        } else {
            buffer.append(piece, n);
        }
    };
    for (const OvkNAlbumSection* s : m_sections) {
        if (!s->IsWritten())
            continue;
        const CString head = "[" + s->GetName() + "]\r\n";
        emit(head, static_cast<size_t>(head.GetLength()));
        for (const OvkNAlbumItem& item : s->items) {
            const CString line = item.key + "=" + item.value + "\r\n";
            emit(line, static_cast<size_t>(line.GetLength()));
        }
    }
    flush();
    // The data is forced to disk before the move, so the album's name does not come to stand for a
    // file whose contents are still on their way.
    ok = ok && !Fault("flush") && FlushFileBuffers(h);
    if (ok && !Replace(temp))
        ok = false;
    // The album on disk has not been replaced at this point; only the temporary file goes.
    if (!ok) {
        CloseHandle(h);
        DeleteFileA(temp);
        return 0;
    }
    // The moved handle is the album now and holds the lock.
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    m_file = h;
    // The time rule: a write that fell within the kept second moves the
    // creation time past every time seen, so readers comparing times see it.
    FILETIME c, w;
    if (GetFileTime(h, &c, nullptr, &w)) {
        using ovkn_files::FileTimeSeconds;
        // W is the second of this write, K that of the write before the lock and C the creation
        // time of the new file.
        const ULONGLONG W = FileTimeSeconds(w), K = FileTimeSeconds(m_keptWriteTime), C = FileTimeSeconds(c);
        // The write time alone shows the change. A creation time later than it is brought back to
        // W: with W 1005 and C 1010, creation becomes 1005.
        if (W > K) {
            if (C > W) {
                FILETIME t = ovkn_files::FileTimeFromSeconds(W);
                (void)SetFileTime(h, &t, nullptr, nullptr);
            }
        } else {
            // With K and W both 1000 and C 990, creation becomes 1002, although the write time
            // looks unchanged.
            FILETIME t = ovkn_files::FileTimeFromSeconds(std::max(W, std::max(K, C)) + 2);
            (void)SetFileTime(h, &t, nullptr, nullptr);
        }
    }
    m_modified = 0;
    return 1;
}

// Moves the temporary file over the album. On false the caller still owns its handle and removes
// the temporary file.
bool OvkNAlbumData::Replace(const char* temp)
{
    if (ovkn_album::Fault("replace"))
        return false;
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    // Windows replaces the album while the lock's handle (which lets a
    // replace through) stays open.
    if (MoveFileExA(temp, GetPath(), flags))
        return true;
    // Only a refused access leads to the second way; for other errors the lock's handle has not
    // been touched.
    if (GetLastError() != ERROR_ACCESS_DENIED)
        return false;
    // Wine replaces no file that is open: the lock's handle goes just before
    // the move. The new album is held by the caller's handle from the move
    // on; a writer that came in between makes the move fail, and then the
    // lock is taken again if it can be.
    CloseHandle(m_file);
    // Marks the handle as gone, so Write and Unlock do not close it twice.
    m_file = INVALID_HANDLE_VALUE;
    if (MoveFileExA(temp, GetPath(), flags))
        return true;
    m_file = CreateFileA(GetPath(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    // Without a handle there is no lock to claim, so later writes are refused.
    if (m_file == INVALID_HANDLE_VALUE)
        m_locked = 0;
    return false;
}

// Looks in file order and without regard to case, trying the last hit first, since callers read
// many keys of one section in a row. The cached index is checked against the count and the name
// before use.
OvkNAlbumSection* OvkNAlbumData::FindSection(const char* name)
{
    using namespace ovkn_album;
    if (name == nullptr)
        return nullptr;
    if (m_cachedIndex >= 0 && m_cachedIndex < GetSectionCount() &&
        Compare(m_sections[static_cast<size_t>(m_cachedIndex)]->GetName(), name) == 0)
        return m_sections[static_cast<size_t>(m_cachedIndex)];
    for (size_t i = 0; i < m_sections.size(); ++i)
        if (Compare(m_sections[i]->GetName(), name) == 0) {
            m_cachedIndex = static_cast<int>(i);
            return m_sections[i];
        }
    return nullptr;
}

// A new section goes to the end and does not set m_modified; while it has no items, Write leaves
// it out. Null means that memory ran out.
OvkNAlbumSection* OvkNAlbumData::FindOrCreateSection(const char* name)
{
    OvkNAlbumSection* s = FindSection(name);
    if (s != nullptr)
        return s;
    s = new (std::nothrow) OvkNAlbumSection(name);
    if (s != nullptr)
        m_sections.push_back(s);
    return s;
}

// A key stored with an empty value gives the empty text, not the default.
CString OvkNAlbumData::GetString(const char* section, const char* key, const char* defaultValue)
{
    OvkNAlbumSection* s = FindSection(section);
    const int i = s != nullptr && key != nullptr ? s->FindKey(key) : -1;
    return i >= 0 ? s->items[static_cast<size_t>(i)].value : CString(defaultValue != nullptr ? defaultValue : "");
}

// The default is for a missing key. A stored value that is not a number gives 0.
int OvkNAlbumData::GetInt(const char* section, const char* key, int defaultValue)
{
    OvkNAlbumSection* s = FindSection(section);
    const int i = s != nullptr && key != nullptr ? s->FindKey(key) : -1;
    return i >= 0 ? ovkn_album::ParseInt(s->items[static_cast<size_t>(i)].value) : defaultValue;
}

// A null argument widens the change: null value removes the key, null key the section, null
// section the whole content. The file stays as it is until Write.
int OvkNAlbumData::SetString(const char* section, const char* key, const char* value)
{
    using namespace ovkn_album;
    if (section == nullptr) {
        Clear();
        m_modified = 1;
        return 1;
    }
    if (key == nullptr) {
        for (size_t i = 0; i < m_sections.size(); ++i)
            if (Compare(m_sections[i]->GetName(), section) == 0) {
                delete m_sections[i];
                m_sections.erase(m_sections.begin() + static_cast<ptrdiff_t>(i));
                // The sections behind the removed one have moved down, so the cached index may
                // name another.
                m_cachedIndex = -1;
                m_modified = 1;
                break;
            }
        return 1;
    }
    OvkNAlbumSection* s = FindOrCreateSection(section);
    if (s == nullptr)
        return 1;
    const int i = s->FindKey(key);
    if (i >= 0 && value != nullptr) {
        // Setting the value already held leaves m_modified alone, which saves rewriting the file.
        if (strcmp(s->items[static_cast<size_t>(i)].value, value) != 0) {
            s->items[static_cast<size_t>(i)].value = value;
            m_modified = 1;
        }
    } else if (i >= 0) {
        s->items.erase(s->items.begin() + i);
        m_modified = 1;
    } else if (value != nullptr) {
        OvkNAlbumItem item;
        item.key = key;
        item.value = value;
        s->AddItem(item);
        m_modified = 1;
    }
    return 1;
}

int OvkNAlbumData::SetInt(const char* section, const char* key, int value)
{
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return SetString(section, key, text);
}

// ---------------------------------------------------------------- accessor

OvkNAlbumAccess::OvkNAlbumAccess(const char* folder)
{
    if (folder != nullptr)
        (void)Open(folder);
}

OvkNAlbumAccess::~OvkNAlbumAccess()
{
    (void)Close();
}

// Opens the folder's album after closing, and saving, the one held before. Answers 0, or 2 when
// the folder is not found or no copy can be had.
int OvkNAlbumAccess::Open(const char* folder)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    (void)CloseLocked(true);
    if (folder == nullptr)
        return 2;
    CString path = OvkNTrimPathSeparator(folder).c_str();
    // A drive root such as C: has no directory entry for FindFirstFileA to find, so the kind of
    // drive is tested instead.
    if (path.GetLength() == 2 && path[1] == ':') {
        path += "\\";
        const UINT type = GetDriveTypeA(path);
        if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED && type != DRIVE_REMOTE && type != DRIVE_CDROM &&
            type != DRIVE_RAMDISK)
            return 2;
    } else {
        WIN32_FIND_DATAA d;
        HANDLE h = FindFirstFileA(path, &d);
        if (h == INVALID_HANDLE_VALUE)
            return 2;
        FindClose(h);
        if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || strcmp(d.cFileName, ".") == 0 ||
            strcmp(d.cFileName, "..") == 0)
            return 2;
        // The folder as found on disk.
        const int slash = OvkZMbcs::ReverseFindChar(path, '\\');
        // The last part takes its spelling from the disk: c:\pics\SUMMER stored as Summer gives
        // c:\pics\Summer\. The final separator is what GetPath and MakeTimestamp build on.
        path = (slash >= 0 ? path.Left(slash + 1) : CString()) + d.cFileName + "\\";
    }
    m_album = OvkNAlbumData::Get(path);
    return m_album != nullptr ? 0 : 2;
}

// Shared end of both closes; the caller holds m_lock. The result of the save is dropped, so a
// caller that has to know it uses Save or Unlock first.
int OvkNAlbumAccess::CloseLocked(bool save)
{
    m_enumIndex = -1;
    if (m_album == nullptr)
        return 0;
    // Has to come before the unlock, because UnlockLocked saves whatever is marked as modified.
    if (!save)
        m_album->ClearModified();
    (void)UnlockLocked();
    m_album->Release();
    m_album = nullptr;
    return 0;
}

int OvkNAlbumAccess::Close()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return CloseLocked(true);
}

int OvkNAlbumAccess::CloseDiscard()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return CloseLocked(false);
}

int OvkNAlbumAccess::Reload()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_album == nullptr)
        return 1;
    // Whether this accessor holds the lock decides between rereading through the lock's handle and
    // being refused with 5.
    const int r = m_album->Load(m_locked != 0);
    return r == -1 ? 4 : r;
}

int OvkNAlbumAccess::Lock()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_album == nullptr)
        return 1;
    // Locks do not count up: a second Lock changes nothing, and one Unlock releases it.
    if (m_locked)
        return 0;
    const int r = m_album->Lock();
    m_locked = r == 0;
    return r;
}

bool OvkNAlbumAccess::IsLocked()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_album != nullptr && m_locked != 0;
}

// Answers 0 when saved or nothing was changed, 1 without an album, 3 without the lock and 4 when
// Write fails. The caller holds m_lock.
int OvkNAlbumAccess::SaveLocked()
{
    if (m_album == nullptr)
        return 1;
    if (!m_locked)
        return 3;
    return m_album->Write() == 1 ? 0 : 4;
}

int OvkNAlbumAccess::Save()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return SaveLocked();
}

// Saves first, while the lock still keeps other writers out, and then lets go even if the save
// failed; the result is the save's.
int OvkNAlbumAccess::UnlockLocked()
{
    const int r = SaveLocked();
    if (m_locked && m_album != nullptr)
        m_album->Unlock();
    m_locked = 0;
    return r;
}

int OvkNAlbumAccess::Unlock()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return UnlockLocked();
}

int OvkNAlbumAccess::GetSectionCount()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_album != nullptr ? m_album->GetSectionCount() : 0;
}

// The text belongs to the section, so a reload, a lock or the removal of that section ends its
// life. Copy it to keep it.
const char* OvkNAlbumAccess::GetSectionName(int index)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_album == nullptr || index < 0 || index >= m_album->GetSectionCount())
        return nullptr;
    return m_album->GetSection(index)->GetName();
}

int OvkNAlbumAccess::GetInt(const char* section, const char* key, int defaultValue)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_album != nullptr ? m_album->GetInt(section, key, defaultValue) : defaultValue;
}

CString OvkNAlbumAccess::GetString(const char* section, const char* key, const char* defaultValue)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_album != nullptr ? m_album->GetString(section, key, defaultValue)
                              : CString(defaultValue != nullptr ? defaultValue : "");
}

// Without the write lock the change is refused with 3, so memory does not drift from a file others
// may be writing.
int OvkNAlbumAccess::SetString(const char* section, const char* key, const char* value)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_album == nullptr || !m_locked)
        return 3;
    (void)m_album->SetString(section, key, value);
    return 0;
}

int OvkNAlbumAccess::SetInt(const char* section, const char* key, int value)
{
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return SetString(section, key, text);
}

// Starts a walk that holds the write lock until NextSection runs out or EndEnum is called; a lock
// taken beforehand is let go then too. Answers 0 when a walk is under way or the lock is not to be
// had.
int OvkNAlbumAccess::BeginEnum(bool includeAll)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_enumIndex != -1 || Lock() != 0)
        return 0;
    m_includeAll = includeAll ? 1 : 0;
    // The walk goes from the last section down, so removing the section just returned does not
    // shift those still to come.
    m_enumIndex = m_album->GetSectionCount() - 1;
    return 1;
}

const char* OvkNAlbumAccess::NextSection()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_locked || m_album == nullptr)
        return nullptr;
    while (m_enumIndex >= 0) {
        // The index moves on before the name is returned, so a removal between two calls does not
        // upset it.
        const char* name = m_album->GetSection(m_enumIndex--)->GetName();
        if (m_includeAll || (name[0] != '.' && strpbrk(name, "*?") == nullptr))
            return name;
    }
    // The end of the walk also saves, which is when removals made along the way reach the disk.
    m_enumIndex = -1;
    (void)UnlockLocked();
    return nullptr;
}

// For leaving a walk early. After a walk that ran to its end the lock is already gone and this
// does nothing more.
int OvkNAlbumAccess::EndEnum()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_enumIndex = -1;
    if (m_locked)
        (void)UnlockLocked();
    return 0;
}
