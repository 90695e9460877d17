#ifndef OVKYSHELL_H
#define OVKYSHELL_H
// Shell item identifier lists and thin wrappers of the shell's COM interfaces.
// OvkYshShellItemIDList owns one list (shell allocator) and answers path,
// names, attributes, icon, parent, file-system root, shortcut target and
// children. Each OvkYshBase wrapper holds one interface and releases it when
// it goes. COM must be initialised on the calling thread.
#include <windows.h>
#include <shlobj.h>

#include "afxstring.h"
#include "OvkZString.h"

class OvkYshShellEnumIDList;
class OvkYshShellFolder;

// The highest version of comctl32, shell32 and shlwapi as major << 16 | minor
// (a missing library or DllGetVersion counts 0); computed once.
DWORD OvkYshGetShellVersion();

// Holds one interface pointer; the destructor releases it once.
class OvkYshBase {
public:
    explicit OvkYshBase(IUnknown* unknown = nullptr) : m_unknown(unknown) { }
    OvkYshBase(const OvkYshBase&) = delete;
    OvkYshBase& operator=(const OvkYshBase&) = delete;
    virtual ~OvkYshBase();

    bool IsValid() const { return m_unknown != nullptr; }
    // AddRef's count, 0 without an interface.
    ULONG AddRef();
    // QueryInterface wrapped in the class registered for iid; null when the
    // interface is missing or no class is registered (the answer is released).
    // The caller deletes the result.
    OvkYshBase* QueryWrapped(REFIID iid);
    IUnknown* GetUnknown() const { return m_unknown; }  // not AddRef'd

    // Creator of a wrapper for an interface pointer it takes over.
    typedef OvkYshBase* (*Creator)(IUnknown* unknown);
    // The registry of wrapper classes by interface identifier.
    static Creator FindCreator(REFIID iid);

protected:
    IUnknown* m_unknown;  // owned reference
};

class OvkYshPersistFile : public OvkYshBase {
public:
    explicit OvkYshPersistFile(IPersistFile* file) : OvkYshBase(file) { }
    // Loads an ANSI path (converted with the ANSI code page); true on S_OK.
    bool Load(const char* path, DWORD mode);
};

class OvkYshShellItemIDList;

class OvkYshShellLink : public OvkYshBase {
public:
    // Creates a shell link object (in-process server).
    OvkYshShellLink();
    explicit OvkYshShellLink(IShellLinkA* link) : OvkYshBase(link) { }
    // Loads a shortcut file through the link's IPersistFile.
    bool LoadFile(const char* path, DWORD mode);
    // IShellLink::Resolve with the flags in the low word and the time-out in
    // the high word.
    bool Resolve(WORD timeoutMs, WORD flags, HWND owner);
    // The link's target list, or null; the caller deletes it.
    OvkYshShellItemIDList* GetIDList();

private:
    IShellLinkA* Link() const { return static_cast<IShellLinkA*>(m_unknown); }
};

class OvkYshMalloc : public OvkYshBase {
public:
    OvkYshMalloc();  // the shell allocator
    // size bytes, zero-filled; null on failure.
    void* Alloc(SIZE_T size);
    void Free(void* p);
};

class OvkYshShellEnumIDList : public OvkYshBase {
public:
    explicit OvkYshShellEnumIDList(IEnumIDList* e) : OvkYshBase(e) { }
    // The next child item (owned by the caller, shell allocator) or null.
    LPITEMIDLIST Next();
};

class OvkYshShellFolder : public OvkYshBase {
public:
    OvkYshShellFolder();  // the desktop folder
    explicit OvkYshShellFolder(IShellFolder* folder) : OvkYshBase(folder) { }
    // A second wrapper of the same folder; empty when AddRef answers 1 or less.
    static OvkYshShellFolder* Share(OvkYshShellFolder* folder);
    // The child folder of a list relative to this folder, or null.
    OvkYshShellFolder* BindToFolder(LPCITEMIDLIST list);
    // An enumerator of the folder's items (SHCONTF flags), or null.
    OvkYshShellEnumIDList* EnumObjects(HWND owner, DWORD flags);
    // The shell's description identifier of a child item.
    bool GetDescriptionId(LPCITEMIDLIST child, DWORD* id);
    IShellFolder* Folder() const { return static_cast<IShellFolder*>(m_unknown); }
};

// One shell item identifier list: items of a 16-bit byte count (including the
// count) and shell data, ended by a 16-bit zero. Objects answered as "new"
// belong to the caller, who deletes them.
class OvkYshShellItemIDList {
public:
    // Takes the list over; null becomes a fresh empty list.
    explicit OvkYshShellItemIDList(LPITEMIDLIST list = nullptr);
    OvkYshShellItemIDList(const OvkYshShellItemIDList& other);
    // first without its terminator, then second whole.
    OvkYshShellItemIDList(const OvkYshShellItemIDList& first, const OvkYshShellItemIDList& second);
    OvkYshShellItemIDList& operator=(const OvkYshShellItemIDList&) = delete;
    virtual ~OvkYshShellItemIDList();

    // SHGetSpecialFolderLocation; null when it fails.
    static OvkYshShellItemIDList* FromSpecialFolder(int csidl, HWND owner);

    virtual bool Set(LPCITEMIDLIST list);
    virtual LPITEMIDLIST Get() const;
    virtual OvkYshShellItemIDList* GetParent() const;
    virtual OvkYshShellItemIDList* GetLastItem() const;
    virtual OvkYshShellItemIDList* GetFsRoot() const;
    virtual bool GetDescriptionId(DWORD* id) const;
    virtual int GetCount() const;
    virtual UINT GetSize() const;
    virtual CString GetPath(bool display) const;
    virtual CString GetDisplayName() const;
    virtual CString GetTypeName() const;
    virtual ULONG GetAttributes() const;
    // GetAttributesOf for the item (asked of its parent folder); true on success.
    virtual bool QueryAttributes(ULONG* mask) const;
    virtual int GetIconIndex(UINT flags) const;
    virtual bool HasSubfolder() const;
    virtual bool IsFsItem() const;
    virtual bool IsFsFolder() const;
    virtual bool IsFsFile() const;
    virtual bool IsFsLink() const;
    virtual OvkYshShellItemIDList* ResolveLink() const;
    virtual OvkYshShellFolder* GetFolder() const;
    virtual OvkYshShellFolder* GetParentFolder() const;
    virtual OvkZString ToHexString() const;
    virtual bool BeginEnum(DWORD flags, HWND owner);
    virtual OvkYshShellItemIDList* NextItem(bool relative);
    virtual void EndEnum();
    virtual LPITEMIDLIST Allocate(UINT size);
    virtual void Free();
    virtual bool GetFileInfo(SHFILEINFOA* info, UINT flags) const;
    virtual UINT SizeOf(LPCITEMIDLIST list) const;
    virtual UINT SizeWithoutLast(LPCITEMIDLIST list) const;

private:
    LPITEMIDLIST m_list = nullptr;                  // owned, shell allocator
    OvkYshShellEnumIDList* m_enumerator = nullptr;  // owned while enumerating
};

#endif
