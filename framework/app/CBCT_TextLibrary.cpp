/*
 * Loads TalGloss.dll on first use and passes start, stop and text requests on to its entries.
 * Loaded makes the one load attempt and returns a copy of the record, through which Start and
 * GetText call with the lock released. When the library or the needed entry is missing, those two
 * return FALSE and Stop does nothing.
 */
#include "CBCT_TextLibrary.h"

#include <string.h>

namespace {
namespace cbct_text_library {

typedef BOOL(WINAPI* StartFn)(const char* language);
typedef void(WINAPI* StopFn)();
typedef int(WINAPI* GetStringFn)(unsigned number, char* buffer, int size);

struct Library {
    HMODULE module = nullptr;
    StartFn start = nullptr;
    StopFn stop = nullptr;
    GetStringFn getString = nullptr;
    bool started = false;
};

// Guards the library record; the loader lock is never held while the
// library's entries run.
SRWLOCK g_lock = SRWLOCK_INIT;
Library g_library;
// Set before the attempt, so a failed load is not repeated by later calls.
bool g_tried = false;

HMODULE LoadBeside(HMODULE anchor)
{
    // The last backslash is at index 258 at most, so the 12-letter file name and its zero end by
    // index 271 of 276.
    char path[MAX_PATH + 16] = "";
    DWORD length = GetModuleFileNameA(anchor, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut off.
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    char* slash = strrchr(path, '\\');
    if (slash == nullptr)
        return nullptr;
    strcpy(slash + 1, "TalGloss.dll");
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    // With a full path, this flag makes the search for the library's own dependencies begin in its
    // folder.
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Finds the module that contains this code by the address of one of its functions. The reference
// count is unchanged, so the handle must not be freed.
HMODULE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<const char*>(&LoadBeside), &module);
    return module;
}

// The loaded library (loaded on first use); null members when missing.
Library Loaded()
{
    AcquireSRWLockExclusive(&g_lock);
    if (!g_tried) {
        g_tried = true;
        // A null anchor means the program's own file; the folder of this module is the second
        // choice.
        HMODULE module = LoadBeside(nullptr);
        if (module == nullptr)
            module = LoadBeside(ThisModule());
        if (module) {
            g_library.module = module;
            // Two entries are found by ordinal and one by name. One that is not found stays null,
            // and callers test for that.
            g_library.start = reinterpret_cast<StartFn>(GetProcAddress(module, MAKEINTRESOURCEA(1)));
            g_library.stop = reinterpret_cast<StopFn>(GetProcAddress(module, MAKEINTRESOURCEA(2)));
            g_library.getString = reinterpret_cast<GetStringFn>(GetProcAddress(module, "TalGetString"));
        }
    }
    Library copy = g_library;
    ReleaseSRWLockExclusive(&g_lock);
    return copy;
}

}  // namespace cbct_text_library
}  // namespace

namespace CBCT_TextLibrary {

BOOL Start(const char* language)
{
    using namespace cbct_text_library;
    Library library = Loaded();
    if (library.start == nullptr)
        return FALSE;
    BOOL ok = library.start(language ? language : "");
    AcquireSRWLockExclusive(&g_lock);
    // Only a successful start is recorded, so Stop skips the library's stop entry after a failed
    // one.
    g_library.started = ok != FALSE;
    ReleaseSRWLockExclusive(&g_lock);
    return ok;
}

void Stop()
{
    using namespace cbct_text_library;
    AcquireSRWLockExclusive(&g_lock);
    bool started = g_library.started;
    // Read and cleared under one lock, so of two concurrent Stops only one calls the entry.
    g_library.started = false;
    StopFn stop = g_library.stop;
    ReleaseSRWLockExclusive(&g_lock);
    if (started && stop)
        stop();
}

BOOL GetText(UINT number, char* buffer, int size)
{
    using namespace cbct_text_library;
    if (buffer == nullptr || size <= 0)
        return FALSE;
    // Emptied first, so the caller has a valid empty text even when the library is missing.
    buffer[0] = 0;
    Library library = Loaded();
    if (library.getString == nullptr)
        return FALSE;
    // The result is not passed on: TRUE from GetText means that the entry was called, not that it
    // found a text.
    library.getString(number, buffer, size);
    buffer[size - 1] = 0;  // whatever the library left, the text ends inside the buffer
    return TRUE;
}

}  // namespace CBCT_TextLibrary
