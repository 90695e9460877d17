#ifndef CORVANE_AFXARCHIVE_H
#define CORVANE_AFXARCHIVE_H
// CArchive: a buffered binary stream over a CFile, in the class layer's
// stream format: little-endian numbers, texts with a length prefix, and
// objects with class tags so that a later read creates them by class name.
// Errors are thrown as CArchiveException or CFileException pointers.
#include "afxstring.h"

class CFile;
class CTime;
class CTimeSpan;
class COleDateTime;

class CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
public:
    enum { none, genericException, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };
    explicit CArchiveException(int cause = none, const char* fileName = nullptr);
    BOOL GetErrorMessage(char* text, UINT maxChars, UINT* helpContext = nullptr) const override;

    int m_cause;
    CString m_strFileName;
};

[[noreturn]] void AfxThrowArchiveException(int cause, const char* fileName = nullptr);

class CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    // file: not owned; it must stay open until Close(). buffer: not owned,
    // or null for a buffer of the archive's own.
    CArchive(CFile* file, UINT mode, int bufferSize = 4096, void* buffer = nullptr);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsByteSwapping() const { return FALSE; }
    BOOL IsBufferEmpty() const { return m_lpBufCur == m_lpBufMax; }
    CFile* GetFile() const { return m_pFile; }
    UINT GetObjectSchema();
    void SetObjectSchema(UINT schema) { m_nObjectSchema = schema; }

    // Raw bytes. Read answers the bytes read (fewer only at the end of the file).
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    void Flush();
    void Close();  // flushes when storing, then detaches from the file
    void Abort();  // detaches without flushing; never throws

    // Text lines: WriteString writes the text as it is; ReadString reads up to
    // a "\n" (dropping it and a "\r" before it).
    void WriteString(const char* text);
    BOOL ReadString(CString& line);
    char* ReadString(char* buffer, UINT maxChars);

    // Objects with class tags.
    void WriteObject(const CObject* object);
    CObject* ReadObject(const CRuntimeClass* expected);
    void WriteClass(const CRuntimeClass* cls);
    CRuntimeClass* ReadClass(const CRuntimeClass* expected = nullptr, UINT* schema = nullptr,
                             DWORD* objectTag = nullptr);
    // Element counts: a WORD, or 0xFFFF and a DWORD for large counts.
    void WriteCount(DWORD_PTR count);
    DWORD_PTR ReadCount();

    CArchive& operator<<(BYTE v) { return Put(&v, 1); }
    CArchive& operator<<(WORD v) { return Put(&v, 2); }
    CArchive& operator<<(LONG v) { return Put(&v, 4); }
    CArchive& operator<<(DWORD v) { return Put(&v, 4); }
    CArchive& operator<<(float v) { return Put(&v, 4); }
    CArchive& operator<<(double v) { return Put(&v, 8); }
    CArchive& operator<<(LONGLONG v) { return Put(&v, 8); }
    CArchive& operator<<(ULONGLONG v) { return Put(&v, 8); }
    CArchive& operator<<(int v) { return Put(&v, 4); }
    CArchive& operator<<(short v) { return Put(&v, 2); }
    CArchive& operator<<(char v) { return Put(&v, 1); }
    CArchive& operator<<(unsigned v) { return Put(&v, 4); }
    CArchive& operator<<(bool v)
    {
        BYTE b = v ? 1 : 0;
        return Put(&b, 1);
    }
    CArchive& operator<<(const CString& s);
    CArchive& operator<<(const CObject* object)
    {
        WriteObject(object);
        return *this;
    }

    CArchive& operator>>(BYTE& v) { return Get(&v, 1); }
    CArchive& operator>>(WORD& v) { return Get(&v, 2); }
    CArchive& operator>>(LONG& v) { return Get(&v, 4); }
    CArchive& operator>>(DWORD& v) { return Get(&v, 4); }
    CArchive& operator>>(float& v) { return Get(&v, 4); }
    CArchive& operator>>(double& v) { return Get(&v, 8); }
    CArchive& operator>>(LONGLONG& v) { return Get(&v, 8); }
    CArchive& operator>>(ULONGLONG& v) { return Get(&v, 8); }
    CArchive& operator>>(int& v) { return Get(&v, 4); }
    CArchive& operator>>(short& v) { return Get(&v, 2); }
    CArchive& operator>>(char& v) { return Get(&v, 1); }
    CArchive& operator>>(unsigned& v) { return Get(&v, 4); }
    CArchive& operator>>(bool& v)
    {
        BYTE b = 0;
        Get(&b, 1);
        v = b != 0;
        return *this;
    }
    CArchive& operator>>(CString& s);
    CArchive& operator>>(CObject*& object)
    {
        object = ReadObject(nullptr);
        return *this;
    }

    void* m_pDocument = nullptr;  // not owned; for the caller's use

private:
    CArchive& Put(const void* p, UINT n);
    CArchive& Get(void* p, UINT n);
    void FillBuffer(UINT needed);
    void MapObject(const void* object);

    CFile* m_pFile;  // not owned
    UINT m_nMode;
    BOOL m_bUserBuf;
    int m_nBufSize;
    BYTE* m_lpBufStart;
    BYTE* m_lpBufCur;
    BYTE* m_lpBufMax;
    UINT m_nObjectSchema = static_cast<UINT>(-1);

    // Object and class tags seen so far (index 0 is the null object).
    struct TagMap;
    TagMap* m_pTags = nullptr;
};

CArchive& operator<<(CArchive& ar, const CTime& t);
CArchive& operator>>(CArchive& ar, CTime& t);
CArchive& operator<<(CArchive& ar, const CTimeSpan& t);
CArchive& operator>>(CArchive& ar, CTimeSpan& t);
CArchive& operator<<(CArchive& ar, const COleDateTime& t);
CArchive& operator>>(CArchive& ar, COleDateTime& t);

// Element serialisation for CArray, CList and CMap: plain values as their
// bytes, texts and objects through the archive's operators.
template <class TYPE> void SerializeElements(CArchive& ar, TYPE* elements, INT_PTR count)
{
    static_assert(__is_trivially_copyable(TYPE), "give SerializeElements an overload for this type");
    if (ar.IsStoring()) {
        for (INT_PTR k = 0; k < count; ++k)
            ar.Write(&elements[k], sizeof(TYPE));
    } else {
        for (INT_PTR k = 0; k < count; ++k)
            if (ar.Read(&elements[k], sizeof(TYPE)) != sizeof(TYPE))
                AfxThrowArchiveException(CArchiveException::endOfFile);
    }
}
template <> void SerializeElements<CString>(CArchive& ar, CString* elements, INT_PTR count);
template <> void SerializeElements<CObject*>(CArchive& ar, CObject** elements, INT_PTR count);

#endif
