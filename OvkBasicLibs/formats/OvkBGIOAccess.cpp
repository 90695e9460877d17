// The reader, writer and device accesses: built-in objects behind the
// plug-in entries, and the choice of an object by the path's extension.
#include "OvkBDLLAccess.h"

#include "OvkBGAttr.h"
#include "OvkBGBmp.h"
#include "OvkBMDevice.h"
#include "OvkBMPathName.h"

#include <new>
#include <stdlib.h>

bool OvkBGExtensionMatches(const char* extension, const OvkBMPathName* path)
{
    if (!extension || !path)
        return false;
    // The whole text against the part after the last "." of the file name:
    // an extension written with its dot never matches.
    return OvkBMPathName::CompareNoCase(extension, path->GetExtension(nullptr)) == 0;
}

namespace {
namespace ovkbgio_access {

// The extension text an object answers for 0x73000001; false when it
// answers none.
template <class T> bool ExtensionOf(T* object, OvkBGAttrValue* value, char* text, int capacity)
{
    if (object->GetAttribute(kOvkBGAttrExtension, value) != 0)
        return false;
    return value->GetString(text, capacity) == 0;
}

// Walks the objects of an access in creation order: the plug-in entries,
// then the built-in rows up to the access's count (at least one built-in
// row); an index that makes nothing is passed over.
template <class T, class Create, class Release>
T* ChooseByExtension(const OvkBMPathName* path, int pluginCount, int count, Create create, Release release)
{
    if (!path)
        return nullptr;
    const int end = count > pluginCount + 1 ? count : pluginCount + 1;
    for (int index = 0; index < end; ++index) {
        T* object = create(index);
        if (!object)
            continue;
        OvkBGAttrValue value;
        char extension[kOvkBNameMax];
        if (ExtensionOf(object, &value, extension, sizeof extension) && OvkBGExtensionMatches(extension, path))
            return object;
        release(object);
    }
    return nullptr;
}

// Index order of a reader or writer access: the plug-in entries, then the
// one built-in object (BuiltIn), numbered by the index it was made under.
template <class T, class BuiltIn> T* CreateAt(OvkBDLLAccess* access, int index)
{
    const int plugins = access->GetPluginCount();
    if (index < 0)
        return nullptr;
    if (index < plugins)
        return static_cast<T*>(access->CreatePluginObject(index));
    if (index != plugins)
        return nullptr;
    T* object = new (std::nothrow) BuiltIn;
    if (object)
        object->SetIndex(index);
    return object;
}

// Gives an object made by CreateAt back: a plug-in's to its library, the
// built-in one deleted.
OvkBResult ReleaseAt(OvkBDLLAccess* access, OvkBDLL* object)
{
    if (!object)
        return kOvkBBadArgument;
    const int index = object->GetIndex();
    if (index < access->GetPluginCount())
        return access->ReleasePluginObject(object);
    if (index == access->GetPluginCount())
        delete object;
    return kOvkBOk;
}

// The plug-in folder of the program and the library name pattern.
OvkBResult RegisterPluginFolder(OvkBDLLAccess* access, const char* pattern)
{
    OvkBMPathName folder;
    if (OvkBMPluginFolders::Instance().GetFolder(OvkBMPluginFolders::kPluginSlot, &folder) != kOvkBOk)
        return kOvkBFailed;
    const OvkBResult r = access->AddFolder(&folder);
    const OvkBMPathName names(pattern);
    access->SetPattern(&names);
    return r;
}

// The object for a path given as text; null for none.
template <class T, class ForPath> T* ForName(const char* path, ForPath forPath)
{
    if (!path)
        return nullptr;
    const OvkBMPathName p(path);
    return forPath(&p);
}

}  // namespace ovkbgio_access
}  // namespace

// ---------------------------------------------------------------------------
// Reader access

OvkBGIORAccess::OvkBGIORAccess()
{
    RegisterFolders();
}

int OvkBGIORAccess::GetCount()
{
    return 1;
}

OvkBGIOR* OvkBGIORAccess::GetReaderForName(const char* path)
{
    return ovkbgio_access::ForName<OvkBGIOR>(path, [this](const OvkBMPathName* p) { return GetReaderForPath(p); });
}

OvkBGIOR* OvkBGIORAccess::GetReaderForPath(const OvkBMPathName* path)
{
    return ovkbgio_access::ChooseByExtension<OvkBGIOR>(
        path, GetPluginCount(), GetCount(), [this](int i) { return CreateReader(i); },
        [this](OvkBGIOR* r) { (void)ReleaseReader(r); });
}

OvkBResult OvkBGIORAccess::ReleaseReader(OvkBGIOR* reader)
{
    return ovkbgio_access::ReleaseAt(this, reader);
}

OvkBResult OvkBGIORAccess::RegisterFolders()
{
    return ovkbgio_access::RegisterPluginFolder(this, "OvkBR*.dll");
}

OvkBGIOR* OvkBGIORAccess::CreateReader(int index)
{
    return ovkbgio_access::CreateAt<OvkBGIOR, OvkBGIOR_BMP>(this, index);
}

OvkBGIOR* OvkBGIORAccess::CreateReaderByType(int type)
{
    return type == 0 ? new (std::nothrow) OvkBGIOR_BMP : nullptr;
}

// ---------------------------------------------------------------------------
// Writer access

OvkBGIOWAccess::OvkBGIOWAccess()
{
    RegisterFolders();
}

int OvkBGIOWAccess::GetCount()
{
    return 1;
}

OvkBGIOW* OvkBGIOWAccess::GetWriterForName(const char* path)
{
    return ovkbgio_access::ForName<OvkBGIOW>(path, [this](const OvkBMPathName* p) { return GetWriterForPath(p); });
}

OvkBGIOW* OvkBGIOWAccess::GetWriterForPath(const OvkBMPathName* path)
{
    return ovkbgio_access::ChooseByExtension<OvkBGIOW>(
        path, GetPluginCount(), GetCount(), [this](int i) { return CreateWriter(i); },
        [this](OvkBGIOW* w) { (void)ReleaseWriter(w); });
}

OvkBResult OvkBGIOWAccess::ReleaseWriter(OvkBGIOW* writer)
{
    return ovkbgio_access::ReleaseAt(this, writer);
}

OvkBResult OvkBGIOWAccess::RegisterFolders()
{
    return ovkbgio_access::RegisterPluginFolder(this, "OvkBW*.dll");
}

OvkBGIOW* OvkBGIOWAccess::CreateWriter(int index)
{
    return ovkbgio_access::CreateAt<OvkBGIOW, OvkBGIOW_BMP>(this, index);
}

// ---------------------------------------------------------------------------
// Device access

OvkBMDeviceAccess::OvkBMDeviceAccess()
{
    InitDevices();
}

OvkBResult OvkBMDeviceAccess::LoadPlugins()
{
    return kOvkBOk;
}

int OvkBMDeviceAccess::GetCount()
{
    return 1;
}

OvkBDLL* OvkBMDeviceAccess::CreatePluginObject(int index)
{
    return index == 0 ? new (std::nothrow) OvkBMDevice_MSDOS : nullptr;
}

OvkBResult OvkBMDeviceAccess::ReleasePluginObject(OvkBDLL* device)
{
    delete device;
    return kOvkBOk;
}

OvkBMDevice* OvkBMDeviceAccess::CreateDevice(int index)
{
    return static_cast<OvkBMDevice*>(CreatePluginObject(index));
}

OvkBMDevice* OvkBMDeviceAccess::GetDeviceForName(const char* path)
{
    const OvkBMPathName p(path);
    return GetDeviceForPath(&p);
}

OvkBMDevice* OvkBMDeviceAccess::GetDeviceForPath(const OvkBMPathName*)
{
    return static_cast<OvkBMDevice*>(CreatePluginObject(0));
}

OvkBResult OvkBMDeviceAccess::ReleaseDevice(OvkBMDevice* device)
{
    return ReleasePluginObject(device);
}

OvkBResult OvkBMDeviceAccess::InitDevices()
{
    return kOvkBOk;
}
