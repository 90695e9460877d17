/*
 * Moves values, texts and whole object graphs between memory and a CFile through one buffer, in a
 * direction fixed at construction. Write fills the buffer and empties it into the file when the
 * next bytes do not fit; Read refills it once it is drained. WriteObject and ReadObject number
 * classes and objects in the same order on both sides, so shared and circular pointers come back
 * as one object. Errors leave as thrown exceptions. A storing archive needs Close to report a
 * failed last write, because the destructor swallows that exception.
 */
#include "afxarchive.h"

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "afxfile.h"

IMPLEMENT_DYNAMIC(CArchiveException, CException)

// Tags before each object in the stream (16-bit words, larger indexes in a
// following 32-bit word):
//   0x0000                 null pointer
//   0xFFFF schema name     a class seen for the first time (then the object)
//   0x8000 | index         a class seen before (then the object)
//   index                  an object stored before (a second pointer to it)
//   0x7FFF dword           the same with a 32-bit index (0x80000000 marks a class)
// Indexes count classes and objects together from 1, in stream order.
namespace {
namespace afx_archive {
const WORD kNullTag = 0;
const WORD kNewClassTag = 0xFFFF;
const WORD kClassTag = 0x8000;
const WORD kBigObjectTag = 0x7FFF;
const DWORD kBigClassTag = 0x80000000;
const DWORD kMaxIndex = 0x3FFFFFFE;
const UINT kVersionableSchema = 0x80000000;
const UINT kStringChunk = 65536;
}  // namespace afx_archive
}  // namespace

// Storing looks up addresses in stored; loading looks up positions in loaded, so entries must be
// pushed in the order the writer numbered them. An object must stay alive while the archive
// stores, since another at the same address would be taken for it.
struct CArchive::TagMap {
    std::unordered_map<const void*, DWORD> stored;  // object or class -> index
    struct Loaded {
        void* pointer;
        bool isClass;
        UINT schema;
    };
    std::vector<Loaded> loaded{{nullptr, false, 0}};  // index 0: the null object
    DWORD next = 1;
};

CArchiveException::CArchiveException(int cause, const char* fileName) : m_cause(cause), m_strFileName(fileName) { }

BOOL CArchiveException::GetErrorMessage(char* text, UINT maxChars, UINT* helpContext) const
{
    static const char* const kCauses[] = {"no error",
                                          "an unexpected error",
                                          "an attempt to write to an archive opened for loading",
                                          "an attempt to read past the end of the archive",
                                          "an attempt to read from an archive opened for storing",
                                          "an invalid object index",
                                          "an unknown or unexpected class",
                                          "an unsupported class version"};
    const char* cause = (m_cause >= 0 && m_cause <= badSchema) ? kCauses[m_cause] : kCauses[genericException];
    CString message;
    message.Format("Archive error: %s.", cause);
    return CopyErrorMessage(message, text, maxChars, helpContext);
}

void AfxThrowArchiveException(int cause, const char* fileName)
{
    throw new CArchiveException(cause, fileName);
}

// ---------------------------------------------------------------------------

CArchive::CArchive(CFile* file, UINT mode, int bufferSize, void* buffer)
    : m_pFile(file), m_nMode(mode), m_bUserBuf(buffer != nullptr)
{
    if (file == nullptr)
        AfxThrowInvalidArgException();
    m_nBufSize = bufferSize < 128 ? 128 : bufferSize;
    if (buffer) {
        m_nBufSize = bufferSize > 0 ? bufferSize : 128;
        m_lpBufStart = static_cast<BYTE*>(buffer);
    } else {
        m_lpBufStart = static_cast<BYTE*>(malloc(static_cast<size_t>(m_nBufSize)));
        if (m_lpBufStart == nullptr)
            AfxThrowMemoryException();
    }
    m_lpBufCur = m_lpBufStart;
    // Loading starts with an empty buffer; storing with an empty one to fill.
    m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
}

// After Close or Abort there is nothing left to flush here. A CException from the flush is dropped
// because a destructor must not throw. When loading, the bytes read ahead are not given back to
// the file; Close does that.
CArchive::~CArchive()
{
    if (m_pFile != nullptr) {
        if (IsStoring() && !(m_nMode & bNoFlushOnDelete)) {
            try {
                Flush();
            } catch (CException* e) {
                e->Delete();
            }
        }
        Abort();
    }
    if (!m_bUserBuf)
        free(m_lpBufStart);
    delete m_pTags;
}

// Serialize must ask before it reads a nested object, because ReadObject overwrites the value; a
// second call gets 0xFFFFFFFF.
UINT CArchive::GetObjectSchema()
{
    UINT schema = m_nObjectSchema;
    m_nObjectSchema = static_cast<UINT>(-1);  // answered once per object
    return schema;
}

CArchive& CArchive::Put(const void* p, UINT n)
{
    Write(p, n);
    return *this;
}

CArchive& CArchive::Get(void* p, UINT n)
{
    if (Read(p, n) != n)
        AfxThrowArchiveException(CArchiveException::endOfFile, m_pFile ? m_pFile->GetFilePath() : CString());
    return *this;
}

void CArchive::Write(const void* buffer, UINT count)
{
    if (m_pFile == nullptr)
        AfxThrowInvalidArgException();
    if (IsLoading())
        AfxThrowArchiveException(CArchiveException::readOnly);
    if (count == 0)
        return;
    const BYTE* src = static_cast<const BYTE*>(buffer);
    UINT room = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
    if (count <= room) {
        memcpy(m_lpBufCur, src, count);
        m_lpBufCur += count;
        return;
    }
    // The buffered bytes must reach the file first to keep the order. With a 128-byte buffer
    // holding 100, a write of 40 flushes the 100 and buffers the 40; a write of 200 flushes the
    // 100 and then goes straight to the file.
    Flush();
    if (count >= static_cast<UINT>(m_nBufSize)) {
        m_pFile->Write(src, count);
        return;
    }
    memcpy(m_lpBufCur, src, count);
    m_lpBufCur += count;
}

// Overwrites the whole buffer, so it must run only once that is drained. At the end of the file
// nothing arrives and m_lpBufCur equals m_lpBufMax, which Read takes as its signal to stop.
void CArchive::FillBuffer(UINT)
{
    UINT got = m_pFile->Read(m_lpBufStart, static_cast<UINT>(m_nBufSize));
    m_lpBufCur = m_lpBufStart;
    m_lpBufMax = m_lpBufStart + got;
}

// Answers the number of bytes obtained, which is below count when the file gives no more; Get
// turns that into an exception. With a 128-byte buffer and 20 bytes left in it, a request for 300
// takes the 20, then asks the file directly for the other 280.
UINT CArchive::Read(void* buffer, UINT count)
{
    if (m_pFile == nullptr)
        AfxThrowInvalidArgException();
    if (IsStoring())
        AfxThrowArchiveException(CArchiveException::writeOnly);
    BYTE* dst = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        if (m_lpBufCur == m_lpBufMax) {
            // Large reads go straight to the file once the buffer is drained.
            if (count - done >= static_cast<UINT>(m_nBufSize)) {
                UINT got = m_pFile->Read(dst + done, count - done);
                done += got;
                if (got == 0)
                    break;
                continue;
            }
            FillBuffer(count - done);
            if (m_lpBufCur == m_lpBufMax)
                break;
        }
        UINT n = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
        if (n > count - done)
            n = count - done;
        memcpy(dst + done, m_lpBufCur, n);
        m_lpBufCur += n;
        done += n;
    }
    return done;
}

void CArchive::Flush()
{
    if (m_pFile == nullptr)
        return;
    if (IsStoring()) {
        UINT n = static_cast<UINT>(m_lpBufCur - m_lpBufStart);
        // Reset before the write: if that throws, the bytes are dropped and the destructor does
        // not write them a second time.
        m_lpBufCur = m_lpBufStart;
        if (n)
            m_pFile->Write(m_lpBufStart, n);
    } else if (m_lpBufCur != m_lpBufMax) {
        // Give back what was read ahead so the file stands after the last byte used.
        m_pFile->Seek(-static_cast<LONGLONG>(m_lpBufMax - m_lpBufCur), CFile::current);
        m_lpBufCur = m_lpBufMax = m_lpBufStart;
    }
}

void CArchive::Close()
{
    Flush();
    m_pFile = nullptr;
}

void CArchive::Abort()
{
    m_pFile = nullptr;
}

// ---------------------------------------------------------------------------
// Texts

void CArchive::WriteString(const char* text)
{
    if (text)
        Write(text, static_cast<UINT>(strlen(text)));
}

// Answers FALSE when no byte was left, so an empty line still gives TRUE with an empty text. The
// newline and a carriage return before it are removed.
BOOL CArchive::ReadString(CString& line)
{
    line.Empty();
    char ch;
    bool any = false;
    while (Read(&ch, 1) == 1) {
        any = true;
        if (ch == '\n')
            break;
        line += ch;
    }
    if (!line.IsEmpty() && line[line.GetLength() - 1] == '\r')
        line.Truncate(line.GetLength() - 1);
    return any;
}

// Unlike the other form this keeps the newline, and a line longer than maxChars - 1 is continued
// by the next call.
char* CArchive::ReadString(char* buffer, UINT maxChars)
{
    if (buffer == nullptr || maxChars == 0)
        return nullptr;
    UINT n = 0;
    char ch;
    while (n + 1 < maxChars && Read(&ch, 1) == 1) {
        buffer[n++] = ch;
        if (ch == '\n')
            break;
    }
    buffer[n] = 0;
    return n ? buffer : nullptr;
}

CArchive& CArchive::operator<<(const CString& s)
{
    DWORD length = static_cast<DWORD>(s.GetLength());
    // Lengths take the shortest prefix: 200 is the byte 0xC8, 300 is 0xFF and the word 0x012C,
    // 70000 is 0xFF, 0xFFFF and a 32-bit number. The middle form stops below 0xFFFE because that
    // word announces UTF-16.
    if (length < 0xFF) {
        *this << static_cast<BYTE>(length);
    } else if (length < 0xFFFE) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
    } else {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << length;
    }
    Write(s.GetString(), length);
    return *this;
}

CArchive& CArchive::operator>>(CString& s)
{
    using namespace afx_archive;
    // The length prefix; 0xFF 0xFFFE announces UTF-16 characters.
    bool wide = false;
    ULONGLONG length;
    for (;;) {
        BYTE b;
        *this >> b;
        if (b < 0xFF) {
            length = b;
            break;
        }
        WORD w;
        *this >> w;
        // The mark may come once; after it the length starts again with its one-byte form and
        // counts characters, not bytes.
        if (w == 0xFFFE) {
            if (wide)
                AfxThrowArchiveException(CArchiveException::genericException);
            wide = true;
            continue;
        }
        if (w < 0xFFFF) {
            length = w;
            break;
        }
        DWORD d;
        *this >> d;
        if (d < 0xFFFFFFFF) {
            length = d;
            break;
        }
        *this >> length;
        break;
    }
    ULONGLONG bytes = wide ? length * 2 : length;
    if (bytes > 0x7FFFFFF0ULL)
        AfxThrowArchiveException(CArchiveException::genericException);
    // Read in chunks so a damaged length cannot make a large allocation
    // before the data is seen.
    CString raw;
    ULONGLONG done = 0;
    while (done < bytes) {
        UINT n = static_cast<UINT>((bytes - done) < kStringChunk ? (bytes - done) : kStringChunk);
        // Growing may move the text, so the address is taken anew for each chunk. ReleaseBuffer
        // sets the length reached so far, which the next GetBuffer keeps: 100000 bytes arrive as
        // 65536 and then 34464.
        char* p = raw.GetBuffer(static_cast<int>(done + n)) + done;
        if (Read(p, n) != n) {
            raw.ReleaseBuffer(static_cast<int>(done));
            AfxThrowArchiveException(CArchiveException::endOfFile);
        }
        done += n;
        raw.ReleaseBuffer(static_cast<int>(done));
    }
    if (!wide) {
        s = static_cast<CString&&>(raw);
    } else {
        std::vector<wchar_t> text(static_cast<size_t>(length) + 1, 0);
        memcpy(text.data(), raw.GetString(), static_cast<size_t>(bytes));
        s = text.data();
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Counts, classes and objects

void CArchive::WriteCount(DWORD_PTR count)
{
    // 0xFFFF and 0xFFFFFFFF are escapes to the next wider form, so a count of 65535 is stored as
    // 0xFFFF followed by a 32-bit 65535.
    if (count < 0xFFFF) {
        *this << static_cast<WORD>(count);
    } else {
        *this << static_cast<WORD>(0xFFFF);
        if (count < 0xFFFFFFFF)
            *this << static_cast<DWORD>(count);
        else
            *this << static_cast<DWORD>(0xFFFFFFFF) << static_cast<ULONGLONG>(count);
    }
}

DWORD_PTR CArchive::ReadCount()
{
    WORD w;
    *this >> w;
    if (w != 0xFFFF)
        return w;
    DWORD d;
    *this >> d;
    if (d != 0xFFFFFFFF)
        return d;
    ULONGLONG q;
    *this >> q;
    return static_cast<DWORD_PTR>(q);
}

void CArchive::MapObject(const void* object)
{
    using namespace afx_archive;
    if (m_pTags == nullptr)
        m_pTags = new TagMap;
    if (m_pTags->next > kMaxIndex)
        AfxThrowArchiveException(CArchiveException::badIndex);
    if (IsStoring())
        m_pTags->stored[object] = m_pTags->next;
    ++m_pTags->next;
}

void CArchive::WriteClass(const CRuntimeClass* cls)
{
    using namespace afx_archive;
    if (cls == nullptr || cls->m_wSchema == 0xFFFF)
        AfxThrowNotSupportedException();
    if (m_pTags == nullptr)
        m_pTags = new TagMap;
    auto it = m_pTags->stored.find(cls);
    if (it != m_pTags->stored.end()) {
        // From 0x7FFF on the short form is impossible: that index with the class bit would read as
        // 0xFFFF, the tag of a new class.
        if (it->second < kBigObjectTag)
            *this << static_cast<WORD>(kClassTag | it->second);
        else
            *this << kBigObjectTag << static_cast<DWORD>(kBigClassTag | it->second);
        return;
    }
    WORD nameLength = static_cast<WORD>(strlen(cls->m_lpszClassName));
    *this << kNewClassTag << static_cast<WORD>(cls->m_wSchema & 0xFFFF) << nameLength;
    Write(cls->m_lpszClassName, nameLength);
    MapObject(cls);
}

// In a fresh archive the first object goes out as 0xFFFF, schema, class name and contents, taking
// index 1 for the class and 2 for itself. A second object of that class starts with 0x8001, and a
// repeated pointer to the first is just 0x0002.
void CArchive::WriteObject(const CObject* object)
{
    using namespace afx_archive;
    if (object == nullptr) {
        *this << kNullTag;
        return;
    }
    if (m_pTags == nullptr)
        m_pTags = new TagMap;
    auto it = m_pTags->stored.find(object);
    if (it != m_pTags->stored.end()) {
        if (it->second < kBigObjectTag)
            *this << static_cast<WORD>(it->second);
        else
            *this << kBigObjectTag << it->second;
        return;
    }
    // The class must take its index before the object, as the loading side enters them in that
    // order. Numbering the object before Serialize lets a cycle back to it end in a reference
    // rather than in endless recursion.
    WriteClass(object->GetRuntimeClass());
    MapObject(object);
    const_cast<CObject*>(object)->Serialize(*this);
}

// Reads one tag and resolves it to a class, either new by name or known by index. A null answer
// means the tag named no class: objectTag then holds 0 for a null pointer or the index of an
// earlier object.
CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* expected, UINT* schema, DWORD* objectTag)
{
    using namespace afx_archive;
    if (m_pTags == nullptr)
        m_pTags = new TagMap;
    WORD tag;
    *this >> tag;
    DWORD full;
    // The class bit moves from bit 15 to bit 31, so both widths are tested alike below: 0x8005
    // becomes 0x80000005 and 0x0005 stays 5.
    if (tag == kBigObjectTag)
        *this >> full;
    else
        full = (static_cast<DWORD>(tag & kClassTag) << 16) | (tag & ~kClassTag);
    if (objectTag)
        *objectTag = full;

    CRuntimeClass* cls = nullptr;
    UINT loadedSchema = 0;
    // This test comes first because 0xFFFF also carries the class bit and would pass for an index.
    if (tag == kNewClassTag) {
        WORD s, nameLength;
        *this >> s >> nameLength;
        if (nameLength == 0 || nameLength > 64)
            AfxThrowArchiveException(CArchiveException::badClass);
        char name[65];
        if (Read(name, nameLength) != nameLength)
            AfxThrowArchiveException(CArchiveException::endOfFile);
        name[nameLength] = 0;
        cls = CRuntimeClass::FromName(name);
        if (cls == nullptr)
            AfxThrowArchiveException(CArchiveException::badClass);
        loadedSchema = s;
        // Without the versionable flag the stored schema must equal the class's own; with it any
        // version passes, and Serialize learns the number from GetObjectSchema.
        if ((cls->m_wSchema & ~kVersionableSchema) != s && !(cls->m_wSchema & kVersionableSchema))
            AfxThrowArchiveException(CArchiveException::badSchema);
        if (m_pTags->next > kMaxIndex)
            AfxThrowArchiveException(CArchiveException::badIndex);
        m_pTags->loaded.push_back({cls, true, s});
        ++m_pTags->next;
    } else if (full & kBigClassTag) {
        DWORD index = full & ~kBigClassTag;
        // The index comes from the stream, so it is checked against the table, and isClass keeps
        // an object's address from being taken for a class.
        if (index == 0 || index >= m_pTags->loaded.size() || !m_pTags->loaded[index].isClass)
            AfxThrowArchiveException(CArchiveException::badIndex);
        cls = static_cast<CRuntimeClass*>(m_pTags->loaded[index].pointer);
        loadedSchema = m_pTags->loaded[index].schema;
    } else {
        return nullptr;  // an object reference or null: the caller reads objectTag
    }
    if (expected && !cls->IsDerivedFrom(expected))
        AfxThrowArchiveException(CArchiveException::badClass);
    if (schema)
        *schema = loadedSchema;
    return cls;
}

// Gives a new object that the caller owns or, for a repeated pointer, the object already given
// out, which must not be deleted twice.
CObject* CArchive::ReadObject(const CRuntimeClass* expected)
{
    UINT schema = 0;
    DWORD tag = 0;
    CRuntimeClass* cls = ReadClass(expected, &schema, &tag);
    if (cls == nullptr) {
        if (tag == 0)
            return nullptr;
        if (tag >= m_pTags->loaded.size() || m_pTags->loaded[tag].isClass)
            AfxThrowArchiveException(CArchiveException::badIndex);
        // In a cycle this object's own Serialize may still be running, so its fields may not be
        // loaded yet.
        CObject* object = static_cast<CObject*>(m_pTags->loaded[tag].pointer);
        if (expected && !object->IsKindOf(expected))
            AfxThrowArchiveException(CArchiveException::badClass);
        return object;
    }
    std::unique_ptr<CObject> object(cls->CreateObject());
    if (object == nullptr)
        AfxThrowMemoryException();
    // Enter the object before reading its contents so that they may point back to it.
    size_t index = m_pTags->loaded.size();
    m_pTags->loaded.push_back({object.get(), false, schema});
    ++m_pTags->next;
    m_nObjectSchema = schema;
    try {
        object->Serialize(*this);
    } catch (...) {
        // The rethrow deletes the half-read object, so the table must not keep its address.
        m_pTags->loaded[index].pointer = nullptr;
        throw;
    }
    return object.release();  // the caller's
}

// ---------------------------------------------------------------------------
// Values of the time classes and collection elements

CArchive& operator<<(CArchive& ar, const CTime& t)
{
    return ar << static_cast<LONGLONG>(t.GetTime());
}

CArchive& operator>>(CArchive& ar, CTime& t)
{
    LONGLONG v;
    ar >> v;
    t = CTime(static_cast<__time64_t>(v));
    return ar;
}

CArchive& operator<<(CArchive& ar, const CTimeSpan& t)
{
    return ar << static_cast<LONGLONG>(t.GetTimeSpan());
}

CArchive& operator>>(CArchive& ar, CTimeSpan& t)
{
    LONGLONG v;
    ar >> v;
    t = CTimeSpan(static_cast<__time64_t>(v));
    return ar;
}

CArchive& operator<<(CArchive& ar, const COleDateTime& t)
{
    return ar << static_cast<LONG>(t.m_status) << t.m_dt;
}

CArchive& operator>>(CArchive& ar, COleDateTime& t)
{
    LONG status;
    ar >> status >> t.m_dt;
    // A stored status outside the known range becomes invalid rather than an undefined enumeration
    // value.
    t.m_status = (status >= COleDateTime::error && status <= COleDateTime::null)
                     ? static_cast<COleDateTime::DateTimeStatus>(status)
                     : COleDateTime::invalid;
    return ar;
}

// One function serves both directions; when loading, elements must already have room for count
// entries, since each is filled in place.
template <> void SerializeElements<CString>(CArchive& ar, CString* elements, INT_PTR count)
{
    for (INT_PTR k = 0; k < count; ++k) {
        if (ar.IsStoring())
            ar << elements[k];
        else
            ar >> elements[k];
    }
}

template <> void SerializeElements<CObject*>(CArchive& ar, CObject** elements, INT_PTR count)
{
    for (INT_PTR k = 0; k < count; ++k) {
        if (ar.IsStoring())
            ar << elements[k];
        else
            ar >> elements[k];
    }
}
