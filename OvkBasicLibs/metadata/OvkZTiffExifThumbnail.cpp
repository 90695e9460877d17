// IFD1 thumbnails and the metadata of pictures the program writes: the
// source picture's container is cloned and the clone adjusted to the picture
// being written (size, sample layout, resolution, colour space, thumbnail),
// for an uncompressed TIFF file (BuildTiffIfds) or for the APP1 Exif block of
// a JPEG file (BuildStandardIfds). The clone is then written by Write.
#include "OvkZTiffExif.h"

#include <memory>
#include <stdio.h>
#include <string.h>

namespace {
namespace ovkz_tiff_exif_thumbnail {

typedef OvkZTiffExifTypeDefine T;

enum : uint16_t {
    kTagNewSubfileType = 254,
    kTagXResolution = 282,
    kTagYResolution = 283,
    kTagPlanarConfiguration = 284,
    kTagResolutionUnit = 296,
    kTagWhitePoint = 318,
    kTagPrimaryChromaticities = 319,
    kTagYCbCrCoefficients = 529,
    kTagYCbCrSubSampling = 530,
    kTagYCbCrPositioning = 531,
    kTagExifVersion = 36864,
    kTagDateTimeOriginal = 36867,
    kTagDateTimeDigitized = 36868,
    kTagComponentsConfiguration = 37121,
    kTagCompressedBitsPerPixel = 37122,
    kTagFlashpixVersion = 40960,
    kTagColorSpace = 40961,
    kTagPixelXDimension = 40962,
    kTagPixelYDimension = 40963,
    kTagCfaPattern = 41730,
    kTagGamma = 42240,
    kTagInteropIndex = 1,
    kTagInteropVersion = 2,
};

// Removed from IFD1 when a JPEG thumbnail is set.
const uint16_t kJpegThumbnailRemoved[] = {256, 257, 258, 262, 273, 277, 278, 279, 284, 530};
// Removed from IFD1 when an uncompressed thumbnail is set.
const uint16_t kRgbThumbnailRemoved[] = {513, 514, 529, 530, 531, 274};
// Removed by BuildTiffIfds from IFD0 and from Exif directory 0.
const uint16_t kTiffIfd0Removed[] = {513, 514, 529, 530, 531, 330};
const uint16_t kTiffExifRemoved[] = {37121, 37122, 40962, 40963, 40965, 41730, 42240};
// Removed by BuildStandardIfds from IFD0 and from Exif directory 0.
const uint16_t kStandardIfd0Removed[] = {256, 257, 258, 259, 262, 273, 277, 278, 279, 284, 513, 514, 530, 33723, 34675};
const uint16_t kStandardExifRemoved[] = {41730, 42240};

// Adobe RGB (1998) output.
const uint32_t kWhitePoint[] = {313, 1000, 329, 1000};
const uint32_t kPrimaries[] = {64, 100, 33, 100, 21, 100, 71, 100, 15, 100, 6, 100};
const uint32_t kYCbCrCoefficients[] = {299, 1000, 587, 1000, 114, 1000};
const uint32_t kGamma[] = {22, 10};

// Tags are set with the insert-or-replace of the directory; the results of
// these setters are those of memory only.
void Set(OvkZTiffExifIFD* ifd, uint16_t number, uint32_t type, const void* values, int n)
{
    OvkZTiffExifTag tag;
    if (tag.SetValues(number, type, values, n) == kOvkOk)
        (void)ifd->SetTag(tag);
}

void SetShort(OvkZTiffExifIFD* ifd, uint16_t number, uint16_t value)
{
    Set(ifd, number, T::kTypeShort, &value, 1);
}
void SetLong(OvkZTiffExifIFD* ifd, uint16_t number, uint32_t value)
{
    Set(ifd, number, T::kTypeLong, &value, 1);
}

void SetRational(OvkZTiffExifIFD* ifd, uint16_t number, uint32_t numerator, uint32_t denominator)
{
    const uint32_t values[2] = {numerator, denominator};
    Set(ifd, number, T::kTypeRational, values, 1);
}

// Resolution in pixels per inch: the one given when both values are given,
// else the directory's own when complete, else 72 by 72.
void SetResolution(OvkZTiffExifIFD* ifd, int xResolution, int yResolution)
{
    if (xResolution >= 0 && yResolution >= 0) {
        SetRational(ifd, kTagXResolution, static_cast<uint32_t>(xResolution), 1);
        SetRational(ifd, kTagYResolution, static_cast<uint32_t>(yResolution), 1);
        SetShort(ifd, kTagResolutionUnit, 2);
    } else if (!ifd->FindTagPointer(kTagXResolution) || !ifd->FindTagPointer(kTagYResolution) ||
               !ifd->FindTagPointer(kTagResolutionUnit)) {
        SetRational(ifd, kTagXResolution, 72, 1);
        SetRational(ifd, kTagYResolution, 72, 1);
        SetShort(ifd, kTagResolutionUnit, 2);
    }
}

// Inserts only when the number is absent.
void Add(OvkZTiffExifIFD* ifd, uint16_t number, uint32_t type, const void* values, int n)
{
    if (!ifd->FindTagPointer(number))
        Set(ifd, number, type, values, n);
}

template <size_t N> void RemoveList(OvkZTiffExifIFD* ifd, const uint16_t (&numbers)[N])
{
    if (!ifd)
        return;
    for (uint16_t number : numbers)
        while (ifd->RemoveTag(number) == kOvkOk) {
        }
}

// What a JPEG stream's frame header says: size, component count and each
// component's sampling factors (H x 16 + V).
struct JpegFrame {
    int width = 0;
    int height = 0;
    int components = 0;
    uint8_t sampling[4] = {};
};

// Walks the marker segments up to the first frame header (SOF0 to SOF15,
// not DHT, JPG or DAC). False when the bytes end, a segment overruns them
// or the scan starts first.
bool ReadJpegFrame(const uint8_t* p, int n, JpegFrame* out)
{
    if (p == nullptr || n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    int i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF)
            return false;
        const int marker = p[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            i += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return false;
        const int length = p[i + 2] << 8 | p[i + 3];
        if (length < 2 || length > n - i - 2)
            return false;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            const uint8_t* s = p + i + 4;
            if (length < 8)
                return false;
            out->height = s[1] << 8 | s[2];
            out->width = s[3] << 8 | s[4];
            out->components = s[5];
            if (out->components < 1 || out->components > 4 || length < 8 + 3 * out->components)
                return false;
            for (int c = 0; c < out->components; ++c)
                out->sampling[c] = s[7 + 3 * c];
            return out->width > 0 && out->height > 0;
        }
        i += 2 + length;
    }
    return false;
}

// In a TIFF file IFD1 is an image directory of its own: a JPEG thumbnail
// is described as the one strip of a reduced-resolution image (size,
// samples, photometric and subsampling from the JPEG's frame), besides the
// Exif interchange-format pair. Write points the strip at the bytes. A
// frame that is neither grey nor YCbCr with one chroma sample per MCU is
// left with the Exif entries alone.
void DescribeJpegThumbnailAsImage(OvkZTiffExifIFD* ifd1, const OvkZTypedBuffer<uint8_t>& bytes)
{
    JpegFrame frame;
    if (!ifd1 || bytes.GetCount() <= 0 || !ReadJpegFrame(bytes.GetData(), bytes.GetCount(), &frame))
        return;
    const bool grey = frame.components == 1;
    const int h = frame.sampling[0] >> 4, v = frame.sampling[0] & 15;
    const bool ycbcr = frame.components == 3 && frame.sampling[1] == 0x11 && frame.sampling[2] == 0x11 &&
                       (h == 1 || h == 2 || h == 4) && (v == 1 || v == 2 || v == 4) && v <= h;
    if (!grey && !ycbcr)
        return;
    const uint16_t bits[3] = {8, 8, 8};
    SetLong(ifd1, kTagNewSubfileType, 1);  // a reduced-resolution copy
    SetLong(ifd1, T::kTagImageWidth, static_cast<uint32_t>(frame.width));
    SetLong(ifd1, T::kTagImageLength, static_cast<uint32_t>(frame.height));
    Set(ifd1, T::kTagBitsPerSample, T::kTypeShort, bits, frame.components);
    SetShort(ifd1, T::kTagPhotometric, grey ? 1 : 6);
    SetLong(ifd1, T::kTagStripOffsets, 0);  // Write gives the offset, as for 513
    SetShort(ifd1, T::kTagSamplesPerPixel, static_cast<uint16_t>(frame.components));
    SetLong(ifd1, T::kTagRowsPerStrip, static_cast<uint32_t>(frame.height));
    SetLong(ifd1, T::kTagStripByteCounts, static_cast<uint32_t>(bytes.GetCount()));
    SetShort(ifd1, kTagPlanarConfiguration, 1);
    if (ycbcr) {
        const uint16_t subsampling[2] = {static_cast<uint16_t>(h), static_cast<uint16_t>(v)};
        Set(ifd1, kTagYCbCrSubSampling, T::kTypeShort, subsampling, 2);
    }
}

// "%04x" of the version: 0x220 gives "0220".
void VersionText(int version, char out[5])
{
    char text[16];
    snprintf(text, sizeof text, "%04x", static_cast<unsigned>(version) & 0xFFFFu);
    memcpy(out, text, 4);
    out[4] = 0;
}

// An interoperability directory 0 naming the output's colour space.
void SetInterop(OvkZTiffExifIfdFamily* interop, const char* index)
{
    if (interop->GetCount() == 0)
        (void)interop->Insert(OvkZTiffExifIFD(), -1);
    OvkZTiffExifIFD* ifd = interop->At(0);
    if (!ifd)
        return;
    Set(ifd, kTagInteropIndex, T::kTypeAscii, index, 4);
    Set(ifd, kTagInteropVersion, T::kTypeUndefined, "0100", 4);
}

// The stored form of an uncompressed picture of one strip per row.
struct StripLayout {
    int width = 0;
    int height = 0;
    int bitsPerSample = 0;
    int samples = 0;
    uint32_t fullLevel = 0;  // the largest sample value of that depth
    int64_t stripBytes = 0;  // bytes of one row
};

// The image tags of IFD0. The strip offsets are zero until PlaceStrips knows
// where the rows start.
bool SetImageTags(OvkZTiffExifIFD* ifd0, const StripLayout& l)
{
    OvkZTypedBuffer<uint32_t> offsets(l.height, 1), counts(l.height, 1);
    OvkZTypedBuffer<uint16_t> bits(l.samples, 1);
    if (!offsets.GetData() || !counts.GetData() || !bits.GetData())
        return false;
    for (int i = 0; i < l.height; ++i) {
        offsets[i] = 0;
        counts[i] = static_cast<uint32_t>(l.stripBytes);
    }
    for (int i = 0; i < l.samples; ++i)
        bits[i] = static_cast<uint16_t>(l.bitsPerSample);
    SetLong(ifd0, T::kTagImageWidth, static_cast<uint32_t>(l.width));
    SetLong(ifd0, T::kTagImageLength, static_cast<uint32_t>(l.height));
    Set(ifd0, T::kTagBitsPerSample, T::kTypeShort, bits.GetData(), l.samples);
    SetShort(ifd0, T::kTagCompression, 1);
    SetShort(ifd0, T::kTagPhotometric, 2);
    Set(ifd0, T::kTagStripOffsets, T::kTypeLong, offsets.GetData(), l.height);
    SetShort(ifd0, T::kTagOrientation, 1);
    SetShort(ifd0, T::kTagSamplesPerPixel, static_cast<uint16_t>(l.samples));
    SetLong(ifd0, T::kTagRowsPerStrip, 1);
    Set(ifd0, T::kTagStripByteCounts, T::kTypeLong, counts.GetData(), l.height);
    SetShort(ifd0, kTagPlanarConfiguration, 1);
    return true;
}

// The sample levels of a three-sample picture: minimum and maximum values in
// a plain TIFF, the reference black and white in one with Exif; nothing when
// they are the full range. The levels come blue first: stored third value
// first.
void SetSampleLevels(OvkZTiffExifIFD* ifd0, const StripLayout& l, const uint16_t* minValues, const uint16_t* maxValues,
                     bool exifOutput)
{
    const uint32_t full = l.fullLevel;
    const bool three = l.samples == 3;
    const bool minZero = minValues && minValues[0] == 0 && minValues[1] == 0 && minValues[2] == 0;
    const bool maxFull = maxValues && maxValues[0] == full && maxValues[1] == full && maxValues[2] == full;
    if (!exifOutput) {
        if (minValues && three && !minZero) {
            const uint16_t v[3] = {minValues[2], minValues[1], minValues[0]};
            Set(ifd0, T::kTagMinSampleValue, T::kTypeShort, v, 3);
        } else {
            (void)ifd0->RemoveTag(T::kTagMinSampleValue);
        }
        if (maxValues && three && !maxFull) {
            const uint16_t v[3] = {maxValues[2], maxValues[1], maxValues[0]};
            Set(ifd0, T::kTagMaxSampleValue, T::kTypeShort, v, 3);
        } else {
            (void)ifd0->RemoveTag(T::kTagMaxSampleValue);
        }
        (void)ifd0->RemoveTag(T::kTagReferenceBlackWhite);
        return;
    }
    (void)ifd0->RemoveTag(T::kTagMinSampleValue);
    (void)ifd0->RemoveTag(T::kTagMaxSampleValue);
    if (three && minValues && maxValues && !(minZero && maxFull)) {
        const uint32_t v[6] = {minValues[2], maxValues[2], minValues[1], maxValues[1], minValues[0], maxValues[0]};
        Set(ifd0, T::kTagReferenceBlackWhite, T::kTypeLong, v, 6);
    } else {
        (void)ifd0->RemoveTag(T::kTagReferenceBlackWhite);
    }
}

// Exif directory 0 of a TIFF written with Exif: versions and colour space.
void SetTiffExifTags(OvkZTiffExifIFD* exif0, bool adobeRgb, int exifVersion)
{
    char version[5];
    VersionText(exifVersion, version);
    const uint16_t srgb = 1, uncalibrated = 0xFFFF;
    Add(exif0, kTagExifVersion, T::kTypeUndefined, version, 4);
    Add(exif0, kTagFlashpixVersion, T::kTypeUndefined, "0100", 4);
    Add(exif0, kTagColorSpace, T::kTypeShort, &srgb, 1);
    if (adobeRgb) {
        Set(exif0, kTagColorSpace, T::kTypeShort, &uncalibrated, 1);
        if (exifVersion >= 0x221)
            Set(exif0, kTagGamma, T::kTypeRational, kGamma, 1);
    } else {
        Set(exif0, kTagColorSpace, T::kTypeShort, &srgb, 1);
    }
}

// The strip offsets: the pixel rows follow the metadata block of
// blockBytes bytes, one strip per row. False when that block size is a
// failure or the rows would end past 4 GB.
bool PlaceStrips(OvkZTiffExifIFD* ifd0, const StripLayout& l, int blockBytes)
{
    const uint64_t rowBytes = static_cast<uint64_t>(l.stripBytes);
    if (blockBytes < 0 || static_cast<uint64_t>(blockBytes) + rowBytes * static_cast<uint64_t>(l.height) > UINT32_MAX)
        return false;
    OvkZTypedBuffer<uint32_t> offsets(l.height, 1);
    if (!offsets.GetData())
        return false;
    for (int i = 0; i < l.height; ++i)
        offsets[i] = static_cast<uint32_t>(static_cast<uint64_t>(blockBytes) + rowBytes * static_cast<uint64_t>(i));
    Set(ifd0, T::kTagStripOffsets, T::kTypeLong, offsets.GetData(), l.height);
    return true;
}

}  // namespace ovkz_tiff_exif_thumbnail
}  // namespace

// ---------------------------------------------------------------------------
// Thumbnails

OvkZTiffExifIFD* OvkZTiffExif::StartThumbnail(const OvkZTypedBuffer<uint8_t>& bytes)
{
    if (m_main.GetCount() == 0)
        return nullptr;
    if (m_main.GetCount() == 1 && m_main.Insert(OvkZTiffExifIFD(), -1) != kOvkOk)
        return nullptr;
    if (CopyToThumbnail(bytes) != kOvkOk)
        return nullptr;
    m_readThumbnail = 1;
    return m_main.At(1);
}

OvkZResult OvkZTiffExif::SetJpegThumbnail(const OvkZTypedBuffer<uint8_t>* bytes, int xResolution, int yResolution)
{
    using namespace ovkz_tiff_exif_thumbnail;
    if (!bytes || !bytes->GetData() || bytes->GetCount() <= 0) {
        m_thumbnail.Free();
        return kOvkOk;
    }
    OvkZTiffExifIFD* ifd1 = StartThumbnail(*bytes);
    if (!ifd1)
        return kOvkFailed;
    RemoveList(ifd1, kJpegThumbnailRemoved);
    SetLong(ifd1, kTagJpegInterchangeFormat, 0);  // Write gives the offset
    SetLong(ifd1, kTagJpegInterchangeFormatLength, static_cast<uint32_t>(bytes->GetCount()));
    SetRational(ifd1, kTagXResolution, static_cast<uint32_t>(xResolution), 1);
    SetRational(ifd1, kTagYResolution, static_cast<uint32_t>(yResolution), 1);
    SetShort(ifd1, kTagResolutionUnit, 2);
    SetShort(ifd1, kTagCompression, 6);
    m_thumbnailIsJpeg = 1;
    return kOvkOk;
}

OvkZResult OvkZTiffExif::SetRgbThumbnail(const OvkZTypedBuffer<uint8_t>* bytes, int width, int height, int xResolution,
                                         int yResolution)
{
    using namespace ovkz_tiff_exif_thumbnail;
    if (!bytes || !bytes->GetData() || bytes->GetCount() <= 0) {
        m_thumbnail.Free();
        return kOvkOk;
    }
    // The bytes must be exactly the rows: Write copies that many, and the
    // directory describes them.
    if (width <= 0 || height <= 0 ||
        static_cast<int64_t>(width) * 3 * height != static_cast<int64_t>(bytes->GetCount()))
        return kOvkFailed;
    OvkZTiffExifIFD* ifd1 = StartThumbnail(*bytes);
    if (!ifd1)
        return kOvkFailed;
    RemoveList(ifd1, kRgbThumbnailRemoved);

    const uint32_t rowBytes = static_cast<uint32_t>((static_cast<int64_t>(width) * 24 + 7) / 8);
    OvkZTypedBuffer<uint32_t> offsets(height, 1);
    OvkZTypedBuffer<uint16_t> bits(3, 1);
    OvkZTypedBuffer<uint32_t> counts(height, 1);
    if (!offsets.GetData() || !bits.GetData() || !counts.GetData())
        return kOvkFailed;
    for (int i = 0; i < height; ++i) {
        offsets[i] = 0;  // Write gives the offsets
        counts[i] = rowBytes;
    }
    bits[0] = bits[1] = bits[2] = 8;
    SetLong(ifd1, kTagImageWidth, static_cast<uint32_t>(width));
    SetLong(ifd1, kTagImageLength, static_cast<uint32_t>(height));
    Set(ifd1, kTagBitsPerSample, kTypeShort, bits.GetData(), 3);
    SetShort(ifd1, kTagCompression, 1);
    SetShort(ifd1, kTagPhotometric, 2);
    Set(ifd1, kTagStripOffsets, kTypeLong, offsets.GetData(), height);
    SetShort(ifd1, kTagSamplesPerPixel, 3);
    SetLong(ifd1, kTagRowsPerStrip, 1);
    Set(ifd1, kTagStripByteCounts, kTypeLong, counts.GetData(), height);
    SetShort(ifd1, kTagPlanarConfiguration, 1);
    SetResolution(ifd1, xResolution, yResolution);
    m_thumbnailIsJpeg = 0;
    m_thumbnailWidth = width;
    m_thumbnailHeight = height;
    return kOvkOk;
}

// ---------------------------------------------------------------------------
// Steps shared by the builders (run on the clone)

void OvkZTiffExif::SetOutputResolution(int xResolution, int yResolution)
{
    using namespace ovkz_tiff_exif_thumbnail;
    OvkZTiffExifIFD* ifd0 = m_main.At(0);
    if (ifd0)
        SetResolution(ifd0, xResolution, yResolution);
}

// No thumbnail size: the output has no thumbnail. A size and bytes: they
// become the thumbnail. A size without bytes keeps the source's thumbnail.
OvkZResult OvkZTiffExif::SetOutputThumbnail(int width, int height, const OvkZTypedBuffer<uint8_t>* bytes,
                                            uint8_t isJpeg)
{
    if (width <= 0 || height <= 0) {
        m_readThumbnail = 0;
        return kOvkOk;
    }
    if (!bytes || !bytes->GetData() || bytes->GetCount() <= 0)
        return kOvkOk;
    if (m_main.GetCount() <= 1 && m_main.Insert(OvkZTiffExifIFD(), -1) != kOvkOk)
        return kOvkFailed;
    m_readThumbnail = 1;
    return isJpeg ? SetJpegThumbnail(bytes, 72, 72) : SetRgbThumbnail(bytes, width, height, 72, 72);
}

void OvkZTiffExif::SetAdobeRgbValues(int exifVersion)
{
    using namespace ovkz_tiff_exif_thumbnail;
    OvkZTiffExifIFD* ifd0 = m_main.At(0);
    if (!ifd0 || exifVersion < 0x221)
        return;
    Set(ifd0, kTagWhitePoint, kTypeRational, kWhitePoint, 2);
    Set(ifd0, kTagPrimaryChromaticities, kTypeRational, kPrimaries, 6);
    Set(ifd0, kTagYCbCrCoefficients, kTypeRational, kYCbCrCoefficients, 3);
}

// ---------------------------------------------------------------------------
// Builders

OvkZTiffExif* OvkZTiffExif::BuildTiffIfds(int width, int height, int bitsPerSample, int samplesPerPixel,
                                          const uint16_t* minValues, const uint16_t* maxValues, int xResolution,
                                          int yResolution, int thumbnailWidth, int thumbnailHeight,
                                          const OvkZTypedBuffer<uint8_t>* thumbnail, uint8_t thumbnailIsJpeg,
                                          uint8_t exifOutput, uint8_t adobeRgb, int exifVersion) const
{
    using namespace ovkz_tiff_exif_thumbnail;
    std::unique_ptr<OvkZTiffExif> out(Clone());
    if (!out)
        return nullptr;
    RemoveList(out->m_main.At(0), kTiffIfd0Removed);
    out->RemoveAllSubIfds();

    auto sourceValue = [this](int value, uint16_t number, int missing) {
        int stored = 0;
        if (value >= 0)
            return value;
        return m_main.GetTagInteger(&stored, 0, number) == kOvkOk ? stored : missing;
    };
    StripLayout l;
    l.width = sourceValue(width, kTagImageWidth, 0);
    l.height = sourceValue(height, kTagImageLength, 0);
    l.bitsPerSample = sourceValue(bitsPerSample, kTagBitsPerSample, 8);
    l.samples = sourceValue(samplesPerPixel, kTagSamplesPerPixel, 3);
    // A stored value may be anything; nothing negative or too large to
    // describe goes on.
    if (l.width < 0 || l.height <= 0 || l.bitsPerSample < 0 || l.samples <= 0 || l.samples > 65535 ||
        l.bitsPerSample > 65535)
        return nullptr;
    const unsigned shift = static_cast<unsigned>(l.bitsPerSample) % 32;
    l.fullLevel = shift <= 16 ? static_cast<uint32_t>((1u << shift) - 1) : 65535u;
    l.stripBytes = (static_cast<int64_t>(l.width) * l.bitsPerSample * l.samples + 7) / 8;
    if (l.stripBytes > UINT32_MAX)
        return nullptr;

    out->m_magic = 42;
    out->m_streamKind = 1;
    if (out->m_main.GetCount() == 0 && out->m_main.Insert(OvkZTiffExifIFD(), -1) != kOvkOk)
        return nullptr;
    OvkZTiffExifIFD* ifd0 = out->m_main.At(0);
    if (!SetImageTags(ifd0, l))
        return nullptr;
    SetSampleLevels(ifd0, l, minValues, maxValues, exifOutput != 0);
    out->SetOutputResolution(xResolution, yResolution);
    if (out->SetOutputThumbnail(thumbnailWidth, thumbnailHeight, thumbnail, thumbnailIsJpeg) != kOvkOk)
        return nullptr;
    if (out->m_readThumbnail && out->m_thumbnailIsJpeg && out->m_main.GetCount() > 1)
        DescribeJpegThumbnailAsImage(out->m_main.At(1), out->m_thumbnail);
    if (adobeRgb)
        out->SetAdobeRgbValues(exifVersion);
    if (exifOutput) {
        if (out->m_exif.GetCount() == 0 && out->m_exif.Insert(OvkZTiffExifIFD(), -1) != kOvkOk)
            return nullptr;
        OvkZTiffExifIFD* exif0 = out->m_exif.At(0);
        RemoveList(exif0, kTiffExifRemoved);
        out->RemoveAllInteropIfds();
        SetTiffExifTags(exif0, adobeRgb != 0, exifVersion);
    }
    out->RemoveAllInteropIfds();
    if (!PlaceStrips(ifd0, l, out->PrepareForWrite()))
        return nullptr;
    return out.release();
}

OvkZTiffExif* OvkZTiffExif::BuildStandardIfds(int width, int height, int xResolution, int yResolution,
                                              int thumbnailWidth, int thumbnailHeight,
                                              const OvkZTypedBuffer<uint8_t>* thumbnail, uint8_t thumbnailIsJpeg,
                                              uint8_t exifOutput, uint8_t adobeRgb, int ycbcrPositioning,
                                              int exifVersion) const
{
    using namespace ovkz_tiff_exif_thumbnail;
    std::unique_ptr<OvkZTiffExif> out(Clone());
    if (!out)
        return nullptr;
    int stored = 0;
    if (width < 0)
        width = m_main.GetTagInteger(&stored, 0, kTagImageWidth) == kOvkOk ? stored : 0;
    if (height < 0)
        height = m_main.GetTagInteger(&stored, 0, kTagImageLength) == kOvkOk ? stored : 0;

    RemoveList(out->m_main.At(0), kStandardIfd0Removed);
    out->m_magic = 42;
    out->m_streamKind = 0;
    if (out->m_main.GetCount() == 0 && out->m_main.Insert(OvkZTiffExifIFD(), -1) != kOvkOk)
        return nullptr;
    OvkZTiffExifIFD* ifd0 = out->m_main.At(0);
    const uint16_t normal = 1;
    Add(ifd0, kTagOrientation, kTypeShort, &normal, 1);
    Add(ifd0, kTagMake, kTypeAscii, " ", 2);
    Add(ifd0, kTagModel, kTypeAscii, " ", 2);
    out->SetOutputResolution(xResolution, yResolution);
    SetShort(ifd0, kTagYCbCrPositioning, static_cast<uint16_t>(ycbcrPositioning));
    if (out->SetOutputThumbnail(thumbnailWidth, thumbnailHeight, thumbnail, thumbnailIsJpeg) != kOvkOk)
        return nullptr;
    if (adobeRgb)
        out->SetAdobeRgbValues(exifVersion);

    if (exifOutput) {
        if (out->m_exif.GetCount() == 0 && out->m_exif.Insert(OvkZTiffExifIFD(), -1) != kOvkOk)
            return nullptr;
        OvkZTiffExifIFD* exif0 = out->m_exif.At(0);
        RemoveList(exif0, kStandardExifRemoved);
        char version[5];
        VersionText(exifVersion, version);
        const uint8_t components[4] = {1, 2, 3, 0};
        const uint16_t srgb = 1, uncalibrated = 0xFFFF;
        Add(exif0, kTagExifVersion, kTypeUndefined, version, 4);
        Add(exif0, kTagComponentsConfiguration, kTypeUndefined, components, 4);
        Add(exif0, kTagFlashpixVersion, kTypeUndefined, "0100", 4);
        Add(exif0, kTagColorSpace, kTypeShort, &srgb, 1);
        const uint16_t dates[] = {kTagDateTimeOriginal, kTagDateTimeDigitized};
        for (uint16_t number : dates) {
            OvkZTiffExifTag now;
            if (!exif0->FindTagPointer(number) && now.SetDateTimeNow(number) == kOvkOk)
                (void)exif0->SetTag(now);
        }
        SetLong(exif0, kTagPixelXDimension, static_cast<uint32_t>(width));
        SetLong(exif0, kTagPixelYDimension, static_cast<uint32_t>(height));
        if (adobeRgb) {
            Set(exif0, kTagColorSpace, kTypeShort, &uncalibrated, 1);
            if (exifVersion < 0x221) {
                out->RemoveAllInteropIfds();
            } else {
                Set(exif0, kTagGamma, kTypeRational, kGamma, 1);
                SetInterop(&out->m_interop, "R03");
            }
        } else {
            Set(exif0, kTagColorSpace, kTypeShort, &srgb, 1);
            SetInterop(&out->m_interop, "R98");
        }
    }
    return out.release();
}
