// Shell item identifier lists.
//
// A list is a run of items, each a 16-bit byte count (including the count)
// and shell data, ended by a 16-bit zero; its size counts the terminator. The
// walks below stop at a count below 2 too, so a damaged count cannot make
// them loop in place; copies always end with a written terminator.
#include "OvkYShell.h"

#include <string.h>

#include <memory>

#include "OvkZString.h"

namespace {
namespace ovky_shell_item_id_list {

USHORT ItemCount(const BYTE* p)
{
    USHORT cb;
    memcpy(&cb, p, sizeof cb);  // items need not be aligned
    return cb;
}

bool IsEnd(const BYTE* p)
{
    return ItemCount(p) < 2;
}

// The bytes of the items without the terminator; optional count of items and
// offset of the last item (-1 when there is none).
UINT ItemBytes(LPCITEMIDLIST list, int* items = nullptr, int* lastOffset = nullptr)
{
    UINT bytes = 0;
    int n = 0;
    int last = -1;
    if (list) {
        const BYTE* p = reinterpret_cast<const BYTE*>(list);
        while (!IsEnd(p + bytes)) {
            last = static_cast<int>(bytes);
            bytes += ItemCount(p + bytes);
            ++n;
        }
    }
    if (items)
        *items = n;
    if (lastOffset)
        *lastOffset = last;
    return bytes;
}

// A new list (shell allocator) of the given item bytes followed by a terminator.
LPITEMIDLIST NewList(const void* items, UINT bytes, const void* moreItems = nullptr, UINT moreBytes = 0)
{
    OvkYshMalloc malloc;
    BYTE* p = static_cast<BYTE*>(malloc.Alloc(bytes + moreBytes + 2));  // zero-filled
    if (!p)
        return nullptr;
    if (bytes)
        memcpy(p, items, bytes);
    if (moreBytes)
        memcpy(p + bytes, moreItems, moreBytes);
    return reinterpret_cast<LPITEMIDLIST>(p);
}

void FreeList(LPITEMIDLIST list)
{
    if (list) {
        OvkYshMalloc malloc;
        malloc.Free(list);
    }
}

}  // namespace ovky_shell_item_id_list
}  // namespace

OvkYshShellItemIDList::OvkYshShellItemIDList(LPITEMIDLIST list)
{
    m_list = list ? list : ovky_shell_item_id_list::NewList(nullptr, 0);
}

OvkYshShellItemIDList::OvkYshShellItemIDList(const OvkYshShellItemIDList& other)
{
    Set(other.m_list);
}

OvkYshShellItemIDList::OvkYshShellItemIDList(const OvkYshShellItemIDList& first, const OvkYshShellItemIDList& second)
{
    using namespace ovky_shell_item_id_list;
    UINT firstBytes = ItemBytes(first.m_list);
    UINT secondBytes = ItemBytes(second.m_list);
    m_list = NewList(first.m_list, firstBytes, second.m_list, secondBytes);
}

OvkYshShellItemIDList::~OvkYshShellItemIDList()
{
    EndEnum();
    Free();
}

OvkYshShellItemIDList* OvkYshShellItemIDList::FromSpecialFolder(int csidl, HWND owner)
{
    LPITEMIDLIST list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(owner, csidl, &list)) || !list)
        return nullptr;
    return new OvkYshShellItemIDList(list);
}

bool OvkYshShellItemIDList::Set(LPCITEMIDLIST list)
{
    EndEnum();
    // The new copy is made before the old list goes: list may point into it.
    LPITEMIDLIST copy = ovky_shell_item_id_list::NewList(list, ovky_shell_item_id_list::ItemBytes(list));
    if (!copy)
        return false;
    Free();
    m_list = copy;
    return true;
}

LPITEMIDLIST OvkYshShellItemIDList::Get() const
{
    return m_list;
}

OvkYshShellItemIDList* OvkYshShellItemIDList::GetParent() const
{
    int items = 0;
    int last = -1;
    ovky_shell_item_id_list::ItemBytes(m_list, &items, &last);
    if (items == 0)
        return nullptr;
    LPITEMIDLIST parent = ovky_shell_item_id_list::NewList(m_list, static_cast<UINT>(last));
    return parent ? new OvkYshShellItemIDList(parent) : nullptr;
}

OvkYshShellItemIDList* OvkYshShellItemIDList::GetLastItem() const
{
    int items = 0;
    int last = -1;
    UINT bytes = ovky_shell_item_id_list::ItemBytes(m_list, &items, &last);
    if (items == 0)
        return nullptr;
    const BYTE* p = reinterpret_cast<const BYTE*>(m_list);
    LPITEMIDLIST item = ovky_shell_item_id_list::NewList(p + last, bytes - static_cast<UINT>(last));
    return item ? new OvkYshShellItemIDList(item) : nullptr;
}

OvkYshShellItemIDList* OvkYshShellItemIDList::GetFsRoot() const
{
    // Up from this item to the first file-system folder ...
    std::unique_ptr<OvkYshShellItemIDList> current(new OvkYshShellItemIDList(*this));
    while (current && current->GetCount() > 0 && !current->IsFsFolder())
        current.reset(current->GetParent());
    if (!current || current->GetCount() == 0)
        return nullptr;
    // ... then on up while the parents are file-system folders too.
    for (;;) {
        std::unique_ptr<OvkYshShellItemIDList> parent(current->GetParent());
        if (!parent || parent->GetCount() == 0 || !parent->IsFsFolder())
            return current.release();
        current = std::move(parent);
    }
}

bool OvkYshShellItemIDList::GetDescriptionId(DWORD* id) const
{
    if (OvkYshGetShellVersion() <= 0x40045 || !id)
        return false;
    int last = -1;
    ovky_shell_item_id_list::ItemBytes(m_list, nullptr, &last);
    if (last < 0)
        return false;
    std::unique_ptr<OvkYshShellFolder> parent(GetParentFolder());
    if (!parent)
        return false;
    const BYTE* p = reinterpret_cast<const BYTE*>(m_list);
    return parent->GetDescriptionId(reinterpret_cast<LPCITEMIDLIST>(p + last), id);
}

int OvkYshShellItemIDList::GetCount() const
{
    int items = 0;
    ovky_shell_item_id_list::ItemBytes(m_list, &items);
    return items;
}

UINT OvkYshShellItemIDList::GetSize() const
{
    return SizeOf(m_list);
}

CString OvkYshShellItemIDList::GetPath(bool display) const
{
    CString path;
    char buf[MAX_PATH + 1];
    buf[0] = '\0';
    if (m_list && SHGetPathFromIDListA(m_list, buf))
        path = buf;
    if (!display)
        return path;
    CString name = GetDisplayName();
    // A renamable file-system item whose display name is its file name shows
    // its whole path instead.
    if ((GetAttributes() & SFGAO_CANRENAME) && path.GetLength() > 1 && (path[1] == ':' || path[0] == '\\')) {
        OvkZString title = OvkZPath::GetFileName(OvkZString(path), false);
        if (OvkZMbcs::CompareNoCase(title, name) == 0)
            return path;
    }
    return name;
}

CString OvkYshShellItemIDList::GetDisplayName() const
{
    SHFILEINFOA info;
    if (!GetFileInfo(&info, SHGFI_DISPLAYNAME))
        return CString();
    return CString(info.szDisplayName);
}

CString OvkYshShellItemIDList::GetTypeName() const
{
    SHFILEINFOA info;
    if (!GetFileInfo(&info, SHGFI_TYPENAME))
        return CString();
    return CString(info.szTypeName);
}

ULONG OvkYshShellItemIDList::GetAttributes() const
{
    SHFILEINFOA info;
    if (!GetFileInfo(&info, SHGFI_ATTRIBUTES) || (info.dwAttributes & SFGAO_VALIDATE))
        return 0;
    return info.dwAttributes;
}

bool OvkYshShellItemIDList::QueryAttributes(ULONG* mask) const
{
    if (!m_list || !mask)
        return false;
    // The item's own folder is asked about its last item: the desktop asked
    // about a whole list of several items may answer for the first item only
    // (Wine's does), which would make every file look like a folder.
    int last = -1;
    ovky_shell_item_id_list::ItemBytes(m_list, nullptr, &last);
    std::unique_ptr<OvkYshShellFolder> folder(GetParentFolder());
    if (!folder)
        return false;
    LPCITEMIDLIST one = last < 0 ? m_list
                                 : reinterpret_cast<LPCITEMIDLIST>(reinterpret_cast<const BYTE*>(m_list) + last);
    return SUCCEEDED(folder->Folder()->GetAttributesOf(1, &one, mask));
}

int OvkYshShellItemIDList::GetIconIndex(UINT flags) const
{
    SHFILEINFOA info;
    if (!GetFileInfo(&info, flags | SHGFI_SYSICONINDEX))
        return 0;
    return info.iIcon;
}

bool OvkYshShellItemIDList::HasSubfolder() const
{
    return (GetAttributes() & SFGAO_HASSUBFOLDER) != 0;
}

bool OvkYshShellItemIDList::IsFsItem() const
{
    return (GetAttributes() & SFGAO_FILESYSTEM) != 0;
}

bool OvkYshShellItemIDList::IsFsFolder() const
{
    ULONG a = GetAttributes();
    return (a & SFGAO_FILESYSTEM) && (a & SFGAO_FOLDER);
}

bool OvkYshShellItemIDList::IsFsFile() const
{
    ULONG a = GetAttributes();
    return (a & SFGAO_FILESYSTEM) && !(a & SFGAO_FOLDER);
}

bool OvkYshShellItemIDList::IsFsLink() const
{
    ULONG a = GetAttributes();
    return (a & SFGAO_FILESYSTEM) && (a & SFGAO_LINK);
}

OvkYshShellItemIDList* OvkYshShellItemIDList::ResolveLink() const
{
    if (!IsFsLink())
        return nullptr;
    CString path = GetPath(false);
    if (path.IsEmpty())
        return nullptr;
    OvkYshShellLink link;
    if (!link.IsValid() || !link.LoadFile(path, 0) || !link.Resolve(1, SLR_NO_UI, nullptr))
        return nullptr;
    return link.GetIDList();
}

OvkYshShellFolder* OvkYshShellItemIDList::GetFolder() const
{
    std::unique_ptr<OvkYshShellFolder> desktop(new OvkYshShellFolder());
    if (!desktop->IsValid())
        return nullptr;
    if (GetCount() == 0)
        return desktop.release();
    return desktop->BindToFolder(m_list);
}

OvkYshShellFolder* OvkYshShellItemIDList::GetParentFolder() const
{
    std::unique_ptr<OvkYshShellItemIDList> parent(GetParent());
    if (!parent) {
        std::unique_ptr<OvkYshShellFolder> desktop(new OvkYshShellFolder());
        return desktop->IsValid() ? desktop.release() : nullptr;
    }
    return parent->GetFolder();
}

OvkZString OvkYshShellItemIDList::ToHexString() const
{
    OvkZString hex;
    UINT size = SizeOf(m_list);
    const BYTE* p = reinterpret_cast<const BYTE*>(m_list);
    for (UINT i = 0; i + 2 < size; ++i) {
        hex += OvkZString::HexDigit(p[i] >> 4);
        hex += OvkZString::HexDigit(p[i] & 15);
    }
    if (size >= 2)
        hex += "0000";  // the terminator as a list carries it
    return hex;
}

bool OvkYshShellItemIDList::BeginEnum(DWORD flags, HWND owner)
{
    EndEnum();
    std::unique_ptr<OvkYshShellFolder> folder(GetFolder());
    if (!folder)
        return false;
    m_enumerator = folder->EnumObjects(owner, flags);
    return m_enumerator != nullptr;
}

OvkYshShellItemIDList* OvkYshShellItemIDList::NextItem(bool relative)
{
    if (!m_enumerator)
        return nullptr;
    LPITEMIDLIST child = m_enumerator->Next();
    if (!child) {
        EndEnum();
        return nullptr;
    }
    std::unique_ptr<OvkYshShellItemIDList> item(new OvkYshShellItemIDList(child));
    if (relative)
        return item.release();
    return new OvkYshShellItemIDList(*this, *item);
}

void OvkYshShellItemIDList::EndEnum()
{
    delete m_enumerator;
    m_enumerator = nullptr;
}

LPITEMIDLIST OvkYshShellItemIDList::Allocate(UINT size)
{
    Free();
    if (size == 0)
        return nullptr;
    // A list needs room for its terminator; anything smaller would be read
    // past its end.
    OvkYshMalloc malloc;
    m_list = static_cast<LPITEMIDLIST>(malloc.Alloc(size < 2 ? 2 : size));
    return m_list;
}

void OvkYshShellItemIDList::Free()
{
    ovky_shell_item_id_list::FreeList(m_list);
    m_list = nullptr;
}

bool OvkYshShellItemIDList::GetFileInfo(SHFILEINFOA* info, UINT flags) const
{
    if (!info)
        return false;
    memset(info, 0, sizeof *info);
    if (!m_list)
        return false;
    return SHGetFileInfoA(reinterpret_cast<LPCSTR>(m_list), 0, info, sizeof *info, flags | SHGFI_PIDL) != 0;
}

UINT OvkYshShellItemIDList::SizeOf(LPCITEMIDLIST list) const
{
    return list ? ovky_shell_item_id_list::ItemBytes(list) + 2 : 0;
}

UINT OvkYshShellItemIDList::SizeWithoutLast(LPCITEMIDLIST list) const
{
    int items = 0;
    int last = -1;
    ovky_shell_item_id_list::ItemBytes(list, &items, &last);
    if (items == 0)
        return 0;
    return static_cast<UINT>(last) + 2;
}
