// The Exif block of a scrambled container read into an Exif object: kept
// apart so that only this file depends on the metadata classes.
#include "OvkZScrambleFile.h"

#include "OvkZStorage.h"
#include "OvkZTiffExif.h"

namespace {

OvkZResult ParseExifBlock(const OvkZTypedBuffer<uint8_t>& block, OvkZTiffExif* exif)
{
    if (block.GetCount() <= 0)
        return kOvkOk;
    OvkZStorageMemBrowse stream(block.GetData(), block.GetCount());
    return exif->Read(&stream);
}

}  // namespace

OvkZResult OvkZScrambleFile::ReadHeader(OvkZStorage* in, OvkZTypedBuffer<uint8_t>* extra, OvkZScrambleHeader* header,
                                        OvkZTiffExif* exif) const
{
    OvkZTypedBuffer<uint8_t> block;
    OvkZResult r = ReadHeaderBlocks(in, extra, header, exif != nullptr ? &block : nullptr);
    if (r == kOvkOk && exif != nullptr)
        r = ParseExifBlock(block, exif);
    return r;
}

OvkZResult OvkZScrambleFile::ReadFile(const char* path, OvkZTypedBuffer<uint8_t>* extra, OvkZScrambleHeader* header,
                                      OvkZTiffExif* exif) const
{
    OvkZTypedBuffer<uint8_t> block;
    OvkZResult r = ReadFileBlocks(path, extra, header, exif != nullptr ? &block : nullptr);
    if (r == kOvkOk && exif != nullptr)
        r = ParseExifBlock(block, exif);
    return r;
}
