// The in-memory contents of preference files: items, sections, the shared
// contents with their process-wide registry, loading, parsing and saving.
//
// File format: text in the multi-byte code page; a Shift-JIS double-byte
// character (lead 0x81-0x9F or 0xE0-0xFC, trail 0x40-0x7E or 0x80-0xFC) is
// one unit and never acts as a special character. Lines are "[NAME]" section
// headers, "key=value" items, ';' comments and blank lines; values may be
// quoted, carry backslash escapes and continue on the next line after a
// trailing backslash.
#include "OvkZPref.h"

#include "OvkZTempFile.h"
#include "Win32Handles.h"

#include <windows.h>
#include <memory>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkz_pref_data {

// Every accessor bound to a path shares the one contents in this list.
OvkZList g_registry;
char g_registryLock = 0;  // guards g_registry

const int kWriteBufferSize = 32768;

bool IsTrailByte(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// Bytes in the unit at p: 2 for a lead byte followed by a trail byte, else 1.
int UnitLength(const char* p)
{
    const unsigned char c = static_cast<unsigned char>(p[0]);
    return (OvkZMbcs::IsLeadByteValue(c) && p[1] != 0 && IsTrailByte(static_cast<unsigned char>(p[1]))) ? 2 : 1;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Control bytes other than tab, line feed and carriage return.
bool IsStrayControl(unsigned char c)
{
    return (c < 0x20 && c != 9 && c != 10 && c != 13) || c == 0x7F;
}

// A stray control byte damages only its own line: the line is blanked so
// that the rest of the file still loads (and is kept by the next save).
void BlankDamagedLines(char* text, int length)
{
    for (int i = 0; i < length; ++i) {
        if (!IsStrayControl(static_cast<unsigned char>(text[i])))
            continue;
        int start = i;
        while (start > 0 && text[start - 1] != '\r' && text[start - 1] != '\n')
            --start;
        int end = i;
        while (end < length && text[end] != '\r' && text[end] != '\n')
            ++end;
        memset(text + start, ' ', static_cast<size_t>(end - start));
        i = end;
    }
}

// Cuts the line starting at p (up to the next carriage return, line feed or
// the end of the buffer) and answers its end, now a NUL.
char* CutLine(char* p, char* end, bool* last)
{
    char* q = p;
    while (q < end && *q != '\r' && *q != '\n')
        q += UnitLength(q);
    if (q > end)
        q = end;
    *last = q >= end;
    *q = 0;
    return q;
}

char EscapedByte(char c)
{
    switch (c) {
    case '"':
        return '"';
    case '\\':
        return '\\';
    case 'a':
        return 7;
    case 'b':
        return 8;
    case 'n':
        return 10;
    case 'r':
        return 13;
    case 't':
        return 9;
    default:
        return 0;
    }
}

// Parses a value in place from v to the NUL at the end of its line; follows
// continuation lines, setting *next to where the parse goes on. Answers the
// value's start; the value ends with a NUL.
char* ParseValue(char* v, char* lineEnd, bool last, char* end, char** next)
{
    char* in = v;
    while (IsSpace(*in))
        ++in;
    char* const start = in;
    char* out = in;
    for (;;) {
        enum { kOutside, kInside, kClosed } state = kOutside;
        char* const segmentStart = out;
        char* closedAt = nullptr;
        char* rawBackslash = nullptr;  // a kept backslash outside quotes
        while (*in != 0) {
            const char c = *in;
            if (UnitLength(in) == 2) {
                if (state != kClosed) {
                    out[0] = in[0];
                    out[1] = in[1];
                    out += 2;
                }
                in += 2;
                continue;
            }
            if (state == kClosed) {
                // Text after a closing quote is dropped; a further opening
                // quote joins its part to the closed one.
                if (c == ';')
                    break;
                // An escaped quote is text (dropped here), not an opening quote.
                if (c == '\\' && EscapedByte(in[1]) != 0) {
                    in += 2;
                    continue;
                }
                if (c == '"') {
                    out = closedAt;
                    state = kInside;
                }
                ++in;
                continue;
            }
            if (c == ';' && state == kOutside)
                break;
            if (c == '"') {
                if (state == kOutside) {
                    state = kInside;
                } else {
                    state = kClosed;
                    closedAt = out;
                }
                ++in;
                continue;
            }
            if (c == '\\') {
                char e = EscapedByte(in[1]);
                if (e != 0) {
                    *out++ = e;
                    in += 2;
                    continue;
                }
                if (state == kOutside)
                    rawBackslash = out;
            }
            *out++ = c;
            ++in;
        }
        if (state == kClosed)
            out = closedAt;
        if (out - start > 1) {
            char* floor = state == kClosed ? closedAt : segmentStart;
            while (out > floor && IsBlank(out[-1]))
                --out;
            if (out > start && rawBackslash == out - 1 && !last) {
                --out;
                char* q = lineEnd + 1;
                while (q < end && IsSpace(*q))
                    ++q;
                if (q >= end) {
                    *next = end;  // nothing follows: the value ends here
                    break;
                }
                lineEnd = CutLine(q, end, &last);
                *next = last ? end : lineEnd + 1;
                in = q;
                continue;
            }
        }
        break;
    }
    *out = 0;
    return start;
}

bool HasControlBytes(const char* text, bool allowEscaped)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        const unsigned char c = *p;
        if (allowEscaped && (c == 7 || c == 8 || c == 9 || c == 10 || c == 13))
            continue;
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// A lone lead byte (not followed by a trail byte) directly before a byte that
// is written as an escape would pair with the escape's backslash.
bool HasLoneLeadBeforeEscape(const char* text)
{
    for (const char* p = text; *p != 0; p += UnitLength(p)) {
        if (UnitLength(p) == 2 || !OvkZMbcs::IsLeadByteValue(static_cast<unsigned char>(*p)))
            continue;
        switch (p[1]) {
        case 7:
        case 8:
        case 9:
        case 10:
        case 13:
        case '"':
            return true;
        default:
            break;
        }
    }
    return false;
}

// A section name that reads back as itself: no control bytes, and no lone
// lead byte at its end (it would pair with the closing bracket).
bool IsStorableName(const char* name)
{
    if (HasControlBytes(name, false))
        return false;
    const char* lastUnit = nullptr;
    for (const char* p = name; *p != 0; p += UnitLength(p))
        lastUnit = p;
    return lastUnit == nullptr || UnitLength(lastUnit) == 2 ||
           !OvkZMbcs::IsLeadByteValue(static_cast<unsigned char>(*lastUnit));
}

// A key the file can hold and read back as the same key.
bool IsStorableKey(const char* key)
{
    while (IsBlank(*key))
        ++key;
    if (*key == 0 || *key == ';' || HasControlBytes(key, false) || strchr(key, '=') != nullptr)
        return false;
    return !IsBlank(key[strlen(key) - 1]);
}

// Output through one 32 KB buffer onto a Win32 file handle.
class Writer {
public:
    explicit Writer(HANDLE file) : m_file(file), m_buffer(static_cast<char*>(malloc(kWriteBufferSize))) { }
    ~Writer() { free(m_buffer); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool Ok() const { return m_ok && m_buffer != nullptr; }
    void Put(const char* data, size_t n)
    {
        if (!Ok())
            return;
        if (m_used + n > static_cast<size_t>(kWriteBufferSize))
            Flush();
        if (n > static_cast<size_t>(kWriteBufferSize)) {
            WriteRaw(data, n);  // longer than the buffer: written whole
            return;
        }
        memcpy(m_buffer + m_used, data, n);
        m_used += n;
    }
    void Put(const char* text) { Put(text, strlen(text)); }
    void Put(char c) { Put(&c, 1); }
    bool Flush()
    {
        if (Ok() && m_used > 0)
            WriteRaw(m_buffer, m_used);
        m_used = 0;
        return Ok();
    }

private:
    void WriteRaw(const char* data, size_t n)
    {
        while (m_ok && n > 0) {
            DWORD chunk = n > 0x10000000 ? 0x10000000 : static_cast<DWORD>(n);
            DWORD written = 0;
            if (!WriteFile(m_file, data, chunk, &written, nullptr) || written != chunk)
                m_ok = false;
            data += chunk;
            n -= chunk;
        }
    }

    HANDLE m_file;
    char* m_buffer;  // owned
    size_t m_used = 0;
    bool m_ok = true;
};

void PutValue(Writer& w, const char* key, const char* value)
{
    const size_t n = strlen(value);
    if (n == 0)
        return;
    bool quote = IsBlank(value[0]) || IsBlank(value[n - 1]);
    // A header-like line "[key=value]" would read back as a section.
    if (key[0] == '[' && value[n - 1] == ']')
        quote = true;
    for (const char* p = value; *p != 0 && !quote; p += UnitLength(p)) {
        if (UnitLength(p) == 2)
            continue;
        switch (static_cast<unsigned char>(*p)) {
        case 7:
        case 8:
        case 9:
        case 10:
        case 13:
        case 17:
        case '"':
        case '\\':
        case ';':  // unquoted it would start a remark and cut the value
            quote = true;
            break;
        default:
            break;
        }
    }
    if (!quote) {
        w.Put(value, n);
        return;
    }
    w.Put('"');
    for (const char* p = value; *p != 0;) {
        if (UnitLength(p) == 2) {
            w.Put(p, 2);
            p += 2;
            continue;
        }
        const char c = *p++;
        switch (c) {
        case 7:
            w.Put("\\a");
            break;
        case 8:
            w.Put("\\b");
            break;
        case 9:
            w.Put("\\t");
            break;
        case 10:
            w.Put("\\n");
            break;
        case 13:
            w.Put("\\r");
            break;
        case '"':
            w.Put("\\\"");
            break;
        case '\\':
            w.Put("\\\\");
            break;
        default:
            w.Put(c);
            break;
        }
    }
    w.Put('"');
}

}  // namespace ovkz_pref_data
}  // namespace

// ---------------------------------------------------------------- index

OvkZPrefIndex::~OvkZPrefIndex()
{
    free(m_items);
}

bool OvkZPrefIndex::Insert(int position, void* p)
{
    if (position < 0 || position > m_count)
        return false;
    if (m_count == m_capacity) {
        int capacity = m_capacity < 16 ? 16 : m_capacity * 2;
        if (capacity <= m_capacity)
            return false;
        void** items = static_cast<void**>(realloc(m_items, static_cast<size_t>(capacity) * sizeof(void*)));
        if (items == nullptr)
            return false;
        m_items = items;
        m_capacity = capacity;
    }
    memmove(m_items + position + 1, m_items + position, static_cast<size_t>(m_count - position) * sizeof(void*));
    m_items[position] = p;
    ++m_count;
    return true;
}

void OvkZPrefIndex::Remove(int position)
{
    if (position < 0 || position >= m_count)
        return;
    memmove(m_items + position, m_items + position + 1, static_cast<size_t>(m_count - position - 1) * sizeof(void*));
    --m_count;
}

// ---------------------------------------------------------------- item

OvkZPrefItem::OvkZPrefItem(const char* key, const char* value, bool inBuffer)
{
    if (key != nullptr)
        while (ovkz_pref_data::IsBlank(*key))
            ++key;
    if (inBuffer) {
        m_keyText = key;
        m_valueText = value;
    } else {
        m_key = key;
        m_value = value;
    }
}

void OvkZPrefItem::SetValue(const char* value)
{
    m_value = value;
    m_valueText = nullptr;
}

// ---------------------------------------------------------------- section

OvkZPrefSection::OvkZPrefSection(const char* name)
{
    char* upper = _strdup(name != nullptr ? name : "");
    if (upper != nullptr) {
        OvkZMbcs::MakeUpper(upper);
        m_name = upper;
        free(upper);
    }
}

OvkZPrefSection::~OvkZPrefSection()
{
    m_index.Clear();
    DeleteAll();
}

int OvkZPrefSection::FindItem(const char* key) const
{
    int lo = 0, hi = m_index.GetCount();
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (OvkZMbcs::CompareNoCase(GetItem(mid)->GetKey(), key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return (lo < m_index.GetCount() && OvkZMbcs::CompareNoCase(GetItem(lo)->GetKey(), key) == 0) ? lo : -1;
}

bool OvkZPrefSection::InsertItem(OvkZPrefItem* item)
{
    const char* key = item->GetKey();
    const int n = m_index.GetCount();
    int lo = 0, hi = n;
    // Files written by the library are sorted: appending is the common case.
    if (n > 0 && OvkZMbcs::CompareNoCase(GetItem(n - 1)->GetKey(), key) <= 0) {
        lo = n;
    } else {
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            if (OvkZMbcs::CompareNoCase(GetItem(mid)->GetKey(), key) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
    }
    if (!m_index.Insert(lo, item)) {
        delete item;
        return false;
    }
    if (lo == n) {
        AddTail(item);
    } else {
        GetItem(lo + 1)->GetPrev()->InsertAfter(item);
        ++m_count;
        ForgetPosition();
    }
    return true;
}

void OvkZPrefSection::DeleteItem(int i)
{
    OvkZPrefItem* item = GetItem(i);
    m_index.Remove(i);
    Remove(item);
    delete item;
}

// ---------------------------------------------------------------- contents

OvkZPrefData::OvkZPrefData(const char* path) : m_path(path), m_file(path) { }

OvkZPrefData::~OvkZPrefData()
{
    Clear();
}

void OvkZPrefData::Clear()
{
    m_index.Clear();
    DeleteAll();
    free(m_text);
    m_text = nullptr;
    m_lastSection = nullptr;
    m_lastSectionIndex = -1;
}

OvkZPrefData* OvkZPrefData::Acquire(const char* path)
{
    using namespace ovkz_pref_data;
    if (path == nullptr)
        return nullptr;
    OvkZSemaphoreLock registry(&g_registryLock);
    OvkZPrefData* data = nullptr;
    for (OvkZListElement* e = g_registry.GetHead(); e != nullptr && e != g_registry.End(); e = e->GetNext()) {
        OvkZPrefData* d = static_cast<OvkZPrefData*>(e);
        if (OvkZMbcs::CompareNoCase(d->m_path, path) == 0) {
            data = d;
            break;
        }
    }
    if (data == nullptr) {
        data = new (std::nothrow) OvkZPrefData(path);
        if (data == nullptr)
            return nullptr;
        g_registry.AddTail(data);
        OvkZSemaphoreLock contents(&data->m_lock);
        // A file that cannot be opened gives empty contents.
        if (data->m_file.Open(kOvkFileRead) == kOvkOk) {
            data->Load(data->m_file);
            (void)data->m_file.Close();
        }
    }
    OvkZSemaphoreLock contents(&data->m_lock);
    ++data->m_references;
    return data;
}

void OvkZPrefData::Release(OvkZPrefData* data)
{
    using namespace ovkz_pref_data;
    if (data == nullptr)
        return;
    OvkZSemaphoreLock registry(&g_registryLock);
    bool last;
    {
        OvkZSemaphoreLock contents(&data->m_lock);
        last = --data->m_references <= 0;
    }
    if (last) {
        g_registry.Remove(data);
        registry.Unlock();
        delete data;
    }
}

bool OvkZPrefData::BeginHold(bool readOnly)
{
    OvkZSemaphoreLock lock(&m_lock);
    if (m_held || m_file.Open(readOnly ? kOvkFileRead : kOvkFileReadWrite) != kOvkOk)
        return false;
    m_held = true;
    if (!Load(m_file)) {
        // Contents that do not reflect the file must not be edited and
        // written back over it.
        (void)m_file.Close();
        m_held = false;
        return false;
    }
    return true;
}

void OvkZPrefData::EndHold()
{
    OvkZSemaphoreLock lock(&m_lock);
    if (m_file.IsOpen())
        (void)m_file.Close();
    m_held = false;
}

int OvkZPrefData::Reload(bool callerIsHolder)
{
    OvkZSemaphoreLock lock(&m_lock);
    if (m_held) {
        if (!callerIsHolder)
            return kOvkPrefHeldByOther;
        Load(m_file);
        return kOvkPrefOk;
    }
    // A file that cannot be opened leaves the contents as they were.
    if (m_file.Open(kOvkFileRead) == kOvkOk) {
        Load(m_file);
        (void)m_file.Close();
    }
    return kOvkPrefOk;
}

bool OvkZPrefData::Load(OvkZFile4html& file)
{
    Clear();
    m_changed = false;
    m_unreadable = true;
    int length = 0;
    if (file.GetLength(&length) != kOvkOk || length < 0)
        return false;
    if (length == 0) {
        m_unreadable = false;
        return true;
    }
    char* text = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (text == nullptr)
        return false;
    int read = 0;
    if (file.Seek(0, kOvkFileSeekStart) != kOvkOk || file.Read(text, length, &read) != kOvkOk || read != length) {
        free(text);
        return false;
    }
    text[length] = 0;
    ovkz_pref_data::BlankDamagedLines(text, length);
    Parse(text, length);
    return !m_unreadable;
}

void OvkZPrefData::Parse(char* text, int length)
{
    using namespace ovkz_pref_data;
    Clear();
    m_text = text;
    m_unreadable = false;
    char* const end = text + length;
    char* p = text;
    OvkZPrefSection* current = nullptr;
    for (;;) {
        while (p < end && IsSpace(*p))
            ++p;
        if (p >= end)
            break;
        bool last;
        char* lineEnd = CutLine(p, end, &last);
        char* next = last ? end : lineEnd + 1;
        if (*p == ';') {
            p = next;
            continue;
        }
        char* lastUnit = nullptr;
        char* equals = nullptr;
        for (char* q = p; q < lineEnd; q += UnitLength(q)) {
            lastUnit = q;
            if (equals == nullptr && *q == '=')
                equals = q;
        }
        if (*p == '[' && lastUnit != nullptr && lastUnit > p && *lastUnit == ']' && UnitLength(lastUnit) == 1) {
            *lastUnit = 0;
            current = FindOrAddSection(p + 1);
            if (current == nullptr) {
                m_unreadable = true;
                break;
            }
        } else if (current != nullptr && equals != nullptr && equals > p) {
            char* keyEnd = equals;
            while (keyEnd > p && IsBlank(keyEnd[-1]))
                --keyEnd;
            *keyEnd = 0;
            char* value = ParseValue(equals + 1, lineEnd, last, end, &next);
            // A value that a caller could not set (a lone lead byte before a
            // byte written as an escape) would come back changed from the
            // next save: it is left out, as a damaged line is.
            if (HasControlBytes(value, true) || HasLoneLeadBeforeEscape(value)) {
                p = next;
                continue;
            }
            OvkZPrefItem* item = new (std::nothrow) OvkZPrefItem(p, value, true);
            if (item == nullptr || !current->InsertItem(item)) {
                m_unreadable = true;
                break;
            }
        }
        p = next;
    }
    if (m_unreadable) {
        // Partial contents would lose the rest of the file at the next save.
        Clear();
    }
}

int OvkZPrefData::FindSection(const char* name)
{
    if (m_lastSection != nullptr && OvkZMbcs::CompareNoCase(m_lastSection->GetName(), name) == 0)
        return m_lastSectionIndex;
    int lo = 0, hi = m_index.GetCount();
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (OvkZMbcs::CompareNoCase(GetSection(mid)->GetName(), name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < m_index.GetCount() && OvkZMbcs::CompareNoCase(GetSection(lo)->GetName(), name) == 0) {
        m_lastSection = GetSection(lo);
        m_lastSectionIndex = lo;
        return lo;
    }
    return -1;
}

OvkZPrefSection* OvkZPrefData::FindOrAddSection(const char* name)
{
    int i = FindSection(name);
    if (i >= 0)
        return GetSection(i);
    std::unique_ptr<OvkZPrefSection> owned(new (std::nothrow) OvkZPrefSection(name));
    if (owned == nullptr)
        return nullptr;
    const int n = m_index.GetCount();
    int lo = 0, hi = n;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (OvkZMbcs::CompareNoCase(GetSection(mid)->GetName(), owned->GetName()) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (!m_index.Insert(lo, owned.get()))
        return nullptr;
    OvkZPrefSection* section = owned.release();  // the contents' list owns its sections
    if (lo == n) {
        AddTail(section);
    } else {
        GetSection(lo + 1)->GetPrev()->InsertAfter(section);
        ++m_count;
        ForgetPosition();
    }
    m_lastSection = section;
    m_lastSectionIndex = lo;
    return section;
}

void OvkZPrefData::DeleteSection(int i)
{
    OvkZPrefSection* section = GetSection(i);
    m_index.Remove(i);
    Remove(section);
    delete section;
    m_lastSection = nullptr;
    m_lastSectionIndex = -1;
}

bool OvkZPrefData::FindValue(const char* section, const char* key, OvkZString* value)
{
    OvkZSemaphoreLock lock(&m_lock);
    if (section == nullptr || key == nullptr)
        return false;
    int s = FindSection(section);
    if (s < 0)
        return false;
    OvkZPrefSection* sec = GetSection(s);
    int i = sec->FindItem(key);
    if (i < 0)
        return false;
    *value = sec->GetItem(i)->GetValue();
    return true;
}

OvkZString OvkZPrefData::GetValue(const char* section, const char* key, const char* defaultValue)
{
    OvkZString value;
    return FindValue(section, key, &value) ? value : OvkZString(defaultValue);
}

int OvkZPrefData::SetValue(const char* section, const char* key, const char* value)
{
    using namespace ovkz_pref_data;
    OvkZSemaphoreLock lock(&m_lock);
    if (section == nullptr) {
        Clear();
        m_changed = true;
        return kOvkPrefOk;
    }
    if (key == nullptr) {
        int s = FindSection(section);
        if (s >= 0) {
            DeleteSection(s);
            m_changed = true;
        }
        return kOvkPrefOk;
    }
    // Text that would not read back as written is refused rather than
    // damaging the file.
    if (!IsStorableName(section) || !IsStorableKey(key) ||
        (value != nullptr && (HasControlBytes(value, true) || HasLoneLeadBeforeEscape(value))))
        return kOvkPrefBadText;
    while (IsBlank(*key))
        ++key;

    const bool empty = value == nullptr || *value == 0;
    int s = FindSection(section);
    OvkZPrefSection* sec = s >= 0 ? GetSection(s) : nullptr;
    if (sec == nullptr) {
        sec = FindOrAddSection(section);
        if (sec == nullptr)
            return kOvkPrefNoMemory;
        m_changed = true;
    }
    int i = sec->FindItem(key);
    if (i >= 0) {
        OvkZPrefItem* item = sec->GetItem(i);
        if (empty) {
            sec->DeleteItem(i);
            m_changed = true;
        } else if (strcmp(item->GetValue(), value) != 0) {
            item->SetValue(value);
            m_changed = true;
        }
    } else if (!empty) {
        OvkZPrefItem* item = new (std::nothrow) OvkZPrefItem(key, value, false);
        if (item == nullptr || !sec->InsertItem(item))
            return kOvkPrefNoMemory;
        m_changed = true;
    }
    return kOvkPrefOk;
}

int OvkZPrefData::GetSectionCount()
{
    OvkZSemaphoreLock lock(&m_lock);
    return m_index.GetCount();
}

const char* OvkZPrefData::GetSectionName(int i)
{
    OvkZSemaphoreLock lock(&m_lock);
    return (i >= 0 && i < m_index.GetCount()) ? GetSection(i)->GetName() : nullptr;
}

bool OvkZPrefData::WriteTo(void* handle) const
{
    ovkz_pref_data::Writer w(static_cast<HANDLE>(handle));
    for (int s = 0; s < m_index.GetCount(); ++s) {
        const OvkZPrefSection* sec = GetSection(s);
        const int n = sec->GetItemCount();
        if (n == 0 || (n == 1 && strcmp(sec->GetItem(0)->GetKey(), "*TIMESTAMP") == 0))
            continue;
        w.Put('[');
        w.Put(sec->GetName());
        w.Put("]\r\n");
        for (int i = 0; i < n; ++i) {
            const OvkZPrefItem* item = sec->GetItem(i);
            w.Put(item->GetKey());
            w.Put('=');
            ovkz_pref_data::PutValue(w, item->GetKey(), item->GetValue());
            w.Put("\r\n");
        }
    }
    return w.Flush();
}

int OvkZPrefData::Save()
{
    OvkZSemaphoreLock lock(&m_lock);
    return SaveLocked();
}

// The file is replaced, never rewritten in place: the new contents go to a
// temporary file beside it, which takes the file's place only when it was
// written whole. Until then the old file stays as it was.
int OvkZPrefData::SaveLocked()
{
    if (!m_changed)
        return kOvkPrefOk;
    if (m_unreadable)
        return kOvkPrefSaveFailed;
    const char* path = m_path;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return kOvkPrefSaveFailed;

    char temp[kOvkTempPathSize];
    win32::Handle h(OvkZCreateTempBeside(path, GENERIC_WRITE, 0, temp));
    if (!h)
        return kOvkPrefSaveFailed;
    bool ok = WriteTo(h.get());
    ok = FlushFileBuffers(h.get()) && ok;
    if (ok && attributes != INVALID_FILE_ATTRIBUTES) {
        const DWORD keep = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        SetFileAttributesA(temp, keep != 0 ? keep : FILE_ATTRIBUTE_NORMAL);
    }

    // The held open excludes the replace: let go of it for the moment. The
    // new file moves into place through its handle, still held (a file
    // nobody holds under the fixed name is a leftover to the next writer).
    const bool wasOpen = m_file.IsOpen();
    if (ok && wasOpen)
        (void)m_file.Close();
    ok = OvkZReplaceWithTemp(h.release(), temp, path, ok);
    if (wasOpen && !m_file.IsOpen() && m_file.Open(kOvkFileReadWrite) == kOvkOk)
        (void)m_file.Seek(0, kOvkFileSeekStart);
    if (!ok)
        return kOvkPrefSaveFailed;
    m_changed = false;
    return kOvkPrefOk;
}
