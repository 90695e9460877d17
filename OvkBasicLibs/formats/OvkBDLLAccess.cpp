// The plug-in machinery of every access: loading libraries, the entry list
// with its highest-version rule, the folder search, and the module-wide
// plug-in folder list.
#include "OvkBDLLAccess.h"

#include "OvkBMPathName.h"
#include "Win32Handles.h"

#include <memory>
#include <new>
#include <string.h>
#include <string>

// One loaded plug-in library. The function pointers point into the module's code, so they may be
// called only while the module stays loaded.
struct OvkBDLLAccess::Library {
    OvkBDLLAccess_ProcOpenFn open = nullptr;
    // Called only after open has returned 0, and before the module is freed.
    OvkBDLLAccess_ProcCloseFn close = nullptr;
    OvkBDLLAccess_ProcNumFn count = nullptr;
    OvkBDLLAccess_ProcNewFn create = nullptr;
    OvkBDLLAccess_ProcDelFn destroy = nullptr;
    OvkBDLLAccess_ProcSetHinstanceFn setHinstance = nullptr;
    OvkBMPathName path;
    HMODULE module = nullptr;
    Library* next = nullptr;
    int useCount = 0;  // entries of this library in the entry list
};

// One plug-in object on offer, under a name that is unique in the list. It does not own its
// library record, so entries must go before the libraries do.
struct OvkBDLLAccess::Entry {
    OvkBDLLAccess_ProcNumFn count = nullptr;
    OvkBDLLAccess_ProcNewFn create = nullptr;
    OvkBDLLAccess_ProcDelFn destroy = nullptr;
    OvkBDLLAccess_ProcSetHinstanceFn setHinstance = nullptr;
    // The number the library itself knows the object by. It differs from the list position once a
    // second library is loaded, an object is skipped or a name is replaced.
    int indexInLibrary = 0;
    Library* library = nullptr;
    int version = 0;
    std::string name;
    Entry* next = nullptr;
};

struct OvkBDLLAccess::Folder {
    OvkBMPathName path;
    Folder* next = nullptr;
};

namespace {
namespace ovkbdll_access {

template <class Fn> Fn Lookup(HMODULE module, const char* name)
{
    // An export that does not exist gives a null pointer, so callers must test the result before
    // calling through it.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace ovkbdll_access
}  // namespace

// ---------------------------------------------------------------------------
// Plug-in folder list

OvkBMPluginFolders::OvkBMPluginFolders()
{
    char module[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string folder = ".\\";
    // A return of MAX_PATH means the path was cut off, and 0 means failure; in both cases the
    // current directory set above stays in use.
    if (n > 0 && n < MAX_PATH) {
        OvkBMPathName p(module);
        p.SetFileName("");  // the folder with its final separator
        folder = p.GetPath(nullptr);
    }
    const OvkBMPathName programFolder(folder.c_str());
    const OvkBMPathName loadFolder((folder + "fload\\").c_str());
    const OvkBMPathName saveFolder((folder + "fsave\\").c_str());
    // Slot 1 gets the load folder, slot 2 the save folder, and the remaining slots the program's
    // own folder.
    for (int slot = 0; slot < kSlots; ++slot)
        SetFolder(slot, slot == 1 ? &loadFolder : slot == 2 ? &saveFolder : &programFolder);
}

OvkBMPluginFolders::~OvkBMPluginFolders()
{
    for (OvkBMPathName*& p : m_slots) {
        delete p;
        p = nullptr;
    }
}

OvkBMPluginFolders& OvkBMPluginFolders::Instance()
{
    // Built on the first call, so the default folders are in place before a caller can change or
    // read them.
    static OvkBMPluginFolders folders;
    return folders;
}

OvkBResult OvkBMPluginFolders::SetFolder(int slot, const OvkBMPathName* path)
{
    if (slot < 0 || slot >= kSlots || !path)
        return kOvkBBadArgument;
    // The slot's path object is made on first use; later calls assign into the same object.
    if (!m_slots[slot]) {
        m_slots[slot] = new (std::nothrow) OvkBMPathName;
        if (!m_slots[slot])
            return kOvkBFailed;
    }
    *m_slots[slot] = *path;
    return kOvkBOk;
}

OvkBResult OvkBMPluginFolders::GetFolder(int slot, OvkBMPathName* path)
{
    if (slot < 0 || slot >= kSlots || !path)
        return kOvkBBadArgument;
    if (!m_slots[slot])
        return kOvkBFailed;
    *path = *m_slots[slot];
    return kOvkBOk;
}

// ---------------------------------------------------------------------------
// Access base

OvkBDLLAccess::OvkBDLLAccess() = default;

OvkBDLLAccess::~OvkBDLLAccess()
{
    DropAll();
    while (m_folders) {
        Folder* next = m_folders->next;
        delete m_folders;
        m_folders = next;
    }
    delete m_pattern;
}

// Empties the entry list and unloads the libraries, but keeps the folders and the pattern so that
// LoadPlugins can search again. Entries go first because they point to library records. Each
// library is closed before FreeLibrary, since its close function lives in the module.
void OvkBDLLAccess::DropAll()
{
    while (m_entries) {
        Entry* next = m_entries->next;
        delete m_entries;
        m_entries = next;
    }
    m_entryCount = 0;
    while (m_libraries) {
        Library* next = m_libraries->next;
        if (m_libraries->close)
            m_libraries->close();
        FreeLibrary(m_libraries->module);
        delete m_libraries;
        m_libraries = next;
    }
}

// Walks the list from its head. An index at or past the end runs off the list and gives null:
// index 2 in a list of two steps twice and stops at the null link.
OvkBDLLAccess::Entry* OvkBDLLAccess::EntryAt(int index) const
{
    if (index < 0)
        return nullptr;
    Entry* e = m_entries;
    for (int i = 0; e && i < index; ++i)
        e = e->next;
    return e;
}

bool OvkBDLLAccess::GetPluginEntry(int index, int* version, const char** name) const
{
    const Entry* e = EntryAt(index);
    if (!e)
        return false;
    if (version)
        *version = e->version;
    // The pointer refers to the entry's own string and is good only until that entry is replaced
    // or dropped.
    if (name)
        *name = e->name.c_str();
    return true;
}

// Takes ownership of entry, which may already be deleted on return. With A version 1 and B version
// 3 listed, adding A version 2 replaces the first entry and leaves the count at 2, while another B
// version 3 is deleted.
void OvkBDLLAccess::AddEntry(Entry* entry)
{
    // One entry per name (case counts): the higher version wins and keeps
    // the place where the name was first found; equal versions keep the first.
    Entry** link = &m_entries;
    // link holds the address of the pointer that leads to the current entry, so replacing the head
    // and replacing a later entry need no separate cases.
    while (*link) {
        Entry* old = *link;
        if (old->name == entry->name) {
            if (old->version >= entry->version) {
                delete entry;
                return;
            }
            entry->next = old->next;
            *link = entry;
            if (old->library)
                --old->library->useCount;
            if (entry->library)
                ++entry->library->useCount;
            delete old;
            return;
        }
        link = &old->next;
    }
    entry->next = nullptr;
    *link = entry;
    ++m_entryCount;
    if (entry->library)
        ++entry->library->useCount;
}

// Loads one library and lists its objects. The checks run from exports to version to open to
// object count, and a failure in any of them leaves both lists as they were.
OvkBResult OvkBDLLAccess::LoadPlugin(const OvkBMPathName* path)
{
    using namespace ovkbdll_access;
    if (!path)
        return kOvkBBadArgument;
    // The library is freed on every failure below; a library that did not
    // open is not closed.
    win32::Module module(LoadLibraryExA(path->GetPath(nullptr), nullptr, 0));
    if (!module)
        return kOvkBFailed;
    std::unique_ptr<Library> owned(new (std::nothrow) Library);
    if (!owned)
        return kOvkBNoMemory;
    Library* lib = owned.get();
    lib->module = module.get();
    lib->path = *path;
    lib->open = Lookup<OvkBDLLAccess_ProcOpenFn>(module.get(), "OvkBDLLAccess_ProcOpen");
    lib->close = Lookup<OvkBDLLAccess_ProcCloseFn>(module.get(), "OvkBDLLAccess_ProcClose");
    lib->count = Lookup<OvkBDLLAccess_ProcNumFn>(module.get(), "OvkBDLLAccess_ProcNum");
    lib->create = Lookup<OvkBDLLAccess_ProcNewFn>(module.get(), "OvkBDLLAccess_ProcNew");
    lib->destroy = Lookup<OvkBDLLAccess_ProcDelFn>(module.get(), "OvkBDLLAccess_ProcDel");
    if (!lib->open || !lib->close || !lib->count || !lib->create || !lib->destroy)
        return kOvkBFailed;
    lib->setHinstance = Lookup<OvkBDLLAccess_ProcSetHinstanceFn>(module.get(), "OvkBDLLAccess_ProcSetHinstance");
    if (lib->setHinstance)
        lib->setHinstance(module.get());
    const OvkBDLLAccess_ProcVerFn version = Lookup<OvkBDLLAccess_ProcVerFn>(module.get(), "OvkBDLLAccess_ProcVer");
    // The division drops the low byte, so only the part above it has to match: 513 and 760 both
    // give 2 and would be compatible, 768 gives 3 and would not.
    if (!version || version() / 256 != kOvkBPluginVersion / 256)
        return kOvkBFailed;
    const int opened = lib->open();
    if (opened != 0) {
        const OvkBResult code = static_cast<OvkBResult>(opened);
        return code != 0 ? code : kOvkBFailed;
    }
    const int count = lib->count();
    // open has succeeded by now, so the library must be closed here before the module guard frees
    // it.
    if (count <= 0) {
        lib->close();
        return kOvkBFailed;
    }
    // The library list owns its records and their modules from here on.
    module.release();
    // Appending keeps the libraries in load order, which is also the order DropAll closes them in.
    Library** tail = &m_libraries;
    while (*tail)
        tail = &(*tail)->next;
    *tail = owned.release();

    // Each object is made once as a probe for its name and version.
    for (int i = 0; i < count; ++i) {
        OvkBDLL* object = lib->create(i);
        // A number that yields no object is passed over, and the objects after it keep their own
        // numbers.
        if (!object)
            continue;
        // The zeroed buffer and the forced last byte keep the name terminated even if the library
        // fills all of it.
        char name[kOvkBNameMax + 1] = {};
        const int objectVersion = object->GetVersion();
        const OvkBResult named = object->GetName(name);
        name[kOvkBNameMax] = 0;
        // The library that made the probe also destroys it. The name was copied to the local
        // buffer, so it outlives the object.
        const int deleted = lib->destroy(i, object);
        if (named != kOvkBOk || deleted != 0)
            continue;
        Entry* e = new (std::nothrow) Entry;
        // The library and the entries added so far stay loaded; DropAll cleans them up later.
        if (!e)
            return kOvkBNoMemory;
        e->count = lib->count;
        e->create = lib->create;
        e->destroy = lib->destroy;
        e->setHinstance = lib->setHinstance;
        e->indexInLibrary = i;
        e->library = lib;
        e->version = objectVersion;
        e->name = name;
        // The entry may be gone after this call if its name was already listed with an equal or
        // higher version.
        AddEntry(e);
    }
    return kOvkBOk;
}

// Only records the folder; LoadPlugins does the search. New folders go to the front, so the last
// one added is searched first and wins when two libraries offer the same name and version.
OvkBResult OvkBDLLAccess::AddFolder(const OvkBMPathName* folder)
{
    if (!folder)
        return kOvkBBadArgument;
    Folder* f = new (std::nothrow) Folder;
    if (!f)
        return kOvkBNoMemory;
    f->path = *folder;
    f->next = m_folders;
    m_folders = f;
    return kOvkBOk;
}

// Rebuilds the whole list from the folders. Objects created earlier must be released before this
// call, because their libraries are closed and freed first.
OvkBResult OvkBDLLAccess::LoadPlugins()
{
    DropAll();
    for (Folder* f = m_folders; f; f = f->next) {
        // The search pattern is the folder's own file name part, else that of the common pattern,
        // else all DLLs.
        std::string pattern = f->path.GetFileName(nullptr);
        if (pattern.empty())
            pattern = m_pattern && m_pattern->GetFileName(nullptr)[0] ? m_pattern->GetFileName(nullptr) : "*.dll";
        OvkBMPathName search(f->path);
        search.SetFileName(pattern.c_str());
        WIN32_FIND_DATAA found;
        win32::FindHandle h(FindFirstFileA(search.GetPath(nullptr), &found));
        if (!h)
            continue;  // nothing to load in this folder
        bool interrupted = false;
        for (;;) {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                // The search returns bare file names, so each one is joined to its folder again
                // before loading.
                OvkBMPathName file(f->path);
                file.SetFileName(found.cFileName);
                (void)LoadPlugin(&file);  // a library that cannot be used is skipped
            }
            if (!FindNextFileA(h.get(), &found)) {
                // The error code has to be read before any other system call can change it.
                // Running out of files is the normal end; any other code makes the whole call
                // fail, with the libraries loaded so far kept.
                interrupted = GetLastError() != ERROR_NO_MORE_FILES;
                break;
            }
        }
        if (!h.close() || interrupted)
            return kOvkBFailed;
    }
    return kOvkBOk;
}

// Counts distinct names, not libraries; valid indexes run from 0 to one less than this.
int OvkBDLLAccess::GetCount()
{
    return m_entryCount;
}

OvkBResult OvkBDLLAccess::GetPluginPath(int index, OvkBMPathName* path)
{
    const Entry* e = EntryAt(index);
    if (!e || !e->library)
        return kOvkBFailed;
    if (!path)
        return kOvkBBadArgument;
    *path = e->library->path;
    return kOvkBOk;
}

// Takes the list position but passes the library its own number for the object. The position is
// stored in the object so that ReleasePluginObject can find the matching destroy function.
OvkBDLL* OvkBDLLAccess::CreatePluginObject(int index)
{
    const Entry* e = EntryAt(index);
    if (!e || !e->create)
        return nullptr;
    OvkBDLL* object = e->create(e->indexInLibrary);
    if (object)
        object->SetIndex(index);
    return object;
}

// Relies on the index stored at creation, so the entry list must not have changed in between. The
// library's own result is returned as the result code.
OvkBResult OvkBDLLAccess::ReleasePluginObject(OvkBDLL* object)
{
    if (!object)
        return kOvkBBadArgument;
    const Entry* e = EntryAt(object->GetIndex());
    if (!e || !e->destroy)
        return kOvkBFailed;
    return static_cast<OvkBResult>(e->destroy(e->indexInLibrary, object));
}

// Takes effect at the next LoadPlugins, and only for folders whose path has no file name part of
// its own.
OvkBResult OvkBDLLAccess::SetPattern(const OvkBMPathName* pattern)
{
    if (!pattern)
        return kOvkBBadArgument;
    if (!m_pattern) {
        m_pattern = new (std::nothrow) OvkBMPathName;
        if (!m_pattern)
            return kOvkBNoMemory;
    }
    *m_pattern = *pattern;
    return kOvkBOk;
}
