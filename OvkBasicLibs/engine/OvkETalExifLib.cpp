// The one loader of the maker's metadata library: the module is loaded on
// first use and its entries resolved by ordinal; the answer is remembered,
// a missing library included, until a test names another module.
#include "OvkETalExifLib.h"

#include <mutex>
#include <string.h>
#include <string>
#include <windows.h>

namespace {
namespace ovke_tal_exif_lib {

std::mutex g_lock;                          // guards every value below
const OvkETalExifApi* g_standIn = nullptr;  // not owned
std::string g_module = "TalExifLib.dll";
bool g_tried = false;
bool g_loaded = false;
OvkETalExifApi g_api;

template <class F> F Entry(HMODULE module, int ordinal)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

void Load()
{
    g_tried = true;
    g_loaded = false;
    // The module stays loaded until the process ends: objects of the library
    // may outlive every caller (the engine's default settings hold some), so
    // it is never freed.
    HMODULE module = ::LoadLibraryA(g_module.c_str());
    if (module == nullptr)
        return;
    OvkETalExifApi api;
    api.openFile = Entry<decltype(api.openFile)>(module, 1);
    api.openMemory = Entry<decltype(api.openMemory)>(module, 3);
    api.getProperty = Entry<decltype(api.getProperty)>(module, 5);
    api.createObject = Entry<decltype(api.createObject)>(module, 6);
    api.tiffOperatorId = Entry<const TalIid*>(module, 104);
    api.tagId = Entry<const TalIid*>(module, 106);
    api.exifFileId = Entry<const TalIid*>(module, 108);
    api.exifWriterId = Entry<const TalIid*>(module, 109);
    api.property2Id = Entry<const TalIid*>(module, 112);
    // The Exif accessor and the byte array serve the information list only;
    // a library without them still serves everything else.
    api.exifAccessorId = Entry<const TalIid*>(module, 103);
    api.byteArrayId = Entry<const TalIid*>(module, 113);
    if (!api.openFile || !api.openMemory || !api.getProperty || !api.createObject || !api.tiffOperatorId ||
        !api.tagId || !api.exifFileId || !api.exifWriterId || !api.property2Id)
        return;
    g_api = api;
    g_loaded = true;
}

}  // namespace ovke_tal_exif_lib
}  // namespace

bool TalIidEqual(const TalIid& a, const TalIid& b)
{
    return memcmp(&a, &b, sizeof(TalIid)) == 0;
}

const OvkETalExifApi* OvkEGetTalExifLib()
{
    using namespace ovke_tal_exif_lib;
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_standIn != nullptr)
        return g_standIn;
    if (!g_tried)
        Load();
    return g_loaded ? &g_api : nullptr;
}

void OvkESetTalExifApi(const OvkETalExifApi* api)
{
    using namespace ovke_tal_exif_lib;
    std::lock_guard<std::mutex> guard(g_lock);
    g_standIn = api;
}

void OvkESetTalExifModule(const char* name)
{
    using namespace ovke_tal_exif_lib;
    std::lock_guard<std::mutex> guard(g_lock);
    g_module = name != nullptr ? name : "TalExifLib.dll";
    g_tried = false;
    g_loaded = false;
}
