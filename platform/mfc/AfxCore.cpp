/*
 * Supplies the base services of the class layer: run-time class records, diagnostic output,
 * exceptions, module handles and message boxes. Class records are linked in two ways: base
 * pointers, which type tests climb, and a mutex-guarded list, which static registrars fill and
 * lookup by name searches. The throw helpers create exceptions on the heap, so whoever catches one
 * must end it with Delete. Resource lookups use the handle the program has set, or else the module
 * that holds this code.
 */
#include "afxcore.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "afxstring.h"

// CObject's record has no base; every other class names its base.
CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr, nullptr};

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)

CDumpContext afxDump;

namespace {
namespace afx_core {

// The list of creatable classes: filled by static initialisers, read later.
struct ClassList {
    std::mutex lock;  // guards head and the m_pNextClass links
    CRuntimeClass* head = nullptr;
};
ClassList& Classes()
{
    // Built on first use, because registrars in other source files may run before this file's own
    // statics are initialised.
    static ClassList list;
    return list;
}

// Null means that no handle was set. Being atomic, it can be read and replaced from several
// threads without a lock.
std::atomic<HINSTANCE> g_resourceHandle{nullptr};

void Report(const char* text)
{
    OutputDebugStringA(text);
    fputs(text, stderr);
    // Flushed at once, so the text is out even if the process ends right after.
    fflush(stderr);
}

}  // namespace afx_core
}  // namespace

// ---------------------------------------------------------------------------
// Diagnostics

void AfxAssertFailedLine(const char* file, int line, const char* expression)
{
    using namespace afx_core;
    char text[1024];
    // _snprintf writes no terminator when it cuts the text, so the last byte is held back and set
    // by hand.
    _snprintf(text, sizeof(text) - 1, "ASSERT failed: %s (%s:%d)\n", expression, file, line);
    text[sizeof(text) - 1] = 0;
    Report(text);
}

void AfxTrace(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer output is cut at 1023 characters, and the terminator is again set by hand. Traces go
    // to the debugger only, not to stderr as assertions do.
    _vsnprintf(text, sizeof(text) - 1, format, args);
    va_end(args);
    text[sizeof(text) - 1] = 0;
    OutputDebugStringA(text);
}

CDumpContext& CDumpContext::operator<<(const char* text)
{
    OutputDebugStringA(text ? text : "(null)");
    return *this;
}

CDumpContext& CDumpContext::operator<<(long long value)
{
    char text[32];
    // The longest 64-bit value takes 20 characters with its sign, so 32 bytes leave room for the
    // terminator.
    _snprintf(text, sizeof(text), "%I64d", value);
    OutputDebugStringA(text);
    return *this;
}

CDumpContext& CDumpContext::operator<<(const void* p)
{
    char text[32];
    _snprintf(text, sizeof(text), "$%p", p);
    OutputDebugStringA(text);
    return *this;
}

// ---------------------------------------------------------------------------
// Run-time classes

CObject* CRuntimeClass::CreateObject() const
{
    // A class without a creation function yields null, so callers must test the result.
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // The walk starts at the class itself, so a class counts as derived from itself. A null base
    // gives FALSE, since the loop ends before null is compared.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base)
            return TRUE;
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(const char* className)
{
    if (className == nullptr)
        return nullptr;
    afx_core::ClassList& list = afx_core::Classes();
    std::lock_guard<std::mutex> guard(list.lock);
    // The search is linear and case-sensitive. The newest record comes first, so of two classes
    // with the same name the one registered last is found.
    for (CRuntimeClass* c = list.head; c; c = c->m_pNextClass)
        if (strcmp(c->m_lpszClassName, className) == 0)
            return c;
    return nullptr;
}

CObject* CRuntimeClass::CreateObject(const char* className)
{
    CRuntimeClass* c = FromName(className);
    return c ? c->CreateObject() : nullptr;
}

// Constructing the object does the registration: A and then B leaves the list as B, A. The record
// is linked, not copied, so it must outlive the list's use, and it must be registered only once,
// since a second time would close the list into a loop.
AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* cls)
{
    afx_core::ClassList& list = afx_core::Classes();
    std::lock_guard<std::mutex> guard(list.lock);
    cls->m_pNextClass = list.head;
    list.head = cls;
}

// ---------------------------------------------------------------------------
// CObject

CRuntimeClass* CObject::GetRuntimeClass() const
{
    return RUNTIME_CLASS(CObject);
}

void CObject::Serialize(CArchive&) { }

void CObject::AssertValid() const { }

void CObject::Dump(CDumpContext& dc) const
{
    dc << "a " << GetRuntimeClass()->m_lpszClassName << " at " << static_cast<const void*>(this) << "\n";
}

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const
{
    // The test starts from the object's actual class, not from the type of the pointer it is
    // called through.
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

BOOL CObject::IsSerializable() const
{
    // 0xFFFF is the schema of CObject's own record and marks a class that cannot be serialized.
    return GetRuntimeClass()->m_wSchema != 0xFFFF;
}

// ---------------------------------------------------------------------------
// Exceptions

void CException::Delete()
{
    // With the flag off the object stays alive, and its owner must dispose of it.
    if (m_bAutoDelete)
        delete this;
}

// The base class has no text: it clears both outputs and returns FALSE, which sends ReportError to
// its fallbacks.
BOOL CException::GetErrorMessage(char* text, UINT maxChars, UINT* helpContext) const
{
    if (helpContext)
        *helpContext = 0;
    if (text && maxChars)
        *text = 0;
    return FALSE;
}

int CException::ReportError(UINT type, UINT messageId) const
{
    char text[512];
    CString message;
    // Three sources are tried in order: the exception's own text, the string resource if messageId
    // is not 0, then a fixed sentence.
    if (GetErrorMessage(text, sizeof(text)))
        message = text;
    else if (messageId == 0 || !message.LoadString(messageId))
        message = "An unsupported operation was attempted.";
    return AfxMessageBox(message, type);
}

BOOL CException::CopyErrorMessage(const char* message, char* text, UINT maxChars, UINT* helpContext)
{
    if (helpContext)
        *helpContext = 0;
    if (text == nullptr || maxChars == 0)
        return FALSE;
    // maxChars includes the terminator: a buffer of 5 receives "Out " from "Out of memory."
    lstrcpynA(text, message, static_cast<int>(maxChars));
    return TRUE;
}

BOOL CMemoryException::GetErrorMessage(char* text, UINT maxChars, UINT* helpContext) const
{
    return CopyErrorMessage("Out of memory.", text, maxChars, helpContext);
}

BOOL CNotSupportedException::GetErrorMessage(char* text, UINT maxChars, UINT* helpContext) const
{
    return CopyErrorMessage("An unsupported operation was attempted.", text, maxChars, helpContext);
}

BOOL CInvalidArgException::GetErrorMessage(char* text, UINT maxChars, UINT* helpContext) const
{
    return CopyErrorMessage("An invalid argument was encountered.", text, maxChars, helpContext);
}

BOOL CResourceException::GetErrorMessage(char* text, UINT maxChars, UINT* helpContext) const
{
    return CopyErrorMessage("A required resource was unavailable.", text, maxChars, helpContext);
}

void AfxThrowMemoryException()
{
    // Thrown as a pointer, so a handler must catch a pointer type such as CException*; a catch by
    // reference would not match.
    throw new CMemoryException;
}
void AfxThrowNotSupportedException()
{
    throw new CNotSupportedException;
}
void AfxThrowInvalidArgException()
{
    throw new CInvalidArgException;
}
void AfxThrowResourceException()
{
    throw new CResourceException;
}
void AfxThrowUserException()
{
    throw new CUserException;
}

// ---------------------------------------------------------------------------
// Module handles

HINSTANCE AfxGetInstanceHandle()
{
    // The module that holds this function: Corvane.dll or the program that
    // links the layer statically.
    static HINSTANCE self = [] {
        HMODULE module = nullptr;
        // The function's own address identifies the module. The reference count is left alone, so
        // no FreeLibrary is owed.
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<const char*>(&AfxGetInstanceHandle), &module);
        // If the lookup fails, the program's own module is used. The static keeps the answer for
        // later calls.
        return module ? module : GetModuleHandleA(nullptr);
    }();
    return self;
}

HINSTANCE AfxGetResourceHandle()
{
    using namespace afx_core;
    HINSTANCE h = g_resourceHandle.load();
    return h ? h : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE resources)
{
    using namespace afx_core;
    // Storing null brings back the default module. The earlier handle is not freed.
    g_resourceHandle.store(resources);
}

int AfxMessageBox(const char* text, UINT type, UINT)
{
    // Null when the calling thread has no active window; the box then has no owner.
    HWND owner = GetActiveWindow();
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    CString title(path);
    // Keeps only the file name: in "C:\App\run.exe" the last backslash is at 6, so Mid(7) gives
    // "run.exe". Without a backslash, -1 + 1 keeps the whole text.
    title = title.Mid(title.ReverseFind('\\') + 1);
    return MessageBoxA(owner, text ? text : "", title, type);
}

int AfxMessageBox(UINT textId, UINT type, UINT helpId)
{
    CString text;
    // A missing string shows no box and returns 0, which is no button's id.
    if (!text.LoadString(textId))
        return 0;
    return AfxMessageBox(text, type, helpId);
}
