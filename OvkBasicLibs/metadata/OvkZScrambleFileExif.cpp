// The Exif block of a scrambled container read into an Exif object: kept
// apart so that only this file depends on the metadata classes.
#include "OvkZScrambleFile.h"

#include "OvkZStorage.h"
#include "OvkZTiffExif.h"

namespace {
namespace ovkz_scramble_file_exif {

OvkZResult ParseExifBlock(const OvkZTypedBuffer<uint8_t>& block, OvkZTiffExif* exif)
{
    if (block.GetCount() <= 0)
        return kOvkOk;
    OvkZStorageMemBrowse stream(block.GetData(), block.GetCount());
    return exif->Read(&stream);
}

// The TIFF block that the input file itself holds (with its thumbnail), or
// none: an input without Exif, or with Exif that cannot be read or written
// again, is scrambled without an Exif block rather than not at all.
void ExifOfInput(OvkZStorage* in, OvkZTypedBuffer<uint8_t>* block)
{
    OvkZTiffExif exif;
    (void)exif.SetReadThumbnail(1);
    if (in->SeekTo(0, kOvkSeekStart) != kOvkOk || exif.Read(in) != kOvkOk || exif.GetIfdCount() == 0 ||
        exif.WriteToMemory(block) != kOvkOk)
        block->Free();
}

}  // namespace ovkz_scramble_file_exif
}  // namespace

OvkZResult OvkZScrambleFile::ReadHeader(OvkZStorage* in, OvkZTypedBuffer<uint8_t>* extra, OvkZScrambleHeader* header,
                                        OvkZTiffExif* exif) const
{
    OvkZTypedBuffer<uint8_t> block;
    OvkZResult r = ReadHeaderBlocks(in, extra, header, exif != nullptr ? &block : nullptr);
    if (r == kOvkOk && exif != nullptr)
        r = ovkz_scramble_file_exif::ParseExifBlock(block, exif);
    return r;
}

OvkZResult OvkZScrambleFile::ReadFile(const char* path, OvkZTypedBuffer<uint8_t>* extra, OvkZScrambleHeader* header,
                                      OvkZTiffExif* exif) const
{
    OvkZTypedBuffer<uint8_t> block;
    OvkZResult r = ReadFileBlocks(path, extra, header, exif != nullptr ? &block : nullptr);
    if (r == kOvkOk && exif != nullptr)
        r = ovkz_scramble_file_exif::ParseExifBlock(block, exif);
    return r;
}

OvkZResult OvkZScrambleFile::Convert(OvkZStorage* in, OvkZStorage* out, int direction,
                                     const OvkZTypedBuffer<uint8_t>* extra, OvkZTiffExif* exif, bool readExif) const
{
    if (in == nullptr || out == nullptr)
        return kOvkErrNoStream;
    OvkZTypedBuffer<uint8_t> block;
    if (direction == kScramble) {
        OvkZResult r = kOvkOk;
        if (exif != nullptr)
            r = exif->WriteToMemory(&block);
        else if (readExif)
            ovkz_scramble_file_exif::ExifOfInput(in, &block);
        if (r != kOvkOk)
            return r;
    }
    return Convert(in, out, direction, extra, block.GetData(), block.GetData() != nullptr ? block.GetCount() : 0);
}
