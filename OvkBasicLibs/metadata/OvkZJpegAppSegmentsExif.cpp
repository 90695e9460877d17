// The APP segments that come from an Exif object: kept apart from the
// payload handling so that only this file depends on the metadata classes.
#include "OvkZJpegAppSegments.h"

#include "OvkZPSFile.h"
#include "OvkZTiffExif.h"

#include <memory>

OvkZResult OvkZJpegAppSegments::SetExif(OvkZTiffExif* exif)
{
    if (exif == nullptr) {
        ClearSegment(1);
        return kOvkOk;
    }
    OvkZTypedBuffer<uint8_t> block;
    const OvkZResult r = exif->WriteToMemory(&block);
    if (r != kOvkOk) {
        ClearSegment(1);
        return r;
    }
    // SetExifData empties the entry for no bytes and refuses a block that one
    // APP1 segment cannot hold.
    return SetExifData(block.GetData(), block.GetCount());
}

OvkZResult OvkZJpegAppSegments::SetIccProfile(const OvkZTiffExif* exif)
{
    return SetIccProfileData(exif != nullptr ? exif->GetIccProfile() : nullptr);
}

OvkZResult OvkZJpegAppSegments::SetPhotoshopResources(const OvkZTiffExif* exif)
{
    ClearSegment(13);
    // GetIptc hands out a copy.
    std::unique_ptr<OvkZIptcRecord> iptc(exif != nullptr ? exif->GetIptc() : nullptr);
    if (iptc == nullptr)
        return kOvkOk;
    OvkZPSImageResource resources;
    OvkZResult r = resources.SetIptc(iptc.get());
    OvkZTypedBuffer<uint8_t> block;
    if (r == kOvkOk)
        r = resources.WriteApp13(&block);
    if (r == kOvkOk)
        r = SetSegmentData(13, block.GetData(), block.GetCount());
    return r;
}
