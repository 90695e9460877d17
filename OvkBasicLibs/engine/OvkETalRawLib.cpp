// The one loader of the maker's raw-image library: loaded on first use,
// its entry resolved by ordinal, the answer remembered (a missing library
// included). A test may put a scripted entry in its place.
#include "OvkETalRawLib.h"

#include <mutex>
#include <windows.h>

namespace {

std::mutex g_lock;
OvkETalRawOpen g_standIn = nullptr;
OvkETalRawOpen g_open = nullptr;
bool g_tried = false;

}  // namespace

OvkETalRawOpen OvkEGetTalRawOpen()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_standIn != nullptr)
        return g_standIn;
    if (!g_tried) {
        g_tried = true;
        // Never freed: the interfaces it hands out may outlive any caller.
        HMODULE module = ::LoadLibraryA("TalRawLib.dll");
        if (module != nullptr)
            g_open = reinterpret_cast<OvkETalRawOpen>(
                reinterpret_cast<void*>(::GetProcAddress(module, MAKEINTRESOURCEA(1))));
    }
    return g_open;
}

void OvkESetTalRawOpen(OvkETalRawOpen open)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_standIn = open;
}
