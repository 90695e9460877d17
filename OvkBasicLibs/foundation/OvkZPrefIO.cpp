// OvkZPrefIO: the accessor of preference files. Lock order: the accessor's
// lock, then the registry's, then the contents'.
#include "OvkZPref.h"

#include <stdio.h>
#include <stdlib.h>

OvkZPrefIO::OvkZPrefIO(const OvkZString* path, bool readOnly) : m_readOnly(readOnly)
{
    if (path != nullptr)
        (void)Open(*path, readOnly);
}

// A null path leaves the accessor unbound. The result of the open is dropped here too, so a caller
// learns of a failure only from later calls, such as BeginEdit returning kOvkPrefUnbound.
OvkZPrefIO::OvkZPrefIO(const char* path, bool readOnly) : m_readOnly(readOnly)
{
    if (path != nullptr)
        (void)Open(path, readOnly);
}

OvkZPrefIO::~OvkZPrefIO()
{
    OvkZSemaphoreLock lock(m_lock);
    (void)CloseLocked();
}

int OvkZPrefIO::Open(const char* path, bool readOnly)
{
    OvkZSemaphoreLock lock(m_lock);
    (void)CloseLocked();
    // Set only after CloseLocked, which reads the old mode to decide whether the previous file's
    // edits are saved.
    m_readOnly = readOnly;
    if (path == nullptr || *path == 0)
        return kOvkPrefOpenFailed;
    {
        // Probe: readable (read-only) or exclusively writable, else created.
        OvkZFile4html probe(path);
        OvkZResult r = probe.Open(readOnly ? kOvkFileRead : kOvkFileReadWrite);
        if (r != kOvkOk && !readOnly)
            r = probe.Create(kOvkFileReadWrite);
        if (r != kOvkOk)
            return kOvkPrefOpenFailed;
        (void)probe.Close();
    }
    m_data = OvkZPrefData::Acquire(path);
    return m_data != nullptr ? kOvkPrefOk : kOvkPrefOpenFailed;
}

int OvkZPrefIO::Close()
{
    OvkZSemaphoreLock lock(m_lock);
    return CloseLocked();
}

// Expects m_lock to be held. Closing during an edit saves a writable accessor first, and the
// outcome of that save becomes the result, but the hold and the data are given up even if saving
// fails.
int OvkZPrefIO::CloseLocked()
{
    if (m_data == nullptr)
        return kOvkPrefOk;
    int result = kOvkPrefOk;
    // BeginSectionList refuses to start unless the cursor is -1, so a listing cut short by closing
    // must not leave its position behind.
    m_listCursor = -1;
    if (m_editing && !m_readOnly)
        result = m_data->Save();
    if (m_editing)
        m_data->EndHold();
    m_editing = false;
    OvkZPrefData::Release(m_data);
    m_data = nullptr;
    return result;
}

int OvkZPrefIO::Refresh()
{
    OvkZSemaphoreLock lock(m_lock);
    if (m_data == nullptr)
        return kOvkPrefUnbound;
    return m_data->Reload(m_editing);
}

// Edits do not nest: a second call succeeds without taking another hold, so a single EndEdit ends
// the edit.
int OvkZPrefIO::BeginEdit()
{
    OvkZSemaphoreLock lock(m_lock);
    if (m_data == nullptr)
        return kOvkPrefUnbound;
    if (m_editing)
        return kOvkPrefOk;
    if (!m_data->BeginHold(m_readOnly))
        return kOvkPrefNotEditing;
    m_editing = true;
    return kOvkPrefOk;
}

int OvkZPrefIO::EndEdit()
{
    OvkZSemaphoreLock lock(m_lock);
    return EndEditLocked();
}

// Expects m_lock to be held. In read-only mode nothing is saved and the result is kOvkPrefOk, even
// when unbound or not editing. The hold ends whether or not the save succeeded.
int OvkZPrefIO::EndEditLocked()
{
    int result = kOvkPrefOk;
    if (!m_readOnly) {
        if (m_data == nullptr)
            result = kOvkPrefUnbound;
        else if (!m_editing)
            result = kOvkPrefNotEditing;
        else
            result = m_data->Save();
    }
    if (m_data != nullptr && m_editing)
        m_data->EndHold();
    m_editing = false;
    return result;
}

bool OvkZPrefIO::IsEditing()
{
    OvkZSemaphoreLock lock(m_lock);
    return m_data != nullptr && m_editing;
}

// The default covers only an unbound accessor or a value that is not found; an empty or unparsable
// value gives 0.
int OvkZPrefIO::GetInt(const char* section, const char* key, int defaultValue)
{
    OvkZSemaphoreLock lock(m_lock);
    if (m_data == nullptr)
        return defaultValue;
    OvkZString text;
    if (!m_data->FindValue(section, key, &text))
        return defaultValue;
    if (text.IsEmpty())
        return 0;
    const char* s = text;
    char* end = nullptr;
    unsigned long v = strtoul(s, &end, 10);
    // Hexadecimal is tried only when decimal leaves characters over: "10" gives 10, "1f" stops at
    // the f and is reread as 31, and "xyz" fails both and gives 0.
    if (*end != 0) {
        v = strtoul(s, &end, 16);
        if (*end != 0)
            return 0;
    }
    return static_cast<int>(v);
}

OvkZString OvkZPrefIO::GetString(const char* section, const char* key, const char* defaultValue)
{
    OvkZSemaphoreLock lock(m_lock);
    if (m_data == nullptr)
        return OvkZString(defaultValue);
    return m_data->GetValue(section, key, defaultValue);
}

// Expects m_lock to be held. Writing needs an edit begun beforehand; the read-only test comes
// first, so that mode reports kOvkPrefReadOnly even when unbound.
int OvkZPrefIO::SetLocked(const char* section, const char* key, const char* value)
{
    if (m_readOnly)
        return kOvkPrefReadOnly;
    if (m_data == nullptr || !m_editing)
        return kOvkPrefNotEditing;
    return m_data->SetValue(section, key, value);
}

int OvkZPrefIO::SetString(const char* section, const char* key, const char* value)
{
    OvkZSemaphoreLock lock(m_lock);
    return SetLocked(section, key, value);
}

int OvkZPrefIO::SetInt(const char* section, const char* key, int value)
{
    // The longest int text, "-2147483648", takes 12 bytes with its terminator.
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    OvkZSemaphoreLock lock(m_lock);
    return SetLocked(section, key, text);
}

// Starts a listing that NextSection walks from the last section to the first, taking a hold if no
// edit is running. Returns false while an earlier listing is unfinished.
bool OvkZPrefIO::BeginSectionList()
{
    OvkZSemaphoreLock lock(m_lock);
    if (m_data == nullptr || m_listCursor != -1)
        return false;
    if (!m_editing) {
        if (!m_data->BeginHold(m_readOnly))
            return false;
        m_editing = true;
    }
    // With three sections the cursor starts at 2; with none it is -1, and the first NextSection
    // call ends the hold at once.
    m_listCursor = m_data->GetSectionCount() - 1;
    return true;
}

const char* OvkZPrefIO::NextSection()
{
    OvkZSemaphoreLock lock(m_lock);
    if (m_data == nullptr || !m_editing)
        return nullptr;
    const char* name = m_listCursor >= 0 ? m_data->GetSectionName(m_listCursor) : nullptr;
    if (name != nullptr) {
        --m_listCursor;
        return name;
    }
    // The end of the list ends the hold, also one taken before the listing.
    m_listCursor = -1;
    if (!m_readOnly)
        (void)m_data->Save();
    m_data->EndHold();
    m_editing = false;
    return nullptr;
}
