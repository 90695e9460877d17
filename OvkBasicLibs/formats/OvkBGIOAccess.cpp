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

// The extension text an object answers for 0x73000001; false when it
// answers none.
template <class T>
bool ExtensionOf(T* object, OvkBGAttrValue* value, char* text, int capacity)
{
    if (object->GetAttribute(kOvkBGAttrExtension, value) != 0)
        return false;
    return value->GetString(text, capacity) == 0;
}

// Walks the objects of an access in creation order: the plug-in entries
// (an entry that makes nothing is passed over), then the built-in rows
// until the access makes nothing.
template <class T, class Create, class Release>
T* ChooseByExtension(const OvkBMPathName* path, int pluginCount, Create create, Release release)
{
    if (!path)
        return nullptr;
    for (int index = 0;; ++index) {
        T* object = create(index);
        if (!object) {
            if (index < pluginCount)
                continue;
            return nullptr;
        }
        OvkBGAttrValue value;
        char extension[kOvkBNameMax];
        if (ExtensionOf(object, &value, extension, sizeof extension) && OvkBGExtensionMatches(extension, path))
            return object;
        release(object);
    }
}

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
    if (!path)
        return nullptr;
    const OvkBMPathName p(path);
    return GetReaderForPath(&p);
}

OvkBGIOR* OvkBGIORAccess::GetReaderForPath(const OvkBMPathName* path)
{
    return ChooseByExtension<OvkBGIOR>(
        path, GetPluginCount(), [this](int i) { return CreateReader(i); },
        [this](OvkBGIOR* r) { (void)ReleaseReader(r); });
}

OvkBResult OvkBGIORAccess::ReleaseReader(OvkBGIOR* reader)
{
    if (!reader)
        return kOvkBBadArgument;
    const int index = reader->GetIndex();
    if (index < GetPluginCount())
        return ReleasePluginObject(reader);
    if (index == GetPluginCount())
        delete reader;
    return kOvkBOk;
}

OvkBResult OvkBGIORAccess::RegisterFolders()
{
    OvkBMPathName folder;
    if (OvkBMPluginFolders::Instance().GetFolder(OvkBMPluginFolders::kPluginSlot, &folder) != kOvkBOk)
        return kOvkBFailed;
    const OvkBResult r = AddFolder(&folder);
    const OvkBMPathName pattern("OvkBR*.dll");
    SetPattern(&pattern);
    return r;
}

OvkBGIOR* OvkBGIORAccess::CreateReader(int index)
{
    const int plugins = GetPluginCount();
    if (index < 0)
        return nullptr;
    if (index < plugins)
        return static_cast<OvkBGIOR*>(CreatePluginObject(index));
    if (index != plugins)
        return nullptr;
    OvkBGIOR* reader = new (std::nothrow) OvkBGIOR_BMP;
    if (reader)
        reader->SetIndex(index);
    return reader;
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
    if (!path)
        return nullptr;
    const OvkBMPathName p(path);
    return GetWriterForPath(&p);
}

OvkBGIOW* OvkBGIOWAccess::GetWriterForPath(const OvkBMPathName* path)
{
    return ChooseByExtension<OvkBGIOW>(
        path, GetPluginCount(), [this](int i) { return CreateWriter(i); },
        [this](OvkBGIOW* w) { (void)ReleaseWriter(w); });
}

OvkBResult OvkBGIOWAccess::ReleaseWriter(OvkBGIOW* writer)
{
    if (!writer)
        return kOvkBBadArgument;
    const int index = writer->GetIndex();
    if (index < GetPluginCount())
        return ReleasePluginObject(writer);
    if (index == GetPluginCount())
        delete writer;
    return kOvkBOk;
}

OvkBResult OvkBGIOWAccess::RegisterFolders()
{
    OvkBMPathName folder;
    if (OvkBMPluginFolders::Instance().GetFolder(OvkBMPluginFolders::kPluginSlot, &folder) != kOvkBOk)
        return kOvkBFailed;
    const OvkBResult r = AddFolder(&folder);
    const OvkBMPathName pattern("OvkBW*.dll");
    SetPattern(&pattern);
    return r;
}

OvkBGIOW* OvkBGIOWAccess::CreateWriter(int index)
{
    const int plugins = GetPluginCount();
    if (index < 0)
        return nullptr;
    if (index < plugins)
        return static_cast<OvkBGIOW*>(CreatePluginObject(index));
    if (index != plugins)
        return nullptr;
    OvkBGIOW* writer = new (std::nothrow) OvkBGIOW_BMP;
    if (writer)
        writer->SetIndex(index);
    return writer;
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
