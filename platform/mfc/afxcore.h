#ifndef CORVANE_AFXCORE_H
#define CORVANE_AFXCORE_H
// Base of the class layer: Windows headers, the diagnostic macros, CObject
// with its run-time class information, the exception classes (thrown as
// heap pointers that the catcher frees with Delete()) and the module
// handles used for resources.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <tchar.h>
#include <stddef.h>

class CArchive;
class CDumpContext;
class CObject;
class CString;

// A position inside a list or a map; opaque to callers, null at the end.
struct CorvanePositionTag;
typedef CorvanePositionTag* POSITION;

#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(-1L))

#ifndef afx_msg
#define afx_msg
#endif

// Diagnostics: ASSERT reports (debugger output and stderr) and goes on;
// VERIFY evaluates its expression in every build.
void AfxAssertFailedLine(const char* file, int line, const char* expression);
void AfxTrace(const char* format, ...) __attribute__((format(ms_printf, 1, 2)));
#define ASSERT(e) ((e) ? (void)0 : AfxAssertFailedLine(__FILE__, __LINE__, #e))
#define VERIFY(e) ASSERT(e)
#define ASSERT_VALID(p) ASSERT((p) != NULL)
#define ASSERT_KINDOF(cls, p) ASSERT((p) != NULL && (p)->IsKindOf(RUNTIME_CLASS(cls)))
#define TRACE AfxTrace
#define TRACE0(s) AfxTrace("%s", s)
#define UNUSED_ALWAYS(x) (void)(x)

// The GetSafe... members may be called through a null pointer, as callers
// of this layer expect. They test their object through this laundering,
// which keeps the compiler from assuming that 'this' is never null.
template <class T> inline const T* AfxOpaque(const T* p)
{
    __asm__("" : "+r"(p));
    return p;
}

// Run-time class information: one static record per class that declares it,
// linked to its base's record; classes that can be created by name are also
// kept in a process-wide list (FromName, archives).
struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;                   // 0xFFFF: not serialisable
    CObject* (*m_pfnCreateObject)();  // null: not creatable
    CRuntimeClass* m_pBaseClass;
    CRuntimeClass* m_pNextClass;  // list of creatable classes

    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    static CRuntimeClass* FromName(const char* className);
    static CObject* CreateObject(const char* className);
};

// Puts a creatable class in the process-wide list (one static per class).
struct AFX_CLASSINIT {
    explicit AFX_CLASSINIT(CRuntimeClass* cls);
};

#define RUNTIME_CLASS(cls) (&cls::class##cls)

#define DECLARE_DYNAMIC(cls)                                                                                           \
public:                                                                                                                \
    static CRuntimeClass class##cls;                                                                                   \
    virtual CRuntimeClass* GetRuntimeClass() const;

#define DECLARE_DYNCREATE(cls)                                                                                         \
    DECLARE_DYNAMIC(cls)                                                                                               \
    static CObject* CreateObject();

#define DECLARE_SERIAL(cls)                                                                                            \
    DECLARE_DYNCREATE(cls)                                                                                             \
    friend CArchive& operator>>(CArchive& ar, cls*& object);

#define IMPLEMENT_RUNTIMECLASS(cls, base, schema, create)                                                              \
    CRuntimeClass cls::class##cls = {                                                                                  \
        #cls, static_cast<int>(sizeof(cls)), schema, create, RUNTIME_CLASS(base), nullptr};                            \
    CRuntimeClass* cls::GetRuntimeClass() const                                                                        \
    {                                                                                                                  \
        return RUNTIME_CLASS(cls);                                                                                     \
    }

#define IMPLEMENT_DYNAMIC(cls, base) IMPLEMENT_RUNTIMECLASS(cls, base, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(cls, base)                                                                                 \
    CObject* cls::CreateObject()                                                                                       \
    {                                                                                                                  \
        return new cls;                                                                                                \
    }                                                                                                                  \
    IMPLEMENT_RUNTIMECLASS(cls, base, 0xFFFF, cls::CreateObject)                                                       \
    static AFX_CLASSINIT afxInit_##cls(RUNTIME_CLASS(cls));

#define IMPLEMENT_SERIAL(cls, base, schema)                                                                            \
    CObject* cls::CreateObject()                                                                                       \
    {                                                                                                                  \
        return new cls;                                                                                                \
    }                                                                                                                  \
    IMPLEMENT_RUNTIMECLASS(cls, base, schema, cls::CreateObject)                                                       \
    static AFX_CLASSINIT afxInit_##cls(RUNTIME_CLASS(cls));                                                            \
    CArchive& operator>>(CArchive& ar, cls*& object)                                                                   \
    {                                                                                                                  \
        object = static_cast<cls*>(ar.ReadObject(RUNTIME_CLASS(cls)));                                                 \
        return ar;                                                                                                     \
    }

#define DYNAMIC_DOWNCAST(cls, p) ((p) != nullptr && (p)->IsKindOf(RUNTIME_CLASS(cls)) ? static_cast<cls*>(p) : nullptr)
#define STATIC_DOWNCAST(cls, p) static_cast<cls*>(p)

// Root of the class layer's object classes. Not copyable.
class CObject {
public:
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const;
    virtual void Dump(CDumpContext& dc) const;

    BOOL IsKindOf(const CRuntimeClass* cls) const;
    BOOL IsSerializable() const;

    static CRuntimeClass classCObject;

protected:
    CObject() = default;

private:
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

// Diagnostic text sink for Dump(): the debugger output.
class CDumpContext {
public:
    CDumpContext& operator<<(const char* text);
    CDumpContext& operator<<(long long value);
    CDumpContext& operator<<(int value) { return *this << static_cast<long long>(value); }
    CDumpContext& operator<<(unsigned value) { return *this << static_cast<long long>(value); }
    CDumpContext& operator<<(const void* p);
    int GetDepth() const { return 0; }
};
extern CDumpContext afxDump;

// Exceptions. The layer throws them as heap objects ("throw new ..."); the
// catcher calls Delete(), which frees the object unless it is a static one.
class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) { }
    void Delete();
    virtual BOOL GetErrorMessage(char* text, UINT maxChars, UINT* helpContext = nullptr) const;
    virtual int ReportError(UINT type = MB_OK, UINT messageId = 0) const;

protected:
    // GetErrorMessage's answer for a message: copied, cut to maxChars, with no
    // help context; FALSE when there is no room.
    static BOOL CopyErrorMessage(const char* message, char* text, UINT maxChars, UINT* helpContext);

    BOOL m_bAutoDelete;
};

class CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    using CException::CException;
    BOOL GetErrorMessage(char* text, UINT maxChars, UINT* helpContext = nullptr) const override;
};

class CNotSupportedException : public CException {
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    using CException::CException;
    BOOL GetErrorMessage(char* text, UINT maxChars, UINT* helpContext = nullptr) const override;
};

class CInvalidArgException : public CException {
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    using CException::CException;
    BOOL GetErrorMessage(char* text, UINT maxChars, UINT* helpContext = nullptr) const override;
};

class CResourceException : public CException {
    DECLARE_DYNAMIC(CResourceException)
public:
    using CException::CException;
    BOOL GetErrorMessage(char* text, UINT maxChars, UINT* helpContext = nullptr) const override;
};

// Thrown by a caller to abandon an operation after it told the user why.
class CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
public:
    using CException::CException;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowResourceException();
[[noreturn]] void AfxThrowUserException();

// Module handles. The instance handle is the module that holds this code
// (Corvane.dll, or a test program); resources are looked up in the resource
// handle, the same module unless a caller sets another.
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE resources);

int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT textId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));

#endif
