#ifndef OVKBMPATHNAME_H
#define OVKBMPATHNAME_H
// Paths and file handles of the file layer.
//
// OvkBMPathName keeps a path text split into drive, directory, file name,
// base name and extension; any part can be replaced while the others stay,
// and parts compare ignoring the case of ASCII letters while Shift-JIS
// double-byte characters stay whole. OvkBMFileHandle is a thin file object
// over a system file handle.
//
// Text getters take a buffer or null. With a buffer they copy the text there
// (the buffer must hold it: MAX_PATH bytes suffice for any path the system
// opens) and answer the buffer; with null they answer the object's own
// text, valid until the object changes.

#include <stdint.h>

class OvkBMPathName {
public:
    OvkBMPathName();
    explicit OvkBMPathName(const char* path);
    OvkBMPathName(const OvkBMPathName& other);
    ~OvkBMPathName();

    OvkBMPathName& operator=(const OvkBMPathName& other);
    OvkBMPathName& operator=(const char* path);

    void SetPath(const char* path);  // splits the text into all parts
    void Assign(const OvkBMPathName& other) { SetPath(other.GetPath(nullptr)); }
    const char* GetPath(char* buffer) const;

    void SetDrive(const char* drive);
    void SetDirectory(const char* directory);
    void SetFileName(const char* fileName);  // also splits base name and extension
    void SetBaseName(const char* baseName);
    void SetExtension(const char* extension);
    void SetDriveSeparator(const char* separator);
    void SetDirSeparator(const char* separator);  // rewrites the directory's separators
    void SetExtSeparator(const char* separator);

    const char* GetDrive(char* buffer) const;
    const char* GetFileName(char* buffer) const;
    const char* GetBaseName(char* buffer) const;
    const char* GetExtension(char* buffer) const;
    const char* GetDriveSeparator(char* buffer) const;
    const char* GetDirSeparator(char* buffer) const;
    const char* GetExtSeparator(char* buffer) const;
    // count 0: the whole directory. Otherwise the directory levels first to
    // first + count - 1 (level 0 is the text before the first separator),
    // each followed by the separator; kept as the sub-directory text.
    const char* GetDirectory(char* buffer, int first = 0, int count = 0) const;
    int GetDirectoryDepth() const;  // separators in the directory

    void SetLabel(const char* label);
    const char* GetLabel(char* buffer) const;
    void SetTag(uint32_t tag);
    uint32_t GetTag() const;

    // 0 when that part of both objects is equal ignoring ASCII case (bytes
    // of a double-byte character compare as they are); else the sign of the
    // byte comparison.
    int CompareDrive(const OvkBMPathName& other) const;
    int CompareDirectory(const OvkBMPathName& other) const;
    int CompareFileName(const OvkBMPathName& other) const;
    int CompareBaseName(const OvkBMPathName& other) const;
    int CompareExtension(const OvkBMPathName& other) const;
    int CompareLabel(const OvkBMPathName& other) const;

    // The comparison above on two plain texts.
    static int CompareNoCase(const char* a, const char* b);

private:
    struct Body;
    void Rebuild();          // whole path from the parts
    void RebuildFileName();  // file name from base name and extension
    Body* m_body;            // owned; never shared
};

// A file opened for reading and writing through a system handle.
class OvkBMFileHandle {
public:
    OvkBMFileHandle();
    ~OvkBMFileHandle();
    OvkBMFileHandle(const OvkBMFileHandle&) = delete;
    OvkBMFileHandle& operator=(const OvkBMFileHandle&) = delete;

    // Creates or truncates the file, shared for reading; -1 on failure.
    [[nodiscard]] short Create(const OvkBMPathName* path);
    // The same for an existing file only.
    [[nodiscard]] short Open(const OvkBMPathName* path);
    short Close();
    [[nodiscard]] short Read(void* buffer, int count, int* done);
    [[nodiscard]] short Write(const void* buffer, int count, int* done);
    [[nodiscard]] short Seek(int position);  // from the start
    int GetSize() const;                     // -1 when closed
    int IsOpen() const;
    short Query1(int) { return -1; }
    short Query2(int) { return -1; }

private:
    struct Record;
    short OpenWith(const OvkBMPathName* path, unsigned long disposition);
    Record* m_record;  // owned; null only when it could not be made
};

#endif
