// The one loader of the maker's raw-image library: loaded on first use,
// its entry resolved by ordinal, the answer remembered (a missing library
// included). A test may put a scripted entry in its place.
#include "OvkETalRawLib.h"

#include <mutex>
#include <windows.h>

namespace {
namespace ovke_tal_raw_lib {

std::mutex g_rawLock;
OvkETalRawOpen g_rawStandIn = nullptr;
OvkETalRawOpen g_open = nullptr;
bool g_rawTried = false;

}  // namespace ovke_tal_raw_lib
}  // namespace

OvkETalRawOpen OvkEGetTalRawOpen()
{
    using namespace ovke_tal_raw_lib;
    std::lock_guard<std::mutex> guard(g_rawLock);
    if (g_rawStandIn != nullptr)
        return g_rawStandIn;
    if (!g_rawTried) {
        g_rawTried = true;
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
    using namespace ovke_tal_raw_lib;
    std::lock_guard<std::mutex> guard(g_rawLock);
    g_rawStandIn = open;
}
