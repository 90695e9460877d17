/*
 * Puts a buffered C run-time stream on top of a file handle opened by CFile. Open turns the handle
 * into a descriptor and the descriptor into a stream; from then on the stream owns both, so one
 * fclose ends all three and m_hFile is only reset. Reading, writing and positioning go through
 * m_pStream, and failures are thrown as file exceptions carrying the file name. Because output is
 * buffered, a write error may first show up in Flush or Close.
 */
#include "afxfile.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <string.h>

IMPLEMENT_DYNAMIC(CStdioFile, CFile)

CStdioFile::CStdioFile() : m_pStream(nullptr) { }

CStdioFile::CStdioFile(FILE* stream)
    : CFile(stream ? reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))) : hFileNull), m_pStream(stream)
{ }

CStdioFile::CStdioFile(const char* fileName, UINT openFlags) : m_pStream(nullptr)
{
    // A constructor cannot return FALSE, so the recorded error is thrown instead. The destructor
    // does not run after this throw, but a failed Open leaves no stream behind.
    CFileException error;
    if (!Open(fileName, openFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CStdioFile::~CStdioFile()
{
    // Abort rather than Close, because Close can throw. A caller who needs to know about failed
    // writes must call Close before the object goes.
    if (m_pStream != nullptr && m_bCloseOnDelete)
        Abort();
}

BOOL CStdioFile::Open(const char* fileName, UINT openFlags, CFileException* error)
{
    if (m_pStream)
        Abort();
    // The handle is opened by CFile (sharing, creation); the C run-time's
    // stream then takes it over and closes it with the stream.
    if (!CFile::Open(fileName, openFlags & ~(typeText | typeBinary), error))
        return FALSE;
    int flags = 0;
    char mode[4] = {0};
    // The two lowest bits hold the access mode. The descriptor flags and the stream mode must
    // agree: modeReadWrite with typeBinary gives _O_RDWR | _O_BINARY and "r+b", which with its
    // terminator just fills mode.
    switch (openFlags & 3) {
    case modeWrite:
        flags = _O_WRONLY;
        mode[0] = 'w';
        break;
    case modeReadWrite:
        flags = _O_RDWR;
        mode[0] = 'r';
        mode[1] = '+';
        break;
    default:
        flags = _O_RDONLY;
        mode[0] = 'r';
        break;
    }
    bool binary = (openFlags & typeBinary) != 0;
    flags |= binary ? _O_BINARY : _O_TEXT;
    strcat(mode, binary ? "b" : "t");
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(m_hFile), flags);
    if (fd != -1)
        m_pStream = _fdopen(fd, mode);
    // Who closes the handle depends on how far the chain got: without a descriptor the handle is
    // still ours, while with one _close takes the handle along.
    if (m_pStream == nullptr) {
        if (fd != -1)
            _close(fd);  // closes the handle too
        else
            CloseHandle(m_hFile);
        m_hFile = hFileNull;
        m_bCloseOnDelete = FALSE;
        if (error) {
            error->m_cause = CFileException::tooManyOpenFiles;
            error->m_lOsError = ERROR_TOO_MANY_OPEN_FILES;
        }
        m_strFileName.Empty();
        return FALSE;
    }
    return TRUE;
}

void CStdioFile::CheckStream() const
{
    if (m_pStream == nullptr)
        AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
}

void CStdioFile::Close()
{
    int failed = 0;
    if (m_pStream)
        failed = fclose(m_pStream);
    // The members are reset before the throw, so the object counts as closed even when fclose
    // fails, and a second Close does nothing. The name is saved first because the exception needs
    // it.
    m_pStream = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    CString name = m_strFileName;
    m_strFileName.Empty();
    if (failed)
        AfxThrowFileException(CFileException::genericException, _doserrno, name);
}

void CStdioFile::Abort()
{
    // The result of fclose is ignored, which is the difference from Close; buffered bytes are
    // still written out.
    if (m_pStream)
        fclose(m_pStream);
    m_pStream = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

CFile* CStdioFile::Duplicate() const
{
    AfxThrowNotSupportedException();
}

BOOL CStdioFile::ReadString(CString& line)
{
    CheckStream();
    line.Empty();
    char chunk[512];
    bool any = false;
    // A chunk holds up to 511 characters. A line of 600 arrives as 511 and then 89 plus the
    // newline, which is dropped. A blank line returns TRUE with empty text.
    while (fgets(chunk, sizeof(chunk), m_pStream) != nullptr) {
        any = true;
        size_t n = strlen(chunk);
        if (n > 0 && chunk[n - 1] == '\n') {
            line.Append(chunk, static_cast<int>(n) - 1);
            return TRUE;
        }
        line.Append(chunk, static_cast<int>(n));
    }
    // A null from fgets means end of file or an error, and ferror tells them apart. The flag is
    // cleared so that a later call does not report the old error.
    if (ferror(m_pStream)) {
        clearerr(m_pStream);
        AfxThrowFileException(CFileException::genericException, _doserrno, m_strFileName);
    }
    // A last line without a newline still counts; FALSE means that nothing was left to read.
    return any;
}

char* CStdioFile::ReadString(char* buffer, UINT maxChars)
{
    CheckStream();
    if (buffer == nullptr || maxChars == 0)
        return nullptr;
    // Takes at most maxChars - 1 characters and, unlike the CString version, keeps the newline.
    char* r = fgets(buffer, static_cast<int>(maxChars), m_pStream);
    if (r == nullptr && ferror(m_pStream)) {
        clearerr(m_pStream);
        AfxThrowFileException(CFileException::genericException, _doserrno, m_strFileName);
    }
    return r;
}

void CStdioFile::WriteString(const char* text)
{
    CheckStream();
    if (text == nullptr)
        AfxThrowInvalidArgException();
    if (fputs(text, m_pStream) == EOF)
        AfxThrowFileException(CFileException::diskFull, _doserrno, m_strFileName);
}

UINT CStdioFile::Read(void* buffer, UINT count)
{
    CheckStream();
    if (count == 0)
        return 0;
    size_t got = fread(buffer, 1, count, m_pStream);
    // A short count is returned as it is; the exception comes only when nothing at all was read.
    if (got == 0 && ferror(m_pStream)) {
        clearerr(m_pStream);
        AfxThrowFileException(CFileException::genericException, _doserrno, m_strFileName);
    }
    return static_cast<UINT>(got);
}

void CStdioFile::Write(const void* buffer, UINT count)
{
    CheckStream();
    if (count && fwrite(buffer, 1, count, m_pStream) != count)
        AfxThrowFileException(CFileException::diskFull, _doserrno, m_strFileName);
}

void CStdioFile::Flush()
{
    // Without a stream this does nothing, where the reading and writing methods throw.
    if (m_pStream && fflush(m_pStream) != 0)
        AfxThrowFileException(CFileException::diskFull, _doserrno, m_strFileName);
}

ULONGLONG CStdioFile::Seek(LONGLONG offset, UINT from)
{
    CheckStream();
    // An unknown origin maps to SEEK_END here, but the next test throws before it is used.
    int origin = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    if (from > end || _fseeki64(m_pStream, offset, origin) != 0)
        AfxThrowFileException(CFileException::badSeek, _doserrno, m_strFileName);
    return static_cast<ULONGLONG>(_ftelli64(m_pStream));
}

ULONGLONG CStdioFile::GetPosition() const
{
    CheckStream();
    long long pos = _ftelli64(m_pStream);
    // A failed _ftelli64 returns -1, which would become a huge position when cast to unsigned.
    if (pos < 0)
        AfxThrowFileException(CFileException::invalidFile, _doserrno, m_strFileName);
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CStdioFile::GetLength() const
{
    CheckStream();
    fflush(m_pStream);  // written bytes still in the stream's buffer count too
    return CFile::GetLength();
}

void CStdioFile::LockRange(ULONGLONG, ULONGLONG)
{
    AfxThrowNotSupportedException();
}
void CStdioFile::UnlockRange(ULONGLONG, ULONGLONG)
{
    AfxThrowNotSupportedException();
}
