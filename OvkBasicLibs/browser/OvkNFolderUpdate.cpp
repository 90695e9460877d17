/*
 * Keeps a path, a parent shell folder and two item id lists together as one set that is released
 * or copied as a whole. Assign first empties the object through Clear, then copies the path, takes
 * its own reference on the parent and clones both lists. The lists come from the shell's allocator
 * and go back to it, so Clear and Assign each fetch that allocator and release it when done.
 */
#include "OvkNFolderUpdate.h"

#include <string.h>

namespace {
namespace ovkn_folder_update {

// Size of an item id list including its terminating zero count.
UINT ListSize(LPCITEMIDLIST list)
{
    UINT size = sizeof(USHORT);
    // Each entry starts with its own size in bytes, so adding that size leads to the next one.
    // Entries of 20 and 30 bytes give 52; a null list gives 2.
    for (const BYTE* p = reinterpret_cast<const BYTE*>(list); list && *reinterpret_cast<const USHORT*>(p) != 0;) {
        USHORT cb = *reinterpret_cast<const USHORT*>(p);
        size += cb;
        p += cb;
    }
    return size;
}

LPITEMIDLIST Clone(IMalloc* allocator, LPCITEMIDLIST list)
{
    if (list == nullptr)
        return nullptr;
    UINT size = ListSize(list);
    void* copy = allocator->Alloc(size);
    if (copy)
        memcpy(copy, list, size);
    return static_cast<LPITEMIDLIST>(copy);
}

}  // namespace ovkn_folder_update
}  // namespace

HRESULT OvkNMFolderUpdate::Clear()
{
    m_strPath.Empty();
    if (m_pParentFolder) {
        m_pParentFolder->Release();
        m_pParentFolder = nullptr;
    }
    IMalloc* allocator = nullptr;
    HRESULT hr = SHGetMalloc(&allocator);
    if (FAILED(hr) || allocator == nullptr)
        return FAILED(hr) ? hr : E_FAIL;
    if (m_pidlRelative)
        allocator->Free(m_pidlRelative);
    if (m_pidlFull)
        allocator->Free(m_pidlFull);
    m_pidlRelative = nullptr;
    m_pidlFull = nullptr;
    allocator->Release();
    return hr;
}

HRESULT OvkNMFolderUpdate::Assign(const OvkNMFolderUpdate* source)
{
    using namespace ovkn_folder_update;
    // Must come before Clear, which would wipe the very data to be copied.
    if (source == this)
        return S_OK;
    HRESULT hr = Clear();
    if (source == nullptr)
        return hr;
    m_strPath = source->m_strPath;
    m_pParentFolder = source->m_pParentFolder;
    if (m_pParentFolder)
        m_pParentFolder->AddRef();
    IMalloc* allocator = nullptr;
    hr = SHGetMalloc(&allocator);
    if (FAILED(hr) || allocator == nullptr)
        return FAILED(hr) ? hr : E_FAIL;
    m_pidlRelative = Clone(allocator, source->m_pidlRelative);
    m_pidlFull = Clone(allocator, source->m_pidlFull);
    allocator->Release();
    return hr;
}
