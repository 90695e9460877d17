// A folder's image-information file: opened under its lock file, read into a
// window-layer manager, and written back through a temporary file that
// replaces it in one step.
#include "OvkXImageInfo.h"

#include <io.h>
#include <stddef.h>
#include <stdio.h>
#include <stdint.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "CatalogueFiles.h"
#include "OvkFImageLink.h"
#include "OvkXShellLink.h"
#include "OvkZFileFormat.h"
#include "OvkZString.h"

namespace {
namespace ovkx_image_manager_io {

const char kInfoName[] = "$ImgInfo.iaf";
const char kLockName[] = "$ImgInfo.lck";
const char kBackupSuffix[] = ".bak";
const int kFolderLimit = 512;  // longest full folder path taken
const DWORD kTempAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;

std::atomic<OvkXImageManagerIO::FaultHook> g_faultHook{nullptr};

bool Fault(const char* step)
{
    const OvkXImageManagerIO::FaultHook hook = g_faultHook.load();
    return hook != nullptr && hook(step) != 0;
}

// Renames an open file (opened with DELETE access) over target in one step:
// the rename a move of the closed file makes, without opening it again by
// name, querying it and closing that second handle (three more requests to
// Wine's server for each save).
bool RenameOpenFile(HANDLE file, const char* target)
{
    const int chars = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, target, -1, nullptr, 0);
    if (chars <= 1)
        return false;
    const size_t bytes = offsetof(FILE_RENAME_INFO, FileName) + static_cast<size_t>(chars) * sizeof(WCHAR);
    std::vector<uint64_t> room((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(room.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(chars - 1) * sizeof(WCHAR);
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, target, -1, info->FileName, chars) != chars)
        return false;
    return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(bytes)) != 0;
}

// A container held in memory: the file is read in one transfer when opened
// and written in one transfer (then flushed) when closed. The image model
// seeks between its records, and every seek of a buffered stream costs a
// file transfer, which under Wine made a 5,000-entry file take seconds.
// Every write passes the test seam first.
class MemoryContainer : public OvkZFileFormat {
public:
    ~MemoryContainer()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    OvkZResult OpenRead(const char* name) override
    {
        if (m_active || name == nullptr)
            return kOvkErrContainerOpen;
        HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return kOvkErrContainerOpen;
        LARGE_INTEGER size;
        DWORD got = 0;
        bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= 0 && size.QuadPart < INT32_MAX;
        if (ok) {
            m_bytes.resize(static_cast<size_t>(size.QuadPart));
            ok = m_bytes.empty() || (ReadFile(h, m_bytes.data(), static_cast<DWORD>(m_bytes.size()), &got, nullptr) &&
                                     got == m_bytes.size());
        }
        CloseHandle(h);
        if (!ok)
            return kOvkErrContainerOpen;
        m_position = 0;
        m_active = true;
        m_writing = false;
        return kOvkOk;
    }
    OvkZResult CreateNew(const char* name) override { return StartWrite(name, CREATE_NEW, kOvkErrContainerCreate); }
    OvkZResult OpenWrite(const char* name) override { return StartWrite(name, CREATE_ALWAYS, kOvkErrContainerOpen); }
    OvkZResult CloseFile() override
    {
        const std::string target = std::move(m_replaceTarget);
        m_replaceTarget.clear();
        m_replaced = false;
        if (!m_active)
            return kOvkErrContainerClose;
        const bool settled = Settle() == kOvkOk;
        m_active = false;
        if (!m_writing)
            return kOvkOk;
        DWORD put = 0;
        bool ok = settled && !Fault("flush") &&
                  (m_bytes.empty() ||
                   (WriteFile(m_handle, m_bytes.data(), static_cast<DWORD>(m_bytes.size()), &put, nullptr) &&
                    put == m_bytes.size()));
        if (ok && m_hasLaterThan) {
            // The written file's time must be later than the file it
            // replaces: in the same second, or behind an earlier time, it
            // becomes that time plus 2 seconds (set before the flush, so the
            // time reaches the disk with the bytes).
            FILETIME now;
            GetSystemTimeAsFileTime(&now);
            using ovkn_files::FileTimeSeconds;
            if (FileTimeSeconds(now) <= FileTimeSeconds(m_laterThan)) {
                const FILETIME later = ovkn_files::FileTimeFromSeconds(FileTimeSeconds(m_laterThan) + 2);
                (void)SetFileTime(m_handle, nullptr, nullptr, &later);
            }
        }
        ok = ok && FlushFileBuffers(m_handle);
        // The written and flushed file replaces the target in one step, by
        // its own handle; where that rename is refused it is moved by name
        // once closed.
        const bool replace = ok && !target.empty() && !Fault("replace");
        const bool renamedOpen = replace && m_renamable && RenameOpenFile(m_handle, target.c_str());
        ok = (CloseHandle(m_handle) || renamedOpen) && ok;
        m_handle = INVALID_HANDLE_VALUE;
        m_replaced = renamedOpen || (ok && replace &&
                                     MoveFileExA(m_name.c_str(), target.c_str(),
                                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0);
        return ok ? kOvkOk : kOvkErrContainerWrite;
    }
    OvkZResult WriteBytes(const void* data, int length) override
    {
        if (!m_active || !m_writing || length < 0 || (length > 0 && data == nullptr) || Fault("write") ||
            Settle() != kOvkOk)
            return kOvkErrContainerWrite;
        return Put(static_cast<const uint8_t*>(data), static_cast<size_t>(length));
    }
    // Appends bytes that stay where they are and unchanged until the
    // container's next other operation: a copy that follows the previous
    // one in memory joins it, so a run of neighbouring records is copied in
    // one piece when the container next needs its bytes.
    OvkZResult AppendLater(const uint8_t* data, size_t length)
    {
        if (!m_active || !m_writing || (length > 0 && data == nullptr) || Fault("write"))
            return kOvkErrContainerWrite;
        if (m_laterLength > 0 && data == m_later + m_laterLength) {
            m_laterLength += length;
            return kOvkOk;
        }
        if (Settle() != kOvkOk)
            return kOvkErrContainerWrite;
        if (m_position != m_bytes.size())
            return Put(data, length);
        m_later = data;
        m_laterLength = length;
        return kOvkOk;
    }
    OvkZResult ReadBytes(void* data, int length) override
    {
        if (!m_active || length < 0 || (length > 0 && data == nullptr) || Settle() != kOvkOk ||
            static_cast<size_t>(length) > m_bytes.size() - m_position)
            return kOvkErrContainerRead;
        if (length > 0)
            memcpy(data, m_bytes.data() + m_position, static_cast<size_t>(length));
        m_position += static_cast<size_t>(length);
        return kOvkOk;
    }
    OvkZResult Tell(int* position) override
    {
        if (!m_active)
            return kOvkErrContainerTell;
        // Bytes appended later count as written.
        if (position != nullptr)
            *position = static_cast<int>(m_position + m_laterLength);
        return kOvkOk;
    }
    OvkZResult GetFileLength(int* length) override
    {
        if (!m_active || Settle() != kOvkOk)
            return kOvkErrContainerRead;
        if (length != nullptr)
            *length = static_cast<int>(m_bytes.size());
        return kOvkOk;
    }
    // The attributes a file is created with (before CreateNew / OpenWrite).
    void SetCreateAttributes(DWORD attributes) { m_createAttributes = attributes; }
    // Files written from now on are opened so that they can be renamed by
    // their handle (before CreateNew / OpenWrite).
    void SetRenamable() { m_renamable = true; }
    // The file the written file replaces when the next close has written and
    // flushed it (set just before that close); Replaced() tells whether it did.
    void SetReplaceTarget(const char* path) { m_replaceTarget = path; }
    bool Replaced() const { return m_replaced; }
    // The time the written file's last-write time is to come after (see
    // CloseFile).
    void SetLaterThan(const FILETIME& time)
    {
        m_laterThan = time;
        m_hasLaterThan = true;
    }
    // Room for a file of this length, so that writing it moves no bytes.
    // A buffer that must grow gets a quarter more, so that a file growing by
    // a record per save does not move to new memory at every save.
    void Reserve(size_t bytes)
    {
        if (m_bytes.capacity() >= bytes)
            return;
        try {
            m_bytes.reserve(bytes + bytes / 4);
        } catch (const std::bad_alloc&) {
            // grown as written instead
        }
    }
    size_t Length() const { return m_bytes.size() + m_laterLength; }
    // Hands the container a buffer to write into (its capacity is used,
    // its bytes dropped) and takes it back: a buffer kept from save to save
    // spares a fresh allocation of the whole file and its first touch.
    void SwapBuffer(std::vector<uint8_t>* buffer)
    {
        m_laterLength = 0;
        m_bytes.swap(*buffer);
    }
    OvkZResult Seek(int offset) override
    {
        // Reading never seeks past the end; writing may (the gap reads as zeros).
        if (!m_active || offset < 0 || Settle() != kOvkOk ||
            (!m_writing && static_cast<size_t>(offset) > m_bytes.size()))
            return kOvkErrContainerSeek;
        m_position = static_cast<size_t>(offset);
        return kOvkOk;
    }

private:
    // Appends at the position (the end, or inside after a seek back).
    OvkZResult Put(const uint8_t* bytes, size_t n)
    {
        try {
            // A seek past the end leaves a gap of zeros; bytes beyond the
            // end are appended, never zeroed first.
            if (m_position > m_bytes.size())
                m_bytes.resize(m_position);
            const size_t inside = std::min(n, m_bytes.size() - m_position);
            if (inside > 0)
                memcpy(m_bytes.data() + m_position, bytes, inside);
            if (inside < n)
                m_bytes.insert(m_bytes.end(), bytes + inside, bytes + n);
        } catch (const std::bad_alloc&) {
            return kOvkErrContainerWrite;
        }
        m_position += n;
        return kOvkOk;
    }
    // Copies the bytes appended later into the buffer.
    OvkZResult Settle()
    {
        if (m_laterLength == 0)
            return kOvkOk;
        const uint8_t* later = m_later;
        const size_t n = m_laterLength;
        m_laterLength = 0;
        return Put(later, n);
    }
    OvkZResult StartWrite(const char* name, DWORD disposition, OvkZResult failure)
    {
        if (m_active || name == nullptr)
            return failure;
        // Renaming the file by its handle needs DELETE access.
        const DWORD access = GENERIC_WRITE | (m_renamable ? DELETE : 0);
        m_handle = CreateFileA(name, access, 0, nullptr, disposition, m_createAttributes, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE)
            return failure;
        m_name = name;
        m_replaced = false;
        m_bytes.clear();
        m_laterLength = 0;
        m_position = 0;
        m_active = true;
        m_writing = true;
        return kOvkOk;
    }

    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
    const uint8_t* m_later = nullptr;  // not owned; bytes appended later (see AppendLater)
    size_t m_laterLength = 0;
    bool m_active = false;
    bool m_writing = false;
    HANDLE m_handle = INVALID_HANDLE_VALUE;  // the file being written
    DWORD m_createAttributes = FILE_ATTRIBUTE_NORMAL;
    std::string m_name;           // the file being written
    std::string m_replaceTarget;  // what it replaces when closed, if anything
    bool m_renamable = false;
    bool m_replaced = false;
    FILETIME m_laterThan = {0, 0};
    bool m_hasLaterThan = false;
};

// The lock: the lock file created (or truncated) for writing as a C stream,
// every other opening denied for a writer and none for a reader (the sharing
// the C library's shared open gives with _SH_DENYRW and _SH_DENYNO). A
// writer's lock file is deleted when its stream closes, by the system, so
// giving the lock up needs no second opening of the file to delete it; a
// reader's may still be open by other readers, so it is deleted by name.
FILE* OpenLock(const char* path, bool forWriting)
{
    HANDLE h = CreateFileA(path, GENERIC_WRITE | (forWriting ? DELETE : 0),
                           forWriting ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | (forWriting ? FILE_FLAG_DELETE_ON_CLOSE : 0), nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
    if (fd == -1) {
        CloseHandle(h);
        if (!forWriting)
            DeleteFileA(path);
        return nullptr;
    }
    FILE* lock = _fdopen(fd, "wb");
    if (lock == nullptr) {
        _close(fd);
        if (!forWriting)
            DeleteFileA(path);
    }
    return lock;
}

void CloseLock(FILE* lock, const char* path, bool forWriting)
{
    fclose(lock);
    // A reader's fails harmlessly while other readers still hold it open.
    if (!forWriting)
        DeleteFileA(path);
}

bool FileExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Whether an existing file can be opened for reading at all (a file held
// with reading denied, or one we may not read, cannot).
bool CanOpenForReading(const char* path)
{
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

// The manager of a lookup: the caller's, or the picture folder's file
// opened here and closed (saving content only) when the scope ends.
class ScopedManager {
public:
    ScopedManager(OvkXImageManagerIO* given, const char* picturePath, bool forWriting) : m_manager(given)
    {
        if (m_manager == nullptr && picturePath != nullptr) {
            m_manager = OvkXImageManagerIO::Open(OvkFolderOfPath(picturePath), forWriting);
            m_owned = true;
        }
    }
    ~ScopedManager() { (void)Finish(); }
    ScopedManager(const ScopedManager&) = delete;
    ScopedManager& operator=(const ScopedManager&) = delete;

    OvkXImageManagerIO* get() const { return m_manager; }
    // Closes a manager opened here, saving it; the save's code (0 when the
    // manager is the caller's).
    int Finish()
    {
        int r = 0;
        if (m_owned && m_manager != nullptr)
            r = OvkXImageManagerIO::Close(m_manager, true, true);
        m_manager = m_owned ? nullptr : m_manager;
        m_owned = false;
        return r;
    }

private:
    OvkXImageManagerIO* m_manager;
    bool m_owned = false;
};

// The link a picture is recorded under: its disc path on a CD drive holding
// a known disc, else the path as given.
void PictureLink(const char* picturePath, OvkFImageLinkDescriptor* link)
{
    OvkZString path;
    if (OvkXGetDiscPath(&path, picturePath) != 0)
        path = picturePath;
    link->SetPath(path, true);
}

int FindPicture(OvkXImageManagerIO* manager, const char* picturePath)
{
    OvkFImageLinkDescriptor link;
    PictureLink(picturePath, &link);
    return manager->FindByLink(&link);
}

// An element without inline bodies writes a record that does not depend on
// where it lands: its offsets count from its own start and its links are
// relative to the folder. An inline body's picture may record positions in
// the file, so such an element is written each time.
bool HasPlaceFreeRecord(OvkFImageElement* element)
{
    for (int32_t i = 0; i < element->GetBodyCount(); ++i) {
        OvkFImageBody* body = element->GetBody(i);
        if (body == nullptr || body->IsInline())
            return false;
    }
    return true;
}

bool IsLinkElement(OvkFImageElement* element)
{
    OvkFImageBody* primary = element != nullptr ? element->GetPrimaryBody() : nullptr;
    return primary != nullptr && primary->GetKind() == OvkFImageTypes::kBodyLink;
}

// The last file saved, kept parsed: renames and moves open, change and save
// the same folder's file one picture at a time, and reading a 5,000-entry
// file costs far more than the change. The manager is handed to the next
// open for writing of that file as long as the file is still the one it
// wrote (same size, write and creation time), which a save by anyone else
// changes.
class SavedCache {
public:
    ~SavedCache() { delete m_manager; }

    static bool IdentityOf(const char* path, WIN32_FILE_ATTRIBUTE_DATA* out)
    {
        return GetFileAttributesExA(path, GetFileExInfoStandard, out) != 0;
    }
    // The kept manager of the file at path, given up by the cache, or null;
    // with it the file's attributes read to make sure of it.
    OvkXImageManagerIO* Take(const char* path, WIN32_FILE_ATTRIBUTE_DATA* now)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_manager == nullptr || m_path.CompareNoCase(path) != 0)
            return nullptr;
        OvkXImageManagerIO* kept = m_manager;
        m_manager = nullptr;
        if (!IdentityOf(path, now) || !SameFile(*now, m_identity)) {
            delete kept;
            return nullptr;
        }
        return kept;
    }
    // Keeps a manager whose content is now the file's at path.
    void Keep(OvkXImageManagerIO* manager, const char* path, const WIN32_FILE_ATTRIBUTE_DATA& identity)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        delete m_manager;
        m_manager = manager;
        m_path = path;
        m_identity = identity;
    }

private:
    static bool SameFile(const WIN32_FILE_ATTRIBUTE_DATA& a, const WIN32_FILE_ATTRIBUTE_DATA& b)
    {
        return a.nFileSizeLow == b.nFileSizeLow && a.nFileSizeHigh == b.nFileSizeHigh &&
               CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0 &&
               CompareFileTime(&a.ftCreationTime, &b.ftCreationTime) == 0;
    }

    std::mutex m_lock;
    OvkXImageManagerIO* m_manager = nullptr;  // owned, holds no lock file
    OvkZString m_path;
    WIN32_FILE_ATTRIBUTE_DATA m_identity = {};
};

SavedCache g_saved;

}  // namespace ovkx_image_manager_io
}  // namespace

OvkZString OvkXGetImageInfoFolder(const char* folder)
{
    using namespace ovkx_image_manager_io;
    char full[kFolderLimit + 1];
    const DWORD n = GetFullPathNameA(folder != nullptr && folder[0] != 0 ? folder : "./", sizeof full, full, nullptr);
    // A path that does not fit is refused, never cut.
    if (n == 0 || n >= sizeof full)
        return OvkZString();
    OvkZString out(full);
    const int last = OvkZMbcs::ReverseFindChar(full, '\\');
    const int slash = OvkZMbcs::ReverseFindChar(full, '/');
    const int length = out.GetLength();
    if ((last < 0 || last != length - 1) && (slash < 0 || slash != length - 1))
        out += '/';
    return out;
}

void OvkXImageManagerIO::SetFaultHook(FaultHook hook)
{
    using namespace ovkx_image_manager_io;
    g_faultHook.store(hook);
}

OvkXImageManagerIO* OvkXImageManagerIO::Open(const char* folder, bool forWriting)
{
    using namespace ovkx_image_manager_io;
    const OvkZString base = OvkXGetImageInfoFolder(folder);
    if (base.IsEmpty())
        return nullptr;
    const OvkZString infoPath = base + kInfoName;
    const OvkZString lockPath = base + kLockName;
    // No waiting and no retry: a lock held elsewhere answers null at once.
    FILE* lock = OpenLock(lockPath, forWriting);
    if (lock == nullptr)
        return nullptr;
    auto giveUp = [&]() -> OvkXImageManagerIO* {
        CloseLock(lock, lockPath, forWriting);
        return nullptr;
    };
    std::unique_ptr<OvkXImageManagerIO> manager(new (std::nothrow) OvkXImageManagerIO);
    if (!manager)
        return giveUp();
    manager->m_infoPath = infoPath;
    manager->m_lockPath = lockPath;
    manager->m_writable = forWriting;
    if (forWriting) {
        WIN32_FILE_ATTRIBUTE_DATA identity;
        if (OvkXImageManagerIO* kept = g_saved.Take(infoPath, &identity)) {
            kept->m_lock = lock;
            // Read under the lock just now: the time the save's time rule
            // compares with.
            kept->m_fileWriteTime = identity.ftLastWriteTime;
            kept->m_knowsFileWriteTime = true;
            kept->m_lockPath = lockPath;
            kept->m_writable = true;
            return kept;
        }
    }

    MemoryContainer container;
    if (container.Open(infoPath) != kOvkOk) {
        if (!forWriting || !FileExists(infoPath))
            return forWriting ? (manager->m_lock = lock, manager.release()) : giveUp();
        // The file is there but did not open as a container: when it cannot
        // be opened at all nothing may replace it; when it is damaged it is
        // kept beside before an empty manager takes its place.
        if (!CanOpenForReading(infoPath))
            return giveUp();
        const OvkZString backup = infoPath + kBackupSuffix;
        if (!MoveFileExA(infoPath, backup, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return giveUp();
        manager->m_lock = lock;
        return manager.release();
    }
    for (;;) {
        int kind = 0, value = 0, length = 0;
        if (container.NextBlock(&kind, &value, &length) != kOvkOk) {
            (void)container.Close();
            return giveUp();
        }
        if (kind == kBlockKind)
            break;
    }
    const OvkZResult r = manager->ReadFrom(&container, nullptr);
    manager->m_fileBytes = container.Length();
    (void)container.Close();
    if (r != kOvkOk)
        return giveUp();
    manager->m_lock = lock;
    return manager.release();
}

int OvkXImageManagerIO::Save(bool contentOnly)
{
    // Elements that may have changed are looked up in sorted order.
    std::sort(m_changed.begin(), m_changed.end(), std::less<OvkFImageElement*>());
    m_changed.erase(std::unique(m_changed.begin(), m_changed.end()), m_changed.end());
    m_newRecords.clear();
    m_nextRecord = 0;
    const int r = WriteAndReplace(contentOnly);
    m_changed.clear();
    if (r != kOvkOk) {
        // The failed save's bytes are not the file: everything is written
        // again next time.
        m_records.clear();
        m_newRecords.clear();
        return r;
    }
    // The bytes just written are the file now, and the records this save
    // placed in them are the ones kept; an element it left out has none.
    m_savedBytes.swap(m_saveBuffer);
    m_records.swap(m_newRecords);
    m_newRecords.clear();
    return r;
}

int OvkXImageManagerIO::WriteAndReplace(bool contentOnly)
{
    using namespace ovkx_image_manager_io;
    const OvkZString temp = m_infoPath + ".tmp";
    MemoryContainer container;
    if (Fault("create"))
        return kOvkErrContainerCreate;
    container.SwapBuffer(&m_saveBuffer);
    // The buffer goes back to the manager however the save ends.
    struct GiveBack {
        MemoryContainer& c;
        std::vector<uint8_t>& b;
        ~GiveBack() { c.SwapBuffer(&b); }
    } giveBack{container, m_saveBuffer};
    container.Reserve(m_fileBytes + m_fileBytes / 8 + 4096);
    // Made hidden at once (creating over a hidden leftover of an earlier
    // save asks for its attributes).
    container.SetCreateAttributes(kTempAttributes);
    container.SetRenamable();
    OvkZResult r = container.CreateAlways(temp);
    if (r != kOvkOk && !container.IsOpen())
        r = container.Create(temp);
    if (r != kOvkOk) {
        if (container.IsOpen())
            (void)container.Close();
        DeleteFileA(temp);
        return r;
    }
    // Readers notice a change by a later time: a new time that is not later
    // than the old one (the same second, or an old time already moved on by
    // this rule) becomes the old time plus 2 seconds. The temporary file
    // gets that time before it is flushed, and the move keeps it.
    FILETIME old;
    if (m_knowsFileWriteTime)
        container.SetLaterThan(m_fileWriteTime);
    else if (ovkn_files::GetWriteTimeAt(m_infoPath, &old))
        container.SetLaterThan(old);
    m_knowsFileWriteTime = false;
    r = container.BeginBlock(kBlockKind, 0);
    if (r == kOvkOk) {
        m_saving = &container;
        m_savingContentOnly = contentOnly;
        m_savedElements = 0;
        r = WriteTo(&container, nullptr, contentOnly);
        m_saving = nullptr;
    }
    if (r == kOvkOk)
        r = container.EndBlock();
    m_fileBytes = container.Length();
    // Writes, times and flushes the file, then, when all that went well,
    // moves it over the old one in one step: readers see the old file or the
    // new one, never neither. A save that failed replaces nothing.
    if (r == kOvkOk)
        container.SetReplaceTarget(m_infoPath);
    const OvkZResult closed = container.Close();
    if (container.IsOpen())
        (void)container.Close();
    if (r == kOvkOk)
        r = closed;
    if (r == kOvkOk && !container.Replaced())
        r = kOvkErrContainerWrite;
    if (r != kOvkOk) {
        DeleteFileA(temp);
        return r;
    }
    return kOvkOk;
}

void OvkXImageManagerIO::ReleaseLock()
{
    if (m_lock == nullptr)
        return;
    ovkx_image_manager_io::CloseLock(m_lock, m_lockPath, m_writable);
    m_lock = nullptr;
}

OvkXImageManagerIO::~OvkXImageManagerIO()
{
    ReleaseLock();
}

void OvkXImageManagerIO::ElementMayChange(OvkFImageElement* element)
{
    if (m_records.empty())
        return;
    // A caller that hands out most elements gets them all written again,
    // rather than a list longer than the records.
    if (m_changed.size() >= m_records.size()) {
        m_records.clear();
        m_changed.clear();
        return;
    }
    try {
        m_changed.push_back(element);
    } catch (const std::bad_alloc&) {
        m_records.clear();  // nothing is copied then
        m_changed.clear();
    }
}

bool OvkXImageManagerIO::MayHaveChanged(OvkFImageElement* element) const
{
    // Mostly none or the one or two elements of a carry-over.
    if (m_changed.size() <= 8)
        return std::find(m_changed.begin(), m_changed.end(), element) != m_changed.end();
    return std::binary_search(m_changed.begin(), m_changed.end(), element, std::less<OvkFImageElement*>());
}

const OvkXImageManagerIO::SavedRecord* OvkXImageManagerIO::NextRecordFor(OvkFImageElement* element)
{
    // The records of elements that may have changed, and in a save of own
    // data only those of elements without, are passed over; the next one
    // left is the only one that can be this element's (elements keep their
    // order), and any other element is written anew.
    while (m_nextRecord < m_records.size()) {
        const SavedRecord& next = m_records[m_nextRecord];
        if (next.element == element && !MayHaveChanged(element))
            return &m_records[m_nextRecord++];
        if (!MayHaveChanged(next.element) && (next.ownData || !m_savingContentOnly))
            return nullptr;
        ++m_nextRecord;
    }
    return nullptr;
}

OvkZResult OvkXImageManagerIO::WriteElement(OvkZFileFormat* container, OvkZProgress* progress,
                                            const OvkFImageWriteArgs& args, OvkFImageElement* element)
{
    using namespace ovkx_image_manager_io;
    // Only the own save's records are kept: a write elsewhere, or one that
    // reports progress per body, goes through the element.
    if (container == nullptr || container != m_saving || progress != nullptr)
        return OvkXImageManager::WriteElement(container, progress, args, element);
    // m_saving is only ever the save's own memory container.
    MemoryContainer* memory = static_cast<MemoryContainer*>(container);
    ++m_savedElements;
    int start = 0;
    OvkZResult r = container->Tell(&start);
    if (r != kOvkOk || start < 0)
        return r != kOvkOk ? r : kOvkErrContainerTell;
    const size_t at = static_cast<size_t>(start);
    const SavedRecord* kept = NextRecordFor(element);
    if (kept != nullptr && kept->offset <= m_savedBytes.size() && kept->length <= m_savedBytes.size() - kept->offset &&
        kept->length <= static_cast<size_t>(INT32_MAX)) {
        try {
            m_newRecords.push_back(SavedRecord{element, at, kept->length, kept->ownData});
        } catch (const std::bad_alloc&) {
            // written again next time
        }
        // Copied when the container next needs its bytes, together with
        // the neighbouring records copied after it.
        return memory->AppendLater(m_savedBytes.data() + kept->offset, kept->length);
    }
    r = OvkXImageManager::WriteElement(container, progress, args, element);
    int end = 0;
    if (r == kOvkOk && HasPlaceFreeRecord(element) && container->Tell(&end) == kOvkOk && end >= start) {
        try {
            // In a save of own data only, every element written has some.
            const bool ownData = m_savingContentOnly || element->HasOwnData();
            m_newRecords.push_back(SavedRecord{element, at, static_cast<size_t>(end) - at, ownData});
        } catch (const std::bad_alloc&) {
            // written again next time
        }
    }
    return r;
}

int OvkXImageManagerIO::Close(OvkXImageManagerIO* manager, bool save, bool contentOnly)
{
    using namespace ovkx_image_manager_io;
    if (manager == nullptr)
        return 0;
    int r = 0;
    if (manager->m_writable && save) {
        r = manager->Save(contentOnly);
        WIN32_FILE_ATTRIBUTE_DATA identity;
        // Kept only while it holds what the file holds; the lock goes first.
        if (r == 0 && SavedCache::IdentityOf(manager->m_infoPath, &identity)) {
            // When the save wrote every element there is none to drop.
            if (contentOnly && manager->m_savedElements != manager->GetCount())
                manager->RemoveWithoutOwnData();
            manager->ReleaseLock();
            g_saved.Keep(manager, manager->m_infoPath, identity);
            return r;
        }
    }
    delete manager;
    return r;
}

OvkFImageElement* OvkXGetImageElement(const char* picturePath, OvkXImageManagerIO* manager)
{
    using namespace ovkx_image_manager_io;
    if (picturePath == nullptr || picturePath[0] == 0)
        return nullptr;
    ScopedManager m(manager, picturePath, false);
    if (m.get() == nullptr)
        return nullptr;
    const int position = FindPicture(m.get(), picturePath);
    OvkFImageElement* found = position >= 0 ? m.get()->GetElement(position) : nullptr;
    return found != nullptr ? found->Clone() : nullptr;
}

int OvkXPutImageElement(const char* picturePath, OvkFImageElement* element, OvkXImageManagerIO* manager)
{
    using namespace ovkx_image_manager_io;
    if (picturePath == nullptr || picturePath[0] == 0 || element == nullptr)
        return -1;
    ScopedManager m(manager, picturePath, true);
    if (m.get() == nullptr)
        return -1;
    OvkFImageElement* copy = element->Clone();
    if (copy == nullptr)
        return -1;
    OvkFImageLinkDescriptor link;
    link.SetPath(picturePath, true);
    const int position = m.get()->FindByLink(&link);
    const OvkZResult r = position < 0 ? m.get()->InsertAt(copy, -1) : m.get()->ReplaceAt(copy, position);
    if (r != kOvkOk) {
        delete copy;
        return r;
    }
    return m.Finish();
}

int OvkXRemoveImageElement(const char* picturePath, OvkXImageManagerIO* manager)
{
    using namespace ovkx_image_manager_io;
    if (picturePath == nullptr || picturePath[0] == 0)
        return -1;
    ScopedManager m(manager, picturePath, true);
    if (m.get() == nullptr)
        return -1;
    const int position = FindPicture(m.get(), picturePath);
    int r = 1;
    if (position >= 0)
        r = m.get()->RemoveAt(position);
    // A file opened here is rewritten even without an entry (content only).
    const int saved = m.Finish();
    return saved != 0 ? saved : r;
}

int OvkXCountLinkedImageElements(const char* picturePath, OvkXImageManagerIO* manager)
{
    using namespace ovkx_image_manager_io;
    if (picturePath == nullptr || picturePath[0] == 0)
        return -1;
    ScopedManager m(manager, picturePath, false);
    if (m.get() == nullptr)
        return -1;
    int count = 0;
    for (int32_t i = 0; i < m.get()->GetCount(); ++i)
        count += IsLinkElement(m.get()->GetElement(i));
    return count;
}

OvkFImageElement* OvkXGetLinkedImageElement(int index, const char* picturePath, OvkXImageManagerIO* manager)
{
    using namespace ovkx_image_manager_io;
    if (picturePath == nullptr || picturePath[0] == 0 || index < 0)
        return nullptr;
    ScopedManager m(manager, picturePath, false);
    if (m.get() == nullptr)
        return nullptr;
    for (int32_t i = 0; i < m.get()->GetCount(); ++i) {
        OvkFImageElement* e = m.get()->GetElement(i);
        if (IsLinkElement(e) && index-- == 0)
            return e->Clone();
    }
    return nullptr;
}
