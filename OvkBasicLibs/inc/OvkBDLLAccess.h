#ifndef OVKBDLLACCESS_H
#define OVKBDLLACCESS_H
// Plug-in libraries and the format registry.
//
// An access is the object through which the rest of the system gets a
// reader, a writer or a device. OvkBDLLAccess loads plug-in libraries and
// keeps one entry per object they offer (the objects themselves are only
// probes: the access keeps the means to create them again). Its subclasses
// add the objects built into the library and choose one for a path by the
// path's extension: plug-in entries first, then the built-in rows, the first
// match winning. Objects handed out go back to the same access.
//
// Plug-in libraries ("OvkBR*.dll" readers, "OvkBW*.dll" writers in the
// program folder) export the functions below under these exact names, with
// C linkage; the version divided by 256 must be 5.
#include "OvkBDLL.h"

#include <windows.h>

class OvkBGIOR;
class OvkBGIOW;
class OvkBMDevice;
class OvkBMPathName;

extern "C" {
typedef int (*OvkBDLLAccess_ProcOpenFn)(void);                       // 0: ready
typedef void (*OvkBDLLAccess_ProcCloseFn)(void);                     // before the library is unloaded
typedef int (*OvkBDLLAccess_ProcNumFn)(void);                        // objects offered
typedef OvkBDLL* (*OvkBDLLAccess_ProcNewFn)(int index);              // null allowed
typedef int (*OvkBDLLAccess_ProcDelFn)(int index, OvkBDLL* object);  // 0 on success
typedef void (*OvkBDLLAccess_ProcSetHinstanceFn)(HINSTANCE module);  // optional
typedef int (*OvkBDLLAccess_ProcVerFn)(void);                        // interface version
}

// Interface version that plug-in libraries answer (version / 256 == 5).
enum { kOvkBPluginVersion = 0x500 };

// Module-wide folder list: seven path slots. Slots 0, 3, 4, 5 and 6 hold
// the program folder (ending in "\"), slot 1 the program folder and
// "fload\", slot 2 the program folder and "fsave\". The accesses read slot 5.
class OvkBMPluginFolders {
public:
    enum { kSlots = 7, kPluginSlot = 5 };
    static OvkBMPluginFolders& Instance();

    OvkBResult SetFolder(int slot, const OvkBMPathName* path);
    OvkBResult GetFolder(int slot, OvkBMPathName* path);  // -1 when empty

    ~OvkBMPluginFolders();

private:
    OvkBMPluginFolders();
    OvkBMPathName* m_slots[kSlots] = {};  // owned, made on first use
};

// Plug-in machinery shared by every access.
class OvkBDLLAccess {
public:
    OvkBDLLAccess();
    OvkBDLLAccess(const OvkBDLLAccess&) = delete;
    OvkBDLLAccess& operator=(const OvkBDLLAccess&) = delete;

    // Loads one library; 0, -1 when it cannot be used, -2 without memory,
    // or the open function's non-zero answer.
    virtual OvkBResult LoadPlugin(const OvkBMPathName* path);
    virtual OvkBResult AddFolder(const OvkBMPathName* folder);  // in front of the list
    // Drops every entry and library, then searches every folder.
    virtual OvkBResult LoadPlugins();
    virtual int GetCount();
    virtual OvkBResult GetPluginPath(int index, OvkBMPathName* path);
    virtual OvkBDLL* CreatePluginObject(int index);
    virtual OvkBResult ReleasePluginObject(OvkBDLL* object);
    virtual OvkBResult SetPattern(const OvkBMPathName* pattern);
    // Drops entries, unloads libraries (close function, then unload).
    virtual ~OvkBDLLAccess();

    int GetPluginCount() const { return m_entryCount; }
    // Version and name of plug-in entry index; false when there is none.
    bool GetPluginEntry(int index, int* version, const char** name) const;

protected:
    struct Library;
    struct Entry;
    struct Folder;

    void DropAll();
    OvkBResult LoadLibraryAt(const char* file);
    void AddEntry(Entry* entry);
    Entry* EntryAt(int index) const;

    Entry* m_entries = nullptr;  // in list order
    int m_entryCount = 0;
    Folder* m_folders = nullptr;         // most recently added first
    Library* m_libraries = nullptr;      // in load order
    OvkBMPathName* m_pattern = nullptr;  // owned, made on first use
};

// Reader access with one built-in reader: the BMP reader.
class OvkBGIORAccess : public OvkBDLLAccess {
public:
    OvkBGIORAccess();
    int GetCount() override;  // 1, also when plug-in entries are loaded
    virtual OvkBGIOR* GetReaderForName(const char* path);
    virtual OvkBGIOR* GetReaderForPath(const OvkBMPathName* path);
    virtual OvkBResult ReleaseReader(OvkBGIOR* reader);
    virtual OvkBResult RegisterFolders();
    virtual OvkBGIOR* CreateReader(int index);
    virtual OvkBGIOR* CreateReaderByType(int type);
};

// Writer access with one built-in writer: the BMP writer.
class OvkBGIOWAccess : public OvkBDLLAccess {
public:
    OvkBGIOWAccess();
    int GetCount() override;
    virtual OvkBGIOW* GetWriterForName(const char* path);
    virtual OvkBGIOW* GetWriterForPath(const OvkBMPathName* path);
    virtual OvkBResult ReleaseWriter(OvkBGIOW* writer);
    virtual OvkBResult RegisterFolders();
    virtual OvkBGIOW* CreateWriter(int index);
};

// Device access: a new file-system device for every path; never searches.
class OvkBMDeviceAccess : public OvkBDLLAccess {
public:
    OvkBMDeviceAccess();
    OvkBResult LoadPlugins() override;                // 0 without searching
    int GetCount() override;                          // 1
    OvkBDLL* CreatePluginObject(int index) override;  // index 0: a file-system device
    OvkBResult ReleasePluginObject(OvkBDLL* device) override;
    virtual OvkBMDevice* CreateDevice(int index);
    virtual OvkBMDevice* GetDeviceForName(const char* path);
    virtual OvkBMDevice* GetDeviceForPath(const OvkBMPathName* path);
    virtual OvkBResult ReleaseDevice(OvkBMDevice* device);
    virtual OvkBResult InitDevices();
};

// Whether an object answers the extension of a path for the attribute
// 0x73000001 (whole text, ASCII case ignored, double-byte characters kept).
bool OvkBGExtensionMatches(const char* extension, const OvkBMPathName* path);

#endif
