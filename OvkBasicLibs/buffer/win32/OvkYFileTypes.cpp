// File types in the registry's class root.
//
// The extension table is built once and then only read: FindTypeName runs for
// every file of a folder without a lock, after the built flag (set last, with
// release order) says the two arrays are complete.
#include "OvkYFileTypes.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "OvkZString.h"

namespace {
namespace ovky_file_types {

// Values longer than this (without their terminator) count as missing.
const DWORD kMaxValueBytes = 255;

struct ExtensionTable {
    CStringArray extensions;  // with their dot, lower case, sorted byte-wise
    CStringArray typeNames;   // parallel to extensions
    std::atomic<bool> built{false};
    std::mutex buildLock;  // guards the one build
};

ExtensionTable& Table()
{
    static ExtensionTable table;
    return table;
}

// The default value of parent\subKey as a string; false when the key or the
// value is missing, is not a string or is longer than 255 bytes.
bool ReadDefaultValue(HKEY parent, const char* subKey, std::string* out)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char buf[kMaxValueBytes + 1];
    DWORD size = sizeof buf;
    DWORD type = 0;
    LONG r = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    if (size > kMaxValueBytes)
        size = kMaxValueBytes;  // a stored value need not carry its terminator
    buf[size] = '\0';
    *out = buf;
    return true;
}

std::string ClassOfExtension(const char* extensionKey)
{
    std::string cls;
    if (!extensionKey || !ReadDefaultValue(HKEY_CLASSES_ROOT, extensionKey, &cls))
        return std::string();
    return cls;
}

}  // namespace ovky_file_types
}  // namespace

CString OvkYFileTypes::GetTypeName(const char* extensionKey)
{
    std::string cls = ovky_file_types::ClassOfExtension(extensionKey);
    std::string name;
    if (cls.empty() || !ovky_file_types::ReadDefaultValue(HKEY_CLASSES_ROOT, cls.c_str(), &name))
        return CString();
    return CString(name.c_str());
}

CString OvkYFileTypes::GetDefaultIcon(const char* className, int* index)
{
    using namespace ovky_file_types;
    if (!className || !*className)
        return CString();
    std::string key = std::string(className) + "\\DefaultIcon";
    std::string value;
    if (!ReadDefaultValue(HKEY_CLASSES_ROOT, key.c_str(), &value))
        return CString();
    char expanded[kMaxValueBytes];
    DWORD n = ExpandEnvironmentStringsA(value.c_str(), expanded, sizeof expanded);
    std::string location = (n > 0 && n <= sizeof expanded) ? std::string(expanded) : value;
    size_t comma = location.rfind(',');
    if (comma != std::string::npos) {
        if (index)
            *index = atoi(location.c_str() + comma + 1);
        location.erase(comma);
    }
    return CString(location.c_str());
}

CString OvkYFileTypes::GetTypeIcon(const char* extensionKey, int* index)
{
    std::string cls = ovky_file_types::ClassOfExtension(extensionKey);
    if (cls.empty())
        return CString();
    return GetDefaultIcon(cls.c_str(), index);
}

void OvkYFileTypes::BuildList()
{
    using namespace ovky_file_types;
    ExtensionTable& t = Table();
    if (t.built.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> guard(t.buildLock);
    if (t.built.load(std::memory_order_relaxed))
        return;

    std::vector<std::pair<std::string, std::string>> kept;
    DWORD subKeys = 0;
    DWORD longest = 0;
    if (RegQueryInfoKeyA(HKEY_CLASSES_ROOT, nullptr, nullptr, nullptr, &subKeys, &longest, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        std::vector<char> name(longest + 1);
        for (DWORD i = 0;; ++i) {
            LONG r = RegEnumKeyA(HKEY_CLASSES_ROOT, i, name.data(), static_cast<DWORD>(name.size()));
            if (r == ERROR_NO_MORE_ITEMS)
                break;
            if (r != ERROR_SUCCESS)
                continue;  // a key added since the count was taken; it is skipped
            if (name[0] != '.')
                continue;
            CString typeName = GetTypeName(name.data());
            if (typeName.IsEmpty())
                continue;
            std::string ext(name.data());
            OvkZMbcs::MakeLower(&ext[0]);
            kept.emplace_back(ext, static_cast<const char*>(typeName));
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return CompareExtensions(a.first.c_str(), b.first.c_str()) < 0;
    });
    for (const auto& e : kept) {
        t.extensions.Add(e.first.c_str());
        t.typeNames.Add(e.second.c_str());
    }
    t.built.store(true, std::memory_order_release);
}

int OvkYFileTypes::CompareExtensions(const char* a, const char* b)
{
    int r = strcmp(a ? a : "", b ? b : "");  // strcmp compares bytes as unsigned
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int OvkYFileTypes::FindTypeName(const char* extension, CString* out)
{
    using namespace ovky_file_types;
    ExtensionTable& t = Table();
    if (!t.built.load(std::memory_order_acquire) || !out || !extension)
        return 0;
    int lo = 0;
    int hi = static_cast<int>(t.extensions.GetSize()) - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = CompareExtensions(extension, t.extensions.GetAt(mid));
        if (c == 0) {
            *out = t.typeNames.GetAt(mid);
            return 1;
        }
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return 0;
}

int OvkYFileTypes::GetListedCount()
{
    using namespace ovky_file_types;
    ExtensionTable& t = Table();
    return t.built.load(std::memory_order_acquire) ? static_cast<int>(t.extensions.GetSize()) : 0;
}
