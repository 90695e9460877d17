// Registry values. Each member opens its key, does its one read or write
// and closes the key again on every path; any failure answers 0.
#include "CBCT_Calc.h"

#include <string.h>

namespace {
namespace cbct_calc_registry {

// Holds an open registry key for one scope.
class ScopedKey {
public:
    ScopedKey() = default;
    ~ScopedKey()
    {
        // The key stays null when opening failed, and then there is nothing to close.
        if (m_key)
            RegCloseKey(m_key);
    }
    // A copy would close the same handle a second time.
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;
    // Meant for one open call per object; a second would overwrite the first handle without
    // closing it.
    HKEY* Out() { return &m_key; }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// Creates the key if it is missing, so a first write works, whereas the readers below only open
// existing keys.
int SetValue(HKEY key, LPCSTR subkey, LPCSTR name, DWORD type, const BYTE* data, DWORD size)
{
    ScopedKey open;
    if (RegCreateKeyExA(key, subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, open.Out(), nullptr) != ERROR_SUCCESS)
        return 0;
    return RegSetValueExA(open.get(), name, 0, type, data, size) == ERROR_SUCCESS ? 1 : 0;
}

}  // namespace cbct_calc_registry
}  // namespace

int CBCT_Calc::SetRegValue(HKEY key, LPCSTR subkey, LPCSTR name, LPCSTR text)
{
    using namespace cbct_calc_registry;
    // strlen needs a real string; an empty one is accepted and stored with size 0.
    if (text == nullptr)
        return 0;
    // Stored without the terminating zero; GetRegValue reads it back whole.
    return SetValue(key, subkey, name, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text)));
}

int CBCT_Calc::SetRegValue(HKEY key, LPCSTR subkey, LPCSTR name, DWORD value)
{
    using namespace cbct_calc_registry;
    return SetValue(key, subkey, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

int CBCT_Calc::SetRegValue(HKEY key, LPCSTR subkey, LPCSTR name, BYTE* data, DWORD size)
{
    using namespace cbct_calc_registry;
    // Null data is allowed together with size 0, which stores an empty value.
    if (data == nullptr && size != 0)
        return 0;
    return SetValue(key, subkey, name, REG_BINARY, data, size);
}

// Asks for the size first and then for the data; text is changed only when both calls succeed.
int CBCT_Calc::GetRegValue(HKEY key, LPCSTR subkey, LPCSTR name, CString& text)
{
    cbct_calc_registry::ScopedKey open;
    if (RegOpenKeyExA(key, subkey, 0, KEY_READ, open.Out()) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(open.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return 0;
    // One byte more than the value, zeroed: a value stored without its
    // terminator still ends inside the buffer.
    CString value;
    char* buffer = value.GetBufferSetLength(static_cast<int>(size) + 1);
    memset(buffer, 0, size + 1);
    // The size passed leaves out the extra byte, so that byte stays zero. If the value has grown
    // since the first call, the second fails and the answer is 0.
    DWORD read = size;
    if (RegQueryValueExA(open.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &read) != ERROR_SUCCESS ||
        type != REG_SZ) {
        value.ReleaseBuffer(0);
        return 0;
    }
    // The text ends at the first zero byte: "abc" gives length 3 whether it was stored in 3 bytes
    // or in 4 with its terminator.
    value.ReleaseBuffer(static_cast<int>(strnlen(buffer, read < size ? read : size)));
    text = value;
    return 1;
}

int CBCT_Calc::GetRegValue(HKEY key, LPCSTR subkey, LPCSTR name, DWORD* value)
{
    if (value == nullptr)
        return 0;
    cbct_calc_registry::ScopedKey open;
    if (RegOpenKeyExA(key, subkey, 0, KEY_READ, open.Out()) != ERROR_SUCCESS)
        return 0;
    // Limits the read to four bytes; a longer value makes the query fail.
    DWORD size = sizeof(DWORD);
    return RegQueryValueExA(open.get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS
               ? 1
               : 0;
}

// On entry size holds the capacity of data, on success the number of bytes read. A buffer that is
// too small gives 0.
int CBCT_Calc::GetRegValue(HKEY key, LPCSTR subkey, LPCSTR name, BYTE* data, DWORD* size)
{
    if (data == nullptr || size == nullptr)
        return 0;
    cbct_calc_registry::ScopedKey open;
    if (RegOpenKeyExA(key, subkey, 0, KEY_READ, open.Out()) != ERROR_SUCCESS)
        return 0;
    return RegQueryValueExA(open.get(), name, nullptr, nullptr, data, size) == ERROR_SUCCESS ? 1 : 0;
}
