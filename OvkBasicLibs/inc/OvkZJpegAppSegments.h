#ifndef OVKZJPEGAPPSEGMENTS_H
#define OVKZJPEGAPPSEGMENTS_H
// The payloads of the application segments APP0..APP15 that a JPEG writer
// emits, with the Exif (APP1), ICC profile (APP2) and Photoshop (APP13)
// layouts built here. The set owns its buffers.
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZObject.h"

class OvkZStorage;
class OvkZTiffExif;

// A segment's two-byte length counts itself, so one segment carries at most
// 65,533 payload bytes.
const int kOvkJpegSegmentMaxPayload = 65533;
// "Exif" and two zero bytes.
const int kOvkJpegExifPrefixSize = 6;
const int kOvkJpegExifMaxData = kOvkJpegSegmentMaxPayload - kOvkJpegExifPrefixSize;
// "ICC_PROFILE", a zero byte, the chunk number (from 1) and the chunk count.
const int kOvkJpegIccPrefixSize = 14;
const int kOvkJpegIccChunkMaxData = kOvkJpegSegmentMaxPayload - kOvkJpegIccPrefixSize;
const int kOvkJpegIccMaxChunks = 255;

// Entry n holds the payload of APPn: the bytes after the marker and the
// length. An empty entry is not written. Every stored payload fits one
// segment; an ICC profile too long for one is split over further APP2
// segments, so writers emit GetSegmentCount(n) segments per marker.
class OvkZJpegAppSegments {
public:
    enum { kCount = 16 };

    OvkZJpegAppSegments() = default;
    ~OvkZJpegAppSegments() = default;
    OvkZJpegAppSegments(const OvkZJpegAppSegments&) = delete;
    OvkZJpegAppSegments& operator=(const OvkZJpegAppSegments&) = delete;

    // -1 for n outside 0..15 or no output, 1 for an empty entry; else the
    // output is sized to the payload (keeping its own owned flag) and receives
    // a copy (nothing is copied when it is entry n itself), 0. For a split ICC
    // profile this is the first APP2 segment.
    [[nodiscard]] OvkZResult GetSegment(int n, OvkZTypedBuffer<uint8_t>* out) const;
    // How many APPn segments the set holds: 0 (empty), 1, or the chunk count
    // of a split ICC profile for n = 2; 0 for n outside 0..15.
    int GetSegmentCount(int n) const;
    // Segment `index` (0 .. GetSegmentCount(n) - 1) of APPn, as GetSegment.
    [[nodiscard]] OvkZResult GetSegmentPart(int n, int index, OvkZTypedBuffer<uint8_t>* out) const;
    // The stored payload of entry n (lent), null outside 0..15.
    const OvkZTypedBuffer<uint8_t>* GetEntry(int n) const;

    // Any payload: -1 for n outside 0..15, kOvkErrBadArgument (entry emptied)
    // for more than 65,533 bytes, -1 when it cannot be allocated (entry
    // emptied); no data or a length of 0 empties the entry. Answers 0.
    [[nodiscard]] OvkZResult SetSegmentData(int n, const void* data, int length);
    // APP1: the six-byte prefix and the Exif data (a TIFF structure). Exif
    // cannot be split, so more than 65,527 bytes is refused with
    // kOvkErrBadArgument and entry 1 is emptied.
    [[nodiscard]] OvkZResult SetExifData(const void* data, int length);
    // APP2: the fourteen-byte prefix and the profile, over several APP2
    // segments when it exceeds 65,519 bytes; more than 255 of them is refused
    // with kOvkErrBadArgument. Null or an empty profile empties entry 2.
    [[nodiscard]] OvkZResult SetIccProfileData(const OvkZTypedBuffer<uint8_t>* profile);
    // The profile reassembled from the APP2 segments; 1 when there is none.
    [[nodiscard]] OvkZResult GetIccProfileData(OvkZTypedBuffer<uint8_t>* out) const;

    // From an Exif object (OvkZJpegAppSegmentsExif.cpp). Null, or an object
    // without the data, empties the entry and answers 0.
    // APP1: the object's TIFF block (its Write); the write's error is
    // answered and an empty block empties entry 1; then as SetExifData, so a
    // block larger than one segment is refused with kOvkErrBadArgument.
    [[nodiscard]] OvkZResult SetExif(OvkZTiffExif* exif);
    // APP2: the object's ICC profile, as SetIccProfileData.
    [[nodiscard]] OvkZResult SetIccProfile(const OvkZTiffExif* exif);
    // APP13: a "Photoshop 3.0" resource block holding the object's IPTC
    // record; the block's error, or SetSegmentData's.
    [[nodiscard]] OvkZResult SetPhotoshopResources(const OvkZTiffExif* exif);

    void Clear();
    void ClearSegment(int n);

    // Every segment as it goes into a file, APP0 first: marker, big-endian
    // length (payload + 2), payload. The first stream error, -1 for a short
    // write, else 0.
    [[nodiscard]] OvkZResult WriteSegments(OvkZStorage* out) const;

private:
    const OvkZTypedBuffer<uint8_t>* Part(int n, int index) const;

    OvkZTypedBuffer<uint8_t> m_entries[kCount];
    // The APP2 segments after the first of a split ICC profile.
    OvkZTypedBuffer<OvkZTypedBuffer<uint8_t>> m_iccMore;
};

#endif
