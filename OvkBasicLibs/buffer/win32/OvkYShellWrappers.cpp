// Thin wrappers of the shell's COM interfaces and the registry of wrapper
// classes by interface identifier.
#include "OvkYShell.h"

#include "Win32Handles.h"

#include <shlwapi.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {
namespace ovky_shell_wrappers {

// The address goes through void* unchanged, so the argument has to be the pointer that
// QueryInterface answered for IID_IShellLinkA. FindCreator keeps that pairing by choosing the
// creator from the same iid.
OvkYshBase* CreateShellLinkWrapper(IUnknown* unknown)
{
    return new OvkYshShellLink(static_cast<IShellLinkA*>(static_cast<void*>(unknown)));
}

OvkYshBase* CreatePersistFileWrapper(IUnknown* unknown)
{
    return new OvkYshPersistFile(static_cast<IPersistFile*>(static_cast<void*>(unknown)));
}

// A row ties an interface identifier to the function that builds its wrapper. QueryWrapped can
// wrap an interface once it has a row here; without one the query ends in nullptr.
struct WrapperEntry {
    IID iid;
    OvkYshBase::Creator create;
};

// Filled when the library loads, read only afterwards.
const WrapperEntry kWrappers[] = {
    {IID_IShellLinkA, CreateShellLinkWrapper},
    {IID_IPersistFile, CreatePersistFileWrapper},
};

// Packs the major version into the high word and the minor into the low word, so 4.71 becomes
// 0x00040047. The result is 0 if the library does not load, does not export DllGetVersion, or the
// call fails.
DWORD QueryLibraryVersion(const char* name)
{
    win32::Module module(LoadLibraryA(name));
    if (!module)
        return 0;
    DWORD version = 0;
    DLLGETVERSIONPROC get = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(module.get(), "DllGetVersion"));
    if (get) {
        DLLVERSIONINFO info;
        memset(&info, 0, sizeof info);
        // DllGetVersion reads cbSize to learn which structure it was given, so it has to be set
        // before the call.
        info.cbSize = sizeof info;
        if (SUCCEEDED(get(&info)))
            version = (info.dwMajorVersion << 16) | (info.dwMinorVersion & 0xFFFF);
    }
    return version;
}

}  // namespace ovky_shell_wrappers
}  // namespace

// Reports the highest packed version among the three libraries. Plain comparison orders by major
// and then minor: 6.0 (0x00060000) beats 5.82 (0x00050052).
DWORD OvkYshGetShellVersion()
{
    // Computed once; two threads racing here only compute it twice.
    static std::atomic<bool> known{false};
    static std::atomic<DWORD> version{0};
    if (!known.load(std::memory_order_acquire)) {
        DWORD best = 0;
        for (const char* name : {"comctl32.dll", "shell32.dll", "shlwapi.dll"}) {
            DWORD v = ovky_shell_wrappers::QueryLibraryVersion(name);
            if (v > best)
                best = v;
        }
        // The value is stored before the flag is released. A thread that sees known as true
        // through the acquire load therefore also sees the version, which is why the version
        // itself can use relaxed order.
        version.store(best, std::memory_order_relaxed);
        known.store(true, std::memory_order_release);
    }
    return version.load(std::memory_order_relaxed);
}

// Gives back the one reference the wrapper holds on its COM object.
OvkYshBase::~OvkYshBase()
{
    if (m_unknown)
        m_unknown->Release();
    m_unknown = nullptr;
}

// The extra reference is not recorded in the wrapper, so the caller must release it or hand it to
// another wrapper, as Share does.
ULONG OvkYshBase::AddRef()
{
    return m_unknown ? m_unknown->AddRef() : 0;
}

// Asks the same COM object for another interface and returns a new wrapper that the caller must
// delete, or nullptr if the object lacks the interface or kWrappers has no row for it.
OvkYshBase* OvkYshBase::QueryWrapped(REFIID iid)
{
    if (!m_unknown)
        return nullptr;
    // The interface answered for iid, released here unless a wrapper takes it.
    win32::ComPtr<IUnknown> answer;
    if (FAILED(m_unknown->QueryInterface(iid, reinterpret_cast<void**>(answer.put()))) || !answer)
        return nullptr;
    Creator create = FindCreator(iid);
    if (!create)
        return nullptr;
    return create(answer.release());
}

OvkYshBase::Creator OvkYshBase::FindCreator(REFIID iid)
{
    using namespace ovky_shell_wrappers;
    // An IID is 16 bytes without padding, so comparing raw memory is an exact comparison.
    for (const WrapperEntry& e : kWrappers) {
        if (memcmp(&e.iid, &iid, sizeof(IID)) == 0)
            return e.create;
    }
    return nullptr;
}

bool OvkYshPersistFile::Load(const char* path, DWORD mode)
{
    if (!m_unknown || !path)
        return false;
    // The length -1 makes the count include the terminating null, so "a.lnk" asks for 6 characters
    // and the converted string ends properly.
    int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (n <= 0)
        return false;
    std::vector<WCHAR> wide(static_cast<size_t>(n));
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), n);
    IPersistFile* file = static_cast<IPersistFile*>(static_cast<void*>(m_unknown));
    // Success codes other than S_OK also count as failure here.
    return file->Load(wide.data(), mode) == S_OK;
}

// COM must already be initialised on the calling thread, or CoCreateInstance fails and m_unknown
// is not set.
OvkYshShellLink::OvkYshShellLink()
{
    void* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &link)))
        m_unknown = static_cast<IUnknown*>(link);
}

// The file is loaded through the link object's own IPersistFile, so the loaded state stays in the
// link after the temporary wrapper is gone. The downcast holds because the row for
// IID_IPersistFile creates an OvkYshPersistFile.
bool OvkYshShellLink::LoadFile(const char* path, DWORD mode)
{
    std::unique_ptr<OvkYshBase> wrapped(QueryWrapped(IID_IPersistFile));
    if (!wrapped)
        return false;
    return static_cast<OvkYshPersistFile*>(wrapped.get())->Load(path, mode);
}

bool OvkYshShellLink::Resolve(WORD timeoutMs, WORD flags, HWND owner)
{
    if (!m_unknown)
        return false;
    // The flags go into the low word and the timeout into the high word: flags 1 with 500 ms gives
    // 0x01F40001. The shell reads the high word as a timeout when SLR_NO_UI is set.
    return Link()->Resolve(owner, MAKELONG(flags, timeoutMs)) == S_OK;
}

OvkYshShellItemIDList* OvkYshShellLink::GetIDList()
{
    if (!m_unknown)
        return nullptr;
    LPITEMIDLIST list = nullptr;
    if (Link()->GetIDList(&list) != S_OK || !list)
        return nullptr;
    return new OvkYshShellItemIDList(list);
}

OvkYshMalloc::OvkYshMalloc()
{
    IMalloc* malloc = nullptr;
    if (SUCCEEDED(SHGetMalloc(&malloc)))
        m_unknown = malloc;
}

void* OvkYshMalloc::Alloc(SIZE_T size)
{
    if (!m_unknown)
        return nullptr;
    void* p = static_cast<IMalloc*>(m_unknown)->Alloc(size);
    if (p)
        memset(p, 0, size);
    return p;
}

void OvkYshMalloc::Free(void* p)
{
    if (m_unknown && p)
        static_cast<IMalloc*>(m_unknown)->Free(p);
}

// Fetches one item per call. A null result covers both the end of the list and a failure, and a
// returned item is the caller's to free with the shell's allocator.
LPITEMIDLIST OvkYshShellEnumIDList::Next()
{
    if (!m_unknown)
        return nullptr;
    LPITEMIDLIST item = nullptr;
    ULONG fetched = 0;
    IEnumIDList* e = static_cast<IEnumIDList*>(m_unknown);
    if (e->Next(1, &item, &fetched) != S_OK || fetched != 1)
        return nullptr;
    return item;
}

OvkYshShellFolder::OvkYshShellFolder()
{
    IShellFolder* desktop = nullptr;
    if (SUCCEEDED(SHGetDesktopFolder(&desktop)))
        m_unknown = desktop;
}

OvkYshShellFolder* OvkYshShellFolder::Share(OvkYshShellFolder* folder)
{
    if (!folder || !folder->IsValid())
        return nullptr;
    // The count already includes the reference just added, so a folder still held by its wrapper
    // reports at least 2.
    ULONG count = folder->AddRef();
    if (count <= 1) {
        // A count this low means the object was already going; give the
        // reference back instead of holding a dying folder.
        folder->GetUnknown()->Release();
        return nullptr;
    }
    // The new wrapper takes over the reference added above, so both wrappers can be destroyed in
    // either order.
    return new OvkYshShellFolder(folder->Folder());
}

OvkYshShellFolder* OvkYshShellFolder::BindToFolder(LPCITEMIDLIST list)
{
    if (!m_unknown || !list)
        return nullptr;
    void* child = nullptr;
    if (FAILED(Folder()->BindToObject(list, nullptr, IID_IShellFolder, &child)) || !child)
        return nullptr;
    return new OvkYshShellFolder(static_cast<IShellFolder*>(child));
}

OvkYshShellEnumIDList* OvkYshShellFolder::EnumObjects(HWND owner, DWORD flags)
{
    if (!m_unknown)
        return nullptr;
    IEnumIDList* e = nullptr;
    // S_FALSE means there is nothing to enumerate, so an empty result comes back as nullptr just
    // like a failure.
    if (Folder()->EnumObjects(owner, flags, &e) != S_OK || !e)
        return nullptr;
    return new OvkYshShellEnumIDList(e);
}

bool OvkYshShellFolder::GetDescriptionId(LPCITEMIDLIST child, DWORD* id)
{
    if (!m_unknown || !child || !id)
        return false;
    SHDESCRIPTIONID desc;
    memset(&desc, 0, sizeof desc);
    if (SHGetDataFromIDListA(Folder(), child, SHGDFIL_DESCRIPTIONID, &desc, sizeof desc) != S_OK)
        return false;
    *id = desc.dwDescriptionId;
    return true;
}
