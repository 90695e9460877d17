/*
 * Reads and writes a container file: a fixed header followed by blocks, each led by a header whose
 * first field is the block's full size. A writer calls Create or CreateAlways, then BeginBlock,
 * WriteData and EndBlock for each block, then Close. A reader calls Open, then alternates
 * NextBlock and ReadData. All of them share one stdio stream and its current position, with
 * m_blockOffset and m_blockHeader describing the current block. Positions are kept as int, so
 * offsets above INT_MAX are refused.
 */
#include "OvkZFileFormat.h"

#include "OvkZByteOrder.h"
#include "Win32Handles.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <limits.h>
#include <share.h>
#include <stdlib.h>
#include <string.h>

namespace {
namespace ovkz_file_format {

const char kMagic[4] = {'O', 'V', 'K', ' '};
const char kTitle[] = "Multi purpose file format.";  // followed by 0x1A in the header

// Header fields are signed 32-bit little-endian values.
void Put32(unsigned char* p, int value)
{
    OvkZByteOrder::PutUInt32(p, static_cast<unsigned int>(value), false);
}

int Get32(const unsigned char* p)
{
    return static_cast<int>(OvkZByteOrder::GetUInt32(p, false));
}

// Null and empty names give null, as does a failed allocation. The copy comes from malloc and has
// to be released with free.
char* CopyName(const char* name)
{
    if (!name || !*name)
        return nullptr;
    size_t n = strlen(name) + 1;
    char* copy = static_cast<char*>(malloc(n));
    if (copy)
        memcpy(copy, name, n);
    return copy;
}

}  // namespace ovkz_file_format
}  // namespace

OvkZFileFormat::OvkZFileFormat() { }

OvkZFileFormat::~OvkZFileFormat()
{
    // A block still open gets its size patched while the stream is there to write to. A destructor
    // has no way to report the result, so it is dropped.
    if (m_open && m_blockOpen)
        (void)EndBlock();
    if (m_file)
        fclose(m_file);
    free(m_name);
}

// ---------------------------------------------------------------------------
// Low-level slots

OvkZResult OvkZFileFormat::CreateNew(const char* name)
{
    if (m_file || !name || !*name)
        return kOvkErrContainerCreate;
    // CREATE_NEW tests for an existing file and creates the new one in one
    // step, with no sharing while it is written.
    win32::Handle h(CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h)
        return kOvkErrContainerCreate;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h.get()), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        h.reset();  // closed before the new file can be deleted
        DeleteFileA(name);
        return kOvkErrContainerCreate;
    }
    h.release();  // the descriptor owns the handle now
    m_file = _fdopen(fd, "wb");
    // The descriptor still belongs to this function when _fdopen fails. _close also closes the
    // Win32 handle underneath, which must happen before the delete because the file was opened
    // without sharing.
    if (!m_file) {
        _close(fd);
        DeleteFileA(name);
        return kOvkErrContainerCreate;
    }
    m_writing = true;
    SetFileName(name);
    return kOvkOk;
}

OvkZResult OvkZFileFormat::OpenRead(const char* name)
{
    if (m_file || !name || !*name)
        return kOvkErrContainerOpen;
    // Other openers may read the file meanwhile but not write to it, so block sizes and file
    // length stay put during reading.
    m_file = _fsopen(name, "rb", _SH_DENYWR);
    if (!m_file)
        return kOvkErrContainerOpen;
    m_writing = false;
    SetFileName(name);
    return kOvkOk;
}

OvkZResult OvkZFileFormat::OpenWrite(const char* name)
{
    if (m_file || !name || !*name)
        return kOvkErrContainerOpen;
    // "wb" empties an existing file, where CreateNew would refuse it.
    m_file = _fsopen(name, "wb", _SH_DENYRW);
    if (!m_file)
        return kOvkErrContainerOpen;
    m_writing = true;
    SetFileName(name);
    return kOvkOk;
}

// Leaves m_open alone: Close resets it, and the failure paths in StartContainer and Open run
// before it is set.
OvkZResult OvkZFileFormat::CloseFile()
{
    if (!m_file)
        return kOvkErrContainerClose;
    fclose(m_file);
    m_file = nullptr;
    SetFileName(nullptr);
    return kOvkOk;
}

OvkZResult OvkZFileFormat::WriteBytes(const void* data, int length)
{
    // A length of 0 succeeds even with null data, provided a file is open.
    if (!m_file || length < 0 || (length > 0 && !data))
        return kOvkErrContainerWrite;
    if (length > 0 && fwrite(data, 1, static_cast<size_t>(length), m_file) != static_cast<size_t>(length))
        return kOvkErrContainerWrite;
    return kOvkOk;
}

OvkZResult OvkZFileFormat::ReadBytes(void* data, int length)
{
    if (!m_file || length < 0 || (length > 0 && !data))
        return kOvkErrContainerRead;
    if (length > 0 && fread(data, 1, static_cast<size_t>(length), m_file) != static_cast<size_t>(length))
        return kOvkErrContainerRead;
    return kOvkOk;
}

OvkZResult OvkZFileFormat::RemoveFile(const char* name)
{
    if (!name || !*name || remove(name) != 0)
        return kOvkErrContainerRemove;
    return kOvkOk;
}

OvkZResult OvkZFileFormat::RenameFile(const char* oldName, const char* newName)
{
    if (!oldName || !newName || !*oldName || !*newName || rename(oldName, newName) != 0)
        return kOvkErrContainerRename;
    return kOvkOk;
}

OvkZResult OvkZFileFormat::SetFileName(const char* name)
{
    using namespace ovkz_file_format;
    // Copied before the old name is freed, so the argument may point at m_name itself.
    char* copy = CopyName(name);
    free(m_name);
    m_name = copy;
    return kOvkOk;
}

OvkZResult OvkZFileFormat::Tell(int* position)
{
    if (!m_file)
        return kOvkErrContainerTell;
    // The position is taken as 64 bits and range-checked before narrowing, so a large file gives
    // an error and not a wrapped offset.
    long long p = _ftelli64(m_file);
    if (p < 0 || p > INT_MAX)
        return kOvkErrContainerTell;
    if (position)
        *position = static_cast<int>(p);
    return kOvkOk;
}

OvkZResult OvkZFileFormat::Seek(int offset)
{
    if (!m_file || offset < 0 || _fseeki64(m_file, offset, SEEK_SET) != 0)
        return kOvkErrContainerSeek;
    return kOvkOk;
}

OvkZResult OvkZFileFormat::GetFileLength(int* length)
{
    if (!m_file)
        return kOvkErrContainerRead;
    // Flushing a stream opened for reading would throw its buffer away.
    if (m_writing)
        fflush(m_file);
    // The length comes from the descriptor, which knows nothing of bytes still in the stdio
    // buffer; hence the flush above when writing.
    long long n = _filelengthi64(_fileno(m_file));
    if (n < 0 || n > INT_MAX)
        return kOvkErrContainerRead;
    if (length)
        *length = static_cast<int>(n);
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// Container operations

OvkZResult OvkZFileFormat::WriteFileHeader()
{
    using namespace ovkz_file_format;
    // Layout: magic at 0, title at 4, the 0x1A byte at 30 (4 plus 26 title characters), then
    // integers at 64, 68 and 72. The memset gives the gaps a defined value.
    memset(m_fileHeader, 0, sizeof m_fileHeader);
    memcpy(m_fileHeader, kMagic, 4);
    memcpy(m_fileHeader + 4, kTitle, sizeof kTitle - 1);
    m_fileHeader[4 + sizeof kTitle - 1] = 0x1A;
    Put32(m_fileHeader + 64, 0);
    Put32(m_fileHeader + 68, kVersion);
    // NextBlock takes the first block's position from this field, not from the constant.
    Put32(m_fileHeader + 72, kFileHeaderSize);
    return WriteBytes(m_fileHeader, kFileHeaderSize);
}

OvkZResult OvkZFileFormat::StartContainer()
{
    OvkZResult r = WriteFileHeader();
    if (r != kOvkOk) {
        // m_open is still false here, so closing the stream brings the object back to a state
        // where a new file can be opened.
        CloseFile();
        return r;
    }
    m_open = true;
    m_blockOpen = false;
    m_stepped = false;
    m_blockOffset = 0;
    return kOvkOk;
}

OvkZResult OvkZFileFormat::Create(const char* name)
{
    if (m_open)
        return kOvkErrContainerCreate;
    OvkZResult r = CreateNew(name);
    if (r != kOvkOk)
        return r;
    return StartContainer();
}

OvkZResult OvkZFileFormat::CreateAlways(const char* name)
{
    if (m_open)
        return kOvkErrContainerOpen;
    OvkZResult r = OpenWrite(name);
    if (r != kOvkOk)
        return r;
    return StartContainer();
}

OvkZResult OvkZFileFormat::Open(const char* name)
{
    using namespace ovkz_file_format;
    if (m_open)
        return kOvkErrContainerOpen;
    OvkZResult r = OpenRead(name);
    if (r != kOvkOk)
        return r;
    r = ReadBytes(m_fileHeader, kFileHeaderSize);
    if (r != kOvkOk) {
        // CloseFile and not Close, which would refuse because m_open is not set yet.
        CloseFile();
        return r;
    }
    // The version must match exactly; older and newer values are both turned away.
    if (Get32(m_fileHeader + 68) != kVersion) {
        CloseFile();
        return kOvkErrContainerVersion;
    }
    m_open = true;
    m_blockOpen = false;
    // Makes the first NextBlock start from the offset in the file header.
    m_stepped = false;
    m_blockOffset = 0;
    memset(m_blockHeader, 0, sizeof m_blockHeader);
    return kOvkOk;
}

// EndBlock has to come first. Close drops m_blockOpen without patching the header, so an unended
// block keeps size 0 on disk and NextBlock rejects it.
OvkZResult OvkZFileFormat::Close()
{
    if (!m_open)
        return kOvkErrContainerClose;
    OvkZResult r = CloseFile();
    if (r == kOvkOk) {
        m_open = false;
        m_blockOpen = false;
    }
    return r;
}

OvkZResult OvkZFileFormat::BeginBlock(int kind, int value)
{
    using namespace ovkz_file_format;
    // Blocks do not nest: the previous one must be ended before another begins.
    if (!m_open || m_blockOpen)
        return kOvkErrContainerBeginBlock;
    unsigned char header[kBlockHeaderSize];
    // The size is unknown until the data is written. The 0 is a placeholder that EndBlock
    // overwrites, and it marks the block as unfinished until then.
    Put32(header, 0);
    Put32(header + 4, 1);
    Put32(header + 8, kind);
    Put32(header + 12, value);
    Put32(header + 16, kBlockHeaderSize);
    int offset = 0;
    // Taken before the header is written, since EndBlock returns to this offset to patch it.
    OvkZResult r = Tell(&offset);
    if (r != kOvkOk)
        return r;
    r = WriteBytes(header, kBlockHeaderSize);
    if (r != kOvkOk)
        return r;
    // Member state changes only after the write succeeded, so a failed BeginBlock leaves no block
    // open.
    memcpy(m_blockHeader, header, kBlockHeaderSize);
    m_blockOffset = offset;
    m_blockOpen = true;
    return kOvkOk;
}

OvkZResult OvkZFileFormat::EndBlock()
{
    using namespace ovkz_file_format;
    if (!m_open || !m_blockOpen)
        return kOvkErrContainerEndBlock;
    int end = 0;
    OvkZResult r = Tell(&end);
    if (r != kOvkOk)
        return r;
    // The size counts header and data together: a block starting at 1000 and ending at 1500 stores
    // 500. The current position is taken as the end, so all of the block's data must be written by
    // now.
    Put32(m_blockHeader, end - m_blockOffset);
    r = Seek(m_blockOffset);
    if (r == kOvkOk)
        r = WriteBytes(m_blockHeader, kBlockHeaderSize);
    // Goes back to the end even if the patch failed, so that later writes do not land on the
    // block's data. The patch error takes precedence over the seek error, and after either one the
    // block stays open.
    OvkZResult back = Seek(end);
    if (r != kOvkOk)
        return r;
    if (back != kOvkOk)
        return back;
    m_blockOpen = false;
    return kOvkOk;
}

OvkZResult OvkZFileFormat::WriteData(const void* data, int length)
{
    if (!m_open || !m_blockOpen)
        return kOvkErrContainerWrite;
    return WriteBytes(data, length);
}

OvkZResult OvkZFileFormat::NextBlock(int* kind, int* value, int* dataLength)
{
    using namespace ovkz_file_format;
    if (!m_open)
        return kOvkErrContainerNextBlock;
    // Steps by the previous block's start and size, not by the stream position, so a caller may
    // read any part of a block or skip it: start 1000 and size 500 lead to 1500. The sum is 64-bit
    // because two ints could overflow.
    long long next = m_stepped ? static_cast<long long>(m_blockOffset) + Get32(m_blockHeader)
                               : static_cast<long long>(Get32(m_fileHeader + 72));
    if (next < 0 || next > INT_MAX)
        return kOvkErrContainerSeek;
    int fileLength = 0;
    OvkZResult r = GetFileLength(&fileLength);
    if (r != kOvkOk)
        return r;
    // Only the exact end of the file means that no block follows; a block
    // header cut short (or a next block past the end) is a truncated file.
    if (next == fileLength)
        return kOvkErrContainerRead;
    if (next + kBlockHeaderSize > fileLength)
        return kOvkErrContainerBadBlock;
    r = Seek(static_cast<int>(next));
    if (r != kOvkOk)
        return r;
    unsigned char header[kBlockHeaderSize];
    r = ReadBytes(header, kBlockHeaderSize);
    if (r != kOvkOk)
        return r;
    // A size below the block header (an unfinished block) would not step
    // forward; a size past the end of the file promises data that is not there.
    int size = Get32(header);
    if (size < kBlockHeaderSize || next + size > fileLength) {
        // Leaves the stream at the start of the bad block's data, so ReadData can still fetch what
        // is there. The stored block is unchanged, so calling NextBlock again arrives at the same
        // bad block.
        Seek(static_cast<int>(next) + kBlockHeaderSize);
        return kOvkErrContainerBadBlock;
    }
    // Committed only after all checks. The stream now stands at the first data byte, where
    // ReadData continues.
    memcpy(m_blockHeader, header, kBlockHeaderSize);
    m_blockOffset = static_cast<int>(next);
    m_stepped = true;
    if (kind)
        *kind = Get32(header + 8);
    if (value)
        *value = Get32(header + 12);
    // A block holding nothing but its header gives 0.
    if (dataLength)
        *dataLength = size - kBlockHeaderSize;
    return kOvkOk;
}

// Reads from the current stream position and does not track the block's end. The caller has to
// stay within the dataLength reported by NextBlock, or the read runs into the next block's header.
OvkZResult OvkZFileFormat::ReadData(void* data, int length)
{
    if (!m_open)
        return kOvkErrContainerRead;
    return ReadBytes(data, length);
}
