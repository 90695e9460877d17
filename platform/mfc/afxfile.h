#ifndef CORVANE_AFXFILE_H
#define CORVANE_AFXFILE_H
// Files: CFile over a Win32 file handle (errors are thrown as
// CFileException pointers, which the catcher frees with Delete(); Open()
// reports through its optional exception record instead), CStdioFile for
// text lines, CMemFile over a growable memory block, CFileFind over
// FindFirstFileA, and CFileStatus.
#include "afxtime.h"

#include <stdio.h>

class CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    explicit CFileException(int cause = none, LONG osError = -1, const char* fileName = nullptr);

    // The cause that a Win32 error code (GetLastError) stands for.
    static int OsErrorToException(LONG osError);
    [[noreturn]] static void ThrowOsError(LONG osError, const char* fileName = nullptr);
    BOOL GetErrorMessage(char* text, UINT maxChars, UINT* helpContext = nullptr) const override;

    int m_cause;
    LONG m_lOsError;  // the Win32 error, -1 when none
    CString m_strFileName;
};

[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, const char* fileName = nullptr);

// Status of a file, as CFile::GetStatus gives it and CFile::SetStatus takes it.
struct CFileStatus {
    CTime m_ctime;         // creation
    CTime m_mtime;         // last write
    CTime m_atime;         // last access
    LONG m_size = 0;       // the low 32 bits of the size
    BYTE m_attribute = 0;  // FILE_ATTRIBUTE_* without the "normal" bit
    BYTE m_padding = 0;
    char m_szFullName[MAX_PATH] = {};
};

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        osRandomAccess = 0x40000,
        osSequentialScan = 0x80000,
    };
    enum Attribute {
        normal = 0x00,
        readOnly = 0x01,
        hidden = 0x02,
        system = 0x04,
        volume = 0x08,
        directory = 0x10,
        archive = 0x20
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    static const HANDLE hFileNull;

    CFile();
    explicit CFile(HANDLE file);                  // not owned: not closed on delete
    CFile(const char* fileName, UINT openFlags);  // throws CFileException*
    ~CFile() override;

    // Opens a file; FALSE on failure, with the cause in *error when given.
    virtual BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);
    virtual void Close();  // throws on failure
    virtual void Abort();  // closes, never throws
    virtual CFile* Duplicate() const;

    virtual UINT Read(void* buffer, UINT count);         // bytes read; 0 at the end
    virtual void Write(const void* buffer, UINT count);  // throws when not all written
    virtual void Flush();
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG newLength);
    virtual void LockRange(ULONGLONG position, ULONGLONG count);
    virtual void UnlockRange(ULONGLONG position, ULONGLONG count);

    virtual CString GetFileName() const;   // name and extension
    virtual CString GetFileTitle() const;  // name without extension
    virtual CString GetFilePath() const;
    virtual void SetFilePath(const char* newName);

    BOOL GetStatus(CFileStatus& status) const;
    static BOOL GetStatus(const char* fileName, CFileStatus& status);
    // Sets the times that are not zero and the attributes; throws on failure.
    static void SetStatus(const char* fileName, const CFileStatus& status);
    static void Rename(const char* oldName, const char* newName);  // throws on failure
    static void Remove(const char* fileName);                      // throws on failure

    operator HANDLE() const { return m_hFile; }

    HANDLE m_hFile;

protected:
    // CreateFileA's access, sharing and creation for the mode, share and
    // create bits of open flags; FALSE for an access mode that is none of
    // read, write and read-write.
    static BOOL CreateFileArgs(UINT openFlags, DWORD* access, DWORD* share, DWORD* creation);

    BOOL m_bCloseOnDelete;
    CString m_strFileName;  // the full path
};

// A file read and written as text lines through the C run-time's stream.
class CStdioFile : public CFile {
    DECLARE_DYNAMIC(CStdioFile)
public:
    CStdioFile();
    explicit CStdioFile(FILE* stream);                 // not owned
    CStdioFile(const char* fileName, UINT openFlags);  // throws CFileException*
    ~CStdioFile() override;

    BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr) override;
    void Close() override;
    void Abort() override;
    CFile* Duplicate() const override;

    // Reads a line without its line end; FALSE at the end of the file.
    virtual BOOL ReadString(CString& line);
    // Reads up to maxChars - 1 characters, keeping the '\n'; null at the end.
    virtual char* ReadString(char* buffer, UINT maxChars);
    virtual void WriteString(const char* text);

    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    void Flush() override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override;
    ULONGLONG GetLength() const override;
    void LockRange(ULONGLONG position, ULONGLONG count) override;
    void UnlockRange(ULONGLONG position, ULONGLONG count) override;

    FILE* m_pStream;

private:
    void CheckStream() const;
};

// A file in memory. Owns its block unless attached without growth.
class CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    explicit CMemFile(UINT growBytes = 1024);
    CMemFile(BYTE* buffer, UINT size, UINT growBytes = 0);  // buffer not owned
    ~CMemFile() override;

    // Takes a block (not owned): growBytes 0 makes a fixed-size file of
    // size bytes; otherwise the file starts empty and grows into new memory.
    void Attach(BYTE* buffer, UINT size, UINT growBytes = 0);
    // Gives the block away (the caller frees it with free()) and empties the file.
    BYTE* Detach();

    BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr) override;
    void Close() override;
    void Abort() override;
    CFile* Duplicate() const override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    void Flush() override { }
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override { return m_nPosition; }
    ULONGLONG GetLength() const override { return m_nFileSize; }
    void SetLength(ULONGLONG newLength) override;
    void LockRange(ULONGLONG, ULONGLONG) override { AfxThrowNotSupportedException(); }
    void UnlockRange(ULONGLONG, ULONGLONG) override { AfxThrowNotSupportedException(); }

protected:
    virtual BYTE* Alloc(SIZE_T bytes);
    virtual BYTE* Realloc(BYTE* block, SIZE_T bytes);
    virtual void Free(BYTE* block);
    virtual void GrowFile(SIZE_T newLength);

    UINT m_nGrowBytes;
    SIZE_T m_nPosition = 0;
    SIZE_T m_nBufferSize = 0;
    SIZE_T m_nFileSize = 0;
    BYTE* m_lpBuffer = nullptr;
    BOOL m_bAutoDelete = TRUE;  // the block is ours to free
};

// Walks the entries of a folder that match a pattern:
//   BOOL more = find.FindFile("C:\\dir\\*.*");
//   while (more) { more = find.FindNextFile(); ... find.GetFilePath() ... }
class CFileFind : public CObject {
    DECLARE_DYNAMIC(CFileFind)
public:
    CFileFind();
    ~CFileFind() override;

    virtual BOOL FindFile(const char* pattern = nullptr, DWORD unused = 0);
    // Steps to the next entry; answers whether another one follows it.
    virtual BOOL FindNextFile();
    void Close();

    ULONGLONG GetLength() const;
    virtual CString GetFileName() const;
    virtual CString GetFilePath() const;
    virtual CString GetFileTitle() const;
    virtual CString GetFileURL() const;
    virtual CString GetRoot() const;

    BOOL GetLastWriteTime(FILETIME* out) const;
    BOOL GetLastAccessTime(FILETIME* out) const;
    BOOL GetCreationTime(FILETIME* out) const;
    BOOL GetLastWriteTime(CTime& out) const;
    BOOL GetLastAccessTime(CTime& out) const;
    BOOL GetCreationTime(CTime& out) const;

    virtual BOOL MatchesMask(DWORD mask) const;
    virtual BOOL IsDots() const;
    DWORD GetAttributes() const;
    BOOL IsReadOnly() const { return MatchesMask(FILE_ATTRIBUTE_READONLY); }
    BOOL IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }
    BOOL IsCompressed() const { return MatchesMask(FILE_ATTRIBUTE_COMPRESSED); }
    BOOL IsSystem() const { return MatchesMask(FILE_ATTRIBUTE_SYSTEM); }
    BOOL IsHidden() const { return MatchesMask(FILE_ATTRIBUTE_HIDDEN); }
    BOOL IsTemporary() const { return MatchesMask(FILE_ATTRIBUTE_TEMPORARY); }
    BOOL IsNormal() const { return MatchesMask(FILE_ATTRIBUTE_NORMAL); }
    BOOL IsArchived() const { return MatchesMask(FILE_ATTRIBUTE_ARCHIVE); }

private:
    HANDLE m_hFind = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAA m_found = {};  // the current entry
    WIN32_FIND_DATAA m_next = {};   // the entry after it
    BOOL m_bHaveFound = FALSE;
    BOOL m_bHaveNext = FALSE;
    CString m_strRoot;  // the searched folder, without a final backslash
};

#endif
