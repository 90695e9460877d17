// The APP segments that come from an Exif object: kept apart from the
// payload handling so that only this file depends on the metadata classes.
#include "OvkZJpegAppSegments.h"

#include "OvkZPSFile.h"
#include "OvkZTiffExif.h"

OvkZResult OvkZJpegAppSegments::SetIccProfile(const OvkZTiffExif* exif)
{
    return SetIccProfileData(exif != nullptr ? exif->GetIccProfile() : nullptr);
}

OvkZResult OvkZJpegAppSegments::SetPhotoshopResources(const OvkZTiffExif* exif)
{
    ClearSegment(13);
    OvkZIptcRecord* iptc = exif != nullptr ? exif->GetIptc() : nullptr;
    if (iptc == nullptr)
        return kOvkOk;
    OvkZPSImageResource resources;
    OvkZResult r = resources.SetIptc(iptc);
    delete iptc;  // a copy handed out to us
    OvkZTypedBuffer<uint8_t> block;
    if (r == kOvkOk)
        r = resources.WriteApp13(&block);
    if (r == kOvkOk)
        r = SetSegmentData(13, block.GetData(), block.GetCount());
    return r;
}
