// The owners of Win32 resources: each gives its resource back on scope exit,
// release() hands it over untouched, a move leaves the source empty, and
// the selection and colour guards put a device context back as it was.
#include "Win32Handles.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "TestSupport.h"

using corvane_test::TempFolder;

namespace {
namespace win32_handles_test {

// A file opened without sharing: a second open fails until it is closed.
HANDLE OpenExclusive(const std::string& path)
{
    // OPEN_ALWAYS creates the file when it is missing, so the first call in a test needs no setup
    // and later calls open the same file.
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Probes the lock by taking it: success means that no other handle to the file is open at that
// moment.
bool CanOpen(const std::string& path)
{
    HANDLE h = OpenExclusive(path);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // The probe gives its own handle back before it answers; left open, it would lock out the next
    // open in the test.
    CloseHandle(h);
    return true;
}

// A COM object that counts its references.
class CountingUnknown : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // Any other interface is refused, and the out pointer is cleared so that the caller is not
        // left with a stale value.
        if (iid != IID_IUnknown) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        // The pointer handed out carries a reference of its own, so a successful query raises
        // count by one.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
    // Reaching zero deletes nothing. The test keeps the object on its stack, so count can still be
    // read after the last release.
    ULONG STDMETHODCALLTYPE Release() override { return --count; }
    // Starts at one, the reference held by whoever made the object. It is public so that a test
    // can read it and set it again.
    ULONG count = 1;
};

}  // namespace win32_handles_test
}  // namespace

TEST(Win32Handles, HandleClosesOnScopeExitAndOnReset)
{
    using namespace win32_handles_test;
    TempFolder tmp;
    const std::string path = tmp.File("locked.bin");
    {
        win32::Handle file(OpenExclusive(path));
        ASSERT_TRUE(file.valid());
        EXPECT_FALSE(CanOpen(path));
    }
    EXPECT_TRUE(CanOpen(path)) << "the owner closed the file when it went";

    win32::Handle file(OpenExclusive(path));
    ASSERT_TRUE(file);
    file.reset();
    EXPECT_FALSE(file);
    EXPECT_TRUE(CanOpen(path));

    // The owner is empty here. That matters because the exclusive open runs before reset() is
    // entered, and it would fail if the owner still held the file.
    file.reset(OpenExclusive(path));
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file);
    EXPECT_TRUE(CanOpen(path));
    EXPECT_TRUE(file.close()) << "an empty owner has nothing to close";
}

TEST(Win32Handles, HandleReleaseAndMoveHandOver)
{
    using namespace win32_handles_test;
    TempFolder tmp;
    const std::string path = tmp.File("moved.bin");
    // Declared outside the block so that the handle's value outlives all three owners.
    HANDLE raw = INVALID_HANDLE_VALUE;
    {
        win32::Handle first(OpenExclusive(path));
        win32::Handle second(std::move(first));
        EXPECT_FALSE(first) << "a moved-from owner is empty";
        ASSERT_TRUE(second);
        win32::Handle third;
        third = std::move(second);
        EXPECT_FALSE(second);
        raw = third.release();
        EXPECT_FALSE(third);
    }
    // All three owners have been destroyed by now. The file is still locked, so neither the two
    // moved-from owners nor the released one closed the handle.
    EXPECT_FALSE(CanOpen(path)) << "a released handle stays open";
    // After release() the test owns the handle and has to close it; success also shows that it was
    // still a valid handle.
    EXPECT_TRUE(CloseHandle(raw));
    EXPECT_TRUE(CanOpen(path));
}

// CreateFile answers INVALID_HANDLE_VALUE and CreateFileMapping null: both
// make an empty owner, and get() answers the value it was given.
TEST(Win32Handles, BothFailureValuesAreEmpty)
{
    win32::Handle failedFile(CreateFileA("Z:\\no\\such\\folder\\file.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(failedFile);
    EXPECT_EQ(failedFile.get(), INVALID_HANDLE_VALUE);
    win32::Handle none(nullptr);
    EXPECT_FALSE(none);
    // close() answers true for a null owner as well, so a caller need not test for emptiness
    // first.
    EXPECT_TRUE(none.close());

    win32::FindHandle search;
    EXPECT_FALSE(search);
    EXPECT_EQ(search.get(), INVALID_HANDLE_VALUE) << "an empty search is what FindFirstFile answers on failure";
}

TEST(Win32Handles, FindHandleEndsTheSearch)
{
    TempFolder tmp;
    // Three files are needed: FindFirstFileA takes one and the FindNextFileA in the block a
    // second, which leaves a third unread.
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        ASSERT_TRUE(corvane_test::WriteWholeFile(tmp.File(name), "x", 1));
    WIN32_FIND_DATAA found;
    HANDLE raw = INVALID_HANDLE_VALUE;
    {
        win32::FindHandle search(FindFirstFileA(tmp.File("*.txt").c_str(), &found));
        ASSERT_TRUE(search);
        raw = search.get();
        EXPECT_TRUE(FindNextFileA(raw, &found));
    }
    SetLastError(0);
    // One match is still unread, so a live search would succeed here. The failure therefore comes
    // from the closed handle and not from the end of the list.
    EXPECT_FALSE(FindNextFileA(raw, &found)) << "the search was closed";

    win32::FindHandle kept(FindFirstFileA(tmp.File("*.txt").c_str(), &found));
    ASSERT_TRUE(kept);
    raw = kept.release();
    EXPECT_TRUE(FindNextFileA(raw, &found)) << "a released search goes on";
    EXPECT_TRUE(FindClose(raw));
}

TEST(Win32Handles, GdiObjectsAndCreatedDCsAreDeleted)
{
    HBRUSH rawBrush = nullptr;
    HDC rawDC = nullptr;
    {
        win32::GdiObject<HBRUSH> brush(CreateSolidBrush(RGB(1, 2, 3)));
        win32::CreatedDC dc(CreateCompatibleDC(nullptr));
        ASSERT_TRUE(brush);
        ASSERT_TRUE(dc);
        // Plain copies of the handles are kept because the owners are gone when the deletion is
        // checked.
        rawBrush = brush.get();
        rawDC = dc.get();
        EXPECT_EQ(GetObjectType(rawBrush), static_cast<DWORD>(OBJ_BRUSH));
        EXPECT_EQ(GetObjectType(rawDC), static_cast<DWORD>(OBJ_MEMDC));
    }
    // GetObjectType answers zero for a handle that names no GDI object, which makes it a test of
    // deletion.
    EXPECT_EQ(GetObjectType(rawBrush), 0u) << "the brush was deleted";
    EXPECT_EQ(GetObjectType(rawDC), 0u) << "the context was deleted";

    win32::GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    win32::GdiObject<HPEN> other(std::move(pen));
    EXPECT_FALSE(pen);
    HPEN rawPen = other.release();
    EXPECT_EQ(GetObjectType(rawPen), static_cast<DWORD>(OBJ_PEN)) << "a released pen lives on";
    EXPECT_TRUE(DeleteObject(rawPen));
}

TEST(Win32Handles, WindowDCIsGivenBackToItsWindow)
{
    // A default-made owner is empty, whereas one made from a null window holds the screen's
    // context. A null window therefore cannot serve as the mark of an empty owner.
    win32::WindowDC empty;
    EXPECT_FALSE(empty);
    win32::WindowDC screen(nullptr);
    ASSERT_TRUE(screen) << "GetDC of the screen";
    EXPECT_EQ(screen.window(), nullptr);
    EXPECT_GT(GetDeviceCaps(screen.get(), BITSPIXEL), 0);
    win32::WindowDC moved(std::move(screen));
    EXPECT_FALSE(screen);
    EXPECT_TRUE(moved);
    empty = std::move(moved);
    EXPECT_TRUE(empty);
    EXPECT_FALSE(moved);
    HDC raw = empty.release();
    // The context came from GetDC on a null window, so it goes back with the same null window;
    // ReleaseDC answers 1 when it was released.
    EXPECT_EQ(ReleaseDC(nullptr, raw), 1) << "a released context is still to be given back";
}

TEST(Win32Handles, SelectedObjectPutsThePreviousObjectBack)
{
    win32::CreatedDC dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    win32::GdiObject<HBRUSH> red(CreateSolidBrush(RGB(255, 0, 0)));
    win32::GdiObject<HBRUSH> blue(CreateSolidBrush(RGB(0, 0, 255)));
    // The brush the new context came with. Each guard has to lead back to it before red and blue
    // are deleted, since GDI does not delete an object properly while it is selected.
    const HGDIOBJ original = GetCurrentObject(dc.get(), OBJ_BRUSH);
    {
        win32::SelectedObject first(dc.get(), red.get());
        EXPECT_EQ(first.previous(), original);
        EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), red.get());
        {
            // Guards nest like a stack: this one remembers red, so its end brings red back and not
            // the original brush.
            win32::SelectedObject second(dc.get(), blue.get());
            EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), blue.get());
        }
        EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), red.get());
        win32::SelectedObject nothing(dc.get(), nullptr);
        EXPECT_EQ(nothing.previous(), nullptr) << "selecting no object does nothing";
        // Both inert guards end before first does, as locals go in reverse order, and they must
        // leave the context alone for the original brush to return after the block.
        win32::SelectedObject noContext(nullptr, blue.get());
        EXPECT_EQ(noContext.previous(), nullptr);
        EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), red.get());
    }
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), original);

    win32::SelectedObject outer(dc.get(), blue.get());
    win32::SelectedObject moved(std::move(outer));
    // restore() is called on the emptied guard first. Had it kept its context, blue would be
    // replaced here and the next check would fail.
    outer.restore();
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), blue.get()) << "a moved-from guard restores nothing";
    moved.restore();
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), original);
}

TEST(Win32Handles, TextColorsPutTheContextBack)
{
    win32::CreatedDC dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    // Colours unlike a new context's black on white, so that a guard which merely reset the
    // defaults would be caught.
    SetTextColor(dc.get(), RGB(1, 2, 3));
    SetBkColor(dc.get(), RGB(4, 5, 6));
    SetBkMode(dc.get(), OPAQUE);
    {
        win32::TextColors colors(dc.get(), RGB(200, 0, 0), TRANSPARENT, RGB(0, 200, 0));
        EXPECT_EQ(GetTextColor(dc.get()), RGB(200, 0, 0));
        EXPECT_EQ(GetBkColor(dc.get()), RGB(0, 200, 0));
        EXPECT_EQ(GetBkMode(dc.get()), TRANSPARENT);
    }
    EXPECT_EQ(GetTextColor(dc.get()), RGB(1, 2, 3));
    EXPECT_EQ(GetBkColor(dc.get()), RGB(4, 5, 6));
    EXPECT_EQ(GetBkMode(dc.get()), OPAQUE);
}

TEST(Win32Handles, ComPtrHoldsOneReference)
{
    win32_handles_test::CountingUnknown object;
    {
        // The owner takes over the reference the object started with, so count stays at 1.
        win32::ComPtr<IUnknown> held(&object);
        EXPECT_EQ(object.count, 1u) << "taking a pointer adds no reference";
        win32::ComPtr<IUnknown> moved(std::move(held));
        EXPECT_FALSE(held);
        EXPECT_EQ(moved.get(), &object);
    }
    // Two owners existed, but the moved-from one was empty. A release from each would have taken
    // count below zero.
    EXPECT_EQ(object.count, 0u) << "released once when the owner went";

    object.count = 1;
    win32::ComPtr<IUnknown> asked;
    // put() gives the address of the owner's pointer for the query to fill. The query adds a
    // reference, so count goes from 1 to 2.
    ASSERT_EQ(object.QueryInterface(IID_IUnknown, reinterpret_cast<void**>(asked.put())), S_OK);
    EXPECT_EQ(object.count, 2u);
    asked.put();
    EXPECT_EQ(object.count, 1u) << "put() releases the reference it held";
    EXPECT_FALSE(asked);

    // reset() adopts the remaining reference without adding one, and release() gives it up without
    // dropping one, so count is 1 at the end.
    asked.reset(&object);
    IUnknown* raw = asked.release();
    EXPECT_EQ(raw, &object);
    EXPECT_EQ(object.count, 1u) << "release() hands the reference over";
}

TEST(Win32Handles, ModuleIsFreedOnScopeExit)
{
    // A system library that the test program does not link.
    const char* name = "msimtf.dll";
    // Precondition of the test: Windows counts loads per process, so if the library were already
    // loaded, one free would not unload it and the last check would fail.
    ASSERT_EQ(GetModuleHandleA(name), nullptr);
    {
        win32::Module module(LoadLibraryA(name));
        ASSERT_TRUE(module);
        // GetModuleHandleA adds no load count, so looking the module up does not keep it loaded.
        EXPECT_EQ(GetModuleHandleA(name), module.get());
    }
    EXPECT_EQ(GetModuleHandleA(name), nullptr) << "the library was freed";
}
