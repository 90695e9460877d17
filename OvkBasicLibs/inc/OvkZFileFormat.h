#ifndef OVKZFILEFORMAT_H
#define OVKZFILEFORMAT_H
// The library's general container file ("Multi purpose file format."): a
// 76-byte file header, then blocks of a 20-byte block header and data.
// The object owns the C stream of the open file; one thread at a time.
#include "OvkZError.h"

#include <stdio.h>

class OvkZFileFormat {
public:
    static const int kFileHeaderSize = 76;
    static const int kBlockHeaderSize = 20;
    static const int kVersion = 1;

    OvkZFileFormat();
    // Closes an open file; a block still open is finished first so that the
    // file stays readable.
    ~OvkZFileFormat();
    OvkZFileFormat(const OvkZFileFormat&) = delete;
    OvkZFileFormat& operator=(const OvkZFileFormat&) = delete;

    // Low-level slots.
    virtual OvkZResult CreateNew(const char* name);
    virtual OvkZResult OpenRead(const char* name);
    virtual OvkZResult OpenWrite(const char* name);
    virtual OvkZResult CloseFile();
    virtual OvkZResult WriteBytes(const void* data, int length);
    virtual OvkZResult ReadBytes(void* data, int length);
    virtual OvkZResult RemoveFile(const char* name);
    virtual OvkZResult RenameFile(const char* oldName, const char* newName);
    virtual OvkZResult SetFileName(const char* name);
    virtual OvkZResult Tell(int* position);
    virtual OvkZResult Seek(int offset);

    [[nodiscard]] OvkZResult Remove(const char* name) { return RemoveFile(name); }
    [[nodiscard]] OvkZResult Rename(const char* oldName, const char* newName) { return RenameFile(oldName, newName); }
    // The file's length; the last slot, so that a container kept elsewhere
    // (in memory) answers its own.
    [[nodiscard]] virtual OvkZResult GetFileLength(int* length);

    // Container operations.
    [[nodiscard]] OvkZResult Create(const char* name);        // fails on an existing file
    [[nodiscard]] OvkZResult CreateAlways(const char* name);  // replaces an existing file
    [[nodiscard]] OvkZResult Open(const char* name);
    [[nodiscard]] OvkZResult Close();
    [[nodiscard]] OvkZResult BeginBlock(int kind, int value);
    [[nodiscard]] OvkZResult EndBlock();
    [[nodiscard]] OvkZResult WriteData(const void* data, int length);
    // Steps to the next block; -10707 when none follows (the next block
    // would start exactly at the end of the file), -10715 for a block header
    // cut short or starting past the end, or whose size is below 20 or runs
    // past the end of the file.
    [[nodiscard]] OvkZResult NextBlock(int* kind, int* value, int* dataLength);
    [[nodiscard]] OvkZResult ReadData(void* data, int length);

    bool IsOpen() const { return m_open; }
    bool IsBlockOpen() const { return m_blockOpen; }
    const char* GetFileName() const { return m_name; }
    int GetBlockOffset() const { return m_blockOffset; }
    const unsigned char* GetFileHeader() const { return m_fileHeader; }

private:
    OvkZResult WriteFileHeader();
    // After a new file was opened for writing: its header, then the
    // container is open with no block; a failed header closes the file.
    OvkZResult StartContainer();

    bool m_open = false;
    bool m_blockOpen = false;
    bool m_writing = false;  // the file was opened for writing
    bool m_stepped = false;  // NextBlock has found a block since the file was opened
    unsigned char m_fileHeader[kFileHeaderSize] = {};
    unsigned char m_blockHeader[kBlockHeaderSize] = {};
    int m_blockOffset = 0;
    FILE* m_file = nullptr;  // owned
    char* m_name = nullptr;  // owned heap copy
};

#endif
