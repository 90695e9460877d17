// APP segments replaced or stripped by copying: the markers before the
// picture data are read through the transcoder's marker reader, and from the
// replacement point (or SOS) on the source is copied byte for byte.
#include "OvkBHJpegXfer.h"

#include <new>

#include "OvkZJpegAppSegments.h"
#include "OvkZObject.h"
#include "OvkZStorage.h"

// Attaches and starts the output before opening the source. If either later step fails, the output
// is ended as failed here, so callers return -1 without calling End; once this returns true, they
// leave through End.
bool OvkBHJpegAppReplace::Begin(OvkZStorage* source, OvkZStorage* target)
{
    if (source == nullptr || !AttachOutput(target))
        return false;
    if (!StartOutput() || !Open(source)) {
        (void)EndOutput(false);
        return false;
    }
    return true;
}

int32_t OvkBHJpegAppReplace::End(int32_t result)
{
    // A failure to finish the output only replaces a zero result: 0 becomes -1, while an earlier
    // error code reaches the caller unchanged.
    if (!EndOutput(result == 0) && result == 0)
        result = -1;
    (void)Close();
    return result;
}

int32_t OvkBHJpegAppReplace::ReplaceExif(OvkZStorage* source, OvkZStorage* target, const OvkZJpegAppSegments* segments)
{
    OvkZTypedBuffer<uint8_t> exif;
    if (segments == nullptr)
        return -1;
    // Fetched before Begin, so when there is no segment to insert its own error code is returned
    // and the target has not been attached.
    const OvkZResult got = segments->GetSegment(1, &exif);
    if (got != kOvkOk)
        return got;
    if (!Begin(source, target))
        return -1;
    try {
        if (!StartWholePicture(nullptr, 72) || !FindStartOfImage())
            return End(-1);
        PutMarker(kOvkBHJSOI);
        for (;;) {
            const int32_t marker = MarkerReader()->NextMarker();
            // Leading APP0 segments stay in front. SOI, APP0, APP1, DQT becomes SOI, APP0, the new
            // APP1, then everything from DQT on.
            if (marker == kOvkBHJAPP0) {
                OvkBHJSegment segment(MarkerReader());
                PutSegment(marker, segment.Data(), segment.Length());
                continue;
            }
            PutSegment(kOvkBHJAPP1, exif.GetData(), exif.GetCount());
            // NextMarker has already consumed the marker, so one that is not APP1 must be written
            // again before the rest is copied.
            if (marker == kOvkBHJAPP1)
                (void)OvkBHJSkipSegment(MarkerReader());  // the old one goes
            else
                PutMarker(marker);
            CopyRest();
            return End(0);
        }
    } catch (const OvkBHError& e) {
        // A refused write reports the output's own error code; a code of 0 becomes -1 so that the
        // failure cannot read as success.
        const int32_t code = e.Is(kOvkBHKindProblem, kOvkBHProbWriteRefused) && m_output ? m_output->errorCode : -1;
        return End(code != 0 ? code : -1);
    } catch (const std::bad_alloc&) {
        return End(-1);
    }
}

int32_t OvkBHJpegAppReplace::ReplaceAppSegments(OvkZStorage* source, OvkZStorage* target,
                                                const OvkZJpegAppSegments* segments)
{
    if (!Begin(source, target))
        return -1;
    try {
        const bool found = StartWholePicture(nullptr, 72) && FindStartOfImage();
        if (found)
            PutMarker(kOvkBHJSOI);
        // With null segments nothing is inserted, and the loop below still drops the old ones,
        // which strips the picture.
        if (segments != nullptr) {
            OvkZTypedBuffer<uint8_t> part;
            for (int32_t n = 0; n < OvkZJpegAppSegments::kCount; ++n)
                for (int32_t i = 0; i < segments->GetSegmentCount(n); ++i) {
                    if (segments->GetSegmentPart(n, i, &part) != kOvkOk)
                        return End(-1);
                    PutSegment(kOvkBHJAPP0 + n, part.GetData(), part.GetCount());
                }
        }
        if (!found)
            return End(-1);
        for (;;) {
            const int32_t marker = MarkerReader()->NextMarker();
            // SOF0 is the one frame type accepted: a progressive picture (SOF2) falls to the last
            // branch and ends with -1.
            if (marker == kOvkBHJSOF0 || marker == kOvkBHJDHT || marker == kOvkBHJDQT) {
                OvkBHJSegment segment(MarkerReader());
                PutSegment(marker, segment.Data(), segment.Length());
            } else if ((marker >= kOvkBHJAPP0 && marker <= kOvkBHJAPP15) || marker == kOvkBHJCOM) {
                if (!OvkBHJSkipSegment(MarkerReader()))
                    return End(-1);
            } else if (marker == kOvkBHJSOS) {
                // Only the marker has been read here; the scan header after it goes out with
                // CopyRest.
                PutMarker(marker);
                CopyRest();
                return End(0);
            } else {
                return End(-1);
            }
        }
    } catch (const OvkBHError&) {
        return End(-1);
    } catch (const std::bad_alloc&) {
        return End(-1);
    }
}
