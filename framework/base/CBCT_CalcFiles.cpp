// Files and folders: shortcuts, file times, write probes, drives, the
// standard folder, shell folder access, searches and the shell's copy, move
// and delete operations.
#include "CBCT_Calc.h"

#include <shlobj.h>
#include <shellapi.h>
#include <string.h>

#include <string>

#include "CBCT_ApplicationApp.h"
#include "CBCT_CalcInternal.h"
#include "OvkNFolderUpdate.h"
#include "OvkZString.h"

namespace {
namespace cbct_calc_files {

// The probe IsWirteOKFolder writes: the bytes of a MAX_PATH + 1 name buffer.
const DWORD kProbeSize = MAX_PATH + 1;

// The highest number a numbered copy tries ("name_9998.ext").
const int kLastCopyNumber = 9998;

template <class T> void ReleaseCom(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

bool IsDotEntry(const char* name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

bool Exists(const CString& path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool OnCdRom(const CString& path)
{
    return GetDriveTypeA(path.Left(3)) == DRIVE_CDROM;
}

// Whether a found entry may be listed or entered when not everything is
// wanted: its attributes answer, it is not read-only and not on a CD-ROM.
bool IsWritablePlace(const CString& path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY) && !OnCdRom(path);
}

// The name filter of SearchFiles: "*.*" keeps everything, "*tail" keeps
// names ending in tail, any other filter names starting with it (case
// ignored).
bool PassesFilter(const char* name, const CString& filter)
{
    if (strcmp(filter, "*.*") == 0)
        return true;
    int nameLength = static_cast<int>(strlen(name));
    if (filter.GetLength() > 0 && filter[0] == '*') {
        int tail = filter.GetLength() - 1;
        return nameLength >= tail &&
               OvkZMbcs::CompareNoCaseN(name + nameLength - tail, static_cast<const char*>(filter) + 1, tail) == 0;
    }
    return nameLength >= filter.GetLength() && OvkZMbcs::CompareNoCaseN(name, filter, filter.GetLength()) == 0;
}

// Paths as the shell's file operation takes them: each zero-terminated, the
// list closed by an extra zero.
class PathList {
public:
    void Add(const CString& path)
    {
        m_text.append(static_cast<const char*>(path), path.GetLength());
        m_text.push_back('\0');
    }
    bool IsEmpty() const { return m_text.empty(); }
    const char* Get()
    {
        m_closed = m_text;
        m_closed.push_back('\0');
        return m_closed.c_str();
    }

private:
    std::string m_text;
    std::string m_closed;
};

// Runs one shell file operation inside the modal lock, owned by the active
// window; answers SHFileOperation's result and whether it was aborted.
int RunFileOperation(SHFILEOPSTRUCTA* op)
{
    HWND active = GetActiveWindow();
    op->hwnd = active;
    CBCT_CalcInternal::ModalLockScope lock(CWnd::FromHandle(active));
    return SHFileOperationA(op);
}

}  // namespace cbct_calc_files
}  // namespace

// ---------------------------------------------------------------------------
// Shortcuts, file times, write probes

long CBCT_Calc::GetShortcutLink(LPSTR link, LPSTR target, int size, WIN32_FIND_DATAA* findData)
{
    if (link == nullptr || target == nullptr || size <= 0)
        return E_INVALIDARG;
    WCHAR wide[MAX_PATH] = {};
    if (MultiByteToWideChar(CP_ACP, 0, link, -1, wide, MAX_PATH) == 0)
        return E_INVALIDARG;  // longer than MAX_PATH characters, or not convertible
    IShellLinkA* shellLink = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  reinterpret_cast<void**>(&shellLink));
    if (FAILED(hr))
        return hr;
    IPersistFile* file = nullptr;
    hr = shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) {
        hr = file->Load(wide, STGM_READ);
        if (SUCCEEDED(hr))
            hr = shellLink->GetPath(target, size, findData, SLGP_UNCPRIORITY);
        cbct_calc_files::ReleaseCom(file);
    }
    cbct_calc_files::ReleaseCom(shellLink);
    return hr;
}

int CBCT_Calc::GetUpdateTime(LPCSTR path, COleDateTime& time, CFileStatus* status)
{
    if (path == nullptr || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return 0;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(path, &entry);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(find);
    time = entry.ftLastWriteTime;
    if (status) {
        status->m_size = static_cast<LONG>(entry.nFileSizeLow);
        status->m_attribute = static_cast<BYTE>(entry.dwFileAttributes & 0x7F);
    }
    return 1;
}

int CBCT_Calc::IsWirteOKFolder(CString folder)
{
    using namespace cbct_calc_files;
    char name[kProbeSize] = {};
    if (GetTempFileNameA(folder, "$$$", 0, name) == 0)
        return 0;
    // GetTempFileName made the file already: whatever happens next, it goes.
    bool whole = false;
    HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        whole = WriteFile(file, name, kProbeSize, &written, nullptr) && written == kProbeSize;
        whole = CloseHandle(file) && whole;
    }
    DeleteFileA(name);
    return whole ? 1 : 0;
}

BOOL CBCT_Calc::IsDirectory(const CString& path)
{
    if (path.IsEmpty())
        return FALSE;
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int CBCT_Calc::GetEnableDrives(CStringArray* list)
{
    if (list == nullptr)
        return 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (letter == 'B')
            continue;
        CString root;
        root.Format("%c:\\", letter);
        if (GetFileAttributesA(root) != INVALID_FILE_ATTRIBUTES)
            list->Add(root);
    }
    return static_cast<int>(list->GetSize());
}

CString CBCT_Calc::GetStanderdFolder()
{
    static const int kFolders[] = {CSIDL_MYPICTURES, CSIDL_PERSONAL, CSIDL_DESKTOP};
    for (int kind : kFolders) {
        char path[MAX_PATH] = "";
        if (SHGetSpecialFolderPathA(nullptr, path, kind, TRUE) && path[0])
            return CString(path);
    }
    return CString("C:\\");
}

int CBCT_Calc::IsAccessRights(OvkNMFolderUpdate* record, CWnd* owner)
{
    using namespace cbct_calc_files;
    if (record == nullptr || record->m_pParentFolder == nullptr)
        return 0;
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)) || allocator == nullptr)
        return 0;
    IShellFolder* folder = nullptr;
    if (record->m_pidlRelative == nullptr ||
        FAILED(record->m_pParentFolder->BindToObject(record->m_pidlRelative, nullptr, IID_IShellFolder,
                                                     reinterpret_cast<void**>(&folder))) ||
        folder == nullptr) {
        folder = record->m_pParentFolder;
        folder->AddRef();
    }
    IEnumIDList* items = nullptr;
    HRESULT hr;
    {
        // The system may show its own prompts (a network password, a disk
        // to insert) owned by the owner's window.
        CBCT_CalcInternal::ModalLockScope lock(owner);
        hr = folder->EnumObjects(owner ? owner->GetSafeHwnd() : nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &items);
    }
    ReleaseCom(items);
    ReleaseCom(folder);
    ReleaseCom(allocator);
    return SUCCEEDED(hr) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Searches

void CBCT_Calc::SearchFiles(CString folder, CStringArray* list, CString filter, int recurse, int imagesOnly,
                            int includeAll)
{
    using namespace cbct_calc_files;
    if (list == nullptr)
        return;
    if (!CheckBackSlash(folder))
        folder += '\\';
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(folder + "*.*", &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (IsDotEntry(entry.cFileName))
            continue;
        CString path;
        path.Format("%s%s", static_cast<const char*>(folder), entry.cFileName);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && recurse) {
            bool enter = includeAll ? Exists(path) : IsWritablePlace(path);
            if (enter)
                SearchFiles(path, list, filter, recurse, imagesOnly, includeAll);
            continue;
        }
        if (imagesOnly && !CheckFileFormat(entry.cFileName))
            continue;
        if (!PassesFilter(entry.cFileName, filter))
            continue;
        if (includeAll || IsWritablePlace(path))
            list->Add(path);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
}

// ---------------------------------------------------------------------------
// Shell file operations

int CBCT_Calc::RemoveFiles(CStringArray* files, int recycle, HWND, int progress)
{
    if (files == nullptr || files->GetSize() == 0)
        return 0;
    cbct_calc_files::PathList from;
    for (INT_PTR i = 0; i < files->GetSize(); ++i)
        from.Add(files->GetAt(i));
    SHFILEOPSTRUCTA op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.Get();
    op.fFlags = progress ? (FOF_MULTIDESTFILES | FOF_FILESONLY | FOF_SIMPLEPROGRESS) : (FOF_SILENT | FOF_NOERRORUI);
    if (recycle)
        op.fFlags |= FOF_ALLOWUNDO;
    int result = cbct_calc_files::RunFileOperation(&op);
    // A failed operation is no success, whether or not the user aborted it.
    return result == 0 && !op.fAnyOperationsAborted ? 1 : 0;
}

void CBCT_Calc::CopyFiles(CStringArray* files, CString folder, int copy, int numbering, int shellRename,
                          CPtrArray* pairs)
{
    using namespace cbct_calc_files;
    if (files == nullptr)
        return;
    if (!CheckBackSlash(folder))
        folder += '\\';
    PathList from;
    PathList to;
    for (INT_PTR i = 0; i < files->GetSize(); ++i) {
        const CString& source = files->GetAt(i);
        if (!Exists(source))
            continue;
        // The name and extension come from the file-name part only (a dot in
        // a folder name is no extension), and a name without extension gets
        // no dot.
        CString nameExt = GetFileNameExt(source);
        int dot = OvkZMbcs::ReverseFindChar(nameExt, '.');
        CString name = dot < 0 ? nameExt : nameExt.Left(dot);
        CString ext = dot < 0 ? CString() : nameExt.Mid(dot);  // with its dot
        CString dest = folder + nameExt;
        CString destName = nameExt;
        if (numbering) {
            for (int n = 1; Exists(dest); ++n) {
                if (n > kLastCopyNumber) {
                    dest.Empty();
                    break;
                }
                dest.Format("%s%s_%d%s", static_cast<const char*>(folder), static_cast<const char*>(name), n,
                            static_cast<const char*>(ext));
            }
            if (dest.IsEmpty())
                continue;  // no free name
            destName = GetFileNameExt(dest);
        } else if (shellRename && Exists(dest)) {
            // The shell renames on collision; predict the name it picks.
            CString predicted = CBCT_ApplicationApp::LoadStringData(10380) + nameExt;
            CString roundText = CBCT_ApplicationApp::LoadStringData(10381);
            for (int r = 2; Exists(folder + predicted) && r <= kLastCopyNumber; ++r)
                predicted = CBCT_CalcInternal::FormatNumberText(roundText, r) + nameExt;
            destName = predicted;
        }
        if (pairs) {
            CBCT_CopyFilePair* pair = new CBCT_CopyFilePair;
            pair->m_strSource = source;
            pair->m_strDestName = destName;
            pairs->Add(pair);
        }
        from.Add(source);
        to.Add(dest);
    }
    if (from.IsEmpty())
        return;
    SHFILEOPSTRUCTA op = {};
    op.wFunc = copy ? FO_COPY : FO_MOVE;
    op.pFrom = from.Get();
    op.pTo = to.Get();
    op.fFlags = FOF_MULTIDESTFILES | FOF_FILESONLY | FOF_SIMPLEPROGRESS;
    if (shellRename && !numbering)
        op.fFlags |= FOF_RENAMEONCOLLISION;
    RunFileOperation(&op);
}
