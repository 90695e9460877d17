#ifndef OVKYFILE_H
#define OVKYFILE_H
// Files of the Windows layer: OvkYFile, a CFile that opens with CreateFileA
// and carries the path helpers (splitting, status, full paths in the volume's
// spelling, folder creation); and OvkYAsyncKey, a key-press latch through
// which several independent users each see a key press once.
#include <windows.h>

#include "afxfile.h"

class OvkYFile : public CFile {
public:
    OvkYFile() = default;
    ~OvkYFile() override;

    // Opens or creates the file with the CFile open flags; false on failure,
    // with cause, system error and path in *error when given. Never throws.
    BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr) override;

    // Status of a file or folder (times, low 32 bits of the size, attributes,
    // full path); false when it does not exist. Wildcards are refused.
    static bool GetStatus(const char* path, CFileStatus& status);
    // The full path into out (MAX_PATH characters); true when the volume was
    // found too. On a volume that does not keep names in Unicode the file name
    // takes the spelling stored on the disk.
    static bool GetFullPath(char* out, const char* path);

    // Pointer into path just after the last separator ('\' or '/', double-byte
    // characters skipped).
    static const char* GetFileNamePart(const char* path);
    // 1 when the path's extension (from its last dot) is one of the listed
    // extensions (with or without their dot) ignoring case; the list ends
    // with a null. 0 for a path without a dot.
    static int IsExtensionOf(const char* path, const char* extension, ...);
    // The file name of the path (after RemoveTrailingBackslash), without its
    // extension when withoutExt is set and the name has a dot that is not last.
    static CString GetFileTitle(const char* path, bool withoutExt);
    // The extension after the file name's last dot, with "." when withDot is set.
    static CString GetFileExt(const char* path, bool withDot);
    // Root and folder components; without keepBackslash the trailing
    // backslash is removed.
    static CString GetFolderPath(const char* path, bool keepBackslash);
    // "\\server\share" of a UNC path that continues after the share, "C:" of
    // a drive path, else empty; with withBackslash a '\' is appended to any
    // answer for a path of two or more characters.
    static CString GetRootPath(const char* path, bool withBackslash);
    // Without one final '/' or real (not double-byte) '\', for paths of two or
    // more characters; roots lose their backslash too.
    static CString RemoveTrailingBackslash(const char* path);
    // Creates the folder and every missing parent; true when the folder exists
    // at the end (false when the path names a file).
    static bool CreateDirectories(const char* path);
};

// A latch over the system's asynchronous key state: a press that the system
// reports once to the whole process is handed to every other registered latch,
// so each user sees it once. Latches may live on any thread.
class OvkYAsyncKey {
public:
    OvkYAsyncKey();
    ~OvkYAsyncKey();
    OvkYAsyncKey(const OvkYAsyncKey&) = delete;
    OvkYAsyncKey& operator=(const OvkYAsyncKey&) = delete;

    // GetAsyncKeyState of the key, with bit 0 also set when this latch had a
    // press pending.
    SHORT GetKeyState(int virtualKey);

private:
    BYTE* m_pending;  // 256 bytes, one per virtual-key code; owned
};

#endif
