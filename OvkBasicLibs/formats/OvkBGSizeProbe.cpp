// TIFF and BMP size probes.
//
// The TIFF probe reads the 8-byte header, then each directory's entry count
// and its entries with the next-directory offset in one read, and takes the
// sizes from memory: every file call is dear under Wine.
#include "OvkBGSizeProbe.h"

#include "OvkBGBmp.h"
#include "OvkBMDevice.h"
#include "OvkBMPathName.h"
#include "OvkZByteOrder.h"

#include <windows.h>
#include <string.h>
#include <vector>

namespace {
namespace ovkbg_size_probe {

// Next-directory offsets come from the file and can point back to a directory already read, so
// this cap is what ends the walk on a looping chain.
const int kMostDirectories = 16;
const unsigned short kImageWidth = 256;
const unsigned short kImageLength = 257;
const unsigned short kTypeShort = 3;

// The unsigned offset is widened to 64 bits, so offsets of 2 GiB and more stay positive. ReadFile
// also succeeds when the file ends early, so true does not mean count bytes arrived: callers must
// compare got as well.
bool ReadAt(HANDLE file, unsigned int offset, void* destination, DWORD count, DWORD* got)
{
    LARGE_INTEGER at;
    at.QuadPart = offset;
    *got = 0;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ReadFile(file, destination, count, got, nullptr);
}

}  // namespace ovkbg_size_probe
}  // namespace

OvkBGTiffSizeProbe::~OvkBGTiffSizeProbe()
{
    Close();
}

void OvkBGTiffSizeProbe::Close()
{
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
}

int OvkBGTiffSizeProbe::GetImageSize(const char* path, int* width, int* height)
{
    using namespace ovkbg_size_probe;
    if (!path || !width || !height)
        return 0;
    Close();
    m_file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD got = 0;
    if (!ReadAt(m_file, 0, m_header, 8, &got) || got != 8) {
        Close();
        return 0;
    }
    // Every mark other than "MM" is taken as little-endian; the check for 42 then rejects files
    // that are not TIFF in that byte order.
    m_bigEndian = m_header[0] == 'M' && m_header[1] == 'M';
    const bool big = m_bigEndian != 0;
    if (OvkZByteOrder::GetUInt16(m_header + 2, big) != 42) {
        Close();
        return 0;
    }
    unsigned int offset = OvkZByteOrder::GetUInt32(m_header + 4, big);
    std::vector<unsigned char> block;
    // An offset of 0 marks the end of the directory chain. The width and height flags start afresh
    // on each visit, so a width from one directory is never paired with a height from another.
    for (int visit = 0; visit < kMostDirectories && offset != 0; ++visit) {
        unsigned char count[2];
        if (!ReadAt(m_file, offset, count, 2, &got) || got != 2)
            break;  // read again it would fail every remaining visit
        m_entryCount = OvkZByteOrder::GetUInt16(count, big);
        // The entries and the next directory's offset in one read; a short
        // read still serves the whole entries it holds.
        const DWORD wanted = static_cast<DWORD>(m_entryCount) * 12 + 4;
        block.resize(wanted);
        // There is no seek here: ReadAt left the file pointer just past the two count bytes, where
        // the entries begin. Three entries make wanted 3 * 12 + 4 = 40.
        if (!ReadFile(m_file, block.data(), wanted, &got, nullptr))
            got = 0;
        bool haveWidth = false, haveHeight = false;
        int w = 0, h = 0;
        for (unsigned int i = 0; i < m_entryCount; ++i) {
            // With got at 30, entries 0 and 1 end at bytes 12 and 24 and are used; entry 2 would
            // end at 36, so the probe fails unless both sizes were found before it.
            if ((i + 1) * 12 > got) {
                Close();  // a failed entry read
                return 0;
            }
            memcpy(m_entry, block.data() + i * 12, 12);
            const unsigned short tag = OvkZByteOrder::GetUInt16(m_entry, big);
            const unsigned short type = OvkZByteOrder::GetUInt16(m_entry + 2, big);
            // A 16-bit value sits in the first two bytes of the four-byte value field. In a
            // big-endian file, 00 10 00 00 is 16 as a short but 0x00100000 if read as 32 bits.
            const unsigned int value = type == kTypeShort ? OvkZByteOrder::GetUInt16(m_entry + 8, big)
                                                          : OvkZByteOrder::GetUInt32(m_entry + 8, big);
            if (tag == kImageWidth) {
                haveWidth = true;
                w = static_cast<int>(value);
            } else if (tag == kImageLength) {
                haveHeight = true;
                h = static_cast<int>(value);
            }
            if (haveWidth && haveHeight) {
                *width = w;
                *height = h;
                Close();
                return 1;
            }
        }
        // The last four bytes of the block hold the next offset. If the read held all the entries
        // but not this offset in full, 0 ends the walk.
        offset = got >= wanted ? OvkZByteOrder::GetUInt32(block.data() + wanted - 4, big) : 0;
    }
    Close();
    return 0;
}

int OvkBGBmpSizeProbe::GetImageSize(const char* path, int* width, int* height)
{
    if (!path || !width || !height)
        return 0;
    OvkBMRead_MSDOS stream;
    OvkBMPathName name;
    name = path;
    if (stream.Open(&name, nullptr, 0) != kOvkBOk)
        return 0;
    const int size = stream.GetSize();
    unsigned char head[54] = {};
    int got = 0;
    OvkBGBmpLayout layout;
    // Each step runs only if the one before it succeeded. Parse gets the count of bytes really
    // read besides the file size, because a file shorter than 54 bytes leaves the tail of head at
    // zero.
    const bool ok = size > 0 && stream.Seek(0, kOvkBMSeekStart) == kOvkBOk &&
                    stream.ReadAll(54, &got, head) == kOvkBOk && layout.Parse(head, got, size) == kOvkBOk;
    // Closing before the result is tested releases the file on both outcomes; layout is a local
    // and is still readable afterwards.
    stream.Close();
    if (!ok)
        return 0;
    *width = layout.width;
    *height = layout.height;
    return 1;
}
