#ifndef CORVANE_WIN32HANDLES_H
#define CORVANE_WIN32HANDLES_H
// Move-only owners of Win32 resources: each gives its resource back with the
// one call that fits it when it goes out of scope.
//
//   win32::Handle          kernel handles            CloseHandle
//   win32::FindHandle      FindFirstFile searches    FindClose
//   win32::GdiObject<T>    pens, brushes, fonts...   DeleteObject
//   win32::WindowDC        GetDC / GetWindowDC       ReleaseDC
//   win32::CreatedDC       CreateDC / CreateCompatibleDC   DeleteDC
//   win32::Module          LoadLibrary               FreeLibrary
//   win32::ComPtr<T>       COM interfaces            Release
//   win32::SelectedObject  SelectObject              the previous object selected again
//   win32::TextColors      text colour and background   the previous ones set again
//
// get() lends the resource, release() gives it away (the owner is then
// empty), reset() gives back the held one and takes another. A moved-from
// owner is empty. Declare a GDI object's owner before the SelectedObject
// that selects it, so that the selection is undone before the object goes.
#include <windows.h>
#include <unknwn.h>

#include <utility>

namespace win32 {

// The shared body of the owners of one handle value. Traits gives the
// handle type, its empty value, the test for a live handle and the call that
// gives it back.
template <typename Traits> class UniqueResource {
public:
    typedef typename Traits::Type Type;

    UniqueResource() = default;
    explicit UniqueResource(Type handle) : m_handle(handle) { }
    ~UniqueResource() { reset(); }
    UniqueResource(UniqueResource&& other) noexcept : m_handle(other.release()) { }
    UniqueResource& operator=(UniqueResource&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    Type get() const { return m_handle; }
    bool valid() const { return Traits::IsValid(m_handle); }
    explicit operator bool() const { return valid(); }

    Type release()
    {
        Type handle = m_handle;
        m_handle = Traits::Empty();
        return handle;
    }

    void reset(Type handle = Traits::Empty())
    {
        Type old = m_handle;
        m_handle = handle;
        if (Traits::IsValid(old))
            Traits::Close(old);
    }

    // Gives the resource back now; false when the closing call fails. An
    // empty owner answers true.
    bool close()
    {
        Type old = release();
        return !Traits::IsValid(old) || Traits::Close(old);
    }

protected:
    Type m_handle = Traits::Empty();
};

struct HandleTraits {
    typedef HANDLE Type;
    static HANDLE Empty() { return nullptr; }
    // CreateFile answers INVALID_HANDLE_VALUE, most other calls null.
    static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static bool Close(HANDLE h) { return ::CloseHandle(h) != 0; }
};

struct FindHandleTraits {
    typedef HANDLE Type;
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static bool Close(HANDLE h) { return ::FindClose(h) != 0; }
};

template <typename T> struct GdiObjectTraits {
    typedef T Type;
    static T Empty() { return nullptr; }
    static bool IsValid(T h) { return h != nullptr; }
    static bool Close(T h) { return ::DeleteObject(h) != 0; }
};

struct CreatedDCTraits {
    typedef HDC Type;
    static HDC Empty() { return nullptr; }
    static bool IsValid(HDC h) { return h != nullptr; }
    static bool Close(HDC h) { return ::DeleteDC(h) != 0; }
};

struct ModuleTraits {
    typedef HMODULE Type;
    static HMODULE Empty() { return nullptr; }
    static bool IsValid(HMODULE h) { return h != nullptr; }
    static bool Close(HMODULE h) { return ::FreeLibrary(h) != 0; }
};

typedef UniqueResource<HandleTraits> Handle;
typedef UniqueResource<FindHandleTraits> FindHandle;
template <typename T> using GdiObject = UniqueResource<GdiObjectTraits<T>>;
typedef UniqueResource<CreatedDCTraits> CreatedDC;
typedef UniqueResource<ModuleTraits> Module;

// The device context of a window from GetDC or GetWindowDC, given back to
// that window with ReleaseDC. A null window stands for the screen.
class WindowDC {
public:
    WindowDC() = default;
    // GetDC of the window's client area (the screen for a null window);
    // empty when GetDC fails.
    explicit WindowDC(HWND window) : m_window(window), m_dc(::GetDC(window)) { }
    // Takes a context that GetDC or GetWindowDC gave for window.
    WindowDC(HWND window, HDC dc) : m_window(window), m_dc(dc) { }
    ~WindowDC() { reset(); }
    WindowDC(WindowDC&& other) noexcept : m_window(other.m_window), m_dc(other.release()) { }
    WindowDC& operator=(WindowDC&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_window = other.m_window;
            m_dc = other.release();
        }
        return *this;
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    HDC get() const { return m_dc; }
    HWND window() const { return m_window; }
    bool valid() const { return m_dc != nullptr; }
    explicit operator bool() const { return valid(); }

    HDC release()
    {
        HDC dc = m_dc;
        m_dc = nullptr;
        return dc;
    }

    void reset()
    {
        if (m_dc)
            ::ReleaseDC(m_window, m_dc);
        m_dc = nullptr;
    }

private:
    HWND m_window = nullptr;  // not owned
    HDC m_dc = nullptr;
};
template <typename T> struct ComTraits {
    typedef T* Type;
    static T* Empty() { return nullptr; }
    static bool IsValid(T* p) { return p != nullptr; }
    static bool Close(T* p)
    {
        p->Release();
        return true;
    }
};

// A COM interface pointer holding one reference, released when it goes.
// Constructing or resetting it with a pointer takes over a reference the
// caller holds (no AddRef).
template <typename T> class ComPtr : public UniqueResource<ComTraits<T>> {
public:
    using UniqueResource<ComTraits<T>>::UniqueResource;

    T* operator->() const { return this->get(); }

    // Releases the held reference and answers the place where a creating
    // call (QueryInterface, CoCreateInstance) stores the new one.
    T** put()
    {
        this->reset();
        return &this->m_handle;
    }
};

// An object selected into a device context for a scope: the object that was
// selected before is selected again on exit. Selecting a null object or into
// a null context does nothing. Not for regions (SelectObject answers a
// region kind for them, not the previous object).
class SelectedObject {
public:
    SelectedObject() = default;
    SelectedObject(HDC dc, HGDIOBJ object)
    {
        if (dc && object) {
            HGDIOBJ previous = ::SelectObject(dc, object);
            if (previous && previous != HGDI_ERROR) {
                m_dc = dc;
                m_previous = previous;
            }
        }
    }
    ~SelectedObject() { restore(); }
    SelectedObject(SelectedObject&& other) noexcept : m_dc(other.m_dc), m_previous(other.m_previous)
    {
        other.m_dc = nullptr;
        other.m_previous = nullptr;
    }
    SelectedObject& operator=(SelectedObject&& other) noexcept
    {
        if (this != &other) {
            restore();
            std::swap(m_dc, other.m_dc);
            std::swap(m_previous, other.m_previous);
        }
        return *this;
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

    // The object the selection replaced; null when nothing was selected.
    HGDIOBJ previous() const { return m_previous; }

    // Selects the previous object again now.
    void restore()
    {
        if (m_dc)
            ::SelectObject(m_dc, m_previous);
        m_dc = nullptr;
        m_previous = nullptr;
    }

private:
    HDC m_dc = nullptr;  // not owned
    HGDIOBJ m_previous = nullptr;
};

// Text colour, background mode and background colour of a device context
// set for a scope and put back on exit.
class TextColors {
public:
    TextColors(HDC dc, COLORREF text, int bkMode, COLORREF bk) : m_dc(dc)
    {
        m_oldText = ::SetTextColor(dc, text);
        m_oldMode = ::SetBkMode(dc, bkMode);
        m_oldBk = ::SetBkColor(dc, bk);
    }
    ~TextColors()
    {
        ::SetBkColor(m_dc, m_oldBk);
        ::SetBkMode(m_dc, m_oldMode);
        ::SetTextColor(m_dc, m_oldText);
    }
    TextColors(const TextColors&) = delete;
    TextColors& operator=(const TextColors&) = delete;

private:
    HDC m_dc;  // not owned
    COLORREF m_oldText;
    COLORREF m_oldBk;
    int m_oldMode;
};

}  // namespace win32

#endif
