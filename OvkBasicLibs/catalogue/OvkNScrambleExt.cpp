// Scrambled pictures: their names, the record the browser keeps in the
// container's extra block (with the chroma sampling of a frame header), and
// the restored picture in memory.
#include "OvkNScrambleExt.h"

#include <string.h>

#include <memory>
#include <new>

#include "OvkBHJPEGDecoder.h"
#include "OvkYFile.h"
#include "OvkZByteOrder.h"
#include "OvkZScrambleFile.h"
#include "OvkZStorage.h"

namespace ovkn_scramble {

// Whether the path's extension names a JPEG file, ignoring case.
bool IsJpegName(const char* path)
{
    const CString ext = OvkYFile::GetFileExt(path, false);
    return ext.CompareNoCase("jpg") == 0 || ext.CompareNoCase("jpeg") == 0 || ext.CompareNoCase("jpe") == 0 ||
           ext.CompareNoCase("jfif") == 0;
}

}  // namespace ovkn_scramble

OvkZString OvkNStripScrambleExt(const char* path, int* kind)
{
    // Set before the first return, so the caller's kind is defined for a null path too.
    if (kind != nullptr)
        *kind = 0;
    if (path == nullptr)
        return OvkZString();
    const OvkZString text(path);
    const int n = text.GetLength();
    const int tail = static_cast<int>(strlen(kOvkScrambleExtension)) + 1;  // ".$ovks1"
    // For "a.jpg.$ovks1" n is 12 and tail is 7: the dot is found at 5, the rest matches from 6,
    // and Left(5) returns "a.jpg". A name no longer than the extension itself is returned whole
    // with kind 0.
    if (n <= tail || text.GetAt(n - tail) != '.' || text.Mid(n - tail + 1).CompareNoCase(kOvkScrambleExtension) != 0)
        return text;
    if (kind != nullptr)
        *kind = 1;
    return text.Left(n - tail);
}

// Writes four 32-bit values at offsets 0, 4, 8 and 12, so out needs room for 16 bytes. The order
// and the byte order flag must stay the same as in Unpack, or stored records become unreadable.
void OvkNScrambledRecord::Pack(uint8_t* out) const
{
    OvkZByteOrder::PutUInt32(out, static_cast<uint32_t>(width), false);
    OvkZByteOrder::PutUInt32(out + 4, static_cast<uint32_t>(height), false);
    OvkZByteOrder::PutUInt32(out + 8, formatBits, false);
    OvkZByteOrder::PutUInt32(out + 12, static_cast<uint32_t>(time), false);
}

bool OvkNScrambledRecord::Unpack(const uint8_t* bytes, int length)
{
    // A block of another length is refused before a field is touched, so the record keeps its old
    // values.
    if (bytes == nullptr || length != kSize)
        return false;
    width = static_cast<int32_t>(OvkZByteOrder::GetUInt32(bytes, false));
    height = static_cast<int32_t>(OvkZByteOrder::GetUInt32(bytes + 4, false));
    formatBits = OvkZByteOrder::GetUInt32(bytes + 8, false);
    time = static_cast<int32_t>(OvkZByteOrder::GetUInt32(bytes + 12, false));
    return true;
}

// Each product is how many pixels one sample of that component covers: 2 across by 2 down gives 4.
// On false the array may be partly filled and must not be used.
bool OvkNSamplingProducts(const OvkBHJHeaderInfo& header, int product[3])
{
    if (header.colourKind == 0 || header.componentCount < 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        product[i] = header.components[i].hUpsample * header.components[i].vUpsample;
        if (product[i] <= 0)
            return false;
    }
    return true;
}

// False means a null argument or a file whose status cannot be read. In the other cases the record
// holds at least the time, even if the JPEG header cannot be read.
bool OvkNMakeScrambledRecord(const char* plainPath, OvkNScrambledRecord* record)
{
    if (plainPath == nullptr || record == nullptr)
        return false;
    *record = OvkNScrambledRecord();
    CFileStatus status;
    if (!OvkYFile::GetStatus(plainPath, status))
        return false;
    record->time = static_cast<int32_t>(status.m_mtime.GetTime());
    // Size and format bits are taken from JPEG files alone; for other names they keep their
    // defaults.
    if (!ovkn_scramble::IsJpegName(plainPath))
        return true;
    OvkBHJpegRead jpeg;
    OvkBHJHeaderInfo header;
    try {
        if (!jpeg.Open(plainPath) || !jpeg.ReadHeader(&header, false))
            return true;
    } catch (...) {
        return true;
    }
    record->width = header.width;
    record->height = header.height;
    // 0xC2 is the JPEG marker of a progressive frame.
    if (header.frameMarker == 0xC2)
        record->formatBits |= kOvkNScrambledProgressive;
    int product[3];
    if (OvkNSamplingProducts(header, product)) {
        // Luma must be at full resolution and both chroma products equal; products outside these
        // three patterns set no sampling bit.
        if (product[0] == 1 && product[1] == 2 && product[2] == 2)
            record->formatBits |= kOvkNScrambledSampling422;
        else if (product[0] == 1 && product[1] == 4 && product[2] == 4)
            record->formatBits |= kOvkNScrambledSampling420;
        else if (product[0] == 1 && product[1] == 1 && product[2] == 1)
            record->formatBits |= kOvkNScrambledSampling444;
    }
    return true;
}

bool ReadScrambledHeader(const char* path, OvkNScrambledRecord* record, const char* key)
{
    int kind = 0;
    (void)OvkNStripScrambleExt(path, &kind);
    // The name is tested first, so a file without the scramble extension is not opened.
    if (kind != 1 || record == nullptr)
        return false;
    try {
        const OvkZScrambleFile scramble(key);
        OvkZTypedBuffer<uint8_t> extra;
        if (scramble.ReadFileBlocks(path, &extra, nullptr, nullptr) != kOvkOk)
            return false;
        // The extra block is accepted only if its length is exactly that of a record.
        return record->Unpack(extra.GetData(), extra.GetCount());
    } catch (...) {
        return false;
    }
}

// The caller owns the returned stream and must delete it. Null stands for every failure,
// exceptions included.
OvkZStorageMemoryWrite* OvkNRestoreScrambledToMemory(const char* path, const char* key)
{
    if (path == nullptr)
        return nullptr;
    try {
        OvkZStorageFile file(path);
        if (file.Open(kOvkFileRead) != kOvkOk)
            return nullptr;
        std::unique_ptr<OvkZStorageMemoryWrite> memory(new (std::nothrow) OvkZStorageMemoryWrite);
        if (memory == nullptr)
            return nullptr;
        const OvkZScrambleFile scramble(key);
        const OvkZResult r = scramble.Convert(&file, memory.get(), OvkZScrambleFile::kRestore);
        (void)file.Close();
        // An empty result counts as a failure. The stream is wound back to its start, as Convert
        // has just written to it.
        if (r != kOvkOk || memory->GetLength() < 1 || memory->Seek(0, kOvkSeekStart) != kOvkOk)
            return nullptr;
        return memory.release();
    } catch (...) {
        return nullptr;
    }
}
