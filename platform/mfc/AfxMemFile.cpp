/*
 * Serves the CFile interface from a single block of memory. Write and SetLength go through
 * GrowFile when they need room, while Read and Seek never enlarge the block. The block is either
 * borrowed, as after Attach, or owned, and m_bAutoDelete records which; only an owned block is
 * freed here. The contents end at m_nFileSize, which can be less than the room in m_nBufferSize.
 */
#include "afxfile.h"

#include <stdlib.h>
#include <string.h>

IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT growBytes) : m_nGrowBytes(growBytes) { }

CMemFile::CMemFile(BYTE* buffer, UINT size, UINT growBytes) : m_nGrowBytes(growBytes)
{
    Attach(buffer, size, growBytes);
}

CMemFile::~CMemFile()
{
    if (m_lpBuffer && m_bAutoDelete)
        Free(m_lpBuffer);
}

void CMemFile::Attach(BYTE* buffer, UINT size, UINT growBytes)
{
    if (m_lpBuffer && m_bAutoDelete)
        Free(m_lpBuffer);
    m_lpBuffer = buffer;
    m_nBufferSize = buffer ? size : 0;
    m_nGrowBytes = growBytes;
    // A fixed block holds a file of its full size; a growable one starts empty.
    m_nFileSize = growBytes == 0 ? m_nBufferSize : 0;
    m_nPosition = 0;
    m_bAutoDelete = FALSE;
}

// The block leaves without being freed, so whoever holds the result answers for it. The grow size
// survives, so a growable file can be written again from empty.
BYTE* CMemFile::Detach()
{
    BYTE* block = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = TRUE;
    return block;
}

BOOL CMemFile::Open(const char*, UINT, CFileException*)
{
    AfxThrowNotSupportedException();
}

void CMemFile::Close()
{
    if (m_lpBuffer && m_bAutoDelete)
        Free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = TRUE;
}

void CMemFile::Abort()
{
    Close();
}

CFile* CMemFile::Duplicate() const
{
    AfxThrowNotSupportedException();
}

BYTE* CMemFile::Alloc(SIZE_T bytes)
{
    return static_cast<BYTE*>(malloc(bytes));
}
BYTE* CMemFile::Realloc(BYTE* block, SIZE_T bytes)
{
    return static_cast<BYTE*>(realloc(block, bytes));
}
void CMemFile::Free(BYTE* block)
{
    free(block);
}

// Makes room for newLength bytes but leaves m_nFileSize alone; the callers set that once the new
// bytes are filled.
void CMemFile::GrowFile(SIZE_T newLength)
{
    if (newLength <= m_nBufferSize)
        return;
    if (m_nGrowBytes == 0)
        AfxThrowMemoryException();  // a fixed block cannot grow
    SIZE_T size = m_nBufferSize;
    // Room is added in whole steps: from 100 bytes with a step of 1024, a request for 1500 goes
    // 100, 1124, 2148. The test inside stops the sum from wrapping round.
    while (size < newLength) {
        if (size > (static_cast<SIZE_T>(-1)) - m_nGrowBytes)
            AfxThrowMemoryException();
        size += m_nGrowBytes;
    }
    BYTE* block;
    if (m_lpBuffer == nullptr) {
        block = Alloc(size);
    } else if (m_bAutoDelete) {
        block = Realloc(m_lpBuffer, size);
    } else {
        // A borrowed block is copied into memory of our own.
        block = Alloc(size);
        if (block)
            memcpy(block, m_lpBuffer, m_nFileSize);
    }
    // No member has changed yet, so a failed allocation throws with the old block and contents
    // intact.
    if (block == nullptr)
        AfxThrowMemoryException();
    m_lpBuffer = block;
    m_nBufferSize = size;
    m_bAutoDelete = TRUE;
}

UINT CMemFile::Read(void* buffer, UINT count)
{
    if (count == 0 || m_nPosition >= m_nFileSize)
        return 0;
    if (buffer == nullptr)
        AfxThrowInvalidArgException();
    SIZE_T n = m_nFileSize - m_nPosition;
    if (n > count)
        n = count;
    memcpy(buffer, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count)
{
    if (count == 0)
        return;
    if (buffer == nullptr)
        AfxThrowInvalidArgException();
    if (m_nPosition > (static_cast<SIZE_T>(-1)) - count)
        AfxThrowMemoryException();
    SIZE_T end = m_nPosition + count;
    GrowFile(end);
    // A seek may have left the position past the end. With a size of 10 and a position of 15,
    // writing 4 bytes zeroes 10 to 14, fills 15 to 18 and makes the size 19.
    if (m_nPosition > m_nFileSize)
        memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    memcpy(m_lpBuffer + m_nPosition, buffer, count);
    m_nPosition = end;
    if (end > m_nFileSize)
        m_nFileSize = end;
}

// A position before the start throws, but one past the end is accepted: Read then returns 0 and
// Write fills the gap.
ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from)
{
    LONGLONG base = from == begin     ? 0
                    : from == current ? static_cast<LONGLONG>(m_nPosition)
                                      : static_cast<LONGLONG>(m_nFileSize);
    if (from > end || (offset < 0 && -offset > base))
        AfxThrowFileException(CFileException::badSeek);
    m_nPosition = static_cast<SIZE_T>(base + offset);
    return m_nPosition;
}

void CMemFile::SetLength(ULONGLONG newLength)
{
    if (newLength > m_nBufferSize)
        GrowFile(static_cast<SIZE_T>(newLength));
    if (newLength > m_nFileSize)
        memset(m_lpBuffer + m_nFileSize, 0, static_cast<SIZE_T>(newLength) - m_nFileSize);
    m_nFileSize = static_cast<SIZE_T>(newLength);
    if (m_nPosition > m_nFileSize)
        m_nPosition = m_nFileSize;
}
