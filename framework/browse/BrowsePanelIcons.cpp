#include "BrowsePanelIcons.h"

#include <map>
#include <tuple>

namespace {
namespace browse_panel_icons {

struct IconKey {
    HINSTANCE module;
    UINT type;  // IMAGE_ICON or IMAGE_CURSOR
    UINT id;
    int size;
    bool operator<(const IconKey& other) const
    {
        return std::tie(module, type, id, size) < std::tie(other.module, other.type, other.id, other.size);
    }
};

// Guards g_icons. Entries are only ever added, never changed or removed.
SRWLOCK g_iconLock = SRWLOCK_INIT;
// Made on first use and never freed: the handles in it live as long as the
// process, and nothing runs at the module's unloading.
std::map<IconKey, HANDLE>* g_icons = nullptr;

HANDLE Find(const IconKey& key)
{
    ::AcquireSRWLockShared(&g_iconLock);
    HANDLE found = nullptr;
    if (g_icons != nullptr) {
        auto it = g_icons->find(key);
        if (it != g_icons->end())
            found = it->second;
    }
    ::ReleaseSRWLockShared(&g_iconLock);
    return found;
}

HANDLE LoadShared(UINT type, UINT id, int size)
{
    const IconKey key = {AfxGetResourceHandle(), type, id, size};
    if (HANDLE found = Find(key))
        return found;
    // Loaded outside the lock; a thread that loaded the same one meanwhile
    // keeps its handle and this copy goes.
    HANDLE loaded = ::LoadImageA(key.module, MAKEINTRESOURCEA(id), type, size, size, LR_DEFAULTCOLOR);
    if (loaded == nullptr)
        return nullptr;
    HANDLE kept = loaded;
    ::AcquireSRWLockExclusive(&g_iconLock);
    if (g_icons == nullptr)
        g_icons = new std::map<IconKey, HANDLE>;
    auto result = g_icons->emplace(key, loaded);
    if (!result.second)
        kept = result.first->second;
    ::ReleaseSRWLockExclusive(&g_iconLock);
    if (kept != loaded) {
        if (type == IMAGE_CURSOR)
            ::DestroyCursor(static_cast<HCURSOR>(loaded));
        else
            ::DestroyIcon(static_cast<HICON>(loaded));
    }
    return kept;
}

}  // namespace browse_panel_icons
}  // namespace

namespace browse_panel {

HICON SharedIcon(UINT id, int size)
{
    return static_cast<HICON>(browse_panel_icons::LoadShared(IMAGE_ICON, id, size));
}

HCURSOR SharedCursor(UINT id)
{
    return static_cast<HCURSOR>(browse_panel_icons::LoadShared(IMAGE_CURSOR, id, 32));
}

}  // namespace browse_panel
