// Scrambled pictures: the kind of the packed picture, its restoring into
// memory and its decoding into a new image buffer.
#include "OvkNScramble.h"

#include <string.h>

#include <initializer_list>
#include <memory>
#include <new>

#include "OvkBGIOR24.h"
#include "OvkBHJPEGDecoder.h"
#include "OvkBHJHeaderInfo.h"
#include "OvkBHJpegTools.h"
#include "OvkNScrambleExt.h"
#include "OvkXTccbFile.h"
#include "OvkZScrambleFile.h"
#include "OvkZStorage.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "OvkZTccbSequential.h"

namespace {
namespace ovkn_scramble_local {

const uint8_t kFill[4] = {0xFF, 0xFF, 0xFF, 0xFF};
// Below this larger side a reduced decode is not worth it.
const int32_t kReduceFrom = 1200;

// The buffer belongs to a section and must be given back through it, as DeleteBuffer does, not
// with delete. Null means there is no default section or it made no buffer.
OvkZTccb* NewBuffer()
{
    OvkZTccbSection* section = OvkXGetDefaultSection();
    return section != nullptr ? section->CreateTccb(4, kFill, 4, -1, 0, nullptr) : nullptr;
}

void DeleteBuffer(OvkZTccb* buffer)
{
    if (buffer != nullptr && buffer->GetSection() != nullptr)
        (void)buffer->GetSection()->DeleteTccb(buffer);
}

// The extension of the name inside a scrambled path ("a.jpg.$ovks1" -> "jpg").
OvkZString InnerExtension(const char* path)
{
    const OvkZString inner = OvkNStripScrambleExt(path, nullptr);
    return OvkZPath::GetFileExt(inner, false);
}

}  // namespace ovkn_scramble_local
}  // namespace

// Returns the kind code that ReadWithReader passes to the facade, or -2 for a null or unlisted
// extension. Case is ignored: "JPG" gives 1 and "tif" gives 18, but "tiff" gives -2.
int32_t OvkNGetScrambledImageKind(const char* extension)
{
    if (extension == nullptr)
        return -2;
    const OvkZString e(extension);
    for (const char* jpeg : {"jpg", "jpeg", "jpe", "jfif"})
        if (e.CompareNoCase(jpeg) == 0)
            return 1;
    if (e.CompareNoCase("bmp") == 0)
        return 0;
    if (e.CompareNoCase("tif") == 0)
        return 18;
    return -2;
}

// Returns 0 with the restored picture in bytes, or -1. The vector is emptied before the work
// starts, so a failure leaves no old content behind.
int32_t OvkNRestoreScrambledFile(const char* path, const char* key, std::vector<uint8_t>* bytes)
{
    if (bytes == nullptr)
        return -1;
    bytes->clear();
    std::unique_ptr<OvkZStorageMemoryWrite> memory(OvkNRestoreScrambledToMemory(path, key));
    if (memory == nullptr)
        return -1;
    try {
        bytes->assign(memory->GetData(), memory->GetData() + memory->GetLength());
    } catch (...) {
        bytes->clear();
        return -1;
    }
    return 0;
}

OvkZTccb* OvkNScramble::Read(const char* path, int32_t* reduce)
{
    // Only a name that ends in the scramble extension is read; another path gives null without
    // being opened.
    int kind = 0;
    (void)OvkNStripScrambleExt(path, &kind);
    return kind == 1 ? ReadByKind(path, reduce) : nullptr;
}

OvkZTccb* OvkNScramble::ReadByKind(const char* path, int32_t* reduce)
{
    const int32_t kind = OvkNGetScrambledImageKind(ovkn_scramble_local::InnerExtension(path));
    // With m_readAsJpeg set, the extension is not consulted and the JPEG way is tried first.
    // Otherwise an unknown extension is refused, and codes 0 and 18 go straight to the reader.
    if (m_readAsJpeg == 0) {
        if (kind == -2)
            return nullptr;
        if (kind != 1)
            return ReadWithReader(path, reduce, kind);
    }
    OvkZTccb* buffer = ReadJpeg(path, reduce);
    // ReadJpeg turns down what is not three-component YCbCr, a grey JPEG for instance. The general
    // reader then gets its turn as kind 1 and restores the file anew.
    return buffer != nullptr ? buffer : ReadWithReader(path, reduce, 1);
}

OvkZTccb* OvkNScramble::ReadJpeg(const char* path, int32_t* reduce)
{
    using namespace ovkn_scramble_local;
    std::vector<uint8_t> bytes;
    if (OvkNRestoreScrambledFile(path, m_key, &bytes) != 0)
        return nullptr;
    OvkZStorageMemBrowse memory(bytes.data(), static_cast<int>(bytes.size()));
    OvkBHJpegReadStorage reader;
    OvkBHJHeaderInfo header;
    if (!reader.Open(&memory) || !reader.ReadHeader(&header, false))
        return nullptr;
    (void)reader.Close();
    // The header is checked before a buffer is made, so a picture left to the other reader costs
    // no buffer.
    if (header.componentCount != 3 || header.colourKind != kOvkBHJColourYCbCr)
        return nullptr;
    bool eighth = reduce != nullptr && *reduce != 0;
    // The larger side decides: 1600 by 1000 is decoded at an eighth if asked, while 1000 by 800 is
    // decoded in full. Clearing *reduce tells the caller that no reduction took place.
    if (eighth && (header.width > header.height ? header.width : header.height) < kReduceFrom) {
        eighth = false;
        *reduce = 0;
    }
    OvkZTccb* buffer = NewBuffer();
    if (buffer == nullptr)
        return nullptr;
    if (OvkBHJpegTools::DecodeMemoryToTccb(bytes.data(), static_cast<int32_t>(bytes.size()), buffer, eighth) != 0) {
        DeleteBuffer(buffer);
        return nullptr;
    }
    return buffer;
}

OvkZTccb* OvkNScramble::ReadWithReader(const char* path, int32_t* reduce, int32_t kind)
{
    using namespace ovkn_scramble_local;
    if (m_readers == nullptr)
        return nullptr;  // the facade refuses to read without an access
    std::vector<uint8_t> bytes;
    if (OvkNRestoreScrambledFile(path, m_key, &bytes) != 0)
        return nullptr;
    // Declared outside the try block so that the handler can give a half-filled buffer back;
    // DeleteBuffer accepts null.
    OvkZTccb* buffer = nullptr;
    try {
        OvkBGIOR24 facade;
        (void)facade.SetOutputBits(32 | kOvkBGNoMasks);
        if (facade.OpenMemory(bytes.data(), static_cast<int>(bytes.size()), kind, m_readers) != kOvkBOk)
            return nullptr;
        const int width = facade.GetWidth(), height = facade.GetHeight();
        // The size is tested first, so a buffer is made only for a picture with at least one
        // pixel.
        if (width < 1 || height < 1 || (buffer = NewBuffer()) == nullptr) {
            (void)facade.Close();
            return nullptr;
        }
        buffer->ExtendRect(0, 0, width, height);
        OvkZTccbSequential* rows = buffer->CreateSequential(OvkZRect(0, 0, width, height), true, 0, false,
                                                            kOvkChannelAll, nullptr, nullptr);
        if (rows != nullptr) {
            // The same row serves ReadLines and WriteLine, so it takes the longer of the facade's
            // line and four bytes per pixel. For a width of 100 that is at least 400 bytes.
            std::vector<uint8_t> row(
                static_cast<size_t>(facade.GetBytesPerLine() > width * 4 ? facade.GetBytesPerLine() : width * 4));
            for (int y = 0; y < height; ++y) {
                int done = 0;
                if (facade.ReadLines(1, &done, row.data()) == nullptr || done != 1 || rows->WriteLine(row.data()) != 0)
                    break;
            }
            (void)buffer->DeleteSequential(rows);
        }
        (void)facade.EndDecode();
        (void)facade.Close();
    } catch (...) {
        DeleteBuffer(buffer);
        return nullptr;
    }
    // This way decodes in full size, so a wish for a reduced picture is answered with 0.
    if (reduce != nullptr)
        *reduce = 0;
    return buffer;
}

// A buffer returned here is the caller's to give back through its section.
OvkZTccb* OvkNReadScrambledImage(const char* path, int32_t* reduce, const char* key)
{
    OvkNScramble scramble(key);
    return scramble.Read(path, reduce);
}
