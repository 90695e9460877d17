// The New submenu: a new folder, and one new file of every type the
// registry gives a ShellNew template ("NullFile", "FileName", "Data",
// "Command", consulted in that order). The registry is read afresh each
// time the menu is built and each time an item is chosen.
#include "OvkNMenu.h"

#include "OvkNShellItem.h"
#include "OvkYFileTypes.h"
#include "OvkZString.h"

#include <shellapi.h>

#include <cstring>
#include <vector>

namespace {
namespace ovkn_new_object_menu {

// The texts are code page 932 bytes spelled as escapes, so the encoding of the source cannot alter
// them. Both labels end in a four-byte accelerator mark, the form StripAccelerator cuts off again.
const char kFolderLabel[] = "\xcc\xab\xd9\xc0\xde(&F)";            // ﾌｫﾙﾀﾞ(&F)
const char kShortcutLabel[] = "\xbc\xae\xb0\xc4\xb6\xaf\xc4(&S)";  // ｼｮｰﾄｶｯﾄ(&S)
const char kNewFolderPrefix[] = "\x90V\x82\xb5\x82\xa2";           // 新しい
const char kNewFilePrefix[] = "\x90V\x8bK";                        // 新規
// Only presence is tested through this table; CreateNewObject spells out the same order in its own
// chain, so a change here must be made there too.
const char* const kShellNewValues[4] = {"NullFile", "FileName", "Data", "Command"};
const DWORD kValueBytes = 255;

// Reads a value into a 255-byte buffer; false when missing or larger.
bool ReadValue(HKEY key, const char* name, CString* out, DWORD* type = nullptr)
{
    char buffer[kValueBytes + 1] = {};
    DWORD size = kValueBytes;
    DWORD kind = 0;
    if (::RegQueryValueExA(key, name, nullptr, &kind, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return false;
    // The registry may hold a string without its terminating zero, so one is put after the bytes
    // read. The index is at most 255, the last element of the buffer.
    buffer[size < kValueBytes ? size : kValueBytes] = 0;
    if (out != nullptr)
        *out = buffer;
    if (type != nullptr)
        *type = kind;
    return true;
}

// Takes off a closing mark such as "(&F)": the nine-byte folder label keeps its first five bytes.
// A label of four bytes or fewer stays whole, so the result is never empty because of the cut.
CString StripAccelerator(const CString& label)
{
    int n = label.GetLength();
    if (n > 4 && label[n - 4] == '(' && label[n - 1] == ')')
        return label.Left(n - 4);
    return label;
}

bool CreateEmptyFile(const char* path)
{
    // CREATE_NEW fails when the name is already taken, so an existing file is never emptied.
    HANDLE file = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    return true;
}

// Writes the bytes into a new file; a failed or short write removes the
// half-made file.
bool CreateFileWithData(const char* path, const std::vector<BYTE>& bytes)
{
    HANDLE file = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // An empty vector skips the write and counts as success, which makes an empty "Data" value
    // yield a zero-length file.
    BOOL ok = bytes.empty() || ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ok = ok && (bytes.empty() || written == bytes.size());
    // CloseHandle stands first so that it runs even after a failed write. The file was opened
    // without sharing, so it must also be closed before DeleteFileA can remove it.
    ok = ::CloseHandle(file) && ok;
    if (!ok)
        ::DeleteFileA(path);
    return ok != FALSE;
}

// The record is on the heap and belongs to the caller until it is handed to a menu; AppendTypeItem
// and InsertTypeItem delete it themselves when the menu refuses it.
OvkNMenuItem* IconRecord(const CString& label, const CString& iconFile, int iconIndex)
{
    OvkNMenuItem* record = new OvkNMenuItem;
    record->label = label;
    record->path = iconFile;
    record->iconIndex = iconIndex;
    record->iconFromFile = TRUE;
    return record;
}

}  // namespace ovkn_new_object_menu
}  // namespace

// Reads below HKEY_CLASSES_ROOT; a null value name reads the key's default value. An empty result
// may mean a missing or an empty value, and only found (1 or 0) tells them apart.
CString OvkNReadRegString(const char* key, const char* value, int* found)
{
    using namespace ovkn_new_object_menu;
    if (found != nullptr)
        *found = 0;
    HKEY handle = nullptr;
    if (key == nullptr || ::RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return CString();
    CString text;
    bool read = ReadValue(handle, value, &text);
    ::RegCloseKey(handle);
    if (read && found != nullptr)
        *found = 1;
    return read ? text : CString();
}

// Takes the first four bytes of the value, lowest byte first, whatever its registry type: 01 02 00
// 00 gives 513. Failure is 0xFFFFFFFF, so a stored value of that size looks the same as a missing
// one.
DWORD OvkNReadRegDword(const char* key, const char* value)
{
    using namespace ovkn_new_object_menu;
    HKEY handle = nullptr;
    if (key == nullptr || ::RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    BYTE bytes[kValueBytes] = {};
    DWORD size = sizeof(bytes);
    LONG result = ::RegQueryValueExA(handle, value, nullptr, nullptr, bytes, &size);
    ::RegCloseKey(handle);
    if (result != ERROR_SUCCESS || size < 4)
        return 0xFFFFFFFF;
    // The top byte is widened to DWORD before the shift; as an int, a byte of 0x80 or more would
    // be shifted into the sign bit.
    return static_cast<DWORD>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<DWORD>(bytes[3]) << 24);
}

CString OvkNGetTypeDescription(const char* extension)
{
    return OvkYFileTypes::GetTypeName(extension);
}

// With isPath FALSE the pointer is not text at all but an item ID list passed through the same
// parameter.
CString OvkNGetFileTypeName(const char* path, BOOL isPath)
{
    SHFILEINFOA info = {};
    UINT flags = SHGFI_TYPENAME | (isPath ? 0 : SHGFI_PIDL);
    if (path == nullptr || ::SHGetFileInfoA(path, 0, &info, sizeof(info), flags) == 0)
        return CString();
    return CString(info.szTypeName);
}

BOOL OvkNHasShellNewValue(const char* key)
{
    using namespace ovkn_new_object_menu;
    HKEY handle = nullptr;
    if (key == nullptr || ::RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return FALSE;
    BOOL any = FALSE;
    // Once one value is found, the short circuit skips the remaining reads.
    for (const char* name : kShellNewValues)
        any = any || ReadValue(handle, name, nullptr);
    ::RegCloseKey(handle);
    return any;
}

// Looks first at the key below the class, for example ".txt\txtfile\ShellNew", then at
// ".txt\ShellNew". The key is written only when the answer is TRUE, and it begins with the
// extension, which CreateNewObject relies on to get the extension back.
BOOL OvkNHasShellNew(const char* extension, CString* key)
{
    if (extension == nullptr || *extension == 0)
        return FALSE;
    int found = 0;
    CString type = OvkNReadRegString(extension, nullptr, &found);
    CString path;
    BOOL answer = FALSE;
    HKEY handle = nullptr;
    CString classKey;
    if (found && !type.IsEmpty()) {
        classKey.Format("%s\\%s\\ShellNew", extension, type.GetString());
        if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, classKey, 0, KEY_READ, &handle) == ERROR_SUCCESS) {
            // The class's own entry decides; the extension's is not consulted.
            ::RegCloseKey(handle);
            answer = OvkNHasShellNewValue(classKey);
            path = classKey;
            if (answer && key != nullptr)
                *key = path;
            return answer;
        }
    }
    path = CString(extension) + "\\ShellNew";
    answer = OvkNHasShellNewValue(path);
    if (answer && key != nullptr)
        *key = path;
    return answer;
}

// Puts the path in place of each %1 or %2 and copies other text as it is. Both app.exe %1 and
// app.exe "%1" become app.exe "C:\a.txt", so a path with spaces stays one argument.
CString OvkNFormatNewCommand(const char* command, const char* path)
{
    CString out;
    if (command == nullptr)
        return out;
    const int n = static_cast<int>(std::strlen(command));
    for (int i = 0; i < n; ++i) {
        char c = command[i];
        if (c == '%' && i + 1 < n && (command[i + 1] == '1' || command[i + 1] == '2') &&
            !OvkZMbcs::IsTrailByte(command, i)) {
            // Quotes count only when they touch the placeholder on both sides; the two bounds keep
            // the look at the neighbours inside the string.
            const bool quoted = i > 0 && command[i - 1] == '"' && i + 2 < n && command[i + 2] == '"';
            if (quoted)
                out += path;
            else
                out += CString("\"") + path + "\"";
            // Steps over the digit; the loop's own increment steps over the percent sign.
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

// Ids run upwards from firstId: the folder takes firstId itself and each listed type the next one.
// With firstId 100 and three types the ids are 100 to 103 and count is 4. The caller owns the
// returned menu; null means it could not be created.
OvkNNewObjectMenu* OvkNCreateNewObjectMenu(UINT firstId, int* count, BOOL folderOnly, CWnd* owner)
{
    using namespace ovkn_new_object_menu;
    if (count != nullptr)
        *count = 0;
    OvkNNewObjectMenu* menu = new OvkNNewObjectMenu;
    if (!menu->CreateMenu()) {
        delete menu;
        return nullptr;
    }
    HDC dc = nullptr;
    if (owner != nullptr && owner->GetSafeHwnd() != nullptr && menu->CreateMsgWnd(owner))
        dc = ::GetDC(owner->GetSafeHwnd());
    // Decided once for the whole menu: without an owner window, message window or device context,
    // every item is a plain string with no icon.
    const BOOL drawn = dc != nullptr;

    int found = 0;
    CString folderName = OvkNReadRegString("Folder", nullptr, &found);
    CString folderLabel = found && !folderName.IsEmpty() ? folderName + "(&F)" : CString(kFolderLabel);
    if (drawn) {
        int index = 0;
        CString icon = OvkYFileTypes::GetDefaultIcon("Folder", &index);
        // The folder goes in without a registry key in ids and keys. GetItemKey then returns an
        // empty string for it, and CreateNewObject takes that as the sign to make a folder.
        menu->AppendItem(MF_STRING, firstId, IconRecord(folderLabel, icon, index));
        menu->GrowWidth(dc, folderLabel);
    } else {
        menu->AppendMenu(MF_STRING, firstId, folderLabel);
    }
    UINT next = firstId + 1;

    if (!folderOnly) {
        menu->AppendMenu(MF_SEPARATOR);
        DWORD subKeys = 0;
        DWORD longest = 0;
        if (::RegQueryInfoKeyA(HKEY_CLASSES_ROOT, nullptr, nullptr, nullptr, &subKeys, &longest, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
            // The reported length leaves out the terminating zero, so the buffer needs room beyond
            // it.
            std::vector<char> name(longest + 2);
            for (DWORD i = 0; i < subKeys; ++i) {
                if (::RegEnumKeyA(HKEY_CLASSES_ROOT, i, name.data(), static_cast<DWORD>(name.size())) != ERROR_SUCCESS)
                    continue;
                const char* extension = name.data();
                // The root holds class names beside extensions; only names with a leading dot are
                // file types.
                if (extension[0] != '.')
                    continue;
                CString key;
                if (!OvkNHasShellNew(extension, &key))
                    continue;
                CString description = OvkNGetTypeDescription(extension);
                // The description is the label, so a type without one is left out and uses up no
                // id.
                if (description.IsEmpty())
                    continue;
                // This extension is left out even when it has a template.
                if (OvkZMbcs::CompareNoCase(extension, ".bfc") == 0)
                    continue;
                const BOOL shortcut = OvkZMbcs::CompareNoCase(extension, ".lnk") == 0;
                CString label = shortcut ? CString(kShortcutLabel) : description;
                if (drawn) {
                    CString iconFile;
                    int index = 0;
                    if (shortcut) {
                        // A fresh shell link is asked for its icon; if none can be made or it
                        // names no file, the fixed shell32.dll icon below is used.
                        if (IShellLinkA* link = OvkNNewShellLink()) {
                            char location[260] = {};
                            if (SUCCEEDED(link->GetIconLocation(location, 259, &index)))
                                iconFile = location;
                            link->Release();
                        }
                        if (iconFile.IsEmpty()) {
                            iconFile = "shell32.dll";
                            index = 29;
                        }
                    } else {
                        iconFile = OvkYFileTypes::GetTypeIcon(extension, &index);
                    }
                    OvkNMenuItem* record = IconRecord(label, iconFile, index);
                    // Position 1 is right under the folder and above the separator, wherever the
                    // enumeration came upon the extension. Other types are appended in registry
                    // order.
                    if (shortcut)
                        menu->InsertTypeItem(0, 1, next, record, key);
                    else
                        menu->AppendTypeItem(0, next, record, key);
                    menu->GrowWidth(dc, label);
                } else if (shortcut) {
                    menu->InsertTypeItem(MF_STRING, 1, next, label, key);
                } else {
                    menu->AppendTypeItem(MF_STRING, next, label, key);
                }
                // Ids follow the order of discovery, not the place in the menu: a shortcut found
                // last has the highest id though it stands second.
                ++next;
            }
        }
    }
    if (dc != nullptr)
        ::ReleaseDC(owner->GetSafeHwnd(), dc);
    if (count != nullptr)
        *count = static_cast<int>(next - firstId);
    return menu;
}

BOOL OvkNNewObjectMenu::AppendTypeItem(UINT flags, UINT id, const char* text, const char* key)
{
    if (!AppendMenu(flags, id, text))
        return FALSE;
    // ids and keys are parallel arrays: both grow together, and only after the menu has accepted
    // the item, so an index always pairs an id with its own key.
    ids.Add(id);
    keys.Add(key);
    return TRUE;
}

BOOL OvkNNewObjectMenu::AppendTypeItem(UINT flags, UINT id, OvkNMenuItem* record, const char* key)
{
    if (!AppendItem(flags, id, record)) {
        // A refused record has no other owner, so it is deleted here and the caller must not touch
        // it after the call.
        delete record;
        return FALSE;
    }
    ids.Add(id);
    keys.Add(key);
    return TRUE;
}

BOOL OvkNNewObjectMenu::InsertTypeItem(UINT flags, UINT position, UINT id, const char* text, const char* key)
{
    // Without MF_BYPOSITION the position would be taken for a command id.
    if (!InsertMenu(position, flags | MF_BYPOSITION, id, text))
        return FALSE;
    ids.Add(id);
    keys.Add(key);
    return TRUE;
}

BOOL OvkNNewObjectMenu::InsertTypeItem(UINT flags, UINT position, UINT id, OvkNMenuItem* record, const char* key)
{
    if (!InsertItem(position, flags, id, record)) {
        delete record;
        return FALSE;
    }
    ids.Add(id);
    keys.Add(key);
    return TRUE;
}

// An empty result stands for the folder item as well as for an id that was never recorded.
CString OvkNNewObjectMenu::GetItemKey(UINT id) const
{
    for (INT_PTR i = 0; i < ids.GetSize() && i < keys.GetSize(); ++i)
        if (ids[i] == id)
            return keys[i];
    return CString();
}

CString OvkNNewObjectMenu::ItemName(UINT id) const
{
    // Only an owner-drawn item's record names what it makes; an item of a
    // plain-string menu makes its prefix alone (before the extension).
    if (OvkNMenuItem* record = FindItem(id))
        return ovkn_new_object_menu::StripAccelerator(record->label);
    return CString();
}

// Returns 1 and fills created only when the object was made; any failure returns 0 and leaves
// created alone.
int OvkNNewObjectMenu::CreateNewObject(UINT id, const char* target, CWnd*, CString* created)
{
    using namespace ovkn_new_object_menu;
    if (target == nullptr || *target == 0 || !HasItem(id))
        return 0;
    CString key = GetItemKey(id);
    CString folder = target;
    int n = folder.GetLength();
    // In code page 932 a backslash byte can be the second half of a character, as in 表 (0x95
    // 0x5C). A folder name ending so still needs its separator.
    if (folder[n - 1] != '\\' || OvkZMbcs::IsTrailByte(folder, n - 1))
        folder += '\\';
    CString name = ItemName(id);

    if (key.IsEmpty()) {
        CString path = OvkNMakeUniqueName(folder + kNewFolderPrefix + name, nullptr);
        if (path.IsEmpty() || !::CreateDirectoryA(path, nullptr))
            return 0;
        if (created != nullptr)
            *created = path;
        return 1;
    }

    int slash = OvkZMbcs::FindChar(key, '\\');
    // Cuts at the first backslash: ".txt\txtfile\ShellNew" gives ".txt".
    CString extension = slash >= 0 ? key.Left(slash) : key;
    CString path = OvkNMakeUniqueName(folder + kNewFilePrefix + name, extension);
    if (path.IsEmpty())
        return 0;
    HKEY handle = nullptr;
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return 0;
    bool made = false;
    CString value;
    DWORD size = 0;
    // The first value present decides alone: if its file cannot be made, the later kinds are not
    // tried.
    if (ReadValue(handle, "NullFile", nullptr)) {
        made = CreateEmptyFile(path);
    } else if (ReadValue(handle, "FileName", &value)) {
        CString templates = OvkNGetSpecialFolderPath(nullptr, CSIDL_TEMPLATES);
        if (!templates.IsEmpty() && !value.IsEmpty()) {
            CString source;
            source.Format("%s\\%s", templates.GetString(), value.GetString());
            // TRUE makes the copy fail rather than overwrite a file that has taken the name
            // meanwhile.
            made = ::CopyFileA(source, path, TRUE) != FALSE;
        }
    } else if (::RegQueryValueExA(handle, "Data", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        // The query with no buffer only gave the size, so "Data" is not bound to the 255 bytes of
        // ReadValue.
        std::vector<BYTE> bytes(size);
        DWORD read = size;
        if (::RegQueryValueExA(handle, "Data", nullptr, nullptr, bytes.data(), &read) == ERROR_SUCCESS) {
            // The value may have shrunk between the two queries; only the bytes really read are
            // written.
            bytes.resize(read);
            made = CreateFileWithData(path, bytes);
        }
    } else if (ReadValue(handle, "Command", &value)) {
        char expanded[kValueBytes] = {};
        DWORD length = ::ExpandEnvironmentStringsA(value, expanded, kValueBytes);
        // The returned length counts the terminating zero; above 255 the text did not fit, and the
        // empty command then makes nothing.
        CString command = length > 0 && length <= kValueBytes ? OvkNFormatNewCommand(expanded, path) : CString();
        // A template that never receives the new path has nothing to work on.
        if (!command.IsEmpty() && command != expanded && CreateEmptyFile(path)) {
            // The empty file exists before the program starts, so the command line names a real
            // file. The program is not waited for.
            made = true;
            ::WinExec(command, SW_SHOW);
        }
    }
    ::RegCloseKey(handle);
    if (!made)
        return 0;
    if (created != nullptr)
        *created = path;
    return 1;
}
